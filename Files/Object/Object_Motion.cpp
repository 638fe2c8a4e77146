// Built-in motion: the two forms of the velocity kept in step, friction and
// gravity, path following and the per-step movement phase.
#include <cmath>

#include "Files/Code/Code_Convert.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Motion.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Path/Path_Main.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "Platform/FrameClock.h"
#include "Platform/MathConstants.h"

namespace {

// Both comparisons are false for NaN, so a NaN comes back unchanged.
float Clamp01(float v) {
  if (v > 1.0f) v = 1.0f;
  if (v < 0.0f) v = 0.0f;
  return v;
}

}  // namespace

// Removes the residue trigonometry leaves: cos(90°) * 4 comes out near -0.0000002 and becomes 0.
// 2.99995 becomes 3, while 2.9995 is kept.
float Motion_Snap(float v) {
  const float whole = std::nearbyint(v);
  return std::fabs(v - whole) < 0.0001f ? whole : v;
}

// Derives direction and speed from the horizontal and vertical parts. With both at 0 the direction
// keeps its last value, so a stopped instance still has a heading. The speed comes out of a square
// root and is never negative here.
void CInstance::UpdateDirectionSpeed() {
  if (i_hspeed == 0.0f) {
    if (i_vspeed > 0.0f) i_direction = 270.0f;
    else if (i_vspeed < 0.0f) i_direction = 90.0f;
  } else {
    // y grows downwards while directions turn counterclockwise, so the angle is negated. Parts (3,
    // 3) give 45 and become 315; parts (3, -3) give -45 and become 45.
    const float a = std::atan2(i_vspeed, i_hspeed) * 180.0f / kPiF;
    i_direction = a > 0.0f ? 360.0f - a : -a;
  }
  // The snap comes before the modulo because it can round 359.99995 up to 360, which has to wrap
  // to 0.
  i_direction = std::fmod(Motion_Snap(i_direction), 360.0f);
  i_speed = Motion_Snap(std::sqrt(i_hspeed * i_hspeed + i_vspeed * i_vspeed));
  i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(this);
}

// The way back from UpdateDirectionSpeed: direction 90 at speed 4 gives parts 0 and -4, which is
// upwards. Direction and speed stay untouched, so a negative speed is kept and moves the instance
// backwards.
void CInstance::UpdateHVSpeed() {
  const float a = i_direction * kPiF / 180.0f;
  i_hspeed = Motion_Snap(std::cos(a) * i_speed);
  i_vspeed = Motion_Snap(-std::sin(a) * i_speed);
  i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(this);
}

void CInstance::SetDirection(float degrees) {
  // fmod keeps the sign of its input: -450 leaves -90, and adding 360 gives 270.
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  i_direction = d;
  UpdateHVSpeed();
}

// Vectors add up only in the horizontal and vertical form, so the sum is made there and direction
// and speed are derived from it.
void CInstance::AddMotion(float direction, float speed) {
  const float a = direction * kPiF / 180.0f;
  i_hspeed += std::cos(a) * speed;
  i_vspeed -= std::sin(a) * speed;
  UpdateDirectionSpeed();
}

// Friction changes the speed along the direction, gravity the two parts. Each refreshes the other
// form at once, so gravity starts from the slowed parts.
void CInstance::ApplyFrictionGravity() {
  const float f = i_friction;
  if (f != 0.0f && i_speed != 0.0f) {
    const float n = i_speed > 0.0f ? i_speed - f : i_speed + f;
    // Friction stops at zero rather than reversing the motion: speed 0.3 with friction 0.5 would
    // give -0.2 and becomes 0.
    if ((i_speed > 0.0f && n < 0.0f) || (i_speed < 0.0f && n > 0.0f)) {
      i_speed = 0.0f;
      UpdateHVSpeed();
    } else if (n != i_speed) {
      i_speed = n;
      UpdateHVSpeed();
    }
  }
  const float g = i_gravity;
  if (g != 0.0f) {
    const float a = i_gravitydir * kPiF / 180.0f;
    i_hspeed += std::cos(a) * g;
    i_vspeed -= std::sin(a) * g;
    UpdateDirectionSpeed();
  }
}

