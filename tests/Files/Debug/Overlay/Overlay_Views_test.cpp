// The overlay's system views: the FPS view's history, bar and first frame,
// the memory view's histories and buttons, the audio view without audio,
// and the texture view's sizes, zoom, state callbacks and loading.
#include "Files/Debug/Overlay/Overlay_Views.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <string>

#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Overlay/Overlay_Plot.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/GC_State.h"
#include "ImGuiTestFrame.h"
#include "support/ConsoleCapture.h"

namespace {

// Feeds made-up frame timings, collector counters, audio states and textures to the overlay's
// system views and checks the numbers, histories and drawn plots they produce. Sections fills the
// global frame profiler that FpsView::Sample and Draw read, so it has to run before them.
// Calculations such as image size and zoom region are called directly, while the drawing tests run
// a view inside an ImGuiTestFrame and then inspect the window or plot::LastPlot. Several tests
// write to globals, and those save the old values or reset them at the end.
void Sections(std::initializer_list<std::pair<int64_t, int64_t>> spans) {
  FrameProfiler_Reset(1000);
  g_FrameProfiler.count = 0;
  for (const auto& s : spans) {
    FrameSection& r = g_FrameProfiler.sections[g_FrameProfiler.count++];
    r = FrameSection{s.first, s.second, 0xFF00FF00, "section"};
  }
  // The first span stands for the whole frame; the views treat it apart from the sections that
  // follow and are added up.
  g_FrameProfiler.sections[0].name = "Total";
}

class FpsViewTest : public ::testing::Test {
 protected:
  void TearDown() override { FrameProfiler_Reset(0); }
  FpsView view;
};

// Times are in microseconds. In the second case the sections after Total take 1000 + 3000 = 4000,
// or 0.004 s, and the next power of ten is 0.01. The third case adds up to 0.05 s, above 1/30, so
// it changes nothing. All cases share one view, so the 0.01 carries on into the last two rows.
TEST_F(FpsViewTest, TheYMaximumRisesToThePowerOfTenAboveShortFramesOnly) {
  const struct {
    const char* what;
    std::initializer_list<std::pair<int64_t, int64_t>> sections;
    double yMaximum;
  } cases[] = {
      {"only Total", {{1000, 17666}}, 0.0},
      {"sections adding to 0.004 s", {{1000, 17666}, {1000, 2000}, {2000, 5000}}, 0.01},
      {"above 1/30 s no raise", {{1000, 60000}, {1000, 51000}}, 0.01},
      {"never shrinks", {{1000, 2000}, {1000, 1010}}, 0.01},
  };
  for (const auto& c : cases) {
    Sections(c.sections);
    view.Sample(0.016f);
    EXPECT_DOUBLE_EQ(view.yMaximum, c.yMaximum) << c.what;
  }
  // A new view is needed here, since the fixture's one already holds samples from the loop above.
  FpsView fresh;
  Sections({{1000, 17666}, {1000, 2000}, {2000, 4000}});
  fresh.Sample(0.5f);
  ASSERT_EQ(fresh.history.size(), 3u);
  EXPECT_FLOAT_EQ(fresh.history[0].ys[0], 0.016666f);
  // Total stands alone at 16666 microseconds, and the sums start after it: the third ring holds
  // 1000 + 2000 = 3000, or 0.003 s.
  EXPECT_FLOAT_EQ(fresh.history[2].ys[0], 0.003f) << "each ring holds the sections up to it added";
  EXPECT_FLOAT_EQ(fresh.history[1].xs[0], 0.5f);
}

// Points 0, 1 and 2 fill the ring, then 3 replaces index 0 and 4 replaces index 1. The offset is
// left at 2, the oldest point, which is where a plot has to start reading.
TEST(HistoryRingTest, PastItsSizeTheNewestOverwritesTheOldest) {
  HistoryRing ring;
  ring.maxSize = 3;
  for (int i = 0; i < 5; ++i) ring.AddPoint(static_cast<float>(i), 0);
  EXPECT_EQ(ring.xs, (std::vector<float>{3, 4, 2}));
  EXPECT_EQ(ring.offset, 2);
}

// 200 pixels cover about 66666 microseconds, so a time 33333 after the start lands halfway, near
// 110. The start itself maps to the left edge.
TEST(FpsBarTest, TheBarSpansAFifteenthOfASecond) {
  EXPECT_FLOAT_EQ(FpsView_BarX(10.0f, 200.0f, 1000 + 33333, 1000), 10.0f + 100.0f * 33333.0f / 33333.332f);
  EXPECT_FLOAT_EQ(FpsView_BarX(10.0f, 200.0f, 1000, 1000), 10.0f);
}

TEST_F(FpsViewTest, TheWindowFirstAppearsOnTheSixthFrameWithItsTitle) {
  test::ImGuiTestFrame frame;
  Sections({{1000, 17666}});
  int firstShown = 0;
  for (int i = 1; i <= 6 && firstShown == 0; ++i) {
    frame.Begin();
    view.Draw();
    // ImGui builds a window's ID only from "###" onwards, so the lookup works although the text
    // before it changes with the counters.
    if (ImGui::FindWindowByName("###FPS") != nullptr) firstShown = i;
    frame.End();
  }
  EXPECT_EQ(firstShown, 6);
  const ImGuiWindow* w = ImGui::FindWindowByName("###FPS");
  ASSERT_NE(w, nullptr);
  char title[256];
  // The expected title is built from the same globals the view prints, after the frame, so it
  // relies on their not changing since the draw.
  snprintf(title, sizeof(title), "FPS - tswaps=%d, vbatches=%d, %dfps###FPS", g_TextureSwitches,
           g_Frame.batchesThisFrame, static_cast<int>(g_DebugOverlayFrame.fps));
  EXPECT_STREQ(w->Name, title);
}

TEST(MemoryViewTest, HistoriesKeep999PointsDroppingTheOldest) {
  MemoryView view;
  const GCSwitches saved = g_GCSwitches;
  // Sample reads the touched count of the generation collected last, so generation 0 is selected
  // and its counter made to follow the loop.
  g_GCSwitches.lastCollectedGeneration = 0;
  const int32_t touched = g_GCGenerations[0].touched;
  for (int i = 0; i < 1005; ++i) {
    g_GCGenerations[0].touched = i;
    view.Sample();
  }
  EXPECT_EQ(view.usedHistory.size(), 999u);
  EXPECT_EQ(view.freeHistory.size(), 999u);
  ASSERT_EQ(view.touchedHistory.size(), 999u);
  // Of the samples 0 to 1004 the last 999 remain, so the oldest one kept is 6.
  EXPECT_EQ(view.touchedHistory.front(), 1005 - 999);
  EXPECT_EQ(view.touchedHistory.back(), 1004);
  // An index that names no generation must record 0, not read past the generation table.
  g_GCSwitches.lastCollectedGeneration = 7;
  view.Sample();
  EXPECT_EQ(view.touchedHistory.back(), 0) << "no valid generation: 0";
  g_GCGenerations[0].touched = touched;
  g_GCSwitches = saved;
}

// ForceCollection only sets a request, a flag and the generation to collect, so the test can check
// it without a collection taking place. The switches are global and are restored whole.
TEST(MemoryViewTest, ButtonsAskForAGenerationThreeCollectionAndToggleTheCollector) {
  const GCSwitches saved = g_GCSwitches;
  g_GCSwitches.forceCollect = false;
  MemoryView::ForceCollection();
  EXPECT_TRUE(g_GCSwitches.forceCollect);
  EXPECT_EQ(g_GCSwitches.nextGeneration, 3);
  g_GCSwitches.enabled = true;
  MemoryView::ToggleCollector();
  EXPECT_FALSE(g_GCSwitches.enabled);
  MemoryView::ToggleCollector();
  EXPECT_TRUE(g_GCSwitches.enabled);
  g_GCSwitches = saved;
}

// The x axis is 1000 frames wide and starts at 0 until the counter passes 1000; at 1500 it runs
// from 500 to 1500. Draw adds one to the counter, so each case sets it again first.
TEST(MemoryViewTest, TheMemoryGraphSpansTheLast1000FramesDrawn) {
  test::ImGuiTestFrame frame;
  MemoryView view;
  view.open = true;
  const struct {
    int32_t counter;
    double x0, x1;
  } cases[] = {{0, 0, 1000}, {999, 0, 1000}, {1500, 500, 1500}};
  for (const auto& c : cases) {
    view.frameCounter = c.counter;
    frame.Begin();
    view.Draw();
    frame.End();
    const plot::DrawnPlot& p = plot::LastPlot();
    ASSERT_EQ(p.series.size(), 2u);
    EXPECT_EQ(p.series[0].label, "alloc");
    EXPECT_EQ(p.series[1].label, "free");
    EXPECT_EQ(p.frame.x0, c.x0) << c.counter;
    EXPECT_EQ(p.frame.x1, c.x1) << c.counter;
    EXPECT_EQ(view.frameCounter, c.counter + 1);
  }
}

// The hex part is padded to eight digits but grows when needed, as the last value, too large for
// 32 bits, shows. A megabyte is 1048576 bytes, so 1572864 prints as 1.50MB.
TEST(MemoryViewTest, RowsPrintBytesHexAndMegabytes) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 (0x00000000) bytes 0.00MB"},
               {1572864, "1572864 (0x00180000) bytes 1.50MB"},
               {8589934592ull, "8589934592 (0x200000000) bytes 8192.00MB"}};
  for (const auto& c : cases) {
    char out[96];
    MemoryView_FormatBytes(out, sizeof(out), c.bytes);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(AudioViewTest, WithoutAudioThePlotHasNoLinesAndTheFirstLimitsComeFromTheStartValues) {
  test::ImGuiTestFrame frame;
  test::ConsoleCapture console;
  AudioView view;
  view.open = true;
  frame.Begin();
  view.Draw();
  frame.End();
  const plot::DrawnPlot& p = plot::LastPlot();
  EXPECT_TRUE(p.series.empty());
  // With no samples the minimum and maximum keep their start values, and the limits are those
  // widened by 0.5. At the size of y0 the 0.5 is lost to rounding, while y1 comes to 0.5, so the
  // range is upside down on this first frame.
  EXPECT_EQ(p.frame.y0, 1.7976931348623157e+308 - 0.5);
  EXPECT_EQ(p.frame.y1, 2.2250738585072014e-308 + 0.5);
  EXPECT_EQ(p.frame.x1, 0.0);
  EXPECT_NE(console.All().find("Warning: Prevented call into an uninitialised qval from Audio_EngineAcquireDebugSignal\n"),
            std::string::npos);
  EXPECT_NE(console.All().find("Warning: Prevented call into an uninitialised qval from Audio_EngineGetDebugInfo\n"),
            std::string::npos);
}

TEST(AudioViewTest, SourcesNeverPlayedAreLeftOutAndTheOthersColouredByState) {
  const struct {
    uint32_t state;
    bool listed;
    float rgba[4];
  } cases[] = {{0, false, {}},          {1, true, {1, 0, 1, 1}}, {2, true, {1, 1, 1, 1}}, {3, true, {1, 1, 0, 1}},
               {4, true, {0, 1, 1, 1}}, {5, true, {1, 0, 0, 1}}, {6, false, {}}};
  for (const auto& c : cases) {
    // Starts at -1, which is no valid colour component, so a component left unwritten for a listed
    // state would be noticed.
    float rgba[4] = {-1, -1, -1, -1};
    EXPECT_EQ(AudioView_SourceColour(c.state, rgba), c.listed) << c.state;
    if (!c.listed) continue;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rgba[i], c.rgba[i]) << c.state;
  }
}

