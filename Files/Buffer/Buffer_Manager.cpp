/*
 * Connects script calls to buffers: Buffer_InitFunctions registers a table of builtins, and each
 * builtin defined here turns its arguments into indices and numbers, finds the buffer in the
 * shared table and calls an IBuffer method or reads a field. Most of the byte work is left to
 * those methods; only the stride copy moves bytes itself. Where a builtin sets a failure value, it
 * does so before the checks, because a reported error may leave the call. The helpers in
 * buffer_args also serve the digest and file builtins.
 */
#include "Files/Buffer/Buffer_Manager.h"

#include "Files/Buffer/Buffer_Args.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Digest.h"
#include "Files/Buffer/Buffer_Surface.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"

namespace buffer_args {

// Packs the reference kind into the high 32 bits and the index into the low 32. The cast to
// uint32_t matters for -1: it fills only the low half with ones, where sign extension would
// overwrite the kind.
void SetBufferRef(RValue* v, int32_t index) {
  FreeRValue(v);
  v->v64 = static_cast<int64_t>((static_cast<uint64_t>(RefKind::Buffer) << 32) | static_cast<uint32_t>(index));
  v->flags = 0;
  v->kind = VALUE_REF;
}

int32_t BufferIndexArg(RValue* args, int i) {
  return QVGRefChecked(args, i, RefKind::Buffer, g_BufferTable.capacity, nullptr);
}

// Reports a dead index with the given message, which may use one %d for the index, and returns
// null. Callers then just return, leaving the result they had set before.
IBuffer* BufferArg(RValue* args, int i, const char* illegal) {
  const int32_t index = BufferIndexArg(args, i);
  IBuffer* buffer = Buffer_GetByIndex(index);
  if (buffer == nullptr) QVError(illegal, index);
  return buffer;
}

}  // namespace buffer_args

namespace {

using Args = RValue*;
using buffer_args::BufferArg;
using buffer_args::BufferIndexArg;
using buffer_args::SetBufferRef;
using buffer_args::SetReal;

// Buffer indices of argument kinds that can name one; -1 (silently) else.
bool IndexLikeKind(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: return true;
    default: return false;
  }
}

void F_BufferCreate(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetReal(result, -1);
  const int32_t size = QVGSize(args, 0);
  const int32_t type = QVGI32(args, 1);
  const int32_t alignment = QVGI32(args, 2);
  // Size 0 is allowed. The alignment need not be a power of two here: 3 passes, 0 and 1025 do not.
  if (size < 0 || size > kBufferMaxSize) {
    QVError("buffer_create: Illegal size %d", size);
    return;
  }
  if (alignment < 1 || alignment > 1024) {
    QVError("buffer_create: Illegal alignment size %d", alignment);
    return;
  }
  SetBufferRef(result, Buffer_Create(size, type, alignment));
}

void F_BufferDelete(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  // Held over the lookup, the refCount test and the release, so that no other holder of the table
  // lock can change the entry between these steps.
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  const int32_t index = BufferIndexArg(args, 0);
  IBuffer* buffer = Buffer_GetByIndex(index);
  if (buffer == nullptr) return;
  // A load job holds its buffer through refCount until it completes; freeing the buffer earlier
  // would leave the job with a dead pointer.
  if (buffer->refCount >= 1) {
    QVError("Cannot delete buffer, it's in use by %d others", buffer->refCount);
    return;
  }
  Buffer_FreeIndex(index);
}

void F_BufferExists(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetRValueBool(result, false);
  const RValue* v = &args[0];
  if (!IndexLikeKind(v)) return;
  // A reference to another kind of resource may carry the same number as a live buffer, so it is
  // turned down before the index is looked at.
  if (GetRValueKind(v) == VALUE_REF && RefTypeOf(v) != RefKind::Buffer) return;
  int32_t index;
  {
    // The question must not raise an error itself, so messages from the conversion are held back;
    // the braces end this before the lookup.
    ErrorSuppressScope quiet;
    index = QVGI32(args, 0);
  }
  SetRValueBool(result, Buffer_GetByIndex(index) != nullptr);
}

