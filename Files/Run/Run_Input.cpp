/*
 * Runs the input update, then the pause event's, within one profiler section.
 */
#include "Files/Run/Run_Input.h"

#include "Files/Debug/Overlay/Debug_FrameProfiler.h"

void UpdateIO_Reset() {
  IO_ResetUpdate();
  g_PauseEventThisFrame = false;
}

void UpdateIO() {
  FrameProfilerSection section(0xFF00FF00, "IO&Pellum");
  IO_Update();
  Pellum_UpdatePauseEvent();
}
