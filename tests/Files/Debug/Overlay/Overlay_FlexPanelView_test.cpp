// The overlay's flex-panel playground: the starting panel, edits that fail
// to parse or name unknown keys, the colour cycle, and the fit to the column.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_VariableNames.h"
#include "Files/Debug/Overlay/Overlay_Views.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "ImGuiTestFrame.h"

namespace {

struct Rect {
  float x, y, w, h;
  uint32_t colour;
};

class FlexPanelViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Variable_InitNameTables(0, 0);
    view = std::make_unique<FlexPanelView>();
    view->open = true;
  }
  void TearDown() override {
    view.reset();
    FlexPanel_FreeAllNodes();
    Variable_FreeNameTables();
  }

  // One frame of the view; the filled rectangles it drew, in order. A filled
  // rectangle is four corner vertices of one colour, then its black outline.
  std::vector<Rect> Frame() {
    frame.Begin();
    view->Draw();
    frame.End();
    std::vector<Rect> out;
    const ImGuiWindow* w = ImGui::FindWindowByName("FlexPanel");
    if (w == nullptr) return out;
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    for (int i = 0; i + 4 < v.Size; ++i) {
      const uint32_t c = v[i].col;
      if (c != FlexPanelView_Colour(static_cast<uint32_t>(out.size()))) continue;
      if (v[i + 1].col != c || v[i + 2].col != c || v[i + 3].col != c || v[i + 4].col != 0xFF000000u) continue;
      if (v[i].pos.y != v[i + 1].pos.y || v[i + 1].pos.x != v[i + 2].pos.x || v[i + 2].pos.y != v[i + 3].pos.y ||
          v[i + 3].pos.x != v[i].pos.x)
        continue;
      out.push_back({v[i].pos.x, v[i].pos.y, v[i + 2].pos.x - v[i].pos.x, v[i + 2].pos.y - v[i].pos.y, c});
      i += 3;
    }
    return out;
  }
  void SetSource(const char* text) { std::snprintf(view->source, FlexPanelView::kSourceSize, "%s", text); }
  static int LiveNodes() {
    int n = 0;
    for (int32_t i = 0; i < g_FlexNodeTable.count; ++i) n += g_FlexNodeTable.nodes[i] != nullptr ? 1 : 0;
    return n;
  }

  test::ImGuiTestFrame frame;
  std::unique_ptr<FlexPanelView> view;
};

// The starting panel on the page, each node's box from the panel's corner:
// the flex engine's own table, summed down the tree.
const Rect kStartingPanel[] = {{0, 0, 250, 475, 0},    {10, 10, 230, 455, 0},  {10, 10, 230, 60, 0},
                               {20, 80, 210, 125, 0},  {20, 215, 210, 250, 0}, {10, 401, 230, 64, 0},
                               {19, 413, 40, 40, 0},   {76, 413, 40, 40, 0},   {134, 413, 40, 40, 0},
                               {191, 413, 40, 40, 0}};

TEST_F(FlexPanelViewTest, FirstOpenShowsTheStartingPanelScaledToTheColumn) {
  EXPECT_EQ(std::strlen(kFlexPanelViewInitialText), 744u);
  EXPECT_EQ(std::strlen(view->source), 744u);
  const std::vector<Rect> drawn = Frame();
  EXPECT_EQ(view->ErrorText(), nullptr);
  EXPECT_FALSE(view->reparsePending);
  ASSERT_EQ(drawn.size(), std::size(kStartingPanel));
  // 500 x 400 leaves a column far shorter than the panel: it shrinks.
  const float scale = drawn[0].w / 250.0f;
  EXPECT_LT(scale, 0.9f);
  for (size_t k = 0; k < drawn.size(); ++k) {
    SCOPED_TRACE(k);
    const Rect& e = kStartingPanel[k];
    EXPECT_NEAR(drawn[k].x - drawn[0].x, e.x * scale, 0.01f);
    EXPECT_NEAR(drawn[k].y - drawn[0].y, e.y * scale, 0.01f);
    EXPECT_NEAR(drawn[k].w, e.w * scale, 0.01f);
    EXPECT_NEAR(drawn[k].h, e.h * scale, 0.01f);
  }
  // Later frames lay the same text out again, without parsing it again.
  const int nodes = LiveNodes();
  EXPECT_EQ(nodes, 10);
  EXPECT_EQ(Frame().size(), drawn.size());
  EXPECT_EQ(LiveNodes(), nodes);
}

