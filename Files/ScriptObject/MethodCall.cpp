// Calling function objects from native code; method objects.
#include "Files/Code/Code_Profile.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/Code/RValue.h"

#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/KRL_Builtins.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Platform/MemoryManager.h"

// Runs function objects from native code and builds the objects such calls need. Plain, bound and
// accessor calls end in CallEntries, which picks the script, builtin or native entry; for a
// script, RunScript prepares locals, filled-up arguments and an arguments object before the
// interpreter starts. BindMethod makes function objects for those calls to consume, and for an
// unbound function id it shares one object through UnboundMethodCache, whose entries stay paired
// with collector roots until UnboundMethodCache_Clear. The declared length, cached inside the
// function object, decides how many missing arguments are filled in.
CHashMap<int32_t, int64_t> UnboundMethodCache;

uint32_t g_LocalVariableSlotCount = 0;

namespace {

using BuiltinEntry = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
using NativeEntry = void (*)(QVObjectBase* self, QVObjectBase* other, RValue* result, int32_t argc, RValue** args);

// Never pops below depth 0, whatever the callee did to the stack.
void PopContextTo(int32_t depth) {
  while (g_ContextStack.count > depth && g_ContextStack.count > 0) PopContextStack();
}

}  // namespace

MemberIdCache g_DeclaredLengthId;

// The full walk; it keeps what it found when no slot on the way is present
// but unset (a write could set such a slot unseen). It watches the objects
// it walks and the member maps it reads.
[[gnu::noinline]] int32_t DeclaredLengthWalk(FunctionObject* fn, int32_t id) {
  DeclaredLengthCache& c = fn->m_lengthCache;
  // The old stamp goes first, so a walk that ends up not being kept leaves no earlier answer
  // looking current to DeclaredLength.
  c.changes = 0;
  bool keep = true;
  // Bounds the walk if the prototype chain loops. When the guard runs out, o is still set and
  // found is null, so the answer is -1 but is not cached.
  int32_t guard = 10000;
  QVObjectBase* o = fn;
  RValue* found = nullptr;
  for (; o != nullptr && guard-- > 0; o = o->m_prototype) {
    // Marked even when the object has no member map yet: a "length" added to it later would come
    // before whatever is found further along the chain.
    o->m_flags |= OBJFLAG_CHAIN_WATCHED;
    if (o->m_members == nullptr) continue;
    o->m_members->watched = true;
    RValue* v = o->m_members->Find(id);
    if (v == nullptr) continue;
    // An unset slot counts as absent, so the search goes on to the prototype, but the result may
    // then serve for this one call only.
    if (v->kind == VALUE_UNSET) {
      keep = false;
      continue;
    }
    found = v;
    break;
  }
  // Two outcomes can be cached: a slot that was found, or a chain walked to its end without one.
  // The second stores a null slot, which DeclaredLength answers with -1 without walking again.
  if (keep && (found != nullptr || o == nullptr)) {
    c.slot = found;
    c.names = g_NameMapGeneration;
    c.changes = hashmap_detail::g_WatchedMapChanges;
  }
  return found != nullptr ? DeclaredLengthNumber(found) : -1;
}

