/*
 * Saves and restores one step of keyboard and mouse state as a fixed-size byte record.
 * IO_WriteFileFrame serialises the state into a local block and appends it; IO_ReadFileFrame
 * fetches a whole block before decoding it. InputRecord_Write and InputRecord_Read must visit the
 * same fields in the same order and widths, and their total must stay kInputRecordSize, because
 * neither checks the cursor against the end.
 */
#include "Files/IO/IO_Record.h"

#include <cstring>

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/Win32/LoadSave.h"

InputRecordState g_InputRecord;

namespace {

constexpr int32_t kRecordDevices = 10;
static_assert(IO_BUTTON_DEVICE_COUNT == kRecordDevices, "the record holds every button device");
constexpr size_t kMouseBlock = kRecordDevices * IO_MOUSE_BUTTON_COUNT;

// Little-endian cursor over a record.
struct Writer {
  uint8_t* p;
  void I32(int32_t v) {
    // The unsigned cast makes the shift independent of the sign: -2 is stored as FE FF FF FF,
    // lowest byte first.
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }
  void Bytes(const uint8_t* b, size_t n) {
    if (b != nullptr) std::memcpy(p, b, n);
    else std::memset(p, 0, n);
    p += n;
  }
};
struct Reader {
  const uint8_t* p;
  int32_t I32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*p++) << (8 * i);
    return static_cast<int32_t>(v);
  }
  void Bytes(uint8_t* b, size_t n) {
    if (b != nullptr) std::memcpy(b, p, n);
    p += n;
  }
};

}  // namespace

void IO_OpenInputFile(const char* fileName, bool record, bool playback) {
  // Closing first also resets the flags, so a call that asks for neither mode switches both off.
  IO_CloseInputFile();
  if ((!record && !playback) || fileName == nullptr) return;
  g_InputRecord.playback = playback;
  g_InputRecord.recording = !playback;
  g_InputRecord.file = FOpenUTF8(fileName, playback ? "rb" : "w+b");
  if (g_InputRecord.file != nullptr) setvbuf(g_InputRecord.file, nullptr, _IONBF, 0);
}

void IO_CloseInputFile() {
  if (g_InputRecord.file != nullptr) fclose(g_InputRecord.file);
  g_InputRecord = InputRecordState{};
}

void IO_ReadFileFrame() {
  FILE* f = g_InputRecord.file;
  if (f == nullptr || feof(f)) return;
  uint8_t record[kInputRecordSize];
  // A short read leaves through here before any decoding, so the step's state is never half
  // replaced.
  if (fread(record, 1, sizeof record, f) != sizeof record) return;
  InputRecord_Read(record);
  // The record's mouse is device 0, as live sampling makes it.
  g_TouchDevices[0].x = MouseWindowX[0];
  g_TouchDevices[0].y = MouseWindowY[0];
}

void IO_WriteFileFrame() {
  FILE* f = g_InputRecord.file;
  // Playback leaves recording false, so the file being read is never written.
  if (!g_InputRecord.recording || f == nullptr) return;
  uint8_t record[kInputRecordSize];
  InputRecord_Write(record);
  fwrite(record, 1, sizeof record, f);
  fflush(f);
}

void InputRecord_Write(uint8_t* out) {
  const KeyboardStateRecord& k = KeyboardState;
  const MouseStateRecord& m = MouseState;
  Writer w{out};
  w.I32(k.lastChar);
  for (int32_t i = 0; i < IO_TEXT_LENGTH; ++i) w.I32(k.text[i]);
  w.I32(k.lastKey);
  w.I32(k.key);
  w.Bytes(k.down, IO_KEY_COUNT);
  w.Bytes(k.released, IO_KEY_COUNT);
  w.Bytes(k.pressed, IO_KEY_COUNT);
  w.I32(m.lastButton);
  // Ten devices have a slot but just device 0 has a value here; nine zeros fill the other 36
  // bytes.
  for (int32_t d = 1; d < kRecordDevices; ++d) w.I32(0);
  w.I32(m.button);
  for (int32_t d = 1; d < kRecordDevices; ++d) w.I32(0);
  // kMouseBlock spans the buttons of all ten devices, so these arrays are stored whole.
  w.Bytes(m.down, kMouseBlock);
  w.Bytes(m.released, kMouseBlock);
  w.Bytes(m.pressed, kMouseBlock);
  const uint8_t wheelUp = m.wheelUp, wheelDown = m.wheelDown;
  w.Bytes(&wheelUp, 1);
  w.Bytes(nullptr, kRecordDevices - 1);
  w.Bytes(&wheelDown, 1);
  w.Bytes(nullptr, kRecordDevices - 1);
  w.I32(m.screenX);
  w.I32(m.screenY);
  w.I32(MouseWindowX[0]);
  w.I32(MouseWindowY[0]);
}

void InputRecord_Read(const uint8_t* in) {
  KeyboardStateRecord& k = KeyboardState;
  MouseStateRecord& m = MouseState;
  Reader r{in};
  k.lastChar = r.I32();
  for (int32_t i = 0; i < IO_TEXT_LENGTH; ++i) k.text[i] = r.I32();
  k.text[IO_TEXT_LENGTH - 1] = 0;  // a broken file cannot leave the string open
  k.lastKey = r.I32();
  k.key = r.I32();
  r.Bytes(k.down, IO_KEY_COUNT);
  r.Bytes(k.released, IO_KEY_COUNT);
  r.Bytes(k.pressed, IO_KEY_COUNT);
  m.lastButton = r.I32();
  for (int32_t d = 1; d < kRecordDevices; ++d) r.I32();
  m.button = r.I32();
  for (int32_t d = 1; d < kRecordDevices; ++d) r.I32();
  r.Bytes(m.down, kMouseBlock);
  r.Bytes(m.released, kMouseBlock);
  r.Bytes(m.pressed, kMouseBlock);
  uint8_t wheel[kRecordDevices];
  // All ten wheel bytes must be consumed to keep the cursor aligned, though just the first counts.
  r.Bytes(wheel, kRecordDevices);
  m.wheelUp = wheel[0] != 0;
  r.Bytes(wheel, kRecordDevices);
  m.wheelDown = wheel[0] != 0;
  m.screenX = r.I32();
  m.screenY = r.I32();
  MouseWindowX[0] = r.I32();
  MouseWindowY[0] = r.I32();
}
