#include "Files/Code/VM_Ops_With.h"

#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

WithGatherList g_WithGatherList;

WithGatherList::WithGatherList() : first(Sentinel()), last(Sentinel()) {}

// ---------------------------------------------------------------------------
// Gathering list

namespace {

inline bool IsListed(const CInstance* instance) { return instance->i_withLink.owner == &g_WithGatherList; }

inline void ResetLink(CInstance* instance) {
  instance->i_withLink.next = instance;
  instance->i_withLink.previous = instance;
  instance->i_withLink.owner = nullptr;
}

void TakeOut(CInstance* instance) {
  WithGatherList& list = g_WithGatherList;
  CInstance* sentinel = list.Sentinel();
  CInstance* previous = instance->i_withLink.previous;
  CInstance* next = instance->i_withLink.next;
  if (previous == sentinel) {
    list.first = next;
  } else {
    previous->i_withLink.next = next;
  }
  if (next == sentinel) {
    list.last = previous;
  } else {
    next->i_withLink.previous = previous;
  }
  ResetLink(instance);
}

}  // namespace

void WithList_Append(CInstance* instance) {
  WithGatherList& list = g_WithGatherList;
  if (instance == nullptr || list.last == instance) return;
  CInstance* sentinel = list.Sentinel();
  instance->i_withLink.previous = list.last;
  instance->i_withLink.next = sentinel;
  instance->i_withLink.owner = &list;
  if (list.last == sentinel) {
    list.first = instance;
  } else {
    list.last->i_withLink.next = instance;
  }
  list.last = instance;
}

bool WithList_MoveToEnd(CInstance* instance) {
  if (instance == nullptr) return false;
  const bool listed = IsListed(instance);
  if (listed) {
    TakeOut(instance);
  } else {
    ResetLink(instance);
  }
  WithList_Append(instance);
  return listed;
}

void WithIterator_Unlink(CInstance* instance) { WithList_MoveToEnd(instance); }

void WithList_Clear() {
  WithGatherList& list = g_WithGatherList;
  CInstance* sentinel = list.Sentinel();
  CInstance* instance = list.first;
  while (instance != sentinel && instance != nullptr) {
    CInstance* next = instance->i_withLink.next;
    ResetLink(instance);
    instance = next;
  }
  list.first = sentinel;
  list.last = sentinel;
}

// ---------------------------------------------------------------------------
// Snapshots

int32_t g_VMWithLiveSnapshotCount = 0;

