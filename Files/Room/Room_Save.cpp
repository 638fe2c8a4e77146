#include "Files/Room/Room_Save.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "Files/Buffer/Buffer_Record.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Code/RefString.h"

namespace {

// Element kinds a layer record lists, in stream order, and the fixed size of
// each (a tilemap adds its name and cells).
constexpr int32_t kBackgroundValues = 13;
constexpr int32_t kSpriteValues = 10;
constexpr int32_t kTileValues = 13;

void S32(IBuffer* b, int32_t v) { Record_PutS32(b, v); }
void F32(IBuffer* b, float v) { Record_PutF32(b, v); }
void U32(IBuffer* b, uint32_t v) { Record_PutU32(b, v); }
// Floats written as s32 are truncated toward zero; a script may have set any
// float, so values past the range saturate and NaN writes 0.
void S32Of(IBuffer* b, float v) { S32(b, DoubleToInt32Sat(v)); }

struct In : RecordReader {
  int32_t I() { return S32(); }
  float F() { return F32(); }
  uint32_t U() { return U32(); }
  // A string, or null (and the read failed) when none could be read.
  char* S() {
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
    if (!ok || n < 0 || n > Left() / minBytes) ok = false;
    return ok ? n : 0;
  }
};

struct SavedLayer {
  int32_t id;
  char* name;
  int32_t depth;
  float x, y, hspeed, vspeed;
  bool dynamic;
};

// Reads a layer record; its elements are read and checked but not kept (the
// layer record holds no elements yet).
bool ReadLayer(In& in, SavedLayer& out) {
  out.name = nullptr;
  out.id = in.I();
  out.name = in.S();
  out.depth = in.I();
  out.x = in.F();
  out.y = in.F();
  out.hspeed = in.F();
  out.vspeed = in.F();
  in.I();  // visible
  out.dynamic = in.I() != 0;
  for (int k = 0; k < 4; ++k) in.I();  // the three scripts and the shader
  const int32_t backgrounds = in.Count(kBackgroundValues * 4);
  for (int32_t k = 0; k < backgrounds * kBackgroundValues && in.ok; ++k) in.I();
  const int32_t tilemaps = in.Count(8 * 4);
  for (int32_t t = 0; t < tilemaps && in.ok; ++t) {
    in.I();
    in.SkipString();
    in.F();
    in.F();
    const int32_t w = in.I(), h = in.I();
    in.F();
    const int64_t cells = static_cast<int64_t>(w) * h;
    if (!in.ok || w < 0 || h < 0 || cells + 1 > in.Left() / 4) return false;
    for (int64_t c = 0; c <= cells; ++c) in.U();
  }
  const int32_t sprites = in.Count(kSpriteValues * 4);
  for (int32_t k = 0; k < sprites * kSpriteValues && in.ok; ++k) in.I();
  const int32_t tiles = in.Count(kTileValues * 4);
  for (int32_t k = 0; k < tiles * kTileValues && in.ok; ++k) in.I();
  return in.ok;
}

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
  In in{buffer};
  SavedRoomHead head;
  if (!ReadHead(in, head)) return false;
  const int32_t layers = in.Count(kMinLayerBytes);
  for (int32_t k = 0; k < layers && in.ok; ++k) {
    SavedLayer layer;
    const bool ok = ReadLayer(in, layer);
    QVFree(layer.name);
    if (!ok) return false;
  }
  for (int list = 0; list < 2 && in.ok; ++list) {
    const int32_t n = in.Count(kMinInstanceBytes);
    for (int32_t k = 0; k < n && in.ok; ++k)
      if (!Instance_SkipSaved(buffer)) return false;
  }
  return in.ok;
}

void LoadInstance(CRoom* room, IBuffer* buffer, bool place, bool inactive) {
  auto* inst = new CInstance(0, -1, false, 0.0f, 0.0f);
  inst->LoadFromBuffer(buffer, place);  // cannot fail: the dry run read the same bytes
  GC_AddRoot(inst);
  if (inactive) {
    inst->i_flags |= INSTANCE_IN_INACTIVE_LIST;
    Room_AppendInactive(room, inst);
  } else {
    Room_AppendActive(room, inst);
  }
  if (!place) return;
  InstanceIdMap_Add(inst);
  if ((inst->i_flags & INSTANCE_ON_LAYER) == 0) Layer_PlaceInstance(room, inst);
}

}  // namespace

void RoomView_Serialise(const RoomView* v, IBuffer* b) {
  S32(b, v->visible ? 1 : 0);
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

void RoomLayer_Serialise(const CLayer* layer, IBuffer* b) {
  S32(b, layer->m_id);
  b->WriteString(layer->m_pName != nullptr ? layer->m_pName : "");
  S32Of(b, layer->m_depth);
  F32(b, layer->m_xoffset);
  F32(b, layer->m_yoffset);
  F32(b, layer->m_hspeed);
  F32(b, layer->m_vspeed);
  S32(b, 1);  // visible
  S32(b, layer->m_dynamic ? 1 : 0);
  for (int k = 0; k < 3; ++k) S32(b, -1);  // no begin, end or third script
  S32(b, -1);  // no shader
  for (int k = 0; k < 4; ++k) S32(b, 0);  // backgrounds, tilemaps, sprites, tiles
}

void LayerTilemap_Serialise(const SavedTilemap& t, IBuffer* b) {
  S32(b, t.tileSet);
  b->WriteString(t.name != nullptr ? t.name : "");
  F32(b, t.x);
  F32(b, t.y);
  S32(b, t.width);
  S32(b, t.height);
  F32(b, t.frameTime);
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
  const RoomView none;
  for (const RoomView* v : room->views) RoomView_Serialise(v != nullptr ? v : &none, b);
  const CLayerList& layers = room->layerContainers.layers;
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
  buffer->Seek(BUFFER_SEEK_START, start);
  if (!readable) return false;

  In in{buffer};
  SavedRoomHead head;
  ReadHead(in, head);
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
  const int32_t layers = in.I();
  for (int32_t k = 0; k < layers; ++k) {
    SavedLayer saved;
    ReadLayer(in, saved);
    CLayer* layer = LayerPool_AllocLayer();
    if (layer != nullptr) {
      // Saved ids come back as they were; run-time ids go on above them.
      layer->m_id = saved.id;
      layer->m_depth = saved.depth;
      if (saved.id > g_LayerSystem.layerIdCounter) g_LayerSystem.layerIdCounter = saved.id;
      Layer_InsertInRoom(room, layer);
      layer->m_dynamic = saved.dynamic ? 1 : 0;
      layer->m_xoffset = saved.x;
      layer->m_yoffset = saved.y;
      layer->m_hspeed = saved.hspeed;
      layer->m_vspeed = saved.vspeed;
      std::swap(layer->m_pName, saved.name);
    }
    QVFree(saved.name);
  }
  for (int list = 0; list < 2; ++list) {
    const int32_t n = in.I();
    for (int32_t k = 0; k < n; ++k) LoadInstance(room, buffer, place, list == 1);
  }
  return true;
}
