// A whole game run by the runner: two rooms, a persistent and a plain
// object, a room change asked for in the first room's Room Start and the
// game ended by a quit request. The events' order shows on the release
// console through show_debug_message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/PackageDescription.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

constexpr int32_t kCreate = 0, kOther = 7, kCleanUp = 12;
constexpr int32_t kGameStart = 2, kGameEnd = 3, kRoomStart = 4, kRoomEnd = 5;

class GameRun : public test::RunnerFolderTest {
 protected:
  test::ProcessResult Start(const test::Package& p, std::vector<std::string> args,
                            test::ProcessOptions options = {}) const {
    const std::string path = WritePackage(p);
    const test::ProcessOptions folder = FolderOptions();
    options.env.insert(options.env.end(), folder.env.begin(), folder.env.end());
    options.workingFolder = folder.workingFolder;
    args.insert(args.end(), {"-noerrors", "-game", path});
    test::ProcessResult r = test::RunProcess(KOVRA_EXE, args, options);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    return r;
  }

  static test::ObjectDef Object(test::PackageWriter* w, const std::string& name, bool persistent,
                                const std::string& roomStartExtra = "") {
    test::ObjectDef o;
    o.name = name;
    o.persistent = persistent;
    const std::string prefix = "krl_Object_" + name + "_";
    o.events = {{kCreate, 0, test::AddSayProgram(w, prefix + "Create_0", name + " create")},
                {kOther, kGameStart, test::AddSayProgram(w, prefix + "Other_2", name + " game start")},
                {kOther, kRoomStart, test::AddSayProgram(w, prefix + "Other_4", name + " room start", roomStartExtra)},
                {kOther, kRoomEnd, test::AddSayProgram(w, prefix + "Other_5", name + " room end")},
                {kOther, kGameEnd, test::AddSayProgram(w, prefix + "Other_3", name + " game end")},
                {kCleanUp, 0, test::AddSayProgram(w, prefix + "CleanUp_0", name + " clean up")}};
    return o;
  }
};

TEST_F(GameRun, TwoRoomsWithPersistentAndPlainInstancesRunTheirEventsInOrder) {
  test::PackageWriter w;
  test::ObjectDef keeper = Object(&w, "keeper", true);
  test::ObjectDef plain = Object(&w, "plain", false);
  // Its Room Start asks for the second room: the change happens before the first frame.
  test::ObjectDef mover;
  mover.name = "mover";
  mover.events = {{kOther, kRoomStart,
                   test::AddSayProgram(&w, "krl_Object_mover_Other_4", "mover room start",
                                       "push.i 1\nconv.i.v\npop.v.v builtin.room\n")}};
  test::RoomDef first;
  first.name = "rm_first";
  first.creationCode = test::AddSayProgram(&w, "krl_Room_rm_first_Create", "first room code");
  test::RoomInstanceDef k{0, 0, 0, 100001};
  test::RoomInstanceDef p{0, 0, 1, 100002};
  test::RoomInstanceDef m{0, 0, 2, 100003};
  first.instances = {k, p, m};
  first.creationOrder = {100001, 100002, 100003};
  test::RoomDef second;
  second.name = "rm_second";
  second.creationCode = test::AddSayProgram(&w, "krl_Room_rm_second_Create", "second room code");
  second.instances = {test::RoomInstanceDef{0, 0, 1, 100004}};
  second.creationOrder = {100004};
  w.linkReferences();
  w.header().roomOrder = {0, 1};
  test::WriteObjectChunk(w, {keeper, plain, mover}, 17);
  test::WriteRoomChunk(w, {first, second});

  test::ProcessOptions options;
  options.signalAfter = "Entering main loop.\n";
  const std::string debugLog = folder_ + "/debug.txt";
  const test::ProcessResult r = Start(w.build(), {"-debugoutput", debugLog}, options);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The debug console writes with the release console.
  size_t at = 0;
  for (const char* line : {"GR_D3D_Init()\n", "Tileset_InitTextures()\n", "Sprite_InitTextures()\n", "Audio_Init()\n",
                           "Finished PrepareGame() \n", "About to startroom\n"}) {
    at = r.out.find(line, at);
    EXPECT_NE(at, std::string::npos) << line << r.out;
  }
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{// the first room, at game start
                                      "keeper create", "plain create", "keeper game start", "plain game start",
                                      "first room code", "keeper room start", "plain room start", "mover room start",
                                      // the switch: the plain instance goes with its room
                                      "keeper room end", "plain room end", "plain clean up",
                                      // the second room: the keeper is carried in, not created again
                                      "plain create", "second room code", "keeper room start", "plain room start",
                                      // the end of the game
                                      "keeper room end", "plain room end", "keeper game end", "plain game end",
                                      "keeper clean up", "plain clean up"}))
      << r.out << r.err;
}

