// A written game whose Create or Step event raises an exception nobody
// catches: a script throw or a builtin's argument error. Without a handler
// the runner reports it between two banners and ends with code 1, with or
// without frames; an unhandled-exception handler ends it with its own
// result instead. The event never goes on past the error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
#include "support/TriedCalls.h"

namespace {

constexpr int32_t kCreate = 0, kStep = 3;

class UnhandledException : public test::RunnerFolderTest {
 protected:
  test::ProcessResult Start(const test::Package& p, bool headless) const {
    std::vector<std::string> args = {"-noerrors"};
    if (headless) args.insert(args.begin(), "-headless");
    return RunPackage(p, args);
  }
};

std::string Text(test::PackageWriter* w, const std::string& text) {
  return "push.s " + std::to_string(w->addString(text)) + "\nconv.s.v\n";
}
std::string Say(test::PackageWriter* w, const std::string& text) {
  return Text(w, "said:" + text) + "call.i show_debug_message 1\npopz.v\n";
}

enum class Raise { Throw, BuiltinError };

// One object whose event raises the error, says "went on" if it is left to
// continue, and then ends the game with code 0. With a handler, the Create
// event of an instance made first installs a script that says "handled" and
// answers 3.
test::Package Game(int32_t eventType, Raise raise, bool handler) {
  test::PackageWriter w;
  std::string code = raise == Raise::Throw ? Text(&w, "boom") + "call.i @@throw@@ 1\npopz.v\n"
                                           : Text(&w, "four") + "call.i sqrt 1\npopz.v\n";
  code += Say(&w, "went on") + "push.i 0\nconv.i.v\ncall.i game_end 1\npopz.v\nexit.i\n";
  test::ObjectDef thrower;
  thrower.name = "obj_thrower";
  const std::string eventName = eventType == kCreate ? "Create" : "Step";
  thrower.events = {{eventType, 0,
                     w.addProgram("krl_Object_obj_thrower_" + eventName + "_0",
                                  test::Assembler().allowUnboundNames().assemble(code))}};
  std::vector<test::ObjectDef> objects = {thrower};
  test::RoomDef room;
  room.name = "rm";
  room.instances = {test::RoomInstanceDef{0, 0, 0, 100002}};
  if (handler) {
    const int32_t body = w.addProgram(
        "krl_Script_on_unhandled",
        test::Assembler().allowUnboundNames().assemble(Say(&w, "handled") + "push.i 3\nconv.i.v\nret.v\n"));
    const int32_t script = w.addScript("krl_Script_on_unhandled", static_cast<uint32_t>(body));
    // An instance made before the thrower installs it.
    test::ObjectDef setup;
    setup.name = "obj_setup";
    setup.events = {{kCreate, 0,
                     w.addProgram("krl_Object_obj_setup_Create_0",
                                  test::Assembler().allowUnboundNames().assemble(
                                      "push.i " + std::to_string(100000 + script) +
                                      "\nconv.i.v\ncall.i exception_unhandled_handler 1\npopz.v\nexit.i\n"))}};
    objects.push_back(setup);
    room.instances.push_back(test::RoomInstanceDef{0, 0, 1, 100001});
  }
  for (const test::RoomInstanceDef& i : room.instances) room.creationOrder.insert(room.creationOrder.begin(), i.id);
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, objects, 17);
  test::WriteRoomChunk(w, {room});
  return w.build();
}

std::string Banner() { return std::string(92, '#') + "\n"; }

