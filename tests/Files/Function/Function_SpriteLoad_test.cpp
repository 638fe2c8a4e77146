// sprite_add and sprite_replace: files loaded within the call, the save area
// before the game's folder, a failed add withdrawing its slot.
#include "Files/Function/Function_SpriteLoad.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceWorld.h"
#include "support/TextureLoaderFixture.h"
#include "support/Values.h"
#include "support/VectorBlockWriter.h"

namespace {

// Loads image and vector files through the sprite builtins and the plain functions beside them,
// then reads the sprite table to see what was stored. SetUp swaps in a table of one slot, so the
// first successful add of a test gets index 1, and TearDown deletes what was added before the old
// table returns. Add and Replace build the argument arrays, call the builtin and decode the
// returned reference. Files must be put into the game or save folder before the call that names
// them, since a result is expected as soon as the call returns.
class SpriteAddTest : public test::TextureLoaderFixture {
 protected:
  void SetUp() override {
    TextureLoaderFixture::SetUp();
    // Kept before the global is overwritten, because TearDown puts this record back.
    saved_ = g_SpriteTable;
    // The builtins grow the table, so it starts in engine memory.
    auto** table = static_cast<CSprite**>(MemoryManager::Alloc(sizeof(CSprite*), __FILE__, __LINE__, true));
    table[0] = &first_;
    g_SpriteTable = SpriteTableRecord{1, table};
  }
  void TearDown() override {
    // Starts at 1 because slot 0 points at the member first_, which was not made with new. The
    // table's memory is freed only after this loop has read its pointers.
    for (int32_t i = 1; i < g_SpriteTable.count; ++i) delete g_SpriteTable.sprites[i];
    MemoryManager::Free(g_SpriteTable.sprites);
    SpriteAddExt_FreeSlotNames();
    first_.Clear();
    g_SpriteTable = saved_;
    TextureLoaderFixture::TearDown();
  }
  // The reference's index; the result is always a sprite reference.
  static int32_t Index(RValue* result) {
    // A failed add also comes back as a reference, one that decodes to -1, so this check holds on
    // both outcomes.
    EXPECT_EQ(result->kind & KIND_MASK, static_cast<uint32_t>(VALUE_REF));
    return RefIndexOf(result);
  }
  int32_t Add(const char* name, double frames, double xo = 0, double yo = 0) {
    RValue args[6] = {test::StringValue(name), test::Real(frames), test::Real(0),
                      test::Real(0),           test::Real(xo),     test::Real(yo)};
    RValue result = test::Undefined();
    F_SpriteAdd(&result, nullptr, nullptr, 6, args);
    // Only the name is freed; the other arguments are plain numbers.
    FreeRValue(&args[0]);
    return Index(&result);
  }
  // The tests expect 1 for a replaced image, 0 when the file is missing or broken, and -1 when the
  // reference names no sprite.
  int32_t Replace(RValue sprite, const char* name, double frames) {
    RValue args[7] = {sprite,        test::StringValue(name), test::Real(frames), test::Real(0),
                      test::Real(0), test::Real(0),           test::Real(0)};
    RValue result = test::Undefined();
    F_SpriteReplace(&result, nullptr, nullptr, 7, args);
    FreeRValue(&args[1]);
    return Index(&result);
  }
  // Three bytes become four digits of six bits each: "Man" is 0x4D616E, digits 19, 22, 5, 46,
  // giving "TWFu". A lone "M" gives "TQ==".
  static std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
      // The cast matters where char is signed: a byte of 0x80 or more would sign-extend and OR
      // ones over the byte already placed above it.
      if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
      out += kDigits[n >> 18 & 63];
      out += kDigits[n >> 12 & 63];
      // One leftover byte pads both last digits with "=", two leftover bytes pad only the last
      // one.
      out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
      out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
  }
  static RValue SpriteRef(int32_t index) {
    RValue r = test::Undefined();
    SetRValueRef(&r, RefKind::Sprite, index);
    return r;
  }

  CSprite first_;
  SpriteTableRecord saved_;
};