namespace {

uint32_t CodeFlags(const CCode* code) {
  // A flag counts when either field of the record carries it. BindMethod merges the same two
  // fields when it looks for the constructor flag.
  return static_cast<uint32_t>(code->codeFlags) | static_cast<uint32_t>(code->argumentFlags);
}

// A "Locals" activation linked to the function's scope struct; null when the
// game has no locals slots (then there is nothing to link the scope into).
QVObjectBase* MakeLocals(FunctionObject* fn) {
  QVObjectBase* locals = AllocLocalsObject(static_cast<int32_t>(g_LocalVariableSlotCount));
  if (locals != nullptr && GetRValueKind(&fn->m_scope) == VALUE_OBJECT) locals->m_prototype = fn->m_scope.pObj;
  return locals;
}

int RunScript(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* fn, int32_t argc, RValue* args,
              bool accessor) {
  CCode* code = fn->m_script->code;
  // A script without code is a call that does nothing: result stays untouched and the status is 0.
  if (code == nullptr) return g_ExceptionPending ? 2 : 0;
  const uint32_t flags = CodeFlags(code);
  QVObjectBase* locals = MakeLocals(fn);
  if (argc < 0) argc = 0;
  RValue* filled = nullptr;
  if (!accessor) {
    const int32_t declared = DeclaredLength(fn);
    // With argc 1 and a declared length of 3, filled holds args[0], undefined, undefined, and argc
    // becomes 3. A declared length of -1 never exceeds argc, which is at least 0 here, so nothing
    // is filled in then.
    if (declared > argc) {
      filled = static_cast<RValue*>(
          MemoryManager::CheckedAlloc(sizeof(RValue) * static_cast<uint64_t>(declared), __FILE__, __LINE__, false));
      // When the allocation fails the call still goes ahead, with the arguments and the count as
      // they were given.
      if (filled != nullptr) {
        // Raw copies: the caller still owns the given values.
        if (argc > 0) std::memcpy(static_cast<void*>(filled), args, sizeof(RValue) * static_cast<size_t>(argc));
        for (int32_t i = argc; i < declared; ++i) SetRValueUndefined(&filled[i]);
        args = filled;
        argc = declared;
      }
    }
  }
  RValue arguments;
  SetRValueUndefined(&arguments);
  // Accessors get no arguments object even when their code carries the flag, which is why the flag
  // does not count for them when the locals are kept or released below.
  const bool wantsArguments = !accessor && (flags & CODE_FLAG_ARGUMENTS_OBJECT) != 0;
  if (wantsArguments) JS_CreateArgumentsObject(&arguments, fn, argc, args);
  {
    // The inner block ends the lifetime of the profiler section right after the run, so the
    // clean-up below falls outside it.
    ProfilerScope section(PROFILE_CODE, static_cast<uint32_t>(code->index));
    VM_Execute(code, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), result, locals, argc,
               args, GetRValueKind(&arguments) == VALUE_OBJECT ? static_cast<void*>(arguments.pObj) : nullptr);
  }
  if (filled != nullptr) MemoryManager::Free(filled);
  // A run that was given an arguments object keeps its locals as well; otherwise only the keep
  // flag spares them from release.
  const bool keep = accessor ? (flags & CODE_FLAG_KEEP_LOCALS) != 0
                             : (flags & (CODE_FLAG_ARGUMENTS_OBJECT | CODE_FLAG_KEEP_LOCALS)) != 0;
  if (!keep) VM_ReleaseLocals(locals);
  return g_ExceptionPending ? 2 : 0;
}

int CallEntries(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* fn, int32_t argc, RValue* args,
                bool accessor) {
  // While a thrown exception is on its way to its catch, the native code it
  // passes only winds up: no further function starts (a walk, a layout or a
  // conversion that calls back once per item would run script after the
  // throw, and an error it raised would take the exception's place).
  if (g_ExceptionPending) return 2;
  if (fn == nullptr) return 0;
  // The script entry wins over the builtin, and the builtin over the native method. A function
  // with none of the three falls through and returns 0 with result untouched.
  if (fn->m_script != nullptr) return RunScript(self, other, result, fn, argc, args, accessor);
  if (argc < 0) argc = 0;
  // The depth is taken before the push, so PopContextTo removes this function's own entry together
  // with whatever the callee left above it.
  const int32_t depth = g_ContextStack.count;
  if (fn->m_builtin != nullptr) {
    PushContextStack(self);
    Function_CallWithAtLeast(reinterpret_cast<BuiltinEntry>(fn->m_builtin), fn->m_builtinLeast, result,
                             reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), argc, args);
    PopContextTo(depth);
  } else if (fn->m_nativeMethod != nullptr) {
    PushContextStack(self);
    // Native methods take an array of pointers, one for each argument. Up to 8 fit on the stack; a
    // call with 9 or more takes the array from the heap and frees it after the call.
    RValue* small[8];
    RValue** pointers = small;
    if (argc > 8) {
      pointers = static_cast<RValue**>(
          MemoryManager::CheckedAlloc(sizeof(RValue*) * static_cast<uint64_t>(argc), __FILE__, __LINE__, false));
    }
    if (pointers != nullptr) {
      // The pointers lead to the caller's own values, not to copies, so what the method writes
      // through them shows in args.
      for (int32_t i = 0; i < argc; ++i) pointers[i] = &args[i];
      reinterpret_cast<NativeEntry>(fn->m_nativeMethod)(self, other, result, argc, pointers);
      if (pointers != small) MemoryManager::Free(pointers);
    }
    PopContextTo(depth);
  }
  return g_ExceptionPending ? 2 : 0;
}

}  // namespace

int CallMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* function, int32_t argc,
               RValue* args) {
  return CallEntries(self, other, result, function, argc, args, false);
}

int CallAccessorMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* function, int32_t argc,
                       RValue* args) {
  return CallEntries(self, other, result, function, argc, args, true);
}

int CallBoundMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, const RValue* method, int32_t argc,
                    RValue* args) {
  // Tested before anything is called, so on status 1 result is untouched and the caller can still
  // handle the value in another way.
  if (method == nullptr || GetRValueKind(method) != VALUE_OBJECT || method->pObj == nullptr ||
      method->pObj->m_kind != OBJECT_KIND_FUNCTION)
    return 1;
  auto* fn = static_cast<FunctionObject*>(method->pObj);
  // The binding replaces self, and the caller's self moves to other. A method bound to A and
  // called from B runs with self A and other B; the other that was passed in is dropped.
  if (GetRValueKind(&fn->m_boundSelf) == VALUE_OBJECT && fn->m_boundSelf.pObj != nullptr)
    return CallMethod(fn->m_boundSelf.pObj, self, result, fn, argc, args);
  return CallMethod(self, other, result, fn, argc, args);
}

void JS_CreateArgumentsObject(RValue* result, FunctionObject* function, int32_t argc, RValue* args) {
  JS_NewStruct(result);
  if (GetRValueKind(result) != VALUE_OBJECT || result->pObj == nullptr) return;
  QVObjectBase* obj = result->pObj;
  if (argc < 0) argc = 0;
  PushContextStack(obj);
  // Must come before the members are added: AddIntById and AddObjectById refuse an object without
  // this flag and would leave it without its length and store.
  obj->m_flags |= OBJFLAG_EXTENSIBLE;
  obj->m_class = "Arguments";
  obj->m_getOwnProperty = &JS_ArgumentsGetOwnProperty;
  QVObjectBase::AddIntById(obj, ResolveMemberId("length"), argc, ERV_BuiltinMember);
  int32_t declared = function != nullptr ? DeclaredLength(function) : -1;
  // Room for the larger of the two counts and for at least one slot. With argc 1 and a declared
  // length of 3 the store is allocated for 3, but only slot 0 is written below.
  const int32_t size = declared > argc ? declared : argc;
  QVObjectBase* store =
      QVObjectBase::Alloc(static_cast<uint32_t>(size > 0 ? size : 1), VALUE_UNDEFINED, OBJECT_KIND_STRUCT);
  if (store != nullptr) {
    // The values live in a separate store kept under member id 1, so their indices 0 to argc - 1
    // cannot collide with member ids of the arguments object itself.
    QVObjectBase::AddObjectById(obj, 1, store, 0);
    for (int32_t i = argc; i-- > 0;) {
      RValue* slot = store->FindOrAllocSlot(i);
      if (slot == nullptr) continue;
      // The values now go into store, so store has to be the current container while AssignRValue
      // runs; obj becomes it again after the pop.
      PushContextStack(store);
      FreeRValue(slot);
      SetRValueUndefined(slot);
      AssignRValue(slot, &args[i]);
      PopContextStack();
      // Set after the assignment, so the slot ends with these flags whatever the assignment left
      // there.
      slot->flags = ERV_Default;
    }
  }
  if (function != nullptr) {
    RValue callee;
    callee.v64 = 0;
    callee.pObj = function;
    callee.flags = ERV_BuiltinMember;
    callee.kind = VALUE_OBJECT;
    if (obj->m_defineOwnProperty != nullptr) obj->m_defineOwnProperty(obj, "callee", &callee, false);
  }
  PopContextStack();
}

