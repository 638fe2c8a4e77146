// Written games that flood the data-structure and buffer tables and the
// asynchronous queue in one step, that build chains of nested marked maps
// and lists 100,000 deep, destroyed by the script or left to the game's end,
// and that move values out of owning containers, destroy nested structures
// and mark one structure in two owners. Each ends itself at its own step
// with exit code 0.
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

// "say label=ds_exists(value, kind)"
std::string SayExists(const std::string& label, const std::string& value, int32_t kind) {
  return Say(label, Call("ds_exists", {value, Arg(kind)}));
}

constexpr int32_t kMapKind = 1, kListKind = 2;

TEST_F(DataStructuresRun, AValueReadOutOfAnOwningMapOwnsNothing) {
  test::PackageWriter w;
  // P owns C; the first of P's values goes into a list and a second map.
  const std::string moved =
      Store("p", Call("ds_map_create", 0)) + Store("c", Call("ds_map_create", 0)) +
      Call("ds_map_add", {Self("c"), Text("x"), Arg(1)}) + Discard() +
      Call("ds_map_add_map", {Self("p"), Text("c"), Self("c")}) + Discard() +
      Store("values", Call("ds_map_values_to_array", {Self("p")})) + Store("l", Call("ds_list_create", 0)) +
      Call("ds_list_add", {Self("l"), Call("array_get", {Self("values"), Arg(0)})}) + Discard() +
      Store("m2", Call("ds_map_create", 0)) +
      Call("ds_map_add", {Self("m2"), Text("k"), Call("array_get", {Self("values"), Arg(0)})}) + Discard() +
      Call("ds_list_destroy", {Self("l")}) + Discard() + SayExists("child after the list=", Self("c"), kMapKind) +
      Store("n", Call("ds_map_create", 0)) + Call("ds_map_add", {Self("n"), Text("mine"), Arg(1)}) + Discard() +
      Call("ds_map_destroy", {Self("m2")}) + Discard() + SayExists("script map after m2=", Self("n"), kMapKind) +
      // The old value ds_map_set_post hands back.
      Store("c2", Call("ds_list_create", 0)) + Call("ds_map_add_list", {Self("p"), Text("l"), Self("c2")}) + Discard() +
      Store("old", Call("ds_map_set_post", {Self("p"), Text("l"), Arg(0)})) + Store("l2", Call("ds_list_create", 0)) +
      Call("ds_list_add", {Self("l2"), Self("old")}) + Discard() + Call("ds_list_destroy", {Self("l2")}) + Discard() +
      SayExists("list after set_post=", Self("c2"), kListKind) +
      Say("nested=", Call("ds_map_find_value", {Call("ds_map_find_value", {Self("p"), Text("c")}), Text("x")})) +
      Call("ds_map_destroy", {Self("p")}) + Discard() + SayExists("child after p=", Self("c"), kMapKind) +
      SayExists("script map after p=", Self("n"), kMapKind) + EndGame();
  const test::ProcessResult r = RunOffscreen(OneObjectGame(w, FirstStepOnly(moved)), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("###game_end###0\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"child after the list=1", "script map after m2=1", "list after set_post=1",
                                      "nested=1", "child after p=0", "script map after p=1"}))
      << r.out << r.err;
}

TEST_F(DataStructuresRun, AMarkWhoseStructureIsDestroyedNamesNothing) {
  test::PackageWriter w;
  // The script destroys what an owner nests, then makes its own structure,
  // which takes the freed index.
  const std::string script =
      // A map nested by ds_map_add_map.
      Store("p", Call("ds_map_create", 0)) + Store("c", Call("ds_map_create", 0)) +
      Call("ds_map_add_map", {Self("p"), Text("c"), Self("c")}) + Discard() + Call("ds_map_destroy", {Self("c")}) +
      Discard() + Store("n", Call("ds_map_create", 0)) + Call("ds_map_add", {Self("n"), Text("x"), Arg(1)}) +
      Discard() + Say("same index ", Call("real", {Self("n")}) + Call("real", {Self("c")}) + "sub.v.v\n") +
      Say("map encoded ", Call("json_encode", {Self("p")})) + Call("ds_map_destroy", {Self("p")}) + Discard() +
      SayExists("script map ", Self("n"), kMapKind) +
      // A list nested by json_decode.
      Store("j", Call("json_decode", {Text("{\\\"l\\\":[1,2]}")})) +
      Store("jl", Call("ds_map_find_value", {Self("j"), Text("l")})) + Call("ds_list_destroy", {Self("jl")}) +
      Discard() + Store("nl", Call("ds_list_create", 0)) + Call("ds_list_add", {Self("nl"), Arg(5)}) + Discard() +
      Say("decoded ", Call("json_encode", {Self("j")})) + Call("ds_map_destroy", {Self("j")}) + Discard() +
      SayExists("script list ", Self("nl"), kListKind) + EndGame();
  const test::ProcessResult r = RunOffscreen(OneObjectGame(w, FirstStepOnly(script)), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"same index 0", "map encoded {\"c\":null}",
                                                              "script map 1", "decoded {\"l\":null}", "script list 1"}))
      << r.out << r.err;
}

