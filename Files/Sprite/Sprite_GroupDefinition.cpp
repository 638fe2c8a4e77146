/*
 * Builds sprites from a script struct that describes a texture group, and collects their indices
 * and the last reported message in a result. Parser::Style() walks the "sprites" struct and hands
 * each definition to Sprite(), which first gathers the keys, then parses the nested frames,
 * nine-slice, messages and frame info, and only then creates the sprite. Masks and the sequence
 * are added to the finished sprite, as they depend on its box, size and frame count. Problems in a
 * definition are reported and parsing goes on with the remaining keys, so a sprite may be made
 * with defaults in place of bad values.
 */
#include "Files/Sprite/Sprite_GroupDefinition.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_SpriteFrames.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Platform/MemoryManager.h"

namespace {

// Marks a side of the bounding box that the definition left out. Zero and negative numbers can't
// serve for this, as they may be given as sides.
constexpr float kUnset = FLT_MAX;

// Kind and pointer are checked together, so whoever gets true may follow pObj at once; IsArray()
// does the same for pArray.
bool IsStruct(const RValue* v) { return GetRValueKind(v) == VALUE_OBJECT && v->pObj != nullptr; }
bool IsArray(const RValue* v) { return GetRValueKind(v) == VALUE_ARRAY && v->pArray != nullptr; }
bool Is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// A struct's members in the order of its property slots; unset ones skipped.
void ForEachKey(const RValue* value, const std::function<void(const char*, RValue*)>& visit) {
  // A value that is no struct, or a struct without members, visits nothing, so callers needn't
  // test for it first.
  if (!IsStruct(value) || value->pObj->m_members == nullptr) return;
  value->pObj->m_members->ForEach([&](int32_t id, RValue* slot) {
    if (slot == nullptr || GetRValueKind(slot) == VALUE_UNSET) return;
    const char* name = Variable_GetName(id);
    if (name != nullptr) visit(name, slot);
  });
}

void ForEachElement(const RValue* value, const std::function<void(RValue*)>& visit) {
  // As with ForEachKey(), a value of the wrong kind counts as empty.
  if (!IsArray(value)) return;
  for (int32_t i = 0; i < value->pArray->length; ++i) visit(&value->pArray->items[i]);
}

double Number(const RValue* v) { return GetRValueKind(v) == VALUE_REAL ? v->val : RValueToReal(v); }

// The sides start at -1 and the tile modes at 0, and these values reach the sprite for keys that
// are not given. The slice is used only when enabled was set during parsing.
struct NineSliceDef {
  bool enabled = false;
  int32_t left = -1, right = -1, top = -1, bottom = -1;
  int32_t tileLeft = 0, tileRight = 0, tileTop = 0, tileBottom = 0, tileCentre = 0;
};

// One key of the sprite's frame track; a member that is not given stays 0.
struct FrameInfoDef {
  double frame = 0, duration = 0;
  int32_t imageIndex = 0;
};

struct BroadcastMessageDef {
  double frame = 0;
  std::string message;
};

// One message-event key of the sprite's sequence: the texts of a run of
// messages at one frame, as channel 0. The store refuses a frame it holds.
void AddMessageKey(CSequence* sequence, double frame, const std::vector<const char*>& texts) {
  SequenceKeyframeStoreBase* store = sequence->m_messageEventKeyframes;
  // Without a store there is nowhere to put the key, so the messages are dropped.
  if (store == nullptr) return;
  auto* data = static_cast<SequenceMessageEventKeyframeData*>(
      SequenceKeyframeData_New(SequenceKeyframeStoreBase::kMessageEventType));
  if (data == nullptr) return;
  data->channel = 0;
  // The tests run in order and stop at the first failure. The map is deleted here unless the store
  // accepted it, so a refused frame doesn't leave it behind. The key gets length 0, as a message
  // happens at one point.
  auto* map = new KeyframeChannelMap(1);
  if (!map->Init() || !data->SetEvents(texts.data(), static_cast<int32_t>(texts.size())) || !map->Insert(0, data) ||
      !store->AddKeyframe(false, map, static_cast<float>(frame), 0.0f))
    delete map;
}

// Holds what is shared during one parse: the group's texture ids and the result being filled. Both
// belong to the caller and must outlive the object.
class Parser {
 public:
  Parser(const std::vector<int32_t>& textures, GroupDefinitionResult* out) : textures_(textures), out_(out) {}

