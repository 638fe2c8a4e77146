// Moving self and asking where it could go: thin calls of the placement
// cores, the sliding mover and the random placement.
#include <cmath>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_State.h"
#include "Files/Collision/Collision_Place.h"
#include "Files/Function/Function_Game_Collision.h"
#include "Files/Function/Function_Game_Handlers.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Random.h"

namespace {

constexpr uint32_t kNotLive = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;
// The distance reported when there is nothing to measure to. F_DistanceToObject also starts its
// search from it.
constexpr double kFar = 1000000.0;

// Nearest whole number, ties to even.
double RoundEven(double v) { return std::nearbyint(v); }

// A whole number in [0, range): one 32-bit draw for a range the 32-bit draw
// covers, two past it; nothing for an empty range or one that is no number.
double Draw(double range) {
  // Written as a negated comparison so that NaN ends here too. A range of 0.5 holds no draw and
  // gives 0.
  if (!(range >= 1.0)) return 0.0;
  // The cast drops the fraction: a range of 10.7 draws from 0 to 9.
  if (range <= 2147483647.0) return static_cast<double>(Random_NextInt(static_cast<int32_t>(range)));
  // Kept just under 2^63, about 9.22e18, because casting a larger or infinite double to int64_t is
  // undefined.
  if (!(range < 9.2e18)) range = 9.2e18;
  return static_cast<double>(Random_NextInt64(static_cast<int64_t>(range)));
}

// -1 and -2 become the ids of self and other when they are instances (room
// code's self is not); other targets stay.
void ResolveSelfOther(RValue* target, CInstance* self, CInstance* other) {
  // References, arrays and other kinds pass through untouched; the magic values for self and other
  // exist as plain numbers.
  if (target->kind != VALUE_REAL && target->kind != VALUE_INT32 && target->kind != VALUE_INT64) return;
  self = InstanceOf(self);
  other = InstanceOf(other);
  const int32_t t = RValueToInt32(target);
  if (t == TARGET_SELF && self != nullptr) SetRValueReal(target, self->i_id);
  if (t == TARGET_OTHER && other != nullptr) SetRValueReal(target, other->i_id);
}

bool IsNumber(const RValue* v) { return v->kind == VALUE_REAL || v->kind == VALUE_INT32 || v->kind == VALUE_INT64; }

// The gap between two bounding boxes held as left, top, right, bottom. An axis on which they
// overlap adds 0. Gaps of 3 across and 4 down give 5. The second instance must not be null.
float InstanceBBoxDistance(CInstance* a, CInstance* b) {
  // Measuring an instance to itself gives kFar rather than 0, so self does not win a search over a
  // target that includes it.
  if (a == nullptr || a == b || (a->i_flags & kNotLive) != 0) return static_cast<float>(kFar);
  const float* p = a->GetBBox();
  const float* q = b->GetBBox();
  float dx = 0.0f, dy = 0.0f;
  if (p[0] > q[2]) dx = p[0] - q[2];
  else if (p[2] < q[0]) dx = p[2] - q[0];
  if (p[1] > q[3]) dy = p[1] - q[3];
  else if (p[3] < q[1]) dy = p[3] - q[1];
  return std::sqrt(dx * dx + dy * dy);
}

// The sliding mover's state: the target, the result array and the limits.
struct Slide {
  CInstance* self;
  RValue* target;
  RValue* result;
  // The axes are limited independently. When a flag is false, the lo and hi values of that axis
  // carry no meaning and the clamp ignores them.
  bool limitX, limitY;
  float loX, hiX, loY, hiY;

  float ClampX(float x) const { return !limitX ? x : x < loX ? loX : x > hiX ? hiX : x; }
  float ClampY(float y) const { return !limitY ? y : y < loY ? loY : y > hiY ? hiY : y; }

  // Adds a blocker once, however many tries run into it. The scan compares whole 64-bit payloads.
  // The result must already hold an array, which F_MoveAndCollide checks before building a Slide.
  void Record(int64_t payload) {
    ScriptArray* a = result->pArray;
    for (int32_t k = 0; a != nullptr && k < a->length; ++k)
      if (a->items[k].v64 == payload) return;
    const int32_t n = a->length;
    // If the array cannot grow, the blocker goes unrecorded and the move carries on.
    if (!ResizeRValueArray(a, n + 1)) return;
    a->items[n].v64 = payload;
    a->items[n].flags = 0;
    a->items[n].kind = VALUE_REF;
  }
  // Moves there when nothing blocks, else records what does.
  bool TryMove(float x, float y) {
    // Clamped before the test, so the place that is tested is the place moved to. At a limit the
    // clamped place may be the current one, and the try still counts as a success.
    x = ClampX(x);
    y = ClampY(y);
    const int64_t hit = CollisionTarget_InstancePlace(self, target, x, y);
    if (hit == -1) {
      self->SetPosition(x, y);
      return true;
    }
    Record(hit);
    return false;
  }
};

// The old result is freed before it is overwritten. A failed allocation leaves undefined, which
// the caller must check for before using pArray.
void EmptyArrayResult(RValue* result) {
  FreeRValue(result);
  ScriptArray* array = AllocScriptArray();
  result->v64 = 0;
  result->flags = 0;
  result->pArray = array;
  result->kind = array != nullptr ? VALUE_ARRAY : VALUE_UNDEFINED;
  if (array != nullptr) array->owner = g_CurrentArrayOwner;
}

}  // namespace

