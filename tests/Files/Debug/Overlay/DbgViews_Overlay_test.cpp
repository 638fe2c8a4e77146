// Script-made views inside the overlay's own frame: its "DebugView" host
// draws them while it is open, and the first view window of a frame alone
// takes the overlay's background alpha.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Code_Runner.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Debug/Overlay/DbgControls.h"
#include "Files/Debug/Overlay/DbgRef.h"
#include "Files/Debug/Overlay/DbgViews.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Math.h"
#include "Files/IO/IO_Main.h"
#include "OverlayTestKit.h"
#include "support/Values.h"

namespace {

class DbgViewsOverlayTest : public test::OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    Variable_InitNameTables(0, 0);
  }
  void TearDown() override {
    DbgViews_FreeAll();
    DbgRef_FreeAll();
    g_SpriteTable = SpriteTableRecord{};
    Variable_FreeNameTables();
    OverlayFixture::TearDown();
  }
  // A reference to member `name` of a struct of the test's, holding d.
  int32_t Value(const char* name, double d) {
    if (owner_ == nullptr) owner_ = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue v;
    SetRValueReal(&v, d);
    const int32_t id = Variable_GetOrAddId(name);
    Variable_SetValue(owner_, id, ARRAY_INDEX_NONE, &v);
    return DbgRef_Create(name, owner_, id, DBGREF_NO_INDEX);
  }
  int32_t Text(const char* name, const char* text) {
    Value(name, 0);
    RValue v = test::StringValue(text);
    Variable_SetValue(owner_, Variable_GetOrAddId(name), ARRAY_INDEX_NONE, &v);
    FreeRValue(&v);
    return DbgRef_Create(name, owner_, Variable_GetOrAddId(name), DBGREF_NO_INDEX);
  }
  // The draws since `from` that sample the device texture of texture id.
  std::vector<const test::RecordedDraw*> TextureDraws(size_t from, int32_t id) const {
    std::vector<const test::RecordedDraw*> out;
    const DeviceTexture* t = GR_Texture_GetDeviceTexture(id);
    for (size_t i = from; i < gpu.draws.size(); ++i) {
      if (t != nullptr && gpu.draws[i].texture0 == t->view) out.push_back(&gpu.draws[i]);
    }
    return out;
  }
  // Sprite 0: one frame 32 x 16 at (8, 4) of a 64 x 64 page.
  int32_t OneFrameSprite() {
    const std::vector<uint32_t> pixels(64 * 64, 0xFF00FF00u);
    const int32_t texture = GR_Texture_CreateFromBitmap(64, 64, pixels.data());
    entry_ = {};
    entry_.sourceX = 8, entry_.sourceY = 4, entry_.sourceWidth = 32, entry_.sourceHeight = 16;
    entry_.targetWidth = 32, entry_.targetHeight = 16, entry_.frameWidth = 32, entry_.frameHeight = 16;
    entry_.texturePage = static_cast<int16_t>(texture);
    entryPointer_ = &entry_;
    sprite_.m_name = "spr_probe";
    sprite_.m_frameCount = sprite_.m_entryCount = 1;
    sprite_.m_entries = &entryPointer_;
    table_[0] = &sprite_;
    g_SpriteTable.count = 1;
    g_SpriteTable.sprites = table_;
    return texture;
  }
  ~DbgViewsOverlayTest() override { sprite_.m_entries = nullptr, sprite_.m_entryCount = 0; }
  QVObjectBase* owner_ = nullptr;
  TexturePageEntry entry_{};
  TexturePageEntry* entryPointer_ = nullptr;
  CSprite sprite_;
  CSprite* table_[1] = {};

  static std::string Title(const DbgView* v) {
    char title[256];
    std::snprintf(title, sizeof title, "%.200s##%p", v->name.c_str(), static_cast<const void*>(v));
    return title;
  }
  // Whether the view's window was drawn in the last overlay frame.
  static bool Drawn(const DbgView* v) {
    DebugOverlayContextScope in;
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
    DebugOverlayContextScope in;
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

TEST_F(DbgViewsOverlayTest, ASpriteControlDrawsItsFrameScaledToItsWidth) {
  const int32_t texture = OneFrameSprite();
  DbgView_Create("Sprites", true, 10, 40, 400, 300);
  const int32_t spriteRef = Value("which", 0), imageRef = Value("image", 0);
  DbgSprite_Create("frame", spriteRef, imageRef, 64, 0);
  const int32_t missingRef = Value("missing", 7);
  DbgSprite_Create("none", missingRef, imageRef, 64, 0);
  Frames(2);
  const size_t from = gpu.draws.size();
  Frame();
  const std::vector<const test::RecordedDraw*> draws = TextureDraws(from, texture);
  // The missing sprite leaves its cell empty: one image, one quad.
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<VertexTextured> v = Vertices(*draws[0]);
  ASSERT_EQ(v.size(), 6u);
  float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
  float minU = v[0].u, maxU = v[0].u, minV = v[0].v, maxV = v[0].v;
  for (const VertexTextured& p : v) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    minU = std::min(minU, p.u), maxU = std::max(maxU, p.u), minV = std::min(minV, p.v), maxV = std::max(maxV, p.v);
    EXPECT_EQ(p.colour, 0xFFFFFFFFu);
  }
  EXPECT_FLOAT_EQ(maxX - minX, 64.0f);
  EXPECT_FLOAT_EQ(maxY - minY, 32.0f);
  EXPECT_FLOAT_EQ(minU, 8.0f / 64);
  EXPECT_FLOAT_EQ(maxU, 40.0f / 64);
  EXPECT_FLOAT_EQ(minV, 4.0f / 64);
  EXPECT_FLOAT_EQ(maxV, 20.0f / 64);
}

