// The font and text builtins through the registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Font/Font_Functions.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_Text.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Game/Game_Assets.h"
#include "support/BuiltinCall.h"
#include "support/FontTestKit.h"
#include "support/Values.h"

namespace {

// Calls the font and text builtins by their registered names and checks the value, its kind and
// the errors raised. SetUp fills the registry and puts one fixture font in the table at font_.
// Errors gather behind caller_ until TakeErrors hands them over and empties the log, so each check
// sees just what was raised since the last one. One test takes a font through selection, measuring
// and deletion; the other runs a table of calls, among them calls on an empty font slot and on a
// missing sprite.
class FontBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGraphicFunctions();
    // The number is the argument count and agrees with the argument lists below: 4 for
    // font_add_sprite, 5 for font_replace_sprite, 0 for font_add_get_enable_aa.
    Function_Add("font_exists", F_FontExists, 1);
    Function_Add("font_get_name", F_FontGetName, 1);
    Function_Add("font_delete", F_FontDelete, 1);
    Function_Add("font_get_size", F_FontGetSize, 1);
    Function_Add("font_get_fontname", F_FontGetFontName, 1);
    Function_Add("font_get_bold", F_FontGetBold, 1);
    Function_Add("font_get_last", F_FontGetLast, 1);
    Function_Add("font_add_get_enable_aa", F_FontAddGetEnableAA, 0);
    Function_Add("font_add_sprite", F_FontAddSprite, 4);
    Function_Add("font_add_sprite_ext", F_FontAddSpriteExt, 4);
    Function_Add("font_replace_sprite", F_FontReplaceSprite, 5);
    Function_Add("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5);
    font_ = test::AddToTable(test::MakeFont(test::PlainGlyphs(), 10, -1));
  }
  void TearDown() override {
    Font_Shutdown();
    Function_ResetRegistry();
  }
  // Takes over v and frees it after the call, so a test can pass a fresh string without keeping a
  // variable for it.
  double Width(RValue v) {
    const double w = caller_.Number("string_width", {v});
    FreeRValue(&v);
    return w;
  }
  int32_t font_ = -1;
  test::BuiltinCaller caller_;
};

