// A written game run offscreen for 120 frames with a time source, an alarm,
// a timeline and moving instances, which saves its state at frame 60. A
// second run of the same package loads that save at its start and plays the
// last 60 frames: both runs end in the same state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/CodeBuilder.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/TimeLineChunk.h"

namespace {

using test::Code;

constexpr int32_t kCreate = 0, kAlarm = 2, kStep = 3, kCleanUp = 12;
constexpr int32_t kStepNormal = 0, kStepEnd = 2;

class SaveGameRun : public test::RunnerFolderTest {
 protected:
  std::string Write(const test::Package& p) const { return WritePackage(p); }
  test::ProcessResult Start(const std::string& game) const {
    test::ProcessOptions options = FolderOptions();
    options.timeoutMs = test::kRunGuardMs;
    return test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", game}, options);
  }
};

test::Package Game() {
  test::PackageWriter w;
  // The time source's callback: a script.
  const int32_t tickCode = Code(&w)
                               .Increment("global.ticks")
                               .Str("said:tick")
                               .Call("show_debug_message", 1)
                               .Drop()
                               .Add("krl_Script_ts_tick");
  const int32_t tickScript = w.addScript("krl_Script_ts_tick", static_cast<uint32_t>(tickCode));

  // A fresh run starts its counters; a run that finds the save loads it at
  // the start of its first step. Both make a time source firing every 10
  // frames: time sources are not part of a save.
  Code fresh(&w);
  fresh.Set("global.frame", 0).Set("global.ticks", 0).Set("global.alarms", 0).Set("global.moments", 0);
  Code room(&w);
  room.Str("save.dat").Call("file_exists", 1).Text("conv.v.b\nbf fresh\n");
  room.Str("save.dat").Call("game_load", 1).Drop().Text("b made\nfresh:\n" + fresh.text() + "made:\n");
  room.Num(-1).Num(0).Call("array_create", 1).Num(tickScript + 100000).Num(1).Num(10).Num(1);
  room.Call("time_source_create", 6).Pop("global.source");
  room.Push("global.source").Call("time_source_start", 1).Drop();
  const int32_t roomCode = room.Add("krl_Room_rm_Create");

  // The mover walks right and down, rings its alarm every 25 frames and
  // plays a timeline of three moments.
  Code moverCreate(&w);
  moverCreate.Set("self.hspeed", 2).Set("self.vspeed", 1).Set("self.timeline_index", 0).Set("self.timeline_running", 1);
  moverCreate.Num(25).Num(0).Call("alarm_set", 2).Drop();
  Code moverAlarm(&w);
  moverAlarm.Increment("global.alarms").Num(25).Num(0).Call("alarm_set", 2).Drop();
  const int32_t momentCode = Code(&w).Increment("global.moments").Add("tl_moment");

  // The counter counts frames, saves at the end of frame 60 and reports and
  // ends the game at the end of frame 120.
  Code save(&w);
  save.Str("save.dat").Call("game_save", 1).Drop();
  Code report(&w);
  report.Say("frame", "global.frame").Say("x", "0.x").Say("y", "0.y").Say("ticks", "global.ticks");
  report.Say("alarms", "global.alarms").Say("moments", "global.moments").Num(0).Call("game_end", 1).Drop();
  Code counterStep(&w);
  counterStep.Increment("global.frame");
  Code counterEnd(&w);
  counterEnd.When("global.frame", 60, "saved", save).When("global.frame", 120, "reported", report);

  test::ObjectDef mover, counter;
  mover.name = "obj_mover";
  mover.events = {{kCreate, 0, moverCreate.Add("krl_Object_obj_mover_Create_0")},
                  {kAlarm, 0, moverAlarm.Add("krl_Object_obj_mover_Alarm_0")}};
  counter.name = "obj_counter";
  counter.events = {{kStep, kStepNormal, counterStep.Add("krl_Object_obj_counter_Step_0")},
                    {kStep, kStepEnd, counterEnd.Add("krl_Object_obj_counter_Step_2")}};
  test::RoomDef rm;
  rm.name = "rm";
  rm.creationCode = roomCode;
  rm.instances = {test::RoomInstanceDef{0, 0, 0, 100001}, test::RoomInstanceDef{0, 0, 1, 100002}};
  rm.creationOrder = {100001, 100002};
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, {mover, counter}, 17);
  test::WriteRoomChunk(w, {rm});
  test::WriteTimeLineChunk(w, {test::TimeLineDef{true, "tl", {{10, momentCode}, {40, momentCode}, {90, momentCode}}}});
  return w.build();
}

