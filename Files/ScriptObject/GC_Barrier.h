#pragma once
// The write barrier and the collector's view of values. Every store of an
// object reference into another object passes the barrier, which records
// old-to-young references in the generation sets and, while marking runs,
// queues objects stored into containers already scanned.
#include <cstdint>

#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Host/Thread/Thread.h"

struct RValue;
struct PtrVector;

// The barrier's rare parts, out of line.
void GC_ReportOffThreadCopy();
void GC_WriteBarrierRecord(QVObjectBase* container, QVObjectBase* obj);

// The barrier, where the caller knows whether it runs on the main thread
// (the interpreter's loop asks once each time it is entered).
inline void GC_WriteBarrierOnThread(bool mainThread, QVObjectBase* container, QVObjectBase* obj) {
  if (!mainThread) [[unlikely]]
    GC_ReportOffThreadCopy();
  if (container == nullptr || obj == nullptr) return;
  // Nothing to queue outside marking, nothing to record unless old points to young.
  if (g_GCState != GC_STATE_MARKING && container->m_generation <= obj->m_generation) [[likely]]
    return;
  GC_WriteBarrierRecord(container, obj);
}
// Inline: values are copied into containers (and onto the VM stack, whose
// container is none) everywhere.
inline void GC_WriteBarrier(QVObjectBase* container, QVObjectBase* obj) {
  GC_WriteBarrierOnThread(host::IsMainThread(), container, obj);
}

// Queues the object held by a struct, accessor or array value.
void GC_MarkValue(const RValue* value);
void GC_MarkValueSimple(const RValue* value, uint32_t* bitmap, int32_t bitmapSize);
void GC_CollectValueObject(const RValue* value, PtrVector* vector);

// Queues an object reached by marking unless it is queued, marked in this
// epoch or older than the collected generation.
void GC_QueueReachedObject(QVObjectBase* obj);
