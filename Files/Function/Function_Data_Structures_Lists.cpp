/*
 * Script-callable handlers that work four containers: stacks, queues, lists and priority queues. A
 * handler resolves its container argument to a pointer, hands the work to the container's own
 * class and writes any answer into result. When the lookup yields null the work is skipped and
 * result stays as the caller passed it. Stored values can carry nesting marks in the bits of kind
 * outside KIND_MASK, and these marks say that a list owns the structure an element names. The
 * ds_list handlers that look a list up take g_DsLock first and hold it until they return, because
 * the pointer leads into shared tables.
 */
#include "Files/Function/Function_Data_Structures_Lists.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Dump.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MemoryManager.h"

namespace {

// Resolves argument i against the list table and gives null when it names no usable list, so
// callers test the pointer before using it. The three helpers below do the same for their own kind
// and table.
CDsList* ListArg(RValue* args, int i) { return DsArgument(args, i, RefKind::DsList, DsTables.lists); }
CDsStack* StackArg(RValue* args, int i) { return DsArgument(args, i, RefKind::DsStack, DsTables.stacks); }
CDsQueue* QueueArg(RValue* args, int i) { return DsArgument(args, i, RefKind::DsQueue, DsTables.queues); }
CDsPriority* PriorityArg(RValue* args, int i) { return DsArgument(args, i, RefKind::DsPriority, DsTables.priorities); }

// Releases whatever result held before the number is written over it.
void SetNumber(RValue* result, double d) {
  FreeRValue(result);
  SetRValueReal(result, d);
}

// A copy of a stored value without its nesting marks.
void SetPlainCopy(RValue* result, const RValue* value) {
  // The struct copy is bitwise, so the mask is applied to the local value while the stored slot
  // keeps its marks. The copy only borrows what the slot holds, which is why it is not freed here.
  RValue plain = *value;
  plain.kind &= KIND_MASK;
  AssignRValue(result, &plain);
}

// The dump text is a heap buffer that belongs to this function, so it is freed once the result
// string has been set from it. A null dump becomes an empty string.
void SetDump(RValue* result, int32_t kind, const void* container) {
  char* text = DsWriteDump(kind, container);
  SetRValueString(result, text != nullptr ? text : "");
  MemoryManager::Free(text);
}

// Fills the container from the dump text in args[1].
void ReadDump(int32_t kind, void* container, int32_t argc, RValue* args) {
  const char* text = QVGS(args, 1);
  // The count is tested first so that args[2] is read only when it was passed. Two arguments give
  // false, three give true when the last is 1 and false when it is 0.
  const bool legacy = argc == 3 && QVGI32(args, 2) > 0;
  DsReadDump(kind, container, text, legacy);
}

// Takes the value out of a slot into the result; the slot is left the number 0.
void MoveOut(RValue* result, RValue* slot) {
  // The old result has to go before the bitwise copy below, which would otherwise overwrite it
  // unreleased. That copy hands over the slot's string or array without taking another reference.
  FreeRValue(result);
  *result = *slot;
  // Ownership marks mean something only inside a container, so the script receives the bare value.
  result->kind &= KIND_MASK;
  // Result now owns what the slot held. Turning the slot into a plain number keeps a later release
  // of the same slot from freeing that content a second time.
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_REAL;
}

}  // namespace

// --- ds_stack ---

