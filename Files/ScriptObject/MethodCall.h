#pragma once
// Calling function objects from native code, and the small method-object
// routines: locals and arguments activation objects, static structs, the
// text form of functions. Status answers: 0 done, 1 nothing called (not a
// method), 2 a script exception is pending (return at once, pass 2 on).
#include <cstdint>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Platform/CHashMap.h"

struct QVObjectBase;
class FunctionObject;
class CInstance;
struct CCode;

// Capacity of every "Locals" object of a call (from the package's variable
// chunk); 0 means calls make no locals object.
extern uint32_t g_LocalVariableSlotCount;

// Runs the function's script (with a fresh "Locals" object linked to its
// scope struct, missing arguments filled up to its "length", an "Arguments"
// object handed to the run as its extra when the code asks for one), or its
// builtin entry, or its native method entry. 0, or 2 on a pending exception.
int CallMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* function, int32_t argc,
               RValue* args);
// 1 when method is not a struct holding a function object; otherwise
// CallMethod with self = the bound struct and other = self when the function
// is bound, else with self and other as given.
int CallBoundMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, const RValue* method, int32_t argc,
                    RValue* args);
// The script path for getters (argc 0) and setters (argc 1): no missing
// arguments filled in, locals freed unless the code keeps them.
int CallAccessorMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* function, int32_t argc,
                       RValue* args);

// A function object's declared argument count: its "length" member, its own
// or inherited, read as a number; -1 when it has none or it is no number.
// The slot is found again only when the chain or a member map changed.
// Inline: every call through a function value asks.
extern MemberIdCache g_DeclaredLengthId;
// The walk along the chain, which records what it saw in the function.
int32_t DeclaredLengthWalk(FunctionObject* function, int32_t id);
inline int32_t DeclaredLengthNumber(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return RValueToInt32(v);
    default: return -1;
  }
}
inline int32_t DeclaredLength(FunctionObject* function) {
  const DeclaredLengthCache& c = function->m_lengthCache;
  // While the names keep the generation of the walk, "length" keeps its id.
  if (c.changes == hashmap_detail::g_WatchedMapChanges && c.names == g_NameMapGeneration) [[likely]] {
    if (c.slot == nullptr) return -1;
    if (c.slot->kind != VALUE_UNSET) return DeclaredLengthNumber(c.slot);
  }
  const int32_t id = FindMemberId("length", &g_DeclaredLengthId);
  if (id < 0) return -1;
  return DeclaredLengthWalk(function, id);
}

// result becomes a new "Arguments" struct holding copies of the arguments.
void JS_CreateArgumentsObject(RValue* result, FunctionObject* function, int32_t argc, RValue* args);

// Finishes an empty function object as a language function: the global
// function prototype, extensible, class "Function" and the language hooks.
void JS_InitFunctionObject(FunctionObject* function);

// A rooted plain struct of class "[[Method]]"; null when memory runs out.
QVObjectBase* AllocMethodObject();
// A "Locals" object of count slots, null for a count of 0 or below.
QVObjectBase* AllocLocalsObject(int32_t count);
// The record's static struct, made on first request.
QVObjectBase* Code_GetStaticStruct(CCode* code);
// toString of function prototypes: "function" or "function <name>".
void FunctionToString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// A reference value for the asset of that name; else the number -1 and false.
bool AssetRefByName(const char* name, RValue* out);
// The asset registry's lookup by name: index (negative when none) and type code.
int32_t Audio_Find(const char* name, int32_t* typeCode);

// Unbound methods made from a function id, by id, so that asking twice gives
// the same object. Each cached object is a collector root.
extern CHashMap<int32_t, int64_t> UnboundMethodCache;
// Drops the cache and its roots (game change: the cached records go).
void UnboundMethodCache_Clear();

// result becomes a method value binding the function args[1] (a function id
// or a method) to args[0] (an instance, a struct, or undefined for none); an
// unbound method of a function id comes from the cache. Undefined, reported,
// when either argument names nothing usable. The interpreter binds through
// this; `method` is its builtin.
void BindMethod(RValue* result, CInstance* self, CInstance* other, RValue* args);
