/*
 * While a recorder exists, calls to QVAL_AudioPlay end here instead of in the library: the
 * constructor publishes the object in g_Recorder, and the wrapper reads that pointer on each call.
 */
#include "support/AudioPlayRecorder.h"

#include "QVAL/src/Audio_HostTables.h"

namespace {
test::AudioPlayRecorder* g_Recorder = nullptr;
}  // namespace

namespace test {
AudioPlayRecorder::AudioPlayRecorder() { g_Recorder = this; }
AudioPlayRecorder::~AudioPlayRecorder() { g_Recorder = nullptr; }
}  // namespace test

// The linker's names for QVAL_AudioPlay (const SoundPlayDesc*, int32_t*).
extern "C" int32_t __real__Z14QVAL_AudioPlayPK13SoundPlayDescPi(const SoundPlayDesc* desc, int32_t* voice);

extern "C" int32_t __wrap__Z14QVAL_AudioPlayPK13SoundPlayDescPi(const SoundPlayDesc* desc, int32_t* voice) {
  if (g_Recorder == nullptr) return __real__Z14QVAL_AudioPlayPK13SoundPlayDescPi(desc, voice);
  g_Recorder->requests.push_back(*desc);
  *voice = g_Recorder->voice;
  // The voice is already written, so a failing result delivers it too.
  if (g_Recorder->result != 0) return QVAL_SetError(g_Recorder->result, "%s", g_Recorder->errorText.c_str());
  return 0;
}
