// The layer part of a room record in the package: the check of every
// offset and count it holds, and the reader that builds a room asset's
// layers and elements from it. Names, texts and packed cells stay in the
// package image; only effect descriptions are copied.
#include <set>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_TilemapCells.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Load.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Layer record fields.
constexpr uint32_t kLayerName = 0, kLayerId = 4, kLayerKind = 8, kLayerDepth = 12, kLayerX = 16, kLayerY = 20;
// Each constant is a byte offset from the start of the layer record. The fixed head is 48 bytes
// long; the effect properties follow it, and the data of the layer's kind comes after them, so
// with 2 properties that data starts at 48 + 2 * 12 = +72.
constexpr uint32_t kLayerHSpeed = 24, kLayerVSpeed = 28, kLayerVisible = 32, kLayerEffectOn = 36;
constexpr uint32_t kLayerEffectType = 40, kLayerPropertyCount = 44, kLayerProperties = 48;
// A property is three words: its value type, the offset of its name and the offset of its value
// text.
constexpr uint32_t kPropertyBytes = 12;

// A kind without a name here falls to the default case in both the check and the reader, so it
// gives a layer with no elements.
enum LayerRecordKind : int32_t {
  kKindBackground = 1,
  kKindInstances = 2,
  kKindAssets = 3,
  kKindTilemap = 4,
  kKindEffect = 6,
};

// Bytes of each record an asset list points to: legacy tiles, sprites,
// sequences, particle systems, text items.
constexpr uint32_t kAssetRecordBytes[5] = {12 * 4, 11 * 4, 11 * 4, 9 * 4, 20 * 4};
constexpr uint32_t kBackgroundBytes = 10 * 4;
// Background index, width and height; the packed cells start right after them.
constexpr uint32_t kTilemapHead = 3 * 4;

// The address is tested, not the offset alone, since the image's base need not itself be a
// multiple of 4.
bool Aligned(const PackageView& image, uint32_t at) { return (reinterpret_cast<uintptr_t>(image.base) + at) % 4 == 0; }

float F32At(const PackageView& image, uint32_t at) { return ReadLEF32(image.base + at); }

// Two steps: the word at `at` holds the offset of the text, and that offset is looked up. Callers
// pass the place of the word, not of the text.
const char* TextAt(const PackageView& image, uint32_t at) { return image.TextAt(image.U32(at)); }

