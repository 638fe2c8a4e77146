#pragma once
// Binary buffers: a block of bytes with a buffer type, an alignment, one
// read/write position and a used size. Typed values are stored little-endian
// at the aligned position; what happens at the end depends on the type.
#include <cstdint>

#include "Files/Code/RValue.h"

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
constexpr int32_t BUFFER_OK = 0;
constexpr int32_t BUFFER_BAD_TYPE = -1;
constexpr int32_t BUFFER_NO_ROOM = -2;
constexpr double BUFFER_READ_FAILED = -3.0;  // the value a failed typed read leaves

// Seek bases.
constexpr int32_t BUFFER_SEEK_START = 0;
constexpr int32_t BUFFER_SEEK_RELATIVE = 1;
constexpr int32_t BUFFER_SEEK_END = 2;

// Fixed byte size of a data type; 0 for the texts and unknown numbers.
int32_t Buffer_SizeOf(int32_t dataType);

class IBuffer {
 public:
  uint8_t* block;      // the memory holding the content (own or lent)
  uint32_t blockSize;  // size + alignment for an own block
  uint8_t* data;       // first content byte: block rounded up to the alignment
  int32_t size;        // capacity in bytes
  int32_t alignment;   // a power of two, 1 to 1024
  int32_t type;        // BufferType
  int32_t position;    // never negative; may lie past size after a seek
  int32_t usedSize;    // high-water mark of written bytes, 0 to size
  int32_t alignPhase;  // wrap buffers: alignment shift after wrapping
  RValue scratch;      // working value of the string routines and the saved-value writers
  uint8_t ownsBlock;
  int32_t refCount;    // temporary holders

  // A buffer with its own zero-filled block.
  IBuffer(int32_t size, int32_t type, int32_t alignment);
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // Typed write at the aligned position: 0, -1 (unknown type) or -2 (no room).
  virtual int32_t Write(int32_t dataType, RValue* value);
  // Typed read at the aligned position into out: 0 or -1 (out -3 past the end).
  virtual int32_t Read(int32_t dataType, RValue* out);
  // Returns the new position.
  virtual int32_t Seek(int32_t base, int32_t offset);
  // Typed read at an offset, no alignment, position unchanged.
  virtual void Peek(int32_t offset, int32_t dataType, RValue* out);
  // Typed write at an offset, no alignment, position unchanged.
  virtual void Poke(int32_t offset, int32_t dataType, RValue* value);
  virtual void Resize(int32_t newSize);

  // Raw bytes at the position (element size x count); the bytes written.
  int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
  // Raw bytes from the position; the bytes read.
  int32_t ReadBytes(void* destination, int32_t count);
  // A type 11 string; a null text is stored as the one-byte text 0x04.
  int32_t WriteString(const char* text);
  // A type 11 string as a new engine-allocator text (caller frees), or null.
  char* ReadString();
  void DecRef();

  // Rounds a requested alignment up to a power of two within 1 to 1024.
  static int32_t RoundAlignment(int32_t alignment);

 protected:
  // For subclasses that set the fields themselves (buffers over lent memory).
  IBuffer();

 private:
  void AlignPosition();
  void WrapPosition();
  void RaiseUsed(int64_t end);
  bool Grow(int64_t needed);
  void StoreBytes(const uint8_t* bytes, int32_t n);
  void LoadBytes(uint8_t* bytes, int32_t n);
  void ReadText(int32_t offset, RValue* out, int32_t* consumed);
};

// One signed 32-bit number (type 6) through the buffer's scratch value.
void Buffer_WriteInt32(IBuffer* buffer, int32_t value);
// A byte's value as one signed 32-bit number.
void Buffer_WriteBoolInt32(IBuffer* buffer, uint8_t value);

// The process-wide buffer table (index to buffer; null slots are free).
struct BufferTableRecord {
  IBuffer** slots = nullptr;
  int32_t capacity = 0;
};
extern BufferTableRecord g_BufferTable;

IBuffer* Buffer_GetByIndex(int32_t index);
// Whether the address lies inside the content of any buffer of the table.
bool Buffer_ContainsAddress(const void* address);
