/*
 * Lets native code work on maps, lists, queues and grids with plain C values, which are wrapped in
 * RValues here. Maps, enqueueing and the clearing and destroying of lists go through the script
 * builtins by way of Call, with no instances; list appends and reads work on the list itself under
 * g_DsLock, and grid cells are reached directly. MapAdd and ListAdd take over the value they are
 * given and release it, so their callers must not release it again.
 */
#include "Files/Function/Function_Data_Structures_Services.h"

#include <cstdarg>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Data_Structures_Lists.h"
#include "Files/Function/Function_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"

namespace {

using Builtin = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);

RValue Number(double d) {
  RValue v;
  SetRValueReal(&v, d);
  return v;
}

// Calls a builtin handler with the arguments; the result is released.
void Call(Builtin handler, std::initializer_list<RValue> args) {
  // Four places are all there is, so no caller may pass more arguments. Only the result is
  // released here; the arguments stay with the caller, which is why MapAdd frees key and value
  // itself.
  RValue argv[4];
  int32_t argc = 0;
  for (const RValue& a : args) argv[argc++] = a;
  RValue result;
  // Handlers may release the old result before writing a new one, so it has to start as a valid
  // value.
  SetRValueUndefined(&result);
  handler(&result, nullptr, nullptr, argc, argv);
  FreeRValue(&result);
}

// Adds key (a new string) and value to a map through ds_map_add; the value
// is released afterwards.
void MapAdd(int32_t map, const char* key, RValue value, Builtin handler = F_DsMapAdd) {
  RValue k;
  SetRValueUndefined(&k);
  CreateRValueString(&k, key != nullptr ? key : "");
  Call(handler, {Number(map), k, value});
  FreeRValue(&k);
  FreeRValue(&value);
}

// The list an index names, reported as argument 1 when it names none.
CDsList* CheckedList(int32_t index) {
  RValue arg = Number(index);
  return DsArgument(&arg, 0, RefKind::DsList, DsTables.lists);
}

// The lock is held from the lookup to the append, so the list cannot go away between the two for
// others that take it. The value is released whether or not the list exists.
void ListAdd(int32_t index, RValue value) {
  DsLockScope lock(g_DsLock);
  if (CDsList* list = CheckedList(index)) list->Add(&value);
  FreeRValue(&value);
}

CDsQueue* CheckedQueue(int32_t index) {
  RValue arg = Number(index);
  return DsArgument(&arg, 0, RefKind::DsQueue, DsTables.queues);
}

}  // namespace

int32_t DsMapCreate() {
  // Covers both the reservation and the filling of the slot, so no other holder of the lock sees a
  // reserved index without its map. A negative index means none was free, and it is returned with
  // no map created.
  DsLockScope lock(g_DsLock);
  const int32_t index = DsMap_ReserveIndex();
  if (index >= 0) DsTables.maps.slots[index] = new CDsMap();
  return index;
}
void DsMapClear(int32_t map) { Call(F_DsMapClear, {Number(map)}); }
void DsMapAddInt(int32_t map, const char* key, int32_t value) { MapAdd(map, key, Number(value)); }
void DsMapAddReal(int32_t map, const char* key, double value) { MapAdd(map, key, Number(value)); }
void DsMapAddInt64Value(int32_t map, const char* key, int64_t value) {
  RValue v;
  SetRValueInt64(&v, value);
  MapAdd(map, key, v);
}
void DsMapAddText(int32_t map, const char* key, const char* value) {
  RValue v;
  SetRValueUndefined(&v);
  CreateRValueString(&v, value != nullptr ? value : "");
  MapAdd(map, key, v);
}
void DsMapAddPtr(int32_t map, const char* key, void* value) {
  RValue v;
  v.v64 = 0;
  v.ptr = value;
  v.flags = 0;
  v.kind = VALUE_PTR;
  MapAdd(map, key, v);
}
// Passes the same plain number DsMapAddInt would; only the handler differs, and that is what tells
// a list from an ordinary number.
void DsMapAddList(int32_t map, const char* key, int32_t list) { MapAdd(map, key, Number(list), F_DsMapAddList); }
// The key given is ignored: the value always goes under "buffer", and a null value goes in as
// undefined. The map gets a copy made here, so the caller keeps and releases its own value.
void DsMapAddBuffer(int32_t map, const char*, const RValue* value) {
  RValue copy;
  SetRValueUndefined(&copy);
  if (value != nullptr) AssignRValue(&copy, value);
  MapAdd(map, "buffer", copy);
}

