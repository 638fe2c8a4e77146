// The step's event passes over a room's instances: which instances a pass
// reaches, the alarms' count-down, the position-dependent Other events and
// the asynchronous kinds that run.
#include "Files/Run/Run_Dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room_Command.h"
#include "support/RoomWorld.h"

namespace {

constexpr int32_t kAlarm = 2, kStep = 3, kOther = 7;

class Dispatch : public test::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    // Object 0 makes another of itself in its step event.
    test::ObjectDef spawner = Object("obj_spawner", {{kStep, 0}},
                                     {Code("spawner_step", [](RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
                                       if (self->i_id == 100001) Command_InstanceCreate(0, 0, 0);
                                     })});
    test::ObjectDef alarmed = Object("obj_alarmed", {{kAlarm, 0}, {kAlarm, 1}}, {Code("alarm0"), Code("alarm1")});
    test::ObjectDef placed =
        Object("obj_placed", {{kOther, 0}, {kOther, 1}, {kOther, 40}, {kOther, 50}, {kOther, 62}, {kOther, 65}},
               {Code("outside_room"), Code("boundary"), Code("outside_view0"), Code("boundary_view0"), Code("async62"),
                Code("async65")});
    test::RoomDef room;
    room.width = 100;
    room.height = 100;
    test::RoomInstanceDef s{0, 0, 0, 100001};
    test::RoomInstanceDef a{0, 0, 1, 100002};
    test::RoomInstanceDef p{50, 50, 2, 100003};
    room.instances = {s, a, p};
    ASSERT_TRUE(LoadWorld({spawner, alarmed, placed}, {room}));
    Enter(0);
    Object_BuildEventLists();
    PendingRoomChange = kRoomChangeNone;
  }
  void TearDown() override {
    Camera_DestroyAll();
    Object_FreeEventLists();
    RoomWorld::TearDown();
  }
  int32_t Count(const std::string& name) const {
    int32_t n = 0;
    for (const std::string& s : Ran()) n += s == name ? 1 : 0;
    return n;
  }
  CInstance* Placed() const { return Instance_FindById(100003); }
};

TEST_F(Dispatch, AnInstanceMadeInAStepEventWaitsForTheNextStep) {
  HandleStep(0);
  EXPECT_EQ(Count("spawner_step"), 1);
  builtins_.clear();
  HandleStep(0);
  // The old one and the one it made last step; the newest waits again.
  EXPECT_EQ(Count("spawner_step"), 2);
  HandleStep(1);  // no begin-step handlers
  EXPECT_EQ(Count("spawner_step"), 2);
}

TEST_F(Dispatch, AlarmsCountDownAndFireAtZero) {
  CInstance* a = Instance_FindById(100002);
  a->i_timer[0] = 1;
  a->i_timer[1] = 0;
  a->i_timer[3] = 5;  // its object has no handler for alarm 3
  HandleAlarm();
  EXPECT_EQ(Ran(), (std::vector<std::string>{"alarm0"}));
  EXPECT_EQ(a->i_timer[0], 0);
  EXPECT_EQ(a->i_timer[1], -1);  // set to 0 by a script: off without an event
  EXPECT_EQ(a->i_timer[3], 5);
  builtins_.clear();
  HandleAlarm();
  EXPECT_EQ(Ran(), (std::vector<std::string>{}));
  EXPECT_EQ(a->i_timer[0], -1);
  EXPECT_EQ(a->i_timer[2], -1);
}

TEST_F(Dispatch, OutsideRoomFiresOncePerExit) {
  CInstance* p = Placed();
  const struct {
    float x;
    int32_t expected;
  } steps[] = {{50, 0}, {-1, 1}, {-5, 1}, {150, 1}, {50, 1}, {101, 2}};
  for (const auto& s : steps) {
    p->i_x = s.x;
    HandleOther();
    EXPECT_EQ(Count("outside_room"), s.expected) << "x " << s.x;
  }
}

TEST_F(Dispatch, IntersectBoundaryFiresOnlyPastTheEdge) {
  CInstance* p = Placed();
  for (const auto& [x, fires] : std::vector<std::pair<float, bool>>{{0.0f, false}, {-0.5f, true}, {100.0f, false}}) {
    builtins_.clear();
    p->i_x = x;
    HandleOther();
    EXPECT_EQ(Count("boundary"), fires ? 1 : 0) << "x " << x;
  }
  // An instance on a UI layer is left out.
  builtins_.clear();
  p->i_x = -3;
  p->i_flags |= INSTANCE_ON_NON_ROOM_LAYER;
  HandleOther();
  EXPECT_EQ(Count("boundary"), 0);
}

TEST_F(Dispatch, ViewEventsFollowTheViewsCamera) {
  CRoom* room = Room_GetCurrent();
  room->viewsEnabled = 1;
  ASSERT_NE(room->views[0], nullptr);
  room->views[0]->visible = 1;
  room->views[0]->cameraId = -1;
  // A view without a camera has bounds (0, 0, 0, 0): the instance at (50, 50) is outside it.
  HandleOther();
  EXPECT_EQ(Count("outside_view0"), 1);
  EXPECT_EQ(Count("boundary_view0"), 0);  // no shape: never a boundary event
  // A camera over (0, 0) to (100, 100): inside.
  CCamera* camera = Camera_Create();
  ASSERT_NE(camera, nullptr);
  float* m = camera->inverseViewProjectionMatrix;
  m[0] = 50, m[1] = 0, m[4] = 0, m[5] = 50, m[12] = 50, m[13] = 50;
  room->views[0]->cameraId = camera->id;
  builtins_.clear();
  HandleOther();
  EXPECT_EQ(Count("outside_view0"), 0);
  // Rotated by 45 degrees about (50, 50): the corner point (100, 100) is inside the
  // bounds but outside the rectangle.
  const float h = 50.0f * 0.70710678f;
  m[0] = h, m[1] = h, m[4] = -h, m[5] = h;
  Placed()->i_x = 100;
  Placed()->i_y = 100;
  HandleOther();
  EXPECT_EQ(Count("outside_view0"), 1);
  Placed()->i_x = 60;
  Placed()->i_y = 60;
  HandleOther();
  EXPECT_EQ(Count("outside_view0"), 1);
}

TEST_F(Dispatch, AFollowingCameraCatchesUpBeforeTheViewTests) {
  CRoom* room = Room_GetCurrent();
  room->viewsEnabled = 1;
  room->views[0]->visible = 1;
  // A 20 x 20 view at the room's corner, its matrices current, following
  // the instance at (50, 50) with a border that centres it.
  CCamera* camera = Camera_Create();
  ASSERT_NE(camera, nullptr);
  camera->viewWidth = camera->viewHeight = 20;
  camera->borderX = camera->borderY = 10;
  camera->speedX = camera->speedY = -1;
  camera->target = Placed()->i_id;
  camera->Rebuild();
  ASSERT_EQ(camera->dirty, 0);
  room->views[0]->cameraId = camera->id;
  HandleOther();
  EXPECT_EQ(Count("outside_view0"), 0);
  EXPECT_EQ(camera->viewX, 40);
  // It moves on with the instance in the same step.
  Placed()->i_x = 80;
  HandleOther();
  EXPECT_EQ(Count("outside_view0"), 0);
  EXPECT_EQ(camera->viewX, 70);
}

TEST_F(Dispatch, OnlyTheAsynchronousKindsRun) {
  for (int32_t kind : {62, 65, 59, 76, 81, -1, 300}) DispatchAsyncEvent(kind);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"async62"}));
}

}  // namespace
