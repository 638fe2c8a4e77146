// The camera and view builtins.
#include "Files/Function/Function_Camera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Room/Room_Main.h"
#include "support/BuiltinCall.h"
#include "support/StateGuard.h"
#include "support/Values.h"

namespace {

using test::Real;

// Only the camera builtins are registered here, which lets a test compare the whole table with an
// expected list. Results of Call and Number stay in held_ until the test ends.
class CameraBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is emptied first, so the positions and the count that follow come from
    // Camera_InitFunctions alone.
    Function_ResetRegistry();
    Camera_InitFunctions();
  }
  void TearDown() override {
    for (RValue& v : held_) FreeRValue(&v);
    if (room_ != nullptr) {
      // The global is cleared before the room is deleted, so that it never points at freed memory.
      g_CurrentRoom = nullptr;
      room_->FreeContents();
      delete room_;
    }
    // Cameras live in a global store. Clearing it lets every test count on its first camera having
    // id 0.
    Camera_DestroyAll();
    Function_ResetRegistry();
  }
  RValue Call(const char* name, std::initializer_list<RValue> args) {
    // held_ owns the result and frees it in TearDown. The caller gets a plain copy that refers to
    // the same data and must not free it.
    return held_.emplace_back(caller_.Call(name, args));
  }
  double Number(const char* name, std::initializer_list<RValue> args) {
    return RValueToReal(&held_.emplace_back(caller_.Call(name, args)));
  }
  // Meant to be called at most once per test: room_ keeps a single room, and a second call would
  // lose the first without freeing it.
  CRoom* CurrentRoom() {
    room_ = new CRoom();
    room_->Clear();
    g_CurrentRoom = room_;
    return room_;
  }
  // The array is not put into held_, so the caller has to free it.
  static RValue Matrix(int32_t length, const float* values) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    v.pArray = AllocScriptArray();
    ResizeRValueArray(v.pArray, length);
    // The index wraps at 16, so values needs sixteen entries at most, whatever length is asked
    // for.
    for (int32_t i = 0; i < length; ++i) SetRValueReal(&v.pArray->items[i], values[i % 16]);
    return v;
  }
  static std::vector<float> Entries(const RValue& array) {
    std::vector<float> out;
    // Anything but an array gives an empty list, which the size checks in the tests then catch.
    if (GetRValueKind(&array) != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < array.pArray->length; ++i)
      out.push_back(static_cast<float>(RValueToReal(&array.pArray->items[i])));
    return out;
  }

  // Declared first and therefore destroyed after the other members.
  test::StateGuard guard_;
  test::BuiltinCaller caller_;
  std::vector<RValue> held_;
  CRoom* room_ = nullptr;
};

struct Signature {
  const char* name;
  int32_t argc;
};
// The order matters: entry i is compared with position i of the builtin table. The 4 for
// camera_create_view is a minimum, as that builtin takes up to ten arguments in these tests.
const Signature kBuiltins[] = {
    {"camera_create", 0},
    {"camera_create_view", 4},
    {"camera_destroy", 1},
    {"camera_apply", 1},
    {"camera_copy_transforms", 2},
    {"camera_get_active", 0},
    {"camera_get_default", 0},
    {"camera_set_default", 1},
    {"camera_set_view_mat", 2},
    {"camera_set_proj_mat", 2},
    {"camera_set_update_script", 2},
    {"camera_set_begin_script", 2},
    {"camera_set_end_script", 2},
    {"camera_set_view_pos", 3},
    {"camera_set_view_size", 3},
    {"camera_set_view_speed", 3},
    {"camera_set_view_border", 3},
    {"camera_set_view_angle", 2},
    {"camera_set_view_target", 2},
    {"camera_get_view_mat", 1},
    {"camera_get_proj_mat", 1},
    {"camera_get_update_script", 1},
    {"camera_get_begin_script", 1},
    {"camera_get_end_script", 1},
    {"camera_get_view_x", 1},
    {"camera_get_view_y", 1},
    {"camera_get_view_width", 1},
    {"camera_get_view_height", 1},
    {"camera_get_view_speed_x", 1},
    {"camera_get_view_speed_y", 1},
    {"camera_get_view_border_x", 1},
    {"camera_get_view_border_y", 1},
    {"camera_get_view_angle", 1},
    {"camera_get_view_target", 1},
    {"view_get_camera", 1},
    {"view_get_visible", 1},
    {"view_get_xport", 1},
    {"view_get_yport", 1},
    {"view_get_wport", 1},
    {"view_get_hport", 1},
    {"view_get_surface_id", 1},
    {"view_set_camera", 2},
    {"view_set_visible", 2},
    {"view_set_xport", 2},
    {"view_set_yport", 2},
    {"view_set_wport", 2},
    {"view_set_hport", 2},
    {"view_set_surface_id", 2},
};

