#pragma once
// The resource builtin group: its registrar and what its builtins share.
#include <cstdint>

#include "Files/Code/Code_Function.h"

struct QVObjectBase;
struct RValue;

// Registers the group's 193 builtins in their fixed order.
void Resource_InitFunctions();

// The index an existence test reads: -1 for undefined and structs and for a
// reference of another type, a reference's index, any other value as int32.
int32_t Resource_ExistsIndex(RValue* args, int index, RefKind refType);

// value becomes a new plain struct (undefined when memory ran out); the struct or null.
QVObjectBase* Resource_NewStruct(RValue* value);

// The group's tables, in registration order, one per builtin family.
struct FunctionBlock {
  const FunctionEntry* table;
  int32_t count;
};
FunctionBlock Path_Functions();
FunctionBlock Script_Functions();
FunctionBlock Timeline_Functions();
FunctionBlock Object_Functions();
FunctionBlock RoomInfo_Functions();  // room_exists .. room_set_persistent
FunctionBlock RoomEdit_Functions();  // room_set_viewport .. room_set_camera
FunctionBlock AnimCurve_Functions();
FunctionBlock Tag_Functions();
