/*
 * Tests the gate that stands in front of a device and can hold a present back until the device is
 * next used. The first group drives the gate directly over a recording device: calls that reach
 * the device make the held present first, while bindings are queued and replayed after it. The
 * second group goes through the graphics layer's frame calls and checks when a frame is really
 * shown, how its time is counted and when a lost device is made again. Both groups read the order
 * of events from the recorder's lists and from hooks run around a present.
 */
#include "Host/Gpu/PresentGate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"

using namespace host::gpu;

namespace {

// The gate over a recording device, one present put off.
class PresentGateTest : public ::testing::Test {
 protected:
  // Leaves every test with one present put off and nothing yet shown. The order matters: the hook
  // is set before there is a present to catch.
  void SetUp() override {
    std::unique_ptr<Device> inner;
    const FeatureLevel level = kLevel11_0;
    ASSERT_EQ(gpu.CreateDevice(DriverType::Hardware, &level, 1, &inner), kOk);
    gate = std::make_unique<PresentGate>(std::move(inner));
    // The hook lambda captures nothing, so it finds the recorder's list through this static
    // pointer.
    s_Binds = &gpu.targetBinds;
    s_BindsAtPresent = -1;
    gate->SetPresentHooks(nullptr, [](Result) { s_BindsAtPresent = static_cast<int>(s_Binds->size()); });
    // The texture is made before PresentLater, since creating one afterwards would make the
    // present at once.
    ASSERT_EQ(gate->CreateTexture2D(Texture2DDesc{}, nullptr, 0, &texture), kOk);
    gate->PresentLater(0);
    ASSERT_TRUE(gate->PresentPending());
    ASSERT_TRUE(gpu.presents.empty());
  }
  // Destroying the gate makes a present that is still put off, so it goes while the recorder it
  // presents to is still alive.
  void TearDown() override { gate.reset(); }

