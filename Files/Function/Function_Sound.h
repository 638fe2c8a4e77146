#pragma once
// The "Sound" builtin group: playing, controlling and querying sounds, the
// listener and emitters; the group's resource builtins are registered with
// it and answer the not-yet error until they are built.

void Function_Sound_Register();
