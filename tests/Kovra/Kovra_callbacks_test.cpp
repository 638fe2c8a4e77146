// Written games that hand script functions to builtins. A constructor with
// a static block makes a struct that json_stringify and string() write with
// its members only; a callback that throws a struct inside a try hands that
// struct to the catch, whichever builtin called it, and no callback starts
// after the throw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/TriedCalls.h"

namespace {

using test::TextValue;

class CallbackGame : public test::RunnerFolderTest {};

std::string Header() { return "game \"Callbacks\"\nobject obj_a\nroom rm 64 64\nlayer Instances instances 0\ninstance obj_a 8 8\n"; }

// Throws the struct { message: "mine" }.
const char* kBoom =
    "script boom\n"
    "    call.i @@NewKRLObject@@ 0\n    pop.v.v global.thrown\n"
    "    push.s \"mine\"\n    conv.s.v\n    push.s \"message\"\n    conv.s.v\n    push.v global.thrown\n"
    "    call.i variable_struct_set 3\n    popz.v\n"
    "    push.v global.thrown\n    call.i @@throw@@ 1\n    popz.v\n"
    "    push.d 0\n    conv.d.v\n    ret.v\nend\n";

// A constructor: x and y from its arguments, and a static count of 0.
const char* kVec2 =
    "script Vec2 constructor\n"
    "    call.i @@SetStatic@@ 0\n    popz.v\n"
    "    isstaticok\n    bt ready\n"
    "    push.d 0\n    conv.d.v\n    pop.v.v static.count\n"
    "    setstatic\n"
    "ready:\n"
    "    push.v builtin.argument0\n    pop.v.v self.x\n"
    "    push.v builtin.argument1\n    pop.v.v self.y\n"
    "    exit.i\nend\n";

// Scripts are ids 100000 on, in the order the game lists them; Vec2 comes
// first where it is used.
std::string NewVec2() {
  return "push.d 4\nconv.d.v\npush.d 3\nconv.d.v\npush.i 100000\nconv.i.v\ncall.i @@NewKRLObject@@ 3\n";
}

TEST_F(CallbackGame, AConstructedStructIsWrittenWithItsMembersOnly) {
  test::TriedCalls calls;
  calls.Try("json", NewVec2() + "call.i json_stringify 1\n");
  calls.Try("text", NewVec2() + "call.i string 1\n");
  calls.Try("count", TextValue("count") + NewVec2() + "call.i struct_get 2\n");
  // The statics themselves: struct_foreach names each member it visits.
  calls.Code("push.s \"\"\nconv.s.v\npop.v.v global.seen\n");
  calls.Try("statics", "push.i 100001\nconv.i.v\npush.i 100000\nconv.i.v\ncall.i static_get 1\n"
                       "call.i struct_foreach 2\npopz.v\npush.v global.seen\n");
  const std::string game = Header() + kVec2 +
                           "script collect\n    push.v global.seen\n    push.v builtin.argument0\n    add.v.v\n"
                           "    push.s \";\"\n    conv.s.v\n    add.v.v\n    pop.v.v global.seen\n    exit.i\nend\n"
                           "event obj_a create 0\n" +
                           calls.Source() + "end\n";
  const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(game), {"-noerrors"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"json={\"x\":3.0,\"y\":4.0,\"count\":0.0}",
                                                              "text={ x : 3, y : 4 }", "count=0", "statics=count;"}))
      << r.out << r.err;
}

// Each builtin that calls a function back, in a try, with a callback that
// throws: the catch gets the thrown struct ("mine"), not an error the
// builtin raised after the throw; the array an in-place map walked keeps the
// element it was at.
TEST_F(CallbackGame, AStructThrownInACallbackReachesTheCatch) {
  const std::string boom = "push.i 100000\nconv.i.v\n";  // the first script
  const std::string arr = "push.v global.arr\n";
  const std::string text = TextValue("ab");
  const char* walks[] = {"array_sort",       "array_foreach", "array_map",      "array_map_ext",
                         "array_filter",     "array_filter_ext", "array_copy_while", "array_reduce",
                         "array_find_index", "array_any",        "array_all"};
  test::TriedCalls calls;
  calls.Code("push.d 7\nconv.d.v\npush.d 3\nconv.d.v\ncall.i array_create 2\npop.v.v global.arr\n");
  calls.Code("call.i @@NewKRLObject@@ 0\npop.v.v global.st\n" + std::string("push.d 1\nconv.d.v\n") +
             TextValue("a") + "push.v global.st\ncall.i variable_struct_set 3\npopz.v\n");
  for (const char* b : walks) calls.Try(b, boom + arr + "call.i " + std::string(b) + " 2\n");
  calls.Try("array_create_ext", boom + "push.d 3\nconv.d.v\ncall.i array_create_ext 2\n");
  calls.Try("struct_foreach", boom + "push.v global.st\ncall.i struct_foreach 2\n");
  calls.Try("string_foreach", boom + text + "call.i string_foreach 2\n");
  calls.Try("json_stringify", boom + "push.b false\nconv.b.v\npush.v global.st\ncall.i json_stringify 3\n");
  calls.Try("json_parse", boom + TextValue("[1]") + "call.i json_parse 2\n");
  calls.Try("script_execute", boom + "call.i script_execute 1\n");
  calls.Try("after", arr + "call.i string 1\n");
  const std::string game = Header() + kBoom + "event obj_a create 0\n" + calls.Source() + "end\n";
  const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(game), {"-noerrors"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> expected;
  for (const char* b : walks) expected.push_back(std::string(b) + "!mine");
  for (const char* b : {"array_create_ext", "struct_foreach", "string_foreach", "json_stringify", "json_parse",
                        "script_execute"})
    expected.push_back(std::string(b) + "!mine");
  expected.push_back("after=[ 7,7,7 ]");
  EXPECT_EQ(test::SaidLines(r.out), expected) << r.out << r.err;
}

// A filter that throws for the second value it sees: the conversion winds up
// without starting the filter again (each start makes a list, so the next
// list's index counts them).
TEST_F(CallbackGame, NoCallbackStartsAfterTheThrow) {
  test::TriedCalls calls;
  calls.Code("push.d 0\nconv.d.v\npop.v.v global.calls\n");
  calls.Code("call.i @@NewKRLObject@@ 0\npop.v.v global.st\n");
  for (const char* name : {"a", "b", "c"})
    calls.Code("push.d 1\nconv.d.v\n" + TextValue(name) + "push.v global.st\ncall.i variable_struct_set 3\npopz.v\n");
  calls.Try("json_stringify",
            "push.i 100001\nconv.i.v\npush.b false\nconv.b.v\npush.v global.st\ncall.i json_stringify 3\n");
  calls.Try("next list", "call.i ds_list_create 0\n");
  const std::string game = Header() + kBoom +
                           "script second\n    call.i ds_list_create 0\n    popz.v\n"
                           "    push.v global.calls\n    push.d 1\n    add.d.v\n    pop.v.v global.calls\n"
                           "    push.v global.calls\n    push.d 2\n    set.d.v eq\n    bf keep\n"
                           "    call.i krl_Script_boom 0\n    popz.v\nkeep:\n    push.v builtin.argument1\n    ret.v\nend\n"
                           "event obj_a create 0\n" +
                           calls.Source() + "end\n";
  const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(game), {"-noerrors"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The filter started for the whole struct (list 0) and for its first member (list 1).
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"json_stringify!mine", "next list=ref ds_list 2"})) << r.out << r.err;
}

}  // namespace
