// The device paths every back end must take alike: the recording GPU and
// OpenGL on llvmpipe run the same start-up, frames, loss and shutdown.
#include <gtest/gtest.h>

#include <memory>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"

namespace {

// The bool parameter picks the back end: with false a GpuRecorder is put in place before the
// device opens, with true there is none and the device is a real OpenGL one. A test body runs only
// if the 48 x 32 display opened and a device exists, so bodies use the device without checking for
// it first.
class DeviceBackendTest : public test::GraphicsFixtureBase, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // Made before the base set-up and Open, so that the device is opened with the recorder already
    // in place.
    if (!GetParam()) recorder_ = std::make_unique<test::GpuRecorder>();
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(kDisplayVsync, 48, 32));
    if (!Graphics::HasDevice()) {
      GTEST_SKIP() << "no device on this machine";
    }
  }
  void TearDown() override {
    GraphicsFixtureBase::TearDown();
    // The objects are counted after the base tear-down and before the recorder goes. A GPU object
    // that a test or the shutdown left behind shows up here as a count above zero.
    if (recorder_ != nullptr) {
      EXPECT_EQ(recorder_->liveObjects(), 0);
    }
    recorder_.reset();
  }
  // Runs n whole frames, each cleared to a different low colour byte. A failed ASSERT leaves only
  // this helper and not the calling test, which goes on to its own checks.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(Graphics_FrameBegin());
      Graphics::Clear(0xFF000000u | static_cast<uint32_t>(i), 0, 7, 1.0f);
      ASSERT_TRUE(Graphics_FrameEnd(true));
    }
  }
  std::unique_ptr<test::GpuRecorder> recorder_;
};

TEST_P(DeviceBackendTest, StartsFramesAndShutsDown) {
  EXPECT_EQ(g_Display.backBufferWidth, 48);
  EXPECT_EQ(g_Display.backBufferHeight, 32);
  EXPECT_GE(g_Display.maxTextureSize, 8192);
  ASSERT_NE(g_Display.screenTexture, nullptr);
  EXPECT_TRUE(g_Display.screenTexturesPresent);
  Frames(3);
  EXPECT_EQ(g_Frame.presents, 3);
  EXPECT_EQ(g_Frame.frameNumber, 3);
  uint32_t* pixels = Graphics::ReadTexturePixels(nullptr, 0, 0, 48, 32);
  ASSERT_NE(pixels, nullptr);
  MemoryManager::Free(pixels);
  // Columns 40 to 55 are asked of a target 48 wide: the first 8 pixels lie inside, and indices 8
  // to 15 lie outside and must read as zero.
  uint32_t* part = Graphics::ReadTexturePixels(nullptr, 40, 0, 16, 1);
  ASSERT_NE(part, nullptr) << "a rectangle leaving the target is clipped";
  for (int32_t x = 8; x < 16; ++x) EXPECT_EQ(part[x], 0u) << x;
  MemoryManager::Free(part);
  // Column 48 is the first one past the right edge, so nothing overlaps and no buffer is made.
  EXPECT_EQ(Graphics::ReadTexturePixels(nullptr, 48, 0, 4, 1), nullptr) << "a rectangle wholly outside";
  // Shut down by hand inside the test, to show that a frame is refused with no device and that
  // this raises no message box.
  Graphics::Shutdown();
  EXPECT_FALSE(Graphics::HasDevice());
  EXPECT_FALSE(Graphics_FrameBegin());
  EXPECT_TRUE(boxes.empty());
}

TEST_P(DeviceBackendTest, StatesApplyAtTheNextDraw) {
  // The states are set before the frame begins and are only pending then. Once Flush and the draw
  // have run, both the device's dirty bits and the state cache's must be clear, which shows that
  // nothing was left waiting.
  RenderStateManager::SetRenderState(RS_CULLMODE, 2);
  RenderStateManager::SetRenderState(RS_FILLMODE, 2);
  RenderStateManager::SetSamplerState(0, SS_ADDRESSU, 0);
  ASSERT_TRUE(Graphics_FrameBegin());
  const VertexColour quad[4] = {{-1, -1, 0, ~0u}, {-1, 1, 0, ~0u}, {1, -1, 0, ~0u}, {1, 1, 0, ~0u}};
  RenderStateManager::Flush();
  Graphics::DrawBuiltinStrip(kVertexFormatColour, quad, 4, nullptr);
  EXPECT_EQ(g_D3DDirty & (DIRTY_BLEND | DIRTY_DEPTHSTENCIL | DIRTY_RASTERIZER), 0u);
  EXPECT_EQ(g_RenderStateCache.anyDirty, 0u);
  ASSERT_TRUE(Graphics_FrameEnd(true));
  EXPECT_TRUE(boxes.empty());
}

TEST_P(DeviceBackendTest, ALostDeviceComesBackWithinTheCall) {
  // One frame before the loss and two after it must add up to 3 presents, so recreating the device
  // may not reset the counter.
  Frames(1);
  Graphics::RecreateDevice();
  ASSERT_TRUE(Graphics::HasDevice());
  ASSERT_NE(g_Display.screenTexture, nullptr);
  Frames(2);
  EXPECT_EQ(g_Frame.presents, 3);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, DeviceBackendTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OpenGL" : "Recording";
                         });

}  // namespace
