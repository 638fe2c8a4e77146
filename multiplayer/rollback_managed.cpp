/*
 * Saves the managed instances of a frame, brings the room back to a saved set, and warns about
 * references that a saved state cannot hold. Saving yields a list of ids and a buffer of records
 * in the same order, and restoring depends on that match. A restore destroys what the list lacks,
 * reuses what is still there, creates the rest, and resolves references between instances at the
 * end. Records can also be read into detached instances that belong to no room. The guard counter
 * tells when managed objects may not change.
 */
#include "multiplayer/rollback_managed.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_State.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/rollback_deserialize.h"
#include "multiplayer/rollback_instance.h"
#include "multiplayer/rollback_serialize.h"

namespace {

constexpr uint32_t kNotLive = INSTANCE_DESTROYED | INSTANCE_EXCLUDED;

// Gathers the instances first, so that callers can destroy or create some while looping without
// disturbing the iterator.
std::vector<CInstance*> AllInstances() {
  std::vector<CInstance*> out;
  WithIterator it;
  WithIterator_Init(&it, -3, nullptr, nullptr, 0);
  for (CInstance* i; (i = WithIterator_Next(&it)) != nullptr; WithIterator_Skip(&it))
    if (i->m_kind == OBJECT_KIND_INSTANCE) out.push_back(i);
  return out;
}

// Looks at the object type's flag, while IsLiveManagedInstance looks at the instance's own.
bool IsManagedObject(const CInstance* instance) {
  const CObjectType* type = instance->i_objectType;
  return type != nullptr && (type->m_flags & OBJECT_TYPE_MANAGED) != 0;
}

// Gone at once, without its destroy event and without the deferral.
void DestroyWithoutEvent(CInstance* instance) {
  if (ManagedObjectGuard > 0 && IsManagedObject(instance))
    QVError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
  // Already destroyed or deactivated instances are left alone, which also keeps the clean-up event
  // and the count from happening twice.
  if ((instance->i_flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0) return;
  RunInstanceEvent(instance, instance, EVENT_CLEAN_UP, 0);
  // Only marks the instance and reports both lists as changed; its memory is not released here.
  instance->i_flags |= INSTANCE_DESTROYED;
  g_DeletedInstanceCount += 1;
  InstanceListsChanged.active = true;
  InstanceListsChanged.inactive = true;
}

// Ids follow a 4-byte count, so the id at index 2 starts at byte 12. The bytes are copied out
// because the list has no guaranteed alignment.
int32_t ReadId(const uint8_t* list, int32_t k) {
  int32_t id;
  memcpy(&id, list + 4 + 4 * static_cast<size_t>(k), 4);
  return id;
}

// A 12-byte list has room for two ids: a stored count of 5 is cut to 2 and a negative one becomes
// 0. A null list or one under 4 bytes counts as empty.
int32_t ListCount(const uint8_t* list, int32_t length) {
  if (list == nullptr || length < 4) return 0;
  int32_t n;
  memcpy(&n, list, 4);
  // The list's own count, never past its length.
  const int32_t most = (length - 4) / 4;
  return n < 0 ? 0 : (n > most ? most : n);
}

struct ReferenceCheck {
  // Arrays and structs already walked. Values may contain themselves, and without this set the
  // recursion would not end.
  std::unordered_set<const void*> visited;
  std::unordered_set<int32_t> knownIds;
};

void ReferenceCheck_Value(ReferenceCheck* c, const CInstance* owner, int32_t id, const RValue* value);

void ReferenceCheck_Members(ReferenceCheck* c, const CInstance* owner, const QVObjectBase* object) {
  if (object->m_members == nullptr) return;
  object->m_members->ForEach([&](int32_t member, RValue* v) {
    if (v != nullptr && GetRValueKind(v) != VALUE_UNSET) ReferenceCheck_Value(c, owner, member, v);
  });
}

void ReferenceCheck_Array(ReferenceCheck* c, const CInstance* owner, int32_t id, const ScriptArray* array) {
  for (int32_t i = 0; i < array->length; ++i) ReferenceCheck_Value(c, owner, id, &array->items[i]);
}

void ReferenceCheck_Value(ReferenceCheck* c, const CInstance* owner, int32_t id, const RValue* value) {
  switch (GetRValueKind(value)) {
    case VALUE_REF:
      if (c->knownIds.count(value->v32) == 0)
        ErrorConsole->Output(
            "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by creating "
            "the object in a different room. This reference will be replaced with 'undefined' in Rollback state.\n",
            Variable_GetName(id));
      return;
    case VALUE_ARRAY: {
      const ScriptArray* array = value->pArray;
      // Arrays are recognized by their holder and not by the address of the ScriptArray.
      if (array == nullptr || !c->visited.insert(array->holder).second) return;
      ReferenceCheck_Array(c, owner, id, array);
      return;
    }
    case VALUE_OBJECT: {
      const QVObjectBase* object = value->pObj;
      // Other instances are not entered through a variable; the walk stays with the owner's own
      // arrays and structs.
      if (object == nullptr || object->m_kind == OBJECT_KIND_INSTANCE || object == owner) return;
      if (!c->visited.insert(object).second) return;
      ReferenceCheck_Members(c, owner, object);
      return;
    }
    default: return;
  }
}

}  // namespace

// Raises nest, and each needs one Lower. The message is that of the latest raise, and lowering
// does not bring the earlier one back.
void ManagedObjectGuard_Raise(const char* message) {
  ManagedObjectGuard_SetMessage(message);
  ManagedObjectGuard += 1;
}

void ManagedObjectGuard_Lower() {
  // Stops at 0, so an unmatched call cannot make the counter negative and cancel a later raise.
  if (ManagedObjectGuard > 0) ManagedObjectGuard -= 1;
}

bool IsLiveManagedInstance(const CInstance* instance) {
  return (instance->i_flags & INSTANCE_MANAGED) != 0 && (instance->i_flags & kNotLive) == 0;
}

std::vector<CInstance*> CollectLiveManagedInstances() {
  std::vector<CInstance*> out;
  for (CInstance* i : AllInstances())
    if (IsLiveManagedInstance(i)) out.push_back(i);
  return out;
}

// The id list is the count followed by the ids, so three instances take 16 bytes. It is handed out
// before the records are written and is therefore set even when the result is false. If its
// allocation fails, the list is null with length 0 while the records are still written.
bool WriteManagedInstances(IBuffer* buffer, uint8_t** idList, int32_t* idListLength, int32_t* count) {
  const std::vector<CInstance*> saved = CollectLiveManagedInstances();
  const auto n = static_cast<int32_t>(saved.size());
  const int32_t length = 4 + 4 * n;
  auto* list = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(length), __FILE__, __LINE__, false));
  if (list != nullptr) {
    memcpy(list, &n, 4);
    for (int32_t k = 0; k < n; ++k) memcpy(list + 4 + 4 * static_cast<size_t>(k), &saved[k]->i_id, 4);
  }
  *idList = list;
  *idListLength = list != nullptr ? length : 0;
  *count = n;
  RollbackSerializer serializer;
  // Filled for all instances before the first is written, so that a reference to one later in the
  // buffer already has its index.
  for (int32_t k = 0; k < n; ++k) serializer.instanceMap.emplace(saved[k]->i_id, k);
  RollbackWrite_S32(buffer, n);
  for (CInstance* i : saved)
    if (!SerializeInstance(&serializer, buffer, i)) return false;
  return true;
}