void F_DsStackCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // Result is released before the new stack's index is stored in it as a reference tagged with its
  // kind.
  FreeRValue(result);
  SetRValueRef(result, RefKind::DsStack, DsStack_Create());
}
void F_DsStackDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // The lookup serves only as a check here. Destruction works on the table index, so the index is
  // read from the argument again.
  if (StackArg(args, 0) != nullptr) DsStack_Destroy(QVGRef(args, 0, RefKind::DsStack, true));
}
void F_DsStackClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsStack* s = StackArg(args, 0)) s->Clear();
}
void F_DsStackCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsStack* dest = StackArg(args, 0);
  CDsStack* source = StackArg(args, 1);
  // Both lookups come first, so a bad source leaves the destination unchanged.
  if (dest != nullptr && source != nullptr) dest->Assign(source);
}
void F_DsStackSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Result is written only when the stack was found; a size of 0 therefore means an empty stack
  // and not a failed lookup.
  if (CDsStack* s = StackArg(args, 0)) SetNumber(result, s->m_Size);
}
void F_DsStackEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsStack* s = StackArg(args, 0)) SetNumber(result, s->m_Size == 0 ? 1 : 0);
}
void F_DsStackPush(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) return;  // nothing to add: the structure is not even looked up
  CDsStack* s = StackArg(args, 0);
  if (s == nullptr) return;
  // Values go in from left to right, so the last argument ends on top: with argc 4, args[1] to
  // args[3] are pushed and args[3] is the next to be popped.
  for (int32_t i = 1; i < argc; ++i) s->Push(&args[i]);
}
void F_DsStackPop(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsStack* s = StackArg(args, 0);
  // Popping an empty stack leaves result as it was passed in.
  if (s == nullptr || s->m_Size <= 0) return;
  // Shrinking first turns m_Size into the index of the old top: with three elements it drops to 2
  // and items[2] is moved out. The slot is beyond the live range from then on, so MoveOut must
  // leave nothing in it to release.
  s->m_Size -= 1;
  MoveOut(result, &s->m_Elements.items[s->m_Size]);
}
void F_DsStackTop(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsStack* s = StackArg(args, 0);
  // Gives a copy and leaves the stack as it is; with three elements the top is items[2].
  if (s != nullptr && s->m_Size > 0) SetPlainCopy(result, &s->m_Elements.items[s->m_Size - 1]);
}
void F_DsStackWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsStack* s = StackArg(args, 0)) SetDump(result, DS_KIND_STACK, s);
}
void F_DsStackRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CDsStack* s = StackArg(args, 0)) ReadDump(DS_KIND_STACK, s, argc, args);
}

// --- ds_queue ---

void F_DsQueueCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  FreeRValue(result);
  SetRValueRef(result, RefKind::DsQueue, DsQueue_Create());
}
void F_DsQueueDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // As with stacks, the lookup checks the argument and the index is read again for the destroy
  // call.
  if (QueueArg(args, 0) != nullptr) DsQueue_Destroy(QVGRef(args, 0, RefKind::DsQueue, true));
}
void F_DsQueueClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsQueue* q = QueueArg(args, 0)) q->Clear();
}
void F_DsQueueCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsQueue* dest = QueueArg(args, 0);
  CDsQueue* source = QueueArg(args, 1);
  // Assign runs only when both queues were found.
  if (dest != nullptr && source != nullptr) dest->Assign(source);
}
void F_DsQueueSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsQueue* q = QueueArg(args, 0)) SetNumber(result, q->Size());
}
void F_DsQueueEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsQueue* q = QueueArg(args, 0)) SetNumber(result, q->Size() == 0 ? 1 : 0);
}
void F_DsQueueEnqueue(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) return;  // nothing to add: the structure is not even looked up
  CDsQueue* q = QueueArg(args, 0);
  if (q == nullptr) return;
  // Left to right, so args[1] reaches the head before the values after it.
  for (int32_t i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}
void F_DsQueueDequeue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsQueue* q = QueueArg(args, 0);
  if (q == nullptr) return;
  // Dequeue gives a pointer to the slot of the removed entry, or null when there is none. The slot
  // is still the queue's storage, so its content is moved out and not merely copied.
  if (RValue* slot = q->Dequeue()) MoveOut(result, slot);
}
void F_DsQueueHead(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsQueue* q = QueueArg(args, 0);
  // m_Head indexes the oldest entry. The size test keeps an empty queue from reading a slot that
  // holds no entry.
  if (q != nullptr && q->Size() > 0) SetPlainCopy(result, &q->m_Elements.items[q->m_Head]);
}
void F_DsQueueTail(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsQueue* q = QueueArg(args, 0);
  // m_Tail is one past the newest entry: with m_Tail at 5 the newest is items[4].
  if (q != nullptr && q->Size() > 0) SetPlainCopy(result, &q->m_Elements.items[q->m_Tail - 1]);
}
void F_DsQueueWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsQueue* q = QueueArg(args, 0)) SetDump(result, DS_KIND_QUEUE, q);
}
void F_DsQueueRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CDsQueue* q = QueueArg(args, 0)) ReadDump(DS_KIND_QUEUE, q, argc, args);
}

// --- ds_list ---