void JS_InitFunctionObject(FunctionObject* function) {
  if (function == nullptr) return;
  QVObjectBase* proto = GetMethodPrototype();
  SetPrototype(function, proto);
  if (proto != nullptr) GC_WriteBarrier(function, proto);
  // BindMethod relies on this: the "length" it adds afterwards would be refused on an object that
  // is not extensible.
  function->m_flags |= OBJFLAG_EXTENSIBLE;
  function->m_class = "Function";
  JS_SetPropertyHooks(function);
}

QVObjectBase* AllocMethodObject() {
  QVObjectBase* proto = GetStructPrototype();
  QVObjectBase* obj = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (obj == nullptr) return nullptr;
  SetPrototype(obj, proto);
  if (proto != nullptr) GC_WriteBarrier(obj, proto);
  obj->m_class = "[[Method]]";
  obj->m_flags |= OBJFLAG_EXTENSIBLE;
  obj->m_getOwnProperty = &JS_GetOwnProperty;
  // Rooted at birth, so it stays alive even while no script object refers to it.
  // Code_GetStaticStruct keeps the result as a bare pointer in the code record.
  GC_AddRoot(obj);
  return obj;
}

QVObjectBase* AllocLocalsObject(int32_t count) {
  if (count <= 0) return nullptr;
  QVObjectBase* locals = QVObjectBase::Alloc(static_cast<uint32_t>(count), DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (locals == nullptr) return nullptr;
  locals->m_class = "Locals";
  // Without a prototype a lookup ends at the locals themselves; MakeLocals links the scope struct
  // in afterwards when the function has one.
  SetPrototype(locals, nullptr);
  return locals;
}

QVObjectBase* Code_GetStaticStruct(CCode* code) {
  if (code == nullptr) return nullptr;
  // A failed allocation leaves the field null, so the next request tries again.
  if (code->staticStruct == nullptr) code->staticStruct = AllocMethodObject();
  return code->staticStruct;
}

void FunctionToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  const char* name = nullptr;
  auto* obj = reinterpret_cast<QVObjectBase*>(self);
  if (obj != nullptr && obj->m_kind == OBJECT_KIND_FUNCTION) {
    auto* fn = static_cast<FunctionObject*>(obj);
    // A name comes from a script alone. Builtin and native functions, and a self that is no
    // function, give plain "function".
    if (fn->m_script != nullptr) name = fn->m_script->name;
  }
  if (name != nullptr && std::strncmp(name, kScriptNamePrefix, kScriptNamePrefixLength) == 0)
    name += kScriptNamePrefixLength;
  // Tested after the prefix is skipped, so a name made of nothing but the prefix also gives plain
  // "function".
  if (name == nullptr || *name == '\0') {
    SetRValueString(result, "function");
    return;
  }
  StringBuilder text;
  text.Append("function ");
  text.Append(name);
  SetRValueString(result, text.Text());
}

bool AssetRefByName(const char* name, RValue* out) {
  // The failure value is written first, so out is a valid number on every return.
  out->val = -1.0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  int32_t typeCode = 0;
  const int32_t index = name != nullptr ? Audio_Find(name, &typeCode) : -1;
  if (index < 0) return false;
  const uint64_t type = static_cast<uint64_t>(AssetRefKind(typeCode));
  // The type fills the upper 32 bits and the index the lower 32. Type 2 with index 5 gives
  // 0x0000000200000005.
  out->v64 = static_cast<int64_t>((type << 32) | static_cast<uint32_t>(index));
  out->kind = VALUE_REF;
  return true;
}

