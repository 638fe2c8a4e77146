/*
 * Lets scripts ask about functions and call them by value, whether the value is a script
 * reference, a number or a method. FunctionIdArg reduces the first argument to one id, and the
 * size of that id decides the route: ids below FUNCTION_ID_SCRIPT_BASE index the builtin table and
 * are called through their handler, others go to CallScript. Both execute builtins hold a
 * ConstructorPermissionScope during the call, so the global counter is back to its old value
 * however the call ends.
 */
#include <cstdint>
#include <iterator>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_State.h"
#include "Files/Function/Function_Method.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/KRL_Convert.h"

namespace {

// The null test must come before m_kind is read, since a value can be of object kind without an
// object.
bool IsMethod(const RValue* v) {
  return GetRValueKind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_FUNCTION;
}

// A method is replaced by the id of its function; what it is bound to is not used by the callers
// here.
int32_t FunctionIdArg(RValue* args) {
  if (IsMethod(&args[0])) return GetMethodFunctionId(static_cast<FunctionObject*>(args[0].pObj));
  return QVGRef(args, 0, RefKind::Script);
}

// The index of a script id for the execute builtins; -1 when it names none.
int32_t ScriptIndexOf(int32_t id) {
  // In 64 bits: an id near the bottom of the 32-bit range names no script.
  const int64_t base = FUNCTION_ID_SCRIPT_BASE;
  // Two id ranges lead to the same indices: base + 5 and 2 * base + 5 both give 5.
  const int64_t index = id - base < base ? id - base : id - 2 * base;
  // The narrowing below would otherwise wrap such an index round to a large positive one and might
  // name a real script.
  if (index < INT32_MIN) return -1;
  return Script_Get(static_cast<int32_t>(index)) != nullptr ? static_cast<int32_t>(index) : -1;
}

// The g_BuiltinCount test keeps the id a valid index into g_BuiltinTable, so callers may use it
// directly.
bool IsBuiltinId(int32_t id) { return id >= 0 && id < FUNCTION_ID_SCRIPT_BASE && id < g_BuiltinCount; }

// Lets the callee be a constructor called directly, and puts the counter
// back on every way out, an exception included.
struct ConstructorPermissionScope {
  // Saved by the member initialiser, which runs before the constructor body sets the counter to 1.
  // Restoring the saved value, not 0, keeps nested calls correct.
  int32_t saved = g_ConstructorPermission;
  ConstructorPermissionScope() { g_ConstructorPermission = 1; }
  ~ConstructorPermissionScope() { g_ConstructorPermission = saved; }
};

// Runs a script by id, or raises an error when the id names none.
void CallScript(int32_t id, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (ScriptIndexOf(id) < 0) {
    QVError("Trying to execute non-existing script.");
    return;
  }
  // The script writes into a local, so the caller's result stays intact until the call has come
  // back. If an exception leaves Script_Perform, Release frees whatever the local holds.
  RValue local;
  SetRValueUndefined(&local);
  struct Release {
    RValue* value;
    ~Release() { FreeRValue(value); }
  } release{&local};
  Script_Perform(id, self, other, argc, &local, args);
  FreeRValue(result);
  *result = local;
  // The value now belongs to result; without this reset Release would free it a second time.
  SetRValueUndefined(&local);
}

void F_ScriptExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Script_Exists(Resource_ExistsIndex(args, 0, RefKind::Script)) ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  switch (JS_CallableKind(&args[0])) {
    case CallableKind::Unhandled:
    case CallableKind::Unknown:
      QVError("unhandled type for JS_IsCallable %d", static_cast<int32_t>(GetRValueKind(&args[0])));
      break;
    case CallableKind::Method: {
      const int32_t id = GetMethodFunctionId(static_cast<FunctionObject*>(args[0].pObj));
      // A method whose id is neither a script's nor a known builtin's leaves the result unset.
      if (id >= FUNCTION_ID_SCRIPT_BASE) SetRValueString(result, Script_GetName(id));
      else if (IsBuiltinId(id)) SetRValueString(result, g_BuiltinTable[id].name);
      return;
    }
    case CallableKind::NotCallable: break;
  }
  // Values that are not methods are read as an id. A negative one gives "<undefined>", one between
  // the builtin count and the script base gives "<unknown>".
  const int32_t id = QVGRef(args, 0, RefKind::Script);
  if (id < 0) SetRValueString(result, "<undefined>");
  else if (id >= FUNCTION_ID_SCRIPT_BASE) SetRValueString(result, Script_GetName(id));
  else SetRValueString(result, id < g_BuiltinCount ? g_BuiltinTable[id].name : "<unknown>");
}

