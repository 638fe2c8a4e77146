/*
 * Keeps a room's two linked lists of instances, active and inactive, and moves instances into,
 * between and out of them. Creation builds an instance, and Enter then joins it to the active
 * list, the id map and the collision tree. Removal has two stages: an instance is first marked
 * destroyed and counted, and RemoveDeletedInstances later takes it out. Deactivation works alike,
 * with a flag that Room_UpdateActivation turns into a move between the lists. The destruction of
 * managed instances can be held back by some frames before the first stage.
 */
#include "Files/Room/Room_Instances.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/PackageState.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Code/RefString.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Platform/MemoryManager.h"

// Instances marked destroyed but not yet taken out; RemoveDeletedInstances skips its walk at zero
// and ends it once the count is used up.
int32_t g_DeletedInstanceCount = 0;
bool FirstRoomFlag = false;
CarriedInstancesRecord CarriedInstances;

namespace {

// Holds references into the room, so a copy still changes the room's own head, tail and count, and
// the same helpers serve both lists.
struct ListRef {
  CInstance*& first;
  CInstance*& last;
  int32_t& count;
};
ListRef Active(CRoom* room) { return {room->activeInstances, room->activeLast, room->activeCount}; }
ListRef Inactive(CRoom* room) { return {room->inactiveInstances, room->inactiveLast, room->inactiveCount}; }

// Every change of a room's lists makes the cached instance lists stale.
void ListsChanged() {
  InstanceListsChanged.active = true;
  InstanceListsChanged.inactive = true;
}

// The instance must be in neither list, which is not checked here: appending one that already sits
// in mid-list would null its next link and cut off those that follow it.
void Append(ListRef list, CInstance* instance) {
  ListsChanged();
  list.count += 1;
  if (list.last == nullptr) {
    list.first = list.last = instance;
    instance->i_prevInRoom = nullptr;
  } else {
    list.last->i_nextInRoom = instance;
    instance->i_prevInRoom = list.last;
    list.last = instance;
  }
  instance->i_nextInRoom = nullptr;
}

bool Contains(ListRef list, const CInstance* instance) {
  for (CInstance* i = list.first; i != nullptr; i = i->i_nextInRoom)
    if (i == instance) return true;
  return false;
}

// The instance's own links are left as they were, so a walk that holds it
// can still step on.
void Unlink(ListRef list, CInstance* instance) {
  ListsChanged();
  if (instance->i_prevInRoom != nullptr) instance->i_prevInRoom->i_nextInRoom = instance->i_nextInRoom;
  else list.first = instance->i_nextInRoom;
  if (instance->i_nextInRoom != nullptr) instance->i_nextInRoom->i_prevInRoom = instance->i_prevInRoom;
  else list.last = instance->i_prevInRoom;
  list.count -= 1;
}

// The list that holds the instance now: a (de)activation asked for this
// frame moves it only at the next activation update.
ListRef ListOf(CRoom* room, const CInstance* instance) {
  return (instance->i_flags & INSTANCE_IN_INACTIVE_LIST) != 0 ? Inactive(room) : Active(room);
}

void TakeOffLayer(CRoom* room, CInstance* instance) { Layer_DetachInstance(room, instance); }

// Out of the per-frame lists that may still name the instance.
void DropFromFrameLists(CInstance* instance) {
  Layer_UnqueueDepthChange(instance);
  ChangedInstances_Remove(instance);
  if (ActivationSet.count > 0) ActivationSet_Remove(instance);
}

// Everything but the room list: id map, frame lists, collision tree, object lists.
void Unregister(CInstance* instance) {
  InstanceIdMap_RemoveInstance(instance);
  DropFromFrameLists(instance);
  Collision_RemoveInstance(instance);
  instance->LeaveObjectLists();
  instance->i_objectType = nullptr;
}

// Sets 0x20 on a type that has none of the collision flags itself but has an ancestor with one.
// The climb ends at the first such ancestor; without one the type stays as it is.
void MarkObjectForTrees(CInstance* instance) {
  CObjectType* type = instance->i_objectType;
  if (type == nullptr || (type->m_flags & OBJECT_TYPE_COLLISION_FLAGS) != 0) return;
  for (CObjectType* p = type->m_parent; p != nullptr; p = p->m_parent) {
    if ((p->m_flags & OBJECT_TYPE_COLLISION_FLAGS) != 0) {
      type->m_flags |= 0x20;
      return;
    }
  }
}

// The shared last step of creation. Callers pass place as false when they have dealt with the
// layer themselves; otherwise the instance's depth must already be set, since it is put on a layer
// here. The bounding box is computed before the instance is marked dirty for collision.
void Enter(CRoom* room, CInstance* instance, bool place) {
  GC_AddRoot(instance);
  Append(Active(room), instance);
  InstanceIdMap_Add(instance);
  if (place) Layer_PlaceInstance(room, instance);
  // An instance of a physics object gets its body from the object's shape.
  if (instance->i_physicsObject == nullptr && instance->i_objectType != nullptr &&
      instance->i_objectType->m_usesPhysics)
    instance->CreatePhysicsBody(room);
  MarkObjectForTrees(instance);
  instance->Compute_BoundingBox(true);
  CollisionMarkDirty(instance);
}

// The id counter moves on before the instance is built, so a failed Create still uses up an id.
CInstance* Construct(int32_t objectIndex, float x, float y) {
  const int32_t id = static_cast<int32_t>(++GeneralInfo.lastInstanceId);
  return CInstance::Create(id, objectIndex, true, x, y);
}

CCode* CodeSlot(int32_t slot) { return slot >= 0 && slot < g_CodeTableCount ? g_ppCodeTable[slot] : nullptr; }

// The field must belong to the instance. An equal value changes nothing; a new one also refreshes
// the plain-draw flag and marks the bounding box and the collision entry stale, which a direct
// write to the field would miss.
void SetScale(CInstance* instance, float* field, float value) {
  if (*field == value) return;
  *field = value;
  instance->UpdatePlainDrawFlag();
  instance->i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(instance);
}

CLayer* ElementLayer(CRoom* room, int32_t instanceId) {
  const auto* element =
      LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&room->layerContainers.instanceMap, instanceId));
  return element != nullptr && element->m_layer != nullptr ? Layer_FindById(room, element->m_layer->m_id) : nullptr;
}

