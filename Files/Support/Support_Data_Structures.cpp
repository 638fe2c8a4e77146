#include "Files/Support/Support_Data_Structures.h"

#include <cstdarg>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

DsTablesRecord DsTables;
LazyMutex g_DsMapLock;

namespace {

bool IsStringKey(const RValue* v) { return GetRValueKind(v) == VALUE_STRING; }

const char* KeyText(const RValue* v) { return v->pRefString != nullptr ? v->pRefString->Text() : ""; }

double KeyNumber(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v->val;
    case VALUE_INT32:
      return v->v32;
    case VALUE_INT64:
      return static_cast<double>(v->v64);
    default:
      return 0.0;
  }
}

bool KeysEqual(const RValue* a, const RValue* b) {
  const bool aString = IsStringKey(a);
  if (aString != IsStringKey(b)) return false;
  if (aString) return strcmp(KeyText(a), KeyText(b)) == 0;
  return KeyNumber(a) == KeyNumber(b);
}

}  // namespace

CDsMap::CDsMap() {
  InitCrc32Table();
  m_Buckets = static_cast<DsMapEntry**>(MemoryManager::CheckedAlloc(
      sizeof(DsMapEntry*) * static_cast<uint64_t>(m_BucketCount), __FILE__, __LINE__, true));
  if (m_Buckets == nullptr) m_BucketCount = 0;
}

CDsMap::~CDsMap() {
  for (int32_t i = 0; i < m_BucketCount; ++i) {
    DsMapEntry* entry = m_Buckets[i];
    while (entry != nullptr) {
      DsMapEntry* next = entry->next;
      FreeRValue(&entry->key);
      FreeRValue(&entry->value);
      MemoryManager::Free(entry);
      entry = next;
    }
  }
  if (m_Buckets != nullptr) MemoryManager::Free(m_Buckets);
  m_Buckets = nullptr;
  m_Count = 0;
}

uint32_t CDsMap::HashKey(const RValue* key) {
  if (IsStringKey(key)) return Crc32String(KeyText(key));
  double number = KeyNumber(key);
  if (number == 0.0) number = 0.0;  // -0 and 0 are one key
  uint64_t bits;
  memcpy(&bits, &number, sizeof bits);
  return static_cast<uint32_t>(bits ^ (bits >> 32));
}

DsMapEntry* CDsMap::Find(const RValue* key) const {
  if (m_BucketCount == 0) return nullptr;
  DsMapEntry* entry = m_Buckets[HashKey(key) % static_cast<uint32_t>(m_BucketCount)];
  for (; entry != nullptr; entry = entry->next)
    if (KeysEqual(&entry->key, key)) return entry;
  return nullptr;
}

DsMapEntry* CDsMap::FindString(const char* key) const {
  RValue probe;
  CreateRValueString(&probe, key);
  probe.flags = 0;
  DsMapEntry* entry = Find(&probe);
  FreeRValue(&probe);
  return entry;
}

bool CDsMap::Add(const RValue* key, const RValue* value) {
  if (m_BucketCount == 0 || Find(key) != nullptr) return false;
  auto* entry = static_cast<DsMapEntry*>(MemoryManager::CheckedAlloc(sizeof(DsMapEntry), __FILE__, __LINE__, true));
  if (entry == nullptr) return false;
  AssignRValue(&entry->key, key);
  AssignRValue(&entry->value, value);
  DsMapEntry*& bucket = m_Buckets[HashKey(key) % static_cast<uint32_t>(m_BucketCount)];
  entry->next = bucket;
  bucket = entry;
  m_Count += 1;
  return true;
}

int32_t DsMap_ReserveIndex() {
  MutexScope<LazyMutex> lock(g_DsMapLock);
  for (int32_t i = 0; i < DsTables.mapCount; ++i)
    if (DsTables.maps[i] == nullptr) return i;
  const int32_t oldCount = DsTables.mapCount;
  const int32_t newCount = oldCount == 0 ? 32 : oldCount * 2;
  void* grown = MemoryManager::Realloc(DsTables.maps, sizeof(CDsMap*) * static_cast<uint64_t>(newCount), __FILE__,
                                       __LINE__, true);
  if (grown == nullptr) return -1;
  DsTables.maps = static_cast<CDsMap**>(grown);
  memset(&DsTables.maps[oldCount], 0, sizeof(CDsMap*) * static_cast<size_t>(newCount - oldCount));
  DsTables.mapCount = newCount;
  return oldCount;
}

CDsMap* DsMap_Get(int32_t index) {
  MutexScope<LazyMutex> lock(g_DsMapLock);
  if (index < 0 || index >= DsTables.mapCount) return nullptr;
  return DsTables.maps[index];
}

int32_t CreateDsMap(int32_t count, ...) {
  auto* map = new CDsMap();
  va_list args;
  va_start(args, count);
  for (int32_t i = 0; i < count; ++i) {
    const char* key = va_arg(args, const char*);
    const double number = va_arg(args, double);
    const char* text = va_arg(args, const char*);
    RValue k;
    RValue v;
    k.flags = v.flags = 0;
    CreateRValueString(&k, key != nullptr ? key : "");
    if (text != nullptr) {
      CreateRValueString(&v, text);
    } else {
      v.kind = VALUE_REAL;
      v.val = number;
    }
    map->Add(&k, &v);
    FreeRValue(&k);
    FreeRValue(&v);
  }
  va_end(args);
  MutexScope<LazyMutex> lock(g_DsMapLock);
  const int32_t index = DsMap_ReserveIndex();
  if (index < 0) {
    delete map;
    return -1;
  }
  DsTables.maps[index] = map;
  return index;
}

bool DestroyDsMap(int32_t index) {
  CDsMap* map = nullptr;
  {
    MutexScope<LazyMutex> lock(g_DsMapLock);
    if (index >= 0 && index < DsTables.mapCount) {
      map = DsTables.maps[index];
      DsTables.maps[index] = nullptr;
    }
  }
  if (map == nullptr) {
    ErrorConsole->Output("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", index);
    return false;
  }
  delete map;
  return true;
}

void DataStructures_FreeAll() {
  MutexScope<LazyMutex> lock(g_DsMapLock);
  for (int32_t i = 0; i < DsTables.mapCount; ++i) {
    delete DsTables.maps[i];
    DsTables.maps[i] = nullptr;
  }
  if (DsTables.maps != nullptr) MemoryManager::Free(DsTables.maps);
  DsTables.maps = nullptr;
  DsTables.mapCount = 0;
  DsLists_FreeListTable();
}