  void Report(const std::string& text) {
    ErrorConsole->Output("%s\n", text.c_str());
    // Each report replaces the one before, so the result holds only the last; the console gets
    // them all.
    out_->lastMessage = text;
  }

  void Style(const RValue* definition) {
    ForEachKey(definition, [&](const char* key, RValue* value) {
      if (!Is(key, "sprites")) {
        Report(std::string("unknown texture group style key ") + key);
        out_->knownTopLevel = false;
        // This leaves only the visit of the current key. Later keys are still handled, so a
        // "sprites" struct next to an unknown key is parsed.
        return;
      }
      ForEachKey(value, [&](const char* name, RValue* sprite) {
        if (!IsStruct(sprite)) {
          Report(std::string("sprite definition for \"") + name + "\" must be a struct");
          return;
        }
        const int32_t index = Sprite(name, sprite);
        // Sprite() gives -1 when no sprite could be made; such a definition adds no index.
        if (index >= 0) out_->sprites.push_back(index);
      });
    });
  }

 private:
  int32_t Sprite(const std::string& name, const RValue* definition) {
    int32_t width = -1, height = -1, xoffset = 0, yoffset = 0, frameType = 0;
    float box[4] = {kUnset, kUnset, kUnset, kUnset};  // left, top, right, bottom
    float frameSpeed = 30.0f;
    bool rotated = false;
    // These point into the script's own values and are read again after the key walk, so the
    // definition must not change in between.
    std::vector<const RValue*> frames, messages, frameInfo, masks;
    int32_t bboxKind = -1;
    const RValue* nineSlice = nullptr;
    // Reports a wrong kind of value. It returns nothing, so "return shape(...)" both reports and
    // skips the key.
    auto shape = [&](const char* what) { Report("sprite \"" + name + "\" " + what); };
    ForEachKey(definition, [&](const char* key, RValue* value) {
      if (Is(key, "frames")) {
        if (!IsArray(value)) return shape("frames entry should be an array");
        ForEachElement(value, [&](RValue* e) {
          if (IsStruct(e)) frames.push_back(e);
        });
      } else if (Is(key, "nineslice")) {
        if (!IsStruct(value)) return shape("nineslice entry should be a struct");
        nineSlice = value;
      } else if (Is(key, "messages")) {
        if (!IsArray(value)) return shape("messages entry should be an array");
        ForEachElement(value, [&](RValue* e) {
          if (IsStruct(e)) messages.push_back(e);
        });
      } else if (Is(key, "frame_info")) {
        if (!IsArray(value)) return shape("frame_info entry should be an array");
        ForEachElement(value, [&](RValue* e) {
          if (IsStruct(e)) frameInfo.push_back(e);
        });
      } else if (Is(key, "collision_mask")) {
        if (!IsArray(value)) return shape("collision_mask entry should be an array");
        // The whole array is one mask here, while "collision_masks" adds one per element. Both
        // keys fill the same list, in the order the struct gives them.
        masks.push_back(value);
      } else if (Is(key, "collision_masks")) {
        if (!IsArray(value)) return shape("collision_masks entry should be an array");
        // An element that is no array counts as an empty mask.
        ForEachElement(value, [&](RValue* e) { masks.push_back(e); });
      } else if (Is(key, "width")) {
        width = RValueToInt32(value);
      } else if (Is(key, "height")) {
        height = RValueToInt32(value);
      } else if (Is(key, "xoffset")) {
        xoffset = RValueToInt32(value);
      } else if (Is(key, "yoffset")) {
        yoffset = RValueToInt32(value);
      } else if (Is(key, "bbox_left")) {
        box[0] = static_cast<float>(Number(value));
      } else if (Is(key, "bbox_top")) {
        box[1] = static_cast<float>(Number(value));
      } else if (Is(key, "bbox_right")) {
        box[2] = static_cast<float>(Number(value));
      } else if (Is(key, "bbox_bottom")) {
        box[3] = static_cast<float>(Number(value));
      } else if (Is(key, "frame_speed")) {
        frameSpeed = static_cast<float>(Number(value));
      } else if (Is(key, "frame_type")) {
        frameType = RValueToInt32(value);
      } else if (Is(key, "rotated_bounds")) {
        rotated = RValueToBool(value);
      } else if (Is(key, "bbox_kind")) {
        bboxKind = RValueToInt32(value);
      } else {
        Report(std::string("unknown sprite definition key \"") + key + "\" for sprite \"" + name + "\"");
      }
    });
    std::vector<TexturePageEntry> entries;
    // Frames are parsed only now because they take the sprite's width and height as defaults, and
    // those keys may come after "frames" in the struct.
    for (const RValue* f : frames) entries.push_back(Frame(f, width, height, name));
    NineSliceDef slice;
    if (nineSlice != nullptr) slice = NineSliceOf(nineSlice, name);
    std::vector<BroadcastMessageDef> said;
    for (const RValue* m : messages) said.push_back(Message(m, name));
    std::vector<FrameInfoDef> keys;
    for (const RValue* k : frameInfo) keys.push_back(FrameInfo(k, name));

    if (box[1] == kUnset) box[1] = 0;
    if (box[0] == kUnset) box[0] = 0;
    // The right and bottom sides are inclusive: a width of 64 without a given side ends at 63. The
    // defaults are set before the swaps, so the order test sees real numbers only.
    if (box[2] == kUnset) box[2] = static_cast<float>(width - 1);
    if (box[3] == kUnset) box[3] = static_cast<float>(height - 1);
    // A box given the wrong way round is turned, so left 20 and right 5 become 5 and 20.
    if (box[0] > box[2]) std::swap(box[0], box[2]);
    if (box[1] > box[3]) std::swap(box[1], box[3]);

    // The sprite is created after the definition's nested parts have been read, so from here on
    // only its own fields are filled.
    const int32_t index = Sprite_AddEmpty(name.c_str());
    CSprite* s = Sprite_GetByIndex(index);
    if (s == nullptr) return -1;
    s->m_type = kSpriteBitmap;
    s->m_transparent = s->m_smooth = s->m_preload = false;
    s->m_bboxMode = 2;
    std::copy(box, box + 4, s->m_bbox);
    s->m_frameCount = static_cast<int32_t>(entries.size());
    s->m_width = width;
    s->m_height = height;
    s->m_xorigin = xoffset;
    s->m_yorigin = yoffset;
    s->m_playbackSpeed = frameSpeed;
    s->m_playbackSpeedType = frameType;
    s->m_collisionKind = rotated ? 2 : 0;
    if (!entries.empty()) {
      const size_t n = entries.size();
      // Each entry gets its own block and the array holds pointers, because AddFrameFromBitmap()
      // frees owned entries singly and then the array. The owned count and the flag have to agree
      // with this layout.
      s->m_entries = static_cast<TexturePageEntry**>(QV_CALLOC(sizeof(TexturePageEntry*) * n));
      for (size_t i = 0; i < n; ++i) {
        s->m_entries[i] = static_cast<TexturePageEntry*>(QV_CALLOC(sizeof(TexturePageEntry)));
        *s->m_entries[i] = entries[i];
      }
      s->m_entryCount = s->m_ownedEntryCount = static_cast<int32_t>(n);
      s->m_ownsEntries = true;
    }
    // Comes after box, size and frame count, which the mask's extent, its shapes and the number of
    // masks are taken from.
    BuildMasks(s, name, masks, bboxKind);
    if (slice.enabled) {
      auto* ns = new NineSlice();
      ns->left = slice.left;
      ns->top = slice.top;
      ns->right = slice.right;
      ns->bottom = slice.bottom;
      ns->enabled = true;
      // The array goes left, top, right, bottom, centre, which is not the order of the fields in
      // NineSliceDef.
      const int32_t modes[5] = {slice.tileLeft, slice.tileTop, slice.tileRight, slice.tileBottom, slice.tileCentre};
      std::copy(modes, modes + 5, ns->tileModes);
      ns->geometryDirty = true;
      s->SetNineSlice(ns);
    } else {
      s->SetNineSlice(nullptr);
    }
    // A sprite without messages and frame info gets no sequence here.
    if (!said.empty() || !keys.empty()) BuildSequence(s, said, keys);
    return index;
  }