bool SharesCreationData(const CRoom* a, const CRoom* b) {
  return a != nullptr && b != nullptr && a->creationData == b->creationData;
}

// Leaves the list links and the room's count alone: ClearList resets the whole list afterwards,
// and Room_ClearManagedInstances unlinks each instance itself.
void ClearOne(CRoom* room, CInstance* instance, bool frameLists) {
  TakeOffLayer(room, instance);
  InstanceIdMap_RemoveInstance(instance);
  if (frameLists) DropFromFrameLists(instance);
  Collision_RemoveInstance(instance);
  instance->LeaveObjectLists();
  instance->i_objectType = nullptr;
  GC_RemoveRoot(instance);
}

}  // namespace

void Room_AppendActive(CRoom* room, CInstance* instance) { Append(Active(room), instance); }
void Room_AppendInactive(CRoom* room, CInstance* instance) { Append(Inactive(room), instance); }

void Room_PrependActive(CRoom* room, CInstance* instance) {
  ListsChanged();
  instance->i_prevInRoom = nullptr;
  instance->i_nextInRoom = room->activeInstances;
  if (room->activeInstances != nullptr) room->activeInstances->i_prevInRoom = instance;
  else room->activeLast = instance;
  room->activeInstances = instance;
  room->activeCount += 1;
}

