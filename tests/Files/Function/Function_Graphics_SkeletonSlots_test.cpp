// The slot, bone, bound and name-list builtins on an instance showing the
// rig of a written package.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Game.h"
#include "SkeletonBuiltinWorld.h"
#include "skel/Attachment.h"
#include "skel/Skeleton.h"
#include "support/ConsoleCapture.h"

namespace {

using skelbuiltins::Show;
using test::Real;

// Runs the slot, bone, bound and list builtins on the rig and checks both their answers and the
// state they leave. The static helpers flatten lists and maps into text, so one comparison covers
// content, order and length, and a missing list or key shows up as a word or mark instead of a
// crash. Each test calls StartRig before it touches the rig.
class SkeletonSlotBuiltins : public skelbuiltins::SkeletonBuiltins {
 protected:
  SkeletonInstance* Rig() { return rig_->GetSkeletonAnimation(); }
  // The list's values as text, comma separated.
  static std::string ListText(int32_t index) {
    const CDsList* list = DsList_Get(index);
    if (list == nullptr) return "no list";
    std::string text;
    for (int32_t i = 0; i < list->m_Size; ++i) text += (i ? "," : "") + Show(list->m_Elements.items[i]);
    return text;
  }
  // Each map named by the list as name/bone/attachment, comma separated.
  static std::string SlotMapsText(int32_t index) {
    const CDsList* list = DsList_Get(index);
    if (list == nullptr) return "no list";
    std::string text;
    // The list holds map ids as numbers. A list with one slot gives, for example, hit/root/box; a
    // key the map lacks shows as a question mark, and an id with no map ends the text early.
    for (int32_t i = 0; i < list->m_Size; ++i) {
      const CDsMap* map = FindDsMap(static_cast<int32_t>(list->m_Elements.items[i].val));
      if (map == nullptr) return text + "no map";
      if (i) text += ",";
      for (const char* key : {"name", "bone", "attachment"}) {
        const DsMapPair* pair = map->FindString(key);
        // Of the three keys just name starts with n, so the slash goes before bone and attachment
        // and not before the first part.
        text += std::string(key[0] == 'n' ? "" : "/") + (pair != nullptr ? RValueStringText(&pair->value) : "?");
      }
    }
    return text;
  }
  static std::string MapValue(int32_t map, const char* key) {
    const DsMapPair* pair = FindDsMap(map)->FindString(key);
    return pair != nullptr ? Show(pair->value) : "absent";
  }
};

TEST_F(SkeletonSlotBuiltins, ASlotShowsAnAttachmentByNameNothingOrASpriteMadeIntoOneOnce) {
  StartRig();
  test::Str body("body"), nope("nope"), spr("spr_plain");
  test::ConsoleCapture console;
  const struct {
    const char* slot;
    RValue shown;
    const char* after;  // what "body" shows then
  } kSteps[] = {
      {"body", Real(-1), "\"\""},
      {"body", body.v, "\"body\""},
      {"body", nope.v, "\"body\""},
      {"nope", Real(-1), "\"body\""},
      {"body", Real(1), "\"spr_plain\""},
      {"body", Real(1), "\"spr_plain\""},
  };
  // Each step starts from what the last one left, so a refused name or slot shows as body keeping
  // its attachment. The set answers 1 whether or not it changed the slot.
  for (const auto& step : kSteps) {
    test::Str slot(step.slot);
    EXPECT_EQ(Say("skeleton_attachment_set", {slot.v, step.shown}), "1") << step.slot;
    EXPECT_EQ(Say("skeleton_attachment_get", {body.v, Real(0)}), step.after);
  }
  EXPECT_EQ(caller_->TakeErrors(), "");
  ASSERT_EQ(Rig()->customAttachmentCount, 1);
  // Made from frame 0 with the sprite's own origin.
  EXPECT_EQ(reinterpret_cast<const spRegionAttachment*>(Rig()->customAttachments[0])->x, 3.0f);
  EXPECT_EQ(Say("skeleton_attachment_exists", {spr.v}), "true");
  EXPECT_EQ(Say("skeleton_attachment_exists", {body.v}), "false");  // a skin's only

  // 0 is a sprite (the rig, no bitmap), 7 is none.
  EXPECT_EQ(Say("skeleton_attachment_set", {body.v, Real(0)}), "1");
  // The two refusals report in different places: sprite 0 on the console, 7 as an error. Both
  // still answer 1 and leave spr_plain in the slot.
  EXPECT_EQ(console.All(), "ERROR: Sprite 'spr_rig' is not valid for use as an attachment\n");
  EXPECT_EQ(Say("skeleton_attachment_set", {body.v, Real(7)}), "1");
  EXPECT_EQ(caller_->TakeErrors(), "skeleton_attachment_set argument 2 invalid reference to (sprite) - requested 7 max is 2");
  EXPECT_EQ(Say("skeleton_attachment_get", {body.v, Real(0)}), "\"spr_plain\"");

  // What the slots show now, against the data's setup.
  const int32_t now = DsList_Create(), setup = DsList_Create();
  EXPECT_EQ(Say("skeleton_slot_data_instance", {Real(now)}), "1");
  EXPECT_EQ(Say("skeleton_slot_data", {Real(0), Real(setup)}), "1");
  EXPECT_EQ(SlotMapsText(now), "hit/root/box,body/arm/spr_plain");
  EXPECT_EQ(SlotMapsText(setup), "hit/root/box,body/arm/body");
  EXPECT_EQ(Say("skeleton_attachment_set", {body.v, Real(-1)}), "1");
  EXPECT_EQ(Say("skeleton_slot_data_instance", {Real(now)}), "1");
  // The second call appended two new maps rather than changing the first pair, so the old ones
  // still say spr_plain; an empty slot is written as (none).
  EXPECT_EQ(SlotMapsText(now), "hit/root/box,body/arm/spr_plain,hit/root/box,body/arm/(none)");
}

TEST_F(SkeletonSlotBuiltins, CustomAttachmentsAreMadeReplacedAndDestroyed) {
  StartRig();
  test::Str hat("hat"), cap("cap"), body("body");
  test::ConsoleCapture console;
  auto create = [&](const char* name, const RValue& name_, double sprite, double frame) {
    return Say(name, {name_, Real(sprite), Real(frame), Real(2), Real(3), Real(1), Real(1), Real(0)});
  };
  EXPECT_EQ(create("skeleton_attachment_create", hat.v, 1, 0), "1");
  // A name already taken is reported, yet the call answers 1 and adds a second hat: two destroys
  // below are needed before the name is gone.
  EXPECT_EQ(create("skeleton_attachment_create", hat.v, 1, 0), "1");
  EXPECT_EQ(caller_->TakeErrors(), "Custom attachment with name 'hat' already exists");
  EXPECT_EQ(create("skeleton_attachment_create", cap.v, 0, 0), "-1");
  EXPECT_EQ(console.All(), "ERROR: Sprite 'spr_rig' is not valid for use as an attachment (must be a bitmap)\n");
  // A negative frame is refused without an error, unlike the missing sprite 9; the text taken
  // below holds the sprite's message alone.
  EXPECT_EQ(create("skeleton_attachment_create", cap.v, 1, -1), "-1");
  EXPECT_EQ(create("skeleton_attachment_create", cap.v, 9, 0), "-1");
  EXPECT_EQ(caller_->TakeErrors(),
            "skeleton_attachment_create argument 2 invalid reference to (sprite) - requested 9 max is 2");
  EXPECT_EQ(Say("skeleton_attachment_exists", {cap.v}), "false");
  EXPECT_EQ(create("skeleton_attachment_replace", cap.v, 1, 4), "1");  // a new name is added
  EXPECT_EQ(Say("skeleton_attachment_exists", {cap.v}), "true");

  // A shown attachment replaced in colour stays shown.
  EXPECT_EQ(Say("skeleton_attachment_set", {body.v, hat.v}), "1");
  // Told apart by colour: the replaced block may come back at the same address.
  const spAttachment* first = SkeletonInstance_FindSlot(Rig(), "body")->attachment;
  ASSERT_NE(first, nullptr);
  const spColor before = reinterpret_cast<const spRegionAttachment*>(first)->color;
  // The colour before must differ from the one about to be set, or the final comparison would pass
  // with no replacement made.
  ASSERT_NE(std::vector<float>({before.r, before.g, before.b, before.a}), std::vector<float>({0, 1, 0, 0.5f}));
  EXPECT_EQ(Say("skeleton_attachment_replace_colour",
                {hat.v, Real(1), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0x00FF00), Real(0.5)}),
            "1");
  const spAttachment* shown = SkeletonInstance_FindSlot(Rig(), "body")->attachment;
  ASSERT_NE(shown, nullptr);
  const spColor c = reinterpret_cast<const spRegionAttachment*>(shown)->color;
  // 0x00FF00 has its middle byte full, which gives green 1 with red and blue 0; the last argument
  // is the alpha.
  EXPECT_EQ(std::vector<float>({c.r, c.g, c.b, c.a}), std::vector<float>({0, 1, 0, 0.5f}));

