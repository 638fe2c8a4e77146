// The Game group's collision, movement, position, activation and geometry
// builtins, called by name over a world of 10 x 10 box instances.
#include "Files/Function/Function_Game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/Random.h"
#include "support/BuiltinCall.h"
#include "support/CollisionWorld.h"
#include "support/GCTestSupport.h"
#include "support/MoveBound.h"
#include "support/Values.h"
#include "Files/Code/Code_RollbackSwitches.h"

namespace {

using test::Real;
using test::Ref;

constexpr int64_t kNonePayload = 0x04000001FFFFFFFCll;

class GameBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    Function_Game_Register();
    world_.Object(0, "obj_mover");
    world_.Object(1, "obj_wall", OBJECT_TYPE_SOLID);
    world_.Object(2, "obj_child", 0, 1);
    box_ = world_.sprites.Add(test::SolidSquare(10, 0));
    world_.world.room.width = 200;
    world_.world.room.height = 100;
    self_ = world_.Instance(100001, 0, box_, 0, 0);
  }
  void TearDown() override { Function_ResetRegistry(); }

  CInstance* Wall(float x, float y, int32_t object = 1) { return world_.Instance(next_++, object, box_, x, y, true); }
  RValue Call(const char* name, std::initializer_list<RValue> args, CInstance* self = nullptr) {
    return call_.Call(name, args, self != nullptr ? self : self_);
  }
  double N(const char* name, std::initializer_list<RValue> args, CInstance* self = nullptr) {
    RValue r = Call(name, args, self);
    const double v = r.kind == VALUE_UNDEFINED ? std::nan("") : RValueToReal(&r);
    FreeRValue(&r);
    return v;
  }
  // The payload of a reference result.
  int64_t P(const char* name, std::initializer_list<RValue> args) {
    RValue r = Call(name, args);
    EXPECT_EQ(r.kind, VALUE_REF) << name;
    return r.v64;
  }
  static int64_t InstanceRef(int32_t id) {
    return (static_cast<int64_t>(RefKind::Instance) << 32) | static_cast<uint32_t>(id);
  }
  std::vector<int64_t> ListPayloads(int32_t list) {
    std::vector<int64_t> out;
    CDsList* l = DsList_Get(list);
    for (int32_t k = 0; l != nullptr && k < l->m_Size; ++k) out.push_back(l->m_Elements.items[k].v64);
    return out;
  }

  test::CollisionWorld world_;
  test::BuiltinCaller call_;
  int32_t box_ = 0;
  int32_t next_ = 100100;
  CInstance* self_ = nullptr;
};

TEST_F(GameBuiltins, SingleCollisionFormsGiveTheFirstHitOrNone) {
  CInstance* wall = Wall(50, 0);
  EXPECT_EQ(P("collision_point", {Real(55), Real(5), Real(1), Real(0), Real(0)}), InstanceRef(wall->i_id));
  EXPECT_EQ(P("collision_point", {Real(150), Real(5), Real(1), Real(0), Real(0)}), kNonePayload);
  // Self and other are not resolved here: they match nothing.
  EXPECT_EQ(P("collision_point", {Real(5), Real(5), Real(-1), Real(0), Real(0)}), kNonePayload);
  EXPECT_EQ(P("collision_point", {Real(5), Real(5), Real(-2), Real(0), Real(0)}), kNonePayload);
  // notme leaves self out; -3 then finds nothing else there.
  EXPECT_EQ(P("collision_point", {Real(5), Real(5), Real(-3), Real(0), Real(1)}), kNonePayload);
  EXPECT_EQ(P("collision_rectangle", {Real(40), Real(0), Real(60), Real(9), Real(-3), Real(0), Real(0)}),
            InstanceRef(wall->i_id));
  EXPECT_EQ(P("collision_circle", {Real(55), Real(5), Real(3), Real(1), Real(0), Real(0)}), InstanceRef(wall->i_id));
  EXPECT_EQ(P("collision_line", {Real(0), Real(5), Real(100), Real(5), Real(1), Real(0), Real(0)}),
            InstanceRef(wall->i_id));
  EXPECT_EQ(P("instance_position", {Real(52), Real(2), Ref(RefKind::Object, 1)}), InstanceRef(wall->i_id));
  EXPECT_EQ(P("instance_place", {Real(45), Real(0), Real(1)}), InstanceRef(wall->i_id));
  EXPECT_EQ(P("instance_place", {Real(20), Real(0), Real(1)}), kNonePayload);
  EXPECT_EQ(call_.TakeErrors(), "");
  // A foreign reference is reported and read as its index.
  EXPECT_EQ(P("collision_point", {Real(55), Real(5), Ref(RefKind::Sprite, 1), Real(0), Real(0)}),
            InstanceRef(wall->i_id));
  EXPECT_EQ(call_.TakeErrors(),
            "collision_point being called with handle that isn't a tilemap, instance or object 16777217\n");
}

