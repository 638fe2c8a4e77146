#pragma once
// The game's own debug output: show_debug_message prints to the release
// console and the debugger's event log; the overlay switches; debug_event.
#include <cstdint>

struct RValue;
class CInstance;

// Prints the value's text with a line end, long texts in 1,023-byte pieces.
void ShowDebugMessage(const RValue* value);
void F_ShowDebugMessage(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowDebugMessageExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowDebugOverlay(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsDebugOverlayOpen(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowDebugLog(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// debug_event (name [, quiet]): the runtime debug command whose name the
// given one begins with; its findings in a new struct.
void F_DebugEvent(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The VM trace switch debug_event turns (the shell points it at its own).
extern bool* g_DebugEventVMTrace;
