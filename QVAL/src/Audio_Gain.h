#pragma once
// Gains that fade linearly over time, and the list of those fading now,
// which the tick advances. Main thread only.
#include <cstddef>
#include <cstdint>

struct GainRamp {
  GainRamp() = default;
  explicit GainRamp(float value) : current(value), start(value), target(value) {}
  ~GainRamp();
  GainRamp(const GainRamp&) = delete;
  GainRamp& operator=(const GainRamp&) = delete;

  // A time above 0 fades from the present value, else the value is taken
  // at once; either way a fade in progress ends.
  void Set(int64_t milliseconds, float value);
  float Get() const { return current; }
  // False once the fade has reached its target.
  bool Update(int64_t now);
  // Leaves the fade list without changing the value.
  void StopFading();

  float current = 1.0f;
  float start = 1.0f;
  float target = 1.0f;
  float difference = 0.0f;
  int64_t startTime = 0;
  int64_t endTime = 0;
  float reciprocal = 0.0f;
};

// Advances every fading ramp, newest first; finished ones leave the list.
void Audio_AdvanceFades();
bool Audio_IsFading(const GainRamp* ramp);
size_t Audio_FadeCount();

// The clock the fades read: steady nanoseconds unless a test sets its own.
using AudioClockFn = int64_t (*)();
void Audio_SetFadeClock(AudioClockFn clock);
int64_t Audio_FadeNow();

// Gains are never refused: NaN and values below 0 become 0, values past the
// ceiling become the ceiling, so that no one value can ruin a mix for good.
constexpr float kMaxGain = 1000.0f;
float Audio_SafeGain(float gain);
float Audio_SafeGain(double gain);

int32_t QVAL_AudioSetGain(int32_t id, float gain, uint32_t milliseconds);
int32_t QVAL_AudioGetGain(int32_t id, float* out);
int32_t QVAL_AudioSetPitch(int32_t id, float pitch);
int32_t QVAL_AudioGetPitch(int32_t id, float* out);

struct SoundNoise;
// Gains below 0 become 0; a time of 0 reaches the source at once.
void Audio_SetNoiseGain(SoundNoise* voice, uint32_t milliseconds, float gain);
