#pragma once
// The write barrier and the collector's view of values. Every store of an
// object reference into another object passes the barrier, which records
// old-to-young references in the generation sets and, while marking runs,
// queues objects stored into containers already scanned.
#include <cstdint>

#include "Files/ScriptObject/GC_State.h"

struct QVObjectBase;
struct RValue;
struct PtrVector;

void GC_WriteBarrier(QVObjectBase* container, QVObjectBase* obj);

// Queues the object held by a struct, accessor or array value.
void GC_MarkValue(const RValue* value);
void GC_MarkValueSimple(const RValue* value, uint32_t* bitmap, int32_t bitmapSize);
void GC_CollectValueObject(const RValue* value, PtrVector* vector);

// Queues an object reached by marking unless it is queued, marked in this
// epoch or older than the collected generation.
void GC_QueueReachedObject(QVObjectBase* obj);
