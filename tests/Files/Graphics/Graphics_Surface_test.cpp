// Surfaces: ids that are never handed out twice, the target stack and its
// limits, resizing and freeing around it, and read-backs on the OpenGL device.
#include "Files/Graphics/Graphics_Surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Surface.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_SurfaceBuffer.h"
#include "Files/Graphics/Graphics_TBitmap.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"

namespace {

using test::Real;

// This text and the next differ only in the first letter, but they come from different limits: 17
// entries on the surface stack, and 8 nested levels on the device's target stack. The exact
// comparison tells a test which limit was hit.
const char* const kStackFull =
    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
const char* const kDeviceStackFull =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
const char* const kUnbalanced = "Unbalanced surface stack. you are trying to pop a surface that has not been set.";
const char* const kInUse =
    "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface stack.";

// Looks one builtin up first, so that the whole set is registered once however many tests run in
// the process.
void RegisterSurfaceBuiltins() {
  int32_t id;
  if (!Function_Find("surface_create", &id)) InitGraphicFunctions();
}

// Runs the surface builtins against the recording device, inside an open frame. Create, SetTarget
// and Reset go through the builtins as a script call would, so argument checks and error texts are
// covered too. Each set has to be matched by a reset, or the entry stays on the shared stack in
// g_Surfaces.
class SurfaceTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    RegisterSurfaceBuiltins();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
  }
  void TearDown() override {
    // Ends the frame begun in SetUp before the base fixture is torn down.
    Graphics_FrameEnd(false);
    GraphicsFixture::TearDown();
  }
  // The builtin answers with a reference, not a plain number; the surface id is its 32-bit value.
  int32_t Create(int32_t w = 16, int32_t h = 16) {
    RValue r = call_.Call("surface_create", {Real(w), Real(h)});
    EXPECT_EQ(GetRValueKind(&r), static_cast<uint32_t>(VALUE_REF));
    return r.v32;
  }
  bool SetTarget(int32_t id) { return call_.Number("surface_set_target", {test::Ref(RefKind::Surface, id)}) != 0; }
  bool Reset() { return call_.Number("surface_reset_target", {}) != 0; }
  // Collects the errors the builtins raise. TakeErrors also empties the collection, so each check
  // sees only what was raised since the one before.
  test::BuiltinCaller call_;
};

TEST_F(SurfaceTest, IdsCountUpAndAreNeverHandedOutTwice) {
  // The counter is read instead of assumed, because it is global and goes on from whatever earlier
  // tests created.
  const int32_t base = g_SurfaceNextId;
  EXPECT_EQ(Create(), base);
  EXPECT_EQ(Create(), base + 1);
  EXPECT_EQ(Create(), base + 2);
  call_.Call("surface_free", {test::Ref(RefKind::Surface, base + 1)});
  EXPECT_EQ(call_.Number("surface_exists", {test::Ref(RefKind::Surface, base + 1)}), 0);
  // The freed base + 1 is not filled again; the count goes on to base + 3.
  EXPECT_EQ(Create(), base + 3);
  // A restart frees every surface; the ids go on.
  GR_Surface_FreeAll();
  EXPECT_EQ(g_Surfaces.count, 0);
  EXPECT_EQ(Create(), base + 4);
  // Resetting the surface state does not rewind the counter either.
  Surface_ResetState();
  EXPECT_EQ(Create(), base + 5);
  EXPECT_EQ(call_.TakeErrors(), "");
}

// The switch is read when a surface's textures are made, not when it is used. Turning depth back
// on therefore leaves the existing surface without a depth texture, shown as -1, until a resize
// makes its textures again under the new setting.
TEST_F(SurfaceTest, DepthBuffersFollowTheSwitchWhenTexturesAreMade) {
  const int32_t with = Create();
  call_.Call("surface_depth_disable", {test::Bool(true)});
  EXPECT_EQ(call_.Number("surface_get_depth_disable", {}), 1);
  const int32_t without = Create();
  EXPECT_GE(GR_Surface_FindRecord(with)->depthTexture, 0);
  EXPECT_EQ(GR_Surface_FindRecord(without)->depthTexture, -1);
  call_.Call("surface_depth_disable", {test::Bool(false)});
  EXPECT_EQ(GR_Surface_FindRecord(without)->depthTexture, -1);
  ASSERT_TRUE(GR_Surface_Resize(without, 8, 8));
  EXPECT_GE(GR_Surface_FindRecord(without)->depthTexture, 0);
  EXPECT_EQ(GR_Surface_GetWidth(without), 8);
  EXPECT_EQ(GR_Surface_GetFormat(without), kSurfaceRGBA8Unorm);
}