TEST_F(DataStructuresRun, AMarkedAsyncMapTheRuntimeDestroysLeavesTheScriptsMapThatTakesItsIndex) {
  test::PackageWriter w;
  // The first step posts a map as an event's async_load; the event marks it
  // in the script's own map; the runtime destroys it after the event.
  const std::string post = Store("a", Call("ds_map_create", 0)) + Call("ds_map_add", {Self("a"), Text("id"), Arg(7)}) +
                           Discard() + Call("event_perform_async", {Arg(kAsyncSocial), Self("a")}) + Discard() +
                           Store("mine", Call("ds_map_create", 0)) + "push.v self.mine\npop.v.v global.mine\n";
  // The maps the script makes next fill the lowest free indices, the
  // event's among them.
  std::string made, live;
  for (int32_t i = 0; i < 4; ++i) {
    const std::string n = "n" + std::to_string(i);
    made += Store(n, Call("ds_map_create", 0)) + Call("ds_map_add", {Self(n), Text("x"), Arg(1)}) + Discard();
    live += Call("ds_exists", {Self(n), Arg(kMapKind)}) + (i > 0 ? "add.v.v\n" : "");
  }
  const std::string later =
      Self("t") + "push.d 2\nset.d.v eq\nbf done\n" + made + SayExists("index taken ", Self("a"), kMapKind) +
      Say("encoded ", Call("json_encode", {Self("mine")})) + Call("ds_map_destroy", {Self("mine")}) + Discard() +
      Say("script maps ", live) + EndGame() + "done:\n";
  // No texts here: only the step's go into the package's table.
  const std::string async =
      Call("ds_map_add_map", {"push.v global.mine\n", Arg(1), "push.v builtin.async_load\n"}) + Discard() + "exit.i\n";
  const test::ProcessResult r = RunOffscreen(OneObjectGame(w, FirstStepOnly(post) + later, async), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"index taken 1", "encoded {\"1\":null}", "script maps 4"}))
      << r.out << r.err;
}