void CarriedInstances_Add(CInstance* instance, const char* layerName) {
  CarriedInstancesRecord& c = CarriedInstances;
  // Both arrays grow by five places, and the capacity rises only when both have grown, so if the
  // second fails the old capacity still holds for each.
  if (c.count == c.capacity) {
    const int32_t grown = c.capacity + 5;
    void* items =
        MemoryManager::Realloc(c.items, sizeof(CInstance*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
    if (items == nullptr) return;
    c.items = static_cast<CInstance**>(items);
    void* names =
        MemoryManager::Realloc(c.layerNames, sizeof(char*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
    if (names == nullptr) return;
    c.layerNames = static_cast<char**>(names);
    c.capacity = grown;
  }
  c.items[c.count] = instance;
  // The record owns this copy of the name, which CarriedInstances_Clear frees; the instances
  // themselves are not freed there.
  c.layerNames[c.count] = layerName != nullptr ? DuplicateString(layerName) : nullptr;
  c.count += 1;
}

bool CarriedInstances_HasId(int32_t id) {
  for (int32_t i = 0; i < CarriedInstances.count; ++i)
    if (CarriedInstances.items[i] != nullptr && CarriedInstances.items[i]->i_id == id) return true;
  return false;
}

void CarriedInstances_Clear() {
  CarriedInstancesRecord& c = CarriedInstances;
  for (int32_t i = 0; i < c.count; ++i) MemoryManager::Free(c.layerNames[i]);
  MemoryManager::Free(c.items);
  MemoryManager::Free(c.layerNames);
  c = CarriedInstancesRecord{};
}

CInstance* Room_CreateInstance(int32_t objectIndex, float x, float y) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return nullptr;
  CInstance* instance = Construct(objectIndex, x, y);
  if (instance == nullptr) return nullptr;
  Enter(room, instance, true);
  return instance;
}

CInstance* Room_CreateInstanceAtDepth(float depth, int32_t objectIndex, float x, float y) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return nullptr;
  CInstance* instance = Construct(objectIndex, x, y);
  if (instance == nullptr) return nullptr;
  instance->i_depth = depth;
  Enter(room, instance, true);
  return instance;
}

CInstance* Room_CreateInstanceOnLayer(CLayer* layer, int32_t objectIndex, float x, float y) {
  CRoom* room = Room_GetCurrent();
  if (layer == nullptr || room == nullptr) return nullptr;
  CInstance* instance = Construct(objectIndex, x, y);
  if (instance == nullptr) return nullptr;
  Room_ReportManagedCreate(instance);
  // The instance takes the layer's depth and joins the layer here, so Enter is told not to place
  // it again.
  instance->i_depth = layer->m_depth;
  Layer_AddInstance(room, layer, instance, 0);
  Enter(room, instance, false);
  return instance;
}

CInstance* Room_CreateElementInstance(CLayer* layer, const ElementInstanceSetup& setup) {
  CRoom* room = Room_GetCurrent();
  if (layer == nullptr || room == nullptr) return nullptr;
  // An id of 0 or more is kept as given; a negative one takes the next id from the counter.
  const int32_t id = setup.id >= 0 ? setup.id : static_cast<int32_t>(++GeneralInfo.lastInstanceId);
  CInstance* instance = CInstance::Create(id, setup.objectIndex, true, setup.x, setup.y);
  if (instance == nullptr) return nullptr;
  instance->i_creationCode = CodeSlot(setup.creationCode);
  instance->i_preCreateCode = CodeSlot(setup.preCreateCode);
  SetScale(instance, &instance->i_imagescalex, setup.scaleX);
  SetScale(instance, &instance->i_imagescaley, setup.scaleY);
  instance->i_imagespeed = setup.imageSpeed;
  instance->i_imageindex = setup.imageIndex;
  instance->i_sequenceFrameTime = instance->i_imageindex;
  // The packed colour holds the blend in its low 24 bits and the alpha in its top byte: 0x80FF0000
  // gives blend 0xFF0000 and alpha 128 / 255, about 0.5.
  instance->i_imageblend = setup.colour & 0xFFFFFFu;
  instance->UpdatePlainDrawFlag();
  instance->i_imagealpha = static_cast<float>(static_cast<double>(setup.colour >> 24) / 255.0);
  instance->UpdatePlainDrawFlag();
  instance->SetImageAngle(setup.angle);
  CurrentEvent.object = instance->i_objindex;
  instance->i_depth = layer->m_depth;
  Layer_AddInstance(room, layer, instance, setup.order);
  Enter(room, instance, false);
  return instance;
}

void Room_SetInstanceScale(CInstance* instance, float xscale, float yscale) {
  SetScale(instance, &instance->i_imagescalex, xscale);
  SetScale(instance, &instance->i_imagescaley, yscale);
}

void Room_AddInstance(CInstance* instance) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr || instance == nullptr) return;
  Enter(room, instance, true);
}

