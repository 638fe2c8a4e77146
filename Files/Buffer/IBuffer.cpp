/*
 * Stores typed values, texts and raw bytes in a block of memory through one shared position, and
 * reads them back. A typed write aligns the position, has Buffer_Encode turn the value into bytes,
 * makes room by growing or wrapping where the buffer type allows it, stores the bytes and raises
 * the used mark. A typed read takes the same path backwards through LoadBytes and Decode, while
 * Peek and Poke work at an offset and leave the position alone. Wrap buffers also carry an
 * alignment phase, which has to change together with the position. The fast buffer overrides the
 * typed operations with plain byte access.
 */
#include "Files/Buffer/IBuffer.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Code_Runner.h"
#include "Platform/MemoryManager.h"

namespace {

// Must itself be a power of two: RoundAlignment doubles up to it, and the alignment masks work
// only with powers of two.
constexpr int32_t kMaxAlignment = 1024;

// fetch_add returns the old count, so the first serial is 1 and 0 stays free to mean no buffer.
// Relaxed order is enough because only uniqueness matters.
uint64_t NextSerial() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// On success n and bytes describe what to store; on false n is not set. For fixed types bytes
// points into the same struct, so a plain copy of the struct would still point at the first one.
bool Buffer_Encode(int32_t dataType, RValue* value, BufferEncoded* out) {
  out->bytes = out->fixed;
  switch (dataType) {
    case BUFFER_U8:
    case BUFFER_S8:
      // Keeps the low 8 bits, so 300 is stored as 44 and -1 as 255; both signednesses share the
      // case because their bit patterns agree.
      out->fixed[0] = static_cast<uint8_t>(QVGI32(value, 0));
      out->n = 1;
      return true;
    case BUFFER_U16: {
      uint16_t u = static_cast<uint16_t>(QVGU32(value, 0));
      memcpy(out->fixed, &u, 2);
      out->n = 2;
      return true;
    }
    case BUFFER_S16: {
      uint16_t u = static_cast<uint16_t>(QVGI32(value, 0));
      memcpy(out->fixed, &u, 2);
      out->n = 2;
      return true;
    }
    case BUFFER_U32: {
      uint32_t u = QVGU32(value, 0);
      memcpy(out->fixed, &u, 4);
      out->n = 4;
      return true;
    }
    case BUFFER_S32: {
      int32_t i = QVGI32(value, 0);
      memcpy(out->fixed, &i, 4);
      out->n = 4;
      return true;
    }
    case BUFFER_F16: {
      const uint16_t h = FloatToHalf(static_cast<float>(QVGR(value, 0)));
      memcpy(out->fixed, &h, 2);
      out->n = 2;
      return true;
    }
    case BUFFER_F32: {
      float f = QVGF(value, 0);
      memcpy(out->fixed, &f, 4);
      out->n = 4;
      return true;
    }
    case BUFFER_F64: {
      double d = QVGR(value, 0);
      memcpy(out->fixed, &d, 8);
      out->n = 8;
      return true;
    }
    case BUFFER_BOOL:
      out->fixed[0] = QVGB(value, 0) ? 1 : 0;
      out->n = 1;
      return true;
    case BUFFER_U64: {
      int64_t i = RValueToInt64(value);
      memcpy(out->fixed, &i, 8);
      out->n = 8;
      return true;
    }
    case BUFFER_STRING:
    case BUFFER_TEXT: {
      const char* text = QVGS(value, 0);
      if (text == nullptr) return false;
      // A string carries its terminator and a text does not: "abc" takes 4 bytes as BUFFER_STRING
      // and 3 as BUFFER_TEXT.
      size_t len = strlen(text) + (dataType == BUFFER_STRING ? 1 : 0);
      if (len > 0x7FFFFFFFu) return false;
      out->bytes = reinterpret_cast<const uint8_t*>(text);
      out->n = static_cast<int32_t>(len);
      return true;
    }
    default: return false;
  }
}

namespace {

// The value of n little-endian bytes of a fixed-size type.
void Decode(int32_t dataType, const uint8_t* b, RValue* out) {
  switch (dataType) {
    case BUFFER_U8: ReplaceRValueInt32(out, b[0]); return;
    case BUFFER_S8: ReplaceRValueInt32(out, static_cast<int8_t>(b[0])); return;
    case BUFFER_U16: {
      uint16_t u;
      memcpy(&u, b, 2);
      ReplaceRValueInt32(out, u);
      return;
    }
    case BUFFER_S16: {
      int16_t s;
      memcpy(&s, b, 2);
      ReplaceRValueInt32(out, s);
      return;
    }
    case BUFFER_U32: {
      uint32_t u;
      memcpy(&u, b, 4);
      // Goes out as 64 bits because values above 0x7FFFFFFF would turn negative in an int32.
      ReplaceRValueInt64(out, u);
      return;
    }
    case BUFFER_S32: {
      int32_t i;
      memcpy(&i, b, 4);
      ReplaceRValueInt32(out, i);
      return;
    }
    case BUFFER_F16: {
      uint16_t h;
      memcpy(&h, b, 2);
      ReplaceRValueReal(out, HalfToFloat(h));
      return;
    }
    case BUFFER_F32: {
      float f;
      memcpy(&f, b, 4);
      ReplaceRValueReal(out, f);
      return;
    }
    case BUFFER_F64: {
      double d;
      memcpy(&d, b, 8);
      ReplaceRValueReal(out, d);
      return;
    }
    case BUFFER_BOOL: ReplaceRValueInt32(out, b[0] != 0 ? 1 : 0); return;
    // The result is signed: eight 0xFF bytes come back as -1.
    case BUFFER_U64: {
      int64_t i;
      memcpy(&i, b, 8);
      ReplaceRValueInt64(out, i);
      return;
    }
    default: ReplaceRValueReal(out, 0.0); return;
  }
}

}  // namespace

uint16_t FloatToHalf(double value) {
  const float f = static_cast<float>(value);
  uint32_t bits;
  memcpy(&bits, &f, 4);
  // Moves the sign from bit 31 to bit 15, where every return below can OR it in.
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const uint32_t magnitude = bits & 0x7FFFFFFFu;
  // Only NaN patterns lie above the pattern of infinity; they all become one quiet NaN, with the
  // sign kept.
  if (magnitude > 0x7F800000u) return sign | 0x7E00u;
  const float a = std::fabs(f);
  // 65520 is halfway between 65504, the largest finite half, and 65536, so from here on rounding
  // gives infinity. Catching it first keeps the carry below from overflowing the exponent.
  if (a >= 65520.0f) return sign | 0x7C00u;
  if (a < 0x1p-24f) return sign;
  // Subnormal halves count in units of 2^-24, so scaling by 2^24 gives the mantissa directly: 3 x
  // 2^-24 becomes 3.
  if (a < 0x1p-14f) return sign | static_cast<uint16_t>(a * 0x1p24f);  // truncated subnormal
  // Half a unit of the last kept place, added to the magnitude; a carry
  // runs into the exponent.
  const uint32_t rounded = (magnitude + 0x1000u) >> 13;
  // Changes the exponent bias from 127 to 15. For 1.0f, 0x3F800000 shifts down to 0x1FC00, and
  // taking off 0x1C000 leaves 0x3C00.
  return sign | static_cast<uint16_t>(rounded - ((127u - 15u) << 10));
}

float HalfToFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1Fu;
  const uint32_t mantissa = half & 0x3FFu;
  uint32_t bits;
  // Zero and subnormals have no implicit leading 1, so the value is built by multiplication;
  // negating at the end also keeps -0.
  if (exponent == 0) {
    const float value = static_cast<float>(mantissa) * 0x1p-24f;
    return sign != 0 ? -value : value;
  }
  // Infinity has mantissa 0; a NaN keeps its mantissa bits, without which it would turn into
  // infinity.
  if (exponent == 31) {
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else {
    // For exponents below 15 the unsigned subtraction wraps and the addition brings it back: 1
    // becomes 113.
    bits = sign | ((exponent - 15u + 127u) << 23) | (mantissa << 13);
  }
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// The sum is formed in float and narrowed afterwards, so 65504 + 65504 gives infinity.
uint16_t HalfAdd(uint16_t a, uint16_t b) { return FloatToHalf(HalfToFloat(a) + HalfToFloat(b)); }
uint16_t HalfMul(uint16_t a, uint16_t b) { return FloatToHalf(HalfToFloat(a) * HalfToFloat(b)); }

int32_t Buffer_SizeOf(int32_t dataType) {
  switch (dataType) {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_BOOL: return 1;
    case BUFFER_U16:
    case BUFFER_S16:
    case BUFFER_F16: return 2;
    case BUFFER_U32:
    case BUFFER_S32:
    case BUFFER_F32: return 4;
    case BUFFER_F64:
    case BUFFER_U64: return 8;
    default: return 0;
  }
}

// For example 100 gives 128, 5000 gives 1024, and 0 or a negative request gives 1.
int32_t IBuffer::RoundAlignment(int32_t requested) {
  int32_t a = 1;
  while (a < requested && a < kMaxAlignment) a <<= 1;
  return a;
}

IBuffer::IBuffer()
    : block(nullptr),
      blockSize(0),
      data(nullptr),
      size(0),
      alignment(1),
      type(BUFFER_FIXED),
      position(0),
      usedSize(0),
      alignPhase(0),
      ownsBlock(0),
      refCount(0),
      serial(NextSerial()) {
  // The value is given a valid kind by hand because the destructor passes it to FreeRValue even if
  // it was never used.
  scratch.val = 0.0;
  scratch.flags = 0;
  scratch.kind = VALUE_REAL;
}

// A size out of range gives an empty buffer. If the allocation fails, size stays 0 and data null,
// so later operations find no room instead of touching memory.
IBuffer::IBuffer(int32_t requestedSize, int32_t bufferType, int32_t requestedAlignment) : IBuffer() {
  alignment = RoundAlignment(requestedAlignment);
  type = bufferType;
  if (requestedSize < 0 || requestedSize > kBufferMaxSize) requestedSize = 0;
  // The extra alignment bytes leave space to round the start up: with alignment 16, a block at
  // 0x1005 has its data at 0x1010. At most alignment - 1 bytes are skipped, so size bytes still
  // fit.
  uint64_t bytes = static_cast<uint64_t>(requestedSize) + static_cast<uint64_t>(alignment);
  block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
  if (block != nullptr) {
    blockSize = static_cast<uint32_t>(bytes);
    size = requestedSize;
    uintptr_t a = static_cast<uintptr_t>(alignment);
    data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + a - 1) & ~(a - 1));
  }
  ownsBlock = 1;
}

