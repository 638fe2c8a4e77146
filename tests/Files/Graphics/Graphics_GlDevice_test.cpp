// The display on the OpenGL back end (llvmpipe, offscreen): the same start-up
// and frame paths as the recording tests, checked by the pixels they leave.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Host/Window/Window.h"
#include "Files/Room/Room_ElementDraw.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"

using namespace host::gpu;

// Every copy the device makes between textures or into the window passes
// here, as a blit or as a pass drawn with its copy program (the one whose
// sampler is "source"): the link wraps the GL calls for this program.
namespace {
int g_Copies = 0;
}
extern "C" void __real_glBlitFramebuffer(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
extern "C" void __wrap_glBlitFramebuffer(GLint x0, GLint y0, GLint x1, GLint y1, GLint dx0, GLint dy0, GLint dx1,
                                         GLint dy1, GLbitfield mask, GLenum filter) {
  ++g_Copies;
  __real_glBlitFramebuffer(x0, y0, x1, y1, dx0, dy0, dx1, dy1, mask, filter);
}
extern "C" void __real_glDrawArrays(GLenum, GLint, GLsizei);
extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program != 0 && glGetUniformLocation(static_cast<GLuint>(program), "source") >= 0) ++g_Copies;
  __real_glDrawArrays(mode, first, count);
}

namespace {

// A strip over the whole target, sampling the whole texture, in white.
constexpr VertexTextured kWholeTexturedQuad[4] = {
    {0, 0, 0xFFFFFFFF, -1, -1, 0}, {0, 1, 0xFFFFFFFF, -1, 1, 0}, {1, 0, 0xFFFFFFFF, 1, -1, 0}, {1, 1, 0xFFFFFFFF, 1, 1, 0}};

class GlDisplayTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, 64, 48));
    if (!Graphics::HasDevice()) {
      GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    }
  }
  std::vector<uint32_t> Read(DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    std::vector<uint32_t> out;
    uint32_t* p = Graphics::ReadPixels(t, x, y, w, h);
    if (p == nullptr) return out;
    out.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h));
    MemoryManager::Free(p);
    return out;
  }
  uint32_t Pixel(DeviceTexture* t, int32_t x, int32_t y) {
    const auto p = Read(t, x, y, 1, 1);
    return p.empty() ? 0xDEADBEEF : p[0];
  }
  struct Probe {
    int32_t x, y;
    uint32_t colour;
  };
  void ExpectProbes(DeviceTexture* t, std::initializer_list<Probe> probes, const char* what = "") {
    for (const Probe& p : probes) EXPECT_EQ(Pixel(t, p.x, p.y), p.colour) << what << p.x << "," << p.y;
  }
  // The back buffer as a texture record, to read what a present copied.
  DeviceTexture BackBuffer() {
    DeviceTexture t;
    t.format = kTextureFormatRGBA8;
    t.width = g_Display.backBufferWidth;
    t.height = g_Display.backBufferHeight;
    t.texture = g_Display.backBuffer;
    return t;
  }
};

TEST_F(GlDisplayTest, LlvmpipeIsTheSoftwareDevice) {
  EXPECT_EQ(g_Display.driver, DriverType::Warp);
  EXPECT_TRUE(console.Contains("DirectX11: Using warp device\n"));
  EXPECT_EQ(g_Display.featureLevel, kLevel11_0);
  EXPECT_EQ(g_Display.maxTextureSize, 16384);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GlDisplayTest, ClearsAndPartialClearsByPixels) {
  ASSERT_TRUE(Graphics_FrameBegin());
  DeviceTexture* screen = g_Display.screenTexture;
  Graphics::Clear(0xFF0000FF, 0, 1, 1.0f);  // opaque red
  EXPECT_EQ(Pixel(screen, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(Pixel(screen, 63, 47), 0xFF0000FFu);
  Graphics::SetViewPort(8, 4, 16, 8);
  Graphics::Clear(0xFF00FF00, 0, 1, 1.0f);  // green inside the viewport only
  EXPECT_EQ(Pixel(screen, 8, 4), 0xFF00FF00u);
  EXPECT_EQ(Pixel(screen, 23, 11), 0xFF00FF00u);
  EXPECT_EQ(Pixel(screen, 7, 4), 0xFF0000FFu);
  EXPECT_EQ(Pixel(screen, 8, 3), 0xFF0000FFu);
  EXPECT_EQ(Pixel(screen, 24, 11), 0xFF0000FFu);
  EXPECT_EQ(Pixel(screen, 8, 12), 0xFF0000FFu);
  // Depth only changes no colour on either path.
  Graphics::Clear(0xFFFFFFFF, 0, 2, 0.5f);
  Graphics::SetViewPort(0, 0, 64, 48);
  Graphics::Clear(0xFFFFFFFF, 0, 2, 0.25f);
  EXPECT_EQ(Pixel(screen, 10, 5), 0xFF00FF00u);
  EXPECT_EQ(Pixel(screen, 0, 0), 0xFF0000FFu);
  ASSERT_TRUE(Graphics_FrameEnd(true));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GlDisplayTest, DepthReadsBackInThePlatformLayout) {
  ASSERT_TRUE(Graphics_FrameBegin());
  Graphics::Clear(0, 0x5A, 6, 0.5f);
  DeviceTexture* depth = g_Display.screenTexture->depth;
  const auto p = Read(depth, 3, 3, 1, 1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0] >> 24, 0x5Au);
  EXPECT_NEAR(static_cast<double>(p[0] & 0xFFFFFF), 0.5 * 0xFFFFFF, 1.0);
  // A partial depth clear writes the quad's depth exactly.
  Graphics::SetViewPort(0, 0, 8, 8);
  Graphics::Clear(0, 0, 2, 0.75f);
  const auto q = Read(depth, 1, 1, 1, 1);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_NEAR(static_cast<double>(q[0] & 0xFFFFFF), 0.75 * 0xFFFFFF, 1.0);
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

TEST_F(GlDisplayTest, PresentCopiesTheScreenTopRowFirst) {
  ASSERT_TRUE(Graphics_FrameBegin());
  Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  Graphics::SetViewPort(0, 0, 64, 1);  // the top row red
  Graphics::Clear(0xFF0000FF, 0, 1, 1.0f);
  Graphics::SetViewPort(0, 0, 64, 48);
  ASSERT_TRUE(Graphics_FrameEnd(true));
  DeviceTexture back = BackBuffer();
  const auto top = Read(&back, 0, 0, 64, 1);
  const auto second = Read(&back, 0, 1, 64, 1);
  ASSERT_EQ(top.size(), 64u);
  for (uint32_t p : top) EXPECT_EQ(p, 0xFF0000FFu);
  for (uint32_t p : second) EXPECT_EQ(p, 0xFF000000u);
}

// A screen that is one whole clear reaches the back buffer as a clear of
// the same colour; a screen drawn into still goes as its pixels.
TEST_F(GlDisplayTest, AScreenOfOneClearPresentsAsThatColour) {
  const struct {
    const char* what;
    uint32_t clear;
    bool drawCorner;
  } kCases[] = {
      {"green", 0xFF00FF00u, false}, {"half-transparent blue", 0x80FF0000u, false}, {"drawn", 0xFF00FF00u, true}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(Graphics_FrameBegin());
    Graphics::Clear(c.clear, 0, 1, 1.0f);
    if (c.drawCorner) {
      Graphics::SetViewPort(0, 0, 2, 2);
      Graphics::Clear(0xFF0000FFu, 0, 1, 1.0f);
      Graphics::SetViewPort(0, 0, 64, 48);
    }
    ASSERT_TRUE(Graphics_FrameEnd(true));
    DeviceTexture back = BackBuffer();
    EXPECT_EQ(Pixel(&back, 0, 0), c.drawCorner ? 0xFF0000FFu : c.clear) << c.what;
    EXPECT_EQ(Pixel(&back, 63, 47), c.clear) << c.what;
    EXPECT_EQ(Pixel(&back, 2, 0), c.clear) << c.what;
  }
}

// The runner's case: the device draws into a window of its own.
class GlWindowDisplayTest : public GlDisplayTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
    host::window::WindowOptions options;
    options.opengl = true;
    options.hidden = true;
    ASSERT_TRUE(host::window::Open("gfx", 0, 0, 64, 48, options)) << host::window::Error();
    GlDisplayTest::SetUp();
  }
  void TearDown() override {
    GlDisplayTest::TearDown();
    host::window::Close();
  }
  // Back on the screen, the surface copied onto it whole over black, and the
  // frame presented.
  static void ShowWholeAndEndFrame(int32_t id, const char* what = "") {
    ASSERT_TRUE(GR_Surface_ResetTarget()) << what;
    GR_View_Set2D(0, 0, 64, 48, 0);
    GR_Port_Set(0, 0, 64, 48);
    Graphics::Clear(0xFF000000, 0, 1, 1.0f);
    ASSERT_TRUE(GR_Surface_CopyOntoTarget(id)) << what;
    ASSERT_TRUE(Graphics_FrameEnd(true)) << what;
  }
};

