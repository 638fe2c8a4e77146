// A written game run offscreen for 120 frames with a time source, an alarm,
// a timeline and moving instances, which saves its state at frame 60. A
// second run of the same package loads that save at its start and plays the
// last 60 frames: both runs end in the same state. Then games whose script
// code works against a load: Clean Up events that delete or save into the
// loaded buffer, records naming a room the game cannot run, and a save taken
// while a room makes its instances.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
constexpr int32_t kBufferGrow = 1, kBufferFixed = 0, kBufferU8 = 1, kBufferS32 = 6;
constexpr int32_t kStepNormal = 0, kStepEnd = 2;

// Room "rm" of the game, with its creation code: an instance of the first
// object (100001) and the second placed one (by default 100002 of the
// second object), written with the objects.
void WriteTwoInstanceRoom(test::PackageWriter& w, int32_t roomCode, const std::vector<test::ObjectDef>& objects,
                          const test::RoomInstanceDef& second = test::RoomInstanceDef{0, 0, 1, 100002}) {
  test::RoomDef rm;
  rm.name = "rm";
  rm.creationCode = roomCode;
  rm.instances = {test::RoomInstanceDef{0, 0, 0, 100001}, second};
  rm.creationOrder = {100001, 100002};
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, objects, 17);
  test::WriteRoomChunk(w, {rm});
}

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
  WriteTwoInstanceRoom(w, roomCode, {mover, counter});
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
  WriteTwoInstanceRoom(w, roomCode, {keeper, counter});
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

// The controller of a one-room game of three rooms saves the game into a
// buffer at frame 2 (the record's room field then overwritten when asked),
// changes a global after it, queues the buffer at frame 3 (once: the mark
// lives in a list, which no load replaces) and reports and ends at frame 6.
// Its Clean Up says so each time and runs `cleanUp` once, from the load.
using CleanUpCode = std::function<void(Code&)>;
constexpr int kRoomAsSaved = -1000;

test::Package BufferLoadGame(const CleanUpCode& cleanUp, int savedRoom = kRoomAsSaved) {
  test::PackageWriter w;
  Code create(&w);
  create.Set("global.frame", 0).Set("global.mark", 0);
  create.Call("ds_list_create", 0).Pop("global.loads");
  create.Num(1).Num(kBufferGrow).Num(4096).Call("buffer_create", 3).Pop("global.buf");
  Code step(&w);
  step.Increment("global.frame");

  Code save(&w);
  save.Set("global.mark", 1).Num(0).Num(0).Push("global.buf").Call("buffer_seek", 3).Drop();
  save.Push("global.buf").Call("game_save_buffer", 1).Drop();
  // The header's third field is the current room.
  if (savedRoom != kRoomAsSaved)
    save.Num(savedRoom).Num(kBufferS32).Num(8).Push("global.buf").Call("buffer_poke", 4).Drop();
  save.Set("global.mark", 2);
  Code load(&w);
  load.Push("global.loads").Call("ds_list_size", 1).Num(0).Text("set.v.v eq\nbf loaded\n");
  load.Num(1).Push("global.loads").Call("ds_list_add", 2).Drop();
  load.Push("global.buf").Call("game_load_buffer", 1).Drop().Text("loaded:\n");
  Code report(&w);
  report.Num(0).Call("instance_number", 1).Pop("global.ctrls");
  report.Say("frame", "global.frame").Say("mark", "global.mark").Say("ctrls", "global.ctrls");
  report.Num(0).Call("game_end", 1).Drop();
  Code endStep(&w);
  endStep.When("global.frame", 2, "saved", save).When("global.frame", 3, "queued", load);
  endStep.When("global.frame", 6, "reported", report);

  Code clean(&w);
  clean.Str("said:clean up").Call("show_debug_message", 1).Drop();
  clean.Push("global.loads").Call("ds_list_size", 1).Num(1).Text("set.v.v eq\nbf done\n");
  clean.Num(2).Push("global.loads").Call("ds_list_add", 2).Drop();
  cleanUp(clean);
  clean.Text("done:\n");

  test::ObjectDef ctrl;
  ctrl.name = "obj_ctrl";
  ctrl.events = {{kCreate, 0, create.Add("krl_Object_obj_ctrl_Create_0")},
                 {kStep, kStepNormal, step.Add("krl_Object_obj_ctrl_Step_0")},
                 {kStep, kStepEnd, endStep.Add("krl_Object_obj_ctrl_Step_2")},
                 {kCleanUp, 0, clean.Add("krl_Object_obj_ctrl_CleanUp_0")}};
  test::RoomDef rm0, rm1, rm2;
  rm0.name = "rm0";
  rm0.instances = {test::RoomInstanceDef{0, 0, 0, 100001}};
  rm0.creationOrder = {100001};
  rm1.name = "rm1";
  rm2.name = "rm2";
  w.linkReferences();
  w.header().roomOrder = {0, 1, 2};
  test::WriteObjectChunk(w, {ctrl}, 17);
  test::WriteRoomChunk(w, {rm0, rm1, rm2});
  return w.build();
}

