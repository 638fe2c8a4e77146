/*
 * Turns touch positions into taps, double taps, drags and flicks and runs the matching object
 * events. Each step, Gesture_Update refreshes the touch points, lets every recogniser process the
 * new positions, dispatches the events they queued, drops finished recognisers and starts a
 * classifier for each pressed device that nobody follows. A classifier hands over to a tap or drag
 * recogniser, and a tap may hand over to a double tap or a drag. Recognisers never call scripts
 * themselves: they queue events with a data map and target ids. Positions come from the shared
 * g_TouchDevices and MouseState.
 */
#include "Files/IO/IO_Gesture.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Files/IO/IO_GestureRecognisers.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Window/Window.h"
#include "Platform/FrameClock.h"

GestureSettingsRecord GestureSettings;
std::vector<std::unique_ptr<TouchPoint>> g_TouchList;
std::vector<std::unique_ptr<GestureRecogniser>> g_Recognisers;

namespace {

constexpr int32_t kHighestKind = 12;
// Every kind has a global twin 64 above it, so kinds 0 to 12 have the global subtypes 64 to 76.
constexpr int32_t kGlobalOffset = 64;
constexpr float kDefaultDotsPerInch = 96.0f;

GestureServices s_Services;
std::vector<GestureEvent> s_Events;
int32_t s_ListenerCount = -1;  // counted at the first step of a game
int32_t s_NextTouchId = 0;
int32_t s_NextGestureId = 0;

int64_t Now() { return s_Services.now != nullptr ? s_Services.now() : Timing_GetTime(); }

// The service wins when one is set. Otherwise the base density is scaled by the window: a pixel
// scale of 1.5 gives 144 dots per inch, and an unknown scale counts as 1.
void DotsPerInch(float* x, float* y) {
  if (s_Services.dotsPerInch != nullptr) {
    s_Services.dotsPerInch(x, y);
    return;
  }
  float sx = 1.0f, sy = 1.0f;
  if (!host::window::PixelScale(&sx, &sy)) sx = sy = 1.0f;
  *x = kDefaultDotsPerInch * sx;
  *y = kDefaultDotsPerInch * sy;
}

uint32_t ListCount(int32_t subtype) { return ObjectEventLists.lists[EVENT_GESTURE][subtype].count; }

// Counts the objects listed for all gesture subtypes, instance and global. Zero lets
// Gesture_Update skip its work completely. The sum is taken in 64 bits and capped, so it can't
// wrap to a negative value, which would mean "not counted".
int32_t CountListeners() {
  int64_t sum = 0;
  for (int32_t kind = 0; kind <= kHighestKind; ++kind) sum += ListCount(kind) + ListCount(kind + kGlobalOffset);
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

void ClearEvents() { s_Events.clear(); }

// ---- the one-touch recognisers ----

class SingleTouchGesture : public GestureRecogniser {
 public:
  SingleTouchGesture(int32_t kind, int32_t device, int64_t time, int32_t x, int32_t y, int32_t startX, int32_t startY)
      : GestureRecogniser(kind, time), device_(device), x_(x), y_(y), startX_(startX), startY_(startY) {}

  bool InvolvesDevice(int32_t device) const override { return device == device_; }
  bool InvolvesTouch(int32_t) const override { return false; }
  int32_t TouchCount() const override { return 1; }

 protected:
  // The release step and later leave every position as it was.
  virtual void UpdatePosition(int64_t) {
    if (!Down()) return;
    previousX_ = x_;
    previousY_ = y_;
    x_ = g_TouchDevices[device_].x;
    y_ = g_TouchDevices[device_].y;
    stepX_ = Gesture_Difference(x_, previousX_);
    stepY_ = Gesture_Difference(y_, previousY_);
    // The view is fixed at the first position that lies in one, so a gesture that leaves its view
    // keeps being converted through it.
    if (view_ == -1) view_ = Gesture_ViewAt(x_, y_);
  }

  // Reports each position raw, in the room and in the GUI. The room values all use the gesture's
  // own view, so differences and start positions stay comparable.
  virtual int32_t MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py) {
    int32_t rx = 0, ry = 0, rpx = 0, rpy = 0, rsx = 0, rsy = 0;
    Gesture_ToRoom(view_, x, y, &rx, &ry);
    Gesture_ToRoom(view_, px, py, &rpx, &rpy);
    Gesture_ToRoom(view_, startX_, startY_, &rsx, &rsy);
    const GesturePoint g = Gesture_ToGui(static_cast<float>(x), static_cast<float>(y));
    const GesturePoint gp = Gesture_ToGui(static_cast<float>(px), static_cast<float>(py));
    const GesturePoint gs = Gesture_ToGui(static_cast<float>(startX_), static_cast<float>(startY_));
    const int32_t map = CreateDsMap(0);
    const std::pair<const char*, double> entries[] = {
        {"gesture", gestureId},
        {"touch", device_},
        {"posX", rx},
        {"posY", ry},
        {"rawposX", x},
        {"rawposY", y},
        {"guiposX", g.x},
        {"guiposY", g.y},
        {"diffX", static_cast<double>(rx) - rpx},
        {"diffY", static_cast<double>(ry) - rpy},
        {"rawdiffX", static_cast<double>(x) - px},
        {"rawdiffY", static_cast<double>(y) - py},
        {"guidiffX", g.x - gp.x},
        {"guidiffY", g.y - gp.y},
        {"rawstartposX", startX_},
        {"rawstartposY", startY_},
        {"guistartposX", gs.x},
        {"guistartposY", gs.y},
        {"viewstartposX", rsx},
        {"viewstartposY", rsy},
    };
    for (const auto& [key, value] : entries) DsMapAddNumber(map, key, value);
    return map;
  }

  bool Down() const { return Gesture_DeviceDown(device_); }
  // Movement within the last step, not since the press: a slow slide stays below the drag distance
  // and becomes a drag through the time limit instead.
  float StepMove() const { return PixelDistanceInInches(stepX_, stepY_); }

  // An event at (x, y) measured from (px, py), with an optional extra key;
  // `hits` runs the hit tests that update the targets before they are copied.
  template <typename Hits>
  void Queue(int32_t kind, int32_t x, int32_t y, int32_t px, int32_t py, const char* key, double value, Hits hits) {
    GestureEvent event;
    event.kind = kind;
    event.map = MakeEventMap(x, y, px, py);
    if (key != nullptr) DsMapAddNumber(event.map, key, value);
    hits();
    event.targets = targets;
    Gesture_QueueEvent(std::move(event));
  }
  void QueueTap(int32_t x, int32_t y, int32_t count) {
    Queue(Tap, x, y, previousX_, previousY_, "tapcount", count,
          [&] { Gesture_HitTest(Tap, &targets, false, static_cast<float>(x), static_cast<float>(y)); });
  }

  int32_t device_;
  int32_t view_ = -1;
  int32_t x_, y_;
  int32_t previousX_ = 0, previousY_ = 0;
  int32_t startX_, startY_;
  int32_t stepX_ = 0, stepY_ = 0;
};

// Sends DragStart on its first run, Dragging for each step with movement, and DragEnd on release,
// followed by Flick if the touch was fast enough. The instances hit at the start stay the targets
// for the whole drag.
class DragGesture final : public SingleTouchGesture {
 public:
  DragGesture(int32_t device, int64_t time, int32_t x, int32_t y)
      : SingleTouchGesture(kDrag, device, time, x, y, x, y) {}

