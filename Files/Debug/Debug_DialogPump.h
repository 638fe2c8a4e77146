#pragma once
// The debugger's server and the worker that keeps it answered while a modal
// dialog blocks the main thread. That worker's poll is the one socket work
// ever done off the main thread.
struct qvServer;

// Made by the debugger link at start-up; null without one.
extern qvServer* DebugServer;

// Marks the runner as halted and, while a debugger server exists, starts
// (once) the worker that polls it at once and then every 16 ms, under the
// network lock.
void Debug_StartDialogPumpThread();
// Clears the mark, then stops the worker and waits for it (no time limit).
void Debug_StopDialogPumpThread();