TEST_F(SurfaceTest, ANewSurfaceIsClearedWhenFirstDrawnInto) {
  const int32_t id = Create();
  const size_t before = gpu.clears.size();
  // The first bind adds two clears: one of colour to alpha 0 that leaves depth alone, and one of
  // depth to 1.0 together with the stencil.
  ASSERT_TRUE(SetTarget(id));
  ASSERT_EQ(gpu.clears.size(), before + 2) << "the colour, then the depth and stencil";
  EXPECT_EQ(gpu.clears[before].rgba[3], 0.0f);
  EXPECT_FALSE(gpu.clears[before].depth);
  EXPECT_TRUE(gpu.clears[before + 1].depth && gpu.clears[before + 1].stencil);
  EXPECT_EQ(gpu.clears[before + 1].depthValue, 1.0f);
  ASSERT_TRUE(Reset());
  ASSERT_TRUE(SetTarget(id));
  EXPECT_EQ(gpu.clears.size(), before + 2) << "only the first bind clears";
  ASSERT_TRUE(Reset());
}

TEST_F(SurfaceTest, TheEighteenthSetOfOneSurfaceFails) {
  const int32_t id = Create();
  // Setting the surface that is already the target adds a stack entry but no device level, so this
  // run reaches the 17-entry limit while the device stack stays at 1.
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(SetTarget(id)) << i;
  EXPECT_EQ(g_TargetStack.current, 1) << "only the first set pushes a device level";
  EXPECT_FALSE(SetTarget(id));
  EXPECT_EQ(call_.TakeErrors(), kStackFull);
  // The refused set leaves no entry behind, so 17 resets, 16 here and one more below, empty the
  // stack.
  EXPECT_EQ(g_Surfaces.stackCount, 17);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(Reset());
  EXPECT_EQ(g_TargetStack.current, 1) << "the device level goes with the last reset";
  ASSERT_TRUE(Reset());
  EXPECT_EQ(g_TargetStack.current, 0);
  EXPECT_EQ(g_Surfaces.slots[0], -1);
  // A reset on an empty stack fails with an error and changes nothing that a later set relies on.
  EXPECT_FALSE(Reset());
  EXPECT_EQ(call_.TakeErrors(), kUnbalanced);
}

// Each different surface takes a device level of its own, so here the limit of 8 levels is met
// long before the 17 entries are used up.
TEST_F(SurfaceTest, NineNestedSurfacesFillTheDeviceStack) {
  int32_t ids[9];
  for (int32_t& id : ids) id = Create(4, 4);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(SetTarget(ids[i])) << i;
  EXPECT_FALSE(SetTarget(ids[8]));
  EXPECT_EQ(call_.TakeErrors(), kDeviceStackFull);
  // The failed set takes its entry back: the eight sets need eight resets.
  EXPECT_EQ(g_Surfaces.stackCount, 8);
  // The target is still the eighth surface, not the one whose set failed.
  EXPECT_EQ(g_Surfaces.slots[0], ids[7]);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Reset()) << i;
  EXPECT_EQ(call_.TakeErrors(), "");
  EXPECT_EQ(g_Surfaces.stackCount, 0);
  EXPECT_EQ(g_TargetStack.current, 0);
}

