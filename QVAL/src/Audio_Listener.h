#pragma once
// The one listener (index 0): its pose and gain, handed to the device
// layer's listener, and the global listener mask that new emitters take.
// Main thread only.
#include <cstdint>

struct Listener {
  float position[3] = {};
  float velocity[3] = {};
  float lookAt[3] = {0.0f, 0.0f, 1.0f};
  float up[3] = {0.0f, 1.0f, 0.0f};
  float gain = 1.0f;

  // Reaches the device at once.
  void SetGain(float value);
  // Pose to the device; the tick runs it, so pose changes wait for it.
  void Update();
};

// Null before QVAL_Init and after QVAL_Quit.
Listener* Audio_GetListener();
void Audio_CreateListener();
void Audio_DestroyListener();
uint32_t Audio_GetGlobalListenerMask();

struct QVAL_ListenerInfo {
  const char* name;
  uint32_t mask;
  int32_t index;
};

int32_t QVAL_ListenerGetGain(int32_t listener, float* out);
int32_t QVAL_ListenerSetGain(int32_t listener, float gain);
int32_t QVAL_ListenerSetPosition(int32_t listener, float x, float y, float z);
int32_t QVAL_ListenerSetVelocity(int32_t listener, float x, float y, float z);
int32_t QVAL_ListenerSetOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY, float upZ);
// Position, velocity, look-at and up.
int32_t QVAL_ListenerGetData(int32_t listener, float out[12]);
int32_t QVAL_ListenerGetInfo(int32_t listener, QVAL_ListenerInfo* out);
int32_t QVAL_ListenerGetCount(int32_t* out);
int32_t QVAL_ListenerGetGlobalMask(uint32_t* out);
int32_t QVAL_ListenerSetGlobalMask(uint32_t mask);