// For 600 the power of two is 1024 and the image is 512 wide; its height keeps the ratio, 512 * 64
// / 256 = 128. A width of exactly 512 counts as its own power and gives 256, while 513 already
// moves up to 1024.
TEST(TextureViewTest, TheImageFillsHalfThePowerOfTwoAtOrAboveTheWidth) {
  const struct {
    float available;
    int32_t width, height;
    float w, h;
  } cases[] = {{600, 256, 64, 512, 128}, {512, 256, 64, 256, 64}, {513, 100, 100, 512, 512}, {1, 8, 8, 0.5f, 0.5f}};
  for (const auto& c : cases) {
    float w = 0, h = 0;
    TextureView_ImageSize(c.available, c.width, c.height, &w, &h);
    EXPECT_EQ(w, c.w) << c.available;
    EXPECT_EQ(h, c.h) << c.available;
  }
}

// The region is 128 halved once per zoom step: 64, 16 and 4 for zooms 1, 3 and 5. It is centred on
// the mouse, so 100 - 32 = 68 at zoom 1, then clamped to the 512x128 image: a mouse at 500 would
// give 468 but stops at 512 - 64 = 448.
TEST(TextureViewTest, TheZoomedRegionShrinksWithTheZoomAndStopsAtTheEdges) {
  const struct {
    int32_t zoom;
    float mx, my;
    float rx, ry, region;
    int32_t side;
  } cases[] = {
      {5, 100, 50, 98, 48, 4, 256},  {1, 100, 50, 68, 18, 64, 128}, {3, 100, 50, 92, 42, 16, 256},
      {1, 500, 120, 448, 64, 64, 128},  // past the right and bottom edges
      {1, 3, 2, 0, 0, 64, 128},         // before the left and top
  };
  for (const auto& c : cases) {
    const ZoomRegion r = TextureView_ZoomRegion(c.zoom, c.mx, c.my, 512, 128);
    EXPECT_EQ(r.region, c.region) << c.zoom;
    EXPECT_EQ(r.side, c.side) << c.zoom;
    EXPECT_EQ(r.rx, c.rx) << c.zoom << " " << c.mx;
    EXPECT_EQ(r.ry, c.ry) << c.zoom << " " << c.my;
  }
}

