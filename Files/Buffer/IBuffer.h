#pragma once
// Binary buffers: a block of bytes with a buffer type, an alignment, one
// read/write position and a used size. Typed values are stored little-endian
// at the aligned position; what happens at the end depends on the type.
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Platform/FreeSlots.h"

// Buffer types.
enum BufferType : int32_t {
  BUFFER_FIXED = 0,
  BUFFER_GROW = 1,
  BUFFER_WRAP = 2,
  BUFFER_FAST = 3,
  BUFFER_VBUFFER = 4,
};

// Data types of typed reads and writes.
enum BufferDataType : int32_t {
  BUFFER_U8 = 1,
  BUFFER_S8 = 2,
  BUFFER_U16 = 3,
  BUFFER_S16 = 4,
  BUFFER_U32 = 5,
  BUFFER_S32 = 6,
  BUFFER_F16 = 7,
  BUFFER_F32 = 8,
  BUFFER_F64 = 9,
  BUFFER_BOOL = 10,
  BUFFER_STRING = 11,
  BUFFER_U64 = 12,
  BUFFER_TEXT = 13,
};

// Results of the typed operations.
// The largest buffer (1 GiB): a buffer is never made or grown past it; the
// builtins refuse a larger size with their own message, growth by a write
// fails as a write that does not fit.
constexpr int32_t kBufferMaxSize = 1 << 30;

constexpr int32_t BUFFER_OK = 0;
constexpr int32_t BUFFER_BAD_TYPE = -1;
constexpr int32_t BUFFER_NO_ROOM = -2;
constexpr int32_t BUFFER_ONLY_U8 = -4;  // fast buffers and WriteArray take only BUFFER_U8
constexpr double BUFFER_READ_FAILED = -3.0;  // the value a failed typed read leaves

// Seek bases.
constexpr int32_t BUFFER_SEEK_START = 0;
constexpr int32_t BUFFER_SEEK_RELATIVE = 1;
constexpr int32_t BUFFER_SEEK_END = 2;

// Fixed byte size of a data type; 0 for the texts and unknown numbers.
int32_t Buffer_SizeOf(int32_t dataType);

// The bytes a typed write stores for a value. Texts point at the value's
// own text (or the getter's scratch text); fixed types fill `fixed`.
struct BufferEncoded {
  uint8_t fixed[8];
  const uint8_t* bytes;
  int32_t n;
};
// False for an unknown type or a text that could not be had.
bool Buffer_Encode(int32_t dataType, RValue* value, BufferEncoded* out);

// IEEE 754 binary16: narrowing rounds to nearest, ties away from zero;
// widening is exact.
uint16_t FloatToHalf(double value);
float HalfToFloat(uint16_t half);
uint16_t HalfAdd(uint16_t a, uint16_t b);
uint16_t HalfMul(uint16_t a, uint16_t b);

class IBuffer {
 public:
  uint8_t* block;  // the memory holding the content (own or lent)
  uint32_t blockSize;  // size + alignment for an own block
  uint8_t* data;  // first content byte: block rounded up to the alignment
  int32_t size;  // capacity in bytes
  int32_t alignment;  // a power of two, 1 to 1024
  int32_t type;  // BufferType
  int32_t position;  // never negative; may lie past size after a seek
  int32_t usedSize;  // high-water mark of written bytes, 0 to size
  int32_t alignPhase;  // wrap buffers: alignment shift after wrapping
  RValue scratch;  // working value of the string routines and the saved-value writers
  uint8_t ownsBlock;
  int32_t refCount;  // holders: while above 0 a script can neither delete nor resize the buffer
  uint64_t serial;  // unique per buffer made, never 0: tells a reused index from its old buffer

