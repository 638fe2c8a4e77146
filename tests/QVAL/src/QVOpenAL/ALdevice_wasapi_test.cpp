/*
 * Checks audio capture and output-device opening without real hardware. The capture tests set a
 * stream format on a device, push hand-made packets through ConvertPacket and read back the 16-bit
 * samples that land in its ring buffer. Others drive the ring, the capture name list and the
 * device queries directly, and several count exact log lines. The output test offers a list of
 * obtained formats and checks the layout, rate and buffering the device settles on.
 */
#include "QVAL/src/QVOpenAL/ALdevice_wasapi.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/AudioLibraryFixture.h"

namespace {

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallBuiltinAudioTables();
    // The log is shared through Get(), so it is emptied here; otherwise messages from an earlier
    // test would upset the exact counts below.
    test::AudioLog::Get().Clear();
    device_ = new ALCdevice_capture_wasapi;
    device_->ring = new CaptureRingBuffer(64000);
    device_->StartCapture();
  }
  void TearDown() override { delete device_; }
  void Stream(uint32_t rate, uint32_t channels, uint32_t bits) {
    device_->streamRate = rate;
    device_->streamChannels = channels;
    device_->streamBits = bits;
  }
  // Reading drains the ring, so a second call returns only what was converted since the first. The
  // vector must be sized from AvailableSamples before the read.
  std::vector<int16_t> Ring() {
    std::vector<int16_t> out(device_->AvailableSamples());
    device_->CaptureSamples(out.data(), static_cast<uint32_t>(out.size()));
    return out;
  }
  ALCdevice_capture_wasapi* device_ = nullptr;
};

TEST_F(CaptureTest, AStereoFloatPacketIsAveragedAndTakenDownTo16kHz) {
  Stream(48000, 2, 32);
  std::vector<float> packet(2 * 480);
  for (size_t i = 0; i < 480; ++i) {
    packet[2 * i] = static_cast<float>(i) / 480.0f;
    packet[2 * i + 1] = -0.3f;
  }
  device_->ConvertPacket(packet.data(), 480, false);
  const std::vector<int16_t> ring = Ring();
  // 48000 to 16000 Hz keeps one frame in three, and the float path is expected to yield one sample
  // less than 480 / 3 = 160.
  ASSERT_EQ(ring.size(), 159u);
  for (size_t k = 0; k < ring.size(); ++k) {
    const size_t frame = 3 * k;
    // Both sides are scaled before halving, and the cast truncates toward zero. For k = 10, frame
    // 30 holds 0.0625 and -0.3, giving (2047.9 - 9830.1) * 0.5 = -3891.1, stored as -3891.
    const int16_t expected =
        static_cast<int16_t>((packet[2 * frame] * 32767.0f + packet[2 * frame + 1] * 32767.0f) * 0.5f);
    ASSERT_EQ(ring[k], expected) << k;
  }
}

TEST_F(CaptureTest, Mono16StreamsPassAsTheyAre) {
  // 44100 Hz is included to show that 16-bit mono is not resampled: all 441 samples come back at
  // either rate.
  for (uint32_t rate : {16000u, 44100u}) {
    Stream(rate, 1, 16);
    std::vector<int16_t> packet(441);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<int16_t>(i * 70 - 15000);
    device_->ConvertPacket(packet.data(), static_cast<uint32_t>(packet.size()), false);
    EXPECT_EQ(Ring(), packet) << rate;
  }
}

TEST_F(CaptureTest, SilentPacketsAndPacketsWhileNotCapturingWriteZeros) {
  Stream(16000, 1, 32);
  std::vector<float> packet(160, 0.5f);
  // The packet holds 0.5 throughout, so zeros can only come from the silent flag here, and from
  // the stopped state in the second call.
  device_->ConvertPacket(packet.data(), 160, true);
  device_->StopCapture();
  device_->ConvertPacket(packet.data(), 160, false);
  const std::vector<int16_t> ring = Ring();
  ASSERT_EQ(ring.size(), 2u * 159u);
  for (int16_t v : ring) ASSERT_EQ(v, 0);
}

TEST_F(CaptureTest, AnUnhandledStreamFormatIsLogged) {
  Stream(48000, 2, 16);
  std::vector<int16_t> packet(2 * 10, 5);
  device_->ConvertPacket(packet.data(), 10, false);
  EXPECT_EQ(test::AudioLog::Get().Count("Unhandled input format : 2 channels, 16 bits per sample\n"), 1u);
}