  void Process(int64_t time) override {
    UpdatePosition(time);
    if (state == 0) {
      // The targets are collected for all four kinds at the start point, so an instance that has
      // only a Dragging or DragEnd event is included as well. Dispatch later skips kinds that an
      // instance has no event for.
      Queue(DragStart, startX_, startY_, startX_, startY_, nullptr, 0, [&] {
        const auto sx = static_cast<float>(startX_), sy = static_cast<float>(startY_);
        Gesture_HitTest(DragStart, &targets, false, sx, sy);
        for (int32_t kind : {Dragging, DragEnd, Flick}) Gesture_HitTest(kind, &targets, true, sx, sy);
      });
      state = 1;
      return;
    }
    if (Down()) {
      if (x_ != previousX_ || y_ != previousY_) Queue(Dragging, x_, y_, previousX_, previousY_, nullptr, 0, [] {});
      return;
    }
    // Times are in microseconds. lastUpdateTime still holds the previous step here, because
    // Gesture_Update sets it after Process. A zero difference leaves the speed at 0 instead of
    // dividing by it.
    const float dt = static_cast<float>(time - lastUpdateTime) / 1000000.0f;
    float vx = 0.0f, vy = 0.0f;
    if (dt != 0.0f) {
      // After the release the positions are frozen, so this is the last movement made while the
      // touch was down. For example 32 pixels over 16000 microseconds is 2000 pixels per second,
      // about 20.8 inches at 96 dots per inch.
      vx = (static_cast<float>(x_) - static_cast<float>(previousX_)) / dt;
      vy = (static_cast<float>(y_) - static_cast<float>(previousY_)) / dt;
    }
    const float speed = PixelDistanceInInches(Gesture_Truncate(vx), Gesture_Truncate(vy));
    const bool flick = speed > GestureSettings.flickSpeed;
    Queue(DragEnd, x_, y_, previousX_, previousY_, "isflick", flick ? 1.0 : 0.0, [] {});
    if (flick) {
      // A flick also reaches instances under the release point that listen for it, in addition to
      // those the drag began on.
      Queue(Flick, x_, y_, previousX_, previousY_, nullptr, 0,
            [&] { Gesture_HitTest(Flick, &targets, true, static_cast<float>(x_), static_cast<float>(y_)); });
    }
    state = kFinished;
  }
};

// Follows the second press of a pair. A quick release makes the double tap; holding too long or
// moving too far shows that the press was something else.
class DoubleTapGesture final : public SingleTouchGesture {
 public:
  DoubleTapGesture(int32_t device, int64_t time, int32_t x, int32_t y)
      : SingleTouchGesture(kDoubleTap, device, time, x, y, x, y) {}

