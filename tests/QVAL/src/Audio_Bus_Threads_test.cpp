// Buses and effects with the device thread running: parameter, slot and
// routing changes from the API thread while blocks are mixed, and a bus
// chain end to end through SDL's disk driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "QVAL/src/Audio_Effect.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/QVOpenAL/ALdevice_wasapi.h"
#include "support/AudioLibraryFixture.h"
#include "support/ScratchFolder.h"

namespace {

// Polls a condition; the limit only stops a broken run.
template <typename Condition>
bool WaitFor(Condition done, int seconds = 30) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class BusThreadsTest : public test::AudioDeviceFixture {
 protected:
  void TearDown() override {
    AudioDeviceFixture::TearDown();
    Audio_FreeEmitters();
  }
  uint32_t Effect(uint32_t type) {
    uint32_t id = 0;
    EXPECT_EQ(QVAL_EffectCreate(type, nullptr, &id), QVAL_OK);
    return id;
  }
};

// Every kind of change the API thread makes while the device thread mixes:
// parameter writes of all twelve types, bus bypass and gain, slot changes,
// sub-effects and emitter moves. What is checked does not depend on how the
// two threads interleave: no NaN ever comes out, and the last settings rule
// the block after the mixing stops.
TEST_F(BusThreadsTest, ParameterWritesDuringMixingAreSafe) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32, 48000);
  std::vector<int16_t> pcm(48000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(12000 * std::sin(0.03 * i));
  const uint32_t source = Source();
  qvalSourcei(source, AL_BUFFER,
              static_cast<int>(Buffer(AL_FORMAT_MONO16, pcm.data(), static_cast<int>(pcm.size() * 2), 48000)));
  qvalSourcei(source, AL_LOOPING, 1);
  qvalSourcePlay(source);

  std::vector<uint32_t> effects;
  for (uint32_t type = 0; type < kEffectTypeCount; ++type) effects.push_back(Effect(type));
  for (uint32_t slot = 0; slot < 8; ++slot) ASSERT_EQ(QVAL_BusSetEffect(0, slot, effects[slot]), QVAL_OK);
  uint32_t bus = 0;
  ASSERT_EQ(QVAL_BusCreate(&bus), QVAL_OK);
  for (uint32_t slot = 0; slot < 4; ++slot) ASSERT_EQ(QVAL_BusSetEffect(bus, slot, effects[8 + slot]), QVAL_OK);
  int32_t emitter = -1;
  ASSERT_EQ(QVAL_EmitterCreate(&emitter), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterSetBus(emitter, bus), QVAL_OK);
  const uint32_t sub = Effect(kEffectLPF2);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> sawNaN{false};
  std::thread mixing([&] {
    std::vector<float> out(2 * 256);
    while (!stop.load()) {
      MixData(device_, out.data(), 256, true);
      UpdateSourcePositions(device_, 256);
      for (float s : out)
        if (std::isnan(s)) sawNaN = true;
      blocks.fetch_add(1);
    }
  });
  ASSERT_TRUE(WaitFor([&] { return blocks.load() > 0; }));
  const int start = blocks.load();
  for (int round = 0; round < 400 || blocks.load() < start + 40; ++round) {
    const double t = (round % 17) / 16.0;
    for (uint32_t type = 0; type < kEffectTypeCount; ++type) {
      int32_t count = 0;
      const EffectParamDesc* params = Audio_EffectParams(type, &count);
      for (int32_t i = 1; i < count; ++i) {
        const double hi = params[i].maximum < 100 ? params[i].maximum : 4.0;
        ASSERT_EQ(QVAL_EffectSetParameter(effects[type], i, params[i].minimum + (hi - params[i].minimum) * t), QVAL_OK);
      }
      QVAL_EffectSetParameter(effects[type], 0, round % 5 == 0 ? 1.0 : 0.0);
    }
    QVAL_BusSetParameter(0, 0, round % 7 == 0 ? 1.0 : 0.0);
    QVAL_BusSetParameter(bus, 1, 0.5 + t);
    QVAL_EffectSetSubEffect(effects[kEffectEQ], round % 8, round % 2 == 0 ? sub : effects[kEffectHPF2]);
    if (round % 3 == 0) QVAL_BusClearEffect(bus, 7);
    else QVAL_BusSetEffect(bus, 7, effects[kEffectDelay]);
    QVAL_EmitterSetBus(emitter, round % 4 == 0 ? 0 : bus);
  }
  ASSERT_EQ(QVAL_BusSetParameter(0, 0, 0.0), QVAL_OK);
  ASSERT_EQ(QVAL_BusSetParameter(0, 1, 0.0), QVAL_OK);
  const int settled = blocks.load();
  ASSERT_TRUE(WaitFor([&] { return blocks.load() > settled + 1; }));
  stop = true;
  mixing.join();
  EXPECT_FALSE(sawNaN.load());
  std::vector<float> out(2 * 256, 1.0f);
  MixData(device_, out.data(), 256, true);
  for (float s : out) ASSERT_EQ(s, 0.0f) << "the main bus's gain stage at 0";
}