TEST_F(FlexPanelViewTest, BadEditsShowTheirMessageAndKeepWhatWasLaidOut) {
  const std::vector<Rect> good = Frame();
  ASSERT_EQ(good.size(), 10u);
  std::string text = view->source;
  text.insert(text.find("250"), "x");
  // json-c's own words for the same text.
  json_tokener* tokener = json_tokener_new();
  json_object* tree = json_tokener_parse_ex(tokener, text.c_str(), -1);
  const std::string expected = json_tokener_error_desc(json_tokener_get_error(tokener));
  json_object_put(tree);
  json_tokener_free(tokener);
  SetSource(text.c_str());
  EXPECT_TRUE(view->Parse());
  ASSERT_NE(view->ErrorText(), nullptr);
  EXPECT_EQ(view->ErrorText(), expected);
  const std::vector<Rect> kept = Frame();
  ASSERT_EQ(kept.size(), good.size());
  for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k].w, good[k].w);

  // One typed after the last brace too, in json-c's words for it.
  SetSource((std::string(kFlexPanelViewInitialText) + "x").c_str());
  EXPECT_TRUE(view->Parse());
  EXPECT_STREQ(view->ErrorText(), json_tokener_error_desc(json_tokener_error_parse_unexpected));
  EXPECT_EQ(Frame().size(), good.size());

  SetSource("{ \"width\" : 100, \"wdith\" : 5 }");
  EXPECT_TRUE(view->Parse());
  EXPECT_STREQ(view->ErrorText(), "unknown flexpanel style key wdith");
  // Data the layer reports on is no fatal error of the game.
  SetSource("{ \"width\" : 100, \"nodes\" : 5 }");
  view->Parse();
  SetSource("{ \"width\" : 100 }");
  EXPECT_FALSE(view->Parse());
  EXPECT_EQ(view->ErrorText(), nullptr);
}

// A character typed into the text box is parsed in the frame it is typed.
TEST_F(FlexPanelViewTest, TypingIntoTheTextBoxParsesAtOnce) {
  Frame();  // the first frame parses without drawing the box
  Frame();
  const ImGuiWindow* w = ImGui::FindWindowByName("FlexPanel");
  ASSERT_NE(w, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(w->DC.CursorStartPos.x + 20, w->DC.CursorStartPos.y + 20);
  Frame();
  io.MouseDown[0] = true;
  Frame();
  io.MouseDown[0] = false;
  Frame();
  EXPECT_EQ(view->ErrorText(), nullptr);
  io.AddInputCharacter('#');
  Frame();
  EXPECT_EQ(std::strlen(view->source), 745u);
  EXPECT_NE(view->ErrorText(), nullptr);
}

TEST_F(FlexPanelViewTest, ReparsingFreesTheTreeItReplaces) {
  Frame();
  const int before = LiveNodes();
  for (int i = 0; i < 3; ++i) view->Parse();
  EXPECT_EQ(LiveNodes(), before);
  // Re-describing the root alone keeps its children.
  SetSource("{ \"width\" : 300 }");
  view->Parse();
  EXPECT_EQ(LiveNodes(), before);
}

TEST_F(FlexPanelViewTest, TheFifteenthRectangleTakesTheFirstColourAgain) {
  std::string text = "{ \"width\": 400, \"height\": 20, \"flexDirection\": \"row\", \"nodes\": [";
  for (int i = 0; i < 15; ++i) text += std::string(i > 0 ? "," : "") + "{ \"width\": 20, \"height\": 10 }";
  text += "] }";
  SetSource(text.c_str());
  view->reparsePending = true;
  const std::vector<Rect> drawn = Frame();
  EXPECT_EQ(view->ErrorText(), nullptr);
  // The finder takes colour k for rectangle k, so 16 found means the cycle held.
  ASSERT_EQ(drawn.size(), 16u);
  EXPECT_EQ(drawn[14].colour, drawn[0].colour);
  EXPECT_EQ(drawn[14].colour, IM_COL32(128, 128, 128, 255));
  EXPECT_EQ(drawn[15].colour, IM_COL32(128, 0, 0, 255));
}

TEST_F(FlexPanelViewTest, ARootDeletedElsewhereIsMadeAgain) {
  Frame();
  ASSERT_NE(view->root, nullptr);
  FlexPanel_DeleteNode(view->root, true);
  EXPECT_EQ(Frame().size(), 10u);
  EXPECT_TRUE(view->RootAlive());
}

// Extents cover the descendants only; each ratio applies when its side is passed.
TEST(FlexPanelViewScale, ShrinksByWidthThenByHeight) {
  struct Case {
    const char* name;
    float childWidth, childHeight, availableWidth, availableHeight, scale;
  } cases[] = {
      {"fits", 100, 50, 200, 100, 1.0f},
      {"too wide", 400, 50, 200, 100, 0.5f},
      {"too tall", 100, 400, 200, 100, 0.25f},
      {"both: the product", 400, 800, 200, 100, 0.5f * 0.125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flex::Node* root = flex::NewNode();
    flex::Node* child = flex::NewNode();
    root->InsertChild(child, 0);
    child->SetWidth(flex::Points(c.childWidth));
    child->SetHeight(flex::Points(c.childHeight));
    flex::CalculateLayout(root, 1920, 1080, flex::Direction::LTR);
    EXPECT_FLOAT_EQ(FlexPanelView_Scale(root, c.availableWidth, c.availableHeight), c.scale);
    flex::FreeNode(child);
    flex::FreeNode(root);
  }
}

}  // namespace
