// The vertex buffer builtins: the checked writers, which find their element
// by usage and type, and the fast ones, which write strictly in order; the
// creators, fills, updates, freeze and submit.
#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_GpuServices.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_VertexFormat.h"

namespace {

// Only the starting size of a plain vertex_create_buffer; the writers grow the storage when it
// runs out.
constexpr uint32_t kDefaultBufferBytes = 32768;
// Smaller requests are raised to this by vertex_create_buffer_ext and by the creation from a whole
// binary buffer.
constexpr uint32_t kMinBufferBytes = 256;

// Builtins often store a default result first and the real one later, so the old value is released
// before each store.
void SetReal(RValue* result, double value) {
  FreeRValue(result);
  SetRValueReal(result, value);
}
void SetVertexBufferRef(RValue* result, int32_t slot) {
  FreeRValue(result);
  SetRValueRef(result, RefKind::VertexBuffer, slot);
}
int32_t SlotArg(RValue* args, int i) { return QVGRef(args, i, RefKind::VertexBuffer); }
// Null covers both an index out of range and an empty slot, so callers need a single test.
VertexBuffer* BufferArg(RValue* args, int i) { return VertexBuffer_Get(SlotArg(args, i)); }
IBuffer* BinaryArg(RValue* args, int i) { return Buffer_GetByIndex(QVGRef(args, i, RefKind::Buffer)); }

// ---- checked writers ----

struct Writer {
  const char* name;  // in the order warning
  int32_t usage;  // 0: any usage
  int32_t type;
  // The exact argument count, the buffer itself included: 3 for a position of two floats.
  int32_t argc;
};

// The common part of a checked writer: the place of the element to write,
// or null after a report.
uint8_t* CheckedElement(RValue* result, int32_t argc, RValue* args, const Writer& w) {
  // The result is 0 whether or not the element gets written.
  SetReal(result, 0);
  if (argc != w.argc) {
    QVError("VERTEX BUILDER: Illegal argument count");
    return nullptr;
  }
  VertexBuffer* vb = BufferArg(args, 0);
  if (vb == nullptr || vb->frozen != 0) {
    QVError("VERTEX BUILDER: Illegal vertex buffer specified.");
    return nullptr;
  }
  if (vb->buildingFormatId == -1) {
    QVError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return nullptr;
  }
  const VertexFormat* f = VertexFormat_Get(vb->buildingFormatId);
  if (f == nullptr) {
    QVError("VERTEX BUILDER: vertex format invalid\n\n");
    return nullptr;
  }
  // Room for the whole vertex is made at its first element. writePosition does not move until the
  // vertex is complete, so its later elements fit without another check.
  if (vb->writtenMask == 0 && !VertexBuffer_Reserve(vb, f->stride, f->stride)) {
    QVError("VERTEX BUILDER: vertex buffer is too large");
    return nullptr;
  }
  int32_t chosen = -1;
  bool matched = false;
  // Picks the first matching element that is still unwritten. In a format with two float2
  // texcoords, the first vertex_texcoord fills one, the second the other, and a third before the
  // vertex is complete is reported as already written. The matched flag tells that case from a
  // format without such an element.
  for (int32_t i = 0; i < f->elementCount && chosen < 0; ++i) {
    const VertexElement& e = f->elements[i];
    if (e.type != w.type || (w.usage != 0 && e.usage != w.usage)) continue;
    matched = true;
    if ((vb->writtenMask & e.bit) == 0) chosen = i;
  }
  if (chosen < 0) {
    QVError(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                    : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
  }
  const VertexElement& e = f->elements[chosen];
  vb->writtenMask |= e.bit;
  // Writing out of order is allowed for the checked writers, since each element has its own
  // offset; it only warns, once for each earlier element still open. Writers that accept any usage
  // skip the warning.
  if (w.usage != 0) {
    for (int32_t i = 0; i < chosen; ++i)
      if ((vb->writtenMask & f->elements[i].bit) == 0)
        ReleaseConsole->Output(
            "warning - %s - vertex buffer is being filled out of order, should be filled in same order as format "
            "declaration\n",
            w.name);
  }
  // The place must be worked out before the position moves on, or the last element would land in
  // the next vertex. With a stride of 16 and a position of 32, a colour at offset 12 goes to 44,
  // and the position then becomes 48.
  const uint64_t at = uint64_t{vb->writePosition} + e.offset;
  // The last missing element completes the vertex, in whatever order the elements came. The mask
  // returns to 0, which tells the next call and VertexBuffer_End that no vertex is open.
  if (vb->writtenMask == f->elementMask) {
    vb->writtenMask = 0;
    vb->writePosition += f->stride;
    ++vb->vertexCount;
  }
  // When the place is outside the storage, the value is not stored, though the element already
  // counts as written.
  if (vb->data == nullptr || at + VertexFormat_TypeSize(e.type) > vb->capacity) return nullptr;
  return vb->data + at;
}

// Accepts the null place of a refused element, so callers need no test of their own. The bytes go
// through memcpy, which asks for no alignment of the place.
template <typename T>
void Store(uint8_t* at, const T* values, int n) {
  if (at != nullptr) memcpy(at, values, sizeof(T) * static_cast<size_t>(n));
}

// Argument 0 is the vertex buffer, so the values start at argument 1. The out array needs room for
// n floats.
void FloatsFrom(RValue* args, int n, float* out) {
  for (int i = 0; i < n; ++i) out[i] = QVGF(args, 1 + i);
}

// The shared body of the float writers. The values are read only once a place is known, and N may
// be at most 4, the size of v.
template <int32_t Usage, int32_t Type, int32_t N>
void CheckedFloats(RValue* result, int32_t argc, RValue* args, const char* name) {
  uint8_t* at = CheckedElement(result, argc, args, {name, Usage, Type, N + 1});
  if (at == nullptr) return;
  float v[4];
  FloatsFrom(args, N, v);
  Store(at, v, N);
}

void F_VertexPosition(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CheckedFloats<kVertexUsagePosition, kVertexTypeFloat2, 2>(r, argc, args, "vertex_position");
}
void F_VertexPosition3d(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CheckedFloats<kVertexUsagePosition, kVertexTypeFloat3, 3>(r, argc, args, "vertex_position_3d");
}
void F_VertexNormal(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CheckedFloats<kVertexUsageNormal, kVertexTypeFloat3, 3>(r, argc, args, "vertex_normal");
}
void F_VertexTexcoord(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CheckedFloats<kVertexUsageTexcoord, kVertexTypeFloat2, 2>(r, argc, args, "vertex_texcoord");
}
// N is passed both as the element type and as the number of floats, so this relies on the vertex
// types 1 to 4 being that many floats. Usage 0 lets the value go to any element of the type,
// whatever its usage.
template <int32_t N>
void F_VertexFloat(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CheckedFloats<0, N, N>(r, argc, args, "vertex_float");
}
void F_VertexColour(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  uint8_t* at = CheckedElement(r, argc, args, {"vertex_colour", kVertexUsageColour, kVertexTypeColour, 3});
  // The arguments are converted only when there is a place to write to; otherwise the 0 is never
  // stored, because Store skips a null place.
  const uint32_t word = at != nullptr ? VertexBuffer_ColourWord(QVGU32(args, 1), QVGF(args, 2)) : 0;
  Store(at, &word, 1);
}
void F_VertexArgb(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  uint8_t* at = CheckedElement(r, argc, args, {"vertex_argb", kVertexUsageColour, kVertexTypeColour, 2});
  const uint32_t word = at != nullptr ? QVGU32(args, 1) : 0;
  Store(at, &word, 1);
}
void F_VertexUByte4(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  uint8_t* at = CheckedElement(r, argc, args, {"vertex_ubyte4", 0, kVertexTypeUByte4, 5});
  if (at == nullptr) return;
  // Only the low 8 bits of each argument are kept, so 300 is stored as 44.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(QVGU32(args, 1 + i));
}

// ---- fast writers: no checks beyond staying inside the storage ----

void FastPosition(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // The fast writers ignore the argument count and leave the result as it came. They depend on
  // being called in the order of the format's elements, since each value is put right after the
  // previous one.
  VertexBuffer_Position(QVGRef(args, 0, RefKind::VertexBuffer, true), QVGF(args, 1), QVGF(args, 2));
}
void FastPosition3d(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  VertexBuffer_Position3d(QVGRef(args, 0, RefKind::VertexBuffer, true), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3));
}
void FastNormal(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  VertexBuffer_Normal(QVGRef(args, 0, RefKind::VertexBuffer, true), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3));
}
void FastTexcoord(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  VertexBuffer_Texcoord(QVGRef(args, 0, RefKind::VertexBuffer, true), QVGF(args, 1), QVGF(args, 2));
}
void FastColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  VertexBuffer_Colour(QVGRef(args, 0, RefKind::VertexBuffer, true), QVGU32(args, 1), QVGF(args, 2));
}
void FastArgb(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  VertexBuffer_Argb(QVGRef(args, 0, RefKind::VertexBuffer, true), QVGU32(args, 1));
}
template <int32_t N>
void FastFloat(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Room for the largest case; only the first N floats are filled and passed on.
  float v[4];
  FloatsFrom(args, N, v);
  VertexBuffer_Floats(QVGRef(args, 0, RefKind::VertexBuffer, true), v, N);
}
void FastUByte4(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const uint32_t v[4] = {QVGU32(args, 1), QVGU32(args, 2), QVGU32(args, 3), QVGU32(args, 4)};
  VertexBuffer_UByte4(QVGRef(args, 0, RefKind::VertexBuffer, true), v);
}
// An offset of 0 and a count of -1 stand for the whole buffer. Primitive type and format are not
// tested here; what is checked is what VertexBuffer_Submit checks itself.
void FastSubmit(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  VertexBuffer_Submit(QVGRef(args, 0, RefKind::VertexBuffer, true), QVGI32(args, 1), &args[2], 0, -1);
}
// A negative offset draws nothing and gives no report, as VertexBuffer_Submit returns on it.
void FastSubmitExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  VertexBuffer_Submit(QVGRef(args, 0, RefKind::VertexBuffer, true), QVGI32(args, 1), &args[2], QVGI32(args, 3),
                      QVGI32(args, 4));
}
void FastFreeze(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  VertexBuffer* vb = VertexBuffer_Get(QVGRef(args, 0, RefKind::VertexBuffer, true));
  // A frozen buffer must be stopped here, because VertexBuffer_Freeze does not test for it. The
  // result is then left untouched.
  if (vb == nullptr || vb->frozen != 0) return;
  SetReal(result, VertexBuffer_Freeze(vb));
}