void F_DsListCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  FreeRValue(result);
  SetRValueRef(result, RefKind::DsList, DsList_Create());
}
void F_DsListDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Only the range is checked: destroying a freed list is quietly nothing.
  DsLockScope lock(g_DsLock);
  const int32_t index = QVGRef(args, 0, RefKind::DsList, true);
  // Valid indices run from 0 to length - 1; with a length of 8, index 7 passes and 8 is refused.
  if (index < 0 || index >= DsTables.lists.length) {
    // The literal 1 is the argument number shown to the script author, counting args[0] as the
    // first.
    QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1, "ds_list",
            index, DsTables.lists.length);
    return;
  }
  DsList_Destroy(index);
}
void F_DsListClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  // The lock was taken before the lookup, so the pointer stays good while the list is cleared.
  if (CDsList* l = ListArg(args, 0)) l->Clear();
}
void F_DsListCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsList* dest = ListArg(args, 0);
  CDsList* source = ListArg(args, 1);
  // Copying a list onto itself must stop here: the steps below strip the destination's marks,
  // which would leave its nested structures without an owner.
  if (dest == nullptr || source == nullptr || dest == source) return;
  dest->Assign(source);
  // The source stays the one owner of its nested structures.
  for (int32_t i = 0; i < dest->m_Size; ++i) dest->m_Elements.items[i].kind &= KIND_MASK;
  // The record of nested structures goes together with the marks, so the copy lays no claim to
  // what the source owns.
  dest->m_Nested.clear();
}
void F_DsListSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsList* l = ListArg(args, 0)) SetNumber(result, l->m_Size);
}
void F_DsListEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsList* l = ListArg(args, 0)) SetNumber(result, l->m_Size == 0 ? 1 : 0);
}
void F_DsListAdd(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) return;  // nothing to add: the structure is not even looked up
  DsLockScope lock(g_DsLock);
  CDsList* l = ListArg(args, 0);
  if (l == nullptr) return;
  // Appends in argument order, all under one lock, so other holders of the lock see either none or
  // all of the new elements.
  for (int32_t i = 1; i < argc; ++i) l->Add(&args[i]);
}
void F_DsListInsert(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  // The position is passed on as read; no range test happens at this level.
  if (CDsList* l = ListArg(args, 0)) l->Insert(QVGI32(args, 1), &args[2]);
}
void F_DsListReplace(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsList* l = ListArg(args, 0)) l->Replace(QVGI32(args, 1), &args[2]);
}
void F_DsListDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsList* l = ListArg(args, 0)) l->Delete(QVGI32(args, 1));
}
void F_DsListFindIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  // Searches for the value in args[1] and answers with its position as a number.
  if (CDsList* l = ListArg(args, 0)) SetNumber(result, l->FindIndex(&args[1]));
}

namespace {

// The element at the position argument; null outside the list.
RValue* ElementArg(CDsList* list, RValue* args) {
  // A list of three elements accepts positions 0 to 2; -1 and 3 give null. A null list gives null
  // too, so callers can pass the result of ListArg straight in.
  const int32_t at = QVGI32(args, 1);
  return list != nullptr && at >= 0 && at < list->m_Size ? &list->m_Elements.items[at] : nullptr;
}

// Marks the element as owning the structure it names and answers with the element's value. A
// position outside the list answers -1, while a failed list lookup leaves result alone.
void Mark(RValue* result, RValue* args, uint32_t mark) {
  DsLockScope lock(g_DsLock);
  CDsList* l = ListArg(args, 0);
  if (l == nullptr) return;
  RValue* e = ElementArg(l, args);
  if (e == nullptr) {
    SetNumber(result, -1);
    return;
  }
  // The mark goes on the stored element, and the copy below drops it again, so the list remains
  // the owner and the script gets an ordinary value.
  l->MarkElement(QVGI32(args, 1), mark);
  SetPlainCopy(result, e);
}

// Answers whether the element carries the given mark. A position outside the list leaves result
// untouched instead of answering false.
void IsMarked(RValue* result, RValue* args, uint32_t mark) {
  DsLockScope lock(g_DsLock);
  if (RValue* e = ElementArg(ListArg(args, 0), args)) {
    FreeRValue(result);
    SetRValueBool(result, (e->kind & mark) != 0);
  }
}

}  // namespace

