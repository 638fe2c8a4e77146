/*
 * Writes a room into a buffer as one flat record and rebuilds the room from such a record. Writers
 * and readers mirror each other field by field with no tags in between, so a field added, dropped
 * or moved on one side needs the same change on the other. Loading goes over the bytes twice:
 * Check parses the record into throwaway structs, then Room_Deserialise seeks back and parses
 * again, filling the room through BuildLayer and LoadInstance. The readers advance one shared
 * buffer position, so they have to run in stream order.
 */
#include "Files/Room/Room_Save.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Files/Buffer/Buffer_Record.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerRuntime.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/MemoryManager.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_TilemapCells.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Code/RefString.h"

namespace {

// Element kinds a layer record lists, in stream order, and the fixed size of
// each (a tilemap adds its name and cells).
constexpr int32_t kBackgroundValues = 13;
// These count four-byte values, so a sprite takes 40 bytes and a tile 52. ReadLayer uses them to
// bound the element counts, so they must follow the fields that are read and written.
constexpr int32_t kSpriteValues = 10;
constexpr int32_t kTileValues = 13;

void S32(IBuffer* b, int32_t v) { Record_PutS32(b, v); }
void F32(IBuffer* b, float v) { Record_PutF32(b, v); }
void U32(IBuffer* b, uint32_t v) { Record_PutU32(b, v); }
// Floats written as s32 are truncated toward zero; a script may have set any
// float, so values past the range saturate and NaN writes 0.
void S32Of(IBuffer* b, float v) { S32(b, DoubleToInt32Sat(v)); }

// Adds short names, strings and bounded counts to the record reader. Nothing here sets ok back to
// true, so a caller can read a run of fields and test ok once at the end.
struct In : RecordReader {
  int32_t I() { return S32(); }
  float F() { return F32(); }
  uint32_t U() { return U32(); }
  // A string, or null (and the read failed) when none could be read.
  char* S() {
    // Tested before the call, so ReadString is not started at or past the end of the data.
    if (!ok || b->position >= b->size) {
      ok = false;
      return nullptr;
    }
    char* text = b->ReadString();
    if (text == nullptr) ok = false;
    return text;
  }
  void SkipString() { QVFree(S()); }
  int32_t Left() const { return BytesLeft(); }
  // A count that the bytes left can hold, each item at least minBytes.
  int32_t Count(int32_t minBytes) {
    const int32_t n = I();
    // Dividing the bytes left, rather than multiplying n, keeps a huge count from overflowing.
    // With 100 bytes left and 52 per item, 1 passes and 2 fails. A failed count comes back as 0,
    // so the resize and loop that follow do nothing.
    if (!ok || n < 0 || n > Left() / minBytes) ok = false;
    return ok ? n : 0;
  }
};

// Has no destructor on purpose of its role as a plain vector item: the name is a bare pointer that
// SavedLayer frees, so moving records about in the vector cannot free it twice.
struct SavedTilemapRecord {
  int32_t tileSet = -1;
  char* name = nullptr;  // owned until the element takes it
  float x = 0.0f, y = 0.0f;
  int32_t width = 0, height = 0;
  float frame = 0.0f;
  std::vector<uint32_t> cells;
  uint32_t mask = 0x7FFFFFFFu;
};

// A layer record held in memory between reading and building. Elements wait here by value, outside
// the pools and the room, so a record that breaks off halfway leaves nothing to unlink.
struct SavedLayer {
  int32_t id = -1;
  char* name = nullptr;
  int32_t depth = 0;
  float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
  bool visible = true, dynamic = false;
  int32_t beginScript = -1, endScript = -1, effect = -1, shader = -1;
  std::vector<LayerBackgroundSettings> backgrounds;
  std::vector<SavedTilemapRecord> tilemaps;
  std::vector<CLayerSpriteElement> sprites;
  std::vector<CLayerTileElement> tiles;
  SavedLayer() = default;
  // The struct owns raw strings; a copy would free them a second time.
  SavedLayer(const SavedLayer&) = delete;
  SavedLayer& operator=(const SavedLayer&) = delete;
  // Runs on failed reads as well, when some names may still be null, and after BuildLayer, when
  // name holds whatever the layer had before the swap.
  ~SavedLayer() {
    QVFree(name);
    for (SavedTilemapRecord& t : tilemaps) QVFree(t.name);
  }
};

void ReadBackground(In& in, LayerBackgroundSettings* b) {
  b->visible = in.I() != 0;
  b->foreground = in.I() != 0;
  b->index = in.I();
  b->htiled = in.I() != 0;
  b->vtiled = in.I() != 0;
  b->xscale = in.F();
  b->yscale = in.F();
  b->stretch = in.I() != 0;
  b->blend = static_cast<uint32_t>(in.I());
  b->alpha = in.F();
  b->image_index = in.F();
  b->image_speed = in.F();
  b->speed_type = static_cast<uint32_t>(in.I());
}

// Reads a layer record with its elements; every count is bounded by the
// bytes left.
bool ReadLayer(In& in, SavedLayer& out) {
  out.id = in.I();
  out.name = in.S();
  out.depth = in.I();
  out.x = in.F();
  out.y = in.F();
  out.hspeed = in.F();
  out.vspeed = in.F();
  out.visible = in.I() != 0;
  out.dynamic = in.I() != 0;
  out.beginScript = in.I();
  out.endScript = in.I();
  out.effect = in.I();
  out.shader = in.I();
  const int32_t backgrounds = in.Count(kBackgroundValues * 4);
  out.backgrounds.resize(static_cast<size_t>(backgrounds));
  for (LayerBackgroundSettings& b : out.backgrounds) ReadBackground(in, &b);
  const int32_t tilemaps = in.Count(8 * 4);
  out.tilemaps.resize(static_cast<size_t>(tilemaps));
  for (SavedTilemapRecord& t : out.tilemaps) {
    // Stops at the first failed record instead of walking the remaining entries, whose number came
    // from the stream.
    if (!in.ok) return false;
    t.tileSet = in.I();
    t.name = in.S();
    t.x = in.F();
    t.y = in.F();
    t.width = in.I();
    t.height = in.I();
    t.frame = in.F();
    // Multiplied in 64 bits, since two large 32-bit sizes would overflow.
    const int64_t cells = static_cast<int64_t>(t.width) * t.height;
    // Each side is tested for its sign because two negatives give a positive product. The extra 1
    // is the mask word after the cells: a 3 x 2 map has 6 cells and needs 7 words, 28 bytes, still
    // unread. This must pass before the resize, which would otherwise allocate whatever size the
    // stream claims.
    if (!in.ok || t.width < 0 || t.height < 0 || cells + 1 > in.Left() / 4) return false;
    t.cells.resize(static_cast<size_t>(cells));
    for (uint32_t& c : t.cells) c = in.U();
    t.mask = in.U();
  }
  const int32_t sprites = in.Count(kSpriteValues * 4);
  out.sprites.resize(static_cast<size_t>(sprites));
  for (CLayerSpriteElement& e : out.sprites) {
    e.m_spriteIndex = in.I();
    e.m_imageSpeed = in.F();
    e.m_speedType = static_cast<uint32_t>(in.I());
    e.m_xScale = in.F();
    e.m_yScale = in.F();
    e.m_angle = in.F();
    e.m_blend = static_cast<uint32_t>(in.I());
    e.m_alpha = in.F();
    e.m_x = in.F();
    e.m_y = in.F();
  }
  const int32_t tiles = in.Count(kTileValues * 4);
  out.tiles.resize(static_cast<size_t>(tiles));
  for (CLayerTileElement& e : out.tiles) {
    e.m_visible = in.I() != 0;
    e.m_index = in.I();
    e.m_x = in.F();
    e.m_y = in.F();
    e.m_width = in.I();
    e.m_height = in.I();
    e.m_xScale = in.F();
    e.m_yScale = in.F();
    e.m_unused0 = in.F();
    e.m_blend = in.U();
    e.m_alpha = in.F();
    e.m_xo = in.I();
    e.m_yo = in.I();
  }
  return in.ok;
}

// Links a rebuilt element into the room with a new id (set up when the room
// runs); without a room it goes back to its pool.
void Place(CRoom* room, CLayer* layer, CLayerElement* element, bool setup) {
  if (room == nullptr) {
    LayerElement_Release(element);
    return;
  }
  // Saved elements carry no id in the record, so each gets a new one before it is linked.
  element->m_id = Layer_NewElementId();
  Layer_InsertElement(room, layer, element, false);
  // Set up last, once the element has its id and is in the layer. In a room that is not the
  // current one this step is left out.
  if (setup && room == g_CurrentRoom) Layer_SetupNewElement(room, layer, element);
}

// Builds the layer a record read describes.
void BuildLayer(CRoom* room, SavedLayer& saved) {
  CLayer* layer = LayerPool_AllocLayer();
  // The record has been read in full by now, so giving up here leaves the buffer at the next
  // record; the layer is simply absent.
  if (layer == nullptr) return;
  layer->m_id = saved.id;
  // Saved ids come back as they were; run-time ids go on above them.
  if (saved.id > g_LayerSystem.layerIdCounter) g_LayerSystem.layerIdCounter = saved.id;
  // Hands the name over without copying. The layer's former pointer ends up in saved and is freed
  // with it.
  std::swap(layer->m_pName, saved.name);
  layer->m_depth = saved.depth;
  layer->m_xoffset = saved.x;
  layer->m_yoffset = saved.y;
  layer->m_hspeed = saved.hspeed;
  layer->m_vspeed = saved.vspeed;
  layer->m_visible = saved.visible ? 1 : 0;
  layer->m_dynamic = saved.dynamic ? 1 : 0;
  RValue v;
  // The record holds scripts and effect as plain integers, with -1 where SavedNumber found no
  // number; they are wrapped as values again for the setters.
  SetRValueReal(&v, saved.beginScript);
  Layer_SetScriptBegin(layer, &v);
  SetRValueReal(&v, saved.endScript);
  Layer_SetScriptEnd(layer, &v);
  SetRValueInt32(&v, saved.effect);
  Layer_SetFX(layer, &v);
  Layer_NeedScriptInstance(layer);
  layer->m_shaderID = saved.shader;
  Layer_InsertInRoom(room, layer);
  for (const LayerBackgroundSettings& b : saved.backgrounds) {
    CLayerBackgroundElement* e = LayerPool_AllocBackgroundElement();
    // Running out of elements ends this kind only; the loops for the other kinds still run.
    if (e == nullptr) break;
    e->m_pBackground = static_cast<LayerBackgroundSettings*>(
        MemoryManager::CheckedAlloc(sizeof(LayerBackgroundSettings), __FILE__, __LINE__, true));
    // If the allocation failed, the element is placed without settings. RoomLayer_Serialise leaves
    // such an element out of both its count and its list.
    if (e->m_pBackground != nullptr) *e->m_pBackground = b;
    Place(room, layer, e, true);
  }
  for (SavedTilemapRecord& t : saved.tilemaps) {
    CLayerTilemapElement* e = LayerPool_AllocTilemapElement();
    if (e == nullptr) break;
    e->m_backgroundIndex = t.tileSet;
    e->m_x = t.x;
    e->m_y = t.y;
    e->m_mapWidth = t.width;
    e->m_mapHeight = t.height;
    e->m_animationFrame = t.frame;
    e->m_tileMask = t.mask;
    // A map saved without cells has none to copy, and its tile pointer is left as the pool gave
    // it.
    if (!t.cells.empty()) {
      e->m_pTiles = static_cast<uint32_t*>(
          MemoryManager::CheckedAlloc(sizeof(uint32_t) * t.cells.size(), __FILE__, __LINE__, true));
      if (e->m_pTiles != nullptr) std::memcpy(e->m_pTiles, t.cells.data(), sizeof(uint32_t) * t.cells.size());
    }
    // The element's name is never freed with it: it stays the layer's copy
    // when the two agree, else a copy of the room's names.
    e->m_pName = t.name != nullptr && layer->m_pName != nullptr && std::strcmp(t.name, layer->m_pName) == 0
                     ? layer->m_pName
                     : nullptr;
    Place(room, layer, e, true);
  }
  for (const CLayerSpriteElement& from : saved.sprites) {
    CLayerSpriteElement* e = LayerPool_AllocSpriteElement();
    if (e == nullptr) break;
    // Copied field by field, not by assigning the whole element, which would also overwrite the
    // base part with its id and list links.
    e->m_spriteIndex = from.m_spriteIndex;
    e->m_imageSpeed = from.m_imageSpeed;
    e->m_speedType = from.m_speedType;
    e->m_xScale = from.m_xScale;
    e->m_yScale = from.m_yScale;
    e->m_angle = from.m_angle;
    e->m_blend = from.m_blend;
    e->m_alpha = from.m_alpha;
    e->m_x = from.m_x;
    e->m_y = from.m_y;
    Place(room, layer, e, true);
  }
  for (const CLayerTileElement& from : saved.tiles) {
    CLayerTileElement* e = LayerPool_AllocTileElement();
    if (e == nullptr) break;
    e->m_visible = from.m_visible;
    e->m_index = from.m_index;
    e->m_x = from.m_x;
    e->m_y = from.m_y;
    e->m_width = from.m_width;
    e->m_height = from.m_height;
    e->m_xScale = from.m_xScale;
    e->m_yScale = from.m_yScale;
    e->m_unused0 = from.m_unused0;
    e->m_blend = from.m_blend;
    e->m_alpha = from.m_alpha;
    e->m_xo = from.m_xo;
    e->m_yo = from.m_yo;
    // Legacy tiles are linked without the setup step that the other three kinds get.
    Place(room, layer, e, false);
  }
  // A layer that no room took goes back with what it holds.
  if (room == nullptr) LayerPool_FreeLayer(layer);
}

// The room's settings as read, owning both strings until Room_Deserialise swaps them into the
// room. Whatever is left in the pointers is freed at the end, be it an unused string or the room's
// previous one.
struct SavedRoomHead {
  char* caption = nullptr;
  char* creationCode = nullptr;
  int32_t width = 0, height = 0, speed = 0;
  bool persistent = false, viewsEnabled = false;
  RoomView views[kRoomViewCount];
  ~SavedRoomHead() {
    QVFree(caption);
    QVFree(creationCode);
  }
};

// Everything up to the layers.
bool ReadHead(In& in, SavedRoomHead& h) {
  h.caption = in.S();
  h.width = in.I();
  h.height = in.I();
  h.speed = in.I();
  h.persistent = in.I() != 0;
  h.creationCode = in.S();
  h.viewsEnabled = in.I() != 0;
  for (RoomView& v : h.views)
    if (in.ok && !RoomView_Deserialise(&v, in.b)) in.ok = false;
  return in.ok;
}

// The smallest layer record and instance record in bytes.
constexpr int32_t kMinLayerBytes = 17 * 4;
constexpr int32_t kMinInstanceBytes = 47 * 4;

// The dry run: the whole record readable, every count within the bytes left.
bool Check(IBuffer* buffer) {
  // Parses with the same ReadHead and ReadLayer as the real load, so the two passes cannot
  // disagree about the layout. The buffer is left wherever reading stopped; a caller that wants to
  // read the record again must seek back itself.
  In in{buffer};
  SavedRoomHead head;
  if (!ReadHead(in, head)) return false;
  const int32_t layers = in.Count(kMinLayerBytes);
  for (int32_t k = 0; k < layers && in.ok; ++k) {
    // Declared inside the loop so that each layer's strings and cells are released before the next
    // is read.
    SavedLayer layer;
    if (!ReadLayer(in, layer)) return false;
  }
  // A room's instances enter the id map together: two of one id would
  // leave the map naming one of them after it is gone.
  std::vector<int32_t> ids;
  for (int list = 0; list < 2 && in.ok; ++list) {
    const int32_t n = in.Count(kMinInstanceBytes);
    for (int32_t k = 0; k < n && in.ok; ++k) {
      int32_t id = 0;
      // Instances are stepped over in the buffer itself, through the position that in also reads
      // from, and only their ids are kept.
      if (!Instance_SkipSaved(buffer, &id)) return false;
      ids.push_back(id);
    }
  }
  // Sorting brings equal ids side by side, so one pass over neighbours finds a duplicate, even one
  // split between the active and inactive lists.
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return false;
  return in.ok;
}

void LoadInstance(CRoom* room, IBuffer* buffer, bool place, bool inactive) {
  auto* inst = new CInstance(0, -1, false, 0.0f, 0.0f);
  inst->LoadFromBuffer(buffer, place);  // cannot fail: the dry run read the same bytes
  GC_AddRoot(inst);
  // The flag and the list have to agree, so both are set in the same branch.
  if (inactive) {
    inst->i_flags |= INSTANCE_IN_INACTIVE_LIST;
    Room_AppendInactive(room, inst);
  } else {
    Room_AppendActive(room, inst);
  }
  // Without place the instance is in the room's list only, with no entry in the id map and no
  // layer element.
  if (!place) return;
  InstanceIdMap_Add(inst);
  // An instance already flagged as on a layer is not placed a second time.
  if ((inst->i_flags & INSTANCE_ON_LAYER) == 0) Layer_PlaceInstance(room, inst);
}

}  // namespace

