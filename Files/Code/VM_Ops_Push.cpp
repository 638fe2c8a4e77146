// push and its short forms: constants, and variable values read through any
// instance target.
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Global.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Code/VM_OpsShared.h"
#include "Files/Code/VM_OpsVarShared.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Variable/Variable_BuiltIn.h"

// Filled by the package reader (and the debugger link for its own table).
const uint32_t* GameStringTable = nullptr;
// Upper bound for GameString: valid entries run from 0 to one below this, so it must not exceed
// the real length of GameStringTable.
int32_t GameStringCount = 0;
const char* const* DebugStringTable = nullptr;
int32_t DebugStringCount = 0;

using namespace vmvar;
using vmops::LoadValue;
using vmops::StoreValue;

namespace {

// A variable's value copied onto the stack: plain kinds as bytes, the others
// with their reference taken.
inline void CopyOut(RValue* dest, const RValue* source) {
  // The old content of dest is overwritten, not released. PushOwnMember even passes an
  // uninitialised dest, so a caller must not hand in one that still owns a reference.
  CopyPlainRValue(dest, source);
  if (!IsPlainKind(GetRValueKind(source))) CopyRValue(dest, source);
}

// A new string record for entry n of the game's string table; null for no
// string (entry 0, or an index the table does not have).
RefCountedString* GameString(int32_t n) {
  // The bounds and both pointers are checked before the table is touched, so a push of a bad index
  // yields a null pointer and not a read past the table.
  if (n < 0 || n >= GameStringCount || GameStringTable == nullptr || g_pPackageBase == nullptr) return nullptr;
  // Entries are offsets from the package base, and the text begins 4 bytes past the offset: an
  // entry of 100 gives text at base + 104.
  uint32_t offset = GameStringTable[n];
  if (offset == 0) return nullptr;
  // v only carries the new record out. It is not freed here, so the reference it holds passes to
  // the caller.
  RValue v;
  SetRValueUnset(&v);
  CreateRValueString(&v, reinterpret_cast<const char*>(g_pPackageBase + offset + 4));
  return v.pRefString;
}

// Same contract as GameString, but the entries are direct text pointers, so a null entry stands
// for no string.
RefCountedString* DebugString(int32_t n) {
  if (n < 0 || n >= DebugStringCount || DebugStringTable == nullptr || DebugStringTable[n] == nullptr) return nullptr;
  RValue v;
  SetRValueUnset(&v);
  CreateRValueString(&v, DebugStringTable[n]);
  return v.pRefString;
}

// The stack grows downwards, so the pointer moves before the write. A null s is pushed as well,
// which keeps the stack depth the same whether or not the string exists.
uint8_t* PushPointer(uint8_t* sp, RefCountedString* s) {
  sp -= 8;
  memcpy(sp, &s, 8);
  return sp;
}

// "Variable %s.%s(%d, %d) cannot be resolved." for an unset (thrown) or
// undefined (reported) target; nothing while such errors are suppressed.
void CannotResolve(VMExecContext* ctx, int32_t target, int32_t id, int32_t index, bool thrown) {
  if (g_SuppressUnresolvedTargetErrors) return;
  char text[1024];
  // snprintf cuts the message to fit the buffer and still terminates it, so long target or
  // variable names cannot overrun text.
  snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", TargetName(ctx, target), VariableName(id),
           id, index);
  if (thrown) {
    ThrowReferenceError(text);
  } else {
    QVError("%s", text);
  }
}

// Reads variable id of an instance named by a number, the first one that
// takes part.
bool ReadThroughNumber(VMExecContext* ctx, const RValue* target, const VMVarAccess& a, RValue* dest,
                       const char* missing) {
  int32_t number = RValueToInt32(target);
  CInstance* instance = FirstLiveInstance(ctx, number);
  if (instance == nullptr) {
    // missing is used as the format itself, so every caller must pass a string with exactly one
    // %d.
    QVError(missing, number);
    return false;
  }
  return Variable_GetValue(instance, a.id, a.index, dest, a.write, a.grow);
}

