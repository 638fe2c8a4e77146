#pragma once
// The "Game" builtin group: motion, placement, collision, instance, room and
// game builtins.

void Function_Game_Register();
