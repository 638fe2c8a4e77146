// The instance's own update routines: motion components, drawing state, the
// bounding box, the path/timeline record and the collision-tree queue.
#include <cmath>
#include <new>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

CollisionDirtyList g_CollisionDirty;
uint8_t CollisionTreeMode = 0;

namespace {

constexpr double kPi = 3.141592653589793;

float Clamp01(float v) {
  // Two ordered comparisons: a NaN passes through unchanged.
  if (v > 1.0f) v = 1.0f;
  if (v < 0.0f) v = 0.0f;
  return v;
}

}  // namespace

void CollisionMarkDirty(CInstance* instance) {
  if (instance == nullptr || instance->i_collisionQueued) return;
  const CObjectType* type = instance->i_objectType;
  bool relevant = (instance->i_flags & INSTANCE_SOLID) != 0 ||
                  (type != nullptr && (type->m_flags & OBJECT_TYPE_COLLISION_FLAGS) != 0);
  if (!relevant) return;
  CollisionDirtyList& list = g_CollisionDirty;
  if (list.count == list.capacity) {
    int32_t grown = list.capacity == 0 ? 16 : list.capacity * 2;
    void* mem =
        MemoryManager::CheckedAlloc(sizeof(CInstance*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, true);
    if (mem == nullptr) return;
    auto** items = static_cast<CInstance**>(mem);
    for (int32_t i = 0; i < list.count; ++i) items[i] = list.items[i];
    if (list.items != nullptr) MemoryManager::Free(list.items);
    list.items = items;
    list.capacity = grown;
  }
  list.items[list.count++] = instance;
  instance->i_collisionQueued = true;
}

void Collision_RemoveInstance(CInstance* instance) {
  if (instance == nullptr) return;
  instance->i_flags &= ~INSTANCE_IN_COLLISION_TREE;
  if (!instance->i_collisionQueued) return;
  CollisionDirtyList& list = g_CollisionDirty;
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.items[i] != instance) continue;
    list.items[i] = list.items[--list.count];
    break;
  }
  instance->i_collisionQueued = false;
}

void CInstance::Compute_BoundingBox(bool) {
  const CSprite* sprite = Sprite_Get(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
  if (sprite == nullptr) {
    i_bbox[0] = i_bbox[2] = i_x;
    i_bbox[1] = i_bbox[3] = i_y;
  } else {
    float left = static_cast<float>(-sprite->m_xorigin) * i_imagescalex;
    float right = static_cast<float>(sprite->m_width - sprite->m_xorigin) * i_imagescalex;
    float top = static_cast<float>(-sprite->m_yorigin) * i_imagescaley;
    float bottom = static_cast<float>(sprite->m_height - sprite->m_yorigin) * i_imagescaley;
    float cx[4] = {left, right, right, left};
    float cy[4] = {top, top, bottom, bottom};
    double rad = -static_cast<double>(i_imageangle) * kPi / 180.0;
    float c = static_cast<float>(std::cos(rad));
    float s = static_cast<float>(std::sin(rad));
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int k = 0; k < 4; ++k) {
      float px = i_imageangle == 0.0f ? cx[k] : cx[k] * c - cy[k] * s;
      float py = i_imageangle == 0.0f ? cy[k] : cx[k] * s + cy[k] * c;
      minX = std::fmin(minX, px);
      maxX = std::fmax(maxX, px);
      minY = std::fmin(minY, py);
      maxY = std::fmax(maxY, py);
    }
    i_bbox[0] = i_x + minX;
    i_bbox[1] = i_y + minY;
    i_bbox[2] = i_x + maxX;
    i_bbox[3] = i_y + maxY;
  }
  i_flags &= ~INSTANCE_BBOX_DIRTY;
}

const float* CInstance::GetBBox() {
  if ((i_flags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(true);
  return i_bbox;
}

float CInstance::GetImageIndex() const {
  if (m_kind != OBJECT_KIND_INSTANCE) return 0.0f;
  return i_imageindex;
}

float CInstance::GetImageNumber() const {
  const CSprite* sprite = Sprite_Get(i_spriteindex);
  return sprite != nullptr ? static_cast<float>(sprite->m_frameCount) : 0.0f;
}

// Sprites carry no skeleton data yet, so no instance has an animation.
void* CInstance::GetSkeletonAnimation() { return i_skeletonCache; }

void CInstance::UpdatePlainDrawFlag() {
  if (i_imagescalex == 1.0f && i_imagescaley == 1.0f && i_imageangle == 0.0f && i_imageblend == 0xFFFFFF &&
      i_imagealpha == 1.0f) {
    i_flags |= INSTANCE_PLAIN_DRAW;
  } else {
    i_flags &= ~INSTANCE_PLAIN_DRAW;
  }
}

void CInstance::SetImageAngle(double angle) {
  if (std::isnan(angle)) QVError("Attempting to set image angle to NaN");
  i_imageangle = static_cast<float>(angle);
  UpdatePlainDrawFlag();
  i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(this);
}

void CInstance::SetSpriteIndex(int32_t sprite) {
  if (sprite == i_spriteindex) return;
  i_spriteindex = sprite;
  const CSprite* record = Sprite_Get(sprite);
  if (record != nullptr && record->m_frameCount > 0 && i_imageindex >= static_cast<float>(record->m_frameCount))
    i_imageindex = std::fmod(i_imageindex, static_cast<float>(record->m_frameCount));
  i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(this);
}

void CInstance::UpdateDirectionSpeed() {
  double h = i_hspeed;
  double v = i_vspeed;
  if (h == 0.0 && v == 0.0) {
    i_direction = 0.0f;
  } else {
    double deg = std::atan2(-v, h) * 180.0 / kPi;
    if (deg < 0.0) deg += 360.0;
    float dir = static_cast<float>(deg);
    i_direction = dir >= 360.0f ? 0.0f : dir;
  }
  i_speed = static_cast<float>(std::sqrt(h * h + v * v));
  CollisionMarkDirty(this);
}

void CInstance::UpdateHVSpeed() {
  double rad = static_cast<double>(i_direction) * kPi / 180.0;
  i_hspeed = static_cast<float>(i_speed * std::cos(rad));
  i_vspeed = static_cast<float>(-i_speed * std::sin(rad));
  CollisionMarkDirty(this);
}

PathTimelineState* CInstance::GetOrCreatePathTimeline() {
  if (i_pathTimeline != nullptr) return i_pathTimeline;
  void* mem = MemoryManager::CheckedAlloc(sizeof(PathTimelineState), __FILE__, __LINE__, true);
  if (mem == nullptr) return nullptr;
  i_pathTimeline = new (mem) PathTimelineState();
  return i_pathTimeline;
}

#define KOVRA_RECORD_SETTER(Method, Type, field, expr) \
  void CInstance::Method(Type value) {                  \
    PathTimelineState* record = GetOrCreatePathTimeline(); \
    if (record != nullptr) record->field = (expr);      \
  }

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
