// The overlay's frame over the recording GPU: its views and switches, the
// menu bar, drawing through the engine's batch with clipping and scale, the
// states it puts back, the font atlas texture and the queued fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "Files/Code/Code_Args.h"
#include "Files/Debug/Overlay/Overlay_View.h"
#include "Files/Function/Function_Debug.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/IO/IO_Main.h"
#include "OverlayTestKit.h"
#include "ImGuiTestFrame.h"
#include "support/Values.h"

namespace {

// Runs engine frames against a GPU that records its draws, then checks those draws, the render
// state and the overlay's globals. A typical test sets g_DebugOverlayMask, runs a few frames so
// the windows exist, notes the number of draws and looks only at those added later. Reading
// ImGui's own state needs a DebugOverlayContextScope, which makes the overlay's context current.
// Further groups pass hand-made draw lists to the renderer, click through the menus with a
// simulated mouse, and check the screen-space bracket on its own.
class OverlayFrame : public test::OverlayFixture {};

TEST_F(OverlayFrame, ViewsExistAfterTheFirstFrameInMenuOrderAndNothingDrawsWhileHidden) {
  const size_t before = gpu.draws.size();
  Frames(2);
  ASSERT_TRUE(g_DebugOverlayFrame.initialised);
  ASSERT_NE(g_DebugOverlayFrame.context, nullptr);
  // Follows the order of the linked list, which is not that of the bits: Memory with 0x200 comes
  // before Texture Groups with 0x80.
  const struct {
    const char* name;
    uint32_t bit;
  } expected[] = {{"FPS", 0x2},     {"Log", 0x4},        {"Audio", 0x10},     {"Memory", 0x200},
                  {"Texture Groups", 0x80}, {"Texture", 0x400}, {"FlexPanel", 0x1000}, {"DebugView", 0x100}};
  const OverlayView* v = g_DebugOverlayFrame.views;
  for (const auto& e : expected) {
    ASSERT_NE(v, nullptr) << e.name;
    EXPECT_EQ(v->name, e.name);
    EXPECT_EQ(v->bit, e.bit);
    v = v->next;
  }
  // The list has to end here, so a view added after DebugView fails the test until the table names
  // it.
  EXPECT_EQ(v, nullptr);
  EXPECT_TRUE(FontDraws(before).empty()) << "a hidden overlay draws no window";
}

// Showing sets the window and FPS bits. Hiding clears the window bit alone, so FPS and the memory
// view, switched on by hand in between, are still set for the next time the overlay is shown.
TEST_F(OverlayFrame, BuiltinsShowAndHideWithoutLosingTheViewBits) {
  RValue show[] = {test::Bool(true), test::Bool(false)};
  F_ShowDebugOverlay(nullptr, nullptr, nullptr, 2, show);
  g_DebugOverlayMask |= DEBUG_OVERLAY_MEMORY;
  Frames(2);
  EXPECT_EQ(g_DebugOverlayMask, DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_FPS | DEBUG_OVERLAY_MEMORY);
  EXPECT_EQ(g_DebugOverlay.collapsedWindows & DEBUG_OVERLAY_FPS, 0u) << "shown expanded";
  RValue hide[] = {test::Bool(false)};
  F_ShowDebugOverlay(nullptr, nullptr, nullptr, 1, hide);
  const size_t before = gpu.draws.size();
  Frames(2);
  EXPECT_EQ(g_DebugOverlayMask, DEBUG_OVERLAY_FPS | DEBUG_OVERLAY_MEMORY) << "hidden, the views keep their bits";
  EXPECT_TRUE(FontDraws(before).empty());
}

TEST_F(OverlayFrame, TheMenuBarDrawsWhenShownAndDrawingIsOn) {
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  Frames(2);
  size_t before = gpu.draws.size();
  Frame();
  EXPECT_FALSE(FontDraws(before).empty());
  // Drawing switched off: no window, but fps_real still follows every frame.
  static bool drawing = true;
  // Static, as the lambdas below capture nothing and could not use a plain local. The value -1
  // marks that no frame rate has been reported yet.
  static float fps = -1.0f;
  static const DebugOverlayRunner runner = {nullptr, [] { return drawing; }, [](float f) { fps = f; }};
  DebugOverlay_SetRunner(&runner);
  drawing = false;
  before = gpu.draws.size();
  Frames(2);
  EXPECT_TRUE(FontDraws(before).empty());
  EXPECT_GE(fps, 0.0f);
  // Set back to the marker, so the check after the next frame proves a new report and not the
  // earlier one.
  fps = -1.0f;
  Frame();
  EXPECT_GE(fps, 0.0f);
  drawing = true;
  // The fixture's TearDown doesn't reset the runner, so without this line later tests would still
  // run with this one.
  DebugOverlay_SetRunner(nullptr);
}

TEST_F(OverlayFrame, ScaleTwoHalvesTheDisplayAndDoublesWhatIsDrawn) {
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  // Measures the lowest vertex of the first font draw in a new frame. Recorded vertices are in
  // display pixels, after scaling, so the value doubles with the scale while ImGui's own display
  // shrinks from 640 x 480 to 320 x 240.
  auto barBottom = [this]() {
    const size_t before = gpu.draws.size();
    Frame();
    const auto draws = FontDraws(before);
    float bottom = 0.0f;
    if (!draws.empty()) {
      for (const VertexTextured& v : Vertices(*draws.front())) bottom = std::max(bottom, v.y);
    }
    return bottom;
  };
  Frames(2);
  const float one = barBottom();
  g_DebugOverlay.scale = 2.0f;
  // The new scale gets two frames to settle before the bar is measured again.
  Frames(2);
  const float two = barBottom();
  ASSERT_GT(one, 0.0f);
  EXPECT_FLOAT_EQ(two, 2.0f * one);
  DebugOverlayContextScope current;
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 320.0f);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 240.0f);
}

