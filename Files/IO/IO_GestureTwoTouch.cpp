// Pinch and rotate: pairs of live touch points looked at after each step's
// one-touch recognisers, and the recognisers that report them.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Files/IO/IO_GestureRecognisers.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/MathConstants.h"

namespace {

constexpr float kOpposite = -0.70710677f;  // -cos(45 degrees): more than 135 degrees apart
// Travel below this counts as standing still when the pinch test chooses whose direction to judge.
constexpr float kMoved = 0.001f;  // inches

struct Vec {
  float x = 0.0f, y = 0.0f;
};
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
float Length(Vec v) { return std::sqrt(Dot(v, v)); }
// A zero vector stays zero instead of dividing by zero, so its dot product with anything is 0.
Vec Unit(Vec v) {
  const float n = Length(v);
  return n > 0.0f ? Vec{v.x / n, v.y / n} : Vec{};
}
Vec InInches(const TouchSample* s) { return s != nullptr ? Vec{s->inchX, s->inchY} : Vec{}; }
// Exact comparison, used to keep coinciding contacts away from Angle, which would divide by a zero
// length. Neither pointer may be null.
bool SamePoint(const TouchSample* a, const TouchSample* b) { return a->inchX == b->inchX && a->inchY == b->inchY; }

// The direction of the line from a to b, in [0, 2 pi); a and b differ.
float Angle(const TouchSample* a, const TouchSample* b) {
  // The angle is measured from the +y axis towards +x: (0, 1) gives 0, (1, 0) gives 90 degrees and
  // (-1, 0) gives 270.
  const float dx = b->inchX - a->inchX, dy = b->inchY - a->inchY;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Rounding can push the quotient just past 1, where acos would return NaN.
  const float angle = std::acos(std::clamp(dy / len, -1.0f, 1.0f));
  // acos covers only half a turn, so the sign of dx picks the other half.
  return dx / len < 0.0f ? kTwoPiF - angle : angle;
}
// Takes the short way round: from 350 to 10 degrees the raw difference is -340, which becomes +20.
// One correction is enough because both angles lie in [0, 2 pi).
float Wrapped(float d) {
  if (d > kPiF) return d - kTwoPiF;
  if (d < -kPiF) return d + kTwoPiF;
  return d;
}

// A contact of a two-touch gesture as this step sees it; a touch point gone
// from the list reads as device -1 at (0, 0).
struct Contact {
  const TouchPoint* point = nullptr;
  const TouchSample* last = nullptr;
  int32_t device = -1;
  int32_t x = 0, y = 0;
  explicit Contact(int32_t touchId) : point(Gesture_FindTouch(touchId)) {
    if (point == nullptr) return;
    device = point->device;
    last = point->LastSample();
    if (last != nullptr) {
      x = last->x;
      y = last->y;
    }
  }
  // The null test must come first; a contact whose touch point has left the list counts as ended.
  bool Ended() const { return point == nullptr || point->ended; }
  // Compares the two newest samples in whole pixels; a contact with a single sample has not moved.
  bool MovedThisStep() const {
    if (last == nullptr) return false;
    const TouchSample* before = point->PreviousSample(last);
    return before != nullptr && (before->x != last->x || before->y != last->y);
  }
};

// Holds touch ids, not pointers, and looks them up anew for each Contact, so a touch point may go
// while the gesture lives. The midpoint, its view and the targets are fixed in state 0; later
// events keep them however far the contacts travel.
class TwoTouchGesture : public GestureRecogniser {
 public:
  TwoTouchGesture(int32_t kind, int64_t time, int32_t touchA, int32_t touchB)
      : GestureRecogniser(kind, time), touchA_(touchA), touchB_(touchB) {}

  bool InvolvesDevice(int32_t device) const override {
    const TouchPoint* a = Gesture_FindTouch(touchA_);
    if (a != nullptr && a->device == device) return true;
    const TouchPoint* b = Gesture_FindTouch(touchB_);
    return b != nullptr && b->device == device;
  }
  bool InvolvesTouch(int32_t touchId) const override { return touchId == touchA_ || touchId == touchB_; }
  int32_t TouchCount() const override { return 2; }

