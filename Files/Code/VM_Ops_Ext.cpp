#include "Files/Code/Code_Profile.h"
#include "Files/Code/VM_Ops_Ext.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/Code_DebugHooks.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Script/Script_Class.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace {

const uint32_t* const kFreeBreakpoint = reinterpret_cast<const uint32_t*>(uintptr_t{0xFFFFFFFF});

inline bool IsUsed(const DebugBreakpoint& b) { return b.address != kFreeBreakpoint && b.address != nullptr; }

inline int32_t PeekInt(const uint8_t* sp) {
  int32_t v;
  memcpy(&v, sp, 4);
  return v;
}

inline uint8_t* PushInt(uint8_t* sp, int32_t v) {
  sp -= 4;
  memcpy(sp, &v, 4);
  return sp;
}

// Leaves an operand slot harmless. Pointer values are never released here:
// the interpreter's own never own their pointee, and a refused one must not
// be followed, not even to delete it.
inline void DropOperand(RValue* v) {
  if (GetRValueKind(v) != VALUE_PTR) FreeRValue(v);
  SetRValueUndefined(v);
}

inline int32_t LengthOf(const RValue* v) {
  return GetRValueKind(v) == VALUE_ARRAY && v->pArray != nullptr ? v->pArray->length : 0;
}

// ---------------------------------------------------------------------------
// Element references

// Where an array operand comes from.
enum class HolderFault : uint8_t { None, NotArray, BadPointer };

// The value that holds the array pushac and pushaf index: the stack value
// itself, or the variable a pointer value refers to. Only pointers the
// interpreter made are followed; a live object (or, for a live wallpaper, a
// pointer into a live buffer, which stands for the global object) is no
// array; any other address is refused unread.
RValue* ArrayHolder(RValue* top, HolderFault* fault) {
  *fault = HolderFault::None;
  RValue* holder = top;
  if (GetRValueKind(top) == VALUE_PTR) {
    void* p = top->ptr;
    if (VM_IsSlotReference(top)) {
      holder = static_cast<RValue*>(p);
    } else if (p == nullptr || VM_IsLiveObject(p) || (LiveWallpaperMode != 0 && Buffer_ContainsAddress(p))) {
      *fault = HolderFault::NotArray;
      return nullptr;
    } else {
      *fault = HolderFault::BadPointer;
      return nullptr;
    }
  }
  if (GetRValueKind(holder) != VALUE_ARRAY) {
    *fault = HolderFault::NotArray;
    return nullptr;
  }
  return holder;
}

// Reports a refused array operand; the stack slot has been made harmless.
void ReportHolderFault(HolderFault fault, const RValue* refused, VMExecContext* ctx, const char* handler) {
  if (fault == HolderFault::BadPointer) {
    VM_PointerSlot(ctx, refused, handler);
  } else {
    QVError("variable is not an array");
  }
}

// Makes room for element index: length index + 1, new elements number 0.
bool GrowToIndex(ScriptArray* array, int32_t index) {
  if (index == INT32_MAX) return false;
  const int32_t needed = index + 1;
  if (needed > array->capacity) {
    void* items = MemoryManager::Realloc(array->items, sizeof(RValue) * uint64_t(needed), __FILE__, __LINE__, false);
    if (items == nullptr) return false;
    array->items = static_cast<RValue*>(items);
    memset(static_cast<void*>(array->items + array->capacity), 0, sizeof(RValue) * size_t(needed - array->capacity));
    array->capacity = needed;
  }
  array->length = needed;
  return true;
}

// Pops the index of pushac and pushaf (sp then addresses the operand below
// it) and answers the array value the operand holds. A missing array is
// reported and gives null, the operand left harmless.
RValue* TakeArrayOperand(uint8_t** sp, VMExecContext* ctx, const char* handler, int32_t* index) {
  *index = PeekInt(*sp);
  *sp += 4;
  auto* top = reinterpret_cast<RValue*>(*sp);
  HolderFault fault;
  RValue* holder = ArrayHolder(top, &fault);
  if (holder == nullptr) {
    RValue refused = *top;
    DropOperand(top);
    ReportHolderFault(fault, &refused, ctx, handler);
  }
  return holder;
}