// A lent block is neither wiped nor freed; it stays with its lender.
IBuffer::~IBuffer() {
  if (ownsBlock && block != nullptr) {
    // A wallpaper host may read freed memory of ours; leave nothing in it.
    if (LiveWallpaperMode) memset(block, 0, blockSize);
    MemoryManager::Free(block);
  }
  block = nullptr;
  data = nullptr;
  size = 0;
  blockSize = 0;
  usedSize = 0;
  FreeRValue(&scratch);
}

// Aligns along the running stream, not within the block, since a wrap buffer's size need not be a
// multiple of the alignment. With size 10, alignment 4 and one wrap behind it, the phase is 2:
// position 1 moves to 2, which is stream byte 12.
void IBuffer::AlignPosition() {
  if (alignment <= 1) return;
  int64_t mask = alignment - 1;
  int64_t p = (static_cast<int64_t>(position) + alignPhase + mask) & ~mask;
  p -= alignPhase;
  position = p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
}

void IBuffer::WrapPosition() {
  // With size 0 the loop below would never end.
  if (size <= 0) return;
  while (position >= size) {
    position -= size;
    // Each lap taken off the position goes into the phase, so an aligned position stays aligned:
    // 12 in a buffer of 10 becomes position 2 with phase 2 at alignment 4.
    alignPhase = (alignPhase + size) % alignment;
  }
}

