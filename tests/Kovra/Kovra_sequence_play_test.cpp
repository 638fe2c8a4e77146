// A written game whose room plays two sequences frame by frame: a looping
// one with a message key and a moment, and a one-shot one. The object's
// broadcast event, the moment's script and the object's step event say the
// frame of each broadcast, each moment and the one-shot's finish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ImageFiles.h"
#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/SequenceChunkWriter.h"

namespace {

// Says "<frame>:" followed by the value the lines leave.
std::string SayFrame(const std::string& value) {
  return "    push.s \"said:\"\n    conv.s.v\n    push.v global.frame\n    call.i string 1\n    add.v.v\n"
         "    push.s \":\"\n    conv.s.v\n    add.v.v\n" +
         value + "    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
}
std::string Text(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }

std::string Game() {
  std::string g = "game \"Sequences\"\nobject obj_watch\nroom rm_main 64 64\ninstance obj_watch 0 0\ncreation\n";
  g += "    push.d 0\n    conv.d.v\n    pop.v.v global.frame\n";
  g += "    push.d 0\n    conv.d.v\n    pop.v.v global.done\n";
  g += Text("seqs") + "    push.d 100\n    conv.d.v\n    call.i layer_create 2\n    pop.v.v global.L\n";
  for (const auto& [index, keep] : {std::pair<int, const char*>{0, "loop"}, {1, "once"}})
    g += "    push.d " + std::to_string(index) +
         "\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.v global.L\n"
         "    call.i layer_sequence_create 4\n    pop.v.v global." +
         keep + "\n";
  g += "    exit.i\nend\n";
  g += "event obj_watch step 1\n    push.v global.frame\n    push.d 1\n    add.d.v\n    pop.v.v global.frame\n"
       "    exit.i\nend\n";
  g += "event obj_watch step 0\n    push.v global.done\n    conv.v.b\n    bt checked\n"
       "    push.v global.once\n    call.i layer_sequence_is_finished 1\n    conv.v.b\n    bf checked\n" +
       SayFrame(Text("finished")) +
       "    push.d 1\n    conv.d.v\n    pop.v.v global.done\nchecked:\n"
       "    push.v global.frame\n    push.d 40\n    set.d.v eq\n    bf done\n    call.i game_end 0\n    popz.v\n"
       "done:\n    exit.i\nend\n";
  g += "event obj_watch other 76\n" +
       SayFrame(Text("message") + "    push.v builtin.event_data\n    call.i ds_map_find_value 2\n") +
       "    exit.i\nend\n";
  g += "script on_moment\n" + SayFrame(Text("moment")) + "    exit.i\nend\n";
  return g;
}

class SequencePlayRun : public test::RunnerFolderTest {};

TEST_F(SequencePlayRun, BroadcastsMomentsAndAOneShotFinishArriveInFrameOrder) {
  const test::Package p = test::ReadPackageDescription(Game(), [](test::PackageWriter& w) {
    test::SequenceDesc loop;
    loop.name = "seq_loop";
    loop.loopmode = 1;
    loop.length = 10;
    loop.playbackSpeed = 1;
    loop.playbackSpeedType = 1;
    test::ChannelDesc message;
    message.events = {"ping"};
    loop.messages = {test::KeyDesc{5, 1, 0, {message}}};
    test::ChannelDesc moment;
    moment.text = "krl_Script_on_moment";
    loop.moments = {test::KeyDesc{8, 1, 0, {moment}}};
    test::SequenceDesc once;
    once.name = "seq_once";
    once.length = 4;
    once.playbackSpeed = 1;
    once.playbackSpeedType = 1;
    test::WriteSequenceChunk(w, {loop, once});
  });
  // A key is crossed by the step that leaves its frame: the head stands on
  // frame 5 after step 5 and passes it in step 6.
  const test::ProcessResult r = RunPackage(p, {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"4:finished", "6:ping", "9:moment", "16:ping", "19:moment", "26:ping",
                                      "29:moment", "36:ping", "39:moment"}))
      << r.out << r.err;
}