TEST_F(UnhandledException, EndsTheGameWithItsReportOrWithTheHandlersCode) {
  const struct Case {
    const char* what;
    int32_t event;
    Raise raise;
    bool headless;
    bool handler;
    int exitCode;
    std::string message;  // the error's own text; "" when a handler takes it
  } cases[] = {
      {"throw in Create, headless", kCreate, Raise::Throw, true, false, 1,
       "ERROR in action number 0\nof Create Event for object obj_thrower:\n"
       "Unable to find a handler for exception boom\n"},
      {"throw in Step, with frames", kStep, Raise::Throw, false, false, 1,
       "of  Step Event0 for object obj_thrower:\nUnable to find a handler for exception boom\n"},
      {"builtin error in Create, headless", kCreate, Raise::BuiltinError, true, false, 1,
       "of Create Event for object obj_thrower:\nsqrt argument 1 incorrect type (string) expecting a Number"},
      {"builtin error in Step, with frames", kStep, Raise::BuiltinError, false, false, 1,
       "sqrt argument 1 incorrect type (string) expecting a Number"},
      {"throw with a handler, headless", kCreate, Raise::Throw, true, true, 3, ""},
      {"builtin error with a handler, with frames", kStep, Raise::BuiltinError, false, true, 3, ""},
  };
  for (const Case& c : cases) {
    const test::ProcessResult r = Start(Game(c.event, c.raise, c.handler), c.headless);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
    const std::vector<std::string> said = test::SaidLines(r.out);
    EXPECT_EQ(said, c.handler ? std::vector<std::string>{"handled"} : std::vector<std::string>{}) << c.what << "\n"
                                                                                                  << r.out;
    if (c.handler) {
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << c.what << "\n" << r.out;
      continue;
    }
    // The console line: the banner, the report, the banner again.
    const size_t at = r.out.find("ERROR!!! :: " + Banner());
    if (at == std::string::npos) {
      ADD_FAILURE() << c.what << ": no report\n" << r.out;
      continue;
    }
    const size_t message = r.out.find(c.message, at);
    EXPECT_NE(message, std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(Banner(), message), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("ERROR!!!", at + 1), std::string::npos) << c.what << ": reported once\n" << r.out;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << c.what << "\n" << r.err;
  }
}

