// The sprite query, shape, speed and nine-slice builtins and the tile-set queries.
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Function/Function_Sprite.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sprite/NineSlice.h"
#include "Platform/MemoryManager.h"
#include "support/ResourceFixture.h"

namespace {

using test::Real;

// Calls the sprite builtins by their script names on records built by hand and checks the returned
// value, the changed fields and the reported errors. Add and AddEmpty append slots to a vector
// that serves directly as the global sprite table, so a slot emptied by a builtin is empty in the
// vector as well. Instances from world_ show which ones a change of shape marks for a new bounding
// box. The tile-set tests at the end reuse this setup with a background table of their own.
class SpriteBuiltins : public test::ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    world_.Object(0, "obj");
  }
  void TearDown() override {
    ResourceFixture::TearDown();
    // Deleting null does nothing, so empty slots need no check. A slot cleared by sprite_delete is
    // null in this same vector and is not freed a second time.
    for (CSprite* s : sprites_) delete s;
  }
  // Slot n of the table becomes a sprite (or stays empty with null).
  CSprite* Add(int32_t width, int32_t height, int32_t frames = 1) {
    auto* s = new CSprite();
    s->m_width = width;
    s->m_height = height;
    s->m_frameCount = frames;
    // Names follow the slot number and repeat after four; empty slots count too, so a sprite added
    // after one empty slot is "spr_b".
    s->m_name = names_[sprites_.size() % 4];
    s->m_index = static_cast<int32_t>(sprites_.size());
    sprites_.push_back(s);
    Publish();
    return s;
  }
  void AddEmpty() {
    sprites_.push_back(nullptr);
    Publish();
  }
  void Publish() {
    // Runs after each push_back, since a growing vector may move its storage and leave the table
    // with a stale pointer.
    g_SpriteTable.count = static_cast<int32_t>(sprites_.size());
    g_SpriteTable.sprites = sprites_.data();
  }
  // Frame bitmaps of size x size, opaque where opaque(x, y).
  static void GiveBitmaps(CSprite* s, bool (*opaque)(int32_t, int32_t)) {
    // Width, height and frame count must be set before this, as they size the array and the
    // bitmaps. Each frame gets the same picture.
    s->m_bitmapCount = s->m_frameCount;
    s->m_bitmaps = static_cast<CBitmap32**>(QV_CALLOC(sizeof(CBitmap32*) * s->m_frameCount));
    for (int32_t f = 0; f < s->m_frameCount; ++f) {
      auto* b = new CBitmap32();
      b->InitFilled(s->m_width, s->m_height, 0);
      for (int32_t y = 0; y < s->m_height; ++y)
        for (int32_t x = 0; x < s->m_width; ++x) b->pixels[y * s->m_width + x] = opaque(x, y) ? 0xFF000000u : 0u;
      s->m_bitmaps[f] = b;
    }
  }
  bool Dirty(const CInstance* i) const { return (i->i_flags & INSTANCE_BBOX_DIRTY) != 0; }

  std::vector<CSprite*> sprites_;
  const char* names_[4] = {"spr_a", "spr_b", "spr_c", "spr_d"};
};

TEST_F(SpriteBuiltins, QueriesReadTheRecordAndMissingSpritesGiveTheirDefaults) {
  CSprite* s = Add(24, 12, 3);
  s->m_xorigin = 5;
  s->m_yorigin = 6;
  s->m_bboxMode = 2;
  // The left edge is a fraction to show that the query returns the box without rounding.
  s->m_bbox[0] = 1.5f, s->m_bbox[1] = 2, s->m_bbox[2] = 20, s->m_bbox[3] = 11;
  AddEmpty();
  struct Case {
    const char* name;
    double live;
  };
  const Case cases[] = {{"sprite_get_number", 3},     {"sprite_get_width", 24},      {"sprite_get_height", 12},
                        {"sprite_get_xoffset", 5},    {"sprite_get_yoffset", 6},     {"sprite_get_bbox_mode", 2},
                        {"sprite_get_bbox_left", 1.5}, {"sprite_get_bbox_top", 2},    {"sprite_get_bbox_right", 20},
                        {"sprite_get_bbox_bottom", 11}};
  // Each query runs by number, by reference and on the empty slot 1, where it gives -1.
  for (const Case& c : cases) {
    EXPECT_EQ(Number(c.name, {Real(0)}), c.live) << c.name;
    EXPECT_EQ(Number(c.name, {test::Ref(RefKind::Sprite, 0)}), c.live) << c.name;
    EXPECT_EQ(Number(c.name, {Real(1)}), -1.0) << c.name;
    // These two return -1 without a word; the other queries also report the index. "max is 2" in
    // that text is the table's count, not the highest index.
    const bool quiet = std::string(c.name) == "sprite_get_number" || std::string(c.name) == "sprite_get_width";
    EXPECT_EQ(Errors(), quiet ? "" : std::string(c.name) + " argument 1 invalid reference to (sprite) - requested 1 max is 2")
        << c.name;
  }
  EXPECT_EQ(Text("sprite_get_name", {Real(0)}), "spr_a");
  // The empty slot and an index past the end both give the placeholder name, and neither is
  // reported.
  EXPECT_EQ(Text("sprite_get_name", {Real(1)}), "<undefined>");
  EXPECT_EQ(Text("sprite_get_name", {Real(7)}), "<undefined>");
  EXPECT_EQ(Errors(), "");
}

