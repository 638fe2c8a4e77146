// The audio layer's guard, result check, error reporter, start and shutdown.
#include "Files/Sound/Audio_Interface.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Host.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Base/PackageView.h"
#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/Audio_Main.h"
#include "support/AudioLayerGuard.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/SoundChunkWriter.h"
#include "support/StateGuard.h"

namespace {

// Each test starts with audio allowed but not started, the state in which wrappers refuse with a
// warning, and with library failures raised as runtime errors. Tests of other states set the
// globals themselves.
class AudioLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_NoAudio = false;
    g_AudioState = kAudioNotStarted;
    g_AudioThrowOnError = true;
    console_.Clear();
  }
  test::StateGuard state_;
  test::AudioLayerGuard audio_;
  test::ConsoleCapture console_;
};

TEST_F(AudioLayerTest, TheGuardRefusesSilentlyWithAudioOffAndWarnsWhenNotRunning) {
  struct Case {
    bool noAudio;
    int32_t state;
    const char* said;
  };
  // Audio switched off wins over the state: even kAudioRunning is refused without a word. With
  // audio on, a layer that has shut down warns just like one that has not started.
  const Case cases[] = {
      {true, kAudioNotStarted, ""},
      {true, kAudioRunning, ""},
      {false, kAudioNotStarted, "Warning: Prevented call into an uninitialised qval from Audio_SoundStop\n"},
      {false, kAudioShutDown, "Warning: Prevented call into an uninitialised qval from Audio_SoundStop\n"},
  };
  for (const Case& c : cases) {
    g_NoAudio = c.noAudio;
    g_AudioState = c.state;
    console_.Clear();
    Audio_SoundStop(3);
    EXPECT_EQ(console_.All(), c.said) << c.noAudio << " " << c.state;
  }
}

TEST_F(AudioLayerTest, RefusedWrappersAnswerTheirDefaults) {
  // The refusals are not uniform: an emitter's pitch and listener mask answer 1, a sound's
  // listener mask answers 0, and a sound's duration and type answer -1.
  g_NoAudio = true;
  EXPECT_EQ(Audio_SoundPlay(SoundPlayParams_Defaults()), -1);
  EXPECT_FLOAT_EQ(Audio_SoundGetDuration(0), -1.0f);
  EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(0), 1.0f);
  EXPECT_EQ(Audio_EmitterGetListenerMask(0), 1u);
  EXPECT_EQ(Audio_SoundGetListenerMask(0), 0u);
  EXPECT_EQ(Audio_SoundGetType(0), -1);
  EXPECT_EQ(Audio_ListenerGetData(0), -1);
  EXPECT_STREQ(Audio_SoundGetName(0), "<undefined>");
  EXPECT_EQ(Audio_EmitterGetBus(0), nullptr);
  EXPECT_FALSE(Audio_EngineIsAvailable());
  int32_t highest = 5;
  uint32_t slots = 5;
  EXPECT_EQ(Audio_EngineGetNumEmitters(&highest, &slots), 0);
  EXPECT_EQ(highest, 5);  // written only by the library
  EXPECT_EQ(console_.All(), "");
}

TEST_F(AudioLayerTest, TheResultCheckLogsReportsOrPassesEachCode) {
  test::BuiltinCaller caller;
  struct Case {
    int32_t code;
    const char* said;  // on the error console
    const char* raised;  // as a runtime error
  };
  // Codes 1, 2, 3 and 6 are written to the console, while 4, 5 and 7 are raised. Codes outside the
  // known set, such as 9 and -1, raise a fixed text in place of the library's.
  const Case cases[] = {
      {0, "", ""},
      {8, "", ""},
      {1, "Error: library text\n", ""},
      {2, "Error: library text\n", ""},
      {3, "Error: library text\n", ""},
      {6, "Error: library text\n", ""},
      {4, "", "library text\n"},
      {5, "", "library text\n"},
      {7, "", "library text\n"},
      {9, "", "Unknown qval error - please report this as a bug!\n"},
      {-1, "", "Unknown qval error - please report this as a bug!\n"},
  };
  for (const Case& c : cases) {
    // The stored error carries code 1 in each case, so the outcome depends on the code passed to
    // Audio_CheckResult. For 0 and 8 a text is pending and still nothing is said.
    QVAL_SetError(1, "library text\n");
    console_.Clear();
    EXPECT_EQ(Audio_CheckResult(c.code), c.code);
    EXPECT_EQ(console_.All(), c.said) << c.code;
    EXPECT_EQ(caller.TakeErrors(), c.raised) << c.code;
  }
}