// A list {count; count offsets}; a count of 0 or less holds nothing.
uint32_t ListCount(const PackageView& image, uint32_t list) {
  // Offset 0 stands for no list. For any other offset the count word is read without a range test,
  // so the caller must have confirmed that it lies in the image.
  if (list == 0) return 0;
  const int32_t n = image.I32(list);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// ---- Check ----

struct Checker {
  // Held by reference: a Checker must not outlive the view it was made with.
  const PackageView& image;
  uint32_t room;
  // The result is false in every case, so a check can report and fail in one return statement.
  bool Reject(const char* what) const {
    ErrorConsole->Output("Error loading game data: room %u: %s\n", room, what);
    return false;
  }
  // A list's count word and its offsets inside the image.
  bool List(uint32_t list, uint32_t* n) const {
    *n = 0;
    // A missing list passes as an empty one, with *n left at 0.
    if (list == 0) return true;
    if (!image.Range(list, 4) || !Aligned(image, list)) return false;
    *n = ListCount(image, list);
    // The sum is made in 64 bits: a count near 2^31 takes about 8 GB of offsets, which would wrap
    // in 32 bits and could then pass the range test.
    return image.Range(static_cast<uint64_t>(list) + 4, static_cast<uint64_t>(*n) * 4);
  }
  // Unlike a list, a record must exist: offset 0 fails here.
  bool Record(uint32_t at, uint64_t bytes) const { return at != 0 && image.Range(at, bytes) && Aligned(image, at); }

  // Layer has already confirmed that all n properties lie in the image, so the words are read here
  // without another range test.
  bool Properties(uint32_t layer, uint32_t n) const {
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t at = layer + kLayerProperties + kPropertyBytes * k;
      const int32_t type = image.I32(at);
      // ReadEffect uses the type as an index into its table of three entries; this test keeps that
      // index within bounds.
      if (type < 0 || type > 2) return Reject("an effect property has an unknown value type");
      if (!image.Text(image.U32(at + 4)) || !image.Text(image.U32(at + 8)))
        return Reject("an effect property's name or value lies outside the package");
    }
    return true;
  }

  // The data is five list offsets, one for each sort, in the order of kAssetRecordBytes.
  // ReadAssets relies on the same order and sizes.
  bool Assets(uint32_t data) const {
    if (!image.Range(data, 5 * 4)) return Reject("a layer's asset lists lie outside the package");
    for (uint32_t sort = 0; sort < 5; ++sort) {
      const uint32_t list = image.U32(data + 4 * sort);
      uint32_t n = 0;
      if (!List(list, &n)) return Reject("a layer's asset list lies outside the package");
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t at = image.U32(list + 4 + 4 * k);
        // The size covers the last word the reader takes: a sprite record is 44 bytes, and its
        // angle is word 10, at +40 to +43.
        if (!Record(at, kAssetRecordBytes[sort])) return Reject("a layer's asset record lies outside the package");
        // Every sort but legacy tiles starts with its name; text items hold their text at +40.
        if (sort != 0 && !image.Text(image.U32(at))) return Reject("an asset's name lies outside the package");
        if (sort == 4 && !image.Text(image.U32(at + 40))) return Reject("a text item's text lies outside the package");
      }
    }
    return true;
  }

  bool Tilemap(uint32_t data) const {
    if (!image.Range(data, kTilemapHead)) return Reject("a tilemap lies outside the package");
    // Width, height and cells are not looked at in this case; ReadLayer makes the same test and
    // creates no element.
    if (image.I32(data) < 0) return true;  // no tilemap element
    const int32_t w = image.I32(data + 4), h = image.I32(data + 8);
    if (w < 0 || h < 0) return Reject("a tilemap has a negative size");
    // Both sides are below 2^31, so the 64-bit product cannot overflow.
    const uint64_t cells = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (cells > static_cast<uint64_t>(kTilemapMaxCells)) return Reject("a tilemap has too many cells");
    // The packets are walked to the cell count: none may run off the image.
    uint64_t at = static_cast<uint64_t>(data) + kTilemapHead, counted = 0;
    // The loop ends even on headers of 0, which count no cells: each still moves `at` on by one
    // byte, until the cells are counted or the image ends.
    while (counted < cells) {
      if (!image.Range(at, 1)) return Reject("a tilemap's packed cells run past the package");
      const uint8_t header = image.base[at];
      // With the top bit set, a packet is the header and one 4-byte cell, repeated; without it,
      // the header and that many separate cells. Header 0x83 takes 5 bytes and gives 4 cells;
      // header 0x03 takes 13 bytes and gives 3.
      const uint64_t bytes = (header & 0x80) != 0 ? 5 : 1 + 4 * static_cast<uint64_t>(header & 0x7F);
      if (!image.Range(at, bytes)) return Reject("a tilemap's packed cells run past the package");
      // A repeat counts one more than its low seven bits say, a literal run exactly as many. The
      // last packet may pass the total: 6 cells are covered by a single header 0x87, which counts
      // 8.
      counted += (header & 0x80) != 0 ? (header & 0x7F) + 1u : (header & 0x7Fu);
      at += bytes;
    }
    return true;
  }

  // The order matters: the fixed head is confirmed before its fields are read, the property count
  // before the properties are walked, and both before the place of the layer's data is worked out
  // from them.
  bool Layer(uint32_t at) const {
    if (!Record(at, kLayerProperties)) return Reject("a layer record lies outside the package");
    if (!image.Text(image.U32(at + kLayerName)) || !image.Text(image.U32(at + kLayerEffectType)))
      return Reject("a layer's name or effect type lies outside the package");
    const int32_t n = image.I32(at + kLayerPropertyCount);
    if (n < 0 || !image.Range(static_cast<uint64_t>(at) + kLayerProperties, static_cast<uint64_t>(n) * kPropertyBytes))
      return Reject("a layer's effect properties lie outside the package");
    if (!Properties(at, static_cast<uint32_t>(n))) return false;
    const uint64_t data = static_cast<uint64_t>(at) + kLayerProperties + kPropertyBytes * static_cast<uint64_t>(n);
    // ReadLayer works out the same offset in 32 bits; this test is what keeps that sum from
    // wrapping.
    if (data > UINT32_MAX) return Reject("a layer's data lies outside the package");
    const auto d = static_cast<uint32_t>(data);
    switch (image.I32(at + kLayerKind)) {
      case kKindBackground:
        return image.Range(d, kBackgroundBytes) ? true : Reject("a background layer's data lies outside the package");
      // The instance list is held in place: a count, then the ids themselves rather than offsets
      // to records. That is why List, which expects the offset of a list, is not used.
      case kKindInstances: {
        if (!image.Range(d, 4)) return Reject("a layer's instance list lies outside the package");
        const uint32_t count = ListCount(image, d);
        return image.Range(static_cast<uint64_t>(d) + 4, static_cast<uint64_t>(count) * 4)
                   ? true
                   : Reject("a layer's instance list lies outside the package");
      }
      case kKindAssets: return Assets(d);
      case kKindTilemap: return Tilemap(d);
      // Effect layers come here too: all they hold is in the head and the properties.
      default: return true;  // no data
    }
  }
};