  console.Clear();
  EXPECT_EQ(Say("skeleton_attachment_destroy", {hat.v}), "undefined");
  EXPECT_EQ(Say("skeleton_attachment_get", {body.v, Real(0)}), "\"\"");
  EXPECT_EQ(Say("skeleton_attachment_destroy", {hat.v}), "undefined");  // the duplicate made above
  EXPECT_EQ(Say("skeleton_attachment_destroy", {hat.v}), "undefined");
  EXPECT_EQ(console.All(), "skeleton_attachment_destroy: Attempted to destroy non-existant attachment 'hat'\n");
  EXPECT_EQ(Say("skeleton_attachment_exists", {hat.v}), "false");
  EXPECT_EQ(caller_->TakeErrors(), "");
}

TEST_F(SkeletonSlotBuiltins, SlotColoursReadBackClampedWithTheTopByteSet) {
  StartRig();
  // The colour reads back as 0xFF000000 plus the colour set, and the alpha set plays no part in
  // it: 4278190080 + 255 is 4278190335. Alpha 1.5 is held to 1. A slot that does not exist still
  // answers the set with 1 and reads as opaque white.
  const struct {
    const char* slot;
    double colour, alpha;
    double read;
    const char* alphaRead;
  } kCases[] = {
      {"body", 255, 0.5, 4278190335.0, "0.5"},
      {"body", 0xFFFFFF, 1, 4294967295.0, "1"},
      {"body", 0, 1.5, 4278190080.0, "1"},
      {"hit", 0x123456, 0.25, 4279383126.0, "0.25"},
      {"nope", 255, 0.5, 4294967295.0, "1"},
  };
  for (const auto& c : kCases) {
    for (const char* names : {"colour", "color"}) {
      test::Str slot(c.slot);
      const std::string set = std::string("skeleton_slot_") + names + "_set";
      const std::string get = std::string("skeleton_slot_") + names + "_get";
      EXPECT_EQ(Say(set.c_str(), {slot.v, Real(c.colour), Real(c.alpha)}), "1") << c.slot;
      RValue read = caller_->Call(get.c_str(), {slot.v}, rig_);
      EXPECT_EQ(read.val, c.read) << c.slot << " " << c.colour;
      EXPECT_EQ(Say("skeleton_slot_alpha_get", {slot.v}), c.alphaRead) << c.slot << " " << c.alpha;
    }
  }
}