// Chooses the way to the target by the kind of the popped value. held is not released on any path
// here; PushVariable frees it once the read is over.
bool ReadStackTop(VMExecContext* ctx, RValue* held, const VMVarAccess& a, RValue* dest) {
  const uint32_t kind = GetRValueKind(held);
  switch (kind) {
    case VALUE_UNSET:
      CannotResolve(ctx, a.target, a.id, a.index, true);
      // With such errors suppressed the read counts as a success that yields undefined. Without
      // this store dest would stay unset and ReportRead would still raise an error.
      if (g_SuppressUnresolvedTargetErrors) SetRValueUndefined(dest);
      return g_SuppressUnresolvedTargetErrors != 0;
    case VALUE_UNDEFINED:
      CannotResolve(ctx, a.target, a.id, a.index, false);
      if (g_SuppressUnresolvedTargetErrors) SetRValueUndefined(dest);
      return g_SuppressUnresolvedTargetErrors != 0;
    case VALUE_STRING:
      QVError("Unable to use string \"%s\" as struct", RValueStringText(held) != nullptr ? RValueStringText(held) : "");
      return false;
    case VALUE_PTR: {
      QVObjectBase* obj = PointerObject(ctx, held, "Push");
      if (obj == nullptr) return false;
      return Variable_GetValue(obj, a.id, a.index, dest, a.write, a.grow);
    }
    case VALUE_OBJECT:
      if (held->pObj == nullptr) return false;
      return Variable_GetValue(held->pObj, a.id, a.index, dest, a.write, a.grow);
    default:
      // Both branches look the number up in the same way and differ only in the message given when
      // no instance is found.
      if (IsNumericTarget(kind))
        return ReadThroughNumber(ctx, held, a, dest, "Unable to find instance for object index %d");
      return ReadThroughNumber(ctx, held, a, dest, "Unable to get object for index %d\n");
  }
}

// container[key] for a read.
bool ReadKeyed(VMExecContext* ctx, RValue* container, RValue* key, const VMVarAccess& a, RValue* dest) {
  // There are three ways to read: an array value by index, an object of class Array through its
  // element store, and any other object by the key turned into a property name.
  const uint32_t kind = GetRValueKind(container);
  QVObjectBase* obj = nullptr;
  switch (kind) {
    case VALUE_ARRAY: return GetVariableArrayElement(dest, container, nullptr, RValueToInt32(key), false, false);
    // Unlike in ReadStackTop, suppression only silences the message here: the read still returns
    // false, and ReportRead goes on to handle the failure.
    case VALUE_UNSET: CannotResolve(ctx, a.target, a.id, a.index, true); return false;
    case VALUE_UNDEFINED: CannotResolve(ctx, a.target, a.id, a.index, false); return false;
    case VALUE_PTR: obj = PointerObject(ctx, container, "Push"); break;
    case VALUE_OBJECT: obj = container->pObj; break;
    default: {
      int32_t number = RValueToInt32(container);
      obj = FirstLiveInstance(ctx, number);
      if (obj == nullptr) QVError("Unable to get object for index %d\n", number);
      break;
    }
  }
  if (obj == nullptr) return false;
  if (HasClass(obj, "Array")) {
    QVObjectBase* store = ElementStore(obj);
    // An undefined key becomes -1, which fails the index >= 0 test below and so reads as undefined
    // without being converted to a number.
    int32_t index = GetRValueKind(key) == VALUE_UNDEFINED ? -1 : RValueToInt32(key);
    // index >= 0 has to be tested before the cast, since a negative index would turn into a huge
    // unsigned one. With a capacity of 4, index 3 is looked up while 4 and -1 give no element and
    // read as undefined.
    RValue* element = store != nullptr && store->m_members != nullptr && index >= 0 &&
                              static_cast<uint32_t>(index) < store->m_slotCapacity
                          ? store->m_members->Find(index)
                          : nullptr;
    if (element == nullptr) {
      SetRValueUndefined(dest);
    } else {
      CopyOut(dest, element);
    }
  } else {
    RValue name;
    SetRValueUnset(&name);
    // name is freed on every path before the status decides the result. Status 2 fails the read;
    // any other outcome without a string skips the lookup, and dest ends up undefined.
    int status = JS_ToString(&name, key);
    if (status == 0 && GetRValueKind(&name) == VALUE_STRING) {
      JS_Get(obj, dest, RValueStringText(&name) != nullptr ? RValueStringText(&name) : "");
    }
    FreeRValue(&name);
    if (status == 2) return false;
  }
  // A missing property is a valid result for a keyed read. Turning unset into undefined keeps
  // ReportRead from treating it as a variable that was never set.
  if (dest->kind == VALUE_UNSET) SetRValueUndefined(dest);
  return true;
}

