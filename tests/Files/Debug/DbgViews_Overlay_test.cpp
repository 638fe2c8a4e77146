// Script-made views inside the overlay's own frame: its "DebugView" host
// draws them while it is open, and the first view window of a frame alone
// takes the overlay's background alpha.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>

#include "Files/Code/Code_Runner.h"
#include "Files/Debug/DbgControls.h"
#include "Files/Debug/DbgRef.h"
#include "Files/Debug/DbgViews.h"
#include "Files/Debug/Debug_Overlay.h"
#include "OverlayTestKit.h"

namespace {

class DbgViewsOverlayTest : public test::OverlayFixture {
 protected:
  void TearDown() override {
    DbgViews_FreeAll();
    OverlayFixture::TearDown();
  }
  static std::string Title(const DbgView* v) {
    char title[256];
    std::snprintf(title, sizeof title, "%.200s##%p", v->name.c_str(), static_cast<const void*>(v));
    return title;
  }
  // Whether the view's window was drawn in the last overlay frame.
  static bool Drawn(const DbgView* v) {
    test::InOverlayContext in;
    const ImGuiWindow* w = ImGui::FindWindowByName(Title(v).c_str());
    return w != nullptr && w->WasActive;
  }
};

TEST_F(DbgViewsOverlayTest, TheHostDrawsVisibleViewsWhileItIsOpen) {
  DbgView* first = DbgView_Create("Same", true, 10, 40, 200, 150);
  DbgText_Create("one", -1);
  DbgView* second = DbgView_Create("Same", true, 220, 40, 200, 150);
  DbgText_Create("two", -1);
  EXPECT_EQ(g_DebugOverlayMask, DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_DEBUG_VIEW);
  Frames(3);
  EXPECT_TRUE(Drawn(first));
  EXPECT_TRUE(Drawn(second));  // one name, two windows
  {
    test::InOverlayContext in;
    const ImGuiWindow* w = ImGui::FindWindowByName(Title(first).c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pos.x, 10);
    EXPECT_EQ(w->Pos.y, 40);
  }
  second->visible = 0;
  Frames(2);
  EXPECT_TRUE(Drawn(first));
  EXPECT_FALSE(Drawn(second));
  // The host closed: nothing of it draws, the views stay.
  g_DebugOverlayMask &= ~DEBUG_OVERLAY_DEBUG_VIEW;
  Frames(2);
  EXPECT_FALSE(Drawn(first));
  EXPECT_EQ(g_DbgViews.views.first, first);
}

}  // namespace