void F_BufferWrite(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetReal(result, -1);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  if (GetRValueKind(&args[2]) == VALUE_UNDEFINED)
    QVError("%s: argument 3 incorrect type (%s) expecting a Number (QVGR)", Function_CurrentName(),
            GetRValueKindName(&args[2]));
  SetReal(result, buffer->Write(QVGI32(args, 1), &args[2]));
}

void F_BufferRead(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetReal(result, 0);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  // A failed read shows as a nonzero return together with the marker value in a real result. The
  // kind is tested before val, since val has a meaning only for reals. The script then gets 0 and
  // never sees the marker.
  if (buffer->Read(QVGI32(args, 1), result) != 0 && GetRValueKind(result) == VALUE_REAL &&
      result->val == BUFFER_READ_FAILED) {
    QVError("Attempting to read from outside the buffer, returning 0");
    SetReal(result, 0);
  }
}

void F_BufferPeek(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  FreeRValue(result);
  // Set before the call, so the result is undefined if Peek stores nothing.
  SetRValueUndefined(result);
  buffer->Peek(QVGI32(args, 1), QVGI32(args, 2), result);
}

void F_BufferPoke(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) buffer->Poke(QVGI32(args, 1), QVGI32(args, 2), &args[3]);
}

void F_BufferSeek(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetReal(result, -1);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) SetReal(result, buffer->Seek(QVGI32(args, 1), QVGSize(args, 2)));
}

// One body for all plain int32_t fields, chosen through a member pointer at compile time. This
// form reports a dead index; the quiet one below just answers -1.
template <int32_t IBuffer::*Field>
void F_BufferField(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetReal(result, -1);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) SetReal(result, buffer->*Field);
}

// buffer_get_type and buffer_get_alignment: silent about dead indices.
template <int32_t IBuffer::*Field>
void F_BufferQuietField(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetReal(result, -1);
  if (!IndexLikeKind(&args[0])) return;
  IBuffer* buffer = Buffer_GetByIndex(BufferIndexArg(args, 0));
  if (buffer != nullptr) SetReal(result, buffer->*Field);
}

// These constants are plain function pointers to the template instances, which gives the table in
// Buffer_InitFunctions a name for each.
const auto F_BufferTell = F_BufferField<&IBuffer::position>;
const auto F_BufferGetSize = F_BufferField<&IBuffer::size>;
const auto F_BufferGetUsedSize = F_BufferField<&IBuffer::usedSize>;
const auto F_BufferGetType = F_BufferQuietField<&IBuffer::type>;
const auto F_BufferGetAlignment = F_BufferQuietField<&IBuffer::alignment>;

void F_BufferSetUsedSize(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t size = QVGI32(args, 1);
  if (size < 0) {
    QVError("Illegal size passed to buffer_set_used_size %d", size);
    return;
  }
  buffer->RaiseUsed(size);
}

void F_BufferResize(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t size = QVGSize(args, 1);
  if (size < 0 || size > kBufferMaxSize) {
    QVError("buffer_resize: Illegal size %d", size);
    return;
  }
  buffer->Resize(size);
}

void F_BufferFill(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  IBuffer* buffer = BufferArg(args, 0);
  // Scripts give the size last, while Fill takes it second, hence argument 4 ahead of 2 and 3.
  if (buffer != nullptr) buffer->Fill(QVGI32(args, 1), QVGI32(args, 4), QVGI32(args, 2), &args[3], -1, true);
}

void F_BufferCopy(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetReal(result, 0);
  IBuffer* source = BufferArg(args, 0, "Illegal Source Buffer Index %d");
  if (source == nullptr) return;
  IBuffer* destination = BufferArg(args, 3, "Illegal Destination Buffer Index %d");
  if (destination == nullptr) return;
  // Two arguments of different kinds can name the same buffer, so the buffers found are compared
  // and not the arguments.
  if (source == destination) {
    QVError("Source and Destination buffers can't be the same");
    return;
  }
  source->Copy(QVGI32(args, 1), QVGI32(args, 2), destination, QVGI32(args, 4), true);
}