TEST_F(GameBuiltins, TargetArraysAreTestedInOrder) {
  CInstance* a = Wall(50, 0, 1);
  CInstance* b = Wall(50, 0, 0);
  RValue targets = gctest::NewArray();
  gctest::SetElement(&targets, 0, Real(2));  // no instance of obj_child
  gctest::SetElement(&targets, 1, Ref(RefKind::Instance, b->i_id));
  gctest::SetElement(&targets, 2, Real(1));
  EXPECT_EQ(P("collision_point", {Real(55), Real(5), targets, Real(0), Real(0)}), InstanceRef(b->i_id));
  EXPECT_EQ(P("instance_place", {Real(45), Real(0), targets}), InstanceRef(b->i_id));
  const int32_t list = DsList_Create();
  EXPECT_EQ(N("collision_point_list", {Real(55), Real(5), targets, Real(0), Real(0), Real(list), Real(0)}), 2.0);
  EXPECT_EQ(ListPayloads(list), (std::vector<int64_t>{InstanceRef(b->i_id), InstanceRef(a->i_id)}));
  DsList_Destroy(list);
  FreeRValue(&targets);
}

TEST_F(GameBuiltins, ListFormsCountTheirHitsAndSortWhenAsked) {
  CInstance* far = Wall(80, 0);
  CInstance* near = Wall(30, 0);
  const int32_t list = DsList_Create();
  RValue kept = Real(7);
  DsList_Get(list)->Add(&kept);
  const auto rect = [&](double ordered) {
    return N("collision_rectangle_list",
             {Real(0), Real(0), Real(100), Real(9), Real(1), Real(0), Real(0), Real(list), Real(ordered)});
  };
  EXPECT_EQ(rect(1), 2.0);
  // Ordered from the rectangle's centre (50, 4.5): the wall at 30 first.
  std::vector<int64_t> got = ListPayloads(list);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], InstanceRef(near->i_id));
  EXPECT_EQ(got[2], InstanceRef(far->i_id));
  DsList_Get(list)->Clear();
  // Lines sort by the first end point: from 100 the wall at 80 is nearest.
  EXPECT_EQ(
      N("collision_line_list", {Real(100), Real(5), Real(0), Real(5), Real(1), Real(0), Real(0), Real(list), Real(1)}),
      2.0);
  EXPECT_EQ(ListPayloads(list), (std::vector<int64_t>{InstanceRef(far->i_id), InstanceRef(near->i_id)}));
  DsList_Get(list)->Clear();
  EXPECT_EQ(N("instance_place_list", {Real(150), Real(50), Real(1), Real(list), Real(0)}), 0.0);
  EXPECT_TRUE(ListPayloads(list).empty());
  DsList_Destroy(list);
  // A missing list is reported and the result left alone.
  RValue r = Call("collision_point_list", {Real(0), Real(0), Real(-3), Real(0), Real(0), Real(list), Real(0)});
  EXPECT_EQ(r.kind, VALUE_UNDEFINED);
  EXPECT_EQ(call_.TakeErrors(), "Data structure with index does not exist.");
}

