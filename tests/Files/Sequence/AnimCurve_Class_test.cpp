// Animation curves: the three channel builds, evaluation with clamping and
// extrapolation, rebuilds after point changes, the script properties and
// the curve table.
#include "Files/Sequence/AnimCurve_Class.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/SequenceWorld.h"

namespace {

class Curves : public test::SequenceWorld {
 protected:
  static CurvePoint* Point(float x, float y) {
    auto* p = new CurvePoint();
    p->posx = x;
    p->value = y;
    return p;
  }
  // The type and iteration count are set before the points, so a table built from these points
  // already uses them. Type 0 is linear, 1 is Catmull-Rom and 2 is bezier.
  static AnimationCurveChannel* Channel(int32_t type, std::vector<CurvePoint*> points, int32_t iterations = 16) {
    auto* c = new AnimationCurveChannel();
    c->m_type = type;
    c->m_iterations = iterations;
    c->SetPoints(std::move(points));
    return c;
  }
};

TEST_F(Curves, LinearChannelsClampTheirPositionAndExtrapolateAlongTheEndPairs) {
  // The position is first limited to the range 0 to 1, so -3 and 7 read as 0 and 1. Points at 0.2
  // and 0.4 rise by 5 per unit: at 0.1 this gives (0.1 - 0.2) * 5 = -0.5, and at 1.0 it gives 0.8
  // * 5 = 4. Two points at the same x give the first one's value, 2, where a slope would divide by
  // zero.
  struct Case {
    float x0, y0, x1, y1, at, expected;
  };
  const Case cases[] = {{0, 0, 1, 1, 0.5f, 0.5f},        {0, 0, 1, 1, -3, 0},         {0, 0, 1, 1, 7, 1},
                        {0.2f, 0, 0.4f, 1, 0.1f, -0.5f}, {0.2f, 0, 0.4f, 1, 1.0f, 4}, {0.3f, 2, 0.3f, 9, 0.5f, 2}};
  for (const Case& c : cases) {
    AnimationCurveChannel* channel = Channel(0, {Point(c.x0, c.y0), Point(c.x1, c.y1)});
    EXPECT_FLOAT_EQ(channel->Evaluate(c.at), c.expected) << c.x0 << " " << c.at;
  }
  EXPECT_EQ(Channel(5, {Point(0, 0), Point(1, 2)})->GetSamples().size(), 2u) << "type 5 is linear";
}

TEST_F(Curves, CatmullRomAndBezierSampleCountsAndShape) {
  AnimationCurveChannel* spline = Channel(1, {Point(0, 0), Point(1, 10)}, 8);
  const std::vector<CurveSample>& s = spline->GetSamples();
  ASSERT_EQ(s.size(), 9u) << "iterations per segment, then the last point";
  EXPECT_FLOAT_EQ(s[0].x, 0.0f);
  EXPECT_FLOAT_EQ(s[0].y, 0.0f);
  EXPECT_FLOAT_EQ(s[8].y, 10.0f);
  // Uneven knots: x never goes back nor past the segment's end.
  AnimationCurveChannel* uneven = Channel(1, {Point(0, 0), Point(0.05f, 40), Point(0.1f, -30), Point(1, 0.2f)}, 16);
  const std::vector<CurveSample>& u = uneven->GetSamples();
  // Four points make three segments of 16 samples each, plus the last point: 49 in all.
  ASSERT_EQ(u.size(), 3u * 16 + 1);
  const float ends[3] = {0.05f, 0.1f, 1.0f};
  // The sample at seg * 16 + j is step j of its segment. Each one is held against the x of the
  // point that ends the segment and, from the second step on, against the sample before it.
  for (size_t seg = 0; seg < 3; ++seg)
    for (size_t j = 0; j < 16; ++j) {
      const CurveSample& at = u[seg * 16 + j];
      EXPECT_LE(at.x, ends[seg]) << seg << " " << j;
      if (j > 0) EXPECT_GE(at.x, u[seg * 16 + j - 1].x) << seg << " " << j;
    }
  // Values within less than 1.0 of each other still pass through every point.
  AnimationCurveChannel* narrow = Channel(1, {Point(0, 0.25f), Point(0.5f, 0.5f), Point(1, 0.25f)}, 4);
  // With 4 iterations per segment, sample 4 is the first of the second segment, which is the
  // middle point itself.
  EXPECT_FLOAT_EQ(narrow->GetSamples()[4].y, 0.5f);

  AnimationCurveChannel* bezier = Channel(2, {Point(0, 0), Point(0.5f, 1), Point(1, 0)}, 16);
  // Bezier takes twice the iterations for each segment: 2 segments of 32 samples and the last
  // point make 65.
  EXPECT_EQ(bezier->GetSamples().size(), 2u * 32 + 1);
}

TEST_F(Curves, TooFewPointsForASplineAreReportedAndEvaluateSafely) {
  test::ConsoleCapture console;
  AnimationCurveChannel* bezier = Channel(2, {Point(0, 3)});
  // The result is 0 and not the single point's 3, since no table was built. A linear channel with
  // one point does give that point's value, as the last check shows.
  EXPECT_EQ(bezier->Evaluate(0.5f), 0.0f);
  EXPECT_TRUE(console.Contains("Cannot evaluate bezier animation curve, a minimum of 2 points is required"));
  AnimationCurveChannel* spline = Channel(1, {});
  EXPECT_EQ(spline->Evaluate(0.5f), 0.0f);
  EXPECT_TRUE(console.Contains("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required"));
  EXPECT_EQ(Channel(0, {Point(0.3f, 6)})->Evaluate(0.9f), 6.0f);
}

TEST_F(Curves, ASampleTablePastItsCeilingIsNotBuiltAndTheAllocatorReportsIt) {
  // 2^24 samples at most; the count is that of the whole table, last point
  // included, and stays exact where twice the iterations leave 32 bits.
  struct Case {
    const char* what;
    int32_t type, points, iterations;
    uint64_t samples;  // the count asked for
    bool built;
  };
  const Case cases[] = {
      {"bezier just below", 2, 2, (1 << 23) - 1, (uint64_t{1} << 24) - 1, true},
      {"bezier just past", 2, 2, 1 << 23, (uint64_t{1} << 24) + 1, false},
      {"bezier of fifty million", 2, 2, 50000000, 100000001, false},
      {"bezier whose steps leave 32 bits", 2, 3, 1 << 30, (uint64_t{1} << 32) + 1, false},
      {"catmull-rom past", 1, 3, (1 << 23) + 1, (uint64_t{1} << 24) + 3, false},
  };
  test::BuiltinCaller call;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CurvePoint*> points;
    // Spreads the points evenly from x = 0 to x = 1. The division needs at least 2 points, which
    // every row has.
    for (int32_t i = 0; i < c.points; ++i) points.push_back(Point(static_cast<float>(i) / (c.points - 1), 1.0f * i));
    AnimationCurveChannel* channel = Channel(c.type, points, c.iterations);
    // Asking for the samples is what builds the table, so a refusal is reported during this call.
    const size_t made = channel->GetSamples().size();
    const std::string errors = call.TakeErrors();
    if (c.built) {
      EXPECT_EQ(made, c.samples);
      EXPECT_EQ(errors, "");
    } else {
      // The reported size is the sample count times 8 bytes, for an x and a y of 4 bytes each:
      // 2^24 + 1 samples give 134217736.
      EXPECT_EQ(made, 0u);
      EXPECT_EQ(errors,
                "Memory allocation failed: Attempting to allocate " + std::to_string(c.samples * 8) + " bytes\n");
      EXPECT_EQ(channel->m_iterations, c.iterations) << "the count itself is kept";
      EXPECT_EQ(channel->Evaluate(0.5f), 0.0f) << "an empty table evaluates safely";
      // Evaluating the empty table may ask for the build again, so anything reported by it is
      // thrown away before the next row.
      call.TakeErrors();
    }
    channel->m_samples.clear();
    // Clearing alone would keep the capacity, and the table that was built takes nearly 128 MB.
    channel->m_samples.shrink_to_fit();
  }
}

