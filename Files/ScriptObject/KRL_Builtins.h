#pragma once
// The "@@" builtins through which compiled code reaches language constructs
// that have no opcode: object and array literals, new, typeof, instanceof,
// delete, static structs, self/other/global, accessor properties and
// try/throw/catch. Main thread only.
#include <cstdint>

struct RValue;
struct QVObjectBase;
class CInstance;
class FunctionObject;

// Adds the 28 entries of the group, in their fixed order (the try/throw/catch
// handlers come from the exception layer). Once at start-up.
void KRL_RegisterLanguageBuiltins();

void F_NewKRLObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NewKRLArray(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_This(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Global(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Print(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Fail(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TypeOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_New(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Delete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Null(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NullObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Other(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GetInstance(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GlobalScope(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NewObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NewProperty(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CopyStatic(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SetStatic(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// result becomes a new struct made by the constructor args[0] (a function or
// a script id) with the other arguments. Compiled `new` reaches it through the "@@NewKRLObject@@" builtin.
void KRL_Construct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The first instance a target names (one with-iteration step), or null.
CInstance* KRL_FirstInstance(int32_t target, CInstance* self, CInstance* other);
// The same, of the instances that take part (active, not marked).
CInstance* KRL_FirstInstanceTakingPart(int32_t target, CInstance* self, CInstance* other);
// result becomes a new struct constructed directly through a script function
// object (prototype = the function's member 0 when that is a struct).
void KRL_ConstructWithScript(RValue* result, FunctionObject* function, CInstance* self);