TEST_F(OverlayFrame, DrawingPutsBackTheStateStackMatricesAndScissor) {
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  Frames(2);
  Graphics_FrameBegin();
  Graphics::SetScissor(10, 20, 30, 40);
  const int32_t depth = g_RenderStateCache.depth;
  float view[16], projection[16];
  memcpy(view, g_MatrixBlock.m[kMatrixView], 64);
  memcpy(projection, g_MatrixBlock.m[kMatrixProjection], 64);
  const uint32_t cull = RenderStateManager::GetRenderState(RS_CULLMODE);
  const size_t before = gpu.draws.size();
  // Called directly, inside an open engine frame, so that the state just before and just after the
  // overlay's drawing can be compared.
  DebugOverlay_EndFrame();
  EXPECT_FALSE(FontDraws(before).empty());
  EXPECT_EQ(g_RenderStateCache.depth, depth);
  EXPECT_EQ(memcmp(view, g_MatrixBlock.m[kMatrixView], 64), 0);
  EXPECT_EQ(memcmp(projection, g_MatrixBlock.m[kMatrixProjection], 64), 0);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_CULLMODE), cull);
  // The scissor does not return to the 10, 20, 30, 40 set above: it ends as the whole display.
  const Graphics::Rect4 s = Graphics::CurrentScissor();
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.w, 640);
  EXPECT_EQ(s.h, 480);
  Graphics_FrameEnd(true);
}

// Draw lists made by hand, drawn through the renderer alone.
struct ListCase {
  const char* what;
  float scale;
  std::vector<ImVec4> clips;  // one command each, three indices
  // Added to each index when vertices are fetched. The last case uses 66,536, which a 16-bit index
  // could not reach by itself.
  uint32_t vertexOffset;
  // One draw for each command whose clip rectangle has an area.
  int expectedDraws;
  // One set for each drawn command and one more that puts back the whole display, so two drawn
  // commands give 3.
  int expectedScissorSets;
};

class OverlayDrawLists : public test::OverlayFixture, public ::testing::WithParamInterface<ListCase> {};