// The first record that matches both id and object index supplies the code. An instance that has
// since become another object finds no match, keeps the code it has and gives false.
bool Room_RestoreInstanceCode(const CRoom* source, CInstance* instance) {
  InstanceCreationList* list = source != nullptr ? source->creationList : nullptr;
  if (list == nullptr || instance == nullptr) return false;
  for (int64_t k = 0; k < list->count; ++k) {
    const InstanceCreationRecord* r = list->Records()[k];
    if (r == nullptr || r->id != instance->i_id || r->objectIndex != instance->i_objindex) continue;
    instance->i_creationCode = CodeSlot(r->creationCode);
    instance->i_preCreateCode = CodeSlot(r->preCreateCode);
    return true;
  }
  return false;
}

// Builds the instances recorded in s into d. A record is skipped when it is null, has a negative
// object index, or names an id that is already among the carried instances and would otherwise
// exist twice.
void Room_CreateInstancesFromData(CRoom* d, CRoom* s) {
  InstanceCreationList* list = s->creationList;
  const int64_t n = list != nullptr ? list->count : 0;
  CRoom* first = Room_First();
  for (int64_t k = 0; k < n; ++k) {
    const InstanceCreationRecord* r = list->Records()[k];
    if (r == nullptr || r->objectIndex < 0 || CarriedInstances_HasId(r->id)) continue;
    CInstance* instance =
        CInstance::Create(r->id, r->objectIndex, true, static_cast<float>(r->x), static_cast<float>(r->y));
    if (instance == nullptr) continue;
    instance->i_creationCode = CodeSlot(r->creationCode);
    instance->i_preCreateCode = CodeSlot(r->preCreateCode);
    SetScale(instance, &instance->i_imagescalex, r->scaleX);
    SetScale(instance, &instance->i_imagescaley, r->scaleY);
    instance->i_imagespeed = r->imageSpeed;
    instance->i_imageindex = static_cast<float>(r->imageIndex);
    instance->i_sequenceFrameTime = instance->i_imageindex;
    instance->i_imageblend = r->colour & 0xFFFFFFu;
    instance->UpdatePlainDrawFlag();
    instance->i_imagealpha = static_cast<float>(static_cast<double>(r->colour >> 24) / 255.0);
    instance->UpdatePlainDrawFlag();
    if (instance->i_imageangle != r->angle || std::isnan(r->angle)) instance->SetImageAngle(r->angle);
    CurrentEvent.object = instance->i_objindex;
    // Onto the layer whose copied element names this instance. Without one it
    // waits for the room start, which puts it on the layer of its depth: a
    // depth layer made here would stay behind empty once the element took it.
    Layer_AddInstance(d, ElementLayer(d, instance->i_id), instance, 0);
    Enter(d, instance, false);
    // On the first fill of the first room the flag is still false and the data is shared, so no id
    // is queued here; on a later fill, or for a room with other data, the id is queued. The flag
    // is set after the loop so that the whole first fill is treated alike.
    if (FirstRoomFlag || !SharesCreationData(first, s)) d->AddPendingCreateId(r->id, static_cast<int32_t>(n));
  }
  if (SharesCreationData(first, d)) FirstRoomFlag = true;
}

