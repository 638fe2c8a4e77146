#pragma once
// Routines of the language layer, the script table, the variable tables and
// the asset registry that conversions, argument getters, the text form and the
// registry call. Those subsystems are not in the tree yet; until they are,
// Function_Interim.cpp gives each a weak definition with the least behaviour
// that holds without them (no scripts, no variable names, no assets, no
// function objects). A subsystem that lands defines the routine with exactly
// this signature, deletes the weak one, and moves the declaration into its
// own header.
#include <cstdint>

#include "Files/Script/Script_Main.h"

struct RValue;
struct QVObjectBase;
class CInstance;
class FunctionObject;
struct CScript;

// Script table (Script_Find, Script_Get, Script_Exists): Files/Script/Script_Main.h.

// Root set: keeps the object reachable whatever refers to it.
void GC_AddRoot(QVObjectBase* object);
// Member names: the variable id of a member name (added when new).
int32_t ResolveMemberId(const char* name);
// Method objects: the toString handler of function prototypes ("function"
// followed by the function's name).
void FunctionToString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Language layer: status 0 done, 1 failed, 2 script exception pending.
int JS_ToNumber(RValue* result, const RValue* value, uint8_t preferInt64);
bool JS_IsCallable(const RValue* value);
// 1 when `method` is not a struct holding a function object, else the call's status.
int CallBoundMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, const RValue* method, int32_t argc,
                    RValue* args);

// Language layer: runs a function object (script, builtin or native entry);
// 0, or 2 when a script exception is pending afterwards.
int CallMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* function, int32_t argc,
               RValue* args);
// Language layer: throws a ReferenceError carrying the message.
void ThrowReferenceError(const char* message);
// Language layer: the value's text as a new string in result; 0 done, 1 failed, 2 exception pending.
int JS_ToString(RValue* result, const RValue* value);
// Language layer: a property by name through the prototype chain (accessors as
// stored), and the same with getters run. result is left unset when absent.
void JS_GetProperty(QVObjectBase* object, RValue* result, const char* name);
void JS_Get(QVObjectBase* object, RValue* result, const char* name);
// Language layer: runs the setter of an accessor-pair value with self.
void JS_CallSetter(QVObjectBase* self, RValue* value, RValue* accessor);
// Language layer: 1 accepted; on refusal 0, or 2 with throwFlag.
uint32_t JS_DefineOwnProperty(QVObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
// Function objects: value becomes a struct holding a new empty method object
// (what it held is not released).
void CreateRValueFunctionObject(RValue* value);
// Code records: the record's static struct, made on first request.
struct CCode;
QVObjectBase* Code_GetStaticStruct(CCode* code);

// Variable-name tables.
int32_t Variable_GetId(const char* name);
const char* Variable_GetName(int32_t id);

// Defined in Files/Code/Code_Global.cpp (declared in Code_Global.h); kept
// here until every caller includes that header.
void Variable_Global_FlagsFree();

// Asset registry: the asset's name, or null when the index names no asset.
const char* GetAssetName(int32_t index, int32_t assetKind);

// Method objects: a new empty method object (a plain struct of class
// "[[Method]]"), or null when memory runs out.
QVObjectBase* AllocMethodObject();
