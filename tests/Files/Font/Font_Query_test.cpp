// The font query, glyph cache, distance-field and effect builtins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_FreeType.h"
#include "Files/Font/Font_Functions.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/BuiltinCall.h"
#include "support/FontTestKit.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"

namespace {

using test::Real;

// Runs the builtins that describe a font, cache its glyphs, switch its distance fields and set its
// effects, and checks the structs, numbers and messages they give. Member looks up a field of a
// returned struct and answers null for anything that is not an object, and the pointer it gives
// belongs to that struct, so the tests read it before freeing the result. SetUp opens a frame and
// adds two fonts: a handmade one, and a FreeType one that depends on the machine. Errors raised by
// the builtins are read from caller_, while the refused spread values are looked for on the
// console.
const RValue* Member(const RValue& v, const char* name) {
  if (GetRValueKind(&v) != VALUE_OBJECT || v.pObj == nullptr) return nullptr;
  return QVObjectBase::FindMember(v.pObj, name);
}

// A font of plain glyphs at kit_ (with "é" added) and, when the system has
// DejaVu Sans, a FreeType font at freeType_.
class FontQueryBuiltins : public test::GraphicsFixture {
 protected:
  // The order matters: the registry is reset before the builtins are added, and FreeType is
  // started before a font is loaded through it.
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    Function_ResetRegistry();
    InitGraphicFunctions();
    Font_InitFreeType();
    std::vector<test::GlyphDef> glyphs = test::PlainGlyphs();
    // This glyph has values that the tests look for again: position 40, 50, vertical offset 2 and
    // one kerning pair of -1 with 'a'.
    glyphs.push_back(test::GlyphDef{0xE9, 40, 50, 6, 10, 7, 1, 2, {{'a', -1}}});
    kit_ = test::AddToTable(test::MakeFont(glyphs, 10, -1));
    std::string path;
    // Without the system font freeType_ stays -1, and the tests that need it skip themselves.
    if (FreeType_FindSystemFont("DejaVuSans", &path)) freeType_ = Font_AddFreeType("DejaVuSans", false, false, 32, 127, 12);
  }
  void TearDown() override {
    // Queued drawing goes out while the fonts still exist and the frame is still open.
    Graphics::FlushBatch();
    Font_Shutdown();
    Graphics_FrameEnd(false);
    Function_ResetRegistry();
    GraphicsFixture::TearDown();
  }
  // For calls whose answer does not matter; the result is still freed, as it may hold a struct.
  void Call(const char* name, std::initializer_list<RValue> args) {
    RValue r = caller_.Call(name, args);
    FreeRValue(&r);
  }
  int32_t kit_ = -1, freeType_ = -1;
  test::BuiltinCaller caller_;
};