TEST_F(SkeletonSlotBuiltins, BonesAreReadAndWrittenThroughMapsInRoomSpace) {
  StartRig();
  const int32_t map = CreateDsMap(0);
  test::Str root("root"), arm("arm"), Arm("Arm");
  EXPECT_EQ(Say("skeleton_bone_data_get", {arm.v, Real(map)}), "1");
  EXPECT_EQ(MapValue(map, "parent"), "\"root\"");
  EXPECT_EQ(Say("skeleton_bone_data_get", {root.v, Real(map)}), "1");
  EXPECT_EQ(MapValue(map, "parent"), "\"\"");
  EXPECT_EQ(Say("skeleton_bone_data_get", {Arm.v, Real(map)}), "0");  // names are case-sensitive
  // A failed lookup leaves the map as it was: the empty parent is still the root's from the call
  // before.
  EXPECT_EQ(MapValue(map, "parent"), "\"\"");
  EXPECT_EQ(Say("skeleton_bone_data_get", {arm.v, Real(map + 1)}), "0");

  // The root posed at world (10, 0) under a quarter turn of the instance.
  spBone* bone = Rig()->skeleton->root;
  // The identity matrix and a world position set by hand replace a computed pose, so the expected
  // numbers rest on the instance's place and angle alone.
  bone->a = bone->d = 1.0f;
  bone->b = bone->c = 0.0f;
  bone->worldX = 10.0f;
  bone->worldY = 0.0f;
  rig_->i_x = 100.0f;
  rig_->i_y = 50.0f;
  rig_->i_imageangle = 90.0f;
  EXPECT_EQ(Say("skeleton_bone_state_get", {root.v, Real(map)}), "1");
  // A quarter turn swings the offset (10, 0) to straight up the room, where y falls: 100 + 0 and
  // 50 - 10 give (100, 40).
  EXPECT_NEAR(FindDsMap(map)->FindString("worldX")->value.val, 100.0, 1e-4);
  EXPECT_NEAR(FindDsMap(map)->FindString("worldY")->value.val, 40.0, 1e-4);
  // The parent entry left by the data call is gone, so the state call does not merely add to the
  // map it is given.
  EXPECT_EQ(MapValue(map, "parent"), "absent");
  EXPECT_EQ(Say("skeleton_bone_state_get", {arm.v, Real(map)}), "1");
  EXPECT_EQ(MapValue(map, "parent"), "\"root\"");

  // Upright, the root at local (10, 0) asked to stand 20 right of and 10 below
  // the instance goes to local (20, -10): y points up in the skeleton's data.
  rig_->i_imageangle = 0.0f;
  bone->x = 10.0f;
  const int32_t moved = CreateDsMap(2, "worldX", 120.0, nullptr, "worldY", 60.0, nullptr);
  EXPECT_EQ(Say("skeleton_bone_state_set", {root.v, Real(moved)}), "1");
  EXPECT_FLOAT_EQ(bone->x, 20.0f);
  EXPECT_FLOAT_EQ(bone->y, -10.0f);
  EXPECT_EQ(Say("skeleton_bone_state_set", {root.v, Real(moved + 1)}), "0");
  EXPECT_EQ(caller_->TakeErrors(), "");
}

