#include "Files/Run/Run_Game.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Layer.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;
constexpr uint32_t kCarriedIn = 0x100;
constexpr uint32_t kNoRoomEvents = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;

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

void UpdateActiveLists() {
  ChangedInstances_Commit();
  if (ActivationSet.count > 0) Room_UpdateActivation();
}

void Settle(bool includeCurrentFrame) {
  UpdateActiveLists();
  RemoveDeletedInstances(includeCurrentFrame);
}

// Back into the object lists and the id map: a kept persistent room re-entered.
void Reregister(CRoom* room) {
  for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) {
    if (i->i_objectType == nullptr) i->i_objectType = Object_FindByIndex(i->i_objindex);
    if (i->i_objectType != nullptr) i->i_objectType->AddInstance(i);
    InstanceIdMap_Add(i);
    i->i_flags &= ~INSTANCE_IN_COLLISION_TREE;
    i->Compute_BoundingBox(true);
    CollisionMarkDirty(i);
  }
}

void EnterCarried(CRoom* room) {
  for (int32_t k = 0; k < CarriedInstances.count; ++k) {
    CInstance* carried = CarriedInstances.items[k];
    if (carried == nullptr) continue;
    const char* layerName = CarriedInstances.layerNames[k];
    CLayer* layer = layerName != nullptr ? Layer_FindByName(room, layerName) : nullptr;
    // A placed instance of this room with the same id gives way to the carried one.
    if (CInstance* placed = Instance_FindById(carried->i_id)) {
      Room_RemoveInstance(room, placed, true, true, true);
    }
    if (carried->i_objectType != nullptr) carried->i_objectType->AddInstance(carried);
    carried->i_flags |= INSTANCE_BBOX_DIRTY | kCarriedIn;
    carried->i_flags &= ~(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE);
    CollisionMarkDirty(carried);
    Room_PrependActive(room, carried);
    InstanceIdMap_Add(carried);
    if (layer != nullptr) carried->i_layer = layer->m_id;
    Layer_PlaceInstance(room, carried);
    CarriedInstances.items[k] = nullptr;
  }
  CarriedInstances_Clear();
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

void Room_Start(int32_t index, bool gameStart) {
  PendingRoomChange = kRoomChangeNone;
  if (RunningRooms.count < static_cast<uint64_t>(index) + 1) RoomList_SetLength(&RunningRooms, index + 1);
  CurrentEvent.room = index;
  CRoom* room = RunningRooms.Room(index);
  const bool fresh = room == nullptr;
  if (!fresh) {
    g_CurrentRoom = room;
    Reregister(room);
  } else {
    room = new CRoom();
    if (room == nullptr) return;
    room->Clear();
    RunningRooms.items[index] = room;
    g_CurrentRoom = room;
    room->Assign(Room_Get(index), true);
  }
  // The collision trees are made afresh for the room here once they exist.
  EnterCarried(room);
  if (fresh) CreatePending(room);
  Settle(false);
  if (gameStart) {
    RunEventOnAllInstances(EVENT_OTHER, kOtherGameStart);
    Settle(false);
  }
  if (fresh) RunRoomCreationCode(room);
  RunEventOnAllInstances(EVENT_OTHER, kOtherRoomStart);
  Settle(false);
}

void Room_End(bool gameEnd) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  Settle(true);
  const int32_t pending = PendingRoomChange;
  PendingRoomChange = kRoomChangeNone;
  RunEventOnAllInstances(EVENT_OTHER, kOtherRoomEnd);
  Settle(true);
  if (gameEnd) {
    RunEventOnAllInstances(EVENT_OTHER, kOtherGameEnd);
    Room_CleanUpPersistent();
    Settle(true);
  }
  PendingRoomChange = pending;
  UpdateActiveLists();
  CarriedInstances_Clear();
  for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) {
    const bool onUiLayer = (i->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0;
    if (onUiLayer || ((i->i_flags & INSTANCE_PERSISTENT) != 0 && (i->i_flags & kNoRoomEvents) == 0)) {
      CLayer* layer = Layer_FindById(room, i->i_layer);
      CarriedInstances_Add(i, layer != nullptr && !layer->m_dynamic ? layer->m_name : nullptr);
    }
  }
  for (CInstance* i = room->inactiveInstances; i != nullptr; i = i->i_nextInRoom)
    if ((i->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0) CarriedInstances_Add(i, nullptr);
  if (room->persistent != 0)
    for (int32_t k = 0; k < CarriedInstances.count; ++k) Room_DetachInstance(CarriedInstances.items[k], true);
  Settle(true);
  const int32_t index = CurrentEvent.room;
  if (room->persistent == 0) {
    // Freeing the room detaches the carried instances first.
    RunningRooms.DeleteItem(static_cast<uint64_t>(index));
  } else {
    constexpr uint32_t kKeep = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT | INSTANCE_EXCLUDED |
                               INSTANCE_ON_NON_ROOM_LAYER;
    for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) {
      if ((i->i_flags & kKeep) != 0) continue;
      if (i->i_objectType != nullptr) i->i_objectType->RemoveInstance(i);
      InstanceIdMap_RemoveInstance(i);
    }
  }
  g_CurrentRoom = nullptr;
  ActivationSet_Clear();
}