// ---- checked submit and freeze ----

void CheckedSubmit(RValue* result, int32_t argc, RValue* args, bool ext) {
  const char* name = ext ? "vertex_submit_ext" : "vertex_submit";
  // The result is -1 on every path, also after a successful submit.
  SetReal(result, -1);
  if (argc != (ext ? 5 : 3)) {
    QVError("%s: Illegal argument count", name);
    return;
  }
  const int32_t slot = SlotArg(args, 0);
  VertexBuffer* vb = VertexBuffer_Get(slot);
  if (vb == nullptr) {
    QVError("%s: Illegal vertex buffer specified.", name);
    return;
  }
  // dataFormatId is set by vertex_end, by a fill or by an update from another vertex buffer; while
  // it is -1 nothing says how the bytes are laid out.
  if (vb->dataFormatId == -1) {
    QVError("%s: Must finish with vertex_end() before submitting.", name);
    return;
  }
  const int32_t type = QVGI32(args, 1);
  // Type 6 is accepted only while the CPU copy exists; a frozen buffer is limited to types 1 to 5.
  if (type < 1 || type > (vb->frozen != 0 ? 5 : 6)) {
    QVError("%s: Primitive type error.", name);
    return;
  }
  if (!ext) {
    VertexBuffer_Submit(slot, type, &args[2], 0, -1);
    return;
  }
  const int32_t first = QVGI32(args, 3);
  if (first < 0) {
    QVError("vertex_submit_ext: offset cannot be a negative number!");
    return;
  }
  // The count is passed on as it is: a negative one draws everything from the offset on, and one
  // that is too large is clipped.
  VertexBuffer_Submit(slot, type, &args[2], first, QVGI32(args, 4));
}
void F_VertexSubmit(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CheckedSubmit(r, argc, args, false);
}
void F_VertexSubmitExt(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CheckedSubmit(r, argc, args, true);
}

