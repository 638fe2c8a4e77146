#pragma once
// The output device family, the silent device, the device-level calls, the
// speaker layout and panning set-up, spatialisation and the mixer.
#include <atomic>
#include <cstdint>

#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"

struct ALCdevice_struct {
  ALCdevice_struct();
  virtual ~ALCdevice_struct() = default;
  ALCdevice_struct(const ALCdevice_struct&) = delete;
  ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

  virtual void SetDefaultChannelOrder();
  virtual void OpenPlayback(const char*) {}
  virtual void ClosePlayback() {}
  virtual void ResetPlayback() {}
  virtual void StartPlayback() {}
  virtual void StopPlayback() {}
  virtual void Pause() {}
  virtual void Resume() {}
  virtual void OpenCapture(uint32_t, uint32_t) {}
  virtual void CloseCapture() {}
  virtual void StartCapture() {}
  virtual void StopCapture() {}
  virtual uint32_t CaptureSamples(void*, uint32_t) { return 0; }
  virtual uint32_t AvailableSamples() { return 0; }
  // True once the capture endpoint went away for good.
  virtual bool CaptureLost() { return false; }

  uint32_t format = AL_FORMAT_STEREO16;
  uint32_t frequency = 48000;
  uint32_t updateSize = 1600;
  uint32_t listenerMask = 1;
  uint8_t duplicateStereo = 0;
  uint32_t channelCount = 2;
  float channelMatrix[kMaxChannels][kMaxChannels] = {};
  uint32_t speakerMap[kMaxChannels] = {};
  float panningTable[512][kMaxChannels] = {};
  // Set when the device replaces one lost to a device change: the first
  // pass first advances the sources by the time that went by.
  std::atomic<uint8_t> catchUp{0};
};

// Mixes for a device of its own on a thread of its own and throws the
// mix away, so sources still advance and end when no output opens.
struct ALCdevice_null : ALCdevice_struct {
  ~ALCdevice_null() override;
  void StartPlayback() override;
  void StopPlayback() override;

  HostThread thread;
  void* block = nullptr;
};

// Device-level calls.
ALCdevice_struct* qvalcOpenDevice(const char* name);
bool qvalcCloseDevice(ALCdevice_struct* device);
ALCcontext* qvalcCreateContext(ALCdevice_struct* device);
void qvalcDestroyContext(ALCcontext* context);
ALCdevice_struct* qvalcGetContextsDevice(ALCcontext* context);
bool qvalcMakeContextCurrent(ALCcontext* context);
void qvalcSetContextDevice(ALCcontext* context, ALCdevice_struct* device);
void qvalcDevicePause();
void qvalcDeviceResume();
ALCdevice_struct* qvalcCaptureOpenDevice(const char* name);
bool qvalcCaptureCloseDevice(ALCdevice_struct* device);
void qvalcCaptureStart(ALCdevice_struct* device);
void qvalcCaptureStop(ALCdevice_struct* device);
uint32_t qvalcCaptureSamples(ALCdevice_struct* device, void* buffer, uint32_t samples);
bool qvalcCaptureLost(ALCdevice_struct* device);
void qvalcGetIntegerv(ALCdevice_struct* device, uint32_t param, int size, int* out);
const char* qvalcGetString(ALCdevice_struct* device, uint32_t param);

// Speaker layout and panning table from the device format.
void InitPanning(ALCdevice_struct* device);
// The panning row (0-511) of a direction: 0 ahead, 128 right, 256 behind.
int PanPositionIndex(float re, float im);
// One gain per output channel and the pitch factor of a source.
void ComputeSourceMixParams(const ALsource* source, const ALCcontext* context, const ALCdevice_struct* device,
                            ALMixParams* out, bool ramp, float gain);

// The mixer, on the device's thread.
void MixData(ALCdevice_struct* device, void* output, uint32_t frames, bool ramp);
void UpdateSourcePositions(ALCdevice_struct* device, uint32_t frames);
void CatchUpSourcePositions(ALCdevice_struct* device, uint32_t frames);
// Adds one source block (S channels) into the output (C channels), ramping
// each channel's gain from g0 to g1 over L frames; writes back into g0.
void MixWithGains(const ALCdevice_struct* device, uint32_t sourceChannels, const float* source, uint32_t channels,
                  float* output, float* g0, const float* g1, int32_t rampLength, uint32_t count);
float StereoChannelGain(const ALCdevice_struct* device, uint32_t sourceChannels, uint32_t channels, uint32_t c,
                        uint32_t d);

// Device buffers over PCM bytes, which are not copied: a RIFF/WAVE image
// of uncompressed PCM, or raw frames of 1 or 2 channels of 8 or 16 bits.
// The buffer's name, or 0 when the image or layout is refused.
uint32_t CreateBufferFromWavImage(const void* image, uint32_t size);
uint32_t CreateBufferFromPCM(const void* data, uint32_t size, uint32_t channels, uint32_t bits, uint32_t rate);

// Steady-clock end of the latest pass (0 before the first), kept across
// device replacements.
int64_t Audio_LastMixTime();
void Audio_SetLastMixTime(int64_t ns);

// The speaker layout of an SDL-style obtained format: sample kind by its
// bits (32 float, 16 or 8 integer, anything else) and channel count.
enum class ALSampleKind { Float, Int16, Int8, Other };
uint32_t ALFormatFromObtained(ALSampleKind kind, uint32_t channels);
