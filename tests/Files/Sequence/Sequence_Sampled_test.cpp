// Sampled channels of real and colour tracks: the samples a key gives,
// queries and their clamping, interpolation, integration, colour packing,
// missing curves and the channels a request builds.
#include "Files/Sequence/Sequence_Sampled.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/ConsoleCapture.h"
#include "support/SequenceWorld.h"

namespace {

using test::AddKey;

// Tests fill a sampled track in one of two ways: keys are added and the first evaluation turns
// them into samples, or WithSamples plants samples directly and stamps them as current. Results
// are then read through Evaluate, EvaluateChannel or Integrate, and the stored samples are
// compared point by point.
class Sampled : public test::SequenceWorld {
 protected:
  // Returns a copy. The index is unchecked, so the channel must have been built by an earlier
  // evaluation.
  static std::vector<CurveSample> Samples(SampledTrack* t, int32_t c) {
    return t->m_channels[static_cast<size_t>(c)].samples;
  }
  static void ExpectSamples(const std::vector<CurveSample>& got, const std::vector<CurveSample>& want) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. It also keeps want[i]
    // within bounds below.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
      EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
    }
  }
  // A real track whose channel 0 holds the given samples (one key keeps it
  // from being silent; no change is pending, so they stay).
  static SequenceRealTrack* WithSamples(std::vector<CurveSample> samples, int32_t interpolation) {
    auto* t = new SequenceRealTrack();
    AddKey<SequenceRealKeyframeData>(t, 0, 1);
    float v = 0;
    // Evaluated only to make channel 0 exist, since the next line indexes it.
    t->EvaluateChannel(0, &v, 0, 10);
    t->m_channels[0].samples = std::move(samples);
    t->m_interpolation = interpolation;
    // Stamped last, because creating the track and its key takes serials too; an older stamp would
    // let the next evaluation rebuild over the planted samples.
    t->m_samplesChecked = g_SequenceChangeSerial;
    return t;
  }
};

TEST_F(Sampled, AConstantColourKeyGivesItsComponentsOverItsLength) {
  auto* track = new SequenceColourTrack();
  AddKey<SequenceColourKeyframeData>(track, 0, 10)->colour = 0x80FF0000u;  // alpha 128, blue 255
  uint32_t colour = 0;
  for (float t : {0.0f, 4.5f, 9.0f, 30.0f}) {
    ASSERT_TRUE(track->Evaluate(&colour, t, 20)) << t;
    EXPECT_EQ(colour, 0x80FF0000u) << t;
  }
  // Channel 3 is blue and channel 0 alpha. A colour key ends on its last frame, 0 + 10 - 1 = 9,
  // while the real key below ends at start plus length, 10.
  ExpectSamples(Samples(track, 3), {{0, 1.0f}, {9, 1.0f}});
  ExpectSamples(Samples(track, 0), {{0, 128.0f / 255.0f}, {9, 128.0f / 255.0f}});

  auto* real = new SequenceRealTrack();
  AddKey<SequenceRealKeyframeData>(real, 0, 10)->value = 5;
  float v = 0;
  ASSERT_TRUE(real->Evaluate(0, &v, -100, 20));
  EXPECT_EQ(v, 5.0f) << "before the first sample: its value";
  ExpectSamples(Samples(real, 0), {{0, 5}, {10, 5}});
}

TEST_F(Sampled, QueriesInterpolateAndClamp) {
  struct Case {
    int32_t interpolation;
    float at, expected;
  };
  // Interpolation 1 is linear, so 2.5 of 10 gives 0.25; 0 holds the sample to the left. Positions
  // -1 and 11 take the end values.
  const Case cases[] = {{1, 2.5f, 0.25f}, {0, 2.5f, 0.0f}, {1, -1, 0}, {1, 11, 1}, {0, 10, 1}};
  for (const Case& c : cases) {
    SequenceRealTrack* t = WithSamples({{0, 0}, {10, 1}}, c.interpolation);
    float v = -7;
    ASSERT_TRUE(t->EvaluateChannel(0, &v, c.at, 10));
    EXPECT_FLOAT_EQ(v, c.expected) << c.interpolation << " at " << c.at;
  }
  // The two samples at 5 form a jump of zero width, where a linear blend would have no distance to
  // divide by.
  SequenceRealTrack* same = WithSamples({{0, 0}, {5, 2}, {5, 9}, {10, 9}}, 1);
  float v = 0;
  ASSERT_TRUE(same->EvaluateChannel(0, &v, 5, 10));
  EXPECT_FLOAT_EQ(v, 9.0f) << "at a position two samples share, the later one holds";
}

