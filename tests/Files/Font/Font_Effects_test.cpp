// Effect parameters to and from script structs, with their clamping.
#include "Files/Code/Code_Convert.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_SDF.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/ObjectTestSupport.h"

namespace {

using objtest::ObjectLayerTest;

TEST_F(ObjectLayerTest, EffectStructMembersAreClampedAndUnsetOnesKept) {
  CFont font;
  QVObjectBase* s = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // Thickness is limited to -32..32, so 40 becomes 32 here and -40 becomes -32 further down. The
  // glow alpha stops at 0 from below and the glow end at 64 from above.
  QVObjectBase::AddReal(s, "thickness", 40);
  QVObjectBase::AddReal(s, "glowAlpha", -1);
  QVObjectBase::AddReal(s, "glowEnd", 100);
  QVObjectBase::AddReal(s, "outlineColor", 0x123456);  // the American spelling
  QVObjectBase::AddBool(s, "dropShadowEnable", true);
  QVObjectBase::AddReal(s, "dropShadowOffsetX", -7);  // not clamped
  Font_SetEffectParams(&font, s);
  EXPECT_FLOAT_EQ(font.effects.thickness, 32.0f);
  EXPECT_FLOAT_EQ(font.effects.glowAlpha, 0.0f);
  EXPECT_FLOAT_EQ(font.effects.glowEnd, 64.0f);
  // The member outlineColor fills the field outlineColour.
  EXPECT_EQ(font.effects.outlineColour, 0x123456u);
  EXPECT_TRUE(font.effects.dropShadowEnable);
  EXPECT_FLOAT_EQ(font.effects.dropShadowOffsetX, -7.0f);
  EXPECT_FLOAT_EQ(font.effects.coreAlpha, 1.0f);  // not in the struct: kept
  EXPECT_EQ(font.effects.dropShadowColour, 0xFF000000u);
  // Adding a name that already exists replaces its value, so the second call sees -40 and not 40.
  QVObjectBase::AddReal(s, "thickness", -40);
  Font_SetEffectParams(&font, s);
  EXPECT_FLOAT_EQ(font.effects.thickness, -32.0f);

  QVObjectBase* out = Font_GetEffectParams(&font);
  ASSERT_NE(out, nullptr);
  const RValue* t = QVObjectBase::FindMember(out, "thickness");
  ASSERT_NE(t, nullptr);
  // The clamped value comes back, not the -40 that was given.
  EXPECT_DOUBLE_EQ(RValueToReal(t), -32.0);
  EXPECT_NE(QVObjectBase::FindMember(out, "dropShadowAlpha"), nullptr);
  // The struct carries the parameters, but not whether effects are enabled.
  EXPECT_EQ(QVObjectBase::FindMember(out, "enabled"), nullptr);
  const RValue* flag = QVObjectBase::FindMember(out, "dropShadowEnable");
  ASSERT_NE(flag, nullptr);
  // The flag keeps its boolean kind on the way out.
  EXPECT_EQ(GetRValueKind(flag), static_cast<uint32_t>(VALUE_BOOL));
}

}  // namespace
