/*
 * Writes and reads the debugger protocol's values one at a time at a buffer's position, and closes
 * a finished answer with its length. Typed writes go through the buffer's own scratch value and
 * integer reads through the request's, so whatever that value held before is lost. The reads share
 * one ok flag: after the first failure the later ones give 0 or null, so a caller can read several
 * fields and test once.
 */
#include "Files/Debug/Debug_Packet.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

int32_t g_DebugKnownNameLimit = 100000;
char* g_DebugPendingMessage = nullptr;

namespace {
DebugBlockWriter s_ConsoleOutputWriter = nullptr;
DebugBlockWriter s_TextureSurfaceWriter = nullptr;

// The scratch value holds numbers only, so nothing needs releasing.
void WriteTyped(IBuffer* buffer, int32_t type, uint32_t kind, int64_t bits, double real) {
  RValue& v = buffer->scratch;
  FreeRValue(&v);
  v.flags = 0;
  v.kind = kind;
  if (kind == VALUE_REAL) {
    v.val = real;
  } else {
    v.v64 = bits;
  }
  buffer->Write(type, &v);
}

// Carried as 64 bits so the upper half of the range stays positive: 0xFFFFFFFF travels as
// 4294967295, where an int32 would hold -1.
void WriteU32(IBuffer* buffer, uint32_t value) { WriteTyped(buffer, BUFFER_U32, VALUE_INT64, value, 0.0); }
}  // namespace

void Debug_WriteU32(IBuffer* buffer, uint32_t value) { WriteU32(buffer, value); }
void Debug_WriteS32(IBuffer* buffer, int32_t value) { WriteTyped(buffer, BUFFER_S32, VALUE_INT32, value, 0.0); }
void Debug_WriteF32(IBuffer* buffer, float value) { WriteTyped(buffer, BUFFER_F32, VALUE_REAL, 0, value); }
void Debug_WriteF64(IBuffer* buffer, double value) { WriteTyped(buffer, BUFFER_F64, VALUE_REAL, 0, value); }
void Debug_WriteU64(IBuffer* buffer, uint64_t value) {
  WriteTyped(buffer, BUFFER_U64, VALUE_INT64, static_cast<int64_t>(value), 0.0);
}

void Debug_WriteString(IBuffer* buffer, const char* text) {
  if (text == nullptr) text = "<null>";
  // The text "abc" goes out as the count 4 and then 4 bytes.
  const size_t length = strlen(text) + 1;
  WriteU32(buffer, static_cast<uint32_t>(length));
  buffer->WriteBytes(text, 1, static_cast<int32_t>(length));
}

// The old text is released before the new one is copied, so the argument must not be the pending
// message itself. When the allocation fails, nothing is pending.
void Debug_SetPendingMessage(const char* text) {
  if (g_DebugPendingMessage != nullptr) MemoryManager::Free(g_DebugPendingMessage);
  g_DebugPendingMessage = nullptr;
  if (text == nullptr) return;
  const size_t length = strlen(text) + 1;
  auto* copy = static_cast<char*>(MemoryManager::Alloc(length, __FILE__, __LINE__, false));
  if (copy == nullptr) return;
  memcpy(copy, text, length);
  g_DebugPendingMessage = copy;
}

void Debug_SetBlockWriters(DebugBlockWriter consoleOutput, DebugBlockWriter texturesAndSurfaces) {
  s_ConsoleOutputWriter = consoleOutput;
  s_TextureSurfaceWriter = texturesAndSurfaces;
}

void Debug_WriteConsoleOutputBlock(IBuffer* buffer) {
  if (s_ConsoleOutputWriter != nullptr) {
    s_ConsoleOutputWriter(buffer);
  } else {
    Debug_WriteString(buffer, "");
  }
}

void Debug_WriteTextureSurfaceBlock(IBuffer* buffer) {
  if (s_TextureSurfaceWriter != nullptr) {
    s_TextureSurfaceWriter(buffer);
  } else {
    WriteU32(buffer, 0);
    WriteU32(buffer, 0);
  }
}

// The answer's writer must already have reserved the four bytes at offset 4, since they are
// overwritten here. With 20 bytes written, offset 4 receives 20 and all 20 bytes are sent.
int32_t Debug_SendAnswer(DebugConnection& connection) {
  IBuffer* reply = connection.reply;
  // A seek may have left the position past the bytes written.
  const int32_t length = reply->position < reply->usedSize ? reply->position : reply->usedSize;
  reply->Seek(BUFFER_SEEK_START, 4);
  WriteU32(reply, static_cast<uint32_t>(length));
  // Writing the length left the position at 8; this puts it back at the answer's end.
  reply->Seek(BUFFER_SEEK_START, length);
  if (connection.send != nullptr) connection.send(connection.context, reply->data, length);
  return length;
}

namespace {

int64_t ReadTyped(DebugRequestReader& in, int32_t type) {
  if (!in.ok) return 0;
  RValue& v = in.buffer->scratch;
  if (in.buffer->Read(type, &v) != BUFFER_OK) {
    in.ok = false;
    return 0;
  }
  // Reads of these types give int32 or int64 values.
  return (v.kind & KIND_MASK) == VALUE_INT32 ? v.v32 : v.v64;
}

}  // namespace

uint32_t DebugRequestReader::U32() { return static_cast<uint32_t>(ReadTyped(*this, BUFFER_U32)); }
int32_t DebugRequestReader::S32() { return static_cast<int32_t>(ReadTyped(*this, BUFFER_S32)); }
uint64_t DebugRequestReader::U64() { return static_cast<uint64_t>(ReadTyped(*this, BUFFER_U64)); }

double DebugRequestReader::F64() {
  // With 7 bytes left, ok is cleared and the position does not move.
  if (!ok || Left() < 8) {
    ok = false;
    return 0.0;
  }
  double v;
  memcpy(&v, buffer->data + buffer->position, 8);
  buffer->Seek(BUFFER_SEEK_RELATIVE, 8);
  return v;
}

const uint8_t* DebugRequestReader::Bytes(uint32_t count) {
  // Compared unsigned, so a count of 0xFFFFFFFF is refused instead of turning into -1, and a count
  // that passes fits the int32 cast below.
  if (!ok || count > static_cast<uint32_t>(Left())) {
    ok = false;
    return nullptr;
  }
  // Points into the request's own storage, so it lasts no longer than that storage does.
  const uint8_t* at = buffer->data + buffer->position;
  buffer->Seek(BUFFER_SEEK_RELATIVE, static_cast<int32_t>(count));
  return at;
}

const uint8_t* DebugRequestReader::Text(uint32_t* length) {
  *length = U32();
  // If the count could not be read, ok is already false and this gives null as well.
  const uint8_t* at = Bytes(*length);
  if (at == nullptr) *length = 0;
  return at;
}

// Never negative, which matters because Bytes casts the result to unsigned.
int32_t DebugRequestReader::Left() const {
  return buffer->position < buffer->size ? buffer->size - buffer->position : 0;
}