TEST_F(SkeletonSlotBuiltins, BoundsAreTheTurnedBoxesMovedToTheInstance) {
  StartRig();
  rig_->i_x = 100.0f;
  rig_->i_y = 50.0f;
  EXPECT_EQ(Say("skeleton_get_num_bounds", {}), "1");
  // The array holds the point count, the name, then x and y for each corner. Relative to the
  // instance at (100, 50) the box runs from 1 to 2 across and from 0 to 1 up, and up lowers y,
  // hence 49.
  EXPECT_EQ(Say("skeleton_get_bounds", {Real(0)}), "[4,\"box\",101,50,102,50,102,49,101,49]");
  for (double index : {1.0, -1.0}) EXPECT_EQ(Say("skeleton_get_bounds", {Real(index)}), "[0,\"\"]") << index;
  EXPECT_EQ(Say("skeleton_get_minmax", {}), "[101,49,102,50]");
  EXPECT_EQ(Say("skeleton_collision_draw_set", {Real(1)}), "1");
  EXPECT_EQ(Rig()->drawCollision, 1);
  EXPECT_EQ(Say("skeleton_collision_draw_set", {Real(0)}), "1");
  EXPECT_EQ(Rig()->drawCollision, 0);
}

TEST_F(SkeletonSlotBuiltins, SlotsUnderAPointGoIntoTheListWithoutTheInstancesTurn) {
  StartRig();
  rig_->i_x = 100.0f;
  rig_->i_y = 50.0f;
  const int32_t list = DsList_Create();
  // (101.5, 49.5) is inside the box spanning 101 to 102 and 49 to 50, so hit is found along with
  // body; (101.5, 50.5) is half a unit below it and finds body alone.
  const struct {
    double x, y, angle;
    const char* slots;
  } kCases[] = {
      {101.5, 49.5, 0, "\"body\",\"hit\""},
      {101.5, 49.5, 90, "\"body\",\"hit\""},  // the turned box lies elsewhere
      {100.5, 50.5, 0, "\"body\""},
      {101.5, 50.5, 0, "\"body\""},
      {130, 50, 0, ""},
  };
  for (const auto& c : kCases) {
    rig_->i_imageangle = static_cast<float>(c.angle);
    EXPECT_EQ(Say("skeleton_find_slot", {Real(c.x), Real(c.y), Real(list)}), "undefined");
    // One list serves every case and the last comes out empty, so a call clears the list before
    // adding its finds.
    EXPECT_EQ(ListText(list), c.slots) << c.x << "," << c.y << " at " << c.angle;
  }
  DsList_Destroy(list);
  EXPECT_EQ(Say("skeleton_find_slot", {Real(101.5), Real(49.5), Real(list)}), "undefined");
  EXPECT_EQ(caller_->TakeErrors(), "Data structure with index does not exist.");
}