TEST_F(GameBuiltins, MoveAndCollideSlidesAndListsEachBlockerOnce) {
  // A wall straight ahead: the mover slides off it, listing it once.
  CInstance* wall = Wall(15, 0);
  RValue r = Call("move_and_collide", {Real(10), Real(0), Real(1)});
  ASSERT_EQ(r.kind, VALUE_ARRAY);
  ASSERT_EQ(r.pArray->length, 1);
  EXPECT_EQ(r.pArray->items[0].v64, InstanceRef(wall->i_id));
  EXPECT_GT(self_->i_x, 0.0f);
  FreeRValue(&r);
  // A start overlap, no move and obj -4 give an empty array and no move.
  const auto empty = [&](std::initializer_list<RValue> args) {
    const float x = self_->i_x, y = self_->i_y;
    RValue e = Call("move_and_collide", args);
    EXPECT_EQ(e.kind, VALUE_ARRAY);
    if (e.kind == VALUE_ARRAY) EXPECT_EQ(e.pArray->length, 0);
    EXPECT_EQ(self_->i_x, x);
    EXPECT_EQ(self_->i_y, y);
    FreeRValue(&e);
  };
  self_->SetPosition(16, 0);
  empty({Real(10), Real(0), Real(1)});
  self_->SetPosition(100, 50);
  empty({Real(0), Real(0), Real(1)});
  empty({Real(10), Real(0), Real(-4)});
  empty({Real(10), Real(0), Real(1), Real(0)});
  // A lone fifth argument (xoff) is ignored: the slide stays two-sided and
  // finds the way up past a wall lower down; sliding along +x would not.
  self_->SetPosition(0, 40);
  Wall(15, 48);
  RValue s = Call("move_and_collide", {Real(10), Real(0), Real(1), test::Undefined(), Real(5)});
  EXPECT_LT(self_->i_y, 40.0f);
  FreeRValue(&s);
  self_->SetPosition(0, 40);
  RValue d = Call("move_and_collide", {Real(10), Real(0), Real(1), test::Undefined(), Real(5), Real(0)});
  EXPECT_EQ(self_->i_y, 40.0f);
  FreeRValue(&d);
  // A max x move of 0 keeps x.
  self_->SetPosition(100, 80);
  RValue m = Call("move_and_collide", {Real(10), Real(5), Real(1), Real(4), Real(0), Real(0), Real(0), Real(-1)});
  EXPECT_EQ(self_->i_x, 100.0f);
  EXPECT_NEAR(self_->i_y, 85.0f, 1e-4);
  FreeRValue(&m);
  EXPECT_EQ(call_.TakeErrors(), "");
}