  // Masks from the definition: packed bytes given by the script, or an
  // ellipse or a diamond drawn in the bounding box.
  void BuildMasks(CSprite* s, const std::string& name, const std::vector<const RValue*>& arrays, int32_t kind) {
    // With neither a kind nor arrays the definition says nothing about masks, so the sprite's are
    // left as they are.
    if (kind < 0 && arrays.empty()) return;
    uint32_t rows = 0, rowBytes = 0;
    // Asked before the old masks are freed, so a refused extent changes nothing.
    if (!s->MaskExtent(&rows, &rowBytes)) return;
    const uint32_t size = rows * rowBytes;
    const bool fromArrays = kind == -1 || kind == 0;
    // One mask serves all frames unless several arrays are given, in which case there is one per
    // frame. Two arrays for eight frames make eight masks; the last six stay zero and the mismatch
    // is reported. Shapes need a single mask, since they depend on the box alone.
    const int32_t count = fromArrays && arrays.size() > 1 ? std::max(s->m_frameCount, 1) : 1;
    s->FreeMasks();
    // Zeroed memory matters here: bytes that the script or the shape does not set mean no
    // collision.
    s->m_runtimeMasks = static_cast<uint8_t**>(QV_CALLOC(sizeof(uint8_t*) * static_cast<size_t>(count)));
    for (int32_t i = 0; i < count; ++i) s->m_runtimeMasks[i] = static_cast<uint8_t*>(QV_CALLOC(size));
    s->m_runtimeMaskCount = count;
    // Both pointers name the same blocks, so masks filled through m_runtimeMasks below are at once
    // those seen through m_masks.
    s->m_masks = s->m_runtimeMasks;
    s->m_maskCount = count;
    s->m_maskSize = size;
    s->m_maskPerFrame = count > 1;
    s->m_masksBuilt = true;
    if (fromArrays) {
      const auto given = static_cast<int32_t>(arrays.size());
      if (given != count)
        Report("error unexpected number of masks for sprite \"" + name + "\" expected " + std::to_string(count) +
               " got " + std::to_string(given));
      // The smaller number bounds the loop, so surplus arrays are ignored and missing ones leave
      // their masks empty.
      for (int32_t i = 0; i < std::min(count, given); ++i) {
        const RValue* a = arrays[static_cast<size_t>(i)];
        // An element that is no array has length 0, and the copy loop then never touches its
        // pArray.
        const uint32_t length = IsArray(a) ? static_cast<uint32_t>(a->pArray->length) : 0;
        if (length > size)
          Report("error unexpected size of mask " + std::to_string(i) + " for sprite \"" + name + "\" expected " +
                 std::to_string(size) + " got " + std::to_string(length));
        // Bytes past the mask's size are dropped after the report, and a short array leaves the
        // rest 0. A value keeps its low eight bits, so 257 is stored as 1.
        for (uint32_t j = 0; j < std::min(size, length); ++j)
          s->m_runtimeMasks[i][j] = static_cast<uint8_t>(RValueToInt32(&a->pArray->items[j]) & 0xFF);
      }
    } else if (kind == 2 || kind == 3) {
      DrawShape(s, s->m_runtimeMasks[0], size, rowBytes, kind == 2);
    } else if (kind == 4) {
      Report("error unable to set a spine collision for sprite \"" + name + "\"");
    }
  }

