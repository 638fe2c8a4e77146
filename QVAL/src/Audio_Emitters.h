#pragma once
// The emitters: places that voices play from, with their own gain, pitch,
// falloff and listener mask. An emitter slot is reused once freed; its
// voices are those whose emitter it is. Main thread only.
#include <cstdint>

#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_Listener.h"

struct AudioEmitter {
  uint8_t active = 0;
  int32_t index = -1;  // its slot in the emitter table
  float position[3] = {};
  float velocity[3] = {};
  float referenceDistance = 100.0f;
  float maxDistance = 100000.0f;
  float falloffFactor = 1.0f;
  GainRamp gain{1.0f};
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  uint32_t bus = 0;  // the handle of the bus it feeds, the main bus's by default
};

// The active emitter at the index, or null.
AudioEmitter* Audio_GetEmitter(int32_t index);
// Forgets every emitter (the library's shutdown).
void Audio_FreeEmitters();
// Moves every voice on an active emitter to its emitter's place (the tick).
void Audio_UpdateEmitterVoices();

int32_t QVAL_EmitterCreate(int32_t* out);
int32_t QVAL_EmitterFree(int32_t emitter);
int32_t QVAL_EmitterExists(int32_t emitter, bool* out);
int32_t QVAL_EmitterGetPosition(int32_t emitter, float out[3]);
int32_t QVAL_EmitterSetPosition(int32_t emitter, float x, float y, float z);
int32_t QVAL_EmitterGetVelocity(int32_t emitter, float out[3]);
int32_t QVAL_EmitterSetVelocity(int32_t emitter, float x, float y, float z);
int32_t QVAL_EmitterSetFalloff(int32_t emitter, float referenceDistance, float maxDistance, float factor);
int32_t QVAL_EmitterGetGain(int32_t emitter, float* out);
int32_t QVAL_EmitterSetGain(int32_t emitter, int32_t timeMs, float gain);
int32_t QVAL_EmitterGetPitch(int32_t emitter, float* out);
int32_t QVAL_EmitterSetPitch(int32_t emitter, float pitch);
int32_t QVAL_EmitterGetListenerMask(int32_t emitter, uint32_t* out);
int32_t QVAL_EmitterSetListenerMask(int32_t emitter, uint32_t mask);
int32_t QVAL_EmitterGetBus(int32_t emitter, uint32_t* out);
int32_t QVAL_EmitterSetBus(int32_t emitter, uint32_t bus);
// The highest active index (-1 for none), the slot count and the active count.
void Audio_CountEmitters(int32_t* highest, uint32_t* slots, uint32_t* active);
