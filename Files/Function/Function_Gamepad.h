#pragma once
// The "Gamepad" builtin group: presence and description of the gamepad
// slots, button and axis readings with their threshold and dead zone, hats,
// vibration, GUIDs and mappings. Registering it also fills the mapping list.

void InitGamepadFunctions();
