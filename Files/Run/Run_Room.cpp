#include "Files/Run/Run_Room.h"

#include <cstring>
#include <new>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_State.h"
#include "Files/Object/Object_Type.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Cameras.h"
#include "Files/Room/Room_Effects.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Files/Room/Room_LayerRuntime.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_ActiveLists.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Window.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/rollback_snapshot.h"

namespace {

// The running room and the kept persistent ones hold every instance that may
// have made a skeleton from a sprite.
void ForgetSkeletonsOf(int32_t sprite) {
  for (uint64_t r = 0; r < RunningRooms.count; ++r) {
    CRoom* room = RunningRooms.Room(static_cast<int64_t>(r));
    if (room == nullptr) continue;
    for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) i->ForgetSkeletonsOf(sprite);
    for (CInstance* i = room->inactiveInstances; i != nullptr; i = i->i_nextInRoom) i->ForgetSkeletonsOf(sprite);
  }
}
[[maybe_unused]] const bool g_SkeletonGoingSinkInstalled = (Sprite_SetSkeletonGoingSink(&ForgetSkeletonsOf), true);

constexpr int32_t kDebugEventGameFlow = 2;
constexpr uint32_t kCarriedIn = 0x100;
constexpr uint32_t kNoRoomEvents = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;
constexpr uint32_t kLayerFlags = INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4;

// Instance code runs while no room change is pending, or for persistent
// instances and in persistent rooms.
bool CodeGate(const CInstance* instance) {
  const CRoom* room = Room_GetCurrent();
  return room != nullptr && (PendingRoomChange == kRoomChangeNone || (instance->i_flags & INSTANCE_PERSISTENT) != 0 ||
                             room->persistent != 0);
}

void RunCode(CInstance* self, CCode* code) {
  if (code == nullptr) return;
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  const bool ran = Code_Execute(self, self, code, &result);
  FreeRValue(&result);
  if (!ran || g_ErrorFlag) {
    if (g_ErrorLast != nullptr) QVError("%s", g_ErrorLast->Text());
    g_ErrorFlag = false;
  }
}

void Settle(bool includeCurrentFrame) {
  UpdateActiveLists();
  RemoveDeletedInstances(includeCurrentFrame);
}

void DropPhysicsBody(CInstance* instance) {
  if (instance->i_physicsObject == nullptr) return;
  PhysicsObject_Destroy(instance->i_physicsObject);
  PhysicsObject_Free(instance->i_physicsObject);
  instance->i_physicsObject = nullptr;
}

// Back into the object lists and the id map: a kept persistent room re-entered.
void Reregister(CRoom* room) {
  for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) {
    if (i->i_objectType == nullptr) i->i_objectType = Object_FindByIndex(i->i_objindex);
    if (i->i_objectType != nullptr) i->i_objectType->AddInstance(i);
    i->RecreatePhysicsBody();
    InstanceIdMap_Add(i);
    i->i_flags &= ~INSTANCE_IN_COLLISION_TREE;
    i->Compute_BoundingBox(true);
    MarkForCollisionEvents(i);
  }
  for (CInstance* i = room->inactiveInstances; i != nullptr; i = i->i_nextInRoom) {
    i->RecreatePhysicsBody();
    i->i_flags &= ~INSTANCE_IN_COLLISION_TREE;
  }
}

// A room layer of the name at the depth (truncated, saturated), for what a room
// change carried; null when memory ran out.
CLayer* NewNamedLayer(CRoom* room, const char* name, float depth) {
  return Layer_Create(room, DoubleToInt32Sat(depth), name, LAYER_TYPE_ROOM);
}

// The carried instance's layer in this room: the first of its name, made when missing.
int32_t TargetLayer(CRoom* room, const char* name, float depth) {
  if (name == nullptr || room == nullptr) return -1;
  CLayer* layer = Layer_FindByName(room, name);
  if (layer == nullptr) layer = NewNamedLayer(room, name, depth);
  return layer != nullptr ? layer->m_id : -1;
}

