#pragma once
// The answers of the remote debugger's commands, as its services: the read
// commands (alone or inside a batch), the game description, the debug
// information file and the queued game events. Each writer appends at the
// reply buffer's position and reads its request from the request buffer's
// position; every read is checked against the bytes left, so a short or
// lying request reads as 0 and ends its counted lists early.
#include <cstdint>

class IBuffer;
struct DebugConnection;
struct DebugRequestReader;

// One read command (1, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18, 22); any other
// id prints "Debug_ReadCommand: unknown command %d\n" and writes nothing.
void Debug_AnswerReadCommand(uint32_t command, IBuffer* reply, IBuffer* request);

// Command 2: magic, size, 2 and the description's sections, sent.
void Debug_SendGameDescriptionReply(DebugConnection& connection);
// The sections alone, appended at the reply's position.
void Debug_WriteGameDescription(IBuffer* reply);
// Command 21: magic, size and the debug-information file (u32 0 without one).
void Debug_SendDebugInformationReply(DebugConnection& connection);

// Inspection (commands 7, 8, 12, 13, 16, 17, 18, 22).
void Debug_ReadInstances(IBuffer* reply, DebugRequestReader& in);
void Debug_ReadStructs(IBuffer* reply, DebugRequestReader& in);
void Debug_ReadArrays(IBuffer* reply, DebugRequestReader& in);
void Debug_ReadDataStructures(IBuffer* reply, DebugRequestReader& in);
void Debug_ReadBuffers(IBuffer* reply, DebugRequestReader& in);
void Debug_WriteDataStructureElement(IBuffer* reply, DebugRequestReader& in);
void Debug_ReadTextures(IBuffer* reply, DebugRequestReader& in);
void Debug_ReadFlexNodes(IBuffer* reply, DebugRequestReader& in);

// Status (1) and break state (11).
void Debug_WriteStatus(IBuffer* reply, DebugRequestReader& in);
void Debug_WriteBreakState(IBuffer* reply, DebugRequestReader& in);

// The game events the status reply hands over: at most 4,096 wait, each
// text cut to 511 characters. Installs the queue as the event log's sink.
void Debug_InstallEventQueue();
void Debug_QueueEvent(int32_t category, const char* text);
int32_t Debug_QueuedEventCount();
// Frees every waiting event.
void Debug_ClearEventQueue();

// The memory figures: the allocator's bytes in use, held free, and the peak;
// and the bytes in use less what the debugger link itself holds.
void Debug_GetMemoryStats(uint64_t* used, uint64_t* held, uint64_t* peak);
uint32_t Debug_ReportedBytesInUse(const IBuffer* reply);
