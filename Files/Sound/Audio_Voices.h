#pragma once
// The audio calls the layer system makes on the sounds a sequence plays.
// Each does nothing (answering no) while audio is off, and while the audio
// library is not initialised prints "Warning: Prevented call into an
// uninitialised qval from %s\n" with its own name and does nothing.
#include <cstdint>

bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterFree(int32_t emitter);
void Audio_SoundStop(int32_t sound);

// What the calls reach once they pass the guard. The stand-in until the
// audio runtime fills it knows no emitter.
struct AudioVoiceBackend {
  bool (*emitterExists)(int32_t emitter);
  void (*emitterFree)(int32_t emitter);
  void (*soundStop)(int32_t sound);
};
// null: the stand-in again.
void Audio_SetVoiceBackend(const AudioVoiceBackend* backend);
