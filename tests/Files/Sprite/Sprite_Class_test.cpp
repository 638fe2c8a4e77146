// Sprite records read from a written package: the two header forms, kind
// data, masks, sequences, nine-slices, skeleton refusals, the culling
// radius, and packages refused for records that point outside the image.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "support/PackageFixture.h"
#include "support/SpriteChunkWriter.h"

namespace {

// Writes small packages in memory, loads them and compares the resulting sprites with the records
// they came from. LoadSprites builds the page entries and the sprite chunk, lets a test append the
// sequences or nine-slices its records name by label, and loads the image. Entries and masks are
// expected to point into that image instead of being copied, so it has to outlive the sprites.
// Tests that load several packages in a row mostly forget the previous one first.
class SpriteRecords : public test::PackageFixture {
 protected:
  // Four 16 x 16 page entries and the sprites.
  bool LoadSprites(const std::vector<test::SpriteRecordDesc>& sprites, void (*extra)(test::ChunkBody&) = nullptr) {
    test::PackageWriter w;
    test::WritePageEntries(w, std::vector<test::PageEntryDesc>(4));
    test::ChunkBody& b = test::WriteSprites(w, sprites);
    // Runs after the sprite records, on the same chunk, so the records added here are found
    // through labels. It is a plain function pointer, so the lambdas passed in can capture
    // nothing.
    if (extra != nullptr) extra(b);
    return Load(w);
  }
  // The address of a labelled record inside the loaded image; an entry equal to it proves that the
  // sprite points into the package and holds no copy.
  const uint8_t* At(const std::string& label) const { return package_.base() + package_.label(label); }
  static test::SpriteRecordDesc Bitmap(int32_t version, int frames) {
    test::SpriteRecordDesc s;
    s.version = version;
    // Frame i uses page entry i. LoadSprites writes four entries, so a sprite loaded through it
    // can have at most four frames this way.
    for (int i = 0; i < frames; ++i) s.entries.push_back("tpe" + std::to_string(i));
    return s;
  }
};

TEST_F(SpriteRecords, EveryHeaderVersionFindsItsKindData) {
  // Version 1: kind data at 76; 2 adds the sequence word (80); 3 the nine-slice word (84).
  for (int32_t version : {-1, 0, 1, 2, 3}) {
    test::SpriteRecordDesc s = Bitmap(version, 3);
    // An empty label leaves the frame without a page entry. The frame still counts: the sprite has
    // 3 frames, and the middle entry is null.
    s.entries[1] = "";
    s.frameSpeed = 12.5f;
    s.frameSpeedType = 1;
    ASSERT_TRUE(LoadSprites({s})) << version;
    ASSERT_EQ(g_SpriteTable.count, 1);
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_STREQ(sprite->m_name, "spr");
    EXPECT_TRUE(sprite->m_fromPackage);
    EXPECT_EQ(sprite->m_type, kSpriteBitmap);
    ASSERT_EQ(sprite->m_frameCount, 3) << version;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(sprite->m_entries[0]), At("tpe0")) << version;
    EXPECT_EQ(sprite->m_entries[1], nullptr) << version;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(sprite->m_entries[2]), At("tpe2")) << version;
    EXPECT_EQ(sprite->m_sequence, nullptr);
    EXPECT_EQ(sprite->m_nineSlice, nullptr);
    // The oldest form, version -1, carries no speed, so the sprite keeps 1.0; from version 0 on
    // the written 12.5 is read.
    EXPECT_FLOAT_EQ(sprite->m_playbackSpeed, version >= 0 ? 12.5f : 1.0f);
    // Empties the sprite table, so the next version's result cannot be left over from this one.
    Game_ForgetPackage();
    EXPECT_EQ(g_SpriteTable.count, 0);
  }
}