TEST_F(AudioLayerTest, WithoutThrowOnErrorAReportOnlyWritesALine) {
  test::BuiltinCaller caller;
  // Code 5 is raised while this flag is on; with it off, the same text goes to the console behind
  // the prefix "Error: ".
  g_AudioThrowOnError = false;
  QVAL_SetError(5, "Handle did not map to an existing audio bus\n");
  Audio_CheckResult(5);
  EXPECT_EQ(console_.All(), "Error: Handle did not map to an existing audio bus\n");
  EXPECT_EQ(caller.TakeErrors(), "");
}

TEST_F(AudioLayerTest, ALibraryTextIsNeverReadAsAFormat) {
  test::BuiltinCaller caller;
  // Stored through "%s", the library text is literally %s%d%n. Used as a format it would make the
  // printer fetch arguments that do not exist, and %n would write through one. Code 5 tests the
  // raised path, code 6 the console path.
  QVAL_SetError(5, "%s", "%s%d%n\n");
  Audio_CheckResult(5);
  EXPECT_EQ(caller.TakeErrors(), "%s%d%n\n");
  QVAL_SetError(6, "%s", "%s%d\n");
  Audio_CheckResult(6);
  EXPECT_EQ(console_.All(), "Error: %s%d\n");
}

TEST_F(AudioLayerTest, WithAudioOffTheLibraryIsNeverStarted) {
  g_NoAudio = true;
  g_MainAudioBus = nullptr;
  Audio_Init();
  EXPECT_EQ(g_AudioState, kAudioNotStarted);
  EXPECT_EQ(g_MainAudioBus, nullptr);
  // With audio on, this same state would make Audio_Quit warn; with audio off it says nothing.
  Audio_Quit();
  EXPECT_EQ(g_AudioState, kAudioNotStarted);
  EXPECT_EQ(console_.All(), "");
}

TEST_F(AudioLayerTest, StartInstallsTheTablesStartsTheLibraryAndRootsTheMainBus) {
  // The root set has to exist before Audio_Init, which roots the new main bus in it.
  GC_CreateRootSet();
  g_MainAudioBus = nullptr;
  Audio_Init();
  EXPECT_EQ(g_AudioState, kAudioRunning);
  ASSERT_NE(g_MainAudioBus, nullptr);
  AudioBus* bus = g_MainAudioBus;
  EXPECT_EQ(bus->m_kind, static_cast<uint32_t>(OBJECT_KIND_AUDIO_BUS));
  EXPECT_STREQ(bus->m_class, "AudioBus");
  EXPECT_EQ(bus->handle, 0u);
  EXPECT_TRUE(GC_IsRooted(bus));
  EXPECT_EQ(QVAL_GetFilesystemFunctions()->read, &Audio_HostFileRead);
  EXPECT_TRUE(Audio_EngineIsAvailable());
  // A second start in the same run changes nothing.
  Audio_Init();
  EXPECT_EQ(g_MainAudioBus, bus);
  Audio_Quit();
  EXPECT_EQ(g_AudioState, kAudioShutDown);
  Audio_Init();
  EXPECT_EQ(g_AudioState, kAudioShutDown) << "the state never goes back";
  // Audio_Quit does not free the bus object, so the test unroots it, frees it and then destroys
  // the root set, in that order.
  GC_RemoveRoot(bus);
  GC_FreeObjectSlot(bus, false);
  EXPECT_EQ(g_MainAudioBus, nullptr) << "the collector's free forgets the main bus";
  GC_DestroyRootSet();
  // The function tables that Audio_Init installed are set back to null here. The plus turns each
  // lambda into a plain function pointer, which gives the list one element type.
  for (auto set : {+[] { QVAL_SetAllocatorFunctions(nullptr); }, +[] { QVAL_SetFilesystemFunctions(nullptr); },
                   +[] { QVAL_SetLoggingFunction(nullptr); }, +[] { QVAL_SetMutexFunctions(nullptr); },
                   +[] { QVAL_SetThreadFunctions(nullptr); }})
    set();
}