  // Sets one bit per pixel inside the shape, with row and column counted from the box's top left
  // corner. The highest bit is the leftmost pixel: column 10 is byte 1 of its row, bit 0x20.
  static void DrawShape(const CSprite* s, uint8_t* mask, uint32_t size, uint32_t rowBytes, bool ellipse) {
    const float l = s->m_bbox[0], t = s->m_bbox[1], r = s->m_bbox[2], b = s->m_bbox[3];
    const float cx = (l + r) * 0.5f, cy = (t + b) * 0.5f;
    // The extra half pixel lets the shape reach the outer pixels, whose centres lie half a pixel
    // within the edge. A box from 0 to 9 has centre 4.5 and radius 5, so column 0 is at -0.9 and
    // can still be inside.
    const auto rx = static_cast<float>(static_cast<double>(cx - l) + 0.5);
    const auto ry = static_cast<float>(static_cast<double>(cy - t) + 0.5);
    // Written as a negated test so that a radius that is not a number is turned away too; the test
    // of the sides below works the same way.
    if (!(rx > 0) || !(ry > 0)) return;
    // The extent check bounds the box's size; its place must fit the loop too.
    for (float v : {l, t, r, b})
      if (!(std::fabs(v) < 1e9f)) return;
    const auto top = static_cast<int64_t>(t), bottom = static_cast<int64_t>(b);
    const auto left = static_cast<int64_t>(l), right = static_cast<int64_t>(r);
    for (int64_t y = top; y <= bottom; ++y) {
      for (int64_t x = left; x <= right; ++x) {
        const float dx = (static_cast<float>(x) - cx) / rx, dy = (static_cast<float>(y) - cy) / ry;
        // The ellipse compares the sum of squares with 1, the diamond the sum of absolute
        // distances. A point exactly on the outline is outside.
        const bool inside = ellipse ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
        if (!inside) continue;
        const auto column = static_cast<int64_t>(static_cast<float>(x) - l);
        const auto row = static_cast<int64_t>(static_cast<float>(y) - t);
        if (column < 0 || row < 0) continue;
        const uint64_t byte = static_cast<uint64_t>(row) * rowBytes + static_cast<uint64_t>(column / 8);
        // The byte index is compared with the mask's size before the write, as truncating the box
        // may yield a row more than the mask has.
        if (byte < size) mask[byte] |= static_cast<uint8_t>(0x80u >> (column % 8));
      }
    }
  }

