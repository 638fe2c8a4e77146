/*
 * Holds the pose and gain of a single listener and passes them to the device layer in two ways.
 * The pose setters only write the stored fields, which Listener::Update sends later; a gain is
 * sent as soon as it is set. Calls that read or change the listener go through Find, which turns a
 * missing listener or an index other than 0 into an error code. The global mask is separate state
 * that creating and destroying the listener leave alone.
 */
#include "QVAL/src/Audio_Listener.h"

#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"

namespace {

Listener* s_Listener = nullptr;
uint32_t s_GlobalMask = 1;  // for the whole process

int32_t NoListener() { return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio listener has not been initialised\n"); }

int32_t BadListener() { return Audio_ErrorBadIndex("Index did not map to an existing audio listener\n"); }

// The listener when the index names it; the missing listener is told first.
int32_t Find(int32_t index, Listener** out) {
  *out = s_Listener;
  if (*out == nullptr) return NoListener();
  // out holds the listener even when the index is refused, so callers go by the code and not by
  // the pointer.
  return index == 0 ? QVAL_OK : BadListener();
}

void Store(float* to, float x, float y, float z) {
  to[0] = x;
  to[1] = y;
  to[2] = z;
}

}  // namespace

void Listener::SetGain(float value) {
  gain = value;
  qvalListenerf(AL_GAIN, value);
  CheckALError("Setting listener gain", __FILE__, "SetGain", __LINE__);
}

void Listener::Update() {
  // Without a current context the pose just stays stored, and a later update sends it.
  if (qvalcGetCurrentContext() == nullptr) return;
  qvalListener3f(AL_POSITION, position[0], position[1], position[2]);
  CheckALError("Setting listener position", __FILE__, "Update", __LINE__);
  qvalListener3f(AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
  CheckALError("Setting listener velocity", __FILE__, "Update", __LINE__);
  // The device layer takes both vectors in one array, look-at first and up second.
  const float orientation[6] = {lookAt[0], lookAt[1], lookAt[2], up[0], up[1], up[2]};
  qvalListenerfv(AL_ORIENTATION, orientation);
  CheckALError("Setting listener orientation", __FILE__, "Update", __LINE__);
}

Listener* Audio_GetListener() { return s_Listener; }

void Audio_CreateListener() {
  // A repeated create starts over: pose and gain are back at their defaults, and both are sent at
  // once so the device agrees with the fields.
  delete s_Listener;
  s_Listener = new Listener;
  s_Listener->SetGain(1.0f);
  s_Listener->Update();
}

void Audio_DestroyListener() {
  delete s_Listener;
  s_Listener = nullptr;
}

uint32_t Audio_GetGlobalListenerMask() { return s_GlobalMask; }

int32_t QVAL_ListenerGetGain(int32_t index, float* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  Listener* l = nullptr;
  if (const int32_t r = Find(index, &l)) return r;
  *out = l->gain;
  return QVAL_OK;
}

int32_t QVAL_ListenerSetGain(int32_t index, float gain) {
  Listener* l = nullptr;
  if (const int32_t r = Find(index, &l)) return r;
  l->SetGain(Audio_SafeGain(gain));
  return QVAL_OK;
}

int32_t QVAL_ListenerSetPosition(int32_t index, float x, float y, float z) {
  Listener* l = nullptr;
  if (const int32_t r = Find(index, &l)) return r;
  Store(l->position, x, y, z);
  return QVAL_OK;
}

int32_t QVAL_ListenerSetVelocity(int32_t index, float x, float y, float z) {
  Listener* l = nullptr;
  if (const int32_t r = Find(index, &l)) return r;
  Store(l->velocity, x, y, z);
  return QVAL_OK;
}

int32_t QVAL_ListenerSetOrientation(int32_t index, float atX, float atY, float atZ, float upX, float upY, float upZ) {
  Listener* l = nullptr;
  if (const int32_t r = Find(index, &l)) return r;
  Store(l->lookAt, atX, atY, atZ);
  Store(l->up, upX, upY, upZ);
  return QVAL_OK;
}

int32_t QVAL_ListenerGetData(int32_t index, float out[12]) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  Listener* l = nullptr;
  if (const int32_t r = Find(index, &l)) return r;
  // Position fills 0 to 2, velocity 3 to 5, look-at 6 to 8 and up 9 to 11; with i = 1 the look-at
  // y lands in out[7].
  for (int i = 0; i < 3; ++i) {
    out[i] = l->position[i];
    out[3 + i] = l->velocity[i];
    out[6 + i] = l->lookAt[i];
    out[9 + i] = l->up[i];
  }
  return QVAL_OK;
}

int32_t QVAL_ListenerGetInfo(int32_t index, QVAL_ListenerInfo* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  // The answer is fixed, so index 0 gets it even before a listener exists; the mask is 1u << 0,
  // which is 1.
  if (index != 0) return BadListener();
  *out = {"default", 1u << index, index};
  return QVAL_OK;
}

int32_t QVAL_ListenerGetCount(int32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = 1;
  return QVAL_OK;
}

int32_t QVAL_ListenerGetGlobalMask(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = s_GlobalMask;
  return QVAL_OK;
}

int32_t QVAL_ListenerSetGlobalMask(uint32_t mask) {
  s_GlobalMask = mask;
  return QVAL_OK;
}