TEST_F(DataStructuresRun, AStructureMarkedInTwoOwnersGoesWithTheFirstOwnerDestroyed) {
  // How an owner comes to own the child (self.child) and how it is destroyed.
  struct Form {
    const char* name;
    bool ownerIsMap;
    std::string mark;
  };
  auto inMap = [](const char* builtin) {
    return Form{builtin, true, Call(builtin, {Self("owner"), Text("c"), Self("child")}) + Discard()};
  };
  auto inList = [](const char* builtin) {
    return Form{builtin, false,
                Call("ds_list_add", {Self("owner"), Self("child")}) + Discard() +
                    Call(builtin, {Self("owner"), Arg(0)}) + Discard()};
  };
  const struct Case {
    int32_t childKind;
    Form first, second;
  } cases[] = {
      {kMapKind, inMap("ds_map_add_map"), inList("ds_list_mark_as_map")},
      {kMapKind, inList("ds_list_mark_as_map"), inMap("ds_map_replace_map")},
      {kMapKind, inMap("ds_map_replace_map"), inMap("ds_map_add_map")},
      {kListKind, inMap("ds_map_add_list"), inList("ds_list_mark_as_list")},
      {kListKind, inList("ds_list_mark_as_list"), inMap("ds_map_replace_list")},
      {kListKind, inMap("ds_map_replace_list"), inMap("ds_map_add_list")},
  };
  auto create = [](bool isMap) { return Call(isMap ? "ds_map_create" : "ds_list_create", 0); };
  auto destroy = [](bool isMap, const std::string& what) {
    return Call(isMap ? "ds_map_destroy" : "ds_list_destroy", {what}) + Discard();
  };
  test::PackageWriter w;
  std::string code;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    const bool childIsMap = c.childKind == kMapKind;
    const std::string label = std::string(c.first.name) + " then " + c.second.name;
    code += Store("child", create(childIsMap)) + Store("first", create(c.first.ownerIsMap)) +
            Store("second", create(c.second.ownerIsMap)) + Store("owner", Self("first")) + c.first.mark +
            Store("owner", Self("second")) + c.second.mark + destroy(c.second.ownerIsMap, Self("second")) +
            SayExists(label + " child=", Self("child"), c.childKind) + Store("n", create(childIsMap)) +
            Say(label + " same index=", Call("real", {Self("n")}) + Call("real", {Self("child")}) + "sub.v.v\n") +
            destroy(c.first.ownerIsMap, Self("first")) + SayExists(label + " new=", Self("n"), c.childKind) +
            destroy(childIsMap, Self("n"));
    expected.insert(expected.end(), {label + " child=0", label + " same index=0", label + " new=1"});
  }
  const test::ProcessResult r = RunOffscreen(OneObjectGame(w, FirstStepOnly(code + EndGame())), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), expected) << r.out << r.err;
}

TEST_F(DataStructuresRun, AStringifyFilterThatDestroysAMapReadsNothingFreed) {
  test::PackageWriter w;
  // The filter destroys global.child when it is asked about a member (a key
  // that is not empty) and hands every value back as it got it.
  const std::string filterCode =
      Call("string_length", {"push.v builtin.argument0\n"}) + "push.d 1\nset.d.v lt\nbt keep\n" +
      Call("ds_exists", {"push.v global.child\n", Arg(kMapKind)}) + "conv.v.b\nbf keep\n" +
      Call("ds_map_destroy", {"push.v global.child\n"}) + Discard() + "keep:\npush.v builtin.argument1\nret.v\n";
  const int32_t body =
      w.addProgram("krl_Script_filter", test::Assembler().allowUnboundNames().assemble(filterCode), 0, 2);
  const int32_t script = w.addScript("krl_Script_filter", static_cast<uint32_t>(body));
  const std::string filter =
      Call("method", {"push.v builtin.undefined\n", "push.i " + std::to_string(100000 + script) + "\nconv.i.v\n"});
  const std::string code =
      Store("p", Call("ds_map_create", 0)) + Store("c", Call("ds_map_create", 0)) +
      "push.v self.c\npop.v.v global.child\n" + Call("ds_map_add", {Self("c"), Text("a"), Arg(1)}) + Discard() +
      Call("ds_map_add", {Self("c"), Text("b"), Arg(2)}) + Discard() +
      Call("ds_map_add", {Self("c"), Text("d"), Arg(3)}) + Discard() +
      Call("ds_map_add_map", {Self("p"), Text("c"), Self("c")}) + Discard() +
      Store("values", Call("ds_map_values_to_array", {Self("p")})) + Say("index ", Call("real", {Self("c")})) +
      Say("stringified ",
          Call("json_stringify", {Call("array_get", {Self("values"), Arg(0)}), "push.i 0\nconv.i.v\n", filter})) +
      SayExists("child ", Self("c"), kMapKind) + Say("encoded ", Call("json_encode", {Self("p")})) +
      Call("ds_map_destroy", {Self("p")}) + Discard() + EndGame();
  const test::ProcessResult r = RunOffscreen(OneObjectGame(w, FirstStepOnly(code)), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The value out of the map is the child's reference, no map to walk: the
  // filter sees it once, with the empty key, and the child stays.
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 4u) << r.out << r.err;
  const std::string index = said[0].substr(std::string("index ").size());
  EXPECT_EQ(said[1], "stringified \"@ref ds_map(" + index + ")\"") << r.out;
  EXPECT_EQ(said[2], "child 1") << r.out;
  EXPECT_EQ(said[3], "encoded {\"c\":{\"b\":2.0,\"d\":3.0,\"a\":1.0}}") << r.out;
}

}  // namespace
