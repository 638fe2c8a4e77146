#pragma once
// Audio input: recording from the system's capture endpoints, listed by
// name, each active input under a small id (freed ids are reused oldest
// first). Captured data are 16-bit mono samples. Main thread only; the
// capture itself runs on each capture device's thread.
#include <cstdint>
#include <string>

struct ALCdevice_struct;

struct AudioInputDevice {
  explicit AudioInputDevice(const std::string& name);
  ~AudioInputDevice();
  AudioInputDevice(const AudioInputDevice&) = delete;
  AudioInputDevice& operator=(const AudioInputDevice&) = delete;

  bool StartCapture();
  // Stops and closes the capture stream.
  bool StopCapture();

  std::string name;
  ALCdevice_struct* device = nullptr;  // null when the open failed
  uint8_t capturing = 0;
};

// Enumerates the endpoints anew; the list's length.
uint32_t Audio_RefreshInputDeviceList();
// QVAL_Quit: every input stops and is forgotten; ids start again from 0.
void Audio_FreeInputs();

int32_t QVAL_InputGetCount(uint32_t* out);
// The name stays valid until the next enumeration.
int32_t QVAL_InputGetInfo(int32_t index, const char** out);
int32_t QVAL_InputStart(int32_t index, int32_t* outId);
int32_t QVAL_InputStop(int32_t id);
int32_t QVAL_InputPause();
int32_t QVAL_InputResume();
int32_t QVAL_InputGetNumActive(uint32_t* out);
// Always even: whole samples.
int32_t QVAL_InputGetAvailableBytes(int32_t id, uint32_t* out);
int32_t QVAL_InputGetData(int32_t id, void* destination, int32_t bytes);
