// The tag builtins of the resource group.
#include "support/ResourceFixture.h"

namespace {

using test::Real;
using test::StringValue;

// Exercises the builtins that attach tags to assets and look them up in both directions. The setup
// registers one sprite and one object that share index 0, so a bare number cannot identify an
// asset and the calls need a kind beside it. Argument errors are read through Errors, which joins
// them with "|" and empties the record, while malformed tag arguments are printed to the console.
class TagBuiltins : public test::ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    hero_.m_name = "spr_hero";
    sprites_[0] = &hero_;
    // GoogleTest builds a new fixture object for each test, so the global table must be pointed at
    // this object's array every time.
    g_SpriteTable = {1, sprites_};
    world_.Object(0, "obj_hero");
  }
  static RValue Strings(std::initializer_list<RValue> items) { return ArrayOf(items); }
  // Reads each item as a string without checking its kind, so it suits arrays of names but not
  // arrays of asset ids.
  std::vector<std::string> Names(const RValue& array) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.pArray->length; ++i) out.push_back(array.pArray->items[i].pRefString->Text());
    return out;
  }
  CSprite hero_;
  CSprite* sprites_[1] = {};
};

TEST_F(TagBuiltins, AStringAndAOneElementArrayAreTheSameTag) {
  EXPECT_EQ(Number("asset_add_tags", {StringValue("spr_hero"), StringValue("player")}), 1.0);
  EXPECT_EQ(Number("asset_has_tags", {StringValue("spr_hero"), Strings({StringValue("player")})}), 1.0);
  EXPECT_EQ(Number("asset_has_any_tag", {StringValue("spr_hero"), StringValue("player")}), 1.0);
  EXPECT_EQ(Names(Call("asset_get_tags", {StringValue("spr_hero")})), (std::vector<std::string>{"player"}));
  // Numbers in the array are skipped; an array of numbers names no tag.
  EXPECT_EQ(Number("asset_has_tags", {StringValue("spr_hero"), Strings({Real(3)})}), 1.0);
  EXPECT_EQ(Number("asset_has_any_tag", {StringValue("spr_hero"), Strings({Real(3)})}), 0.0);
  EXPECT_EQ(Number("asset_add_tags", {StringValue("spr_hero"), Strings({Real(1), StringValue("hero")})}), 1.0);
  EXPECT_EQ(Names(Call("tag_get_assets", {StringValue("hero")})), (std::vector<std::string>{"spr_hero"}));
  // An unknown tag gives an empty array and no error.
  EXPECT_TRUE(Names(Call("tag_get_assets", {StringValue("nobody")})).empty());
  EXPECT_EQ(Errors(), "");
}

TEST_F(TagBuiltins, AssetArgumentsNeedAKindForNumbersAndMustMatchIt) {
  Call("asset_get_tags", {Real(0)});
  Call("asset_get_tags", {StringValue("spr_hero"), Real(0)});
  Call("asset_has_any_tag", {Real(0)});
  // The first call lacks a kind for its number. In the second, the name resolves to a sprite but
  // kind 0 means object. The third has no tag argument at all.
  EXPECT_EQ(Errors(),
            "asset_get_tags() - asset type argument is required for numeric asset indexes|"
            "asset_get_tags() - asset 'spr_hero' is a sprite, but optional asset type argument specified a object|"
            "asset_has_any_tag() - wrong number of arguments");
  // A numeric index that names no asset still keeps its tags.
  EXPECT_EQ(Number("asset_add_tags", {Real(9), StringValue("ghost"), Real(4)}), 1.0);
  EXPECT_EQ(Number("asset_has_tags", {Real(9), StringValue("ghost"), Real(4)}), 1.0);
  EXPECT_EQ(Number("asset_clear_tags", {Real(9), Real(4)}), 1.0);
  EXPECT_EQ(Number("asset_clear_tags", {Real(9), Real(4)}), 1.0);  // the empty entry stays
  // Index 8 was not given any tags, so there is no entry to clear and the result is 0, unlike the
  // emptied entry of index 9.
  EXPECT_EQ(Number("asset_clear_tags", {Real(8), Real(4)}), 0.0);
  EXPECT_EQ(Errors(), "");
}

TEST_F(TagBuiltins, BadTagArgumentsAreToldOnTheConsole) {
  EXPECT_EQ(Number("asset_add_tags", {StringValue("spr_hero"), Real(5)}), 0.0);
  RValue broken = Strings({});
  // Makes an array value that exists but has no item storage, to reach the check for an invalid
  // array.
  broken.pArray->items = nullptr;
  EXPECT_EQ(Number("asset_has_tags", {StringValue("spr_hero"), broken}), 0.0);
  // Both messages are in the same console text, so each is searched for separately.
  EXPECT_NE(console_.All().find("asset_add_tags: parameter 2 should be string or array of strings\n"),
            std::string::npos);
  EXPECT_NE(console_.All().find("asset_has_tag: array parameter 2 invalid\n"), std::string::npos);
  EXPECT_EQ(Errors(), "");
}

TEST_F(TagBuiltins, IdsByTagCarryEachAssetsOwnKind) {
  Call("asset_add_tags", {StringValue("spr_hero"), Strings({StringValue("a"), StringValue("b")})});
  Call("asset_add_tags", {StringValue("obj_hero"), Strings({StringValue("a"), StringValue("b")})});
  // Kind 1 limits the result to sprites. The sprite matches both tags but is listed once.
  const RValue both = Call("tag_get_asset_ids", {Strings({StringValue("a"), StringValue("b")}), Real(1)});
  EXPECT_EQ(RefIndices(both), (std::vector<int64_t>{0}));
  // Both assets have index 0, so the index alone would not show that the right one was found.
  EXPECT_EQ(RefTypeOf(&both.pArray->items[0]), RefKind::Sprite);
  // Kind -1 accepts every kind, so the sprite and the object both come back.
  const RValue any = Call("tag_get_asset_ids", {StringValue("a"), Real(-1)});
  ASSERT_EQ(any.pArray->length, 2);
  std::vector<RefKind> types = {RefTypeOf(&any.pArray->items[0]), RefTypeOf(&any.pArray->items[1])};
  // Sorted so that the test does not depend on the order in which the ids are returned.
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<RefKind>{RefKind::Object, RefKind::Sprite}));
  Call("tag_get_asset_ids", {StringValue("a")});
  EXPECT_EQ(Errors(), "tag_get_asset_ids() - wrong number of arguments");
  EXPECT_EQ(Number("asset_remove_tags", {StringValue("obj_hero"), StringValue("a")}), 1.0);
  // The tag is already gone, so the same call now answers 0.
  EXPECT_EQ(Number("asset_remove_tags", {StringValue("obj_hero"), StringValue("a")}), 0.0);
}

}  // namespace
