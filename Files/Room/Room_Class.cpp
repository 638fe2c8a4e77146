/*
 * Builds, copies and tears down rooms, and adds, duplicates or replaces them in the room table at
 * run time. Two flags steer the memory: ownsCreationData says the room has a run-time record of
 * its own, ownsCreationList that it must free its creation list. Assign reads the first to choose
 * between sharing the source's record and building a new one, so it has to be set before that
 * call. New rooms pass through Clear, which makes the views and then calls Reset for the defaults;
 * FreeContents undoes this and leaves an empty room behind.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "Files/Code/RefString.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerCopy.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Platform/MemoryManager.h"

namespace {

// A room made at run time has no package record: this one stands in, laid
// out like the start of a package record, with its two list slots at 92 and 100.
constexpr uint32_t kRuntimeRecordBytes = 108;
// The first three are field offsets, the last two the places the fields point to: the word at 0x30
// holds 92 and the word at 0x34 holds 100. With 8-byte pointers the slots fill 92 to 99 and 100 to
// 107, which ends the record at its 108 bytes.
constexpr uint32_t kRuntimeSpeed = 0x10;
constexpr uint32_t kRuntimeInstanceField = 0x30;
constexpr uint32_t kRuntimeTileField = 0x34;
constexpr uint32_t kRuntimeInstanceSlot = 92;
constexpr uint32_t kRuntimeTileSlot = 100;

// Copied bytewise because slot 92 is not a multiple of 8, so a pointer there may not be accessed
// directly.
void StorePointer(uint8_t* at, const void* p) { std::memcpy(at, &p, sizeof p); }
void* LoadPointer(const uint8_t* at) {
  void* p;
  std::memcpy(&p, at, sizeof p);
  return p;
}

// The record with an empty instance list and an empty tile list.
uint8_t* NewRuntimeRecord(int32_t speed, InstanceCreationList* instances, void* tiles) {
  auto* record = static_cast<uint8_t*>(MemoryManager::Alloc(kRuntimeRecordBytes, __FILE__, __LINE__, true));
  if (record == nullptr) return nullptr;
  const uint32_t words[][2] = {{kRuntimeSpeed, static_cast<uint32_t>(speed)},
                               {kRuntimeInstanceField, kRuntimeInstanceSlot},
                               {kRuntimeTileField, kRuntimeTileSlot}};
  for (const auto& w : words) std::memcpy(record + w[0], &w[1], 4);
  StorePointer(record + kRuntimeInstanceSlot, instances);
  StorePointer(record + kRuntimeTileSlot, tiles);
  return record;
}

// Frees the tile list and the record but not the instance list. That one is also the room's
// creationList, which FreeCreationList releases, so the callers run it first.
void FreeRuntimeRecord(uint8_t* record) {
  MemoryManager::Free(LoadPointer(record + kRuntimeTileSlot));
  MemoryManager::Free(record);
}

// Leaves surfaceId as it is and drops the camera id without touching the camera itself.
void ResetView(RoomView* v) {
  v->visible = 0;
  v->viewX = v->viewY = 0;
  v->viewWidth = 640.0f;
  v->viewHeight = 480.0f;
  v->portX = v->portY = 0;
  v->portWidth = 640;
  v->portHeight = 480;
  v->angle = 0;
  v->hborder = v->vborder = 32;
  v->hspeed = v->vspeed = -1;
  v->followObject = -1;
  v->cameraId = -1;
}

// Capacity doubles from 1 to 2, 4, 8 and so on. The new block is stored only after the check, so a
// failed growth returns false with the old items still in place.
bool AppendId(IdArray* a, int32_t id) {
  if (a->count == a->capacity) {
    const int32_t grown = a->capacity == 0 ? 1 : a->capacity * 2;
    void* mem =
        MemoryManager::Realloc(a->items, sizeof(int32_t) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
    if (mem == nullptr) return false;
    a->items = static_cast<int32_t*>(mem);
    a->capacity = grown;
  }
  a->items[a->count++] = id;
  return true;
}

void FreeIds(IdArray* a) {
  MemoryManager::Free(a->items);
  *a = IdArray{};
}

char* Copy(const char* text) { return text != nullptr ? DuplicateString(text) : nullptr; }

// The id is cleared first, so a view whose camera cannot be cloned ends with none rather than
// sharing the source's.
void CopyCamera(RoomView* to, const RoomView* from) {
  to->cameraId = -1;
  if (const CCamera* camera = Camera_Clone(from->cameraId)) to->cameraId = camera->id;
}

// A copy of a live instance, kept out of its object's lists until the room starts.
CInstance* CopyInstance(const CInstance* source, bool addToObject) {
  CInstance* copy = CInstance::Create(0, ObjectTypeTable.internalIndex, false, 0.0f, 0.0f);
  if (copy == nullptr) return nullptr;
  copy->Assign(source, addToObject);
  GC_AddRoot(copy);
  return copy;
}

CRoom* NewRoom() {
  auto* room = new CRoom();
  if (room != nullptr) room->Clear();
  return room;
}

// The caller owns the returned string. Index 12 gives "__newroom12".
char* NewRoomName(int32_t i) {
  char name[128];
  snprintf(name, sizeof name, "__newroom%d", i);
  return DuplicateString(name);
}

}  // namespace

// Header, n record pointers and n records share one block, so a single free releases them
// together. The pointers are not set here: Assign aims them at the records behind them.
InstanceCreationList* CreationList_New(int64_t n) {
  const uint64_t bytes = sizeof(InstanceCreationList) +
                         static_cast<uint64_t>(n) * (sizeof(InstanceCreationRecord*) + sizeof(InstanceCreationRecord));
  auto* list = static_cast<InstanceCreationList*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
  if (list != nullptr) list->count = n;
  return list;
}

// Meant for a newly constructed room, since the view pointers are overwritten without deleting
// what they held. The views must exist before Reset, which skips missing ones.
void CRoom::Clear() {
  self = this;
  caption = nullptr;
  speed = width = height = 0;
  persistent = viewsEnabled = 0;
  clearViewBackgrounds = clearDisplayBuffer = 1;
  for (RoomView*& v : views) {
    v = new RoomView();
    if (v == nullptr) return;
  }
  Reset();
}

// Forgets the creation list, record, caption and creation code without freeing them, so whoever
// owns them must release them beforehand, as FreeContents does.
void CRoom::Reset() {
  creationList = nullptr;
  ownsCreationList = false;
  creationData = nullptr;
  caption = nullptr;
  speed = 30;
  width = 640;
  height = 480;
  persistent = viewsEnabled = clearViewBackgrounds = clearDisplayBuffer = 0;
  creationCodeText = nullptr;
  physicsWorldEnabled = 0;
  for (RoomView* v : views)
    if (v != nullptr) ResetView(v);
  Room_ClearActiveInstances(this);
  Room_ClearInactiveInstances(this);
  FreeIds(&pendingCreateIds);
  Room_ClearLayers(this);
  // Only the count is cleared; the storage stays for reuse until FreeContents frees it.
  sequenceElementIds.count = 0;
  // The collision trees are made afresh from the current room when it starts.
  CollisionTreeMode = 0;
}

// The first block takes sizeHint entries, or 256 when the hint is below 1, and later growth adds
// 256: a hint of 10 gives 10, then 266. If memory runs out the id is not added and the earlier
// ones stay.
void CRoom::AddPendingCreateId(int32_t id, int32_t sizeHint) {
  IdArray& a = pendingCreateIds;
  if (a.items == nullptr) {
    const int32_t capacity = sizeHint < 1 ? 256 : sizeHint;
    a.items = static_cast<int32_t*>(
        MemoryManager::Alloc(sizeof(int32_t) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
    if (a.items == nullptr) return;
    a.capacity = capacity;
    a.count = 0;
  } else if (a.count == a.capacity) {
    const int32_t grown = a.capacity + 256;
    void* mem =
        MemoryManager::Realloc(a.items, sizeof(int32_t) * static_cast<uint64_t>(grown), __FILE__, __LINE__, true);
    if (mem == nullptr) return;
    a.items = static_cast<int32_t*>(mem);
    a.capacity = grown;
  }
  a.items[a.count++] = id;
}

// Copying a room onto itself must stop here, because the strings are freed before the source's are
// duplicated.
void CRoom::Assign(CRoom* s, bool create) {
  if (s == nullptr || s == this) return;
  MemoryManager::Free(caption);
  caption = Copy(s->caption);
  width = s->width;
  height = s->height;
  speed = s->speed;
  persistent = s->persistent;
  MemoryManager::Free(creationCodeText);
  creationCodeText = Copy(s->creationCodeText);
  creationCode = s->creationCode;
  physicsWorldEnabled = s->physicsWorldEnabled;
  gravityX = s->gravityX;
  gravityY = s->gravityY;
  pixelsToMetres = s->pixelsToMetres;
  // A world of the same settings and gravity, before any instance needs it.
  delete static_cast<CPhysicsWorld*>(physicsWorld);
  physicsWorld =
      s->physicsWorld != nullptr ? new CPhysicsWorld(*static_cast<CPhysicsWorld*>(s->physicsWorld)) : nullptr;
  viewsEnabled = s->viewsEnabled;
  clearViewBackgrounds = s->clearViewBackgrounds;
  clearDisplayBuffer = s->clearDisplayBuffer;
  for (int32_t k = 0; k < kRoomViewCount; ++k) {
    if (views[k] == nullptr || s->views[k] == nullptr) continue;
    // The whole-struct copy below would overwrite this view's surface id, so it is saved and put
    // back. The camera id it brings along is then replaced by a clone's.
    const int32_t surface = views[k]->surfaceId;
    *views[k] = *s->views[k];
    views[k]->surfaceId = surface;
    CopyCamera(views[k], s->views[k]);
  }
  Room_CopyLayers(this, s);
  // Without a record of its own the room borrows the source's pointers. FreeCreationList has to
  // come first: it clears the pointer and the ownership flag, so the borrowed list is not freed by
  // this room.
  if (!ownsCreationData) {
    FreeCreationList();
    creationData = s->creationData;
    creationDataBase = s->creationDataBase;
    creationList = s->creationList;
  } else {
    uint32_t sourceSpeed = 30;
    uint32_t instanceField = 0;
    if (s->creationData != nullptr) {
      std::memcpy(&sourceSpeed, s->creationData + kRuntimeSpeed, 4);
      std::memcpy(&instanceField, s->creationData + kRuntimeInstanceField, 4);
    }
    const int64_t n = instanceField != 0 && s->creationList != nullptr ? s->creationList->count : 0;
    InstanceCreationList* list = CreationList_New(n);
    if (list != nullptr) {
      // The records begin right after the n pointers: with n = 2, Records()[0] and Records()[1]
      // are pointers and the first record starts where Records()[2] would be. A null source entry
      // copies nothing, but its pointer is still set.
      auto* records = reinterpret_cast<InstanceCreationRecord*>(list->Records() + n);
      for (int64_t k = 0; k < n; ++k) {
        if (const InstanceCreationRecord* from = s->creationList->Records()[k]) records[k] = *from;
        list->Records()[k] = &records[k];
      }
    }
    FreeCreationList();
    if (creationData != nullptr) FreeRuntimeRecord(creationData);
    // The speed comes from the source's record, not from its speed field, and is 30 if there is no
    // record. The tile list is not carried over.
    creationData = NewRuntimeRecord(static_cast<int32_t>(sourceSpeed), list, nullptr);
    creationDataBase = creationData;
    creationList = list;
    ownsCreationList = list != nullptr;
  }
  CRoom* first = Room_First();
  const bool firstShares = first != nullptr && first->creationData == s->creationData;
  // Pending ids pass on only while FirstRoomFlag is clear and the first room uses the source's
  // record. The source's count serves as the size hint, so 300 ids fit one first block instead of
  // needing 256 and then 512.
  if (s->pendingCreateIds.items != nullptr && !FirstRoomFlag && firstShares)
    for (int32_t k = 0; k < s->pendingCreateIds.count; ++k)
      AddPendingCreateId(s->pendingCreateIds.items[k], s->pendingCreateIds.count);
  if (create && s->creationData != nullptr && s->creationList != nullptr && s->creationList->count > 0)
    Room_CreateInstancesFromData(this, s);
  // Set after the two steps above, since the pending ids are copied only while the flag is clear.
  if (first != nullptr && first->creationData == creationData) FirstRoomFlag = true;
  for (CInstance* i = s->activeInstances; i != nullptr; i = i->i_nextInRoom) {
    CInstance* copy = CopyInstance(i, true);
    if (copy == nullptr) continue;
    Room_AppendActive(this, copy);
    InstanceIdMap_Add(copy);
  }
  // Unlike the active copies, these are made with addToObject false and carry the flag that says
  // which room list holds them.
  for (CInstance* i = s->inactiveInstances; i != nullptr; i = i->i_nextInRoom) {
    CInstance* copy = CopyInstance(i, false);
    if (copy == nullptr) continue;
    Room_AppendInactive(this, copy);
    copy->i_flags |= INSTANCE_IN_INACTIVE_LIST;
    InstanceIdMap_Add(copy);
  }
}

// The room becomes the current one for the duration, so that CleanUp code and the release of the
// physics world see it rather than the room that was current. The previous one is put back at the
// end.
void CRoom::FreeContents() {
  CRoom* previous = g_CurrentRoom;
  g_CurrentRoom = this;
  // CleanUp for the instances that leave with the room.
  auto cleanUp = [](CInstance* first, uint32_t skip) {
    for (CInstance* i = first; i != nullptr;) {
      // Read before the event runs, since its code may change the list.
      CInstance* next = i->i_nextInRoom;
      if ((i->i_flags & skip) == 0) {
        // The mark DestroyInstance tests: if the event destroys its own instance, that call
        // returns at once and CleanUp does not run twice.
        i->i_flags |= 0x80;
        RunInstanceEvent(i, i, EVENT_CLEAN_UP, 0);
      }
      i = next;
    }
  };
  constexpr uint32_t kStays = INSTANCE_DESTROYED | INSTANCE_PERSISTENT | INSTANCE_ON_NON_ROOM_LAYER;
  cleanUp(activeInstances, kStays | INSTANCE_DEACTIVATED);
  cleanUp(inactiveInstances, kStays);
  // Carried instances leave the room's lists before Reset clears those lists.
  for (int32_t k = 0; k < CarriedInstances.count; ++k)
    if (CarriedInstances.items[k] != nullptr) Room_DetachInstance(CarriedInstances.items[k], true);
  FreeCreationList();
  if (ownsCreationData && creationData != nullptr) {
    FreeRuntimeRecord(creationData);
    creationData = nullptr;
  }
  MemoryManager::Free(caption);
  MemoryManager::Free(creationCodeText);
  // The world goes with its bodies while this room is current.
  delete static_cast<CPhysicsWorld*>(physicsWorld);
  physicsWorld = nullptr;
  Reset();
  // Deleted after Reset, which still writes defaults into the views.
  for (RoomView*& v : views) {
    delete v;
    v = nullptr;
  }
  MemoryManager::Free(name);
  FreeIds(&sequenceElementIds);
  FreeIds(&effectLayerIds);
  g_CurrentRoom = previous;
  // The object is rebuilt at the same address and its memory is not released, so the caller still
  // holds a valid, default-constructed room.
  this->~CRoom();
  new (this) CRoom();
}

// An id already present is not added again, so one removal is enough.
void CRoom::AddEffectLayer(int32_t layerId) {
  for (int32_t k = 0; k < effectLayerIds.count; ++k)
    if (effectLayerIds.items[k] == layerId) return;
  AppendId(&effectLayerIds, layerId);
}

void CRoom::RemoveEffectLayer(int32_t layerId) {
  for (int32_t k = 0; k < effectLayerIds.count; ++k) {
    if (effectLayerIds.items[k] != layerId) continue;
    // The last id fills the gap, so order is not kept: removing 4 from 4, 7, 9 leaves 9, 7.
    effectLayerIds.items[k] = effectLayerIds.items[--effectLayerIds.count];
    return;
  }
}

// Duplicates are accepted here, and a removal takes out just the first match.
void CRoom::AddSequenceElementId(int32_t id) { AppendId(&sequenceElementIds, id); }

void CRoom::RemoveSequenceElementId(int32_t id) {
  IdArray& a = sequenceElementIds;
  for (int32_t k = 0; k < a.count; ++k) {
    if (a.items[k] != id) continue;
    a.items[k] = a.items[--a.count];
    return;
  }
}

// The copy is made before the old name is freed, so text may point at the current name. Null
// leaves the room without one.
void CRoom::SetName(const char* text) {
  char* copy = Copy(text);
  MemoryManager::Free(name);
  name = copy;
}

void CRoom::FreeCreationList() {
  if (ownsCreationList) MemoryManager::Free(creationList);
  creationList = nullptr;
  ownsCreationList = false;
}

// The name and the room go in at the same index, which keeps the two tables in step. Returns that
// index, or -1 with nothing inserted when no room could be made.
int32_t Room_Add() {
  const int32_t i = RoomTable.names.count;
  CRoom* room = NewRoom();
  if (room == nullptr) return -1;
  InstanceCreationList* instances = CreationList_New(0);
  auto* tiles = static_cast<uint32_t*>(MemoryManager::Alloc(sizeof(uint32_t), __FILE__, __LINE__, true));
  room->creationData = NewRuntimeRecord(30, instances, tiles);
  room->creationDataBase = room->creationData;
  room->creationList = instances;
  room->ownsCreationList = instances != nullptr;
  // Its run-time record is its own, freed with it.
  room->ownsCreationData = true;
  StringArray_Insert(&RoomTable.names, i, NewRoomName(i));
  RoomList_Insert(&RoomTable.rooms, static_cast<uint64_t>(i), room);
  return i;
}

int32_t Room_Duplicate(int32_t index) {
  CRoom* source = Room_Get(index);
  if (source == nullptr) return -1;
  const int32_t i = Room_Count();
  StringArray_Insert(&RoomTable.names, i, NewRoomName(i));
  CRoom* room = NewRoom();
  if (room == nullptr) return -1;
  RoomList_Insert(&RoomTable.rooms, static_cast<uint64_t>(i), room);
  // Set before Assign so that the duplicate gets its own record and list instead of borrowing the
  // source's. Passing false then skips making instances from the creation data; the source's live
  // instances are still copied.
  room->ownsCreationData = true;
  room->Assign(source, false);
  return i;
}

bool Room_Assign(int32_t destination, int32_t source) {
  CRoom* from = Room_Get(source);
  if (from == nullptr || Room_Get(destination) == nullptr) return false;
  // A room assigned to itself stays as it is (freeing it first would copy
  // from freed memory).
  if (destination == source) return true;
  // Made before the old room is deleted, so a failed allocation leaves the destination as it was.
  CRoom* room = NewRoom();
  if (room == nullptr) return false;
  // The room replaced goes through the list's own deletion.
  RoomTable.rooms.DeleteItem(static_cast<uint64_t>(destination));
  // The new room takes the slot before Assign runs, because Assign consults Room_First, which
  // could otherwise meet the room just deleted.
  RoomTable.rooms.items[destination] = room;
  room->Assign(from, true);
  return true;
}