TEST_F(FontBuiltinsTest, SelectMeasureAndDelete) {
  RValue none = caller_.Call("draw_set_font", {test::Ref(RefKind::Font, font_)});
  EXPECT_EQ(GetRValueKind(&none), static_cast<uint32_t>(VALUE_UNDEFINED));
  RValue current = caller_.Call("draw_get_font", {});
  EXPECT_EQ(RefTypeOf(&current), RefKind::Font);
  EXPECT_EQ(RefIndexOf(&current), font_);
  // The fixture font advances 7 for each of these letters, so three of them give 21.
  EXPECT_EQ(Width(test::StringValue("abc")), 21);
  EXPECT_EQ(Width(test::Real(42)), 14);  // a number measures as its text
  RValue empty = test::StringValue("");
  EXPECT_EQ(caller_.Number("string_height", {empty}), 0);
  FreeRValue(&empty);
  RValue two = test::StringValue("a\nb");
  // The first line counts as the given separation of 3 and the last as the font's 10, which makes
  // 13.
  EXPECT_EQ(caller_.Number("string_height_ext", {two, test::Real(3), test::Real(-1)}), 13);
  FreeRValue(&two);
  EXPECT_EQ(caller_.Number("font_get_size", {test::Real(font_)}), 12);
  EXPECT_EQ(caller_.Number("font_exists", {test::Ref(RefKind::Font, font_)}), 1);
  EXPECT_EQ(caller_.Number("font_delete", {test::Ref(RefKind::Font, font_)}), 1);
  // The slot is empty from here on. A plain number finds it as well as a reference does, and a
  // second delete answers 0 and raises an error.
  EXPECT_EQ(caller_.Number("font_exists", {test::Real(font_)}), 0);
  EXPECT_EQ(caller_.Number("font_delete", {test::Real(font_)}), 0);
  EXPECT_EQ(caller_.TakeErrors(), "Trying to delete non-existing font.");
  RValue name = caller_.Call("font_get_name", {test::Real(font_)});
  EXPECT_STREQ(RValueStringText(&name), "<undefined>");
  FreeRValue(&name);
  // The deleted font's index now draws in the built-in font.
  RValue still = caller_.Call("draw_get_font", {});
  EXPECT_EQ(RefIndexOf(&still), font_);  // the index stays until draw_set_font
  // Two letters at 9 each in the built-in font; the fixture font would have given 14.
  EXPECT_EQ(Width(test::StringValue("ab")), 18);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

// Answers are real numbers; a missing font or sprite is named, and a font
// query of an empty slot answers its default.
TEST_F(FontBuiltinsTest, MissingFontsAndSpritesAreReportedAndAnswersAreNumbers) {
  const int32_t gone = test::AddToTable(test::MakeFont(test::PlainGlyphs(), 10, -1));
  // Deleting a font just added leaves an index inside the table whose slot is empty, which is a
  // different case from an index past the end, such as 10.
  ASSERT_EQ(caller_.Number("font_delete", {test::Real(gone)}), 1);
  ASSERT_EQ(caller_.TakeErrors(), "");
  RValue ab = test::StringValue("ab");
  const RValue font = test::Ref(RefKind::Font, font_), empty = test::Real(gone), noSprite = test::Real(99),
               yes = test::Bool(true), zero = test::Real(0), first = test::Real(32);
  const std::string range =
      "font_get_last argument 1 invalid reference to (font) - requested 10 max is " + std::to_string(g_Fonts.count);
  // The result is compared only for VALUE_REAL, so the 0 beside VALUE_UNDEFINED is a filler. Where
  // one call raises two errors, the expected text joins them with a bar, the font's before the
  // sprite's.
  const struct {
    const char* name;
    std::vector<RValue> args;
    uint32_t kind;
    double result;
    std::string errors;
  } kCases[] = {
      {"font_exists", {font}, VALUE_REAL, 1, ""},
      {"font_get_bold", {font}, VALUE_REAL, 0, ""},
      {"font_add_get_enable_aa", {}, VALUE_REAL, 1, ""},
      {"font_get_size", {empty}, VALUE_REAL, 0, ""},
      {"font_get_last", {test::Real(10)}, VALUE_REAL, -1, range},
      {"font_delete", {empty}, VALUE_REAL, 0, "Trying to delete non-existing font."},
      {"font_add_sprite",
       {noSprite, first, yes, zero},
       VALUE_UNDEFINED,
       0,
       "Trying to create font from non-existing sprite."},
      {"font_add_sprite_ext",
       {noSprite, ab, yes, zero},
       VALUE_UNDEFINED,
       0,
       "Trying to create font from non-existing sprite."},
      {"font_replace_sprite",
       {font, noSprite, first, yes, zero},
       VALUE_REAL,
       0,
       "Trying to replace font from non-existing sprite."},
      {"font_replace_sprite",
       {empty, noSprite, first, yes, zero},
       VALUE_REAL,
       0,
       "Trying to replace non-existing font.|Trying to replace font from non-existing sprite."},
      {"font_replace_sprite_ext",
       {empty, noSprite, ab, yes, zero},
       VALUE_REAL,
       0,
       "Trying to replace non-existing font.|Trying to replace font from non-existing sprite."},
  };
  for (const auto& c : kCases) {
    RValue r;
    // Starting from undefined makes a handler that writes no result show up as VALUE_UNDEFINED.
    SetRValueUndefined(&r);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
    std::vector<RValue> args = c.args;
    // The handler is called directly here, so the loop itself sets the current builtin before the
    // call and clears it afterwards.
    g_pCurrentBuiltin = &g_BuiltinTable[id];
    g_BuiltinTable[id].handler(&r, nullptr, nullptr, static_cast<int32_t>(args.size()),
                               args.empty() ? nullptr : args.data());
    g_pCurrentBuiltin = nullptr;
    EXPECT_EQ(GetRValueKind(&r), c.kind) << c.name;
    if (c.kind == VALUE_REAL) EXPECT_EQ(RValueToReal(&r), c.result) << c.name;
    EXPECT_EQ(caller_.TakeErrors(), c.errors) << c.name;
    FreeRValue(&r);
  }
  RValue name = caller_.Call("font_get_fontname", {empty});
  EXPECT_STREQ(RValueStringText(&name), "");
  FreeRValue(&name);
  // Several rows of the table share this one string, so it is freed once, after the last call that
  // uses it.
  FreeRValue(&ab);
}

}  // namespace
