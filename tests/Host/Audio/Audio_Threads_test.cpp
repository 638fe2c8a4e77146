// Output devices close in the background: the audio system must still end
// up down once every close is finished, whatever is opened meanwhile, and
// the bookkeeping must hold when closes and finishes come from two threads.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Host/Audio/Audio.h"

namespace {

// A period of 480 frames at 48000 Hz lasts 10 ms, which comes to 480 x 2 channels x 4 bytes = 3840
// bytes.
host::audio::Wanted Stereo48k() {
  host::audio::Wanted w;
  w.format = {48000, 2, host::audio::Sample::Float32};
  w.periodFrames = 480;
  return w;
}

// Asks SDL itself, so the answer does not depend on the bookkeeping under test.
bool AudioUp() { return SDL_WasInit(SDL_INIT_AUDIO) != 0; }

class HostAudioClosingTest : public ::testing::Test {
 protected:
  // The last argument, 0, keeps a driver already chosen in the environment.
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
  // A test that stops early may leave closes pending; finishing them here keeps them out of the
  // next test.
  void TearDown() override { host::audio::FinishClosing(); }
};

// The tests run with SDL's dummy driver.
TEST_F(HostAudioClosingTest, EverySequenceOfClosesEndsWithTheAudioSystemDown) {
  // Each case is a script of steps run in order on one output and one capture id, so an open
  // replaces the id that a later close or queue uses.
  enum Step { kOpenOutput, kCloseOutput, kOpenCapture, kCloseCapture, kQueue, kFinish };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"an output closed", {kOpenOutput, kCloseOutput, kFinish}},
      {"an output opened again at once", {kOpenOutput, kCloseOutput, kOpenOutput, kQueue, kCloseOutput, kFinish}},
      {"three outputs in a row", {kOpenOutput, kCloseOutput, kOpenOutput, kCloseOutput, kOpenOutput, kCloseOutput}},
      {"a capture opened while an output closes", {kOpenOutput, kCloseOutput, kOpenCapture, kCloseCapture, kFinish}},
      {"a capture kept while an output closes", {kOpenCapture, kOpenOutput, kCloseOutput, kFinish, kCloseCapture}},
      {"finishing twice and with nothing to finish", {kFinish, kOpenOutput, kCloseOutput, kFinish, kFinish}},
  };
  const std::vector<std::string> captures = host::audio::CaptureDeviceNames();
  ASSERT_FALSE(captures.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::audio::DeviceId output = 0, capture = 0;
    for (Step step : c.steps) {
      switch (step) {
        case kOpenOutput: {
          host::audio::Format got;
          output = host::audio::OpenPlayback(Stereo48k(), &got);
          ASSERT_NE(output, 0u) << host::audio::Error();
          EXPECT_TRUE(AudioUp());
          break;
        }
        case kCloseOutput: host::audio::Close(output); break;
        case kOpenCapture: {
          host::audio::Format got;
          capture = host::audio::OpenCapture(captures[0].c_str(), Stereo48k(), &got);
          ASSERT_NE(capture, 0u) << host::audio::Error();
          break;
        }
        case kCloseCapture: host::audio::Close(capture); break;
        case kQueue: {
          // Holds 480 stereo frames, 960 floats; Queue and QueuedBytes count in bytes, hence the
          // factor 4.
          std::vector<float> block(2 * 480, 0.25f);
          EXPECT_TRUE(host::audio::Queue(output, block.data(), static_cast<uint32_t>(block.size() * 4)));
          EXPECT_EQ(host::audio::QueuedBytes(output), block.size() * 4);
          break;
        }
        case kFinish: host::audio::FinishClosing(); break;
      }
    }
    // One case has no finish step of its own, so the closes still pending are completed here
    // before the system is expected to be down.
    host::audio::FinishClosing();
    EXPECT_FALSE(AudioUp());
  }
}

// How the 20 finishes fall between the 10 opens and closes differs from run to run, so only the
// final state is checked.
TEST_F(HostAudioClosingTest, ClosesAndFinishesFromTwoThreadsLeaveTheSystemDown) {
  std::thread finisher([] {
    for (int i = 0; i < 20; ++i) host::audio::FinishClosing();
  });
  for (int i = 0; i < 10; ++i) {
    host::audio::Format got;
    const host::audio::DeviceId output = host::audio::OpenPlayback(Stereo48k(), &got);
    ASSERT_NE(output, 0u) << host::audio::Error();
    host::audio::Close(output);
  }
  finisher.join();
  // The finisher may have run out before the last close, so one more finish is needed after the
  // join.
  host::audio::FinishClosing();
  EXPECT_FALSE(AudioUp());
}

}  // namespace