 protected:
  // The sum is made in 64 bits so two extreme coordinates cannot overflow. The half pixel is kept:
  // 10 and 13 give 11.5, truncated only where a whole point is needed.
  void FixMidpoint(const Contact& a, const Contact& b) {
    midX_ = static_cast<float>(int64_t{a.x} + b.x) * 0.5f;
    midY_ = static_cast<float>(int64_t{a.y} + b.y) * 0.5f;
    view_ = Gesture_ViewAt(Gesture_Truncate(midX_), Gesture_Truncate(midY_));
  }
  // The first subtype clears the old targets and the rest add to them, so an instance with several
  // of these events is listed once.
  void HitTest(std::initializer_list<int32_t> subtypes) {
    bool keep = false;
    for (int32_t subtype : subtypes) {
      Gesture_HitTest(subtype, &targets, keep, midX_, midY_);
      keep = true;
    }
  }
  // The 23 entries of a two-touch event; `mid` names the midpoint's keys.
  void Queue(int32_t kind, const Contact& a, const Contact& b, const char* const (&mid)[6], const char* relativeKey,
             double relative, const char* absoluteKey, double absolute) {
    // All three room positions go through the view found under the midpoint at the start, even
    // when a contact is now over another view.
    int32_t ax = 0, ay = 0, bx = 0, by = 0, mx = 0, my = 0;
    Gesture_ToRoom(view_, a.x, a.y, &ax, &ay);
    Gesture_ToRoom(view_, b.x, b.y, &bx, &by);
    Gesture_ToRoom(view_, Gesture_Truncate(midX_), Gesture_Truncate(midY_), &mx, &my);
    const GesturePoint ga = Gesture_ToGui(static_cast<float>(a.x), static_cast<float>(a.y));
    const GesturePoint gb = Gesture_ToGui(static_cast<float>(b.x), static_cast<float>(b.y));
    const GesturePoint gm = Gesture_ToGui(midX_, midY_);
    GestureEvent event;
    event.kind = kind;
    event.map = CreateDsMap(0);
    const std::pair<const char*, double> entries[] = {
        {"gesture", gestureId}, {"touch1", a.device},    {"touch2", b.device},    {"posX1", ax},
        {"posY1", ay},          {"rawposX1", a.x},       {"rawposY1", a.y},       {"guiposX1", ga.x},
        {"guiposY1", ga.y},     {"posX2", bx},           {"posY2", by},           {"rawposX2", b.x},
        {"rawposY2", b.y},      {"guiposX2", gb.x},      {"guiposY2", gb.y},      {mid[0], mx},
        {mid[1], my},           {mid[2], midX_},         {mid[3], midY_},         {mid[4], gm.x},
        {mid[5], gm.y},         {relativeKey, relative}, {absoluteKey, absolute},
    };
    for (const auto& [key, value] : entries) DsMapAddNumber(event.map, key, value);
    // A copy, since the recogniser needs its targets again for the next event.
    event.targets = targets;
    Gesture_QueueEvent(std::move(event));
  }

  int32_t touchA_, touchB_;
  float midX_ = 0.0f, midY_ = 0.0f;
  int32_t view_ = -1;
};

constexpr const char* kMidpointKeys[6] = {"midpointX",    "midpointY",    "rawmidpointX",
                                          "rawmidpointY", "guimidpointX", "guimidpointY"};
constexpr const char* kPivotKeys[6] = {"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY"};

// Runs from state 0 (report the start) to state 1 (report changes) to kFinished. If a contact has
// already ended at the first step, the end event follows at the next one.
class PinchGesture final : public TwoTouchGesture {
 public:
  PinchGesture(int64_t time, int32_t touchA, int32_t touchB) : TwoTouchGesture(kPinch, time, touchA, touchB) {}

  void Process(int64_t) override {
    const Contact a(touchA_), b(touchB_);
    if (state == 0) {
      // The first step reports the start even when a contact has just ended.
      FixMidpoint(a, b);
      HitTest({PinchIn, PinchOut, PinchStart, PinchEnd});
      initialDistance_ = lastDistance_ =
          PixelDistanceInInches(Gesture_Difference(b.x, a.x), Gesture_Difference(b.y, a.y));
      Queue(PinchStart, a, b, 1.0, 1.0);
      state = 1;
      return;
    }
    // Tested before movement, so contacts lifted without moving still produce the end event.
    if (a.Ended() || b.Ended()) {
      Queue(PinchEnd, a, b, 1.0, 1.0);
      state = kFinished;
      return;
    }
    if (!a.MovedThisStep() && !b.MovedThisStep()) return;
    const float d = PixelDistanceInInches(Gesture_Difference(b.x, a.x), Gesture_Difference(b.y, a.y));
    const float absolute = initialDistance_ > 0.0f ? d / initialDistance_ : 1.0f;
    if (!(lastDistance_ > 0.0f)) return;
    // Relative compares with the last measured distance, absolute with the first. With 2 inches at
    // the start, 2.5 last time and 3 now, they are 1.2 and 1.5.
    const float relative = d / lastDistance_;
    lastDistance_ = d;
    // Contacts that move together and keep their distance give exactly 1 and queue nothing.
    if (relative > 1.0f) Queue(PinchOut, a, b, relative, absolute);
    else if (relative < 1.0f) Queue(PinchIn, a, b, relative, absolute);
  }

