/*
 * Guards calls on emitters and sounds and forwards them through a replaceable table of functions,
 * whose pointer is never null.
 */
#include "Files/Sound/Audio_Voices.h"

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Main.h"

namespace {

// Each entry is filled because the callers below do not test the function pointers; a replacement
// has to fill them too.
const AudioVoiceBackend kStandIn = {
    [](int32_t) { return false; },
    [](int32_t) {},
    [](int32_t) {},
};
const AudioVoiceBackend* s_Backend = &kStandIn;

bool Guard(const char* call) {
  if (g_AudioState.audioOff) return false;
  if (g_AudioState.state != kAudioInitialised) {
    ErrorConsole->Output("Warning: Prevented call into an uninitialised qval from %s\n", call);
    return false;
  }
  return true;
}

}  // namespace

bool Audio_EmitterExists(int32_t emitter) { return Guard("Audio_EmitterExists") && s_Backend->emitterExists(emitter); }

void Audio_EmitterFree(int32_t emitter) {
  if (Guard("Audio_EmitterFree")) s_Backend->emitterFree(emitter);
}

void Audio_SoundStop(int32_t sound) {
  if (Guard("Audio_SoundStop")) s_Backend->soundStop(sound);
}

// Only the pointer is kept, so the table has to outlive its use here.
void Audio_SetVoiceBackend(const AudioVoiceBackend* backend) { s_Backend = backend != nullptr ? backend : &kStandIn; }