  test::GpuRecorder gpu;
  std::unique_ptr<PresentGate> gate;
  Handle texture = 0;
  static inline std::vector<std::vector<Handle>>* s_Binds = nullptr;
  // Number of target bindings the device had seen when the present was made; -1 means that the
  // hook has not run.
  static inline int s_BindsAtPresent = -1;
};

// Every call that can reach the device's work makes the present first; a
// call left out of the gate would let the next frame touch the device
// before the last one is shown.
TEST_F(PresentGateTest, EveryCallButBindingsAndFixedAnswersMakesThePresentFirst) {
  // One gated call with the name to print when it fails. The handle passed in is the fixture's
  // texture, for calls that need one.
  struct Case {
    const char* name;
    std::function<void(PresentGate&, Handle)> call;
  };
  const float rgba[4] = {0, 0, 0, 1};
  const std::vector<Case> cases = {
      {"CheckMultisampleQualityLevels",
       [](PresentGate& g, Handle) {
         uint32_t levels = 0;
         g.CheckMultisampleQualityLevels(Format::RGBA8Unorm, 4, &levels);
       }},
      {"RemovedReason", [](PresentGate& g, Handle) { g.RemovedReason(); }},
      {"Release", [](PresentGate& g, Handle t) { g.Release(t); }},
      {"Output0",
       [](PresentGate& g, Handle) {
         OutputBounds b;
         g.Output0(&b);
       }},
      {"CreateBuffer",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         BufferDesc d;
         d.byteWidth = 16;
         g.CreateBuffer(d, nullptr, &h);
       }},
      {"CreateTexture2D",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         g.CreateTexture2D(Texture2DDesc{}, nullptr, 0, &h);
       }},
      {"CreateRenderTargetView",
       [](PresentGate& g, Handle t) {
         Handle h = 0;
         g.CreateRenderTargetView(t, &h);
       }},
      {"CreateDepthStencilView",
       [](PresentGate& g, Handle t) {
         Handle h = 0;
         g.CreateDepthStencilView(t, &h);
       }},
      {"CreateShaderResourceView",
       [](PresentGate& g, Handle t) {
         Handle h = 0;
         g.CreateShaderResourceView(t, &h);
       }},
      {"CreateBlendState",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         g.CreateBlendState(BlendDesc{}, &h);
       }},
      {"CreateDepthStencilState",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         g.CreateDepthStencilState(DepthStencilDesc{}, &h);
       }},
      {"CreateRasterizerState",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         g.CreateRasterizerState(RasterizerDesc{}, &h);
       }},
      {"CreateSamplerState",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         g.CreateSamplerState(SamplerDesc{}, &h);
       }},
      {"CreateShader",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         const uint8_t code[4] = {};
         g.CreateShader(ShaderStage::Vertex, code, 4, &h);
       }},
      {"CreateBuiltinShader",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         g.CreateBuiltinShader(ShaderStage::Pixel, "x", &h);
       }},
      {"CreateInputLayout",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         InputElement e;
         e.semantic = "POSITION";
         e.format = Format::R32G32Float;
         g.CreateInputLayout(&e, 1, 0, &h);
       }},
      {"LinkShaders", [](PresentGate& g, Handle) { g.LinkShaders(0, 0); }},
      {"UpdateSubresource",
       [](PresentGate& g, Handle) {
         const uint8_t bytes[4] = {};
         g.UpdateSubresource(0, bytes, 4);
       }},
      {"UpdateTexture",
       [](PresentGate& g, Handle t) {
         const uint32_t pixel = 0;
         g.UpdateTexture(t, 0, 0, 0, 1, 1, &pixel, 4);
       }},
      {"ResolveTexture", [](PresentGate& g, Handle t) { g.ResolveTexture(t, t); }},
      {"CopyTexture", [](PresentGate& g, Handle t) { g.CopyTexture(t, t); }},
      {"DiscardTexture", [](PresentGate& g, Handle t) { g.DiscardTexture(t); }},
      {"Map",
       [](PresentGate& g, Handle) {
         void* data = nullptr;
         g.Map(0, MapMode::WriteDiscard, &data);
       }},
      {"Unmap", [](PresentGate& g, Handle) { g.Unmap(0); }},
      {"ClearRenderTargetView", [rgba](PresentGate& g, Handle) { g.ClearRenderTargetView(0, rgba); }},
      {"ClearDepthStencilView", [](PresentGate& g, Handle) { g.ClearDepthStencilView(0, true, true, 1.0f, 0); }},
      {"Draw", [](PresentGate& g, Handle) { g.Draw(3, 0); }},
      {"DrawIndexed", [](PresentGate& g, Handle) { g.DrawIndexed(3, 0, 0); }},
      {"Flush", [](PresentGate& g, Handle) { g.Flush(); }},
      {"ReadTexture",
       [](PresentGate& g, Handle t) {
         uint32_t pixel = 0;
         g.ReadTexture(t, 0, 0, 1, 1, &pixel);
       }},
      {"SolidColour",
       [](PresentGate& g, Handle t) {
         float c[4];
         g.SolidColour(t, c);
       }},
      {"ShowTexture", [](PresentGate& g, Handle t) { g.ShowTexture(t); }},
      {"ReadTexelFloats",
       [](PresentGate& g, Handle t) {
         float c[4];
         g.ReadTexelFloats(t, 0, 0, c);
       }},
      {"CreateSwapChain", [](PresentGate& g, Handle) { g.CreateSwapChain(SwapChainDesc{}); }},
      {"ReleaseSwapChain", [](PresentGate& g, Handle) { g.ReleaseSwapChain(); }},
      {"SwapChainBuffer",
       [](PresentGate& g, Handle) {
         Handle h = 0;
         g.SwapChainBuffer(&h);
       }},
      {"ResizeBuffers", [](PresentGate& g, Handle) { g.ResizeBuffers(8, 8); }},
      {"SetFullscreenState", [](PresentGate& g, Handle) { g.SetFullscreenState(false); }},
      {"ClearWindowDepthStencil", [](PresentGate& g, Handle) { g.ClearWindowDepthStencil(true, true, 1.0f, 0); }},
      {"PendingDepthStencilClear",
       [](PresentGate& g, Handle t) {
         float d = 0;
         uint8_t s = 0;
         g.PendingDepthStencilClear(t, &d, &s);
       }},
      {"ContainingOutput", [](PresentGate& g, Handle) { g.ContainingOutput(); }},
      {"WaitForVBlank", [](PresentGate& g, Handle) { g.WaitForVBlank(); }},
      {"GetFrameStatistics",
       [](PresentGate& g, Handle) {
         FrameStatistics s;
         g.GetFrameStatistics(&s);
       }},
  };
  for (const Case& c : cases) {
    gpu.presents.clear();
    // The first case uses up the present from SetUp. Its call leaves nothing pending, so a new one
    // is put off for the next case.
    if (!gate->PresentPending()) gate->PresentLater(0);
    c.call(*gate, texture);
    // Exactly one: none would mean that the call slipped past the gate, two that the present was
    // made twice. What the call itself returns is not looked at, which is why handles of 0 will
    // do.
    EXPECT_EQ(gpu.presents.size(), 1u) << c.name;
    EXPECT_FALSE(gate->PresentPending()) << c.name;
  }
  // A present asked for now makes the one put off first.
  gpu.presents.clear();
  gate->PresentLater(0);
  gate->Present(1);
  // The recorder lists the argument of each present, so {0, 1} shows the held one going first.
  EXPECT_EQ(gpu.presents, (std::vector<uint32_t>{0, 1}));
}