// A bind the device cannot make (no texture to draw into) fails the set and
// leaves the targets, the surface stack and the device's levels as they
// were: nothing is left for a reset to miss.
TEST_F(SurfaceTest, AFailedBindUndoesTheSetOnEverySlot) {
  const int32_t outer = Create(4, 4);
  ASSERT_TRUE(SetTarget(outer));
  // Created before the fault is switched on, yet its set still fails: the device texture is made
  // at the first bind, not by surface_create.
  const int32_t broken = Create(4, 4);
  gpu.faults.failCreates = {"texture"};
  console.Clear();
  // Three rounds, because an entry or level left over by a failed set would add up and show in the
  // counts.
  for (int round = 0; round < 3; ++round) {
    EXPECT_FALSE(SetTarget(broken)) << round;
    EXPECT_EQ(g_Surfaces.stackCount, 1) << round;
    EXPECT_EQ(g_TargetStack.current, 1) << round;
    EXPECT_EQ(g_Surfaces.slots[0], outer) << round;
  }
  EXPECT_EQ(console.All(),
            "surface_set_target failing as SetRenderTarget failed 2\n"
            "surface_set_target failing as SetRenderTarget failed 2\n"
            "surface_set_target failing as SetRenderTarget failed 2\n");
  // The same failure on slot 1, which has to leave that slot empty both in g_Surfaces and in the
  // device's current level.
  EXPECT_EQ(call_.Number("surface_set_target_ext", {Real(1), test::Ref(RefKind::Surface, broken)}), 0);
  EXPECT_EQ(g_Surfaces.slots[1], -1);
  EXPECT_EQ(g_TargetStack.levels[g_TargetStack.current].colour[1], nullptr);
  gpu.faults.failCreates.clear();
  ASSERT_TRUE(Reset());
  EXPECT_EQ(g_TargetStack.current, 0) << "the one reset pops the outer set's level";
  EXPECT_EQ(g_Surfaces.slots[0], -1);
  EXPECT_FALSE(Reset());
  EXPECT_EQ(call_.TakeErrors(), kUnbalanced);
}

TEST_F(SurfaceTest, ABoundOrStackedSurfaceCannotBeResized) {
  const int32_t below = Create(), top = Create();
  // After these two sets, top is bound and below is only on the stack, waiting to come back. Both
  // count as in use.
  ASSERT_TRUE(SetTarget(below));
  ASSERT_TRUE(SetTarget(top));
  for (int32_t id : {below, top}) {
    RValue r = call_.Call("surface_resize", {test::Ref(RefKind::Surface, id), Real(32), Real(32)});
    EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED);
    EXPECT_EQ(call_.TakeErrors(), kInUse);
    EXPECT_EQ(GR_Surface_GetWidth(id), 16);
  }
  // Nor is one freed: it stays bound and intact.
  for (int32_t id : {below, top}) {
    call_.Call("surface_free", {test::Ref(RefKind::Surface, id)});
    EXPECT_EQ(call_.TakeErrors(),
              "Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
              "surface stack.");
    EXPECT_TRUE(GR_Surface_Exists(id));
  }
  EXPECT_EQ(g_Surfaces.stackCount, 2);
  EXPECT_EQ(g_Surfaces.slots[0], top);
  ASSERT_TRUE(Reset());
  ASSERT_TRUE(Reset());
  // With both entries popped the same surface can be resized, so the refusal came from the stack
  // and not from the sizes.
  EXPECT_EQ(call_.Number("surface_resize", {test::Ref(RefKind::Surface, below), Real(32), Real(24)}), 1);
  EXPECT_EQ(GR_Surface_GetHeight(below), 24);
}

// A set on slot 1 adds no entry of its own. The one reset that undoes the set of slot 0 also puts
// slot 1 back to the value it had before, here -1, so an extra target needs no reset of its own.
TEST_F(SurfaceTest, ASecondSlotComesBackFromTheEntryOfTheLastSet) {
  const int32_t main = Create(), extra = Create();
  ASSERT_TRUE(SetTarget(main));
  EXPECT_EQ(call_.Number("surface_set_target_ext", {Real(1), test::Ref(RefKind::Surface, extra)}), 1);
  EXPECT_EQ(g_Surfaces.slots[1], extra);
  EXPECT_NE(g_TargetStack.levels[g_TargetStack.current].colour[1], nullptr);
  ASSERT_TRUE(Reset());
  EXPECT_EQ(g_Surfaces.slots[1], -1);
  EXPECT_EQ(g_TargetStack.levels[g_TargetStack.current].colour[1], nullptr);
  // A bad slot is reported on the console only, while a surface that does not exist raises an
  // error.
  EXPECT_EQ(call_.Number("surface_set_target_ext", {Real(4), test::Ref(RefKind::Surface, extra)}), 0);
  EXPECT_NE(console.All().find("surface_set_target failing as stage not valid 4 0\n"), std::string::npos);
  EXPECT_FALSE(SetTarget(999));
  EXPECT_EQ(call_.TakeErrors(), "Trying to set a surface target that does not exist.");
}

