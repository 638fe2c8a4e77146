// The Graphic group's registration, the colour builtins and the clears.
#include "Files/Function/Function_Graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"

namespace {

using test::Real;

TRoutine HandlerOf(const char* name) {
  int32_t id = -1;
  if (!Function_Find(name, &id)) return nullptr;
  return g_BuiltinTable[id].handler;
}
int32_t CountOf(const char* name) {
  int32_t id = -1;
  return Function_Find(name, &id) ? g_BuiltinTable[id].argc : -99;
}

class GraphicBuiltins : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    Function_ResetRegistry();
    InitGraphicFunctions();
    g_Text.halign = g_Text.valign = 0;
  }
  void TearDown() override {
    Function_ResetRegistry();
    GraphicsFixture::TearDown();
  }
  double Number(const char* name, std::initializer_list<RValue> args) { return caller_.Number(name, args); }
  void Call(const char* name, std::initializer_list<RValue> args) {
    RValue r = caller_.Call(name, args);
    FreeRValue(&r);
  }
  test::BuiltinCaller caller_;
};

TEST_F(GraphicBuiltins, TheGroupRegistersItsNamesInOrderWithSharedHandlersForTheTwoSpellings) {
  int32_t first = -1, last = -1;
  ASSERT_TRUE(Function_Find("display_get_width", &first));
  ASSERT_TRUE(Function_Find("is_keyboard_used_debug_overlay", &last));
  EXPECT_EQ(last - first, 331 - 43) << "the 43 text and surface names come from their areas";
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("draw_clear", &id));
  EXPECT_EQ(id - first, 95) << "draw_clear is the 96th name";
  for (const auto& [a, b] : {std::pair{"draw_set_color", "draw_set_colour"},
                             {"make_color_hsv", "make_colour_hsv"},
                             {"color_get_value", "colour_get_value"},
                             {"merge_color", "merge_colour"},
                             {"skeleton_animation_get", "skeleton_animation_get_ext"}}) {
    ASSERT_NE(HandlerOf(a), nullptr) << a;
    EXPECT_EQ(HandlerOf(a), HandlerOf(b)) << a;
  }
  EXPECT_NE(HandlerOf("colour_get_red"), HandlerOf("colour_get_green"));
  EXPECT_EQ(CountOf("skeleton_animation_get"), 0);
  EXPECT_EQ(CountOf("skeleton_animation_get_ext"), 1);
  EXPECT_EQ(CountOf("dbg_text"), 1);
  EXPECT_EQ(CountOf("dbg_text_separator"), -1);
  EXPECT_EQ(CountOf("draw_clear_ext"), -1);
  EXPECT_EQ(CountOf("draw_sprite_general"), 16);
  EXPECT_EQ(CountOf("tileset_get_uvs"), -99) << "the layer group registers the tile-set names";
}

