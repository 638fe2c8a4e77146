#pragma once
// The root set: objects kept reachable whatever refers to them (native
// struct prototypes, method objects of static structs, objects native code
// holds). One object for the whole run, made when the package is read;
// rooting before that does nothing.
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/CHashMap.h"

class GCRootSet : public SelfDeletingObject {
 public:
  GCRootSet();
  ~GCRootSet() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Takes the object out of the map, shrinking an oversized map.
  void Remove(QVObjectBase* obj);

  PtrHashMap m_roots;  // object -> object
};

extern GCRootSet* g_pGCRootSet;

// Makes the root set (once; later calls keep the one there is).
GCRootSet* GC_CreateRootSet();
// Destroys the root set (shutdown, tests); its objects stay for the collector.
void GC_DestroyRootSet();
void GC_AddRoot(QVObjectBase* object);
void GC_RemoveRoot(QVObjectBase* object);
bool GC_IsRooted(const QVObjectBase* object);