TEST_F(SurfaceTest, TheResetGivesTheCameraBack) {
  CCamera* room = Camera_Create();
  ASSERT_NE(room, nullptr);
  room->viewX = 100;
  room->viewY = 50;
  room->viewWidth = 320;
  room->viewHeight = 240;
  // The arguments are the centre of the view: 100 + 320 / 2 = 260 and 50 + 240 / 2 = 170.
  room->BuildViewMatrix(260, 170);
  CameraStore.current = room;
  room->Apply();
  // Keeps just the horizontal and vertical scale of the projection, in elements 0 and 1, to
  // compare after the reset.
  const float projection[16] = {room->projectionMatrix[0], room->projectionMatrix[5]};
  const int32_t id = Create(64, 32);
  ASSERT_TRUE(SetTarget(id));
  // Inside the surface: the fallback camera over the whole surface.
  ASSERT_NE(CameraStore.current, room);
  EXPECT_EQ(CameraStore.current->viewWidth, 64);
  EXPECT_EQ(CameraStore.current->viewHeight, 32);
  ASSERT_TRUE(Reset());
  // Both the pointer and the matrix are checked, since the set must not have altered the room's
  // camera while another one was in use.
  EXPECT_EQ(CameraStore.current, room);
  EXPECT_EQ(room->projectionMatrix[0], projection[0]);
  EXPECT_EQ(room->projectionMatrix[5], projection[1]);

  // A camera destroyed while stacked: the current camera takes the saved view.
  ASSERT_TRUE(SetTarget(id));
  CCamera* inside = CameraStore.current;
  Camera_Destroy(room->id);
  // Destroying the camera marks the stack entry with -2, so the reset does not look for a camera
  // that is gone. The view saved in the entry is put into the current camera instead, which is why
  // it ends with the room's 100 and 320.
  EXPECT_EQ(g_Surfaces.stack[0].cameraId, -2);
  ASSERT_TRUE(Reset());
  EXPECT_EQ(CameraStore.current, inside);
  EXPECT_EQ(inside->viewX, 100);
  EXPECT_EQ(inside->viewWidth, 320);

  // Pushed with no camera: none comes back.
  CameraStore.current = nullptr;
  // The set still installs a camera for the surface, so the reset has to put back the null it
  // found.
  ASSERT_TRUE(SetTarget(id));
  EXPECT_NE(CameraStore.current, nullptr);
  ASSERT_TRUE(Reset());
  EXPECT_EQ(CameraStore.current, nullptr);
  // Cameras live in a global store, so they are removed before another test runs.
  Camera_DestroyAll();
}

// A plain free leaves the application surface alone, and invalidating it shrinks it to 1 by 1
// instead of removing it, so its id stays valid. Only a forced free removes it.
TEST_F(SurfaceTest, TheApplicationSurfaceNeedsForceToBeFreed) {
  const int32_t id = Create();
  ApplicationSurfaceId = id;
  GR_Surface_Free(id, false);
  EXPECT_TRUE(GR_Surface_Exists(id));
  ASSERT_TRUE(GR_Surface_Invalidate(id));
  EXPECT_EQ(GR_Surface_GetWidth(id), 1);
  EXPECT_EQ(GR_Surface_GetHeight(id), 1);
  GR_Surface_Free(id, true);
  EXPECT_FALSE(GR_Surface_Exists(id));
  // Freeing all surfaces also puts the global application surface id back to none, so later tests
  // do not inherit it.
  GR_Surface_FreeAll();
  EXPECT_EQ(ApplicationSurfaceId, kNoApplicationSurface);
}

// Format 8 lies between named formats but has no name itself, so a range check would not be
// enough.
TEST_F(SurfaceTest, FormatNames) {
  EXPECT_STREQ(GR_Surface_FormatName(6), "surface_rgba8unorm");
  EXPECT_STREQ(GR_Surface_FormatName(12), "surface_r8unorm");
  EXPECT_STREQ(GR_Surface_FormatName(15), "surface_rgba32float");
  EXPECT_STREQ(GR_Surface_FormatName(8), "surface_unknown");
}

