#pragma once
// Collision geometry of a posed skeleton: its bounding polygons turned by
// the instance's rotation, and the shape tests over them. The tests work in
// skeleton space: the caller moves the other shape by the skeleton's
// position instead of moving the polygons. Main thread only.
#include <cstdint>

struct spSkeletonBounds;
class CSprite;

// Every vertex turned by angle (degrees) about (px, py); the box follows.
void SkeletonBounds_Rotate(spSkeletonBounds* bounds, float angle, float px, float py);

// The diagonal (ax, ay)-(bx, by), then the four sides; polygons wholly
// inside the rectangle that cross none of them do not collide.
bool SkeletonBounds_HitsRect(const spSkeletonBounds* rotated, float ax, float ay, float bx, float by);
// An ellipse of the box (left, top, right, bottom) already in skeleton
// space, scanned pixel by pixel over its overlap with the polygons' box.
// `unrotated` pre-filters the pixels when rotation is not zero.
bool SkeletonBounds_HitsEllipse(const spSkeletonBounds* rotated, const spSkeletonBounds* unrotated, const float box[4],
                                float rotation);
// Any edge of b's polygons, moved by (dx, dy), crossing a's.
bool SkeletonBounds_HitsBounds(const spSkeletonBounds* a, const spSkeletonBounds* b, float dx, float dy);
// The polygons at (x, y) against a sprite mask frame drawn at (ox, oy) with
// its scales and angle; box is the other instance's (left, top, right, bottom).
bool SkeletonBounds_HitsMask(const spSkeletonBounds* rotated, const CSprite* sprite, const float box[4],
                             int32_t frameIndex, float x, float y, float ox, float oy, float oxscale, float oyscale,
                             float oangle);