TEST_F(GlWindowDisplayTest, PresentShowsTheScreenTheRightWayUpInTheWindow) {
  ASSERT_TRUE(Graphics::Dev()->BackBufferIsWindow());
  ASSERT_TRUE(Graphics_FrameBegin());
  Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  Graphics::SetViewPort(0, 0, 64, 1);  // the top row red
  Graphics::Clear(0xFF0000FF, 0, 1, 1.0f);
  Graphics::SetViewPort(0, 0, 1, 48);  // the left column green
  Graphics::Clear(0xFF00FF00, 0, 1, 1.0f);
  Graphics::SetViewPort(0, 0, 64, 48);
  ASSERT_TRUE(Graphics_FrameEnd(true));
  DeviceTexture window = BackBuffer();
  ExpectProbes(&window, {{0, 0, 0xFF00FF00u},
                         {1, 0, 0xFF0000FFu},
                         {63, 0, 0xFF0000FFu},
                         {0, 47, 0xFF00FF00u},
                         {1, 1, 0xFF000000u},
                         {63, 47, 0xFF000000u},
                         {32, 24, 0xFF000000u}});
  EXPECT_TRUE(boxes.empty());
}

// A screen that stands in for a surface copied onto it whole (the copy put
// off) shows that surface in the window, and still reads as it afterwards.
TEST_F(GlWindowDisplayTest, AScreenStandingInForACopiedSurfaceShowsThatSurface) {
  ASSERT_TRUE(Graphics_FrameBegin());
  const int32_t id = GR_Surface_Create(64, 48, -1, kSurfaceRGBA8Unorm);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id, id));
  Graphics::Clear(0xFF0000FF, 0, 1, 1.0f);
  Graphics::SetViewPort(8, 4, 16, 8);
  Graphics::Clear(0xFF00FF00, 0, 1, 1.0f);
  ASSERT_NO_FATAL_FAILURE(ShowWholeAndEndFrame(id));
  DeviceTexture window = BackBuffer();
  const std::initializer_list<Probe> probes = {{0, 0, 0xFF0000FFu},   {63, 47, 0xFF0000FFu}, {8, 4, 0xFF00FF00u},
                                               {23, 11, 0xFF00FF00u}, {7, 4, 0xFF0000FFu},   {8, 12, 0xFF0000FFu},
                                               {8, 36, 0xFF0000FFu}};
  ExpectProbes(&window, probes, "window ");
  ExpectProbes(g_Display.screenTexture, probes, "screen ");
  GR_Surface_Free(id, true);
  EXPECT_TRUE(boxes.empty());
}