uint8_t* DoPushArrayContainer(uint8_t* sp, VMExecContext* ctx) {
  int32_t index;
  RValue* holder = TakeArrayOperand(&sp, ctx, "pushac", &index);
  if (holder == nullptr) return sp;
  auto* top = reinterpret_cast<RValue*>(sp);
  ScriptArray* array = holder->pArray;
  if (array != nullptr && array->owner == 0) array->owner = g_CurrentArrayOwner;
  if (index < 0 || array == nullptr || (index >= array->length && !GrowToIndex(array, index))) {
    const int32_t length = LengthOf(holder);
    DropOperand(top);
    QVError("Variable Index [%d] out of range [%d]", index, length);
    return sp;
  }
  RValue* element = &array->items[index];
  if (GetRValueKind(element) != VALUE_ARRAY) {
    FreeRValue(element);
    ScriptArray* inner = AllocScriptArray();
    if (inner == nullptr) {
      SetRValueReal(element, 0.0);
      DropOperand(top);
      return sp;
    }
    element->pArray = inner;
    element->flags = 0;
    element->kind = VALUE_ARRAY;
    GC_WriteBarrier(array->holder, inner->holder);
  }
  ArrayObject* container = array->holder;
  DropOperand(top);
  VM_MakeSlotReference(top, element);
  g_LastWrittenArray = container;
  return sp;
}

uint8_t* DoPushArrayElement(uint8_t* sp, VMExecContext* ctx) {
  int32_t index;
  RValue* holder = TakeArrayOperand(&sp, ctx, "pushaf", &index);
  if (holder == nullptr) return sp;
  auto* top = reinterpret_cast<RValue*>(sp);
  RValue element;
  SetRValueUndefined(&element);
  // A negative index never means the whole variable here.
  bool ok = index >= 0 && holder->pArray != nullptr &&
            GetVariableArrayElement(&element, holder, ctx != nullptr ? ctx->self : nullptr, index, false, false);
  const int32_t length = LengthOf(holder);
  DropOperand(top);
  if (!ok) {
    FreeRValue(&element);
    SetRValueReal(top, 0.0);
    QVError("Variable Index [%d] out of range [%d]", index, length);
    return sp;
  }
  memcpy(static_cast<void*>(top), &element, sizeof element);
  return sp;
}

// Undoes what popaf set up, however the store ends (a setter may throw).
struct PopArrayGuard {
  RValue* value;
  bool pushed;
  ~PopArrayGuard() {
    if (pushed) PopContextStack();
    g_LastWrittenArray = nullptr;
    FreeRValue(value);
    SetRValueUndefined(value);
  }
};

uint8_t* DoPopArrayElement(uint8_t* sp, VMExecContext* ctx) {
  const int32_t index = PeekInt(sp);
  sp += 4;
  auto* reference = reinterpret_cast<RValue*>(sp);
  sp += 16;
  auto* value = reinterpret_cast<RValue*>(sp);
  sp += 16;
  if (GetRValueKind(reference) != VALUE_PTR) {
    FreeRValue(reference);
    FreeRValue(value);
    g_LastWrittenArray = nullptr;
    QVError("Array setup incorrect");
    return sp;
  }
  RValue* variable = VM_IsSlotReference(reference) ? static_cast<RValue*>(reference->ptr) : nullptr;
  if (variable == nullptr) {
    FreeRValue(value);
    g_LastWrittenArray = nullptr;
    VM_PointerSlot(ctx, reference, "popaf");
    return sp;
  }
  if (index < 0) {
    const int32_t length = LengthOf(variable);
    FreeRValue(value);
    g_LastWrittenArray = nullptr;
    QVError("Variable Index [%d] out of range [%d]", index, length);
    return sp;
  }
  ArrayObject* container = g_LastWrittenArray;
  ArrayIndexError.flag = 0;
  {
    PopArrayGuard guard{value, container != nullptr};
    if (guard.pushed) PushContextStack(container);
    SetVariableArrayElement(variable, value, ctx != nullptr ? ctx->self : nullptr, index);
  }
  if (ArrayIndexError.flag != 0) {
    ArrayIndexError.flag = 0;
    QVError("Variable Index [%d] out of range [%d]", ArrayIndexError.index, ArrayIndexError.length);
  }
  return sp;
}

