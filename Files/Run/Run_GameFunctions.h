#pragma once
// The Game-group builtins that reach the runner shell (another runner, the
// timer resolution): their handlers replace the group's entries.

void Run_GameFunctions_Register();
