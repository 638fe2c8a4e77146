#pragma once
// The path and timeline state of an instance: made on first use, so the many
// instances that never follow a path or run a timeline carry a null pointer.
#include <cstdint>

struct PathTimelineState {
  int32_t pathIndex = -1;  // -1: no path
  float pathPosition = 0.0f;
  float pathPositionPrevious = 0.0f;
  float pathSpeed = 0.0f;
  // 1 from the start, the same as an instance without a record reads.
  float pathScale = 1.0f;
  float pathOrientation = 0.0f;  // degrees
  int32_t pathEndAction = 0;
  float pathOriginX = 0.0f;  // where the path's first point lies in the room
  float pathOriginY = 0.0f;
  int32_t timelineIndex = -1;  // -1: no timeline
  float timelinePositionPrevious = 0.0f;
  float timelinePosition = 0.0f;
  float timelineSpeed = 1.0f;
};
static_assert(sizeof(PathTimelineState) == 52, "the path/timeline record is 52 bytes");

// Older name kept for existing readers.
using CPathTimelineRecord = PathTimelineState;
