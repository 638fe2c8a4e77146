/*
 * Checks how failures are reported and how integer ids are turned into assets and voices. The
 * tests fill the process-wide g_AudioTables with pointers to locals: two swap the whole table out
 * and back, and one pushes a single voice and clears the list. The error text is shared as well,
 * so a check of it speaks of the latest call that failed.
 */
#include "QVAL/src/Audio_Main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"

namespace {

TEST(LibraryFrameTest, OnlyFailuresWriteTheLastErrorTextWhichStaysTerminated) {
  const char* text = QVAL_GetLastErrorText();
  EXPECT_EQ(Audio_ErrorNullParameter(), QVAL_ERROR_INVALID_ARGUMENT);
  EXPECT_STREQ(text, "A given parameter was nullptr\n");
  EXPECT_EQ(QVAL_SetAllocatorFunctions(nullptr), QVAL_OK);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "A given parameter was nullptr\n") << "a success leaves it";
  EXPECT_EQ(QVAL_GetLastErrorText(), text) << "one buffer, always";
  // Of the 1500 characters 1023 stay, and the terminator fills the last of 1024 bytes.
  const std::string longer(1500, 'e');
  EXPECT_EQ(QVAL_SetError(QVAL_ERROR_BAD_VALUE, "%s", longer.c_str()), QVAL_ERROR_BAD_VALUE);
  EXPECT_EQ(strlen(text), 1023u);
  EXPECT_EQ(Audio_ErrorBadIndex("Index did not map to an existing audio asset\n"), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(text, "Index did not map to an existing audio asset\n");
}

TEST(LibraryFrameTest, IdsResolveByRangeAndIndexesPastATableToNone) {
  AudioAsset asset, buffered, queued, streamed;
  AudioTables saved;
  std::swap(saved, g_AudioTables);
  g_AudioTables.assets = {&asset, nullptr};
  // Buffer sound ids start at 100000, so index 50000 is id 150000, and 150001 is the first id past
  // the table.
  g_AudioTables.bufferSounds.assign(50001, nullptr);
  g_AudioTables.bufferSounds[50000] = &buffered;
  g_AudioTables.queues = {&queued};
  g_AudioTables.streams = {nullptr, &streamed};
  // A block of 100000 ids picks a table and the rest is the index: 300001 is streams[1], and
  // 299999 runs past the one queue. At 400000 the lookup starts again at assets[0].
  struct Case {
    int32_t id;
    AudioAsset* expected;
  } cases[] = {{-1, nullptr},       {0, &asset},         {1, nullptr},      {2, nullptr},
               {150000, &buffered}, {150001, nullptr},   {100000, nullptr}, {200000, &queued},
               {299999, nullptr},   {300001, &streamed}, {399999, nullptr}, {400000, &asset}};
  for (const Case& c : cases) EXPECT_EQ(Audio_GetAssetFromId(c.id), c.expected) << c.id;
  EXPECT_TRUE(Audio_IsQueueId(200000));
  EXPECT_FALSE(Audio_IsQueueId(300000));
  // Must come last: until the swap the global tables hold pointers to this test's locals.
  std::swap(saved, g_AudioTables);
}

TEST(LibraryFrameTest, TheVoiceBaseIsAVoiceIdThatNoVoiceHas) {
  EXPECT_FALSE(Audio_IsVoiceId(399999));
  EXPECT_TRUE(Audio_IsVoiceId(400000));
  SoundNoise* voice = nullptr;
  EXPECT_EQ(Audio_RequireVoice(400000, &voice), QVAL_ERROR_BAD_INSTANCE);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing sound instance\n");
  SoundNoise one;
  one.voiceId = 400001;
  g_AudioTables.voices.push_back(&one);
  EXPECT_EQ(Audio_RequireVoice(400001, &voice), QVAL_OK);
  EXPECT_EQ(voice, &one);
  EXPECT_EQ(Audio_RequireVoice(5, &voice), QVAL_ERROR_BAD_INSTANCE) << "a sound id is no voice";
  // The entry points to a local, so it must leave the list before the test returns.
  g_AudioTables.voices.clear();
}

// Ids from the voice base up name voices only: the asset an id modulo the
// base would reach is never taken for a missing voice.
TEST(LibraryFrameTest, EitherKindOfIdResolvesToItsVoiceOrItsAsset) {
  AudioAsset asset;
  AudioTables saved;
  std::swap(saved, g_AudioTables);
  g_AudioTables.assets = {&asset};
  SoundNoise live;
  live.voiceId = 400001;
  live.active = 1;
  g_AudioTables.voices = {&live};
  // Both results start non-null, so a null afterwards proves that the call cleared the one it did
  // not resolve.
  SoundNoise* voice = &live;
  AudioAsset* found = &asset;
  EXPECT_EQ(Audio_ResolveVoiceOrAsset(0, &voice, &found), QVAL_OK);
  EXPECT_EQ(voice, nullptr);
  EXPECT_EQ(found, &asset);
  EXPECT_EQ(Audio_ResolveVoiceOrAsset(400001, &voice, &found), QVAL_OK);
  EXPECT_EQ(voice, &live);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(Audio_ResolveVoiceOrAsset(1, &voice, &found), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing audio asset\n");
  EXPECT_EQ(Audio_ResolveVoiceOrAsset(400000, &voice, &found), QVAL_ERROR_BAD_INSTANCE);
  EXPECT_EQ(found, nullptr);
  // active is still 1 here; finishing alone is enough to make the id unresolvable.
  live.finishing = 1;
  EXPECT_EQ(Audio_ResolveVoiceOrAsset(400001, &voice, &found), QVAL_ERROR_BAD_INSTANCE) << "a stopping voice";
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing sound instance\n");
  std::swap(saved, g_AudioTables);
}

TEST(LibraryFrameTest, WithoutADeviceTheFormatIsEmpty) {
  const DeviceFormat f = Audio_GetDeviceFormat();
  EXPECT_EQ(f.sampleRate, 0u);
  EXPECT_EQ(f.channels, 0u);
  EXPECT_EQ(QVAL_SubTick(), QVAL_OK);
  EXPECT_EQ(QVAL_DevicePause(), QVAL_OK);
  EXPECT_EQ(QVAL_DeviceResume(), QVAL_OK);
}

}  // namespace
