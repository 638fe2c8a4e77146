#pragma once
// Engine-wide settings (voice count, falloff model, output format) and the
// debug overlay's per-source statistics. Main thread only.
#include <cstdint>

struct QVAL_DebugInfo {
  uint32_t source;
  int32_t buffer;  // -1 without one
  const char* bufferName;
  uint32_t master;  // 0xFFFFFFFF when the source follows none
  uint32_t buffersQueued;
  int32_t gain;  // times 65,535
  uint32_t position;
  float progress;
  uint32_t state;  // 0 initial ... 5 stopped
};

struct QVAL_DebugSignal {
  const float* samples;  // interleaved
  uint32_t channels;
  uint32_t frames;
};

int32_t QVAL_EngineSetNumVoices(int32_t count);
int32_t QVAL_EngineSetFalloffModel(uint32_t model);
int32_t QVAL_EngineGetSampleRate(uint32_t* out);
uint32_t QVAL_EngineGetChannelCount();
int32_t QVAL_EngineIsAvailable(bool* out);
int32_t QVAL_EngineGetNumEmitters(int32_t* highest, uint32_t* slots, uint32_t* active);
int32_t QVAL_EngineSetDebugMode(bool on);
int32_t QVAL_EngineAcquireDebugSignal(QVAL_DebugSignal* out);
int32_t QVAL_EngineReleaseDebugSignal();
int32_t QVAL_EngineGetDebugInfoCount(uint32_t* out);
int32_t QVAL_EngineGetDebugInfo(QVAL_DebugInfo* out);
int32_t QVAL_DbToLin(double db, double* out);
int32_t QVAL_LinToDb(double linear, double* out);

// The device layer's distance model of the stored falloff model.
uint32_t Audio_GetDistanceModel();

// The voice pool's sources: made for a new count, deleted with the pool.
void Audio_CreateSources(uint32_t count);
void Audio_DeleteSources(uint32_t count, const char* function);
// Frees every voice, its ramp leaving the fade list first.
void Audio_FreeVoices();
