#pragma once
// The scripted input recorder (debug_input_record, debug_input_save,
// debug_input_playback): a stream in a buffer of the buffer table, one frame
// record per step after a header that also carries the random generator's
// state; saved to a file zlib-compressed.
#include <cstdint>

constexpr int32_t kDebugInputVersion = 20833;
// Flags: which parts a frame record holds.
constexpr int32_t kDebugInputMouse0 = 1;  // mouse device 0
constexpr int32_t kDebugInputMouseAll = 2;  // mouse devices 0-9
constexpr int32_t kDebugInputKeyboard = 4;

struct DebugInputRecorder {
  int32_t reserved = 0;
  int32_t recordBuffer = -1;
  int32_t playBuffer = -1;
  int32_t framesRecorded = 0;
  int32_t frameCountPosition = 0;
  int32_t playbackEnd = 0;
  int32_t flags = 0;
  int32_t frameIndex = 0;
  int32_t previousTextCount = 0;
  bool playing = false;
  bool recording = false;
};
extern DebugInputRecorder g_DebugInput;

// debug_input_record: a new stream with its header; refused (with a line
// on the error console) while playing, recording or holding a stream.
bool DebugInput_Record(int32_t flags);
// debug_input_save: the frame count into the header, the stream compressed
// into the file; the stream is released.
bool DebugInput_Save(const char* file);
// debug_input_playback: the file read, inflated and its header read (the
// random generator restored); plays only when all of that succeeded.
bool DebugInput_Playback(const char* file);
// The input phase's share: one frame written while recording, else one
// read while playing.
void DebugInput_Step();
// Frees the streams and makes the recorder idle.
void DebugInput_Reset();

void DebugInput_RegisterFunctions();
