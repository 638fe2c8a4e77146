#include "Files/Code/Code_Runner.h"

RunnerFlags g_RunnerFlags;

void RunnerFlags_Reset() { g_RunnerFlags = RunnerFlags{}; }