TEST_F(SpriteRecords, AZeroCountWordTakesTheCountFromByte60) {
  test::SpriteRecordDesc s = Bitmap(-1, 2);
  s.zeroCountWord = true;
  ASSERT_TRUE(LoadSprites({s}));
  EXPECT_EQ(Sprite_Get(0)->m_frameCount, 2);
  // The second entry is checked as well as the count, since a right count with a wrongly placed
  // entry list would still give wrong frames.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(Sprite_Get(0)->m_entries[1]), At("tpe1"));
}

TEST_F(SpriteRecords, FieldsCullingRadiusAndEmptySlots) {
  test::SpriteRecordDesc s = Bitmap(1, 1);
  s.width = 10;
  s.height = 20;
  s.xorigin = s.yorigin = 5;
  s.bbox[0] = 1;
  s.bbox[1] = 2;
  s.bbox[2] = 8;
  s.bbox[3] = 17;
  s.smooth = 1;
  s.preload = 0;
  s.bboxMode = 2;
  s.collisionKind = 0;
  test::SpriteRecordDesc empty;
  // A record without a name leaves its slot null but keeps its place, so the sprite after it gets
  // index 1, not 0.
  empty.name = "";
  ASSERT_TRUE(LoadSprites({empty, s}));
  ASSERT_EQ(g_SpriteTable.count, 2);
  EXPECT_EQ(Sprite_Get(0), nullptr);
  const CSprite* sprite = Sprite_Get(1);
  EXPECT_EQ(sprite->m_index, 1);
  // The distance from the origin (5, 5) to the farthest corner of the 10 x 20 sprite: 5 across and
  // 15 down, so sqrt(250) = 15.8, rounded up to 16.
  EXPECT_EQ(sprite->m_cullRadius, 16) << "ceil(sqrt(25 + 225))";
  const float box[4] = {1, 2, 8, 17};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(sprite->m_bbox[k], box[k]) << k;
  EXPECT_TRUE(sprite->m_smooth);
  EXPECT_FALSE(sprite->m_preload);
  EXPECT_EQ(sprite->m_bboxMode, 2);
  EXPECT_EQ(sprite->m_collisionKind, 0);
  EXPECT_EQ(Sprite_FindByName("spr"), 1);
  EXPECT_EQ(Sprite_FindByName("nothing"), -1);
}

TEST_F(SpriteRecords, LoadedMasksStayInThePackageOnePerFrameOrOneForAll) {
  // Box (0, 0, 9, 1): 2 rows of 2 bytes per mask.
  for (int masks : {1, 4}) {
    test::SpriteRecordDesc s = Bitmap(1, 4);
    s.bbox[2] = 9;
    s.bbox[3] = 1;
    // Each mask is marked with its number in two places: mask 2 starts with 0x20 (0x80 shifted
    // right twice) and ends with 2. That tells below which mask a frame was given.
    for (int m = 0; m < masks; ++m) s.masks.push_back({uint8_t(0x80 >> m), 0x40, 0, uint8_t(m)});
    ASSERT_TRUE(LoadSprites({s})) << masks;
    const CSprite* sprite = Sprite_Get(0);
    EXPECT_EQ(sprite->m_maskCount, masks);
    EXPECT_EQ(sprite->m_maskPerFrame, masks == 4);
    for (int frame = 0; frame < 4; ++frame) {
      const uint8_t* mask = sprite->GetFrameMask(frame);
      ASSERT_NE(mask, nullptr);
      // The mask must lie within the loaded image, which rules out a copy on the heap.
      EXPECT_TRUE(package_.image.data() <= mask && mask < package_.image.data() + package_.size());
      // With four masks frame 3 uses mask 3; with a single one every frame uses mask 0.
      const int used = masks == 4 ? frame : 0;
      EXPECT_EQ(mask[0], 0x80 >> used) << masks << " " << frame;
      EXPECT_EQ(mask[3], used);
    }
    Game_ForgetPackage();
  }
}