// Does nothing without a current room, for a layer of -1, for a layer the room lacks, or when the
// right layer already holds the instance.
void PlaceInstanceOnItsLayer(CInstance* instance) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr || instance->i_layer == -1) return;
  CLayer* wanted = Layer_FindById(room, instance->i_layer);
  if (wanted == nullptr) return;
  auto* element =
      LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&room->layerContainers.instanceMap, instance->i_id));
  // The layer that really holds the element, or -1 if none does; i_layer may name a different one.
  const int32_t holding = element != nullptr && element->m_layer != nullptr ? element->m_layer->m_id : -1;
  if (holding == wanted->m_id) return;
  // The move starts from the layer that holds it now.
  instance->i_layer = holding;
  if (element != nullptr) Layer_MoveElement(room, element, wanted);
  else Layer_AddInstance(room, wanted, instance, 0);
}

CInstance* CreateInstanceForState(IBuffer* buffer, RollbackDeserializer* d) {
  // Starts out as the internal object type, and the record then supplies the real one, because the
  // instance is read as new.
  CInstance* instance = Room_CreateInstance(ObjectTypeTable.internalIndex, 0.0f, 0.0f);
  if (instance == nullptr) return nullptr;
  DeserializeInstance(d, buffer, instance, true);
  return instance;
}