TEST_P(OverlayDrawLists, EachClippedCommandIsOneFlushedBatchOfExpandedIndices) {
  const ListCase& c = GetParam();
  // A full frame comes first, so that the overlay's context and font texture exist before the list
  // is built.
  Frame();
  Graphics_FrameBegin();
  // Sends out whatever is already batched, so that it isn't counted among the draws of the list.
  Graphics::FlushBatch();
  DebugOverlayContextScope current;
  ImDrawList list(ImGui::GetDrawListSharedData());
  const uint32_t vertexCount = c.vertexOffset + 3;
  list.VtxBuffer.resize(static_cast<int>(vertexCount));
  // Position and colour depend on the vertex number, so reading the wrong vertex shows. Vertex
  // 66,536 lies at (36, 665) and adds 8 to the colour, while vertex 0 lies at the origin and adds
  // nothing.
  for (uint32_t i = 0; i < vertexCount; ++i) {
    list.VtxBuffer[static_cast<int>(i)] = ImDrawVert{ImVec2(static_cast<float>(i % 100), static_cast<float>(i / 100)),
                                                     ImVec2(0.25f, 0.75f), 0x80402010u + (i & 0xF)};
  }
  for (size_t k = 0; k < c.clips.size(); ++k) {
    // Out of ascending order on purpose of the check below: vertices copied straight through,
    // without the indices, would not match 2, 0, 1.
    list.IdxBuffer.push_back(2);
    list.IdxBuffer.push_back(0);
    list.IdxBuffer.push_back(1);
    ImDrawCmd cmd;
    cmd.ClipRect = c.clips[k];
    cmd.TextureId = nullptr;
    cmd.VtxOffset = c.vertexOffset;
    cmd.IdxOffset = static_cast<unsigned int>(3 * k);
    cmd.ElemCount = 3;
    list.CmdBuffer.push_back(cmd);
  }
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.DisplayPos = ImVec2(0, 0);
  // The logical size times the framebuffer scale gives the 640 x 480 display again: at scale 2 it
  // is 320 x 240.
  data.DisplaySize = ImVec2(640.0f / c.scale, 480.0f / c.scale);
  data.FramebufferScale = ImVec2(c.scale, c.scale);
  const size_t draws = gpu.draws.size();
  const int sets = gpu.scissorSets;
  const int32_t depth = g_RenderStateCache.depth;
  ImGui_ImplKVGfx_RenderDrawData(&data);
  EXPECT_EQ(g_RenderStateCache.depth, depth);
  ASSERT_EQ(static_cast<int>(gpu.draws.size() - draws), c.expectedDraws) << c.what;
  EXPECT_EQ(gpu.scissorSets - sets, c.expectedScissorSets) << c.what;
  size_t drawn = draws;
  for (const ImVec4& clip : c.clips) {
    // A clip without width or height made no draw, so the recorded draws must not advance for it.
    // The rectangle from (5, 5) to (5, 60) has zero width and is passed over here.
    if (clip.z * c.scale <= clip.x * c.scale || clip.w * c.scale <= clip.y * c.scale) continue;
    const test::RecordedDraw& d = gpu.draws[drawn++];
    const auto v = Vertices(d);
    ASSERT_EQ(v.size(), 3u) << c.what;
    const uint32_t order[] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
      const ImDrawVert& src = list.VtxBuffer[static_cast<int>(c.vertexOffset + order[i])];
      EXPECT_EQ(v[static_cast<size_t>(i)].x, src.pos.x * c.scale) << c.what;
      EXPECT_EQ(v[static_cast<size_t>(i)].y, src.pos.y * c.scale) << c.what;
      EXPECT_EQ(v[static_cast<size_t>(i)].z, 0.0f);
      EXPECT_EQ(v[static_cast<size_t>(i)].colour, src.col);
      EXPECT_EQ(v[static_cast<size_t>(i)].u, 0.25f);
      EXPECT_EQ(v[static_cast<size_t>(i)].v, 0.75f);
    }
    // At scale 2 the clip from (1, 2) to (101, 52) becomes left 2, top 4, width 200 and height
    // 100.
    EXPECT_EQ(d.scissor.left, static_cast<int32_t>(clip.x * c.scale)) << c.what;
    EXPECT_EQ(d.scissor.top, static_cast<int32_t>(clip.y * c.scale)) << c.what;
    EXPECT_EQ(d.scissor.right - d.scissor.left, static_cast<int32_t>((clip.z - clip.x) * c.scale)) << c.what;
    EXPECT_EQ(d.scissor.bottom - d.scissor.top, static_cast<int32_t>((clip.w - clip.y) * c.scale)) << c.what;
  }
  // The extra scissor set counted in each case is this one, back to the whole display.
  EXPECT_EQ(gpu.scissor.left, 0);
  EXPECT_EQ(gpu.scissor.right, 640);
  EXPECT_EQ(gpu.scissor.bottom, 480);
  Graphics_FrameEnd(true);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, OverlayDrawLists,
    ::testing::Values(ListCase{"one command", 1.0f, {ImVec4(1, 2, 101, 52)}, 0, 1, 2},
                      ListCase{"scaled twice", 2.0f, {ImVec4(1, 2, 101, 52)}, 0, 1, 2},
                      // The empty command between sets no scissor and flushes nothing.
                      ListCase{"empty between", 1.0f, {ImVec4(0, 0, 50, 50), ImVec4(5, 5, 5, 60), ImVec4(10, 10, 60, 60)},
                               0, 2, 3},
                      ListCase{"beyond 16-bit indices", 1.0f, {ImVec4(0, 0, 640, 480)}, 65536 + 1000, 1, 2}));