// The report at the end, after one "tick" line per firing of the run's own
// time source.
std::vector<std::string> Expected(int ticks) {
  std::vector<std::string> said(static_cast<size_t>(ticks), "tick");
  for (const char* line : {"frame=120", "x=240", "y=120", "ticks=12", "alarms=4", "moments=3"}) said.push_back(line);
  return said;
}

TEST_F(SaveGameRun, ASecondRunLoadsTheSaveOfFrame60AndEndsInTheSameState) {
  const std::string game = Write(Game());
  const test::ProcessResult first = Start(game);
  ASSERT_FALSE(first.timedOut) << first.out << first.err;
  EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_EQ(test::SaidLines(first.out), Expected(12)) << first.out << first.err;

  // The second run plays 60 frames of its own from the loaded state.
  const test::ProcessResult second = Start(game);
  ASSERT_FALSE(second.timedOut) << second.out << second.err;
  EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_EQ(test::SaidLines(second.out), Expected(6)) << second.out << second.err;
  EXPECT_EQ((first.out + first.err + second.out + second.err).find("WARNING"), std::string::npos)
      << first.out << second.out;
}

// A game that saves at frame 3 and ends at frame 6; a run that finds the
// save loads it at its first step. Its keeper says how many keepers exist
// in its Clean Up.
test::Package CleanUpGame() {
  test::PackageWriter w;
  Code room(&w);
  room.Str("save.dat").Call("file_exists", 1).Text("conv.v.b\nbf fresh\n");
  room.Str("save.dat").Call("game_load", 1).Drop().Text("b made\nfresh:\n");
  room.Set("global.frame", 0).Text("made:\n");
  const int32_t roomCode = room.Add("krl_Room_rm_Create");
  Code cleanUp(&w);
  cleanUp.Str("said:clean up, keepers ").Num(0).Call("instance_number", 1).Call("string", 1).Text("add.v.v\n");
  cleanUp.Call("show_debug_message", 1).Drop();
  Code step(&w);
  step.Increment("global.frame");
  Code save(&w);
  save.Str("save.dat").Call("game_save", 1).Drop();
  Code end(&w);
  end.Num(0).Call("game_end", 1).Drop();
  Code endStep(&w);
  endStep.When("global.frame", 3, "saved", save).When("global.frame", 6, "ended", end);

  test::ObjectDef keeper, counter;
  keeper.name = "obj_keeper";
  keeper.events = {{kCleanUp, 0, cleanUp.Add("krl_Object_obj_keeper_CleanUp_0")}};
  counter.name = "obj_counter";
  counter.events = {{kStep, kStepNormal, step.Add("krl_Object_obj_counter_Step_0")},
                    {kStep, kStepEnd, endStep.Add("krl_Object_obj_counter_Step_2")}};
  test::RoomDef rm;
  rm.name = "rm";
  rm.creationCode = roomCode;
  rm.instances = {test::RoomInstanceDef{0, 0, 0, 100001}, test::RoomInstanceDef{0, 0, 1, 100002}};
  rm.creationOrder = {100001, 100002};
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, {keeper, counter}, 17);
  test::WriteRoomChunk(w, {rm});
  return w.build();
}

TEST_F(SaveGameRun, ALoadRunsTheCleanUpOfTheInstancesItReplaces) {
  const std::string game = Write(CleanUpGame());
  const test::ProcessResult first = Start(game);
  ASSERT_FALSE(first.timedOut) << first.out << first.err;
  EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_EQ(test::SaidLines(first.out), (std::vector<std::string>{"clean up, keepers 1"})) << first.out << first.err;
  // The load replaces the keeper of the second run's room, which cleans up
  // with the room still whole; the loaded keeper cleans up at the end.
  const test::ProcessResult second = Start(game);
  ASSERT_FALSE(second.timedOut) << second.out << second.err;
  EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_EQ(test::SaidLines(second.out), (std::vector<std::string>{"clean up, keepers 1", "clean up, keepers 1"}))
      << second.out << second.err;
}

}  // namespace