// A surface shown whole through the screen, frame after frame, with the
// room's background fill at the start of each frame and a red mark that
// moves: the screen keeps showing the last frame's surface while the next
// is drawn (what draw_getpixel and screen_save read then), and the device
// makes one copy a frame (into the window) when the fill leaves nothing of
// the old surface, two when the old pixels show through it (the screen's
// own copy). Each fill leaves over the last mark what its states make of it.
TEST_F(GlWindowDisplayTest, TheLastFrameStaysReadableWithOneCopyAFrameUnderAnOpaqueFill) {
  constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;
  const struct {
    const char* what;
    float alpha;
    void (*set)();
    int copies;  // a frame, once the frames run alike
    // What the fill leaves at (x, y) over prev; null when not checked.
    uint32_t (*left)(int32_t x, uint32_t prev);
  } kCases[] = {
      {"an opaque fill", 1.0f, [] {}, 1, [](int32_t, uint32_t) { return kBlue; }},
      {"an opaque fill with blending off", 1.0f, [] { RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0); }, 1,
       [](int32_t, uint32_t) { return kBlue; }},
      // Half blue over the red mark; the alpha byte is 127, and the alpha
      // channel is not checked.
      {"a translucent fill", 0.5f, [] {}, 2, [](int32_t, uint32_t) { return 0x007F0080u; }},
      {"an opaque fill added", 1.0f, [] { RenderStateManager::SetAdditiveBlend(); }, 2,
       [](int32_t, uint32_t prev) { return prev | kBlue; }},  // over the red mark: no channel saturates twice
      {"an opaque fill without red", 1.0f, [] { RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 14); }, 2,
       [](int32_t, uint32_t prev) { return (prev & 0xFFu) | (kBlue & ~0xFFu); }},
      {"an opaque fill under a scissor", 1.0f, [] { Graphics::SetScissor(0, 0, 32, 48); }, 2,
       [](int32_t x, uint32_t prev) { return x < 32 ? kBlue : prev; }},
  };
  const float view[4] = {0, 0, 64, 48};
  CLayer layer;
  for (const auto& c : kCases) {
    const int32_t id = GR_Surface_Create(64, 48, -1, kSurfaceRGBA8Unorm);
    ASSERT_GE(id, 0) << c.what;
    DeviceTexture* surface = GR_Texture_GetDeviceTexture(GR_Surface_FindRecord(id)->colourTexture);
    ASSERT_NE(surface, nullptr) << c.what;
    uint32_t shown = 0;  // the last frame's surface at its mark
    std::vector<uint32_t> shownWhole;  // and all of it
    for (int32_t frame = 0; frame < 5; ++frame) {
      const int copies = g_Copies;
      ASSERT_TRUE(Graphics_FrameBegin());
      ASSERT_TRUE(GR_Surface_SetTarget(0, id, id));
      RenderStateManager::PushState();
      c.set();
      LayerBackgroundSettings s{};
      s.visible = 1;
      s.index = -1;
      s.blend = 0xFF0000;
      s.alpha = c.alpha;
      CLayerBackgroundElement e;
      e.m_pBackground = &s;
      DrawBackgroundElement(view, &layer, &e);
      e.m_pBackground = nullptr;
      RenderStateManager::PopState(false);
      RenderStateManager::Flush();
      Graphics::SetScissor(0, 0, 64, 48);
      const int32_t lastMark = 12 * (frame - 1) + 2;
      if (frame > 0) {
        DeviceTexture* screen = g_Display.screenTexture;
        EXPECT_EQ(Read(screen, 0, 0, 64, 48), shownWhole) << c.what << ", frame " << frame;
        if (c.left != nullptr) {
          const uint32_t want = c.left(lastMark, shown), got = Pixel(surface, lastMark, 6);
          for (int shift = 0; shift < 32; shift += 8) {
            if (shift == 24 && (want >> 24) == 0) continue;
            EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF), 1)
                << c.what << ", frame " << frame << ": " << std::hex << got;
          }
        }
      }
      Graphics::SetViewPort(12 * frame, 4, 8, 8);
      Graphics::Clear(kRed, 0, 1, 1.0f);
      Graphics::SetViewPort(0, 0, 64, 48);
      shown = Pixel(surface, 12 * frame + 2, 6);
      shownWhole = Read(surface, 0, 0, 64, 48);
      ASSERT_NO_FATAL_FAILURE(ShowWholeAndEndFrame(id, c.what));
      if (frame >= 2) {
        EXPECT_EQ(g_Copies - copies, c.copies) << c.what << ", frame " << frame;
      }
    }
    EXPECT_EQ(shown, kRed) << c.what;
    GR_Surface_Free(id, true);
  }
  EXPECT_TRUE(boxes.empty());
}