// These questions are answered without touching the frame's work, so asking them must not force
// the present out early.
TEST_F(PresentGateTest, FixedAnswersLeaveThePresentPutOff) {
  gate->Level();
  gate->SupportsFormat(Format::BC7Unorm);
  gate->BatchVertexLimit();
  gate->HasSwapChain();
  gate->BackBufferIsWindow();
  gate->PresentWaitsForDrawing();
  EXPECT_TRUE(gate->PresentPending());
  EXPECT_TRUE(gpu.presents.empty());
}

// A frame starts by binding: held back, the bindings reach the device after
// the present and in the order they came, before the call that needed it.
TEST_F(PresentGateTest, BindingsWaitAndFollowThePresentInOrder) {
  // Both arrays are local to the test and the two target bindings differ in count and depth view,
  // so a replay that mixed them up or merged them would show.
  const Handle first[1] = {7}, second[2] = {8, 9};
  gate->SetRenderTargets(1, first, 3);
  const Handle samplers[2] = {4, 5};
  gate->SetSamplers(1, 2, samplers);
  gate->SetRenderTargets(2, second, 0);
  gate->SetViewport(Viewport{1, 2, 30, 40, 0, 1});
  gate->SetScissor(ScissorRect{-1, 2, 30, 40});
  EXPECT_TRUE(gate->PresentPending());
  EXPECT_TRUE(gpu.presents.empty());
  EXPECT_TRUE(gpu.targetBinds.empty());
  gate->Draw(3, 0);
  EXPECT_EQ(gpu.presents.size(), 1u);
  // Zero, not -1: the hook did run, and the device had no bindings at that moment.
  EXPECT_EQ(s_BindsAtPresent, 0) << "the bindings reached the device before the present";
  ASSERT_EQ(gpu.targetBinds.size(), 2u);
  // The recorder lists the colour views and then the depth view: view 7 with depth 3 gives {7, 3}.
  // The second binding has depth 0, which adds nothing to its list.
  EXPECT_EQ(gpu.targetBinds[0], (std::vector<Handle>{7, 3}));
  EXPECT_EQ(gpu.targetBinds[1], (std::vector<Handle>{8, 9}));
  ASSERT_EQ(gpu.samplerSets.size(), 1u);
  // First slot and count, not the sampler handles: two samplers from slot 1.
  EXPECT_EQ(gpu.samplerSets[0], (std::pair<uint32_t, uint32_t>{1, 2}));
  EXPECT_EQ(gpu.viewport.w, 30.0f);
  EXPECT_EQ(gpu.viewport.y, 2.0f);
  // A negative edge must come through the queue with its sign.
  EXPECT_EQ(gpu.scissor.left, -1);
  EXPECT_EQ(gpu.scissor.bottom, 40);
  // With no present put off, a binding goes straight through.
  gate->SetRenderTargets(1, first, 0);
  // Two replayed bindings and this direct one.
  EXPECT_EQ(gpu.targetBinds.size(), 3u);
}