TEST_F(SpriteRecords, ASequenceGivesTheOriginAndANineSliceItsSettings) {
  test::SpriteRecordDesc s = Bitmap(3, 1);
  s.width = 10;
  s.height = 20;
  s.xorigin = s.yorigin = 5;
  s.sequence = "seq";
  s.nineSlice = "nine";
  ASSERT_TRUE(LoadSprites({s}, [](test::ChunkBody& b) {
    test::WriteSpriteSequence(b, "seq", "spr_seq", 3, 2);
    // Ten words: the four borders, the enabled flag, then the five tile modes 0 to 4.
    test::WriteNineSlice(b, "nine", {1, 2, 3, 4, 1, 0, 1, 2, 3, 4});
  }));
  CSprite* sprite = Sprite_Get(0);
  ASSERT_NE(sprite->m_sequence, nullptr);
  EXPECT_STREQ(sprite->m_sequence->m_name, "spr_seq");
  // The sequence's origin (3, 2) replaces the record's (5, 5).
  EXPECT_EQ(sprite->m_xorigin, 3);
  EXPECT_EQ(sprite->m_yorigin, 2);
  // Measured from the sequence's origin (3, 2) it would be 7 across and 18 down, so 20; 16 shows
  // that the record's (5, 5) was used.
  EXPECT_EQ(sprite->m_cullRadius, 16) << "from the record's origin";
  const NineSlice* nine = sprite->m_nineSliceSettings;
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(sprite->m_nineSlice, nine);
  EXPECT_EQ(nine->left, 1);
  EXPECT_EQ(nine->bottom, 4);
  EXPECT_TRUE(nine->enabled);
  EXPECT_EQ(nine->tileModes[4], 4);
  EXPECT_TRUE(nine->geometryDirty);
  // Fractional origins (a sequence changed at run time) are truncated.
  sprite->m_sequence->m_xorigin = 3.7f;
  sprite->m_sequence->m_yorigin = 2.2f;
  sprite->TakeSequenceOrigin();
  EXPECT_EQ(sprite->m_xorigin, 3);
  EXPECT_EQ(sprite->m_yorigin, 2);
}

// A sprite's sequence of one frames track, its keys written out of order.
test::SequenceDesc FramesSequence() {
  test::SequenceDesc frames;
  frames.name = "spr_frames";
  frames.length = 2;
  test::TrackDesc track = test::Track("SpriteFramesTrack", "frames");
  test::ChannelDesc image;
  image.index = 4;
  track.keys = {test::KeyDesc{1, 1, 0, {image}}, test::KeyDesc{0, 1, 0, {image}}};
  // Both keys were made from the channel holding image 4; the key for frame 0, written second, now
  // gets image 2. Read in the right order, the frames are 2, then 4.
  track.keys[1].channels[0].index = 2;
  frames.tracks = {track};
  return frames;
}

TEST_F(SpriteRecords, ASequencesFramesTrackIsReadWholeAndACutRecordRefusesThePackage) {
  test::SpriteRecordDesc s = Bitmap(3, 1);
  s.sequence = "seq";
  ASSERT_TRUE(LoadSprites({s}, [](test::ChunkBody& b) { test::WriteSpriteSequenceRecord(b, "seq", FramesSequence()); }));
  const CSequence* sequence = Sprite_Get(0)->m_sequence;
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(sequence->m_hasSpriteFrames);
  ASSERT_EQ(sequence->m_spriteFrames.size(), 2u);
  EXPECT_EQ(sequence->m_spriteFrames[0].image, 2.0f);
  EXPECT_EQ(sequence->m_spriteFrames[1].image, 4.0f);
  // The first load is dropped, so the refusal below concerns the cut record alone.
  Game_ForgetPackage();
  // The same record cut inside its track: the sprite chunk is refused.
  EXPECT_FALSE(LoadSprites({s}, [](test::ChunkBody& b) {
    b.label("seq").u32(0);
    test::WriteSequenceRecord(b, FramesSequence(), test::SequenceFault::TrackCutShort);
  }));
  EXPECT_NE(Console().find("the SPRT chunk is malformed"), std::string::npos);
}

