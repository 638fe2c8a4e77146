// A written game whose one object shows a skeleton sprite, run offscreen for
// 60 frames at 30 frames a second: reading its bounding box each step plays
// the skeleton along with image_index, and its animation event writes the
// event's name and frame to a file, which the test reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/CodeBuilder.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RunnerFolder.h"
#include "support/ScriptText.h"
#include "support/SpriteChunkWriter.h"

namespace {

constexpr int32_t kCreate = 0, kStep = 3, kOther = 7;
constexpr int32_t kStepEnd = 2, kAnimationEvent = 59;

// One bone; "walk" lasts a second and keys "step" at 0.5 s.
constexpr const char* kJson =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],)"
    R"("events":{"step":{}},"animations":{"walk":{"bones":{"root":{"rotate":[{"time":0},{"time":1}]}},)"
    R"("events":[{"time":0.5,"name":"step"}]}}})";

using test::Code;

class SkeletonEventsRun : public test::RunnerFolderTest {
 protected:
  // An empty run folder for the next case.
  void FreshFolder() const {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  // The event writes the event's name as a line of the open file.
  static void WriteEventName(Code& event) {
    event.Str("name").Push("self.event_data").Call("ds_map_find_value", 2);
    event.Push("global.file").Call("file_text_write_string", 2).Drop();
    event.Push("global.file").Call("file_text_writeln", 1).Drop();
  }
  // The first file of that name under the run's folder, as text.
  std::string Found(const std::string& name) const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
      if (entry.path().filename() != name) continue;
      std::ifstream in(entry.path());
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return "(no " + name + ")";
  }
  // Two instances of one skeleton sprite that collides by its bounding box
  // stand on each other, and each step each asks place_meeting of the other,
  // which poses both skeletons; the instance `ahead` starts five frames on.
  // `handler` is the animation event's code; a controller opens events.txt
  // and ends the game at its 40th frame.
  template <typename Handler>
  test::ProcessResult RunBoxedPair(Handler handler, int ahead) {
    // An 8 x 8 square on the root; "walk" keys "step" at 0.5 s.
    constexpr const char* kBoxed =
        R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"hit","bone":"root",)"
        R"("attachment":"box"}],"skins":[{"name":"default","attachments":{"hit":{"box":{"type":"boundingbox",)"
        R"("vertexCount":4,"vertices":[0,0,8,0,8,8,0,8]}}}}],"events":{"step":{}},"animations":{"walk":{)"
        R"("bones":{"root":{"rotate":[{"time":0},{"time":1}]}},"events":[{"time":0.5,"name":"step"}]}}})";
    FreshFolder();
    test::PackageWriter w;
    w.header().gameSpeed = 30.0f;
    test::SpriteRecordDesc rig = test::SkeletonSpriteDesc("spr_boxed", kBoxed, "boxed.png\nsize: 16, 16\n");
    rig.collisionKind = 3;
    test::WriteSprites(w, {rig});
    Code create(&w);
    create.Str("events.txt").Call("file_text_open_write", 1).Pop("global.file");
    create.Num(0).Pop("global.frame");
    Code end(&w);
    end.Push("global.frame").Num(1).Text("add.v.v\n").Pop("global.frame");
    end.Push("global.frame").Num(40).Text("set.v.v eq\nbf going\n");
    end.Push("global.file").Call("file_text_close", 1).Drop().Num(0).Call("game_end", 1).Drop();
    end.Text("going:\n");
    Code step(&w);
    step.Num(1).Push("self.y").Push("self.x").Call("place_meeting", 3).Drop();
    Code event(&w);
    handler(event);
    test::ObjectDef controller;
    controller.name = "obj_control";
    controller.events = {{kCreate, 0, create.Add("krl_Object_obj_control_Create_0")},
                         {kStep, kStepEnd, end.Add("krl_Object_obj_control_Step_2")}};
    test::ObjectDef boxed;
    boxed.name = "obj_boxed";
    boxed.sprite = 0;
    // Not drawn: the collisions are the first to pose each frame.
    boxed.visible = false;
    boxed.events = {{kStep, 0, step.Add("krl_Object_obj_boxed_Step_0")},
                    {kOther, kAnimationEvent, event.Add("krl_Object_obj_boxed_Other_59")}};
    test::RoomDef room;
    room.instances = {{100, 50, 1, 100002}, {100, 50, 1, 100003}};
    room.instances[ahead].imageIndex = 5;
    room.creationOrder = {100002, 100003};
    return RunOffscreen(test::OneInstanceGame(w, {controller, boxed}, room), {"-noerrors"});
  }
  // Runs the rig's game, its sprites written: the create event opens
  // events.txt, each step reads the bounding box (which plays the skeleton)
  // unless `readBox` is false (then the draw plays it), the animation event
  // runs `event`, and the step end counts the frames and, once the count is
  // `reached` 60 ("eq", or "ge"), closes the file and ends the game; with
  // `setBack` it then puts the count far below 60, so that no copy counting
  // the same frame closes the file again.
  test::ProcessResult RunRig(test::PackageWriter& w, Code& event, const std::string& reached, bool setBack,
                             bool readBox = true) const {
    Code create(&w);
    create.Str("events.txt").Call("file_text_open_write", 1).Pop("global.file");
    create.Num(0).Pop("global.frame");
    Code step(&w);
    if (readBox) step.Push("self.bbox_left").Drop();
    else step.Num(0).Drop();
    Code end(&w);
    end.Push("global.frame").Num(1).Text("add.v.v\n").Pop("global.frame");
    end.Push("global.frame").Num(60).Text("set.v.v " + reached + "\nbf going\n");
    end.Push("global.file").Call("file_text_close", 1).Drop().Num(0).Call("game_end", 1).Drop();
    if (setBack) end.Num(-1000000).Pop("global.frame");
    end.Text("going:\n");

    test::ObjectDef o;
    o.name = "obj_rig";
    o.sprite = 0;
    o.events = {{kCreate, 0, create.Add("krl_Object_obj_rig_Create_0")},
                {kStep, 0, step.Add("krl_Object_obj_rig_Step_0")},
                {kStep, kStepEnd, end.Add("krl_Object_obj_rig_Step_2")},
                {kOther, kAnimationEvent, event.Add("krl_Object_obj_rig_Other_59")}};
    return RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  }
};

