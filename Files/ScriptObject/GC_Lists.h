#pragma once
// Work lists the collector shares with the free-list thread: the deferred-free
// list (objects whose slots are already released and whose memory the thread
// gives back) and the draining of the decref list on the main thread.
#include <cstdint>

#include "Files/ScriptObject/GC_State.h"

struct QVObjectBase;

struct GCDeferredFreeList {
  QVObjectBase** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern GCDeferredFreeList g_GCDeferredFree;

// Appends a non-null object to the deferred-free list.
void GC_AddDeferredFree(QVObjectBase* obj);

// Main thread: returns the records the free-list thread finished to the
// per-kind free lists, releases the strings and arrays it queued, gives the
// value slots back and empties the value part and the deferred-free list.
// Does nothing while the thread still works on a batch.
void GC_ProcessDecRefList();
