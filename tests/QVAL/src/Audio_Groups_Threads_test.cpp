// Audio groups over the library's device without a thread: loads run on
// the loader thread, the tick finishes them, unloads wait for the voices.
#include "QVAL/src/Audio_Groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/AudioLibraryFixture.h"

namespace {

// Works without a device thread: a test moves the mixing on with Pass and the group states with
// QVAL_Tick. Only the loads run on a thread of their own.
class GroupTest : public test::AudioVoiceFixture {
 protected:
  void SetUp() override {
    test::AudioVoiceFixture::SetUp();
    Audio_ResetGroups();
    // Returned blocks wait in a queue until they are popped. Draining it here keeps those of an
    // earlier test out of this one's results.
    Returned();
  }
  void TearDown() override {
    test::AudioVoiceFixture::TearDown();
    Returned();  // the blocks of groups still loaded: the test's own
  }
  // Ids are given in order of creation, starting at 0. The tests therefore create the default
  // group first, and the next group gets id 1.
  uint32_t Group(const char* name) {
    int32_t id = -1;
    EXPECT_EQ(QVAL_GroupCreate(name, (std::string(name) + ".dat").c_str(), &id), QVAL_OK);
    return static_cast<uint32_t>(id);
  }
  // A sound of the group at that position; its image goes over as the host
  // hands it: through the group, not prepared.
  int32_t Member(const char* name, uint32_t group, int32_t position, const std::vector<uint8_t>& file,
                 int32_t type = 0) {
    // The library receives a bare pointer to the image and reads it again on a later load, so the
    // image has to stay alive for the whole test.
    images_.push_back(test::FileImage(file));
    const AudioAssetDesc desc{name, nullptr, type, 1.0f, group, position, 0.2f};
    int32_t index = -1;
    EXPECT_EQ(QVAL_AudioCreate(&desc, &index), QVAL_OK);
    EXPECT_EQ(QVAL_GroupSetAssetData(static_cast<int32_t>(group), position, images_.back().data()), QVAL_OK);
    return index;
  }
  static std::vector<uint8_t> Tone(uint32_t frames = 4410) {
    test::WavFile w;
    w.pcm = test::ConstantPcm16(8000, frames);
    return w.Bytes();
  }
  uint32_t State(uint32_t group) {
    uint32_t s = 99;
    EXPECT_EQ(QVAL_GroupGetLoadState(group, &s), QVAL_OK);
    return s;
  }
  double Progress(uint32_t group) {
    double p = -1;
    EXPECT_EQ(QVAL_GroupGetLoadProgress(group, &p), QVAL_OK);
    return p;
  }
  // Ticks until the group leaves the state; the limit only stops a broken run.
  bool TickWhile(uint32_t group, uint32_t state, bool mix = false) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (State(group) == state) {
      if (state == kGroupLoading) EXPECT_EQ(Progress(group), 0.0) << "until the tick that finishes the load";
      if (std::chrono::steady_clock::now() > limit) return false;
      // A fading voice only gets further when audio is mixed, so waiting for an unload needs mix.
      // A load needs only time for the loader thread, which the short sleep gives it.
      if (mix) Pass(256);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
      QVAL_Tick();
    }
    return true;
  }
  // Popping empties the queue, so a second call lists only the groups loaded since the first.
  std::vector<uint32_t> Loaded() {
    std::vector<uint32_t> ids;
    uint32_t id = 0;
    while (QVAL_GroupPopLoaded(&id) == QVAL_OK) ids.push_back(id);
    return ids;
  }
  std::vector<void*> Returned() {
    std::vector<void*> blocks;
    void* p = nullptr;
    while (QVAL_GroupPopReturnedData(&p) == QVAL_OK) blocks.push_back(p);
    return blocks;
  }
  uint8_t block_[16] = {};  // the host's data block of a load
};