 private:
  void Queue(int32_t kind, const Contact& a, const Contact& b, double relative, double absolute) {
    TwoTouchGesture::Queue(kind, a, b, kMidpointKeys, "relativescale", relative, "absolutescale", absolute);
  }

  float initialDistance_ = 0.0f;  // inches
  float lastDistance_ = 0.0f;
};

// Follows the same states as PinchGesture, but measures the direction of the line from the first
// contact to the second.
class RotateGesture final : public TwoTouchGesture {
 public:
  RotateGesture(int64_t time, int32_t touchA, int32_t touchB) : TwoTouchGesture(kRotate, time, touchA, touchB) {}

  void Process(int64_t) override {
    const Contact a(touchA_), b(touchB_);
    if (state == 0) {
      FixMidpoint(a, b);
      HitTest({Rotating, RotateStart, RotateEnd});
      if (a.last != nullptr && b.last != nullptr && !SamePoint(a.last, b.last)) lastAngle_ = Angle(a.last, b.last);
      Queue(RotateStart, a, b, 0.0, 0.0);
      state = 1;
      return;
    }
    if (a.Ended() || b.Ended()) {
      Queue(RotateEnd, a, b, 0.0, accumulated_ * kRadToDegF);
      state = kFinished;
      return;
    }
    // Coinciding contacts have no direction. lastAngle_ is left alone, so the next turn counts
    // from the last known one.
    if (a.last == nullptr || b.last == nullptr || SamePoint(a.last, b.last)) return;
    const float angle = Angle(a.last, b.last);
    if (angle == lastAngle_) return;
    const float d = Wrapped(angle - lastAngle_);
    // The sum is not wrapped: two full turns reach 720 degrees, and turning back subtracts.
    accumulated_ += d;
    Queue(Rotating, a, b, d * kRadToDegF, accumulated_ * kRadToDegF);
    lastAngle_ = angle;
  }

 private:
  void Queue(int32_t kind, const Contact& a, const Contact& b, double relative, double absolute) {
    TwoTouchGesture::Queue(kind, a, b, kPivotKeys, "relativeangle", relative, "absoluteangle", absolute);
  }

  float lastAngle_ = 0.0f;  // radians
  float accumulated_ = 0.0f;
};

bool IsKind(const GestureRecogniser& r, int32_t kind) { return r.kind == kind; }

// A pair already held by a recogniser of the kind looked for, or one of whose
// contacts already has a two-touch partner elsewhere.
bool PassedOver(int32_t kind, int32_t touchA, int32_t touchB) {
  // One pair may hold both a pinch and a rotation, but a contact cannot be shared between pairs.
  // While 1 and 2 pinch, they may still start a rotation, but 1 and 3 may start neither. One-touch
  // recognisers block nothing here.
  for (const std::unique_ptr<GestureRecogniser>& r : g_Recognisers) {
    const bool a = r->InvolvesTouch(touchA), b = r->InvolvesTouch(touchB);
    if (IsKind(*r, kind) && a && b) return true;
    if (r->TouchCount() >= 2 && a != b) return true;
  }
  return false;
}

template <typename Visit>
void ForEachPair(int32_t kind, Visit visit) {
  // The list does not change during a detection; recognisers made for an
  // earlier pair count for the later ones.
  const std::vector<std::unique_ptr<TouchPoint>>& list = g_TouchList;
  // Each pair is visited once, with the contact earlier in the list first; that one becomes touch1
  // in the events.
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->ended) continue;
    for (size_t j = i + 1; j < list.size(); ++j) {
      if (list[j]->ended || PassedOver(kind, list[i]->touchId, list[j]->touchId)) continue;
      visit(*list[i], *list[j]);
    }
  }
}

}  // namespace

