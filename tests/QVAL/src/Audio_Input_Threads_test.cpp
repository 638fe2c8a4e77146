// Audio input over capture devices that deliver what the test gives them,
// and once over SDL's disk driver; the capture threads are the library's.
#include "QVAL/src/Audio_Input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Host/Audio/Audio.h"
#include "support/AudioLibraryFixture.h"
#include "support/ScratchFolder.h"

namespace {

// Opens its inputs on a fake set of capture devices. TearDown frees the inputs before it withdraws
// the set, so their streams close while the devices they were opened on are still in place; this
// also covers inputs a test leaves running.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallBuiltinAudioTables();
    test::AudioLog::Get().Clear();
    host::audio::SetFakeCaptureForTests(&set_);
  }
  void TearDown() override {
    Audio_FreeInputs();
    host::audio::SetFakeCaptureForTests(nullptr);
  }
  int32_t Start(int32_t index) {
    int32_t id = -1;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the test goes on with whatever id holds, -1 if it was not written.
    EXPECT_EQ(QVAL_InputStart(index, &id), QVAL_OK) << QVAL_GetLastErrorText();
    return id;
  }
  // Waits until the input holds the bytes; the limit only stops a broken run.
  bool WaitForBytes(int32_t id, uint32_t bytes) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint32_t n = 0;
    // An error code ends the wait as well. n starts at 0, so an id that is refused from the outset
    // gives false at once and not after the limit.
    while (QVAL_InputGetAvailableBytes(id, &n) == QVAL_OK && n < bytes) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return n >= bytes;
  }
  // Ten-millisecond packets of float samples.
  static std::vector<float> Packet(float first) {
    std::vector<float> p(160);
    // A ramp, so that a lost or shifted sample shows: Packet(0.1f) runs from 0.100 to 0.259 in
    // steps of 0.001.
    for (size_t i = 0; i < p.size(); ++i) p[i] = first + static_cast<float>(i) / 1000.0f;
    return p;
  }
  static void Deliver(const char* name, const std::vector<float>& samples) {
    // The size is in bytes: 160 floats make 640. A failed ASSERT leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(host::audio::DeliverCaptureForTests(name, samples.data(), static_cast<uint32_t>(samples.size() * 4)));
  }
  // The first list is what the library enumerates, the second names those that fail to open.
  // "Broken" is in both, so index 2 is valid and still cannot be started.
  host::audio::FakeCaptureSet set_{{"Mic A", "Mic B", "Broken"}, {"Broken"}};
};

