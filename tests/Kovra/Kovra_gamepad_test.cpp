// A written game asks the runner about gamepads with none attached: the
// slot count with and without -nodirectinput and its console lines, the
// fixed texts of slots without a device, and the shipped mapping list.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/OneInstanceGame.h"
#include "support/ScriptText.h"
#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/PackageScript.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"

namespace {

using namespace test::script;

// Builds a script game that prints each gamepad answer as a key=value line, runs it as a runner
// process and compares the output. Game makes the package, and Run starts it with the wanted
// options and checks the exit code and error output. The tests then read two things from the same
// output: the script's own lines and the runner's slot count messages. The script ends the game
// itself, so a run needs no input.
constexpr PackageScript prog;

class GamepadRun : public test::RunnerFolderTest {
 protected:
  test::Package Game() {
    std::string code;
    code += prog.Say("count", Call("gamepad_get_device_count", {}));
    code += prog.Say("supported", Call("gamepad_is_supported", {}));
    code += prog.Say("connected", Call("gamepad_is_connected", {Arg(0)}));
    code += prog.Say("guid0", Call("gamepad_get_guid", {Arg(0)}));
    code += prog.Say("guid99", Call("gamepad_get_guid", {Arg(99)}));
    code += prog.Say("mapping4", Call("gamepad_get_mapping", {Arg(4)}));
    code += prog.Say("description11", Call("gamepad_get_description", {Arg(11)}));
    // Only the number of line breaks is said, so the list may be reworded without failing a test
    // as long as the count stays 5.
    code += prog.Say("lines", Call("string_count", {prog.Text("\\n"), Call("gamepad_get_hardware_mappings", {})}));
    code += Call("game_end", {Arg(0)}) + "popz.v\nexit.i\n";
    test::PackageWriter w;
    const test::Program program = test::Assembler().allowUnboundNames().assemble(code);
    w.header().facilityMask = ~0ull;
    return test::RoomCodeGame(w, program);
  }
  test::ProcessResult Run(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-headless", "-noerrors"};
    args.insert(args.end(), extra.begin(), extra.end());
    const test::ProcessResult r = RunPackage(Game(), args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // A sanitizer report fails the test even if the process still exits with 0.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    return r;
  }
};

TEST_F(GamepadRun, TwelveSlotsOrFourWithoutDirectInputAndNoPadAttached) {
  struct Case {
    std::vector<std::string> args;
    const char* count;
  };
  const Case cases[] = {{{}, "12"}, {{"-nodirectinput"}, "4"}};
  for (const Case& c : cases) {
    const test::ProcessResult r = Run(c.args);
    const std::string count = c.count;
    // Slot 4 exists among 12 slots, but with 4 slots the last index is 3, so the same call gives
    // the range text. Index 99 is out of range in both cases.
    EXPECT_EQ(
        test::SaidLines(r.out),
        (std::vector<std::string>{
            "count=" + count, "supported=1", "connected=0", "guid0=none", "guid99=device index out of range",
            count == "12" ? "mapping4=no mapping" : "mapping4=device index out of range", "description11=", "lines=5"}))
        << r.out;
    // The newline ends the pattern so that the whole number has to match. The message with 0 must
    // come later, when the slots are freed.
    const size_t start = r.out.find("Attempting to set gamepadcount to " + count + "\n");
    const size_t end = r.out.find("Attempting to set gamepadcount to 0\n");
    EXPECT_NE(start, std::string::npos) << r.out;
    EXPECT_NE(end, std::string::npos) << r.out;
    EXPECT_LT(start, end);
  }
}

// The game runs, ends and is loaded again: each run makes its slots and
// frees them, and nothing is left behind.
TEST_F(GamepadRun, EachRunOfTheReloadLoopMakesAndFreesItsSlots) {
  const test::Package game = Game();
  const std::string second = folder_ + "/second.win";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // runner opens it.
  std::ofstream(second, std::ios::binary)
      .write(reinterpret_cast<const char*>(game.image.data()), static_cast<std::streamsize>(game.image.size()));
  const test::ProcessResult r = Run({"-exit", second});
  // Two runs of the same script, eight lines each.
  EXPECT_EQ(test::SaidLines(r.out).size(), 16u) << r.out;
  std::vector<std::string> counts;
  for (size_t at = 0; (at = r.out.find("Attempting to set gamepadcount to ", at)) != std::string::npos;) {
    const size_t end = r.out.find('\n', at);
    // The searched text is 34 characters long, so the number starts there and ends before the
    // newline.
    counts.push_back(r.out.substr(at + 34, end - at - 34));
    at = end;
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"12", "0", "12", "0"})) << r.out;
}

}  // namespace