void RoomView_Serialise(const RoomView* v, IBuffer* b) {
  S32(b, v->visible ? 1 : 0);
  // The view rectangle is stored in whole units, so a round trip drops fractions: -2.7 comes back
  // as -2. The angle below keeps its float.
  S32Of(b, v->viewX);
  S32Of(b, v->viewY);
  S32Of(b, v->viewWidth);
  S32Of(b, v->viewHeight);
  S32(b, v->portX);
  S32(b, v->portY);
  S32(b, v->portWidth);
  S32(b, v->portHeight);
  F32(b, v->angle);
  S32(b, v->hborder);
  S32(b, v->vborder);
  S32(b, v->hspeed);
  S32(b, v->vspeed);
  S32(b, v->followObject);
  S32(b, v->surfaceId);
  S32(b, v->cameraId);
}

bool RoomView_Deserialise(RoomView* v, IBuffer* b) {
  In in{b};
  // Read into a local and copied only on success, so a record that breaks off leaves the caller's
  // view as it was.
  RoomView r;
  r.visible = in.I() != 0;
  r.viewX = static_cast<float>(in.I());
  r.viewY = static_cast<float>(in.I());
  r.viewWidth = static_cast<float>(in.I());
  r.viewHeight = static_cast<float>(in.I());
  r.portX = in.I();
  r.portY = in.I();
  r.portWidth = in.I();
  r.portHeight = in.I();
  r.angle = in.F();
  r.hborder = in.I();
  r.vborder = in.I();
  r.hspeed = in.I();
  r.vspeed = in.I();
  r.followObject = in.I();
  r.surfaceId = in.I();
  r.cameraId = in.I();
  if (in.ok) *v = r;
  return in.ok;
}