// Takes 64 bits so that callers can pass offset plus length without overflow. The cap matters
// because a seek may have put the position past the end.
void IBuffer::RaiseUsed(int64_t end) {
  int64_t used = usedSize > end ? usedSize : end;
  usedSize = static_cast<int32_t>(used < size ? used : size);
}

// Doubles the capacity until the bytes fit behind the position: size 4, position 3 and 8 bytes
// needed gives 16. Going past kBufferMaxSize is refused up front, so the clamp below still leaves
// enough room.
bool IBuffer::Grow(int64_t needed) {
  int64_t target = position + needed;
  if (target > kBufferMaxSize) return false;
  int64_t newSize = size > 0 ? size : 4;
  while (newSize - position < needed) newSize *= 2;
  if (newSize > kBufferMaxSize) newSize = kBufferMaxSize;
  Resize(static_cast<int32_t>(newSize));
  // Resize returns nothing and may refuse or fail to allocate, so the size tells whether it
  // worked.
  return size >= target;
}

// Checks no bounds: the caller has made sure that the bytes fit or, for a wrap buffer, that size
// is above 0 and the position inside it.
void IBuffer::StoreBytes(const uint8_t* bytes, int32_t n) {
  if (n <= 0) return;
  if (type != BUFFER_WRAP) {
    memcpy(data + position, bytes, static_cast<size_t>(n));
    position += n;
    return;
  }
  // A value may be split across the end: 4 bytes at position 8 of 10 land at 8, 9, 0 and 1,
  // leaving the position at 2.
  for (int32_t i = 0; i < n; ++i) {
    data[position++] = bytes[i];
    if (position >= size) {
      position = 0;
      alignPhase = (alignPhase + size) % alignment;
    }
  }
}

