// The overlay's Texture Groups view: its status texts, the groups it lists,
// the prefetch flags that follow the group count, and its window's switches.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "Files/Debug/Overlay/Overlay_Views.h"
#include "ImGuiTestFrame.h"
#include "support/TextureLoaderFixture.h"

namespace {

// Checks the Texture Groups view first through its helper functions and prefetch flags alone, then
// as a drawn window driven by simulated mouse clicks. The window tests take the texture group
// manager from the loader fixture, and Frame draws the view once with a given mouse state. A click
// therefore needs several Frame calls in a row, and its effect is read from the manager or the
// view afterwards.
TEST(TextureGroupsViewParts, StatusTextsAndListedGroups) {
  const std::pair<int32_t, const char*> statuses[] = {
      {0, "Unloaded"}, {1, "Loading"}, {2, "Loaded"}, {3, "Fetched"}, {4, "Unknown"}, {-1, "Unknown"}};
  for (const auto& [status, text] : statuses) EXPECT_STREQ(TextureGroupsView_StatusText(status), text);
  const std::pair<const char*, bool> names[] = {
      {"tg_level", true}, {"__QV__fonts", false}, {"__QV_", true}, {"", true}, {nullptr, false}};
  for (const auto& [name, listed] : names) EXPECT_EQ(TextureGroupsView_Lists(name), listed) << (name ? name : "null");
}

// Growing appends flags set to 1 and leaves existing ones alone, so the 0 chosen for group 0
// survives the step from 2 to 3. Shrinking to 1 drops flags from the end.
TEST(TextureGroupsViewParts, PrefetchFlagsGrowWithTrueAndKeepTheirChoices) {
  TextureGroupsView view;
  view.FollowGroupCount(2);
  EXPECT_EQ(view.prefetch, (std::vector<uint8_t>{1, 1}));
  view.prefetch[0] = 0;
  view.FollowGroupCount(3);
  EXPECT_EQ(view.prefetch, (std::vector<uint8_t>{0, 1, 1}));
  view.FollowGroupCount(1);
  EXPECT_EQ(view.prefetch, (std::vector<uint8_t>{0}));
}

class TextureGroupsViewTest : public test::TextureLoaderFixture {
 protected:
  // The mouse is written before frame.Begin so that the frame being started already sees it.
  void Frame(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    frame.Begin();
    view.Draw();
    frame.End();
  }
  test::ImGuiTestFrame frame;
  TextureGroupsView view;
};

TEST_F(TextureGroupsViewTest, TheWindowListsTheGroupsAndSwitchesTheManager) {
  AddGroup("__QV__engine", kTextureGroupDefault, 1);
  AddGroup("tg_level", kTextureGroupDefault, 1);
  view.open = true;
  Frame(0, 0, false);
  ASSERT_NE(ImGui::FindWindowByName("TextureGroup"), nullptr);
  // There is a flag for each group the manager holds, including the "__QV__" one that the list
  // leaves out, so flags are indexed by group and not by visible row.
  EXPECT_EQ(view.prefetch, (std::vector<uint8_t>{1, 1}));
  const ImGuiWindow* w = ImGui::FindWindowByName("TextureGroup");
  // The first checkbox, under the title bar, is "Autoload textures".
  const uint8_t autoload = manager->implicit;
  const float x = w->Pos.x + 18;
  // Steps down in 2 pixel strides, because the checkbox's exact height depends on font and style.
  // Each stride hovers, presses and releases, as ImGui acts on a full click. The loop ends at the
  // first change, or a second click would switch the value back.
  for (float y = w->Pos.y + 20; y < w->Pos.y + 80 && manager->implicit == autoload; y += 2) {
    Frame(x, y, false);
    Frame(x, y, true);
    Frame(x, y, false);
  }
  EXPECT_NE(manager->implicit, autoload);
  // The close box clears the view's open flag.
  const float right = w->Pos.x + w->Size.x;
  // The same search runs leftwards along the title bar from the window's right edge, stopping once
  // the view has closed.
  for (float x = right - 2; x > right - 40 && view.open; x -= 2) {
    Frame(x, w->Pos.y + 9, false);
    Frame(x, w->Pos.y + 9, true);
    Frame(x, w->Pos.y + 9, false);
  }
  EXPECT_FALSE(view.open);
}

}  // namespace