namespace {

// A script or effect value as the record's integer: a number, else -1.
int32_t SavedNumber(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    // Fractions are cut, so 12.7 is stored as 12. Any other kind of value, such as a string, is
    // stored as -1.
    case VALUE_BOOL: return DoubleToInt32Sat(RValueToReal(v));
    default: return -1;
  }
}

}  // namespace

void RoomLayer_Serialise(const CLayer* layer, IBuffer* b) {
  S32(b, layer->m_id);
  b->WriteString(layer->m_pName != nullptr ? layer->m_pName : "");
  S32(b, layer->m_depth);
  F32(b, layer->m_xoffset);
  F32(b, layer->m_yoffset);
  F32(b, layer->m_hspeed);
  F32(b, layer->m_vspeed);
  S32(b, layer->m_visible ? 1 : 0);
  S32(b, layer->m_dynamic ? 1 : 0);
  S32(b, SavedNumber(&layer->m_beginScript));
  S32(b, SavedNumber(&layer->m_endScript));
  S32(b, SavedNumber(&layer->m_effect));
  S32(b, layer->m_shaderID);
  // The reader trusts this number to find where the next kind starts, so it must equal the number
  // of records written below. That is why a background without settings is excluded here and
  // skipped again in its writer.
  auto count = [layer](uint32_t kind) {
    int32_t n = 0;
    for (const CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink)
      n += e->m_type == kind && (kind != LAYER_ELEMENT_BACKGROUND ||
                                 static_cast<const CLayerBackgroundElement*>(e)->m_pBackground != nullptr)
               ? 1
               : 0;
    return n;
  };
  auto each = [layer](uint32_t kind, auto write) {
    for (const CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink)
      if (e->m_type == kind) write(e);
  };
  // Elements are written grouped by kind, each group behind its count and in list order. How
  // different kinds were interleaved in the list is not recorded, and elements outside these four
  // kinds are not written.
  S32(b, count(LAYER_ELEMENT_BACKGROUND));
  each(LAYER_ELEMENT_BACKGROUND, [b](const CLayerElement* e) {
    const LayerBackgroundSettings* s = static_cast<const CLayerBackgroundElement*>(e)->m_pBackground;
    if (s == nullptr) return;
    S32(b, s->visible);
    S32(b, s->foreground);
    S32(b, s->index);
    S32(b, s->htiled);
    S32(b, s->vtiled);
    F32(b, s->xscale);
    F32(b, s->yscale);
    S32(b, s->stretch);
    S32(b, static_cast<int32_t>(s->blend));
    F32(b, s->alpha);
    F32(b, s->image_index);
    F32(b, s->image_speed);
    S32(b, static_cast<int32_t>(s->speed_type));
  });
  S32(b, count(LAYER_ELEMENT_TILEMAP));
  each(LAYER_ELEMENT_TILEMAP, [b](const CLayerElement* e) {
    const auto* t = static_cast<const CLayerTilemapElement*>(e);
    // Size and cell pointer are dropped together: LayerTilemap_Serialise writes width x height
    // words, so a size kept without its cells would make it read through null.
    const bool cells = t->m_pTiles != nullptr && !Tilemap_CellsArePacked(t);
    // Cells still packed in the package (a room asset's) are saved as none.
    SavedTilemap saved{t->m_backgroundIndex,
                       t->m_pName,
                       t->m_x,
                       t->m_y,
                       cells ? t->m_mapWidth : 0,
                       cells ? t->m_mapHeight : 0,
                       t->m_animationFrame,
                       cells ? t->m_pTiles : nullptr,
                       t->m_tileMask};
    LayerTilemap_Serialise(saved, b);
  });
  S32(b, count(LAYER_ELEMENT_SPRITE));
  each(LAYER_ELEMENT_SPRITE, [b](const CLayerElement* e) {
    const auto* s = static_cast<const CLayerSpriteElement*>(e);
    S32(b, s->m_spriteIndex);
    F32(b, s->m_imageSpeed);
    S32(b, static_cast<int32_t>(s->m_speedType));
    F32(b, s->m_xScale);
    F32(b, s->m_yScale);
    F32(b, s->m_angle);
    S32(b, static_cast<int32_t>(s->m_blend));
    F32(b, s->m_alpha);
    F32(b, s->m_x);
    F32(b, s->m_y);
  });
  S32(b, count(LAYER_ELEMENT_TILE));
  each(LAYER_ELEMENT_TILE, [b](const CLayerElement* e) {
    const auto* t = static_cast<const CLayerTileElement*>(e);
    S32(b, t->m_visible);
    S32(b, t->m_index);
    F32(b, t->m_x);
    F32(b, t->m_y);
    S32(b, t->m_width);
    S32(b, t->m_height);
    F32(b, t->m_xScale);
    F32(b, t->m_yScale);
    F32(b, t->m_unused0);
    U32(b, t->m_blend);
    F32(b, t->m_alpha);
    S32(b, t->m_xo);
    S32(b, t->m_yo);
  });
}