  void Process(int64_t time) override {
    UpdatePosition(time);
    if (!Down()) {
      Queue(DoubleTap, x_, y_, previousX_, previousY_, nullptr, 0,
            [&] { Gesture_HitTest(DoubleTap, &targets, false, static_cast<float>(x_), static_cast<float>(y_)); });
      state = kFinished;
      return;
    }
    if (time - phaseTime <= GestureSettings.dragTime && StepMove() <= GestureSettings.dragDistance) return;
    state = kFinished;
    // With counted taps the series' tap recogniser makes the drag.
    if (GestureSettings.tapCount) return;
    // Without counted taps the first tap was held back, so it has to be sent now. The drag
    // recogniser runs later in the same walk, which puts the Tap event ahead of its DragStart.
    Gesture_AddRecogniser(std::make_unique<DragGesture>(device_, time, startX_, startY_));
    QueueTap(startX_, startY_, 1);
  }
};

class TapGesture final : public SingleTouchGesture {
 public:
  TapGesture(int32_t device, int64_t time, int32_t x, int32_t y, int32_t startX, int32_t startY)
      : SingleTouchGesture(kTap, device, time, x, y, startX, startY) {}

  void Process(int64_t time) override {
    UpdatePosition(time);
    if (GestureSettings.tapCount) Counted(time);
    else Single(time);
  }