TEST_F(AudioLayerTest, QuitBeforeStartWarnsAndASecondQuitIsSilent) {
  Audio_Quit();
  EXPECT_EQ(console_.All(), "Warning: Prevented call into an uninitialised qval from Audio_Quit\n");
  // Set by hand to test the shut-down state alone. Audio_Quit accepts it in silence, unlike
  // Audio_SoundStop, which warns in the same state.
  g_AudioState = kAudioShutDown;
  console_.Clear();
  Audio_Quit();
  EXPECT_EQ(console_.All(), "");
}

TEST_F(AudioLayerTest, SuspendAndDevicePauseAreGuardedByTheirOwnNames) {
  Audio_Suspend();
  Audio_Unsuspend();
  Audio_DevicePause();
  Audio_DeviceResume();
  // The layer is not started, so each call is refused, and the four lines must follow the call
  // order with each wrapper's own name.
  const std::string w = "Warning: Prevented call into an uninitialised qval from ";
  EXPECT_EQ(console_.All(),
            w + "Audio_Suspend\n" + w + "Audio_Unsuspend\n" + w + "Audio_DevicePause\n" + w + "Audio_DeviceResume\n");
}

TEST_F(AudioLayerTest, TheLoadersHandTheChunksToTheLibraryUnlessAudioIsOff) {
  test::PackageWriter w;
  test::SoundEntry streamed{"snd_music", 100, "music.ogg", 0.5f, 0, 1, 2.0f};
  test::SoundEntry plain{"snd_tone", 0, "", 1.0f, 0, 0, 1.0f};
  test::WriteSoundChunk(w, {streamed, {}, plain});
  test::WriteAudioGroupChunk(w, {{"audiogroup_default", "audiogroup_default.dat"}, {"", ""}});
  test::WriteAudioDataChunk(w, {{1, 2, 3, 4}, {}});
  test::Package p = w.build();
  const PackageView image{p.image.data(), static_cast<uint32_t>(p.image.size())};
  const uint32_t sounds = p.chunkBodies.at("SOND"), groups = p.chunkBodies.at("AGRP"), data = p.chunkBodies.at("AUDO");

  g_NoAudio = true;
  EXPECT_FALSE(Audio_LoadSoundChunk(image, sounds));
  EXPECT_FALSE(Audio_LoadAudioGroupChunk(image, groups));
  EXPECT_FALSE(Audio_LoadAudioDataChunk(image, data));
  EXPECT_TRUE(g_AudioTables.assets.empty());
  uint32_t groupCount = 1;
  ASSERT_EQ(QVAL_GroupGetCount(&groupCount), QVAL_OK);
  EXPECT_EQ(groupCount, 0u);

  g_NoAudio = false;
  EXPECT_TRUE(Audio_LoadSoundChunk(image, sounds));
  EXPECT_TRUE(Audio_LoadAudioGroupChunk(image, groups));
  EXPECT_TRUE(Audio_LoadAudioDataChunk(image, data));
  // The empty slot keeps its index: the third sound is asset 2.
  ASSERT_EQ(g_AudioTables.assets.size(), 3u);
  EXPECT_TRUE(g_AudioTables.assets[1]->placeholder);
  EXPECT_EQ(g_AudioTables.assets[2]->name, "snd_tone");
  EXPECT_NE(g_AudioTables.assets[0]->path.find("music.ogg"), std::string::npos);
  EXPECT_TRUE(g_AudioTables.assets[2]->path.empty());
  ASSERT_EQ(QVAL_GroupGetCount(&groupCount), QVAL_OK);
  ASSERT_EQ(groupCount, 2u);
  const char* name = nullptr;
  const char* file = nullptr;
  // Group 1 was written with an empty name and an empty file name; they come back as unused and
  // unused.dat, and the slot still counts.
  ASSERT_EQ(QVAL_GroupGetName(1, &name), QVAL_OK);
  ASSERT_EQ(QVAL_GroupGetFileName(1, &file), QVAL_OK);
  EXPECT_STREQ(name, "unused");
  EXPECT_STREQ(file, "unused.dat");
  // Each data entry reaches the sound at its position in group 0.
  EXPECT_NE(g_AudioTables.assets[2]->fileImage, nullptr);
  // The chunk's first entry, four bytes long, is first in the data yet asset 2 has the image and
  // asset 0 has none, so an entry's position is not the asset index.
  EXPECT_EQ(g_AudioTables.assets[0]->fileImage, nullptr);
  EXPECT_EQ(console_.All(), "");
  // The fixture has no TearDown of its own, so the assets loaded here are freed by the test
  // itself.
  QVAL_FreeAssets();
}

}  // namespace
