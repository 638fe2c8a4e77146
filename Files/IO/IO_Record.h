#pragma once
// Input recording and playback files ("-record", "-playback").
#include <cstdio>

struct InputRecordState {
  FILE* file = nullptr;
  bool recording = false;
  bool playback = false;
};
extern InputRecordState g_InputRecord;

// Starts input: clears the input state and the touch pointers, then opens
// the playback file ("rb") when asked, which wins over recording, else the
// recording file ("w+b"). A file that cannot be opened is reported and
// leaves both off.
void IO_Init(const char* fileName, bool record, bool playback);
// Closes the file (end of game).
void IO_End();