void Gesture_DetectPinch(int64_t time) {
  // The angles become cosine limits: 45 degrees gives 0.707 and -0.707, and a smaller angle
  // demands motion closer to the line between the contacts.
  const float towards = std::cos(GestureSettings.pinchAngleTowards * kDegToRadF);
  const float away = -std::cos(GestureSettings.pinchAngleAway * kDegToRadF);
  const float pd = GestureSettings.pinchDistance;
  const auto along = [&](float c) { return c > towards || c < away; };
  ForEachPair(GestureRecogniser::kPinch, [&](const TouchPoint& a, const TouchPoint& b) {
    const TouchSample *lastA = a.LastSample(), *lastB = b.LastSample();
    const Vec pa = InInches(lastA), pb = InInches(lastB);
    const Vec dA = lastA != nullptr ? Vec{pa.x - a.start.inchX, pa.y - a.start.inchY} : Vec{};
    const Vec dB = lastB != nullptr ? Vec{pb.x - b.start.inchX, pb.y - b.start.inchY} : Vec{};
    // At least one contact must have travelled further than the pinch distance from its start.
    // Squares save the roots and make the setting's sign irrelevant.
    if (Dot(dA, dA) <= pd * pd && Dot(dB, dB) <= pd * pd) return;
    const Vec u = Unit(Vec{pb.x - pa.x, pb.y - pa.y});
    const float lenA = Length(dA), lenB = Length(dB);
    const Vec nA = Unit(dA), nB = Unit(dB);
    // u points from a to b, so the sign is turned for b: for either contact, positive means
    // towards the other and negative means away.
    const float cA = Dot(nA, u), cB = -Dot(nB, u);
    bool pinch = false;
    // When both moved, they must go opposite ways, which rejects a two-finger swipe (dot product
    // near 1); then one of them moving along the line is enough.
    if (lenA >= kMoved && lenB >= kMoved) pinch = Dot(nA, nB) < kOpposite && (along(cA) || along(cB));
    else if (lenA >= kMoved) pinch = along(cA);
    else if (lenB >= kMoved) pinch = along(cB);
    else pinch = lenA > 0.0f && along(cA);  // a contact that never moved has no direction
    if (pinch) Gesture_AddRecogniser(std::make_unique<PinchGesture>(time, a.touchId, b.touchId));
  });
}

void Gesture_DetectRotate(int64_t time) {
  const int64_t windowStart = time - GestureSettings.rotateTime;
  const float limit = GestureSettings.rotateAngle * kDegToRadF;
  ForEachPair(GestureRecogniser::kRotate, [&](const TouchPoint& pointA, const TouchPoint& pointB) {
    const TouchSample *a = pointA.LastSample(), *b = pointB.LastSample();
    bool first = true;
    float turned = 0.0f, previous = 0.0f;
    int64_t oldest = time;
    // Back through both histories together, as long as the turn keeps one direction.
    while (a != nullptr && b != nullptr) {
      // Set before the window test, so leaving through that break proves the histories reach back
      // past windowStart, which the final condition requires.
      oldest = std::min(a->time, b->time);
      if (a->time < windowStart && b->time < windowStart) break;
      if (!SamePoint(a, b)) {
        const float angle = Angle(a, b);
        if (first) {
          first = false;
        } else {
          // The walk goes back in time, so the sign is the reverse of the real turn; only the size
          // is used at the end.
          const float next = turned + Wrapped(angle - previous);
          // The test is on the running total: after 10 degrees a step of -3 leaves 7 and the walk
          // goes on, but a further -9 would cross zero, so it stops with 7.
          if (next * turned < 0.0f) break;
          turned = next;
        }
        previous = angle;
      }
      // Both times are read first because a may become null before the second test. The newer
      // sample steps back, or both on a tie: with a at 50, 40, 30 and b at 50, 30, the pairs are
      // 50/50, 40/30 and 30/30.
      const int64_t ta = a->time, tb = b->time;
      if (ta >= tb) a = pointA.PreviousSample(a);
      if (tb >= ta) b = pointB.PreviousSample(b);
    }
    if (oldest <= windowStart && std::fabs(turned) > limit)
      Gesture_AddRecogniser(std::make_unique<RotateGesture>(time, pointA.touchId, pointB.touchId));
  });
}

// The order matters: a pinch found first keeps its contacts from starting a rotation with a third
// one in the same step.
void Gesture_DetectTwoTouch(int64_t time) {
  Gesture_DetectPinch(time);
  Gesture_DetectRotate(time);
}
