/*
 * Carries out the commands that create, change, destroy and find instances, move between rooms,
 * and restart or end the game. Creation checks the object and any layer, has the room make the
 * instance, then runs its creation events through RunCreation. Destruction runs events and sets
 * flags but does not unlink or free anything here. Room commands likewise store a request in
 * PendingRoomChange, where a later request may replace an earlier one, and the calling code
 * carries on in the current room.
 */
#include "Files/Room/Room_Command.h"

#include "Files/Base/Console.h"
#include "Files/Base/PackageState.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"

bool GameEnding = false;

namespace {

constexpr uint32_t kDestroyedOnce = 0x80;
constexpr uint32_t kNotTakingPart = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;

// The index is printed straight after the message, so the message has to end in its own separator.
bool ObjectCheck(int32_t objectIndex, const char* message) {
  if (Object_FindByIndex(objectIndex) != nullptr) return true;
  QVError("%s%d", message, objectIndex);
  return false;
}
constexpr const char* kCreateMissing = "Creating instance for non-existing object: ";
constexpr const char* kChangeMissing = "Asking to change into non-existing object: ";

// The pointer type alone proves nothing: Command_GameEnd passes the global object as a CInstance
// too. Hence the test of the kind.
bool IsInstance(const CInstance* instance) {
  if (instance != nullptr && instance->m_kind == OBJECT_KIND_INSTANCE) return true;
  QVError("not an instance");
  return false;
}

// Called before RunCreation, so the creation events already find the owner in place. Without an
// owner the flags stay untouched.
void SetOwner(CInstance* instance, QVObjectBase* owner) {
  if (owner == nullptr) return;
  instance->i_sequenceInstance = owner;
  instance->i_flags |= 0x10000 | INSTANCE_SEQUENCE_DRIVEN | 0x800000;
}

// PreCreate, the variables, flag 0x4 and Create; gated as the dispatcher gates them.
CInstance* RunCreation(CInstance* instance, QVObjectBase* variables, bool needPreCreate) {
  const bool ran = RunInstanceEvent(instance, instance, EVENT_PRE_CREATE, 0);
  // The layer commands ask for this gate: if PreCreate did not run, the instance is returned
  // without its variables, the alive flag or Create. The other create commands go on regardless.
  if (needPreCreate && !ran) return instance;
  // Placed between the events so that the caller's values replace those PreCreate set and are
  // ready when Create reads them.
  Instance_ApplyCreateStruct(instance, variables);
  instance->i_flags |= INSTANCE_ALIVE;
  RunInstanceEvent(instance, instance, EVENT_CREATE, 0);
  return instance;
}

// The box of the instance holds the point (the whole-box test until the
// precise shape tests exist).
bool ContainsPoint(CInstance* instance, float x, float y) {
  // The box is left, top, right, bottom, with its edges included: a box from 10 to 20 holds both x
  // = 10 and x = 20.
  const float* box = instance->GetBBox();
  return x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3];
}

bool InRange(int32_t index) { return index >= 0 && index < Room_Count() && Room_Get(index) != nullptr; }

}  // namespace

// Without a current room this returns null quietly, because that test comes before the one that
// reports a missing object.
CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y) {
  if (Room_GetCurrent() == nullptr || !ObjectCheck(objectIndex, kCreateMissing)) return nullptr;
  CInstance* instance = Room_CreateInstance(objectIndex, x, y);
  if (instance == nullptr) return nullptr;
  return RunCreation(instance, nullptr, false);
}

CInstance* Command_InstanceCreateDepth(int32_t objectIndex, int32_t depth, float x, float y, QVObjectBase* owner,
                                       QVObjectBase* variables) {
  if (Room_GetCurrent() == nullptr || !ObjectCheck(objectIndex, kCreateMissing)) return nullptr;
  CInstance* instance = Room_CreateInstanceAtDepth(static_cast<float>(depth), objectIndex, x, y);
  if (instance == nullptr) return nullptr;
  SetOwner(instance, owner);
  return RunCreation(instance, variables, false);
}

CInstance* Command_InstanceCreateLayer(int32_t objectIndex, int32_t layerId, float x, float y, QVObjectBase* owner,
                                       QVObjectBase* variables) {
  if (!ObjectCheck(objectIndex, kCreateMissing)) return nullptr;
  CLayer* layer = Layer_FindById(Room_GetCurrent(), layerId);
  if (layer == nullptr) {
    QVError("instance_create_layer :: specified layer (%d) does not exist", layerId);
    return nullptr;
  }
  CInstance* instance = Room_CreateInstanceOnLayer(layer, objectIndex, x, y);
  if (instance == nullptr) return nullptr;
  SetOwner(instance, owner);
  return RunCreation(instance, variables, true);
}

CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, const char* layerName, float x, float y,
                                             QVObjectBase* variables) {
  if (!ObjectCheck(objectIndex, kCreateMissing)) return nullptr;
  CLayer* layer = Layer_FindByName(Room_GetCurrent(), layerName);
  if (layer == nullptr) {
    // A null name prints as an empty string, since %s must not be given null.
    QVError("instance_create_layer :: specified layer \"%s\" does not exist", layerName != nullptr ? layerName : "");
    return nullptr;
  }
  CInstance* instance = Room_CreateInstanceOnLayer(layer, objectIndex, x, y);
  if (instance == nullptr) return nullptr;
  return RunCreation(instance, variables, true);
}

// Sets each non-null member on the instance under the same variable id, leaving out static marks.
// A missing instance, struct or member table means there is nothing to do.
void Instance_ApplyCreateStruct(CInstance* instance, QVObjectBase* variables) {
  if (instance == nullptr || variables == nullptr || variables->m_members == nullptr) return;
  variables->m_members->ForEach([&](int32_t id, RValue* value) {
    if (value != nullptr && !VM_IsStaticMark(id)) Variable_SetValue(instance, id, ARRAY_INDEX_NONE, value);
  });
}

void DestroyInstance(CInstance* instance) {
  if (!IsInstance(instance)) return;
  if ((instance->i_flags & kDestroyedOnce) != 0) return;
  // Set before the events, so a destroy called from inside the instance's own Destroy or CleanUp
  // code returns at the test above.
  instance->i_flags |= kDestroyedOnce;
  RunInstanceEvent(instance, instance, EVENT_DESTROY, 0);
  RunInstanceEvent(instance, instance, EVENT_CLEAN_UP, 0);
  // Set after both events, so while they run the instance still counts in checks such as
  // Command_PositionMeeting.
  instance->i_flags |= INSTANCE_DESTROYED;
  g_DeletedInstanceCount += 1;
  // Notes which of the room's lists now holds a destroyed instance.
  if ((instance->i_flags & INSTANCE_DEACTIVATED) != 0) InstanceListsChanged.inactive = true;
  else InstanceListsChanged.active = true;
}

// Without the Destroy event the one-time mark is neither tested nor set, so this path should be
// taken once per instance.
void EndInstance(CInstance* instance, bool runDestroyEvent) {
  if (runDestroyEvent) {
    DestroyInstance(instance);
    return;
  }
  RunInstanceEvent(instance, instance, EVENT_CLEAN_UP, 0);
  instance->i_flags |= INSTANCE_DESTROYED;
  g_DeletedInstanceCount += 1;
}

void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents) {
  if (!ObjectCheck(objectIndex, kChangeMissing)) return;
  // Changing to the object it already has does nothing, so it cannot be used to rerun the creation
  // events.
  if (instance != nullptr && objectIndex == instance->i_objindex) return;
  if (!IsInstance(instance)) return;
  // The old object's events must run before ChangeObject switches the object. They are skipped for
  // an instance already being destroyed, whose own Destroy and CleanUp are under way or done. The
  // mark is not set here, so the changed instance can still be destroyed normally later.
  if (performEvents && (instance->i_flags & kDestroyedOnce) == 0) {
    RunInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    RunInstanceEvent(instance, instance, EVENT_CLEAN_UP, 0);
  }
  // The change itself: the changed list, the new object's state, a new physics body.
  instance->ChangeObject(objectIndex);
  if (performEvents) {
    RunInstanceEvent(instance, instance, EVENT_PRE_CREATE, 0);
    RunInstanceEvent(instance, instance, EVENT_CREATE, 0);
  }
}

void Command_PositionDestroy(float x, float y) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  for (CInstance* i = room->activeInstances; i != nullptr;) {
    // Saved first, because the events run by the destroy may alter the list.
    CInstance* next = i->i_nextInRoom;
    if (ContainsPoint(i, x, y)) DestroyInstance(i);
    i = next;
  }
}

void Command_PositionChange(int32_t objectIndex, bool performEvents, float x, float y) {
  // Checked once before the loop, so a missing object gives one error instead of one per instance
  // hit.
  if (!ObjectCheck(objectIndex, kChangeMissing)) return;
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  for (CInstance* i = room->activeInstances; i != nullptr;) {
    CInstance* next = i->i_nextInRoom;
    if (ContainsPoint(i, x, y)) Command_InstanceChange(i, objectIndex, performEvents);
    i = next;
  }
}