  // Broadcast messages as message-event keys, a run of equal frames in one;
  // frame keys: the given ones, else one a frame long per frame.
  static void BuildSequence(CSprite* s, const std::vector<BroadcastMessageDef>& messages,
                            const std::vector<FrameInfoDef>& keys) {
    auto* sequence = new CSequence();
    // Registered as a root before anything else is done, so the collector keeps the sequence while
    // only this function and later the sprite refer to it.
    GC_AddRoot(sequence);
    // Only neighbours with equal frames are joined; the list is not sorted. Frames 0, 0, 5, 0 make
    // three runs, and the last is refused because the store already has a key at 0.
    for (size_t first = 0; first < messages.size();) {
      // The pointers lead into the strings of messages, which stay unchanged during the call that
      // reads them.
      std::vector<const char*> texts;
      size_t end = first;
      for (; end < messages.size() && messages[end].frame == messages[first].frame; ++end)
        texts.push_back(messages[end].message.c_str());
      AddMessageKey(sequence, messages[first].frame, texts);
      first = end;
    }
    sequence->m_playbackSpeed = s->m_playbackSpeed;
    sequence->m_playbackSpeedType = s->m_playbackSpeedType;
    // The frames both as the list the animation reads and as the keys of a
    // sprite-frames track, which the sequence walk reads (its broadcasts too);
    // a start the track holds already is refused.
    auto frame = [sequence](float start, float length, int32_t image) {
      // The list gets an entry only when the track accepted the key, so the two can't disagree
      // about a repeated start.
      if (Sequence_AddSpriteFramesKey(sequence, start, length, image))
        sequence->m_spriteFrames.push_back({start, length, static_cast<float>(image)});
    };
    if (keys.empty()) {
      // Three frames give the keys 0, 1 and 2, each one long and showing the image of its own
      // number.
      for (int32_t i = 0; i < s->m_frameCount; ++i) frame(static_cast<float>(i), 1.0f, i);
    } else {
      for (const FrameInfoDef& k : keys)
        frame(static_cast<float>(k.frame), static_cast<float>(k.duration), k.imageIndex);
    }
    sequence->m_hasSpriteFrames = !sequence->m_spriteFrames.empty();
    // The length is the sprite's frame count, whatever the durations of the given keys add up to.
    sequence->m_length = static_cast<float>(s->m_frameCount);
    sequence->m_loopmode = 1;
    sequence->m_xorigin = static_cast<float>(s->m_xorigin);
    sequence->m_yorigin = static_cast<float>(s->m_yorigin);
    s->m_sequence = sequence;
  }