TEST_F(SequencePlayRun, ADefinedSpritesMessagesAreReadBackAndBroadcastAsItPlays) {
  // The room's code defines a sprite of six frames with messages (2: a),
  // (2: b) and (5: c), says what sprite_get_info reads back, then plays a
  // sequence whose graphic track shows it (sprite 0: the package has none).
  using namespace test::script;
  const std::string definition =
      R"({"sprites": {"spr_m": {"width": 4, "height": 4, "frames": [{}, {}, {}, {}, {}, {}],)"
      R"( "messages": [{"frame": 2, "message": "a"}, {"frame": 2, "message": "b"}, {"frame": 5, "message": "c"}]}}})";
  auto text = [](const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; };
  auto say = [&](const std::string& value) {
    return text("said:") + value + "    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
  };
  std::string g = "game \"Messages\"\nobject obj_watch\nroom rm_main 64 64\ninstance obj_watch 0 0\ncreation\n";
  g += "    push.d 0\n    conv.d.v\n    pop.v.v global.frame\n";
  g += Call("buffer_base64_decode", {text(Base64(test::PngFile(std::vector<uint32_t>(16, 0xFFFFFFFFu), 4, 4)))}) +
       "    pop.v.v global.file\n";
  g += Call("buffer_save", {"    push.v global.file\n", text("m.png")}) + Discard();
  // The definition's quotes travel as base64.
  const std::string quoted =
      Call("base64_decode", {text(Base64(std::vector<uint8_t>(definition.begin(), definition.end())))});
  g += Call("texturegroup_add", {text("runtime"), text("m.png"), quoted}) + Discard();
  g +=
      text("messages") + Call("sprite_get_info", {Arg(0)}) + "    call.i variable_struct_get 2\n    pop.v.v global.M\n";
  for (int k = 0; k < 3; ++k) {
    const std::string entry = Call("array_get", {"    push.v global.M\n", Arg(k)});
    g += say(text("info ") + text("frame") + entry + "    call.i variable_struct_get 2\n    call.i string 1\n" +
             "    add.v.v\n" + text(" ") + "    add.v.v\n" + text("message") + entry +
             "    call.i variable_struct_get 2\n    add.v.v\n");
  }
  g += text("seqs") + "    push.d 100\n    conv.d.v\n    call.i layer_create 2\n    pop.v.v global.L\n";
  g += "    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.v global.L\n"
       "    call.i layer_sequence_create 4\n    popz.v\n    exit.i\nend\n";
  g += "event obj_watch step 1\n    push.v global.frame\n    push.d 1\n    add.d.v\n    pop.v.v global.frame\n"
       "    push.v global.frame\n    push.d 40\n    set.d.v eq\n    bf going\n    call.i game_end 0\n    popz.v\n"
       "going:\n    exit.i\nend\n";
  g += "event obj_watch other 76\n" +
       say(text("heard ") + text("event_type") + "    push.v builtin.event_data\n    call.i ds_map_find_value 2\n" +
           "    add.v.v\n" + text(" ") + "    add.v.v\n" + text("message") +
           "    push.v builtin.event_data\n    call.i ds_map_find_value 2\n    add.v.v\n") +
       "    exit.i\nend\n";
  const test::Package p = test::ReadPackageDescription(g, [](test::PackageWriter& w) {
    test::SequenceDesc shows;
    shows.name = "seq_shows";
    shows.loopmode = 1;
    shows.length = 60;
    shows.playbackSpeed = 60;
    shows.playbackSpeedType = 0;
    test::TrackDesc graphic = test::Track("GraphicTrack", "sprite");
    test::ChannelDesc sprite;
    sprite.index = 0;
    graphic.keys = {test::KeyDesc{0, 60, 0, {sprite}}};
    shows.tracks = {graphic};
    test::WriteSequenceChunk(w, {shows});
  });
  const test::ProcessResult r = RunPackage(p, {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_GE(said.size(), 6u) << r.out << r.err;
  // The sprite plays at half a frame a step: the broadcasts come in key
  // order, the two texts of frame 2 together, then frame 5's.
  EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + 6),
            (std::vector<std::string>{"info 2 a", "info 2 b", "info 5 c", "heard sprite event a",
                                      "heard sprite event b", "heard sprite event c"}))
      << r.out << r.err;
}