 private:
  // State 0 reports the first tap at once, state 1 waits for the next press, and state 2 waits for
  // that press to end. phaseTime restarts at each change, so every gap and every press has its own
  // time limit.
  void Counted(int64_t time) {
    switch (state) {
      case 0:
        tapCount_ = 1;
        QueueTap(x_, y_, tapCount_);
        phaseTime = time;
        state = 1;
        return;
      case 1:
        if (time - phaseTime > GestureSettings.doubleTapTime) {
          state = kFinished;
        } else if (!Down()) {
        } else if (PixelDistanceInInches(Gesture_Difference(x_, startX_), Gesture_Difference(y_, startY_)) >=
                   GestureSettings.doubleTapDistance) {
          // A press too far away ends the series. Finished recognisers are removed before new ones
          // are started, so the same press gets a fresh classifier in this step.
          state = kFinished;
        } else {
          phaseTime = time;
          state = 2;
          // Only the second press can become a double tap; a third or fourth one just raises the
          // tap count.
          if (tapCount_ == 1) Gesture_AddRecogniser(std::make_unique<DoubleTapGesture>(device_, time, x_, y_));
        }
        return;
      default:
        if (!Down()) {
          ++tapCount_;
          QueueTap(x_, y_, tapCount_);
          phaseTime = time;
          state = 1;
        } else if (time - phaseTime > GestureSettings.dragTime || StepMove() > GestureSettings.dragDistance) {
          // The press was held or moved, so it counts as a drag and not as another tap. The
          // DoubleTapGesture doesn't make one in this mode, so only one drag arises.
          Gesture_AddRecogniser(std::make_unique<DragGesture>(device_, time, startX_, startY_));
          state = kFinished;
        }
        return;
    }
  }

  // Without counted taps a single tap waits out the double-tap time.
  void Single(int64_t time) {
    if (time - phaseTime > GestureSettings.doubleTapTime) {
      QueueTap(x_, y_, 1);
      state = kFinished;
    } else if (!Down()) {
    } else if (PixelDistanceInInches(Gesture_Difference(x_, startX_), Gesture_Difference(y_, startY_)) >=
               GestureSettings.doubleTapDistance) {
      QueueTap(x_, y_, 1);
      state = kFinished;
    } else {
      // No tap is queued here. The new recogniser sends either a DoubleTap, or the withheld tap
      // followed by a drag.
      Gesture_AddRecogniser(std::make_unique<DoubleTapGesture>(device_, time, x_, y_));
      state = kFinished;
    }
  }

  int32_t tapCount_ = 0;
};

// The first recogniser for a new press. It waits until the touch is released, which makes it a
// tap, or until it was held or moved beyond the limits, which makes it a drag. It sends no events
// of its own.
class TouchClassifier final : public SingleTouchGesture {
 public:
  TouchClassifier(int32_t device, int64_t time, int32_t x, int32_t y)
      : SingleTouchGesture(kClassifier, device, time, x, y, x, y) {}

  void Process(int64_t time) override {
    UpdatePosition(time);
    if (Down()) {
      if (time - phaseTime <= GestureSettings.dragTime && StepMove() <= GestureSettings.dragDistance) return;
      Gesture_AddRecogniser(std::make_unique<DragGesture>(device_, time, startX_, startY_));
    } else {
      Gesture_AddRecogniser(std::make_unique<TapGesture>(device_, time, x_, y_, startX_, startY_));
    }
    state = kFinished;
  }
};

// ---- the step ----

bool HasTouchOn(int32_t device) {
  return std::any_of(g_TouchList.begin(), g_TouchList.end(),
                     [&](const std::unique_ptr<TouchPoint>& p) { return p->device == device; });
}

// Removal comes before the update, so a touch marked as ended stays visible to other code for one
// step. New touches are added last and get an increasing id, which separates two presses of the
// same device.
void UpdateTouches(int64_t time) {
  std::vector<std::unique_ptr<TouchPoint>>& list = g_TouchList;
  // One step after its release a touch point leaves the list.
  list.erase(std::remove_if(list.begin(), list.end(), [](const std::unique_ptr<TouchPoint>& p) { return p->ended; }),
             list.end());
  for (const std::unique_ptr<TouchPoint>& p : list) {
    if (Gesture_DeviceDown(p->device)) {
      p->AddSample(time, g_TouchDevices[p->device].x, g_TouchDevices[p->device].y);
    } else {
      p->ended = true;
      p->endTime = time;
    }
  }
  for (int32_t d = 0; d < kTouchDeviceCount; ++d) {
    if (!Gesture_DeviceDown(d) || HasTouchOn(d)) continue;
    auto p = std::make_unique<TouchPoint>();
    p->device = d;
    p->touchId = s_NextTouchId++;
    p->AddSample(time, g_TouchDevices[d].x, g_TouchDevices[d].y);
    p->start = *p->LastSample();
    list.push_back(std::move(p));
  }
}

void StartRecognisers(int64_t time) {
  for (int32_t d = 0; d < kTouchDeviceCount; ++d) {
    if (!Gesture_DeviceDown(d)) continue;
    // A device that is followed gets no second classifier, or one press would produce two sets of
    // events.
    const bool followed =
        std::any_of(g_Recognisers.begin(), g_Recognisers.end(),
                    [&](const std::unique_ptr<GestureRecogniser>& r) { return r->InvolvesDevice(d); });
    if (!followed)
      Gesture_AddRecogniser(std::make_unique<TouchClassifier>(d, time, g_TouchDevices[d].x, g_TouchDevices[d].y));
  }
}

}  // namespace