TEST_F(SpriteAddTest, VectorFilesOfTheSaveAreaLoadAtOnceAndBrokenOnesLeaveNoSprite) {
  test::SwfBlock b;
  test::VItem square;
  square.shape = test::SolidSquare(200, 0xFF0000FF);
  b.items = {square};
  // A stage 200 units wide is expected to give a sprite 10 wide, so 20 units make one pixel.
  b.stage[1] = b.stage[3] = 200;
  b.frames.resize(2);
  // Only the first frame shows anything; the empty second one still counts as a frame.
  b.frames[0].objects.resize(1);
  const std::vector<uint8_t> bytes = test::WriteSwfBlock(b);
  folders.Put(folders.save / "shape.qvs", std::string(bytes.begin(), bytes.end()));
  // The first 40 bytes of the same block, so the file exists and opens but its content ends too
  // early.
  folders.Put(folders.save / "broken.qvs", std::string(bytes.begin(), bytes.begin() + 40));
  test::ConsoleCapture console;
  ASSERT_EQ(Add("shape.qvs", 1, 2, 3), 1);
  const CSprite* shape = g_SpriteTable.sprites[1];
  EXPECT_EQ(shape->m_type, kSpriteVector);
  // The count comes from the file's two frames, not from the 1 passed to Add.
  EXPECT_EQ(shape->m_frameCount, 2);
  EXPECT_EQ(shape->m_xorigin, 2);
  EXPECT_EQ(shape->m_width, 10);
  EXPECT_EQ(shape->m_swfItemCount, 1);
  EXPECT_EQ(Sprite_AddExt("shape.qvs", 1, 0, 0, false), 2) << "loaded at once";
  EXPECT_EQ(g_SpriteTable.sprites[2]->m_type, kSpriteVector);
  // Cleared here so that the count of newlines below covers the two failed loads alone, one line
  // for each.
  console.Clear();
  EXPECT_EQ(Add("broken.qvs", 1), -1);
  // Slot 0 and the two good loads make 3.
  EXPECT_EQ(g_SpriteTable.count, 3) << "no partial sprite stays";
  EXPECT_EQ(Sprite_AddExt("broken.qvs", 1, 0, 0, false), -1);
  EXPECT_EQ(g_SpriteTable.count, 3);
  const std::string text = console.All();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST_F(SpriteAddTest, AddLoadsWithinTheCallAndAFailedAddGivesItsSlotBack) {
  folders.Put(folders.game / "walk.png", Png(100, 20));
  // The same name in both folders with different widths shows which file was read: the save area's
  // gives 40 / 2 = 20, the game's would give 10 / 2 = 5.
  folders.Put(folders.game / "both.png", Png(10, 10));
  folders.Put(folders.save / "both.png", Png(40, 8));
  folders.Put(folders.game / "broken.png", "not an image");
  EXPECT_EQ(Add("nowhere.png", 1), -1);
  EXPECT_EQ(Add("broken.png", 1), -1);
  EXPECT_EQ(Add("HTTP://walk.png", 1), -1) << "a capital scheme is a file name";
  EXPECT_EQ(g_SpriteTable.count, 1) << "failed adds withdraw their slots";
  // After three failures the index is still 1, and the generated name below carries the same
  // number.
  ASSERT_EQ(Add("walk.png", 4, 3, 5), 1);
  const CSprite* walk = g_SpriteTable.sprites[1];
  EXPECT_STREQ(walk->m_name, "__newsprite1");
  EXPECT_EQ(walk->m_index, 1);
  EXPECT_EQ(walk->m_frameCount, 4);
  // The image is a strip cut into equal frames, 100 / 4 = 25; the height is kept whole.
  EXPECT_EQ(walk->m_width, 25);
  EXPECT_EQ(walk->m_height, 20);
  EXPECT_EQ(Sprite_FindByName("__newsprite1"), 1);
  ASSERT_EQ(Add("both.png", 2), 2);
  EXPECT_EQ(g_SpriteTable.sprites[2]->m_width, 20) << "the save area's copy comes first";
  // No file of this name was put in either folder, so the add fails and the count stays at 3.
  EXPECT_EQ(Add("picture.QVS", 1), -1);
  EXPECT_EQ(g_SpriteTable.count, 3);
}

TEST_F(SpriteAddTest, ReplaceKeepsTheOldImageWhenTheFileIsMissingOrBroken) {
  folders.Put(folders.game / "walk.png", Png(100, 20));
  folders.Put(folders.game / "small.png", Png(8, 4));
  folders.Put(folders.game / "broken.png", "not an image");
  ASSERT_EQ(Add("walk.png", 4), 1);
  EXPECT_EQ(Replace(SpriteRef(1), "nowhere.png", 1), 0);
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_width, 25) << "a missing file changes nothing";
  EXPECT_EQ(Replace(SpriteRef(1), "small.png", 2), 1);
  // 8 / 2 frames gives 4, while the slot and its generated name stay those of the first add.
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_width, 4);
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_frameCount, 2);
  EXPECT_STREQ(g_SpriteTable.sprites[1]->m_name, "__newsprite1");
  EXPECT_EQ(Replace(SpriteRef(1), "broken.png", 1), 0);
  EXPECT_EQ(Replace(SpriteRef(7), "small.png", 1), -1) << "no such sprite";
  EXPECT_EQ(g_SpriteTable.count, 2);
}

