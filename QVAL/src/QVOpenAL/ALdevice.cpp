/*
 * Opens and closes output devices, holds the one current context and passes capture and pause
 * calls on to a device. Opening runs a device through open, panning, reset and start, and a
 * failure at any step swaps in a silent device whose thread mixes at real-time pace into a block
 * nobody hears. Closing stops playback before the device is deleted. The tables turn a sample kind
 * and channel count into a format, and a format into a speaker order.
 */
#include "QVAL/src/QVOpenAL/ALdevice.h"

#include <atomic>
#include <cmath>

#include "QVAL/src/QVOpenAL/ALdevice_wasapi.h"

namespace {

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// context fully built.
std::atomic<ALCcontext*> s_Current{nullptr};

// updateSize and format are read once, before the loop, so they must be settled before
// StartPlayback.
int NullDeviceThread(void* arg) {
  auto* device = static_cast<ALCdevice_null*>(arg);
  const uint32_t update = device->updateSize;
  const uint64_t bytes =
      static_cast<uint64_t>(update) * ALFormatChannels(device->format) * ALFormatBytes(device->format);
  if (device->block == nullptr) device->block = Audio_AllocSamples(bytes);
  int64_t base = Audio_SteadyNanoseconds();
  const double period = static_cast<double>(update) / device->frequency;
  // Cut to whole microseconds: 1600 frames at 48000 Hz give 33333000 ns.
  const int64_t periodNs = static_cast<int64_t>(period * 1e6) * 1000;
  while (!device->thread.StopRequested()) {
    int64_t due = static_cast<int64_t>(static_cast<double>(Audio_SteadyNanoseconds() - base) / 1e9 * device->frequency);
    if (due < update) {
      Audio_ThreadTable().sleep(1);
      continue;
    }
    // A late wake-up is made good block by block. After 110 ms at 48000 Hz, 5280 frames are due:
    // three passes of 1600 run and 480 stay due, because base moves on by periods and not to the
    // present.
    while (due >= update) {
      MixData(device, device->block, update, true);
      // Follows the mix, which has to read the positions before they advance.
      UpdateSourcePositions(device, update);
      base += periodNs;
      due -= update;
    }
  }
  return 0;
}

}  // namespace

ALCdevice_struct::ALCdevice_struct() : catchUp(QVAL_DevicePresentFlag() ? 0 : 1) {
  // Identity order, which SetDefaultChannelOrder leaves as it is for mono and stereo.
  for (uint32_t i = 0; i < kMaxChannels; ++i) speakerMap[i] = i;
}

// Entry i names the speaker of channel i: entry 4 is BACK_LEFT in 5.1 but BACK_CENTER in 6.1.
// Entries past the layout's count are not touched.
void ALCdevice_struct::SetDefaultChannelOrder() {
  static constexpr uint32_t kQuad[] = {FRONT_LEFT, FRONT_RIGHT, BACK_LEFT, BACK_RIGHT};
  static constexpr uint32_t k51[] = {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_LEFT, BACK_RIGHT};
  static constexpr uint32_t k61[] = {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_CENTER, SIDE_LEFT, SIDE_RIGHT};
  static constexpr uint32_t k71[] = {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE,
                                     BACK_LEFT,  BACK_RIGHT,  SIDE_LEFT,    SIDE_RIGHT};
  auto put = [&](const uint32_t* order, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) speakerMap[i] = order[i];
  };
  switch (format) {
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32: put(kQuad, 4); break;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32: put(k51, 6); break;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32: put(k61, 7); break;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32: put(k71, 8); break;
    default: break;
  }
}

ALCdevice_null::~ALCdevice_null() {
  // The thread writes into block, so it has to end before block is freed.
  thread.Join();
  Audio_FreeSamples(block);
}

void ALCdevice_null::StartPlayback() {
  HostThread started;
  started.Start(NullDeviceThread, this);
  thread.Swap(started);
}

void ALCdevice_null::StopPlayback() { thread.Join(); }

// The row picks the same layout in each table, so all three must keep one order. Int16 with 6
// channels gives AL_FORMAT_51CHN16, and 3 channels fall back to mono. An unknown sample kind gives
// stereo float whatever the channel count.
uint32_t ALFormatFromObtained(ALSampleKind kind, uint32_t channels) {
  static constexpr uint32_t kFloat[] = {AL_FORMAT_MONO_FLOAT32, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_QUAD32,
                                        AL_FORMAT_51CHN32,      AL_FORMAT_61CHN32,        AL_FORMAT_71CHN32};
  static constexpr uint32_t k16[] = {AL_FORMAT_MONO16,  AL_FORMAT_STEREO16, AL_FORMAT_QUAD16,
                                     AL_FORMAT_51CHN16, AL_FORMAT_61CHN16,  AL_FORMAT_71CHN16};
  static constexpr uint32_t k8[] = {AL_FORMAT_MONO8,  AL_FORMAT_STEREO8, AL_FORMAT_QUAD8,
                                    AL_FORMAT_51CHN8, AL_FORMAT_61CHN8,  AL_FORMAT_71CHN8};
  if (kind == ALSampleKind::Other) return AL_FORMAT_STEREO_FLOAT32;
  int row = 0;  // 1 and every count not listed
  switch (channels) {
    case 2: row = 1; break;
    case 4: row = 2; break;
    case 6: row = 3; break;
    case 7: row = 4; break;
    case 8: row = 5; break;
    default: break;
  }
  return kind == ALSampleKind::Float ? kFloat[row] : kind == ALSampleKind::Int16 ? k16[row] : k8[row];
}