TEST_F(PresentGateTest, TooManyBindingsMakeThePresent) {
  const Handle view[1] = {7};
  // The queue holds 64 bindings. These fill it exactly, so the present is still put off.
  for (int i = 0; i < 64; ++i) gate->SetRenderTargets(1, view, 0);
  EXPECT_TRUE(gpu.presents.empty());
  gate->SetRenderTargets(1, view, 0);
  // The 65th does not fit. The gate makes the present, replays the 64 and then passes this one on,
  // so none is lost: 65 reach the device, all after the present.
  EXPECT_EQ(gpu.presents.size(), 1u);
  EXPECT_EQ(s_BindsAtPresent, 0);
  EXPECT_EQ(gpu.targetBinds.size(), 65u);
}

// No further call would come to push the last frame out, so destroying the gate has to show it.
TEST_F(PresentGateTest, TheLastFrameIsShownWhenTheDeviceGoes) {
  gate.reset();
  EXPECT_EQ(gpu.presents.size(), 1u);
}

// The frame's present through the graphics layer, on a device whose present
// waits for the drawing.
class PutOffPresentTest : public test::GraphicsFixture {
 protected:
  // The fault flag is set before Open so that the device is made with it. Timing method 0 and
  // interval 0 leave the frames unpaced.
  void SetUp() override {
    test::GraphicsFixture::SetUp();
    gpu.faults.presentWaitsForDrawing = true;
    ASSERT_TRUE(Open());
    g_DisplayTiming.method = 0;
    g_DisplayTiming.swapIntervalCount = 0;
  }
  // Runs one whole frame. A failed ASSERT here returns from this helper and not from the test,
  // which goes on and fails at its own checks.
  void Frame(uint32_t colour) {
    ASSERT_TRUE(Graphics_FrameBegin());
    Graphics::Clear(colour, 0, 1, 1.0f);
    ASSERT_TRUE(Graphics_FrameEnd(true));
  }
};

TEST_F(PutOffPresentTest, AnUnpacedFrameIsShownBeforeTheNextTouchesTheDevice) {
  Frame(0xFF0000FFu);
  EXPECT_TRUE(gpu.presents.empty()) << "an unpaced frame's present waits for the device's next use";
  // The layer counts the present when the frame ends, though the device has not made it yet.
  EXPECT_EQ(g_Frame.presents, 1);
  // The next frame's start only binds.
  ASSERT_TRUE(Graphics_FrameBegin());
  EXPECT_TRUE(gpu.presents.empty());
  size_t clearsAtPresent = 0;
  // Runs inside the device's present and notes how many clears had arrived. An equal count before
  // and after shows that the new clear had to wait.
  gpu.faults.onPresent = [&] { clearsAtPresent = gpu.clears.size(); };
  const size_t clearsBefore = gpu.clears.size();
  Graphics::Clear(0xFF00FF00u, 0, 1, 1.0f);
  ASSERT_EQ(gpu.presents.size(), 1u);
  EXPECT_EQ(clearsAtPresent, clearsBefore) << "the clear reached the device before the last frame was shown";
  ASSERT_TRUE(Graphics_FrameEnd(true));
  EXPECT_EQ(g_Frame.presents, 2);
  // A read-back between frames shows the last frame first.
  uint32_t* pixels = Graphics::ReadTexturePixels(nullptr, 0, 0, 1, 1);
  EXPECT_EQ(gpu.presents.size(), 2u);
  MemoryManager::Free(pixels);
}

