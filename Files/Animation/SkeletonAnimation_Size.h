#pragma once
// How big a skeleton sprite is: the box of the attachments a pose shows,
// used for the sprite's size and bounding box. Main thread only.
#include <cstdint>

struct spSkeleton;
struct SkeletonSpriteData;

// The box (left, top, right, bottom) of every region's corners and mesh's
// vertices in the current world pose, each bound truncated to a whole
// number; false, rect untouched, when no attachment adds a point.
bool SkeletonBounds(const spSkeleton* skeleton, float* rect);
// The world pose updated, then the box with the current skin, else with
// each skin in turn; width and height rounded. 0 x 0 when nothing shows.
void SkeletonSize(spSkeleton* skeleton, int32_t* width, int32_t* height);

// Measured through a temporary skeleton instance of the record's data,
// posed y-down. False without data or without a box.
bool SkeletonSprite_MeasureSize(const SkeletonSpriteData* data, int32_t* width, int32_t* height);
bool SkeletonSprite_MeasureBounds(const SkeletonSpriteData* data, float* rect);