int32_t Room_AddInstanceRecord(CRoom* room, int32_t objectIndex, float x, float y) {
  const int64_t n = room->creationList != nullptr ? room->creationList->count : 0;
  // One block holds the header, then n + 1 record pointers, then n + 1 records. With two records
  // already there it has room for three of each, and the records begin after the third pointer.
  const uint64_t bytes =
      sizeof(InstanceCreationList) +
      static_cast<uint64_t>(n + 1) * (sizeof(InstanceCreationRecord*) + sizeof(InstanceCreationRecord));
  auto* list = static_cast<InstanceCreationList*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
  if (list == nullptr) return -1;
  auto* records = reinterpret_cast<InstanceCreationRecord*>(list->Records() + n + 1);
  for (int64_t k = 0; k < n; ++k) {
    const InstanceCreationRecord* old = room->creationList->Records()[k];
    if (old == nullptr) continue;
    records[k] = *old;
    list->Records()[k] = &records[k];
  }
  list->count = n;
  room->FreeCreationList();
  room->creationList = list;
  room->ownsCreationList = true;
  InstanceCreationRecord& r = records[n];
  // The position is cut to whole numbers toward zero: 10.9 is stored as 10 and -10.9 as -10.
  r.x = static_cast<int32_t>(x);
  r.y = static_cast<int32_t>(y);
  r.objectIndex = objectIndex;
  r.id = static_cast<int32_t>(++GeneralInfo.lastInstanceId);
  r.creationCode = -1;  // none: slot 0 would run the first code entry
  r.scaleX = r.scaleY = r.imageSpeed = 1.0f;
  r.imageIndex = 0;
  r.colour = 0xFFFFFFFFu;
  r.angle = 0.0f;
  r.preCreateCode = -1;
  list->Records()[n] = &r;
  list->count = n + 1;
  // The first fill of the first room queues no ids in Room_CreateInstancesFromData, so an id added
  // before it is queued here.
  if (!FirstRoomFlag && SharesCreationData(Room_First(), room)) room->AddPendingCreateId(r.id, -1);
  return r.id;
}

// The instance leaves its layer when either unroot or fromLayer is set. With checkMembership, an
// instance missing from its list has still been unregistered by then, and only the unlinking is
// skipped. Without it, the caller must be sure the instance is in the list its flags name, or the
// count and perhaps the ends go wrong.
void Room_RemoveInstance(CRoom* room, CInstance* instance, bool unroot, bool fromLayer, bool checkMembership) {
  if (room == nullptr || instance == nullptr) return;
  if (unroot || fromLayer) TakeOffLayer(room, instance);
  Unregister(instance);
  if (unroot) GC_RemoveRoot(instance);
  ListRef list = ListOf(room, instance);
  if (checkMembership && !Contains(list, instance)) return;
  Unlink(list, instance);
}

void Room_DetachInstance(CInstance* instance, bool fromLayer) {
  CRoom* room = Room_GetCurrent();
  if (instance == nullptr || room == nullptr) return;
  // Unregister clears the type, so it is kept here and put back at the end. The instance also
  // stays a GC root on both paths.
  CObjectType* object = instance->i_objectType;
  if ((instance->i_flags & INSTANCE_ON_NON_ROOM_LAYER) == 0) {
    Room_RemoveInstance(room, instance, false, fromLayer, true);
  } else {
    Unregister(instance);
    ListRef list = ListOf(room, instance);
    if (Contains(list, instance)) Unlink(list, instance);
  }
  instance->i_objectType = object;
}

// Drops the GC root and the list links only; the id map, the layer, the collision tree and the
// object lists are not touched here.
void Room_UnlinkInstance(CInstance* instance) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr || instance == nullptr) return;
  for (ListRef list : {Inactive(room), Active(room)}) {
    for (CInstance* i = list.first; i != nullptr;) {
      CInstance* next = i->i_nextInRoom;
      if (i == instance) {
        GC_RemoveRoot(i);
        Unlink(list, i);
      }
      i = next;
    }
  }
}