TEST_F(SpriteAddTest, AReplacedSpriteMarksTheInstancesThatUseItsShape) {
  folders.Put(folders.game / "walk.png", Png(100, 20));
  folders.Put(folders.game / "small.png", Png(8, 4));
  ASSERT_EQ(Add("walk.png", 4), 1);
  test::InstanceWorld world;
  world.Object(0, "obj");
  CInstance* drawn = world.Instance(100001, 0);
  drawn->i_spriteindex = 1;
  // Draws sprite 0 but takes its collision shape from sprite 1, so a search by i_spriteindex alone
  // would miss it.
  CInstance* masked = world.Instance(100002, 0);
  masked->i_spriteindex = 0;
  masked->i_maskindex = 1;
  CInstance* unrelated = world.Instance(100003, 0);
  unrelated->i_spriteindex = 0;
  // The bits are cleared so that one found set afterwards can only come from the replace.
  for (CInstance* i : {drawn, masked, unrelated}) i->i_flags &= ~INSTANCE_BBOX_DIRTY;
  EXPECT_EQ(Replace(SpriteRef(1), "small.png", 2), 1);
  EXPECT_NE(drawn->i_flags & INSTANCE_BBOX_DIRTY, 0u);
  EXPECT_NE(masked->i_flags & INSTANCE_BBOX_DIRTY, 0u);
  EXPECT_EQ(unrelated->i_flags & INSTANCE_BBOX_DIRTY, 0u);
}

// The URI ends in the vector extension, yet the sprite gets the PNG's size of 6 by 3: for a data
// URI the extension does not choose the loader.
TEST_F(SpriteAddTest, DataUrisDecodeWhateverFollowsTheirLastDot) {
  // The decoder stops at the ".", which is not a base64 digit; what it read is a whole PNG.
  const std::string uri = "data:image/png;base64," + Base64(Png(6, 3)) + ".qvs";
  ASSERT_EQ(Add(uri.c_str(), 1), 1);
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_width, 6);
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_height, 3);
}

TEST_F(SpriteAddTest, AGivenBackSlotLeavesNoNameAndItsIndexIsTakenAgain) {
  folders.Put(folders.game / "walk.png", Png(10, 10));
  folders.Put(folders.game / "broken.png", "not an image");
  EXPECT_EQ(Add("broken.png", 1), -1);
  // The withdrawn slot had index 1, so a name left behind would be this one and would point past
  // the table's end.
  EXPECT_EQ(Sprite_FindByName("__newsprite1"), -1);
  EXPECT_EQ(g_SpriteTable.count, 1);
  ASSERT_EQ(Add("walk.png", 1), 1);
  EXPECT_EQ(Sprite_FindByName("__newsprite1"), 1);
}