// Walks the move in equal sub-steps. A blocked sub-step is retried with growing sideways offsets,
// and the blockers met on the way are collected in the result array. The array stays empty when
// nothing was hit.
void F_MoveAndCollide(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  CInstance* s = InstanceOf(self);
  if (s == nullptr) {
    QVError("Error:: move_and_collide::current self is not an instance");
    return;
  }
  EmptyArrayResult(result);
  if (result->kind != VALUE_ARRAY) return;
  const float dx = QVGF(args, 0), dy = QVGF(args, 1);
  int32_t iterations = 4;
  // Undefined stands for a skipped argument and keeps the default. The offset and limit pairs
  // below are read when both members of the pair were passed.
  if (argc >= 4 && args[3].kind != VALUE_UNDEFINED) iterations = QVGI32(args, 3);
  float xoff = 0.0f, yoff = 0.0f;
  if (argc >= 6) {
    if (args[4].kind != VALUE_UNDEFINED) xoff = QVGF(args, 4);
    if (args[5].kind != VALUE_UNDEFINED) yoff = QVGF(args, 5);
  }
  // Negative means no limit. Zero is a real limit: it pins the axis to its starting coordinate.
  float maxX = -1.0f, maxY = -1.0f;
  if (argc >= 8) {
    if (args[6].kind != VALUE_UNDEFINED) maxX = QVGF(args, 6);
    if (args[7].kind != VALUE_UNDEFINED) maxY = QVGF(args, 7);
  }
  // Works on a copy, so resolving self and other does not write into the caller's arguments.
  RValue target = args[2];
  if (IsNumber(&target)) {
    // With noone as the target the instance does not move at all.
    if (RValueToInt32(&target) == TARGET_NOONE) return;
    ResolveSelfOther(&target, s, InstanceOf(other));
  }
  const float x0 = s->i_x, y0 = s->i_y;
  // An instance that already overlaps the target stays where it is, and this overlap is not
  // recorded.
  if (CollisionTarget_InstancePlace(s, &target, x0, y0) != -1) return;
  Slide slide{s, &target, result, maxX >= 0.0f, maxY >= 0.0f, x0 - maxX, x0 + maxX, y0 - maxY, y0 + maxY};
  if (std::fabs(double{dx}) < 0.00001 && std::fabs(double{dy}) < 0.00001) return;
  // Without an offset, blocked steps try both perpendiculars of the move. With one, they lean just
  // towards that direction, scaled to length 1: (3,4) becomes (0.6,0.8).
  const bool twoSided = xoff == 0.0f && yoff == 0.0f;
  float px = 0.0f, py = 0.0f;
  if (!twoSided) {
    const float n = std::sqrt(xoff * xoff + yoff * yoff);
    px = xoff / n;
    py = yoff / n;
  }
  // Must come before the division by iterations below.
  if (iterations <= 0) return;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A move of no finite length goes nowhere; stepping along it would not end.
  if (!std::isfinite(length)) return;
  // For dx = 6, dy = 8 and 4 iterations, the length is 10, the direction (0.6,0.8) and the step
  // 2.5.
  const float ux = dx / length, uy = dy / length;
  const float step = length / static_cast<float>(iterations);
  float remaining = length;
  // One more than the iterations: in 64 bits, as a script may ask for 2^31 - 1.
  int64_t slides = int64_t{iterations} + 1;
  // One over the square root of 2. It brings forward plus one perpendicular unit back to length 1,
  // so the first sideways try is as long as a straight step. Wider tries are longer.
  constexpr float k = 0.70710677f;
  // The count of sideways tries shrinks as the walk goes on: with 4 iterations the first blocked
  // step may try j = 1 to 4, the last one j = 1.
  for (int32_t i = 0; i < iterations; ++i, --slides) {
    float st = step;
    // Sideways moves can use up more than one step, so the rest may be shorter than a step, or
    // zero or less, which ends the walk.
    if (remaining < step) {
      st = remaining;
      if (st <= 0.0f) return;
    }
    const float x = s->i_x, y = s->i_y;
    const float before = remaining;
    if (slide.TryMove(x + st * ux, y + st * uy)) {
      remaining -= st;
      // A sub-step too small to move the instance or to lower what remains
      // leaves every later one the same as this: none would change anything.
      if (remaining == before && Collision_StandsAt(s, x, y)) return;
      continue;
    }
    if (slides <= 1) return;
    bool moved = false;
    for (int64_t j = 1; j < slides && !moved; ++j) {
      const float fj = static_cast<float>(j);
      if (twoSided) {
        // The second side is tried when the first is blocked, and both blockers are then recorded.
        // For a move along +x the first try goes towards smaller y.
        moved = slide.TryMove(x + (ux + fj * uy) * k * st, y + (uy - fj * ux) * k * st) ||
                slide.TryMove(x + (ux - fj * uy) * k * st, y + (uy + fj * ux) * k * st);
      } else {
        moved = slide.TryMove(x + (ux + fj * px) * k * st, y + (uy + fj * py) * k * st);
      }
      // A wider slide costs more of the move. With a step of 2.5, a slide at j = 2 takes 5 from
      // what remains.
      if (moved) remaining -= fj * st;
    }
    // When no sideways try fits, the walk stops here with the progress made so far.
    if (!moved || (remaining == before && Collision_StandsAt(s, x, y))) return;
  }
}