bool ReadLocal(VMExecContext* ctx, const VMVarAccess& a, RValue* dest) {
  QVObjectBase* locals = VM_RunningLocals(ctx);
  if (locals == nullptr || locals->m_slotCapacity == 0) return false;
  RValue* slot = locals->FindOrAllocSlot(a.id);
  if (slot == nullptr) return false;
  // A read meant for a later write needs an array in the slot, so any other value is released and
  // replaced by a new array. A plain read leaves the slot's kind alone.
  if (a.write && GetRValueKind(slot) != VALUE_ARRAY) {
    FreeRValue(slot);
    ScriptArray* array = AllocScriptArray();
    slot->pArray = array;
    slot->flags = 0;
    slot->kind = VALUE_ARRAY;
    // The locals object now refers to the new array, so the collector is told of that link. The
    // allocation may give null, in which case there is nothing to report.
    if (array != nullptr) GC_WriteBarrier(locals, array->holder);
  }
  // g_VariableOwner names the locals just for the length of the element read. It is set back to
  // null, not to its earlier value.
  g_VariableOwner = locals;
  bool ok = GetVariableArrayElement(dest, slot, locals, a.index, a.write, a.grow);
  g_VariableOwner = nullptr;
  return ok;
}

bool ReadArgument(VMExecContext* ctx, const VMVarAccess& a, RValue* dest) {
  int32_t number;
  int32_t index;
  if (!DecodeArgumentVariable(a, &number, &index)) return false;
  // Reading an argument the caller did not pass succeeds with undefined: with 2 arguments given,
  // number 2 takes this path while 1 is read from the list.
  if (number < 0 || number >= VM_RunningArgumentCount(ctx) || VM_RunningArguments(ctx) == nullptr) {
    SetRValueUndefined(dest);
    return true;
  }
  return GetVariableArrayElement(dest, &VM_RunningArguments(ctx)[number], nullptr, index, a.write, a.grow);
}

bool ReadEnclosingArgument(VMExecContext* ctx, const VMVarAccess& a, RValue* dest) {
  const int32_t argument = VM_EnclosingArgIndex(a.id);
  const int32_t levels = VM_EnclosingArgLevels(a.id);
  const RValue* source = nullptr;
  // Level 0 is the running function's own argument list; higher levels go through the store found
  // from the running locals. In contrast to ReadArgument, a missing argument makes the read fail.
  if (levels == 0) {
    if (argument < VM_RunningArgumentCount(ctx) && VM_RunningArguments(ctx) != nullptr)
      source = &VM_RunningArguments(ctx)[argument];
  } else {
    QVObjectBase* o1 = EnclosingArgumentStore(VM_RunningLocals(ctx), levels);
    source = o1 != nullptr && o1->m_members != nullptr ? o1->m_members->Find(argument) : nullptr;
  }
  if (source == nullptr) return false;
  CopyOut(dest, source);
  return true;
}

