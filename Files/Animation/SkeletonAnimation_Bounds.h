#pragma once
// Collision geometry of a posed skeleton: its bounding polygons turned by
// the instance's rotation, and the shape tests over them. The tests work in
// skeleton space: the caller moves the other shape by the skeleton's
// position instead of moving the polygons. Main thread only.
#include <cstdint>

struct spSkeletonBounds;
class CInstance;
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

struct SkeletonInstance;

// Bound queries over the rotated polygons (skeleton space); the outs are
// written only on success, each skipped when not given.
bool SkeletonInstance_GetMinMax(SkeletonInstance* instance, float* minX, float* minY, float* maxX, float* maxY);
int32_t SkeletonInstance_GetNumBounds(SkeletonInstance* instance);
// points takes the polygon's floats (x, y pairs).
bool SkeletonInstance_GetBound(SkeletonInstance* instance, int32_t index, const char** name, int32_t* pointCount,
                               float* points);

// Each brings the instance to the frame, scales and rotation first (no
// owner: no Animation Update event), then tests the other shape moved into
// skeleton space by (x, y).
bool SkeletonInstance_CollidePoint(SkeletonInstance* instance, float frame, float x, float y, float xscale,
                                   float yscale, float rotation, float px, float py);
bool SkeletonInstance_CollideLine(SkeletonInstance* instance, float frame, float x, float y, float xscale,
                                  float yscale, float rotation, float x1, float y1, float x2, float y2);
bool SkeletonInstance_CollideRect(SkeletonInstance* instance, float frame, float x, float y, float xscale,
                                  float yscale, float rotation, float x1, float y1, float x2, float y2);
bool SkeletonInstance_CollideEllipse(SkeletonInstance* instance, const float* box, float frame, float x, float y,
                                     float xscale, float yscale, float rotation);
// Each skeleton is posed with its own owner as the event target (null: none),
// so the keys either pose passes run for the instance that skeleton shows.
bool SkeletonInstance_CollideSkeleton(SkeletonInstance* a, SkeletonInstance* b, float frameA, float xA, float yA,
                                      float xscaleA, float yscaleA, float rotationA, float frameB, float xB, float yB,
                                      float xscaleB, float yscaleB, float rotationB, CInstance* ownerA,
                                      CInstance* ownerB);
bool SkeletonInstance_CollideMask(SkeletonInstance* instance, const CSprite* sprite, const float* box,
                                  int32_t spriteFrame, float frame, float x, float y, float xscale, float yscale,
                                  float rotation, float otherX, float otherY, float otherXScale, float otherYScale,
                                  float otherAngle);