// Mirrors StoreBytes, with the same demands on the caller.
void IBuffer::LoadBytes(uint8_t* bytes, int32_t n) {
  if (type != BUFFER_WRAP) {
    memcpy(bytes, data + position, static_cast<size_t>(n));
    position += n;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    bytes[i] = data[position++];
    if (position >= size) {
      position = 0;
      alignPhase = (alignPhase + size) % alignment;
    }
  }
}

// Alignment comes first and is not undone, so a refused write can still have moved the position.
// The end is tested before the type, so an unknown type at the end of a fixed buffer reports
// BUFFER_NO_ROOM.
int32_t IBuffer::Write(int32_t dataType, RValue* value) {
  AlignPosition();
  if (position >= size) {
    if (type == BUFFER_WRAP) {
      WrapPosition();
    } else if (type != BUFFER_GROW) {
      return BUFFER_NO_ROOM;
    }
  }
  if (dataType < BUFFER_U8 || dataType > BUFFER_TEXT) return BUFFER_BAD_TYPE;
  BufferEncoded e;
  if (!Buffer_Encode(dataType, value, &e)) return BUFFER_BAD_TYPE;
  // Can be tested only now, because the length of a text is known only after encoding.
  if (static_cast<int64_t>(position) + e.n > size) {
    if (type == BUFFER_GROW) {
      if (!Grow(e.n)) return BUFFER_NO_ROOM;
    } else if (type != BUFFER_WRAP || size <= 0) {
      return BUFFER_NO_ROOM;
    }
  }
  StoreBytes(e.bytes, e.n);
  RaiseUsed(position);
  return BUFFER_OK;
}

void IBuffer::ReadText(int32_t offset, RValue* out, int32_t* consumed) {
  int32_t left = size - offset;
  const char* start = reinterpret_cast<const char*>(data + offset);
  const void* nul = left > 0 ? memchr(start, 0, static_cast<size_t>(left)) : nullptr;
  // Without a terminator the text runs to the end of the block; it does not wrap. The consumed
  // count includes the terminator either way, so an unterminated text leaves the position one past
  // size.
  int32_t len = nul != nullptr ? static_cast<int32_t>(static_cast<const char*>(nul) - start) : (left > 0 ? left : 0);
  // Copied out because the bytes in the buffer may lack the terminating zero that a C string
  // needs.
  char* copy = static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(len) + 1, __FILE__, __LINE__, false));
  if (copy != nullptr) {
    memcpy(copy, start, static_cast<size_t>(len));
    copy[len] = 0;
  }
  SetRValueString(out, copy != nullptr ? copy : "");
  if (copy != nullptr) MemoryManager::Free(copy);
  *consumed = len + 1;
}