// ---- Reading ----

struct ParamInfo {
  // The parameter type, the bytes of one value, and how many values one property adds to its
  // parameter.
  int32_t code, size, perProperty;
};

// A colour text: "#" and up to eight hex digits, read directly (red in the
// low byte). Without the hash sign the value is 0.
uint32_t ColourOf(const char* text) {
  if (text == nullptr || text[0] != '#') return 0;
  uint32_t v = 0;
  // Reading stops at the first character that is no hex digit, the closing zero included, so a
  // short text is not overrun. Eight digits fill the 32 bits exactly.
  for (int k = 1; k <= 8; ++k) {
    const char c = text[k];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else break;
    v = v << 4 | digit;
  }
  return v;
}

// True for a value that contains an image file ending in lower case, wherever it stands in the
// text. ReadEffect must apply this test alike in each of its passes, or the counts and the filled
// values would no longer agree.
bool LeftOut(const char* value) {
  return value != nullptr && (std::strstr(value, ".png") != nullptr || std::strstr(value, ".jpg") != nullptr);
}

// Works in two passes: the first counts the parameters so that one block can hold them all, the
// second measures each run of properties and fills its values. Returns null without a type text or
// memory; if the parameter block can't be had, the effect is returned with its name alone.
LayerEffectInfo* ReadEffect(const PackageView& image, uint32_t layer) {
  const char* type = TextAt(image, layer + kLayerEffectType);
  if (type == nullptr) return nullptr;
  auto* info =
      static_cast<LayerEffectInfo*>(MemoryManager::CheckedAlloc(sizeof(LayerEffectInfo), __FILE__, __LINE__, true));
  if (info == nullptr) return nullptr;
  info->fromRoomData = 1;
  info->name = MemoryManager::StrDup(type);
  const auto n = static_cast<uint32_t>(image.I32(layer + kLayerPropertyCount));
  auto property = [&](uint32_t k) { return layer + kLayerProperties + kPropertyBytes * k; };
  // Runs of properties with one name offset form one parameter.
  int32_t params = 0;
  uint32_t lastName = 0;
  // Needed because a name offset may equal the starting value of lastName; the first kept property
  // must open a parameter whatever its name.
  bool any = false;
  for (uint32_t k = 0; k < n; ++k) {
    if (LeftOut(TextAt(image, property(k) + 8))) continue;
    const uint32_t name = image.U32(property(k) + 4);
    // Only neighbours are joined: names A, A, B, A give three parameters. A left-out property
    // between two of one name does not split them.
    if (!any || name != lastName) params += 1;
    any = true;
    lastName = name;
  }
  if (params == 0) return info;
  auto* block = static_cast<int64_t*>(MemoryManager::CheckedAlloc(
      sizeof(int64_t) + sizeof(LayerEffectParam) * static_cast<uint64_t>(params), __FILE__, __LINE__, true));
  if (block == nullptr) return info;
  // The count sits in a 64-bit word ahead of the parameters, so the allocation starts 8 bytes
  // before info->params. Code that releases it has to step back to that word.
  block[0] = params;
  info->params = reinterpret_cast<LayerEffectParam*>(block + 1);
  info->paramCount = params;
  uint32_t k = 0;
  // The search for the next kept property has no bound of its own: the first pass counted one run
  // for each turn, so a kept property is sure to be found before n.
  for (int32_t p = 0; p < params; ++p) {
    while (LeftOut(TextAt(image, property(k) + 8))) ++k;
    const uint32_t name = image.U32(property(k) + 4);
    static constexpr ParamInfo kInfo[3] = {
        {LAYER_EFFECT_PARAM_FLOAT, 4, 1}, {LAYER_EFFECT_PARAM_FLOAT, 4, 4}, {LAYER_EFFECT_PARAM_STRING, 8, 1}};
    // The first property of the run decides the type of the whole parameter.
    const ParamInfo first = kInfo[image.I32(property(k))];
    // The run and its value count.
    uint32_t end = k;
    int32_t values = 0;
    for (uint32_t j = k; j < n; ++j) {
      const char* value = TextAt(image, property(j) + 8);
      if (LeftOut(value)) continue;
      if (image.U32(property(j) + 4) != name) break;
      // Each property counts by its own type, even in a run of another: a number followed by a
      // colour makes 1 + 4 = 5 values.
      values += kInfo[image.I32(property(j))].perProperty;
      // Moves only past kept properties of this run, so `end` never reaches into the next one.
      end = j + 1;
    }
    LayerEffectParam& param = info->params[p];
    param.name = image.TextAt(name) != nullptr ? MemoryManager::StrDup(image.TextAt(name)) : nullptr;
    param.type = first.code;
    param.count = values;
    param.values = MemoryManager::CheckedAlloc(static_cast<uint64_t>(values) * static_cast<uint64_t>(first.size),
                                               __FILE__, __LINE__, true);
    int32_t at = 0;
    for (uint32_t j = k; j < end && param.values != nullptr; ++j) {
      const char* value = TextAt(image, property(j) + 8);
      if (LeftOut(value)) continue;
      const int32_t type = image.I32(property(j));
      if (first.code == LAYER_EFFECT_PARAM_STRING) {
        // Each property gives one text, whatever its own type.
        static_cast<char**>(param.values)[at++] = MemoryManager::StrDup(value != nullptr ? value : "");
        // A colour counted as four values but gives one text here; the other three places are
        // filled with null so that `at` stays in step with param.count.
        for (int32_t extra = 1; extra < kInfo[type].perProperty; ++extra)
          static_cast<char**>(param.values)[at++] = nullptr;
        continue;
      }
      auto* floats = static_cast<float*>(param.values);
      // The bytes go out lowest first: "#FF000080" reads as 0xFF000080 and gives 128/255, 0, 0 and
      // 1.
      if (type == 1) {
        const uint32_t v = ColourOf(value);
        for (int32_t byte = 0; byte < 4; ++byte)
          floats[at++] = static_cast<float>(static_cast<double>((v >> (8 * byte)) & 0xFF) / 255.0);
      } else if (type == 0) {
        floats[at++] = static_cast<float>(StringToReal(value != nullptr ? value : "", false, nullptr));
      } else {
        // A text property in a run of numbers still fills its one counted place.
        floats[at++] = 0.0f;
      }
    }
    k = end;
  }
  return info;
}