int32_t DsListCreate() {
  RValue result;
  SetRValueUndefined(&result);
  F_DsListCreate(&result, nullptr, nullptr, 0, nullptr);
  return QVGI32(&result, 0);
}
void DsListClear(int32_t list) { Call(F_DsListClear, {Number(list)}); }
void DsListDestroy(int32_t list) {
  // Looks first, so destroying a list that does not exist does nothing, while DsListClear hands
  // any index to its handler.
  if (DsList_Get(list) != nullptr) Call(F_DsListDestroy, {Number(list)});
}
void DsListAddInt(int32_t list, int32_t value) { ListAdd(list, Number(value)); }
void DsListAddInt64(int32_t list, int64_t value) {
  RValue v;
  SetRValueInt64(&v, value);
  ListAdd(list, v);
}
void DsListAddReal(int32_t list, double value) { ListAdd(list, Number(value)); }
void DsListAddText(int32_t list, const char* text) {
  RValue v;
  SetRValueUndefined(&v);
  CreateRValueString(&v, text != nullptr ? text : "");
  ListAdd(list, v);
}
void DsListAddMap(int32_t list, int32_t map) {
  DsLockScope lock(g_DsLock);
  CDsList* l = CheckedList(list);
  if (l == nullptr) return;
  RValue v = Number(map);
  // Add and mark share one lock, so the last element is still the one just added: a list of 3
  // grows to 4 and element 3 is marked. After a failed Add nothing is marked, as the last element
  // would be an older one.
  if (l->Add(&v)) l->MarkElement(l->m_Size - 1, DS_MARK_MAP);
}

namespace {

// The element at a position of a list, or null (after the report for a
// missing list).
const RValue* ListElement(int32_t list, int32_t position) {
  // The pointer returned leads into the list's own storage, so callers hold g_DsLock while they
  // use it.
  CDsList* l = CheckedList(list);
  if (l == nullptr || position < 0 || position >= l->m_Size) return nullptr;
  return &l->m_Elements.items[position];
}

}  // namespace

const char* DsListGetText(int32_t list, int32_t position) {
  DsLockScope lock(g_DsLock);
  const RValue* e = ListElement(list, position);
  if (e == nullptr || GetRValueKind(e) != VALUE_STRING || e->pRefString == nullptr) return nullptr;
  // The lock ends with this return, so a caller that needs the text beyond the next change to the
  // list must copy it.
  return e->pRefString->Text();
}
double DsListGetReal(int32_t list, int32_t position) {
  DsLockScope lock(g_DsLock);
  const RValue* e = ListElement(list, position);
  if (e == nullptr) return 0;
  // Works on a copy, so the bits outside KIND_MASK are dropped for the conversion and the list's
  // element keeps them.
  RValue plain = *e;
  plain.kind &= KIND_MASK;
  return GetRValueKind(&plain) == VALUE_REAL ? plain.val : RValueToReal(&plain);
}
int32_t DsListSizeChecked(int32_t list) {
  DsLockScope lock(g_DsLock);
  const CDsList* l = FindDsList(list);
  return l != nullptr ? l->m_Size : 0;
}

int32_t DsQueueCreate() {
  RValue result;
  SetRValueUndefined(&result);
  F_DsQueueCreate(&result, nullptr, nullptr, 0, nullptr);
  return QVGI32(&result, 0);
}