void F_VertexFreeze(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Stays -1 on an error and becomes 0, the return value of VertexBuffer_Freeze, on success.
  SetReal(result, -1);
  if (argc != 1) {
    QVError("vertex_freeze: Illegal argument count");
    return;
  }
  VertexBuffer* vb = BufferArg(args, 0);
  if (vb == nullptr || vb->frozen != 0) {
    QVError("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  // Freezing lays out the device copy by dataFormatId, which an open buffer receives only at
  // vertex_end.
  if (vb->buildingFormatId != -1) {
    QVError("vertex_freeze: must end the vertex builder first");
    return;
  }
  SetReal(result, VertexBuffer_Freeze(vb));
}

// ---- creation, begin and end, queries ----

void F_VertexCreateBuffer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
  // Every early return leaves a reference to slot -1, which VertexBuffer_Get answers with null.
  SetVertexBufferRef(result, -1);
  if (argc != 0) {
    QVError("vertex_create_buffer: Illegal argument count");
    return;
  }
  SetVertexBufferRef(result, VertexBuffer_Create(kDefaultBufferBytes));
}
void F_VertexCreateBufferExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const uint32_t size = QVGU32(args, 0);
  // A request for 100 bytes makes a buffer of 256. The message below gives the size that was asked
  // for, not the raised one.
  const int32_t slot = VertexBuffer_Create(std::max(size, kMinBufferBytes));
  if (slot < 0) ErrorConsole->Output("vertex_create_buffer_ext: could not create a buffer of %u bytes\n", size);
  SetVertexBufferRef(result, slot);
}
void F_VertexDeleteBuffer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc != 1) {
    QVError("vertex_delete_buffer: Illegal argument count");
    return;
  }
  // The slot is free at once and may go to the next buffer created. The result stays -1 for a
  // successful delete too.
  if (!VertexBuffer_Delete(SlotArg(args, 0))) QVError("vertex_delete_buffer: Invalid vertex buffer specified");
}
// Errors are reported by VertexBuffer_Begin itself, and the result is not touched. vertex_end
// works the same way.
void F_VertexBegin(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  VertexBuffer_Begin(SlotArg(args, 0), QVGRef(args, 1, RefKind::VertexFormat));
}
void F_VertexEnd(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { VertexBuffer_End(SlotArg(args, 0)); }

void F_VertexGetNumber(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A wrong argument count leaves the result unset, whereas a missing buffer gives 0.
  if (argc != 1) {
    QVError("vertex_get_number: Illegal argument count");
    return;
  }
  const VertexBuffer* vb = BufferArg(args, 0);
  if (vb == nullptr) {
    QVError("vertex_get_number: specified vertex buffer doesn't exists");
    SetReal(result, 0);
    return;
  }
  // Counts complete vertices only; one still being written is added with its last element.
  SetReal(result, vb->vertexCount);
}
void F_VertexGetBufferSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const VertexBuffer* vb = BufferArg(args, 0);
  if (vb == nullptr) {
    QVError("Vertex Buffer index is out of range");
    SetReal(result, -1);
    return;
  }
  // This is the storage size, not the bytes written: a new default buffer answers 32768. Freezing
  // frees the storage but leaves this number as it was.
  SetReal(result, vb->capacity);
}