  // A 16-bit field; a value outside the range is reported and leaves the
  // field as it was rather than wrapping.
  bool Field16(const RValue* value, int16_t* field, const char* key, const std::string& name) {
    // Example: 40000 is above 32767, so it is reported and the default from Frame() stays in
    // place.
    const int32_t v = RValueToInt32(value);
    if (v < INT16_MIN || v > INT16_MAX) {
      Report(std::string("frame definition key \"") + key + "\" value " + std::to_string(v) +
             " is out of range for sprite \"" + name + "\"");
      return false;
    }
    *field = static_cast<int16_t>(v);
    return true;
  }

  TexturePageEntry Frame(const RValue* def, int32_t width, int32_t height, const std::string& name) {
    // Starts zeroed, so position and offsets are 0 unless given. Sizes default to the sprite's,
    // which describes an untrimmed frame at the page's corner.
    TexturePageEntry e{};
    // Limited rather than wrapped: a width of 40000 becomes 32767. Adding 0 gives the limits the
    // type int, since std::clamp needs all three arguments to be of one type.
    const auto w = static_cast<int16_t>(std::clamp(width, INT16_MIN + 0, INT16_MAX + 0));
    const auto h = static_cast<int16_t>(std::clamp(height, INT16_MIN + 0, INT16_MAX + 0));
    e.sourceWidth = e.targetWidth = e.frameWidth = w;
    e.sourceHeight = e.targetHeight = e.frameHeight = h;
    // Without textures a frame has none to show: it is marked invalid.
    e.texturePage = textures_.empty() ? int16_t{-1} : static_cast<int16_t>(textures_[0]);
    if (textures_.empty()) Report("sprite \"" + name + "\" frame has no texture: the group has none");
    ForEachKey(def, [&](const char* key, RValue* value) {
      if (Is(key, "tp")) {
        // An index into the group's textures, not a texture id: with ids {12, 15}, 1 selects 15.
        // An index outside the list replaces the default page with -1, so the frame doesn't
        // silently show the first texture.
        const int32_t tp = RValueToInt32(value);
        if (tp < 0 || tp >= static_cast<int32_t>(textures_.size())) {
          Report(std::string("frame definition \"tp\" ") + std::to_string(tp) + " is outside the group's " +
                 std::to_string(textures_.size()) + " textures for sprite \"" + name + "\"");
          e.texturePage = -1;
          return;
        }
        e.texturePage = static_cast<int16_t>(textures_[static_cast<size_t>(tp)]);
      } else if (Is(key, "texture")) {
        // Here the value is the texture id itself. It must fit the 16-bit page field and lie
        // inside the table before its entry is looked at, which the order of the tests ensures. If
        // "tp" is given too, the later key in the struct decides.
        const int32_t id = RValueToInt32(value);
        // A texture-table id that names no texture marks the frame invalid.
        const bool valid = id >= 0 && id <= INT16_MAX && id < g_Textures.count() &&
                           g_Textures.entries[static_cast<size_t>(id)].inUse != 0;
        e.texturePage = valid ? static_cast<int16_t>(id) : int16_t{-1};
      } else if (Is(key, "x")) {
        Field16(value, &e.sourceX, key, name);
      } else if (Is(key, "y")) {
        Field16(value, &e.sourceY, key, name);
      } else if (Is(key, "w")) {
        Field16(value, &e.sourceWidth, key, name);
      } else if (Is(key, "h")) {
        Field16(value, &e.sourceHeight, key, name);
      } else if (Is(key, "x_offset")) {
        Field16(value, &e.targetX, key, name);
      } else if (Is(key, "y_offset")) {
        Field16(value, &e.targetY, key, name);
      } else if (Is(key, "crop_width")) {
        Field16(value, &e.targetWidth, key, name);
      } else if (Is(key, "crop_height")) {
        Field16(value, &e.targetHeight, key, name);
      } else if (Is(key, "original_width")) {
        Field16(value, &e.frameWidth, key, name);
      } else if (Is(key, "original_height")) {
        Field16(value, &e.frameHeight, key, name);
      } else {
        Report(std::string("unknown frame definition key \"") + key + "\" for sprite \"" + name + "\"");
      }
    });
    return e;
  }

