/*
 * Opens the display on a recording GPU and checks which device, swap chain and buffers result, and
 * how failures are reported or recovered from. Faults set before Open act while the device is
 * being made; those set after it act on presents, full-screen switches or result checks. The
 * outcome is read back from the GPU's records, the console text, the message boxes and the
 * recorded sleeps. A test that opens the display more than once calls Graphics_ResetState or
 * changes the faults in between, so that the next opening starts from known conditions.
 */
#include "Files/Graphics/Graphics_Display.h"

#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"

using namespace host::gpu;

namespace {

class DisplayTest : public test::GraphicsFixture {};

TEST_F(DisplayTest, HardwareFirstThenWarp) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(g_Display.driver, DriverType::Hardware);
  EXPECT_TRUE(console.Contains("DirectX11: Using hardware device\n"));
  // Closes the first display, so that the second Open has to look for a device again, now with the
  // hardware driver failing.
  Graphics_ResetState();
  console.Clear();

  gpu.faults.hardwareFails = true;
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Graphics::HasDevice());
  EXPECT_EQ(g_Display.driver, DriverType::Warp);
  EXPECT_TRUE(console.Contains("DirectX11: Using warp device\n"));
  EXPECT_TRUE(boxes.empty());
}

// A runtime that does not know level 11_1 refuses the whole list of seven levels as an invalid
// argument. The second attempt drops that level but stays on the hardware driver, so the refusal
// does not count as missing hardware.
TEST_F(DisplayTest, RuntimeWithout11_1RetriesSilentlyWithSixLevels) {
  gpu.faults.rejectLevel11_1 = true;
  ASSERT_TRUE(Open());
  ASSERT_EQ(gpu.attempts.size(), 2u);
  EXPECT_EQ(gpu.attempts[0].levelCount, 7u);
  EXPECT_EQ(gpu.attempts[0].result, kInvalidArg);
  EXPECT_EQ(gpu.attempts[1].levelCount, 6u);
  EXPECT_EQ(gpu.attempts[1].driver, DriverType::Hardware);
  EXPECT_EQ(g_Display.featureLevel, kLevel11_0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DisplayTest, NoDeviceReportsTheLastFailureAndDrawsNothing) {
  gpu.faults.hardwareFails = gpu.faults.warpFails = true;
  // Open succeeds even without a device. HasDevice tells the difference, and the frame, clear and
  // read calls below must cope with that state.
  EXPECT_TRUE(Open());
  EXPECT_FALSE(Graphics::HasDevice());
  ASSERT_EQ(boxes.size(), 1u);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test; the
  // line number that follows is left open.
  EXPECT_EQ(boxes[0].rfind("Win32 function failed: HRESULT: 0x80004005\n\nCall:  at line ", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find(" in file /Graphics_Display.cpp"), std::string::npos) << boxes[0];
  EXPECT_FALSE(Graphics_FrameBegin());
  EXPECT_FALSE(Graphics_FrameEnd(true));
  Graphics::Clear(0xFF, 0, 7, 1.0f);
  EXPECT_EQ(Graphics::ReadPixels(nullptr, 0, 0, 1, 1), nullptr);
  EXPECT_TRUE(gpu.draws.empty());
}

TEST_F(DisplayTest, TextureLimitFollowsTheFeatureLevel) {
  const struct {
    FeatureLevel best;
    int32_t size;
  } cases[] = {{kLevel9_1, 2048}, {kLevel9_3, 4096}, {kLevel10_1, 8192}, {kLevel11_0, 16384}, {kLevel11_1, 16384}};
  for (const auto& c : cases) {
    gpu.faults.maxLevel = c.best;
    ASSERT_TRUE(Open());
    EXPECT_EQ(g_Display.maxTextureSize, c.size) << std::hex << c.best;
    Graphics_ResetState();
  }
}

TEST_F(DisplayTest, MultisampleMaskNeedsColourAndDepth) {
  gpu.faults.colourSamples = 0x2 | 0x4 | 0x8 | 0x10;
  gpu.faults.depthSamples = 0x2 | 0x4 | 0x10;
  ASSERT_TRUE(Open());
  // A sample count is usable if both formats have it: 0x1E & 0x16 = 0x16, so the bit 0x8, which
  // depth lacks, drops out.
  EXPECT_EQ(g_Display.multisampleMask, 0x16u);
  EXPECT_EQ(g_DisplayAACapability, 0x16);
}

TEST_F(DisplayTest, SwapChainBuffersFollowTheSingleBufferFlag) {
  ASSERT_TRUE(Open());
  ASSERT_EQ(gpu.swapChains.size(), 1u);
  EXPECT_EQ(gpu.swapChains[0].bufferCount, 2u);
  EXPECT_TRUE(gpu.swapChains[0].flipSequential);
  EXPECT_EQ(gpu.swapChains[0].width, 640);
  EXPECT_TRUE(console.Contains("Creating swap chain at 640 by 480\n"));
  EXPECT_TRUE(console.Contains("Setting viewport to 640 by 480\n"));
  Graphics_ResetState();
  ASSERT_TRUE(Open(kDisplaySingleBuffer));
  EXPECT_EQ(gpu.swapChains.back().bufferCount, 1u);
  EXPECT_FALSE(gpu.swapChains.back().flipSequential);
}

TEST_F(DisplayTest, OccludedFullscreenStartsWindowed) {
  gpu.faults.occluded = true;
  g_Display.monitorWidth = 1920;
  g_Display.monitorHeight = 1080;
  ASSERT_TRUE(Open(kDisplayFullscreen));
  // The swap chain is still described as full screen and the window takes the monitor size; what
  // the occlusion prevents is the exclusive state.
  EXPECT_FALSE(gpu.swapChains[0].windowed);
  EXPECT_EQ(g_Display.windowWidth, 1920);
  EXPECT_FALSE(g_Display.exclusiveFullscreen);
  EXPECT_TRUE(
      console.Contains("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n"));
}

TEST_F(DisplayTest, BorderlessFullscreenIsAWindowedSwapChainOfMonitorSize) {
  g_Display.borderlessFullscreen = true;
  g_Display.monitorWidth = 1280;
  g_Display.monitorHeight = 720;
  ASSERT_TRUE(Open(kDisplayFullscreen));
  EXPECT_TRUE(gpu.swapChains[0].windowed);
  EXPECT_EQ(gpu.swapChains[0].width, 1280);
  EXPECT_FALSE(g_Display.exclusiveFullscreen);
}

TEST_F(DisplayTest, CheckHResultNamesTheFileFromItsLastSeparator) {
  ASSERT_TRUE(Open());
  // An occluded status is no failure, so like kOk it raises no box.
  Graphics::CheckHResult(kOk, "ignored", "a/b.cpp", 1);
  Graphics::CheckHResult(kStatusOccluded, "ignored", "a/b.cpp", 1);
  EXPECT_TRUE(boxes.empty());
  // Both kinds of slash separate folders. The last one here is the forward slash, and it stays in
  // the reported name; a path without any is given whole.
  Graphics::CheckHResult(kInvalidArg, "GR_D3D_Device->CreateBuffer", "C:\\src\\dir/Shader.cpp", 42);
  Graphics::CheckHResult(kFail, "", "ShaderM.cpp", 7);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(
      boxes[0],
      "Win32 function failed: HRESULT: 0x80070057\n\nCall: GR_D3D_Device->CreateBuffer at line 42 in file /Shader.cpp");
  EXPECT_EQ(boxes[1], "Win32 function failed: HRESULT: 0x80004005\n\nCall:  at line 7 in file ShaderM.cpp");
}

TEST_F(DisplayTest, OnlyTheFirstDeviceRemovalIsReported) {
  ASSERT_TRUE(Open());
  gpu.faults.removedReason = kDeviceHung;
  Graphics::CheckHResult(kDeviceRemoved, "g_SwapChain->Present", "x/Frame.cpp", 9);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Win32 function failed: HRESULT: 0x887a0005\n\nCall: g_SwapChain->Present at line 9 in file /Frame.cpp"
            "\nDevice lost - reason: 0x887a0006\n");
  // Once a removal has been reported, later failures of any code stay silent, since they tend to
  // follow from the lost device. Recreating the device lifts this.
  Graphics::CheckHResult(kFail, "later", "x/Frame.cpp", 10);
  EXPECT_EQ(boxes.size(), 1u);
  // A new device reports again; a removal whose reason is itself goes to the console.
  Graphics::RecreateDevice();
  gpu.faults.removedReason = kDeviceRemoved;
  Graphics::CheckHResult(kDeviceRemoved, "again", "Frame.cpp", 11);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(console.Contains("Call: again at line 11 in file Frame.cpp\nDevice lost - reason: 0x887a0005\n"));
}

TEST_F(DisplayTest, RemovedOrResetPresentRecreatesTheDeviceWithinTheCall) {
  for (Result lost : {kDeviceRemoved, kDeviceReset}) {
    ASSERT_TRUE(Open());
    const int made = gpu.devicesMade;
    gpu.faults.presentResults = {lost};
    ASSERT_TRUE(Graphics_FrameBegin());
    ASSERT_TRUE(Graphics_FrameEnd(true));
    // One more device made and one alive means that the old device was released and not kept
    // beside the new one.
    EXPECT_EQ(gpu.devicesMade, made + 1);
    EXPECT_EQ(gpu.devicesAlive, 1);
    ASSERT_TRUE(Graphics::HasDevice());
    EXPECT_NE(g_Display.screenTexture, nullptr);
    EXPECT_EQ(gpu.swapChains.back().width, 640);
    EXPECT_TRUE(boxes.empty());
    // The next frame draws on the new device with freshly made state objects.
    const size_t blends = gpu.blends.size();
    ASSERT_TRUE(Graphics_FrameBegin());
    ASSERT_TRUE(Graphics_FrameEnd(true));
    // State objects belong to the device that made them. If the cache survived the recreation, no
    // new blend state would be made and the frame would bind objects of the released device.
    EXPECT_GT(gpu.blends.size(), blends);
    Graphics_ResetState();
  }
}

TEST_F(DisplayTest, InvalidPresentCallWhileActiveRebuildsBuffersAndSleepsASecond) {
  ASSERT_TRUE(Open());
  gpu.faults.presentResults = {kInvalidCall};
  ASSERT_TRUE(Graphics_FrameBegin());
  ASSERT_TRUE(Graphics_FrameEnd(true));
  ASSERT_FALSE(Sleeps().empty());
  // The sleep is recorded in microseconds, so this is one second.
  EXPECT_EQ(Sleeps().back(), 1000000);
  EXPECT_NE(g_Display.screenTexture, nullptr);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DisplayTest, DeviceInterfaceReachesTheOpenDevice) {
  ASSERT_TRUE(Open());
  uint32_t* pixels = Graphics::ReadTexturePixels(nullptr, 0, 0, 2, 2);
  ASSERT_NE(pixels, nullptr);
  // The caller owns the pixels that a read returns and must free them.
  MemoryManager::Free(pixels);
  // The interface's shutdown closes the display and removes the device.
  Graphics::Shutdown();
  EXPECT_FALSE(Graphics::HasDevice());
  EXPECT_EQ(Graphics::ReadTexturePixels(nullptr, 0, 0, 2, 2), nullptr);
  EXPECT_EQ(gpu.liveObjects(), 0);
}

TEST_F(DisplayTest, BytesPerPixelOfTheFormatCodes) {
  // Indexed by format code: 6 gives 4 bytes, 14 gives 8 and 15 gives 16. Code 0 gives 1 and not 0.
  const int32_t expected[17] = {1, 1, 1, 1, 1, 1, 4, 1, 4, 2, 4, 2, 1, 2, 8, 16, 1};
  for (int32_t format = 0; format <= 16; ++format)
    EXPECT_EQ(Graphics::BytesPerPixel(format), expected[format]) << format;
}

}  // namespace