  // A buffer with its own zero-filled block.
  IBuffer(int32_t size, int32_t type, int32_t alignment);
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // The virtual operations keep this relative order in every subclass.
  virtual ~IBuffer();
  // Typed write at the aligned position: 0, -1 (unknown type) or -2 (no room).
  virtual int32_t Write(int32_t dataType, RValue* value);
  // Raw bytes of type 1 at the position, no alignment: 0, -2 or -4.
  virtual int32_t WriteArray(int32_t dataType, const void* source, int32_t count);
  // Typed read at the aligned position into out: 0 or -1 (out -3 past the end).
  virtual int32_t Read(int32_t dataType, RValue* out);
  // Returns the new position.
  virtual int32_t Seek(int32_t base, int32_t offset);
  // Typed read at an offset, no alignment, position unchanged.
  virtual void Peek(int32_t offset, int32_t dataType, RValue* out);
  // Typed write at an offset, no alignment, position unchanged.
  virtual void Poke(int32_t offset, int32_t dataType, RValue* value);
  // Negative sizes are refused (nothing changes), and so is any resize of a
  // held buffer (refCount above 0) made outside the table lock, with "Cannot
  // resize buffer, it's in use by %d others": its holders read the block in
  // place. A growing write then fails as one that does not fit.
  virtual void Resize(int32_t newSize);
  // Copies a range into another buffer (CopyFromMemory's result, -1 when
  // nothing is copied). With clipToUsed nothing is copied unless a used
  // byte lies at or after the source offset.
  virtual int32_t Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset,
                       bool clipToUsed);
  // The encoded value repeated over a range: at every multiple of the
  // alignment (stride < 1) or every stride bytes; gaps zeroed when asked.
  virtual void Fill(int32_t offset, int32_t count, int32_t dataType, RValue* value, int32_t stride, bool clearGaps);

  // Raw bytes at the position (element size x count); the bytes written.
  int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
  // Raw bytes from the position; the bytes read.
  int32_t ReadBytes(void* destination, int32_t count);
  // Copies count bytes (negative: all) of a memory block from sourceOffset
  // to destinationOffset, growing, wrapping and clipping as asked; the
  // destination offset past the copy, or -1.
  int32_t CopyFromMemory(const void* source, int32_t sourceSize, int32_t sourceOffset, int32_t count,
                         int32_t destinationOffset, bool mayGrow, bool destinationWraps, bool sourceWraps);
  // A new engine-allocator block with the used part of (offset, count); 0
  // when an out argument is null. The caller frees the block.
  int32_t CopyOutRange(uint8_t** outBlock, int32_t* outSize, int32_t offset, int32_t count);
  // CopyFromMemory as this buffer's type asks; 0 for a null source.
  int32_t WriteFromMemory(const void* source, int32_t sourceSize, int32_t sourceOffset, int32_t count,
                          int32_t destinationOffset);
  // A type 11 string; a null text is stored as the one-byte text 0x04.
  int32_t WriteString(const char* text);
  // A type 11 string as a new engine-allocator text (caller frees), or null.
  char* ReadString();
  void DecRef();

  // Files: the used-range clamp of (offset, size) written into the save
  // area; a file (save area first, then the game's files) copied in at the
  // destination offset. Load succeeds once the file was read.
  bool Save(const char* fileName, int32_t offset, int32_t size);
  bool Load(const char* fileName, int32_t sourceOffset, int32_t size, int32_t destinationOffset);

  // Digests of a range (wrap buffers run on from byte 0); a buffer of size 0
  // leaves the result as it was.
  void MD5(RValue* result, int32_t offset, int32_t size);
  void SHA1(RValue* result, int32_t offset, int32_t size);
  void CRC32(RValue* result, int32_t offset, int32_t size);
  // Base64 of the used range; decoding copies the bytes in at the offset.
  void Base64Encode(RValue* result, int32_t offset, int32_t size);
  bool Base64Decode(const char* text, int32_t offset, int32_t size);
  // One zlib stream of the used range, and the inflated used part: new
  // engine blocks the caller owns, or null.
  uint8_t* Compress(int32_t offset, int32_t size, int32_t* compressedSize);
  uint8_t* Decompress(int32_t* decompressedSize);

  // Surfaces: pixel or depth rows appended at the position (rows that do
  // not fit a buffer that cannot grow are left out), and copied back from
  // an offset (nothing unless the buffer holds every row).
  void GetSurface(int32_t surfaceId);
  bool GetSurfaceDepth(int32_t surfaceId);
  void SetSurface(int32_t surfaceId, int32_t offset);
  bool SetSurfaceDepth(int32_t surfaceId, int32_t offset);

  // Rounds a requested alignment up to a power of two within 1 to 1024.
  static int32_t RoundAlignment(int32_t alignment);

  // usedSize = min(max(usedSize, end), size).
  void RaiseUsed(int64_t end);

 protected:
  // For subclasses that set the fields themselves (buffers over lent memory).
  IBuffer();

 private:
  void AlignPosition();
  void WrapPosition();
  bool Grow(int64_t needed);
  void StoreBytes(const uint8_t* bytes, int32_t n);
  void LoadBytes(uint8_t* bytes, int32_t n);
  void ReadText(int32_t offset, RValue* out, int32_t* consumed);
};

// Buffer types 0, 1, 2 and 4 of the buffer table.
class CBuffer : public IBuffer {
 public:
  using IBuffer::IBuffer;
  // Over lent memory: block and data are the memory itself (not aligned).
  CBuffer(void* memory, int32_t size, bool owns, int32_t type, int32_t alignment);
  ~CBuffer() override = default;
};

// Buffer type 3: unsigned bytes only, no alignment, growth or wrapping.
class CFastBuffer : public IBuffer {
 public:
  CFastBuffer(int32_t size, int32_t alignment) : IBuffer(size, BUFFER_FAST, alignment) {}
  ~CFastBuffer() override = default;
  int32_t Write(int32_t dataType, RValue* value) override;
  int32_t Read(int32_t dataType, RValue* out) override;
  void Peek(int32_t offset, int32_t dataType, RValue* out) override;
  void Poke(int32_t offset, int32_t dataType, RValue* value) override;
};

// Copies a range of one memory block into another from offset 0, with the
// source side of CopyFromMemory; bytes copied, -1 for a null or empty block.
int32_t Buffer_CopyMemoryRange(void* destination, int32_t destinationSize, const void* source, int32_t sourceSize,
                               int32_t sourceOffset, int32_t count, bool sourceWraps);

// One signed 32-bit number (type 6) through the buffer's scratch value.
void Buffer_WriteInt32(IBuffer* buffer, int32_t value);
// A byte's value as one signed 32-bit number.
void Buffer_WriteBoolInt32(IBuffer* buffer, uint8_t value);

// The process-wide buffer table (index to buffer; null slots are free).
struct BufferTableRecord {
  IBuffer** slots = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;  // slots at and past this were never handed out
  FreeSlots freed;  // slots emptied below used
};
extern BufferTableRecord g_BufferTable;

IBuffer* Buffer_GetByIndex(int32_t index);
// Whether the address lies inside the content of any buffer of the table.
bool Buffer_ContainsAddress(const void* address);