bool Layer_ReadFromBuffer(CRoom* room, IBuffer* buffer) {
  In in{buffer};
  SavedLayer saved;
  // The whole record is read before anything is built. On failure the buffer is not moved back,
  // unlike in Room_Deserialise.
  if (!ReadLayer(in, saved)) return false;
  BuildLayer(room, saved);
  return true;
}

void LayerTilemap_Serialise(const SavedTilemap& t, IBuffer* b) {
  S32(b, t.tileSet);
  b->WriteString(t.name != nullptr ? t.name : "");
  F32(b, t.x);
  F32(b, t.y);
  S32(b, t.width);
  S32(b, t.height);
  F32(b, t.frameTime);
  // With either size 0 the loop does not run, so cells may be null then. Otherwise it must hold
  // width x height words.
  const int64_t cells = static_cast<int64_t>(t.width) * t.height;
  for (int64_t c = 0; c < cells; ++c) U32(b, t.cells[c]);
  U32(b, t.closingWord);
}

void Room_Serialise(CRoom* room, IBuffer* b) {
  if (room->physicsWorld != nullptr) QVError("ERROR: game_save unavailable for rooms using physics");
  b->WriteString(room->caption != nullptr ? room->caption : "");
  S32(b, room->width);
  S32(b, room->height);
  S32(b, room->speed);
  S32(b, room->persistent ? 1 : 0);
  b->WriteString(room->creationCodeText != nullptr ? room->creationCodeText : "");
  S32(b, room->viewsEnabled ? 1 : 0);
  // The record has no view count, so a missing view is written as a default one to keep the number
  // of view records fixed.
  const RoomView none;
  for (const RoomView* v : room->views) RoomView_Serialise(v != nullptr ? v : &none, b);
  const CLayerList& layers = room->layerContainers.layers;
  // The count comes from the list's own field and the records from walking its links; if the two
  // ever differed, everything after them would be read from the wrong place. The same holds for
  // both instance lists.
  S32(b, layers.count);
  for (const CLayer* layer = layers.head; layer != nullptr; layer = layer->m_flink) RoomLayer_Serialise(layer, b);
  S32(b, room->activeCount);
  for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) i->SaveToBuffer(b);
  S32(b, room->inactiveCount);
  for (CInstance* i = room->inactiveInstances; i != nullptr; i = i->i_nextInRoom) i->SaveToBuffer(b);
}

