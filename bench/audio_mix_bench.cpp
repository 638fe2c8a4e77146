// The audio library's mixer: N looping sources (mono 16-bit 44.1 kHz,
// pitches 0.5 to 2.0, placed round the listener) mixed into 48 kHz stereo
// float blocks of 1,024 frames, as the output device's thread runs it.
// Prints the share of one core that a second of mix takes, and the voices
// one core could mix in real time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "QVAL/src/Audio_Main.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {

constexpr uint32_t kBlock = 1024;
constexpr uint32_t kRate = 48000;

double SecondOfMix(ALCdevice_struct* device, std::vector<float>& block) {
  const uint32_t blocks = (kRate + kBlock - 1) / kBlock;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t b = 0; b < blocks; ++b) {
    MixData(device, block.data(), kBlock, true);
    UpdateSourcePositions(device, kBlock);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count() * kRate / (blocks * kBlock);  // scaled to exactly one second
}

double Measure(uint32_t voices, const std::vector<int16_t>& pcm) {
  auto* device = new ALCdevice_struct;
  device->format = AL_FORMAT_STEREO_FLOAT32;
  device->frequency = kRate;
  InitPanning(device);
  ALCcontext* context = qvalcCreateContext(device);
  qvalcMakeContextCurrent(context);
  Audio_CreateMixer();

  uint32_t buffer = 0;
  qvalGenBuffers(1, &buffer);
  qvalBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<int>(pcm.size() * 2), 44100);
  std::vector<uint32_t> sources(voices);
  qvalGenSources(static_cast<int>(voices), sources.data());
  for (uint32_t i = 0; i < voices; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(voices);
    qvalSourcei(sources[i], AL_BUFFER, static_cast<int>(buffer));
    qvalSourcei(sources[i], AL_LOOPING, 1);
    qvalSourcef(sources[i], AL_PITCH,
                0.5f + 1.5f * static_cast<float>(i) / static_cast<float>(std::max(voices - 1, 1u)));
    qvalSource3f(sources[i], AL_POSITION, 5.0f * std::sin(angle), 0.0f, -5.0f * std::cos(angle));
    qvalSourcef(sources[i], AL_GAIN, 0.1f);
    qvalSourcePlay(sources[i]);
  }
  std::vector<float> block(2 * kBlock);
  SecondOfMix(device, block);  // warm up
  double best = 1e9;
  for (int run = 0; run < 5; ++run) best = std::min(best, SecondOfMix(device, block));

  qvalcMakeContextCurrent(nullptr);
  qvalcDestroyContext(context);
  delete device;
  Audio_DestroyMixer();
  return best;
}

}  // namespace

int main() {
  QVAL_SetAllocatorFunctions(nullptr);
  QVAL_SetMutexFunctions(nullptr);
  QVAL_SetThreadFunctions(nullptr);
  std::vector<int16_t> pcm(44100);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(20000 * std::sin(6.283185307 * 440.0 * static_cast<double>(i) / 44100.0));
  printf("mix of one second, 48 kHz stereo float, blocks of %u frames, best of 5\n", kBlock);
  printf("%8s %12s %14s %16s\n", "voices", "ms/second", "share of core", "voices per core");
  for (uint32_t voices : {64u, 128u, 256u}) {
    const double seconds = Measure(voices, pcm);
    printf("%8u %12.2f %13.1f%% %16.0f\n", voices, seconds * 1000.0, seconds * 100.0, voices / seconds);
  }
  return 0;
}