// On the OpenGL device: drawing into a surface and reading it back.
class SurfacePixelsTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    RegisterSurfaceBuiltins();
    ASSERT_TRUE(Open(0, 32, 32));
    // Without a context there is nothing to read pixels from, so the tests are skipped, not
    // failed.
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    ASSERT_TRUE(Graphics_FrameBegin());
    GR_Port_Set(0, 0, 32, 32);
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a skip too, and then no frame was begun.
    if (Graphics::HasDevice()) Graphics_FrameEnd(false);
    GraphicsFixtureBase::TearDown();
  }
  test::BuiltinCaller call_;
};

TEST_F(SurfacePixelsTest, AReadBackOutsideTheSurfaceIsTransparentBlack) {
  const int32_t id = GR_Surface_Create(8, 8, -1, kSurfaceRGBA8Unorm);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id, -1));
  // Clear colours are packed with red in the low byte, so 0xFF0000FF is opaque red.
  Graphics::Clear(0xFF0000FFu, 0, 1, 1.0f);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  // Asks for columns -2 to 7 of a surface 8 wide: image pixels 0 and 1 fall outside, and pixels 2
  // to 9 are surface columns 0 to 7.
  TBitmap* b = GR_Surface_Screenshot_Part(id, -2, 0, 10, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 10);
  uint8_t* row = nullptr;
  int32_t rowBytes = 0;
  b->Lock(0, &row, &rowBytes);
  const uint32_t* px = reinterpret_cast<const uint32_t*>(row);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[1], 0u);
  // The image's own order, 0xAARRGGBB: the red the surface was cleared to.
  EXPECT_EQ(px[2], 0xFFFF0000u);
  EXPECT_EQ(px[9], 0xFFFF0000u);
  b->Unlock();
  // The caller owns the returned bitmap and deletes it once it is unlocked.
  delete b;
  EXPECT_NE(console.All().find("Trying to grab data from outside surface bounds: x = -2, y = 0, w = 10, h = 2\n"),
            std::string::npos);

  const int32_t r8 = GR_Surface_Create(4, 4, -1, 12);
  // Only the rgba8unorm format can be turned into an image; other formats return null and leave a
  // console message.
  EXPECT_EQ(GR_Surface_Screenshot_Part(r8, 0, 0, 1, 1), nullptr);
  EXPECT_NE(
      console.All().find(
          "GR_Surface_Screenshot_Part - can't add surface with format surface_r8unorm, must be surface_rgba8unorm\n"),
      std::string::npos);
  EXPECT_EQ(call_.Number("surface_getpixel", {test::Ref(RefKind::Surface, id), Real(3), Real(3)}), 0x0000FF)
      << "a colour has red in the low byte";
}

TEST_F(SurfacePixelsTest, ASurfaceDrawsWhereItIsPut) {
  const int32_t id = GR_Surface_Create(4, 4, -1, kSurfaceRGBA8Unorm);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id, -1));
  Graphics::Clear(0xFF00FF00u, 0, 1, 1.0f);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  Graphics::Clear(0xFF000000u, 0, 1, 1.0f);
  // A 32 by 32 view on the 32 by 32 window makes one unit one pixel, which the positions below
  // rely on.
  GR_View_Set2D(0, 0, 32, 32, 0);
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  // The 4 by 4 surface is stretched to 8 by 16 at (8, 8), so it covers columns 8 to 15 and rows 8
  // to 23.
  GR_Surface_DrawStretched(id, 0xFFFFFF, 8, 8, 8, 16, 1.0f);
  uint32_t* pixels = Graphics::ReadPixels(nullptr, 0, 0, 32, 32);
  ASSERT_NE(pixels, nullptr);
  // Pixels are indexed as row * 32 + column. The first and last covered pixels are green; one row
  // below and one column to the right are still black.
  EXPECT_EQ(pixels[8 * 32 + 8], 0xFF00FF00u);
  EXPECT_EQ(pixels[23 * 32 + 15], 0xFF00FF00u);
  EXPECT_EQ(pixels[24 * 32 + 15], 0xFF000000u);
  EXPECT_EQ(pixels[8 * 32 + 16], 0xFF000000u);
  // The pixel array belongs to the caller and comes from the MemoryManager.
  MemoryManager::Free(pixels);
}

