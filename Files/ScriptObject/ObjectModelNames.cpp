/*
 * Keeps one global map in memory from MemoryManager, so it is built with placement new and ended
 * by an explicit destructor call before Free; the pointer is null whenever no map exists.
 */
#include "Files/ScriptObject/ObjectModelNames.h"

#include <new>

#include "Platform/MemoryManager.h"

ObjectModelNameMap* g_ObjectModelNameMap = nullptr;

void ObjectModelNames_Create() {
  ObjectModelNames_Free();
  void* mem = MemoryManager::CheckedAlloc(sizeof(ObjectModelNameMap), __FILE__, __LINE__, true);
  if (mem == nullptr) return;
  g_ObjectModelNameMap = new (mem) ObjectModelNameMap(8);
  g_ObjectModelNameMap->Init();
}

void ObjectModelNames_Free() {
  if (g_ObjectModelNameMap == nullptr) return;
  g_ObjectModelNameMap->~ObjectModelNameMap();
  MemoryManager::Free(g_ObjectModelNameMap);
  g_ObjectModelNameMap = nullptr;
}
