#pragma once
// Voices: one playing of a sound on one source of the voice pool. The
// pool grows to the engine's voice count and then steals by priority; a
// stopped voice keeps its slot and is reused. Main thread only.
#include <cstdint>

#include "QVAL/src/Audio_Gain.h"

struct AudioAsset;

struct SoundNoise {
  uint8_t active = 0;  // owns a playing, paused or starting source
  uint8_t finishing = 0;  // fading out after a stop
  uint8_t decoded = 0;  // fed by a decoding task
  int32_t sourceSlot = -1;
  uint32_t voiceId = 0;
  int32_t soundId = 0;
  float priority = 1.0f;
  uint8_t looping = 0;
  GainRamp gain{1.0f};
  float startOffset = 0.0f;  // seconds, -1: the sound's start position
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  void* emitter = nullptr;
  double loopStart = 0.0;
  double loopEnd = 0.0;
};

// What the host asks to play.
struct SoundPlayDesc {
  uint32_t kind;  // 0 plain, 1 at a position, 2 on an emitter
  int32_t soundId;
  double priority;
  uint8_t loop;
  double gain;
  double startOffset;  // -1: the sound's start position
  double pitch;
  uint32_t listenerMask;
  float x, y, z;
  float referenceDistance;
  float maxDistance;
  float falloffFactor;
  int32_t emitterIndex;
};

struct SoundPlayRequest {
  uint32_t kind = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float referenceDistance = 0.0f;
  float maxDistance = 1.0f;
  float falloffFactor = 1.0f;
  AudioAsset* asset = nullptr;
  uint32_t soundId = 0;
  void* emitter = nullptr;
  int32_t emitterIndex = -1;
  float priority = 0.0f;
  uint8_t loop = 0;
  float gain = 1.0f;
  float startOffset = -1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
};

struct QVAL_EndOfPlaybackEvent {
  uint32_t voiceId;
  uint32_t soundId;
  uint8_t wasStopped;
};

int32_t QVAL_AudioPlay(const SoundPlayDesc* desc, int32_t* outVoiceId);
int32_t QVAL_AudioStop(int32_t id);
int32_t QVAL_AudioStopAll(bool immediate);
int32_t QVAL_AudioPause(int32_t id);
int32_t QVAL_AudioResume(int32_t id);
int32_t QVAL_AudioPauseAll();
int32_t QVAL_AudioResumeAll();
int32_t QVAL_AudioIsPlaying(int32_t id, bool* out);
int32_t QVAL_AudioIsPaused(int32_t id, bool* out);
int32_t QVAL_AudioGetIdFromVoice(int32_t voiceId, int32_t* out);
int32_t QVAL_AudioGetListenerMask(int32_t id, uint32_t* out);
int32_t QVAL_AudioSetListenerMask(int32_t id, uint32_t mask);
int32_t QVAL_AudioGetPlaybackPosition(int32_t id, float* out);
int32_t QVAL_AudioSetPlaybackPosition(int32_t id, float seconds);
int32_t QVAL_AudioGetEndOfPlaybackEvent(QVAL_EndOfPlaybackEvent* out);

// Active, not finishing and with that id.
SoundNoise* Audio_GetNoiseFromId(int32_t voiceId);
// Plays that sound and is not finishing, active or not.
SoundNoise* Audio_GetNoiseFromAsset(int32_t soundId);
SoundNoise* Audio_GetSoundSourceToPlay(int32_t soundId, float priority);
int32_t Audio_PlaySound(const SoundPlayRequest& request);
bool Audio_StartSoundNoise(AudioAsset* asset, SoundNoise* voice);
void Audio_StopSoundNoise(SoundNoise* voice, bool immediate);
void Audio_PauseSoundNoise(SoundNoise* voice);
void Audio_ResumeSoundNoise(SoundNoise* voice);
bool Audio_NoiseIsPlaying(SoundNoise* voice);
bool Audio_NoiseIsPaused(SoundNoise* voice);
void Audio_DetachNoise(SoundNoise* voice);
bool Audio_NoVoicePlaysGroup(uint32_t groupId);
// The source name of the voice's slot, 0 without one.
uint32_t Audio_NoiseSource(const SoundNoise* voice);
// The next voice id (400,001 first), kept across voice-count changes.
uint32_t Audio_TakeVoiceId();

// Configuration of a voice for a play and its derived values.
bool ValidatePlayRequest(const SoundPlayRequest& request);
void Initialise(SoundNoise* voice, const SoundPlayRequest& request);
void ConfigureSource(SoundNoise* voice, const SoundPlayRequest& request);
// The emitter's bus, or the main bus for a voice without an emitter.
struct MixerBus* GetBus(const SoundNoise* voice);
float GetGain(const SoundNoise* voice);
float GetPitch(const SoundNoise* voice);
uint32_t GetListenerMask(const SoundNoise* voice);
float GetStartOffset(const SoundNoise* voice);
void SetLoopStart(SoundNoise* voice, double seconds);
void SetLoopEnd(SoundNoise* voice, double seconds);
void SetLoopState(SoundNoise* voice, bool loop);
double GetLoopStart(const SoundNoise* voice);
double GetLoopEnd(const SoundNoise* voice);
bool GetLoopState(const SoundNoise* voice);
double GetEffectiveLoopEnd(const SoundNoise* voice);
double GetLoopLength(const SoundNoise* voice);
