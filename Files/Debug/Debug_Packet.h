#pragma once
// What the debugger link shares with the writers of its replies: the text
// form, the name limit of variable ids, the pending error message and the
// blocks the link writes itself.
#include <cstdint>
#include <cstring>

class IBuffer;

// Typed little-endian writes at the buffer's position through its scratch
// value (buffer types 5, 6, 8, 9 and 12).
void Debug_WriteU32(IBuffer* buffer, uint32_t value);
void Debug_WriteS32(IBuffer* buffer, int32_t value);
void Debug_WriteF32(IBuffer* buffer, float value);
void Debug_WriteF64(IBuffer* buffer, double value);
void Debug_WriteU64(IBuffer* buffer, uint64_t value);

// u32 byte count including the NUL, then the bytes and the NUL; a null text
// is written as "<null>".
void Debug_WriteString(IBuffer* buffer, const char* text);

// 100,000 plus the number of variable names the IDE has already been sent:
// ids below it go out as numbers, others with their names.
extern int32_t g_DebugKnownNameLimit;

// Set while a runtime error is shown through the debugger; the state update
// sends it and clears it. Engine-allocator text owned here.
extern char* g_DebugPendingMessage;
// Replaces the pending message with a copy of the text (null clears it).
void Debug_SetPendingMessage(const char* text);

// The console-output block and the texture-and-surface block of a state
// update. The debugger link installs the real writers; without them the
// console block is the empty text and the texture block two counts of 0.
using DebugBlockWriter = void (*)(IBuffer* buffer);
void Debug_SetBlockWriters(DebugBlockWriter consoleOutput, DebugBlockWriter texturesAndSurfaces);
void Debug_WriteConsoleOutputBlock(IBuffer* buffer);
void Debug_WriteTextureSurfaceBlock(IBuffer* buffer);

// Where the answers of one debugger client go: its reply buffer, and the
// send that takes each answer whole, in order (the link queues what the
// socket cannot take at once; its result is not looked at: a broken link
// shows on the next read).
using DebugSendFn = int32_t (*)(void* context, const uint8_t* data, int32_t length);
struct DebugConnection {
  IBuffer* reply = nullptr;
  DebugSendFn send = nullptr;
  void* context = nullptr;
};

// Ends the answer at the reply buffer's position: that length goes into
// offset 4 and the bytes up to it are handed to the send in one piece.
// Returns the length.
int32_t Debug_SendAnswer(DebugConnection& connection);

// The remote debugger's answers, from the services it installs
// (Debug_SetServices). Without them a read command is unknown
// ("Debug_ReadCommand: unknown command %d\n", nothing written), the game
// description sends nothing, and the debug information is the empty answer
// (magic, 12, u32 0).
void Debug_ReadCommand(uint32_t command, IBuffer* reply, IBuffer* request);
void Debug_SendGameDescription(DebugConnection& connection);
void Debug_SendQVDebug(DebugConnection& connection);

// Typed little-endian reads at a request buffer's position. The first read
// that runs past the end clears ok; it and every later read give 0.
struct DebugRequestReader {
  IBuffer* buffer;
  bool ok = true;
  uint32_t U32();
  int32_t S32();
  uint64_t U64();
  double F64();
  // The next count bytes in place, or null (ok cleared) when fewer are left.
  const uint8_t* Bytes(uint32_t count);
  // A request text: u32 n, then n bytes (the IDE sends the zero too). Null
  // and *length 0 when it runs past the end.
  const uint8_t* Text(uint32_t* length);
  // Bytes from the position to the end of the request.
  int32_t Left() const;
};

// A little-endian word of a packet; 0 where the packet is too short.
inline uint32_t Debug_PacketWord(const uint8_t* data, int32_t length, int32_t offset) {
  if (length < offset + 4) return 0;
  uint32_t word;
  memcpy(&word, data + offset, 4);
  return word;
}