// ---- fills from binary buffers and other vertex buffers ----

void CreateFromBuffer(RValue* result, int32_t argc, RValue* args, bool ext) {
  const char* prefix = ext ? "vertex_create_buffer_from_buffer_ext" : "vertex_create_buffer_from_buffer";
  SetVertexBufferRef(result, -1);
  if (argc != (ext ? 4 : 2)) {
    QVError("%s: Illegal argument count", prefix);
    return;
  }
  IBuffer* source = BinaryArg(args, 0);
  if (source == nullptr) {
    QVError("%s: specified buffer doesn't exists", prefix);
    return;
  }
  const VertexFormat* f = VertexFormat_Get(QVGRef(args, 1, RefKind::VertexFormat));
  if (f == nullptr) {
    QVError("%s: specified vertex format doesn't exist", prefix);
    return;
  }
  const int32_t offset = ext ? QVGI32(args, 2) : 0;
  // The short form passes offset 0 and count -1, which VertexBuffer_FillFromBuffer takes as
  // everything in use in the source. The long form gets the same when the script passes those two
  // values.
  const int32_t count = ext ? QVGI32(args, 3) : -1;
  // Sized in 64 bits: a count times a stride may not fit 32.
  const uint64_t size = ext ? (count > 0 ? uint64_t{f->stride} * static_cast<uint64_t>(count) : 0)
                            : std::max<uint64_t>(std::max(source->usedSize, 0), kMinBufferBytes);
  // A size above the ceiling is refused here, before any slot is taken. A size of 0 still gives a
  // valid slot, just without storage.
  const int32_t slot = VertexBuffer_Create(size);
  if (slot < 0) {
    QVError("%s: could not create vertex buffer", prefix);
    return;
  }
  VertexBuffer_FillFromBuffer(VertexBuffer_Get(slot), source, f, offset, count);
  // The reference replaces the -1 only now, when the buffer has been filled.
  SetVertexBufferRef(result, slot);
}
void F_VertexCreateBufferFromBuffer(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CreateFromBuffer(r, argc, args, false);
}
void F_VertexCreateBufferFromBufferExt(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CreateFromBuffer(r, argc, args, true);
}

