/*
 * Opens playback and capture devices on SDL's dummy driver and checks the format reported back,
 * the bytes queued and the device events passed on to a listener. Two process-wide hooks steer the
 * tests: one substitutes the format the device offers, the other receives the notices. The fixture
 * resets both after each test, so neither leaks into the next.
 */
#include "Host/Audio/Audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

// The listener is a plain function without a context argument, so its count has to live outside
// the test.
std::atomic<int> g_Notices{0};
void Heard() { ++g_Notices; }

// `changes` allows or forbids a different frequency and channel count together; the sample type
// has no such switch here.
host::audio::Wanted Stereo48k(bool changes) {
  host::audio::Wanted w;
  w.format = {48000, 2, host::audio::Sample::Float32};
  w.periodFrames = 480;
  w.allowFrequencyChange = changes;
  w.allowChannelChange = changes;
  return w;
}

class HostAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
  void TearDown() override {
    host::audio::SetOfferedFormatForTests(nullptr);
    host::audio::SetDeviceListener(nullptr);
  }
};

// The tests run with SDL's dummy driver.
TEST_F(HostAudioTest, APlaybackDeviceReportsItsFormatAndQueues) {
  host::audio::Format got;
  const host::audio::DeviceId id = host::audio::OpenPlayback(Stereo48k(true), &got);
  ASSERT_NE(id, 0u) << host::audio::Error();
  EXPECT_EQ(got.frequency, 48000);
  EXPECT_EQ(got.channels, 2);
  EXPECT_EQ(got.sample, host::audio::Sample::Float32);
  // Two channels of 4 bytes each.
  EXPECT_EQ(got.FrameBytes(), 8);
  std::vector<float> block(2 * 480, 0.25f);
  EXPECT_TRUE(host::audio::Queue(id, block.data(), static_cast<uint32_t>(block.size() * 4)));
  EXPECT_EQ(host::audio::QueuedBytes(id), block.size() * 4) << "paused: nothing is taken";
  host::audio::Close(id);
}

TEST_F(HostAudioTest, TheOfferedFormatReplacesWhatTheRequestLetsChange) {
  const host::audio::Format offered{22050, 1, host::audio::Sample::Int16};
  host::audio::SetOfferedFormatForTests(&offered);
  struct Case {
    bool changes;
    // With changes forbidden, 48000 Hz and 2 channels stay as requested, yet the sample type
    // follows the offer in both rows.
    host::audio::Format expected;
  } cases[] = {{true, {22050, 1, host::audio::Sample::Int16}}, {false, {48000, 2, host::audio::Sample::Int16}}};
  for (const Case& c : cases) {
    host::audio::Format got;
    const host::audio::DeviceId id = host::audio::OpenPlayback(Stereo48k(c.changes), &got);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(got.frequency, c.expected.frequency) << c.changes;
    EXPECT_EQ(got.channels, c.expected.channels) << c.changes;
    EXPECT_EQ(got.sample, c.expected.sample) << c.changes;
    host::audio::Close(id);
  }
}

TEST_F(HostAudioTest, OnlyTheOpenOutputGoingAwayOrAnOutputArrivingWhileNoneIsOpenIsNews) {
  host::audio::SetDeviceListener(Heard);
  g_Notices = 0;
  host::audio::NoteDeviceEvent(true, 0, false);
  EXPECT_EQ(g_Notices, 1) << "no output is open";
  // The format result is optional: null is accepted.
  const host::audio::DeviceId id = host::audio::OpenPlayback(Stereo48k(true), nullptr);
  ASSERT_NE(id, 0u);
  struct Case {
    bool added;
    uint32_t which;
    bool capture;
    // A running total, starting from the 1 counted above. An arrival while an output is open,
    // another id leaving and a capture device with the same number all leave it at 1; only the
    // open output leaving makes it 2.
    int notices;
  } cases[] = {{true, 0, false, 1}, {false, id + 1, false, 1}, {false, id, true, 1}, {false, id, false, 2}};
  for (const Case& c : cases) {
    host::audio::NoteDeviceEvent(c.added, c.which, c.capture);
    EXPECT_EQ(g_Notices, c.notices) << c.added << " " << c.which << " " << c.capture;
  }
  host::audio::Close(id);
}

TEST_F(HostAudioTest, TheDummyDriverHasACaptureDeviceThatOpensByName) {
  const std::vector<std::string> names = host::audio::CaptureDeviceNames();
  ASSERT_FALSE(names.empty());
  host::audio::Wanted w;
  w.format = {16000, 1, host::audio::Sample::Float32};
  w.periodFrames = 160;
  host::audio::Format got;
  const host::audio::DeviceId id = host::audio::OpenCapture(names[0].c_str(), w, &got);
  ASSERT_NE(id, 0u) << host::audio::Error();
  EXPECT_EQ(got.frequency, 16000);
  EXPECT_EQ(got.channels, 1);
  host::audio::Close(id);
  // An unknown name yields 0 and does not fall back to another device.
  EXPECT_EQ(host::audio::OpenCapture("no such microphone", w, &got), 0u);
}

}  // namespace