// Package timelines whose names lie at the image's first chunk tag and right
// after bytes that look like the engine allocator's block header: the names
// read back, and a restart, the game's end and a second game in the same
// process leave them to the image (the sanitizers end the run otherwise).
TEST_F(GameRun, PackageTimelineNamesStayTheImagesThroughRestartEndAndReload) {
  test::PackageWriter w;
  const auto text = [&w](const std::string& s) { return "push.s " + std::to_string(w.addString(s)) + "\nconv.s.v\n"; };
  const std::string say = "call.i show_debug_message 1\npopz.v\n";
  std::string code;
  for (int k = 0; k < 2; ++k)
    code += text("said:") + "push.i " + std::to_string(k) + "\nconv.i.v\ncall.i timeline_get_name 1\nadd.v.v\n" + say;
  // A name the store makes itself.
  code += "call.i timeline_add 0\npopz.v\n";
  // The first pass restarts the game; the second ends it.
  code += text("passes") + "call.i variable_global_exists 1\nconv.v.b\nbt again\n";
  code += "push.i 1\nconv.i.v\npop.v.v global.passes\n" + text("said:restart") + say;
  code += "call.i game_restart 0\npopz.v\nb done\nagain:\n" + text("said:end") + say;
  code += "push.i 0\nconv.i.v\ncall.i game_end 1\npopz.v\ndone:\nexit.i\n";
  test::RoomDef room;
  room.name = "rm";
  room.creationCode = w.addProgram("krl_RoomCC_rm_Create", test::Assembler().allowUnboundNames().assemble(code));
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, {}, 17);
  test::WriteRoomChunk(w, {room});
  test::ChunkBody& b = w.chunk("TMLN");
  b.u32(2).ref("$near").ref("$marked");
  b.label("$near").u32(8).u32(0);  // image offset 8: the first chunk's tag
  b.label("$marked").ref("$marked:name").u32(0);
  b.u32(0xDEADC0DEu).u32(0xBAADB00Bu).u32(0).u32(0).u32(0).label("$marked:name").cstring("tl_marked").align4();
  const test::Package package = w.build();
  const std::string tag(reinterpret_cast<const char*>(package.image.data()) + 8);
  const std::string second = folder_ + "/second.win";
  std::ofstream(second, std::ios::binary)
      .write(reinterpret_cast<const char*>(package.image.data()), static_cast<std::streamsize>(package.image.size()));

  const test::ProcessResult r = Start(package, {"-exit", second});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> pass = {tag, "tl_marked", "restart", tag, "tl_marked", "end"};
  std::vector<std::string> both = pass;
  both.insert(both.end(), pass.begin(), pass.end());
  EXPECT_EQ(test::SaidLines(r.out), both) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST_F(GameRun, AGameWithoutARoomToStartIsRefused) {
  for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{}, std::vector<uint32_t>{5}}) {
    test::PackageWriter w;
    w.header().roomOrder = order;
    test::WriteRoomChunk(w, {test::RoomDef{}});
    const test::ProcessResult r = Start(w.build(), {"-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("The game has no room to start"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("About to startroom"), std::string::npos) << r.out;
  }
}

// Clean Up events that deactivate every other instance while the room goes
// at the game's end: the persistent controller that ended the game was on
// the list of instances carried out of the room, the deactivation and the
// game end's collection freed it, and the shutdown read it through that
// list (use after free after the game end line). Also without the
// persistent flag, and as a restart.
TEST_F(GameRun, CleanUpDeactivatingAllAtTheGameEndLeavesNothingToReadAfterItWasFreed) {
  const auto cleanUp = [](const std::string& call) {
    return "event obj_a cleanup\n" + call + "    popz.v\n    exit.i\nend\n";
  };
  const std::string deactivate = cleanUp("    push.i 1\n    conv.i.v\n    call.i instance_deactivate_all 1\n");
  const std::string destroy = cleanUp("    push.i @obj_ctl\n    conv.i.v\n    call.i instance_destroy 1\n");
  const std::string endGame =
      "event obj_ctl step 0\n    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  // A restart first, then the end: a global counts the controller's creations.
  const std::string restartThenEnd =
      "event obj_ctl create 0\n    push.s \"runs\"\n    conv.s.v\n    call.i variable_global_exists 1\n"
      "    conv.v.b\n    bt counted\n    push.i 0\n    conv.i.v\n    pop.v.v global.runs\ncounted:\n"
      "    push.v global.runs\n    push.i 1\n    add.i.v\n    pop.v.v global.runs\n    exit.i\nend\n"
      "event obj_ctl step 0\n    push.v global.runs\n    push.i 2\n    set.i.v ge\n    bt finish\n"
      "    call.i game_restart 0\n    popz.v\n    exit.i\nfinish:\n    push.i 0\n    conv.i.v\n"
      "    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  const struct Case {
    const char* what;
    const char* controller;
    std::string events;
  } cases[] = {
      {"persistent controller", "object obj_ctl persistent\n", deactivate + endGame},
      {"plain controller", "object obj_ctl\n", deactivate + endGame},
      {"persistent controller, restart first", "object obj_ctl persistent\n", deactivate + restartThenEnd},
      {"persistent controller destroyed by a Clean Up", "object obj_ctl persistent\n", destroy + endGame},
      {"destroyed by a Clean Up, restart first", "object obj_ctl persistent\n", destroy + restartThenEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::Package game = test::ReadPackageDescription(
        std::string("game \"Clean up\"\nobject obj_a\n") + c.controller +
        "room rm 64 64\nlayer Instances instances 0\ninstance obj_a 8 8\ninstance obj_a 16 8\n"
        "instance obj_ctl 24 8\n" +
        c.events);
    const test::ProcessResult r = RunOffscreen(game, {"-noerrors"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("###game_end###0"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  }
}

// Timelines whose moments change what the step walks: a moment that clears
// its timeline and adds others, adds one the step passes, ends its
// instance, moves the position or switches the timeline, and a timeline run
// backwards. Each moment whose time the position passes runs once, in time
// order and not before its time; one cleared by an earlier one runs not at
// all; the step ends where a moment ended the instance or moved it to
// another position or timeline. Each moment says "<frame>:<name>".
TEST_F(GameRun, TimelineMomentsRunOnceEachByTimeWhateverTheMomentsChange) {
  struct Moment {
    int time;
    std::string name;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> scripts;  // name, what it does after saying
    std::vector<Moment> first, second;  // the two timelines' moments at the start
    double speed, start;
    std::vector<std::string> said;
  };
  const auto add = [](const std::string& tl, int time, const std::string& name) {
    return "    push.i @" + name + "\n    conv.i.v\n    push.d " + std::to_string(time) + "\n    conv.d.v\n    push.v global." +
           tl + "\n    call.i timeline_moment_add_script 3\n    popz.v\n";
  };
  const Case cases[] = {
      {"a moment clears its timeline and adds others",
       {{"a", "    push.v global.tl\n    call.i timeline_clear 1\n    popz.v\n" + add("tl", 2, "c") + add("tl", 7, "d")},
        {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}},
       {{0, "a"}, {1, "b"}, {6, "e"}}, {}, 4, 0, {"1:a", "1:c", "2:d"}},
      {"a moment adds one the step passes",
       {{"a", add("tl", 1, "b")}, {"b", ""}, {"c", ""}},
       {{0, "a"}, {2, "c"}}, {}, 3, 0, {"1:a", "1:b", "1:c"}},
      {"a timeline run backwards",
       {{"a", ""}, {"b", ""}, {"c", ""}},
       {{1, "a"}, {3, "b"}, {5, "c"}}, {}, -2, 6, {"1:c", "2:b", "3:a"}},
      {"a moment ends its instance",
       {{"a", "    call.i instance_destroy 0\n    popz.v\n"}, {"b", ""}},
       {{0, "a"}, {1, "b"}}, {}, 3, 0, {"1:a"}},
      {"a moment moves the position",
       {{"a", "    push.d 10\n    conv.d.v\n    pop.v.v self.timeline_position\n"}, {"b", ""}, {"c", ""}},
       {{0, "a"}, {1, "b"}, {11, "c"}}, {}, 3, 0, {"1:a", "2:c"}},
      {"a moment switches the timeline",
       {{"a", "    push.v global.tl2\n    pop.v.v self.timeline_index\n"}, {"b", ""}, {"x", ""}},
       {{0, "a"}, {1, "b"}}, {{4, "x"}}, 3, 0, {"1:a", "2:x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string d = "game \"Timelines\"\nobject obj_watch\nobject obj_clock\n";
    d += "room rm 64 64\ninstance obj_watch 0 0\ninstance obj_clock 0 0\n";
    d += "event obj_watch create 0\n    push.d 0\n    conv.d.v\n    pop.v.v global.frame\n    exit.i\nend\n";
    d += "event obj_watch step 1\n    push.v global.frame\n    push.d 1\n    add.d.v\n    pop.v.v global.frame\n"
         "    push.v global.frame\n    push.d 3\n    set.d.v gt\n    bf going\n    call.i game_end 0\n    popz.v\n"
         "going:\n    exit.i\nend\n";
    d += "event obj_clock create 0\n    call.i timeline_add 0\n    pop.v.v global.tl\n"
         "    call.i timeline_add 0\n    pop.v.v global.tl2\n";
    for (const Moment& m : c.first) d += add("tl", m.time, m.name);
    for (const Moment& m : c.second) d += add("tl2", m.time, m.name);
    d += "    push.v global.tl\n    pop.v.v self.timeline_index\n";
    d += "    push.d " + std::to_string(c.speed) + "\n    conv.d.v\n    pop.v.v self.timeline_speed\n";
    d += "    push.d " + std::to_string(c.start) + "\n    conv.d.v\n    pop.v.v self.timeline_position\n";
    d += "    push.d 1\n    conv.d.v\n    pop.v.v self.timeline_running\n    exit.i\nend\n";
    for (const auto& [name, action] : c.scripts)
      d += "script " + name + "\n    push.s \"said:\"\n    conv.s.v\n    push.v global.frame\n    call.i string 1\n"
           "    add.v.v\n    push.s \":" + name + "\"\n    conv.s.v\n    add.v.v\n    call.i show_debug_message 1\n"
           "    popz.v\n" + action + "    exit.i\nend\n";
    const test::ProcessResult r = Start(test::ReadPackageDescription(d), {});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(test::SaidLines(r.out), c.said) << r.out << r.err;
  }
}

}  // namespace
