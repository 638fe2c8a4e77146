#pragma once
// The gesture recogniser's shared machinery: touch points with their sample
// history, the recogniser base, the lists, the hit test and the event queue.
// The one-touch recognisers live in IO_Gesture.cpp, pinch and rotate in
// IO_GestureTwoTouch.cpp.
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/IO/IO_Gesture.h"

struct TouchSample {
  int64_t time;
  int32_t x, y;  // window pixels
  float inchX, inchY;  // at the dots per inch of the moment it was taken
};

// One contact, from the step its device is first seen down until the step
// after it is seen up.
struct TouchPoint {
  static constexpr int32_t kHistory = 64;  // holds at most 63 samples

  int32_t device = 0;
  int32_t touchId = 0;
  TouchSample start{};
  TouchSample history[kHistory]{};
  int32_t head = 0;  // where the next sample goes
  int32_t tail = 0;  // the oldest; head == tail: empty
  bool ended = false;
  int64_t endTime = -1;

  void AddSample(int64_t time, int32_t x, int32_t y);
  const TouchSample* LastSample() const;
  // The sample before `sample`; null for the oldest, an empty ring or a
  // sample not in the ring.
  const TouchSample* PreviousSample(const TouchSample* sample) const;
};

// Event kinds: the instance subtype equals the kind, the global one adds 64.
enum GestureEventKind : int32_t {
  Tap = 0,
  DoubleTap = 1,
  DragStart = 2,
  Dragging = 3,
  DragEnd = 4,
  Flick = 5,
  PinchStart = 6,
  PinchIn = 7,
  PinchOut = 8,
  PinchEnd = 9,
  RotateStart = 10,
  Rotating = 11,
  RotateEnd = 12,
};

class GestureRecogniser {
 public:
  enum Kind : int32_t { kClassifier = 0, kTap = 1, kDoubleTap = 2, kDrag = 3, kPinch = 4, kRotate = 5 };
  static constexpr int32_t kFinished = -1;

  GestureRecogniser(int32_t kind, int64_t time);
  virtual ~GestureRecogniser() = default;
  GestureRecogniser(const GestureRecogniser&) = delete;
  GestureRecogniser& operator=(const GestureRecogniser&) = delete;

  virtual void Process(int64_t time) = 0;
  virtual bool InvolvesDevice(int32_t device) const = 0;
  virtual bool InvolvesTouch(int32_t touchId) const = 0;
  virtual int32_t TouchCount() const = 0;

  int32_t gestureId;  // the "gesture" key of all its events
  int32_t kind;
  std::vector<int32_t> targets;  // instance ids the hit tests found
  int32_t state = 0;
  int64_t phaseTime;
  int64_t lastUpdateTime;
};

// One queued event; its map is destroyed with it (only that map: a script
// may have destroyed it and made another at its index).
struct GestureEvent {
  int32_t kind = 0;
  int32_t map = -1;
  uint64_t mapSerial = 0;  // taken when the event is queued
  std::vector<int32_t> targets;

  GestureEvent() = default;
  GestureEvent(GestureEvent&& other) noexcept;
  GestureEvent& operator=(GestureEvent&& other) noexcept;
  ~GestureEvent();
};

// Module state that the recognisers of both files read.
extern std::vector<std::unique_ptr<TouchPoint>> g_TouchList;
extern std::vector<std::unique_ptr<GestureRecogniser>> g_Recognisers;

// Appends a recogniser; one appended during the step's walk runs in that step.
void Gesture_AddRecogniser(std::unique_ptr<GestureRecogniser> recogniser);
// The first touch point with that id, or null.
const TouchPoint* Gesture_FindTouch(int32_t touchId);

// The instances under a window point with the instance event (13, subtype);
// keep false starts the list afresh, keep true adds ids not yet in it.
void Gesture_HitTest(int32_t subtype, std::vector<int32_t>* targets, bool keep, float x, float y);
// The list takes the event.
void Gesture_QueueEvent(GestureEvent event);
// Dispatches every queued event: its instance event to its targets, then its
// global event to every listener, with event_data set to its map.
void Gesture_DispatchEvents();

// The standard conversions of an event map's positions.
struct GesturePoint {
  float x, y;
};
void Gesture_ToRoom(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
GesturePoint Gesture_ToGui(float x, float y);
int32_t Gesture_ViewAt(int32_t x, int32_t y);
bool Gesture_DeviceDown(int32_t device);
// Positions may come from a recording of any values: differences and
// points keep to the nearest integer in range instead of overflowing.
inline int32_t Gesture_Difference(int32_t a, int32_t b) {
  const int64_t d = int64_t{a} - b;
  return static_cast<int32_t>(d < INT32_MIN ? INT32_MIN : (d > INT32_MAX ? INT32_MAX : d));
}
int32_t Gesture_Truncate(float v);

// Looks for new pinches, then new rotations, among the live touch points.
void Gesture_DetectPinch(int64_t time);
void Gesture_DetectRotate(int64_t time);
void Gesture_DetectTwoTouch(int64_t time);