// The callbacks are static, as ImGui's draw commands require, and reach the view through
// UserCallbackData, where they keep the saved states. Each restore depends on its save having run
// earlier. The starting states differ from the ones the callbacks set, so a restore that did
// nothing would fail.
TEST(TextureViewTest, TheCallbacksPutBackTheStatesTheyChanged) {
  const RenderStateCache saved = g_RenderStateCache;
  RenderStateManager::SetRenderState(RS_SRCBLEND, 5);
  RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, 2);
  RenderStateManager::SetRenderState(RS_DESTBLEND, 6);
  RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, 6);
  RenderStateManager::SetSamplerState(0, SS_MAGFILTER, 1);
  RenderStateManager::SetSamplerState(0, SS_MINFILTER, 1);
  TextureView view;
  ImDrawCmd cmd;
  cmd.UserCallbackData = &view;
  TextureView::SaveFilterUsePoint(nullptr, &cmd);
  TextureView::SaveBlend(nullptr, &cmd);
  EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_MAGFILTER), 0u);
  EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_MINFILTER), 0u);
  TextureView::UseAlphaBlend(nullptr, &cmd);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLEND), 1u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLENDALPHA), 1u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLEND), 5u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA), 2u);
  TextureView::RestoreBlend(nullptr, &cmd);
  TextureView::RestoreFilter(nullptr, &cmd);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLEND), 5u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLENDALPHA), 2u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLEND), 6u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA), 6u);
  EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_MAGFILTER), 1u);
  EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_MINFILTER), 1u);
  g_RenderStateCache = saved;
}