TEST_F(SurfacePixelsTest, BuffersCopyASurfaceOutAndBack) {
  BufferGpuServices services{};
  // Buffers reach surfaces only through this table of functions, so it is filled and installed
  // before GetSurface is called.
  GR_Surface_FillBufferServices(&services);
  Buffer_SetGpuServices(&services);
  const int32_t id = GR_Surface_Create(2, 2, -1, kSurfaceRGBA8Unorm);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id, -1));
  Graphics::Clear(0x80402010u, 0, 1, 1.0f);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  // 2 by 2 pixels of 4 bytes take exactly the 16 bytes of the fixed buffer.
  const int32_t index = Buffer_Create(16, BUFFER_FIXED, 1);
  IBuffer* buffer = Buffer_GetByIndex(index);
  buffer->GetSurface(id);
  // 0x80402010 lies in memory as 0x10, 0x20, 0x40, 0x80, so byte 0 is red and byte 3 alpha; byte
  // 15 is the alpha of the last pixel.
  EXPECT_EQ(buffer->data[0], 0x10);  // red first, as the surface keeps it
  EXPECT_EQ(buffer->data[3], 0x80);
  EXPECT_EQ(buffer->data[15], 0x80);
  // Changes only the green byte of each pixel, from 0x20 to 0xEE, so the colour read back is
  // 0x40EE10.
  for (int i = 0; i < 16; i += 4) buffer->data[i + 1] = 0xEE;
  buffer->SetSurface(id, 0);
  EXPECT_EQ(call_.Number("surface_getpixel", {test::Ref(RefKind::Surface, id), Real(1), Real(1)}), 0x40EE10);
  Buffer_FreeAll();
  // The table is local to this test, so it is withdrawn before the test returns.
  Buffer_SetGpuServices(nullptr);
}

}  // namespace

namespace {

TEST_F(SurfaceTest, TheSurfaceBuiltinsRefuseBadSizesFormatsAndMissingSurfaces) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  const int32_t s = Create(8, 8);
  // Format 9 is the r16float one, which surface_save refuses further down.
  const int32_t f = call_.Call("surface_create", {Real(4), Real(4), Real(9)}).v32;
  const std::vector<Case> cases = {
      {"surface_create",
       {Real(0), Real(10)},
       "Can't create a surface with either a width or height with a value less than or equal to zero"},
      {"surface_create", {Real(64), Real(64), Real(7)}, "Surface can't be created with format 7\n"},
      {"surface_create", {Real(64), Real(64), Real(8)}, "Surface can't be created with format 8\n"},
      {"surface_resize", {test::Ref(RefKind::Surface, s), Real(8193), Real(8)}, "Invalid surface dimensions"},
      {"surface_resize", {test::Ref(RefKind::Surface, 999), Real(8), Real(8)}, "Surface does not exist"},
      {"surface_has_depth", {test::Ref(RefKind::Surface, 999)}, "surface_has_depth() - surface does not exist!"},
      {"surface_getpixel_ext",
       {test::Ref(RefKind::Surface, 999), Real(0), Real(0)},
       "Trying to use non-existing surface."},
      {"draw_surface", {test::Ref(RefKind::Surface, 999), Real(0), Real(0)}, "Trying to use non-existing surface."},
      {"surface_save",
       {test::Ref(RefKind::Surface, f), test::StringValue("x.png")},
       "F_SurfaceSave: surface format is surface_r16float but must be surface_rgba8unorm"},
      {"surface_create_ext", {test::StringValue("n"), Real(4), Real(4)}, "surface_create_ext() not supported"},
  };
  for (const Case& c : cases) {
    const std::vector<RValue>& a = c.args;
    // Call takes a braced list, whose length is fixed in the source, so the argument count picks a
    // branch. Cases need one to three arguments: a fourth would be dropped without notice.
    RValue r = a.size() == 1   ? call_.Call(c.name, {a[0]})
               : a.size() == 2 ? call_.Call(c.name, {a[0], a[1]})
                               : call_.Call(c.name, {a[0], a[1], a[2]});
    FreeRValue(&r);
    EXPECT_EQ(call_.TakeErrors(), c.error) << c.name;
  }
  // String arguments hold memory that is released by hand, after the last case has used them. The
  // cast is needed because the table is const.
  for (const Case& c : cases)
    for (const RValue& v : c.args) FreeRValue(const_cast<RValue*>(&v));
  // 8192 is accepted where 8193 was refused above, so this is the exact limit.
  EXPECT_EQ(call_.Number("surface_resize", {test::Ref(RefKind::Surface, s), Real(8192), Real(8)}), 1);
  // Past the device's largest texture: a reference to no surface.
  RValue big = call_.Call("surface_create", {Real(g_Display.maxTextureSize + 1), Real(4)});
  EXPECT_EQ(GetRValueKind(&big), static_cast<uint32_t>(VALUE_REF));
  // Too large a size gives a reference with id -1 and raises no error, unlike the zero width
  // above.
  EXPECT_EQ(big.v32, -1);
  EXPECT_EQ(call_.Number("surface_get_target_ext", {Real(4)}), -1);
  EXPECT_EQ(call_.Number("surface_get_target_ext", {Real(-1)}), -1);
  EXPECT_EQ(call_.Number("surface_exists", {test::Undefined()}), 0);
  // The number is that of a live surface, so it is the kind of the reference that makes this fail.
  EXPECT_EQ(call_.Number("surface_exists", {test::Ref(RefKind::DsList, s)}), 0);  // another kind's reference
  EXPECT_EQ(call_.Number("surface_format_is_supported", {Real(7)}), 0);
  EXPECT_EQ(call_.Number("surface_format_is_supported", {Real(15)}), 1);
  RValue depth = call_.Call("surface_has_depth", {test::Ref(RefKind::Surface, s)});
  EXPECT_EQ(GetRValueKind(&depth), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(call_.TakeErrors(), "");
}

}  // namespace