// Splits a packed colour: the low 24 bits are the blend, the top byte the alpha. 0x80FF0000 gives
// blend 0xFF0000 and alpha 128/255, about 0.5.
void SetColour(uint32_t word, uint32_t* blend, float* alpha) {
  *blend = word & 0xFFFFFF;
  *alpha = static_cast<float>(static_cast<double>(word >> 24) / 255.0);
}

// The id is given before the insertion, which enters the element in the room's maps. Callers fill
// in the element's own fields before they call this.
void Link(CRoom* room, CLayer* layer, CLayerElement* element) {
  element->m_id = Layer_NewElementId();
  Layer_InsertElement(room, layer, element, false);
}

void ReadBackground(CRoom* room, CLayer* layer, const PackageView& image, uint32_t d) {
  CLayerBackgroundElement* e = LayerPool_AllocBackgroundElement();
  if (e == nullptr) return;
  auto* b = static_cast<LayerBackgroundSettings*>(
      MemoryManager::CheckedAlloc(sizeof(LayerBackgroundSettings), __FILE__, __LINE__, true));
  if (b == nullptr) {
    // Not linked to a layer yet, so the element goes straight back to its pool.
    LayerPool_FreeBackgroundElement(e);
    return;
  }
  b->visible = image.I32(d) != 0;
  b->foreground = image.I32(d + 4) != 0;
  b->index = image.I32(d + 8);
  b->htiled = image.I32(d + 12) != 0;
  b->vtiled = image.I32(d + 16) != 0;
  b->stretch = image.I32(d + 20) != 0;
  SetColour(image.U32(d + 24), &b->blend, &b->alpha);
  // The record holds no scale for a background.
  b->xscale = b->yscale = 1.0f;
  b->image_index = F32At(image, d + 28);
  b->image_speed = F32At(image, d + 32);
  b->speed_type = static_cast<uint32_t>(image.I32(d + 36));
  e->m_pBackground = b;
  // Shares the layer's name pointer; no copy is made.
  e->m_pName = layer->m_pName;
  Link(room, layer, e);
}