ALCcontext* qvalcGetCurrentContext() { return s_Current.load(std::memory_order_acquire); }

// The name is ignored. The device methods return nothing, so each step judges success by the
// sticky error; after the first failure the remaining steps are skipped.
ALCdevice_struct* qvalcOpenDevice(const char*) {
  ALCdevice_struct* device = new ALCdevice_wasapi;
  bool ok = true;
  auto step = [&](auto run) {
    if (!ok) return;
    run();
    ok = qvalGetError() == AL_NO_ERROR;
  };
  qvalGetError();  // an older error is not this open's
  step([&] { device->OpenPlayback("null"); });
  step([&] { InitPanning(device); });
  step([&] { device->ResetPlayback(); });
  step([&] { device->StartPlayback(); });
  if (ok) return device;
  // The destructor ends the render thread and closes the endpoint before the silent device takes
  // over.
  delete device;
  QVAL_Log(3, "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
  QVAL_Log(3, "Note: No audio will be heard.\n");
  device = new ALCdevice_null;
  device->OpenPlayback("null");
  InitPanning(device);
  device->ResetPlayback();
  device->StartPlayback();
  return device;
}

bool qvalcCloseDevice(ALCdevice_struct* device) {
  if (device == nullptr) return true;
  device->StopPlayback();
  device->ClosePlayback();
  delete device;
  return true;
}

ALCcontext* qvalcCreateContext(ALCdevice_struct* device) { return new ALCcontext(device); }

// Clears the current pointer only if it is this context, so destroying another one leaves the
// current alone. The device is not closed with it.
void qvalcDestroyContext(ALCcontext* context) {
  if (context == nullptr) return;
  ALCcontext* expected = context;
  s_Current.compare_exchange_strong(expected, nullptr);
  delete context;
}

ALCdevice_struct* qvalcGetContextsDevice(ALCcontext* context) { return context != nullptr ? context->device : nullptr; }

bool qvalcMakeContextCurrent(ALCcontext* context) {
  s_Current.store(context, std::memory_order_release);
  return true;
}

void qvalcSetContextDevice(ALCcontext* context, ALCdevice_struct* device) {
  if (context != nullptr) context->device = device;
}

void qvalcDevicePause() {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c != nullptr && c->device != nullptr) c->device->Pause();
}

void qvalcDeviceResume() {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c != nullptr && c->device != nullptr) c->device->Resume();
}

bool qvalcCaptureCloseDevice(ALCdevice_struct* device) {
  if (device == nullptr) return true;
  device->StopCapture();
  device->CloseCapture();
  return true;
}

void qvalcCaptureStart(ALCdevice_struct* device) {
  if (device != nullptr) device->StartCapture();
}

void qvalcCaptureStop(ALCdevice_struct* device) {
  if (device != nullptr) device->StopCapture();
}

uint32_t qvalcCaptureSamples(ALCdevice_struct* device, void* buffer, uint32_t samples) {
  return device != nullptr ? device->CaptureSamples(buffer, samples) : 0;
}

bool qvalcCaptureLost(ALCdevice_struct* device) { return device == nullptr || device->CaptureLost(); }

// out is written only for ALC_CAPTURE_SAMPLES with a device and room for one int; otherwise it
// keeps its value, so callers should preset it.
void qvalcGetIntegerv(ALCdevice_struct* device, uint32_t param, int size, int* out) {
  if (param == ALC_CAPTURE_SAMPLES) {
    if (out != nullptr && size >= 1 && device != nullptr) *out = static_cast<int>(device->AvailableSamples());
    return;
  }
  QVAL_Log(1, "QVOpenAl qvalcGetIntegerv currently does not support parameter %d\n", static_cast<int>(param));
}

const char* qvalcGetString(ALCdevice_struct* device, uint32_t param) {
  if (param == ALC_CAPTURE_DEVICE_SPECIFIER) {
    // Without a device this yields the list of capture names, each ended by a zero and the list by
    // an empty name. It also refreshes the list that qvalcCaptureOpenDevice searches.
    if (device == nullptr) return EnumerateCaptureDevices();
    QVAL_Log(1, "QVOpenAl qvalcGetString currently does not support getting the name of a device\n");
    return nullptr;
  }
  if (param == ALC_DEVICE_SPECIFIER) return device != nullptr ? "QVOpenAL Device" : nullptr;
  QVAL_Log(1, "QVOpenAl qvalcGetString currently does not support parameter %d\n", static_cast<int>(param));
  return nullptr;
}