// A file that can't be opened gives an empty vector, not an error; callers test for that.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int g_Allocations = 0;
bool g_FailAllocation = false;
// Stands in for the renderer's texture allocator. It either fails on request, without counting, or
// counts the call and passes it on to the engine. Both globals outlive a test, so a test that
// relies on one sets it first.
DeviceTexture* CountingAlloc(int32_t w, int32_t h, int32_t mip, uint32_t flags, int32_t format) {
  if (g_FailAllocation) return nullptr;
  ++g_Allocations;
  return Graphics::AllocTexture(w, h, mip, flags, format);
}

TEST_F(OverlayFrame, FontTextureIsWhiteCoverageAndAFailedOneIsTriedAgain) {
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  Frames(2);
  const DeviceTexture* font = ImGui_ImplKVGfx_FontTexture();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->format, kTextureFormatRGBA8);
  ASSERT_FALSE(font->pixels.empty());
  bool coverage = false;
  // Four bytes per pixel: red, green and blue must be full everywhere, and the glyph shapes are
  // carried by alpha alone. At least one alpha must be non-zero, or the atlas would be blank.
  for (size_t i = 0; i + 4 <= font->pixels.size(); i += 4) {
    EXPECT_EQ(font->pixels[i], 0xFF);
    EXPECT_EQ(font->pixels[i + 1], 0xFF);
    EXPECT_EQ(font->pixels[i + 2], 0xFF);
    coverage |= font->pixels[i + 3] != 0;
    // Stops at the first bad pixel, which keeps one fault from printing a message for every pixel
    // of the atlas.
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_TRUE(coverage);
  ImGui_ImplKVGfx_SetTextureAlloc(&CountingAlloc);
  g_FailAllocation = true;
  // Drops the existing font texture, so the next frame has to ask the allocator, which is set to
  // fail by now.
  DebugOverlay_DeviceStopping();
  Frame();
  EXPECT_EQ(ImGui_ImplKVGfx_FontTexture(), nullptr);
  g_FailAllocation = false;
  Frame();
  EXPECT_NE(ImGui_ImplKVGfx_FontTexture(), nullptr) << "the next frame tries again";
}