TEST_F(GraphicBuiltins, ColoursAreBuiltTakenApartAndMerged) {
  struct Case {
    const char* name;
    double a, b, c;
    double want;
  };
  const Case cases[] = {
      {"make_colour_rgb", 255, 0, 0, 255},
      {"make_colour_rgb", 0, 0, 255, 16711680},
      {"make_colour_rgb", 256, 0, 0, 256},  // no masking: reads as green 1
      {"make_colour_hsv", 0, 0, 255, 16777215},
      {"make_colour_hsv", 300, 255, 255, 255},  // clamped to 255: hue 360 is 0, pure red
      {"make_colour_hsv", 85, 255, 255, 65280},
      {"merge_colour", 255, 16711680, 0.5, 0x7F007F},
      {"merge_colour", 0, 255, 2.0, 254},  // not clamped: 510 keeps its low byte
  };
  for (const Case& k : cases)
    EXPECT_EQ(Number(k.name, {Real(k.a), Real(k.b), Real(k.c)}), k.want) << k.name << " " << k.a << " " << k.b;
  EXPECT_EQ(Number("colour_get_red", {Real(0x123456)}), 0x56);
  EXPECT_EQ(Number("color_get_green", {Real(0x123456)}), 0x34);
  EXPECT_EQ(Number("colour_get_blue", {Real(0x123456)}), 0x12);
  EXPECT_EQ(Number("colour_get_hue", {Real(65280)}), 85);
  EXPECT_EQ(Number("colour_get_saturation", {Real(0x808080)}), 0);
  EXPECT_EQ(Number("colour_get_value", {Real(0x000080)}), 128);
  EXPECT_NEAR(Number("colour_get_hue", {Real(0x00FFFF)}), 42.5, 1e-4) << "fractions are kept";
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(GraphicBuiltins, TheDrawingColourKeepsTheDrawingAlphaInItsTopByte) {
  Call("draw_set_alpha", {Real(0.5)});
  EXPECT_EQ(g_DrawAlpha, 127u);
  EXPECT_DOUBLE_EQ(Number("draw_get_alpha", {}), static_cast<double>(127.0f / 255.0f));
  Call("draw_set_colour", {Real(0x12345678)});
  EXPECT_EQ(g_DrawColour, 0x7F345678u);
  EXPECT_EQ(Number("draw_get_color", {}), 0x345678);
  Call("draw_set_alpha", {Real(1.5)});
  EXPECT_EQ(g_DrawColour, 0xFF345678u);
  Call("draw_set_alpha", {Real(-1)});
  EXPECT_EQ(g_DrawColour, 0x00345678u);
}

TEST_F(GraphicBuiltins, TextAlignmentOutsideItsValuesIsTheFirst) {
  Call("draw_set_halign", {Real(3)});
  EXPECT_EQ(Number("draw_get_halign", {}), 0);
  Call("draw_set_halign", {Real(2)});
  EXPECT_EQ(Number("draw_get_halign", {}), 2);
  Call("draw_set_halign", {Real(-1)});
  EXPECT_EQ(g_Text.halign, 0);
  Call("draw_set_valign", {Real(1.7)});
  EXPECT_EQ(Number("draw_get_valign", {}), 1);
}

class ClearBuiltins : public GraphicBuiltins {
 protected:
  void SetUp() override {
    GraphicBuiltins::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    gpu.clears.clear();
  }
  void TearDown() override {
    Graphics_FrameEnd(false);
    GraphicBuiltins::TearDown();
  }
  bool ColourCleared() const { return ColourClear() != nullptr; }
  bool DepthCleared() const {
    for (const auto& c : gpu.clears)
      if (c.depth) return true;
    return false;
  }
  bool StencilCleared() const {
    for (const auto& c : gpu.clears)
      if (c.stencil) return true;
    return false;
  }
  const test::GpuRecorder::Clear* ColourClear() const {
    for (const auto& c : gpu.clears)
      if (c.view == g_Display.screenTexture->targetView) return &c;
    return nullptr;
  }
};

TEST_F(ClearBuiltins, EachClearReachesTheTargetWithItsColourAndParts) {
  Call("draw_clear_alpha", {Real(0x0000FF), Real(1.5)});
  ASSERT_NE(ColourClear(), nullptr);
  EXPECT_FLOAT_EQ(ColourClear()->rgba[0], 1.0f);
  EXPECT_FLOAT_EQ(ColourClear()->rgba[3], 1.0f);
  EXPECT_TRUE(DepthCleared());
  EXPECT_TRUE(StencilCleared());

  gpu.clears.clear();
  Call("draw_clear_alpha", {Real(0xFF0000), Real(0.5)});
  ASSERT_NE(ColourClear(), nullptr);
  EXPECT_FLOAT_EQ(ColourClear()->rgba[2], 1.0f);
  EXPECT_FLOAT_EQ(ColourClear()->rgba[3], 127.0f / 255.0f);

  gpu.clears.clear();
  Call("draw_clear_ext", {test::Undefined(), test::Undefined(), Real(0.5)});
  EXPECT_FALSE(ColourCleared());
  EXPECT_FALSE(StencilCleared());
  ASSERT_EQ(gpu.clears.size(), 1u);
  EXPECT_FLOAT_EQ(gpu.clears[0].depthValue, 0.5f);

  gpu.clears.clear();
  Call("draw_clear_ext", {Real(0x00FF00), Real(1), test::Undefined()});
  EXPECT_TRUE(ColourCleared());
  EXPECT_FALSE(DepthCleared());

  gpu.clears.clear();
  Call("draw_clear_ext", {});
  EXPECT_TRUE(gpu.clears.empty());
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(ClearBuiltins, AClearWithItsArgumentsWrongReportsAndClearsNothing) {
  Call("draw_clear_ext", {Real(0xFF), test::Undefined()});
  EXPECT_EQ(caller_.TakeErrors(),
            "draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
  Call("draw_clear_ext", {test::Undefined(), Real(1)});
  EXPECT_EQ(caller_.TakeErrors(),
            "draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
  Call("draw_clear_depth", {Real(0.5), Real(1)});
  EXPECT_EQ(caller_.TakeErrors(), "draw_clear_depth() - should be passed a single parameter");
  Call("draw_clear_stencil", {});
  EXPECT_EQ(caller_.TakeErrors(), "draw_clear_stencil() - should be passed a single parameter");
  EXPECT_TRUE(gpu.clears.empty());
}

}  // namespace

namespace {

// Sprites of given kinds, without frames, in the sprite table while it lives.
class SpriteDrawBuiltins : public GraphicBuiltins {
 protected:
  void SetUp() override {
    GraphicBuiltins::SetUp();
    saved_ = g_SpriteTable;
    for (int32_t kind : {kSpriteBitmap, kSpriteVector, kSpriteSkeleton}) {
      auto* s = new CSprite();
      s->m_type = kind;
      s->m_name = "spr";
      sprites_.push_back(s);
    }
    sprites_.push_back(nullptr);  // a free index
    g_SpriteTable = {static_cast<int32_t>(sprites_.size()), sprites_.data(), false};
  }
  void TearDown() override {
    g_SpriteTable = saved_;
    for (CSprite* s : sprites_) delete s;
    GraphicBuiltins::TearDown();
  }
  SpriteTableRecord saved_;
  std::vector<CSprite*> sprites_;
};

TEST_F(SpriteDrawBuiltins, AMissingSpriteIsReportedTwiceAndDrawsNothing) {
  Call("draw_sprite", {Real(3), Real(0), Real(1), Real(2)});
  EXPECT_EQ(caller_.TakeErrors(),
            "draw_sprite argument 1 invalid reference to (sprite) - requested 3 max is 4|Unable to render sprite 3\n");
  Call("draw_sprite_pos",
       {Real(9), Real(0), Real(0), Real(0), Real(1), Real(0), Real(1), Real(1), Real(0), Real(1), Real(1)});
  EXPECT_EQ(caller_.TakeErrors(),
            "draw_sprite_pos argument 1 invalid reference to (sprite) - requested 9 max is 4|"
            "Trying to draw non-existing sprite.");
  Call("draw_sprite_part", {Real(-1), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)});
  EXPECT_EQ(caller_.TakeErrors(), "draw_sprite_part argument 1 invalid reference to (sprite) - requested -1 max is 4");
}

TEST_F(SpriteDrawBuiltins, KindsTheDrawCannotTakeAreRefusedOrWarnedAbout) {
  struct Case {
    const char* name;
    int sprite;
    const char* message;
  };
  const Case cases[] = {
      {"draw_sprite_part", 1, "draw_sprite_part: not supported for vector sprites"},
      {"draw_sprite_part", 2, "draw_sprite_part: not supported for skeleton based sprites"},
      {"draw_sprite_general", 1, "draw_sprite_general: not supported for vector sprites"},
      {"draw_sprite_stretched", 1, ""},
      {"draw_sprite_stretched", 2, "draw_sprite_stretched: not supported for skeleton based sprites"},
      {"draw_sprite_part", 0, ""},
      {"draw_sprite_ext", 2, ""},
  };
  for (const Case& k : cases) {
    RValue args[16];
    for (RValue& a : args) a = Real(1);
    args[0] = Real(k.sprite);
    RValue r = caller_.Call(k.name, {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8],
                                     args[9], args[10], args[11], args[12], args[13], args[14], args[15]});
    FreeRValue(&r);
    EXPECT_EQ(caller_.TakeErrors(), k.message) << k.name << " of sprite " << k.sprite;
  }
}

TEST_F(SpriteDrawBuiltins, TiledDrawsWithoutARoomReadNothing) {
  CRoom* const room = g_CurrentRoom;
  g_CurrentRoom = nullptr;
  RValue text = test::StringValue("not a sprite");
  Call("draw_sprite_tiled", {text, Real(0), Real(0), Real(0)});
  FreeRValue(&text);
  Call("draw_sprite_tiled_ext", {Real(99)});
  g_CurrentRoom = room;
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(SpriteDrawBuiltins, DrawSpriteExtPutsTheDrawInstanceBack) {
  CInstance* const before = g_CurrentDrawInstance;
  g_CurrentDrawInstance = reinterpret_cast<CInstance*>(&saved_);
  Call("draw_sprite_ext", {Real(0), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0xFFFFFF), Real(1)});
  EXPECT_EQ(g_CurrentDrawInstance, reinterpret_cast<CInstance*>(&saved_));
  g_CurrentDrawInstance = before;
  EXPECT_EQ(caller_.TakeErrors(), "");
}

}  // namespace

namespace {

TEST_F(SpriteDrawBuiltins, DrawSelfTakesThePendingFrameOffsetOnce) {
  auto* self = new CInstance(100001, -1, false);
  self->i_spriteindex = 0;
  self->i_imageindexExtra = 2;
  RValue r = caller_.Call("draw_self", {}, self);
  FreeRValue(&r);
  EXPECT_EQ(self->i_imageindexExtra, 0);
  EXPECT_EQ(g_CurrentDrawInstance, nullptr);
  self->i_spriteindex = 3;  // the free index: nothing drawn, nothing said
  self->i_imageindexExtra = 1;
  r = caller_.Call("draw_self", {}, self);
  FreeRValue(&r);
  EXPECT_EQ(self->i_imageindexExtra, 1);
  EXPECT_EQ(caller_.TakeErrors(), "");
  delete self;
}

}  // namespace
