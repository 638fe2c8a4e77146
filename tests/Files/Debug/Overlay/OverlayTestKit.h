#pragma once
// The overlay over the recording GPU: a 640 x 480 display whose frames begin
// and end the overlay's frame, with the overlay's switches put back after
// each test. The overlay's context and views live for the whole program, as
// they do in the runner.
#include <imgui.h>

#include <cstring>
#include <vector>

#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Overlay/Overlay_Render.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "support/GraphicsFixture.h"

namespace test {

class OverlayFixture : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    Graphics_SetOverlayFrameHooks(&DebugOverlay_NewFrame, &DebugOverlay_EndFrame);
    DebugOverlay_DeviceStarted();
    g_DebugOverlay = DebugOverlayState{};
    g_DebugOverlayMask = 0;
  }
  void TearDown() override {
    // A frame left open would carry this test's windows into the next one.
    g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
    Frame();
    Graphics_SetOverlayFrameHooks(nullptr, nullptr);
    DebugOverlay_DeviceStopping();
    ImGui_ImplKVGfx_SetTextureAlloc(nullptr);
    g_DebugOverlay = DebugOverlayState{};
    g_DebugOverlayMask = 0x40000002u;
    GraphicsFixture::TearDown();
  }

  void Frame() {
    Graphics_FrameBegin();
    Graphics_FrameEnd(true);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  // The draws made with the font texture since draw number `from`.
  std::vector<const RecordedDraw*> FontDraws(size_t from) const {
    std::vector<const RecordedDraw*> out;
    const DeviceTexture* font = ImGui_ImplKVGfx_FontTexture();
    for (size_t i = from; i < gpu.draws.size(); ++i) {
      if (font != nullptr && font->view != 0 && gpu.draws[i].texture0 == font->view) out.push_back(&gpu.draws[i]);
    }
    return out;
  }
  static std::vector<VertexTextured> Vertices(const RecordedDraw& d) {
    std::vector<VertexTextured> v(d.vertices.size() / sizeof(VertexTextured));
    if (!v.empty()) memcpy(v.data(), d.vertices.data(), v.size() * sizeof(VertexTextured));
    return v;
  }
};

}  // namespace test
