// pop (stores into a variable through any instance target), pop.e (moves the
// top item down for compound assignments), the fast local store and popz.
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Global.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_FastForms.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Code/VM_OpsShared.h"
#include "Files/Code/VM_OpsVarShared.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Variable/Variable_BuiltIn.h"

using namespace vmvar;
using vmops::LoadValue;
using vmops::StoreValue;

namespace {

// Value carries something to store. With Delete and NoValue the script value is unset, and Pop
// does not free it afterwards. Of the store helpers only StoreLocal looks at the mode.
enum class StoreMode { Value, Delete, NoValue };

// Is text a non-empty run of decimal digits? Its value in *out.
bool ElementIndexName(const char* text, int32_t* out) {
  // Null and empty text are no index, so "" stays an ordinary property name.
  if (text == nullptr || *text == 0) return false;
  int64_t v = 0;
  for (const char* p = text; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checked after each digit, so v cannot overflow however long the text is: "2147483647"
    // passes, "2147483648" is refused. Leading zeros are accepted, and "007" gives 7.
    if (v > INT32_MAX) return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

// Stores value as element index of an "Array"/"Arguments" element store,
// growing the store to hold it.
bool StoreElement(QVObjectBase* obj, int32_t index, RValue* value) {
  // The index must not be negative, which ElementIndexName ensures. Each failure returns before
  // the context push, so push and pop stay paired.
  QVObjectBase* store = ElementStore(obj);
  if (store == nullptr) return false;
  RValue* slot = store->FindOrAllocSlot(index);
  if (slot == nullptr) return false;
  PushContextStack(store);
  AssignRValue(slot, value);
  slot->flags = (slot->flags & ~ERV_Default) | ERV_Default;
  PopContextStack();
  // The capacity only rises: index 9 with a capacity of 4 makes it 10, while index 2 leaves it
  // alone.
  if (static_cast<uint32_t>(index) >= store->m_slotCapacity) store->m_slotCapacity = static_cast<uint32_t>(index) + 1;
  return true;
}

// A named property write on an object with the language layer's rules.
bool StoreNamed(VMExecContext* ctx, QVObjectBase* obj, RValue* key, RValue* value) {
  // Tries an accessor's setter first, then an element store, then an ordinary property definition.
  // Looking the property up before writing is what lets a setter run instead of being overwritten.
  RValue name;
  SetRValueUnset(&name);
  int status = JS_ToString(&name, key);
  if (status != 0 || GetRValueKind(&name) != VALUE_STRING) {
    FreeRValue(&name);
    // Status 2 gets no message here, though the result is still false.
    if (status != 2) VMError(ctx, "could not convert array-style access key to a string");
    return false;
  }
  // Points into name, which is therefore freed only after the last use of text.
  const char* text = RValueStringText(&name) != nullptr ? RValueStringText(&name) : "";
  bool ok = true;
  RValue found;
  SetRValueUnset(&found);
  JS_GetProperty(obj, &found, text);
  int32_t element = 0;
  if (GetRValueKind(&found) == VALUE_OBJECT && found.pObj != nullptr &&
      found.pObj->m_kind == OBJECT_KIND_ACCESSOR_PAIR) {
    JS_CallSetter(obj, value, &found);
  } else if ((HasClass(obj, "Array") || HasClass(obj, "Arguments")) && ElementIndexName(text, &element)) {
    ok = StoreElement(obj, element, value);
  } else {
    // A bitwise copy that shares its payload with *value, so it must not be freed here. It exists
    // so that the flag change does not reach the caller's value.
    RValue descriptor = *value;
    descriptor.flags = (descriptor.flags & ~ERV_Default) | ERV_Default;
    ok = JS_DefineOwnProperty(obj, text, &descriptor, false) == 1;
  }
  FreeRValue(&name);
  return ok;
}

// The store of a stack-top (or non-array, non-struct keyed) target.
bool StoreStackTop(VMExecContext* ctx, RValue* target, const VMVarAccess& a, RValue* value) {
  // The kind of the target picks the route: a number names its target by number, a pointer or
  // object is written directly, and anything else cannot be resolved.
  const uint32_t kind = GetRValueKind(target);
  if (IsNumericTarget(kind)) return Variable_SetValueForTarget(RValueToInt32(target), a.id, a.index, value);
  if (kind == VALUE_PTR) {
    // A null pointer swallows the write. True keeps Pop from reporting a failure; a null object
    // below is treated alike.
    if (target->ptr == nullptr) return true;
    QVObjectBase* obj = PointerObject(ctx, target, "Pop");
    return obj != nullptr && Variable_SetValue(obj, a.id, a.index, value);
  }
  if (kind == VALUE_OBJECT) return target->pObj == nullptr || Variable_SetValue(target->pObj, a.id, a.index, value);
  if (!g_SuppressUnresolvedTargetErrors) {
    QVError("Variable %s.%s(%d, %d) cannot be resolved.", TargetName(ctx, a.target), VariableName(a.id), a.id, a.index);
  }
  // True although nothing was stored: the error has been raised or is deliberately suppressed, and
  // false would make Pop add its own.
  return true;
}

// An array takes the key as a number and an object takes it as a name. For any other container the
// key is ignored and the container itself becomes the target of an ordinary store of a.id.
bool StoreKeyed(VMExecContext* ctx, RValue* container, RValue* key, const VMVarAccess& a, RValue* value) {
  switch (GetRValueKind(container)) {
    // A bad index does not show in the result; Pop finds it in ArrayIndexError afterwards.
    case VALUE_ARRAY: SetVariableArrayElement(container, value, nullptr, RValueToInt32(key)); return true;
    case VALUE_OBJECT:
      if (container->pObj == nullptr) return false;
      return StoreNamed(ctx, container->pObj, key, value);
    default: return StoreStackTop(ctx, container, a, value);
  }
}

// False when the running code has no locals object or one without slots. FindOrAllocSlot creates
// the variable on its first write.
bool StoreLocal(VMExecContext* ctx, const VMVarAccess& a, RValue* value, StoreMode mode, bool* deleted) {
  QVObjectBase* locals = VM_RunningLocals(ctx);
  if (locals == nullptr || locals->m_slotCapacity == 0) return false;
  RValue* slot = locals->FindOrAllocSlot(a.id);
  if (slot == nullptr) return false;
  if (mode == StoreMode::Delete) {
    *deleted = GetRValueKind(slot) == VALUE_UNDEFINED;
    return true;
  }
  // The locals object is on the context stack just for the store. A return added between push and
  // pop would leave it there.
  PushContextStack(locals);
  SetVariableArrayElement(slot, value, locals, a.index);
  PopContextStack();
  return true;
}

bool StoreArgument(VMExecContext* ctx, const VMVarAccess& a, RValue* value) {
  int32_t number;
  int32_t index;
  if (!DecodeArgumentVariable(a, &number, &index)) return false;
  // With three arguments passed, numbers 0 to 2 can be written; a store never adds an argument.
  if (number < 0 || number >= VM_RunningArgumentCount(ctx) || VM_RunningArguments(ctx) == nullptr) return false;
  SetVariableArrayElement(&VM_RunningArguments(ctx)[number], value, nullptr, index);
  return true;
}

// Level 0 is the running function, whose arguments lie in a plain array. Higher levels are reached
// through the locals to an object that holds the arguments by number. Both forms write the whole
// argument, with no array index.
bool StoreEnclosingArgument(VMExecContext* ctx, const VMVarAccess& a, RValue* value) {
  const int32_t argument = VM_EnclosingArgIndex(a.id);
  const int32_t levels = VM_EnclosingArgLevels(a.id);
  if (levels == 0) {
    if (argument >= VM_RunningArgumentCount(ctx) || VM_RunningArguments(ctx) == nullptr) return false;
    SetVariableArrayElement(&VM_RunningArguments(ctx)[argument], value, nullptr, VM_NO_ARRAY_INDEX);
    return true;
  }
  QVObjectBase* o1 = EnclosingArgumentStore(VM_RunningLocals(ctx), levels);
  RValue* slot = o1 != nullptr ? o1->FindOrAllocSlot(argument) : nullptr;
  if (slot == nullptr) {
    VMError(ctx, "Unable to find any instance for argument scope '%d / %d'", argument, levels);
    return true;  // reported already
  }
  PushContextStack(o1);
  SetVariableArrayElement(slot, value, o1, VM_NO_ARRAY_INDEX);
  PopContextStack();
  return true;
}

bool StoreStatic(VMExecContext* ctx, const VMVarAccess& a, RValue* value) {
  QVObjectBase* statics = VM_RunningCode(ctx) != nullptr ? Code_GetStaticStruct(VM_RunningCode(ctx)) : nullptr;
  if (statics == nullptr) return false;
  RValue* existing = statics->m_members != nullptr ? statics->m_members->Find(a.id) : nullptr;
  // A member that exists but is unset counts as missing and takes the general route below.
  if (existing != nullptr && existing->kind != VALUE_UNSET) {
    PushContextStack(statics);
    SetVariableArrayElement(existing, value, statics, a.index);
    PopContextStack();
    return true;
  }
  return Variable_SetValue(statics, a.id, a.index, value);
}

// True means stored or already reported, false leaves the message to Pop. held is the target for
// VM_TARGET_STACKTOP and the key for VM_TARGET_KEYED; container is used only for the latter.
bool StoreByTarget(VMExecContext* ctx, const VMVarAccess& a, RValue* value, RValue* held, RValue* container,
                   StoreMode mode, bool* deleted) {
  switch (a.target) {
    case VM_TARGET_SELF:
    case VM_TARGET_OTHER: {
      CInstance* who = a.target == VM_TARGET_SELF ? ctx->self : ctx->other;
      return who != nullptr && Variable_SetValue(who, a.id, a.index, value);
    }
    case VM_TARGET_GLOBAL: return Variable_Global_SetValue(a.id, a.index, value);
    case VM_TARGET_BUILTIN:
      // A declared global comes before a built-in variable of the same id, and both come before a
      // member of self.
      if (Variable_Global_IsDeclared(a.id)) return Variable_Global_SetValue(a.id, a.index, value);
      if (a.id >= g_BuiltinVariableFirstGlobal && a.id <= BUILTIN_VARIABLE_ID_LIMIT) {
        // A built-in without a setter gets its own message, so the general failure text in Pop is
        // not added.
        if (a.id < g_BuiltinVariableCount && g_BuiltinVariables[a.id].setter == nullptr) {
          QVError("unable to set built in variable %s\n",
                  g_BuiltinVariables[a.id].name != nullptr ? g_BuiltinVariables[a.id].name : "<unknown>");
          return true;  // reported already
        }
        return BuiltinVariable_Set(ctx->self, a.id, a.index, value);
      }
      return ctx->self != nullptr && Variable_SetValue(ctx->self, a.id, a.index, value);
    case VM_TARGET_LOCAL: return StoreLocal(ctx, a, value, mode, deleted);
    case VM_TARGET_LOCAL_OR_SELF:
      if (Variable_Global_IsDeclared(a.id)) return Variable_Global_SetValue(a.id, a.index, value);
      return ctx->self != nullptr && Variable_SetValue(ctx->self, a.id, a.index, value);
    case VM_TARGET_STACKTOP: return StoreStackTop(ctx, held, a, value);
    case VM_TARGET_KEYED: return StoreKeyed(ctx, container, held, a, value);
    case VM_TARGET_ENCLOSING_ARG: return StoreEnclosingArgument(ctx, a, value);
    case VM_TARGET_ARGUMENT: return StoreArgument(ctx, a, value);
    case VM_TARGET_STATIC: return StoreStatic(ctx, a, value);
    case VM_TARGET_ALL:
    case VM_TARGET_NOONE:
    case VM_TARGET_RESERVED_11:
    case VM_TARGET_RESERVED_12:
    case VM_TARGET_UNSET:
      VMError(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", a.target, VariableName(a.id));
      return true;  // reported already
    default:
      // The special negative targets are handled above. Another negative number is an error, while
      // zero and up goes to Variable_SetValueForTarget as a target number.
      if (a.target < 0) {
        VMError(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", a.target,
                VariableName(a.id));
        return true;
      }
      return Variable_SetValueForTarget(a.target, a.id, a.index, value);
  }
}

// The value of type 2 at p as a script value, and the bytes it takes.
// False for a type that cannot be stored.
bool TakeValue(int type, bool valueOnTop, uint8_t* p, RValue* value, int32_t* size, StoreMode* mode) {
  *mode = StoreMode::Value;
  *size = VM_StackSize[type];
  // Only bits are copied. For a string or script value the reference moves into *value and the
  // stack bytes stay as they were, so the caller must step past them and not release them again.
  switch (type) {
    case VMT_DOUBLE:
      memcpy(&value->val, p, 8);
      value->flags = 0;
      value->kind = VALUE_REAL;
      return true;
    case VMT_INT: {
      int32_t i;
      memcpy(&i, p, 4);
      // Each int32 fits a double exactly, so nothing is lost.
      SetRValueReal(value, i);
      return true;
    }
    case VMT_LONG: {
      int64_t l;
      memcpy(&l, p, 8);
      // The order on the stack decides the stored kind. On top, 9007199254740993 becomes the real
      // 9007199254740992; below the target it stays an exact int64.
      if (valueOnTop) {
        SetRValueReal(value, static_cast<double>(l));
      } else {
        value->v64 = l;
        value->flags = 0;
        value->kind = VALUE_INT64;
      }
      return true;
    }
    case VMT_BOOL: {
      int32_t b;
      memcpy(&b, p, 4);
      SetRValueBool(value, b != 0);
      return true;
    }
    case VMT_VAR: memcpy(static_cast<void*>(value), p, 16); return true;
    case VMT_STRING: {
      RefCountedString* s;
      memcpy(&s, p, 8);
      // Clears all eight payload bytes before the pointer is set.
      value->v64 = 0;
      value->pRefString = s;
      value->flags = 0;
      value->kind = VALUE_STRING;
      return true;
    }
    case VMT_DELETE:
      // Delete and no-value are accepted only in the form that has the value below the target.
      if (valueOnTop) return false;
      SetRValueUnset(value);
      *mode = StoreMode::Delete;
      return true;
    case VMT_NONE:
      if (valueOnTop) return false;
      SetRValueUnset(value);
      *mode = StoreMode::NoValue;
      return true;
    default: return false;
  }
}

// pop.e: the top item of type 2 goes d bytes deeper (the d bytes under it
// move up to the top); then sp moves by e bytes.
uint8_t* PopMove(uint32_t word, uint8_t* sp) {
  // With s = 16 and d = 4, a script value above an int ends up below it: the int moves to sp and
  // the value to sp + 4.
  const int32_t s = VM_StackSize[VM_Type2(word)];
  const int32_t d = VM_PopEDistance(word);
  const int32_t e = VM_PopEAdjust(word);
  // With either size zero nothing moves and only sp is adjusted.
  if (s > 0 && d > 0) {
    uint8_t saved[16];
    memcpy(saved, sp, static_cast<size_t>(s));
    // The ranges overlap when d is larger than s, hence memmove. The top item has to be saved
    // first because this overwrites it.
    memmove(sp, sp + s, static_cast<size_t>(d));
    memcpy(sp + d, saved, static_cast<size_t>(s));
  }
  return sp + e;
}

}  // namespace

// Type 1 picks the form: VMT_SHORT rearranges the stack, VMT_INT has the value above the target
// operands, VMT_VAR has it below them. The operands are taken off in that order, StoreByTarget
// does the write, and what was taken is freed before an error is raised.
uint8_t* Pop(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  const int type1 = VM_Type1(word);
  if (type1 == VMT_SHORT) return PopMove(word, sp);
  if (type1 != VMT_INT && type1 != VMT_VAR) {
    VMError(ctx, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  const bool valueOnTop = type1 == VMT_INT;
  const int type2 = VM_Type2(word);

  RValue value;
  int32_t valueSize = 0;
  StoreMode mode = StoreMode::Value;
  // Where the target operands begin: at sp, or just past a value that lies on top.
  uint8_t* refAt = sp;
  if (valueOnTop) {
    if (!TakeValue(type2, true, sp, &value, &valueSize, &mode)) {
      VMError(ctx, "Pop :: Execution Engine");
      return sp;
    }
    refAt = sp + valueSize;
  }
  VMVarAccess a =
      VM_HasOperand(word) ? VM_DecodeVarRef(word, *operand, refAt, false) : VM_DecodeAbsentVarRef(word, refAt);
  uint8_t* next = a.sp;
  RValue held;
  RValue container;
  SetRValueUnset(&held);
  SetRValueUnset(&container);
  if (a.target == VM_TARGET_STACKTOP) {
    // The target moves into held and its slot becomes undefined, so one owner is left and the
    // FreeRValue below is the only release.
    held = LoadValue(next);
    StoreValue(next, VALUE_UNDEFINED, 0);
    next += 16;
  } else if (a.target == VM_TARGET_KEYED) {
    // The container is on top with the key 16 bytes deeper; both are moved out in the same way.
    container = LoadValue(next);
    held = LoadValue(next + 16);
    StoreValue(next, VALUE_UNDEFINED, 0);
    StoreValue(next + 16, VALUE_UNDEFINED, 0);
    next += 32;
  }
  // This value lies under the operands, so its address is known only now that they have been
  // stepped over.
  if (!valueOnTop) {
    if (!TakeValue(type2, false, next, &value, &valueSize, &mode)) {
      FreeRValue(&held);
      FreeRValue(&container);
      VMError(ctx, "Pop :: Execution Engine");
      return next;
    }
    next += valueSize;
  }
  if (a.write) value.flags &= ~ERV_Configurable;

  // Cleared first, so that an index error left by an earlier store is not blamed on this one.
  ArrayIndexError.flag = 0;
  bool deleted = false;
  bool ok;
  // Deleting through an unset target or container raises a reference error. ok is set so that no
  // store failure is reported on top of it.
  if (mode == StoreMode::Delete && (a.target == VM_TARGET_STACKTOP || a.target == VM_TARGET_KEYED) &&
      GetRValueKind(a.target == VM_TARGET_KEYED ? &container : &held) == VALUE_UNSET) {
    ThrowReferenceError("Cannot find variable to delete");
    ok = true;
  } else {
    ok = StoreByTarget(ctx, a, &value, &held, &container, mode, &deleted);
  }
  FreeRValue(&held);
  FreeRValue(&container);

  // Tested before ok, because array stores return true even when the index was refused.
  if (ArrayIndexError.flag) {
    VMError(ctx, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", ArrayIndexError.index,
            ArrayIndexError.length, a.target, VariableName(a.id), a.id, a.index);
  } else if (!ok && ManagedObjectGuard > 0) {
    VMError(ctx, "Pop :: Execution Error - Variable set failed %s. %s", VariableName(a.id), ManagedObjectGuardMessage);
  } else if (!ok) {
    VMError(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", VariableName(a.id));
  }
  if (mode == StoreMode::Value) FreeRValue(&value);
  // Deleting a local leaves a result: a 16-byte script bool is pushed where the operands were.
  if (mode == StoreMode::Delete && a.target == VM_TARGET_LOCAL) {
    next -= 16;
    RValue flag;
    SetRValueBool(&flag, deleted);
    StoreValue(next, flag);
  }
  return next;
}

// A shortcut that writes an existing member of self in place. False means nothing was changed, so
// the caller can still do the full store.
bool vmfast::StoreSelf(QVObjectBase* self, uint32_t ref, const uint8_t* valueSlot, VMLocalSlotCache& cache) {
  if (self == nullptr) return false;
  if (RollbackActive != 0 && self->m_kind == OBJECT_KIND_INSTANCE) [[unlikely]]
    return false;
  uint32_t kind;
  // Stack slots may be only 4-byte aligned, so the fields are copied out and not read through an
  // RValue pointer.
  memcpy(&kind, valueSlot + offsetof(RValue, kind), 4);
  if (!IsPlainKind(kind & KIND_MASK)) return false;
  RValue* existing = vmfast::FindLocal(self, VM_VarId(ref), cache);
  // Old and new value must both be plain: the bits are overwritten below with no release of the
  // old payload.
  if (existing == nullptr || !IsPlainKind(GetRValueKind(existing))) return false;
  ArrayIndexError.flag = 0;
  uint32_t flags;
  memcpy(&existing->v64, valueSlot, 8);
  memcpy(&flags, valueSlot + offsetof(RValue, flags), 4);
  // The uncopied mark stays behind with the stack value, and the configurable bit is dropped when
  // the reference has its write bit set.
  existing->flags = flags & ~(ERV_Uncopied | (VM_VarWrite(ref) ? ERV_Configurable : 0u));
  existing->kind = kind;
  return true;
}

// Stack from the top: an optional 4-byte index, an optional 4-byte target, then the 16-byte value.
uint8_t* DoPopLocalFast(uint32_t, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  const uint32_t ref = *operand;
  const int32_t id = VM_VarId(ref);
  int32_t index = VM_NO_ARRAY_INDEX;
  if (VM_VarIndexOnStack(ref)) {
    memcpy(&index, sp, 4);
    sp += 4;
  }
  // The target is skipped unread, as this handler writes only to locals.
  if (VM_VarTargetOnStack(ref)) sp += 4;
  RValue value = LoadValue(sp);
  QVObjectBase* locals = VM_RunningLocals(ctx);
  VMLocalSlotCache uncached{0, nullptr};
  // Tried only for a whole variable; an indexed store needs the array handling below.
  if (index == VM_NO_ARRAY_INDEX && vmfast::StorePlainLocal(vmfast::LocalMembers(&locals), id, sp, uncached))
    return sp + 16;
  // Without a locals object that has slots the value is dropped without an error.
  if (locals != nullptr && locals->m_slotCapacity != 0) {
    PushContextStack(locals);
    ArrayIndexError.flag = 0;
    RValue* slot = locals->FindOrAllocSlot(id);
    if (slot != nullptr) SetVariableArrayElement(slot, &value, locals, index);
    PopContextStack();
    if (ArrayIndexError.flag) {
      VMError(ctx, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
              ArrayIndexError.index, ArrayIndexError.length, VM_TARGET_LOCAL, VariableName(id), id, index);
    }
  }
  // Released after the store has read it. Writing it back makes the popped slot match the released
  // value instead of keeping the old reference.
  Release(&value);
  StoreValue(sp, value);
  return sp + 16;
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  // This function is registered for the break slot as well, so the opcode has to be checked before
  // the word is read as a popz.
  if (VM_Opcode(word) == VMOP_BREAK) return DoBreak(word, sp, operand, ctx);
  switch (VM_Type1(word)) {
    case VMT_DOUBLE:
    case VMT_LONG: return sp + 8;
    case VMT_STRING: {
      RefCountedString* text;
      memcpy(&text, sp, 8);
      // Strings and script values can own a reference that must be given up; the other types are
      // simply stepped over.
      ReleaseRefStringSafe(text);
      return sp + 8;
    }
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL: return sp + 4;
    case VMT_VAR: {
      RValue v = LoadValue(sp);
      // Discarding an unset variable is still an error. If the call returns, the slot is popped as
      // usual.
      if (v.kind == VALUE_UNSET) ThrowReferenceError("DoPopNull : Could not find variable");
      Release(&v);
      StoreValue(sp, v);
      return sp + 16;
    }
    // Other types leave sp where it is.
    default: return sp;
  }
}

void VM_RegisterPopHandlers() {
  VM_SetHandler(VMH_POP, Pop);
  VM_SetHandler(VMH_POPZ, DoPopNull);
  // Break words reach DoBreak through DoPopNull, so the opcode is served whether this registration
  // or the one in VM_RegisterExtHandlers comes last.
  VM_SetHandler(VMH_BREAK, DoPopNull);
  VM_SetSpecialHandler(VM_SPECIAL_POP_LOCAL_FAST, DoPopLocalFast);
}
