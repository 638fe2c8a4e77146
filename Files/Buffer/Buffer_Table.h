#pragma once
// Making and deleting buffers of the buffer table from any thread.
#include <cstdint>

#include "Files/Buffer/IBuffer.h"
#include "Platform/Mutex.h"

// Guards the slots of g_BufferTable while they are reserved, filled or freed.
extern LazyMutex g_BufferTableLock;
// Held for the whole frame and by native code that touches buffer contents.
extern LazyMutex g_RunnerLock;

// A free slot (the table starts at 32 and doubles), marked reserved until
// the caller stores its buffer; -1 when the table cannot grow.
int32_t Buffer_ReserveIndex();
// Empties the slot. Its buffer is destroyed, or, while others hold it, goes
// with their last Buffer_DropRef.
void Buffer_FreeIndex(int32_t index);
// Buffer_FreeIndex only when the slot still holds the buffer of that serial
// (the script may have deleted it and the index gone to another buffer);
// whether it did.
bool Buffer_FreeIfSame(int32_t index, uint64_t serial);
// The serial of the buffer in a slot, 0 for none.
uint64_t Buffer_SerialAt(int32_t index);
// The buffer in a slot while it is still the one of that serial; null once
// the script deleted it, whatever took the index since.
IBuffer* Buffer_GetIfSame(int32_t index, uint64_t serial);
// One more holder: the buffer cannot be deleted or resized by a script, and
// freeing its slot leaves it to the last Buffer_DropRef.
void Buffer_Hold(IBuffer* buffer);
// A buffer of Buffer_Create that its maker holds (Buffer_Hold): the script
// can name it but neither delete nor resize it. Null (and *index -1 when no
// slot could be had) when none was made.
IBuffer* Buffer_CreateHeld(int32_t size, int32_t type, int32_t alignment, int32_t* index);
// The maker's end of such a buffer: its slot is freed while it still holds
// it, then the hold goes, and the buffer with its last holder.
void Buffer_FreeHeld(int32_t index, IBuffer* buffer);
// Stores the buffer in a reserved slot.
void Buffer_SetAtIndex(int32_t index, IBuffer* buffer);
// Puts a new buffer into a free slot: its index, or -1 (the buffer deleted)
// when the table cannot grow.
int32_t Buffer_Adopt(IBuffer* buffer);
// A new buffer of a script buffer type; an unknown type is reported and
// leaves its slot empty. The index is returned in every case (-1 only when
// the table cannot grow).
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A new buffer over data (freed with the buffer when owns is set); a fast
// buffer copies it instead. -1 when no slot could be had (the data is then
// left to the caller).
int32_t Buffer_CreateFromMemory(void* data, int32_t size, bool owns, int32_t type, int32_t alignment);
// Removes the buffer from the table. A buffer that still has references is
// deleted when the last one is dropped through Buffer_DropRef.
bool buffer_delete(int32_t index);
// Drops one reference ("Decrementing buffer ref count to less than zero\n"
// below zero); a buffer deleted meanwhile goes with its last reference.
void Buffer_DropRef(IBuffer* buffer);
// Game change and shutdown: closes an open asynchronous group (its pending
// entries let go of their buffers) and empties every slot. Buffers still held by
// others go with their last Buffer_DropRef; the table keeps its size.
void Buffer_FreeAll();
// Raw bytes or a text (type 13) written to a buffer by index; "Illegal
// Buffer Index %d" and -1 for a dead index.
int32_t Buffer_WriteBytesByIndex(int32_t index, const void* bytes, int32_t count);
int32_t Buffer_WriteTextByIndex(int32_t index, RValue* value);