TEST_F(SkeletonEventsRun, AnimationEventsReachTheInstanceWithTheirData) {
  test::PackageWriter w;
  w.header().gameSpeed = 30.0f;
  test::SpriteRecordDesc rig = test::SkeletonSpriteDesc("spr_rig", kJson, "rig.png\nsize: 16, 16\n");
  test::WriteSprites(w, {rig});

  Code event(&w);
  // Arguments go on the stack last first.
  event.Str("name").Push("self.event_data").Call("ds_map_find_value", 2);
  event.Str(":").Text("add.v.v\n").Push("self.image_index").Call("floor", 1).Call("string", 1).Text("add.v.v\n");
  event.Push("global.file").Call("file_text_write_string", 2).Drop();
  event.Push("global.file").Call("file_text_writeln", 1).Drop();
  const test::ProcessResult r = RunRig(w, event, "eq", false);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Once in each of the two loops of the walk, half way through it.
  const std::string text = Found("events.txt");
  std::vector<std::string> lines;
  for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(text.substr(at, next - at));
  ASSERT_EQ(lines.size(), 2u) << text << r.out;
  for (const std::string& line : lines) {
    ASSERT_EQ(line.substr(0, 5), "step:") << text;
    const int frame = std::stoi(line.substr(5));
    EXPECT_GE(frame, 14) << text;
    EXPECT_LE(frame, 16) << text;
  }
}

// The event handler drops the skeleton that raised the event, or updates it
// again, or copies it: the run ends normally and each key passed is handed
// out once.
TEST_F(SkeletonEventsRun, AnEventHandlerMayDropUpdateOrCopyItsSkeleton) {
  // A second skeleton sprite without events.
  constexpr const char* kStill =
      R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],)"
      R"("animations":{"stand":{"bones":{"root":{"rotate":[{"time":0},{"time":1}]}}}}})";
  struct Case {
    const char* what;
    void (*act)(Code&);
    size_t minLines, maxLines;
  };
  const Case cases[] = {
      {"sprite_index changed",
       [](Code& c) { c.Num(1).Pop("self.sprite_index"); }, 1, 1},
      {"set_frame then get_frame",
       [](Code& c) {
         c.Num(20).Num(0).Call("skeleton_animation_set_frame", 2).Drop();
         c.Num(0).Call("skeleton_animation_get_frame", 1).Drop();
       },
       1, 2},
      {"draw_skeleton_instance",
       [](Code& c) {
         c.Num(1).Num(0xFFFFFF).Num(0).Num(1).Num(1).Num(0).Num(0).Num(15).Str("").Str("walk").Push("self.id");
         c.Call("draw_skeleton_instance", 11).Drop();
       },
       2, 2},
      // Each copy plays on from the source's frame and hands out its own keys.
      {"instance_copy", [](Code& c) { c.Num(0).Call("instance_copy", 1).Drop(); }, 1, 64},
      // The sprite's skeleton data goes while its update still walks it.
      {"sprite_delete of its sprite", [](Code& c) { c.Num(0).Call("sprite_delete", 1).Drop(); }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshFolder();
    test::PackageWriter w;
    w.header().gameSpeed = 30.0f;
    test::SpriteRecordDesc rig = test::SkeletonSpriteDesc("spr_rig", kJson, "rig.png\nsize: 16, 16\n");
    test::SpriteRecordDesc still = test::SkeletonSpriteDesc("spr_still", kStill, "still.png\nsize: 16, 16\n");
    test::WriteSprites(w, {rig, still});

    Code event(&w);
    WriteEventName(event);
    c.act(event);
    // Copies count frames too: the first to reach 60 ends the game.
    const test::ProcessResult r = RunRig(w, event, "ge", true);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    if (r.exitCode != 0) continue;
    EXPECT_EQ(r.out.find("recursion"), std::string::npos) << r.out;
    const std::string text = Found("events.txt");
    size_t lines = 0;
    for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1) {
      EXPECT_EQ(text.substr(at, 4), "step") << text;
      ++lines;
    }
    EXPECT_GE(lines, c.minLines) << text << r.out;
    EXPECT_LE(lines, c.maxLines) << text << r.out;
  }
}

