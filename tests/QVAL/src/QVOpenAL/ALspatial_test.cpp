/*
 * Runs ComputeSourceMixParams on a single source and compares the channel gains and pitch factor
 * with values worked out by hand. The fixture fills the device's panning table before any mix,
 * because directional gains come from its rows. Tests that set direct bypass panning, which leaves
 * distance, cone and the extra gain as plain factors that can be read off one channel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/AudioLibraryFixture.h"

namespace {

// GoogleTest builds a new fixture for each test, so source_ starts from its defaults there, but
// changes made inside a loop carry over to the next case.
class SpatialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallBuiltinAudioTables();
    device_ = new ALCdevice_struct;
    device_->format = AL_FORMAT_STEREO_FLOAT32;
    InitPanning(device_);
    context_ = new ALCcontext(device_);
  }
  // The context was built on the device, so it goes first.
  void TearDown() override {
    delete context_;
    delete device_;
  }
  // Reads source_ as it stands at the call, so a test can change a field and mix again. The gain
  // is multiplied into the result.
  ALMixParams Mix(bool ramp = true, float gain = 1.0f) {
    ALMixParams p;
    ComputeSourceMixParams(&source_, context_, device_, &p, ramp, gain);
    return p;
  }
  ALCdevice_struct* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  ALsource source_;
};

// At the listener with the inverse model: rolloff 1 zeroes the denominator
// (attenuation 1), rolloff 0.5 doubles the gain; D = 0 leaves the ambient
// share on both sides.
TEST_F(SpatialTest, ASourceAtTheListenerWithTheInverseModel) {
  source_.distanceModel = AL_INVERSE_DISTANCE;
  for (const auto& [rolloff, attenuation] : {std::pair{1.0f, 1.0f}, std::pair{0.5f, 2.0f}}) {
    source_.rolloffFactor = rolloff;
    const ALMixParams p = Mix();
    const float ambient = 1.0f / std::sqrt(2.0f);
    EXPECT_FLOAT_EQ(p.gains[0], attenuation * ambient) << rolloff;
    EXPECT_FLOAT_EQ(p.gains[1], attenuation * ambient) << rolloff;
  }
}

TEST_F(SpatialTest, DistanceModelsFollowTheirCurves) {
  struct Case {
    uint32_t model;
    float r, m, f, x;
    float attenuation;
  } cases[] = {
      {AL_INVERSE_DISTANCE_CLAMPED, 10, 5, 1, 20, 1.0f}, {AL_INVERSE_DISTANCE_CLAMPED, 1, 100, 1, 4, 0.25f},
      {AL_LINEAR_DISTANCE, 1, 11, 1, 6, 0.5f},           {AL_LINEAR_DISTANCE, 1, 11, 1, 50, 0.0f},
      {AL_EXPONENT_DISTANCE, 1, 100, 2, 2, 0.25f},       {AL_INVERSE_DISTANCE_SCALED, 1, 10, 1, 10, 0.0f},
      {AL_INVERSE_DISTANCE_SCALED, 1, 10, 1, 1, 1.0f},   {0, 1, 10, 1, 50, 1.0f},
  };
  // The listener is at the origin, so x is the distance. Inverse: 1 / (1 + (4 - 1)) = 0.25.
  // Linear: 1 - (6 - 1) / (11 - 1) = 0.5, and at 50 the result of -3.9 is raised to 0. Exponent: 2
  // to the power -2 = 0.25. In the first case the maximum (5) is below the reference (10);
  // clamping 20 to 5 would give 10 / 5 = 2, but the expected gain is 1, no attenuation. Model 0
  // ignores distance.
  for (const Case& c : cases) {
    source_.distanceModel = c.model;
    source_.referenceDistance = c.r;
    source_.maxDistance = c.m;
    source_.rolloffFactor = c.f;
    source_.position[0] = c.x;
    source_.direct = 1;  // the plain attenuated gain on every channel
    const ALMixParams p = Mix();
    EXPECT_NEAR(p.gains[0], c.attenuation, 1e-6) << std::hex << c.model << std::dec << " at " << c.x;
    EXPECT_EQ(p.pitchFactor, 1.0f);
  }
}

TEST_F(SpatialTest, LinearBelowZeroIsRaisedToTheMinimumGain) {
  source_.distanceModel = AL_LINEAR_DISTANCE;
  source_.referenceDistance = 1;
  source_.maxDistance = 11;
  source_.rolloffFactor = 2;
  source_.position[0] = 9;
  source_.direct = 1;
  // 1 - 2 * (9 - 1) / (11 - 1) = -0.6 before the floor.
  EXPECT_EQ(Mix().gains[0], 0.0f);
}

TEST_F(SpatialTest, RelativeSourcesLandOnTheirPanningRows) {
  struct Case {
    float x, z;
    int row;
  } cases[] = {{0, -1, 0}, {1, 0, 128}, {-1, 0, 384}, {0, 1, 256}};
  source_.relative = 1;
  for (const Case& c : cases) {
    // The front component goes first and the right one second; ahead is negative z, hence the
    // sign.
    EXPECT_EQ(PanPositionIndex(-c.z, c.x), c.row) << c.x << "," << c.z;
    source_.position[0] = c.x;
    source_.position[2] = c.z;
    const ALMixParams p = Mix();
    // Fully directional at the reference distance: the row's gains.
    EXPECT_NEAR(p.gains[0], device_->panningTable[c.row][FRONT_LEFT], 1e-6);
    EXPECT_NEAR(p.gains[1], device_->panningTable[c.row][FRONT_RIGHT], 1e-6);
  }
}

TEST_F(SpatialTest, ASupersonicSourceKeepsAFinitePitchFactor) {
  source_.position[2] = -10;
  source_.velocity[2] = 5000;  // straight at the listener, far past the speed of sound
  source_.relative = 1;
  const ALMixParams p = Mix();
  EXPECT_TRUE(std::isfinite(p.pitchFactor));
  // The closing speed is held one unit below the speed of sound, so the divisor is 1. Uncapped,
  // 343.3 / (343.3 - 5000) would make the pitch negative.
  EXPECT_NEAR(p.pitchFactor, 343.3f / 1.0f, 1e-2) << "c / (c - (vmax - 1))";
}

TEST_F(SpatialTest, TheDirectFlagGivesThePlainGainAndNoDoppler) {
  source_.direct = 1;
  source_.position[0] = 3;
  source_.velocity[0] = -100;
  const ALMixParams p = Mix(true, 0.5f);
  EXPECT_EQ(p.pitchFactor, 1.0f);
  // Distance 3 gives 1/3. Both channels get it although the source is to the right, where panning
  // would favour one side.
  EXPECT_FLOAT_EQ(p.gains[0], 0.5f / 3.0f);
  EXPECT_FLOAT_EQ(p.gains[1], 0.5f / 3.0f);
}

TEST_F(SpatialTest, ConesDimWhatPointsAway) {
  source_.relative = 1;
  source_.position[2] = -2;
  source_.direction[2] = -1;  // facing away from the listener: 180 degrees
  source_.coneInnerAngle = 90;
  source_.coneOuterAngle = 170;
  source_.coneOuterGain = 0.25f;
  source_.direct = 1;
  // Distance 2 gives 0.5, and 180 degrees lies beyond the outer cone, so the outer gain applies in
  // full: 0.125. The direct flag does not switch cones off.
  EXPECT_NEAR(Mix().gains[0], 0.5f * 0.25f, 1e-6);
  source_.direction[2] = 1;  // facing it: 0 degrees
  EXPECT_NEAR(Mix().gains[0], 0.5f, 1e-6);
}

}  // namespace