// Whether a byte position, taken modulo the stride, lies on a 4-byte step
// inside one of the format's elements.
bool OnElement(const VertexFormat* f, uint64_t position) {
  if (f->stride == 0) return false;
  // With a float3 at 0, a colour at 12 and a stride of 16, position 20 is taken as 4 and passes,
  // while 18 is taken as 2 and fails. The end of a vertex, such as 32, is taken as 0 and passes
  // because an element starts there.
  const uint64_t p = position % f->stride;
  for (int32_t i = 0; i < f->elementCount; ++i) {
    const VertexElement& e = f->elements[i];
    if (p >= e.offset && p < e.offset + VertexFormat_TypeSize(e.type) && (p - e.offset) % 4 == 0) return true;
  }
  return false;
}

// The state after bytes were copied in up to end.
void AfterUpdate(VertexBuffer* vb, const VertexFormat* f, uint64_t end) {
  // Position and count only go up, so overwriting the start of a buffer does not shorten it. At
  // stride 24 with 10 vertices, an end of 96 leaves the count at 10 and an end of 288 raises it to
  // 12. A vertex covered only in part is not counted.
  vb->writePosition = static_cast<uint32_t>(std::max<uint64_t>(vb->writePosition, end));
  if (f->stride > 0) vb->vertexCount = static_cast<int32_t>(std::max<uint64_t>(vb->vertexCount, end / f->stride));
  // An update also closes a buffer that was open for writing, so the writers refuse it until the
  // next vertex_begin.
  vb->buildingFormatId = -1;
  vb->buildingFormat = nullptr;
  vb->writtenMask = 0;
  vb->elementsWritten = 0;
  vb->elementCount = static_cast<uint32_t>(f->elementCount);
}

void F_VertexUpdateBufferFromBuffer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FreeRValue(result);
  SetRValueUndefined(result);
  const char* p = "vertex_update_buffer_from_buffer";
  // Three to five arguments are accepted; the source offset defaults to 0 and the size to
  // everything in use. The result is undefined on every path.
  if (argc < 3 || argc > 5) return QVError("%s: Illegal argument count", p);
  VertexBuffer* vb = BufferArg(args, 0);
  if (vb == nullptr) return QVError("%s: Vertex Buffer index is out of range", p);
  const int32_t destination = QVGI32(args, 1);
  if (destination < 0) return QVError("%s: destination offset must be a positive number", p);
  IBuffer* source = BinaryArg(args, 2);
  if (source == nullptr) return QVError("%s: specified buffer doesn't exists", p);
  const int32_t sourceOffset = argc > 3 ? QVGI32(args, 3) : 0;
  if (sourceOffset < 0) return QVError("%s: source offset must be a positive number", p);
  if (vb->frozen != 0) return QVError("%s: cannot update a frozen vertex buffer", p);
  // The buffer must have been ended or filled before, since the alignment tests below need its
  // format.
  const VertexFormat* f = VertexFormat_Get(vb->dataFormatId);
  if (f == nullptr) return QVError("%s: unknown vertex buffer format", p);
  // Keeps the used size within the real size of the source, so the copy cannot read past its end.
  const int32_t used = std::clamp(source->usedSize, 0, std::max(source->size, 0));
  int64_t size = argc > 4 ? QVGI32(args, 4) : -1;
  if (size < 0) size = used;
  // The size is cut to what is left after the offset: 100 bytes in use, offset 40 and size 80 copy
  // 60. An offset at or past the used bytes leaves nothing, and the call ends without a report.
  size = std::min<int64_t>(size, int64_t{used} - sourceOffset);
  if (size <= 0 || source->data == nullptr) return;
  // Added in 64 bits, because two large 32-bit values could overflow.
  const uint64_t end = uint64_t{static_cast<uint32_t>(destination)} + static_cast<uint64_t>(size);
  if (!OnElement(f, static_cast<uint32_t>(destination)))
    return QVError("%s: destination offset must be aligned to a vertex element", p);
  // This tests the end after the size was cut, so a source that runs out in the middle of an
  // element step is refused.
  if (!OnElement(f, end)) return QVError("%s: destination size must be aligned to a vertex element", p);
  // Storage grows to exactly this end, and Resize zeroes the new bytes, so a gap between the old
  // storage and the destination reads as zero.
  if (end > vb->capacity && !VertexBuffer_Resize(vb, end)) return QVError("%s: vertex buffer is too large", p);
  memcpy(vb->data + destination, source->data + sourceOffset, static_cast<size_t>(size));
  AfterUpdate(vb, f, end);
}

