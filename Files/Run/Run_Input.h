#pragma once
// The input phase of a step: the raw input frozen into the step's picture,
// then recorded to, or replaced from, the "-record" / "-playback" file.
#include <cstddef>
#include <cstdint>

#include "Files/Function/Function_Platform.h"  // the pause event the input phase runs

// Bytes of one step's record in the input file.
constexpr size_t kInputRecordSize = 5146;

struct MouseLockState {
  bool locked = false;
  int32_t settle = 0;  // steps left before deltas count
  int32_t deltaX = 0, deltaY = 0;
  int32_t previousX = 0, previousY = 0;
};
extern MouseLockState g_MouseLock;
// Locking starts a settle time of 10 steps.
void IO_SetMouseLocked(bool locked);


void UpdateIO();
// The step's input as a record, and a record back into the step's input
// (the file's layout; tests read it).
void InputRecord_Write(uint8_t* out);
void InputRecord_Read(const uint8_t* in);
// Where the side Shift keys' live state is read (null: the window's).
void UpdateIO_SetLiveKeyReader(bool (*held)(int32_t virtualKey));
// The next call of UpdateIO is a first call again (a new run).
void UpdateIO_Reset();
