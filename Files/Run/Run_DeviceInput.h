#pragma once
// Direct keyboard access, the button tests of the mouse devices, their
// positions in window, room and GUI coordinates, and the virtual keys.
#include <cstdint>
#include <span>

#include "Files/Code/Code_Function.h"

struct RValue;
class CInstance;

// Registered by the Interaction group.
BUILTIN_HANDLER(F_KeyboardGetNumlock);
BUILTIN_HANDLER(F_KeyboardSetNumlock);
BUILTIN_HANDLER(F_KeyboardKeyPress);
BUILTIN_HANDLER(F_KeyboardKeyRelease);
BUILTIN_HANDLER(F_KeyboardCheckDirect);
BUILTIN_HANDLER(F_MouseCheckButton);
BUILTIN_HANDLER(F_MouseCheckButtonPressed);
BUILTIN_HANDLER(F_MouseCheckButtonReleased);
BUILTIN_HANDLER(F_KeyboardVirtualShow);
BUILTIN_HANDLER(F_KeyboardVirtualHide);
BUILTIN_HANDLER(F_KeyboardVirtualStatus);
BUILTIN_HANDLER(F_KeyboardVirtualHeight);

// The platform group's device_mouse_* and virtual_key_* rows.
std::span<const FunctionEntry> DeviceInput_PlatformRows();

// Game end lets go of every key keyboard_key_press still holds.
void DeviceInput_ReleasePressedKeys();