void PlaceOnLayer(CRoom* room, CInstance* instance, int32_t layerId) {
  instance->i_layer = layerId;
  instance->i_flags &= ~kLayerFlags;
  Layer_PlaceInstance(room, instance);
  if (CLayer* layer = Layer_FindById(room, instance->i_layer)) instance->i_depth = layer->m_depth;
}

void EnterCarried(CRoom* room) {
  for (int32_t k = 0; k < CarriedInstances.count; ++k) {
    CInstance* carried = CarriedInstances.items[k];
    if (carried == nullptr) continue;
    const int32_t target = TargetLayer(room, CarriedInstances.layerNames[k], carried->i_depth);
    const bool onUiLayer = (carried->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0;
    // A placed instance of this room with the same id gives way to the carried one.
    if (CInstance* placed = Instance_FindById(carried->i_id)) {
      if (placed != carried) Room_RemoveInstance(room, placed, true, true, true);
    }
    // An element of its id on another layer than the one it goes to would
    // otherwise take it there.
    if (!onUiLayer) {
      const auto* element =
          LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&room->layerContainers.instanceMap, carried->i_id));
      if (element != nullptr && (element->m_layer == nullptr || element->m_layer->m_id != target))
        Layer_DeleteElement(room, element->m_id, true, false);
    }
    if (carried->i_objectType != nullptr) carried->i_objectType->AddInstance(carried);
    carried->i_flags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(carried);
    carried->RecreatePhysicsBody();
    Room_PrependActive(room, carried);
    InstanceIdMap_Add(carried);
    if (!onUiLayer) PlaceOnLayer(room, carried, target);
    carried->i_flags |= kCarriedIn;
    carried->i_flags &= ~INSTANCE_IN_COLLISION_TREE;
    CarriedInstances.items[k] = nullptr;
  }
  CarriedInstances_Clear();
}

// Pre-Create, the pre-create code, the create-done flag, Create and the
// creation code of one placed instance.
void CreatePlaced(CInstance* instance) {
  RunInstanceEvent(instance, instance, EVENT_PRE_CREATE, 0);
  if (CodeGate(instance)) {
    const CurrentEventRecord saved = CurrentEvent;
    CurrentEvent.object = instance->i_objindex;
    CurrentEvent.type = EVENT_PRE_CREATE;
    CurrentEvent.number = 0;
    RunCode(instance, instance->i_preCreateCode);
    CurrentEvent = saved;
  }
  instance->i_flags |= INSTANCE_ALIVE;
  RunInstanceEvent(instance, instance, EVENT_CREATE, 0);
  if (CodeGate(instance)) RunCode(instance, instance->i_creationCode);
}

void CreatePending(CRoom* room) {
  IdArray& ids = room->pendingCreateIds;
  for (int32_t k = 0; k < ids.count; ++k) {
    CInstance* instance = Instance_FindById(ids.items[k]);
    if (instance == nullptr) continue;
    if ((instance->i_flags & kCarriedIn) != 0) {
      instance->i_flags &= ~kCarriedIn;
      continue;
    }
    if ((instance->i_flags & (INSTANCE_DESTROYED | INSTANCE_EXCLUDED)) != 0) continue;
    CreatePlaced(instance);
  }
  MemoryManager::Free(ids.items);
  ids = IdArray{};
}

void RunRoomCreationCode(CRoom* room) {
  if (room->creationCode == nullptr) return;
  const CurrentEventRecord saved = CurrentEvent;
  CurrentEvent.object = -1;
  CurrentEvent.type = EVENT_ROOM_CREATION;
  CurrentEvent.number = -1;
  const int32_t globals = PackageReader.globalVariableCount;
  const int32_t instances = PackageReader.instanceVariableCount;
  QVObjectBase* self = QVObjectBase::Alloc(static_cast<uint32_t>(instances > globals ? instances : globals),
                                           DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (self != nullptr) {
    GC_AddRoot(self);
    RunCode(reinterpret_cast<CInstance*>(self), room->creationCode);
    GC_RemoveRoot(self);
  }
  const int32_t roomIndex = CurrentEvent.room;
  CurrentEvent = saved;
  CurrentEvent.room = roomIndex;
}

void ClearVirtualKeys() {
  for (VirtualKeyRecord& key : VirtualKeyTable) key.flags = 0;
}

}  // namespace