namespace {

// Instances awaiting a deferred destruction, at most (a load may revive
// some without telling): the removal pass walks the room only while some are.
int32_t s_AwaitingDestruction = 0;

void RemoveDueDeferred(CRoom* room, bool flush) {
  // A flush also takes the current frame's requests: with Current() at 12 the limit is 13, so a
  // mark from 12 passes. Otherwise only marks older than the confirmed frame pass: with
  // Confirmed() at 10, a mark from 9 goes and one from 10 waits.
  const int64_t limit = flush ? RollbackFrameCopies::Current() + 1 : RollbackFrameCopies::Confirmed();
  // Collected first: the events run below may change the lists.
  std::vector<CInstance*> due;
  int32_t awaiting = 0;
  for (ListRef list : {Active(room), Inactive(room)}) {
    for (CInstance* i = list.first; i != nullptr; i = i->i_nextInRoom) {
      if ((i->i_flags & INSTANCE_EXCLUDED) == 0 || (i->i_flags & INSTANCE_DESTROYED) != 0) continue;
      if (i->i_deferredDestroyFrame < limit) due.push_back(i);
      else awaiting += 1;
    }
  }
  // Stored before the events run, so that destructions deferred by those events are added on top
  // and not overwritten.
  s_AwaitingDestruction = awaiting;
  for (CInstance* i : due) {
    const bool runDestroy = (i->i_flags & INSTANCE_RUN_DESTROY_EVENT) != 0;
    i->i_flags &= ~(INSTANCE_EXCLUDED | INSTANCE_RUN_DESTROY_EVENT);
    EndInstance(i, runDestroy);
  }
}

}  // namespace

// True means the destruction is deferred, by this call or an earlier one; false means deferral
// does not apply to the instance. A repeated call changes neither the frame nor the choice about
// the destroy event made by the first.
bool Room_DeferManagedDestroy(CInstance* instance, bool runDestroyEvent) {
  if (!DeferredManagedDestruction || (instance->i_flags & INSTANCE_MANAGED) == 0) return false;
  if ((instance->i_flags & INSTANCE_EXCLUDED) != 0) return true;
  instance->i_flags |= INSTANCE_EXCLUDED;
  if (runDestroyEvent) instance->i_flags |= INSTANCE_RUN_DESTROY_EVENT;
  else instance->i_flags &= ~INSTANCE_RUN_DESTROY_EVENT;
  instance->i_deferredDestroyFrame = RollbackFrameCopies::Current();
  s_AwaitingDestruction += 1;
  return true;
}

void Room_ReportManagedCreate(const CInstance* instance) {
  if (ManagedObjectGuard > 0 && (instance->i_flags & INSTANCE_MANAGED) != 0)
    QVError("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
            ManagedObjectGuardMessage);
}

// Deferred destructions go first, since EndInstance marks and counts the instances and the walk
// below can then remove them in the same call. The walk covers both lists and stops as soon as the
// count is used up.
void RemoveDeletedInstances(bool includeCurrentRollbackFrame) {
  CRoom* room = Room_GetCurrent();
  if (room != nullptr && s_AwaitingDestruction > 0) RemoveDueDeferred(room, includeCurrentRollbackFrame);
  if (room != nullptr && g_DeletedInstanceCount > 0) {
    for (ListRef list : {Active(room), Inactive(room)}) {
      for (CInstance* i = list.first; i != nullptr && g_DeletedInstanceCount > 0;) {
        CInstance* next = i->i_nextInRoom;
        if ((i->i_flags & INSTANCE_DESTROYED) != 0) {
          TakeOffLayer(room, i);
          Unregister(i);
          GC_RemoveRoot(i);
          Unlink(ListOf(room, i), i);
          g_DeletedInstanceCount -= 1;
        }
        i = next;
      }
    }
  }
  // A remainder, such as marked instances found in neither list, is dropped so that later calls do
  // not walk for it again.
  g_DeletedInstanceCount = 0;
}