void ReadAssets(CRoom* room, CLayer* layer, const PackageView& image, uint32_t d) {
  // Walks the lists in the order Assets checked them, so a layer's elements are linked sort by
  // sort, and within a sort in list order.
  for (uint32_t sort = 0; sort < 5; ++sort) {
    const uint32_t list = image.U32(d + 4 * sort);
    const uint32_t n = ListCount(image, list);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t r = image.U32(list + 4 + 4 * k);
      // The three helpers take a word index, not a byte offset; xy turns a whole-number position
      // into a float.
      auto i32 = [&](uint32_t w) { return image.I32(r + 4 * w); };
      auto f32 = [&](uint32_t w) { return F32At(image, r + 4 * w); };
      auto xy = [&](uint32_t w) { return static_cast<float>(i32(w)); };
      CLayerElement* element = nullptr;
      switch (sort) {
        case 0: {
          CLayerTileElement* e = LayerPool_AllocTileElement();
          // Running out of elements ends the reading of this layer; those linked so far stay.
          if (e == nullptr) return;
          e->m_visible = 1;
          e->m_x = xy(0);
          e->m_y = xy(1);
          e->m_index = i32(2);
          e->m_xo = i32(3);
          e->m_yo = i32(4);
          e->m_width = i32(5);
          e->m_height = i32(6);
          // Words 7 and 8 of the record are passed over; the scales are words 9 and 10, and the
          // colour is word 11, at +44.
          e->m_xScale = f32(9);
          e->m_yScale = f32(10);
          SetColour(image.U32(r + 44), &e->m_blend, &e->m_alpha);
          element = e;
          break;
        }
        case 1: {
          CLayerSpriteElement* e = LayerPool_AllocSpriteElement();
          if (e == nullptr) return;
          e->m_pName = TextAt(image, r);
          e->m_spriteIndex = i32(1);
          e->m_x = xy(2);
          e->m_y = xy(3);
          e->m_xScale = f32(4);
          e->m_yScale = f32(5);
          SetColour(image.U32(r + 24), &e->m_blend, &e->m_alpha);
          e->m_imageSpeed = f32(7);
          e->m_speedType = static_cast<uint32_t>(i32(8));
          // One stored frame sets both the image index and the sequence position.
          e->m_imageIndex = e->m_sequencePos = f32(9);
          e->m_angle = f32(10);
          element = e;
          break;
        }
        case 2: {
          CLayerSequenceElement* e = LayerPool_AllocSequenceElement();
          if (e == nullptr) return;
          e->m_pName = TextAt(image, r);
          e->m_sequenceIndex = i32(1);
          e->m_x = xy(2);
          e->m_y = xy(3);
          e->m_xScale = f32(4);
          e->m_yScale = f32(5);
          SetColour(image.U32(r + 24), &e->m_blend, &e->m_alpha);
          e->m_animSpeed = f32(7);
          e->m_speedType = static_cast<uint32_t>(i32(8));
          e->m_headPosition = f32(9);
          e->m_angle = f32(10);
          element = e;
          break;
        }
        case 3: {
          CLayerParticleElement* e = LayerPool_AllocParticleElement();
          if (e == nullptr) return;
          e->m_pName = TextAt(image, r);
          // The record supplies the system id; Layer_SetupNewElement creates the system under it
          // later, if none exists and the resource is found.
          e->m_systemID = i32(1);
          e->m_resourceIndex = i32(2);
          e->m_x = xy(3);
          e->m_y = xy(4);
          e->m_xScale = f32(5);
          e->m_yScale = f32(6);
          SetColour(image.U32(r + 28), &e->m_blend, &e->m_alpha);
          e->m_angle = f32(8);
          element = e;
          break;
        }
        default: {
          CLayerTextElement* e = LayerPool_AllocTextElement();
          if (e == nullptr) return;
          e->m_pName = TextAt(image, r);
          // Text items have no resource index after the name, so their position starts at word 1
          // rather than word 2.
          e->m_x = xy(1);
          e->m_y = xy(2);
          e->m_fontIndex = i32(3);
          e->m_xScale = f32(4);
          e->m_yScale = f32(5);
          e->m_angle = f32(6);
          SetColour(image.U32(r + 28), &e->m_blend, &e->m_alpha);
          e->m_xOrigin = f32(8);
          e->m_yOrigin = f32(9);
          e->m_text = const_cast<char*>(TextAt(image, r + 40));  // in the image: never freed
          // Two alignments in one word: the low byte is horizontal, the next one vertical. 0x0102
          // gives halign 2 and valign 1.
          const auto align = static_cast<uint32_t>(i32(11));
          e->m_halign = static_cast<uint8_t>(align & 0xFF);
          e->m_valign = static_cast<uint8_t>(align >> 8 & 0xFF);
          e->m_charSpacing = f32(12);
          e->m_lineSpacing = f32(13);
          e->m_paragraphSpacing = f32(14);
          e->m_frameW = f32(15);
          e->m_frameH = f32(16);
          e->m_wrap = i32(17) != 0;
          e->m_wrapMode = i32(18);
          e->m_origin = i32(19);
          element = e;
          break;
        }
      }
      Link(room, layer, element);
    }
  }
}