void F_DsListFindValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  // A position outside the list leaves result as it was passed in.
  if (RValue* e = ElementArg(ListArg(args, 0), args)) SetPlainCopy(result, e);
}
void F_DsListIsMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IsMarked(result, args, DS_MARK_MAP);
}
void F_DsListIsList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IsMarked(result, args, DS_MARK_LIST);
}
void F_DsListMarkAsList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Mark(result, args, DS_MARK_LIST);
}
void F_DsListMarkAsMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Mark(result, args, DS_MARK_MAP);
}
void F_DsListSort(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsList* l = ListArg(args, 0);
  // A true second argument sorts with direction 1, a false one with -1.
  if (l != nullptr) l->Sort(QVGB(args, 1) ? 1 : -1);
}
void F_DsListShuffle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsList* l = ListArg(args, 0)) l->Shuffle();
}
void F_DsListWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsList* l = ListArg(args, 0)) SetDump(result, DS_KIND_LIST, l);
}
void F_DsListRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsList* l = ListArg(args, 0)) ReadDump(DS_KIND_LIST, l, argc, args);
}
void F_DsListSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsList* l = ListArg(args, 0);
  if (l == nullptr) return;
  const int32_t at = QVGSize(args, 1);
  // A negative position is reported on the console and the call ends without changing the list.
  if (at < 0) {
    ReleaseConsole->Output("LIST %d index is negative (%d)\n", QVGRef(args, 0, RefKind::DsList, true), at);
    return;
  }
  // The null third argument means that no value is wanted back from Set.
  l->Set(at, &args[2], nullptr);
}
void F_DsListSetPost(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  // Result goes into Set, which supplies the answer itself; F_DsListSetPre passes null and answers
  // with the new value instead.
  if (CDsList* l = ListArg(args, 0)) l->Set(QVGSize(args, 1), &args[2], result);
}
void F_DsListSetPre(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsList* l = ListArg(args, 0);
  if (l == nullptr) return;
  l->Set(QVGSize(args, 1), &args[2], nullptr);
  // The answer is the value just assigned, taken from the argument and not read back from the
  // list.
  AssignRValue(result, &args[2]);
}

// --- ds_priority ---

void F_DsPriorityCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  FreeRValue(result);
  SetRValueRef(result, RefKind::DsPriority, DsPriority_Create());
}
void F_DsPriorityDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // The check uses the pointer, the destruction uses the index.
  if (PriorityArg(args, 0) != nullptr) DsPriority_Destroy(QVGRef(args, 0, RefKind::DsPriority, true));
}
void F_DsPriorityClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsPriority* p = PriorityArg(args, 0)) p->Clear();
}
void F_DsPriorityCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsPriority* dest = PriorityArg(args, 0);
  CDsPriority* source = PriorityArg(args, 1);
  if (dest != nullptr && source != nullptr) dest->Assign(source);
}
void F_DsPrioritySize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsPriority* p = PriorityArg(args, 0)) SetNumber(result, p->m_Size);
}
void F_DsPriorityEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsPriority* p = PriorityArg(args, 0)) SetNumber(result, p->m_Size == 0 ? 1 : 0);
}
void F_DsPriorityAdd(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // args[1] is the value and args[2] its priority; the same order holds when a priority is
  // changed.
  if (CDsPriority* p = PriorityArg(args, 0)) p->Add(&args[1], &args[2]);
}
void F_DsPriorityChangePriority(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsPriority* p = PriorityArg(args, 0)) p->ChangePriority(&args[1], &args[2]);
}
void F_DsPriorityFindPriority(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsPriority* p = PriorityArg(args, 0);
  if (p == nullptr) return;
  // The pointer leads to a priority the queue still holds, so it is assigned to result and not
  // moved out. A value that is not found leaves result unchanged.
  if (const RValue* found = p->FindPriority(&args[1])) AssignRValue(result, found);
}
void F_DsPriorityDeleteValue(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsPriority* p = PriorityArg(args, 0)) p->DeleteValue(&args[1]);
}
void F_DsPriorityDeleteMin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Removal writes the removed value into result itself, unlike the find handlers, which assign
  // from a pointer.
  if (CDsPriority* p = PriorityArg(args, 0)) p->DeleteMin(result);
}
void F_DsPriorityFindMin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsPriority* p = PriorityArg(args, 0);
  if (p == nullptr) return;
  // Null means there is no entry to report, and result then stays as it was.
  if (const RValue* found = p->FindMin()) AssignRValue(result, found);
}
void F_DsPriorityDeleteMax(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsPriority* p = PriorityArg(args, 0)) p->DeleteMax(result);
}
void F_DsPriorityFindMax(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsPriority* p = PriorityArg(args, 0);
  if (p == nullptr) return;
  if (const RValue* found = p->FindMax()) AssignRValue(result, found);
}
void F_DsPriorityWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsPriority* p = PriorityArg(args, 0)) SetDump(result, DS_KIND_PRIORITY, p);
}
void F_DsPriorityRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // argc is handed on because the optional third argument selects the legacy reading.
  if (CDsPriority* p = PriorityArg(args, 0)) ReadDump(DS_KIND_PRIORITY, p, argc, args);
}
