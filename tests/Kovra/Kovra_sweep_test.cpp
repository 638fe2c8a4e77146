// Every registered builtin, called by a written game's room code with no
// argument and with one undefined argument, each call in a try/catch of its
// own so that argument errors are caught and the next call runs. The runner
// must get through the whole list, print the end line and exit cleanly: in
// the sanitizer build under AddressSanitizer, in the plain build under
// valgrind (KOVRA_VALGRIND, the test labelled "slow").
//
// The list comes from the registry, filled by the same registrars as the
// runner's start-up. A builtin registered with n >= 1 arguments is entered
// with n wherever it is called (compiled calls pass n, method calls pad to
// n), so its "no argument" call passes n undefined values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Camera.h"
#include "Files/Run/Run_Functions.h"
#include "support/Assembler.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerProcess.h"

namespace {

// Left out, with the reason: they end or replace the run, or the sweep's
// own try/catch is built from them.
const std::set<std::string> kLeftOut = {
    "game_end",  // ends the run (the sweep ends with it)
    "game_restart",  // starts the game again from its first room
    "game_change",  // replaces the running game
    "@@try_hook@@",  // these four are the try/catch around each call:
    "@@try_unhook@@",  // called alone they take apart the handler
    "@@finish_catch@@",  // the sweep itself stands in
    "@@finish_finally@@",
};

struct Builtin {
  std::string name;
  int32_t argc;
};

std::vector<Builtin> RegisteredBuiltins() {
  Function_ResetRegistry();
  Camera_InitFunctions();
  InitKRLFunctions();
  std::vector<Builtin> all;
  for (int32_t i = 0; i < g_BuiltinCount; ++i) all.push_back({g_BuiltinTable[i].name, g_BuiltinTable[i].argc});
  Function_ResetRegistry();
  return all;
}

// try { name(undefined x count) } catch (e) {}
std::string GuardedCall(const std::string& name, int32_t count, int32_t k, const std::string& catchOffset) {
  const std::string at = std::to_string(k);
  std::string s = "push.i -1\nconv.i.v\npush.i " + catchOffset + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
  for (int32_t i = 0; i < count; ++i) s += "push.v builtin.undefined\n";
  s += "call.i " + name + " " + std::to_string(count) + "\npopz.v\n";
  s += "call.i @@try_unhook@@ 0\npopz.v\nb next" + at + "\n";
  s += "catch" + at + ":\ncall.i @@try_unhook@@ 0\npopz.v\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n";
  s += "next" + at + ":\n";
  return s;
}

struct Sweep {
  test::Package package;
  int32_t calls = 0;
};

Sweep SweepGame() {
  struct Call {
    std::string name;
    int32_t count;
  };
  std::vector<Call> calls;
  for (const Builtin& b : RegisteredBuiltins()) {
    if (kLeftOut.count(b.name) != 0) continue;
    const int32_t fixed = b.argc > 0 ? b.argc : 0;
    calls.push_back({b.name, fixed});
    calls.push_back({b.name, fixed > 1 ? fixed : 1});
  }
  test::PackageWriter w;
  const uint32_t done = w.addString("sweep:done");
  // Two passes: the catch offsets are known once the code is laid out.
  auto source = [&](const test::Program* laidOut) {
    std::string code;
    for (size_t k = 0; k < calls.size(); ++k) {
      const std::string offset =
          laidOut != nullptr ? std::to_string(laidOut->labels.at("catch" + std::to_string(k))) : "0";
      code += GuardedCall(calls[k].name, calls[k].count, static_cast<int32_t>(k), offset);
    }
    code += "push.s " + std::to_string(done) + "\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
    code += "push.i 0\nconv.i.v\ncall.i game_end 1\npopz.v\nexit.i\n";
    return code;
  };
  const test::Assembler assembler = test::Assembler().allowUnboundNames();
  const test::Program first = assembler.assemble(source(nullptr));
  const test::Program program = assembler.assemble(source(&first));
  const int32_t roomCode = w.addProgram("krl_RoomCC_rm_sweep_Create", program);
  w.linkReferences();
  w.header().roomOrder = {0};
  test::RoomDef room;
  room.name = "rm_sweep";
  room.creationCode = roomCode;
  test::WriteRoomChunk(w, {room});
  return {w.build(), static_cast<int32_t>(calls.size())};
}

class BuiltinSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kovra-sweep-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  std::string folder_;
};

TEST_F(BuiltinSweepTest, EveryBuiltinTakesNoArgumentAndOneUndefinedArgument) {
  const Sweep sweep = SweepGame();
  ASSERT_GT(sweep.calls, 2000);
  const std::string game = folder_ + "/data.win";
  std::ofstream(game, std::ios::binary)
      .write(reinterpret_cast<const char*>(sweep.package.image.data()),
             static_cast<std::streamsize>(sweep.package.image.size()));
  test::ProcessOptions options;
  // Files the builtins make stay in the scratch folder; requests go to a
  // closed loopback port instead of the network.
  options.env = {{"TMPDIR", folder_ + "/"},       {"XDG_DATA_HOME", folder_},
                 {"XDG_CONFIG_HOME", folder_},    {"HOME", folder_},
                 {"http_proxy", "127.0.0.1:9"},   {"https_proxy", "127.0.0.1:9"},
                 {"HTTP_PROXY", "127.0.0.1:9"},   {"HTTPS_PROXY", "127.0.0.1:9"},
                 {"ALL_PROXY", "127.0.0.1:9"},    {"no_proxy", ""}};
  options.workingFolder = folder_;
  std::vector<std::string> args = {"-headless", "-noerrors", "-game", game};
  std::string program = KOVRA_EXE;
#ifdef KOVRA_VALGRIND
  options.timeoutMs = 15 * 60 * 1000;
  // Faults known and mended apart are listed in the suppressions until then.
  args.insert(args.begin(), {"--error-exitcode=1", "--quiet",
                             "--suppressions=" KOVRA_SOURCE_DIR "/tests/Kovra/Kovra_sweep_known.supp", program});
  program = KOVRA_VALGRIND;
#else
  options.timeoutMs = 120 * 1000;
#endif
  const test::ProcessResult r = test::RunProcess(program, args, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0) << r.err.substr(r.err.size() > 20000 ? r.err.size() - 20000 : 0);
  EXPECT_NE(r.out.find("sweep:done\n"), std::string::npos) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
  EXPECT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 20000 ? r.err.size() - 20000 : 0);
}

}  // namespace