// Moves whose later steps could change nothing: each ends once a step
// leaves the instance where it stood (and, sliding, what remains as it was),
// with the result of running every step.
TEST_F(GameBuiltins, MovesEndOnceAStepChangesNothing) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr float kFar = 16777216.0f;  // 2^24: a step of 1 is lost in rounding
  CInstance* bare = world_.Instance(100002, 0, -1, 0, 0);  // no box is checked
  const struct {
    const char* what;
    CInstance* self;
    float x, y;
    const char* builtin;
    std::vector<RValue> args;
    bool wall;  // a wall where the mover stands
  } cases[] = {
      {"move_and_collide in 2^31 - 1 sub-steps", self_, 100, 50, "move_and_collide",
       {Real(5), Real(5), Real(1), Real(2147483647)}, false},
      {"move_and_collide from NaN", bare, static_cast<float>(kNaN), 50, "move_and_collide",
       {Real(5), Real(5), Real(1), Real(2147483647)}, false},
      {"move_contact_solid far out", self_, kFar, 0, "move_contact_solid", {Real(0), Real(2e9)}, false},
      {"move_contact_all along NaN", bare, 5, 5, "move_contact_all", {Real(kNaN), Real(2e9)}, false},
      {"move_outside_solid far out", self_, kFar, 0, "move_outside_solid", {Real(0), Real(2e9)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.self->SetPosition(c.x, c.y);
    CInstance* wall = c.wall ? Wall(c.x, c.y) : nullptr;
    const float endX = std::isnan(c.x) || c.self == bare ? std::nanf("") : c.x;
    RValue r;
    {
      test::MoveBound bound(10000);
      EXPECT_NO_THROW(r = call_.CallWith(c.builtin, c.args, c.self)) << "the move did not end";
    }
    if (r.kind == VALUE_ARRAY) {
      EXPECT_EQ(r.pArray->length, 0);
    }
    FreeRValue(&r);
    if (std::isnan(endX)) {
      EXPECT_TRUE(std::isnan(c.self->i_x));
    } else {
      EXPECT_EQ(c.self->i_x, endX);
      EXPECT_EQ(c.self->i_y, c.y);
    }
    if (wall != nullptr) wall->SetPosition(-500, -500);
  }
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(GameBuiltins, PlaceTestsAndSimpleMoves) {
  Wall(50, 0);
  EXPECT_EQ(N("place_meeting", {Real(45), Real(0), Real(1)}), 1.0);
  // Self is never met by its own place test.
  EXPECT_EQ(N("place_meeting", {Real(0), Real(0), Real(-1)}), 0.0);
  EXPECT_EQ(N("place_free", {Real(45), Real(0)}), 0.0);
  EXPECT_EQ(N("place_free", {Real(25), Real(0)}), 1.0);
  EXPECT_EQ(N("place_empty", {Real(45), Real(0), Real(0)}), 1.0);  // only obj_mover asked
  EXPECT_EQ(N("place_empty", {Real(45), Real(0)}), 0.0);
  N("motion_set", {Real(-90), Real(3)});
  EXPECT_EQ(self_->i_direction, 270.0f);
  EXPECT_EQ(self_->i_speed, 3.0f);
  EXPECT_NEAR(self_->i_vspeed, 3.0f, 1e-6);
  self_->SetPosition(32.0004f, 0);
  EXPECT_EQ(N("place_snapped", {Real(16), Real(16)}), 1.0);
  self_->SetPosition(32.002f, 0);
  EXPECT_EQ(N("place_snapped", {Real(16), Real(16)}), 0.0);
  self_->SetPosition(-1, 0);
  N("move_wrap", {Real(1), Real(0), Real(0)});
  EXPECT_EQ(self_->i_x, 199.0f);
  self_->SetPosition(100, 50);
  EXPECT_EQ(N("distance_to_point", {Real(105), Real(55)}), 0.0);
  EXPECT_EQ(N("distance_to_point", {Real(113), Real(50)}), 3.0);
  EXPECT_EQ(N("distance_to_object", {Real(0)}), 1000000.0);  // only self
}

// Room code runs with a self that is no instance: its self and other
// targets name nothing, and nothing is read from it as from an instance.
TEST_F(GameBuiltins, SelfTargetsOfASelfThatIsNoInstanceNameNothing) {
  Wall(50, 0);
  auto* notInstance = reinterpret_cast<CInstance*>(gctest::NewStruct());
  for (const double target : {-1.0, -2.0}) {
    EXPECT_EQ(N("place_meeting", {Real(45), Real(0), Real(target)}, notInstance), 0.0) << target;
    EXPECT_EQ(N("position_meeting", {Real(55), Real(5), Real(target)}, notInstance), 0.0) << target;
  }
  call_.TakeErrors();
}

TEST_F(GameBuiltins, MoveRandomTriesAHundredTimesAndCopesWithAnEmptyRange) {
  // The room exactly as big as the box: the range is empty, so every try
  // is the range start (x - left = 0), which a wall blocks.
  world_.world.room.width = 10;
  world_.world.room.height = 10;
  self_->SetPosition(3, 3);
  CInstance* wall = Wall(0, 0);
  N("move_random", {Real(0), Real(0)});
  EXPECT_EQ(self_->i_x, 3.0f);
  // Without the wall the start is free.
  wall->i_flags |= INSTANCE_DEACTIVATED;
  CollisionMarkDirty(wall);
  N("move_random", {Real(0), Real(0)});
  EXPECT_EQ(self_->i_x, 0.0f);
  EXPECT_EQ(self_->i_y, 0.0f);
}

TEST_F(GameBuiltins, PositionBuiltins) {
  CInstance* wall = Wall(50, 0);
  EXPECT_EQ(N("position_meeting", {Real(55), Real(5), Real(1)}), 1.0);
  EXPECT_EQ(N("position_empty", {Real(55), Real(5)}), 0.0);
  EXPECT_EQ(N("position_empty", {Real(155), Real(5)}), 1.0);
  RValue first = Call("instance_id_get", {Real(1)});
  EXPECT_EQ(first.v64, InstanceRef(wall->i_id));
  for (double bad : {-1.0, 2.0}) EXPECT_EQ(P("instance_id_get", {Real(bad)}), kNonePayload);
  const bool saved = GameOptions.instanceChangeAllowed;
  GameOptions.instanceChangeAllowed = false;
  N("instance_change", {Real(1), Real(0)});
  EXPECT_EQ(call_.TakeErrors(), "Calling instance_change when it is marked as deprecated");
  EXPECT_EQ(self_->i_objindex, 0);
  GameOptions.instanceChangeAllowed = saved;
}

// Changing a managed instance while managed objects are read-only is
// reported with the reason before anything changes: a report taken by a
// script's try leaves the instance as it was, one that returns lets the
// change go on.
TEST_F(GameBuiltins, AManagedInstanceChangedWhileReadOnlyIsReportedFirst) {
  world_.Object(3, "obj_managed", OBJECT_TYPE_MANAGED);
  const bool saved = GameOptions.instanceChangeAllowed;
  GameOptions.instanceChangeAllowed = true;
  ManagedObjectGuard_SetMessage("Managed object can't be changed during the draw event");
  struct Case {
    int32_t readOnlyDepth;
    bool reportLeaves;
    const char* errors;
    int32_t objectAfter;
  };
  const char* const refused = "Unable to change managed object: Managed object can't be changed during the draw event";
  const Case cases[] = {{0, false, "", 1}, {0, true, "", 1}, {1, false, refused, 1}, {1, true, refused, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.readOnlyDepth << (c.reportLeaves ? ", report leaves" : ""));
    CInstance* managed = Wall(20, 20, 3);
    ManagedObjectGuard = c.readOnlyDepth;
    call_.leaveOnReport = c.reportLeaves;
    N("instance_change", {Real(1), Real(0)}, managed);
    call_.leaveOnReport = false;
    ManagedObjectGuard = 0;
    EXPECT_EQ(call_.TakeErrors(), c.errors);
    EXPECT_EQ(managed->i_objindex, c.objectAfter);
  }
  N("instance_change", {Real(1), Real(0)});
  EXPECT_EQ(call_.TakeErrors(), "") << "an instance of an unmanaged object";
  ManagedObjectGuard_SetMessage(nullptr);
  GameOptions.instanceChangeAllowed = saved;
}

TEST_F(GameBuiltins, DeactivationKeepsSelfAndCountsTouchingEdgesInside) {
  CInstance* a = Wall(50, 0);
  CInstance* b = Wall(100, 20);  // its box touches x = 100 at its left edge
  N("instance_deactivate_all", {Real(1)});
  EXPECT_EQ(self_->i_flags & INSTANCE_DEACTIVATED, 0u);
  EXPECT_NE(a->i_flags & INSTANCE_DEACTIVATED, 0u);
  N("instance_activate_all", {});
  EXPECT_EQ(a->i_flags & INSTANCE_DEACTIVATED, 0u);
  EXPECT_EQ(b->i_flags & INSTANCE_DEACTIVATED, 0u);
  N("instance_deactivate_region", {Real(0), Real(0), Real(100), Real(100), Real(0), Real(1)});
  EXPECT_EQ(b->i_flags & INSTANCE_DEACTIVATED, 0u);  // touching: not outside
  N("instance_deactivate_region", {Real(0), Real(0), Real(100), Real(100), Real(1), Real(1)});
  EXPECT_NE(b->i_flags & INSTANCE_DEACTIVATED, 0u);
  EXPECT_EQ(self_->i_flags & INSTANCE_DEACTIVATED, 0u);
  N("instance_activate_object", {Real(b->i_id)});
  EXPECT_EQ(b->i_flags & INSTANCE_DEACTIVATED, 0u);
}

TEST_F(GameBuiltins, TheCachedListSeesInstancesMadeAfterItWasBuilt) {
  // A walk builds the cache; an instance entering the room afterwards is
  // still deactivated by the next walk.
  N("instance_deactivate_region", {Real(500), Real(500), Real(1), Real(1), Real(1), Real(1)});
  auto* late = new CInstance(100500, 1);
  late->i_flags = INSTANCE_ALIVE;
  late->i_spriteindex = box_;
  InstanceIdMap_Add(late);
  Object_FindByIndex(1)->AddInstance(late);
  Room_AppendActive(&world_.world.room, late);
  N("instance_deactivate_all", {Real(1)});
  EXPECT_NE(late->i_flags & INSTANCE_DEACTIVATED, 0u);
}

TEST_F(GameBuiltins, TheCachedListIsRebuiltForAnotherRoom) {
  N("instance_deactivate_region", {Real(500), Real(500), Real(1), Real(1), Real(1), Real(1)});
  // Another room becomes current: its instances, not the old room's, are walked.
  CRoom other;
  CRoom* saved = g_CurrentRoom;
  g_CurrentRoom = &other;
  N("instance_deactivate_all", {Real(0)});
  g_CurrentRoom = saved;
  EXPECT_EQ(self_->i_flags & INSTANCE_DEACTIVATED, 0u);
}

TEST_F(GameBuiltins, GeometryTests) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double want;
  } cases[] = {
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},
      {"point_in_rectangle", {10, 0, 0, 0, 10, 10}, 1},
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},
      {"rectangle_in_rectangle", {10, 10, 0, 0, 0, 0, 10, 10}, 1},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 10, 20, 20}, 2},
      {"rectangle_in_rectangle", {4, -10, 6, 20, -10, 4, 20, 6}, 2},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 11, 11, 20, 20}, 0},
      {"rectangle_in_triangle", {-100, -100, 100, 100, 0, 0, 10, 0, 0, 10}, 2},
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"rectangle_in_triangle", {10, 0, 20, 10, 0, 0, 10, 0, 0, 10}, 0},
      {"rectangle_in_circle", {-100, -100, 100, 100, 0, 0, 5}, 2},
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Real(d));
    RValue r{};
    SetRValueUndefined(&r);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(c.name, &id));
    g_BuiltinTable[id].handler(&r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    EXPECT_EQ(r.val, c.want) << c.name << " " << ::testing::PrintToString(c.args);
  }
}

}  // namespace