TEST_F(GroupTest, TheDefaultGroupIsLoadedOnceAndEmptyOrUnknownGroupsRefuse) {
  const uint32_t g0 = Group("audiogroup_default");
  const uint32_t empty = Group("audiogroup_empty");
  ASSERT_EQ(g0, 0u);
  Member("snd_a", 0, 0, Tone());
  // The default group is loaded within the call: its state is checked right after it, with no tick
  // in between.
  Audio_LoadDefaultGroup();
  EXPECT_EQ(State(0), kGroupLoaded);
  EXPECT_EQ(test::AudioLog::Get().Count("Audio group 0 -> Loaded\n"), 1u);
  EXPECT_GT(Play(0), 0) << "its sounds are prepared";
  // A group that is already loaded refuses another load, and group 0 can never be unloaded.
  // Neither refusal changes its state, as the progress of 100 shows.
  EXPECT_EQ(QVAL_GroupLoad(0, block_), QVAL_ERROR_REFUSED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Failed to load audio group\n");
  EXPECT_EQ(QVAL_GroupUnload(0), QVAL_ERROR_REFUSED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Failed to unload audio group\n");
  EXPECT_EQ(Progress(0), 100.0);
  EXPECT_EQ(Loaded(), std::vector<uint32_t>{0});
  uint32_t untouched = 77;
  EXPECT_EQ(QVAL_GroupPopLoaded(&untouched), QVAL_NO_EVENT);
  EXPECT_EQ(untouched, 77u);

  // A refused load does not take the block, so it must not turn up among the returned ones either.
  EXPECT_EQ(QVAL_GroupLoad(empty, block_), QVAL_ERROR_REFUSED);
  EXPECT_EQ(State(empty), kGroupUnloaded);
  EXPECT_EQ(QVAL_GroupUnload(empty), QVAL_ERROR_REFUSED) << "not loaded";
  EXPECT_TRUE(Returned().empty());

  // The calls part ways for an unknown group. Names come back empty, progress is 0 and stopping
  // does nothing, all without an error, while the calls listed below answer with a bad index.
  const uint32_t unknown = 9;
  const char* text = "x";
  EXPECT_EQ(QVAL_GroupGetName(unknown, &text), QVAL_OK);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(QVAL_GroupGetFileName(unknown, &text), QVAL_OK);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(Progress(unknown), 0.0);
  EXPECT_EQ(QVAL_GroupStopAll(unknown), QVAL_OK);
  EXPECT_EQ(QVAL_GroupLoad(unknown, block_), QVAL_ERROR_REFUSED);
  uint32_t u = 0;
  float f = 0;
  // The elements of a braced list are evaluated in order, so the error text checked afterwards is
  // that of the last call, QVAL_GroupFree.
  const int32_t codes[] = {QVAL_GroupGetLoadState(unknown, &u), QVAL_GroupGetNumAssets(unknown, &u),
                           QVAL_GroupGetGain(unknown, &f), QVAL_GroupSetGain(unknown, 1.0f, 0),
                           QVAL_GroupFree(unknown)};
  for (int32_t code : codes) EXPECT_EQ(code, QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing audio group\n");
  EXPECT_EQ(QVAL_GroupSetAssetData(3, 0, block_), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(),
               "An audio asset from the given audio group with the given index could not be found\n");
}

TEST_F(GroupTest, ALoadRunsOnTheLoaderAndTheTickReportsItLoaded) {
  Group("audiogroup_default");
  // The sound names group 1 while only group 0 exists. Creating the group must pick up its waiting
  // members, which is why the count below is 2.
  const int32_t early = Member("snd_early", 1, 0, Tone());  // before its group exists
  const uint32_t g = Group("audiogroup_music");
  const int32_t late = Member("snd_late", 1, 1, Tone());  // after
  uint32_t n = 0;
  ASSERT_EQ(QVAL_GroupGetNumAssets(g, &n), QVAL_OK);
  EXPECT_EQ(n, 2u);
  std::vector<uint32_t> ids(n);
  ASSERT_EQ(QVAL_GroupGetAssetIds(g, ids.data()), QVAL_OK);
  EXPECT_EQ(ids, (std::vector<uint32_t>{static_cast<uint32_t>(early), static_cast<uint32_t>(late)}));

  test::AudioLog::Get().Clear();
  EXPECT_EQ(Play(early), -1);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Audio group for snd_early (1) is not loaded\n"), 1u);
  ASSERT_EQ(QVAL_GroupLoad(g, block_), QVAL_OK);
  EXPECT_EQ(State(g), kGroupLoading);
  // Only a tick ends the loading state, so both refusals are certain however fast the loader
  // thread is.
  EXPECT_EQ(QVAL_GroupLoad(g, block_), QVAL_ERROR_REFUSED) << "already loading";
  EXPECT_EQ(QVAL_GroupUnload(g), QVAL_ERROR_REFUSED);
  ASSERT_TRUE(TickWhile(g, kGroupLoading));
  EXPECT_EQ(State(g), kGroupLoaded);
  EXPECT_EQ(Progress(g), 100.0);
  EXPECT_EQ(Loaded(), std::vector<uint32_t>{g});
  EXPECT_EQ(test::AudioLog::Get().Count("Audio group 1 -> Loading...\n"), 1u);
  EXPECT_EQ(test::AudioLog::Get().Count("Audio group 1 -> Loaded\n"), 1u);
  EXPECT_GT(Play(early), 0);
  EXPECT_GT(Play(late), 0);
}

TEST_F(GroupTest, AnUnloadWaitsForTheFadingVoiceBeforeTheBlockComesBack) {
  Group("audiogroup_default");
  const uint32_t g = Group("audiogroup_music");
  const int32_t s = Member("snd_m", g, 0, Tone(44100));
  ASSERT_EQ(QVAL_GroupLoad(g, block_), QVAL_OK);
  ASSERT_TRUE(TickWhile(g, kGroupLoading));
  const int32_t v = Play(s, 1.0, true);
  ASSERT_GT(v, 0);
  // A voice that has been mixed fades out when stopped. That gives the unload something to wait
  // for.
  Pass(256);  // heard, so the stop fades
  ASSERT_EQ(QVAL_GroupUnload(g), QVAL_OK);
  SoundNoise* voice = Audio_FindVoice(v);
  EXPECT_TRUE(voice->active && voice->finishing);
  QVAL_Tick();
  // The buffer may not be released while a voice still reads it, so one tick is not enough: the
  // state, the block and the buffer all stay as they are.
  EXPECT_EQ(State(g), kGroupUnloading) << "the voice still fades";
  EXPECT_TRUE(Returned().empty());
  EXPECT_GT(Audio_GetAssetFromId(s)->buffer, 0);
  ASSERT_TRUE(TickWhile(g, kGroupUnloading, true));
  EXPECT_FALSE(voice->active);
  EXPECT_EQ(State(g), kGroupUnloaded);
  EXPECT_EQ(Returned(), std::vector<void*>{block_});
  EXPECT_LE(Audio_GetAssetFromId(s)->buffer, 0) << "its buffer is released";
  EXPECT_EQ(Play(s), -1);

  // Loaded again from the images it kept, then destroyed while loaded.
  ASSERT_EQ(QVAL_GroupLoad(g, block_), QVAL_OK);
  ASSERT_TRUE(TickWhile(g, kGroupLoading));
  EXPECT_GT(Play(s), 0);
  // Freeing a loaded group gives the block back at once, without a tick, and exactly once, as the
  // empty queue afterwards shows.
  ASSERT_EQ(QVAL_GroupFree(g), QVAL_OK);
  EXPECT_EQ(Returned(), std::vector<void*>{block_});
  void* none = nullptr;
  EXPECT_EQ(QVAL_GroupPopReturnedData(&none), QVAL_NO_EVENT);
}

TEST_F(GroupTest, AGroupGainFadesIntoItsVoicesOrIsSetAtOnce) {
  Group("audiogroup_default");
  const uint32_t g = Group("audiogroup_sfx");
  const int32_t s = Member("snd_s", g, 0, Tone(44100));
  ASSERT_EQ(QVAL_GroupLoad(g, block_), QVAL_OK);
  ASSERT_TRUE(TickWhile(g, kGroupLoading));
  const int32_t v = Play(s);
  // The target of -1 is clamped to 0, so halfway through the 100 ms the gain is 1 - 0.5 = 0.5.
  ASSERT_EQ(QVAL_GroupSetGain(g, -1.0f, 100), QVAL_OK);
  AdvanceMs(50);
  QVAL_Tick();
  float gain = -1;
  ASSERT_EQ(QVAL_GroupGetGain(g, &gain), QVAL_OK);
  EXPECT_NEAR(gain, 0.5f, 1e-4) << "halfway to 0";
  EXPECT_NEAR(GetGain(Audio_GetNoiseFromId(v)), 0.5f, 1e-4);
  // A time of zero or less sets the gain at once. It also replaces the running fade, and the voice
  // has 0.25 without another tick.
  ASSERT_EQ(QVAL_GroupSetGain(g, 0.25f, -5), QVAL_OK);
  ASSERT_EQ(QVAL_GroupGetGain(g, &gain), QVAL_OK);
  EXPECT_EQ(gain, 0.25f);
  EXPECT_EQ(GetGain(Audio_GetNoiseFromId(v)), 0.25f);
}

TEST_F(GroupTest, BrokenImagesAreLoggedAndTheGroupStillLoads) {
  Group("audiogroup_default");
  const uint32_t broken = Group("audiogroup_broken");
  const uint32_t fine = Group("audiogroup_fine");
  test::WavFile notPcm;
  notPcm.formatTag = 3;
  notPcm.pcm = test::ConstantPcm16(1, 100);
  const int32_t badWav = Member("snd_badwav", broken, 0, notPcm.Bytes());
  const int32_t badOgg = Member("snd_badogg", broken, 1, std::vector<uint8_t>(200, 0x4F), 103);
  // The sound image stands last, behind the two broken ones, so it only plays if the load goes on
  // after a failure.
  const int32_t good = Member("snd_good", broken, 2, Tone());
  const int32_t other = Member("snd_other", fine, 0, Tone());
  test::AudioLog::Get().Clear();
  uint8_t second[4] = {};
  ASSERT_EQ(QVAL_GroupLoad(broken, block_), QVAL_OK);
  ASSERT_EQ(QVAL_GroupLoad(fine, second), QVAL_OK);
  ASSERT_TRUE(TickWhile(broken, kGroupLoading));
  // The second group may have finished during the first wait; this call then returns straight
  // away.
  ASSERT_TRUE(TickWhile(fine, kGroupLoading));
  // Two images are broken, yet this message is expected just once.
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Failed to create AL buffer from file image\n"), 1u);
  EXPECT_EQ(State(broken), kGroupLoaded);
  EXPECT_EQ(State(fine), kGroupLoaded);
  std::vector<uint32_t> loaded = Loaded();
  // Sorting keeps the check independent of the order in which the two groups finished.
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<uint32_t>{broken, fine}));
  EXPECT_EQ(Play(badWav), -1);
  EXPECT_EQ(Play(badOgg), -1);
  EXPECT_GT(Play(good), 0);
  EXPECT_GT(Play(other), 0);
}

}  // namespace