namespace {

class DisplayQueryTest : public test::GraphicsFixture {};

TEST_F(DisplayQueryTest, ScreenReadsFlushAndNameTheFormat) {
  ASSERT_TRUE(Open());
  int32_t format = -1;
  // Leaves a state pending, so that the check for no dirty states below proves that the read
  // flushed it.
  RenderStateManager::SetRenderState(RS_CULLMODE, 1);
  uint32_t* pixels = Graphics::ReadScreenPixels(0, 0, 4, 4, &format);
  ASSERT_NE(pixels, nullptr);
  MemoryManager::Free(pixels);
  EXPECT_EQ(format, 6);
  EXPECT_EQ(g_RenderStateCache.anyDirty, 0u) << "the read flushed the pending states";
  uint32_t* wide = Graphics::ReadScreenPixels(0, 0, 641, 1, &format);
  ASSERT_NE(wide, nullptr) << "a rectangle past the edge is clipped";
  // The buffer keeps the requested width of 641. Columns 0 to 639 come from the screen, and the
  // one past the edge is filled with zero.
  EXPECT_EQ(wide[640], 0u);
  MemoryManager::Free(wide);
  EXPECT_EQ(Graphics::ReadScreenPixels(640, 0, 4, 1, &format), nullptr) << "nothing of it inside";
  DeviceTexture* before = g_Display.screenTexture;
  // With 0 the existing texture is kept, pointer and all; with 1 it is built again at the
  // display's width.
  Graphics::RebuildScreenTexture(0);
  EXPECT_EQ(g_Display.screenTexture, before);
  Graphics::RebuildScreenTexture(1);
  ASSERT_NE(g_Display.screenTexture, nullptr);
  EXPECT_EQ(g_Display.screenTexture->width, 640);
}

TEST_F(DisplayQueryTest, MonitorQueriesWithoutAWindow) {
  int32_t w = -1, h = -1;
  Graphics::GetMonitorSize(&w, &h);
  EXPECT_GE(w, 0);
  EXPECT_GE(h, 0);
  const Graphics::MonitorRect r = Graphics::GetMonitorRect();
  EXPECT_EQ(r.right - r.left, w);
  // The frequency is either -1 or a positive number; 0 is not a valid answer.
  EXPECT_TRUE(Graphics::GetDisplayFrequency() == -1 || Graphics::GetDisplayFrequency() > 0);
}

}  // namespace

namespace {

class DeviceLossTest : public test::GraphicsFixture {};

TEST_F(DeviceLossTest, TexturesAreMadeAgainOnTheNewDeviceWithTheirPixels) {
  ASSERT_TRUE(Open());
  const uint32_t pixels[4] = {1, 2, 3, 4};
  DeviceTexture* t = Graphics::CreateTexture(2, 2, pixels);
  ASSERT_NE(t, nullptr);
  Graphics::SetTexture(0, t);
  const Handle before = t->view;
  Graphics::FlushDeviceTexture(t);  // as the device loss does for every texture
  Graphics::RecreateDevice();
  // Binding is what makes the texture again. The flush gave up its view, and the DeviceTexture
  // itself outlives the device, so callers can go on using the same pointer.
  Graphics::SetTexture(0, t);
  EXPECT_NE(t->view, 0u);
  EXPECT_TRUE(gpu.Live(t->view)) << "made on the new device";
  EXPECT_NE(t->view, before);
  EXPECT_TRUE(g_StageBound[0]);
  Graphics::FreeTexture(t);
}

}  // namespace