// The queued function values (numbers here).
std::vector<double> g_Queued;
void Capture(const RValue* f) { g_Queued.push_back(GetRValueKind(f) == VALUE_REAL ? f->val : -1.0); }

// The quad's corners and texture corners: min x, min y, max x, max y, then
// the same for u and v.
struct Quad {
  float x0, y0, x1, y1, u0, v0, u1, v1;
};
Quad QuadOf(const std::vector<VertexTextured>& v) {
  Quad q{v[0].x, v[0].y, v[0].x, v[0].y, v[0].u, v[0].v, v[0].u, v[0].v};
  for (const VertexTextured& p : v) {
    q.x0 = std::min(q.x0, p.x), q.y0 = std::min(q.y0, p.y), q.x1 = std::max(q.x1, p.x), q.y1 = std::max(q.y1, p.y);
    q.u0 = std::min(q.u0, p.u), q.v0 = std::min(q.v0, p.v), q.u1 = std::max(q.u1, p.u), q.v1 = std::max(q.v1, p.v);
  }
  return q;
}

TEST_F(DbgViewsOverlayTest, ASpriteButtonDrawsItsCropAndQueuesItsFunctionWhenPressed) {
  Function_ResetRegistry();
  Math_InitFunctions();  // builtin 0 makes a real 0 name a function
  const DbgCallQueue previous = DbgViews_SetCallQueue(&Capture);
  const int32_t texture = OneFrameSprite();
  DbgView_Create("Buttons", true, 10, 40, 400, 300);
  const int32_t spriteRef = Value("which", 0), imageRef = Value("image", 0);
  DbgSpriteButtonDesc desc;
  desc.cropX = 4, desc.cropWidth = 8, desc.width = 16, desc.height = 16;
  desc.tint = 0x80FFFFFFu;
  ASSERT_NE(DbgSpriteButton_Create(Value("f", 0), spriteRef, imageRef, desc), nullptr);
  Frames(2);
  size_t from = gpu.draws.size();
  Frame();
  std::vector<const test::RecordedDraw*> draws = TextureDraws(from, texture);
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<VertexTextured> v = Vertices(*draws[0]);
  ASSERT_EQ(v.size(), 6u);
  const Quad q = QuadOf(v);
  // No frame padding: the image is the button. The crop's 8 columns from
  // column 4 of the frame, all 16 rows; the tint's alpha on every corner.
  EXPECT_FLOAT_EQ(q.x1 - q.x0, 16.0f);
  EXPECT_FLOAT_EQ(q.y1 - q.y0, 16.0f);
  EXPECT_FLOAT_EQ(q.u0, 12.0f / 64);
  EXPECT_FLOAT_EQ(q.u1, 20.0f / 64);
  EXPECT_FLOAT_EQ(q.v0, 4.0f / 64);
  EXPECT_FLOAT_EQ(q.v1, 20.0f / 64);
  for (const VertexTextured& p : v) EXPECT_EQ(p.colour >> 24, 0x80u);
  // A click on it queues the function; nothing ran during the drawing.
  EXPECT_TRUE(g_Queued.empty());
  MouseWindowX[0] = static_cast<int32_t>(q.x0 + 8), MouseWindowY[0] = static_cast<int32_t>(q.y0 + 8);
  Frame();
  MouseState.down[0] = 1;
  Frame();
  MouseState.down[0] = 0;
  Frame();
  MouseWindowX[0] = MouseWindowY[0] = 0;
  ASSERT_EQ(g_Queued.size(), 1u);
  EXPECT_EQ(g_Queued[0], 0.0);

  // A string is no function: the block is disabled and empty.
  RValue text = test::StringValue("f");
  Variable_SetValue(owner_, Variable_GetOrAddId("f"), ARRAY_INDEX_NONE, &text);
  FreeRValue(&text);
  from = gpu.draws.size();
  Frame();
  EXPECT_TRUE(TextureDraws(from, texture).empty());
  g_Queued.clear();
  DbgViews_SetCallQueue(previous);
}