namespace {

constexpr int32_t kNoSelf = -16;

// Booleans count as numbers here. References do not, so the callers test for VALUE_REF themselves
// where an id may come in either form.
bool IsNumberLike(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The object a self argument names: a struct's object, or the first
// instance a target number names (self, other, all, global, an instance id
// or an object index; reported when none). ok is false when the argument
// names nothing usable.
QVObjectBase* BoundObject(RValue* args, int index, CInstance* self, CInstance* other, bool* ok) {
  *ok = true;
  const uint32_t kind = GetRValueKind(&args[index]);
  // Null with ok still true means a method bound to nothing; only ok false makes BindMethod give
  // up.
  if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return nullptr;
  if (kind == VALUE_OBJECT) return args[index].pObj;
  if (IsNumberLike(kind) || kind == VALUE_REF) {
    const int32_t id = QVGI32(args, index);
    // -16 asks for a method bound to nothing.
    if (id == kNoSelf) return nullptr;
    CInstance* instance = KRL_FirstInstanceTakingPart(id, self, other);
    if (instance == nullptr) {
      QVError("Unable to find instance for id %d", id);
      *ok = false;
    }
    return reinterpret_cast<QVObjectBase*>(instance);
  }
  *ok = false;
  return nullptr;
}

// A hit of the unbound-method cache becomes the result.
bool CachedMethod(int32_t id, RValue* result) {
  // Made on first use. BindMethod inserts only after a lookup here has missed, so the map exists
  // by then.
  if (UnboundMethodCache.slots == nullptr) UnboundMethodCache.Init();
  auto* slot = UnboundMethodCache.Find(id);
  if (slot == nullptr) return false;
  result->pObj = reinterpret_cast<QVObjectBase*>(slot->value);
  result->flags = 0;
  result->kind = VALUE_OBJECT;
  return true;
}

}  // namespace

void UnboundMethodCache_Clear() {
  // The roots go first, while the map still lists which objects hold them.
  UnboundMethodCache.ForEach([](int32_t, int64_t object) { GC_RemoveRoot(reinterpret_cast<QVObjectBase*>(object)); });
  UnboundMethodCache.Clear(false, true);
}

void BindMethod(RValue* result, CInstance* self, CInstance* other, RValue* args) {
  // Written before any check, so each early return on a bad argument leaves undefined as the
  // answer.
  SetRValueUndefined(result);
  bool ok = true;
  QVObjectBase* bound = BoundObject(args, 0, self, other, &ok);
  if (!ok) {
    const uint32_t kind = GetRValueKind(&args[0]);
    // A number or reference that named no instance was already reported in BoundObject, so only
    // the other kinds are reported here.
    if (!IsNumberLike(kind) && kind != VALUE_REF)
      QVError("method: the first argument must be an instance, a struct or undefined");
    return;
  }
  RValue* source = &args[1];
  FunctionObject* from = nullptr;
  CScript* script = nullptr;
  TRoutine builtin = nullptr;
  int32_t builtinLeast = 0;
  int32_t builtinId = -1;
  int32_t cacheId = -1;
  if (GetRValueKind(source) == VALUE_OBJECT && source->pObj != nullptr &&
      source->pObj->m_kind == OBJECT_KIND_FUNCTION) {
    from = static_cast<FunctionObject*>(source->pObj);
  } else if (IsNumberLike(GetRValueKind(source)) || GetRValueKind(source) == VALUE_REF) {
    const int32_t id = QVGI32(args, 1);
    // Only an unbound method of a function id is shared. A bound one depends on its target, and
    // one made from a method object is built anew; both leave cacheId at -1.
    if (bound == nullptr) {
      if (CachedMethod(id, result)) return;
      cacheId = id;
    }
    // Ids from the base upwards are scripts, counted from the base: base + 4 is script 4. Lower
    // ids index the builtin table directly.
    if (id >= FUNCTION_ID_SCRIPT_BASE) script = Script_Get(id - FUNCTION_ID_SCRIPT_BASE);
    else if (id >= 0 && id < g_BuiltinCount) {
      builtin = g_BuiltinTable[id].handler;
      builtinId = id;
      builtinLeast = Function_LeastArguments(id);
    }
    if (script == nullptr && builtin == nullptr) {
      QVError("method: %d is not a function", id);
      return;
    }
  } else {
    QVError("method: the second argument must be a function");
    return;
  }
  CreateRValueFunctionObject(result);
  if (GetRValueKind(result) != VALUE_OBJECT) return;
  auto* function = static_cast<FunctionObject*>(result->pObj);
  JS_InitFunctionObject(function);
  function->m_hasInstance = reinterpret_cast<void*>(static_cast<HasInstanceFn>(JS_HasInstance));
  // Makes the new function the container for the scope value assigned below; the matching pop
  // follows the binding, and no path in between returns early.
  PushContextStack(function);
  if (from != nullptr) {
    // The binding of the source is not carried over: args[0] alone decides it, so passing
    // undefined with a bound method gives an unbound one.
    function->m_script = from->m_script;
    function->m_builtin = from->m_builtin;
    function->m_builtinLeast = from->m_builtinLeast;
    function->m_nativeMethod = from->m_nativeMethod;
    function->m_construct = from->m_construct;
    function->m_instancePrototype = from->m_instancePrototype;
    if (from->m_instancePrototype != nullptr) GC_WriteBarrier(function, from->m_instancePrototype);
    AssignRValue(&function->m_scope, &from->m_scope);
    function->m_flags |= from->m_flags & OBJFLAG_CONSTRUCTOR;
    // Looks at the source's own members only. Without an own "length" nothing is added, and
    // DeclaredLength then searches the new function's prototypes.
    if (RValue* length = QVObjectBase::FindMember(from, "length"))
      QVObjectBase::AddRValue(function, "length", length, 0);
    if (from->m_members != nullptr) {
      if (RValue* prototype = from->m_members->Find(0)) QVObjectBase::AddRValueById(function, 0, prototype);
    }
  } else if (script != nullptr) {
    function->m_script = script;
    if (CCode* code = script->code) {
      const uint32_t flags = static_cast<uint32_t>(code->codeFlags) | static_cast<uint32_t>(code->argumentFlags);
      if ((flags & CODE_FLAG_CONSTRUCTOR) != 0) function->m_flags |= OBJFLAG_CONSTRUCTOR;
      RValue length;
      // This is what RunScript later fills up to: a script declared with 2 arguments gets "length"
      // 2, and a call with one argument receives undefined as its second.
      length.val = static_cast<double>(code->argumentCount);
      length.flags = 0;
      length.kind = VALUE_REAL;
      QVObjectBase::AddRValue(function, "length", &length, 0);
    }
  } else {
    // Reached only with a builtin found, since having neither script nor builtin was rejected
    // above; builtinId is therefore a valid table index.
    function->m_builtin = reinterpret_cast<void*>(builtin);
    function->m_builtinLeast = builtinLeast;
    // A builtin's length is the count it was registered with.
    RValue length;
    SetRValueReal(&length, g_BuiltinTable[builtinId].argc);
    QVObjectBase::AddRValue(function, "length", &length, 0);
  }
  if (bound != nullptr) {
    function->m_boundSelf.pObj = bound;
    function->m_boundSelf.flags = 0;
    function->m_boundSelf.kind = VALUE_OBJECT;
    GC_WriteBarrier(function, bound);
  }
  PopContextStack();
  // The root is added only when Insert answers true, which keeps entries and roots paired for
  // UnboundMethodCache_Clear.
  if (cacheId != -1 && UnboundMethodCache.Insert(cacheId, reinterpret_cast<int64_t>(function))) GC_AddRoot(function);
}
