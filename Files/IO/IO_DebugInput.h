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

struct InputRecorderState {
  int32_t reserved = 0;
  int32_t recordBuffer = -1;
  int32_t playBuffer = -1;
  // The serials of the two streams' buffers: the script may delete one and
  // make its own at the index, which the recorder neither writes, reads nor
  // deletes.
  uint64_t recordSerial = 0;
  uint64_t playSerial = 0;
  int32_t framesRecorded = 0;
  int32_t frameCountPosition = 0;
  int32_t playbackEnd = 0;
  int32_t flags = 0;
  int32_t frameIndex = 0;
  int32_t previousTextCount = 0;
  bool playing = false;
  bool recording = false;
  // Carried in every header written: null in a fresh run (written as the
  // buffer's null-string form), else the text of the last recording loaded.
  char* note = nullptr;
};
extern InputRecorderState g_InputRecorder;

// debug_input_record: a new stream with its header; refused (with a line
// on the error console) while playing, recording or holding a stream.
bool InputRecorder_StartRecording(int32_t flags);
// debug_input_save: the frame count into the header, the stream compressed
// into the file; the stream is released once written.
bool InputRecorder_Save(const char* file);
// debug_input_playback: the file read, inflated and its header read (the
// random generator restored); plays only when all of that succeeded.
bool InputRecorder_StartPlayback(const char* file);
// The file's recording into the play buffer, its header read.
bool InputRecorder_Load(const char* file);
// One step: a frame appended while recording, one read over the live
// input while playing (the end of the stream stops the playback).
void InputRecorder_Step();
void InputRecorder_RecordFrame();
void InputRecorder_PlayFrame();
// Playing stops; the System event "debug_input_playback_stopped" is posted.
void InputRecorder_StopPlayback();
// Frees the streams and makes the recorder idle.
void InputRecorder_Reset();

void DebugInput_RegisterFunctions();