TEST_F(OverlayFrame, QueuedFontsMergeInReverseWithARebuildAndATextureEach) {
  const std::vector<uint8_t> file = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (file.empty()) GTEST_SKIP() << "no DejaVu Sans on this machine";
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  Frames(2);
  int configs = 0;
  {
    DebugOverlayContextScope current;
    configs = ImGui::GetIO().Fonts->ConfigData.Size;
    // Numbers outside the known ranges, 9 and -1 here, fall back to the default glyphs; 5 selects
    // Cyrillic.
    EXPECT_EQ(DebugOverlay_GlyphRanges(9), ImGui::GetIO().Fonts->GetGlyphRangesDefault());
    EXPECT_EQ(DebugOverlay_GlyphRanges(-1), ImGui::GetIO().Fonts->GetGlyphRangesDefault());
    EXPECT_EQ(DebugOverlay_GlyphRanges(5), ImGui::GetIO().Fonts->GetGlyphRangesCyrillic());
  }
  // Makes a separate heap array for each queued font. The test hands it over and does not free it.
  auto copy = [&file]() {
    auto* image = new uint8_t[file.size()];
    memcpy(image, file.data(), file.size());
    return image;
  };
  ImGui_ImplKVGfx_SetTextureAlloc(&CountingAlloc);
  // The first font texture was made during the frames above, so from here the count covers just
  // the merges.
  g_Allocations = 0;
  // Size and range differ between the two fonts, so the merged entries can be told apart: 13 with
  // the default glyphs is queued first, 17 with Cyrillic second.
  DebugOverlay_QueueFont(copy(), static_cast<uint32_t>(file.size()), 13, 9);
  DebugOverlay_QueueFont(copy(), static_cast<uint32_t>(file.size()), 17, 5);
  Frame();
  DebugOverlayContextScope current;
  const ImVector<ImFontConfig>& c = ImGui::GetIO().Fonts->ConfigData;
  ASSERT_EQ(c.Size, configs + 2);
  EXPECT_EQ(c[configs].SizePixels, 17.0f) << "the last queued merges first";
  EXPECT_EQ(c[configs].GlyphRanges, ImGui::GetIO().Fonts->GetGlyphRangesCyrillic());
  EXPECT_EQ(c[configs + 1].SizePixels, 13.0f);
  EXPECT_EQ(c[configs + 1].GlyphRanges, ImGui::GetIO().Fonts->GetGlyphRangesDefault());
  EXPECT_TRUE(c[configs].MergeMode);
  EXPECT_EQ(g_Allocations, 2) << "a new font texture after each merge";
}

TEST_F(OverlayFrame, ImagesThatAreNoUsableFontAreRefusedAndTheAtlasKeepsItsFonts) {
  const std::vector<uint8_t> font = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  Frames(2);
  int configs = 0;
  {
    DebugOverlayContextScope current;
    configs = ImGui::GetIO().Fonts->ConfigData.Size;
  }
  const std::string text = "not a font, only a line of text long enough to be read";
  // A font whose directory names a table past the end of the image.
  std::vector<uint8_t> pastEnd = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 'c', 'm', 'a', 'p', 0, 0, 0, 0,
                                  0, 0, 0, 28, 0, 0, 0, 64};
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    int32_t pixelSize;
  };
  std::vector<Case> cases = {{"text", std::vector<uint8_t>(text.begin(), text.end()), 13},
                             {"empty", {}, 13},
                             {"a table past the end", pastEnd, 13}};
  // Without the font on the machine the first three cases still run; only those that need a real
  // font are left out. Sizes 0 and -3 must be refused although the image itself is good.
  if (!font.empty()) {
    cases.push_back({"size 0", font, 0});
    cases.push_back({"size -3", font, -3});
    // Cut inside its table directory.
    cases.push_back({"cut short", std::vector<uint8_t>(font.begin(), font.begin() + 40), 13});
  }
  for (const Case& c : cases) {
    auto* image = new uint8_t[c.image.size()];
    // The empty case has no bytes, and data() of an empty vector may be null, so the copy is
    // skipped.
    if (!c.image.empty()) memcpy(image, c.image.data(), c.image.size());
    EXPECT_FALSE(DebugOverlay_QueueFont(image, static_cast<uint32_t>(c.image.size()), c.pixelSize, 5)) << c.what;
  }
  Frame();
  DebugOverlayContextScope current;
  EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, configs);
  EXPECT_NE(ImGui_ImplKVGfx_FontTexture(), nullptr) << "the atlas is still built";
}