TEST_F(Sampled, StepIntegrationCoversTheSpanAndNothingBackwards) {
  SequenceRealTrack* t = WithSamples({{0, 1}, {10, 1}}, 0);
  struct Case {
    float a, b, expected;
  };
  // A reversed span gives 0, not -3. From -5 to 15 the end values extend outwards: 5 + 10 + 5 =
  // 20.
  for (const Case& c : {Case{2, 5, 3}, Case{5, 2, 0}, Case{-5, 15, 20}}) {
    float out = -1;
    ASSERT_TRUE(t->Integrate(c.a, c.b, &out));
    EXPECT_FLOAT_EQ(out, c.expected) << c.a << ".." << c.b;
  }
  // Linear samples integrate as a triangle: 10 * 10 / 2 = 50.
  SequenceRealTrack* ramp = WithSamples({{0, 0}, {10, 10}}, 1);
  float out = 0;
  ASSERT_TRUE(ramp->Integrate(0, 10, &out));
  EXPECT_FLOAT_EQ(out, 50.0f);
}

TEST_F(Sampled, ColoursOutsideTheRangePackClamped) {
  auto* track = new SequenceColourTrack();
  AddKey<SequenceColourKeyframeData>(track, 0, 10);
  uint32_t colour = 0;
  // Builds the four channels first, so that two can be overwritten. Alpha and blue keep the 1.0 of
  // the default white key.
  ASSERT_TRUE(track->Evaluate(&colour, 0, 10));
  track->m_channels[1].samples = {{0, 1.5f}};  // red above 1
  track->m_channels[2].samples = {{0, -0.5f}};  // green below 0
  track->m_samplesChecked = g_SequenceChangeSerial;
  ASSERT_TRUE(track->Evaluate(&colour, 0, 10));
  // Bytes from the top are alpha, blue, green, red. Unclamped, 1.5 * 255 would not fit the red
  // byte and would spill into green.
  EXPECT_EQ(colour, 0xFFFF00FFu);
}

TEST_F(Sampled, AMissingCurveIsReportedAndTheRestStays) {
  test::ConsoleCapture console;
  auto* track = new SequenceRealTrack();
  AddKey<SequenceRealKeyframeData>(track, 0, 5)->value = 2;
  AddKey<SequenceRealKeyframeData>(track, 5, 5)->curveIndex = 40;
  float v = 0;
  ASSERT_TRUE(track->Evaluate(0, &v, 1, 20));
  EXPECT_EQ(v, 2.0f);
  EXPECT_TRUE(console.Contains("Could not find anim curve.\n"));
  // The key without a curve adds no samples, so only the first key's pair from 0 to 5 remains.
  ExpectSamples(Samples(track, 0), {{0, 2}, {5, 2}});
}

TEST_F(Sampled, ACurveKeySpreadsItsChannelOverTheKey) {
  AnimationCurve* curve = AnimCurve_New();
  auto* channel = new AnimationCurveChannel();
  std::vector<CurvePoint*> points = {new CurvePoint(), new CurvePoint()};
  points[1]->posx = 1;
  points[1]->value = 4;
  channel->SetPoints(points);
  curve->SetChannels({channel});
  auto* track = new SequenceRealTrack();
  track->m_interpolation = 1;
  AddKey<SequenceRealKeyframeData>(track, 10, 20)->curveIndex = curve->m_index;
  float v = 0;
  // The key runs from 10 to 30, so 15 is a quarter of the way along the curve: 0.25 * 4 = 1, and
  // 0.25 * 8 = 2 after the change.
  ASSERT_TRUE(track->Evaluate(0, &v, 15, 60));
  EXPECT_FLOAT_EQ(v, 1.0f);
  // A changed key rebuilds from the curve's current samples.
  points[1]->value = 8;
  points[1]->MarkChanged();
  track->GetKeyframeStore()->keys[0]->MarkChanged();
  ASSERT_TRUE(track->Evaluate(0, &v, 15, 60));
  EXPECT_FLOAT_EQ(v, 2.0f);
}

// The samples have their own stamp, m_samplesChecked. Querying the track's serial in between must
// not use up the change, or the old value 1 would still be returned.
TEST_F(Sampled, AChangedKeyIsSeenAfterTheTracksSerialWasAskedAbout) {
  auto* track = new SequenceRealTrack();
  auto* datum = AddKey<SequenceRealKeyframeData>(track, 0, 10);
  datum->value = 1;
  float v = 0;
  ASSERT_TRUE(track->Evaluate(0, &v, 5, 20));
  datum->value = 6;
  datum->MarkChanged();
  // Someone asks the track itself first, at the same counter value.
  track->HasChangedSince(track->changeSerial);
  ASSERT_TRUE(track->Evaluate(0, &v, 5, 20));
  EXPECT_EQ(v, 6.0f);
}

TEST_F(Sampled, AskingForAChannelBuildsEveryOneBelowIt) {
  auto* track = new SequenceColourTrack();
  float v = 0;
  EXPECT_FALSE(track->EvaluateChannel(2, &v, 0, 10)) << "no keys: no samples";
  ASSERT_EQ(track->m_channels.size(), 3u);
  // A channel counts as built even when it has no samples; the false result comes from the empty
  // sample list.
  for (const SampledTrack::Channel& c : track->m_channels) EXPECT_TRUE(c.built);
  uint32_t colour = 0;
  EXPECT_FALSE(track->Evaluate(&colour, 0, 10));
  float integral = 0;
  EXPECT_FALSE(track->Integrate(0, 1, &integral));
}

}  // namespace