// Counts calls to the load hook; it sits at namespace scope so that the hook's lambda can reach it
// without a capture.
int g_LoadRequests = 0;

TEST(TextureViewTest, ShowingATextureLoadsNothingAndAutomaticLoadingComesBack) {
  GR_Texture_ResetTable();
  const int32_t id = GR_Texture_AllocSlot();
  // The slot is marked in use and given a size but no image, so the view has something to lay out
  // that is not loaded.
  CTexture& t = g_Textures.entries[static_cast<size_t>(id)];
  t.inUse = 1;
  t.width = 256;
  t.height = 64;
  const TextureLoaderHooks saved = g_TextureLoader;
  // Automatic loading is on before the draw, the setting under which showing a texture could ask
  // for a load. It must read true again afterwards, whatever the view does with it while drawing.
  g_TextureLoader.implicitMode = true;
  g_LoadRequests = 0;
  g_TextureLoader.requestLoad = [](int32_t, bool, bool) { ++g_LoadRequests; };
  test::ImGuiTestFrame frame;
  TextureView view;
  view.open = true;
  view.textureIndex = id;
  frame.Begin();
  view.Draw();
  frame.End();
  EXPECT_EQ(g_LoadRequests, 0);
  EXPECT_TRUE(g_TextureLoader.implicitMode);
  g_TextureLoader = saved;
  GR_Texture_ResetTable();
}

}  // namespace