TEST_F(SpriteRecords, ASkeletonWithoutItsPartsIsReportedBetweenLinesOfMarks) {
  for (uint32_t block : {1u, 2u, 4u}) {
    test::SpriteRecordDesc s = Bitmap(1, 1);
    s.name = "spr_hero";
    s.kind = 2;
    s.skeletonVersion = block;
    s.skeletonLengths[0] = 3;
    s.skeletonLengths[1] = 2;
    // A skeleton that cannot be built is reported but does not refuse the package: the load
    // succeeds and the sprite exists without skeleton data.
    ASSERT_TRUE(LoadSprites({s})) << block;
    const CSprite* sprite = Sprite_Get(0);
    EXPECT_EQ(sprite->m_type, kSpriteSkeleton);
    // The largest 32-bit signed number: a skeleton sprite has no list of frames to count.
    EXPECT_EQ(sprite->m_frameCount, 2147483647);
    ASSERT_NE(sprite->m_skeleton, nullptr);
    EXPECT_EQ(sprite->m_skeleton->skeletonData, nullptr);
    const std::string marks(77, '!');
    const std::string lines = marks + "\n" + marks + "\n";
    const std::string text = Console();
    const size_t at = text.find(lines + "Spine Error Detected: spr_hero - ");
    ASSERT_NE(at, std::string::npos) << block << text;
    // The search starts after the opening marks, so only a second pair of lines, beginning on a
    // line of its own, can match.
    EXPECT_NE(text.find("\n" + lines, at + lines.size()), std::string::npos) << block;
    Game_ForgetPackage();
    console_.Clear();
  }
}

TEST_F(SpriteRecords, RecordsPointingOutsideTheImageRefuseThePackage) {
  // Version 3: sequence word at 76, nine-slice word at 80, frame count at
  // 84, the first page-entry offset at 88.
  struct Case {
    const char* what;
    void (*change)(test::SpriteRecordDesc&);
    // Counted from the start of the record. With a single frame the one page-entry offset at 88 is
    // followed directly by the mask count at 92.
    uint32_t patchAt;  // a record field pointed past the image; 0 none
  };
  const Case cases[] = {
      {"page entry", nullptr, 88},
      {"sequence", nullptr, 76},
      {"nine-slice", nullptr, 80},
      {"mask count", [](test::SpriteRecordDesc& s) { s.masks.push_back({0}); }, 92},
      {"mask box inside out",
       [](test::SpriteRecordDesc& s) {
         // The bottom edge lies at -5, so the box gives no usable size for the mask that follows.
         s.bbox[3] = -5;
         s.masks.push_back({0});
       },
       0},
      // The skeleton block follows the entries: its first length at 100.
      {"skeleton data", [](test::SpriteRecordDesc& s) { s.kind = 2; }, 100},
  };
  for (const Case& c : cases) {
    test::SpriteRecordDesc s = Bitmap(3, 1);
    if (c.change != nullptr) c.change(s);
    test::PackageWriter w;
    test::WritePageEntries(w, {test::PageEntryDesc{}});
    test::WriteSprites(w, {s});
    package_ = w.build();
    // Patched after the build, when the labels have been turned into offsets. The value is 8 bytes
    // short of the image's end, so a record placed there would run past it; read as a count or a
    // length, it is far too large.
    if (c.patchAt != 0) WriteLE32(package_.base() + package_.label("spr0") + c.patchAt, package_.size() - 8);
    EXPECT_FALSE(LoadGameData(package_.base(), package_.size())) << c.what;
    EXPECT_NE(Console().find("Error loading game data: the SPRT chunk is malformed"), std::string::npos) << c.what;
    // A refused package must leave no sprites behind, not even those read before the fault was
    // found.
    EXPECT_EQ(g_SpriteTable.count, 0) << c.what;
    console_.Clear();
  }
}