TEST_F(OverlayFrame, TheMouseGoesToTheOverlayOnlyWhenShownAndOverAWindow) {
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  MouseWindowX[0] = 5;
  MouseWindowY[0] = 5;
  // ImGui finds the hovered window from windows laid out in an earlier frame, so a single frame is
  // not enough.
  Frames(3);
  EXPECT_TRUE(DebugOverlay_TakesMouse()) << "over the menu bar";
  EXPECT_TRUE(g_DebugOverlay.wantsMouse);
  g_DebugOverlayMask = 0;
  // Follows the mask at once, before another frame runs, whereas wantsMouse is checked after the
  // next frame has brought it up to date.
  EXPECT_FALSE(DebugOverlay_TakesMouse()) << "hidden";
  Frame();
  EXPECT_FALSE(g_DebugOverlay.wantsMouse);
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  MouseWindowX[0] = 300;
  MouseWindowY[0] = 300;
  Frames(3);
  EXPECT_FALSE(DebugOverlay_TakesMouse()) << "over the game";
  // The mouse position is global and this fixture does not reset it.
  MouseWindowX[0] = MouseWindowY[0] = 0;
}

}  // namespace

namespace {

class OverlayMenu : public test::OverlayFixture {
 protected:
  // A click at (x, y) display pixels: pressed for one frame, released the next.
  void Click(float x, float y) {
    MouseWindowX[0] = static_cast<int32_t>(x);
    MouseWindowY[0] = static_cast<int32_t>(y);
    // The pointer rests over its target for one frame before the press. Press and release then
    // fall in separate frames, because ImGui detects a click from the change between frames.
    Frame();
    MouseState.down[0] = 1;
    Frame();
    MouseState.down[0] = 0;
    Frame();
  }
  // The button is released before the base TearDown, which runs one more frame and would otherwise
  // see it still held.
  void TearDown() override {
    MouseState.down[0] = 0;
    MouseWindowX[0] = MouseWindowY[0] = 0;
    test::OverlayFixture::TearDown();
  }
};

TEST_F(OverlayMenu, ChoosingAViewInTheDebugMenuOpensIt) {
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  Frames(2);
  Click(20, 8);  // "Debug", the first menu
  ImGuiWindow* menu = nullptr;
  float line = 0, padding = 0;
  {
    DebugOverlayContextScope current;
    // ImGui names menu windows by nesting depth, so whichever top-level menu is open has this
    // name, and a submenu gets "##Menu_01".
    menu = ImGui::FindWindowByName("##Menu_00");
    line = ImGui::GetTextLineHeightWithSpacing();
    padding = ImGui::GetStyle().WindowPadding.y;
  }
  ASSERT_NE(menu, nullptr) << "the Debug menu opened";
  // The second item is "Log"; choosing it again closes it.
  const ImVec2 log(menu->Pos.x + 20, menu->Pos.y + padding + line * 1.5f);
  // One and a half lines below the padding is the middle of the second item.
  Click(log.x, log.y);
  EXPECT_EQ(g_DebugOverlayMask & DEBUG_OVERLAY_LOG, DEBUG_OVERLAY_LOG);
  EXPECT_EQ(g_DebugOverlayMask & DEBUG_OVERLAY_FPS, 0u);
  EXPECT_NE(g_DebugOverlayMask & DEBUG_OVERLAY_WINDOW, 0u);
  Click(20, 8);
  Click(log.x, log.y);
  // The whole mask is compared: the second choice takes away the log bit and leaves nothing else
  // behind.
  EXPECT_EQ(g_DebugOverlayMask, DEBUG_OVERLAY_WINDOW);
}

TEST_F(OverlayMenu, TheSystemMenuSetsTheScale) {
  g_DebugOverlayMask = DEBUG_OVERLAY_WINDOW;
  Frames(2);
  float x = 0, line = 0, padding = 0;
  {
    DebugOverlayContextScope current;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The menus sit side by side, each its label and two item spacings wide.
    x = style.WindowPadding.x + ImGui::CalcTextSize("Debug").x + ImGui::CalcTextSize("Views").x +
        4.0f * style.ItemSpacing.x + ImGui::CalcTextSize("System").x / 2.0f + style.ItemSpacing.x;
    line = ImGui::GetTextLineHeightWithSpacing();
    padding = style.WindowPadding.y;
  }
  Click(x, 8);
  ImGuiWindow* system = nullptr;
  {
    DebugOverlayContextScope current;
    system = ImGui::FindWindowByName("##Menu_00");
  }
  ASSERT_NE(system, nullptr);
  // Hovering "Scale" opens its items; the third is "x2".
  MouseWindowX[0] = static_cast<int32_t>(system->Pos.x + 20);
  MouseWindowY[0] = static_cast<int32_t>(system->Pos.y + padding + line * 0.5f);
  // No button is pressed here; the frames give the submenu time to open under the resting pointer.
  Frames(3);
  ImGuiWindow* scale = nullptr;
  {
    DebugOverlayContextScope current;
    scale = ImGui::FindWindowByName("##Menu_01");
  }
  ASSERT_NE(scale, nullptr) << "the Scale items";
  // By the same measure, two and a half lines down is the middle of the third item.
  Click(scale->Pos.x + 20, scale->Pos.y + padding + line * 2.5f);
  EXPECT_EQ(g_DebugOverlay.scale, 2.0f);
}

}  // namespace