// A pose runs the owner's Animation Update and Animation Event events; a
// handler there destroys the list a builtin was given and makes its own,
// which takes the index: the builtin's finds go nowhere. Without the
// handler the same call fills it.
TEST_F(SkeletonSlotBuiltins, FindsAreNotPutIntoAListMadeAtTheIndexDuringThePose) {
  StartRig();
  Function_Game_Register();
  rig_->i_x = 100.0f;
  rig_->i_y = 50.0f;
  // Static, so that the handler below, a lambda that captures nothing, can reach them.
  static int32_t s_list;
  static int32_t s_made;
  const struct {
    const char* name;
    const char* filled;  // null: any hit
  } kCases[] = {{"skeleton_find_slot", "\"body\",\"hit\""}, {"collision_point_list", nullptr}};
  const auto call = [this](const std::string& name, int32_t list) {
    if (name == "skeleton_find_slot") return Say("skeleton_find_slot", {Real(101.5), Real(49.5), Real(list)});
    // The box is made again from a pose past the walk's key: its Animation Event runs.
    rig_->i_imageindex += 20.0f;
    rig_->i_flags |= INSTANCE_BBOX_DIRTY;
    return Say("collision_point_list", {Real(101.5), Real(49.5), Real(-3), Real(0), Real(0), Real(list), Real(0)});
  };
  const auto hooked = SkeletonOwner.runOtherEvent;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    s_list = DsList_Create();
    s_made = -1;
    SkeletonOwner.runOtherEvent = [](CInstance*, int32_t) {
      // The handler may run more than once in a pose; after the first swap it must do nothing, or
      // it would destroy the index again and make a further list.
      if (s_made >= 0) return;
      DsList_Destroy(s_list);
      s_made = DsList_Create();
    };
    call(c.name, s_list);
    // Put back before the assertion, which returns from the test on failure and would otherwise
    // skip this.
    SkeletonOwner.runOtherEvent = hooked;
    // Without a list at the same index the empty text below would prove nothing.
    ASSERT_EQ(s_made, s_list) << "the handler ran and its list took the index";
    EXPECT_EQ(ListText(s_made), "");
    // The same call with the usual hook fills the same list, so the empty result came from the
    // swap and not from a miss.
    call(c.name, s_made);
    const std::string filled = ListText(s_made);
    if (c.filled != nullptr) EXPECT_EQ(filled, c.filled);
    else EXPECT_NE(filled, "");
    DsList_Destroy(s_made);
  }
  EXPECT_EQ(caller_->TakeErrors(), "");
}

