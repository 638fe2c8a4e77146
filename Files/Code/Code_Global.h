#pragma once
// The game's global variables: members of the global object keyed by
// variable id, the flags that mark names used as globals without a prefix,
// writes through the chain of global scopes, and the globals' part of a
// saved game.
#include <cstdint>

#include "Files/Code/RValue.h"

class IBuffer;

// Declared-global flags, indexed by (variable id - 100,000).
extern uint8_t* g_GlobalDeclaredFlags;
extern int32_t g_GlobalDeclaredFlagCount;

constexpr int32_t GLOBAL_DECLARED_INITIAL = 10000;
constexpr int32_t GLOBAL_DECLARED_GROW = 1000;

// Entries of the global-variable name table; the saved form starts with it.
// The variable-name tables set it when they are sized.
extern int32_t g_GlobalVariableCount;

void Variable_Global_Init();
void Variable_Global_MarkDeclared(int32_t id);
uint8_t Variable_Global_IsDeclared(int32_t id);
void Variable_Global_FlagsResize(int32_t length);
void Variable_Global_FlagsFree();

// Reads global `id` (element arrayIndex) into out. With flags the slot is
// made an array first (element write path) and extra lets the element reader
// grow it. An unset global whose name is a builtin or a script reads as a
// function value bound to it.
bool Variable_Global_GetValue(int32_t id, int32_t arrayIndex, RValue* out, uint8_t flags, int32_t extra);
// False when the global object has no slots to write.
bool Variable_Global_SetValue(int32_t id, int32_t arrayIndex, RValue* value);

void GlobalScope_SetVariable(int32_t id, int32_t arrayIndex, RValue* value);
bool GlobalScope_DeleteVariable(int32_t id, int32_t arrayIndex);

void Variable_Global_Save(IBuffer* buffer);
// False (nothing changed) when the save was made with another global count or
// its first number cannot be read.
bool Variable_Global_Load(IBuffer* buffer);
// Reads past a saved global section without applying it: false when it was
// made with another global count or does not hold.
bool Variable_Global_Check(IBuffer* buffer);