// Reads the variable wherever its target names. held: the popped stack-top
// value; key and container: the keyed target's two values.
bool ReadByTarget(VMExecContext* ctx, const VMVarAccess& a, RValue* dest, RValue* held, RValue* container,
                  RValue* key) {
  // A false result carries no reason of its own. ReportRead works out the message from
  // g_InstanceNotFound, ArrayIndexError and the state of dest, so a new case must leave those
  // meaningful.
  switch (a.target) {
    case VM_TARGET_SELF:
    case VM_TARGET_OTHER: {
      CInstance* who = a.target == VM_TARGET_SELF ? ctx->self : ctx->other;
      return who != nullptr && Variable_GetValue(who, a.id, a.index, dest, a.write, a.grow);
    }
    // Setting the flag makes ReportRead choose the message about a missing instance.
    case VM_TARGET_NOONE: g_InstanceNotFound = true; return false;
    case VM_TARGET_GLOBAL: return Variable_Global_GetValue(a.id, a.index, dest, a.write, a.grow);
    case VM_TARGET_BUILTIN:
      // The order decides which variable wins: a declared global hides a built-in with the same
      // id, and an id that is neither is read from self.
      if (Variable_Global_IsDeclared(a.id)) return Variable_Global_GetValue(a.id, a.index, dest, a.write, a.grow);
      if (a.id >= g_BuiltinVariableFirstGlobal && a.id <= BUILTIN_VARIABLE_ID_LIMIT) {
        return BuiltinVariable_Get(ctx->self, a.id, a.index, dest);
      }
      return ctx->self != nullptr && Variable_GetValue(ctx->self, a.id, a.index, dest, a.write, a.grow);
    case VM_TARGET_LOCAL: return ReadLocal(ctx, a, dest);
    case VM_TARGET_LOCAL_OR_SELF: {
      QVObjectBase* locals = VM_RunningLocals(ctx);
      // Locals are tried first, and self is the fallback when the local is missing or unset. Ids
      // below VM_GAME_VARIABLE_BASE skip the locals altogether.
      if (a.id >= VM_GAME_VARIABLE_BASE && locals != nullptr && locals->m_slotCapacity != 0) {
        RValue* slot = locals->FindOrAllocSlot(a.id);
        if (slot != nullptr) {
          g_VariableOwner = locals;
          bool ok = GetVariableArrayElement(dest, slot, locals, a.index, false, false);
          g_VariableOwner = nullptr;
          if (ok && dest->kind != VALUE_UNSET) return true;
          // The failed attempt may have left something in dest, so it is released and reset before
          // self is read into it.
          FreeRValue(dest);
          SetRValueUnset(dest);
        }
      }
      return ctx->self != nullptr && Variable_GetValue(ctx->self, a.id, a.index, dest, a.write, a.grow);
    }
    case VM_TARGET_STACKTOP: return ReadStackTop(ctx, held, a, dest);
    case VM_TARGET_KEYED: return ReadKeyed(ctx, container, key, a, dest);
    case VM_TARGET_ENCLOSING_ARG: return ReadEnclosingArgument(ctx, a, dest);
    case VM_TARGET_UNSET: return false;
    case VM_TARGET_ARGUMENT: return ReadArgument(ctx, a, dest);
    case VM_TARGET_STATIC: {
      QVObjectBase* statics = VM_RunningCode(ctx) != nullptr ? Code_GetStaticStruct(VM_RunningCode(ctx)) : nullptr;
      return statics != nullptr && Variable_GetValue(statics, a.id, a.index, dest, a.write, a.grow);
    }
    default:
      // Objects, instance ids, all and the reserved targets.
      return Variable_GetValueForTarget(a.target, a.id, a.index, dest, a.write, a.grow);
  }
}

void ReportRead(VMExecContext* ctx, const VMVarAccess& a, const RValue* dest, bool ok) {
  // A read that succeeded but left dest unset is still an error, so both conditions must hold to
  // return quietly.
  if (ok && dest->kind != VALUE_UNSET) return;
  // The index error is tested first because it is the most specific cause. The flags describe this
  // read only because PushVariable clears them just before it.
  if (ArrayIndexError.flag) {
    VMError(ctx, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
            ArrayIndexError.index, ArrayIndexError.length, a.target, VariableName(a.id), a.id, a.index);
  } else if (g_InstanceNotFound) {
    VMError(ctx, "Unable to find any instance for object index '%d' name '%s'", a.target, Object_GetName(a.target));
  } else if (dest->kind == VALUE_UNSET) {
    VMError(ctx, "Variable %s.%s(%d, %d) not set before reading it.", TargetName(ctx, a.target), VariableName(a.id),
            a.id, a.index);
  } else {
    int32_t shown = a.target;
    // When self is an instance, its own id is shown in place of the target constant, so the
    // message points at the instance involved.
    if (shown == VM_TARGET_SELF && ctx->self != nullptr && ctx->self->m_kind == OBJECT_KIND_INSTANCE) {
      shown = ctx->self->i_id;
    }
    VMError(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, VariableName(a.id), a.id, a.index);
  }
}

