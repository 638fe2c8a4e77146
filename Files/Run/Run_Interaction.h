#pragma once
// The "Interaction" builtin group: dialogs, high scores, file pickers and the
// simple keyboard and mouse queries and resets.
#include <cstdint>

struct RValue;
class CInstance;

// The key map: 256 entries, identity until a script changes them.
extern int32_t g_KeyMap[256];

// The caption of the runner's dialogs is set here; then the 47 names in
// their order.
void Interaction_RegisterFunctions();

void F_KeyboardCheck(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardCheckPressed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardCheckReleased(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardSetMap(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardGetMap(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardUnsetMap(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_KeyboardClear(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowError(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowInfo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LoadInfo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GetOpenFilename(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GetSaveFilename(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MouseClear(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IoClear(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