void Room_Switch(int32_t index) {
  Room_End(false);
  Room_Start(index, false);
}

void Run_StartGame(bool restart) {
  Object_BuildEventLists();
  ReleaseConsole->Output("Done ObjectLists\n");
  RoomList_SetLength(&RunningRooms, static_cast<uint64_t>(Room_Count()));
  if (CarriedInstances.count > 0) {
    ReleaseConsole->Output("Doing Persistent Instances\n");
    for (int32_t k = 0; k < CarriedInstances.count; ++k) {
      CInstance* i = CarriedInstances.items[k];
      if (i == nullptr || (restart && (i->i_flags & INSTANCE_PERSISTENT) == 0)) continue;
      GC_RemoveRoot(i);
      CarriedInstances.items[k] = nullptr;
    }
    ReleaseConsole->Output("Done Persistent Instances\n");
  }
  if (!restart) CarriedInstances_Clear();
  if (PendingRoomChange == kRoomChangeNone || PendingRoomChange == kRoomChangeRestart)
    PendingRoomChange = RoomOrder.count > 0 ? RoomOrder.rooms[0] : kRoomChangeNone;
  if (PendingRoomChange == kRoomChangeGameEnd || PendingRoomChange == kRoomChangeEndLoop) {
    ErrorConsole->Output("Game ended before loading first room\n");
    g_GameRunning = false;
    return;
  }
  // A package without rooms has nothing to start.
  if (!Room_Exists(PendingRoomChange)) {
    PendingRoomChange = kRoomChangeNone;
    return;
  }
  ReleaseConsole->Output("About to startroom\n");
  FirstRoomFlag = false;
  Room_Start(PendingRoomChange, true);
  if (PendingRoomChange >= 0) Room_Switch(PendingRoomChange);
}

void Run_EndGame() {
  Room_End(true);
  RoomList_Clear(&RunningRooms);
  g_CurrentRoom = nullptr;
}

}  // namespace

bool PrepareGame() { return true; }

void Run_Start() { Run_StartGame(false); }

void GameStep() {}

bool ProcessRoomChange() {
  const int32_t change = PendingRoomChange;
  if (change == kRoomChangeNone) return false;
  if (change == kRoomChangeGameEnd || change == kRoomChangeEndLoop) {
    PendingRoomChange = kRoomChangeNone;
    g_GameRunning = false;
    return true;
  }
  if (change == kRoomChangeRestart) {
    Run_EndGame();
    // Connected gamepads would each post a "System" event here.
    Run_StartGame(true);
    return false;
  }
  if (change >= 0) {
    // A request that bypassed the room check and names no room is dropped.
    if (Room_Exists(change)) Room_Switch(change);
    else PendingRoomChange = kRoomChangeNone;
    return false;
  }
  // Loading a saved game is not supported yet: the request is dropped.
  PendingRoomChange = kRoomChangeNone;
  return false;
}

void Run_GameEnd() { Run_EndGame(); }