// A place in a buffer, wrapped for wrap buffers; false when outside.
bool StridePlace(const IBuffer* buffer, int64_t* place) {
  if (*place >= 0 && *place < buffer->size) return true;
  if (buffer->type != BUFFER_WRAP || buffer->size <= 0) return false;
  *place %= buffer->size;
  if (*place < 0) *place += buffer->size;
  return true;
}

// Copies count elements of size bytes, moving each side on by its own stride. With size 4, count
// 3, source stride 12 and destination stride 4, bytes 0-3, 12-15 and 24-27 end up packed in 0-11.
void F_BufferCopyStride(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetReal(result, 0);
  const int32_t sourceIndex = QVGI32(args, 0);
  IBuffer* source = Buffer_GetByIndex(sourceIndex);
  if (source == nullptr) {
    QVError("Illegal Source Buffer Index %d", sourceIndex);
    return;
  }
  int64_t sourceOffset = QVGI32(args, 1);
  // A negative start counts back from the end for every buffer type, not just for wrap: -8 in a
  // buffer of size 100 becomes 92.
  if (sourceOffset < 0 && source->size > 0) sourceOffset = (sourceOffset % source->size + source->size) % source->size;
  const int64_t size = QVGI32(args, 2);
  const int64_t sourceStride = QVGI32(args, 3);
  const int64_t count = QVGI32(args, 4);
  const int32_t destinationIndex = QVGI32(args, 5);
  int64_t destinationOffset = QVGI32(args, 6);
  const int64_t destinationStride = QVGI32(args, 7);
  if (size < 0) {
    QVError("Size cannot be a negative number");
    return;
  }
  if (count < 0) {
    QVError("Count cannot be a negative number");
    return;
  }
  IBuffer* destination = Buffer_GetByIndex(destinationIndex);
  if (destination == nullptr) {
    QVError("Illegal Destination Buffer Index %d", destinationIndex);
    return;
  }
  if (destination == source) {
    QVError("Source and Destination buffers can't be the same");
    return;
  }
  // Comes after the checks, so a bad destination is reported even when there is nothing to copy.
  if (size == 0 || count == 0) return;
  if (destinationOffset < 0 && destination->size > 0)
    destinationOffset = (destinationOffset % destination->size + destination->size) % destination->size;
  // Grows once, before the loop, to the end of the highest element. With offset 0, count 3, stride
  // 4 and size 4, last is 8 and end is 12. With a negative stride the first element is the
  // highest, so the larger of the two starts is used.
  if (destination->type == BUFFER_GROW) {
    const int64_t last = destinationOffset + (count - 1) * destinationStride;
    const int64_t end = (last > destinationOffset ? last : destinationOffset) + size;
    if (end > destination->size && end <= INT32_MAX) destination->Resize(static_cast<int32_t>(end));
  }
  for (int64_t element = 0; element < count; ++element) {
    for (int64_t j = 0; j < size; ++j) {
      int64_t from = sourceOffset + j;
      int64_t to = destinationOffset + j;
      // Tested for each byte, because an element may cross an end or wrap in the middle. The first
      // place outside ends the whole copy; bytes already written stay, and the used size has been
      // raised for them.
      if (!StridePlace(source, &from) || !StridePlace(destination, &to)) return;
      destination->data[to] = source->data[from];
      destination->RaiseUsed(to + 1);
    }
    sourceOffset += sourceStride;
    destinationOffset += destinationStride;
  }
}

void F_BufferSizeof(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetReal(result, Buffer_SizeOf(QVGI32(args, 0)));
}

void F_BufferGetAddress(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  FreeRValue(result);
  // A complete null pointer value is in place before the lookup can report an error.
  result->ptr = nullptr;
  result->flags = 0;
  result->kind = VALUE_PTR;
  IBuffer* buffer = BufferArg(args, 0);
  // Gives the address of the block as it is now. The refCount is not raised, so the script's
  // pointer does not keep the buffer from being deleted.
  if (buffer != nullptr) result->ptr = buffer->data;
}

}  // namespace