TEST_F(SkeletonSlotBuiltins, NameListsAppendTheDataNamesAndCheckTheSpriteAndTheList) {
  StartRig();
  const int32_t list = DsList_Create();
  const struct {
    const char* name;
    const char* names;
  } kLists[] = {
      {"skeleton_animation_list", "\"walk\",\"wave\",\"long\",\"turn\",\"still\""},
      {"skeleton_skin_list", "\"default\",\"blue\""},
      {"skeleton_bone_list", "\"root\",\"arm\""},
      {"skeleton_slot_list", "\"hit\",\"body\""},
  };
  for (const auto& l : kLists) {
    // Cleared between builtins, since these append: the second call below doubles the text, where
    // skeleton_find_slot would start afresh.
    DsList_Get(list)->Clear();
    EXPECT_EQ(Say(l.name, {Real(0), Real(list)}, plain_), "-1") << l.name;
    EXPECT_EQ(ListText(list), l.names);
    EXPECT_EQ(Say(l.name, {Real(0), Real(list)}, plain_), "-1");
    EXPECT_EQ(ListText(list), std::string(l.names) + "," + l.names);
  }
  EXPECT_EQ(caller_->TakeErrors(), "");

  // A sprite past the table, a deleted one, and a destroyed list.
  const int32_t gone = DsList_Create();
  DsList_Destroy(gone);
  // Nulling the table entry makes the id invalid while the sprite itself lives on, so it can be
  // put back before the checks.
  CSprite* bitmap = g_SpriteTable.sprites[1];
  g_SpriteTable.sprites[1] = nullptr;
  EXPECT_EQ(Say("skeleton_animation_list", {Real(7), Real(list)}), "-1");
  EXPECT_EQ(Say("skeleton_slot_data", {Real(1), Real(list)}), "-1");
  EXPECT_EQ(Say("skeleton_skin_list", {Real(0), Real(gone)}), "-1");
  g_SpriteTable.sprites[1] = bitmap;
  // Messages are joined by a bar. A bad sprite gives two, the reference error and then the
  // complaint that it is no skeleton, where skeleton_slot_data goes by the name skeleton_slot_map;
  // a destroyed list gives one.
  EXPECT_EQ(caller_->TakeErrors(),
            "skeleton_animation_list argument 1 invalid reference to (sprite) - requested 7 max is 2|"
            "skeleton_animation_list: Sprite is not a Skeleton|"
            "skeleton_slot_data argument 1 invalid reference to (sprite) - requested 1 max is 2|"
            "skeleton_slot_map: Sprite is not a Skeleton|"
            "Data structure with index does not exist.");
  // Still 4, the two slot names added twice by the last round of the loop, so the failed calls
  // added nothing.
  EXPECT_EQ(DsList_Get(list)->m_Size, 4);

  // A skeleton sprite whose data is missing: the slot data is done, the names are not.
  SkeletonSpriteData* record = g_SpriteTable.sprites[0]->m_skeleton;
  spSkeletonData* held = record->skeletonData;
  // With the record kept but its data null, the two builtins differ in their answer, 1 against -1,
  // yet neither adds to the list or raises an error.
  record->skeletonData = nullptr;
  EXPECT_EQ(Say("skeleton_slot_data", {Real(0), Real(list)}), "1");
  EXPECT_EQ(Say("skeleton_bone_list", {Real(0), Real(list)}), "-1");
  record->skeletonData = held;
  EXPECT_EQ(DsList_Get(list)->m_Size, 4);
  EXPECT_EQ(caller_->TakeErrors(), "");
}

}  // namespace
