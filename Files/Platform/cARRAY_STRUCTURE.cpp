/*
 * Grows, shrinks and empties a pointer array, passing dropped slots to the virtual DeleteItem
 * while their storage still exists.
 */
#include "Files/Platform/cARRAY_STRUCTURE.h"

#include "Platform/MemoryManager.h"

PtrArray::~PtrArray() { Clear(); }

bool PtrArray::DeleteItem(uint64_t index) {
  if (index >= count || items == nullptr) return false;
  items[index] = nullptr;
  return true;
}

void PtrArray::SetLength(uint64_t n) {
  if (n == count) return;
  if (items != nullptr && n < count)
    for (uint64_t i = n; i < count; ++i) DeleteItem(i);
  if (n == 0) {
    MemoryManager::Free(items);
    items = nullptr;
  } else {
    void* grown = MemoryManager::Realloc(items, sizeof(void*) * n, __FILE__, __LINE__, false);
    if (grown == nullptr) return;  // the allocator has reported it; the array stays as it was
    items = static_cast<void**>(grown);
    // Realloc leaves the added slots unset, and the owning DeleteItem would free whatever they
    // held; growing 3 to 5 nulls slots 3 and 4.
    for (uint64_t i = count; i < n; ++i) items[i] = nullptr;
  }
  count = n;
}

void PtrArray::Clear() {
  if (count == 0) return;
  if (items != nullptr)
    for (uint64_t i = 0; i < count; ++i) DeleteItem(i);
  MemoryManager::Free(items);
  items = nullptr;
  count = 0;
}

// Must clear here, while DeleteItem still frees; the base destructor then finds count 0 and
// returns.
OwnedPtrArray::~OwnedPtrArray() { Clear(); }

bool OwnedPtrArray::DeleteItem(uint64_t index) {
  if (index >= count || items == nullptr) return false;
  if (items[index] != nullptr) MemoryManager::Free(items[index]);
  // Nulling keeps a repeated delete from freeing the block twice.
  items[index] = nullptr;
  return true;
}