void CInstance::SetPosition(float x, float y) {
  // With a skeleton animation the box is marked dirty even when the position is unchanged.
  if (GetSkeletonAnimation() == nullptr && x == i_x && y == i_y) return;
  i_x = x;
  i_y = y;
  i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(this);
}

void CInstance::SetPathIndex(int32_t path) {
  if (PathTimelineState* r = GetOrCreatePathTimeline()) r->pathIndex = path;
}
void CInstance::SetPathOriginX(float x) {
  if (PathTimelineState* r = GetOrCreatePathTimeline()) r->pathOriginX = x;
}
void CInstance::SetPathOriginY(float y) {
  if (PathTimelineState* r = GetOrCreatePathTimeline()) r->pathOriginY = y;
}
void CInstance::SetTimelinePrevPosition(float position) {
  if (PathTimelineState* r = GetOrCreatePathTimeline()) r->timelinePositionPrevious = position;
}

// Puts the instance at the start of a path, or at its end when the speed is negative. A negative
// index only ends the current path; a path without a positive length also leaves the index at -1.
void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction) {
  PathTimelineState* r = GetOrCreatePathTimeline();
  if (r == nullptr) return;
  r->pathIndex = path;
  if (path < 0) return;
  const CPath* p = Path_Get(path);
  // Written as a negated test so that a NaN length is refused too; StepMovement divides by the
  // length.
  if (p == nullptr || !(p->m_length > 0.0f)) {
    r->pathIndex = -1;
    return;
  }
  r->pathSpeed = speed;
  r->pathPosition = speed < 0.0f ? 1.0f : 0.0f;
  r->pathPositionPrevious = r->pathPosition;
  r->pathScale = scale;
  // A negative scale ends the path here. A scale of 0 is accepted, and StepMovement then holds the
  // position.
  if (scale < 0.0f) {
    r->pathIndex = -1;
    return;
  }
  r->pathOrientation = orientation;
  r->pathEndAction = endAction;
  const PathPoint first = p->GetPosition(0.0f);
  // A relative path lays its first point on the instance. Otherwise the instance jumps onto the
  // path, and the origin is the path's own first point.
  if (relative) {
    r->pathOriginX = i_x;
    r->pathOriginY = i_y;
  } else {
    const PathPoint at = p->GetPosition(r->pathSpeed < 0.0f ? 1.0f : 0.0f);
    SetPosition(at.x, at.y);
    r->pathOriginX = first.x;
    r->pathOriginY = first.y;
  }
}

