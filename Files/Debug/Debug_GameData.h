#pragma once
// The script-side content of the remote debugger's replies: values, the
// running code's state, instance records, variables, the room's instance
// list, data-structure counts and pages, and the IDE's edits of single
// data-structure elements. Every writer appends at the reply buffer's
// position; main thread only.
#include <cstdint>

#include "Files/Code/RValue.h"

class IBuffer;
class CInstance;
struct QVObjectBase;

// Entries in one page of a data-structure reply.
constexpr int32_t DEBUG_PAGE_SIZE = 50;
// A grid with at most this many cells is sent whole when no column is asked for.
constexpr int32_t DEBUG_GRID_WHOLE_LIMIT = 400;
constexpr int32_t DEBUG_CALL_STACK_FRAME_LIMIT = 100;

// Request flags of the state update.
constexpr uint32_t DEBUG_REQUEST_ROOM_INSTANCES = 1;
constexpr uint32_t DEBUG_REQUEST_GRAPHICS = 2;
constexpr uint32_t DEBUG_REQUEST_TEXTURES = 4;
constexpr uint32_t DEBUG_REQUEST_GLOBALS = 8;
constexpr uint32_t DEBUG_REQUEST_LOCALS = 16;
constexpr uint32_t DEBUG_REQUEST_SELF = 32;
constexpr uint32_t DEBUG_REQUEST_CALL_STACK = 64;

void Debug_WriteRValue(IBuffer* buffer, const RValue* value);
// u32 total, then u32 n: the entries that follow. A negative start asks for
// everything, which is sent only when it fits one page. Returns n.
int32_t Debug_WritePageHeader(IBuffer* buffer, int32_t total, int32_t start);
void Debug_WriteVariableSlots(IBuffer* buffer, QVObjectBase* object, bool enabled);
// The user variables of an instance (ids below the known-name limit as
// numbers, others with their names).
void Debug_WriteNamedVariables(IBuffer* buffer, QVObjectBase* object);
void Debug_WriteStructVariables(IBuffer* buffer, QVObjectBase* object);
void Debug_WriteGlobalVariables(IBuffer* buffer, bool enabled);
void Debug_WriteInstanceData(IBuffer* buffer, CInstance* instance);
void Debug_WriteCallStack(IBuffer* buffer, bool enabled);
void Debug_WriteRoomInstanceIds(IBuffer* buffer, bool enabled);
void Debug_WriteDSCounts(IBuffer* buffer);
void Debug_WriteStateUpdate(IBuffer* buffer, uint32_t requestFlags);

// Pages of data-structure contents; u32 0xFFFFFFFF alone when the index
// names no live structure.
void Debug_WriteDSListPage(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDSStackPage(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDSQueuePage(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDSPriorityPage(IBuffer* buffer, int32_t index, int32_t start);
void GetDSMap(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDSGridPage(IBuffer* buffer, int32_t index, int32_t start);

// Edits: 1 when stored, 0 when the structure is missing or the element out
// of range. Stack elements count from the top, queue elements from the head,
// map elements by position in bucket order.
int32_t Debug_SetDSListValue(int32_t index, int32_t element, const RValue* value);
int32_t Debug_SetDSStackValue(int32_t index, int32_t element, const RValue* value);
int32_t Debug_SetDSQueueValue(int32_t index, int32_t element, const RValue* value);
int32_t Debug_SetDSPriorityValue(int32_t index, int32_t element, const RValue* value);
int32_t Debug_SetDSMapValue(int32_t index, int32_t element, const RValue* value);
int32_t Debug_SetDSGridValue(int32_t index, int32_t x, int32_t y, const RValue* value);
