// The global object table: every collected object has an index in it, which
// the collector's mark bitmap and sweep are keyed by.
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Host/Thread/Thread.h"
#include "Platform/MemoryManager.h"

GCObjectTable g_GCObjectTable;

namespace {

constexpr int32_t kInitialCapacity = 128;

// Grows the object array, the range stack and the used bits together. Each new pointer is stored
// at once, because a successful Realloc ends the old block. t.capacity is left to the caller, so
// after a failure halfway the table still works at its old size and a later try clears the same
// tail again.
bool ResizeTable(int32_t capacity) {
  GCObjectTable& t = g_GCObjectTable;
  void* objects =
      MemoryManager::Realloc(t.objects, sizeof(QVObjectBase*) * uint64_t(capacity), __FILE__, __LINE__, false);
  if (objects == nullptr) return false;
  t.objects = static_cast<QVObjectBase**>(objects);
  for (int32_t i = t.capacity; i < capacity; ++i) t.objects[i] = nullptr;
  const int32_t rangeCapacity = capacity * 2;
  if (rangeCapacity > t.rangeCapacity) {
    void* ranges =
        MemoryManager::Realloc(t.ranges, sizeof(int32_t) * uint64_t(rangeCapacity), __FILE__, __LINE__, false);
    if (ranges == nullptr) return false;
    t.ranges = static_cast<int32_t*>(ranges);
    t.rangeCapacity = rangeCapacity;
  }
  // One bit per index, rounded up to whole words: 128 indexes need 4 words, 193 need 7. Only the
  // added words are cleared, since the earlier ones hold live bits.
  const int32_t words = (capacity + 31) / 32;
  if (words > t.usedWords) {
    void* bits = MemoryManager::Realloc(t.usedBits, sizeof(uint32_t) * uint64_t(words), __FILE__, __LINE__, false);
    if (bits == nullptr) return false;
    t.usedBits = static_cast<uint32_t*>(bits);
    memset(t.usedBits + t.usedWords, 0, sizeof(uint32_t) * size_t(words - t.usedWords));
    t.usedWords = words;
  }
  return true;
}

void PushRange(int32_t first, int32_t last) {
  GCObjectTable& t = g_GCObjectTable;
  // Stale ranges can pile up between compactions; the stack grows rather
  // than writing past its end.
  if (t.rangeDepth + 2 > t.rangeCapacity) {
    const int32_t grown = t.rangeCapacity < 2 ? 2 : t.rangeCapacity * 2;
    void* ranges = MemoryManager::Realloc(t.ranges, sizeof(int32_t) * uint64_t(grown), __FILE__, __LINE__, false);
    if (ranges == nullptr) return;
    t.ranges = static_cast<int32_t*>(ranges);
    t.rangeCapacity = grown;
  }
  t.ranges[t.rangeDepth] = first;
  t.ranges[t.rangeDepth + 1] = last;
  t.rangeDepth += 2;
}

bool GrowTable() {
  GCObjectTable& t = g_GCObjectTable;
  const int32_t oldCapacity = t.capacity;
  // Grows by about half: 0 gives 128, then (129 * 3) / 2 = 193, then 291. The new indexes, such as
  // 128 to 192, go on the stack as one range.
  const int32_t capacity = oldCapacity == 0 ? kInitialCapacity : ((oldCapacity + 1) * 3) / 2;
  if (capacity <= oldCapacity || !ResizeTable(capacity)) return false;
  t.capacity = capacity;
  PushRange(oldCapacity, capacity - 1);
  return true;
}

}  // namespace

void CheckMainThread(const char* what) {
  if (!host::IsMainThread())
    ErrorConsole->Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n", what);
}

// Gives obj a free index and returns it, or -1 when the table is full and can't grow.
int32_t GC_RegisterObject(QVObjectBase* obj) {
  CheckMainThread(
      "You are allocating a struct/array on a thread - this can also be caused by putting an object\array into a "
      "data structure (i.e. a ds_map) on a thread");
  GCObjectTable& t = g_GCObjectTable;
  if (t.used >= t.capacity && !GrowTable()) return -1;
  int32_t chosen = -1;
  // Takes indexes from the range on top of the stack and drops the range once first passes last. A
  // range may be stale, as the scan below fills indexes without touching the ranges, so an index
  // counts only if its entry is still null.
  while (chosen < 0 && t.rangeDepth >= 2) {
    int32_t& first = t.ranges[t.rangeDepth - 2];
    const int32_t last = t.ranges[t.rangeDepth - 1];
    if (first >= 0 && first < t.capacity && t.objects[first] == nullptr) chosen = first;
    first += 1;
    if (first > last) t.rangeDepth -= 2;
  }
  if (chosen < 0) {
    // With the ranges used up, every index is tried once, from the hint round to the start.
    const int32_t start = t.hint >= 0 && t.hint < t.capacity ? t.hint : 0;
    for (int32_t n = 0; n < t.capacity; ++n) {
      const int32_t i = (start + n) % t.capacity;
      if (t.objects[i] == nullptr) {
        chosen = i;
        break;
      }
    }
    if (chosen < 0) return -1;
  }
  t.objects[chosen] = obj;
  t.hint = chosen;
  // Index 37 is bit 5 of word 1.
  t.usedBits[chosen >> 5] |= 1u << (chosen & 31);
  t.used += 1;
  return chosen;
}

void GC_ReleaseObjectSlot(QVObjectBase* obj) {
  GCObjectTable& t = g_GCObjectTable;
  const int32_t slot = obj->m_slot;
  // A slot that no longer holds this object was given back already.
  if (slot < 0 || slot >= t.capacity || t.objects[slot] != obj) return;
  t.objects[slot] = nullptr;
  // A range of one index; being on top of the stack, it is the first one tried by the next
  // registration.
  PushRange(slot, slot);
  if (slot < t.hint) t.hint = slot;
  t.usedBits[slot >> 5] &= ~(1u << (slot & 31));
  t.used -= 1;
  // Every way out of the table passes here: a shared prototype's cache must
  // not outlive it (the game-change collection frees the rooted ones).
  if (obj->m_kind == OBJECT_KIND_NATIVE_PROTOTYPE) QVObjectBase::ForgetNativePrototype(obj);
}
