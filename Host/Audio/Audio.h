#pragma once
// Playback and capture devices on SDL's audio devices, pushed and pulled
// through SDL's queues (no callback thread of ours runs inside SDL), and the
// notices of devices that came or went.
#include <cstdint>
#include <string>
#include <vector>

namespace host::audio {

enum class Sample : uint8_t { Float32, Int16, Uint8, Int32 };

struct Format {
  int32_t frequency = 0;
  int32_t channels = 0;
  Sample sample = Sample::Float32;
  int32_t Bits() const;
  int32_t FrameBytes() const { return channels * Bits() / 8; }
};

struct Wanted {
  Format format;
  int32_t periodFrames = 0;  // SDL's buffer size
  bool allowFrequencyChange = false;
  bool allowChannelChange = false;
};

using DeviceId = uint32_t;  // 0 names no device

// Opens the default output (name null) or the capture device of that name,
// paused; 0 and Error() when none opens. obtained receives the format the
// device runs in.
DeviceId OpenPlayback(const Wanted& wanted, Format* obtained);
DeviceId OpenCapture(const char* name, const Wanted& wanted, Format* obtained);
// An output's close finishes in the background; FinishClosing waits for it
// and lets the audio system go down (any later open does the same first).
void Close(DeviceId device);
void FinishClosing();
const char* Error();

// Starts and stops the flow (playback plays silence while its queue is
// empty). Safe from any thread.
void Start(DeviceId device);
void Stop(DeviceId device);

// Playback: bytes waiting in the queue, and appending to it.
uint32_t QueuedBytes(DeviceId device);
bool Queue(DeviceId device, const void* data, uint32_t bytes);
// Capture: bytes captured and not read yet, and reading them.
uint32_t CapturedBytes(DeviceId device);
uint32_t Dequeue(DeviceId device, void* out, uint32_t bytes);
// True once an open capture device stopped for good (it was unplugged):
// what it captured before may still be waiting, but no read succeeds.
bool CaptureLost(DeviceId device);

// The capture devices' names, in the system's order.
std::vector<std::string> CaptureDeviceNames();

// One listener hears that the open output device went away, or that an
// output device came while none is open. It may only raise flags.
using DeviceListener = void (*)();
void SetDeviceListener(DeviceListener listener);
// The window's pump hands over SDL's audio-device events: added (which is
// a device index) or removed (which is an open device's id).
void NoteDeviceEvent(bool added, uint32_t which, bool capture);

// For tests: the format an output device offers in place of the one asked
// for: its sample type always, its channel count and frequency where the
// request allows a change. Null restores the request as asked.
void SetOfferedFormatForTests(const Format* offered);

// For tests: capture devices that exist only here. While a set is given,
// the capture names are its names, opening one of them gives a device in
// exactly the format asked for (unless it is refused), and what it captures
// is what DeliverCaptureForTests hands to the open device of that name.
// Null goes back to SDL's devices.
struct FakeCaptureSet {
  std::vector<std::string> names;
  std::vector<std::string> refused;  // named, but they do not open
};
void SetFakeCaptureForTests(const FakeCaptureSet* set);
// False when no open fake device has the name; bytes of a device that is
// stopped are dropped, as a paused device captures nothing.
bool DeliverCaptureForTests(const char* name, const void* data, uint32_t bytes);
// The open fake device of that name is lost from now on, as if unplugged;
// false when none is open.
bool LoseCaptureForTests(const char* name);

}  // namespace host::audio