// Two cut-scene elements on a layer made for them, whose own event functions
// remove them: the destroy event destroys its element again, or the
// clean-up event destroys the layer (when one or both are destroyed, or at a
// room change). Each element's event runs once, the game goes on (a sprite
// element made afterwards on another layer stands in that layer's list) and
// ends.
TEST_F(SequencePlayRun, ACutSceneThatRemovesItselfFromItsOwnEventsEndsCleanly) {
  struct Case {
    const char* what;
    int32_t event;  // 1 destroy, 2 clean-up
    std::string frame1;  // the watcher's step in frame 1
    std::vector<std::string> said;
  };
  const std::string destroyIt = "    push.v global.E\n    call.i layer_sequence_destroy 1\n    popz.v\n";
  const std::string destroyBoth = destroyIt + "    push.v global.F\n    call.i layer_sequence_destroy 1\n    popz.v\n";
  const std::string leave = "    push.i @rm_next\n    conv.i.v\n    call.i room_goto 1\n    popz.v\n";
  const Case cases[] = {
      {"the destroy event destroys the element", 1, destroyIt, {"1:destroy", "2:sprites 1"}},
      // The second element goes with the layer.
      {"the clean-up event destroys the layer", 2, destroyIt, {"1:cleanup", "1:cleanup", "2:sprites 1"}},
      {"the first of two destroyed destroys the layer", 2, destroyBoth, {"1:cleanup", "1:cleanup", "2:sprites 1"}},
      {"the clean-up event at a room change destroys the layer", 2, leave, {"1:cleanup", "1:cleanup", "next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string g = "game \"Cut scene\"\nsprite spr_box 8 8 box 0x0000FF\nobject obj_watch\n";
    g += "room rm_main 64 64\ninstance obj_watch 0 0\ncreation\n";
    g += "    push.d 0\n    conv.d.v\n    pop.v.v global.frame\n";
    g += Text("cutscene") + "    push.d 100\n    conv.d.v\n    call.i layer_create 2\n    pop.v.v global.L\n";
    g += "    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.v global.L\n"
         "    call.i layer_sequence_create 4\n    pop.v.v global.E\n";
    g += "    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.v global.L\n"
         "    call.i layer_sequence_create 4\n    pop.v.v global.F\n    exit.i\nend\n";
    g += "room rm_next 64 64\ncreation\n    push.s \"said:next\"\n    conv.s.v\n    call.i show_debug_message 1\n"
         "    popz.v\n    call.i game_end 0\n    popz.v\n    exit.i\nend\n";
    g += "event obj_watch step 1\n    push.v global.frame\n    push.d 1\n    add.d.v\n    pop.v.v global.frame\n"
         "    exit.i\nend\n";
    // Frame 2: a sprite element on a new layer, and the count of that
    // layer's elements; frame 3 ends the game.
    g += "event obj_watch step 0\n    push.v global.frame\n    push.d 1\n    set.d.v eq\n    bf second\n" + c.frame1 +
         "second:\n    push.v global.frame\n    push.d 2\n    set.d.v eq\n    bf third\n" + Text("other") +
         "    push.d 50\n    conv.d.v\n    call.i layer_create 2\n    pop.v.v global.M\n"
         "    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.v global.M\n"
         "    call.i layer_sprite_create 4\n    popz.v\n" +
         SayFrame(Text("sprites ") + "    push.v global.M\n    call.i layer_get_all_elements 1\n"
                                     "    call.i array_length 1\n    call.i string 1\n    add.v.v\n") +
         "third:\n    push.v global.frame\n    push.d 3\n    set.d.v eq\n    bf done\n    call.i game_end 0\n    popz.v\n"
         "done:\n    exit.i\nend\n";
    g += "script bye\n" + SayFrame(Text("destroy")) +
         "    push.v self.elementID\n    call.i layer_sequence_destroy 1\n    popz.v\n    exit.i\nend\n";
    g += "script gone\n" + SayFrame(Text("cleanup")) +
         "    push.v global.L\n    call.i layer_destroy 1\n    popz.v\n    exit.i\nend\n";
    const test::Package p = test::ReadPackageDescription(g, [&c](test::PackageWriter& w) {
      test::SequenceDesc scene;
      scene.name = "seq_scene";
      scene.length = 60;
      scene.playbackSpeed = 1;
      scene.playbackSpeedType = 1;
      scene.events = {{c.event, c.event == 1 ? "krl_Script_bye" : "krl_Script_gone"}};
      test::WriteSequenceChunk(w, {scene});
    });
    const test::ProcessResult r = RunPackage(p, {"-noerrors"});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(test::SaidLines(r.out), c.said) << r.out << r.err;
  }
}

}  // namespace