// A surface shown whole through the screen, frame after frame, with a red
// mark added each frame and nothing clearing it: while the screen stands in
// for the last frame, the mark needs a copy of the screen first (two copies
// a frame with the one into the window); a screen given up at the start of
// the frame needs none. A screen kept for some frames and then given up
// costs the copy made ahead at the last kept frame's present, and no more.
// The surface keeps every mark either way, and the window and the screen
// show it.
TEST_F(GlWindowDisplayTest, AGivenUpScreenCostsNoCopyWhenTheSurfaceIsDrawnOver) {
  constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;
  struct Case {
    const char* what;
    int32_t keptFrames;  // the screen is given up from this frame on
    int copies[4];  // copies in the third frame and on
  } cases[] = {
      {"kept", 6, {2, 2, 2, 2}},
      {"given up", 0, {1, 1, 1, 1}},
      {"kept, then given up", 3, {2, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const int32_t id = GR_Surface_Create(64, 48, -1, kSurfaceRGBA8Unorm);
    ASSERT_GE(id, 0) << c.what;
    DeviceTexture* surface = GR_Texture_GetDeviceTexture(GR_Surface_FindRecord(id)->colourTexture);
    ASSERT_NE(surface, nullptr) << c.what;
    for (int32_t frame = 0; frame < 6; ++frame) {
      const int copies = g_Copies;
      ASSERT_TRUE(Graphics_FrameBegin());
      if (frame >= c.keptFrames) Graphics::DiscardScreen();
      ASSERT_TRUE(GR_Surface_SetTarget(0, id, id));
      if (frame == 0) Graphics::Clear(kBlue, 0, 1, 1.0f);
      Graphics::SetViewPort(10 * frame, 4, 8, 8);
      Graphics::Clear(kRed, 0, 1, 1.0f);
      Graphics::SetViewPort(0, 0, 64, 48);
      ASSERT_NO_FATAL_FAILURE(ShowWholeAndEndFrame(id, c.what));
      if (frame >= 2) EXPECT_EQ(g_Copies - copies, c.copies[frame - 2]) << c.what << ", frame " << frame;
    }
    DeviceTexture window = BackBuffer();
    for (DeviceTexture* t : {surface, &window, g_Display.screenTexture}) {
      for (int32_t frame = 0; frame < 6; ++frame)
        ExpectProbes(t, {{10 * frame + 2, 6, kRed}, {10 * frame + 9, 6, kBlue}}, c.what);
      ExpectProbes(t, {{0, 40, kBlue}, {63, 47, kBlue}}, c.what);
    }
    GR_Surface_Free(id, true);
  }
  EXPECT_TRUE(boxes.empty());
}

// Viewports and scissors keep their top-left origin in the window too, whose
// rows GL counts from the bottom.
TEST_F(GlWindowDisplayTest, APartialClearOfTheWindowLandsWhereItsViewportSays) {
  ASSERT_TRUE(Graphics_FrameBegin());
  Graphics::FlushBatch();
  Graphics::PushTargetLevel();
  RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  for (DeviceTexture*& c : level.colour) c = nullptr;
  level.depth = nullptr;
  Graphics::ApplyRenderTargets();  // nothing bound: the back buffer, here the window
  Graphics::SetViewPort(0, 0, 64, 48);
  Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  Graphics::SetViewPort(8, 4, 16, 8);
  Graphics::Clear(0xFF00FF00, 0, 1, 1.0f);  // a quad over the viewport
  Graphics::FlushBatch();
  DeviceTexture window = BackBuffer();
  ExpectProbes(&window, {{8, 4, 0xFF00FF00u},
                         {23, 11, 0xFF00FF00u},
                         {7, 4, 0xFF000000u},
                         {8, 3, 0xFF000000u},
                         {24, 11, 0xFF000000u},
                         {8, 12, 0xFF000000u},
                         {8, 36, 0xFF000000u},
                         {8, 40, 0xFF000000u}});
  Graphics::SetViewPort(0, 0, 64, 48);
  Graphics::PopTargetLevel();
  Graphics::ApplyRenderTargets();
  ASSERT_TRUE(Graphics_FrameEnd(false));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GlDisplayTest, BlendStatesReachThePixels) {
  ASSERT_TRUE(Graphics_FrameBegin());
  DeviceTexture* screen = g_Display.screenTexture;
  Graphics::Clear(0xFF000080, 0, 1, 1.0f);
  // Additive: source alpha times source plus the destination.
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
  RenderStateManager::SetAdditiveBlend();
  RenderStateManager::Flush();
  const VertexColour quad[4] = {
      {-1, -1, 0, 0x80008040}, {-1, 1, 0, 0x80008040}, {1, -1, 0, 0x80008040}, {1, 1, 0, 0x80008040}};
  Graphics::DrawBuiltinStrip(kVertexFormatColour, quad, 4, nullptr);
  const uint32_t p = Pixel(screen, 5, 5);
  // red 0x80 + 0x40 * 128/255, green 0 + 0x80 * 128/255
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x80 + 0x20, 1);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x40, 1);
  // A colour write mask of red only keeps green.
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 1);
  RenderStateManager::Flush();
  const VertexColour white[4] = {
      {-1, -1, 0, 0xFFFFFFFF}, {-1, 1, 0, 0xFFFFFFFF}, {1, -1, 0, 0xFFFFFFFF}, {1, 1, 0, 0xFFFFFFFF}};
  Graphics::DrawBuiltinStrip(kVertexFormatColour, white, 4, nullptr);
  const uint32_t q = Pixel(screen, 5, 5);
  EXPECT_EQ(q & 0xFF, 0xFFu);
  EXPECT_EQ((q >> 8) & 0xFF, (p >> 8) & 0xFF);
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

// The back end sets only what changed since the last draw: whatever else
// touched the same GL state (a clear, a freed target whose name GL gives out
// again) must make the next draw set it anew.
TEST_F(GlDisplayTest, WhatAClearOrAFreedTargetTouchedIsSetAgain) {
  ASSERT_TRUE(Graphics_FrameBegin());
  DeviceTexture* screen = g_Display.screenTexture;
  Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 1);
  RenderStateManager::Flush();
  const VertexColour white[4] = {
      {-1, -1, 0, 0xFFFFFFFF}, {-1, 1, 0, 0xFFFFFFFF}, {1, -1, 0, 0xFFFFFFFF}, {1, 1, 0, 0xFFFFFFFF}};
  for (int pass = 0; pass < 2; ++pass) {
    // The left half only, red only; a clear on the device lifts both.
    Graphics::SetScissor(0, 0, 32, 48);
    Graphics::DrawBuiltinStrip(kVertexFormatColour, white, 4, nullptr);
    EXPECT_EQ(Pixel(screen, 5, 5), 0xFF0000FFu) << pass;
    EXPECT_EQ(Pixel(screen, 40, 5), 0xFF000000u) << pass;
    const float black[4] = {0, 0, 0, 1};
    Graphics::Dev()->ClearRenderTargetView(screen->targetView, black);
  }
  ASSERT_TRUE(Graphics_FrameEnd(true));

  // A target drawn into and freed; the next one made may get its GL name.
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
  for (uint32_t colour : {0xFF0000FFu, 0xFF00FF00u}) {
    DeviceTexture* target = Graphics::CreateTargetTexture(16, 16);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(Graphics_FrameBegin());
    ASSERT_TRUE(Graphics::PushRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target, nullptr));
    Graphics::SetViewPort(0, 0, 16, 16);
    Graphics::SetScissor(0, 0, 16, 16);
    const VertexColour quad[4] = {{-1, -1, 0, colour}, {-1, 1, 0, colour}, {1, -1, 0, colour}, {1, 1, 0, colour}};
    Graphics::DrawBuiltinStrip(kVertexFormatColour, quad, 4, nullptr);
    EXPECT_EQ(Pixel(target, 8, 8), colour);
    ASSERT_TRUE(Graphics::PopRenderTarget());
    ASSERT_TRUE(Graphics_FrameEnd(true));
    Graphics::FreeTexture(target);
  }
}