TEST_F(CaptureTest, TheRingKeepsOneByteFreeAndWrapsAround) {
  CaptureRingBuffer ring(8);
  const uint8_t in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // A ring of 8 accepts 7 bytes and drops the rest. Reading 5 leaves 6 and 7, and the next 4 bytes
  // run past the end of the storage, leaving 2 + 4 = 6 readable in order.
  EXPECT_EQ(ring.Write(in, 10), 7u);
  uint8_t out[8] = {};
  EXPECT_EQ(ring.Read(out, 5), 5u);
  EXPECT_EQ(ring.Write(in, 4), 4u);
  EXPECT_EQ(ring.Readable(), 6u);
  EXPECT_EQ(ring.Read(out, 8), 6u);
  const uint8_t expected[6] = {6, 7, 1, 2, 3, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]);
}

TEST_F(CaptureTest, AnUnknownNameIsNotOpened) {
  BuildCaptureDeviceList({"Microphone", "Line in"});
  EXPECT_EQ(qvalcCaptureOpenDevice("Headset"), nullptr);
  EXPECT_EQ(test::AudioLog::Get().Count("could not find device Headset\n"), 1u);
}

TEST_F(CaptureTest, TheNameListStopsAtTheFirstNameThatDoesNotFit) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back(std::string(99, static_cast<char>('a' + i)));  // 100 bytes each
  const char* list = BuildCaptureDeviceList(names);
  // Ten names fill 1000 bytes, so index 10 is the first refused. The single message shows that
  // index 11 is not tried.
  EXPECT_EQ(test::AudioLog::Get().Count("out of space for device string 10\n"), 1u);
  int count = 0;
  // Names lie back to back, each with its terminator, and an empty string ends the list.
  for (const char* p = list; *p != '\0'; p += strlen(p) + 1) ++count;
  EXPECT_EQ(count, 10);
  EXPECT_STREQ(list + 900, names[9].c_str());
}

TEST_F(CaptureTest, DeviceQueriesAnswerWhatTheyKnow) {
  EXPECT_STREQ(qvalcGetString(device_, ALC_DEVICE_SPECIFIER), "QVOpenAL Device");
  EXPECT_EQ(qvalcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
  EXPECT_EQ(qvalcGetString(device_, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
  int n = -1;
  qvalcGetIntegerv(device_, 0x1234, 1, &n);
  // An unsupported query leaves the caller's value untouched; the log prints the parameter in
  // decimal, 0x1234 being 4660.
  EXPECT_EQ(n, -1);
  EXPECT_EQ(test::AudioLog::Get().Count("QVOpenAl qvalcGetIntegerv currently does not support parameter 4660\n"), 1u);
}

// The output device takes the format SDL obtained; a channel count the
// layouts lack is asked again as stereo.
TEST(OutputDeviceTest, TheObtainedFormatPicksTheLayoutAndUnlistedCountsReopenAsStereo) {
  test::InstallBuiltinAudioTables();
  // SDL's dummy driver lets the device open on machines without sound hardware.
  test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  using host::audio::Sample;
  struct Case {
    host::audio::Format offered;
    uint32_t format;
    uint32_t channels;
  } cases[] = {
      {{48000, 1, Sample::Float32}, AL_FORMAT_MONO_FLOAT32, 1},
      {{48000, 3, Sample::Float32}, AL_FORMAT_STEREO_FLOAT32, 2},
      {{44100, 5, Sample::Float32}, AL_FORMAT_STEREO_FLOAT32, 2},
      {{48000, 6, Sample::Float32}, AL_FORMAT_51CHN32, 6},
      {{48000, 8, Sample::Float32}, AL_FORMAT_71CHN32, 8},
      {{22050, 2, Sample::Int16}, AL_FORMAT_STEREO16, 2},
      {{48000, 3, Sample::Int16}, AL_FORMAT_STEREO16, 2},
      {{11025, 1, Sample::Uint8}, AL_FORMAT_MONO8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered.channels);
    host::audio::SetOfferedFormatForTests(&c.offered);
    auto* device = new ALCdevice_wasapi;
    // Reads away any pending error so that the check after OpenPlayback sees only its own.
    qvalGetError();
    device->OpenPlayback("null");
    EXPECT_EQ(qvalGetError(), AL_NO_ERROR);
    EXPECT_EQ(device->format, c.format);
    EXPECT_EQ(device->channelCount, c.channels);
    EXPECT_EQ(device->frequency, static_cast<uint32_t>(c.offered.frequency));
    // The division by 100 is an integer one and comes first: 11025 Hz gives 2 * 110 = 220 frames,
    // not 220.5.
    EXPECT_EQ(device->targetFrames, 2 * (device->frequency / 100)) << "two periods of 10 ms";
    delete device;
  }
  // The offered format points into the local table, so it must be cleared before the table goes
  // out of scope.
  host::audio::SetOfferedFormatForTests(nullptr);
}

}  // namespace
