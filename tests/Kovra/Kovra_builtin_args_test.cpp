// Written games whose room code calls builtins at the edges of their
// arguments: texts built from nothing, builtins entered through methods and
// callbacks with fewer arguments than they read, and builtins that take any
// number of arguments called with none. Each call runs in a try block and
// prints "said:<label>=<result>", or "said:<label>!<message>" for the error
// it raised and the try caught; the game then ends itself. A run checks at
// most one error: whether the runner catches it, or reports it and goes on
// (reporting no further errors of the room's code), the message shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/OneInstanceGame.h"
#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/PackageDescription.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/TriedCalls.h"
#include "Files/Code/RValue.h"

namespace {

using test::TriedCalls;

std::string Text(const std::string& text) { return test::TextValue(text); }

class BuiltinArgsRun : public test::RunnerFolderTest {
 protected:
  struct Said {
    std::map<std::string, std::string> byLabel;  // what follows each label
    std::string out;
  };
  // Runs the calls as the room's creation code: it goes on to the end.
  Said Run(const TriedCalls& calls) {
    test::PackageWriter w;
    const test::Program program = calls.Assemble();
    const test::Package p = test::RoomCodeGame(w, program);
    const test::ProcessResult r = RunPackage(p, {"-headless", "-noerrors"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("###game_end###0\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    Said said{{}, r.out};
    for (const std::string& line : test::SaidLines(r.out)) {
      const size_t mark = line.find_first_of("=!");
      if (mark != std::string::npos) said.byLabel[line.substr(0, mark)] = line.substr(mark);
    }
    return said;
  }
  // Runs one call that raises an error: the message is shown and the code
  // goes on past the call.
  void ExpectError(const std::string& call, const std::string& message) {
    TriedCalls calls;
    calls.Try("call", call);
    const Said said = Run(calls);
    EXPECT_EQ(said.byLabel.count("call"), 1u) << call << said.out;
    EXPECT_NE(said.out.find(message), std::string::npos) << call << "\n" << message << "\n" << said.out;
  }
};

TEST_F(BuiltinArgsRun, TextsThatKeepNothingAreEmptyNotTheBytesOfAnEarlierText) {
  TriedCalls calls;
  const std::vector<std::pair<std::string, std::string>> kCases = {
      {"digits", Text("abcdefghijklmno") + "call.i string_digits 1\n"},
      {"letters", Text("0123456789-+*/!") + "call.i string_letters 1\n"},
      {"lettersdigits", Text("---------------") + "call.i string_lettersdigits 1\n"},
      {"upper", Text("") + "call.i string_upper 1\n"},
      {"lower", Text("") + "call.i string_lower 1\n"},
      {"hash", Text("") + "call.i string_hash_to_newline 1\n"},
  };
  for (const auto& [label, call] : kCases) {
    // The same-sized text first, so its freed block is the one handed out next.
    calls.Try("secret " + label, Text("secretpassword!!") + "call.i string_upper 1\n");
    calls.Try(label, call);
  }
  const std::map<std::string, std::string> said = Run(calls).byLabel;
  for (const auto& [label, call] : kCases) {
    EXPECT_EQ(said.at("secret " + label), "=SECRETPASSWORD!!");
    EXPECT_EQ(said.at(label), "=") << label;
  }
}

// method(undefined, name) of a builtin: pushes the method value.
std::string Method(const std::string& builtin) {
  return "push.i " + builtin + "\nconv.i.v\npush.v builtin.undefined\ncall.i method 2\n";
}

TEST_F(BuiltinArgsRun, BuiltinsCalledThroughMethodsWithTooFewArgumentsSeeUndefined) {
  TriedCalls calls;
  // string_letters of undefined keeps the letters of its text form.
  calls.Try("method_call no array", Method("string_letters") + "call.i method_call 1\n");
  calls.Try("method_call empty array",
            "push.i 0\nconv.i.v\ncall.i array_create 1\n" + Method("string_letters") + "call.i method_call 2\n");
  // NaN names builtin 0 by number.
  calls.Try("method_call NaN", "push.d nan\nconv.d.v\ncall.i method_call 1\n");
  // A value call with no arguments: argument 0 reads as undefined.
  calls.Try("value call", "push.v builtin.undefined\n" + Method("string_letters") + "call.v 0\n");
  // string_pos reads two: the one given and an undefined one.
  calls.Try("short value call", Text("abc") + "push.v builtin.undefined\n" + Method("string_pos") + "call.v 1\n");
  // A callback of two arguments to a builtin that reads three:
  // string_replace("x", 0, undefined) finds no "0".
  calls.Try("map callback", Method("string_replace") + Text("x") + "push.i 1\nconv.i.v\ncall.i array_create 2\n" +
                                "call.i array_map 2\n");
  const std::map<std::string, std::string> said = Run(calls).byLabel;
  EXPECT_EQ(said.at("method_call no array"), "=undefined");
  EXPECT_EQ(said.at("method_call empty array"), "=undefined");
  EXPECT_EQ(said.count("method_call NaN"), 1u);
  EXPECT_EQ(said.at("value call"), "=undefined");
  EXPECT_EQ(said.at("short value call"), "=0");
  EXPECT_EQ(said.at("map callback"), "=[ \"x\" ]");
  // A missing number is the usual argument error (naming the builtin the
  // script called).
  ExpectError(
      Method("string_insert") + Text("x") + "push.i 1\nconv.i.v\ncall.i array_create 2\ncall.i array_foreach 2\n",
      "array_foreach argument 3 incorrect type (undefined) expecting a Number (QVGI32)");
  ExpectError(Method("string_copy") + "call.i script_execute 1\n",
              "string_copy argument 2 incorrect type (undefined) expecting a Number (QVGI32)");
}

TEST_F(BuiltinArgsRun, BuiltinsOfAnyCountCalledWithNoArgumentsReportTheirCountError) {
  const std::vector<std::pair<std::string, std::string>> kCases = {
      {"array_push", "!array_push :: needs at least 1 argument to operate on"},
      {"array_insert", "!array_insert :: takes at least 3 arguments."},
      {"array_foreach", "!array_for_each :: needs at least 2 arguments to operate on"},
      {"array_reduce", "!array_reduce :: needs at least 2 arguments to operate on"},
      {"array_contains_ext", "!array_contains_ext :: needs at least 2 arguments to operate on"},
      {"array_unique", "!array_unique :: needs at least 1 argument to operate on"},
      {"ds_map_keys_to_array", "!ds_map_keys_to_array :: needs at least 1 argument to operate on"},
      {"ds_grid_to_mp_grid", "!ds_grid_to_mp_grid :: needs at least 2 arguments to operate on"},
      {"json_encode", "!json_encode :: needs at least 1 argument to operate on"},
      {"script_execute", "!script_execute :: needs at least 1 argument to operate on"},
      {"surface_create", "!surface_create :: needs at least 2 arguments to operate on"},
      {"time_source_destroy", "!time_source_destroy :: needs at least 1 argument to operate on"},
      {"ds_list_add", "=undefined"},  // nothing to add: nothing happens
  };
  for (const auto& [name, seen] : kCases) {
    if (seen[0] == '!') {
      ExpectError("call.i " + name + " 0\n", seen.substr(1));
    } else {
      TriedCalls calls;
      calls.Try(name, "call.i " + name + " 0\n");
      EXPECT_EQ(Run(calls).byLabel[name], seen);
    }
  }
  // One argument is still short for ds_grid_to_mp_grid.
  ExpectError("push.i 0\nconv.i.v\ncall.i ds_grid_to_mp_grid 1\n",
              "ds_grid_to_mp_grid :: needs at least 2 arguments to operate on");
}

// Arrays nested 300,000 deep and structs 100,000 deep (built by short
// loops) and an array that holds itself twice: each whole-value walk ends at
// once with its error, or with its text cut and the rest printed as a
// repeat; the dump and the save end too. In the same game arrays and structs
// nested 5,000 deep, and a list of 2,000 structs copied with a depth of
// 100,000, compare and copy in full.
TEST_F(BuiltinArgsRun, DeepAndSelfHoldingValuesEndEveryWalkAtOnce) {
  // Runs body count times (global.n counts down).
  auto repeat = [](const std::string& label, int count, const std::string& body) {
    return "push.d " + std::to_string(count) + "\nconv.d.v\npop.v.v global.n\n" + label + ":\n" + body +
           "push.v global.n\npush.d 1\nsub.d.v\npop.v.v global.n\n"
           "push.v global.n\npush.d 0\nset.d.v gt\nbt " +
           label + "\n";
  };
  const std::string wrapInArray = "push.d 1\nconv.d.v\ncall.i array_create 2\n";
  const std::string emptyStruct = "push.s \"{}\"\nconv.s.v\ncall.i json_parse 1\n";
  TriedCalls calls;
  // global.a and global.b: arrays nested 300,000 deep around the number 1.
  calls.Code("push.d 1\nconv.d.v\npop.v.v global.a\npush.d 1\nconv.d.v\npop.v.v global.b\n" +
             repeat("nest", 300000,
                    "push.v global.a\n" + wrapInArray + "pop.v.v global.a\npush.v global.b\n" + wrapInArray +
                        "pop.v.v global.b\n"));
  // global.t: structs nested 100,000 deep, each its holder's member "c".
  calls.Code(emptyStruct + "pop.v.v global.t\n" +
             repeat("wrap", 100000,
                    emptyStruct + "pop.v.v global.u\npush.v global.t\npush.s \"c\"\nconv.s.v\npush.v global.u\n"
                                  "call.i variable_struct_set 3\npopz.v\npush.v global.u\npop.v.v global.t\n"));
  // global.s = [s, s], in the list global.l; global.buf a growing buffer.
  calls.Code(
      "push.d 0\nconv.d.v\ncall.i array_create 1\npop.v.v global.s\n"
      "push.v global.s\npush.v global.s\ncall.i array_push 2\npopz.v\n"
      "push.v global.s\npush.v global.s\ncall.i array_push 2\npopz.v\n"
      "call.i ds_list_create 0\npop.v.v global.l\npush.v global.s\npush.v global.l\ncall.i ds_list_add 2\npopz.v\n"
      "push.d 1\nconv.d.v\npush.d 1\nconv.d.v\npush.d 16\nconv.d.v\ncall.i buffer_create 3\npop.v.v global.buf\n");
  // global.d and global.e: arrays nested 5,000 deep around the number 1,
  // global.f around 2; global.w: structs nested 5,000 deep; global.h: a
  // list of 2,000 structs, each holding the next as "next".
  calls.Code("push.d 1\nconv.d.v\npop.v.v global.d\npush.d 1\nconv.d.v\npop.v.v global.e\n"
             "push.d 2\nconv.d.v\npop.v.v global.f\n" +
             repeat("deep", 5000,
                    "push.v global.d\n" + wrapInArray + "pop.v.v global.d\npush.v global.e\n" + wrapInArray +
                        "pop.v.v global.e\npush.v global.f\n" + wrapInArray + "pop.v.v global.f\n"));
  auto holdIn = [&](const std::string& member) {
    return emptyStruct + "pop.v.v global.u\npush.v global.w\npush.s \"" + member +
           "\"\nconv.s.v\npush.v global.u\ncall.i variable_struct_set 3\npopz.v\npush.v global.u\npop.v.v global.w\n";
  };
  calls.Code(emptyStruct + "pop.v.v global.w\n" + repeat("deepstruct", 4999, holdIn("c")) +
             "push.v global.w\npop.v.v global.keep\n" + emptyStruct + "pop.v.v global.w\n" +
             repeat("list", 1999, holdIn("next")) + "push.v global.w\npop.v.v global.h\n"
             "push.v global.keep\npop.v.v global.w\n");
  // Follows `member` count times from global.p, then leaves how many
  // members the struct reached holds.
  auto follow = [&](const std::string& label, int count, const std::string& member) {
    return "pop.v.v global.p\n" +
           repeat(label, count,
                  "push.s \"" + member + "\"\nconv.s.v\npush.v global.p\ncall.i variable_struct_get 2\npop.v.v global.p\n") +
           "push.v global.p\ncall.i variable_struct_names_count 1\n";
  };
  calls.Try("deep equals", "push.v global.e\npush.v global.d\ncall.i array_equals 2\n");
  calls.Try("deep differ", "push.v global.f\npush.v global.d\ncall.i array_equals 2\n");
  calls.Try("deep clone",
            "push.d 1000000\nconv.d.v\npush.v global.d\ncall.i variable_clone 2\npush.v global.d\n"
            "call.i array_equals 2\n");
  calls.Try("deep struct clone",
            "push.d 1000000\nconv.d.v\npush.v global.w\ncall.i variable_clone 2\n" + follow("down", 4999, "c"));
  calls.Try("list clone",
            "push.d 100000\nconv.d.v\npush.v global.h\ncall.i variable_clone 2\n" + follow("along", 1999, "next"));
  calls.Try("equals", "push.v global.b\npush.v global.a\ncall.i array_equals 2\n");
  calls.Try("text", "push.v global.a\ncall.i string 1\ncall.i string_length 1\n");
  calls.Try("self text", "push.v global.s\ncall.i string 1\n");
  calls.Try("clone", "push.d 1000000\nconv.d.v\npush.v global.a\ncall.i variable_clone 2\n");
  calls.Try("list", "push.v global.l\ncall.i ds_list_write 1\n");
  calls.Try("secure",
            "call.i ds_map_create 0\npop.v.v global.m\npush.v global.s\npush.s \"k\"\nconv.s.v\n"
            "push.v global.m\ncall.i ds_map_add 3\npopz.v\n"
            "push.v global.buf\npush.v global.m\ncall.i ds_map_secure_save_buffer 2\n");
  calls.Try("struct text", "push.v global.t\ncall.i string 1\ncall.i string_length 1\n");
  calls.Try("struct clone", "push.d 1000000\nconv.d.v\npush.v global.t\ncall.i variable_clone 2\n");
  calls.Try("save", "push.v global.buf\ncall.i game_save_buffer 1\npopz.v\npush.d 7\nconv.d.v\n");
  const std::map<std::string, std::string> said = Run(calls).byLabel;
  const std::map<std::string, std::string> expected = {
      {"deep equals", "=1"},
      {"deep differ", "=0"},
      {"deep clone", "=1"},
      {"deep struct clone", "=0"},  // the deepest struct reached through the copy
      {"list clone", "=0"},         // the last node reached through the copy
      {"equals", "!array_equals :: arrays nest too deeply"},
      // 1,024 arrays printed as "[ " and " ]", the next as the repeat mark.
      {"text", "=" + std::to_string(4 * kValueWalkMaxDepth + 32)},
      {"self text", "=[ \"Warning: recursive array found\",\"Warning: recursive array found\" ]"},
      {"clone", "!variable_clone :: value nests too deeply"},
      // "{ c : " and " }" a level, the next struct as the repeat mark.
      {"struct text", "=" + std::to_string(8 * kValueWalkMaxDepth + 33)},
      {"struct clone", "!variable_clone :: value nests too deeply"},
      {"list", "!ds_list_write: value nests too deeply"},
      {"save", "=7"},
      {"secure", "=0"},  // its JSON text writes a repeat as null
  };
  EXPECT_EQ(said, expected);
}

// Deep in native callbacks (a script that calls itself through
// script_execute, each level saving the game and turning a value nested 100
// deep into JSON): once the stack that remains could not hold the walk, the
// JSON text is refused with its catchable error, the save writes what it can,
// and the game ends itself; no walk runs the stack out.
TEST_F(BuiltinArgsRun, WalksDeepInNativeCallbacksAskForRoomAndRefuse) {
  TriedCalls dive;
  dive.Code(
      "push.v global.level\npush.d 1\nadd.d.v\npop.v.v global.level\n"
      "push.d 0\nconv.d.v\npush.d 0\nconv.d.v\npush.v global.buf\ncall.i buffer_seek 3\npopz.v\n"
      "push.v global.buf\ncall.i game_save_buffer 1\npopz.v\n"
      "push.i -1\nconv.i.v\npush.i {caught}\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "push.v global.deep\ncall.i json_stringify 1\npopz.v\n"
      "call.i @@try_unhook@@ 0\npopz.v\n"
      "push.i 100000\nconv.i.v\ncall.i script_execute 1\npopz.v\nb done\n"
      "caught:\npop.v.v global.caught\ncall.i @@try_unhook@@ 0\npopz.v\n" +
      Text("said:refused!") + Text("message") + "push.v global.caught\ncall.i struct_get 2\nadd.v.v\n" +
      "call.i show_debug_message 1\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\ndone:\n");
  std::string diveCode = dive.Source();
  diveCode = diveCode.substr(0, diveCode.rfind("push.i 0\nconv.i.v\ncall.i game_end 1\n")) + "exit.i\n";
  // global.deep: arrays nested 100 deep around the number 1.
  const std::string start =
      "push.d 1\nconv.d.v\npop.v.v global.deep\npush.d 100\nconv.d.v\npop.v.v global.n\nnest:\n"
      "push.v global.deep\npush.d 1\nconv.d.v\ncall.i array_create 2\npop.v.v global.deep\n"
      "push.v global.n\npush.d 1\nsub.d.v\npop.v.v global.n\npush.v global.n\npush.d 0\nset.d.v gt\nbt nest\n"
      "push.d 1\nconv.d.v\npush.d 1\nconv.d.v\npush.d 1024\nconv.d.v\ncall.i buffer_create 3\npop.v.v global.buf\n"
      "push.d 0\nconv.d.v\npop.v.v global.level\n"
      "push.i 100000\nconv.i.v\ncall.i script_execute 1\npopz.v\n" +
      Text("said:deep=") +
      "push.v global.level\npush.d 10\nset.d.v gt\nconv.b.v\ncall.i string 1\nadd.v.v\n"
      "call.i show_debug_message 1\npopz.v\npush.i 0\nconv.i.v\ncall.i game_end 1\npopz.v\nexit.i\n";
  // dive is the game's first script: id 100000.
  std::string game = "game \"Deep callbacks\"\nscript dive\n" + diveCode + "end\nobject obj_diver\n";
  game += "event obj_diver create 0\n" + start + "end\nroom rm_main 64 64\ninstance obj_diver 0 0\n";
  const test::ProcessResult r = RunPackage(test::ReadPackageDescription(game), {"-headless", "-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 2u) << r.out << r.err;
  EXPECT_EQ(said[0].rfind("refused!json encode: value of ", 0), 0u) << said[0];
  EXPECT_NE(said[0].find("nests too deeply"), std::string::npos) << said[0];
  EXPECT_EQ(said[1], "deep=1");
}

}  // namespace
