/*
 * Wraps the library's recording calls so that the guard runs before them and the result check
 * after. Starting a recording yields a handle, which Audio_InputStop takes; pausing and resuming
 * take no handle, so they are not aimed at one recording.
 */
#include "Files/Sound/Audio_Guarded.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "QVAL/src/Audio_Input.h"

uint32_t Audio_InputGetCount() {
  return Audio_GuardedGet<uint32_t>("Audio_InputGetCount", 0, [](uint32_t* out) { return QVAL_InputGetCount(out); });
}

int32_t Audio_InputGetInfo(int32_t device) {
  if (!Audio_Guard("Audio_InputGetInfo")) return -1;
  const char* name = nullptr;
  // Code 8 passes the check without a report but is not 0, so it answers -1 too, before a map is
  // made.
  if (Audio_CheckResult(QVAL_InputGetInfo(device, &name)) != 0) return -1;
  // Every recording is signed 16-bit mono at 16 kHz.
  return CreateDsMap(5, "name", 0.0, name != nullptr ? name : "", "index", static_cast<double>(device), nullptr,
                     "data_format", 4.0, nullptr, "sample_rate", 16000.0, nullptr, "channels", 0.0, nullptr);
}

int32_t Audio_InputStart(int32_t device) {
  return Audio_GuardedGet<int32_t>("Audio_InputStart", -1, [&](int32_t* out) { return QVAL_InputStart(device, out); });
}

int32_t Audio_InputStop(int32_t handle) {
  if (!Audio_Guard("Audio_InputStop")) return -1;
  return Audio_CheckResult(QVAL_InputStop(handle)) == 0 ? 0 : -1;
}

void Audio_InputPause() { Audio_GuardedCall("Audio_InputPause", [] { return QVAL_InputPause(); }); }
void Audio_InputResume() { Audio_GuardedCall("Audio_InputResume", [] { return QVAL_InputResume(); }); }
