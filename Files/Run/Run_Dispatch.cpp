/*
 * Decides which instances get the step, alarm, Other and asynchronous events, and runs them. Most
 * passes hand Object_RunEventPass a test function that picks the instances; the asynchronous event
 * walks the object lists itself. A stamp taken at the start of a pass keeps out instances made
 * later, and passes sharing a stamp share that cutoff. The view tests read s_Views, which
 * HandleOther must fill before it starts the view passes.
 */
#include "Files/Run/Run_Dispatch.h"

#include <cmath>

#include "Files/Base/AsyncRequest.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_Events.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr int32_t kAlarmCount = 12;

// The test itself does the counting, so it must run once per instance, alarm and step. A counter
// of 2 becomes 1 and waits, then becomes 0 and fires. If the event does not set it again, the next
// step takes 0 to -1 without firing, and negative counters stay idle.
bool AlarmDue(CInstance* instance, int32_t number, void*) {
  int32_t& counter = instance->i_timer[number];
  if (counter < 0) return false;
  --counter;
  return counter == 0;
}

// A shape: the sprite, else the mask, names a sprite. Its box is brought up
// to date first.
bool ShapeBox(CInstance* instance) {
  // False tells the caller to test the instance's position instead. The box is recomputed only
  // when marked dirty, so i_bbox may be read only after this call.
  const bool shaped = Sprite_Get(instance->i_spriteindex) != nullptr || Sprite_Get(instance->i_maskindex) != nullptr;
  if (shaped && (instance->i_flags & INSTANCE_BBOX_DIRTY) != 0) instance->Compute_BoundingBox(true);
  return shaped;
}

bool PointOutsideRoom(const CInstance* i, const CRoom* room) {
  return i->i_x < 0.0f || i->i_x > static_cast<float>(room->width) || i->i_y < 0.0f ||
         i->i_y > static_cast<float>(room->height);
}

bool OutsideRoom(CInstance* instance, int32_t, void*) {
  const CRoom* room = Room_GetCurrent();
  if (room == nullptr) return false;
  bool outside;
  if (ShapeBox(instance)) {
    const float* b = instance->i_bbox;
    // Touching still counts as inside: in a room 640 wide, a box whose left side is at 640 is not
    // outside, but one at 641 is.
    outside =
        b[2] < 0.0f || b[0] > static_cast<float>(room->width) || b[3] < 0.0f || b[1] > static_cast<float>(room->height);
  } else {
    outside = PointOutsideRoom(instance, room);
  }
  if (!outside) {
    // Coming back in clears the mark, which arms the event for the next time the instance leaves.
    instance->i_flags &= ~INSTANCE_OUTSIDE_ROOM;
    return false;
  }
  // Already reported: the event fires once per departure, not on every step spent outside.
  if ((instance->i_flags & INSTANCE_OUTSIDE_ROOM) != 0) return false;
  // Marked before the event, which may bring it back in.
  instance->i_flags |= INSTANCE_OUTSIDE_ROOM;
  return true;
}

bool OnOrdinaryLayer(const CInstance* instance) { return (instance->i_flags & INSTANCE_ON_NON_ROOM_LAYER) == 0; }

// Keeps no mark, so it holds on every step while the box sticks out of the room, including when
// the box lies wholly beyond a side.
bool IntersectsBoundary(CInstance* instance, int32_t, void*) {
  const CRoom* room = Room_GetCurrent();
  if (room == nullptr || !OnOrdinaryLayer(instance)) return false;
  if (!ShapeBox(instance)) return PointOutsideRoom(instance, room);
  const float* b = instance->i_bbox;
  return b[0] < 0.0f || b[2] > static_cast<float>(room->width) || b[1] < 0.0f ||
         b[3] > static_cast<float>(room->height);
}

// One view's area in room coordinates: exact corners with the edge vectors from each corner to the
// next, plus upright whole-number bounds around them. Without a camera an active view keeps zero
// bounds and rotated stays false, so the edge tests are skipped.
struct ViewRect {
  bool active = false;
  float corner[4][2] = {};
  float edge[4][2] = {};
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool rotated = false;
};
ViewRect s_Views[kRoomViewCount];