// Each channel has to notice the change for itself: the rebuild of the first must not use up the
// mark that the second still needs to see.
TEST_F(Curves, APointSharedByTwoChannelsMakesBothRebuild) {
  CurvePoint* shared = Point(1, 1);
  AnimationCurveChannel* a = Channel(0, {Point(0, 0), shared});
  AnimationCurveChannel* b = Channel(0, {Point(0, 0), shared});
  EXPECT_FLOAT_EQ(a->Evaluate(1), 1.0f);
  EXPECT_FLOAT_EQ(b->Evaluate(1), 1.0f);
  // Straight after the rebuild, with nothing else changing in between.
  shared->value = 4;
  shared->MarkChanged();
  EXPECT_FLOAT_EQ(a->Evaluate(1), 4.0f);
  EXPECT_FLOAT_EQ(b->Evaluate(1), 4.0f);
  // A second change directly after a rebuild must count as newer than that rebuild, or the channel
  // would go on giving 4.
  shared->value = 8;
  shared->MarkChanged();
  EXPECT_FLOAT_EQ(a->Evaluate(1), 8.0f);
  auto* curve = new AnimationCurve();
  curve->SetChannels({a});
  // Taken after the channel was attached, so only the point's own change can make the curve look
  // newer. Neither the curve nor the channel is touched in between.
  const int64_t seen = curve->changeSerial;
  shared->MarkChanged();
  EXPECT_TRUE(curve->HasChangedSince(seen)) << "a curve sees its channels' points";
}