namespace {

class ScreenSpace : public test::OverlayFixture {};

TEST_F(ScreenSpace, TheBracketSetsDisplayPixelMatricesAndStatesAndPutsThemBack) {
  Graphics_FrameBegin();
  // These four start with values the bracket has to change, so both its own settings and their
  // return can be seen.
  RenderStateManager::SetRenderState(RS_ZENABLE, 1);
  RenderStateManager::SetRenderState(RS_CULLMODE, 2);
  RenderStateManager::SetRenderState(RS_FOGENABLE, 1);
  RenderStateManager::SetRenderState(RS_LIGHTING, 1);
  const int32_t depth = g_RenderStateCache.depth;
  float view[16], projection[16];
  memcpy(view, g_MatrixBlock.m[kMatrixView], 64);
  memcpy(projection, g_MatrixBlock.m[kMatrixProjection], 64);
  DebugDraw_Begin();
  // Both pointers read the live matrix block, unlike the two copies taken before the bracket
  // opened.
  const float* v = g_MatrixBlock.m[kMatrixView];
  const float* p = g_MatrixBlock.m[kMatrixProjection];
  // The view moves the display's centre to the origin and the projection scales to the range -1 to
  // 1. A point at x = 0 goes to about -320, times 2/640 gives -1, the left edge. At y = 0 it goes
  // to about -240, times -2/480 gives +1, the top, so y grows downwards.
  EXPECT_FLOAT_EQ(v[12], -320.0f - 1.0f / 640.0f);
  EXPECT_FLOAT_EQ(v[13], -240.0f + 1.0f / 480.0f);
  EXPECT_FLOAT_EQ(v[14], 16000.0f);
  EXPECT_FLOAT_EQ(p[0], 2.0f / 640.0f);
  EXPECT_FLOAT_EQ(p[5], -2.0f / 480.0f);
  // Depth comes out near the middle of the range: 16000 times 3.125e-5, less 3.125e-5, is about
  // 0.5.
  EXPECT_FLOAT_EQ(p[10], 3.1250976e-5f);
  EXPECT_FLOAT_EQ(p[14], -3.1250976e-5f);
  // With p[15] at 1 and p[11] at 0, w doesn't depend on depth, so distance does not change size.
  EXPECT_FLOAT_EQ(p[15], 1.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[11], 0.0f);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_ZENABLE), 0u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_CULLMODE), 0u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_FOGENABLE), 0u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_LIGHTING), 0u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_ALPHABLENDENABLE), 1u);
  // The bracket pushes one level of render state, which DebugDraw_End has to pop; a missing End
  // would leave the stack one deeper.
  EXPECT_EQ(g_RenderStateCache.depth, depth + 1);
  DebugDraw_End();
  EXPECT_EQ(g_RenderStateCache.depth, depth);
  EXPECT_EQ(memcmp(view, g_MatrixBlock.m[kMatrixView], 64), 0);
  EXPECT_EQ(memcmp(projection, g_MatrixBlock.m[kMatrixProjection], 64), 0);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_ZENABLE), 1u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_CULLMODE), 2u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_FOGENABLE), 1u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_LIGHTING), 1u);
  Graphics_FrameEnd(true);
}

}  // namespace
