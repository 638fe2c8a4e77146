// Sync groups over the library's device without a thread, pass by pass;
// compressed tracks decode on the workers.
#include "QVAL/src/SyncGroup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "QVAL/src/Audio_Groups.h"
#include "support/AudioLibraryFixture.h"

namespace {

// Drives sync groups through the public calls. Sound only advances when a test calls Pass, which
// mixes the given number of frames and returns them, so positions and fades can be checked frame
// by frame. Decoding and group loading are different: they finish in their own time, so those
// tests poll against a deadline.
class SyncGroupTest : public test::AudioVoiceFixture {
 protected:
  void SetUp() override {
    test::AudioVoiceFixture::SetUp();
    // Clears the audio groups as well, which lets a test count on the first group it creates being
    // 0 and the second 1.
    Audio_ResetGroups();
  }
  // The helpers use EXPECT because GoogleTest's ASSERT macros return without a value and so cannot
  // stand in a function that returns one.
  int32_t Make(bool loop = true) {
    int32_t id = -1;
    EXPECT_EQ(QVAL_SyncGroupCreate(loop ? 1 : 0, &id), QVAL_OK);
    return id;
  }
  int32_t Add(int32_t group, int32_t sound) {
    // Neither a track index nor the usual -1, so a call that leaves the output untouched shows up
    // in the caller's comparison.
    int32_t track = -9;
    EXPECT_EQ(QVAL_SyncGroupAddSound(group, sound, &track), QVAL_OK);
    return track;
  }
  bool Playing(int32_t group) {
    bool b = false;
    EXPECT_EQ(QVAL_SyncGroupIsPlaying(group, &b), QVAL_OK);
    return b;
  }
  bool Paused(int32_t group) {
    bool b = false;
    EXPECT_EQ(QVAL_SyncGroupIsPaused(group, &b), QVAL_OK);
    return b;
  }
  // Counts the voice table directly. That also finds voices still fading out, which
  // QVAL_SyncGroupIsPlaying no longer reports.
  size_t ActiveVoices() {
    size_t n = 0;
    for (SoundNoise* v : g_AudioTables.voices) n += v->active ? 1 : 0;
    return n;
  }
  // A constant level makes a flat signal, so any movement in the output comes from something else.
  // The length in seconds is frames over rate: 2205 / 11025 = 0.2.
  int32_t Tone(const char* name, int16_t level, uint32_t rate = 22050, uint32_t frames = 22050) {
    test::WavFile w;
    w.rate = rate;
    w.pcm = test::ConstantPcm16(level, frames);
    return AddSound(name, w.Bytes(), 0, static_cast<float>(frames) / static_cast<float>(rate));
  }
};

// Two kinds of refusal are kept apart. A call that does not fit the group's state logs an error
// and still returns QVAL_OK, while an unknown index or a null output returns an error code and
// sets the last error text.
TEST_F(SyncGroupTest, RefusalsAreLoggedAndTheCallsStillAnswer) {
  const int32_t a = Tone("a", 1000), b = Tone("b", 2000);
  const int32_t g = Make();
  // The counts below are exact, so the log is emptied right before the calls they measure.
  test::AudioLog::Get().Clear();
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Cannot play a sync group that contains no tracks\n"), 1u);
  EXPECT_FALSE(Playing(g));

  EXPECT_EQ(Add(g, a), 0);
  EXPECT_EQ(Add(g, b), 1);
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  EXPECT_TRUE(Playing(g));
  test::AudioLog::Get().Clear();
  // Tracks 0 and 1 exist, so the refused add answers 1 instead of a new index 2.
  EXPECT_EQ(Add(g, a), 1) << "the last track there is";
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Cannot add assets to a sync group that isn't stopped\n"), 1u);
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Cannot play a sync group that isn't stopped\n"), 1u);
  ASSERT_EQ(QVAL_SyncGroupResume(g), QVAL_OK);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Cannot resume a sync group that isn't paused\n"), 1u);

  int32_t track = 0;
  EXPECT_EQ(QVAL_SyncGroupAddSound(g, 99, &track), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing audio asset\n");
  EXPECT_EQ(QVAL_SyncGroupAddSound(g, a, nullptr), QVAL_ERROR_INVALID_ARGUMENT);
  // One index below the range and one just past the only group made.
  for (int32_t unknown : {-1, g + 1}) {
    float f = 0;
    bool flag = false;
    const int32_t codes[] = {QVAL_SyncGroupAddSound(unknown, a, &track), QVAL_SyncGroupPlay(unknown),
                             QVAL_SyncGroupStop(unknown),                QVAL_SyncGroupPause(unknown),
                             QVAL_SyncGroupResume(unknown),              QVAL_SyncGroupGetPlaybackPosition(unknown, &f),
                             QVAL_SyncGroupIsPlaying(unknown, &flag),    QVAL_SyncGroupIsPaused(unknown, &flag),
                             QVAL_SyncGroupFree(unknown)};
    for (int32_t code : codes) EXPECT_EQ(code, QVAL_ERROR_BAD_INDEX) << unknown;
    // A braced list is evaluated left to right, so this text comes from the last call,
    // QVAL_SyncGroupFree.
    EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing audio sync group\n");
  }
  EXPECT_EQ(QVAL_SyncGroupFree(g), QVAL_OK);
  EXPECT_EQ(ActiveVoices(), 0u) << "freeing a playing group stops it";
  EXPECT_EQ(QVAL_SyncGroupFree(g), QVAL_ERROR_BAD_INDEX);
  // Ids are recycled, so a caller that keeps an id after freeing its group may end up addressing a
  // new one.
  EXPECT_EQ(Make(), g) << "the free slot is reused";
}

// A sound can only be added while its audio group is loaded, but the group may be unloaded
// afterwards. This test takes that path and checks that the play then fails as a whole.
TEST_F(SyncGroupTest, ATrackOfAnUnloadedGroupStopsThePlayWithNoVoiceHeld) {
  const int32_t here = Tone("here", 1000);
  int32_t id = -1;
  ASSERT_EQ(QVAL_GroupCreate("audiogroup_default", "", &id), QVAL_OK);
  // This group gets index 1, which the calls below use as a literal.
  ASSERT_EQ(QVAL_GroupCreate("audiogroup_far", "far.dat", &id), QVAL_OK);
  test::WavFile w;
  w.pcm = test::ConstantPcm16(1000, 100);
  const std::vector<uint8_t> image = test::FileImage(w.Bytes());
  const AudioAssetDesc desc{"far", nullptr, 0, 1.0f, 1, 0, 0.1f};
  int32_t far = -1;
  ASSERT_EQ(QVAL_AudioCreate(&desc, &far), QVAL_OK);
  ASSERT_EQ(QVAL_GroupSetAssetData(1, 0, image.data()), QVAL_OK);
  const int32_t g = Make();
  Add(g, here);
  int32_t track = -1;
  EXPECT_EQ(QVAL_SyncGroupAddSound(g, far, &track), QVAL_ERROR_REFUSED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Audio group for asset has not been loaded\n");

  uint8_t block = 0;
  ASSERT_EQ(QVAL_GroupLoad(1, &block), QVAL_OK);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The tick inside the loop lets the library take in the finished load; the deadline turns a load
  // that never ends into a failed assertion instead of a hang.
  while (!QVAL_GroupIsLoaded(1) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QVAL_Tick();
  }
  ASSERT_TRUE(QVAL_GroupIsLoaded(1));
  EXPECT_EQ(Add(g, far), 1);
  ASSERT_EQ(QVAL_GroupUnload(1), QVAL_OK);
  QVAL_Tick();
  ASSERT_FALSE(QVAL_GroupIsLoaded(1));
  void* back = nullptr;
  // Succeeds only once the unload has handed a pointer back.
  ASSERT_EQ(QVAL_GroupPopReturnedData(&back), QVAL_OK);

  test::AudioLog::Get().Clear();
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Failed to play sync group - playback configuration was invalid\n"), 1u);
  EXPECT_FALSE(Playing(g));
  // The first track was playable, so a count of 0 shows that it is not left holding a voice when
  // the second one fails.
  EXPECT_EQ(ActiveVoices(), 0u);
}

// A compressed track waits for its decoder; the plain one beside it must
// wait too, so the first frame heard already carries both.
TEST_F(SyncGroupTest, TracksStartInTheSamePassEvenWhenOneMustDecodeFirst) {
  const std::vector<uint8_t> ogg = test::OggFixtureFile("tone1000_stereo_44100");
  ASSERT_FALSE(ogg.empty());
  const int32_t music = AddSound("music", ogg, 102, 0.5f);
  const int32_t drone = Tone("drone", 8000, 44100, 44100);
  const int32_t g = Make();
  // The plain track goes in first, so it would be heard alone if tracks started as soon as they
  // were ready.
  Add(g, drone);
  Add(g, music);
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  std::vector<float> heard;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (heard.empty() && std::chrono::steady_clock::now() < limit) {
    const std::vector<float> block = Pass(256);
    // Output is interleaved stereo, and only the left channel is kept. Leading silence is dropped,
    // but once a sample has been heard, zeros are kept too, so the frames stay consecutive.
    for (size_t k = 0; k < block.size() / 2; ++k)
      if (block[2 * k] != 0.0f || !heard.empty()) heard.push_back(block[2 * k]);
    // Passes run faster than real time, so the pause gives the decoding workers a chance to get
    // on.
    if (heard.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(heard.size(), 40u) << "the group never started";
  // The drone alone would be flat: the sine must move the first frames.
  float swing = 0.0f;
  // Going by the fixture's name, a 1000 Hz tone at 44100 Hz has a period of about 44 frames, so 40
  // frames cover most of a cycle and must show a clear swing.
  for (size_t k = 1; k < 40; ++k) swing = std::max(swing, std::fabs(heard[k] - heard[0]));
  EXPECT_GT(swing, 0.05f);
}

TEST_F(SyncGroupTest, PauseStopAndAPlayAfterAFadingStop) {
  const int32_t a = Tone("a", 1000), b = Tone("b", 2000);
  const int32_t g = Make();
  Add(g, a);
  Add(g, b);
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  Pass(256);
  ASSERT_EQ(QVAL_SyncGroupPause(g), QVAL_OK);
  EXPECT_TRUE(Playing(g)) << "a paused group counts as playing";
  EXPECT_TRUE(Paused(g));
  ASSERT_EQ(QVAL_SyncGroupStop(g), QVAL_OK);
  EXPECT_FALSE(Playing(g)) << "a paused group stops at once";
  EXPECT_FALSE(Paused(g));
  EXPECT_EQ(ActiveVoices(), 0u);

  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  EXPECT_FALSE(Paused(g));
  Pass(256);
  ASSERT_EQ(QVAL_SyncGroupStop(g), QVAL_OK);
  EXPECT_FALSE(Playing(g)) << "fading out";
  // The group was running when stopped, so unlike the paused stop above, both voices stay active
  // for the fade although the group no longer counts as playing.
  EXPECT_EQ(ActiveVoices(), 2u);
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  EXPECT_TRUE(Playing(g)) << "the fade is cut short and the group starts again";
  // Two and not four: the fading voices must be gone before the new ones start.
  EXPECT_EQ(ActiveVoices(), 2u);
  ASSERT_EQ(QVAL_AudioPauseAll(), QVAL_OK);
  EXPECT_TRUE(Paused(g));
  ASSERT_EQ(QVAL_AudioResumeAll(), QVAL_OK);
  EXPECT_FALSE(Paused(g));
}

TEST_F(SyncGroupTest, PauseAllAndResumeAllMoveAGroupsTracksTogetherAndLeaveThemAligned) {
  // The two tracks differ in sample rate but both last one second, so their offsets are compared
  // in seconds; offsets in samples would differ.
  const int32_t a = Tone("a", 1000), b = Tone("b", 2000, 44100, 44100), alone = Tone("alone", 3000);
  const int32_t g = Make();
  Add(g, a);
  Add(g, b);
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  const int32_t plain = Play(alone);
  ASSERT_GE(plain, 0);
  Pass(256);
  std::vector<uint32_t> tracks;
  // Collects the sources of the active voices other than the plain sound's, which leaves the
  // group's two tracks.
  for (SoundNoise* v : g_AudioTables.voices)
    if (v->active && v->voiceId != uint32_t(plain)) tracks.push_back(Audio_NoiseSource(v));
  ASSERT_EQ(tracks.size(), 2u);
  const uint32_t single = Audio_NoiseSource(Audio_GetNoiseFromId(plain));
  auto offset = [](uint32_t source) {
    float seconds = -1;
    qvalGetSourcef(source, AL_SEC_OFFSET, &seconds);
    return seconds;
  };
  auto state = [](uint32_t source) {
    int st = 0;
    qvalGetSourcei(source, AL_SOURCE_STATE, &st);
    return st;
  };
  ASSERT_EQ(QVAL_AudioPauseAll(), QVAL_OK);
  EXPECT_TRUE(Paused(g));
  for (uint32_t s : {tracks[0], tracks[1], single}) EXPECT_EQ(state(s), int(AL_PAUSED)) << s;
  const float held = offset(tracks[0]);
  // 512 frames are about 0.012 s at 44100 Hz, enough for a track that was still running to show a
  // changed offset.
  Pass(512);
  EXPECT_EQ(offset(tracks[0]), held) << "paused tracks do not move";
  ASSERT_EQ(QVAL_AudioResumeAll(), QVAL_OK);
  EXPECT_FALSE(Paused(g));
  Pass(512);
  for (uint32_t s : {tracks[0], tracks[1], single}) EXPECT_EQ(state(s), int(AL_PLAYING)) << s;
  EXPECT_FLOAT_EQ(offset(tracks[0]), offset(tracks[1])) << "the tracks go on side by side";
  EXPECT_GT(offset(tracks[0]), held);
  // Resuming everything must not run into the refusal a group logs when it is resumed without
  // being paused.
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Cannot resume a sync group that isn't paused\n"), 0u);
}

TEST_F(SyncGroupTest, ThePositionIsTheFirstTracksAndAPlayedOutGroupStopsByItself) {
  const int32_t slow = Tone("slow", 1000, 11025, 2205);  // 0.2 s
  const int32_t fast = Tone("fast", 1000, 44100, 4410);  // 0.1 s
  // Not looping, since a looping group would never play out.
  const int32_t g = Make(false);
  Add(g, slow);
  Add(g, fast);
  float position = -1;
  ASSERT_EQ(QVAL_SyncGroupGetPlaybackPosition(g, &position), QVAL_OK);
  EXPECT_EQ(position, 0.0f) << "stopped";
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  Pass(256);
  Pass(2205);  // 0.05 s more
  ASSERT_EQ(QVAL_SyncGroupGetPlaybackPosition(g, &position), QVAL_OK);
  // Both passes count, the first one included: 256 + 2205 = 2461 frames, about 0.0558 s at the
  // 44100 Hz output rate.
  EXPECT_NEAR(position, 2461.0 / 44100.0, 1e-3);
  // At most 60 rounds of 0.01 s, or 0.6 s, well past the 0.2 s of the longer track. No stop is
  // called, so the group has to end through the passes and ticks alone.
  for (int i = 0; i < 60 && Playing(g); ++i) {
    Pass(441);
    QVAL_Tick();
  }
  EXPECT_FALSE(Playing(g)) << "both tracks ended";
  EXPECT_EQ(ActiveVoices(), 0u);
}

}  // namespace
