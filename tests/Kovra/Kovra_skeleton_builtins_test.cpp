// Written games whose one object shows a skeleton sprite, or a bitmap
// sprite: the create event calls skeleton builtins (and, over the bitmap,
// builds a debug view over one of its variables) and prints each answer or
// message as a "said:" line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/SpriteChunkWriter.h"
#include "support/TriedCalls.h"

namespace {

using test::TextValue;

// Object events are keyed by a type and a subtype; creation is type 0, and RunCreate pairs it with
// subtype 0.
constexpr int32_t kCreate = 0;

// "walk" (1 s) first, then "wave" (0.5 s, no loop needed).
constexpr const char* kJson =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],)"
    R"("animations":{"walk":{"bones":{"root":{"rotate":[{"time":0},{"time":1}]}}},)"
    R"("wave":{"bones":{"root":{"rotate":[{"time":0},{"time":0.5,"value":10}]}}}}})";

// The integer is converted to a variant because builtin arguments are passed as variants. It takes
// whole numbers only, so a fraction has to reach the script another way, as the 0.5 of the tint
// below does.
std::string Num(int value) { return "push.i " + std::to_string(value) + "\nconv.i.v\n"; }

// The whole script runs in one create event of one instance, so the tried calls share its state
// and a call sees what the calls before it changed.
class SkeletonBuiltinsRun : public test::RunnerFolderTest {
 protected:
  // Runs a game of one object, `object`, showing sprite 0, whose create
  // event makes the tried calls.
  test::ProcessResult RunCreate(test::PackageWriter& w, const std::string& object, const test::TriedCalls& calls) {
    const test::Program program = calls.Assemble();
    // The program brings its own list of strings, which has to be in the package for its string
    // pushes to find their text.
    w.addStrings(program.strings);
    test::ObjectDef o;
    o.name = object;
    // Sprite 0 is the first one given to WriteSprites, so a test puts the sprite it starts with
    // first.
    o.sprite = 0;
    o.events = {{kCreate, 0, w.addProgram("krl_Object_" + object + "_Create_0", program)}};
    return RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  }
};

