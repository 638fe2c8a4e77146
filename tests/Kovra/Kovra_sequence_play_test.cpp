// A written game whose room plays two sequences frame by frame: a looping
// one with a message key and a moment, and a one-shot one. The object's
// broadcast event, the moment's script and the object's step event say the
// frame of each broadcast, each moment and the one-shot's finish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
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

}  // namespace
