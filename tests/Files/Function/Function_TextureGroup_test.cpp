// The texture group builtins over groups made in place: loading and its
// answers, the status and its messages, names and lists, the modes, and
// textures asked about by id or by group.
#include "Files/Function/Function_TextureGroup.h"

#include <gtest/gtest.h>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "support/BuiltinCall.h"
#include "support/TextureLoaderFixture.h"
#include "support/Values.h"

namespace {

// Calls the texture group builtins by name on groups placed straight into the tables, then checks
// their answers, the console text and the loader's state. The builtins are registered afresh for
// each test, after the base fixture is set up, and removed before it is torn down. Number and
// WithName reduce an answer to a plain number for comparison, and tests that need arrays or errors
// use the caller directly.
class TextureGroupBuiltins : public test::TextureLoaderFixture {
 protected:
  void SetUp() override {
    TextureLoaderFixture::SetUp();
    Function_ResetRegistry();
    Resource_InitFunctions();
  }
  void TearDown() override {
    Function_ResetRegistry();
    TextureLoaderFixture::TearDown();
  }
  double Number(const char* name, std::initializer_list<RValue> args) {
    RValue r = caller.Call(name, args);
    // Booleans and reals both give their number. Any other kind becomes -99, a value that no test
    // expects, so a wrong kind of answer fails the comparison.
    const double n = GetRValueKind(&r) == VALUE_BOOL || GetRValueKind(&r) == VALUE_REAL ? r.val : -99.0;
    FreeRValue(&r);
    return n;
  }
  // Makes the name's string value and frees it after the call, so it suits only builtins that take
  // the name as their single argument.
  double WithName(const char* builtin, const char* group) {
    RValue name = test::StringValue(group);
    const double n = Number(builtin, {name});
    FreeRValue(&name);
    return n;
  }
  test::BuiltinCaller caller;
};

TEST_F(TextureGroupBuiltins, LoadingAnswersZeroForDefaultGroupsAndStartedLoadsAndMinusOneWhilePending) {
  AddGroup("Default", kTextureGroupDefault, 1);
  AddGroup("Level", kTextureGroupDynamic, 1);
  EXPECT_EQ(WithName("texturegroup_load", "default"), 0.0);
  EXPECT_TRUE(console.Contains("\"Default\" is of type Default\n"));
  EXPECT_EQ(WithName("texturegroup_load", "level"), 0.0);
  // The load has started but not finished, so the status is 1. The different spelling also shows
  // that group names are matched without regard to case.
  EXPECT_EQ(WithName("texturegroup_get_status", "LEVEL"), 1.0);
  // A second request while the first is pending answers -1, where the request that started the
  // load answered 0.
  EXPECT_EQ(WithName("texturegroup_load", "Level"), -1.0);
  EXPECT_EQ(WithName("texturegroup_get_status", "Default"), 2.0);
  EXPECT_EQ(WithName("texturegroup_unload", "Default"), -1.0);
  EXPECT_EQ(WithName("texturegroup_load", "none"), -1.0);
  EXPECT_EQ(WithName("texturegroup_get_status", "none"), -1.0);
  EXPECT_TRUE(console.Contains("texturegroup_load(): Texture group \"none\" not found\n"));
  EXPECT_TRUE(console.Contains("texturegroup_load(): Texture group none not found\n"));
  RValue number = test::Real(3);
  // A number is not taken as a group index here: the call fails just as it does for an unknown
  // name.
  EXPECT_EQ(Number("texturegroup_load", {number}), -1.0);
}

TEST_F(TextureGroupBuiltins, NamesComeInTableOrderAndListsNeedExactlyOneName) {
  AddGroup("First", kTextureGroupDynamic, 2);
  AddGroup("Gone", kTextureGroupDynamic, 0);
  AddGroup("Third", kTextureGroupDynamic, 1);
  // Marks the slot as free but leaves it in the table, so the list of names has to skip a gap in
  // the middle and not just stop at the end.
  Group(1).inUse = 0;
  RValue names = caller.Call("texturegroup_get_names", {});
  ASSERT_EQ(GetRValueKind(&names), VALUE_ARRAY);
  ASSERT_EQ(names.pArray->length, 2);
  EXPECT_STREQ(names.pArray->items[0].pRefString->Text(), "First");
  EXPECT_STREQ(names.pArray->items[1].pRefString->Text(), "Third");
  FreeRValue(&names);
  RValue first = test::StringValue("first");
  RValue textures = caller.Call("texturegroup_get_textures", {first});
  ASSERT_EQ(GetRValueKind(&textures), VALUE_ARRAY);
  ASSERT_EQ(textures.pArray->length, 2);
  // The array holds texture ids as numbers, in the order of the group's own list.
  EXPECT_EQ(textures.pArray->items[1].val, Group(0).textures[1]);
  FreeRValue(&textures);
  // One argument too many raises the error and gives -1, even though the first argument names a
  // real group.
  RValue none = caller.Call("texturegroup_get_sprites", {first, first});
  EXPECT_EQ(caller.TakeErrors(), "texturegroup_get_sprites() - needs the name of the texture group");
  EXPECT_EQ(none.val, -1.0);
  FreeRValue(&first);
  EXPECT_EQ(WithName("texturegroup_exists", "THIRD"), 1.0);
  EXPECT_EQ(WithName("texturegroup_exists", "Gone"), 0.0);
}

TEST_F(TextureGroupBuiltins, ModesReachTheLoaderAndTheDebugFlags) {
  RValue on = test::Bool(true), missing = test::Real(12);
  g_DebugOverlayMask = 0;
  EXPECT_EQ(Number("texturegroup_set_mode", {on, on, missing}), -1.0);
  // The first argument is stored inverted: true, for explicit loading, clears implicit, and the
  // false passed further down sets it to 1 again.
  EXPECT_EQ(manager->implicit, 0);
  EXPECT_EQ(manager->debug, 1);
  EXPECT_EQ(g_DebugOverlayMask, 0x40000080u);
  EXPECT_EQ(manager->defaultSprite, -1);
  EXPECT_TRUE(console.Contains("texturegroup_mode: Specified sprite 12 does not exist, switching back to default\n"));
  EXPECT_FALSE(g_TextureLoader.implicitMode);
  RValue off = test::Bool(false);
  Number("texturegroup_set_mode", {off, off});
  EXPECT_EQ(manager->implicit, 1);
  // Turning debug on set two bits, 0x40000000 and 0x80. Turning it off clears only 0x80, so the
  // other bit remains.
  EXPECT_EQ(g_DebugOverlayMask, 0x40000000u);
  RValue level = test::Real(2);
  Number("texture_debug_messages", {level});
  EXPECT_EQ(g_TextureDebugLevel, 2);
}

TEST_F(TextureGroupBuiltins, ReadinessPrefetchAndFlushByIdAndByGroup) {
  AddGroup("Empty", kTextureGroupDynamic, 0);
  const int32_t g = AddGroup("Pics", kTextureGroupDynamic, 1);
  folders.Put(folders.game / "Pics_0.png", Png(4, 4));
  // A group without textures has nothing to wait for and counts as ready, whereas an unknown name
  // gives 0.
  EXPECT_EQ(WithName("texture_is_ready", "Empty"), 1.0);
  EXPECT_EQ(WithName("texture_is_ready", "Pics"), 0.0);
  EXPECT_EQ(WithName("texture_is_ready", "Nope"), 0.0);
  EXPECT_TRUE(console.Contains("texture_is_ready(): Texture group Nope not found\n"));
  // Without this the prefetch could return before its work is done, and the readiness check right
  // after it would depend on timing.
  manager->SetAsynchronous(false);
  EXPECT_EQ(WithName("texture_prefetch", "Pics"), -1.0);
  EXPECT_EQ(WithName("texture_is_ready", "Pics"), 1.0);
  EXPECT_EQ(Group(g).fetched, 1);
  RValue id = test::Real(Group(g).textures[0]);
  EXPECT_EQ(Number("texture_is_ready", {id}), 1.0);
  EXPECT_EQ(Number("texture_flush", {id}), -1.0);
  EXPECT_EQ(Number("texture_is_ready", {id}), 0.0);
  // Flushing the group's only texture clears fetched but not loaded: the texture is no longer
  // ready, yet the group still counts as loaded.
  EXPECT_EQ(Group(g).loaded, 1);
  EXPECT_EQ(Group(g).fetched, 0);
  EXPECT_EQ(WithName("texture_flush", "Nope"), -1.0);
  EXPECT_TRUE(console.Contains("texture_flush(): Texture group Nope not found\n"));
}

}  // namespace
