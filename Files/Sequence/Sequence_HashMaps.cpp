/*
 * Copies, frees, hashes and compares evaluation paths, each a count with a heap array that needs
 * one owner.
 */
#include "Files/Sequence/Sequence_HashMaps.h"

#include <cstring>

#include "Platform/MemoryManager.h"

bool EvalPath_Copy(EvalPath* to, const EvalPath& from) {
  // The target's old array is overwritten, not freed, so it must hold none; EvalPath_Assign frees
  // it first.
  to->count = 0;
  to->entries = nullptr;
  if (from.count <= 0 || from.entries == nullptr) return true;
  const uint64_t bytes = sizeof(int64_t) * static_cast<uint64_t>(from.count);
  auto* entries = static_cast<int64_t*>(MemoryManager::CheckedAlloc(bytes, __FILE__, __LINE__, false));
  if (entries == nullptr) return false;
  std::memcpy(entries, from.entries, bytes);
  to->entries = entries;
  to->count = from.count;
  return true;
}

void EvalPath_Free(EvalPath* path) {
  if (path->entries != nullptr) MemoryManager::Free(path->entries);
  path->entries = nullptr;
  path->count = 0;
}

bool EvalPath_Assign(EvalPath* to, const EvalPath& from) {
  // Without this, assigning a path to itself would free the entries before copying them.
  if (to == &from) return true;
  EvalPath_Free(to);
  return EvalPath_Copy(to, from);
}

uint32_t EvalPath_HashOf(const EvalPath& path) {
  uint32_t h = 0;
  for (int32_t i = 0; i < path.count && path.entries != nullptr; ++i) {
    // Entry 1 at i = 0 has s = 7 and gives 1 << 24, or 0x01000000. At i = 25 s is 32, and the
    // masks make the shifts 31 and 0, below the word size.
    const auto e = static_cast<uint32_t>(path.entries[i]);
    const auto s = static_cast<uint32_t>(i + 7);
    // Two shifts that need not add up to 32: not a rotation.
    h ^= (e << ((31u - s) & 31u)) | (e >> (s & 31u));
  }
  return h;
}

bool EvalPath_SameAs(const EvalPath& a, const EvalPath& b) {
  if (a.count != b.count) return false;
  for (int32_t i = 0; i < a.count; ++i)
    if (a.entries[i] != b.entries[i]) return false;
  return true;
}

uint32_t EvalPath_Hash(EvalPath path) {
  const uint32_t h = EvalPath_HashOf(path);
  EvalPath_Free(&path);
  return h;
}

// Both arrays are freed here, so a and b must not share one.
bool EvalPath_Equal(EvalPath a, EvalPath b) {
  const bool same = EvalPath_SameAs(a, b);
  EvalPath_Free(&a);
  EvalPath_Free(&b);
  return same;
}
