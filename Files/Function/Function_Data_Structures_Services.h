#pragma once
// C-level services over the data structures, for code (above all native
// extensions) that fills or reads maps, lists, queues and grids without a
// script call. Those that go through a builtin report what it reports.
#include <cstdint>

#include "Files/Code/RValue.h"

int32_t DsMapCreate();
void DsMapClear(int32_t map);
void DsMapAddInt(int32_t map, const char* key, int32_t value);
void DsMapAddReal(int32_t map, const char* key, double value);
void DsMapAddInt64Value(int32_t map, const char* key, int64_t value);
void DsMapAddText(int32_t map, const char* key, const char* value);
void DsMapAddPtr(int32_t map, const char* key, void* value);
void DsMapAddList(int32_t map, const char* key, int32_t list);
void DsMapAddBuffer(int32_t map, const char* ignored, const RValue* value);

int32_t DsListCreate();
void DsListClear(int32_t list);
void DsListDestroy(int32_t list);
void DsListAddInt(int32_t list, int32_t value);
void DsListAddInt64(int32_t list, int64_t value);
void DsListAddReal(int32_t list, double value);
void DsListAddText(int32_t list, const char* text);
// Appends the map index and marks it as an owned map.
void DsListAddMap(int32_t list, int32_t map);
// The text of the string at the position (the list's own), or null.
const char* DsListGetText(int32_t list, int32_t position);
double DsListGetReal(int32_t list, int32_t position);
// The element count; 0 after the report for a missing list.
int32_t DsListSizeChecked(int32_t list);

int32_t DsQueueCreate();
// n pairs (number, text or null): the text when given, else the number.
void DsQueueEnqueueValues(int32_t queue, int32_t n, ...);
// n pairs (number, pointer or null): the pointer when given, else the number.
void DsQueueEnqueuePointers(int32_t queue, int32_t n, ...);
void DsQueueDequeue(int32_t queue, RValue* out);
// 0 (after the report) for an index that names no queue.
int32_t DsQueueSize(int32_t queue);
void DsQueueClear(int32_t queue);

void DsGrid_SetCell(int32_t grid, int32_t x, int32_t y, const RValue* value);
RValue* DsGrid_GetCell(RValue* result, int32_t grid, int32_t x, int32_t y);

// Resizes a live grow buffer; true when its size is now the one asked for.
bool Buffer_ResizeGrow(int32_t buffer, int32_t size);