void F_VertexUpdateBufferFromVertex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FreeRValue(result);
  SetRValueUndefined(result);
  const char* p = "vertex_update_buffer_from_vertex";
  if (argc < 3 || argc > 5) return QVError("%s: Illegal argument count", p);
  VertexBuffer* to = BufferArg(args, 0);
  if (to == nullptr) return QVError("%s: destination vertex buffer index is out of range", p);
  // Offsets and counts are whole vertices here, not bytes, so no alignment tests are needed.
  const int32_t toVertex = QVGI32(args, 1);
  if (toVertex < 0) return QVError("%s: destination vertex must be a positive number", p);
  VertexBuffer* from = BufferArg(args, 2);
  if (from == nullptr) return QVError("%s: source vertex buffer index is out of range", p);
  // One buffer cannot be both sides: the ranges could overlap, which memcpy does not allow.
  if (from == to) return QVError("%s: source and destination cannot be the same vertex buffer", p);
  if (to->frozen != 0) return QVError("%s: destination vertex buffer cannot be frozen", p);
  // A frozen source has no CPU copy left to read.
  if (from->frozen != 0) return QVError("%s: source vertex buffer cannot be frozen", p);
  const VertexFormat* f = VertexFormat_Get(from->dataFormatId);
  if (f == nullptr) return QVError("%s: unknown source vertex buffer format", p);
  const VertexFormat* g = VertexFormat_Get(to->dataFormatId);
  // A destination that has no valid format yet takes over the one of the source.
  if (g == nullptr) {
    to->dataFormatId = f->id;
  } else {
    // Formats are compared element by element rather than by id, so two formats declared
    // separately with the same layout can be mixed.
    bool same = g->elementCount == f->elementCount;
    for (int32_t i = 0; same && i < f->elementCount; ++i) {
      const VertexElement &a = f->elements[i], &b = g->elements[i];
      same = a.offset == b.offset && a.type == b.type && a.usage == b.usage && a.bit == b.bit;
    }
    if (!same) return QVError("%s: source and destination vertex buffers must use the same vertex format", p);
  }
  const int32_t fromVertex = argc > 3 ? QVGI32(args, 3) : 0;
  if (fromVertex < 0) return QVError("%s: source vertex must be a positive number", p);
  int64_t n = argc > 4 ? QVGI32(args, 4) : -1;
  if (n < 0) n = from->vertexCount;
  // Only vertices that lie inside the source's storage are read.
  const int64_t available = int64_t{VertexBuffer_StoredVertices(from, f->stride)} - fromVertex;
  // From a source of 10 vertices, starting at 7 without a count, n is 10 but only 3 are available,
  // so 3 are copied. A start past the end makes this negative, and the call does nothing.
  const int64_t bytes = std::min(n, available) * f->stride;
  if (bytes <= 0) return;
  // Three vertices of stride 24 written at vertex 5 cover bytes 120 to 192, which raises the
  // destination's count to at least 8.
  const uint64_t start = uint64_t{static_cast<uint32_t>(toVertex)} * f->stride;
  const uint64_t end = start + static_cast<uint64_t>(bytes);
  if (end > to->capacity && !VertexBuffer_Resize(to, end)) return QVError("%s: vertex buffer is too large", p);
  memcpy(to->data + start, from->data + static_cast<size_t>(fromVertex) * f->stride, static_cast<size_t>(bytes));
  AfterUpdate(to, f, end);
}

