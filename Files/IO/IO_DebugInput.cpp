/*
 * Records mouse and keyboard state step by step into a growing buffer and plays it back over the
 * live input. Starting a recording writes a header, each step appends a frame, and saving patches
 * the frame count, compresses the stream and writes the file. Playback goes the other way: load,
 * decompress, read the header, then one frame per step until the end is near. WriteFrame and
 * ReadFrame must agree field by field, since the stream has no markers. Everything hangs on
 * g_InputRecorder, which either records or plays.
 */
#include "Files/IO/IO_DebugInput.h"

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Record.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"

InputRecorderState g_InputRecorder;

namespace {

constexpr int32_t kInitialSize = 1024;
constexpr int32_t kEndMargin = 16;  // a frame needs more than this
// Leaves one slot of the text arrays for the closing zero.
constexpr int32_t kMaxText = IO_TEXT_LENGTH - 1;

void PutS32(IBuffer* b, int32_t v) { Record_PutS32(b, v); }
void PutU32(IBuffer* b, uint32_t v) { Record_PutU32(b, v); }

// Stops at kMaxText even when no zero was found, so text that fills its array is not overrun.
int32_t TextLength(const int32_t* text) {
  int32_t n = 0;
  while (n < kMaxText && text[n] != 0) ++n;
  return n;
}

// The all-devices flag wins over the device 0 flag: flags 3 gives every device, 1 gives one, and 4
// (keyboard alone) gives none.
int32_t Devices(int32_t flags) {
  if ((flags & kDebugInputMouseAll) != 0) return IO_BUTTON_DEVICE_COUNT;
  return (flags & kDebugInputMouse0) != 0 ? 1 : 0;
}

// The parts present depend on the flags alone, and those are in the header, so the reader knows
// the layout. A change of order or width here needs the same change in ReadFrame and a new
// kDebugInputVersion.
void WriteFrame(IBuffer* b, InputRecorderState& r) {
  const MouseStateRecord& m = MouseState;
  for (int32_t d = 0; d < Devices(r.flags); ++d) {
    PutS32(b, g_TouchDevices[d].x);
    PutS32(b, g_TouchDevices[d].y);
    // The last and current button and the wheel exist for device 0 alone. Other devices write
    // zeros so that all device records have the same shape.
    PutS32(b, d == 0 ? m.lastButton : 0);
    PutS32(b, d == 0 ? m.button : 0);
    for (int32_t k = 0; k < IO_MOUSE_BUTTON_COUNT; ++k) {
      const int32_t i = d * IO_MOUSE_BUTTON_COUNT + k;
      PutS32(b, m.down[i]);
      PutS32(b, m.released[i]);
      PutS32(b, m.pressed[i]);
    }
    PutS32(b, d == 0 && m.wheelUp ? 1 : 0);
    PutS32(b, d == 0 && m.wheelDown ? 1 : 0);
  }
  if ((r.flags & kDebugInputKeyboard) == 0) return;
  const KeyboardStateRecord& k = KeyboardState;
  PutS32(b, k.lastKey);
  PutS32(b, k.key);
  PutU32(b, static_cast<uint32_t>(k.lastChar));
  const int32_t count = TextLength(k.text);
  // Only the change of the text is stored. Going from 3 to 5 characters writes 2 and then text[3]
  // and text[4]; going from 5 to 3 writes -2 and no characters.
  const int32_t n = count - r.previousTextCount;
  PutS32(b, n);
  for (int32_t i = count - (n > 0 ? n : 0); i < count; ++i) PutU32(b, static_cast<uint32_t>(k.text[i]));
  r.previousTextCount = count;
  for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
    PutS32(b, k.down[key]);
    PutS32(b, k.released[key]);
    PutS32(b, k.pressed[key]);
  }
  PutS32(b, k.anyPressSeed);
  PutS32(b, k.anyReleaseSeed);
  PutS32(b, k.anyKeyboardSeed);
}