TEST_F(Curves, ThePointsPropertyRefusesAnArrayWithAnythingButPoints) {
  AnimationCurveChannel* channel = Channel(0, {Point(0, 0), Point(1, 1)});
  const std::vector<CurvePoint*> before = channel->m_points;
  test::BuiltinCaller call;
  RValue mixed = gctest::NewArray();
  gctest::SetElement(&mixed, 0, objtest::Struct(Point(0, 1)));
  gctest::SetElement(&mixed, 1, objtest::Struct(Point(1, 1)));
  // An object, but a channel and not a point. The two valid entries before it must not be taken
  // over either: the array is accepted whole or not at all.
  gctest::SetElement(&mixed, 2, objtest::Struct(Channel(0, {})));
  test::WriteProperty(channel, "points", &mixed);
  EXPECT_EQ(call.TakeErrors(), "Entry 2 in array passed to points property is not a point");
  EXPECT_EQ(channel->m_points, before);
  RValue one = objtest::Struct(Point(0, 0));
  // The index makes this a write to one element, which is refused even though the value is a valid
  // point.
  test::WriteProperty(channel, "points", &one, 0);
  EXPECT_EQ(call.TakeErrors(), "Can't currently set an individual element of the points property");

  RValue good = gctest::NewArray();
  gctest::SetElement(&good, 0, objtest::Struct(Point(0, 5)));
  gctest::SetElement(&good, 1, objtest::Struct(Point(1, 5)));
  test::WriteProperty(channel, "points", &good);
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);
  RValue read = test::ReadProperty(channel, "points");
  ASSERT_EQ(GetRValueKind(&read), VALUE_ARRAY);
  EXPECT_EQ(read.pArray->length, 2);
  RValue again = test::ReadProperty(channel, "points");
  EXPECT_NE(read.pArray, again.pArray) << "a new array on every read";
  // Two elements can be read at 0 and 1, so 2 is the first index out of range.
  test::ReadProperty(channel, "points", 2);
  EXPECT_EQ(call.TakeErrors(), "Trying to access entry 2 in an array with 2 elements");
  // The number 1 selects the Catmull-Rom build on a channel that was linear, so this is a real
  // change of type.
  RValue linearType = objtest::Number(1);
  test::WriteProperty(channel, "type", &linearType);
  // Looks at the field directly, because GetSamples would build the table again and hide that it
  // was emptied.
  EXPECT_EQ(channel->m_samples.size(), 0u) << "a new type empties the table";
  FreeRValue(&read);
  FreeRValue(&again);
}

// The three curves take slots 0 to 2 in a table that already counts 4. A new curve takes the
// lowest free slot: 1 after its removal, then 0, then 3. Removing the one at 0 again leaves 1, 2
// and 3 as the listed ids.
TEST_F(Curves, TheTableReusesFreedSlotsAndListsEveryCurve) {
  std::vector<AnimationCurve*> made;
  for (int i = 0; i < 3; ++i) made.push_back(AnimCurve_New());
  EXPECT_EQ(g_AnimCurves.count(), 4);
  ASSERT_TRUE(AnimCurve_Remove(made[1]));
  AnimationCurve* again = AnimCurve_New();
  EXPECT_EQ(again->m_index, 1);
  ASSERT_TRUE(AnimCurve_Remove(made[0]));
  AnimationCurve* high = AnimCurve_New();
  AnimationCurve* higher = AnimCurve_New();
  EXPECT_EQ(higher->m_index, 3);
  ASSERT_TRUE(AnimCurve_Remove(high));
  std::vector<int32_t> ids;
  AnimCurve_GetIds(ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
  again->m_name = MemoryManager::StrDup("wave");
  EXPECT_EQ(AnimCurve_FindIndex("wave"), 1);
  EXPECT_EQ(AnimCurve_FindIndex(nullptr), -1);
}

}  // namespace