// ---------------------------------------------------------------------------
// Static structs

QVObjectBase* StaticStructOf(CCode* code) {
  if (code == nullptr) return nullptr;
  if (code->staticStruct == nullptr) {
    QVObjectBase* object = AllocMethodObject();
    if (object == nullptr) return nullptr;
    object->m_class = code->name;
    code->staticStruct = object;
    if (CScript* script = Script_Get(code->index); script != nullptr) script->staticStruct = object;
  }
  return code->staticStruct;
}

// ---------------------------------------------------------------------------
// Breakpoints

uint8_t* Breakpoint(uint8_t* sp, VMExecContext* ctx) {
  if (DebuggerState.evaluating) {
    // A watch or condition never holds the game: it ends as an evaluation
    // that raised an error, the way a suppressed runtime error ends it.
    g_ErrorFlag = true;
    ctx->pc = ctx->body->length;
    ctx->depth = 0;
    return sp;
  }
  const uint32_t* at = ctx->body->words + ((ctx->pc - 4) >> 2);
  const DebugBreakpoint* entry = nullptr;
  for (const DebugBreakpoint& b : DebuggerState.breakpoints) {
    if (b.address == at) {
      entry = &b;
      break;
    }
  }
  bool stop = true;
  if (entry != nullptr && entry->condition != nullptr) {
    // The condition is read in place; the buffer leaves the bytes alone.
    VMBuffer condition(const_cast<uint8_t*>(entry->condition), entry->conditionLength, BUFFER_FAST, 1, false);
    const double result = Debug_EvaluateExpression(&condition);
    g_pCurrentExec = ctx;
    stop = result > 0.5 || DebuggerState.breakRegardless;
    DebuggerState.breakRegardless = false;
  }
  // Code run for a packet (a getter) goes on: the pause loop cannot run
  // inside the handling of a packet.
  if (DebuggerState.serving) stop = false;
  if (stop) {
    DebuggerState.pauseRequest = true;
    // Time spent paused is not the game's: profiling stops until the debugger asks again.
    Profile_Halt();
  }

  ctx->pc -= 4;
  VM_RemoveBreakpoints();
  if (stop && DebuggerState.attached != nullptr) {
    Debug_PauseLoop();
    g_pCurrentExec = ctx;
  }
  // The game may have been stopped or the block abandoned while paused.
  if (ctx->pc >= ctx->body->length) {
    VM_InsertBreakpoints();
    return sp;
  }
  const uint32_t word = ctx->body->words[ctx->pc >> 2];
  ctx->pc += 4;
  // A breakpoint word with nothing saved under it stands for no instruction:
  // running it again would never end.
  if (VM_Opcode(word) != VMOP_BREAK || VM_BreakOp(word) != VMBRK_BREAKPOINT) {
    g_pCurrentExec = ctx;
    sp = VM_ExecuteInstruction(word, sp, ctx);
    g_pCurrentExec = ctx;
  }
  VM_InsertBreakpoints();
  return sp;
}

}  // namespace

// ---------------------------------------------------------------------------

bool g_VMBreakpointsInserted = false;

void VM_InsertBreakpoints() {
  if (DebuggerState.breakpointsSuspended) return;
  for (DebugBreakpoint& b : DebuggerState.breakpoints) {
    if (!IsUsed(b)) continue;
    g_VMBreakpointsInserted = true;
    if (*b.address == VM_BREAKPOINT_WORD) continue;
    *b.address = VM_BREAKPOINT_WORD;
    VM_RedecodeWord(b.address);
  }
}