// Takes one frame off the stream in WriteFrame's order and puts it over the live state. Values
// that aren't used still have to be read, or all later fields would shift.
void ReadFrame(IBuffer* b, const InputRecorderState& r) {
  RecordReader in{b};
  MouseStateRecord& m = MouseState;
  for (int32_t d = 0; d < Devices(r.flags); ++d) {
    g_TouchDevices[d].x = in.S32();
    g_TouchDevices[d].y = in.S32();
    // Device 0 is the mouse: its window position is what mouse_x, the window
    // builtins and the mouse events read, as after live sampling.
    if (d == 0) {
      MouseWindowX[0] = g_TouchDevices[0].x;
      MouseWindowY[0] = g_TouchDevices[0].y;
    }
    const int32_t lastButton = in.S32(), button = in.S32();
    if (d == 0) {
      m.lastButton = lastButton;
      m.button = button;
    }
    for (int32_t k = 0; k < IO_MOUSE_BUTTON_COUNT; ++k) {
      const int32_t i = d * IO_MOUSE_BUTTON_COUNT + k;
      // Any positive number counts as set, so each flag is stored as a plain true or false
      // whatever value was recorded.
      m.down[i] = in.S32() > 0;
      m.released[i] = in.S32() > 0;
      m.pressed[i] = in.S32() > 0;
    }
    const bool up = in.S32() > 0, down = in.S32() > 0;
    if (d == 0) {
      m.wheelUp = up;
      m.wheelDown = down;
    }
  }
  if ((r.flags & kDebugInputKeyboard) == 0) return;
  KeyboardStateRecord& k = KeyboardState;
  k.lastKey = in.S32();
  k.key = in.S32();
  k.lastChar = static_cast<int32_t>(in.U32());
  const int32_t n = in.S32();
  // The characters reach the step's string with the next step's copy; the
  // string never runs past its end, whatever the stream says.
  int32_t count = k.inputTextLength;
  // The count comes from the file, so the loop also ends once the reader has failed; a huge count
  // in a cut stream can't keep it running.
  for (int32_t i = 0; i < n && in.ok; ++i) {
    const auto c = static_cast<int32_t>(in.U32());
    // Characters beyond the room in the array are dropped but still consumed, which keeps the
    // stream in step.
    if (count < kMaxText) k.inputText[count++] = c;
  }
  // A negative count removes characters from the end: 5 with -2 leaves 3, and 1 with -4 leaves 0
  // rather than a negative length.
  if (n < 0) count = count + n > 0 ? count + n : 0;
  k.inputTextLength = count;
  k.inputText[count] = 0;
  for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
    k.down[key] = in.S32() > 0;
    k.released[key] = in.S32() > 0;
    k.pressed[key] = in.S32() > 0;
  }
  k.anyPressSeed = in.S32() > 0;
  k.anyReleaseSeed = in.S32() > 0;
  k.anyKeyboardSeed = in.S32() > 0;
}

// The header; false (with its line) for another version or a cut stream.
bool ReadHeader(IBuffer* b, InputRecorderState& r) {
  // The reader advances the buffer's own position, so ReadString below continues right behind the
  // last number, and the first frame starts where the header ended.
  RecordReader in{b};
  const int32_t version = in.S32();
  if (!in.ok) return false;
  if (version != kDebugInputVersion) {
    ErrorConsole->Output("Version mismatch in input playback %d to %d \n", version, kDebugInputVersion);
    return false;
  }
  RandomState random{};
  random.seed = in.U32();
  // The mask keeps the index within 0 to 15 whatever the file holds, since it later selects a word
  // of the generator's state.
  random.index = in.U32() & 15u;
  for (uint32_t& word : random.state) word = in.U32();
  in.S32();  // reserved
  // The count is only printed. The end of playback is found from the buffer position.
  const int32_t frames = in.S32();
  const int32_t flags = in.S32();
  char* note = in.ok ? b->ReadString() : nullptr;
  if (note == nullptr) return false;
  // Nothing global changes before this point: the generator, the flags and the note are taken over
  // together once the whole header was read. The recorder owns the note, so the old one is freed
  // here.
  MemoryManager::Free(r.note);
  r.note = note;
  g_Random = random;
  r.flags = flags;
  ErrorConsole->Output("Found input playback of %d frames \n", frames);
  return true;
}