namespace {

// The quads a tiled draw sent to the device since draw `from`: the left edge
// and width of each first-row tile, and the corner colours of the first. A
// quad is two triangles: top-left, top-right, bottom-right, then top-left,
// bottom-right, bottom-left.
struct Tiles {
  std::vector<float> lefts, widths;
  // In the order top-left, top-right, bottom-right, bottom-left.
  uint32_t colours[4] = {};
  // Both counts cover every row, while lefts and widths hold the first row only.
  size_t draws = 0, quads = 0;
};
Tiles SentTiles(const std::vector<test::RecordedDraw>& draws, size_t from) {
  Tiles t;
  bool first = true;
  float top = 0;
  for (size_t d = from; d < draws.size(); ++d) {
    const auto* v = reinterpret_cast<const VertexTextured*>(draws[d].vertices.data());
    const size_t quads = draws[d].vertices.size() / (6 * sizeof(VertexTextured));
    // A draw with fewer than six vertices holds no whole quad and is not counted.
    if (quads == 0) continue;
    ++t.draws;
    t.quads += quads;
    for (size_t q = 0; q < quads; ++q, v += 6) {
      if (first) {
        top = v[0].y;
        // The fourth corner is vertex 5, since 3 and 4 repeat the top-left and bottom-right ones.
        const VertexTextured* corners[4] = {&v[0], &v[1], &v[2], &v[5]};
        for (int k = 0; k < 4; ++k) t.colours[k] = corners[k]->colour;
        first = false;
      }
      // The top edge of the first quad marks the first row; quads with another top belong to later
      // rows.
      if (v[0].y != top) continue;
      t.lefts.push_back(v[0].x);
      t.widths.push_back(v[1].x - v[0].x);
    }
  }
  return t;
}

// A small surface over a large area is a run of quads in few draws, not a
// draw a tile; an area of more tiles than one tiled draw makes is skipped.
TEST_F(SurfaceTest, TiledSurfacesAppendTheirTilesAndAreCapped) {
  const int32_t tiny = Create(4, 4), dot = Create(1, 1);
  struct Case {
    int32_t id;
    float width, height;
    size_t quads, mostDraws;
  };
  // 640 / 4 = 160 by 480 / 4 = 120 tiles go out in at most 8 draws. The 1 by 1 surface would need
  // 2048 * 1024 = 2097152 tiles, twice the cap, so nothing is drawn.
  const Case cases[] = {{tiny, 640, 480, 160 * 120, 8}, {dot, 2048, 1024, 0, 0}};
  console.Clear();
  for (const Case& c : cases) {
    // Sends whatever is still batched before the position is noted; the flush after the draw then
    // brings all its quads into the records.
    Graphics::FlushBatch();
    const size_t from = gpu.draws.size();
    GR_Surface_DrawTiled(c.id, 0xFFFFFF, 1.0f, 0, 0, 1, 1, false, c.width, c.height);
    Graphics::FlushBatch();
    const Tiles t = SentTiles(gpu.draws, from);
    EXPECT_EQ(t.quads, c.quads) << c.width;
    EXPECT_LE(t.draws, c.mostDraws) << c.width;
  }
  EXPECT_EQ(console.All(), "Tiled drawing skipped: 2097152 tiles asked for, at most 1048576 are drawn at once\n");
}

TEST_F(SurfaceTest, TiledSurfacesCoverTheAreaFromAGridThroughTheRoundedPoint) {
  const int32_t wide = Create(64, 8), narrow = Create(10, 8);
  struct Case {
    int32_t id;
    float x, xs;
    bool scaled;
    std::vector<float> lefts;
    float width;
  };
  // The grid passes through x and starts with the tile that covers the left edge: x = 10 gives 10
  // - 64 = -54, and x = 64 gives 0. Scaled tiles advance by whole units: 10 * 1.55 is 15.5 wide
  // but steps by 15, so neighbours overlap by half a unit. At 0.05 the width is 0.5 and the step
  // 0, so nothing is drawn.
  const Case cases[] = {
      {wide, 10, 1, false, {-54, 10, 74, 138}, 64},
      {wide, -10, 1, false, {-10, 54, 118}, 64},
      {wide, 64, 1, false, {0, 64, 128}, 64},
      {narrow, 0, 1.5f, true, {0, 15, 30, 45, 60, 75, 90, 105, 120, 135}, 15},
      {narrow, 0, 1.55f, true, {0, 15, 30, 45, 60, 75, 90, 105, 120, 135}, 15.5f},
      {narrow, 0, 0.05f, true, {}, 0},
  };
  for (const Case& c : cases) {
    Graphics::FlushBatch();
    const size_t from = gpu.draws.size();
    GR_Surface_DrawTiled(c.id, 0xFFFFFF, 1.0f, c.x, 0, c.xs, 1, c.scaled, 140, 8);
    Graphics::FlushBatch();
    const Tiles t = SentTiles(gpu.draws, from);
    EXPECT_EQ(t.lefts, c.lefts) << c.x << " x " << c.xs;
    for (float w : t.widths) EXPECT_FLOAT_EQ(w, c.width) << c.x << " x " << c.xs;
  }
  // Corner ids mark the corners of a white quad in the low bits of red and blue.
  g_CornerIdEnabled = true;
  Graphics::FlushBatch();
  const size_t from = gpu.draws.size();
  GR_Surface_DrawTiled(wide, 0xFFFFFF, 1.0f, 0, 0, 1, 1, false, 64, 8);
  Graphics::FlushBatch();
  const Tiles t = SentTiles(gpu.draws, from);
  // The flag is global, so it is switched off before the checks and cannot colour later draws.
  g_CornerIdEnabled = false;
  // The mask drops alpha. Bits 0 and 16 together count the corners from 0 to 3 in the order of
  // colours: neither bit at the top-left, bit 0 at the top-right, bit 16 at the bottom-right, both
  // at the bottom-left.
  EXPECT_EQ(t.colours[0] & 0xFFFFFF, 0xFEFFFEu);
  EXPECT_EQ(t.colours[1] & 0xFFFFFF, 0xFEFFFFu);
  EXPECT_EQ(t.colours[2] & 0xFFFFFF, 0xFFFFFEu);
  EXPECT_EQ(t.colours[3] & 0xFFFFFF, 0xFFFFFFu);
  Graphics::FlushBatch();
}

}  // namespace