// Sets out before anything can fail: running past the end leaves BUFFER_READ_FAILED in it, an
// unknown type leaves 0.
int32_t IBuffer::Read(int32_t dataType, RValue* out) {
  ReplaceRValueReal(out, 0.0);
  AlignPosition();
  if (position >= size) {
    if (type == BUFFER_WRAP && size > 0) {
      WrapPosition();
    } else {
      ReplaceRValueReal(out, BUFFER_READ_FAILED);
      return BUFFER_BAD_TYPE;
    }
  }
  // Texts must branch off before the size lookup, which gives 0 for them.
  if (dataType == BUFFER_STRING || dataType == BUFFER_TEXT) {
    int32_t consumed = 0;
    ReadText(position, out, &consumed);
    int64_t p = static_cast<int64_t>(position) + consumed;
    position = p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
    return BUFFER_OK;
  }
  int32_t n = Buffer_SizeOf(dataType);
  if (type != BUFFER_WRAP && static_cast<int64_t>(position) + n > size) {
    ReplaceRValueReal(out, BUFFER_READ_FAILED);
    return BUFFER_BAD_TYPE;
  }
  uint8_t bytes[8] = {};
  LoadBytes(bytes, n);
  // An unknown type has size 0, so nothing was loaded and the position has only been aligned. The
  // range also spans BUFFER_STRING, but that has returned above.
  if (dataType < BUFFER_U8 || dataType > BUFFER_U64) return BUFFER_BAD_TYPE;
  Decode(dataType, bytes, out);
  return BUFFER_OK;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case BUFFER_SEEK_START:
      // A fresh start drops the laps counted so far. The position may lie past the end here, even
      // in a wrap buffer; the next typed access wraps it or fails.
      alignPhase = 0;
      position = offset > 0 ? offset : 0;
      break;
    case BUFFER_SEEK_RELATIVE: {
      int64_t p = static_cast<int64_t>(position) + offset;
      if (type == BUFFER_WRAP && size > 0) {
        while (p < 0) {
          p += size;
          // Takes one lap back out of the phase. With size 10 and alignment 4, going back 5 from
          // position 2 at phase 2 gives position 7 at phase 0.
          alignPhase = (alignPhase + alignment - size % alignment) % alignment;
        }
        while (p >= size) {
          p -= size;
          alignPhase = (alignPhase + size) % alignment;
        }
      } else if (p < 0) {
        p = 0;
      }
      position = p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
      break;
    }
    case BUFFER_SEEK_END: {
      alignPhase = 0;
      // The offset counts back from the end; a negative one counts as 0 and one above size lands
      // at the start.
      int32_t back = offset > 0 ? offset : 0;
      if (back > size) back = size;
      position = size - back;
      break;
    }
    default: break;
  }
  return position;
}

// An offset that is refused leaves out untouched, so the caller should give it a value beforehand.
void IBuffer::Peek(int32_t offset, int32_t dataType, RValue* out) {
  int32_t n = Buffer_SizeOf(dataType);
  if (offset < 0) return;
  if (type == BUFFER_WRAP) {
    if (size <= 0) return;
    offset %= size;
  } else if (static_cast<int64_t>(offset) > static_cast<int64_t>(size) - n) {
    return;
  }
  if (dataType == BUFFER_STRING || dataType == BUFFER_TEXT) {
    int32_t consumed = 0;
    ReadText(offset, out, &consumed);
    return;
  }
  if (dataType < BUFFER_U8 || dataType > BUFFER_U64) {
    ReplaceRValueReal(out, 0.0);
    return;
  }
  uint8_t bytes[8] = {};
  // The modulo takes effect only in wrap buffers; for the others the range check above keeps the
  // sum below size.
  for (int32_t i = 0; i < n; ++i) bytes[i] = data[(offset + i) % size];
  Decode(dataType, bytes, out);
}

// All or nothing: a value that would cross the end of a buffer that does not wrap is dropped
// whole.
void IBuffer::Poke(int32_t offset, int32_t dataType, RValue* value) {
  if (offset < 0 || dataType < BUFFER_U8 || dataType > BUFFER_TEXT) return;
  BufferEncoded e;
  if (!Buffer_Encode(dataType, value, &e)) return;
  if (type == BUFFER_WRAP) {
    if (size <= 0) return;
    offset %= size;
  } else if (static_cast<int64_t>(offset) + e.n > size) {
    return;
  }
  // When a wrap buffer's value runs over the end, the cap in RaiseUsed turns this into size.
  RaiseUsed(static_cast<int64_t>(offset) + e.n);
  for (int32_t i = 0; i < e.n; ++i) data[(static_cast<int64_t>(offset) + i) % size] = e.bytes[i];
}