TEST_F(SpriteAddTest, AssignNeedsASourceAndADestinationInTheTable) {
  folders.Put(folders.game / "walk.png", Png(12, 4));
  ASSERT_EQ(Add("walk.png", 2), 1);
  ASSERT_EQ(Add("walk.png", 1), 2);
  const struct {
    int32_t destination, source;
    bool copied;
  } cases[] = {{2, 7, false}, {5, 1, false}, {-1, 1, false}, {2, 1, true}};
  // With slots 0 to 2 in the table, source 7 and destinations 5 and -1 are refused; only 1 onto 2
  // copies.
  for (const auto& c : cases) EXPECT_EQ(Sprite_Assign(c.destination, c.source), c.copied) << c.destination;
  const CSprite* copy = g_SpriteTable.sprites[2];
  // Sprite 2 was one frame 12 wide, so 2 frames of 6 prove the copy. Index and name stay the
  // destination's own, which keeps the lookup by name right.
  EXPECT_EQ(copy->m_frameCount, 2);
  EXPECT_EQ(copy->m_width, 6);
  EXPECT_EQ(copy->m_index, 2);
  EXPECT_STREQ(copy->m_name, "__newsprite2");
  EXPECT_EQ(Sprite_FindByName("__newsprite2"), 2);
}

TEST_F(SpriteAddTest, FileAndPixelAddsGiveTheirSlotsBackWhenTheyFail) {
  folders.Put(folders.game / "walk.png", Png(30, 6));
  folders.Put(folders.save / "walk.png", Png(12, 6));
  folders.Put(folders.game / "broken.png", "not an image");
  const uint32_t pixels[4 * 2] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF,
                                  0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  struct Case {
    const char* what;
    std::function<int32_t()> add;
    int32_t width;  // of a frame; 0 when the add fails
  };
  // The save area's strip gives 12 / 3 = 4, the game's would give 10. Five frames cannot be cut
  // from 4 columns, while two give 2 each.
  const Case cases[] = {
      {"a missing file", [] { return Sprite_AddFile("nowhere.png", 1, false, 0, 0); }, 0},
      {"a broken file", [] { return Sprite_AddFile("broken.png", 1, false, 0, 0); }, 0},
      {"the save area's file", [] { return Sprite_AddFile("walk.png", 3, false, 0, 0); }, 4},
      {"more frames than columns", [&] { return Sprite_AddFromPixels(pixels, 4, 2, 5, false, false, 0, 0); }, 0},
      {"no pixels", [] { return Sprite_AddFromPixels(nullptr, 4, 2, 1, false, false, 0, 0); }, 0},
      {"a strip", [&] { return Sprite_AddFromPixels(pixels, 4, 2, 2, false, false, 0, 0); }, 2},
  };
  for (const Case& c : cases) {
    // The count before the call is both the index the next sprite takes and the number in its
    // generated name.
    const int32_t before = g_SpriteTable.count;
    const int32_t n = c.add();
    if (c.width == 0) {
      EXPECT_EQ(n, -1) << c.what;
      EXPECT_EQ(g_SpriteTable.count, before) << c.what;
      EXPECT_EQ(Sprite_FindByName(("__newsprite" + std::to_string(before)).c_str()), -1) << c.what;
      continue;
    }
    // Must stop the test on a mismatch, because n indexes the table on the next line.
    ASSERT_EQ(n, before) << c.what;
    const CSprite* sprite = g_SpriteTable.sprites[n];
    EXPECT_EQ(sprite->m_width, c.width) << c.what;
    EXPECT_EQ(sprite->m_index, n) << c.what;
    EXPECT_EQ(Sprite_FindByName(sprite->m_name), n) << c.what;
  }
}

TEST_F(SpriteAddTest, ReplaceFileNeedsASlotInTheTableAndAFile) {
  folders.Put(folders.game / "walk.png", Png(30, 6));
  folders.Put(folders.game / "small.png", Png(8, 4));
  ASSERT_EQ(Sprite_AddFile("walk.png", 3, false, 0, 0), 1);
  // The table holds slots 0 and 1, so 5 and -1 both lie outside it and are refused even though the
  // file exists.
  EXPECT_FALSE(Sprite_ReplaceFile(5, "small.png", 1, false, 0, 0));
  EXPECT_FALSE(Sprite_ReplaceFile(-1, "small.png", 1, false, 0, 0));
  EXPECT_FALSE(Sprite_ReplaceFile(1, "nowhere.png", 1, false, 0, 0));
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_width, 10) << "a missing file changes nothing";
  EXPECT_TRUE(Sprite_ReplaceFile(1, "small.png", 2, false, 0, 0));
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_width, 4);
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_index, 1);
  EXPECT_STREQ(g_SpriteTable.sprites[1]->m_name, "__newsprite1");
}

}  // namespace