// A stream's buffer while it is still the recorder's.
IBuffer* Stream(int32_t index, uint64_t serial) { return index >= 0 ? Buffer_GetIfSame(index, serial) : nullptr; }

// The serial guards against freeing a buffer that a script made at the same index. Index and
// serial are cleared in either case.
void FreeStream(int32_t* index, uint64_t* serial) {
  if (*index >= 0) Buffer_FreeIfSame(*index, *serial);
  *index = -1;
  *serial = 0;
}

void F_DebugInputRecord(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, InputRecorder_StartRecording(QVGI32(args, 0)) ? 1.0 : 0.0);
}
void F_DebugInputSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, InputRecorder_Save(QVGS(args, 0)) ? 1.0 : 0.0);
}
void F_DebugInputPlayback(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, InputRecorder_StartPlayback(QVGS(args, 0)) ? 1.0 : 0.0);
}

}  // namespace

bool InputRecorder_StartRecording(int32_t flags) {
  InputRecorderState& r = g_InputRecorder;
  if (r.playing) {
    ErrorConsole->Output("Input already playing back, can't record\n");
    return false;
  }
  if (r.recording) {
    ErrorConsole->Output("Input already recording, can't record\n");
    return false;
  }
  // A save that could not compress leaves its stream in place. A new recording would lose that
  // stream, so it is refused while an index is held.
  if (r.recordBuffer >= 0) {
    ErrorConsole->Output("Record buffer already set, can't record\n");
    return false;
  }
  const int32_t index = Buffer_Create(kInitialSize, BUFFER_GROW, 1);
  IBuffer* b = Buffer_GetByIndex(index);
  if (b == nullptr) return false;
  r.recordBuffer = index;
  r.recordSerial = b->serial;
  r.flags = flags;
  r.framesRecorded = 0;
  r.frameIndex = 0;
  // Text already typed before the recording is the baseline, so the first frame stores only what
  // was added since.
  r.previousTextCount = TextLength(KeyboardState.text);
  PutS32(b, kDebugInputVersion);
  PutU32(b, g_Random.seed);
  PutU32(b, g_Random.index);
  for (uint32_t word : g_Random.state) PutU32(b, word);
  PutS32(b, r.reserved);
  // The frame count isn't known yet. Its place is remembered and filled with 0, and
  // InputRecorder_Save writes the real number there.
  r.frameCountPosition = b->position;
  PutS32(b, 0);
  PutS32(b, flags);
  b->WriteString(r.note);
  r.recording = true;
  return true;
}

bool InputRecorder_Save(const char* file) {
  InputRecorderState& r = g_InputRecorder;
  // Recording ends even if the save fails further down.
  r.recording = false;
  IBuffer* b = Stream(r.recordBuffer, r.recordSerial);
  if (b == nullptr) {
    ErrorConsole->Output("Unable to find RecordBuffer, can't save recording\n");
    return false;
  }
  const int32_t end = b->position;
  b->Seek(BUFFER_SEEK_START, r.frameCountPosition);
  PutS32(b, r.framesRecorded);
  // Back to the end after the patch, so that the position again marks where a further write
  // belongs.
  b->Seek(BUFFER_SEEK_START, end);
  int32_t size = 0;
  uint8_t* packed = b->Compress(0, b->usedSize, &size);
  if (packed == nullptr || size <= 0) {
    ErrorConsole->Output("Unable to Compress buffer\n");
    MemoryManager::Free(packed);
    return false;
  }
  const bool written = file != nullptr && LoadSave_WriteFile(file, packed, size);
  MemoryManager::Free(packed);
  // Reached whether or not the file was written, so a failed write also gives up the stream. A
  // failed compression returns earlier and keeps it.
  FreeStream(&r.recordBuffer, &r.recordSerial);
  return written;
}

bool InputRecorder_StartPlayback(const char* file) {
  InputRecorderState& r = g_InputRecorder;
  if (r.playing) {
    ErrorConsole->Output("Input already playing back\n");
    return false;
  }
  if (r.recording) {
    ErrorConsole->Output("Input already recording, can't playback\n");
    return false;
  }
  if (!InputRecorder_Load(file)) return false;
  // Set only after the load succeeded, so a bad file leaves the live input in charge.
  r.playing = true;
  return true;
}