// ---- shared pieces ----

GestureRecogniser::GestureRecogniser(int32_t kind_, int64_t time)
    : gestureId(s_NextGestureId++), kind(kind_), phaseTime(time), lastUpdateTime(time) {}

// The event owns its map. Moving leaves -1 behind, so only one of the two objects destroys it;
// copying the number would free it twice.
GestureEvent::GestureEvent(GestureEvent&& other) noexcept
    : kind(other.kind),
      map(std::exchange(other.map, -1)),
      mapSerial(std::exchange(other.mapSerial, 0)),
      targets(std::move(other.targets)) {}

GestureEvent& GestureEvent::operator=(GestureEvent&& other) noexcept {
  if (this != &other) {
    // The map held so far is released before the new one is taken over, and the self-check above
    // keeps an event from destroying its own map.
    DsMap_DestroyHeld({map, mapSerial}, true);
    kind = other.kind;
    map = std::exchange(other.map, -1);
    mapSerial = std::exchange(other.mapSerial, 0);
    targets = std::move(other.targets);
  }
  return *this;
}

// A script may have destroyed the map already: then nothing is left to free.
GestureEvent::~GestureEvent() { DsMap_DestroyHeld({map, mapSerial}, true); }

// A ring in which head is the next free slot and tail the oldest sample. When head catches up,
// tail moves on and the oldest sample is lost. One slot always stays free, so that head equal to
// tail can mean empty.
void TouchPoint::AddSample(int64_t time, int32_t x, int32_t y) {
  history[head] = {time, x, y, PixelsToInchesX(static_cast<float>(x)), PixelsToInchesY(static_cast<float>(y))};
  head = (head + 1) % kHistory;
  if (head == tail) tail = (tail + 1) % kHistory;
}

const TouchSample* TouchPoint::LastSample() const {
  if (head == tail) return nullptr;
  return &history[(head + kHistory - 1) % kHistory];
}

// Walks back one sample, or gives null at the oldest one. With tail 2 and head 5 the slots 2, 3
// and 4 are in use: slot 4 leads to 3, slot 2 gives null, and slot 5 is refused because its age of
// 3 isn't below the 3 in use.
const TouchSample* TouchPoint::PreviousSample(const TouchSample* sample) const {
  if (head == tail || sample < history || sample >= history + kHistory) return nullptr;
  const auto index = static_cast<int32_t>(sample - history);
  // Only the slots from the tail up to the one before the head hold samples.
  const int32_t age = (index - tail + kHistory) % kHistory;
  const int32_t used = (head - tail + kHistory) % kHistory;
  if (age >= used || index == tail) return nullptr;
  return &history[(index + kHistory - 1) % kHistory];
}

void Gesture_SetServices(const GestureServices& services) { s_Services = services; }

float PixelsToInchesX(float v) {
  float x = 0.0f, y = 0.0f;
  DotsPerInch(&x, &y);
  return v / x;
}

float PixelsToInchesY(float v) {
  float x = 0.0f, y = 0.0f;
  DotsPerInch(&x, &y);
  return v / y;
}

