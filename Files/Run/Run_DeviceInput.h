#pragma once
// Direct keyboard access, the button tests of the mouse devices, their
// positions in window, room and GUI coordinates, and the virtual keys.
#include <cstdint>
#include <span>

#include "Files/Code/Code_Function.h"

struct RValue;
class CInstance;

#define DEVICE_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// Registered by the Interaction group.
DEVICE_BUILTIN(F_KeyboardGetNumlock);
DEVICE_BUILTIN(F_KeyboardSetNumlock);
DEVICE_BUILTIN(F_KeyboardKeyPress);
DEVICE_BUILTIN(F_KeyboardKeyRelease);
DEVICE_BUILTIN(F_KeyboardCheckDirect);
DEVICE_BUILTIN(F_MouseCheckButton);
DEVICE_BUILTIN(F_MouseCheckButtonPressed);
DEVICE_BUILTIN(F_MouseCheckButtonReleased);
DEVICE_BUILTIN(F_KeyboardVirtualShow);
DEVICE_BUILTIN(F_KeyboardVirtualHide);
DEVICE_BUILTIN(F_KeyboardVirtualStatus);
DEVICE_BUILTIN(F_KeyboardVirtualHeight);

#undef DEVICE_BUILTIN

// The platform group's device_mouse_* and virtual_key_* rows.
std::span<const FunctionEntry> DeviceInput_PlatformRows();

// Game end lets go of every key keyboard_key_press still holds.
void DeviceInput_ReleasePressedKeys();