// Making or filling a texture must not take the place of the one a draw set
// on stage 0: the next draw with that texture finds it set and binds nothing.
TEST_F(GlDisplayTest, AMadeOrFilledTextureLeavesTheDrawnTextureInPlace) {
  const uint32_t reds[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
  const uint32_t blues[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  DeviceTexture* drawn = Graphics::CreateTexture(2, 2, reds);
  ASSERT_NE(drawn, nullptr);
  const VertexTextured (&quad)[4] = kWholeTexturedQuad;
  ASSERT_TRUE(Graphics_FrameBegin());
  DeviceTexture* screen = g_Display.screenTexture;
  Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  Graphics::DrawBuiltinStrip(kVertexFormatTextured, quad, 4, drawn);
  const uint32_t red = Pixel(screen, 5, 5);
  ASSERT_NE(red, 0xFF000000u);
  DeviceTexture* made = Graphics::CreateTexture(2, 2, blues);
  ASSERT_NE(made, nullptr);
  Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  Graphics::DrawBuiltinStrip(kVertexFormatTextured, quad, 4, drawn);
  EXPECT_EQ(Pixel(screen, 5, 5), red) << "after a texture was made";
  ASSERT_TRUE(Graphics::CopySurface(made, 2, 2, blues, sizeof(blues), kTextureFormatRGBA8));
  Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  Graphics::DrawBuiltinStrip(kVertexFormatTextured, quad, 4, drawn);
  EXPECT_EQ(Pixel(screen, 5, 5), red) << "after a texture was filled";
  Graphics::DrawBuiltinStrip(kVertexFormatTextured, quad, 4, made);
  EXPECT_NE(Pixel(screen, 5, 5), red) << "the other texture draws its own colour";
  ASSERT_TRUE(Graphics_FrameEnd(true));
  Graphics::FreeTexture(made);
  Graphics::FreeTexture(drawn);
}

// A sampler is made again, and bound, only when its filter changes: each
// filter, set back and forth across whole clears (which mark every state
// dirty), still reaches the pixels.
TEST_F(GlDisplayTest, AFilterSetBackAndForthReachesThePixels) {
  const uint32_t blackWhite[2] = {0xFF000000, 0xFFFFFFFF};
  DeviceTexture* t = Graphics::CreateTexture(2, 1, blackWhite);
  ASSERT_NE(t, nullptr);
  const VertexTextured (&quad)[4] = kWholeTexturedQuad;
  ASSERT_TRUE(Graphics_FrameBegin());
  DeviceTexture* screen = g_Display.screenTexture;
  for (const bool linear : {false, true, true, false, true, false}) {
    Graphics::Clear(0xFF0000FF, 0, 1, 1.0f);
    RenderStateManager::SetTextureFilterAll(linear);
    RenderStateManager::Flush();
    Graphics::DrawBuiltinStrip(kVertexFormatTextured, quad, 4, t);
    // Just left of the middle: the black texel, or a blend of both.
    const uint32_t green = (Pixel(screen, 30, 20) >> 8) & 0xFF;
    if (linear) {
      EXPECT_GT(green, 0x20u) << "linear";
      EXPECT_LT(green, 0xE0u) << "linear";
    } else {
      EXPECT_EQ(green, 0u) << "point";
    }
    // Near each texel's centre, either way.
    EXPECT_LT((Pixel(screen, 16, 20) >> 8) & 0xFF, 0x10u) << linear;
    EXPECT_GT((Pixel(screen, 47, 20) >> 8) & 0xFF, 0xF0u) << linear;
  }
  ASSERT_TRUE(Graphics_FrameEnd(true));
  Graphics::FreeTexture(t);
}

// The software device draws a long run of quads in parts, and sends the
// frame to its rasterizer early every so many vertices once the part before
// is drawn (3,000 quads cross that count): every quad still lands, with its
// own colour, on its own pixel.
TEST_F(GlDisplayTest, ARunOfQuadsDrawnInPartsLandsWhole) {
  constexpr int32_t kQuads = 3000;  // of the 64 x 48 pixels
  ASSERT_GT(Graphics::Dev()->BatchVertexLimit(), 0u) << "llvmpipe cuts long runs";
  ASSERT_LT(Graphics::Dev()->BatchVertexLimit(), static_cast<uint32_t>(kQuads) * 4);
  const uint32_t white[1] = {0xFFFFFFFF};
  DeviceTexture* t = Graphics::CreateTexture(1, 1, white);
  ASSERT_NE(t, nullptr);
  const auto colour = [](int32_t q) { return 0xFF550000u | static_cast<uint32_t>(q); };
  ASSERT_TRUE(Graphics_FrameBegin());
  DeviceTexture* screen = g_Display.screenTexture;
  Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  for (int32_t q = 0; q < kQuads; ++q) {
    // Clip space, the top row at y = 1.
    const float l = -1.0f + static_cast<float>(q % 64) / 32.0f, r = l + 1.0f / 32.0f;
    const float top = 1.0f - static_cast<float>(q / 64) / 24.0f, bottom = top - 1.0f / 24.0f;
    const uint32_t c = colour(q);
    GR_DrawQuad(t, c, c, c, c, l, top, r, top, r, bottom, l, bottom, 0, 0, 1, 1);
  }
  const auto pixels = Read(screen, 0, 0, 64, 48);
  ASSERT_EQ(pixels.size(), 64u * 48u);
  for (int32_t p = 0; p < 64 * 48; ++p) {
    ASSERT_EQ(pixels[static_cast<size_t>(p)], p < kQuads ? colour(p) : 0xFF000000u) << "pixel " << p;
  }
  ASSERT_TRUE(Graphics_FrameEnd(true));
  Graphics::FreeTexture(t);
}

TEST_F(GlDisplayTest, CullingKeepsClockwiseFrontFaces) {
  ASSERT_TRUE(Graphics_FrameBegin());
  DeviceTexture* screen = g_Display.screenTexture;
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  // A strip's first triangle (-1,-1), (-1,1), (1,-1) is clockwise on screen.
  const VertexColour quad[4] = {
      {-1, -1, 0, 0xFFFFFFFF}, {-1, 1, 0, 0xFFFFFFFF}, {1, -1, 0, 0xFFFFFFFF}, {1, 1, 0, 0xFFFFFFFF}};
  for (uint32_t cull : {2u, 1u}) {
    Graphics::Clear(0xFF000000, 0, 1, 1.0f);
    RenderStateManager::SetRenderState(RS_CULLMODE, cull);
    RenderStateManager::Flush();
    Graphics::DrawBuiltinStrip(kVertexFormatColour, quad, 3, nullptr);
    // The triangle covers the top-left half.
    EXPECT_EQ(Pixel(screen, 2, 2), cull == 2 ? 0xFFFFFFFFu : 0xFF000000u) << cull;
  }
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

TEST_F(GlDisplayTest, OffscreenHasNoOutputToWaitOn) {
  g_DisplayTiming.method = 1;
  g_DisplayTiming.swapIntervalCount = 1;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Graphics_FrameBegin());
    ASSERT_TRUE(Graphics_FrameEnd(true));
  }
  EXPECT_TRUE(
      console.Contains("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n"));
  EXPECT_TRUE(g_DisplayTiming.vblankTimingOff);
  EXPECT_EQ(g_Frame.presents, 3);
}

TEST_F(GlDisplayTest, RecreatedDeviceDrawsAgain) {
  Graphics::RecreateDevice();
  ASSERT_TRUE(Graphics::HasDevice());
  ASSERT_TRUE(Graphics_FrameBegin());
  Graphics::Clear(0xFFFF0000, 0, 1, 1.0f);
  EXPECT_EQ(Pixel(g_Display.screenTexture, 1, 1), 0xFFFF0000u);
  ASSERT_TRUE(Graphics_FrameEnd(true));
  EXPECT_TRUE(boxes.empty());
}

}  // namespace

