#pragma once
// What the debugger's commands change: the connection, pausing, stepping,
// the quit and restart requests and the breakpoint table; and the socket of
// the discovery pings. They run inside the debugger server's poll, on the
// main thread or on the dialog pump's thread while a modal dialog is open.
#include <cstdint>

// The UDP socket on which the discovery pings go out.
struct DebugDiscoverySocketRecord {
  int32_t id = -1;  // its socket-table id; -1 while closed
  uint8_t pingReady = 0;  // set: the frame service pings every 500,000 microseconds
};
extern DebugDiscoverySocketRecord DebugDiscoverySocket;

// The instance the debugger's picker last found under the mouse; -1 for none.
extern int32_t Debug_PickedInstance;

// Turns call-tree profiling off and forgets the debugger's request for it.
void Debug_StopCallTreeProfiling();

// Stores the flag and prints "Debugger connected\n" or "Debugger
// disconnected\n"; losing the debugger also brings back frame pacing and
// stops call-tree profiling.
void Debug_SetConnected(bool connected);

// Pause (true) or run (false): both forget where a step began. Pausing stops
// call-tree profiling; resuming brings the game window to the front (from
// the main thread only: the window is the main thread's).
void Debug_SetPauseState(bool paused);

// Starts a step of the kind (DebugStepMode) from where the running script is
// (from nowhere outside scripts), and lets the game go on.
void Debug_Step(int32_t kind);

// The debugger's quit: prints "Got Debugger quit command\n".
void Debug_Quit();

// Takes the breakpoints out of the code until the restarted game begins,
// asks for the restart, logs "Game restarted" and lets a paused game go on.
void Debug_RestartGame();

// A breakpoint request: magic, 44, size, command, u32 count, then per entry
// u64 code address, u32 set (non-zero) or clear, u32 condition length and
// its bytes. Only the first 255 entries of the table are used. An address
// that is not an instruction word of a loaded code block is passed over; an
// entry that runs past the request ends it.
void Debug_SetBreakpoints(const uint8_t* packet, int32_t length);

// Empties the breakpoint table (conditions freed) without touching any code:
// for times when the code the table points into may be gone.
void Debug_ForgetBreakpoints();
// Puts the saved instructions back first, then empties the table.
void Debug_ClearBreakpoints();
