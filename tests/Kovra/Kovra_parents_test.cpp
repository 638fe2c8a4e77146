// Whole games run by the runner over parent objects and object changes:
// `with` and reads and writes through an object reach the instances of
// every descendant and those changed into the object in the same step, and
// an instance stands once in its object's lists whatever changes,
// activations and deactivations one step combines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/PackageWriter.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

// Code that leaves instance_number(obj) on the stack.
std::string Number(const std::string& object) {
  return "    push.i @" + object + "\n    conv.i.v\n    call.i instance_number 1\n";
}

// Code that leaves a variable's value on the stack.
std::string Read(const std::string& ref) { return "    push.v " + ref + "\n"; }

// Prints "said:<label>=<v1>/<v2>/..." for the values the code pieces leave.
std::string Say(const std::string& label, const std::vector<std::string>& values) {
  std::string code = "    push.s \"said:" + label + "=\"\n    conv.s.v\n";
  for (size_t k = 0; k < values.size(); ++k) {
    if (k > 0) code += "    push.s \"/\"\n    conv.s.v\n    add.v.v\n";
    code += values[k] + "    call.i string 1\n    add.v.v\n";
  }
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}

std::string SetGlobal(const std::string& name, int value) {
  return "    push.i " + std::to_string(value) + "\n    conv.i.v\n    pop.v.v global." + name + "\n";
}

// with (target) { body }, the labels made unique by tag.
std::string With(const std::string& target, const std::string& body, const std::string& tag) {
  return "    push.i " + target + "\n    pushenv w_end_" + tag + "\nw_body_" + tag + ":\n" + body + "w_end_" + tag +
         ":\n    popenv w_body_" + tag + "\n";
}

// global.<name> += <value code>
std::string AddToGlobal(const std::string& name, const std::string& value) {
  return "    push.v global." + name + "\n" + value + "    add.v.v\n    pop.v.v global." + name + "\n";
}

std::string Call(const std::string& function, const std::vector<std::string>& argsLastFirst) {
  std::string code;
  for (const std::string& a : argsLastFirst) code += a;
  return code + "    call.i " + function + " " + std::to_string(argsLastFirst.size()) + "\n    popz.v\n";
}

std::string Int(int value) { return "    push.i " + std::to_string(value) + "\n    conv.i.v\n"; }
std::string Obj(const std::string& object) { return "    push.i @" + object + "\n    conv.i.v\n"; }

const std::string kEndGame = Call("game_end", {Int(0)});

// The options chunk with instance_change allowed (bit 34).
void AllowInstanceChange(test::PackageWriter& w) {
  test::ChunkBody& b = w.chunk("OPTN");
  b.i32(static_cast<int32_t>(0x80000000u)).u32(2).u64(1ull << 34).u32(0).u32(0);
  for (int i = 0; i < 9; ++i) b.u32(0);
  b.u32(0);
}

// A controller whose Step runs steps[k] in its (k + 1)-th step.
std::string ControllerSteps(const std::vector<std::string>& steps) {
  std::string code = "event obj_ctl create 0\n" + SetGlobal("t", 0) + "    exit.i\nend\nevent obj_ctl step 0\n" +
                     AddToGlobal("t", Int(1));
  for (size_t k = 0; k < steps.size(); ++k) {
    const std::string next = "s_next_" + std::to_string(k);
    code += "    push.v global.t\n    push.i " + std::to_string(k + 1) + "\n    set.i.v eq\n    bf " + next + "\n" +
            steps[k] + "    exit.i\n" + next + ":\n";
  }
  return code + "    exit.i\nend\n";
}

class ParentRun : public test::RunnerFolderTest {};