// Reads without range tests, so the record must have passed Checker::Layer. Only the data is built
// here; instances, particle systems and sequences are attached by Layer_SetupNewElement.
void ReadLayer(CRoom* room, const PackageView& image, uint32_t at) {
  CLayer* layer = LayerPool_AllocLayer();
  if (layer == nullptr) return;
  layer->m_pName = const_cast<char*>(TextAt(image, at + kLayerName));  // in the image: never freed
  layer->m_id = image.I32(at + kLayerId);
  layer->m_depth = image.I32(at + kLayerDepth);
  layer->m_xoffset = F32At(image, at + kLayerX);
  layer->m_yoffset = F32At(image, at + kLayerY);
  layer->m_hspeed = F32At(image, at + kLayerHSpeed);
  layer->m_vspeed = F32At(image, at + kLayerVSpeed);
  layer->m_visible = image.I32(at + kLayerVisible) != 0;
  // The current and the next state start out equal, so no change is pending.
  layer->m_effectEnabled = layer->m_effectEnabledNext = image.I32(at + kLayerEffectOn) != 0;
  layer->m_pEffectInfo = ReadEffect(image, at);
  // Linked first: the elements enter the room's maps as they are made.
  Layer_InsertInRoom(room, layer);
  Layer_NoteRoomDataId(layer->m_id);
  const uint32_t d =
      at + kLayerProperties + kPropertyBytes * static_cast<uint32_t>(image.I32(at + kLayerPropertyCount));
  switch (image.I32(at + kLayerKind)) {
    case kKindBackground: ReadBackground(room, layer, image, d); break;
    case kKindInstances: {
      const uint32_t n = ListCount(image, d);
      for (uint32_t k = 0; k < n; ++k) {
        const int32_t id = image.I32(d + 4 + 4 * k);
        // An instance the room data lists twice keeps its first element: the
        // room's instance map holds one element an instance.
        if (LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&room->layerContainers.instanceMap, id)) !=
            nullptr)
          continue;
        // Only the id is known at this point; SetUpInstance looks up the instance and sets
        // m_pInstance.
        CLayerInstanceElement* e = LayerPool_AllocInstanceElement();
        if (e == nullptr) return;
        e->m_instanceID = id;
        Link(room, layer, e);
      }
      break;
    }
    case kKindAssets: ReadAssets(room, layer, image, d); break;
    case kKindTilemap: {
      if (image.I32(d) < 0) break;
      CLayerTilemapElement* e = LayerPool_AllocTilemapElement();
      if (e == nullptr) return;
      // Index and size are copied, while the cells are used where they lie, so the image must stay
      // in memory as long as this pointer is in use.
      e->m_backgroundIndex = image.I32(d);
      e->m_mapWidth = image.I32(d + 4);
      e->m_mapHeight = image.I32(d + 8);
      // The packed stream, unpacked when the room is entered.
      e->m_pTiles = reinterpret_cast<uint32_t*>(image.base + d + kTilemapHead);
      e->m_pName = layer->m_pName;
      Link(room, layer, e);
      break;
    }
    case kKindEffect:
      // ReadEffect marks each effect as coming from room data; for a layer of the effect kind the
      // mark is taken back.
      if (layer->m_pEffectInfo != nullptr) layer->m_pEffectInfo->fromRoomData = 0;
      break;
    default: break;
  }
}

}  // namespace

