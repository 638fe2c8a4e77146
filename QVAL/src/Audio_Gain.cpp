/*
 * Fades gains over time and applies gain and pitch changes to one voice or to a whole sound. A
 * timed change puts a GainRamp on a shared list, and Audio_AdvanceFades moves the listed ramps on
 * and drops those that arrive; an untimed change is written to the ramp and straight to the live
 * sources concerned. The list holds bare pointers, so a ramp takes itself off it before it dies.
 */
#include "QVAL/src/Audio_Gain.h"

#include <forward_list>

#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"

namespace {

std::forward_list<GainRamp*> s_Fades;  // newest first
AudioClockFn s_Clock = nullptr;

}  // namespace

void Audio_SetFadeClock(AudioClockFn clock) { s_Clock = clock; }

int64_t Audio_FadeNow() { return s_Clock != nullptr ? s_Clock() : Audio_SteadyNanoseconds(); }

GainRamp::~GainRamp() { StopFading(); }

void GainRamp::StopFading() { s_Fades.remove(this); }

// A new fade starts at the value reached so far, so cutting into a running one causes no jump.
// Leaving the list first keeps a ramp on it at most once.
void GainRamp::Set(int64_t milliseconds, float value) {
  StopFading();
  target = value;
  const int64_t now = Audio_FadeNow();
  if (milliseconds > 0) {
    start = current;
    difference = target - start;
    startTime = now;
    endTime = now + milliseconds * 1000000;
    reciprocal = 1.0f / static_cast<float>(milliseconds * 1000000);
    s_Fades.push_front(this);
  } else {
    current = value;
    // With the end time already reached, a later Update just stores the target again; the groups'
    // tick calls Update even on ramps that are not fading.
    endTime = now;
  }
}

// From 1.0 to 0.5 over 200 ms, 50 ms in: f is 0.25 and current is -0.5 * 0.25 + 1.0 = 0.875. At
// the end the target itself is stored, so rounding cannot leave the gain just short of it.
bool GainRamp::Update(int64_t now) {
  if (now < endTime) {
    float f = reciprocal * static_cast<float>(now - startTime);
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    current = difference * f + start;
    return true;
  }
  current = target;
  return false;
}

void Audio_AdvanceFades() {
  const int64_t now = Audio_FadeNow();
  s_Fades.remove_if([now](GainRamp* ramp) { return !ramp->Update(now); });
}

bool Audio_IsFading(const GainRamp* ramp) {
  for (const GainRamp* r : s_Fades)
    if (r == ramp) return true;
  return false;
}

size_t Audio_FadeCount() {
  size_t n = 0;
  for (auto it = s_Fades.begin(); it != s_Fades.end(); ++it) ++n;
  return n;
}

namespace {

constexpr float kSmallestPitch = 1.1754944e-38f;

// A stopping voice, or one without a source, is left out of the direct gain writes, though its
// ramp still takes the new value.
bool Live(const SoundNoise* v) { return v->active && !v->finishing && v->sourceSlot >= 0; }

void SetSourceGain(SoundNoise* v, const char* function) {
  qvalSourcef(Audio_NoiseSource(v), AL_GAIN, GetGain(v));
  CheckALError("Setting source gain", __FILE__, function, __LINE__);
}

void SetSourcePitch(SoundNoise* v) {
  qvalSourcef(Audio_NoiseSource(v), AL_PITCH, GetPitch(v));
  AUDIO_CHECK("Setting source pitch", "QVAL_AudioSetPitch");
}

void setGainForSoundImmediate(int32_t id, float gain) {
  AudioAsset* a = Audio_GetAssetFromId(id);
  if (a == nullptr) return;
  a->gain.Set(0, gain);
  for (SoundNoise* v : g_AudioTables.voices)
    if (v->soundId == id && Live(v)) SetSourceGain(v, "setGainForSoundImmediate");
}

void setGainForNoiseImmediate(SoundNoise* v, float gain) {
  v->gain.Set(0, gain);
  if (Live(v)) SetSourceGain(v, "setGainForNoiseImmediate");
}

}  // namespace

// NaN fails the first comparison and so falls to 0.
float Audio_SafeGain(float gain) { return gain > 0.0f ? (gain < kMaxGain ? gain : kMaxGain) : 0.0f; }
float Audio_SafeGain(double gain) {
  return gain > 0.0 ? (gain < kMaxGain ? static_cast<float>(gain) : kMaxGain) : 0.0f;
}

void Audio_SetNoiseGain(SoundNoise* v, uint32_t milliseconds, float gain) {
  gain = Audio_SafeGain(gain);
  if (milliseconds != 0) v->gain.Set(milliseconds, gain);
  else setGainForNoiseImmediate(v, gain);
}

int32_t QVAL_AudioSetGain(int32_t id, float gain, uint32_t milliseconds) {
  const float g = Audio_SafeGain(gain);
  SoundNoise* v = nullptr;
  AudioAsset* a = nullptr;
  if (int32_t r = Audio_ResolveVoiceOrAsset(id, &v, &a); r != QVAL_OK) return r;
  if (v != nullptr) Audio_SetNoiseGain(v, milliseconds, g);
  else if (milliseconds != 0) a->gain.Set(milliseconds, g);
  else setGainForSoundImmediate(id, g);
  return QVAL_OK;
}

int32_t QVAL_AudioGetGain(int32_t id, float* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  SoundNoise* v = nullptr;
  AudioAsset* a = nullptr;
  if (int32_t r = Audio_ResolveVoiceOrAsset(id, &v, &a); r != QVAL_OK) return r;
  *out = v != nullptr ? v->gain.Get() : a->gain.Get();
  return QVAL_OK;
}

int32_t QVAL_AudioSetPitch(int32_t id, float pitch) {
  // Zero, negative and NaN pitches all fail this test and end at the floor, so the source gets a
  // pitch above 0.
  const float p = pitch > kSmallestPitch ? pitch : kSmallestPitch;
  SoundNoise* v = nullptr;
  AudioAsset* a = nullptr;
  if (int32_t r = Audio_ResolveVoiceOrAsset(id, &v, &a); r != QVAL_OK) return r;
  if (v != nullptr) {
    v->pitch = p;
    SetSourcePitch(v);
    return QVAL_OK;
  }
  a->pitch = p;
  for (SoundNoise* voice : g_AudioTables.voices)
    if (voice->soundId == id && voice->active && !voice->finishing) SetSourcePitch(voice);
  return QVAL_OK;
}

int32_t QVAL_AudioGetPitch(int32_t id, float* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  SoundNoise* v = nullptr;
  AudioAsset* a = nullptr;
  if (int32_t r = Audio_ResolveVoiceOrAsset(id, &v, &a); r != QVAL_OK) return r;
  *out = v != nullptr ? v->pitch : a->pitch;
  return QVAL_OK;
}
