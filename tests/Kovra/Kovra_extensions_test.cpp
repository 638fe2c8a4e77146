// A written game with an "EXTN" chunk: its native library is loaded at
// start-up, its initialiser is handed the runner's table, and the room code
// calls the extension's function by name; a script file's initialisation
// function runs as the game's script at game start.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/Assembler.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/TriedCalls.h"

namespace {

class ExtensionGame : public test::RunnerFolderTest {
 protected:
  test::ProcessResult Run(const test::Package& p) {
    const std::string game = folder_ + "/data.win";
    std::ofstream(game, std::ios::binary)
        .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
    std::filesystem::copy_file(KOVRA_TEST_EXTERNAL, folder_ + "/libext.so",
                               std::filesystem::copy_options::overwrite_existing);
    test::ProcessOptions options;
    options.env = {{"TMPDIR", folder_ + "/"}, {"XDG_DATA_HOME", folder_}};
    options.workingFolder = folder_;
    test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-headless", "-noerrors", "-game", game}, options);
    EXPECT_FALSE(r.timedOut);
    return r;
  }
};

// A game of one room whose creation code runs `call` and ends the game with
// 7; `declare` adds the rest (scripts, the extension chunk) before the room.
test::Package SevenGame(const std::string& call, const std::function<void(test::PackageWriter&)>& declare) {
  test::PackageWriter w;
  const std::string code = call + "push.i 7\nconv.i.v\ncall.i game_end 1\npopz.v\nexit.i\n";
  const int32_t roomCode =
      w.addProgram("krl_Room_rm_main_Create", test::Assembler().allowUnboundNames().assemble(code));
  declare(w);
  w.linkReferences();
  w.header().roomOrder = {0};
  test::RoomDef room;
  room.name = "rm_main";
  room.creationCode = roomCode;
  test::WriteRoomChunk(w, {room});
  return w.build();
}

// The test's extension ("TestExtension" 1.0) of the files given.
test::ExtensionDesc TestExtension(std::vector<test::ExtensionFileDesc> files) {
  test::ExtensionDesc e{"", "TestExtension", "1.0", "", {}, {}};
  e.files = std::move(files);
  return e;
}

test::Package Game(bool malformed = false) {
  // Without extensions the name ext_add would not resolve: that game only ends.
  const std::string call =
      malformed ? ""
                : "push.i 3\nconv.i.v\npush.i 2\nconv.i.v\ncall.i ext_add 2\ncall.i show_debug_message 1\npopz.v\n";
  return SevenGame(call, [malformed](test::PackageWriter& w) {
    // The script file's initialisation function is a script of the game.
    const int32_t boot =
        w.addProgram("krl_Script_boot",
                     test::Assembler().allowUnboundNames().assemble(
                         "push.i 42\nconv.i.v\ncall.i show_debug_message 1\npopz.v\npush.i 0\nconv.i.v\nret.v\n"));
    w.addScript("krl_Script_boot", static_cast<uint32_t>(boot));
    if (malformed) {
      // One extension record far past the end of the image.
      w.addChunk("EXTN", {1, 0, 0, 0, 0, 0, 0, 0xF0});
    } else {
      w.addExtension(TestExtension(
          {{"libext.so", "", "", 1, {{"ext_add", "ext_add", 1, 1, 2, {2, 2}}}}, {"boot.krl", "boot", "", 2, {}}}));
    }
  });
}

// A game whose room code runs `call` and ends with 7; its one library file
// declares the functions given.
test::Package CallingGame(const std::vector<test::ExtensionFunctionDesc>& functions, const std::string& call) {
  return SevenGame(call, [&functions](test::PackageWriter& w) {
    w.addExtension(TestExtension({{"libext.so", "", "", 1, functions}}));
  });
}

std::string Show(const std::string& name, int argc) {
  std::string s;
  for (int k = 1; k <= argc; ++k) s += "push.i " + std::to_string(k) + "\nconv.i.v\n";
  return s + "call.i " + name + " " + std::to_string(argc) + "\ncall.i show_debug_message 1\npopz.v\n";
}

// Function ids far past the number of functions, up to the largest an int
// holds, bind for what one entry costs: the game starts and calls them.
TEST_F(ExtensionGame, FunctionIdsOfAnySizeBind) {
  const std::vector<test::ExtensionFunctionDesc> functions = {
      {"top", "ext_add", INT32_MAX, 1, 2, {2, 2}}, {"far", "ext_add", 400000000, 1, 2, {2, 2}}};
  const test::ProcessResult r = Run(CallingGame(functions, Show("far", 2)));
  EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
  EXPECT_NE(r.out.find("\n3\n###game_end###7\n"), std::string::npos) << r.out << r.err;
}

// Two records of one export: the second definition takes 20 arguments,
// which no native call passes, so the call gives 0 and the game goes on.
TEST_F(ExtensionGame, ACallWithMoreArgumentsThanANativeCallTakesGivesZero) {
  const std::vector<test::ExtensionFunctionDesc> functions = {
      {"sum16", "ext_sum16", 1, 1, 2, std::vector<uint32_t>(16, 2)},
      {"sum20", "ext_sum16", 2, 1, 2, std::vector<uint32_t>(20, 2)}};
  const test::ProcessResult r = Run(CallingGame(functions, Show("sum20", 20)));
  EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
  EXPECT_NE(r.out.find("\n0\n###game_end###7\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("too many parameters"), std::string::npos) << "a repeated definition checks no limit";
}

TEST_F(ExtensionGame, TheRoomCodeCallsTheLibraryThatTheChunkDeclares) {
  const test::ProcessResult r = Run(Game());
  EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
  const size_t table = r.out.find("test library initialised with 800 bytes\n");
  const size_t script = r.out.find("\n42\n");
  const size_t done = r.out.find("Done Extension_Initialize\n");
  const size_t sum = r.out.find("\n5\n");
  EXPECT_NE(table, std::string::npos) << r.out;
  EXPECT_LT(table, script) << r.out;
  EXPECT_LT(script, done) << "the initialisation script runs at game start";
  const size_t end = r.out.find("###game_end###7\n");
  EXPECT_NE(sum, std::string::npos) << r.out;
  EXPECT_LT(sum, end) << r.out;
  EXPECT_EQ(r.out.find("LoadLibraryW"), std::string::npos) << r.out;
}

// The chunk is refused whole; the game runs on without extensions.
TEST_F(ExtensionGame, AMalformedChunkLeavesTheGameWithoutExtensions) {
  const test::ProcessResult r = Run(Game(true));
  EXPECT_NE(r.out.find("Error loading game data: the EXTN chunk is malformed\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("###game_end###7\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("test library initialised"), std::string::npos) << r.out;
}

// A script file's finalisation runs at the game's end, after the main loop:
// a finalisation script that errs, or a finalisation name that names no
// function, is reported as any unhandled error is and the process ends with
// code 1 (it aborted).
TEST_F(ExtensionGame, AFinalisationErrorIsReportedWithCodeOne) {
  const struct Case {
    const char* what;
    const char* finalName;
    const char* report;
  } cases[] = {
      {"finalisation that errs", "bye", "sqrt argument 1 incorrect type (string) expecting a Number"},
      {"finalisation of no function", "nosuch", "Could not locate finalization function nosuch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::Package game = SevenGame("", [&c](test::PackageWriter& w) {
      const test::Program program =
          test::Assembler().allowUnboundNames().assemble(test::TextValue("four") + "call.i sqrt 1\npopz.v\nexit.i\n");
      w.addStrings(program.strings);
      const int32_t bye = w.addProgram("krl_Script_bye", program);
      w.addScript("krl_Script_bye", static_cast<uint32_t>(bye));
      w.addExtension(TestExtension({{"bye.krl", "", c.finalName, 2, {}}}));
    });
    // With frames: a headless run leaves the loop without the game's end.
    const test::ProcessResult r = RunOffscreen(game, {"-noerrors"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    const size_t end = r.out.find("###game_end###7\n");
    EXPECT_NE(end, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.report, r.out.find("ERROR!!! :: ", end)), std::string::npos) << r.out;
  }
}

}  // namespace