// Each axis is scaled by its own density before the length is taken. At 96 dots per inch, 96 by 72
// pixels is 1 by 0.75 inches, a distance of 1.25.
float PixelDistanceInInches(int32_t dx, int32_t dy) {
  float x = 0.0f, y = 0.0f;
  DotsPerInch(&x, &y);
  const float ix = static_cast<float>(dx) / x, iy = static_cast<float>(dy) / y;
  return std::sqrt(ix * ix + iy * iy);
}

int32_t Gesture_EventSubtype(int32_t kind, bool global) {
  if (kind > kHighestKind) return -1;
  return global ? kind + kGlobalOffset : kind;
}

int32_t Gesture_Truncate(float v) {
  // Converting NaN or a value outside the integer range is undefined in C++, so both are dealt
  // with before the cast.
  if (std::isnan(v)) return 0;
  // 2147483520 is the largest float below 2^31.
  return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

bool Gesture_DeviceDown(int32_t device) {
  // The first button of the device's group stands for the touch. The range check comes first, so a
  // bad index is never used on the array.
  return device >= 0 && device < kTouchDeviceCount && MouseState.down[device * IO_MOUSE_BUTTON_COUNT] != 0;
}

// View -1 means no particular view. Where the needed service isn't set, the window position is
// passed through unchanged.
void Gesture_ToRoom(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  *roomX = x;
  *roomY = y;
  if (view == -1) {
    if (s_Services.toRoom != nullptr) s_Services.toRoom(x, y, roomX, roomY);
  } else if (s_Services.throughView != nullptr) {
    s_Services.throughView(view, x, y, roomX, roomY);
  }
}

GesturePoint Gesture_ToGui(float x, float y) {
  const float(&m)[4][4] = g_WindowToGUIMatrix;
  // Row vector times matrix: the last row holds the offset, and no division by w is made.
  return {x * m[0][0] + y * m[1][0] + m[3][0], x * m[0][1] + y * m[1][1] + m[3][1]};
}

int32_t Gesture_ViewAt(int32_t x, int32_t y) { return s_Services.viewAt != nullptr ? s_Services.viewAt(x, y) : -1; }

void Gesture_AddRecogniser(std::unique_ptr<GestureRecogniser> recogniser) {
  g_Recognisers.push_back(std::move(recogniser));
}

const TouchPoint* Gesture_FindTouch(int32_t touchId) {
  for (const std::unique_ptr<TouchPoint>& p : g_TouchList)
    if (p->touchId == touchId) return p.get();
  return nullptr;
}

// Appends the ids of all instances under the point that are listed for the subtype. With keep the
// earlier targets stay and are not added twice; without it the list starts empty, even when nobody
// listens.
void Gesture_HitTest(int32_t subtype, std::vector<int32_t>* targets, bool keep, float x, float y) {
  if (!keep) targets->clear();
  const size_t before = targets->size();
  const int32_t wx = Gesture_Truncate(x), wy = Gesture_Truncate(y);
  int32_t rx = wx, ry = wy;
  Gesture_ToRoom(-1, wx, wy, &rx, &ry);
  const int64_t stamp = EventPass_Begin();
  if (subtype < 0 || subtype >= kEventListNumbers || ListCount(subtype) < 1) return;
  const ObjectEventList& list = ObjectEventLists.lists[EVENT_GESTURE][subtype];
  const GesturePoint gui = Gesture_ToGui(x, y);
  for (uint32_t k = 0; k < list.count; ++k) {
    const CObjectType* object = Object_FindByIndex(list.indices[k]);
    if (object == nullptr) continue;
    for (const CObjectInstanceNode* node = object->m_instances; node != nullptr; node = node->next) {
      CInstance* instance = node->instance;
      // The pass stamp deals with repeats inside this test, so the search further down only has to
      // look at targets from before it.
      if (!EventPass_Takes(instance, stamp)) continue;
      float px = static_cast<float>(rx), py = static_cast<float>(ry);
      // Instances flagged this way are tested at the GUI position, the others in the room or
      // relative to a view, so the same touch can be at different coordinates for each.
      if ((instance->i_flags & INSTANCE_ON_LAYER_KIND4) != 0) {
        px = gui.x;
        py = gui.y;
      } else if ((instance->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0 && s_Services.viewRelative != nullptr) {
        s_Services.viewRelative(wx, wy, static_cast<float>(rx), static_cast<float>(ry), &px, &py);
      }
      if (!instance->CollisionPoint(px, py, true)) continue;
      if (keep && std::find(targets->begin(), targets->begin() + static_cast<std::ptrdiff_t>(before), instance->i_id) !=
                      targets->begin() + static_cast<std::ptrdiff_t>(before))
        continue;
      targets->push_back(instance->i_id);
    }
  }
}

void Gesture_QueueEvent(GestureEvent event) {
  // The serial identifies this very map, so the destructor doesn't free another map that later got
  // the same number.
  event.mapSerial = DsMap_Hold(event.map).serial;
  s_Events.push_back(std::move(event));
}

void Gesture_DispatchEvents() {
  // Event code never queues: the list stays as it is during the walk.
  for (const GestureEvent& event : s_Events) {
    const int32_t sub = event.kind;
    // One stamp serves both the targets and the global pass after them, so the two share one
    // record of which instances had their turn.
    const int64_t stamp = EventPass_Begin();
    EventDataMap = event.map;
    for (int32_t id : event.targets) {
      if (id < 0) continue;
      // Targets are ids and not pointers, because event code that ran earlier may have destroyed
      // an instance. Such an id finds nothing and is skipped.
      CInstance* instance = Instance_FindById(id);
      if (instance == nullptr || !EventPass_Takes(instance, stamp)) continue;
      const CObjectType* object = Object_FindByIndex(instance->i_objindex);
      if (object != nullptr && object->HasEvent(EVENT_GESTURE, sub))
        RunInstanceEvent(instance, instance, EVENT_GESTURE, sub);
    }
    const int32_t global = Gesture_EventSubtype(sub, true);
    if (global >= 0 && ListCount(global) >= 1) Object_RunEventPass(EVENT_GESTURE, global, stamp);
    // Scripts see the map number only while their event runs. The map itself lives until the next
    // step clears the queue.
    EventDataMap = -1;
  }
}

void Gesture_Update() {
  if (s_ListenerCount < 0) s_ListenerCount = CountListeners();
  if (s_ListenerCount <= 0) return;
  // Frees the previous step's maps before new ones are made.
  ClearEvents();
  const int64_t time = Now();
  UpdateTouches(time);
  // Recognisers appended by another's Process run in this same walk.
  for (size_t i = 0; i < g_Recognisers.size(); ++i) {
    // The pointer stays valid when Process appends to the vector: growing moves the unique_ptrs
    // but not the recognisers. An iterator would not survive that, hence the index.
    GestureRecogniser* r = g_Recognisers[i].get();
    r->Process(time);
    r->lastUpdateTime = time;
  }
  Gesture_DispatchEvents();
  // Has to come before StartRecognisers, where a finished recogniser would still count as
  // following its device. A classifier made there runs for the first time in the next step.
  g_Recognisers.erase(std::remove_if(g_Recognisers.begin(), g_Recognisers.end(),
                                     [](const std::unique_ptr<GestureRecogniser>& r) {
                                       return r->state == GestureRecogniser::kFinished;
                                     }),
                      g_Recognisers.end());
  StartRecognisers(time);
  Gesture_DetectTwoTouch(time);
}

void Gesture_Shutdown() {
  g_Recognisers.clear();
  ClearEvents();
  // Forces a new count at the next update, as the event lists may differ by then. Touch points and
  // settings are kept; Gesture_Reset clears those as well.
  s_ListenerCount = -1;
}

void Gesture_Reset() {
  Gesture_Shutdown();
  g_TouchList.clear();
  s_NextTouchId = 0;
  s_NextGestureId = 0;
  GestureSettings = GestureSettingsRecord{};
}