TEST_F(PutOffPresentTest, APacedFrameIsShownBeforeTheWait) {
  Frame(0xFF0000FFu);
  ASSERT_TRUE(gpu.presents.empty());
  // Starts at a number the check does not accept, so a present that never happens fails too.
  size_t sleepsAtPresent = 99;
  Sleeps().clear();
  g_DisplayTiming.swapIntervalCount = 1;
  g_DisplayTiming.gameSpeed = 60;
  // The frame starts now at 60 frames a second, so nearly 1/60 s is left and the wait has to
  // sleep. The sleeps were cleared above, so the list holds this wait's alone.
  g_DisplayTiming.frameStart = Now();
  gpu.faults.onPresent = [&] { sleepsAtPresent = Sleeps().size(); };
  EXPECT_FALSE(Graphics::WaitForPresentTime());
  ASSERT_FALSE(Sleeps().empty());
  EXPECT_EQ(sleepsAtPresent, 0u) << "the frame was shown after the wait";
  EXPECT_EQ(gpu.presents.size(), 1u);
  // A frame paced by a vsynced present is not put off.
  g_Display.vsync = true;
  // With vsync on and an interval of 1 the present itself does the pacing. It is made inside the
  // frame with the argument 1, and no later call is needed to bring it out.
  Frame(0xFF0000FFu);
  EXPECT_EQ(gpu.presents.size(), 2u);
  EXPECT_EQ(gpu.presents.back(), 1u);
}

TEST_F(PutOffPresentTest, ThePresentsTimeCountsOnceItIsMade) {
  // Makes each present take 700 us on the test clock, so its cost shows up wherever it is really
  // made.
  gpu.faults.onPresent = [] { Now() += 700; };
  Frame(0xFF0000FFu);
  // The frame has ended but its present has not been made, so there is no time to report yet.
  EXPECT_EQ(g_Frame.presentTime, 0);
  ASSERT_TRUE(Graphics_FrameBegin());
  Now() += 100;
  Graphics::Clear(0xFF00FF00u, 0, 1, 1.0f);
  EXPECT_EQ(g_Frame.presentTime, 700) << "the put-off present's own time";
  Now() += 200;
  // Since the frame began the clock has moved 100 + 700 + 200 = 1000 us. Taking out the 700 of the
  // present leaves 300, a rate of about 3333 frames a second.
  ASSERT_TRUE(Graphics::EndFrame());
  // The frame's rate leaves the present it made out: 300 us of its own work.
  EXPECT_FLOAT_EQ(g_Frame.realFps, 1000000.0f / 300.0f);
}

TEST_F(PutOffPresentTest, ALostDeviceFromAPutOffPresentIsMadeAgain) {
  // The first present the device makes will report the device as removed. As that present is put
  // off, the failure appears in the next frame's Clear and not in the frame that asked for it.
  gpu.faults.presentResults = {kDeviceRemoved};
  Frame(0xFF0000FFu);
  const int made = gpu.devicesMade;
  ASSERT_TRUE(Graphics_FrameBegin());
  Graphics::Clear(0xFF00FF00u, 0, 1, 1.0f);
  ASSERT_EQ(gpu.presents.size(), 1u);
  // Clear is still running on the old device when the present fails, so the loss is only
  // remembered here and dealt with at the end of the frame.
  EXPECT_EQ(gpu.devicesMade, made) << "not made again inside another call";
  ASSERT_TRUE(Graphics_FrameEnd(true));
  EXPECT_EQ(gpu.devicesMade, made + 1);
  ASSERT_TRUE(Graphics::HasDevice());
  // A full frame on the new device shows that it can be used, and no message box came up along the
  // way.
  Frame(0xFF0000FFu);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