namespace {

// A stencil written with colour writes off limits the next draw of a surface
// target that has a depth-stencil texture.
TEST_F(GlDisplayTest, AStencilWrittenIntoASurfaceLimitsTheNextDraw) {
  ASSERT_TRUE(Graphics_FrameBegin());
  const int32_t id = GR_Surface_Create(16, 8, -1, kSurfaceRGBA8Unorm);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id, id));
  Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  auto quad = [](float x0, float x1, uint32_t c) {
    // The target's pixels (its 2D view), the whole height, x0..x1 across.
    const VertexColour v[4] = {{x0, 0, 0, c}, {x0, 8, 0, c}, {x1, 0, 0, c}, {x1, 8, 0, c}};
    Graphics::DrawBuiltinStrip(kVertexFormatColour, v, 4, nullptr);
  };
  RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
  RenderStateManager::SetRenderState(RS_STENCILFUNC, 8);
  RenderStateManager::SetRenderState(RS_STENCILPASS, 3);
  RenderStateManager::SetRenderState(RS_STENCILREF, 1);
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0);
  RenderStateManager::Flush();
  quad(0, 8, 0xFFFFFFFF);  // the left half
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
  RenderStateManager::SetRenderState(RS_STENCILFUNC, 3);
  RenderStateManager::SetRenderState(RS_STENCILPASS, 1);
  RenderStateManager::Flush();
  quad(0, 16, 0xFFFF0000);  // blue everywhere the stencil is 1
  RenderStateManager::SetRenderState(RS_STENCILENABLE, 0);
  RenderStateManager::Flush();
  const CSurface* s = GR_Surface_FindRecord(id);
  ASSERT_NE(s, nullptr);
  DeviceTexture* t = GR_Texture_GetDeviceTexture(s->colourTexture);
  EXPECT_EQ(Pixel(t, 2, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(t, 12, 2) & 0xFFFFFF, 0u);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  GR_Surface_Free(id, true);
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

// A depth clear waits through draws that do not test depth, and still
// reaches the first one that does.
TEST_F(GlDisplayTest, ADepthClearPutOffPastUntestedDrawsHoldsForTheNextTest) {
  ASSERT_TRUE(Graphics_FrameBegin());
  const int32_t id = GR_Surface_Create(16, 8, -1, kSurfaceRGBA8Unorm);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id, id));
  auto quad = [](uint32_t c) {
    const VertexColour v[4] = {{0, 0, 0.5f, c}, {0, 8, 0.5f, c}, {16, 0, 0.5f, c}, {16, 8, 0.5f, c}};
    Graphics::DrawBuiltinStrip(kVertexFormatColour, v, 4, nullptr);
  };
  auto test = [](bool on) {
    RenderStateManager::SetRenderState(RS_ZENABLE, on ? 1 : 0);
    RenderStateManager::SetRenderState(RS_ZFUNC, 2);  // less
    RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
    RenderStateManager::Flush();
  };
  const CSurface* s = GR_Surface_FindRecord(id);
  ASSERT_NE(s, nullptr);
  DeviceTexture* t = GR_Texture_GetDeviceTexture(s->colourTexture);
  Graphics::Clear(0xFF000000, 0, 7, 1.0f);
  test(true);
  quad(0xFF0000FF);  // nearer than the far clear: drawn
  EXPECT_EQ(Pixel(t, 8, 4), 0xFF0000FFu);
  Graphics::Clear(0, 0, 2, 0.0f);  // depth only, nearest
  test(false);
  quad(0xFF00FF00);
  EXPECT_EQ(Pixel(t, 8, 4), 0xFF00FF00u);
  test(true);
  quad(0xFFFF0000);  // behind the near clear: not drawn
  EXPECT_EQ(Pixel(t, 8, 4), 0xFF00FF00u);
  test(false);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  GR_Surface_Free(id, true);
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