TEST_F(SpriteRecords, AnotherPackageReplacesTheSpritesOfTheFirst) {
  test::SpriteRecordDesc first = Bitmap(3, 1), second = Bitmap(1, 2);
  first.name = "spr_first";
  first.nineSlice = "nine";
  second.name = "spr_second";
  // Two sprites name the same nine-slice record, and both must go when the next package comes.
  ASSERT_TRUE(LoadSprites({first, first}, [](test::ChunkBody& b) {
    test::WriteNineSlice(b, "nine", {1, 1, 1, 1, 1, 0, 0, 0, 0, 0});
  }));
  // Nothing is forgotten by hand here: loading the second package must itself drop the first one's
  // sprites, so the count is 1 and not 3.
  ASSERT_TRUE(LoadSprites({second}));
  ASSERT_EQ(g_SpriteTable.count, 1);
  EXPECT_STREQ(Sprite_Get(0)->m_name, "spr_second");
  EXPECT_EQ(Sprite_FindByName("spr_first"), -1);
  EXPECT_EQ(Sprite_Get(0)->m_nineSlice, nullptr);
}

TEST_F(SpriteRecords, ClearingAPackageSpriteFreesNoneOfItsEntries) {
  ASSERT_TRUE(LoadSprites({Bitmap(1, 2)}));
  CSprite* sprite = Sprite_Get(0);
  sprite->Clear();  // ASan would catch a free of package memory
  EXPECT_EQ(sprite->m_entries, nullptr);
  EXPECT_EQ(sprite->m_frameCount, 0);
  // Clearing drops the frames but not the mark that the sprite came from a package; size and
  // collision kind take the values checked below.
  EXPECT_TRUE(sprite->m_fromPackage);
  EXPECT_EQ(sprite->m_width, 1);
  EXPECT_EQ(sprite->m_collisionKind, 1);
  // With no entries left there is no texture to name, so the answer is -1.
  EXPECT_EQ(sprite->GetTexture(0), -1);
}

TEST(SpriteFrames, PageEntriesMadeFromBitmapsAreOwnedAndNameTheFrameTextures) {
  CSprite sprite;
  sprite.m_frameCount = 2;
  sprite.m_bitmapCount = 2;
  // Bitmaps and textures are set up by hand, one of each per frame, as CreatePageEntries takes the
  // sizes from the first and the page from the second.
  sprite.m_bitmaps = static_cast<CBitmap32**>(QV_CALLOC(sizeof(CBitmap32*) * 2));
  sprite.m_textureCount = 2;
  sprite.m_textures = static_cast<int32_t*>(QV_ALLOC(sizeof(int32_t) * 2));
  for (int i = 0; i < 2; ++i) {
    sprite.m_bitmaps[i] = new CBitmap32();
    sprite.m_bitmaps[i]->width = 64;
    sprite.m_bitmaps[i]->height = 32;
    // Ids past the texture table: freeing them is a no-op.
    sprite.m_textures[i] = -1;
  }
  sprite.CreatePageEntries();
  ASSERT_TRUE(sprite.m_ownsEntries);
  EXPECT_EQ(sprite.m_ownedEntryCount, 2);
  for (int i = 0; i < 2; ++i) {
    const TexturePageEntry* e = sprite.m_entries[i];
    // Each entry covers its whole bitmap: source, target and frame are all 64 x 32, with every
    // offset 0.
    EXPECT_EQ(e->sourceWidth, 64);
    EXPECT_EQ(e->targetWidth, 64);
    EXPECT_EQ(e->frameWidth, 64);
    EXPECT_EQ(e->sourceHeight, 32);
    EXPECT_EQ(e->targetHeight, 32);
    EXPECT_EQ(e->frameHeight, 32);
    // The offsets are joined with OR, so the result is 0 only if all four are 0.
    EXPECT_EQ(e->sourceX | e->sourceY | e->targetX | e->targetY, 0);
    EXPECT_EQ(e->texturePage, -1);
    // A frame's texture is named by the address of its page entry, not by the id in m_textures.
    EXPECT_EQ(sprite.GetTexture(i), reinterpret_cast<intptr_t>(e));
  }
  // Made again, the old entries go (LSan would see them left).
  sprite.CreatePageEntries();
  // Still 2 and not 4: the second call replaces the entries instead of adding to them.
  EXPECT_EQ(sprite.m_ownedEntryCount, 2);
}

}  // namespace