// Drawn as usual and never asked for its box, the skeleton plays in the
// draw, whose update runs the handler: the handler deletes or replaces the
// sprite being drawn and makes a few strings; the draw finishes with what it
// held, the key is handed out once and the game ends normally.
TEST_F(SkeletonEventsRun, AHandlerMayTakeTheSpriteItsDrawHolds) {
  const std::vector<uint8_t> png = test::PngFile(std::vector<uint32_t>(16, 0xFF0000FFu), 4, 4);
  const std::string image = "data:image/png;base64," + test::script::Base64(png);
  struct Case {
    const char* what;
    std::string file;  // replaced from this image, or deleted without one
  };
  const Case cases[] = {{"sprite_delete", ""}, {"sprite_replace", image}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshFolder();
    test::PackageWriter w;
    w.header().gameSpeed = 30.0f;
    test::WriteSprites(w, {test::SkeletonSpriteDesc("spr_rig", kJson, "rig.png\nsize: 16, 16\n")});
    Code event(&w);
    WriteEventName(event);
    if (c.file.empty()) {
      event.Num(0).Call("sprite_delete", 1).Drop();
    } else {
      event.Num(0).Num(0).Num(0).Num(0).Num(1).Str(c.file).Num(0).Call("sprite_replace", 7).Drop();
    }
    for (int i = 0; i < 8; ++i) event.Str("st").Str("ep").Text("add.v.v\n").Pop("global.text");
    const test::ProcessResult r = RunRig(w, event, "eq", false, false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Found("events.txt"), "step\r\n") << r.out;
  }
}

// Two instances of one skeleton sprite that collides by its bounding box
// stand on each other, and each step each asks place_meeting of the other,
// which poses both skeletons. The key the poses pass runs a handler that
// drops skeletons the test still holds: a new sprite_index for the handler's
// instance, or sprite_delete of the sprite both show. The game ends itself
// at its step with the handler run.
TEST_F(SkeletonEventsRun, AHandlerMayDropASkeletonACollisionHolds) {
  struct Case {
    const char* what;
    void (*act)(Code&);
  };
  const Case cases[] = {
      {"sprite_index changed", [](Code& c) { c.Num(-1).Pop("self.sprite_index"); }},
      {"sprite_delete of the sprite both show", [](Code& c) { c.Num(0).Call("sprite_delete", 1).Drop(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Five frames ahead, the second passes the key in the first one's
    // place_meeting, posed for the test, not for its own box.
    const test::ProcessResult r = RunBoxedPair(
        [&](Code& event) {
          WriteEventName(event);
          c.act(event);
          // Texts of every small size, which take freed blocks of their size.
          event.Str("").Pop("global.text");
          for (int i = 0; i < 64; ++i)
            event.Push("global.text").Str("step").Text("add.v.v\n").Pop("global.text");
        },
        1);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    if (r.exitCode != 0) continue;
    const std::string text = Found("events.txt");
    EXPECT_TRUE(text == "step\r\n" || text == "step\r\n" "step\r\n") << text << r.out;
  }
}

// The same pair with the first instance ahead: its own key passes while its
// place_meeting poses both skeletons, and runs for it, not for the instance it
// tests against; the other's key then runs for the other.
TEST_F(SkeletonEventsRun, EachSkeletonsKeysInACollisionRunForItsOwnInstance) {
  const test::ProcessResult r = RunBoxedPair(
      [](Code& event) {
        event.Push("self.id").Call("string", 1).Push("global.file").Call("file_text_write_string", 2).Drop();
        event.Push("global.file").Call("file_text_writeln", 1).Drop();
      },
      0);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Found("events.txt"), "ref instance 100002\r\nref instance 100003\r\n") << r.out;
}

}  // namespace
