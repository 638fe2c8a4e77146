#pragma once
// The game's own debug output: show_debug_message prints to the release console.
#include <cstdint>

struct RValue;
class CInstance;

// Prints the value's text with a line end, long texts in 1,023-byte pieces.
void ShowDebugMessage(const RValue* value);
void F_ShowDebugMessage(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
