// The frame quantiser: reserved colours survive learning, single-colour
// frames map exactly, the sampling stride avoids divisors of the pixel
// count, rounding clamps, and tiny frames train without a zero period.
#include "Files/Image/Image_NeuQuant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; }

bool HasEntry(const NeuQuantNet& net, int32_t r, int32_t g, int32_t b) {
  for (int32_t k = 0; k < 256; ++k)
    if (net.colourMap[k][2] == r && net.colourMap[k][1] == g && net.colourMap[k][0] == b) return true;
  return false;
}

TEST(NeuQuantTest, StrideIsAPrimeThatDoesNotDivideThePixelCount) {
  // Counts past 32 bits are taken whole: 499 x 8607407 divides by 499,
  // its low 32 bits do not.
  const struct {
    int64_t count;
    int32_t step;
  } cases[] = {{600000, 499},          {998, 491}, {499 * 491, 487},
               {499 * 491 * 487, 503}, {503, 499}, {int64_t{499} * 8607407, 491}};
  for (const auto& c : cases) EXPECT_EQ(NeuQuant_SampleStep(c.count), c.step) << c.count;
}

TEST(NeuQuantTest, ComponentsRoundHalfUpAndClamp) {
  const struct {
    double in;
    int32_t out;
  } cases[] = {{254.5, 255}, {-0.4, 0}, {255.7, 255}, {127.49, 127}, {300.0, 255}, {-7.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(NeuQuant_Round(c.in), c.out) << c.in;
  // The same through the fix of a trained network.
  std::vector<uint32_t> pixels(600, Rgb(0, 0, 0));
  NeuQuantNet net(pixels.data(), 600);
  net.network[7][0] = 254.5;
  net.network[7][1] = -0.4;
  net.network[7][2] = 255.7;
  net.Fix();
  EXPECT_EQ(net.colourMap[7][0], 255);
  EXPECT_EQ(net.colourMap[7][1], 0);
  EXPECT_EQ(net.colourMap[7][2], 255);
  EXPECT_EQ(net.colourMap[7][3], 7);
}

TEST(NeuQuantTest, FirstSampledPixelIsKeptAsTheBackgroundEntry) {
  // Red first, then a spread of other colours the learning pulls towards.
  std::vector<uint32_t> pixels(40 * 40);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] =
        Rgb(static_cast<uint32_t>(i * 7 % 256), static_cast<uint32_t>(i * 13 % 256), static_cast<uint32_t>(i % 200));
  pixels[0] = Rgb(255, 0, 0);
  for (int32_t factor : {1, 10, 30}) {
    NeuQuantNet net(pixels.data(), 40, 40);
    net.sampleFactor = factor;
    net.Init();
    EXPECT_TRUE(HasEntry(net, 255, 0, 0)) << factor;
    EXPECT_TRUE(HasEntry(net, 0, 0, 0)) << factor;
    EXPECT_TRUE(HasEntry(net, 255, 255, 255)) << factor;
    // Red maps onto exactly red.
    const int32_t k = net.Search(0, 0, 255);
    ASSERT_GE(k, 0);
    EXPECT_EQ(net.colourMap[k][2], 255);
    EXPECT_EQ(net.colourMap[k][1], 0);
    EXPECT_EQ(net.colourMap[k][0], 0);
  }
}

TEST(NeuQuantTest, SingleColourFramesTrainNothingAndMapExactly) {
  for (uint32_t colour : {Rgb(255, 255, 255), Rgb(0, 0, 0)}) {
    std::vector<uint32_t> pixels(32 * 32, colour);
    NeuQuantNet net(pixels.data(), 32, 32);
    net.sampleFactor = 1;
    net.Init();
    // The free neurons keep their starting grey ramp: entry of neuron 3 + i.
    for (int32_t k = 0; k < 256; ++k) {
      const int32_t i = net.colourMap[k][3];
      if (i < 3) continue;
      EXPECT_EQ(net.colourMap[k][1], NeuQuant_Round((i - 3) * 255.0 / 253)) << i;
    }
    const int32_t k = net.Search(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF);
    ASSERT_GE(k, 0);
    EXPECT_EQ(static_cast<uint32_t>(net.colourMap[k][0]), colour >> 16 & 0xFF);
    EXPECT_EQ(static_cast<uint32_t>(net.colourMap[k][1]), colour >> 8 & 0xFF);
    EXPECT_EQ(static_cast<uint32_t>(net.colourMap[k][2]), colour & 0xFF);
  }
}

TEST(NeuQuantTest, IndexIsSortedOnGreenAndSearchFindsTheNearestEntry) {
  std::vector<uint32_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] =
        Rgb(static_cast<uint32_t>(i % 64 * 4), static_cast<uint32_t>(i / 64 * 4), static_cast<uint32_t>(i % 7 * 36));
  NeuQuantNet net(pixels.data(), 64, 64);
  net.sampleFactor = 1;
  net.Init();
  for (int32_t k = 1; k < 256; ++k) EXPECT_LE(net.colourMap[k - 1][1], net.colourMap[k][1]);
  // Search agrees with a full scan of the Manhattan distance.
  for (uint32_t p : {Rgb(10, 200, 30), Rgb(250, 5, 128), Rgb(128, 128, 128), Rgb(3, 64, 250)}) {
    const int32_t b = p >> 16 & 0xFF, g = p >> 8 & 0xFF, r = p & 0xFF;
    int32_t best = 1 << 30;
    for (int32_t k = 0; k < 256; ++k) {
      const int32_t d =
          std::abs(net.colourMap[k][0] - b) + std::abs(net.colourMap[k][1] - g) + std::abs(net.colourMap[k][2] - r);
      if (d < best) best = d;
    }
    const int32_t k = net.Search(b, g, r);
    ASSERT_GE(k, 0);
    EXPECT_EQ(std::abs(net.colourMap[k][0] - b) + std::abs(net.colourMap[k][1] - g) + std::abs(net.colourMap[k][2] - r),
              best);
  }
}

TEST(NeuQuantTest, FramesBelowTheSampleMinimumStillTrain) {
  // 10 x 10 at factor 30 samples 3 pixels: the schedule's period would be 0.
  std::vector<uint32_t> pixels(100, Rgb(200, 100, 50));
  for (int32_t factor : {1, 30}) {
    NeuQuantNet net(pixels.data(), 10, 10);
    net.sampleFactor = factor;
    net.Init();
    EXPECT_TRUE(HasEntry(net, 200, 100, 50)) << factor;
  }
}

}  // namespace