void Room_Start(int32_t index, bool gameStart) {
  PendingRoomChange = kRoomChangeNone;
  if (gameStart) IO_Clear();
  ParticleSystem_ClearParticles(g_ParticleSystems.effectBelow);
  ParticleSystem_ClearParticles(g_ParticleSystems.effectAbove);
  if (RunningRooms.count < static_cast<uint64_t>(index) + 1) RoomList_SetLength(&RunningRooms, index + 1);
  CurrentEvent.room = index;
  CRoom* room = RunningRooms.Room(index);
  const bool fresh = room == nullptr;
  if (!fresh) {
    g_CurrentRoom = room;
    Reregister(room);
  } else {
    room = new (std::nothrow) CRoom();
    if (room == nullptr) {
      QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
              static_cast<unsigned long long>(sizeof(CRoom)));
      return;
    }
    room->Clear();
    RunningRooms.items[index] = room;
    g_CurrentRoom = room;
    room->Assign(Room_Get(index), true);
  }
  RebuildCollisionTrees(true);
  Camera_RoomInit();
  ParticleSystem_ReattachAll();
  Room_ResizeWindowForViews();
  Room_RestoreUILayers();
  // The first room start gives the UI layers their room layers, before any
  // layer a carried instance or a depth needs.
  UILayers_Init();
  // Carried instances make their named layers before the depth layers of
  // the instances still on no layer.
  EnterCarried(room);
  Room_SetupLayerElements();
  if (fresh) CreatePending(room);
  Settle(false);
  if (gameStart) {
    RunEventOnAllInstances(EVENT_OTHER, EVENT_OTHER_GAME_START);
    Settle(false);
  }
  if (fresh) RunRoomCreationCode(room);
  RunEventOnAllInstances(EVENT_OTHER, EVENT_OTHER_ROOM_START);
  EffectsManager::CallHostEvent("room_start");
  Settle(false);
}

void Room_CreateLoadedInstances() {
  CRoom* room = Room_GetCurrent();
  const CRoom* asset = Room_Get(CurrentEvent.room);
  InstanceCreationList* list = asset != nullptr ? asset->creationList : nullptr;
  if (room == nullptr || list == nullptr) return;
  // The ids first: the events may destroy, make or change any instance.
  std::vector<int32_t> ids;
  InstanceCreationRecord** records = list->Records();
  for (int64_t k = 0; k < list->count; ++k)
    if (records[k] != nullptr && records[k]->objectIndex >= 0) ids.push_back(records[k]->id);
  bool ran = false;
  for (int32_t id : ids) {
    CInstance* instance = Instance_FindById(id);
    if (instance == nullptr || instance->m_kind != OBJECT_KIND_INSTANCE) continue;
    if ((instance->i_flags & (INSTANCE_ALIVE | INSTANCE_DESTROYED | INSTANCE_EXCLUDED)) != 0) continue;
    // The saved record holds no code: the room data's is taken again.
    Room_RestoreInstanceCode(asset, instance);
    CreatePlaced(instance);
    ran = true;
  }
  if (ran) Settle(false);
}

void Room_ResizeWindowForViews() {
  const CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  int32_t width = room->width, height = room->height;
  if (room->viewsEnabled != 0) {
    // What the visible views' ports cover, at least 8 x 8.
    width = height = 8;
    for (const RoomView* v : room->views) {
      if (v == nullptr || v->visible == 0) continue;
      const int64_t right = static_cast<int64_t>(v->portX) + v->portWidth;
      const int64_t bottom = static_cast<int64_t>(v->portY) + v->portHeight;
      if (right > width) width = right > INT32_MAX ? INT32_MAX : static_cast<int32_t>(right);
      if (bottom > height) height = bottom > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bottom);
    }
  }
  int32_t displayWidth = 0, displayHeight = 0;
  Window_GetDisplaySize(&displayWidth, &displayHeight);
  if (width > displayWidth) width = displayWidth;
  if (height > displayHeight) height = displayHeight;
  // A room of no size leaves the window as it is.
  if (width <= 0 || height <= 0) return;
  int32_t baseWidth = 0, baseHeight = 0;
  ApplicationSurface_GetBaseSize(&baseWidth, &baseHeight);
  if (width == baseWidth && height == baseHeight) return;
  Window_SetSize(width, height);
}