TEST_F(SkeletonBuiltinsRun, AScriptSwitchesAnimationsAndReadsThemBackAndTintsASlot) {
  test::PackageWriter w;
  // The speed matters to the "frames" answer below: "wave" lasts 0.5 s, and 0.5 * 30 gives 15.
  w.header().gameSpeed = 30.0f;
  test::SpriteRecordDesc rig = test::SkeletonSpriteDesc("spr_rig", kJson, "rig.png\nsize: 16, 16\n");
  test::WriteSprites(w, {rig});

  test::TriedCalls calls;
  // Arguments go on the stack last first.
  calls.Try("first", "call.i skeleton_animation_get 0\n");
  // The answer is 1 for a known name and for the unknown "run" alike, so only reading the name
  // back tells whether the animation changed.
  calls.Try("set", TextValue("wave") + "call.i skeleton_animation_set 1\n");
  calls.Try("now", "call.i skeleton_animation_get 0\n");
  calls.Try("unknown", TextValue("run") + "call.i skeleton_animation_set 1\n");
  calls.Try("kept", "call.i skeleton_animation_get 0\n");
  // Called as ("walk", 1): it fills track 1 and leaves "wave" on track 0, which the next two reads
  // check. Track -1 then answers an empty name.
  calls.Try("ext", Num(1) + TextValue("walk") + "call.i skeleton_animation_set_ext 2\n");
  calls.Try("track1", Num(1) + "call.i skeleton_animation_get_ext 1\n");
  calls.Try("track0", Num(0) + "call.i skeleton_animation_get_ext 1\n");
  calls.Try("none", Num(-1) + "call.i skeleton_animation_get_ext 1\n");
  calls.Try("frames", TextValue("wave") + "call.i skeleton_animation_get_frames 1\n");
  calls.Try("loops", Num(1) + "call.i skeleton_animation_is_looping 1\n");
  // Code adds setup that prints nothing, so it has no entry among the expected lines.
  calls.Code("call.i ds_list_create 0\npop.v.v global.l\n");
  // The call itself answers -1; its result is in the list, which then holds the two names of
  // kJson.
  calls.Try("names", "push.v global.l\n" + Num(0) + "call.i skeleton_animation_list 2\n");
  calls.Try("listed", "push.v global.l\ncall.i ds_list_size 1\n");
  // Called as ("s", 255, 0.5). The alpha is made from text with real because Num pushes integers.
  calls.Try("tint", TextValue("0.5") + "call.i real 1\n" + Num(255) + TextValue("s") +
                        "call.i skeleton_slot_colour_set 3\n");
  calls.Try("colour", TextValue("s") + "call.i skeleton_slot_colour_get 1\n");
  calls.Try("alpha", TextValue("s") + "call.i skeleton_slot_alpha_get 1\n");
  calls.Try("shown", Num(0) + TextValue("s") + "call.i skeleton_attachment_get 2\n");
  const test::ProcessResult r = RunCreate(w, "obj_rig", calls);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Sanitizer builds print their reports to stderr under names that contain this word; in other
  // builds the check simply passes.
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  // The colour 4278190335 is 0xFF0000FF: the 255 that was set, under a full top byte. The alpha of
  // 0.5 does not show in it and is read separately. The slot has no attachment, so "shown" is
  // empty.
  const std::vector<std::string> expected = {"first=walk", "set=1",      "now=wave",  "unknown=1",
                                             "kept=wave",  "ext=1",      "track1=walk", "track0=wave",
                                             "none=",      "frames=15",  "loops=1",
                                             "names=-1",   "listed=2",   "tint=1",
                                             "colour=4278190335", "alpha=0.50", "shown="};
  EXPECT_EQ(test::SaidLines(r.out), expected) << r.out;
}

TEST_F(SkeletonBuiltinsRun, OverABitmapSpriteTheSkeletonBuiltinsAnswerBesideADebugView) {
  test::PackageWriter w;
  test::WritePageEntries(w, {test::PageEntryDesc{}});
  test::SpriteRecordDesc plain;
  plain.name = "spr_plain";
  plain.version = 3;
  plain.entries = {"tpe0"};
  test::WriteSprites(w, {plain});

  test::TriedCalls calls;
  calls.Code(Num(5) + "pop.v.v self.hp\n");
  // Called as (self.id, "hp"); the reference ties the slider to the variable set just above, so hp
  // has to exist first.
  calls.Code(TextValue("hp") + "push.v self.id\ncall.i ref_create 2\npop.v.v global.r\n");
  calls.Code(Num(1) + TextValue("Tools") + "call.i dbg_view 2\npop.v.v global.v\n");
  // A section joins the view made last and a control the section made last, so view, section and
  // slider are made in this order.
  calls.Code(TextValue("Player") + "call.i dbg_section 1\npopz.v\n");
  calls.Code(Num(10) + Num(0) + "push.v global.r\ncall.i dbg_slider 3\npop.v.v global.c\n");
  calls.Code("call.i ds_list_create 0\npop.v.v global.l\n");
  calls.Try("view", "push.v global.v\ncall.i dbg_view_exists 1\n");
  calls.Try("slider", "push.v global.c\ncall.i dbg_control_exists 1\n");
  calls.Try("animation", "call.i skeleton_animation_get 0\n");
  // alpha, colour, rot, yscale, xscale, y, x, frame, skin, animation, sprite
  calls.Try("draw", Num(1) + Num(16777215) + Num(0) + Num(1) + Num(1) + Num(0) + Num(0) + Num(0) +
                        TextValue("default") + TextValue("walk") + Num(-1) + "call.i draw_skeleton 11\n");
  // Unlike the same call over a skeleton sprite, this raises an error and adds nothing, so the
  // list made above still has size 0.
  calls.Try("names", "push.v global.l\n" + Num(0) + "call.i skeleton_animation_list 2\n");
  calls.Try("listed", "push.v global.l\ncall.i ds_list_size 1\n");
  calls.Try("bounds", "call.i skeleton_get_num_bounds 0\n");
  calls.Try("blend", "call.i draw_get_enable_skeleton_blend_override 0\n");
  const test::ProcessResult r = RunCreate(w, "obj_plain", calls);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  // A name followed by "=" carries an answer, one followed by "!" the message of a raised error.
  // The script goes on after an error, so the later calls still print. The pushed -1 is the last
  // argument on the stack and therefore argument 1, the sprite; "max is 1" matches the single
  // sprite written.
  const std::vector<std::string> expected = {
      "view=1",
      "slider=1",
      "animation=",
      "draw!draw_skeleton argument 1 invalid reference to (sprite) - requested -1 max is 1",
      "names!skeleton_animation_list: Sprite is not a Skeleton",
      "listed=0",
      "bounds=0",
      "blend=1",
  };
  EXPECT_EQ(test::SaidLines(r.out), expected) << r.out;
}

