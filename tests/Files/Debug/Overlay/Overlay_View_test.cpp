// A view's open flag and the two words: read at the start of a drawn frame,
// written back at its end, bit 0x40000000 left alone, and a view without a
// bit left to itself.
#include "Files/Debug/Overlay/Overlay_View.h"

#include <gtest/gtest.h>

#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "ImGuiTestFrame.h"

namespace {

class ViewWords : public ::testing::Test {
 protected:
  void TearDown() override {
    g_DebugOverlayMask = 0x40000002u;
    g_DebugOverlay = DebugOverlayState{};
  }
};

TEST_F(ViewWords, OpenFollowsTheViewsBitBothWays) {
  const struct {
    uint32_t bit, word;
    bool open;  // after UpdateOpen
    bool set;  // open as the view leaves it
    uint32_t after;  // the word after StoreOpen
  } cases[] = {
      {0x4, 0x40000004u, true, false, 0x40000000u},  // closed by its close box
      {0x4, 0x40000000u, false, true, 0x40000004u},  // ticked in the menu
      {0x4, 0x00000004u, true, true, 0x00000004u},   // hidden overlay: the bit stays
      {0x200, 0x40000004u, false, false, 0x40000004u},
  };
  for (const auto& c : cases) {
    OverlayView view("v", c.bit);
    g_DebugOverlayMask = c.word;
    view.UpdateOpen();
    EXPECT_EQ(view.open, c.open) << std::hex << c.word;
    view.open = c.set;
    view.StoreOpen();
    EXPECT_EQ(g_DebugOverlayMask, c.after) << std::hex << c.word;
  }
}

TEST_F(ViewWords, AViewWithoutABitKeepsItsOwnFlagAndTheShownBitIsNeverAViewBit) {
  OverlayView none("none", 0);
  none.open = true;
  g_DebugOverlayMask = 0;
  none.UpdateOpen();
  EXPECT_TRUE(none.open);
  none.StoreOpen();
  EXPECT_EQ(g_DebugOverlayMask, 0u);
  OverlayView shown("shown", DEBUG_OVERLAY_WINDOW | 0x10);
  EXPECT_EQ(shown.bit, 0x10u);
}

TEST_F(ViewWords, TheCollapsedWordFollowsTheWindow) {
  test::ImGuiTestFrame frame;
  OverlayView view("v", 0x2);
  // A frame that draws the view's window.
  auto drawWindow = [&] {
    frame.Begin();
    view.BeforeWindow();
    ImGui::Begin("v");
    view.AfterWindow();
    ImGui::End();
    frame.End();
  };
  g_DebugOverlay.collapsedWindows = DEBUG_OVERLAY_WINDOW | 0x2;
  drawWindow();
  EXPECT_EQ(g_DebugOverlay.collapsedWindows, DEBUG_OVERLAY_WINDOW | 0x2) << "applied collapsed, read back collapsed";
  g_DebugOverlay.collapsedWindows = DEBUG_OVERLAY_WINDOW;
  drawWindow();
  EXPECT_EQ(g_DebugOverlay.collapsedWindows, DEBUG_OVERLAY_WINDOW) << "expanded: the bit cleared, the shown bit kept";
}

}  // namespace