TEST_F(CameraBuiltins, TheFortyEightAreRegisteredInOrderAndAnswerMinusOneForNoCamera) {
  ASSERT_EQ(std::size(kBuiltins), 48u);
  ASSERT_EQ(g_BuiltinCount, 48);
  CurrentRoom();
  for (int32_t i = 0; i < 48; ++i) {
    const Signature& s = kBuiltins[i];
    SCOPED_TRACE(s.name);
    EXPECT_STREQ(g_BuiltinTable[i].name, s.name);
    EXPECT_EQ(g_BuiltinTable[i].argc, s.argc);
    const std::string name = s.name;
    // These have been checked for name and count but are not called. The first two would make
    // cameras, copying reports a missing camera as an error, and the view builtins do not take a
    // camera as their first argument.
    if (name == "camera_create" || name == "camera_create_view" || name == "camera_copy_transforms" ||
        name.rfind("view_", 0) == 0)
      continue;
    // Camera 99 names nothing; the matrix setters get a proper array.
    std::vector<RValue> args(static_cast<size_t>(s.argc), Real(99));
    RValue r;
    SetRValueUndefined(&r);
    // The handler is called directly so that r is known to be undefined beforehand. That is how
    // the test can see that camera_set_default writes no result.
    g_BuiltinTable[i].handler(&r, nullptr, nullptr, s.argc, args.data());
    if (name == "camera_set_default") {
      EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED);  // left as handed in
    } else {
      EXPECT_EQ(RValueToReal(&r), -1.0);
    }
    FreeRValue(&r);
  }
  // A camera that does not exist is answered with -1 alone; none of these calls may report an
  // error.
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(CameraBuiltins, ArgumentCountsAreCheckedWithTheBuiltinsName) {
  EXPECT_EQ(Number("camera_create", {Real(1)}), -1.0);
  EXPECT_EQ(caller_.TakeErrors(), "camera_create() - doesn't take any arguments");
  // The store has not even been given room for a first camera, so the count was checked before
  // anything was created.
  EXPECT_EQ(CameraStore.capacity, 0);  // no camera made
  EXPECT_EQ(Number("camera_create_view", {Real(0), Real(0), Real(10)}), -1.0);
  EXPECT_EQ(caller_.TakeErrors(), "camera_create_view() - must have at least 4 arguments");
  EXPECT_EQ(Number("camera_destroy", {}), -1.0);
  EXPECT_EQ(caller_.TakeErrors(), "camera_destroy() - wrong number of arguments");
  // Two arguments where three are needed. The count is checked first, so it does not matter that
  // no camera 0 exists.
  EXPECT_EQ(Number("camera_set_view_pos", {Real(0), Real(1)}), -1.0);
  EXPECT_EQ(caller_.TakeErrors(), "camera_set_view_pos() - wrong number of arguments");
}