// The left channel of the disk driver's file with the frames the device
// played while it had nothing queued (exact zeros) taken out.
std::vector<float> PlayedSignal(const std::string& file) {
  std::vector<float> left;
  if (FILE* f = fopen(file.c_str(), "rb")) {
    float frame[2];
    while (fread(frame, sizeof frame, 1, f) == 1)
      if (frame[0] != 0.0f) left.push_back(frame[0]);
    fclose(f);
  }
  return left;
}

// A sound on an emitter routed to a bus with a delay (0.1 s, feedback 0,
// mix 0.5): its dry signal at half level, and its echo at half level
// 4,801 frames (0.1 x 48,000 + 1) after it. The sound never touches 0, so
// the silence a late refill leaves in the file can be told from the mix.
TEST(BusDiskTest, ADelayOnABusEchoesASoundOnItsEmitter) {
  test::InstallBuiltinAudioTables();
  test::AudioLog::Get().Clear();
  test::ScratchFolder folder;
  const std::string file = folder.Path("mix.raw");
  test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  test::ScopedEnv out("SDL_DISKAUDIOFILE", file.c_str());
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  ASSERT_NE(dynamic_cast<ALCdevice_wasapi*>(Audio_GetDevice()), nullptr);
  ASSERT_EQ(Audio_GetDeviceFormat().sampleRate, 48000u);
  QVAL_Tick();

  constexpr uint32_t kFrames = 9600, kEcho = 4801;
  std::vector<int16_t> pcm(kFrames);
  test::WavFile wav;
  wav.rate = 48000;
  for (uint32_t i = 0; i < kFrames; ++i) {
    pcm[i] = static_cast<int16_t>(8000 + (i % 1200) * 10);
    test::PutLE16(wav.pcm, static_cast<uint16_t>(pcm[i]));
  }
  const std::vector<uint8_t> image = test::FileImage(wav.Bytes());
  const AudioAssetDesc desc{"ramps", nullptr, 0, 1.0f, 0, 0, kFrames / 48000.0f};
  int32_t sound = -1;
  ASSERT_EQ(QVAL_AudioCreate(&desc, &sound), QVAL_OK);
  Audio_GetAssetFromId(sound)->fileImage = image.data();
  Prepare(Audio_GetAssetFromId(sound));

  uint32_t bus = 0, delay = 0;
  ASSERT_EQ(QVAL_BusCreate(&bus), QVAL_OK);
  const double values[] = {0, 0.1, 0.0, 0.5};
  ASSERT_EQ(QVAL_EffectCreate(kEffectDelay, values, &delay), QVAL_OK);
  ASSERT_EQ(QVAL_BusSetEffect(bus, 0, delay), QVAL_OK);
  int32_t emitter = -1;
  ASSERT_EQ(QVAL_EmitterCreate(&emitter), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterSetBus(emitter, bus), QVAL_OK);

  SoundPlayDesc d{};
  d.kind = 2;
  d.soundId = sound;
  d.priority = 1.0;
  d.gain = 1.0;
  d.startOffset = -1.0;
  d.pitch = 1.0;
  d.listenerMask = 1;
  d.emitterIndex = emitter;
  int32_t voice = -1;
  ASSERT_EQ(QVAL_AudioPlay(&d, &voice), QVAL_OK);
  // Until the echo has ended and silence follows it.
  ASSERT_TRUE(WaitFor([&] {
    QVAL_Tick();
    return PlayedSignal(file).size() >= kFrames + kEcho;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  QVAL_Quit();
  Audio_FreeEmitters();

  const std::vector<float> played = PlayedSignal(file);
  ASSERT_EQ(played.size(), kFrames + kEcho) << "the dry sound and its echo, nothing else";
  // The sound at the listener: the ambient share of each side. The
  // sampler never counts a sound's last frame.
  const double share = 0.70710678;
  for (uint32_t k = 0; k < played.size(); ++k) {
    const auto sound = [&](uint32_t i) { return i < kFrames - 1 ? pcm[i] / 32768.0 : 0.0; };
    const double dry = sound(k), echo = k >= kEcho ? sound(k - kEcho) : 0.0;
    ASSERT_NEAR(played[k], share * (0.5 * dry + 0.5 * echo), 1e-4) << "frame " << k;
  }
}

}  // namespace