void F_MoveRandom(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  CRoom* room = Room_GetCurrent();
  CInstance* s = InstanceOf(self);
  if (room == nullptr || s == nullptr) return;
  const int32_t hsnap = QVGI32(args, 0), vsnap = QVGI32(args, 1);
  // The range is formed in double: a box wider than the 32-bit range (a huge
  // or negative scale) is as much a range as a small one.
  double x1 = 0, x2 = room->width, y1 = 0, y2 = room->height;
  // Either a sprite or a mask is enough to have a box. With neither, the instance is placed as a
  // point anywhere in the room.
  if (Sprite_Get(s->i_spriteindex) != nullptr || Sprite_Get(s->i_maskindex) != nullptr) {
    const float* box = s->GetBBox();
    // The range of origins that keep the box in the room. At x = 50 with a box of 42..58 in a room
    // 640 wide, x runs from 8 to 632.
    x1 = RoundEven(s->i_x - box[0]);
    x2 = RoundEven(room->width + s->i_x - box[2]);
    y1 = RoundEven(s->i_y - box[1]);
    y2 = RoundEven(room->height + s->i_y - box[3]);
  }
  const double rx = std::fabs(x2 - x1), ry = std::fabs(y2 - y1);
  // Gives up after 100 blocked places and leaves the instance where it was.
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    // An empty range gives its start: there is nothing to draw from.
    auto cx = static_cast<float>(x1 + Draw(rx));
    auto cy = static_cast<float>(y1 + Draw(ry));
    // Snaps down to the grid before the test, so the place tested is the final one: 45 on a grid
    // of 16 becomes 32. A snap of zero or less leaves the axis free.
    if (hsnap > 0) cx = std::floor(cx / hsnap) * hsnap;
    if (vsnap > 0) cy = std::floor(cy / vsnap) * vsnap;
    if (Command_PlaceFree(s, cx, cy)) {
      s->SetPosition(cx, cy);
      return;
    }
  }
}

void F_PlaceFree(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  SetRValueReal(result, Command_PlaceFree(self, x, y) ? 1.0 : 0.0);
}

void F_PlaceEmpty(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  bool empty;
  // A third argument narrows the question to that target; otherwise Command_PlaceEmpty decides.
  if (argc == 3) empty = CollisionTarget_InstancePlace(InstanceOf(self), &args[2], x, y) == -1;
  else empty = Command_PlaceEmpty(self, x, y);
  SetRValueReal(result, empty ? 1.0 : 0.0);
}

void F_PlaceMeeting(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  // A copy, so that the resolved id is not written back into the arguments.
  RValue target = args[2];
  ResolveSelfOther(&target, self, other);
  SetRValueReal(result, CollisionTarget_InstancePlace(InstanceOf(self), &target, x, y) != -1 ? 1.0 : 0.0);
}

