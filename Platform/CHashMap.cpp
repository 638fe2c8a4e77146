#include "Platform/CHashMap.h"

namespace {

bool PtrVector_Reserve(PtrVector* vector) {
  if (vector->count < vector->capacity) return true;
  const int32_t capacity = vector->capacity > 0 ? vector->capacity * 2 : 1;
  if (capacity <= vector->capacity) return false;
  void* items =
      MemoryManager::Realloc(vector->items, sizeof(void*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, false);
  if (items == nullptr) return false;
  vector->items = static_cast<void**>(items);
  vector->capacity = capacity;
  return true;
}

}  // namespace

int32_t PtrVector_Push(PtrVector* vector, void* pointer) {
  if (!PtrVector_Reserve(vector)) return -1;
  vector->items[vector->count] = pointer;
  return vector->count++;
}

void PtrVector_PushNonNull(PtrVector* vector, void* pointer) {
  if (pointer != nullptr) PtrVector_Push(vector, pointer);
}

void PtrVector_Free(PtrVector* vector) {
  if (vector->items != nullptr) MemoryManager::Free(vector->items);
  vector->items = nullptr;
  vector->capacity = 0;
  vector->count = 0;
}
