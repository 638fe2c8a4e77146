#pragma once
// The system's output and capture devices, on the host's audio devices.
// Output is pushed: the render thread keeps the device's queue about two
// periods deep. Capture is pulled every 10 ms into a ring of 16-bit mono.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Host/Audio/Audio.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

struct ALCdevice_wasapi : ALCdevice_struct {
  ~ALCdevice_wasapi() override;
  void OpenPlayback(const char* name) override;
  void StartPlayback() override;
  void StopPlayback() override;

  HostThread thread;
  void* block = nullptr;  // the render thread's mix block
  uint32_t blockFrames = 0;
  host::audio::DeviceId endpoint = 0;
  uint32_t frameBytes = 0;
  uint32_t targetFrames = 0;  // queue depth the render thread keeps
};

// Bytes from the allocator table; one byte always stays free.
class CaptureRingBuffer {
 public:
  explicit CaptureRingBuffer(uint32_t size);
  ~CaptureRingBuffer();
  CaptureRingBuffer(const CaptureRingBuffer&) = delete;
  CaptureRingBuffer& operator=(const CaptureRingBuffer&) = delete;
  uint32_t Readable();
  uint32_t Writable();
  // Both answer the bytes moved; what does not fit is dropped.
  uint32_t Write(const void* data, uint32_t bytes);
  uint32_t Read(void* out, uint32_t bytes);

 private:
  HostMutex mutex_;
  uint8_t* data_;
  uint32_t size_;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};

struct ALCdevice_capture_wasapi : ALCdevice_struct {
  ~ALCdevice_capture_wasapi() override;
  void OpenCapture(uint32_t rate, uint32_t samples) override;
  void CloseCapture() override;
  void StartCapture() override { capturing.store(1, std::memory_order_relaxed); }
  void StopCapture() override { capturing.store(0, std::memory_order_relaxed); }
  uint32_t CaptureSamples(void* buffer, uint32_t samples) override;
  bool CaptureLost() override { return stream == 0 || host::audio::CaptureLost(stream); }
  uint32_t AvailableSamples() override;
  // Converts one packet of the stream's format into 16-bit mono at 16 kHz
  // (16-bit mono streams pass as they are) and writes it to the ring.
  void ConvertPacket(const void* data, uint32_t frames, bool silent);

  HostThread thread;
  CaptureRingBuffer* ring = nullptr;
  std::string name;
  host::audio::DeviceId stream = 0;
  uint32_t streamRate = 16000;
  uint32_t streamChannels = 0;
  uint32_t streamBits = 0;
  std::atomic<uint8_t> capturing{0};
  float staging[2048] = {};
  int16_t staging16[2048] = {};
};

// The capture devices' names, each ended by a NUL, the list by an empty
// name; at most 1,024 bytes.
const char* EnumerateCaptureDevices();
// Builds the list from names (the enumeration's second half).
const char* BuildCaptureDeviceList(const std::vector<std::string>& names);