// Advances the path position, applies the end action and puts the instance on the resulting point.
// The result asks the caller to raise the end-of-path event.
bool CInstance::StepMovement() {
  PathTimelineState* r = i_pathTimeline;
  if (r == nullptr || r->pathIndex < 0) return false;
  const CPath* path = Path_Get(r->pathIndex);
  if (path == nullptr || !(path->m_length > 0.0f)) return false;
  const float length = path->m_length;
  const float o = r->pathOrientation * kPiF / 180.0f;
  const float factor = path->GetPosition(r->pathPosition).speed;
  // A scale of 0 shrinks the path to its origin: the position holds rather
  // than dividing by zero into a NaN.
  float advance = 0.0f;
  // The position is a fraction of the length and the point's speed a percentage. Speed 4 at 100
  // percent on a path of length 200 advances 0.02; scale 2 doubles the distance in the room and
  // halves this to 0.01.
  if (r->pathScale != 0.0f) advance = r->pathSpeed * (factor / (100.0f * r->pathScale)) / length;
  if (!std::isfinite(advance)) advance = 0.0f;
  // The clamp drops any overshoot: 0.99 + 0.02 becomes exactly 1, and the end action starts from
  // there.
  float position = Clamp01(r->pathPosition + advance);
  const float c = std::cos(o), s = std::sin(o);
  bool result = false;
  if (!(position > 0.0f && position < 1.0f)) {
    result = r->pathSpeed != 0.0f;
    // An end counts only when the motion heads towards it, so a path that has just started at 0
    // with a positive speed does not run its end action.
    const bool atStart = position < 0.0f || (position == 0.0f && r->pathSpeed < 0.0f);
    const bool atEnd = position > 1.0f || (position == 1.0f && r->pathSpeed > 0.0f);
    if (atStart || atEnd) {
      switch (r->pathEndAction) {
        case 0:
          // Only the index is cleared. The code below still uses the path, so the instance lands
          // on the end point before it stops following.
          position = atStart ? 0.0f : 1.0f;
          r->pathIndex = -1;
          break;
        case 1: position += atStart ? 1.0f : -1.0f; break;
        case 2: {
          // Continues from where the path ended: the origin shifts by the turned and scaled vector
          // from first to last point. For a path from (0, 0) to (100, 0) the origin moves 100 and
          // the position goes from 1 to 0, the same spot in the room.
          const PathPoint a = path->GetPosition(0.0f);
          const PathPoint b = path->GetPosition(1.0f);
          const float dx = b.x - a.x, dy = b.y - a.y;
          const float DX = (dx * c + dy * s) * r->pathScale;
          const float DY = (dy * c - dx * s) * r->pathScale;
          if (atStart) {
            r->pathOriginX -= DX;
            r->pathOriginY -= DY;
            position += 1.0f;
          } else {
            r->pathOriginX += DX;
            r->pathOriginY += DY;
            position -= 1.0f;
          }
          break;
        }
        case 3:
          if (atStart) {
            position = -position;
            r->pathSpeed = std::fabs(r->pathSpeed);
          } else {
            position = 2.0f - position;
            r->pathSpeed = -std::fabs(r->pathSpeed);
          }
          break;
        default:
          position = 1.0f;
          r->pathIndex = -1;
          break;
      }
    }
  }
  r->pathPosition = position;
  const PathPoint at = path->GetPosition(position);
  const PathPoint first = path->GetPosition(0.0f);
  // The offset is taken from the first point, which makes the origin the pivot. An offset of (10,
  // 0) at orientation 90 becomes (0, -10), straight up.
  const float dx = at.x - first.x, dy = at.y - first.y;
  const float nx = (dx * c + dy * s) * r->pathScale + r->pathOriginX;
  const float ny = (dy * c - dx * s) * r->pathScale + r->pathOriginY;
  // The displacement is stored as a velocity for a moment so that the direction turns to face the
  // way the instance moves.
  if (nx - i_x != i_hspeed) {
    i_hspeed = nx - i_x;
    UpdateDirectionSpeed();
  }
  if (ny - i_y != i_vspeed) {
    i_vspeed = ny - i_y;
    UpdateDirectionSpeed();
  }
  // The position is set directly below, so the velocity must be cleared or the caller would apply
  // the same move again. The direction survives.
  if (i_speed != 0.0f) {
    i_speed = 0.0f;
    UpdateHVSpeed();
  }
  if (GetSkeletonAnimation() != nullptr || nx != i_x || ny != i_y) {
    i_x = nx;
    i_y = ny;
    i_flags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(this);
  }
  return result;
}

int32_t Motion_PhysicsStepsPerSecond() { return DoubleToInt32Sat(Timing_GetGameSpeed()); }

bool HandleInstanceMovement(bool flag) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return false;
  // A physics world moves its own instances.
  if (room->physicsWorld != nullptr) {
    PhysicsWorldUpdate(room->physicsWorld, Motion_PhysicsStepsPerSecond(), flag);
    return true;
  }
  // Instances created from here on may still be moved in this pass, but they get no end-of-path
  // event.
  const int64_t pass = ++EventPassCounter;
  for (CInstance* inst = room->activeInstances; inst != nullptr;) {
    // Taken before the event runs, since the event's code can change the list.
    CInstance* next = inst->i_nextInRoom;
    inst->ApplyFrictionGravity();
    if (inst->StepMovement() && inst->i_creationStamp < pass)
      RunInstanceEvent(inst, inst, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
    // Read after the event, so a position or speed it sets takes effect in this same step.
    const float nx = inst->i_x + inst->i_hspeed, ny = inst->i_y + inst->i_vspeed;
    inst->SetPosition(nx, ny);
    inst = next;
  }
  return false;
}

void Motion_RememberPrevious(CInstance* instance) {
  instance->i_xprevious = instance->i_x;
  instance->i_yprevious = instance->i_y;
  if (PathTimelineState* r = instance->i_pathTimeline) r->pathPositionPrevious = r->pathPosition;
}