namespace {

// Every instance of the list out of the room, the list emptied.
void ClearList(CRoom* room, ListRef list, bool frameLists) {
  for (CInstance* i = list.first; i != nullptr;) {
    CInstance* next = i->i_nextInRoom;
    ClearOne(room, i, frameLists);
    i = next;
  }
  ListsChanged();
  list.first = list.last = nullptr;
  list.count = 0;
}

}  // namespace

void Room_ClearActiveInstances(CRoom* room) { ClearList(room, Active(room), true); }

void Room_ClearInactiveInstances(CRoom* room) { ClearList(room, Inactive(room), false); }

// Takes managed instances out of the active list, persistent ones included, and runs no event
// itself. Each next link is read before the instance is cleared and unlinked.
void Room_ClearManagedInstances() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  for (CInstance* i = room->activeInstances; i != nullptr;) {
    CInstance* next = i->i_nextInRoom;
    if ((i->i_flags & INSTANCE_MANAGED) != 0) {
      i->i_flags &= ~INSTANCE_PERSISTENT;
      ClearOne(room, i, true);
      Unlink(Active(room), i);
    }
    i = next;
  }
}

// Compares each instance's deactivated flag with the list it is in. One switched off and on again
// between two updates has its flag back where it was, so it does not move.
void Room_UpdateActivation() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  for (CInstance* i = room->inactiveInstances; i != nullptr;) {
    CInstance* next = i->i_nextInRoom;
    if ((i->i_flags & INSTANCE_DEACTIVATED) == 0) {
      Unlink(Inactive(room), i);
      Append(Active(room), i);
      i->i_flags &= ~INSTANCE_IN_INACTIVE_LIST;
      if (i->i_objectType != nullptr) i->i_objectType->AddInstance(i);
      // Back on its layer (the one it kept, or the depth layer when that went).
      Layer_PlaceInstance(room, i);
      Layer_ResortInstance(room, i);
    }
    i = next;
  }
  // The instances moved above sit at the end and are active: the walk passes them.
  for (CInstance* i = room->activeInstances; i != nullptr;) {
    CInstance* next = i->i_nextInRoom;
    if ((i->i_flags & INSTANCE_DEACTIVATED) != 0) {
      Unlink(Active(room), i);
      Append(Inactive(room), i);
      // Out of the lists that hold it: those of the object it is leaving when a change is pending.
      i->LeaveObjectLists();
      i->i_flags |= INSTANCE_IN_INACTIVE_LIST;
      // Drawing a room layer stops at its first deactivated instance, so the instance is resorted
      // when its state changes; otherwise active ones behind it could go undrawn.
      Layer_ResortInstance(room, i);
    }
    i = next;
  }
  ActivationSet_Clear();
}

// Persistent instances of the active list get their clean-up event but are neither marked nor
// removed here; inactive ones are not visited.
void Room_CleanUpPersistent() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  for (CInstance* i = room->activeInstances; i != nullptr;) {
    CInstance* next = i->i_nextInRoom;
    if ((i->i_flags & INSTANCE_PERSISTENT) != 0) RunInstanceEvent(i, i, EVENT_CLEAN_UP, 0);
    i = next;
  }
}

// Each line gives the address, depth and object name. The cap of 1000 lines also ends the dump
// should the links form a loop.
void Room_DumpActiveList(CRoom* room) {
  if (room == nullptr) return;
  ErrorConsole->Output("Dump active list\n");
  int32_t lines = 0;
  for (CInstance* i = room->activeInstances; i != nullptr && lines < 1000; i = i->i_nextInRoom, ++lines)
    ErrorConsole->Output("0x%p\t%f\t%s\n", static_cast<void*>(i), static_cast<double>(i->i_depth),
                         Object_GetName(i->i_objindex));
}