TEST_F(FontQueryBuiltins, InfoNamesEachGlyphByItsUTF8Bytes) {
  RValue info = caller_.Call("font_get_info", {Real(kit_)});
  ASSERT_NE(Member(info, "glyphs"), nullptr);
  const RValue* e = Member(*Member(info, "glyphs"), "\xC3\xA9");
  ASSERT_NE(e, nullptr) << "a member named by the two bytes C3 A9";
  EXPECT_EQ(Member(*e, "char")->val, 0xE9);
  EXPECT_EQ(Member(*e, "x")->val, 40);
  EXPECT_EQ(Member(*e, "yoffset")->val, 2);
  const RValue* kerning = Member(*e, "kerning");
  ASSERT_NE(kerning, nullptr);
  ASSERT_EQ(GetRValueKind(kerning), static_cast<uint32_t>(VALUE_ARRAY));
  // Pairs lie flat in the array, character then amount, so one pair makes a length of 2.
  ASSERT_EQ(kerning->pArray->length, 2);
  EXPECT_EQ(kerning->pArray->items[0].val, 'a');
  EXPECT_EQ(kerning->pArray->items[1].val, -1);
  const RValue* a = Member(*Member(info, "glyphs"), "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Member(*a, "kerning"), nullptr) << "no kerning member without pairs";
  // The font was made with page -1, and that number is passed through as it is.
  EXPECT_EQ(Member(info, "texture")->val, -1);
  EXPECT_EQ(RefTypeOf(Member(info, "spriteIndex")), RefKind::Sprite);
  // A font without a sprite still answers a sprite reference, with index -1, and not a plain
  // number.
  EXPECT_EQ(RefIndexOf(Member(info, "spriteIndex")), -1);
  ASSERT_NE(Member(info, "effectParams"), nullptr);
  // The effect values are listed although nothing has switched the effects on.
  EXPECT_EQ(Member(*Member(info, "effectParams"), "glowEnd")->val, 32);
  FreeRValue(&info);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(FontQueryBuiltins, CachingAGlyphTheFontCannotGiveIsUndefined) {
  // The font has no '~' and no box glyph, so there is no position to answer.
  RValue none = caller_.Call("font_cache_glyph", {Real(kit_), Real('~')});
  EXPECT_EQ(GetRValueKind(&none), static_cast<uint32_t>(VALUE_UNDEFINED));
  RValue at = caller_.Call("font_cache_glyph", {Real(kit_), Real(0xE9)});
  ASSERT_NE(Member(at, "x"), nullptr);
  // For a font with ready-made glyphs the answer is the place on its page, the 40, 50 given in
  // SetUp.
  EXPECT_EQ(Member(at, "x")->val, 40);
  EXPECT_EQ(Member(at, "y")->val, 50);
  FreeRValue(&at);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(FontQueryBuiltins, EachFontMessageComesFromItsCall) {
  struct Case {
    const char* name;
    double font;
    const char* message;
  };
  // Font 0 is the handmade one, which SetUp adds first. It exists but did not come from FreeType,
  // so it passes the reference check and fails at the next one.
  const Case cases[] = {
      {"font_cache_glyph", 1000, "font_cache_glyph argument 1 invalid reference to (font) - requested 1000 max is "},
      {"font_enable_sdf", -1, "font_enable_sdf argument 1 invalid reference to (font) - requested -1 max is "},
      {"font_enable_sdf", 0, "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for "
                             "freetype fonts added using font_add()"},
      {"font_sdf_spread", 0, "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using "
                             "font_add()"},
      {"font_enable_effects", 1000, "font_enable_effects() - font not found"},
  };
  for (const Case& k : cases) {
    Call(k.name, {Real(k.font), Real(4)});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The range messages end in the table size, which differs with and without the FreeType font.
    EXPECT_EQ(caller_.TakeErrors().rfind(k.message, 0), 0u) << k.name << " " << k.font;
  }
  // An empty slot inside the table passes the reference check.
  delete g_Fonts.fonts[kit_];
  // Clearing the pointer makes the slot an empty one and keeps the deleted font from being reached
  // again in TearDown.
  g_Fonts.fonts[kit_] = nullptr;
  // Writing out std::pair for the first entry fixes the element type, so the rest can be bare
  // braces. These messages contain no table size and are compared whole.
  for (auto [name, message] : {std::pair{"font_get_sdf_enabled", "font_get_sdf_enabled() - font not found"},
                               {"font_get_sdf_spread", "font_get_sdf_spread() - font not found"},
                               {"font_enable_sdf", "font_enable_sdf() - font not found"},
                               {"font_sdf_spread", "font_sdf_spread() - font not found"},
                               {"font_cache_glyph", "trying to get texture from non-existing font"},
                               {"font_get_texture", "trying to get texture from non-existing font"}}) {
    Call(name, {Real(kit_), Real(4)});
    EXPECT_EQ(caller_.TakeErrors(), message) << name;
  }
}

TEST_F(FontQueryBuiltins, EffectsTakeTheSetMembersClampedAndPreferColour) {
  QVObjectBase* params = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue s{};
  s.pObj = params;
  s.kind = VALUE_OBJECT;
  JS_InitStructObject(&s);
  // Above the limit of 32, so it is stored as 32.
  QVObjectBase::AddReal(params, "thickness", 100);
  QVObjectBase::AddReal(params, "glowColor", 0x00FF00);
  // Both spellings are set to different values: glowColour must win over glowColor, while
  // outlineColor, given alone, must still count.
  QVObjectBase::AddReal(params, "glowColour", 0xFF0000);
  QVObjectBase::AddReal(params, "outlineColor", 0x0000FF);
  Call("font_enable_effects", {Real(kit_), Real(1), s});
  // A reference into the font, so the checks after the second call see the new state without
  // another lookup.
  const SDFEffectParams& e = Font_Get(kit_)->effects;
  EXPECT_TRUE(e.enabled);
  EXPECT_FLOAT_EQ(e.thickness, 32);
  EXPECT_EQ(e.glowColour, 0xFF0000u);
  EXPECT_EQ(e.outlineColour, 0x0000FFu);
  Call("font_enable_effects", {Real(kit_), Real(0)});
  EXPECT_FALSE(e.enabled);
  EXPECT_FLOAT_EQ(e.thickness, 32) << "two arguments change only the flag";
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(FontQueryBuiltins, SpreadOutsideTwoToThirtyTwoIsRefusedOnTheErrorConsole) {
  if (freeType_ < 0) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // Sets a known value first, so that a refused call can be told apart by the 8 staying in place.
  Call("font_sdf_spread", {Real(freeType_), Real(8)});
  EXPECT_EQ(caller_.Number("font_get_sdf_spread", {Real(freeType_)}), 8);
  for (int spread : {1, 33}) {
    Call("font_sdf_spread", {Real(freeType_), Real(spread)});
    EXPECT_TRUE(console.Contains("font_sdf_spread() - specified spread value " + std::to_string(spread) +
                                 " out of range (must be between 2 and 32)\n"));
    EXPECT_EQ(caller_.Number("font_get_sdf_spread", {Real(freeType_)}), 8) << spread;
  }
  // Both limits are allowed values themselves.
  for (int spread : {2, 32}) {
    Call("font_sdf_spread", {Real(freeType_), Real(spread)});
    EXPECT_EQ(caller_.Number("font_get_sdf_spread", {Real(freeType_)}), spread);
  }
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(FontQueryBuiltins, SwitchingDistanceFieldsEmptiesTheGlyphCacheOnlyOnAChange) {
  if (freeType_ < 0) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  CFont* f = Font_Get(freeType_);
  // The starting mode is read and not assumed, so the test holds whichever mode new fonts begin
  // in.
  const bool before = f->cache.sdf;
  RValue at = caller_.Call("font_cache_glyph", {Real(freeType_), Real('A')});
  ASSERT_NE(Member(at, "x"), nullptr);
  FreeRValue(&at);
  // An x of -1 marks a glyph that is not in the cache.
  ASSERT_NE(f->GetGlyph('A', false)->x, -1);
  Call("font_enable_sdf", {Real(freeType_), Real(before)});
  EXPECT_NE(f->GetGlyph('A', false)->x, -1) << "the same mode keeps the cache";
  Call("font_enable_sdf", {Real(freeType_), Real(!before)});
  // Glyphs drawn for one mode are no use in the other, so 'A' has to be drawn again.
  EXPECT_EQ(f->GetGlyph('A', false)->x, -1) << "the other mode empties it";
  // The query answers a number, 1 or 0, and must show the mode just switched to.
  EXPECT_EQ(caller_.Number("font_get_sdf_enabled", {Real(freeType_)}), before ? 0 : 1);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

}  // namespace
