// The instance's path/timeline record and its writers.
#include <cmath>
#include <new>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Brings a path position into the range 0 to 1: 1.25 becomes 1, -0.5 becomes 0, and 0.4 stays as
// it is.
float Clamp01(float v) {
  // Two ordered comparisons: a NaN passes through unchanged.
  if (v > 1.0f) v = 1.0f;
  if (v < 0.0f) v = 0.0f;
  return v;
}

}  // namespace

// The record is made on the first write, so an instance that never sets a path or timeline value
// carries none. On failed allocation the field stays null and the next call tries again.
PathTimelineState* CInstance::GetOrCreatePathTimeline() {
  if (i_pathTimeline != nullptr) return i_pathTimeline;
  void* mem = MemoryManager::CheckedAlloc(sizeof(PathTimelineState), __FILE__, __LINE__, true);
  if (mem == nullptr) return nullptr;
  i_pathTimeline = new (mem) PathTimelineState();
  return i_pathTimeline;
}

// Each setter creates the record if needed, and drops the value when there is no memory for it.
#define KOVRA_RECORD_SETTER(Method, Type, field, expr)     \
  void CInstance::Method(Type value) {                     \
    PathTimelineState* record = GetOrCreatePathTimeline(); \
    if (record != nullptr) record->field = (expr);         \
  }

// Only the two path positions are clamped; speeds, scale, orientation and the timeline values are
// stored as given.
KOVRA_RECORD_SETTER(SetPathPosition, float, pathPosition, Clamp01(value))
KOVRA_RECORD_SETTER(SetPathPositionPrevious, float, pathPositionPrevious, Clamp01(value))
KOVRA_RECORD_SETTER(SetPathSpeed, float, pathSpeed, value)
KOVRA_RECORD_SETTER(SetPathScale, float, pathScale, value)
KOVRA_RECORD_SETTER(SetPathOrientation, float, pathOrientation, value)
KOVRA_RECORD_SETTER(SetPathEndAction, int32_t, pathEndAction, value)
KOVRA_RECORD_SETTER(SetTimelineIndex, int32_t, timelineIndex, value)
KOVRA_RECORD_SETTER(SetTimelinePosition, float, timelinePosition, value)
KOVRA_RECORD_SETTER(SetTimelineSpeed, float, timelineSpeed, value)

#undef KOVRA_RECORD_SETTER
