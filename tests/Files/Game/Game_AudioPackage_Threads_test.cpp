// A package whose sound chunks carry a WAV, an in-memory Ogg and a broken
// entry, read by the package reader; the audio library started on SDL's
// disk driver plays the good sounds and reports the broken one.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "Files/Sound/Audio_Interface.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "support/AudioLibraryFixture.h"
#include "support/PackageFixture.h"

namespace {

class AudioPackageTest : public test::PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    g_NoAudio = false;
    g_AudioState = kAudioRunning;
    test::InstallBuiltinAudioTables();
    test::AudioLog::Get().Clear();
  }
  static void Sound(test::ChunkBody& s, const char* label, const char* name, int32_t type, int32_t position) {
    s.label(label).text(name).u32(static_cast<uint32_t>(type)).u32(0).text("").u32(0).f32(1.0f).u32(0).i32(0);
    s.i32(position).f32(1.0f);
  }
  static void Data(test::ChunkBody& d, const char* label, const std::vector<uint8_t>& file) {
    d.label(label).u32(static_cast<uint32_t>(file.size())).bytes(file).align4();
  }
};

TEST_F(AudioPackageTest, TheGoodSoundsPlayOnTheDiskDriverAndTheBrokenOneIsReported) {
  test::ScratchFolder folder;
  const std::string out = folder.Path("mix.raw");
  test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  test::ScopedEnv file("SDL_DISKAUDIOFILE", out.c_str());
  test::WavFile wav;
  wav.pcm = test::SinePcm16(500, 22050, 22050, 0.5);
  test::WavFile broken = wav;
  broken.cutAfter = 36;  // the header only
  test::PackageWriter w;
  {
    test::ChunkBody& s = w.chunk("SOND");
    s.u32(3).ref("s0").ref("s1").ref("s2");
    Sound(s, "s0", "snd_wav", 0, 0);
    Sound(s, "s1", "snd_ogg", 103, 1);
    Sound(s, "s2", "snd_broken", 0, 2);
  }
  {
    test::ChunkBody& g = w.chunk("AGRP");
    g.u32(1).ref("g0");
    g.label("g0").text("audiogroup_default").text("audiogroup_default.dat");
  }
  {
    test::ChunkBody& d = w.chunk("AUDO");
    d.u32(3).ref("d0").ref("d1").ref("d2");
    Data(d, "d0", wav.Bytes());
    Data(d, "d1", test::OggFixtureFile("tone440_mono_22050"));
    Data(d, "d2", broken.Bytes());
  }
  ASSERT_TRUE(Load(w));
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Failed to create AL buffer from file image\n"), 1u);
  QVAL_Tick();
  SoundPlayDesc d{};
  d.priority = 1.0;
  d.gain = 1.0;
  d.startOffset = -1.0;
  d.pitch = 1.0;
  d.listenerMask = 1;
  d.emitterIndex = -1;
  int32_t voices[3] = {};
  for (int32_t i = 0; i < 3; ++i) {
    d.soundId = i;
    ASSERT_EQ(QVAL_AudioPlay(&d, &voices[i]), QVAL_OK);
  }
  EXPECT_GT(voices[0], 0);
  EXPECT_GT(voices[1], 0);
  EXPECT_EQ(voices[2], -1) << "the broken sound plays nothing";
  // Both play to their end; then the tick hands out one event each.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<QVAL_EndOfPlaybackEvent> events;
  while (events.size() < 2 && std::chrono::steady_clock::now() < limit) {
    QVAL_Tick();
    QVAL_EndOfPlaybackEvent e{};
    while (QVAL_AudioGetEndOfPlaybackEvent(&e) == QVAL_OK) events.push_back(e);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(events.size(), 2u);
  for (const QVAL_EndOfPlaybackEvent& e : events) EXPECT_EQ(e.wasStopped, 0);
  EXPECT_EQ(QVAL_Quit(), QVAL_OK);
  EXPECT_TRUE(g_AudioTables.assets.empty());
  EXPECT_TRUE(g_AudioTables.voices.empty());

  // The mix holds both tones, 500 and 440 Hz, summed: a signal well above
  // silence for about a second.
  FILE* f = fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<float> mix;
  float frame[2];
  while (fread(frame, sizeof frame, 1, f) == 1) mix.push_back(frame[0]);
  fclose(f);
  size_t loud = 0;
  for (float x : mix) loud += std::fabs(x) > 0.05f ? 1 : 0;
  EXPECT_GT(loud, 20000u) << "the good sounds were heard";
}

}  // namespace