// With ids 5 and 7 listed and managed instances 5 and 9 in the room, 9 is destroyed, 5 is read in
// place and 7 is created from its record.
bool RestoreManagedInstances(IBuffer* buffer, const uint8_t* idList, int32_t idListLength) {
  const int32_t listed = ListCount(idList, idListLength);
  std::unordered_set<int32_t> ids;
  for (int32_t k = 0; k < listed; ++k) ids.insert(ReadId(idList, k));
  const int64_t frame = RollbackFrameCopies::Current();
  std::unordered_map<int32_t, CInstance*> reuse;
  for (CInstance* i : AllInstances()) {
    if ((i->i_flags & INSTANCE_MANAGED) == 0) continue;
    if (ids.count(i->i_id) != 0) {
      reuse.emplace(i->i_id, i);
      continue;
    }
    // Already gone at the loaded frame: its removal is decided.
    if ((i->i_flags & INSTANCE_EXCLUDED) != 0 && i->i_deferredDestroyFrame <= frame) continue;
    DestroyWithoutEvent(i);
  }
  // The set above has lost the order, but the records follow the list, so the ids are kept in
  // sequence as well.
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(listed));
  for (int32_t k = 0; k < listed; ++k) order.push_back(ReadId(idList, k));
  RollbackDeserializer d(order.data(), listed);
  // Read even when the id list governs the loop, since it precedes the first record in the buffer.
  const int32_t count = RollbackRead_S32(&d, buffer);
  bool ok = true;
  // Without a list no instance can be matched, so the buffer's own count decides and all are
  // created anew.
  if (idList == nullptr) {
    for (int32_t k = 0; k < count && ok && !d.fault; ++k) ok = CreateInstanceForState(buffer, &d) != nullptr;
  } else {
    for (int32_t id : order) {
      auto kept = reuse.find(id);
      if (kept == reuse.end()) {
        ok = CreateInstanceForState(buffer, &d) != nullptr;
      } else {
        DeserializeInstance(&d, buffer, kept->second, false);
        PlaceInstanceOnItsLayer(kept->second);
      }
      // Records carry no length, so after a failure the start of the next one is unknown and
      // reading must stop.
      if (!ok || d.fault) break;
    }
  }
  ok = ok && !d.fault;
  // A record may refer to an instance created after it, so references can be settled only once all
  // are there.
  if (ok) ResolvePendingInstanceRefs(&d);
  return ok;
}

// Created with id 0 and kept out of the object lists, so the room does not run them. A fault or a
// failed creation ends the loop early, and the result is still true with the instances read so
// far. Pass the vector to FreeDetachedInstances when done.
bool ReadDetachedInstances(IBuffer* buffer, std::vector<CInstance*>* out) {
  RollbackDeserializer d;
  const int32_t count = RollbackRead_S32(&d, buffer);
  for (int32_t k = 0; k < count && !d.fault; ++k) {
    CInstance* instance = CInstance::Create(0, ObjectTypeTable.internalIndex, false, 0.0f, 0.0f);
    if (instance == nullptr) break;
    DeserializeInstance(&d, buffer, instance, true, false);
    out->push_back(instance);
  }
  return true;
}

void FreeDetachedInstances(std::vector<CInstance*>* instances) {
  for (CInstance* i : *instances) delete i;
  instances->clear();
}

// Only warns and changes nothing. The ids of all live managed instances count as known, but only
// persistent ones are searched, as they carry their variables from room to room. The visited set
// is shared, so a struct held by two instances is reported once.
void CheckInstanceReferences() {
  const std::vector<CInstance*> live = CollectLiveManagedInstances();
  ReferenceCheck c;
  for (const CInstance* i : live) c.knownIds.insert(i->i_id);
  for (const CInstance* i : live) {
    if ((i->i_flags & INSTANCE_PERSISTENT) == 0) continue;
    ReferenceCheck_Members(&c, i, i);
  }
}