// push.v stacktop.<id> (no index, not for writing) of a struct value whose
// own member is a plain slot: the value replaces the popped struct as the
// general read leaves it. False, with nothing done, in every other case:
// built-in instance variables, inherited or missing members, unset slots,
// arrays, accessors and targets of other kinds.
bool PushOwnMember(const VMVarAccess& a) {
  // This is a copy of the stack value; the stack itself is not written until the final store, so
  // each false return leaves it intact for the general read.
  RValue held = LoadValue(a.sp);
  if (GetRValueKind(&held) != VALUE_OBJECT || held.pObj == nullptr) return false;
  QVObjectBase* object = held.pObj;
  if (object->m_kind == OBJECT_KIND_INSTANCE && BuiltinVariable_IsBuiltinId(a.id)) return false;
  RValue* slot = object->m_members != nullptr ? object->m_members->Find(a.id) : nullptr;
  if (slot == nullptr) return false;
  const uint32_t kind = GetRValueKind(slot);
  if (kind == VALUE_UNSET || kind == VALUE_ARRAY || IsPropertyAccessorValue(slot)) return false;
  // The general read clears these flags too. Doing the same here keeps a stale failure from an
  // earlier read from outlasting this successful one.
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
  RValue dest;
  const GCContextStack& context = g_ContextStack;
  // The shortcut applies only while a context entry could really have been pushed. With the
  // context stack full or pushes already lost, the other branch makes the real push and pop.
  if (kind == VALUE_OBJECT && context.lostPushes == 0 && context.count < context.capacity) {
    // The general read charges the copy to the empty context entry it
    // pushes: the barrier sees no container.
    CopyPlainRValue(&dest, slot);
    if (dest.pObj != nullptr) GC_WriteBarrier(nullptr, dest.pObj);
  } else {
    PushEmptyContext();
    CopyOut(&dest, slot);
    PopEmptyContext();
  }
  StoreValue(a.sp, dest);  // the popped struct holds nothing to release
  return true;
}

// Result slots follow from what the target pops, at 16 bytes a value. With a.sp at 1000, a
// stack-top read replaces its value at 1000, a keyed read pops two values and writes at 1016, and
// any other target pushes at 984.
uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  VMVarAccess a = VM_HasOperand(word) ? VM_DecodeVarRef(word, *operand, sp, true) : VM_DecodeAbsentVarRef(word, sp);
  if (a.target == VM_TARGET_STACKTOP && a.index == VM_NO_ARRAY_INDEX && !a.write && PushOwnMember(a)) return a.sp;
  // Every path from here on must reach PopContextStack, so no early return may be added between
  // the two.
  PushContextStack(nullptr);
  RValue held;
  RValue container;
  // Targets that pop nothing leave these two unset, so the FreeRValue calls after the read can run
  // for every target.
  SetRValueUnset(&held);
  SetRValueUnset(&container);
  uint8_t* result;
  if (a.target == VM_TARGET_STACKTOP) {
    held = LoadValue(a.sp);  // the read takes over the popped value's references
    result = a.sp;
  } else if (a.target == VM_TARGET_KEYED) {
    container = LoadValue(a.sp);
    held = LoadValue(a.sp + 16);  // the key
    result = a.sp + 16;
  } else {
    result = a.sp - 16;
  }
  // The slot may sit 4 bytes off an 8-byte boundary (below a raw bool or
  // int32): the value is read into an aligned one and moved in afterwards.
  RValue dest;
  SetRValueUnset(&dest);
  // The slot holds a proper unset value while the read runs. For popped targets this also
  // overwrites the old bytes, leaving held and container as the sole holders of those references.
  StoreValue(result, dest);
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;

  // held is passed twice because it serves as the struct for a stack-top target and as the key for
  // a keyed one; a.target decides which use applies.
  bool ok = ReadByTarget(ctx, a, &dest, &held, &container, &held);
  // The popped values are released only now, since the read works through the object, container or
  // key they hold.
  FreeRValue(&held);
  FreeRValue(&container);
  // The result is stored before any error is raised, so the stack slot is already complete when
  // ReportRead runs.
  StoreValue(result, dest);
  ReportRead(ctx, a, &dest, ok);
  PopContextStack();
  return result;
}

}  // namespace

uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext*) {
  int32_t v = VM_Immediate(word);
  sp -= 4;
  memcpy(sp, &v, 4);
  return sp;
}

