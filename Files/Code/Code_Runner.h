#pragma once
// The runner's settings and loop flags that the runtime core reads, kept in
// one record. The runner shell fills them at start-up (command line, options)
// and as the loop starts and ends; the rest of the engine uses the names
// below, which refer to the record's members.
#include <cstdint>

// PendingRoomChange values besides room indices.
constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeGameEnd = -100;  // clears g_GameRunning: the loop stops after this frame
constexpr int32_t kRoomChangeRestart = -200;
constexpr int32_t kRoomChangeLoadGame = -300;
constexpr int32_t kRoomChangeEndLoop = -400;  // like game end; set by game change and by fatal errors

struct RunnerFlags {
  int32_t pendingRoomChange = kRoomChangeNone;  // the room change asked for at the end of the frame
  bool errorDialogEnabled = true;  // "-noerrors" clears it; the package's options set it again
  bool headless = false;  // "-headless": no frames, no dialogs
  bool traceScripts = false;  // "-trace": log each code block and script call
  bool mainLoopRunning = false;  // set once the main loop is entered
  bool gameEnding = false;  // an error ended the game: skip the normal game end
  bool gameRunning = false;  // set just before the main loop; cleared by the game-end paths
  int32_t exitCode = 0;  // the process's exit code
  uint8_t liveWallpaperMode = 0;  // "-wallpaper"
  int32_t sleepMargin = 10;  // milliseconds: "-sleepmargin", else the options' "SleepMargin"
  bool sleepMarginFromCommandLine = false;
  bool inAWindow = false;  // "-inawindow": never start in fullscreen
  bool extensionCallsEnabled = true;  // "-ext" clears it: extension calls return at once
  bool noExternalCalls = false;  // "-steam": no external_define, external_call, external_free
  bool networkDebug = false;  // "-networkdebug": log the data sent and received
  bool noDirectInput = false;  // "-nodirectinput": no DirectInput gamepads
};
extern RunnerFlags g_RunnerFlags;

inline int32_t& PendingRoomChange = g_RunnerFlags.pendingRoomChange;
inline bool& g_ErrorDialogEnabled = g_RunnerFlags.errorDialogEnabled;
inline bool& g_Headless = g_RunnerFlags.headless;
inline bool& g_TraceScripts = g_RunnerFlags.traceScripts;
inline bool& MainLoopRunning = g_RunnerFlags.mainLoopRunning;
inline bool& g_GameEnding = g_RunnerFlags.gameEnding;
inline bool& g_GameRunning = g_RunnerFlags.gameRunning;
inline int32_t& RunnerExitCode = g_RunnerFlags.exitCode;
inline uint8_t& LiveWallpaperMode = g_RunnerFlags.liveWallpaperMode;
inline int32_t& SleepMargin = g_RunnerFlags.sleepMargin;
inline bool& g_SleepMarginFromCommandLine = g_RunnerFlags.sleepMarginFromCommandLine;
inline bool& g_InAWindow = g_RunnerFlags.inAWindow;
inline bool& g_ExtensionCallsEnabled = g_RunnerFlags.extensionCallsEnabled;
inline bool& NoExternalCalls = g_RunnerFlags.noExternalCalls;
inline bool& g_NetworkDebug = g_RunnerFlags.networkDebug;
inline bool& g_NoDirectInput = g_RunnerFlags.noDirectInput;

// Dispatches the pending window messages (main thread only); the interpreter
// calls it every 4,096th branch. Does nothing until the window layer
// installs its pump.
using PumpWindowMessagesFn = void (*)();
void SetPumpWindowMessagesHook(PumpWindowMessagesFn pump);
void PumpWindowMessages();

// The debug overlay's open-views word: bit 0x40000000 shows it, each other
// bit opens one view. The command line, "options.ini", the debug, audio and
// texture-group builtins set it; the overlay reads it and writes back what
// its windows' close boxes and menu did.
extern uint32_t g_DebugOverlayMask;

// Back to the start-up values.
void RunnerFlags_Reset();