// The new block is filled before the old one goes, so a failed allocation loses nothing. Pointers
// taken from data before the call are stale after it.
void IBuffer::Resize(int32_t newSize) {
  if (newSize < 0 || newSize > kBufferMaxSize) return;
  // Holders read the block in place (the mixer, the video player, jobs):
  // it moves only under the table lock, where the holders that write
  // work. A write that would grow it then finds no room.
  if (refCount > 0 && !g_BufferTableLock.HeldByThisThread()) {
    QVError("Cannot resize buffer, it's in use by %d others", refCount);
    return;
  }
  uint64_t bytes = static_cast<uint64_t>(newSize) + static_cast<uint64_t>(alignment);
  auto* newBlock = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
  if (newBlock == nullptr) return;  // the allocator has reported; the buffer stays as it was
  uintptr_t a = static_cast<uintptr_t>(alignment);
  auto* newData = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(newBlock) + a - 1) & ~(a - 1));
  int32_t keep = size < newSize ? size : newSize;
  if (keep > 0 && data != nullptr) memcpy(newData, data, static_cast<size_t>(keep));
  // A lent block is only copied from; after that the buffer owns its new block.
  if (ownsBlock && block != nullptr) {
    if (LiveWallpaperMode) memset(block, 0, blockSize);
    MemoryManager::Free(block);
  }
  block = newBlock;
  blockSize = static_cast<uint32_t>(bytes);
  data = newData;
  size = newSize;
  ownsBlock = 1;
  if (position >= newSize) {
    position = 0;
    alignPhase = 0;
  }
  // Also lowers the used mark when shrinking: 100 used bytes cut to a size of 40 give 40. It
  // relies on size being set already.
  RaiseUsed(position);
}

// Skips alignment and, unlike a typed write, stores what fits when a buffer cannot grow. The
// result may therefore be less than asked for.
int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
  int64_t total = static_cast<int64_t>(elementSize) * count;
  if (source == nullptr || total > INT32_MAX) return 0;
  if (total < 1) {
    RaiseUsed(position);
    return 0;
  }
  int32_t n = static_cast<int32_t>(total);
  const auto* src = static_cast<const uint8_t*>(source);
  if (type == BUFFER_GROW && static_cast<int64_t>(position) + n > size) {
    // Tested before the call below so that position + n stays within int32_t. Growth here is to
    // the exact size, without doubling.
    if (static_cast<int64_t>(position) + n > kBufferMaxSize) return 0;
    Resize(position + n);
    if (static_cast<int64_t>(position) + n > size) return 0;
  }
  if (size <= 0) return 0;
  if (type == BUFFER_WRAP) {
    WrapPosition();
    int32_t left = n;
    while (left > 0) {
      // Copies up to the end of the block and goes on from 0: 14 bytes at position 8 of 10 go as
      // 2, 10 and 2, the last lap overwriting the start.
      int32_t piece = left < size - position ? left : size - position;
      memcpy(data + position, src, static_cast<size_t>(piece));
      src += piece;
      left -= piece;
      position += piece;
      // Must come before the position returns to 0, or the used mark would miss the bytes up to
      // the end.
      RaiseUsed(position);
      if (position >= size) position = 0;
    }
    return n;
  }
  if (position >= size) return 0;
  if (n > size - position) n = size - position;
  memcpy(data + position, src, static_cast<size_t>(n));
  position += n;
  RaiseUsed(position);
  return n;
}

// Bounded by size, not by the used mark. A wrap buffer delivers the full count, repeating its
// content if needed; others stop at the end.
int32_t IBuffer::ReadBytes(void* destination, int32_t count) {
  if (destination == nullptr || count < 1 || size <= 0) return 0;
  auto* dst = static_cast<uint8_t*>(destination);
  if (type == BUFFER_WRAP) {
    WrapPosition();
    int32_t left = count;
    while (left > 0) {
      int32_t piece = left < size - position ? left : size - position;
      memcpy(dst, data + position, static_cast<size_t>(piece));
      dst += piece;
      left -= piece;
      position += piece;
      if (position >= size) position = 0;
    }
    return count;
  }
  if (position >= size) return 0;
  if (count > size - position) count = size - position;
  memcpy(dst, data + position, static_cast<size_t>(count));
  position += count;
  return count;
}