// A surface the size of the screen, drawn at (0, 0) with nothing in the way,
// is copied: every pixel the same, alpha too. Anything that would make the
// drawn quad differ from a copy refuses it and leaves the screen alone.
TEST_F(GlDisplayTest, AWholeSurfaceIsCopiedOntoTheScreenOnlyWhenADrawWouldMatch) {
  ASSERT_TRUE(Graphics_FrameBegin());
  const int32_t id = GR_Surface_Create(64, 48, -1, kSurfaceRGBA8Unorm);
  const int32_t other = GR_Surface_Create(32, 48, -1, kSurfaceRGBA8Unorm);
  ASSERT_GE(id, 0);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id, id));
  Graphics::Clear(0xFF0000FF, 0, 1, 1.0f);
  Graphics::SetViewPort(8, 4, 16, 8);
  Graphics::Clear(0x8000FF00, 0, 1, 1.0f);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  DeviceTexture* screen = g_Display.screenTexture;
  auto whole = [] {
    GR_View_Set2D(0, 0, 64, 48, 0);
    GR_Port_Set(0, 0, 64, 48);
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
    RenderStateManager::Flush();
    Graphics::Clear(0xFF000000, 0, 1, 1.0f);
  };
  const struct {
    const char* what;
    int32_t surface;
    void (*change)();
  } kRefused[] = {
      {"a surface of another size", other, [] {}},
      {"a viewport short of the target", id, [] { GR_Port_Set(1, 0, 63, 48); }},
      {"a view moved by a pixel", id, [] { GR_View_Set2D(1, 0, 64, 48, 0); }},
      {"a view of another scale", id, [] { GR_View_Set2D(0, 0, 32, 48, 0); }},
      {"red not written", id,
       [] {
         RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 14);
         RenderStateManager::Flush();
       }},
  };
  for (const auto& c : kRefused) {
    whole();
    c.change();
    EXPECT_FALSE(GR_Surface_CopyOntoTarget(c.surface)) << c.what;
    EXPECT_EQ(Pixel(screen, 0, 0), 0xFF000000u) << c.what;
  }
  whole();
  ASSERT_TRUE(GR_Surface_CopyOntoTarget(id));
  const struct {
    int32_t x, y;
    uint32_t colour;
  } kProbes[] = {{0, 0, 0xFF0000FFu},  {63, 47, 0xFF0000FFu}, {8, 4, 0x8000FF00u},
                 {23, 11, 0x8000FF00u}, {7, 4, 0xFF0000FFu},  {24, 11, 0xFF0000FFu}, {8, 12, 0xFF0000FFu}};
  for (const auto& p : kProbes) EXPECT_EQ(Pixel(screen, p.x, p.y), p.colour) << p.x << "," << p.y;
  GR_Surface_Free(id, true);
  GR_Surface_Free(other, true);
  ASSERT_TRUE(Graphics_FrameEnd(true));
  EXPECT_TRUE(boxes.empty());
}

