#include "Files/IO/IO_Gamepad.h"

GamepadSlotsRecord GamepadSlots;