namespace {

// Every snapshot of the interpreter carries this header, so that the blocks a
// run leaves without their popenv can be found and freed, and a popenv can
// tell a snapshot from a stray word.
struct SnapshotHeader {
  SnapshotHeader* next;
  SnapshotHeader* previous;
  VMExecContext* ctx;
  int64_t entries;
};
static_assert(sizeof(SnapshotHeader) % sizeof(CInstance*) == 0, "entries follow the header");

SnapshotHeader* g_LiveSnapshots = nullptr;

inline CInstance** EntriesOf(SnapshotHeader* h) { return reinterpret_cast<CInstance**>(h + 1); }
inline SnapshotHeader* HeaderOf(CInstance** entries) { return reinterpret_cast<SnapshotHeader*>(entries) - 1; }

// An array of `entries` instance pointers, listed as alive for ctx; null when
// memory ran out (nothing reported yet).
CInstance** AllocSnapshot(int64_t entries, VMExecContext* ctx, uint64_t* bytes) {
  *bytes = sizeof(SnapshotHeader) + static_cast<uint64_t>(entries) * sizeof(CInstance*);
  auto* h = static_cast<SnapshotHeader*>(MemoryManager::Alloc(*bytes, __FILE__, __LINE__, false));
  if (h == nullptr) return nullptr;
  h->ctx = ctx;
  h->entries = entries;
  h->previous = nullptr;
  h->next = g_LiveSnapshots;
  if (g_LiveSnapshots != nullptr) g_LiveSnapshots->previous = h;
  g_LiveSnapshots = h;
  ++g_VMWithLiveSnapshotCount;
  return EntriesOf(h);
}

void FreeSnapshot(CInstance** entries) {
  if (entries == nullptr) return;
  SnapshotHeader* h = HeaderOf(entries);
  if (h->previous != nullptr) {
    h->previous->next = h->next;
  } else {
    g_LiveSnapshots = h->next;
  }
  if (h->next != nullptr) h->next->previous = h->previous;
  --g_VMWithLiveSnapshotCount;
  MemoryManager::Free(h);
}

// The snapshot whose entries are at `entries`, when one is alive and the
// cursor lies inside it. Nesting keeps this list short.
bool IsLiveSnapshot(CInstance** entries, CInstance** cursor) {
  for (SnapshotHeader* h = g_LiveSnapshots; h != nullptr; h = h->next) {
    if (EntriesOf(h) == entries) return cursor > entries && cursor <= entries + h->entries;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Target resolution

inline bool TakesPart(const CInstance* instance) { return instance != nullptr && instance->IsActive(); }

enum class Resolution : uint8_t {
  Fail,  // an error was reported; nothing is entered
  Skip,  // the block does not run
  Run,  // count instances
};

// What a target names. Up to two instances are kept here; from three on
// `ordered` holds them all in collection order in entries 1 to count (entry 0
// is left for the snapshot's null entry).
struct Collected {
  Resolution resolution;
  int32_t count;
  CInstance* first;
  CInstance* second;
  CInstance* self;  // self for the block when one instance is entered
  CInstance* other;  // other for the block
  CInstance** ordered;
};

inline void Count(Collected* c, CInstance* instance) {
  if (c->count == 0) c->first = instance;
  if (c->count == 1) c->second = instance;
  ++c->count;
}

// Allocates the ordered array for count >= 3; on failure reports and turns
// the resolution into a skip.
bool AllocOrdered(Collected* c, VMExecContext* ctx, bool* failed, uint64_t* bytes) {
  c->ordered = AllocSnapshot(static_cast<int64_t>(c->count) + 1, ctx, bytes);
  *failed = c->ordered == nullptr;
  if (*failed) return false;
  c->ordered[0] = nullptr;
  return true;
}

void ReportAllocation(uint64_t bytes) {
  QVError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
}

void CollectAll(Collected* c, VMExecContext* ctx) {
  CRoom* room = Room_GetCurrent();
  CInstance* head = room != nullptr ? room->activeInstances : nullptr;
  for (CInstance* i = head; i != nullptr; i = i->i_nextInRoom)
    if (TakesPart(i)) Count(c, i);
  if (c->count < 3) return;
  bool failed = false;
  uint64_t bytes = 0;
  if (!AllocOrdered(c, ctx, &failed, &bytes)) {
    ReportAllocation(bytes);
    c->resolution = Resolution::Skip;
    return;
  }
  int32_t n = 0;
  for (CInstance* i = head; i != nullptr && n < c->count; i = i->i_nextInRoom)
    if (TakesPart(i)) c->ordered[++n] = i;
}

void Gather(Collected* c, CInstance* instance) {
  if (TakesPart(instance) && !WithList_MoveToEnd(instance)) Count(c, instance);
}

void CollectObject(Collected* c, int32_t objectIndex, VMExecContext* ctx) {
  const CObjectType* type = Object_FindByIndex(objectIndex);
  if (type == nullptr) {
    c->resolution = Resolution::Skip;
    return;
  }
  WithList_Clear();
  // The object's with-descendants list holds its own instances and every
  // descendant's; then come those changed into the object in this step,
  // still listed with the object they leave until the lists are updated.
  for (CObjectInstanceNode* node = type->m_allInstances; node != nullptr; node = node->next) Gather(c, node->instance);
  for (int32_t i = 0; i < ChangedInstances.count; ++i) {
    CInstance* instance = ChangedInstances.items[i];
    if (Instance_IsOfObject(instance, objectIndex)) Gather(c, instance);
  }
  if (ActivationNode* head = ActivationSet.head; head != nullptr) {
    ActivationNode* node = head;
    do {
      if (Instance_IsOfObject(node->instance, objectIndex)) Gather(c, node->instance);
      node = node->next;
    } while (node != nullptr && node != head);
  }
  bool failed = false;
  uint64_t bytes = 0;
  if (c->count >= 3 && AllocOrdered(c, ctx, &failed, &bytes)) {
    int32_t n = 0;
    CInstance* sentinel = g_WithGatherList.Sentinel();
    for (CInstance* i = g_WithGatherList.first; i != sentinel && n < c->count; i = i->i_withLink.next)
      c->ordered[++n] = i;
  }
  // The list is only a tool of this gathering: it is empty between with statements.
  WithList_Clear();
  if (failed) {
    ReportAllocation(bytes);
    c->resolution = Resolution::Skip;
  }
}

// Resolves a target number. ctx is the run the snapshot belongs to (null for
// the native form).
Collected Resolve(int32_t target, CInstance* self, CInstance* other, VMExecContext* ctx) {
  Collected c;
  memset(&c, 0, sizeof c);
  c.resolution = Resolution::Run;
  c.other = self;
  switch (target) {
    case VM_TARGET_SELF:
    case VM_TARGET_BUILTIN:
      c.count = 1;
      c.first = c.self = self;
      return c;
    case VM_TARGET_OTHER:
      c.count = 1;
      c.first = c.self = other;
      return c;
    case VM_TARGET_GLOBAL:
      VMError(ctx, "Cannot use global in with statement");
      c.resolution = Resolution::Fail;
      return c;
    case VM_TARGET_LOCAL:
      VMError(ctx, "Cannot use local in with statement");
      c.resolution = Resolution::Fail;
      return c;
    case VM_TARGET_ALL: CollectAll(&c, ctx); break;
    default:
      if (target < 0) {
        c.resolution = Resolution::Skip;
        return c;
      }
      if (target >= VM_INSTANCE_ID_BASE) {
        CInstance* instance = Instance_FindById(target);
        if (TakesPart(instance)) Count(&c, instance);
      } else {
        CollectObject(&c, target, ctx);
      }
      break;
  }
  if (c.resolution == Resolution::Run && c.count == 0) c.resolution = Resolution::Skip;
  if (c.count == 1) c.self = c.first;
  return c;
}

// How a popped target value is used.
enum class ValueUse : uint8_t { Struct, Number, Undefined, Invalid };

ValueUse ClassifyTargetValue(const RValue* v, int32_t* target) {
  switch (GetRValueKind(v)) {
    case VALUE_OBJECT: return v->pObj != nullptr ? ValueUse::Struct : ValueUse::Invalid;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: *target = RValueToInt32(v); return ValueUse::Number;
    case VALUE_UNDEFINED: return ValueUse::Undefined;
    default: return ValueUse::Invalid;
  }
}

// ---------------------------------------------------------------------------
// The environment record

constexpr uint64_t kArrayFormMark = ~uint64_t{0};

inline uint8_t* PushWord(uint8_t* sp, uint64_t w) {
  sp -= 8;
  memcpy(sp, &w, 8);
  return sp;
}
inline uint8_t* PushPointer(uint8_t* sp, const void* p) {
  return PushWord(sp, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
}
inline uint64_t Word(const uint8_t* sp) {
  uint64_t w;
  memcpy(&w, sp, 8);
  return w;
}
template <typename T>
inline T* PointerAt(const uint8_t* sp) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(Word(sp)));
}

inline uint8_t* PushSingleRecord(uint8_t* sp, CInstance* outerSelf, CInstance* outerOther) {
  sp = PushPointer(sp, outerSelf);
  sp = PushPointer(sp, outerOther);
  return PushWord(sp, 0);
}

// The block does not run: an empty record, and on to the popenv that ends it.
uint8_t* SkipBlock(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  sp = PushSingleRecord(sp, ctx->self, ctx->other);
  VM_SetPC(ctx, ctx->currentPc + VM_BranchWords(word) * 4);
  return sp;
}

uint8_t* EnterStruct(uint8_t* sp, QVObjectBase* object, VMExecContext* ctx) {
  CInstance* outerSelf = ctx->self;
  sp = PushSingleRecord(sp, outerSelf, ctx->other);
  ctx->self = reinterpret_cast<CInstance*>(object);
  ctx->other = outerSelf;
  return sp;
}

// Restores self and other from the two words at sp and pops them.
inline uint8_t* Restore(uint8_t* sp, VMExecContext* ctx) {
  ctx->other = PointerAt<CInstance>(sp);
  ctx->self = PointerAt<CInstance>(sp + 8);
  return sp + 16;
}

}  // namespace

// ---------------------------------------------------------------------------
// Handlers

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  // The block moves self: the frame keeps those its return gives back.
  VM_KeepCallerSelf(ctx);
  if ((word & VM_PUSHENV_STRUCT) != 0) {
    auto* v = reinterpret_cast<RValue*>(sp);
    if (GetRValueKind(v) != VALUE_OBJECT || v->pObj == nullptr) {
      FreeRValue(v);
      VMError(ctx, "FOo");
      return sp + 16;
    }
    // The value's slot (and one word below it) becomes the record.
    return EnterStruct(sp + 16, v->pObj, ctx);
  }