// A skin object made while the instance showed one skeleton sprite and set
// after it switched to another: the second has neither its bones nor its
// slots, so nothing changes and the runner says why.
TEST_F(SkeletonBuiltinsRun, ASkinObjectFitsOnlyTheSpriteItWasMadeFrom) {
  test::PackageWriter w;
  w.header().gameSpeed = 30.0f;
  // Bone "c" is marked as needing a skin and slot "s2" hangs on it. This rig has four bones and
  // three slots against one of each in kJson, so a skin made here can name indices the small rig
  // lacks.
  test::SpriteRecordDesc big = test::SkeletonSpriteDesc(
      "spr_big",
      R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"},{"name":"a","parent":"root"},)"
      R"({"name":"b","parent":"a"},{"name":"c","parent":"b","skin":true}],)"
      R"("slots":[{"name":"s0","bone":"root"},{"name":"s1","bone":"a"},{"name":"s2","bone":"c"}],)"
      R"("skins":[{"name":"extra","bones":["c"]}]})",
      "big.png\nsize: 16, 16\n");
  test::SpriteRecordDesc small = test::SkeletonSpriteDesc("spr_small", kJson, "small.png\nsize: 16, 16\n");
  test::WriteSprites(w, {big, small});

  test::TriedCalls calls;
  // Called as (1, "extra"): an array of one element, the name of the skin to combine into "made".
  calls.Code(TextValue("extra") + Num(1) + "call.i array_create 2\npop.v.v global.names\n");
  calls.Code("push.v global.names\n" + TextValue("made") + "call.i skeleton_skin_create 2\npop.v.v global.skin\n");
  calls.Try("own", Num(0) + "push.v global.skin\ncall.i skeleton_skin_set 2\n");
  // Sprite 1 is spr_small. The skin object stays alive in global.skin across the switch.
  calls.Code(Num(1) + "pop.v.v self.sprite_index\n");
  calls.Try("other", Num(0) + "push.v global.skin\ncall.i skeleton_skin_set 2\n");
  calls.Try("animation", "call.i skeleton_animation_get 0\n");
  const test::ProcessResult r = RunCreate(w, "obj_rig", calls);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  // Both calls answer -1, so the answer cannot tell a fitting skin from a refused one; the message
  // checked below does. "walk" exists only in kJson, which shows that the switch took place and
  // the small rig still plays.
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"own=-1", "other=-1", "animation=walk"})) << r.out;
  const std::string said = "skeleton_skin_set: the skin object was made for another skeleton\n";
  // The message is looked for in both streams, so the test does not depend on which one the runner
  // writes it to.
  EXPECT_NE((r.out + r.err).find(said), std::string::npos) << r.out << r.err;
}

}  // namespace
