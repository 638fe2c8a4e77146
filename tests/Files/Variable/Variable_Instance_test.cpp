/*
 * Drives the built-in instance variables by name and checks both the value read back and the
 * instance fields and flags behind it. Get, Set and Real turn a name into an id, call the variable
 * table for self_ and hand back the result, while errors_ collects the messages the calls raise.
 * Some state is written straight into the instance first, so that a write that should change
 * nothing, or a flag that should move, can be told from a recompute. The second fixture gives the
 * same instance a physics body in a world owned by the fixture, and its tests compare script units
 * with the body's own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Instance.h"
#include "Platform/FrameClock.h"
#include "support/LayerTestSupport.h"
#include "support/InstanceWorld.h"
#include "support/PhysicsBodies.h"
#include "support/VarsTestSupport.h"

namespace {

// Each test gets a fresh variable table and one instance of object 0. Teardown runs before the
// members are destroyed, so world_.room still exists while its layers are cleared and the pending
// depth changes dropped.
class InstanceVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuiltinVariable_Init();
    world_.Object(0, "obj_ball");
    self_ = world_.Instance(100001, 0);
  }
  void TearDown() override {
    Room_ClearLayers(&world_.room);
    Layer_ClearDepthChanges();
    BuiltinVariable_Free();
  }

  // The check does not stop the test: a negative id fails it and is still handed on to the caller.
  int32_t Id(const char* name) {
    int32_t id = BuiltinVariable_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // Success goes to ok_, which holds the outcome of the latest call only, so a caller can look at
  // the value even when the read failed. A getter that writes nothing leaves `out` as it was
  // constructed, which one test relies on.
  RValue Get(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    ok_ = BuiltinVariable_Get(self_, Id(name), index, &out);
    return out;
  }
  // Fits variables that read as plain numbers. The ones that read as references, such as layer,
  // path_index and timeline_index, have to go through Get, because the kind check here would fail.
  double Real(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out = Get(name, index);
    EXPECT_TRUE(ok_) << name;
    EXPECT_EQ(out.kind, VALUE_REAL) << name;
    return out.val;
  }
  // True does not mean the value was taken: depth on a UI layer returns true and reports an error,
  // while a physics write without a body returns false. Tests of refusals therefore look at
  // errors_ as well.
  bool Set(const char* name, double d, int32_t index = ARRAY_INDEX_NONE) {
    RValue v = objtest::Number(d);
    return BuiltinVariable_Set(self_, Id(name), index, &v);
  }

  test::InstanceWorld world_;
  varstest::Errors errors_;
  CInstance* self_ = nullptr;
  bool ok_ = false;
};

// The id doubles as the index into g_BuiltinVariables, so a variable inserted in the middle shifts
// the ids of those behind it and breaks the rows here.
TEST_F(InstanceVariablesTest, RegisteredFirstInTheirOrder) {
  struct Case {
    const char* name;
    int32_t id;
    bool settable;
  } cases[] = {
      {"x", 0, true},
      {"gravity_direction", 12, true},
      {"id", 15, false},
      {"alarm", 16, true},
      {"bbox_left", 23, false},
      {"path_index", 42, false},
      {"timeline_loop", 53, true},
      {"phy_rotation", 57, true},
      {"phy_mass", 70, false},
      {"phy_col_normal_y", 84, false},
      {"layer", 88, true},
      {"drawn_by_sequence", 92, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuiltinVariable_Find(c.name), c.id);
    EXPECT_EQ(g_BuiltinVariables[c.id].settable, c.settable ? 1 : 0);
  }
  // Instance variables fill the ids from 0 up to the count, and the globals start right behind
  // them.
  EXPECT_EQ(g_BuiltinVariableFirstGlobal, INSTANCE_VARIABLE_COUNT);
}

// Angles are kept in 0 up to but not including 360: -90 becomes 270, 725 becomes 5 and both 360
// and -720 become 0. Since y grows downwards, vspeed is minus the sine: at 270 degrees and speed 2
// it is +2.
TEST_F(InstanceVariablesTest, DirectionWrapsAndDrivesTheComponents) {
  struct Case {
    double in, stored;
  } cases[] = {{-90, 270}, {725, 5}, {360, 0}, {-720, 0}, {45.5, 45.5}};
  // The speed comes first, because with a speed of 0 both components would be 0 for every
  // direction.
  ASSERT_TRUE(Set("speed", 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    ASSERT_TRUE(Set("direction", c.in));
    EXPECT_EQ(Real("direction"), c.stored);
    double rad = c.stored * M_PI / 180.0;
    EXPECT_NEAR(Real("hspeed"), 2 * std::cos(rad), 1e-5);
    EXPECT_NEAR(Real("vspeed"), -2 * std::sin(rad), 1e-5);
  }
  // The components drive direction and speed back.
  ASSERT_TRUE(Set("hspeed", 0));
  // The pair (0, 3) points straight down the screen, which is 270 degrees with length 3.
  ASSERT_TRUE(Set("vspeed", 3));
  EXPECT_NEAR(Real("direction"), 270, 1e-4);
  EXPECT_NEAR(Real("speed"), 3, 1e-6);
}

// Writing the value a variable already has must return early. The fields are set to a state no
// recompute could give: from hspeed 1 and vspeed 0 it would yield direction 0 and speed 1.
TEST_F(InstanceVariablesTest, UnchangedComponentRecomputesNothing) {
  self_->i_hspeed = 1;
  self_->i_direction = 123;  // deliberately out of step with the components
  self_->i_speed = 9;
  ASSERT_TRUE(Set("hspeed", 1));
  EXPECT_EQ(self_->i_direction, 123);
  EXPECT_EQ(self_->i_speed, 9);
  ASSERT_TRUE(Set("speed", 9));
  // Speed 9 at 123 degrees would give a vspeed of about -7.5, so the 0 shows that the components
  // were left alone.
  EXPECT_EQ(self_->i_vspeed, 0);
}

// Valid indices are 0 to 11; others, and no index at all, land in slot 0. Values truncate towards
// zero, so -2.5 is stored as -2, not -3. The three rows that share slot 0 use different values, so
// each one proves its own write.
TEST_F(InstanceVariablesTest, AlarmIndicesOutsideTheTwelveMeanAlarmZero) {
  struct Case {
    int32_t index;
    double value;
    int32_t slot;
    int32_t stored;
  } cases[] = {{3, 7.9, 3, 7}, {11, -2.5, 11, -2}, {12, 5, 0, 5}, {-1, 6, 0, 6}, {ARRAY_INDEX_NONE, 8, 0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_TRUE(Set("alarm", c.value, c.index));
    EXPECT_EQ(self_->i_timer[c.slot], c.stored);
    EXPECT_EQ(Real("alarm", c.index), c.stored);
  }
}

TEST_F(InstanceVariablesTest, DepthOnUiLayersIsRefused) {
  CLayer* ui = test::LayerWithId(&world_.room, 7, LAYER_TYPE_UI);
  CLayer* room = test::LayerWithId(&world_.room, 8, LAYER_TYPE_ROOM);
  ASSERT_TRUE(ui && room);

  ASSERT_TRUE(Set("layer", 7));
  EXPECT_EQ(Real("on_ui_layer"), 1);
  EXPECT_EQ(Real("collision_space"), 1);
  // A known depth written past the setter, so that the refused write below can be seen to leave it
  // alone.
  self_->i_depth = 10;
  // The setter still returns true here; the refusal shows in the message, the kept depth and the
  // empty pending list.
  EXPECT_TRUE(Set("depth", 50));
  EXPECT_EQ(errors_.Take(), "Can't set depth on instance on ui layers");
  EXPECT_EQ(self_->i_depth, 10);
  EXPECT_EQ(g_PendingDepthChanges.count, 0);

  ASSERT_TRUE(Set("layer", 8));
  EXPECT_EQ(Real("on_ui_layer"), 0);
  EXPECT_EQ(Real("collision_space"), 0);
  EXPECT_TRUE(Set("depth", 50));
  // The second write updates the depth but must not add the instance to the pending list again.
  EXPECT_TRUE(Set("depth", 60));
  EXPECT_EQ(errors_.Take(), "");
  EXPECT_EQ(Real("depth"), 60);
  EXPECT_EQ(g_PendingDepthChanges.count, 1);  // listed once
}

// A read gives an id only if the instance is on a layer that exists and was not made automatically
// for a depth; otherwise it gives -1.
TEST_F(InstanceVariablesTest, LayerReadsOnlyExistingNamedLayers) {
  CLayer* overlay = test::LayerWithId(&world_.room, 3, LAYER_TYPE_UI_OVERLAY);
  CLayer* automatic = Layer_CreateAtDepth(&world_.room, 100);
  ASSERT_TRUE(overlay && automatic);
  // The kind is checked on each read, since -1 must also come back as a layer reference and not as
  // a plain number.
  auto layerRead = [&] {
    RValue v = Get("layer");
    EXPECT_EQ(v.kind, VALUE_REF);
    EXPECT_EQ(RefTypeOf(&v), RefKind::Layer);
    return RefIndexOf(&v);
  };
  EXPECT_EQ(layerRead(), -1);
  ASSERT_TRUE(Set("layer", 3));
  EXPECT_EQ(layerRead(), 3);
  EXPECT_EQ(Real("collision_space"), 2);
  EXPECT_EQ(test::InstancesOn(overlay), 1);

  ASSERT_TRUE(Set("layer", 999));  // no such layer: keeps the id, on no layer
  EXPECT_EQ(self_->i_layer, 999);
  // Leaving for an unknown id must clear the placement bits too, or the instance would still count
  // as being on a layer after the overlay has let it go.
  EXPECT_EQ(self_->i_flags & (INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4), 0u);
  EXPECT_EQ(test::InstancesOn(overlay), 0);
  EXPECT_EQ(layerRead(), -1);

  // Flag and id are set by hand to look like a normal placement, so the -1 can only come from the
  // kind of layer.
  self_->i_flags |= INSTANCE_ON_LAYER;
  self_->i_layer = automatic->m_id;
  EXPECT_EQ(layerRead(), -1);  // layers made for a depth stay hidden
}

// The plain drawing flag is worked out again on each of these writes: it goes when scale, alpha,
// blend or angle leaves its neutral value and returns when xscale is back at 1.
TEST_F(InstanceVariablesTest, ImageStateAndThePlainDrawingFlag) {
  self_->i_flags |= INSTANCE_PLAIN_DRAW;
  ASSERT_TRUE(Set("image_xscale", 2));
  EXPECT_EQ(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);
  ASSERT_TRUE(Set("image_xscale", 1));
  EXPECT_NE(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);
  ASSERT_TRUE(Set("image_alpha", 0.5));
  EXPECT_EQ(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);
  // Alpha, and later blend, is put back to neutral so that the next write alone accounts for the
  // missing flag.
  ASSERT_TRUE(Set("image_alpha", 1));
  ASSERT_TRUE(Set("image_blend", 0xFF));
  EXPECT_EQ(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);
  ASSERT_TRUE(Set("image_blend", 0xFFFFFF));
  ASSERT_TRUE(Set("image_angle", 30));
  EXPECT_EQ(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);

  self_->i_imagespeed = 0.5f;
  self_->i_imageindexExtra = 77;
  // A value of -1 sets the animation speed to 1 and leaves the extra index alone. Writing 3
  // instead picks frame 3, stops the animation and clears the extra index. Reading gives -1 at
  // speed 1 and the frame at speed 0.
  ASSERT_TRUE(Set("image_single", -1));
  EXPECT_EQ(self_->i_imagespeed, 1);
  EXPECT_EQ(self_->i_imageindexExtra, 77);
  EXPECT_EQ(Real("image_single"), -1);
  ASSERT_TRUE(Set("image_single", 3));
  EXPECT_EQ(Real("image_index"), 3);
  EXPECT_EQ(self_->i_imagespeed, 0);
  EXPECT_EQ(self_->i_imageindexExtra, 0);
  EXPECT_EQ(Real("image_single"), 3);
}

// Sizes and offsets are the sprite's times the scale: 16 x 2 = 32 wide, with an x offset of 4 x 2
// = 8. At x 100 the box starts at 100 - 8 = 92 and ends at 92 + 32 = 124, because the mask's last
// column, 15, is inclusive.
TEST_F(InstanceVariablesTest, SpriteSizesAndTheBoundingBoxFollowTheInstance) {
  CSprite sprite;
  sprite.m_width = 16;
  sprite.m_height = 8;
  sprite.m_xorigin = 4;
  sprite.m_yorigin = 2;
  sprite.m_bbox[2] = 15;  // the mask box covers the frame
  sprite.m_bbox[3] = 7;
  CSprite* sprites[1] = {&sprite};
  g_SpriteTable.count = 1;
  g_SpriteTable.sprites = sprites;

  EXPECT_EQ(Real("sprite_width"), 0);  // sprite_index -1
  ASSERT_TRUE(Set("sprite_index", 0));
  ASSERT_TRUE(Set("image_xscale", 2));
  EXPECT_EQ(Real("sprite_width"), 32);
  EXPECT_EQ(Real("sprite_height"), 8);
  EXPECT_EQ(Real("sprite_xoffset"), 8);
  EXPECT_EQ(Real("sprite_yoffset"), 2);

  ASSERT_TRUE(Set("x", 100));
  EXPECT_EQ(Real("bbox_left"), 92);
  EXPECT_EQ(Real("bbox_right"), 124);
  ASSERT_TRUE(Set("x", 200));  // recomputed on read
  EXPECT_EQ(Real("bbox_left"), 192);
  EXPECT_EQ(Real("bbox_top"), -2);
  // Reading a box edge brings the box up to date and clears the dirty flag, which the next write
  // of the same x must not set again.
  EXPECT_EQ(self_->i_flags & INSTANCE_BBOX_DIRTY, 0u);
  ASSERT_TRUE(Set("x", 200));  // unchanged: nothing marked
  EXPECT_EQ(self_->i_flags & INSTANCE_BBOX_DIRTY, 0u);

  // The table points at locals of this test, so it has to be emptied before they go out of scope.
  g_SpriteTable.count = 0;
  g_SpriteTable.sprites = nullptr;
}

TEST_F(InstanceVariablesTest, SolidMaintainsTheCollisionQueue) {
  // The bit is set by hand, so the instance counts as being in the tree without having been
  // inserted. Turning solid on leaves it linked in the pending queue; turning solid off takes away
  // both the link and the bit.
  self_->i_flags |= INSTANCE_IN_COLLISION_TREE;
  ASSERT_TRUE(Set("solid", 1));
  EXPECT_EQ(Real("solid"), 1);
  EXPECT_NE(self_->i_pendingLink.owner, nullptr);
  ASSERT_TRUE(Set("solid", 0.4));  // truncates to 0
  EXPECT_EQ(Real("solid"), 0);
  EXPECT_EQ(Real("in_collision_tree"), 0);
  EXPECT_EQ(self_->i_pendingLink.owner, nullptr);
}

// ---- path and timeline ----

TEST_F(InstanceVariablesTest, FreshInstanceReadsDefaultsWithoutARecord) {
  struct Case {
    const char* name;
    double value;
  } cases[] = {{"path_position", 0},    {"path_positionprevious", 0}, {"path_speed", 0},         {"path_scale", 1},
               {"path_orientation", 0}, {"path_endaction", 0},        {"timeline_position", -1}, {"timeline_speed", -1},
               {"timeline_running", 0}, {"timeline_loop", 0}};
  // These are the values read while there is no record; two of them, timeline_position and
  // timeline_speed, differ from what a new record holds.
  for (const Case& c : cases) EXPECT_EQ(Real(c.name), c.value) << c.name;
  for (const char* name : {"path_index", "timeline_index"}) {
    RValue v = Get(name);
    EXPECT_EQ(v.kind, VALUE_REF);
    EXPECT_EQ(RefIndexOf(&v), -1) << name;
  }
  // None of the reads above may allocate the record.
  EXPECT_EQ(self_->i_pathTimeline, nullptr);
}

TEST_F(InstanceVariablesTest, FirstWriteMakesTheRecordWithItsInitialValues) {
  ASSERT_TRUE(Set("path_speed", 4));
  ASSERT_NE(self_->i_pathTimeline, nullptr);
  // A record made by a write keeps the scale a fresh instance reads.
  EXPECT_EQ(Real("path_scale"), 1);
  // Writing a path variable creates the timeline half as well, so the timeline speed goes from -1
  // to 1 and the position from -1 to 0.
  EXPECT_EQ(Real("timeline_speed"), 1);
  EXPECT_EQ(Real("timeline_position"), 0);
  RValue index = Get("timeline_index");
  EXPECT_EQ(RefIndexOf(&index), -1);

  struct Case {
    double in, stored;
  } clamps[] = {{1.5, 1}, {-2, 0}, {0.25, 0.25}};
  // Both positions are clamped to 0..1, so 1.5 is stored as 1 and -2 as 0.
  for (const Case& c : clamps) {
    ASSERT_TRUE(Set("path_position", c.in));
    EXPECT_EQ(Real("path_position"), c.stored) << c.in;
    ASSERT_TRUE(Set("path_positionprevious", c.in));
    EXPECT_EQ(Real("path_positionprevious"), c.stored) << c.in;
  }
  // NaN is neither below 0 nor above 1, so the clamp lets it through.
  self_->SetPathPosition(NAN);
  EXPECT_TRUE(std::isnan(self_->i_pathTimeline->pathPosition));

  ASSERT_TRUE(Set("path_endaction", 2.9));
  EXPECT_EQ(Real("path_endaction"), 2);
  ASSERT_TRUE(Set("timeline_index", 5.7));
  RValue tl = Get("timeline_index");
  EXPECT_EQ(RefTypeOf(&tl), RefKind::Timeline);
  EXPECT_EQ(RefIndexOf(&tl), 5);
}

// The value is cut to an integer first, so 0.7 counts as 0 and leaves the flag off. Each row that
// expects off follows one that turned the same bit on or has it clear already, and the flags live
// in i_flags, so no record is made.
TEST_F(InstanceVariablesTest, TimelineFlagsTruncateBeforeTheThreshold) {
  struct Case {
    const char* name;
    uint32_t bit;
    double value;
    bool on;
  } cases[] = {{"timeline_running", INSTANCE_TIMELINE_RUNNING, 1, true},
               {"timeline_running", INSTANCE_TIMELINE_RUNNING, 0.7, false},
               {"timeline_loop", INSTANCE_TIMELINE_LOOPS, 2, true},
               {"timeline_loop", INSTANCE_TIMELINE_LOOPS, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(Set(c.name, c.value));
    EXPECT_EQ((self_->i_flags & c.bit) != 0, c.on);
    EXPECT_EQ(Real(c.name), c.on ? 1 : 0);
  }
  EXPECT_EQ(self_->i_pathTimeline, nullptr);
}

// ---- physics ----

class PhysicsVariablesTest : public InstanceVariablesTest {
 protected:
  // The base setup comes first, since the body is bound to self_. The game speed is fixed at 60
  // because per-step speeds are converted with it, and the timing is reset after the change.
  void SetUp() override {
    InstanceVariablesTest::SetUp();
    savedSpeed_ = g_GameSpeed.load();
    g_GameSpeed = 60.0;
    Timing_Reset();
    world_.room.physicsWorld = &physics_;
    ASSERT_EQ(test::BindShape(&physics_, self_, {}), 0);
    object_ = self_->i_physicsObject;
    ASSERT_NE(object_, nullptr);
  }
  // The body goes first, while the world and the instance are both alive. Tests that already got
  // rid of it leave the instance's pointer null, which is why that pointer is tested and not
  // object_.
  void TearDown() override {
    if (self_->i_physicsObject != nullptr) {
      PhysicsObject_Destroy(self_->i_physicsObject);
      PhysicsObject_Free(self_->i_physicsObject);
      self_->i_physicsObject = nullptr;
    }
    world_.room.physicsWorld = nullptr;
    g_GameSpeed = savedSpeed_;
    Timing_Reset();
    InstanceVariablesTest::TearDown();
  }

  CPhysicsWorld physics_;
  CPhysicsObject* object_ = nullptr;
  double savedSpeed_ = 0;
};

TEST_F(PhysicsVariablesTest, UnitsOfTheSettersAndGetters) {
  ASSERT_TRUE(Set("phy_speed_x", 2));
  EXPECT_FLOAT_EQ(object_->LinearVelocityX(), 12.0f);  // 2 px/step x 0.1 m/px x 60 steps/s
  EXPECT_NEAR(Real("phy_speed_x"), 2, 1e-5);
  // Linear velocity is in pixels per second: 12 m/s at 0.1 m per pixel gives 120.
  EXPECT_NEAR(Real("phy_linear_velocity_x"), 120, 1e-4);
  ASSERT_TRUE(Set("phy_linear_velocity_y", -30));
  EXPECT_FLOAT_EQ(object_->LinearVelocityY(), -3.0f);
  EXPECT_FLOAT_EQ(object_->LinearVelocityX(), 12.0f);  // other component kept
  // The y velocity of -3 m/s is -30 px/s, or -0.5 px per step at 60 steps; hence 2 squared plus
  // 0.5 squared.
  EXPECT_NEAR(Real("phy_speed"), std::sqrt(4.0 + 0.25), 1e-5);

  ASSERT_TRUE(Set("phy_position_x", 50));
  EXPECT_FLOAT_EQ(object_->PositionX(), 5.0f);
  EXPECT_NEAR(Real("phy_position_x"), 50, 1e-4);

  ASSERT_TRUE(Set("phy_rotation", 90));
  EXPECT_EQ(object_->Angle(), 1.5707964f);
  EXPECT_NEAR(Real("phy_rotation"), 90, 1e-4);
  ASSERT_TRUE(Set("phy_angular_velocity", 180));
  EXPECT_FLOAT_EQ(object_->AngularVelocity(), 3.1415927f);

  // Mass 2 with inertia 1 about a centre at (1, 2): 11 about the origin.
  object_->SetMassData(2, 1, 2, 1 + 2 * 5);
  // The inertia read is taken about the body's origin: 1 + 2 x (1 + 4) = 11.
  EXPECT_FLOAT_EQ(Real("phy_mass"), 2);
  EXPECT_FLOAT_EQ(Real("phy_inertia"), 11);
}

TEST_F(PhysicsVariablesTest, FlagsAndTheWakingOfTheBody) {
  object_->SetAwake(false);
  EXPECT_EQ(Real("phy_sleeping"), 1);
  // Moving the body through the variable must also wake it.
  ASSERT_TRUE(Set("phy_position_y", 10));
  EXPECT_EQ(Real("phy_sleeping"), 0);

  ASSERT_TRUE(Set("phy_bullet", 0.6));  // no truncation
  EXPECT_EQ(Real("phy_bullet"), 1);
  // The threshold is strict: 0.5 is still off.
  ASSERT_TRUE(Set("phy_bullet", 0.5));
  EXPECT_EQ(Real("phy_bullet"), 0);

  object_->SetAngularVelocity(4);
  ASSERT_TRUE(Set("phy_fixed_rotation", 0));  // unchanged: velocity kept
  EXPECT_EQ(object_->AngularVelocity(), 4);
  // Switching to fixed rotation is a real change and drops the spin of 4 to 0.
  ASSERT_TRUE(Set("phy_fixed_rotation", 1));
  EXPECT_EQ(object_->AngularVelocity(), 0);
  EXPECT_EQ(Real("phy_fixed_rotation"), 1);

  ASSERT_TRUE(Set("phy_active", 0));
  EXPECT_EQ(Real("phy_active"), 0);
  // Switching the body off does not alter its type.
  EXPECT_EQ(Real("phy_dynamic"), 1);
  EXPECT_EQ(Real("phy_kinematic"), 0);

  // A static body given a velocity becomes kinematic.
  object_->SetType(PHYSICS_BODY_STATIC);
  ASSERT_TRUE(Set("phy_linear_velocity_x", 10));
  EXPECT_EQ(Real("phy_kinematic"), 1);
}

TEST_F(PhysicsVariablesTest, GuardsReportAndRefuse) {
  // The room keeps its physics world for now, so the refusals that follow come from the missing
  // body alone.
  PhysicsObject_Destroy(object_);
  PhysicsObject_Free(object_);
  self_->i_physicsObject = nullptr;
  EXPECT_EQ(Get("phy_mass").kind, VALUE_UNDEFINED);
  EXPECT_EQ(Get("phy_position_x").kind, VALUE_UNDEFINED);
  const std::string noPhysics =
      "Can not set the physics property for object \"obj_ball\", as physics have not been enabled for this object.";
  for (const char* name : {"phy_rotation", "phy_speed_x", "phy_bullet", "phy_active"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Set(name, 1));
    EXPECT_EQ(errors_.Take(), noPhysics);
  }
  EXPECT_FALSE(Physics_CheckSettable(self_, 0, 0));
  EXPECT_EQ(errors_.Take(), noPhysics);

  // A room without physics refuses position and velocity before the body check.
  world_.room.physicsWorld = nullptr;
  // Both the world and the body are missing here, so the message tells which one is checked first.
  EXPECT_FALSE(Set("phy_position_x", 1));
  EXPECT_EQ(errors_.Take(), "Can not set any physics properties as physics has not been in this room.");
  EXPECT_FALSE(Physics_CheckSettable(self_, 0, 1));
  EXPECT_EQ(errors_.Take(), "Can not set any physics properties as physics has not been in this room.");

  // Without a room the same setters quietly do nothing.
  g_CurrentRoom = nullptr;
  EXPECT_TRUE(Set("phy_speed_y", 1));
  EXPECT_EQ(errors_.Take(), "");
  g_CurrentRoom = &world_.room;
}

TEST_F(PhysicsVariablesTest, LeavingTheRootSetDestroysTheBody) {
  // Removing the root destroys the body and nulls the instance's pointer, so the fixture's
  // teardown has no body left to free.
  GC_RemoveRoot(self_);
  EXPECT_EQ(self_->i_physicsObject, nullptr);
  EXPECT_EQ(Get("phy_rotation").kind, VALUE_UNDEFINED);
}

// Points are numbered straight through the manifolds: with two points in each, index 2 is the
// first point of the second one, at (3, 4) metres or (30, 40) pixels. Both points of a manifold
// share its normal.
TEST_F(PhysicsVariablesTest, CollisionDataNumbersPointsAcrossManifolds) {
  CInstance* other = world_.Instance(100002, 0);
  ASSERT_EQ(test::BindShape(&physics_, other, {}), 0);
  PhysicsContactRecord contact;
  contact.manifoldCount = 2;
  contact.fixtureA = other->i_physicsObject->fixtures[0];
  contact.fixtureB = self_->i_physicsObject->fixtures[0];
  PhysicsWorldManifold* manifolds = contact.worldManifolds;
  manifolds[0].pointCount = 2;
  manifolds[0].pointsX[0] = 1.0f;
  manifolds[0].pointsX[1] = 2.0f;
  manifolds[0].normalX = -1.0f;
  manifolds[1].pointCount = 2;
  manifolds[1].pointsX[0] = 3.0f;
  manifolds[1].pointsY[0] = 4.0f;
  manifolds[1].normalY = 1.0f;

  EXPECT_EQ(Real("phy_collision_points"), 0);  // no contact
  physics_.currentContact = &contact;
  EXPECT_EQ(Real("phy_collision_points"), 4);
  EXPECT_NEAR(Real("phy_collision_x", 2), 30, 1e-4);
  EXPECT_NEAR(Real("phy_collision_y", 2), 40, 1e-4);
  EXPECT_NEAR(Real("phy_collision_x", 1), 20, 1e-4);
  // Self owns fixture B: the normals turn round to point away from it.
  EXPECT_EQ(Real("phy_col_normal_x", 1), 1);
  // Index 3 lies in the second manifold, whose normal (0, 1) is flipped for self.
  EXPECT_EQ(Real("phy_col_normal_y", 3), -1);

  // Past the last point nothing is written: the reader's unset stays.
  EXPECT_EQ(Get("phy_collision_x", 4).kind, VALUE_UNSET);
  EXPECT_EQ(Get("phy_col_normal_x", 4).kind, VALUE_UNSET);

  struct Case {
    const char* name;
    const char* message;
  } errors[] = {{"phy_collision_x", "Invalid index passed to phy_collision_x -1"},
                {"phy_collision_y", "Invalid index passed to phy_collision_y -1"},
                {"phy_col_normal_x", "Invalid index passed to phy_col_normal_x -1"},
                {"phy_col_normal_y", "Invalid index passed to phy_col_normal_y -1"}};
  // A negative index is an error that fails the read, unlike one past the end.
  for (const Case& c : errors) {
    Get(c.name, -1);
    EXPECT_FALSE(ok_) << c.name;
    EXPECT_EQ(errors_.Take(), c.message);
  }

  // The contact still holds four points, but they do not count for an instance that owns neither
  // fixture.
  contact.fixtureB = other->i_physicsObject->fixtures[0];  // self no longer in the contact
  EXPECT_EQ(Real("phy_collision_points"), 0);
  // The contact is a local, so the world must let go of it before the test returns.
  physics_.currentContact = nullptr;
}

}  // namespace