bool InputRecorder_Load(const char* file) {
  InputRecorderState& r = g_InputRecorder;
  auto* packed = new CBuffer(kInitialSize, BUFFER_GROW, 1);
  if (file == nullptr || !packed->Load(file, 0, -1, 0)) {
    delete packed;
    ErrorConsole->Output("Unable to load file unable to playback input %s\n", file != nullptr ? file : "");
    return false;
  }
  int32_t size = 0;
  uint8_t* stream = packed->Decompress(&size);
  delete packed;
  if (stream == nullptr) {
    ErrorConsole->Output("Unable to load file unable to playback input %s\n", file);
    return false;
  }
  // The previous playback's stream is kept until the new file has been read and decompressed; a
  // missing file doesn't disturb it.
  FreeStream(&r.playBuffer, &r.playSerial);
  r.playBuffer = Buffer_CreateFromMemory(stream, size, true, BUFFER_GROW, 1);
  if (r.playBuffer < 0) {
    // No buffer took the memory over, so it is still this method's to free.
    MemoryManager::Free(stream);
    return false;
  }
  IBuffer* b = Buffer_GetByIndex(r.playBuffer);
  r.playSerial = b != nullptr ? b->serial : 0;
  // Playing a stream whose header did not read would replay garbage.
  if (b == nullptr || !ReadHeader(b, r)) {
    FreeStream(&r.playBuffer, &r.playSerial);
    return false;
  }
  r.playbackEnd = size;
  r.frameIndex = 0;
  return true;
}

void InputRecorder_RecordFrame() {
  InputRecorderState& r = g_InputRecorder;
  IBuffer* b = Stream(r.recordBuffer, r.recordSerial);
  if (b == nullptr) {
    ErrorConsole->Output("Unable to find RecordBuffer, can't record frame\n");
    return;
  }
  ++r.framesRecorded;
  ++r.frameIndex;
  WriteFrame(b, r);
}

void InputRecorder_PlayFrame() {
  InputRecorderState& r = g_InputRecorder;
  IBuffer* b = Stream(r.playBuffer, r.playSerial);
  if (b == nullptr) {
    ErrorConsole->Output("Unable to find PlayBuffer, can't playback frame\n");
    return;
  }
  // With an end of 1000 the last position that still plays a frame is 983; at 984 playback stops.
  // The margin keeps a short remainder from being read as a frame.
  if (b->position >= r.playbackEnd - kEndMargin) {
    ErrorConsole->Output("Ending playback as we have reached the end of the buffer %d\n", r.playbackEnd);
    InputRecorder_StopPlayback();
    return;
  }
  ++r.frameIndex;
  ReadFrame(b, r);
}

void InputRecorder_StopPlayback() {
  // Only the mode changes. The play buffer stays until the next load or a reset frees it.
  g_InputRecorder.playing = false;
  const int32_t map = CreateDsMap(1, "event_type", 0.0, "debug_input_playback_stopped");
  if (map >= 0) PostAsyncEvent(map, ASYNC_EVENT_SYSTEM);
}

void InputRecorder_Step() {
  if (g_InputRecorder.recording) InputRecorder_RecordFrame();
  else if (g_InputRecorder.playing) InputRecorder_PlayFrame();
}

void InputRecorder_Reset() {
  // Streams and note are freed before the assignment, which would otherwise overwrite the only
  // handles to them.
  InputRecorderState& r = g_InputRecorder;
  FreeStream(&r.recordBuffer, &r.recordSerial);
  FreeStream(&r.playBuffer, &r.playSerial);
  MemoryManager::Free(r.note);
  r = InputRecorderState{};
}

void DebugInput_RegisterFunctions() {
  static const FunctionEntry kFunctions[] = {
      {"debug_input_record", F_DebugInputRecord, 1},
      {"debug_input_save", F_DebugInputSave, 1},
      {"debug_input_playback", F_DebugInputPlayback, 1},
  };
  Function_AddTable(kFunctions);
}
