#pragma once
// The convex outline of the opaque pixels of a sprite frame, optionally
// merged down to a number of points. Computed afresh on each call, in
// single precision.
#include <cstdint>
#include <vector>

struct HullPoint {
  float x, y;
};

// The hull of the opaque pixels (alpha not 0) of a width x height frame
// inside the box (left, top, right, bottom; inclusive, clamped to the
// frame), counter-clockwise on screen from the rightmost pixel of the
// lowest opaque row. With maxPoints > 0 the shortest edges are merged into
// their midpoints until at most that many points remain.
std::vector<HullPoint> ConvexHullOfPixels(const uint32_t* pixels, int32_t width, int32_t height, const float box[4],
                                          int32_t maxPoints);

// The hull of a sprite's frame; empty for no such sprite or frame.
std::vector<HullPoint> Sprite_GetConvexHull(int32_t sprite, int32_t maxPoints, int32_t subimage);