TEST_F(InputTest, TheListIdsAndEveryRefusal) {
  uint32_t count = 0;
  ASSERT_EQ(QVAL_InputGetCount(&count), QVAL_OK);
  EXPECT_EQ(count, 3u);
  const char* name = nullptr;
  ASSERT_EQ(QVAL_InputGetInfo(1, &name), QVAL_OK);
  EXPECT_STREQ(name, "Mic B");
  EXPECT_EQ(QVAL_InputGetInfo(3, &name), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing audio input device\n");
  int32_t id = -1;
  EXPECT_EQ(QVAL_InputStart(3, &id), QVAL_ERROR_BAD_INDEX) << "an index equal to the list's length";
  // Start says "does not map" where GetInfo says "did not map". Both texts are compared exactly,
  // so the two must stay separate.
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index does not map to an existing audio input device\n");
  EXPECT_EQ(QVAL_InputStart(2, &id), QVAL_ERROR_FAILED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Failed to open audio input device\n");
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Unable to open audio input device 'Broken'\n"), 1u);

  // Id 0 shows that the failed starts above used up no id.
  EXPECT_EQ(Start(0), 0);
  EXPECT_EQ(QVAL_InputStart(0, &id), QVAL_ERROR_REFUSED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Audio input device is already active\n");
  uint32_t active = 0;
  ASSERT_EQ(QVAL_InputGetNumActive(&active), QVAL_OK);
  EXPECT_EQ(active, 1u) << "a refused endpoint leaves no input behind";
  EXPECT_EQ(QVAL_InputStop(0), QVAL_OK);
  // From here ids and device indexes are crossed: id 0 is "Mic B" and id 1 is "Mic A".
  EXPECT_EQ(Start(1), 0) << "the stopped input's id comes back first";
  EXPECT_EQ(Start(0), 1);
  ASSERT_EQ(QVAL_InputGetNumActive(&active), QVAL_OK);
  EXPECT_EQ(active, 2u);

  char buffer[8] = {};
  uint32_t bytes = 0;
  struct Case {
    int32_t id;
    int32_t bytes;
    int32_t code;
    const char* text;
  };
  // Each row breaks one rule only: -2 is even, so it gets past the multiple-of-2 rule and meets
  // the one for negative sizes, and the bad handles come with a valid size.
  const Case cases[] = {
      {0, 3, QVAL_ERROR_BAD_VALUE, "Requested audio input data size must be a multiple of 2\n"},
      {0, -2, QVAL_ERROR_BAD_VALUE, "Requested audio input data size cannot be less than 0\n"},
      {7, 2, QVAL_ERROR_BAD_INDEX, "Handle did not map to an active audio input\n"},
      {-1, 2, QVAL_ERROR_BAD_INDEX, "Handle did not map to an active audio input\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVAL_InputGetData(c.id, buffer, c.bytes), c.code) << c.id << " " << c.bytes;
    EXPECT_STREQ(QVAL_GetLastErrorText(), c.text);
  }
  EXPECT_EQ(QVAL_InputGetData(0, nullptr, 2), QVAL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(QVAL_InputGetAvailableBytes(7, &bytes), QVAL_ERROR_BAD_INDEX);
  EXPECT_EQ(QVAL_InputGetAvailableBytes(0, nullptr), QVAL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(QVAL_InputStop(7), QVAL_ERROR_BAD_INDEX);
}

TEST_F(InputTest, CapturedPacketsArriveAsSixteenBitMonoInEvenByteCounts) {
  const int32_t id = Start(0);
  // Starts at 1, so that the 0 expected below proves the call wrote it.
  uint32_t bytes = 1;
  ASSERT_EQ(QVAL_InputGetAvailableBytes(id, &bytes), QVAL_OK);
  EXPECT_EQ(bytes, 0u);
  for (int p = 0; p < 4; ++p) Deliver("Mic A", Packet(0.1f * static_cast<float>(p)));
  // Each packet's last frame goes uncounted.
  ASSERT_TRUE(WaitForBytes(id, 4 * 159 * 2));
  // Read again because the wait accepts more than it asked for; the count must be exactly 4 * 159
  // * 2 = 1272 bytes, where whole packets would give 1280.
  ASSERT_EQ(QVAL_InputGetAvailableBytes(id, &bytes), QVAL_OK);
  EXPECT_EQ(bytes, 4u * 159 * 2);
  EXPECT_EQ(bytes % 2, 0u);
  std::vector<int16_t> got(bytes / 2);
  ASSERT_EQ(QVAL_InputGetData(id, got.data(), static_cast<int32_t>(bytes)), QVAL_OK);
  for (size_t k = 0; k < got.size(); ++k) {
    // Rebuilds the packet's value from the position, 159 frames to a packet. For k = 200 that is
    // packet 1, frame 41: 0.1 + 0.041 = 0.141, times 32767 is 4620.1, cut to 4620. The conversion
    // truncates, so rounding would fail here.
    const float v = 0.1f * static_cast<float>(k / 159) + static_cast<float>(k % 159) / 1000.0f;
    ASSERT_EQ(got[k], static_cast<int16_t>(v * 32767.0f)) << k;
  }
  ASSERT_EQ(QVAL_InputGetAvailableBytes(id, &bytes), QVAL_OK);
  EXPECT_EQ(bytes, 0u) << "read once";
}

TEST_F(InputTest, APauseStopsDeliveryAndAResumeGoesOnUnderTheSameId) {
  const int32_t a = Start(0);
  const int32_t b = Start(1);
  ASSERT_EQ(QVAL_InputPause(), QVAL_OK);
  uint32_t bytes = 0, active = 0;
  EXPECT_EQ(QVAL_InputGetAvailableBytes(a, &bytes), QVAL_ERROR_BAD_INDEX);
  ASSERT_EQ(QVAL_InputGetNumActive(&active), QVAL_OK);
  EXPECT_EQ(active, 2u) << "paused inputs keep their ids";
  // Calls the host directly because Deliver asserts success, and here the delivery has to be
  // turned away.
  EXPECT_FALSE(host::audio::DeliverCaptureForTests("Mic A", Packet(0).data(), 640)) << "its stream is closed";
  ASSERT_EQ(QVAL_InputResume(), QVAL_OK);
  Deliver("Mic B", Packet(0.5f));
  ASSERT_TRUE(WaitForBytes(b, 159 * 2));
  std::vector<int16_t> got(159);
  // b is the id from before the pause, so its stream was reopened without a new start.
  ASSERT_EQ(QVAL_InputGetData(b, got.data(), 159 * 2), QVAL_OK);
  EXPECT_EQ(got[0], static_cast<int16_t>(0.5f * 32767.0f));
  // The same call was refused with BAD_INDEX during the pause.
  ASSERT_EQ(QVAL_InputGetAvailableBytes(a, &bytes), QVAL_OK);
  EXPECT_EQ(QVAL_InputStop(a), QVAL_OK);
}

// SDL's disk driver reads its capture from a file.
TEST(InputDiskDriverTest, AnInputStartedByIndexReadsTheDriversCapture) {
  test::InstallBuiltinAudioTables();
  test::ScratchFolder folder;
  const std::string in = folder.Path("in.raw");
  std::vector<float> signal(32000, 0.25f);  // two seconds
  FILE* f = fopen(in.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(signal.data(), sizeof(float), signal.size(), f);
  fclose(f);
  // Set before the first input call, because SDL reads the driver name when its audio subsystem
  // starts.
  test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  test::ScopedEnv input("SDL_DISKAUDIOFILEIN", in.c_str());
  test::ScopedEnv output("SDL_DISKAUDIOFILE", folder.Path("out.raw").c_str());
  uint32_t count = 0;
  ASSERT_EQ(QVAL_InputGetCount(&count), QVAL_OK);
  ASSERT_GE(count, 1u);
  int32_t id = -1;
  ASSERT_EQ(QVAL_InputStart(0, &id), QVAL_OK) << QVAL_GetLastErrorText();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<int16_t> got;
  while (std::chrono::steady_clock::now() < limit) {
    uint32_t bytes = 0;
    ASSERT_EQ(QVAL_InputGetAvailableBytes(id, &bytes), QVAL_OK);
    ASSERT_EQ(bytes % 2, 0u);
    // One spare element keeps data() non-null when no bytes are available; a null buffer would be
    // refused as an invalid argument. The spare is dropped again after the read.
    std::vector<int16_t> more(bytes / 2 + 1);
    ASSERT_EQ(QVAL_InputGetData(id, more.data(), static_cast<int32_t>(bytes)), QVAL_OK);
    more.pop_back();
    // Zeros are silence around the signal and are skipped. No signal sample is lost by this, as
    // 0.25 * 32767 = 8191.75 becomes 8191.
    for (int16_t s : more)
      if (s != 0) got.push_back(s);
    if (got.size() >= 800) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(got.size(), 800u);
  for (int16_t s : got) ASSERT_EQ(s, static_cast<int16_t>(0.25f * 32767.0f));
  // No TearDown frees this input, so it is stopped here, while the scratch file and the variables
  // still exist.
  EXPECT_EQ(QVAL_InputStop(id), QVAL_OK);
}

}  // namespace