// The device puts whole clears and whole copies off until the pixels are
// needed; every order of clears, copies, draws, samples, uploads and frees
// must read back as if each had been done at once.
TEST_F(GlDisplayTest, PutOffClearsAndCopiesReadAsIfDoneAtOnce) {
  enum Op { kClear, kCopy, kFill, kCorner, kSample, kUpload, kFree, kRead };
  struct Step {
    Op op;
    int a, b;  // targets 0..2 (2 is where samples land); kCopy: a <- b
    uint32_t colour;  // kClear, kFill, kCorner, kUpload; kRead: expected at (0,0)
    uint32_t far = 0;  // kRead: expected at (7,7), 0 for the same as at (0,0)
  };
  constexpr uint32_t R = 0xFF0000FF, G = 0xFF00FF00, B = 0xFFFF0000, W = 0xFFFFFFFF;
  const struct {
    const char* what;
    std::vector<Step> steps;
  } kCases[] = {
      {"a clear read back", {{kClear, 0, 0, R}, {kRead, 0, 0, R}}},
      {"a clear sampled", {{kClear, 0, 0, R}, {kSample, 0, 0, 0}, {kRead, 2, 0, R}}},
      {"a clear then a corner drawn", {{kClear, 0, 0, R}, {kCorner, 0, 0, B}, {kRead, 0, 0, B, R}}},
      {"a copy of a clear",
       {{kClear, 0, 0, R}, {kCopy, 1, 0, 0}, {kClear, 0, 0, G}, {kRead, 1, 0, R}, {kRead, 0, 0, G}}},
      {"a copy, then the source drawn over",
       {{kClear, 0, 0, R},
        {kCorner, 0, 0, B},
        {kCopy, 1, 0, 0},
        {kFill, 0, 0, G},
        {kRead, 1, 0, B, R},
        {kRead, 0, 0, G}}},
      {"a copy, then the source cleared",
       {{kFill, 0, 0, R}, {kCopy, 1, 0, 0}, {kClear, 0, 0, G}, {kRead, 1, 0, R}, {kRead, 0, 0, G}}},
      {"a copy, then the source cleared and read, then the copy sampled",
       {{kFill, 0, 0, R}, {kCopy, 1, 0, 0}, {kClear, 0, 0, G}, {kRead, 0, 0, G}, {kSample, 1, 0, 0}, {kRead, 2, 0, R}}},
      {"a copy sampled, then the source drawn over and the copy sampled again",
       {{kFill, 0, 0, R},
        {kCopy, 1, 0, 0},
        {kSample, 1, 0, 0},
        {kRead, 2, 0, R},
        {kFill, 0, 0, G},
        {kSample, 1, 0, 0},
        {kRead, 2, 0, R},
        {kRead, 0, 0, G}}},
      {"a copy drawn into",
       {{kFill, 0, 0, R}, {kCopy, 1, 0, 0}, {kCorner, 1, 0, B}, {kRead, 1, 0, B, R}, {kRead, 0, 0, R}}},
      {"a copy of a copy",
       {{kFill, 0, 0, R}, {kCopy, 1, 0, 0}, {kCopy, 2, 1, 0}, {kFill, 0, 0, G}, {kRead, 2, 0, R}, {kRead, 1, 0, R}}},
      {"two copies of one source cleared",
       {{kFill, 0, 0, R}, {kCopy, 1, 0, 0}, {kCopy, 2, 0, 0}, {kClear, 0, 0, G}, {kRead, 1, 0, R}, {kRead, 2, 0, R}}},
      {"a copy back onto its source",
       {{kFill, 0, 0, R}, {kCopy, 1, 0, 0}, {kCopy, 0, 1, 0}, {kRead, 0, 0, R}, {kRead, 1, 0, R}}},
      {"a copy, then the source filled by an upload",
       {{kFill, 0, 0, R}, {kCopy, 1, 0, 0}, {kUpload, 0, 0, G}, {kRead, 1, 0, R}, {kRead, 0, 0, G}}},
      {"a copy, then the copy filled by an upload",
       {{kFill, 0, 0, R}, {kCopy, 1, 0, 0}, {kUpload, 1, 0, G}, {kRead, 1, 0, G}, {kRead, 0, 0, R}}},
      {"a copy, then the source freed",
       {{kFill, 0, 0, R}, {kCorner, 0, 0, W}, {kCopy, 1, 0, 0}, {kFree, 0, 0, 0}, {kRead, 1, 0, W, R}}},
      {"a cleared copy", {{kFill, 0, 0, R}, {kCopy, 1, 0, 0}, {kClear, 1, 0, G}, {kRead, 1, 0, G}, {kRead, 0, 0, R}}},
  };
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
  RenderStateManager::Flush();
  auto rgba = [](uint32_t c, float* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((c >> (8 * i)) & 0xFF) / 255.0f;
  };
  auto drawInto = [](DeviceTexture* target, int32_t size, uint32_t colour, DeviceTexture* sampled) {
    ASSERT_TRUE(Graphics::PushRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target, nullptr));
    Graphics::SetViewPort(0, 0, size, size);
    Graphics::SetScissor(0, 0, size, size);
    if (sampled != nullptr) {
      const VertexTextured (&quad)[4] = kWholeTexturedQuad;
      Graphics::DrawBuiltinStrip(kVertexFormatTextured, quad, 4, sampled);
    } else {
      const VertexColour quad[4] = {{-1, -1, 0, colour}, {-1, 1, 0, colour}, {1, -1, 0, colour}, {1, 1, 0, colour}};
      Graphics::DrawBuiltinStrip(kVertexFormatColour, quad, 4, nullptr);
    }
    ASSERT_TRUE(Graphics::PopRenderTarget());
  };
  ASSERT_TRUE(Graphics_FrameBegin());
  for (const auto& c : kCases) {
    DeviceTexture* t[3];
    for (DeviceTexture*& one : t) {
      one = Graphics::CreateTargetTexture(8, 8);
      ASSERT_NE(one, nullptr) << c.what;
      float black[4];
      rgba(0xFF000000, black);
      Graphics::Dev()->ClearRenderTargetView(one->targetView, black);
    }
    for (const Step& s : c.steps) {
      float f[4];
      switch (s.op) {
        case kClear:
          rgba(s.colour, f);
          Graphics::Dev()->ClearRenderTargetView(t[s.a]->targetView, f);
          break;
        case kCopy: ASSERT_TRUE(Graphics::Dev()->CopyTexture(t[s.a]->texture, t[s.b]->texture)) << c.what; break;
        case kFill: drawInto(t[s.a], 8, s.colour, nullptr); break;
        case kCorner: drawInto(t[s.a], 2, s.colour, nullptr); break;
        case kSample: drawInto(t[2], 8, 0, t[s.a]); break;
        case kUpload: {
          const std::vector<uint32_t> pixels(64, s.colour);
          Graphics::Dev()->UpdateTexture(t[s.a]->texture, 0, 0, 0, 8, 8, pixels.data(), 32);
          break;
        }
        case kFree:
          Graphics::FreeTexture(t[s.a]);
          t[s.a] = nullptr;
          break;
        case kRead:
          EXPECT_EQ(Pixel(t[s.a], 0, 0), s.colour) << c.what << ": target " << s.a;
          EXPECT_EQ(Pixel(t[s.a], 7, 7), s.far != 0 ? s.far : s.colour) << c.what << ": target " << s.a;
          break;
      }
    }
    for (DeviceTexture* one : t) {
      if (one != nullptr) Graphics::FreeTexture(one);
    }
  }
  ASSERT_TRUE(Graphics_FrameEnd(true));
  EXPECT_TRUE(boxes.empty());
}

// Put-off depth and stencil clears: the last value of each part holds.
TEST_F(GlDisplayTest, PutOffDepthAndStencilClearsKeepTheLastValueOfEachPart) {
  DeviceTexture* target = Graphics::CreateTargetTexture(4, 4);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->depth, nullptr);
  const Handle view = target->depth->targetView;
  Device* dev = Graphics::Dev();
  const struct {
    const char* what;
    float depth;
    uint32_t stencil;
  } kExpected[] = {{"both", 0.25f, 7},
                   {"depth only after both", 0.5f, 7},
                   {"stencil only after that", 0.5f, 9},
                   {"both, then depth, then stencil, all put off together", 0.75f, 3}};
  dev->ClearDepthStencilView(view, true, true, 0.25f, 7);
  for (int i = 0; i < 4; ++i) {
    if (i == 1) dev->ClearDepthStencilView(view, true, false, 0.5f, 1);
    if (i == 2) dev->ClearDepthStencilView(view, false, true, 0.75f, 9);
    if (i == 3) {
      dev->ClearDepthStencilView(view, true, true, 0.125f, 5);
      dev->ClearDepthStencilView(view, true, false, 0.75f, 1);
      dev->ClearDepthStencilView(view, false, true, 0.25f, 3);
    }
    const auto p = Read(target->depth, 1, 1, 1, 1);
    ASSERT_EQ(p.size(), 1u) << kExpected[i].what;
    EXPECT_NEAR(static_cast<double>(p[0] & 0xFFFFFF), kExpected[i].depth * 0xFFFFFF, 1.0) << kExpected[i].what;
    EXPECT_EQ(p[0] >> 24, kExpected[i].stencil) << kExpected[i].what;
  }
  Graphics::FreeTexture(target);
}

}  // namespace