// An uncaught error ends the game at once, while the room still holds its
// layers and a playing sequence: the exit after the report walks none of the
// released tables (no sanitizer report), and the report still reaches the
// console and the output file.
TEST_F(UnhandledException, AnErrorExitLeavesTheRoomsTablesAlone) {
  const std::string room =
      "sprite spr_banner 16 16 box 0x0000FF\n"
      "sequence seq_banner 45 spr_banner -64 0 0 0\n"
      "object obj_a\n"
      "room rm 64 64 speed 60\n"
      "layer Things assets 100\n"
      "element sequence seq_banner 10 10\n"
      "layer Instances instances 0\n"
      "instance obj_a 8 8\n";
  const std::string badCall = "    push.s \"nope\"\n    conv.s.v\n    call.i audio_play_sound 1\n    popz.v\n";
  const std::string handler =
      "script on_unhandled\n    push.i 3\n    conv.i.v\n    ret.v\nend\n"
      "event obj_a create 0\n    push.i @on_unhandled\n    conv.i.v\n"
      "    call.i exception_unhandled_handler 1\n    popz.v\n    exit.i\nend\n";
  const struct Case {
    const char* what;
    std::string events;
    int exitCode;
    const char* report;  // "" when a handler takes the error
  } cases[] = {
      {"builtin error", "event obj_a step 0\n" + badCall + "    exit.i\nend\n", 1,
       "audio_play_sound requires at least 3 arguments"},
      {"script throw",
       "event obj_a step 0\n    push.s \"boom\"\n    conv.s.v\n    call.i @@throw@@ 1\n"
       "    popz.v\n    exit.i\nend\n",
       1, "Unable to find a handler for exception boom"},
      {"builtin error with a handler", handler + "event obj_a step 0\n" + badCall + "    exit.i\nend\n", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output = folder_ + "/output.log";
    std::remove(output.c_str());
    const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription("game \"Error exit\"\n" + room + c.events),
                                               {"-noerrors", "-output", output});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    std::ifstream in(output);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (*c.report == '\0') {
      EXPECT_EQ(r.out.find("ERROR!!!"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
    EXPECT_NE(logged.find("ERROR!!! :: " + Banner()), std::string::npos) << logged;
    EXPECT_NE(logged.find(c.report), std::string::npos) << logged;
  }
}

// A game whose global initialisation code raises errors: one a try takes
// leaves no report and no failure code behind, whether the interpreter
// raised it or the script threw it; one nobody takes is reported with its
// message and ends the game with code 1.
test::Package GlobalInitGame(const std::string& code) {
  test::PackageWriter w;
  const test::Program program = test::Assembler().allowUnboundNames().assemble(code);
  w.addStrings(program.strings);
  const int32_t body = w.addProgram("krl_GlobalScript_init", program);
  w.addGlobalInit(static_cast<uint32_t>(body));
  test::RoomDef room;
  room.name = "rm";
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, {}, 17);
  test::WriteRoomChunk(w, {room});
  return w.build();
}

TEST_F(UnhandledException, ErrorsOfTheGlobalInitialisationCode) {
  const std::string divide = "push.i 1\npush.i 0\nrem.i.i\nconv.i.v\n";
  test::TriedCalls caught;
  caught.Try("divide", divide);
  // A thrown text is the caught value itself.
  caught.Code("push.i -1\nconv.i.v\npush.i {caughtThrow}\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" +
              test::TextValue("boom") + "call.i @@throw@@ 1\npopz.v\ncall.i @@try_unhook@@ 0\npopz.v\nb doneThrow\n" +
              "caughtThrow:\npop.v.v global.caught\ncall.i @@try_unhook@@ 0\npopz.v\n" +
              test::TextValue("said:throw!") +
              "push.v global.caught\nadd.v.v\ncall.i show_debug_message 1\npopz.v\n"
              "call.i @@finish_catch@@ 0\npopz.v\ndoneThrow:\n");
  const struct Case {
    const char* what;
    std::string code;
    int exitCode;
    std::vector<std::string> said;
    const char* report;  // "" for none
  } cases[] = {
      {"caught", caught.Source(), 0, {"divide!DoRem :: Divide by zero", "throw!boom"}, ""},
      {"uncaught division",
       divide + "popz.v\npush.i 0\nconv.i.v\ncall.i game_end 1\npopz.v\nexit.i\n",
       1,
       {},
       "DoRem :: Divide by zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProcessResult r = RunOffscreen(GlobalInitGame(c.code), {"-noerrors"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(test::SaidLines(r.out), c.said) << r.out;
    if (*c.report == '\0') {
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find(c.report, r.out.find("ERROR!!! :: ")), std::string::npos) << r.out;
    }
  }
}

// Errors after the main loop and in the handler itself. A game that ends
// through game_end in a Step, then errs in its Room End or Game End event,
// is reported as any unhandled error is, with code 1 (it aborted); a
// handler that throws or errs runs once and the process ends with code 1
// (it ran again, then aborted).
TEST_F(UnhandledException, ErrorsAtTheGameEndAndInTheHandlerEndWithCodeOne) {
  const std::string game =
      "game \"End errors\"\nobject obj_a\nroom rm 64 64\nlayer Instances instances 0\ninstance obj_a 8 8\n";
  const std::string sqrtError = "    push.s \"four\"\n    conv.s.v\n    call.i sqrt 1\n    popz.v\n";
  const std::string throwBoom = "    push.s \"boom\"\n    conv.s.v\n    call.i @@throw@@ 1\n    popz.v\n";
  const std::string endInStep =
      "event obj_a step 0\n    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  const auto handler = [](const std::string& raise) {
    return "script on_unhandled\n    push.s \"said:handled\"\n    conv.s.v\n    call.i show_debug_message 1\n"
           "    popz.v\n" +
           raise + "    push.i 3\n    conv.i.v\n    ret.v\nend\n" +
           "event obj_a create 0\n    push.i @on_unhandled\n    conv.i.v\n"
           "    call.i exception_unhandled_handler 1\n    popz.v\n    exit.i\nend\n";
  };
  const struct Case {
    const char* what;
    std::string events;
    std::vector<std::string> said;
    const char* report;
  } cases[] = {
      {"builtin error in Game End",
       endInStep + "event obj_a other 3\n" + sqrtError + "    exit.i\nend\n",
       {},
       "sqrt argument 1 incorrect type (string) expecting a Number"},
      {"throw in Game End",
       endInStep + "event obj_a other 3\n" + throwBoom + "    exit.i\nend\n",
       {},
       "Unable to find a handler for exception boom"},
      {"builtin error in Room End at game end",
       endInStep + "event obj_a other 5\n" + sqrtError + "    exit.i\nend\n",
       {},
       "sqrt argument 1 incorrect type (string) expecting a Number"},
      {"handler that throws",
       handler(throwBoom) + "event obj_a step 0\n" + sqrtError + "    exit.i\nend\n",
       {"handled"},
       "Unable to find a handler for exception boom"},
      {"handler that errs",
       handler(sqrtError) + "event obj_a step 0\n" + throwBoom + "    exit.i\nend\n",
       {"handled"},
       "sqrt argument 1 incorrect type (string) expecting a Number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(game + c.events), {"-noerrors"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(test::SaidLines(r.out), c.said) << r.out;
    const size_t at = r.out.find("ERROR!!! :: " + Banner());
    if (at == std::string::npos) {
      ADD_FAILURE() << "no report\n" << r.out;
      continue;
    }
    EXPECT_NE(r.out.find(c.report, at), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR!!!", at + 1), std::string::npos) << "reported once\n" << r.out;
  }
}

}  // namespace

namespace {

// A script that calls itself without end, and one that throws from 300,000
// calls deep: each ends the game with code 1 and its report, whose call
// stack lists a bounded number of frames, instead of building a report of
// every frame (which never finished).
TEST_F(UnhandledException, RunawayRecursionEndsAtOnceWithItsReport) {
  const std::string game =
      "game \"Runaway\"\nobject obj_a\nroom rm 64 64\nlayer Instances instances 0\ninstance obj_a 8 8\n"
      "script recurse\n    call.i krl_Script_recurse 0\n    popz.v\nend\n"
      "script dive\n    push.v global.depth\n    push.d 1\n    sub.d.v\n    pop.v.v global.depth\n"
      "    push.v global.depth\n    push.d 0\n    set.d.v gt\n    bf bottom\n"
      "    call.i krl_Script_dive 0\n    popz.v\n    b done\nbottom:\n"
      "    push.s \"deep\"\n    conv.s.v\n    call.i @@throw@@ 1\n    popz.v\ndone:\nend\n";
  const struct Case {
    const char* what;
    const char* create;
    const char* message;
  } cases[] = {
      {"runaway", "    call.i krl_Script_recurse 0\n    popz.v\n", "\nstack overflow\n"},
      {"deep throw",
       "    push.d 300000\n    conv.d.v\n    pop.v.v global.depth\n    call.i krl_Script_dive 0\n    popz.v\n",
       "\nUnable to find a handler for exception deep\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string events = "event obj_a create 0\n" + std::string(c.create) + "    exit.i\nend\n";
    const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(game + events), {"-noerrors"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.err.substr(0, 2000);
    const size_t at = r.out.find("ERROR!!! :: " + Banner());
    ASSERT_NE(at, std::string::npos) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find(c.message, at), std::string::npos) << r.out.substr(at, 2000);
  }
}

// Runaway recursion inside a try: the catch gets the error, whose stack
// trace lists the innermost 100 frames and one line counting the rest.
TEST_F(UnhandledException, CaughtRunawayRecursionListsAHundredFrames) {
  test::TriedCalls calls;
  calls.Try("overflow", "call.i krl_Script_recurse 0\n");
  const std::string stack = test::TextValue("stacktrace") + "push.v global.caught\ncall.i struct_get 2\n";
  calls.Try("frames", stack + "call.i array_length 1\n");
  calls.Try("first", "push.d 0\nconv.d.v\n" + stack + "call.i array_get 2\n");
  calls.Try("last", stack + "call.i array_pop 1\n");
  const std::string game =
      "game \"Runaway\"\nobject obj_a\nroom rm 64 64\nlayer Instances instances 0\ninstance obj_a 8 8\n"
      "script recurse\n    call.i krl_Script_recurse 0\n    popz.v\nend\n"
      "event obj_a create 0\n" +
      calls.Source() + "end\n";
  const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(game), {"-noerrors"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 4u) << r.out.substr(0, 4000);
  EXPECT_EQ(said[0], "overflow!stack overflow");
  EXPECT_EQ(said[1], "frames=101");
  EXPECT_EQ(said[2], "first=krl_Script_recurse (line -1)");
  long long more = 0;
  ASSERT_EQ(std::sscanf(said[3].c_str(), "last=... %lld more frames", &more), 1) << said[3];
  EXPECT_GT(more, 100000);
}

}  // namespace