// Constants go on the stack raw at their own size, 4 or 8 bytes, while a variable takes a full
// 16-byte value. A type not listed pushes nothing and leaves sp as it was.
uint8_t* Push(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  switch (VM_Type1(word)) {
    case VMT_DOUBLE:
    case VMT_LONG:
      sp -= 8;
      // An 8-byte constant spans two operand words. Copying bytes avoids relying on 8-byte
      // alignment of either the operand or the stack.
      memcpy(sp, operand, 8);
      return sp;
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL:
      sp -= 4;
      memcpy(sp, operand, 4);
      return sp;
    case VMT_SHORT: return DoPushImmediate(word, sp, operand, ctx);
    case VMT_STRING: return PushPointer(sp, GameString(static_cast<int32_t>(*operand)));
    case VMT_DSTRING: return PushPointer(sp, DebugString(static_cast<int32_t>(*operand)));
    case VMT_VAR: return PushVariable(word, sp, operand, ctx);
    default: return sp;
  }
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  const int32_t id = VM_VarId(*operand);
  RValue dest;
  SetRValueUnset(&dest);
  QVObjectBase* locals = VM_RunningLocals(ctx);
  // Find is used here and not FindOrAllocSlot, so reading a local that does not exist creates no
  // slot. It stays unset and is reported below.
  RValue* found = locals != nullptr && locals->m_members != nullptr ? locals->m_members->Find(id) : nullptr;
  if (found != nullptr) CopyOut(&dest, found);
  StoreValue(sp - 16, dest);
  if (dest.kind == VALUE_UNSET) VMError(ctx, "local variable %s(%d) not set before reading it.", VariableName(id), id);
  return sp - 16;
}

// Works like DoPushLocal, but on the members of GlobalObject. The slot is written even when the
// variable is missing, so the stack moves by 16 bytes in either case.
uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  const int32_t id = VM_VarId(*operand);
  RValue dest;
  SetRValueUnset(&dest);
  QVObjectBase* global = GlobalObject;
  RValue* found = global != nullptr && global->m_members != nullptr ? global->m_members->Find(id) : nullptr;
  if (found != nullptr) CopyOut(&dest, found);
  StoreValue(sp - 16, dest);
  if (dest.kind == VALUE_UNSET) {
    VMError(ctx, "global variable name '%s' index (%d) not set before reading it.", VariableName(id), id);
  }
  return sp - 16;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  const int32_t id = VM_VarId(*operand);
  RValue dest;
  SetRValueReal(&dest, 0.0);
  // The slot gets a real 0 before anything can fail, so an id out of range, or a variable without
  // a getter, leaves 0 on the stack.
  StoreValue(sp - 16, dest);
  // The count is itself out of range: with 100 built-ins, id 99 is the last one accepted.
  if (id >= g_BuiltinVariableCount) {
    VMError(ctx, "DoPushBuiltin :: variable index is out of range %d max is %d", id, g_BuiltinVariableCount);
    return sp - 16;
  }
  // Getters receive an instance or null. A self of another object kind is replaced by null,
  // because they take a CInstance.
  CInstance* self = ctx->self != nullptr && ctx->self->m_kind == OBJECT_KIND_INSTANCE ? ctx->self : nullptr;
  BuiltinVariableGetter getter = g_BuiltinVariables[id].getter;
  if (getter != nullptr) getter(self, VM_NO_ARRAY_INDEX, &dest);
  StoreValue(sp - 16, dest);
  return sp - 16;
}

// Reads a variable for a caller that has no execution context, so failures go to QVError. The
// flags are cleared first, and the causes are then tested in the same order as in ReportRead.
bool VM_ReadTargetVariable(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
  if (Variable_GetValueForTarget(target, id, arrayIndex, out, 0, 0)) return true;
  if (ArrayIndexError.flag) {
    QVError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index, ArrayIndexError.length,
            target, id, id, arrayIndex);
  } else if (g_InstanceNotFound) {
    QVError("Unable to find any instance for object index '%d' name '%s'", target, Object_GetName(target));
  } else {
    QVError("Variable Get %d (%d, %d)", target, id, arrayIndex);
  }
  return false;
}

void VM_RegisterPushHandlers() {
  // Push picks its action from the type in the instruction word, while the short forms each have a
  // handler of their own. DoPushImmediate is reached both ways: through VMH_PUSHI and through Push
  // for VMT_SHORT.
  VM_SetHandler(VMH_PUSH, Push);
  VM_SetHandler(VMH_PUSHLOC, DoPushLocal);
  VM_SetHandler(VMH_PUSHGLB, DoPushGlobal);
  VM_SetHandler(VMH_PUSHBLTN, DoPushBuiltin);
  VM_SetHandler(VMH_PUSHI, DoPushImmediate);
}