bool Room_SkipSaved(IBuffer* buffer) { return Check(buffer); }

bool Room_Deserialise(CRoom* room, IBuffer* buffer, bool place) {
  const int32_t start = buffer->position;
  const bool readable = Check(buffer);
  // Rewinds in either case: to read the record for real, or to give the caller back its position
  // on failure.
  buffer->Seek(BUFFER_SEEK_START, start);
  if (!readable) return false;

  In in{buffer};
  SavedRoomHead head;
  // The result needs no test, since Check has just read the same bytes.
  ReadHead(in, head);
  // The room takes the new strings, and its old ones are freed when head goes out of scope.
  std::swap(room->caption, head.caption);
  std::swap(room->creationCodeText, head.creationCode);
  room->width = head.width;
  room->height = head.height;
  room->speed = head.speed;
  room->persistent = head.persistent ? 1 : 0;
  room->viewsEnabled = head.viewsEnabled ? 1 : 0;
  for (int32_t k = 0; k < kRoomViewCount; ++k) {
    if (room->views[k] == nullptr) room->views[k] = new RoomView();
    if (room->views[k] != nullptr) *room->views[k] = head.views[k];
  }
  // Taken without a bound because Check already held this count against the bytes left. Layers
  // precede instances in the stream, so they are in the room before LoadInstance looks for a place
  // on them.
  const int32_t layers = in.I();
  for (int32_t k = 0; k < layers; ++k) {
    SavedLayer saved;
    ReadLayer(in, saved);
    BuildLayer(room, saved);
  }
  // List 0 is the active instances and list 1 the inactive ones, in the order Room_Serialise
  // writes them.
  for (int list = 0; list < 2; ++list) {
    const int32_t n = in.I();
    for (int32_t k = 0; k < n; ++k) LoadInstance(room, buffer, place, list == 1);
  }
  return true;
}
