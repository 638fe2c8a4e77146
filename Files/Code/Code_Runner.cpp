#include "Files/Code/Code_Runner.h"

bool g_ErrorDialogEnabled = true;
bool g_Headless = false;
bool g_TraceScripts = false;
bool MainLoopRunning = false;
bool g_GameEnding = false;