void BuildViewRect(const RoomView* view, ViewRect* out) {
  *out = ViewRect{};
  out->active = true;
  CCamera* camera = Camera_Find(view->cameraId);
  if (camera == nullptr) return;
  // A following camera catches up with this step's motion before it is
  // tested; any other camera only needs its matrices current.
  if (camera->target >= 0) camera = camera->FollowTarget();
  else camera->RebuildIfDirty();
  if (camera == nullptr) return;
  const float* m = camera->inverseViewProjectionMatrix;
  // The inverse matrix maps the view's centre to c and its half axes to u and v, so the corners
  // are c plus or minus each. With c = (320, 240), u = (320, 0) and v = (0, -240) they are (0, 0),
  // (640, 0), (640, 480) and (0, 480). The order runs around the rectangle, as the edge vectors
  // need.
  const float ux = m[0], uy = m[1], vx = m[4], vy = m[5], cx = m[12], cy = m[13];
  const float c[4][2] = {{cx - ux + vx, cy - uy + vy},
                         {cx + ux + vx, cy + uy + vy},
                         {cx + ux - vx, cy + uy - vy},
                         {cx - ux - vx, cy - uy - vy}};
  float minX = c[0][0], maxX = c[0][0], minY = c[0][1], maxY = c[0][1];
  for (int32_t k = 0; k < 4; ++k) {
    out->corner[k][0] = c[k][0];
    out->corner[k][1] = c[k][1];
    out->edge[k][0] = c[(k + 1) % 4][0] - c[k][0];
    out->edge[k][1] = c[(k + 1) % 4][1] - c[k][1];
    minX = std::fmin(minX, c[k][0]);
    maxX = std::fmax(maxX, c[k][0]);
    minY = std::fmin(minY, c[k][1]);
    maxY = std::fmax(maxY, c[k][1]);
  }
  // The casts cut toward zero: 639.9 becomes 639 and -3.5 becomes -3. The edge tests keep using
  // the exact corners.
  out->left = static_cast<int32_t>(minX);
  out->top = static_cast<int32_t>(minY);
  out->right = static_cast<int32_t>(maxX);
  out->bottom = static_cast<int32_t>(maxY);
  // Set for any view with a camera, turned or upright, so the edge tests run for both.
  out->rotated = true;
}

// Which side of edge k a point lies on: positive outside for either winding
// is settled by the sign of the rectangle's own orientation.
float EdgeSide(const ViewRect& v, int32_t k, float x, float y) {
  // For corners (0, 0), (640, 0), (640, 480), (0, 480) and edge 0, the point (10, -5) gives a
  // cross of -3200 and an orientation of 307200, so the result is 3200: outside. (10, 5) gives
  // -3200, and a point on the line gives 0. The size grows with the edge's length, so only the
  // sign is of use.
  const float cross = v.edge[k][0] * (y - v.corner[k][1]) - v.edge[k][1] * (x - v.corner[k][0]);
  const float orientation = v.edge[0][0] * v.edge[1][1] - v.edge[0][1] * v.edge[1][0];
  return orientation >= 0.0f ? -cross : cross;
}

bool BoxOutsideBounds(const float* b, const ViewRect& v) {
  return b[2] < static_cast<float>(v.left) || b[0] > static_cast<float>(v.right) || b[3] < static_cast<float>(v.top) ||
         b[1] > static_cast<float>(v.bottom);
}

// The box wholly on the outer side of one edge's line (the line counting as outside).
bool BoxOutsideAnEdge(const float* b, const ViewRect& v) {
  const float xs[4] = {b[0], b[2], b[2], b[0]};
  const float ys[4] = {b[1], b[1], b[3], b[3]};
  // All four corners must be beyond the same edge. A box surrounding the whole view has corners
  // beyond every edge, but never all four beyond one, so it is rightly kept.
  for (int32_t k = 0; k < 4; ++k) {
    bool all = true;
    for (int32_t p = 0; p < 4 && all; ++p) all = EdgeSide(v, k, xs[p], ys[p]) >= 0.0f;
    if (all) return true;
  }
  return false;
}

// The box wholly inside the rectangle, the border included.
bool BoxInsideRect(const float* b, const ViewRect& v) {
  const float xs[4] = {b[0], b[2], b[2], b[0]};
  const float ys[4] = {b[1], b[1], b[3], b[3]};
  // The rectangle is convex, so testing the corners settles it for the whole box.
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t p = 0; p < 4; ++p)
      if (EdgeSide(v, k, xs[p], ys[p]) > 0.0f) return false;
  return true;
}

bool PointOutsideRect(float x, float y, const ViewRect& v) {
  for (int32_t k = 0; k < 4; ++k)
    if (EdgeSide(v, k, x, y) > 0.0f) return true;
  return false;
}