namespace {

// Makes one queue entry from each pair. The pairs 1.0, null and 0.0, "ab" enqueue the number 1 and
// then the text "ab". Numbers must be passed as doubles, since a variable argument list does not
// convert an int, and reading it as a double is undefined.
template <typename T, typename Make>
void EnqueuePairs(int32_t queue, int32_t n, va_list pairs, Make make) {
  for (int32_t i = 0; i < n; ++i) {
    const double number = va_arg(pairs, double);
    T given = va_arg(pairs, T);
    // Checked only after both arguments have been read, which keeps the reading in step with the
    // pairs; for a negative queue they are read and dropped.
    if (queue < 0) continue;
    RValue v = given != nullptr ? make(given) : Number(number);
    Call(F_DsQueueEnqueue, {Number(queue), v});
    FreeRValue(&v);
  }
}

}  // namespace

void DsQueueEnqueueValues(int32_t queue, int32_t n, ...) {
  va_list pairs;
  va_start(pairs, n);
  EnqueuePairs<const char*>(queue, n, pairs, [](const char* text) {
    RValue v;
    SetRValueUndefined(&v);
    CreateRValueString(&v, text);
    return v;
  });
  va_end(pairs);
}
void DsQueueEnqueuePointers(int32_t queue, int32_t n, ...) {
  va_list pairs;
  va_start(pairs, n);
  EnqueuePairs<void*>(queue, n, pairs, [](void* p) {
    RValue v;
    v.v64 = 0;
    v.ptr = p;
    v.flags = 0;
    v.kind = VALUE_PTR;
    return v;
  });
  va_end(pairs);
}
void DsQueueDequeue(int32_t queue, RValue* out) {
  // Returns without touching out, so a caller that may pass a negative queue should set out
  // beforehand.
  if (queue < 0 || out == nullptr) return;
  RValue arg = Number(queue);
  F_DsQueueDequeue(out, nullptr, nullptr, 1, &arg);
}
int32_t DsQueueSize(int32_t queue) {
  const CDsQueue* q = CheckedQueue(queue);
  return q != nullptr ? q->Size() : 0;
}
void DsQueueClear(int32_t queue) {
  if (CDsQueue* q = CheckedQueue(queue)) q->Clear();
}

void DsGrid_SetCell(int32_t index, int32_t x, int32_t y, const RValue* value) {
  CDsGrid* grid = DsGrid_Get(index);
  if (grid == nullptr) {
    if (g_CheckedBuiltins) QVError("Data structure with index does not exist.");
    return;
  }
  // A cell outside the grid costs the write and at most a console line, whereas a missing grid is
  // raised as an error. With g_CheckedBuiltins off both are silent.
  if (!grid->Inside(x, y)) {
    if (g_CheckedBuiltins)
      ReleaseConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y,
                             grid->m_Width, grid->m_Height);
    return;
  }
  grid->Set(x, y, value);
}

RValue* DsGrid_GetCell(RValue* result, int32_t index, int32_t x, int32_t y) {
  // Released first, so result must hold a valid value on entry. It is undefined from here on, and
  // that is what a missing grid or cell returns.
  FreeRValue(result);
  SetRValueUndefined(result);
  const CDsGrid* grid = DsGrid_Get(index);
  if (grid == nullptr) {
    if (g_CheckedBuiltins) QVError("Data structure with index does not exist.");
    return result;
  }
  const RValue* cell = grid->Get(x, y);
  if (cell == nullptr) {
    if (g_CheckedBuiltins)
      ReleaseConsole->Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", index, x, y,
                             grid->m_Width, grid->m_Height);
    return result;
  }
  AssignRValue(result, cell);
  return result;
}

bool Buffer_ResizeGrow(int32_t index, int32_t size) {
  IBuffer* buffer = Buffer_GetByIndex(index);
  if (buffer == nullptr || buffer->type != BUFFER_GROW) return false;
  buffer->Resize(size);
  // Resize returns nothing that is used, so success is read from the size the buffer has
  // afterwards.
  return buffer->size == size;
}
