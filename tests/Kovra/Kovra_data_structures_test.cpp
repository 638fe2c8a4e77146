// Written games that flood the data-structure and buffer tables and the
// asynchronous queue in one step, and that build chains of nested marked
// maps and lists 100,000 deep, destroyed by the script or left to the
// game's end. Each ends itself at its own step with exit code 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/TriedCalls.h"

namespace {

using namespace test::script;

constexpr int32_t kCreate = 0, kStep = 3, kOther = 7, kAsyncSocial = 70;

std::string Self(const std::string& name) { return "push.v self." + name + "\n"; }
std::string Store(const std::string& name, const std::string& value) { return value + "pop.v.v self." + name + "\n"; }
std::string Text(const std::string& text) { return test::TextValue(text); }
// self.first + self.i
std::string FirstPlusI() { return Self("first") + Self("i") + "add.v.v\n"; }

// for (self.i = 0; self.i < n; self.i += 1) body
std::string Loop(const std::string& label, int32_t n, const std::string& body) {
  return Store("i", Arg(0)) + label + ":\n" + Self("i") + "push.d " + std::to_string(n) + "\nset.d.v lt\nbf " + label +
         "_end\n" + body + Store("i", Self("i") + "push.d 1\nadd.d.v\n") + "b " + label + "\n" + label + "_end:\n";
}

// show_debug_message("said:" + label + string(value))
std::string Say(const std::string& label, const std::string& value) {
  return Text("said:" + label) + value + "call.i string 1\nadd.v.v\n" + Call("show_debug_message", 1) + Discard();
}

std::string EndGame() { return Call("game_end", {Arg(0)}) + Discard(); }

// Only in the first step.
std::string FirstStepOnly(const std::string& code) {
  return Self("t") + "push.d 0\nset.d.v eq\nbf later\n" + code + "later:\n" +
         Store("t", Self("t") + "push.d 1\nadd.d.v\n");
}

test::Package OneObjectGame(test::PackageWriter& w, const std::string& step, const std::string& async = "") {
  const test::Assembler assembler = test::Assembler().allowUnboundNames();
  // Only the step pushes texts: its table comes first in the package's.
  const test::Program stepProgram = assembler.assemble(step + "exit.i\n");
  w.addStrings(stepProgram.strings);
  const std::string create = Store("t", Arg(0)) + Arg(0) + "pop.v.v global.events\nexit.i\n";
  test::ObjectDef o;
  o.name = "probe";
  o.events = {{kCreate, 0, w.addProgram("krl_Object_probe_Create_0", assembler.assemble(create))},
              {kStep, 0, w.addProgram("krl_Object_probe_Step_0", stepProgram)}};
  if (!async.empty())
    o.events.push_back({kOther, kAsyncSocial, w.addProgram("krl_Object_probe_Other_70", assembler.assemble(async))});
  return test::OneInstanceGame(w, {o}, test::RoomDef{});
}

class DataStructuresRun : public test::RunnerFolderTest {};

// Making n of a kind, their indices from self.first up (a number), and
// destroying them; then the next one made takes the first index again.
std::string Flood(const std::string& kind, int32_t n, const std::string& create, const std::string& destroy) {
  const std::string index = Call("real", {create});
  return Store("first", index) + Loop(kind + "_make", n - 1, create + Discard()) +
         Loop(kind + "_free", n, Call(destroy, {FirstPlusI()}) + Discard()) + Store("again", index) +
         Say(kind + " again - first=", Self("again") + Self("first") + "sub.v.v\n") + Call(destroy, {Self("again")}) +
         Discard();
}

TEST_F(DataStructuresRun, ATableOrTheQueueFloodedInOneStepKeepsTheGameGoing) {
  constexpr int32_t kItems = 100000, kEvents = 30000, kHeavyItems = 20000;
  test::PackageWriter w;
  const std::string flood =
      Flood("lists", kItems, Call("ds_list_create", 0), "ds_list_destroy") +
      Flood("maps", kItems, Call("ds_map_create", {Arg(1)}), "ds_map_destroy") +
      Flood("buffers", kItems, Call("buffer_create", {Arg(1), Arg(0), Arg(1)}), "buffer_delete") +
      Flood("cameras", kHeavyItems, Call("camera_create", 0), "camera_destroy") +
      Flood("systems", kHeavyItems, Call("part_system_create", 0), "part_system_destroy") +
      Loop("post", kEvents, Call("event_perform_async", {Arg(kAsyncSocial), Arg(-1)}) + Discard());
  // The events are all delivered before the third step.
  const std::string step = FirstStepOnly(flood) + Self("t") + "push.d 3\nset.d.v eq\nbf done\n" +
                           Say("events=", "push.v global.events\n") + EndGame() + "done:\n";
  const std::string async = "push.v global.events\npush.d 1\nadd.d.v\npop.v.v global.events\nexit.i\n";
  const test::ProcessResult r = RunOffscreen(OneObjectGame(w, step, async), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("###game_end###0\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"lists again - first=0", "maps again - first=0", "buffers again - first=0",
                                      "cameras again - first=0", "systems again - first=0", "events=30000"}))
      << r.out << r.err;
}

// A chain of n structures from self.first, each owning the next: made by
// make (leaving the index), linked by link (self.prev owns self.cur).
std::string Chain(const std::string& label, int32_t n, const std::string& make, const std::string& link) {
  return Store("first", make) + Store("prev", Self("first")) +
         Loop(label, n - 1, Store("cur", make) + link + Store("prev", Self("cur")));
}

TEST_F(DataStructuresRun, NestedChainsAHundredThousandDeepAreDestroyedAndLeftToTheEnd) {
  constexpr int32_t kDepth = 100000;
  test::PackageWriter w;
  const std::string map = Call("ds_map_create", {Arg(1)});
  const std::string list = Call("ds_list_create", 0);
  const std::string addMap = Call("ds_map_add_map", {Self("prev"), Text("k"), Self("cur")}) + Discard();
  auto listAdd = [](const std::string& mark) {
    return Call("ds_list_add", {Self("prev"), Self("cur")}) + Discard() + Call(mark, {Self("prev"), Arg(0)}) +
           Discard();
  };
  // ds_exists(self.prev, kind): the deepest of the chain.
  auto deepest = [](int32_t kind) { return Call("ds_exists", {Self("prev"), Arg(kind)}); };
  const std::string chains =
      Chain("maps", kDepth, map, addMap) + Call("ds_map_destroy", {Self("first")}) + Discard() +
      Say("deepest map=", deepest(1)) + Chain("lists", kDepth, list, listAdd("ds_list_mark_as_list")) +
      Call("ds_list_destroy", {Self("first")}) + Discard() + Say("deepest list=", deepest(2)) +
      // Left to the game's end: maps owning lists, lists owning maps in
      // turn, then marked lists alone.
      Chain("pairs", kDepth / 2, map,
            Store("pair", list) + Call("ds_map_add_list", {Self("prev"), Text("k"), Self("pair")}) + Discard() +
                Call("ds_list_add", {Self("pair"), Self("cur")}) + Discard() +
                Call("ds_list_mark_as_map", {Self("pair"), Arg(0)}) + Discard()) +
      Say("pairs deepest map=", deepest(1)) + Chain("keptlists", kDepth, list, listAdd("ds_list_mark_as_list")) +
      Say("built", Text("")) + EndGame();
  const test::ProcessResult r = RunOffscreen(OneObjectGame(w, FirstStepOnly(chains)), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Stack Overflow"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("###game_end###0\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"deepest map=0", "deepest list=0", "pairs deepest map=1", "built"}))
      << r.out << r.err;
}

}  // namespace
