#pragma once
// A link-time seam on the audio library's play call, for the programs
// linked with it wrapped (tests/CMakeLists.txt): while recording, every
// request the engine hands the library is kept and answered with the set
// voice, result code and last-error text; otherwise the call goes through.
#include <cstdint>
#include <string>
#include <vector>

#include "QVAL/src/Audio_Noise.h"

namespace test {

class AudioPlayRecorder {
 public:
  AudioPlayRecorder();
  ~AudioPlayRecorder();
  AudioPlayRecorder(const AudioPlayRecorder&) = delete;
  AudioPlayRecorder& operator=(const AudioPlayRecorder&) = delete;

  std::vector<SoundPlayDesc> requests;
  int32_t voice = 400000;
  int32_t result = 0;
  std::string errorText;
};

}  // namespace test