// Goes through the virtual Write, so alignment and growth apply, and a fast buffer answers
// BUFFER_ONLY_U8.
int32_t IBuffer::WriteString(const char* text) {
  SetRValueString(&scratch, text != nullptr ? text : "\x04");
  int32_t result = Write(BUFFER_STRING, &scratch);
  ReplaceRValueUndefined(&scratch);
  return result;
}

char* IBuffer::ReadString() {
  Read(BUFFER_STRING, &scratch);
  char* copy = nullptr;
  // A failed read leaves a number in scratch, which is how it ends up as null. The text has to be
  // duplicated before scratch is reset.
  if (GetRValueKind(&scratch) == VALUE_STRING) copy = DuplicateString(RValueStringText(&scratch));
  ReplaceRValueUndefined(&scratch);
  return copy;
}

// Only counts and reports; reaching 0 frees nothing, and a count below 0 is not corrected.
void IBuffer::DecRef() {
  --refCount;
  if (refCount < 0) ErrorConsole->Output("Decrementing buffer ref count to less than zero\n");
}

// All the memory counts as used from the start. The alignment applies to positions only, and owned
// memory must come from MemoryManager, as the destructor frees it there.
CBuffer::CBuffer(void* memory, int32_t bytes, bool owns, int32_t bufferType, int32_t align) {
  block = static_cast<uint8_t*>(memory);
  blockSize = static_cast<uint32_t>(bytes);
  data = block;
  size = bytes;
  usedSize = bytes;
  alignment = RoundAlignment(align);
  type = bufferType;
  ownsBlock = owns ? 1 : 0;
}

int32_t CFastBuffer::Write(int32_t dataType, RValue* value) {
  if (dataType != BUFFER_U8) return BUFFER_ONLY_U8;
  if (position >= size) return BUFFER_NO_ROOM;
  // The used mark is one past the highest byte written, so it moves only when writing at or beyond
  // it.
  if (position >= usedSize) usedSize = position + 1;
  data[position++] = static_cast<uint8_t>(QVGI32(value, 0));
  return BUFFER_OK;
}

// At the end this leaves 0 in out and returns BUFFER_NO_ROOM, where the base class leaves
// BUFFER_READ_FAILED.
int32_t CFastBuffer::Read(int32_t dataType, RValue* out) {
  ReplaceRValueReal(out, 0.0);
  if (dataType != BUFFER_U8) return BUFFER_ONLY_U8;
  if (position >= size) return BUFFER_NO_ROOM;
  ReplaceRValueReal(out, data[position++]);
  return BUFFER_OK;
}

// An offset or type that is refused gives 0 here, instead of leaving out as it was.
void CFastBuffer::Peek(int32_t offset, int32_t dataType, RValue* out) {
  ReplaceRValueReal(out, 0.0);
  if (dataType == BUFFER_U8 && offset >= 0 && offset < size) ReplaceRValueReal(out, data[offset]);
}

void CFastBuffer::Poke(int32_t offset, int32_t dataType, RValue* value) {
  if (dataType != BUFFER_U8 || offset < 0 || offset >= size) return;
  if (offset >= usedSize) usedSize = offset + 1;
  data[offset] = static_cast<uint8_t>(QVGI32(value, 0));
}

void Buffer_WriteInt32(IBuffer* buffer, int32_t value) {
  // A double holds every int32_t exactly, so nothing is lost on the way. Whatever scratch held
  // before is replaced.
  ReplaceRValueReal(&buffer->scratch, static_cast<double>(value));
  buffer->Write(BUFFER_S32, &buffer->scratch);
}

// The byte is not reduced to 0 or 1: 7 is written as 7.
void Buffer_WriteBoolInt32(IBuffer* buffer, uint8_t value) { Buffer_WriteInt32(buffer, value); }
