#pragma once
// The runner's settings and loop flags that the interpreter and the error
// reporter read. The runner shell fills them at start-up (command line,
// options) and as the loop starts and ends.
extern bool g_ErrorDialogEnabled;  // on by default; "-noerrors" and the package's options set it
extern bool g_Headless;            // "-headless": no frames, no dialogs
extern bool g_TraceScripts;        // "-trace": log each code block and script call
extern bool MainLoopRunning;       // set once the main loop is entered
extern bool g_GameEnding;          // an error ended the game: skip the normal game end