TEST_F(SpriteBuiltins, ExistsNeverReportsAndTakesOnlySpriteReferences) {
  Add(4, 4);
  AddEmpty();
  RValue structValue;
  QVObjectBase* object = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  structValue.pObj = object;
  structValue.flags = 0;
  structValue.kind = VALUE_OBJECT;
  RValue undefined;
  SetRValueUndefined(&undefined);
  EXPECT_EQ(Number("sprite_exists", {Real(0)}), 1.0);
  EXPECT_EQ(Number("sprite_exists", {test::Ref(RefKind::Sprite, 0)}), 1.0);
  // Index 0 is a live sprite, so only the reference's kind can make this answer 0.
  EXPECT_EQ(Number("sprite_exists", {test::Ref(RefKind::Sound, 0)}), 0.0) << "a sound reference";
  EXPECT_EQ(Number("sprite_exists", {undefined}), 0.0);
  EXPECT_EQ(Number("sprite_exists", {structValue}), 0.0);
  EXPECT_EQ(Number("sprite_exists", {Real(1)}), 0.0) << "a deleted slot";
  EXPECT_EQ(Number("sprite_exists", {Real(-1)}), 0.0);
  EXPECT_EQ(Errors(), "");
}

TEST_F(SpriteBuiltins, ShapeChangesMarkEveryInstanceThatUsesTheSprite) {
  Add(10, 10);
  CSprite* other = Add(10, 10);
  CInstance* bySprite = world_.Instance(100001, 0);
  bySprite->i_spriteindex = 0;
  CInstance* byMask = world_.Instance(100002, 0);
  byMask->i_spriteindex = 1;
  byMask->i_maskindex = 0;
  CInstance* maskedAway = world_.Instance(100003, 0);
  // Draws sprite 0 but collides with the shape of sprite 1, so changes to sprite 0 must leave it
  // alone.
  maskedAway->i_spriteindex = 0;
  maskedAway->i_maskindex = 1;
  CInstance* inactive = world_.Instance(100004, 0, test::InstanceWorld::kObjectList);
  inactive->i_spriteindex = 0;
  // Hooked into the room's inactive list by hand; marking has to walk this list too, or the
  // instance would wake with an old box.
  world_.room.inactiveInstances = inactive;

  Call("sprite_set_offset", {Real(0), Real(0), Real(0)});
  EXPECT_EQ(sprites_[0]->m_cullRadius, 15) << "ceil(sqrt(200))";
  EXPECT_TRUE(Dirty(bySprite));
  EXPECT_TRUE(Dirty(byMask));
  EXPECT_FALSE(Dirty(maskedAway));
  EXPECT_TRUE(Dirty(inactive));
  // The radius reaches the farthest corner from the origin: 10 - 3 = 7 across and 10 + 4 = 14
  // down.
  Call("sprite_set_offset", {Real(0), Real(3), Real(-4)});
  EXPECT_EQ(sprites_[0]->m_xorigin, 3);
  EXPECT_EQ(sprites_[0]->m_yorigin, -4);
  EXPECT_EQ(sprites_[0]->m_cullRadius, 16) << "corner (7, 14): ceil(sqrt(245))";

  // A box set outside manual mode and a mode outside 0..2 change nothing but still mark.
  for (CInstance* i : {bySprite, byMask, maskedAway, inactive}) i->i_flags &= ~INSTANCE_BBOX_DIRTY;
  // The mode is still 0, so the box is ignored and its right edge stays 0.
  Call("sprite_set_bbox", {Real(0), Real(1), Real(1), Real(4), Real(4)});
  EXPECT_EQ(sprites_[0]->m_bbox[2], 0.0f);
  EXPECT_TRUE(Dirty(bySprite));
  bySprite->i_flags &= ~INSTANCE_BBOX_DIRTY;
  Call("sprite_set_bbox_mode", {Real(0), Real(5)});
  EXPECT_EQ(sprites_[0]->m_bboxMode, 0);
  EXPECT_TRUE(Dirty(bySprite));
  EXPECT_FALSE(Dirty(maskedAway));

  // From here sprite 1 is a skeleton sprite. The refused mode must not mark maskedAway, the
  // instance that uses sprite 1 as its mask.
  other->m_type = kSpriteSkeleton;
  Call("sprite_set_bbox_mode", {Real(1), Real(0)});
  EXPECT_EQ(Errors(),
            "sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
  EXPECT_EQ(other->m_bboxMode, 0);
  EXPECT_FALSE(Dirty(maskedAway)) << "a refused change marks nothing";
  Call("sprite_set_offset", {Real(5), Real(1), Real(1)});
  EXPECT_EQ(Errors(), "sprite_set_offset argument 1 invalid reference to (sprite) - requested 5 max is 2");
}

TEST_F(SpriteBuiltins, ManualBoxesAndCollisionMasks) {
  CSprite* s = Add(8, 8);
  GiveBitmaps(s, [](int32_t x, int32_t y) { return x >= 2 && y >= 2; });
  s->ComputeBoundingBox();
  // The box is computed from the opaque pixels, which start at x = 2.
  EXPECT_EQ(s->m_bbox[0], 2.0f);
  // Manual mode has to come first; without it the next call would leave the box as computed.
  Call("sprite_set_bbox_mode", {Real(0), Real(2)});
  Call("sprite_set_bbox", {Real(0), Real(1), Real(1), Real(6), Real(5)});
  EXPECT_EQ(s->m_bbox[0], 1.0f);
  EXPECT_EQ(s->m_bbox[3], 5.0f);

  // A box given backwards is sorted, and its precise mask covers it.
  s->m_collisionKind = 1;
  // Top 5 and bottom 1 are swapped into 1 and 5. With kind 1 set, the change also builds the
  // masks.
  Call("sprite_set_bbox", {Real(0), Real(0), Real(5), Real(7), Real(1)});
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(s->m_bbox[1], 1.0f);
  EXPECT_EQ(s->m_bbox[3], 5.0f);
  ASSERT_TRUE(s->m_masksBuilt);
  // The mask covers only the box: rows 1 to 5, and columns 0 to 7 packed into a single byte.
  EXPECT_EQ(s->MaskSize(), 5u) << "5 rows of 1 byte";
  // Mask row 0 is the box's top, y = 1, so row 1 is y = 2. Six opaque pixels, x = 2 to 7, fill the
  // low bits, the leftmost pixel being the highest bit: 00111111.
  EXPECT_EQ(s->GetFrameMask(0)[1], 0x3Fu) << "row y = 2: x from 2 on";

  // An upside-down box is sorted; a rectangle kind is the box, any other a mask.
  Call("sprite_collision_mask", {Real(0), Real(0), Real(2), Real(6), Real(20), Real(1), Real(5), Real(1), Real(0)});
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(s->m_bbox[0], 1.0f);
  EXPECT_EQ(s->m_bbox[1], 5.0f);
  EXPECT_EQ(s->m_collisionKind, 0);
  // The kind argument, eighth in the list, is not stored as passed: 1, the rectangle, is stored as
  // 0, while 0 asks for a precise mask and is stored as 1.
  Call("sprite_collision_mask", {Real(0), Real(0), Real(1), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)});
  EXPECT_EQ(s->m_collisionKind, 1);
  EXPECT_TRUE(s->m_masksBuilt);
  // The skeleton kind is refused for a bitmap sprite, but the mask is still built with it.
  s->m_collisionKind = 0;
  Call("sprite_collision_mask", {Real(0), Real(0), Real(1), Real(0), Real(0), Real(0), Real(0), Real(4), Real(0)});
  EXPECT_EQ(Errors(), "sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
  // The kind was put back to 0 before the call, so this 1 shows that a mask kind was stored
  // despite the error.
  EXPECT_EQ(s->m_collisionKind, 1);

  CSprite* skeleton = Add(8, 8);
  skeleton->m_type = kSpriteSkeleton;
  const struct {
    double mode, kind;
    const char* error;
  } skeletonCases[] = {
      {0, 1, "sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites"},
      {2, 0, "sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites"},
      {2, 4, ""},
  };
  // The first case has an allowed kind with a refused mode, the second the reverse. Only the third
  // goes through, so the fields checked after the loop come from it; its kind 4 is stored as 3.
  for (const auto& c : skeletonCases) {
    Call("sprite_collision_mask",
         {Real(1), Real(0), Real(c.mode), Real(1), Real(1), Real(3), Real(3), Real(c.kind), Real(0)});
    EXPECT_EQ(Errors(), c.error) << c.mode << " " << c.kind;
  }
  EXPECT_EQ(skeleton->m_bboxMode, 2);
  EXPECT_EQ(skeleton->m_collisionKind, 3);
  EXPECT_EQ(skeleton->m_bbox[2], 3.0f);

  Add(8, 8)->m_type = kSpriteVector;
  Call("sprite_collision_mask", {Real(2), Real(0), Real(1), Real(0), Real(0), Real(0), Real(0), Real(1), Real(0)});
  EXPECT_EQ(Errors(), "sprite_collision_mask: not supported for this sprite type");
}

TEST_F(SpriteBuiltins, SpeedGoesToTheSequenceWhenTheSpriteHasOne) {
  CSprite* plain = Add(4, 4);
  CSprite* sequenced = Add(4, 4);
  auto* sequence = new CSequence();  // the collector's to free
  sequenced->m_sequence = sequence;
  Call("sprite_set_speed", {Real(0), Real(0.5), Real(0)});
  EXPECT_EQ(Number("sprite_get_speed", {Real(0)}), 0.5);
  EXPECT_EQ(Number("sprite_get_speed_type", {Real(0)}), 0.0);
  EXPECT_EQ(plain->m_playbackSpeed, 0.5f);

  // Set on the sequence alone, so a result of 12 shows that the sprite's own speed is not what is
  // read.
  sequence->m_playbackSpeed = 12;
  EXPECT_EQ(Number("sprite_get_speed", {Real(1)}), 12.0) << "read from the sequence";
  Call("sprite_set_speed", {Real(1), Real(7), Real(1)});
  EXPECT_EQ(sequence->m_playbackSpeed, 7.0f);
  EXPECT_EQ(sequence->m_playbackSpeedType, 1);
  // The setter writes the speed to the sprite as well as to its sequence, so the two agree after a
  // set.
  EXPECT_EQ(sequenced->m_playbackSpeed, 7.0f);
  EXPECT_EQ(Number("sprite_get_speed_type", {Real(1)}), 1.0);
  // Detached before TearDown deletes the sprite, because the sequence belongs to the collector.
  sequenced->m_sequence = nullptr;

  console_.Clear();
  // A missing sprite shows up three ways: -1 as the result, a console line and a reported error.
  EXPECT_EQ(Number("sprite_get_speed", {Real(9)}), -1.0);
  EXPECT_TRUE(console_.Contains("Sprite id 9 not found\n"));
  EXPECT_EQ(Errors(), "sprite_get_speed argument 1 invalid reference to (sprite) - requested 9 max is 2");
}

TEST_F(SpriteBuiltins, NineSliceStructsAreSharedRemovedAndChecked) {
  CSprite* s = Add(16, 16);
  // The first request creates the struct and its settings, disabled, and attaches them to the
  // sprite; later requests return that same object.
  const RValue first = Call("sprite_get_nineslice", {Real(0)});
  ASSERT_EQ(GetRValueKind(&first), VALUE_OBJECT);
  EXPECT_EQ(first.pObj, s->m_nineSlice);
  ASSERT_NE(s->m_nineSliceSettings, nullptr);
  EXPECT_FALSE(s->m_nineSliceSettings->enabled);
  const RValue second = Call("sprite_get_nineslice", {Real(0)});
  EXPECT_EQ(second.pObj, first.pObj) << "the same struct each call";

  // -1 is the one number accepted here, and it removes the struct. The 3 passed further down is
  // refused.
  EXPECT_EQ(Number("sprite_set_nineslice", {Real(0), Real(-1)}), -1.0);
  EXPECT_EQ(s->m_nineSlice, nullptr);

  const RValue made = Call("sprite_nineslice_create", {});
  ASSERT_EQ(GetRValueKind(&made), VALUE_OBJECT);
  EXPECT_EQ(s->m_nineSlice, nullptr) << "a new struct is unattached";
  RValue arg = made;
  Call("sprite_set_nineslice", {Real(0), arg});
  EXPECT_EQ(s->m_nineSlice, made.pObj);

  console_.Clear();
  RValue plain;
  // An ordinary struct has the same value kind as a nine-slice one, so the setter must look at the
  // object itself to refuse it.
  plain.pObj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  plain.flags = 0;
  plain.kind = VALUE_OBJECT;
  Call("sprite_set_nineslice", {Real(0), Real(3)});
  Call("sprite_set_nineslice", {Real(0), plain});
  const std::string message = "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n";
  const std::string text = console_.Text();
  EXPECT_NE(text.find(message), std::string::npos);
  // Searching again from one character past the first match succeeds only if the message was
  // printed twice.
  EXPECT_NE(text.find(message, text.find(message) + 1), std::string::npos) << "once for each";
  EXPECT_EQ(s->m_nineSlice, made.pObj) << "nothing changes";

  Call("sprite_get_nineslice", {});
  EXPECT_EQ(Errors(), "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
  Call("sprite_set_nineslice", {Real(0)});
  EXPECT_EQ(Errors(), "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
  // Detaches the struct while the sprite still exists; TearDown deletes the sprite later.
  s->SetNineSlice(nullptr);
}

TEST_F(SpriteBuiltins, CacheSizesAndPageEntriesGiveZero) {
  Add(4, 4);
  // Index 99 lies far outside the one-slot table and would be reported if it were looked up.
  for (const char* name : {"sprite_set_cache_size", "font_set_cache_size"})
    EXPECT_EQ(Number(name, {Real(99), Real(5)}), 0.0) << name;
  EXPECT_EQ(Number("sprite_set_cache_size_ext", {Real(99), Real(1), Real(5)}), 0.0);
  EXPECT_EQ(Errors(), "") << "their arguments are not read";
  EXPECT_EQ(Number("sprite_get_tpe", {Real(0), Real(0)}), 0.0);
  EXPECT_EQ(Errors(), "");
  // Both arguments are wrong and both are reported, joined by "|" in the collected text. A string
  // is refused even when it spells a number.
  EXPECT_EQ(Number("sprite_get_tpe", {Real(3), test::StringValue("0")}), 0.0);
  EXPECT_EQ(Errors(),
            "sprite_get_tpe argument 1 invalid reference to (sprite) - requested 3 max is 1|"
            "sprite_get_tpe argument 2 should be a Real!");
}

TEST_F(SpriteBuiltins, DeletingLeavesAnEmptySlot) {
  Add(4, 4);
  Add(4, 4);
  EXPECT_EQ(Number("sprite_delete", {Real(0)}), 1.0);
  EXPECT_EQ(g_SpriteTable.sprites[0], nullptr);
  // Indices held elsewhere keep their meaning: sprite 1 is still sprite 1 after slot 0 is emptied.
  EXPECT_EQ(g_SpriteTable.count, 2) << "the table never shrinks";
  EXPECT_EQ(Number("sprite_exists", {Real(0)}), 0.0);
  EXPECT_EQ(Number("sprite_exists", {Real(1)}), 1.0);
  EXPECT_EQ(Errors(), "");
  // A second delete finds the slot empty, returns -1 and reports it, where the first returned 1
  // without a report.
  EXPECT_EQ(Number("sprite_delete", {Real(0)}), -1.0);
  EXPECT_EQ(Errors(), "sprite_delete argument 1 invalid reference to (sprite) - requested 0 max is 2");
}

// Adds calls to the tile-set functions, made directly and not by script name. Each test points the
// global background table at its own locals, so TearDown resets the table before the sprite
// cleanup.
class TilesetQueries : public SpriteBuiltins {
 protected:
  void TearDown() override {
    g_Backgrounds = BackgroundTableRecord{};
    SpriteBuiltins::TearDown();
  }
  RValue Info(double index) {
    RValue args[1];
    SetRValueReal(&args[0], index);
    RValue result;
    // The result starts as 77, a marker that survives when the function returns without writing
    // anything.
    SetRValueReal(&result, 77);
    F_TilesetGetInfo(&result, nullptr, nullptr, 1, args);
    held_.push_back(result);
    return result;
  }
  static double Member(const RValue& object, const char* name) {
    const RValue* m = QVObjectBase::FindMember(object.pObj, name);
    // -999 stands for a missing member and equals none of the expected values, so a wrong name
    // fails the comparison.
    return m != nullptr ? RValueToReal(m) : -999;
  }
};

TEST_F(TilesetQueries, InfoListsTheLayoutAndOnlyTheTilesThatAnimate) {
  CBackground b;
  b.width = 64, b.height = 32, b.texture = 9;
  b.tileWidth = 16, b.tileHeight = 16, b.tileSeparatorX = 1, b.tileSeparatorY = 2;
  // The frame length is expected back in milliseconds: 250000 / 1000 = 250.
  b.tileColumns = 4, b.tileCount = 5, b.frameCount = 3, b.frameLength = 250000;
  // One row of three frames for each of the five tiles: {0,0,0}, {1,2,0}, {2,2,2}, {3,3,0},
  // {3,7,0}. A 0 ends a row early.
  const uint32_t frames[] = {0, 0, 0, 1, 2, 0, 2, 2, 2, 3, 3, 0, 3, 7, 0};
  b.tileFrames = frames;
  CBackground* slots[] = {&b, nullptr};
  char name[] = "ts_ground";
  char* names[] = {name, nullptr};
  g_Backgrounds.count = 2;
  g_Backgrounds.backgrounds = slots;
  // Names sit in an array parallel to the backgrounds; slot 1 is empty in both.
  g_Backgrounds.names = names;

  const RValue info = Info(0);
  ASSERT_EQ(GetRValueKind(&info), VALUE_OBJECT);
  const std::pair<const char*, double> want[] = {
      {"width", 64},        {"height", 32},       {"texture", 9},      {"tile_width", 16},
      {"tile_height", 16},  {"tile_horizontal_separator", 1},          {"tile_vertical_separator", 2},
      {"tile_columns", 4},  {"tile_count", 5},    {"frame_count", 3},  {"frame_length_ms", 250}};
  for (const auto& w : want) EXPECT_EQ(Member(info, w.first), w.second) << w.first;
  const RValue* animated = QVObjectBase::FindMember(info.pObj, "frames");
  ASSERT_NE(animated, nullptr);
  ASSERT_EQ(GetRValueKind(animated), VALUE_OBJECT);
  // Tile 0 starts at 0, tile 2 and tile 3 stay on themselves; tiles 1 and 4 move.
  for (const char* skipped : {"0", "2", "3"}) EXPECT_FALSE(QVObjectBase::HasMember(animated->pObj, skipped)) << skipped;
  const RValue* four = QVObjectBase::FindMember(animated->pObj, "4");
  ASSERT_NE(four, nullptr);
  ASSERT_EQ(GetRValueKind(four), VALUE_ARRAY);
  // Tile 4 lists 3 and 7 and stops at the 0. It is kept although its first frame is another tile.
  // The length is asserted because the items are read next.
  ASSERT_EQ(four->pArray->length, 2);
  EXPECT_EQ(RValueToReal(&four->pArray->items[0]), 3.0);
  EXPECT_EQ(RValueToReal(&four->pArray->items[1]), 7.0);
  const RValue* one = QVObjectBase::FindMember(animated->pObj, "1");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->pArray->length, 2) << "1, 2 up to the first 0";

  // An empty slot, the index equal to the count and a negative index all leave the result alone.
  for (double missing : {1.0, 2.0, -1.0}) {
    const RValue r = Info(missing);
    EXPECT_EQ(RValueToReal(&r), 77.0) << "left untouched for " << missing;
  }
  RValue args[1];
  SetRValueReal(&args[0], 0);
  RValue text;
  SetRValueUndefined(&text);
  F_TilesetGetName(&text, nullptr, nullptr, 1, args);
  EXPECT_STREQ(text.pRefString->Text(), "ts_ground");
  // Freed before text is reused, since the next call writes its own string into the same value.
  FreeRValue(&text);
  SetRValueReal(&args[0], 1);
  F_TilesetGetName(&text, nullptr, nullptr, 1, args);
  // The empty slot gives the placeholder name without a report, unlike the info call, which leaves
  // its result unwritten.
  EXPECT_STREQ(text.pRefString->Text(), "<undefined>");
  FreeRValue(&text);
  EXPECT_EQ(Errors(), "");
}

}  // namespace