void Room_CarryInstance(CInstance* instance) {
  CLayer* layer = Layer_FindById(Room_GetCurrent(), instance->i_layer);
  CarriedInstances_Add(instance, layer != nullptr && !layer->m_dynamic ? layer->m_pName : nullptr);
}

void Room_End(bool gameEnd) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  // The views' cameras go first: the room's own end events no longer see them.
  Camera_SetRoomKeep(room->views, kRoomViewCount, room->persistent != 0);
  Camera_RoomEnd();
  Settle(true);
  const int32_t pending = PendingRoomChange;
  PendingRoomChange = kRoomChangeNone;
  EffectsManager::CallHostEvent("room_end");
  RunEventOnAllInstances(EVENT_OTHER, EVENT_OTHER_ROOM_END);
  Settle(true);
  if (gameEnd) {
    RunEventOnAllInstances(EVENT_OTHER, EVENT_OTHER_GAME_END);
    Room_CleanUpPersistent();
    Settle(true);
  }
  PendingRoomChange = pending;
  ParticleSystem_DetachAll();
  ClearVirtualKeys();
  if (ActivationSet.count > 0) Room_UpdateActivation();
  CarriedInstances_Clear();
  for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) {
    DropPhysicsBody(i);
    const bool onUiLayer = (i->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0;
    if (onUiLayer || ((i->i_flags & INSTANCE_PERSISTENT) != 0 && (i->i_flags & kNoRoomEvents) == 0))
      Room_CarryInstance(i);
  }
  for (CInstance* i = room->inactiveInstances; i != nullptr; i = i->i_nextInRoom) {
    DropPhysicsBody(i);
    if ((i->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0) Room_CarryInstance(i);
  }
  if (room->persistent != 0)
    for (int32_t k = 0; k < CarriedInstances.count; ++k) Room_DetachInstance(CarriedInstances.items[k], true);
  Settle(true);
  // Nothing queued for deletion may outlive the switch: a kept room would
  // otherwise hold map entries of records given back to the pool.
  Layer_DrainElementDeletes();
  Room_CleanupLayerElements();
  // What the elements' clean-up events queued goes with this room too.
  Layer_DrainElementDeletes();
  const int32_t index = CurrentEvent.room;
  // A kept room lets go of its interface layers, which run with the game
  // (a freed room hands them over as it clears).
  if (room->persistent != 0) Room_DetachUILayers(room);
  if (room->persistent == 0) {
    // Freeing the room detaches the carried instances first.
    RunningRooms.DeleteItem(static_cast<uint64_t>(index));
  } else {
    constexpr uint32_t kKeep = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT | INSTANCE_EXCLUDED |
                               INSTANCE_ON_NON_ROOM_LAYER;
    for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) {
      if ((i->i_flags & kKeep) != 0) continue;
      i->LeaveObjectLists();
      InstanceIdMap_RemoveInstance(i);
    }
    ResetCollisionTrees();
  }
  g_CurrentRoom = nullptr;
  ActivationSet_Clear();
}

// A snapshot from elsewhere enters its room through this.
[[maybe_unused]] const bool g_RollbackRoomSwitchInstalled = (RollbackRoomSwitch = &Room_Switch, true);

void Room_Switch(int32_t index) {
  Debug_LogEvent(kDebugEventGameFlow, "Room switch from %s to %s", Room_GetName(CurrentEvent.room),
                 Room_GetName(index));
  Room_End(false);
  Room_Start(index, false);
}
