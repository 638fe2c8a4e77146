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

struct RValue;
struct QVObjectBase;
class CInstance;

// Script table: index of the script of that name, -1 when absent.
int32_t Script_Find(const char* name);
// Script table: true when the id (100,000 + n) or plain index names a script.
bool Script_Exists(int32_t id);

// Language layer: status 0 done, 1 failed, 2 script exception pending.
int JS_ToNumber(RValue* result, const RValue* value, uint8_t preferInt64);
bool JS_IsCallable(const RValue* value);
// 1 when `method` is not a struct holding a function object, else the call's status.
int CallBoundMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, const RValue* method, int32_t argc,
                    RValue* args);

// Call instruction: a value that can be called (function object, or a number
// naming a builtin or a script).
bool IsCallableValue(const RValue* value);

// Variable access: reads member `id` of an instance or struct (own members,
// then prototypes).
bool Variable_GetValue(QVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, int32_t flags,
                       int32_t extra);
int32_t Variable_GetId(const char* name);
const char* Variable_GetName(int32_t id);

// Instance targets: the instance a number names, or null (reports when none).
CInstance* ResolveInstanceId(int32_t target);

// Asset registry: the asset's name, or null when the index names no asset.
const char* GetAssetName(int32_t index, int32_t assetKind);