TEST_F(CameraBuiltins, ACameraFromFourArgumentsFollowsWithoutLimitAndFlipsY) {
  // The four arguments are position and size. The others take their defaults: a speed of -1 on
  // both axes, border 0, angle 0 and no target.
  const double id = Number("camera_create_view", {Real(0), Real(0), Real(640), Real(480)});
  EXPECT_EQ(id, 0.0);
  EXPECT_EQ(Number("camera_get_view_speed_x", {Real(id)}), -1.0);
  EXPECT_EQ(Number("camera_get_view_speed_y", {Real(id)}), -1.0);
  EXPECT_EQ(Number("camera_get_view_border_x", {Real(id)}), 0.0);
  EXPECT_EQ(Number("camera_get_view_angle", {Real(id)}), 0.0);
  EXPECT_EQ(Number("camera_get_view_target", {Real(id)}), -1.0);
  EXPECT_EQ(Number("camera_get_view_width", {Real(id)}), 640.0);
  const std::vector<float> proj = Entries(Call("camera_get_proj_mat", {Real(id)}));
  ASSERT_EQ(proj.size(), 16u);
  // The vertical scale is negative, which turns the y axis over: -2 / 480 against +2 / 640 for the
  // horizontal one. Entry 10 scales depth over a range of 32000.
  EXPECT_FLOAT_EQ(proj[5], -2.0f / 480.0f);
  EXPECT_FLOAT_EQ(proj[0], 2.0f / 640.0f);
  EXPECT_FLOAT_EQ(proj[10], 1.0f / 32000.0f);

  // A moved camera is rebuilt before its matrix is read.
  Call("camera_set_view_pos", {Real(id), Real(100), Real(0)});
  const std::vector<float> view = Entries(Call("camera_get_view_mat", {Real(id)}));
  ASSERT_EQ(view.size(), 16u);
  // The view is centred on the middle of the camera's area: 100 + 640 / 2 = 420, entered with its
  // sign reversed.
  EXPECT_FLOAT_EQ(view[12], -420.0f);

  // The ten-argument form.
  const double full = Number("camera_create_view", {Real(1), Real(2), Real(3), Real(4), Real(5), Real(6), Real(7),
                                                    Real(8), Real(9), Real(10)});
  // Every argument has a different value, so a swapped pair would show. The fifth is the angle,
  // the sixth the target, the eighth the vertical speed and the tenth the vertical border.
  EXPECT_EQ(Number("camera_get_view_angle", {Real(full)}), 5.0);
  EXPECT_EQ(Number("camera_get_view_speed_y", {Real(full)}), 8.0);
  EXPECT_EQ(Number("camera_get_view_border_y", {Real(full)}), 10.0);
  const RValue target = Call("camera_get_view_target", {Real(full)});
  // The target was passed as a plain 6 but comes back as an instance reference with that index.
  EXPECT_EQ(RefTypeOf(&target), RefKind::Instance);
  EXPECT_EQ(RefIndexOf(&target), 6);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(CameraBuiltins, MatrixSettersTakeSixteenEntriesOfACreatedArray) {
  const double id = Number("camera_create_view", {Real(0), Real(0), Real(100), Real(50)});
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The camera is the first of the test, so Camera_Find(0) is the one just made. The entry is
  // remembered to show that a refused matrix changes nothing.
  const float before = Camera_Find(0)->viewMatrix[12];
  // One entry short: the length has to be checked before any entry is copied.
  RValue fifteen = Matrix(15, identity);
  Call("camera_set_view_mat", {Real(id), fifteen});
  EXPECT_EQ(caller_.TakeErrors(), "camera_set_view_mat() - must be 16 entries in array");
  EXPECT_EQ(Camera_Find(0)->viewMatrix[12], before);
  Call("camera_set_proj_mat", {Real(id), Real(3)});
  EXPECT_EQ(caller_.TakeErrors(), "camera_set_proj_mat() - array invalid (has it been created properly?)");
  FreeRValue(&fifteen);

  RValue sixteen = Matrix(16, identity);
  Call("camera_set_proj_mat", {Real(id), sixteen});
  FreeRValue(&sixteen);
  EXPECT_EQ(caller_.TakeErrors(), "");
  const std::vector<float> proj = Entries(Call("camera_get_proj_mat", {Real(id)}));
  ASSERT_EQ(proj.size(), 16u);
  // An identity matrix goes in and entry 5 comes back as -1, because the setter turns the y axis
  // over as well. The horizontal scale stays 1.
  EXPECT_EQ(proj[5], -1.0f);
  EXPECT_EQ(proj[0], 1.0f);
}

TEST_F(CameraBuiltins, CopyingTransformsNamesTheFirstMissingCamera) {
  const double a = Number("camera_create_view", {Real(5), Real(6), Real(70), Real(80), Real(0), Real(3)});
  const double b = Number("camera_create", {});
  // Neither 9 nor 8 exists, but only the destination is reported, as it is looked at first. The
  // next call has a valid destination and so reaches the check of the source.
  Call("camera_copy_transforms", {Real(9), Real(8)});
  EXPECT_EQ(caller_.TakeErrors(), "camera_copy_transforms() - camera to copy to doesn't exist");
  Call("camera_copy_transforms", {Real(b), Real(8)});
  EXPECT_EQ(caller_.TakeErrors(), "camera_copy_transforms() - camera to copy from doesn't exist");
  // Copying a camera onto itself is refused with its own message.
  Call("camera_copy_transforms", {Real(a), Real(a)});
  EXPECT_EQ(caller_.TakeErrors(), "camera_copy_transforms() - source and destination cameras are the same");
  Call("camera_copy_transforms", {Real(b), Real(a)});
  EXPECT_EQ(caller_.TakeErrors(), "");
  EXPECT_EQ(Number("camera_get_view_height", {Real(b)}), 80.0);
  EXPECT_EQ(Number("camera_get_view_target", {Real(b)}), -1.0);  // the target stays
  // The matrices are copied along with the size, so both cameras now project alike.
  EXPECT_EQ(Camera_Find(1)->projectionMatrix[5], Camera_Find(0)->projectionMatrix[5]);
}

TEST_F(CameraBuiltins, DestroyedCamerasAnswerMinusOneAndTheDefaultMustExist) {
  const double id = Number("camera_create", {});
  Call("camera_apply", {Real(id)});
  EXPECT_EQ(Number("camera_get_active", {}), id);
  Call("camera_set_default", {Real(id)});
  EXPECT_EQ(Number("camera_get_default", {}), id);
  // There is no camera 5, so the previous default stays in place and no error is raised.
  Call("camera_set_default", {Real(5)});
  EXPECT_EQ(Number("camera_get_default", {}), id);
  Call("camera_destroy", {Real(id)});
  // Destroying the camera also clears it as active and as default, so neither goes on naming an id
  // that is gone.
  EXPECT_EQ(Number("camera_get_active", {}), -1.0);
  EXPECT_EQ(Number("camera_get_default", {}), -1.0);
  EXPECT_EQ(Number("camera_get_view_x", {Real(id)}), -1.0);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(CameraBuiltins, ScriptsComeBackAsStoredAndObjectTargetsAsInstanceReferences) {
  const double id = Number("camera_create", {});
  EXPECT_EQ(Number("camera_get_begin_script", {Real(id)}), -1.0);
  Call("camera_set_begin_script", {Real(id), Real(12)});
  // A script comes back as the plain number that was stored, while the target below is turned into
  // a reference.
  EXPECT_EQ(Number("camera_get_begin_script", {Real(id)}), 12.0);
  Call("camera_set_view_target", {Real(id), Real(3)});
  const RValue target = Call("camera_get_view_target", {Real(id)});
  EXPECT_EQ(RefTypeOf(&target), RefKind::Instance);
  EXPECT_EQ(RefIndexOf(&target), 3);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(CameraBuiltins, ViewsOutsideTheEightMeanViewZeroAndVisibilityRoundsToEven) {
  // No room is current yet. The getters then give fixed answers: -1 for the port position and the
  // surface, 0 for the camera.
  EXPECT_EQ(Number("view_get_xport", {Real(0)}), -1.0);
  EXPECT_EQ(Number("view_get_camera", {Real(0)}), 0.0);
  EXPECT_EQ(Number("view_get_surface_id", {Real(0)}), -1.0);
  Call("view_set_xport", {Real(0), Real(5)});  // no room: nothing

  CRoom* room = CurrentRoom();
  // Views are numbered 0 to 7. 12 here, and -3 and 40 below, lie outside and land on view 0.
  Call("view_set_xport", {Real(12), Real(100)});
  EXPECT_EQ(room->views[0]->portX, 100);
  Call("view_set_yport", {Real(-3), Real(2.5)});
  // A half rounds to the even neighbour, so 2.5 becomes 2.
  EXPECT_EQ(room->views[0]->portY, 2);
  EXPECT_EQ(Number("view_get_yport", {Real(40)}), 2.0);

  // The view starts out visible, so that 0.5 rounding to 0 makes a change that can be seen. 0.6
  // rounds to 1 and turns it back on.
  room->views[0]->visible = 1;
  Call("view_set_visible", {Real(0), Real(0.5)});
  EXPECT_EQ(room->views[0]->visible, 0);
  Call("view_set_visible", {Real(0), Real(0.6)});
  EXPECT_EQ(room->views[0]->visible, 1);
  EXPECT_EQ(Number("view_get_visible", {Real(0)}), 1.0);

  Call("view_set_camera", {Real(3), Real(7.5)});
  // 7.5 lies between 7 and 8, and the even one is 8.
  EXPECT_EQ(Number("view_get_camera", {Real(3)}), 8.0);
  Call("view_set_surface_id", {Real(3), Real(4)});
  const RValue surface = Call("view_get_surface_id", {Real(3)});
  // The surface is stored from a plain number and returned as a surface reference; without a room
  // the same getter gave -1.
  EXPECT_EQ(RefTypeOf(&surface), RefKind::Surface);
  EXPECT_EQ(RefIndexOf(&surface), 4);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

}  // namespace