void F_PlaceSnapped(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  CInstance* s = InstanceOf(self);
  if (s == nullptr) return;
  const double h = QVGR(args, 0), v = QVGR(args, 1);
  const double x = s->i_x, y = s->i_y;
  // Compares with the nearest grid line on either side, so 31.9995 on a grid of 16 counts as
  // snapped to 32. A grid size of zero or less skips the axis.
  if (h > 0 && std::fabs(x - RoundEven(x / h) * h) >= 0.001) return;
  if (v > 0 && std::fabs(y - RoundEven(y / v) * v) >= 0.001) return;
  SetRValueReal(result, 1.0);
}

void F_MoveSnap(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  Command_MoveSnap(self, QVGF(args, 0), QVGF(args, 1));
}

void F_MoveTowardsPoint(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  Command_MoveTowardsPoint(InstanceOf(self), QVGF(args, 0), QVGF(args, 1), QVGF(args, 2));
}

// The solid and all forms share one core and differ in its flag: false for solid, true for all.
void F_MoveContactSolid(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  Command_MoveContact(self, false, QVGF(args, 0), QVGF(args, 1));
}
void F_MoveContactAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  Command_MoveContact(self, true, QVGF(args, 0), QVGF(args, 1));
}
void F_MoveOutsideSolid(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  Command_MoveOutside(self, false, QVGF(args, 0), QVGF(args, 1));
}
void F_MoveOutsideAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  Command_MoveOutside(self, true, QVGF(args, 0), QVGF(args, 1));
}
// For the bounce core the flag comes last, after the script's own argument, not before it as in
// the contact and outside calls.
void F_MoveBounceSolid(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  Command_MoveBounce(self, QVGB(args, 0), false);
}
void F_MoveBounceAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  Command_MoveBounce(self, QVGB(args, 0), true);
}

void F_MoveWrap(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  CRoom* room = Room_GetCurrent();
  CInstance* s = InstanceOf(self);
  if (room == nullptr || s == nullptr) return;
  const bool horizontal = QVGB(args, 0), vertical = QVGB(args, 1);
  const float margin = QVGF(args, 2);
  const float w = static_cast<float>(room->width), h = static_cast<float>(room->height);
  if (horizontal) {
    float x = s->i_x;
    // Leaving by more than the margin shifts by the room size plus both margins. In a room 640
    // wide with margin 16, x = -20 becomes 652, still within the far margin. At exactly -16
    // nothing happens.
    if (x < -margin) x += w + 2 * margin;
    if (x > w + margin) x -= w + 2 * margin;
    s->SetPosition(x, s->i_y);
  }
  if (vertical) {
    float y = s->i_y;
    if (y < -margin) y += h + 2 * margin;
    if (y > h + margin) y -= h + 2 * margin;
    // Reads i_x afresh, so a horizontal wrap made just above is kept.
    s->SetPosition(s->i_x, y);
  }
}

void F_MotionSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  CInstance* s = InstanceOf(self);
  if (s == nullptr) return;
  const float direction = QVGF(args, 0), speed = QVGF(args, 1);
  s->SetDirection(direction);
  // UpdateHVSpeed must run after i_speed holds the new value; an unchanged speed skips it.
  if (speed != s->i_speed) {
    s->i_speed = speed;
    s->UpdateHVSpeed();
  }
}

void F_MotionAdd(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  if (CInstance* s = InstanceOf(self)) s->AddMotion(QVGF(args, 0), QVGF(args, 1));
}

void F_DistanceToPoint(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const double x = QVGR(args, 0), y = QVGR(args, 1);
  CInstance* s = InstanceOf(self);
  if (s == nullptr) return SetRValueReal(result, kFar);
  const float* box = s->GetBBox();
  const double l = box[0], t = box[1], r = box[2], b = box[3];
  // Zero while the point is between the box's edges, else the signed gap. For a box of 0,0..10,10
  // the point (13,14) gives 3 and 4, a distance of 5.
  const double dx = x > r ? x - r : x < l ? x - l : 0.0;
  const double dy = y > b ? y - b : y < t ? y - t : 0.0;
  SetRValueReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  const int32_t target = QVGI32(args, 0);
  // No match, or no instance as self, leaves kFar as the answer, and larger distances are cut to
  // it.
  double best = kFar;
  CInstance* s = InstanceOf(self);
  if (s != nullptr) {
    WithIterator it;
    WithIterator_Init(&it, target, self, other, 0);
    for (CInstance* i; (i = WithIterator_Next(&it)) != nullptr; WithIterator_Skip(&it)) {
      // The filter must precede the measurement, as an entry that is no instance has no box to ask
      // for.
      if (InstanceOf(i) == nullptr || (i->i_flags & kNotLive) != 0) continue;
      const double d = InstanceBBoxDistance(i, s);
      if (d <= best) best = d;
    }
  }
  SetRValueReal(result, best);
}