  int32_t target;
  memcpy(&target, sp, 4);
  sp += 4;
  if (target == VM_TARGET_STACKTOP) {
    RValue v;
    memcpy(static_cast<void*>(&v), sp, sizeof v);
    sp += sizeof v;
    switch (ClassifyTargetValue(&v, &target)) {
      case ValueUse::Struct: return EnterStruct(sp, v.pObj, ctx);
      case ValueUse::Number:
        FreeRValue(&v);
        // A value that converts to stacktop names nothing further.
        if (target == VM_TARGET_STACKTOP) return SkipBlock(word, sp, ctx);
        break;
      case ValueUse::Undefined: return SkipBlock(word, sp, ctx);
      case ValueUse::Invalid:
        FreeRValue(&v);
        QVError("invalid with reference");
        // Reported but not thrown: nothing is named, so the block is skipped.
        return SkipBlock(word, sp, ctx);
    }
  }

  CInstance* outerSelf = ctx->self;
  CInstance* outerOther = ctx->other;
  Collected c = Resolve(target, outerSelf, outerOther, ctx);
  switch (c.resolution) {
    case Resolution::Fail: return sp;
    case Resolution::Skip: return SkipBlock(word, sp, ctx);
    case Resolution::Run: break;
  }
  sp = PushSingleRecord(sp, outerSelf, outerOther);
  if (c.count == 1) {
    ctx->self = c.self;
  } else if (c.count == 2) {
    sp = PushPointer(sp, c.second);
    ctx->self = c.first;
  } else {
    // [null, i0 .. i(n-2)]: the last instance runs first, the cursor walks down.
    sp += 8;  // the null word of the single form gives way to the array form
    sp = PushPointer(sp, c.ordered);
    sp = PushPointer(sp, c.ordered + c.count);
    sp = PushWord(sp, kArrayFormMark);
    ctx->self = c.ordered[c.count];
  }
  ctx->other = c.other;
  return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  // Whatever the records on the stack name becomes self.
  VM_KeepCallerSelf(ctx);
  const bool exitForm = VM_PopEnvIsExit(word);
  const uint8_t* top = VM_StackTop(ctx);
  if (Word(sp) == kArrayFormMark) {
    CInstance** cursor = PointerAt<CInstance*>(sp + 8);
    CInstance** entries = PointerAt<CInstance*>(sp + 16);
    if (!IsLiveSnapshot(entries, cursor)) {
      VMError(ctx, "DoPopEnv :: Execution Error - no with environment on the stack");
      return sp;
    }
    if (!exitForm) {
      CInstance* next = *--cursor;
      if (next != nullptr) {
        memcpy(sp + 8, &cursor, sizeof cursor);
        ctx->self = next;
        VM_SetPC(ctx, ctx->currentPc + VM_BranchWords(word) * 4);
        return sp;
      }
    }
    FreeSnapshot(entries);
    return Restore(sp + 24, ctx);
  }
  if (exitForm) {
    // Drop what is left of the pointer form, up to and including its null word.
    while (sp + 24 <= top && Word(sp) != 0) sp += 8;
    if (sp + 24 > top) {
      VMError(ctx, "DoPopEnv :: Execution Error - no with environment on the stack");
      return sp;
    }
    return Restore(sp + 8, ctx);
  }
  CInstance* next = PointerAt<CInstance>(sp);
  sp += 8;
  if (next != nullptr) {
    ctx->self = next;
    VM_SetPC(ctx, ctx->currentPc + VM_BranchWords(word) * 4);
    return sp;
  }
  return Restore(sp, ctx);
}