// Pairs the two handlers of one builtin. Both have the same signature, so either can stand under
// the name.
struct Swappable {
  const char* name;
  TRoutine checked;
  TRoutine fast;
};
// The names must match those in VertexBuffer_RegisterFunctions. Both spellings of colour need a
// row, or one of them would stay on its old handler when the mode changes. Builtins that are not
// listed here have a single handler for both modes.
const Swappable kSwappable[] = {
    {"vertex_position", F_VertexPosition, FastPosition},
    {"vertex_position_3d", F_VertexPosition3d, FastPosition3d},
    {"vertex_colour", F_VertexColour, FastColour},
    {"vertex_color", F_VertexColour, FastColour},
    {"vertex_argb", F_VertexArgb, FastArgb},
    {"vertex_texcoord", F_VertexTexcoord, FastTexcoord},
    {"vertex_normal", F_VertexNormal, FastNormal},
    {"vertex_float1", F_VertexFloat<1>, FastFloat<1>},
    {"vertex_float2", F_VertexFloat<2>, FastFloat<2>},
    {"vertex_float3", F_VertexFloat<3>, FastFloat<3>},
    {"vertex_float4", F_VertexFloat<4>, FastFloat<4>},
    {"vertex_ubyte4", F_VertexUByte4, FastUByte4},
    {"vertex_submit", F_VertexSubmit, FastSubmit},
    {"vertex_submit_ext", F_VertexSubmitExt, FastSubmitExt},
    {"vertex_freeze", F_VertexFreeze, FastFreeze},
};

}  // namespace

// Works through the whole table each time, so switching back and forth is possible. A buffer
// should not be half written when it happens: the checked writers track progress in writtenMask,
// the fast ones in elementsWritten.
void VertexBuffer_SetReleaseMode(bool checked) {
  for (const Swappable& s : kSwappable) Function_Replace(s.name, checked ? s.checked : s.fast);
}

void VertexBuffer_RegisterFunctions() {
  Buffer_InstallGpuServices();
  // Registers the checked handlers, which stay in place until VertexBuffer_SetReleaseMode installs
  // the fast ones. The number is the argument count, buffer included, and has to agree with the
  // one a handler tests, such as N + 1 for the float writers. The two update builtins have -1
  // because they take three to five arguments and check that themselves.
  static const FunctionEntry kFunctions[] = {
      {"vertex_create_buffer", F_VertexCreateBuffer, 0},
      {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
      {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
      {"vertex_begin", F_VertexBegin, 2},
      {"vertex_end", F_VertexEnd, 1},
      {"vertex_position", F_VertexPosition, 3},
      {"vertex_position_3d", F_VertexPosition3d, 4},
      {"vertex_colour", F_VertexColour, 3},
      {"vertex_color", F_VertexColour, 3},
      {"vertex_argb", F_VertexArgb, 2},
      {"vertex_texcoord", F_VertexTexcoord, 3},
      {"vertex_normal", F_VertexNormal, 4},
      {"vertex_float1", F_VertexFloat<1>, 2},
      {"vertex_float2", F_VertexFloat<2>, 3},
      {"vertex_float3", F_VertexFloat<3>, 4},
      {"vertex_float4", F_VertexFloat<4>, 5},
      {"vertex_ubyte4", F_VertexUByte4, 5},
      {"vertex_submit", F_VertexSubmit, 3},
      {"vertex_submit_ext", F_VertexSubmitExt, 5},
      {"vertex_freeze", F_VertexFreeze, 1},
      {"vertex_get_number", F_VertexGetNumber, 1},
      {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
      {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
      {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
      {"vertex_update_buffer_from_buffer", F_VertexUpdateBufferFromBuffer, -1},
      {"vertex_update_buffer_from_vertex", F_VertexUpdateBufferFromVertex, -1},
  };
  Function_AddTable(kFunctions);
}