// Has to succeed before Room_LoadLayers is given the same list, since the reader follows these
// offsets without testing them. Stops at the first fault, which has then been reported; an offset
// of 0 is a room without layers and passes.
bool Room_CheckLayerList(const PackageView& image, uint32_t list, uint32_t room) {
  const Checker check{image, room};
  uint32_t n = 0;
  if (!check.List(list, &n)) return check.Reject("the layer list lies outside the package");
  std::set<int32_t> ids;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t at = image.U32(list + 4 + 4 * k);
    // Comes before the id is read below, as it confirms that the record lies in the image.
    if (!check.Layer(at)) return false;
    // Two layers of one id: the room's id map could keep only one of them.
    if (!ids.insert(image.I32(at + kLayerId)).second) return check.Reject("two layers share an id");
  }
  return true;
}

void Room_LoadLayers(CRoom* room, const PackageView& image, uint32_t list) {
  if (room == nullptr || list == 0) return;
  // The pools must be ready before ReadLayer takes the first layer from them.
  LayerPools_Init();
  const uint32_t n = ListCount(image, list);
  // Layers are read in list order. One that can't be allocated is left out, and the loop goes on
  // to the next.
  for (uint32_t k = 0; k < n; ++k) ReadLayer(room, image, image.U32(list + 4 + 4 * k));
}