  NineSliceDef NineSliceOf(const RValue* def, const std::string& name) {
    NineSliceDef d;
    ForEachKey(def, [&](const char* key, RValue* value) {
      // The first key that is visited enables the slice, whether or not its name is known. An
      // empty struct leaves it disabled, and Sprite() then sets none.
      d.enabled = true;
      // Picks the member that the key names, so the conversion below is written once; null stands
      // for an unknown key.
      int32_t* field = Is(key, "left")             ? &d.left
                       : Is(key, "right")          ? &d.right
                       : Is(key, "top")            ? &d.top
                       : Is(key, "bottom")         ? &d.bottom
                       : Is(key, "tilemode_left")  ? &d.tileLeft
                       : Is(key, "tilemode_right") ? &d.tileRight
                       : Is(key, "tilemode_top")   ? &d.tileTop
                       : Is(key, "tilemode_bottom") ? &d.tileBottom
                       : Is(key, "tilemode_centre") ? &d.tileCentre
                                                    : nullptr;
      if (field == nullptr) {
        Report(std::string("unknown nineslice definition key \"") + key + "\" for sprite \"" + name + "\"");
        return;
      }
      *field = RValueToInt32(value);
    });
    return d;
  }

  BroadcastMessageDef Message(const RValue* def, const std::string& name) {
    BroadcastMessageDef m;
    ForEachKey(def, [&](const char* key, RValue* value) {
      if (Is(key, "frame")) {
        m.frame = Number(value);
      } else if (Is(key, "message")) {
        const char* text = QVGS(value, 0);
        // A std::string can't be made from a null pointer, so a missing text becomes an empty
        // message.
        m.message = text != nullptr ? text : "";
      } else {
        Report(std::string("unknown broadcast message definition key \"") + key + "\" for sprite \"" + name + "\"");
      }
    });
    return m;
  }

  FrameInfoDef FrameInfo(const RValue* def, const std::string& name) {
    // Without "duration" the key has length 0; the one-frame length applies only when the sprite
    // has no frame info at all.
    FrameInfoDef d;
    ForEachKey(def, [&](const char* key, RValue* value) {
      if (Is(key, "frame")) {
        d.frame = Number(value);
      } else if (Is(key, "duration")) {
        d.duration = Number(value);
      } else if (Is(key, "image_index")) {
        d.imageIndex = RValueToInt32(value);
      } else {
        Report(std::string("unknown frame info definition key \"") + key + "\" for sprite \"" + name + "\"");
      }
    });
    return d;
  }

  // A reference, not a copy: the list must stay alive while the parser is in use.
  const std::vector<int32_t>& textures_;
  GroupDefinitionResult* out_;
};

}  // namespace

GroupDefinitionResult TextureGroupDef_ParseStyle(const RValue* definition, const std::vector<int32_t>& textures) {
  GroupDefinitionResult result;
  // The parser exists only for this statement and writes straight into result. A definition that
  // is no struct leaves the result as it was constructed.
  Parser(textures, &result).Style(definition);
  return result;
}