void F_ScriptExecute(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (!ArgsAtLeast(argc, 1, "script_execute")) return;
  const int32_t id = FunctionIdArg(args);
  ConstructorPermissionScope permission;
  const int32_t count = argc > 1 ? argc - 1 : 0;
  if (IsBuiltinId(id)) {
    // The current builtin is switched to the callee for the length of the call and put back by
    // Restore, also when the handler throws.
    BuiltinFunction* previous = g_pCurrentBuiltin;
    struct Restore {
      BuiltinFunction* previous;
      ~Restore() { g_pCurrentBuiltin = previous; }
    } restore{previous};
    g_pCurrentBuiltin = &g_BuiltinTable[id];
    if (g_BuiltinTable[id].handler != nullptr)
      Function_CallWithAtLeast(g_BuiltinTable[id].handler, Function_LeastArguments(id), result, self, other, count,
                               args + 1);
    return;
  }
  CallScript(id, result, self, other, count, args + 1);
}

void F_ScriptExecuteExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (!ArgsAtLeast(argc, 1, "script_execute_ext")) return;
  const RValue* source = nullptr;
  int32_t n = 0;
  // With fewer than two arguments there is no array and n stays 0, so the function is called
  // without arguments.
  const bool isArray = argc >= 2 && GetRValueKind(&args[1]) == VALUE_ARRAY && args[1].pArray != nullptr;
  if (isArray) {
    source = args[1].pArray->items;
    n = args[1].pArray->length;
  }
  if (argc >= 3) {
    const int32_t offset = QVGI32(args, 2);
    // An offset equal to the length is allowed and passes no arguments. For five items, offset 2
    // leaves n = 3; a count of 10 then keeps 3, and a count of -1 gives 0.
    if (offset < 0 || offset > n) {
      QVError("array base offset %d is out of range 0..%d", offset, n);
      return;
    }
    if (source != nullptr) source += offset;
    n -= offset;
  }
  if (argc >= 4) {
    const int32_t count = QVGI32(args, 3);
    if (count < n) n = count < 0 ? 0 : count;
  }
  // Tested after the offset, so a non-array with offset 1 is reported as out of range 0..0
  // instead.
  if (argc >= 2 && !isArray) {
    QVError("script_execute_ext : argument 2 is not an array");
    return;
  }
  ConstructorPermissionScope permission;
  const int32_t id = FunctionIdArg(args);
  // The callee gets values in a list of its own rather than pointers into the script array, which
  // it might resize while it runs.
  std::vector<RValue> list(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    SetRValueUndefined(&list[static_cast<size_t>(i)]);
    DuplicateRValue(&list[static_cast<size_t>(i)], &source[i]);
  }
  struct Release {
    std::vector<RValue>& list;
    ~Release() {
      for (RValue& v : list) FreeRValue(&v);
    }
  } release{list};
  // Release is declared after list and so runs first, freeing the values while the vector still
  // exists.
  if (IsBuiltinId(id)) {
    if (g_BuiltinTable[id].handler != nullptr)
      Function_CallWithAtLeast(g_BuiltinTable[id].handler, Function_LeastArguments(id), result, self, other, n,
                               list.data());
    return;
  }
  CallScript(id, result, self, other, n, list.data());
}

// The execute builtins are listed with -1 and check their argument count themselves through
// ArgsAtLeast.
constexpr FunctionEntry kScriptFunctions[] = {
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_execute", F_ScriptExecute, -1},
    {"script_execute_ext", F_ScriptExecuteExt, -1},
};

}  // namespace

FunctionBlock Script_Functions() { return {kScriptFunctions, static_cast<int32_t>(std::size(kScriptFunctions))}; }
