// The object table as a whole: made empty before the package is read,
// filled from the "OBJT" chunk, searched by name, emptied of instances for a
// saved game, and freed with the package.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/PackageView.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Type.h"
#include "Platform/MemoryManager.h"

using object_detail::FreeType;
using object_detail::NewType;

// The old table is freed before the record is reset, since the reset drops the pointers
// Object_FreeAll needs. Marked loaded at once, so that a table left half filled by a failed load
// can still be freed.
void Object_Init() {
  Object_FreeAll();
  ObjectTypeTable = ObjectTypeTableRecord{};
  ObjectTypeTable.loaded = true;
}

// The chunk body is a count followed by that many record offsets, and each record begins with the
// offset of its name.
bool Object_LoadChunk(const PackageView& image, uint32_t body, int32_t version) {
  Object_Init();
  ObjectTypeTableRecord& table = ObjectTypeTable;
  const int32_t count = image.I32(body);
  // One more slot for the internal object.
  auto* types = static_cast<CObjectType**>(
      MemoryManager::CheckedAlloc(sizeof(CObjectType*) * (static_cast<uint64_t>(count) + 1), __FILE__, __LINE__, true));
  if (types == nullptr) return false;
  // The table takes the array before it is filled, so types made ahead of a failure stay reachable
  // from the table.
  table.types = types;
  table.count = count;
  for (int32_t i = 0; i < count; ++i) {
    // The offsets start 4 bytes in, behind the count: object 2 has its offset at body + 12. An
    // offset of 0 is skipped but still uses up its index, so later objects keep their numbers.
    const uint32_t record = image.U32(body + 4 + 4 * static_cast<uint32_t>(i));
    if (record == 0) continue;
    CObjectType* type = NewType(i);
    if (type == nullptr) return false;
    types[i] = type;
    if (!type->LoadFromRecord(image, record, version)) return false;
    type->SetName(image.TextAt(image.U32(record)));
  }
  // Linking waits until the whole table is filled, because types refer to one another by index.
  Object_LinkTypes();
  return Object_CreateInternal() >= 0;
}

// Appends one object behind the loaded ones. With 12 objects it gets index 12, a name ending in
// 12, and the count becomes 13. The count rises only after every allocation has succeeded; -1
// reports a failure.
int32_t Object_CreateInternal() {
  ObjectTypeTableRecord& table = ObjectTypeTable;
  const int32_t index = table.count;
  char name[48];
  snprintf(name, sizeof name, "%s%d", kInternalObjectPrefix, index);
  void* grown = MemoryManager::Realloc(table.types, sizeof(CObjectType*) * (static_cast<uint64_t>(index) + 1), __FILE__,
                                       __LINE__, false);
  if (grown == nullptr) return -1;
  table.types = static_cast<CObjectType**>(grown);
  CObjectType* internal = NewType(index);
  if (internal == nullptr) return -1;
  internal->TakeName(object_detail::CopyText(name));
  table.types[index] = internal;
  table.count = index + 1;
  table.internalIndex = index;
  table.loaded = true;
  return index;
}

// The type is detached and its own events released while it is still in the table. The slot then
// becomes null and the count stays, so other objects keep their indices.
bool Object_Delete(int32_t index) {
  CObjectType* type = Object_FindByIndex(index);
  if (type == nullptr) return false;
  object_detail::DetachType(type);
  object_detail::ReleaseOwnEvents(type);
  ObjectTypeTable.types[index] = nullptr;
  FreeType(type);
  return true;
}

void Object_RemoveInternal() { Object_Delete(ObjectTypeTable.internalIndex); }

void Object_FreeAll() {
  ObjectTypeTableRecord& table = ObjectTypeTable;
  if (!table.loaded) return;
  // The internal object goes first, while the table is whole, because Object_Delete looks it up by
  // index.
  Object_RemoveInternal();
  // Heirs share the records and a widened collision event sits under several
  // keys: every record is gathered first and freed once.
  std::vector<CEvent*> records;
  for (int32_t i = 0; i < table.count; ++i) {
    if (const CObjectType* type = table.types[i]) {
      type->m_events.ForEach([&](int64_t, CEvent* event) {
        if (event != nullptr) records.push_back(event);
      });
    }
  }
  // std::unique drops only neighbouring duplicates, so the pointers are sorted first. A record
  // shared by a parent and two heirs is gathered three times and freed once.
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  for (CEvent* event : records) object_detail::FreeEvent(event);
  for (int32_t i = table.count - 1; i >= 0; --i)
    if (table.types[i] != nullptr) FreeType(table.types[i]);
  MemoryManager::Free(table.types);
  table = ObjectTypeTableRecord{};
  Object_FreeEventLists();
}

bool Object_Exists(int32_t index) { return Object_FindByIndex(index) != nullptr; }

// An exact, case-sensitive match, where the lowest index wins if a name occurs twice. The internal
// object can be found here too, unlike in Object_GetIds.
int32_t Object_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < ObjectTypeTable.count; ++i) {
    const CObjectType* type = ObjectTypeTable.types[i];
    if (type != nullptr && type->m_name != nullptr && strcmp(type->m_name, name) == 0) return i;
  }
  return -1;
}

// Appends to ids without clearing it. Deleted slots, unnamed objects and names starting with the
// internal prefix are left out.
void Object_GetIds(std::vector<int32_t>& ids) {
  const size_t prefix = strlen(kInternalObjectPrefix);
  for (int32_t i = 0; i < ObjectTypeTable.count; ++i) {
    const CObjectType* type = ObjectTypeTable.types[i];
    if (type != nullptr && type->m_name != nullptr && strncmp(type->m_name, kInternalObjectPrefix, prefix) != 0)
      ids.push_back(i);
  }
}

// The types themselves stay; only their instance lists are emptied.
void Object_ClearInstanceLists() {
  for (int32_t i = 0; i < ObjectTypeTable.count; ++i)
    if (CObjectType* type = ObjectTypeTable.types[i]) type->ClearInstanceLists();
}
