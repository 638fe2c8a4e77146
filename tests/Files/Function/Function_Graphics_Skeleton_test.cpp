// Every skeleton builtin without a skeleton and from a struct; the animation
// and skin builtins on an instance showing a skeleton sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonSkin.h"
#include "SkeletonBuiltinWorld.h"
#include "skel/Attachment.h"

namespace {

using skelbuiltins::Show;
using skelbuiltins::SkeletonBuiltins;
using test::Bool;
using test::Real;

// Arguments as text: "#n" a number, "$sprite" the bitmap sprite, "$list" a
// ds_list, "$names" an array of skin names, anything else a string.
struct NoSkeletonCase {
  // Looked up through the caller in each row and also pasted in front of the expected context
  // error, so it has to be the exact builtin name.
  const char* name;
  // Held as text because the sprite, list and array values exist only once the test runs; the loop
  // in the test turns each token into an RValue just before the call.
  std::vector<const char*> args;
  // Compared with the text Show makes of the returned value, so a string answer carries its
  // quotes: "\"\"" is an empty string, while "undefined" without quotes is the undefined value.
  const char* result;
  const char* errors;  // on the bitmap instance; a struct gets the context error before them when `context`
  // True for the builtins that work on the calling instance. The draw and list rows have false,
  // because they are handed their target as an argument and must answer the same for an instance
  // and for a struct.
  bool context;
};

// Slot 0 is only a placeholder that DrawArgs overwrites; the other ten arguments are shared by the
// three draw builtins that read eleven.
constexpr const char* kDraw11[] = {"$sprite", "walk", "default", "#0", "#0", "#0", "#1", "#1", "#0", "#16777215", "#1"};
// Copies the shared arguments and swaps in the first one, so draw_skeleton gets the bitmap sprite
// while draw_skeleton_instance gets "#-5", the number -5, in the same slot.
std::vector<const char*> DrawArgs(const char* first) {
  std::vector<const char*> args(std::begin(kDraw11), std::end(kDraw11));
  args[0] = first;
  return args;
}
// Builds eight arguments, or ten with the two extra values the _colour and _color spellings read
// at the end. Create and replace share this list, so a change here reaches six rows.
std::vector<const char*> CreateArgs(bool colour) {
  std::vector<const char*> args = {"hat", "$sprite", "#0", "#0", "#0", "#1", "#1", "#0"};
  if (colour) args.insert(args.end(), {"#255", "#1"});
  return args;
}

// All 56 names with arguments each reads, and their answers without a skeleton.
const std::vector<NoSkeletonCase>& NoSkeletonCases() {
  // Built on the first call and kept, so the size check and the loop in the test read the same
  // vector through the returned reference. Each row is one builtin name, spelling variants
  // included.
  static const std::vector<NoSkeletonCase> cases = {
      {"skeleton_animation_set", {"walk"}, "0", "", true},
      {"skeleton_animation_set_ext", {"walk", "#1"}, "-1", "", true},
      {"skeleton_animation_get", {}, "\"\"", "", true},
      {"skeleton_animation_get_ext", {"#0"}, "\"\"", "", true},
      {"skeleton_animation_get_duration", {"walk"}, "0", "", true},
      {"skeleton_animation_get_frames", {"walk"}, "0", "", true},
      {"skeleton_animation_clear", {"#0", "#1", "#0.5"}, "0", "", true},
      {"skeleton_animation_mix", {"walk", "wave", "#0.5"}, "-1", "", true},
      {"skeleton_animation_get_frame", {"#0"}, "-1", "", true},
      {"skeleton_animation_set_frame", {"#0", "#3"}, "0", "", true},
      {"skeleton_animation_get_position", {"#0"}, "-1", "", true},
      {"skeleton_animation_set_position", {"#0", "#0.5"}, "0", "", true},
      {"skeleton_animation_is_looping", {"#0"}, "false", "", true},
      {"skeleton_animation_is_finished", {"#0"}, "false", "", true},
      {"skeleton_animation_get_event_frames", {"walk", "step"}, "[-1]", "", true},
      {"skeleton_get_minmax", {}, "[0,0,0,0]", "", true},
      {"skeleton_get_num_bounds", {}, "0", "", true},
      {"skeleton_get_bounds", {"#0"}, "[0,\"\"]", "", true},
      {"skeleton_find_slot", {"#0", "#0", "$list"}, "undefined", "", true},
      {"skeleton_collision_draw_set", {"#1"}, "-1", "", true},
      {"skeleton_skin_set", {"blue", "#0"}, "-1", "", true},
      {"skeleton_skin_get", {"#0", "#0"}, "\"\"", "", true},
      {"skeleton_skin_create", {"mix", "$names"}, "undefined", "", true},
      {"skeleton_attachment_set", {"body", "body"}, "-1", "", true},
      {"skeleton_attachment_get", {"body", "#0"}, "\"\"", "", true},
      {"skeleton_attachment_create", CreateArgs(false), "-1", "", true},
      {"skeleton_attachment_create_colour", CreateArgs(true), "-1", "", true},
      {"skeleton_attachment_create_color", CreateArgs(true), "-1", "", true},
      {"skeleton_attachment_replace", CreateArgs(false), "-1", "", true},
      {"skeleton_attachment_replace_colour", CreateArgs(true), "-1", "", true},
      {"skeleton_attachment_replace_color", CreateArgs(true), "-1", "", true},
      {"skeleton_attachment_destroy", {"hat"}, "undefined", "", true},
      {"skeleton_attachment_exists", {"hat"}, "undefined", "", true},
      {"skeleton_slot_colour_set", {"body", "#255", "#0.5"}, "-1", "", true},
      {"skeleton_slot_color_set", {"body", "#255", "#0.5"}, "-1", "", true},
      {"skeleton_slot_colour_get", {"body"}, "-1", "", true},
      {"skeleton_slot_color_get", {"body"}, "-1", "", true},
      {"skeleton_slot_alpha_get", {"body"}, "-1", "", true},
      {"skeleton_bone_data_get", {"root", "#0"}, "-1", "", true},
      {"skeleton_bone_data_set", {"root", "#0"}, "-1", "", true},
      {"skeleton_bone_state_get", {"root", "#0"}, "-1", "", true},
      {"skeleton_bone_state_set", {"root", "#0"}, "-1", "", true},
      {"skeleton_slot_data_instance", {"$list"}, "-1", "", true},
      {"draw_skeleton", DrawArgs("$sprite"), "-1", "", false},
      {"draw_skeleton_time", DrawArgs("$sprite"), "-1", "", false},
      {"draw_skeleton_instance", DrawArgs("#-5"), "-1", "", false},
      {"draw_skeleton_collision", {"$sprite", "walk", "#0", "#0", "#0", "#1", "#1", "#0", "#255"}, "-1", "", false},
      {"draw_enable_skeleton_blendmodes", {"#0"}, "undefined", "", false},
      {"draw_get_enable_skeleton_blendmodes", {}, "false", "", false},
      {"draw_enable_skeleton_blend_override", {"#1"}, "undefined", "", false},
      {"draw_get_enable_skeleton_blend_override", {}, "true", "", false},
      {"skeleton_animation_list", {"$sprite", "$list"}, "-1", "skeleton_animation_list: Sprite is not a Skeleton", false},
      {"skeleton_skin_list", {"$sprite", "$list"}, "-1", "skeleton_skin_list: Sprite is not a Skeleton", false},
      {"skeleton_bone_list", {"$sprite", "$list"}, "-1", "skeleton_bone_list: Sprite is not a Skeleton", false},
      {"skeleton_slot_list", {"$sprite", "$list"}, "-1", "skeleton_slot_list: Sprite is not a Skeleton", false},
      {"skeleton_slot_data", {"$sprite", "$list"}, "-1", "skeleton_slot_map: Sprite is not a Skeleton", false},
  };
  return cases;
}

// Runs the whole table twice per row, first on the bitmap instance and then on a struct passed as
// self. The return value has to match in both runs; only the error text may differ.
TEST_F(SkeletonBuiltins, WithoutASkeletonEachNameGivesItsOwnAnswerAndAStructIsToldItIsNoInstance) {
  StartRig();
  test::Struct plainStruct;
  test::Str def("default");
  test::Array names({def.v});
  const int32_t list = DsList_Create();
  // Stops before any call if a row was dropped or added without the count being changed, so a
  // missing builtin cannot pass unnoticed.
  ASSERT_EQ(NoSkeletonCases().size(), 56u);
  // Kept from before the loop because several rows set animations, frames and positions; the
  // comparison at the end shows that none of them moved the index of an instance without a
  // skeleton.
  const float imageIndex = bitmap_->i_imageindex;
  for (const NoSkeletonCase& c : NoSkeletonCases()) {
    // The bitmap instance does have a self but no skeleton, the struct is no instance at all;
    // together they separate the quiet fallback answer from the context error.
    for (CInstance* self : {bitmap_, test::AsInstance(plainStruct.v)}) {
      std::vector<test::Str> texts;
      // At most one string is made per argument, so this reserve keeps emplace_back from
      // reallocating and moving the Str objects whose values were already copied into args.
      texts.reserve(c.args.size());
      std::vector<RValue> args;
      // The three "$" words are matched whole before the '#' test, and what is left becomes a
      // string. "#-5" loses its first character and parses to -5, "#0.5" to 0.5.
      for (const char* a : c.args) {
        const std::string arg = a;
        if (arg == "$sprite") args.push_back(Real(1));
        else if (arg == "$list") args.push_back(Real(list));
        else if (arg == "$names") args.push_back(names.v);
        else if (arg[0] == '#') args.push_back(Real(std::stod(arg.substr(1))));
        else args.push_back(texts.emplace_back(a).v);
      }
      RValue result = caller_->CallWith(c.name, args, self);
      EXPECT_EQ(Show(result), c.result) << c.name;
      // Some answers are arrays, such as [-1] or [0,0,0,0], so the result is released, but only
      // after Show has turned it into text.
      FreeRValue(&result);
      std::string expected = c.errors;
      // Replaces the row's errors instead of adding to them, which is enough because the rows
      // marked context all have an empty error text.
      if (c.context && self != bitmap_) expected = std::string(c.name) + "() must be called in an instance context";
      EXPECT_EQ(caller_->TakeErrors(), expected) << c.name;
    }
  }
  // A null cache after all the calls means that asking a bitmap instance about skeletons did not
  // build one for it as a side effect.
  EXPECT_EQ(bitmap_->i_skeletonCache, nullptr);
  EXPECT_EQ(bitmap_->i_imageindex, imageIndex);
  // The list builtins were given this list together with a sprite they reject, so they must fail
  // before adding an entry.
  EXPECT_EQ(DsList_Get(list)->m_Size, 0);
}

// Follows image_index through three cases: a plain change, which rewinds it, a change with a mix
// defined between the two animations, which keeps it, and a change on another track, which leaves
// it alone.
TEST_F(SkeletonBuiltins, SettingAnAnimationRewindsImageIndexUnlessItMixesIn) {
  StartRig();
  test::Str wave("wave"), walk("walk"), nope("nope"), longer("long");
  EXPECT_EQ(Say("skeleton_animation_get", {}), "\"walk\"");
  // Both values start away from zero so that the checks after the call can tell a reset from a
  // value that was never touched.
  rig_->i_imageindex = 7.0f;
  rig_->i_pendingFrameAdvance = 30.0f;
  EXPECT_EQ(Say("skeleton_animation_set", {wave.v}), "1");
  EXPECT_EQ(Say("skeleton_animation_get", {}), "\"wave\"");
  EXPECT_EQ(rig_->i_imageindex, 0.0f);
  EXPECT_EQ(rig_->i_pendingFrameAdvance, 0.0f);
  // An unknown name keeps the animation but still starts it over.
  Track(0)->trackTime = 0.5f;
  rig_->i_imageindex = 4.0f;
  EXPECT_EQ(Say("skeleton_animation_set", {nope.v}), "1");
  EXPECT_EQ(Say("skeleton_animation_get", {}), "\"wave\"");
  EXPECT_EQ(rig_->i_imageindex, 0.0f);
  EXPECT_EQ(Track(0)->trackTime, 0.0f);
  // A mix from wave to walk cross-fades: image_index and the time stay.
  EXPECT_EQ(Say("skeleton_animation_mix", {wave.v, walk.v, Real(0.25)}), "1");
  // An unknown name in a mix still answers 1, and the wave to walk mix defined just before stays
  // in force for the set that follows.
  EXPECT_EQ(Say("skeleton_animation_mix", {wave.v, nope.v, Real(0.25)}), "1");
  rig_->i_imageindex = 4.0f;
  // The second argument turns looping off, which the is_looping check below reads back as false.
  EXPECT_EQ(Say("skeleton_animation_set", {walk.v, Real(0)}), "1");
  EXPECT_EQ(rig_->i_imageindex, 4.0f);
  EXPECT_EQ(Say("skeleton_animation_get", {}), "\"walk\"");
  EXPECT_EQ(Say("skeleton_animation_is_looping", {Real(0)}), "false");
  // Other tracks never touch image_index.
  EXPECT_EQ(Say("skeleton_animation_set_ext", {longer.v, Real(1), Real(0)}), "1");
  EXPECT_EQ(rig_->i_imageindex, 4.0f);
  EXPECT_EQ(caller_->TakeErrors(), "");
  const struct {
    double track;
    const char* name;
    const char* looping;
  } kTracks[] = {{0, "\"walk\"", "false"}, {1, "\"long\"", "false"}, {-1, "\"\"", "false"}, {2, "\"\"", "false"}};
  // Tracks -1 and 2 hold nothing, one being out of range and one not yet used; both read as an
  // empty name that does not loop instead of raising an error.
  for (const auto& t : kTracks) {
    EXPECT_EQ(Say("skeleton_animation_get_ext", {Real(t.track)}), t.name) << t.track;
    EXPECT_EQ(Say("skeleton_animation_is_looping", {Real(t.track)}), t.looping) << t.track;
  }
  // With the loop argument left out the animation loops, unlike the call on track 1 that passed 0.
  EXPECT_EQ(Say("skeleton_animation_set_ext", {wave.v, Real(2)}), "1");
  EXPECT_EQ(Say("skeleton_animation_is_looping", {Real(2)}), "true");
}

TEST_F(SkeletonBuiltins, LengthsInSecondsAndInFramesOfTheWholeGameSpeed) {
  StartRig();
  const struct {
    double speed;
    const char* name;
    const char* seconds;
    const char* frames;
  } kCases[] = {{30, "walk", "1", "30"}, {30, "long", "1.5", "45"}, {59.9, "walk", "1", "59"}, {30, "still", "0", "0"}};
  // Frames are the length times the game speed cut to a whole number: 1.5 s at 30 gives 45, and 1
  // s at 59.9 gives 59, not 60. The length in seconds does not depend on the speed.
  for (const auto& c : kCases) {
    Speed(c.speed);
    test::Str name(c.name);
    EXPECT_EQ(Say("skeleton_animation_get_duration", {name.v}), c.seconds) << c.name;
    EXPECT_EQ(Say("skeleton_animation_get_frames", {name.v}), c.frames) << c.name << " at " << c.speed;
  }
  // Created after the table so that its text holds nothing but the warning for the unknown name,
  // which goes to the error console while the call itself answers 0.
  test::ErrorConsoleCapture console;
  test::Str nope("nope");
  EXPECT_EQ(Say("skeleton_animation_get_frames", {nope.v}), "0");
  EXPECT_EQ(console.Text(), "WARNING: Could not find animation \"nope\"\n");
}

TEST_F(SkeletonBuiltins, FramesAndPositionsOfATrack) {
  StartRig();
  EXPECT_EQ(Say("skeleton_animation_set_frame", {Real(0), Real(12)}), "0");
  EXPECT_EQ(Say("skeleton_animation_get_frame", {Real(0)}), "12");
  // Walk is 30 frames long and loops, so frame 35 wraps to 35 - 30 = 5; the position checked
  // further down, 5 / 29 = 0.172414, comes from this frame.
  EXPECT_EQ(Say("skeleton_animation_set_frame", {Real(0), Real(35)}), "0");
  EXPECT_EQ(Say("skeleton_animation_get_frame", {Real(0)}), "5");
  // 1 s over a single-precision 1/30 s is just under 30: 29 whole frames.
  EXPECT_EQ(Say("skeleton_animation_get_position", {Real(0)}), "0.172414");
  // A track that holds nothing reads frame 0 and no position.
  EXPECT_EQ(Say("skeleton_animation_set_frame", {Real(3), Real(12)}), "0");
  EXPECT_EQ(Say("skeleton_animation_get_frame", {Real(3)}), "0");
  EXPECT_EQ(Say("skeleton_animation_get_position", {Real(3)}), "-1");
  EXPECT_EQ(Say("skeleton_animation_get_position", {Real(-1)}), "-1");
  // Only the fraction of a position counts; of 29 frames.
  const struct {
    double position;
    const char* frame;
  } kPositions[] = {{1.0, "0"}, {1.25, "7"}, {-0.25, "21"}, {0.5, "14"}, {0.999, "28"}, {-3.0, "0"}};
  // The fraction is taken upwards from the next lower whole number, then multiplied by 29 and cut:
  // 1.25 gives 0.25 * 29 = 7.25, so 7, and -0.25 gives 0.75 * 29 = 21.75, so 21.
  for (const auto& p : kPositions) {
    EXPECT_EQ(Say("skeleton_animation_set_position", {Real(0), Real(p.position)}), "0");
    EXPECT_EQ(Say("skeleton_animation_get_frame", {Real(0)}), p.frame) << p.position;
  }
  // A position with no fraction to keep leaves the frame.
  Say("skeleton_animation_set_frame", {Real(0), Real(9)});
  // NaN and the infinities would turn into a meaningless track time, so the call still answers 0
  // but frame 9, set just before, has to survive all three.
  for (double p : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(Say("skeleton_animation_set_position", {Real(0), Real(p)}), "0");
    EXPECT_EQ(Say("skeleton_animation_get_frame", {Real(0)}), "9") << p;
  }
  // Shorter than one frame: no position.
  test::Str still("still");
  Say("skeleton_animation_set", {still.v});
  EXPECT_EQ(Say("skeleton_animation_get_position", {Real(0)}), "-1");
  EXPECT_EQ(caller_->TakeErrors(), "");
}

// Nothing steps the animation here: writing image_index alone moves the answer, so is_finished
// must work out the time from it when asked.
TEST_F(SkeletonBuiltins, AnAnimationThatDoesNotLoopFinishesAsImageIndexPassesItsEnd) {
  StartRig();
  test::Str turn("turn");
  EXPECT_EQ(Say("skeleton_animation_set_ext", {turn.v, Real(1), Real(0)}), "1");
  EXPECT_EQ(Say("skeleton_animation_is_finished", {Real(1)}), "false");
  // 10 frames at 30 per second are 0.33 s, still inside the 0.5 s turn.
  rig_->i_imageindex = 10.0f;
  EXPECT_EQ(Say("skeleton_animation_is_finished", {Real(1)}), "false");
  rig_->i_imageindex = 20.0f;  // 0.67 s of a 0.5 s turn
  EXPECT_EQ(Say("skeleton_animation_is_finished", {Real(1)}), "true");
  EXPECT_EQ(Say("skeleton_animation_is_finished", {Real(0)}), "false");  // walk loops
  EXPECT_EQ(Say("skeleton_animation_get_frame", {Real(0)}), "20");
}

TEST_F(SkeletonBuiltins, ClearingATrackStopsItOrFadesItOut) {
  StartRig();
  test::Str longer("long");
  Say("skeleton_animation_set_ext", {longer.v, Real(1)});
  // Given the track alone, clear drops the entry at once, so the track reads as null and its name
  // as empty.
  EXPECT_EQ(Say("skeleton_animation_clear", {Real(1)}), "0");
  EXPECT_EQ(Track(1), nullptr);
  EXPECT_EQ(Say("skeleton_animation_get_ext", {Real(1)}), "\"\"");
  EXPECT_EQ(Say("skeleton_animation_clear", {Real(0), Bool(true), Real(0.5)}), "0");
  // Fading out keeps an entry on the track that plays the empty animation for the mix time. It
  // must exist before its fields are read, hence the assert.
  ASSERT_NE(Track(0), nullptr);
  EXPECT_EQ(Track(0)->animation, spAnimation_empty());
  EXPECT_FLOAT_EQ(Track(0)->mixDuration, 0.5f);
  EXPECT_FLOAT_EQ(Track(0)->trackEnd, 0.5f);
  // A track that was never used and a negative one are accepted with the same answer, 0.
  EXPECT_EQ(Say("skeleton_animation_clear", {Real(9)}), "0");
  EXPECT_EQ(Say("skeleton_animation_clear", {Real(-1)}), "0");
}

TEST_F(SkeletonBuiltins, EventFramesOrMinusOneWithTheReason) {
  StartRig();
  const struct {
    const char* animation;
    const char* event;
    const char* frames;
    const char* warning;
  } kCases[] = {
      {"walk", "step", "[15]", ""},
      {"long", "step", "[15,45]", ""},
      {"long", "mark", "[30]", ""},
      {"long", "jump", "[-1]", "WARNING: Could not find event with name \"jump\" in animation \"long\"\n"},
      {"turn", "step", "[-1]", "WARNING: Could not find any events in animation \"turn\"\n"},
      {"still", "step", "[-1]", "WARNING: Animation \"still\" has no timelines\n"},
      {"nope", "step", "[-1]", "WARNING: Could not find animation \"nope\"\n"},
  };
  // The frames follow from event time and speed, so step in long at frames 15 and 45 includes one
  // on the very last frame of its 1.5 s. The four failures all answer [-1], an array and not a
  // number, so only the warning tells them apart; a fresh capture per row keeps the warnings
  // separate.
  for (const auto& c : kCases) {
    test::ErrorConsoleCapture console;
    test::Str animation(c.animation), event(c.event);
    EXPECT_EQ(Say("skeleton_animation_get_event_frames", {animation.v, event.v}), c.frames) << c.animation;
    EXPECT_EQ(console.Text(), c.warning) << c.animation;
  }
}

TEST_F(SkeletonBuiltins, SkinsByNameAndMadeFromOthers) {
  StartRig();
  SkeletonInstance* skeleton = rig_->GetSkeletonAnimation();
  EXPECT_EQ(Say("skeleton_skin_get", {Real(0), Real(0)}), "\"default\"");
  test::Str blue("blue"), nope("nope"), mix("mix"), def("default"), zzz("zzz");
  EXPECT_EQ(Say("skeleton_skin_set", {blue.v, Real(0)}), "1");
  EXPECT_EQ(Say("skeleton_skin_get", {Real(0), Real(0)}), "\"blue\"");
  // An unknown skin name answers 1 like a known one, yet the skin in use stays blue.
  EXPECT_EQ(Say("skeleton_skin_set", {nope.v, Real(0)}), "1");
  EXPECT_EQ(Say("skeleton_skin_get", {Real(0), Real(0)}), "\"blue\"");

  test::ErrorConsoleCapture console;
  // The two bad entries sit between the two good ones to show that they are skipped and do not end
  // the walk. The number is reported as an argument error with its zero-based index, the unknown
  // name only on the console.
  test::Array names({def.v, Real(3), zzz.v, blue.v});
  // Called directly and not through Say, because the skin object itself is needed below and not
  // just its text.
  RValue made = caller_->Call("skeleton_skin_create", {mix.v, names.v}, rig_);
  EXPECT_EQ(caller_->TakeErrors(),
            "skeleton_skin_create argument 2 [array element 1] incorrect type (number) expecting a String");
  EXPECT_EQ(console.Text(), "Skin zzz not found in skeleton\n");
  // Both kind checks must hold before the cast to SkeletonSkin below, which is not checked at run
  // time.
  ASSERT_EQ(GetRValueKind(&made), VALUE_OBJECT);
  ASSERT_EQ(made.pObj->m_kind, OBJECT_KIND_SKELETON_SKIN);
  auto* object = static_cast<SkeletonSkin*>(made.pObj);
  // The skin holds copies of its own; the later skin's 8 x 8 body replaces the default's.
  const spAttachment* blueBody = spSkin_getAttachment(spSkeletonData_findSkin(skeleton->skeletonData, "blue"), 1, "body");
  const auto* body = reinterpret_cast<const spRegionAttachment*>(spSkin_getAttachment(object->skin, 1, "body"));
  ASSERT_NE(body, nullptr);
  // A different address but the same region: the attachment is copied while the texture region it
  // points at is shared with the source skin.
  EXPECT_NE(&body->super, blueBody);
  EXPECT_EQ(body->width, 8.0f);
  EXPECT_EQ(body->region, reinterpret_cast<const spRegionAttachment*>(blueBody)->region);
  EXPECT_NE(spSkin_getAttachment(object->skin, 0, "box"), nullptr);
  // Box in slot 0 and body in slot 1. Keeping the body of both source skins would have given three
  // entries.
  EXPECT_EQ(object->skin->entryCount, 2);
  EXPECT_EQ(object->useCount, 0);

  // A skin object answers -1 although it does take effect, as the name read back next shows; only
  // the skin names answer 1.
  EXPECT_EQ(Say("skeleton_skin_set", {made, Real(0)}), "-1");
  EXPECT_EQ(Say("skeleton_skin_get", {Real(0), Real(0)}), "\"mix\"");
  EXPECT_EQ(skeleton->customSkin, object);
  // The count was 0 after creation and rises while an instance wears the skin. It has to return to
  // 0 when a skin set by name takes its place, or the object would look in use for good.
  EXPECT_EQ(object->useCount, 1);
  // A name drops the made skin again.
  EXPECT_EQ(Say("skeleton_skin_set", {def.v, Real(0)}), "1");
  EXPECT_EQ(object->useCount, 0);
  EXPECT_EQ(skeleton->customSkin, nullptr);
  EXPECT_EQ(caller_->TakeErrors(), "");
}

TEST_F(SkeletonBuiltins, ASkinIsMadeOnlyFromAnArrayAndOnlyForASkeleton) {
  StartRig();
  test::Str mix("mix"), def("default");
  test::Array names({def.v});
  test::Struct plainStruct;
  const struct {
    CInstance* self;
    RValue list;
    const char* errors;
  } kCases[] = {
      {rig_, Real(4), "skeleton_skin_create argument 2 incorrect type (number) expecting an Array"},
      {plain_, names.v, ""},
      {test::AsInstance(plainStruct.v), names.v, "skeleton_skin_create() must be called in an instance context"},
      {test::AsInstance(plainStruct.v), mix.v,
       "skeleton_skin_create() must be called in an instance context|"
       "skeleton_skin_create argument 2 incorrect type (string) expecting an Array"},
  };
  // The second row has an instance without a skeleton and gets undefined with no message. In the
  // last row both checks fail, and the context error has to come before the argument error; the
  // bar joins the two messages.
  for (const auto& c : kCases) {
    EXPECT_EQ(Say("skeleton_skin_create", {mix.v, c.list}, c.self), "undefined") << c.errors;
    EXPECT_EQ(caller_->TakeErrors(), c.errors);
  }
}

}  // namespace
