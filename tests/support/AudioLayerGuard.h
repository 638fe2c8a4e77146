#pragma once
// Saves the engine audio layer's switches (audio off, the layer's state,
// throw-on-error, the main bus struct) and puts them back.
#include "Files/Sound/Audio_Interface.h"

namespace test {

class AudioLayerGuard {
 public:
  AudioLayerGuard()
      : noAudio_(g_NoAudio), state_(g_AudioState), throwOnError_(g_AudioThrowOnError), mainBus_(g_MainAudioBus) {}
  ~AudioLayerGuard() {
    g_NoAudio = noAudio_;
    g_AudioState = state_;
    g_AudioThrowOnError = throwOnError_;
    g_MainAudioBus = mainBus_;
  }
  AudioLayerGuard(const AudioLayerGuard&) = delete;
  AudioLayerGuard& operator=(const AudioLayerGuard&) = delete;

 private:
  bool noAudio_;
  int32_t state_;
  bool throwOnError_;
  AudioBus* mainBus_;
};

}  // namespace test