bool Command_PositionMeeting(int32_t space, int32_t target, float x, float y) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return false;
  // Sorts a candidate into space 2, 1 or 0 by its layer flags, with the kind 4 flag tested first,
  // and accepts it only in the space asked for. Destroyed, deactivated and excluded instances do
  // not count.
  auto counts = [&](CInstance* c) {
    const int32_t candidateSpace = (c->i_flags & INSTANCE_ON_LAYER_KIND4) != 0      ? 2
                                   : (c->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0 ? 1
                                                                                    : 0;
    return (c->i_flags & kNotTakingPart) == 0 && candidateSpace == space && ContainsPoint(c, x, y);
  };
  // -3 tries the room's active instances, INSTANCE_ID_BASE and up one instance by id, and other
  // non-negative values an object's m_allInstances list. Remaining negative values match nothing.
  if (target == -3) {
    for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom)
      if (counts(i)) return true;
    return false;
  }
  if (target >= INSTANCE_ID_BASE) {
    CInstance* i = Instance_FindById(target);
    return i != nullptr && counts(i);
  }
  const CObjectType* object = target >= 0 ? Object_FindByIndex(target) : nullptr;
  if (object == nullptr) return false;
  for (CObjectInstanceNode* n = object->m_allInstances; n != nullptr; n = n->next)
    if (n->instance != nullptr && counts(n->instance)) return true;
  return false;
}

void Command_SetSprite(CInstance* instance, int32_t spriteIndex) {
  if (instance == nullptr) return;
  if (Sprite_Get(spriteIndex) == nullptr) {
    QVError("Setting instance to non-existing sprite: %d", spriteIndex);
    return;
  }
  instance->SetSpriteIndex(spriteIndex);
}

void Command_RoomGoto(int32_t index) {
  // Once an end has been requested no room change may replace it. A pending restart is not
  // protected and gives way to the new room.
  if (PendingRoomChange == kRoomChangeEndLoop || PendingRoomChange == kRoomChangeGameEnd) {
    ErrorConsole->Output("Unable to change room when exiting the game\n");
    return;
  }
  g_TransitionKind = 0;
  PendingRoomChange = index;
  if (!InRange(index)) {
    QVError("Unexisting room number: %d", index);
    // A bad index turns into a request to end the loop, which also makes later calls stop at the
    // test above.
    PendingRoomChange = kRoomChangeEndLoop;
  }
}

void Command_RoomGotoPrevious() {
  const RoomOrderRecord& order = RoomOrder;
  const int32_t current = CurrentEvent.room;
  if (order.count > 0 && current == order.rooms[0]) {
    QVError("Moving to previous room before the first room.");
    PendingRoomChange = kRoomChangeEndLoop;
    return;
  }
  int32_t remembered = -1;
  // With the order 3, 7, 5 and room 7 current, k = 1 remembers 3, finds 7 and goes to 3. An empty
  // order leaves -1, which Command_RoomGoto reports as an unexisting room.
  for (int32_t k = 1; k < order.count; ++k) {
    remembered = order.rooms[k - 1];
    if (order.rooms[k] == current) break;
  }
  Command_RoomGoto(remembered);
}

void Command_RoomGotoNext() {
  const RoomOrderRecord& order = RoomOrder;
  const int32_t current = CurrentEvent.room;
  if (order.count > 0 && current == order.rooms[order.count - 1]) {
    QVError("Moving to next room after the last room.");
    PendingRoomChange = kRoomChangeEndLoop;
    return;
  }
  int32_t remembered = -1;
  // The same search from the end: with 3, 7, 5 and room 7 current, k = 1 remembers 5, finds 7 and
  // goes to 5.
  for (int32_t k = order.count - 2; k >= 0; --k) {
    remembered = order.rooms[k + 1];
    if (order.rooms[k] == current) break;
  }
  Command_RoomGoto(remembered);
}

void Command_GameRestart() { PendingRoomChange = kRoomChangeRestart; }

void Command_GameEnd() {
  PackageReaderState& reader = PackageReader;
  GameEnding = true;
  for (int32_t k = 0; k < reader.gameEndCount && reader.gameEndIndices != nullptr; ++k) {
    auto* code = new CCode(static_cast<int32_t>(reader.gameEndIndices[k]));
    RValue result{};
    // The global object stands in as both instances, since these scripts belong to no instance.
    // The result is freed after each run.
    Code_Execute(reinterpret_cast<CInstance*>(GlobalObject), reinterpret_cast<CInstance*>(GlobalObject), code, &result);
    FreeRValue(&result);
    delete code;
  }
  GameEnding = false;
  // With -1 the loop above has nothing to run, so a later call does not repeat the scripts.
  reader.gameEndCount = -1;
  // Stored last, so it overrides a room change requested by the scripts just run.
  PendingRoomChange = kRoomChangeGameEnd;
}

void Run_InitGlobals() {
  // Frees the old values first, because the caption pointers are overwritten below.
  LegacyGameValues_Free();
  LegacyGameValuesRecord& v = LegacyGameValues;
  v.score = 0;
  v.lives = -1;
  v.health = 100.0;
  v.showScore = 1;
  v.showLives = v.showHealth = 0;
  // The number matches the length of the text without its terminator, 7 for "Lives: ", so change
  // the two together.
  v.captionScore = new RefCountedString(DuplicateString("Score: '"), 8);
  v.captionLives = new RefCountedString(DuplicateString("Lives: "), 7);
  v.captionHealth = new RefCountedString(DuplicateString("Health: "), 8);
  g_TransitionKind = 0;
}