// The Clean Up events of the rooms a load frees run while the record is
// read: what they do to the queued buffer does not reach the load, which
// applies the record that was queued (its mark of before the change) with
// the controller in it, and the game goes on.
TEST_F(SaveGameRun, CleanUpDuringTheLoadCannotChangeTheRecordBeingRead) {
  struct Case {
    const char* name;
    CleanUpCode cleanUp;
    std::vector<std::string> said;
  };
  const std::vector<std::string> once = {"clean up", "frame=6", "mark=1", "ctrls=1", "clean up"};
  const std::vector<Case> cases = {
      // Deletes the buffer and makes buffers of its size full of 0xFF, which
      // take its memory.
      {"delete and remake",
       [](Code& c) {
         c.Push("global.buf").Call("buffer_delete", 1).Drop();
         for (int k = 0; k < 4; ++k) {
           c.Num(1).Num(kBufferFixed).Num(4096).Call("buffer_create", 3).Pop("global.junk");
           c.Num(4096).Num(255).Num(kBufferU8).Num(0).Push("global.junk").Call("buffer_fill", 5).Drop();
         }
       },
       once},
      // Saves the game into the same buffer from its start, as a game that
      // saves when a room is left.
      {"save again",
       [](Code& c) {
         c.Num(0).Num(0).Push("global.buf").Call("buffer_seek", 3).Drop();
         c.Push("global.buf").Call("game_save_buffer", 1).Drop();
       },
       once},
      // Saves into a file and loads it: a load of its own, performed at the
      // next step, whose Clean Up says so once more.
      {"save a file and load it",
       [](Code& c) {
         c.Str("again.dat").Call("game_save", 1).Drop().Str("again.dat").Call("game_load", 1).Drop();
       },
       {"clean up", "clean up", "frame=6", "mark=1", "ctrls=1", "clean up"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const test::ProcessResult run = Start(Write(BufferLoadGame(k.cleanUp)));
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(test::SaidLines(run.out), k.said) << run.out << run.err;
    EXPECT_EQ((run.out + run.err).find("WARNING"), std::string::npos) << run.out << run.err;
  }
}

// A record whose current room the game cannot run (a room it does not
// have, or one the record does not hold) is refused before anything is
// applied, with its warning; the game goes on as it was (the mark of after
// the save).
TEST_F(SaveGameRun, ARecordOfARoomTheGameCannotRunIsRefused) {
  struct Case {
    int room;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {7, "WARNING: Game load failed, the saved room 7 is not one of this game's rooms\n"},
      {-3, "WARNING: Game load failed, the saved room -3 is not one of this game's rooms\n"},
      {3, "WARNING: Game load failed, the saved room 3 is not one of this game's rooms\n"},
      // A room of the game, never entered: the record holds no room there.
      {1, "WARNING: Game load failed, the saved room 1 is not in the record\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.room);
    const test::ProcessResult run = Start(Write(BufferLoadGame([](Code&) {}, k.room)));
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(test::SaidLines(run.out), (std::vector<std::string>{"frame=6", "mark=2", "ctrls=1", "clean up"}))
        << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(k.warning), std::string::npos) << run.out << run.err;
  }
}

// The controller saves in its Create when the room is entered, before the
// room has run the thing's Create; the run loads that save at frame 2
// (once), and reports and ends at frame 4 of the loaded game. The thing gets
// its Create and its room creation code again after the load; the
// controller, whose Create had run, does not.
test::Package CreateSaveGame() {
  test::PackageWriter w;
  Code ctrlCreate(&w);
  ctrlCreate.Str("said:ctrl create").Call("show_debug_message", 1).Drop();
  ctrlCreate.Set("global.frame", 0).Call("ds_list_create", 0).Pop("global.loads");
  ctrlCreate.Str("save.dat").Call("game_save", 1).Drop();
  Code step(&w);
  step.Increment("global.frame");
  Code load(&w);
  load.Push("global.loads").Call("ds_list_size", 1).Num(0).Text("set.v.v eq\nbf loaded\n");
  load.Num(1).Push("global.loads").Call("ds_list_add", 2).Drop();
  load.Str("save.dat").Call("game_load", 1).Drop().Text("loaded:\n");
  Code report(&w);
  report.Num(1).Call("instance_number", 1).Pop("global.things");
  report.Say("hp", "1.hp").Say("tag", "1.tag").Say("things", "global.things").Num(0).Call("game_end", 1).Drop();
  Code endStep(&w);
  endStep.When("global.frame", 2, "queued", load).When("global.frame", 4, "reported", report);
  Code thingCreate(&w);
  thingCreate.Set("self.hp", 10).Str("said:thing create").Call("show_debug_message", 1).Drop();
  Code thingCode(&w);
  thingCode.Set("self.tag", 5);

  test::ObjectDef ctrl, thing;
  ctrl.name = "obj_ctrl";
  ctrl.events = {{kCreate, 0, ctrlCreate.Add("krl_Object_obj_ctrl_Create_0")},
                 {kStep, kStepNormal, step.Add("krl_Object_obj_ctrl_Step_0")},
                 {kStep, kStepEnd, endStep.Add("krl_Object_obj_ctrl_Step_2")}};
  thing.name = "obj_thing";
  thing.events = {{kCreate, 0, thingCreate.Add("krl_Object_obj_thing_Create_0")}};
  test::RoomInstanceDef placed{0, 0, 1, 100002};
  placed.creationCode = thingCode.Add("krl_RoomCC_rm_100002");
  WriteTwoInstanceRoom(w, -1, {ctrl, thing}, placed);
  return w.build();
}

TEST_F(SaveGameRun, ASaveTakenWhileTheRoomMakesItsInstancesLoadsWithEveryCreateRun) {
  const test::ProcessResult run = Start(Write(CreateSaveGame()));
  ASSERT_FALSE(run.timedOut) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(test::SaidLines(run.out),
            (std::vector<std::string>{"ctrl create", "thing create", "thing create", "hp=10", "tag=5", "things=1"}))
      << run.out << run.err;
  EXPECT_EQ((run.out + run.err).find("WARNING"), std::string::npos) << run.out << run.err;
}

// A controller and a thing: the run saves at frame 2 and reports and ends at
// frame 4; a run that finds the save queues it from the room's code.
test::Package TwoInstanceGame() {
  test::PackageWriter w;
  Code room(&w);
  room.Set("global.frame", 0);
  room.Str("save.dat").Call("file_exists", 1).Text("conv.v.b\nbf fresh\n");
  room.Str("save.dat").Call("game_load", 1).Drop().Text("fresh:\n");
  const int32_t roomCode = room.Add("krl_Room_rm_Create");
  Code step(&w);
  step.Increment("global.frame");
  Code save(&w);
  save.Str("save.dat").Call("game_save", 1).Drop();
  Code report(&w);
  report.Num(1).Call("instance_number", 1).Pop("global.things");
  report.Say("frame", "global.frame").Say("things", "global.things").Num(0).Call("game_end", 1).Drop();
  Code endStep(&w);
  endStep.When("global.frame", 2, "saved", save).When("global.frame", 4, "reported", report);
  test::ObjectDef ctrl, thing;
  ctrl.name = "obj_ctrl";
  ctrl.events = {{kStep, kStepNormal, step.Add("krl_Object_obj_ctrl_Step_0")},
                 {kStep, kStepEnd, endStep.Add("krl_Object_obj_ctrl_Step_2")}};
  thing.name = "obj_thing";
  WriteTwoInstanceRoom(w, roomCode, {ctrl, thing});
  return w.build();
}

// The saved game file somewhere under the run's folder.
std::string FindSave(const std::string& folder) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename() == "save.dat") return e.path().string();
  return "";
}

