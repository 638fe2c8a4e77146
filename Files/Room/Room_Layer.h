#pragma once
// The room layers as the instance variables see them: a layer's id, kind and
// whether it was made automatically for a depth, the room's layer list, and
// the pending depth-change list that the layer code drains once per frame.
#include <cstdint>
#include <vector>

struct CRoom;
struct QVObjectBase;
class CInstance;

// Layer types: 1 is a room layer; 2 and 4 are UI layers.
constexpr int32_t LAYER_TYPE_ROOM = 1;
constexpr int32_t LAYER_TYPE_UI = 2;
constexpr int32_t LAYER_TYPE_UI_OVERLAY = 4;

// The reference kind of a layer id.
constexpr uint32_t REFID_LAYER = 0x8000006;

struct CLayer {
  int32_t m_id = -1;
  int32_t m_layerType = LAYER_TYPE_ROOM;
  float m_depth = 0.0f;
  bool m_visible = true;
  bool m_dynamic = false;  // made by Layer_CreateAtDepth
  int32_t m_instanceCount = 0;
  char* m_name = nullptr;  // owned; null for a layer without a name
  float m_x = 0.0f, m_y = 0.0f;  // scroll offset
  float m_hspeed = 0.0f, m_vspeed = 0.0f;  // added to the offset every step
  // The layer's effect (a struct, rooted while a layer holds it; null: none)
  // and its switch: scripts set the requested flag, the effect step copies
  // it into the effective one.
  QVObjectBase* m_effect = nullptr;
  bool m_effectEnabledRequested = true;
  bool m_effectEnabled = true;
  // The particle-system elements on the layer, in the order added.
  struct ParticleElement {
    int32_t id;
    int32_t systemId;  // -1: the system let go of it
  };
  std::vector<ParticleElement> m_particleElements;
};

// Gives the layer its effect (null: none). The effect stays rooted while any
// layer of the room holds it.
void Layer_SetFX(CRoom* room, CLayer* layer, QVObjectBase* effect);

// The room's layer with that id, or null.
CLayer* Layer_FindById(CRoom* room, int32_t id);
// Adds a layer record to the room (owned by the room's list); null when
// memory ran out.
CLayer* Layer_Create(CRoom* room, int32_t id, int32_t layerType);
// A layer made automatically for a depth.
CLayer* Layer_CreateAtDepth(CRoom* room, float depth);
// Frees the room's layer records.
void Layer_FreeAll(CRoom* room);
// The first layer of the room whose name equals name ignoring letter case; null when none.
CLayer* Layer_FindByName(CRoom* room, const char* name);
// Replaces the destination's layers by copies of the source's (instance counts start at 0).
void RoomLayers_Copy(CRoom* destination, const CRoom* source);
// The first automatic layer of the depth (both truncated), made when
// missing; null when memory ran out.
CLayer* Layer_FindOrCreateAtDepth(CRoom* room, float depth);
// Puts a new instance on the layer of its layer id, else on the automatic
// layer of its depth (made when missing).
void Layer_PlaceInstance(CRoom* room, CInstance* instance);

// Particle-system elements. Element ids come from one counter for the run.
// Adds an element showing the system; its id, or -1 without a layer.
int32_t Layer_AddParticleElement(CLayer* layer, int32_t systemId);
// The room's layer holding the element; null when none does.
CLayer* Layer_FindParticleElement(CRoom* room, int32_t elementId);
// Removes the element; an automatic layer left empty goes with it.
void Layer_DeleteParticleElement(CRoom* room, int32_t elementId);
// Puts the instance on the layer: sets flag 0x400 and the two layer-kind flags.
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance);
// Takes the instance off the layer and clears the three layer flags.
void Layer_RemoveInstance(CRoom* room, CLayer* layer, CInstance* instance);

// Instances whose depth changed since the last drain, each listed once.
struct DepthChangeList {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern DepthChangeList g_PendingDepthChanges;
void Layer_QueueDepthChange(CInstance* instance);
// Drops an instance from the list (it is being freed).
void Layer_UnqueueDepthChange(CInstance* instance);
void Layer_ClearDepthChanges();

// The window-to-GUI matrix (rows of four) that the GUI matrices leave: rows 0,
// 1 and 3 map a window position into GUI space. Identity until set.
extern float g_WindowToGUIMatrix[4][4];