void Buffer_InitFunctions() {
  // Both locks are taken and released once here, before the builtins are registered.
  g_BufferTableLock.Lock();
  g_BufferTableLock.Unlock();
  g_RunnerLock.Lock();
  g_RunnerLock.Unlock();
  // Static, so the entries outlive this call. The number is the argument count; the builtins
  // defined here ignore argc and index args directly, so it has to cover the highest index read:
  // buffer_copy_stride reads up to args[7] and has 8.
  static const FunctionEntry kFunctions[] = {
      {"buffer_create", F_BufferCreate, 3},
      {"buffer_delete", F_BufferDelete, 1},
      {"buffer_write", F_BufferWrite, 3},
      {"buffer_read", F_BufferRead, 2},
      {"buffer_poke", F_BufferPoke, 4},
      {"buffer_peek", F_BufferPeek, 3},
      {"buffer_seek", F_BufferSeek, 3},
      {"buffer_save", buffer_files::F_BufferSave, 2},
      {"buffer_save_ext", buffer_files::F_BufferSaveExt, 4},
      {"buffer_load", buffer_files::F_BufferLoad, 1},
      {"buffer_load_ext", buffer_files::F_BufferLoadExt, 3},
      {"buffer_load_partial", buffer_files::F_BufferLoadPartial, 5},
      {"buffer_save_async", buffer_files::F_BufferSaveAsync, 4},
      {"buffer_load_async", buffer_files::F_BufferLoadAsync, 4},
      {"buffer_async_group_begin", buffer_files::F_BufferAsyncGroupBegin, 1},
      {"buffer_async_group_end", buffer_files::F_BufferAsyncGroupEnd, 0},
      {"buffer_async_group_option", buffer_files::F_BufferAsyncGroupOption, 2},
      {"buffer_copy", F_BufferCopy, 5},
      {"buffer_copy_stride", F_BufferCopyStride, 8},
      {"buffer_exists", F_BufferExists, 1},
      {"buffer_get_type", F_BufferGetType, 1},
      {"buffer_get_alignment", F_BufferGetAlignment, 1},
      {"buffer_fill", F_BufferFill, 5},
      {"buffer_get_size", F_BufferGetSize, 1},
      {"buffer_tell", F_BufferTell, 1},
      {"buffer_resize", F_BufferResize, 2},
      {"buffer_md5", buffer_digest::F_BufferMd5, 3},
      {"buffer_sha1", buffer_digest::F_BufferSha1, 3},
      {"buffer_crc32", buffer_digest::F_BufferCrc32, 3},
      {"buffer_base64_encode", buffer_digest::F_BufferBase64Encode, 3},
      {"buffer_base64_decode", buffer_digest::F_BufferBase64Decode, 1},
      {"buffer_base64_decode_ext", buffer_digest::F_BufferBase64DecodeExt, 3},
      {"buffer_sizeof", F_BufferSizeof, 1},
      {"buffer_get_address", F_BufferGetAddress, 1},
      {"buffer_get_surface", buffer_surface::F_BufferGetSurface, 3},
      {"buffer_get_surface_depth", buffer_surface::F_BufferGetSurfaceDepth, 3},
      {"buffer_set_surface", buffer_surface::F_BufferSetSurface, 3},
      {"buffer_set_surface_depth", buffer_surface::F_BufferSetSurfaceDepth, 3},
      {"buffer_get_used_size", F_BufferGetUsedSize, 1},
      {"buffer_set_used_size", F_BufferSetUsedSize, 2},
      {"buffer_create_from_vertex_buffer", buffer_surface::F_BufferCreateFromVertexBuffer, 3},
      {"buffer_create_from_vertex_buffer_ext", buffer_surface::F_BufferCreateFromVertexBufferExt, 5},
      {"buffer_copy_from_vertex_buffer", buffer_surface::F_BufferCopyFromVertexBuffer, 5},
      {"buffer_compress", buffer_digest::F_BufferCompress, 3},
      {"buffer_decompress", buffer_digest::F_BufferDecompress, 1},
  };
  Function_AddTable(kFunctions);
}