TEST_F(ParentRun, WithReadsAndWritesThroughAnObjectReachDescendantsAndChangedInstances) {
  // obj_enemy has no instances of its own: a child obj_grunt and a
  // grandchild obj_boss (which inherits the grunt's Create) do.
  const std::string step =
      SetGlobal("n", 0) + With("@obj_enemy", AddToGlobal("n", Int(1)), "enemy") + Say("with enemy", {Read("global.n")}) +
      SetGlobal("g", 0) + With("@obj_grunt", AddToGlobal("g", Int(1)), "grunt") + Say("with grunt", {Read("global.g")}) +
      // A write through the parent reaches all three; a read gets the first of them.
      Int(1) + "    pop.v.v @obj_enemy.alert\n" + SetGlobal("s", 0) +
      With("@obj_enemy", AddToGlobal("s", Read("self.alert")), "alert") +
      Say("alert", {Read("global.s"), Read("@obj_enemy.tag"), Read("@obj_boss.alert")}) +
      // The cull loop leaves no child bullet behind.
      With("@obj_bullet", Call("instance_destroy", {}), "cull") + Say("bullets", {Number("obj_bullet")}) +
      // Changed into obj_wreck in this step: the with, the write and the read through obj_wreck reach it.
      With("100001", Call("instance_change", {Int(0), Obj("obj_wreck")}), "change") + SetGlobal("w", 0) +
      With("@obj_wreck", AddToGlobal("w", Int(1)), "wreck") + Int(5) + "    pop.v.v @obj_wreck.hit\n" +
      Say("wreck", {Read("global.w"), Read("@obj_wreck.hit"), Number("obj_wreck")}) + kEndGame;
  const test::Package game = test::ReadPackageDescription(
      "game \"Parents\"\nobject obj_ship\nobject obj_enemy\nobject obj_grunt parent obj_enemy\n"
      "object obj_boss parent obj_grunt\nobject obj_bullet\nobject obj_bullet_big parent obj_bullet\n"
      "object obj_wreck\nobject obj_ctl\n"
      "room rm 96 32\nlayer Instances instances 0\ninstance obj_ship 8 8\ninstance obj_grunt 16 8\n"
      "instance obj_boss 24 8\ninstance obj_grunt 32 8\ninstance obj_bullet 40 8\ninstance obj_bullet_big 48 8\n"
      "instance obj_ctl 56 8\n"
      "event obj_grunt create 0\n    push.v self.x\n    pop.v.v self.tag\n    exit.i\nend\n" +
      ControllerSteps({step}),
      AllowInstanceChange);
  const test::ProcessResult r = RunOffscreen(game, {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"with enemy=3", "with grunt=3", "alert=3/16/1", "bullets=0", "wreck=1/5/1"}))
      << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST_F(ParentRun, ChangesActivationsAndDeactivationsInOneStepListEachInstanceOnce) {
  // The instance 100001 of obj_a; ops in one step: c change into obj_b,
  // C change into obj_a, d deactivate, a activate. `before` runs a step
  // earlier. Then the counts of obj_a and obj_b right after the ops and,
  // step by step: the counts after the list update, the counts
  // and instance_find(final, 1) (noone) after everything is activated, the counts
  // after the instance is destroyed.
  struct Case {
    const char* before;
    const char* ops;
    const char* final;  // the object it ends as
    bool active;        // whether it ends active
  };
  // A deactivated instance is no target of with (its id), so a change
  // asked for while it is deactivated does not happen.
  const Case cases[] = {
      {"", "c", "obj_b", true},     {"d", "c", "obj_a", false},   {"", "cd", "obj_b", false},
      {"", "dc", "obj_a", false},   {"d", "ac", "obj_b", true},   {"d", "ca", "obj_a", true},
      {"", "cda", "obj_b", true},   {"", "dac", "obj_b", true},   {"d", "acd", "obj_b", false},
      {"", "cCd", "obj_a", false},  {"", "cC", "obj_a", true},    {"", "cdcd", "obj_b", false},
      {"d", "acda", "obj_b", true}, {"", "cdac", "obj_b", true},
  };

  int labels = 0;
  const auto ops = [&labels](const std::string& letters) {
    std::string code;
    for (char op : letters) {
      const std::string tag = std::to_string(++labels);
      switch (op) {
        case 'c': code += With("100001", Call("instance_change", {Int(0), Obj("obj_b")}), tag); break;
        case 'C': code += With("100001", Call("instance_change", {Int(0), Obj("obj_a")}), tag); break;
        case 'd': code += Call("instance_deactivate_object", {Int(100001)}); break;
        case 'a': code += Call("instance_activate_object", {Int(100001)}); break;
        default: break;
      }
    }
    return code;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + "|" + c.ops);
    const std::vector<std::string> steps = {
        ops(c.before),
        ops(c.ops) + Say("now", {Number("obj_a"), Number("obj_b")}),
        Say("after", {Number("obj_a"), Number("obj_b")}) + Call("instance_activate_all", {}),
        Say("activated", {Number("obj_a"), Number("obj_b"), "    push.i 1\n    conv.i.v\n    push.i @" + std::string(c.final) +
                                                                 "\n    conv.i.v\n    call.i instance_find 2\n"}) +
            Call("instance_destroy", {Int(100001)}),
        Say("destroyed", {Number("obj_a"), Number("obj_b")}) + kEndGame,
    };
    const test::Package game = test::ReadPackageDescription(
        "game \"Changes\"\nobject obj_a\nobject obj_b\nobject obj_ctl\nroom rm 64 32\nlayer Instances instances 0\n"
        "instance obj_a 8 8\ninstance obj_ctl 24 8\n" +
        ControllerSteps(steps), AllowInstanceChange);
    const test::ProcessResult r = RunOffscreen(game, {"-noerrors"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const bool endsA = std::string(c.final) == "obj_a";
    const std::string one = endsA ? "1/0" : "0/1";
    const std::string now = "=" + (c.active ? one : std::string("0/0"));
    EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"now" + now, "after" + now,
                                                                "activated=" + one + "/ref instance -4", "destroyed=0/0"}))
        << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  }
}

}  // namespace
