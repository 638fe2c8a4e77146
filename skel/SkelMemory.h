#pragma once
// Blocks of the runtime come from the engine allocator, zero-filled.
#include <cstring>

#include "Platform/MemoryManager.h"

template <typename T>
T* SkelNew(size_t count = 1) {
  return static_cast<T*>(QV_CALLOC(sizeof(T) * count));
}

inline char* SkelCopy(const char* text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char* s = static_cast<char*>(QV_ALLOC(n));
  memcpy(s, text, n);
  return s;
}
