// The font and text builtins through the registry.
#include <gtest/gtest.h>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Font/Font_Functions.h"
#include "Files/Font/Font_Text.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Game/Game_Assets.h"
#include "support/BuiltinCall.h"
#include "support/FontTestKit.h"
#include "support/Values.h"

namespace {

constexpr uint32_t kFontRef = REFGROUP_ASSET + ASSET_FONT;

class FontBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGraphicFunctions();
    Function_Add("font_exists", F_FontExists, 1);
    Function_Add("font_get_name", F_FontGetName, 1);
    Function_Add("font_delete", F_FontDelete, 1);
    Function_Add("font_get_size", F_FontGetSize, 1);
    font_ = test::AddToTable(test::MakeFont(test::PlainGlyphs(), 10, -1));
  }
  void TearDown() override {
    Font_Shutdown();
    Function_ResetRegistry();
  }
  double Width(RValue v) {
    const double w = caller_.Number("string_width", {v});
    FreeRValue(&v);
    return w;
  }
  int32_t font_ = -1;
  test::BuiltinCaller caller_;
};

TEST_F(FontBuiltinsTest, SelectMeasureAndDelete) {
  RValue none = caller_.Call("draw_set_font", {test::Ref(kFontRef, font_)});
  EXPECT_EQ(GetRValueKind(&none), static_cast<uint32_t>(VALUE_UNDEFINED));
  RValue current = caller_.Call("draw_get_font", {});
  EXPECT_EQ(RefTypeOf(&current), kFontRef);
  EXPECT_EQ(RefIndexOf(&current), font_);
  EXPECT_EQ(Width(test::StringValue("abc")), 21);
  EXPECT_EQ(Width(test::Real(42)), 14);  // a number measures as its text
  RValue empty = test::StringValue("");
  EXPECT_EQ(caller_.Number("string_height", {empty}), 0);
  FreeRValue(&empty);
  RValue two = test::StringValue("a\nb");
  EXPECT_EQ(caller_.Number("string_height_ext", {two, test::Real(3), test::Real(-1)}), 13);
  FreeRValue(&two);
  EXPECT_EQ(caller_.Number("font_get_size", {test::Real(font_)}), 12);
  EXPECT_EQ(caller_.Number("font_exists", {test::Ref(kFontRef, font_)}), 1);
  EXPECT_EQ(caller_.Number("font_delete", {test::Ref(kFontRef, font_)}), 1);
  EXPECT_EQ(caller_.Number("font_exists", {test::Real(font_)}), 0);
  EXPECT_EQ(caller_.Number("font_delete", {test::Real(font_)}), 0);
  RValue name = caller_.Call("font_get_name", {test::Real(font_)});
  EXPECT_STREQ(RValueStringText(&name), "<undefined>");
  FreeRValue(&name);
  // The deleted font's index now draws in the built-in font.
  RValue still = caller_.Call("draw_get_font", {});
  EXPECT_EQ(RefIndexOf(&still), font_);  // the index stays until draw_set_font
  EXPECT_EQ(Width(test::StringValue("ab")), 18);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

}  // namespace