bool OutsideView(CInstance* instance, int32_t number, void*) {
  // The event number selects the view; both view passes number their events upward from view 0.
  const ViewRect& v = s_Views[number - EVENT_OTHER_OUTSIDE_VIEW_0];
  if (!v.active || !OnOrdinaryLayer(instance)) return false;
  if (ShapeBox(instance)) {
    // The upright bounds settle most distant boxes cheaply. They can still overlap a box that lies
    // past a slanted edge, which the second test finds.
    if (BoxOutsideBounds(instance->i_bbox, v)) return true;
    return v.rotated && BoxOutsideAnEdge(instance->i_bbox, v);
  }
  const float x = instance->i_x, y = instance->i_y;
  if (x < static_cast<float>(v.left) || x > static_cast<float>(v.right) || y < static_cast<float>(v.top) ||
      y > static_cast<float>(v.bottom))
    return true;
  return v.rotated && PointOutsideRect(x, y, v);
}

bool OnViewBoundary(CInstance* instance, int32_t number, void*) {
  const ViewRect& v = s_Views[number - EVENT_OTHER_BOUNDARY_VIEW_0];
  // An instance without a shape has no box to straddle the border, so it never gets this event.
  if (!v.active || !OnOrdinaryLayer(instance) || !ShapeBox(instance)) return false;
  const float* b = instance->i_bbox;
  if (BoxOutsideBounds(b, v)) return false;
  if (!v.rotated)
    return b[2] >= static_cast<float>(v.right) || b[0] <= static_cast<float>(v.left) ||
           b[3] >= static_cast<float>(v.bottom) || b[1] <= static_cast<float>(v.top);
  // Neither wholly inside nor wholly beyond one edge means that the border passes through the box.
  return !BoxInsideRect(b, v) && !BoxOutsideAnEdge(b, v);
}

}  // namespace

void HandleStep(int32_t phase) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_HANDLE_STEP);
  Object_RunEventPass(EVENT_STEP, phase, EventPass_Begin());
}

void HandleAlarm() {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_HANDLE_ALARM);
  // One stamp serves all twelve alarms, so an instance made by alarm 0's event is not counted down
  // for alarms 1 to 11 in the same step.
  const int64_t stamp = EventPass_Begin();
  for (int32_t alarm = 0; alarm < kAlarmCount; ++alarm) Object_RunEventPass(EVENT_ALARM, alarm, stamp, &AlarmDue);
}

void HandleOther() {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_HANDLE_OTHER);
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  Object_RunEventPass(EVENT_OTHER, EVENT_OTHER_OUTSIDE_ROOM, EventPass_Begin(), &OutsideRoom);
  Object_RunEventPass(EVENT_OTHER, EVENT_OTHER_INTERSECT_BOUNDARY, EventPass_Begin(), &IntersectsBoundary);
  // Events of the two passes above may have ended the room.
  room = Room_GetCurrent();
  if (room == nullptr) return;
  bool any = false;
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    // Cleared before the visibility check, so a view that is now hidden does not keep last step's
    // rectangle active.
    s_Views[v] = ViewRect{};
    const RoomView* view = room->views[v];
    if (room->viewsEnabled == 0 || view == nullptr || view->visible == 0) continue;
    BuildViewRect(view, &s_Views[v]);
    any = true;
  }
  if (!any) return;
  // The rectangles are built by now, so a camera moved by one of these events does not change what
  // the remaining view tests see until the next step.
  int64_t stamp = EventPass_Begin();
  for (int32_t v = 0; v < kRoomViewCount; ++v)
    if (s_Views[v].active) Object_RunEventPass(EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0 + v, stamp, &OutsideView);
  stamp = EventPass_Begin();
  for (int32_t v = 0; v < kRoomViewCount; ++v)
    if (s_Views[v].active) Object_RunEventPass(EVENT_OTHER, EVENT_OTHER_BOUNDARY_VIEW_0 + v, stamp, &OnViewBoundary);
}

void DispatchAsyncEvent(int32_t kind) {
  // Checked first because kind indexes the event lists below.
  if (!IsAsyncEventSubtype(kind)) return;
  // The room's sequence instances first; only the System event finds a method.
  SequenceInstance_PerformEventAll(EVENT_OTHER, kind);
  const int64_t stamp = EventPass_Begin();
  const ObjectEventList& list = ObjectEventLists.lists[EVENT_OTHER][kind];
  for (uint32_t k = 0; k < list.count; ++k) {
    CObjectType* object = Object_FindByIndex(list.indices[k]);
    if (object == nullptr) continue;
    for (CObjectInstanceNode* node = object->m_instances; node != nullptr;) {
      // Read before the event runs, since the event may change the instance list.
      CObjectInstanceNode* next = node->next;
      CInstance* instance = node->instance;
      if (EventPass_Takes(instance, stamp)) PerformEvent(instance, instance, instance->i_objindex, EVENT_OTHER, kind);
      node = next;
    }
  }
}

void Dispatch_Install() { SetAsyncEventDispatcher(&DispatchAsyncEvent); }
