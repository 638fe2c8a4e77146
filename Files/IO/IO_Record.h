#pragma once
// The input file of the command line: "-record" writes every step's frame
// state to it, "-playback" replaces every step's live input with its next
// record. One record per step, no header.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes of one step's record in the input file.
constexpr size_t kInputRecordSize = 5146;

struct InputRecordState {
  FILE* file = nullptr;
  bool recording = false;
  bool playback = false;  // set even when the file did not open: no live input then
};
extern InputRecordState g_InputRecord;

// Playback wins over recording ("rb", else "w+b"); the file is unbuffered.
// A file that cannot be opened is not reported.
void IO_OpenInputFile(const char* fileName, bool record, bool playback);
void IO_CloseInputFile();
// The next record into the frame state; nothing at the end of the file or
// when only part of a record is left.
void IO_ReadFileFrame();
// The frame state as the next record, flushed at once.
void IO_WriteFileFrame();

// The frame state as a record, and a record back into the frame state.
void InputRecord_Write(uint8_t* out);
void InputRecord_Read(const uint8_t* in);
