/*
 * Drives the audio asset table through its public C calls and checks the returned code together
 * with what the call leaves behind: the out value, the last error text or the log. The tests put
 * assets in with Register, or with the fixture's AddSound where a file image is needed, then
 * query, change or free them by index. They write plain indices such as 0 and 1, so they depend on
 * the table being empty when a test begins and on slots being handed out from 0 upwards. Where a
 * call must not write its out, the variable first gets a value no correct answer could have.
 */
#include "QVAL/src/Audio_Assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/AudioLibraryFixture.h"

namespace {

class AssetTableTest : public test::AudioVoiceFixture {
 protected:
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function that returns
  // void. If the call writes no index, the caller gets -1. A duration of -1, the default, counts
  // as not valid: setting a loop end on such an asset fails.
  int32_t Register(const char* name, int32_t type = 0, float duration = -1.0f) {
    const AudioAssetDesc desc{name, nullptr, type, 1.0f, 0, 0, duration};
    int32_t index = -1;
    EXPECT_EQ(QVAL_AudioCreate(&desc, &index), QVAL_OK);
    return index;
  }
  // QVAL_AudioGetIds takes no length, so the count must be read first and nothing may be
  // registered or freed in between. Each entry starts as -7, so one the call leaves unwritten
  // breaks the comparison. An empty vector's data() may be null, hence the test on n.
  std::vector<int32_t> Ids() {
    uint32_t n = 0;
    EXPECT_EQ(QVAL_AudioGetCount(&n), QVAL_OK);
    std::vector<int32_t> ids(n, -7);
    if (n > 0) EXPECT_EQ(QVAL_AudioGetIds(ids.data()), QVAL_OK);
    return ids;
  }
};

TEST_F(AssetTableTest, AFreedSlotIsTakenByTheNextRegistration) {
  EXPECT_EQ(Register("a"), 0);
  EXPECT_EQ(Register("b"), 1);
  EXPECT_EQ(Register("c"), 2);
  // Freeing the middle slot moves nothing: the other two assets keep 0 and 2, and the hole at 1
  // goes to "d" instead of a new slot 3.
  EXPECT_EQ(QVAL_AudioFree(1), QVAL_OK);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Register("d"), 1);
  EXPECT_EQ(QVAL_AudioFree(1), QVAL_OK);
  // Slot 1 lies inside the table but is empty by now; 3 is just past the last slot and -1 is below
  // the first. The three cases share one code.
  EXPECT_EQ(QVAL_AudioFree(1), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing audio asset\n");
  EXPECT_EQ(QVAL_AudioFree(3), QVAL_ERROR_BAD_INDEX);
  EXPECT_EQ(QVAL_AudioFree(-1), QVAL_ERROR_BAD_INDEX);
}

TEST_F(AssetTableTest, ANameMapsToTheFirstOfItsAssetsUntilThatOneIsFreed) {
  Register("same");
  Register("same");
  uint32_t index = 99;
  EXPECT_EQ(QVAL_AudioGetIdFromName("same", &index), QVAL_OK);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(QVAL_AudioFree(0), QVAL_OK);
  index = 99;
  // Index 1 still holds an asset called "same", but the lookup does not move on to it. The name is
  // lost to lookups once the asset it mapped to has gone, while a query by index still finds it.
  EXPECT_EQ(QVAL_AudioGetIdFromName("same", &index), QVAL_ERROR_BAD_VALUE);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Name did not map to an existing audio asset\n");
  EXPECT_EQ(index, 99u) << "the out is written only on success";
  const char* name = nullptr;
  EXPECT_EQ(QVAL_AudioGetName(1, &name), QVAL_OK);
  EXPECT_STREQ(name, "same") << "the second still carries the name";
}

// Freeing a later asset of the name leaves the name with the first.
TEST_F(AssetTableTest, FreeingALaterAssetOfANameKeepsTheFirstFindable) {
  Register("same");
  Register("same");
  EXPECT_EQ(QVAL_AudioFree(1), QVAL_OK);
  uint32_t index = 99;
  EXPECT_EQ(QVAL_AudioGetIdFromName("same", &index), QVAL_OK);
  EXPECT_EQ(index, 0u);
}

TEST_F(AssetTableTest, APlaceholderHoldsItsIndexButIsNeitherCountedNorListed) {
  Register("a");
  Register("unused", kAssetTypePlaceholder);
  Register("c");
  // The placeholder took index 1, so "c" landed on 2 and the list has a gap. A loop from 0 to the
  // count would visit 0 and 1 and miss asset 2, so callers must go by the listed ids.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 2}));
  uint32_t index = 0;
  EXPECT_EQ(QVAL_AudioGetIdFromName("unused", &index), QVAL_OK);
  EXPECT_EQ(index, 1u);
  bool exists = false;
  EXPECT_EQ(QVAL_AudioExists(1, &exists), QVAL_OK);
  EXPECT_TRUE(exists);
}

TEST_F(AssetTableTest, TypeCodesSetTheFlags) {
  // Codes 1, 99 and 100 give a streamed asset that is also marked compressed, 102 is compressed
  // only, 103 is decoded on load and 104 is a placeholder. The other codes, negative ones
  // included, set no flag.
  struct Case {
    int32_t type;
    uint8_t streamed, compressed, decodeOnLoad, placeholder;
  } cases[] = {{0, 0, 0, 0, 0},   {1, 1, 1, 0, 0},   {99, 1, 1, 0, 0},  {100, 1, 1, 0, 0}, {101, 0, 0, 0, 0},
               {102, 0, 1, 0, 0}, {103, 0, 0, 1, 0}, {104, 0, 0, 0, 1}, {105, 0, 0, 0, 0}, {-3, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    const AudioAsset* a = Audio_GetAssetFromId(Register("t", c.type));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->streamed, c.streamed) << c.type;
    EXPECT_EQ(a->compressed, c.compressed) << c.type;
    EXPECT_EQ(a->decodeOnLoad, c.decodeOnLoad) << c.type;
    EXPECT_EQ(a->placeholder, c.placeholder) << c.type;
    uint32_t kind = 9;
    // The distance from the start of the array serves as the asset index, since each round
    // registers exactly one asset: type 102 is element 5 and so asset 5. This needs c to be a
    // reference; a copy would have an unrelated address. The reported type is just the streamed
    // flag.
    EXPECT_EQ(QVAL_AudioGetType(static_cast<int32_t>(&c - cases), &kind), QVAL_OK);
    EXPECT_EQ(kind, c.streamed) << c.type;
  }
}

TEST_F(AssetTableTest, QueriesAnswerTheirCodesForBadIdsAndNullOuts) {
  Register("a", 0, 2.5f);
  float seconds = 0.0f;
  uint32_t u = 0;
  bool flag = false;
  double d = 0.0;
  const char* text = nullptr;
  // The calls run while the array is being built, from top to bottom, and share their outs. The
  // range of the id picks the error: 5 is a bad index, 400123 a bad instance. 100000 counts as a
  // buffer sound, and its name query succeeds although this test makes none.
  struct Case {
    const char* what;
    int32_t result;
    int32_t expected;
  } cases[] = {
      {"duration", QVAL_AudioGetDuration(0, &seconds), QVAL_OK},
      {"duration of nothing", QVAL_AudioGetDuration(5, &seconds), QVAL_ERROR_BAD_INDEX},
      {"duration of an unknown voice", QVAL_AudioGetDuration(400123, &seconds), QVAL_ERROR_BAD_INSTANCE},
      {"duration into null", QVAL_AudioGetDuration(0, nullptr), QVAL_ERROR_INVALID_ARGUMENT},
      {"group", QVAL_AudioGetGroupId(0, &u), QVAL_OK},
      {"type of a buffer sound", QVAL_AudioGetType(100000, &u), QVAL_ERROR_BAD_INDEX},
      {"path", QVAL_AudioGetFilePath(0, &text), QVAL_OK},
      {"loop state of an asset", QVAL_AudioGetLoopState(0, &flag), QVAL_ERROR_BAD_INSTANCE},
      {"loop start of an asset", QVAL_AudioGetLoopStart(0, &d), QVAL_OK},
      {"loop end of nothing", QVAL_AudioGetLoopEnd(3, &d), QVAL_ERROR_BAD_INDEX},
      {"loop state set on an asset", QVAL_AudioSetLoopState(0, true), QVAL_ERROR_BAD_INSTANCE},
      {"name of a buffer sound", QVAL_AudioGetName(100000, &text), QVAL_OK},
      {"name of an unknown voice", QVAL_AudioGetName(400001, &text), QVAL_ERROR_BAD_INSTANCE},
      {"name of nothing", QVAL_AudioGetName(5, &text), QVAL_ERROR_BAD_INDEX},
      {"count into null", QVAL_AudioGetCount(nullptr), QVAL_ERROR_INVALID_ARGUMENT},
      {"create from null", QVAL_AudioCreate(nullptr, nullptr), QVAL_ERROR_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  // Only the first row could write this; the failed duration calls after it left the value alone.
  EXPECT_FLOAT_EQ(seconds, 2.5f);
  EXPECT_EQ(text, nullptr) << "a buffer sound has no name";
}

TEST_F(AssetTableTest, LoopPointsAreClippedToTheLoopStartAndTheDurationWithTheirWarnings) {
  const int32_t id = Register("ten", 0, 10.0f);
  ASSERT_EQ(QVAL_AudioSetLoopStart(id, 2.0), QVAL_OK);
  // The rows run in order and each meets the loop points the earlier ones left. An end of 0 is
  // stored without a warning even though the start was set to 2, and the next row's warning quotes
  // the start as 0. In the last row the stored end is 0, yet the limit applied is 10, so an end of
  // 0 stands for the duration.
  struct Case {
    bool end;
    double value;
    double stored;
    const char* warning;  // null: none
  } cases[] = {
      {true, 1.0, 2.0,
       "Warning: Loop end (1.000000) was clipped to 2.000000 as it cannot be less than the loop start (2.000000)\n"},
      {true, 12.0, 10.0,
       "Warning: Loop end (12.000000) was clipped to 10.000000 as it cannot be greater than the duration\n"},
      {true, 0.0, 0.0, nullptr},
      {true, -1.0, 0.0,
       "Warning: Loop end (-1.000000) was clipped to 0.000000 as it cannot be less than the loop start (0.000000)\n"},
      {false, -3.0, 0.0, "Warning: Loop start was clipped to 0.000000 as it cannot be negative (-3.000000)\n"},
      {false, 11.0, 10.0,
       "Warning: Loop start (11.000000) was clipped to 10.000000 as it cannot be greater than the loop end "
       "(10.000000)\n"},
  };
  for (const Case& c : cases) {
    // Emptied in each round so that the line count below belongs to one call alone.
    test::AudioLog::Get().Clear();
    EXPECT_EQ(c.end ? QVAL_AudioSetLoopEnd(id, c.value) : QVAL_AudioSetLoopStart(id, c.value), QVAL_OK);
    double stored = -1.0;
    EXPECT_EQ(c.end ? QVAL_AudioGetLoopEnd(id, &stored) : QVAL_AudioGetLoopStart(id, &stored), QVAL_OK);
    EXPECT_DOUBLE_EQ(stored, c.stored) << c.value;
    const auto lines = test::AudioLog::Get().Lines();
    if (c.warning == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.value;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.value;
      EXPECT_EQ(lines[0].first, 3);
      EXPECT_EQ(lines[0].second, c.warning);
    }
  }
  // Without a duration there is no upper limit to clip to, so the call fails instead of storing
  // the value with a warning.
  const int32_t unknown = Register("unknown", 0, -1.0f);
  EXPECT_EQ(QVAL_AudioSetLoopEnd(unknown, 1.0), QVAL_ERROR_FAILED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Audio asset did not have a valid duration\n");
}

TEST_F(AssetTableTest, AnUncompressedImageBecomesABufferAndABrokenOneLogsAndStaysRegistered) {
  test::WavFile good;
  good.pcm = test::ConstantPcm16(1000, 100);
  const int32_t a = AddSound("good", good.Bytes());
  EXPECT_GT(Audio_GetAssetFromId(a)->buffer, 0);
  // A copy of the good file, so the cut at 44 - 4 = 40 is the only difference between the two.
  test::WavFile cut = good;
  cut.cutAfter = 44 - 4;
  test::AudioLog::Get().Clear();
  // The broken image still gets an index. The failure shows only in the log line and in a buffer
  // of 0.
  const int32_t b = AddSound("cut", cut.Bytes());
  EXPECT_EQ(Audio_GetAssetFromId(b)->buffer, 0);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Failed to create AL buffer from file image\n"), 1u);
  EXPECT_EQ(Play(b), -1) << "a sound without a buffer plays nothing";
  // Read before the free, because afterwards the asset can no longer be asked for its buffer.
  const uint32_t buffer = static_cast<uint32_t>(Audio_GetAssetFromId(a)->buffer);
  EXPECT_EQ(QVAL_AudioFree(a), QVAL_OK);
  EXPECT_FALSE(qvalIsBuffer(buffer)) << "freeing the asset deletes its buffer";
}

}  // namespace
