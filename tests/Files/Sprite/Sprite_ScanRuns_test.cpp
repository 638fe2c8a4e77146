#include "Files/Sprite/Sprite_ScanRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Files/Sprite/Sprite_Main.h"
#include "support/SpriteMasks.h"

namespace {

// A long scan's samples meet every combination of cells the whole scan
// meets, with a handful of samples, for cells that grow or shrink at any rate.
TEST(ScanRunsTest, ALongScanMeetsEveryCombinationOfCellsTheWholeScanMeets) {
  const struct {
    double scaleA, offsetA, scaleB, offsetB;
  } cases[] = {
      {1000.0, 0.0, -733.3, 5.5}, {1.5, 17.25, 3.0, -2.0}, {77777.7, 12345.0, -1e6, 0.0}, {2.0, 0.0, 2.0, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scaleA);
    auto key = [&](int64_t k) {
      auto cell = [](double v) { return static_cast<int64_t>(std::clamp(std::floor(v), -1.0, 16.0)); };
      return ScanKey{cell((static_cast<double>(k) - c.offsetA) / c.scaleA),
                     cell((static_cast<double>(k) - c.offsetB) / c.scaleB), 0, 0};
    };
    const int64_t first = -3000, last = 200000;
    std::set<ScanKey> whole, sampled;
    for (int64_t k = first; k <= last; ++k) whole.insert(key(k));
    const std::vector<int64_t> samples = ScanSamples(first, last, key);
    for (int64_t k : samples) sampled.insert(key(k));
    EXPECT_EQ(sampled, whole);
    EXPECT_LT(samples.size(), 4 * whole.size() + 4);
    EXPECT_EQ(samples.front(), first);
    EXPECT_EQ(samples.back(), last);
  }
  // A short scan is walked whole.
  EXPECT_EQ(ScanSamples(0, 9, [](int64_t) { return ScanKey{}; }).size(), 10u);
}

// A precise ring (a hollow square, two pixels thick) scaled past the walk's
// length answers every rectangle and every other sprite as the same test
// made piece by piece, each piece short enough to be walked whole.
TEST(ScanRunsTest, AScaledRingAnswersALongScanAsItsShortPiecesDo) {
  test::SpriteSet set;
  test::SpriteDesc ring;
  ring.width = ring.height = 16;
  ring.collisionKind = 1;
  ring.solid = [](int32_t x, int32_t y, int32_t) { return x < 2 || x >= 14 || y < 2 || y >= 14; };
  const CSprite* s = set.Get(set.Add(ring));
  const CSprite* solid = set.Get(set.Add(test::SolidSquare(16)));
  for (float scale : {700.25f, -913.5f, 3000.0f}) {
    SCOPED_TRACE(scale);
    const float x = 5000.0f, y = 0.0f;
    const float extent = 16.0f * std::fabs(scale);
    const float left = scale > 0 ? x : x - extent;
    const float box[4] = {left, y, left + extent, y + extent};
    // Rectangles a few rows high across the whole ring, at several heights.
    for (float top : {0.0f, 3.0f * std::fabs(scale), 8.0f * std::fabs(scale), 15.5f * std::fabs(scale)}) {
      const float rect[4] = {left - 10.0f, top, left + extent + 10.0f, top + 2.0f};
      const bool whole = s->RectCollision(0, box, x, y, rect, scale, std::fabs(scale), 0.0f);
      bool pieces = false;
      for (float from = rect[0]; from <= rect[2] && !pieces; from += 3000.0f) {
        const float piece[4] = {from, rect[1], std::fmin(from + 2999.0f, rect[2]), rect[3]};
        pieces = s->RectCollision(0, box, x, y, piece, scale, std::fabs(scale), 0.0f);
      }
      EXPECT_EQ(whole, pieces) << top;
    }
    // A solid sprite a few rows high laid across the ring's hollow and rim.
    for (float top : {4.0f * std::fabs(scale), 14.2f * std::fabs(scale)}) {
      const float other[4] = {left + 3.0f * std::fabs(scale), top, left + 12.5f * std::fabs(scale), top + 3.0f};
      const SpritePlacement a = {s, 0, box, x, y, scale, std::fabs(scale), 0.0f};
      const float xs = (other[2] - other[0]) / 16.0f, ys = (other[3] - other[1]) / 16.0f;
      const SpritePlacement b = {solid, 0, other, other[0], other[1], xs, ys, 0.0f};
      const bool whole = Sprite_SpriteCollision(a, b);
      bool pieces = false;
      for (float from = other[0]; from < other[2] && !pieces; from += 3000.0f) {
        const float piece[4] = {from, other[1], std::fmin(from + 3000.0f, other[2]), other[3]};
        const SpritePlacement part = {solid, 0, piece, other[0], other[1], xs, ys, 0.0f};
        pieces = Sprite_SpriteCollision(a, part);
      }
      EXPECT_EQ(whole, pieces) << top;
      EXPECT_EQ(whole, top > 12.0f * std::fabs(scale)) << top;  // only the lower one reaches the rim
    }
  }
}

}  // namespace