void VM_RemoveBreakpoints() {
  for (DebugBreakpoint& b : DebuggerState.breakpoints) {
    if (!IsUsed(b) || *b.address == b.savedWord) continue;
    *b.address = b.savedWord;
    VM_RedecodeWord(b.address);
  }
  g_VMBreakpointsInserted = false;
}

uint32_t VM_WordUnderBreakpoint(const uint32_t* at) {
  const uint32_t word = *at;
  if (word != VM_BREAKPOINT_WORD || !g_VMBreakpointsInserted) return word;
  for (const DebugBreakpoint& b : DebuggerState.breakpoints)
    if (b.address == at) return b.savedWord;
  return word;
}

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  switch (VM_BreakOp(word)) {
    case VMBRK_BREAKPOINT: return Breakpoint(sp, ctx);
    case VMBRK_PUSHREF: {
      // The reference is read from the operand word; a word without one is malformed.
      if (VM_OperandSize[VM_Type1(word)] < 4) break;
      const uint32_t ref = *operand;
      const int32_t type = VM_PushRefType(ref);
      const RefKind refType = type == 14   ? RefKind::Instance
                              : type == 15 ? RefKind::ParticleSystemInstance
                                           : AssetRefKind(type);
      sp -= 16;
      auto* v = reinterpret_cast<RValue*>(sp);
      v->v64 =
          static_cast<int64_t>((static_cast<uint64_t>(refType) << 32) | static_cast<uint32_t>(VM_PushRefIndex(ref)));
      v->flags = 0;
      v->kind = VALUE_REF;
      return sp;
    }
    case VMBRK_ISNULLISH: {
      const auto* v = reinterpret_cast<const RValue*>(sp);
      const uint32_t kind = GetRValueKind(v);
      return PushInt(sp, kind == VALUE_UNDEFINED || (kind == VALUE_PTR && v->ptr == nullptr) ? 1 : 0);
    }
    case VMBRK_RESTOREAREF:
      g_LastWrittenArray = g_SavedLastWrittenArray;
      g_SavedLastWrittenArray = nullptr;
      return sp;
    case VMBRK_SAVEAREF: g_SavedLastWrittenArray = g_LastWrittenArray; return sp;
    case VMBRK_SETSTATIC: {
      QVObjectBase* statics = StaticStructOf(VM_RunningCode(ctx));
      if (statics != nullptr) {
        RValue* slot = statics->FindOrAllocSlot(VM_STATIC_INITIALISED_ID);
        if (slot != nullptr) {
          FreeRValue(slot);
          slot->val = 1.0;
          slot->kind = VALUE_REAL;
        }
      }
      return sp;
    }
    case VMBRK_ISSTATICOK: {
      QVObjectBase* statics = StaticStructOf(VM_RunningCode(ctx));
      const bool ok = statics != nullptr && statics->m_members != nullptr &&
                      statics->m_members->Find(VM_STATIC_INITIALISED_ID) != nullptr;
      return PushInt(sp, ok ? 1 : 0);
    }
    case VMBRK_SETOWNER: g_CurrentArrayOwner = PeekInt(sp); return sp + 4;
    case VMBRK_PUSHAC: return DoPushArrayContainer(sp, ctx);
    case VMBRK_POPAF: return DoPopArrayElement(sp, ctx);
    case VMBRK_PUSHAF: return DoPushArrayElement(sp, ctx);
    case VMBRK_CHKINDEX: {
      const int32_t index = PeekInt(sp);
      if (index < 0) {
        VMError(ctx, "Array index must be positive");
      } else if (index >= VM_CHKINDEX_LIMIT) {
        VMError(ctx, "Array index must be < %d", VM_CHKINDEX_LIMIT);
      }
      return sp;
    }
    default: break;
  }
  VMError(ctx, "Unhandled break instruction %08x", word);
  return sp;
}

void VM_RegisterExtHandlers() { VM_SetHandler(VMH_BREAK, DoBreak); }