// Values of the wrong kind under number controls: the overlay draws them
// without raising the conversions' errors, which would end the game.
TEST_F(DbgViewsOverlayTest, ControlsOverTextDrawWithoutErrors) {
  OneFrameSprite();
  DbgView_Create("Mixed", true, 10, 40, 400, 300);
  const int32_t text = Text("label", "abc");
  DbgSlider_Create("slider", text, 0, 10, 0);
  DbgSliderInt_Create("int", text, 0, 10, 0);
  DbgCheckbox_Create("check", text);
  DbgColour_Create("colour", text);
  DbgSprite_Create("sprite", text, text, 0, 0);
  Frames(3);
  EXPECT_FALSE(console.Contains("ERROR")) << console.All();
  EXPECT_FALSE(console.Contains("unable to convert")) << console.All();
}

// The overlay sets the background alpha before the host draws, so the
// first script view's window takes it and the next keeps the style's.
TEST_F(DbgViewsOverlayTest, OnlyTheFirstViewWindowTakesTheOverlayAlpha) {
  g_DebugOverlay.alpha = 0.5f;
  DbgView_Create("First", true, 10, 40, 200, 150);
  DbgView_Create("Second", true, 220, 40, 200, 150);
  Frames(2);
  const size_t from = gpu.draws.size();
  Frame();
  // The background's bottom-left corner of each window.
  auto alphaAt = [&](float x, float y) -> int {
    for (const test::RecordedDraw* d : FontDraws(from)) {
      for (const VertexTextured& p : Vertices(*d)) {
        if (p.x == x && p.y == y) return static_cast<int>(p.colour >> 24);
      }
    }
    return -1;
  };
  EXPECT_EQ(alphaAt(10, 190), 128);  // 0.5 of 255, rounded
  const int second = alphaAt(220, 190);
  EXPECT_GT(second, 200);
}

}  // namespace