// An instance record starts with its id, flags and object index.
size_t ThingRecord(const std::string& bytes) {
  for (size_t at = 0; at + 12 <= bytes.size(); ++at) {
    int32_t id = 0, object = 0;
    std::memcpy(&id, bytes.data() + at, 4);
    std::memcpy(&object, bytes.data() + at + 8, 4);
    if (id == 100002 && object == 1) return at;
  }
  return std::string::npos;
}

// A save file edited between two runs: an instance of an object the game
// does not have, or two instances of one id in a room, is refused before
// anything is applied, with its warning, and the second run goes on fresh.
TEST_F(SaveGameRun, ASaveOfObjectsOrIdsTheGameCannotHoldIsRefused) {
  struct Case {
    const char* name;
    size_t offset;  // from the thing's record
    int32_t value;
  };
  const std::vector<Case> cases = {{"object 99", 8, 99}, {"the controller's id", 0, 100001}};
  const std::vector<std::string> said = {"frame=4", "things=1"};
  const std::string game = Write(TwoInstanceGame());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string old = FindSave(folder_);
    if (!old.empty()) std::filesystem::remove(old);
    const test::ProcessResult first = Start(game);
    ASSERT_FALSE(first.timedOut) << first.out << first.err;
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(test::SaidLines(first.out), said) << first.out << first.err;
    const std::string path = FindSave(folder_);
    ASSERT_FALSE(path.empty());
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = ThingRecord(bytes);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at + k.offset, &k.value, 4);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const test::ProcessResult second = Start(game);
    ASSERT_FALSE(second.timedOut) << second.out << second.err;
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(test::SaidLines(second.out), said) << second.out << second.err;
    EXPECT_NE((second.out + second.err).find("WARNING: Game load failed, the saved record is damaged or cut short\n"),
              std::string::npos)
        << second.out << second.err;
  }
}

}  // namespace
