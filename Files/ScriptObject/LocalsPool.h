#pragma once
// The locals pool: frames' locals objects kept registered and emptied
// between calls, so that a call makes and frees no object. An object waiting
// there counts as live to the collector; freeing it takes it out of the pool.
#include <cstdint>

struct QVObjectBase;

// A frame's locals object (VM_MakeLocals), which goes back to the pool when
// its frame ends; with OBJFLAG_POOLED it waits there, empty.
constexpr uint32_t OBJFLAG_FRAME_LOCALS = 0x100;
constexpr uint32_t OBJFLAG_POOLED = 0x200;

// A waiting object set up as a "Locals" record of that capacity, or null
// when none waits.
QVObjectBase* GC_TakePooledLocals(uint32_t capacity);
// Empties the locals object and keeps it; false (nothing done) when the pool
// is full or the object is not a plain frame's locals record.
bool GC_PoolLocals(QVObjectBase* locals);
// Marks every waiting object live in the collector's bitmap.
void GC_MarkPooledLocals(uint32_t* bitmap, int32_t bitmapSize);
int32_t GC_PooledLocalsCount();