void VM_RegisterWithHandlers() {
  VM_SetHandler(VMH_PUSHENV, DoPushEnv);
  VM_SetHandler(VMH_POPENV, DoPopEnv);
}

// ---------------------------------------------------------------------------
// Run end and the native form

void VM_WithReleaseRunSnapshots(VMExecContext* ctx) {
  SnapshotHeader* h = g_LiveSnapshots;
  while (h != nullptr) {
    SnapshotHeader* next = h->next;
    if (h->ctx == ctx) FreeSnapshot(EntriesOf(h));
    h = next;
  }
}

int32_t VM_WithLiveSnapshots() { return g_VMWithLiveSnapshotCount; }

void VM_WithBegin(VMWithState* state, const RValue* target, CInstance* self, CInstance* other) {
  memset(state, 0, sizeof *state);
  state->outerSelf = self;
  state->outerOther = other;
  state->other = self;
  int32_t number = 0;
  Collected c;
  memset(&c, 0, sizeof c);
  c.resolution = Resolution::Skip;
  switch (ClassifyTargetValue(target, &number)) {
    case ValueUse::Struct:
      c.resolution = Resolution::Run;
      c.count = 1;
      c.self = reinterpret_cast<CInstance*>(target->pObj);
      c.other = self;
      break;
    case ValueUse::Number:
      if (number != VM_TARGET_STACKTOP) c = Resolve(number, self, other, nullptr);
      break;
    case ValueUse::Undefined: break;
    case ValueUse::Invalid: QVError("invalid with reference"); break;
  }
  if (c.resolution != Resolution::Run || c.count == 0) {
    if (c.ordered != nullptr) FreeSnapshot(c.ordered);
    return;
  }
  uint64_t bytes = static_cast<uint64_t>(c.count) * sizeof(CInstance*);
  auto* instances = static_cast<CInstance**>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
  if (instances == nullptr) {
    if (c.ordered != nullptr) FreeSnapshot(c.ordered);
    ReportAllocation(bytes);
    return;
  }
  // The interpreter's visiting order.
  if (c.count == 1) {
    instances[0] = c.self;
  } else if (c.count == 2) {
    instances[0] = c.first;
    instances[1] = c.second;
  } else {
    for (int32_t i = 0; i < c.count; ++i) instances[i] = c.ordered[c.count - i];
    FreeSnapshot(c.ordered);
  }
  state->instances = instances;
  state->count = c.count;
  state->other = c.other;
}

void VM_WithEnd(VMWithState* state, CInstance** self, CInstance** other) {
  MemoryManager::Free(state->instances);
  state->instances = nullptr;
  state->count = 0;
  if (self != nullptr) *self = state->outerSelf;
  if (other != nullptr) *other = state->outerOther;
}
