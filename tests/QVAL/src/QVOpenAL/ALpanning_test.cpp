/*
 * Checks how InitPanning turns a device's output format into a channel count, a speaker map and a
 * 512-row table of speaker gains. A test sets the format on a fresh device first, since the layout
 * is chosen from it, then reads the results from the device itself. Rows run clockwise from
 * straight ahead in steps of 360/512 degrees, so 128 is right, 256 behind and 384 left. The last
 * two tests cover the default channel order and the choice of a format from sample kind and
 * channel count.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/AudioLibraryFixture.h"

namespace {

TEST(PanningTest, AStereoDevicePutsStraightAheadHalfwayBetweenTheFronts) {
  ALCdevice_struct* d = new ALCdevice_struct;
  d->format = AL_FORMAT_STEREO_FLOAT32;
  InitPanning(d);
  EXPECT_EQ(d->channelCount, 2u);
  // An equal power split: 0.7071068 squared is 0.5, and the two halves add up to the power of 1
  // that a row keeps.
  EXPECT_NEAR(d->panningTable[0][FRONT_LEFT], 0.7071068f, 1e-6);
  EXPECT_NEAR(d->panningTable[0][FRONT_RIGHT], 0.7071068f, 1e-6);
  EXPECT_NEAR(d->panningTable[128][FRONT_RIGHT], 1.0f, 1e-6) << "right";
  EXPECT_NEAR(d->panningTable[384][FRONT_LEFT], 1.0f, 1e-6) << "left";
  delete d;
}

TEST(PanningTest, EachLayoutFillsItsSpeakersAndNeverTheLowFrequencyChannel) {
  struct Case {
    uint32_t format;
    uint32_t channels;
    uint32_t firstSpeaker;
  } cases[] = {{AL_FORMAT_MONO16, 1, FRONT_CENTER},
               {AL_FORMAT_QUAD16, 4, BACK_LEFT},
               {AL_FORMAT_51CHN32, 6, BACK_LEFT},
               {AL_FORMAT_61CHN16, 7, SIDE_LEFT},
               {AL_FORMAT_71CHN32, 8, BACK_LEFT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    auto* d = new ALCdevice_struct;
    d->format = c.format;
    InitPanning(d);
    EXPECT_EQ(d->channelCount, c.channels);
    // InitPanning orders the map its own way: 5.1 starts at BACK_LEFT here, while
    // SetDefaultChannelOrder starts the same layout at FRONT_LEFT.
    EXPECT_EQ(d->speakerMap[0], c.firstSpeaker);
    for (int r = 0; r < 512; ++r) {
      EXPECT_EQ(d->panningTable[r][LFE], 0.0f) << r;
      float power = 0.0f;
      // Sums the whole row, so a stray gain for a speaker the layout lacks would push the power
      // off 1 as well.
      for (float g : d->panningTable[r]) power += g * g;
      EXPECT_NEAR(power, 1.0f, 1e-5) << "constant power at row " << r;
      if (c.channels == 1) {
        EXPECT_EQ(d->panningTable[r][FRONT_CENTER], 1.0f);
      }
    }
    delete d;
  }
}

TEST(PanningTest, SevenOneWrapsBehindThroughTheBackCorners) {
  auto* d = new ALCdevice_struct;
  d->format = AL_FORMAT_71CHN16;
  InitPanning(d);
  // Row 256 is straight behind (-180 degrees): halfway between the backs.
  EXPECT_NEAR(d->panningTable[256][BACK_LEFT], d->panningTable[256][BACK_RIGHT], 1e-5);
  // Two zero gains would pass the equality above; an even split of power 1 gives about 0.707 each.
  EXPECT_GT(d->panningTable[256][BACK_LEFT], 0.5f);
  delete d;
}

TEST(PanningTest, AFormatOutsideTheTableLeavesTheLayoutAndEveryRowZero) {
  auto* d = new ALCdevice_struct;
  d->format = 0x10005;
  // Marker values set before the call, so that a layout left alone can be told from one that was
  // reset.
  d->channelCount = 3;
  d->speakerMap[0] = SIDE_RIGHT;
  InitPanning(d);
  EXPECT_EQ(d->channelCount, 3u);
  EXPECT_EQ(d->speakerMap[0], SIDE_RIGHT);
  for (int r = 0; r < 512; ++r)
    for (float g : d->panningTable[r]) ASSERT_EQ(g, 0.0f);
  delete d;
}

TEST(PanningTest, TheDefaultChannelOrderIsTheWaveOrder) {
  auto* d = new ALCdevice_struct;
  d->format = AL_FORMAT_51CHN16;
  d->SetDefaultChannelOrder();
  const uint32_t wave[] = {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_LEFT, BACK_RIGHT};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d->speakerMap[i], wave[i]);
  delete d;
}

// The obtained output format picks its layout by sample kind and channels.
TEST(PanningTest, ObtainedFormatsMapByKindAndChannelCount) {
  struct Case {
    ALSampleKind kind;
    uint32_t channels;
    uint32_t format;
  } cases[] = {
      {ALSampleKind::Float, 1, 0x10010}, {ALSampleKind::Float, 2, 0x10011}, {ALSampleKind::Float, 4, 0x1206},
      {ALSampleKind::Float, 6, 0x120C},  {ALSampleKind::Float, 7, 0x120F},  {ALSampleKind::Float, 8, 0x1212},
      {ALSampleKind::Float, 3, 0x10010}, {ALSampleKind::Float, 5, 0x10010}, {ALSampleKind::Int16, 2, 0x1103},
      {ALSampleKind::Int16, 6, 0x120B},  {ALSampleKind::Int16, 3, 0x1101},  {ALSampleKind::Int8, 1, 0x1100},
      {ALSampleKind::Int8, 8, 0x1210},   {ALSampleKind::Other, 1, 0x10011}, {ALSampleKind::Other, 6, 0x10011},
  };
  // Counts without a layout of their own fall back instead of failing: Float with 3 or 5 channels
  // gives 0x10010, the value for one channel. Other gives 0x10011, the Float value for two
  // channels, with 1 channel as with 6.
  for (const Case& c : cases)
    EXPECT_EQ(ALFormatFromObtained(c.kind, c.channels), c.format) << static_cast<int>(c.kind) << " " << c.channels;
}

}  // namespace
