// A written game whose room code creates, moves, tests and destroys
// instances through the Game builtins and ends with game_end(7): the
// printed results, the end line and the exit code, over a run and a reload
// of the same package in one process; and a game whose room code works its
// view's camera and cameras of its own through the camera builtins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/PackageDescription.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"

namespace {

class GameRunner : public test::RunnerFolderTest {
 protected:
  std::string Write(const test::Package& p, const std::string& file) const {
    const std::string path = folder_ + "/" + file;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
    return path;
  }
  test::ProcessResult Start(const std::vector<std::string>& args) const {
    test::ProcessOptions options;
    options.env = {{"TMPDIR", folder_ + "/"}, {"XDG_DATA_HOME", folder_}};
    options.workingFolder = folder_;
    test::ProcessResult r = test::RunProcess(KOVRA_EXE, args, options);
    EXPECT_FALSE(r.timedOut);
    return r;
  }
};

// Pushes the numbers as call arguments, the last first.
std::string Args(const std::vector<int>& values) {
  std::string s;
  for (size_t k = values.size(); k-- > 0;) s += "push.i " + std::to_string(values[k]) + "\nconv.i.v\n";
  return s;
}
std::string Call(const std::string& name, const std::vector<int>& values, bool keep = false) {
  return Args(values) + "call.i " + name + " " + std::to_string(values.size()) + "\n" + (keep ? "" : "popz.v\n");
}
// Prints the number a call answers.
std::string Say(const std::string& name, const std::vector<int>& values) {
  return Call(name, values, true) + "call.i show_debug_message 1\npopz.v\n";
}

test::Package Game() {
  test::PackageWriter w;
  std::string code;
  // Three balls of obj_ball (0) at x 10, 20, 30 and one obj_block (1).
  for (int x : {10, 20, 30}) code += Call("instance_create_depth", {x, 40, 0, 0});
  code += Call("instance_create_depth", {100, 40, 0, 1});
  code += Say("instance_number", {0});  // 3
  code += Say("instance_number", {-3});  // 4
  code += Say("point_in_rectangle", {5, 5, 0, 0, 10, 10});  // 1
  code += Say("rectangle_in_rectangle", {0, 0, 10, 10, 10, 10, 20, 20});  // 2
  // Deactivate the block, count, bring it back.
  code += Call("instance_deactivate_object", {1});
  code += Say("instance_number", {1});  // 0
  code += Call("instance_activate_object", {1});
  code += Say("instance_number", {1});  // 1
  // Destroy the balls without their Destroy event, then all that is left.
  code += Call("instance_destroy", {0, 0});
  code += Say("instance_number", {0});  // 0
  code += Call("instance_destroy", {1});
  code += Say("instance_number", {-3});  // 0
  code += Call("game_end", {7});
  code += "exit.i\n";
  const int32_t roomCode =
      w.addProgram("krl_Room_rm_main_Create", test::Assembler().allowUnboundNames().assemble(code));
  w.linkReferences();
  w.header().roomOrder = {0};
  test::ObjectDef ball, block;
  ball.name = "obj_ball";
  block.name = "obj_block";
  test::WriteObjectChunk(w, {ball, block}, 17);
  test::RoomDef room;
  room.name = "rm_main";
  room.creationCode = roomCode;
  test::WriteRoomChunk(w, {room});
  return w.build();
}

TEST_F(GameRunner, TheRoomCodeUsesTheGameBuiltinsAndEndsTheGameWithItsCode) {
  const std::string game = Write(Game(), "data.win");
  const test::ProcessResult r = Start({"-headless", "-noerrors", "-game", game});
  EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
  const size_t end = r.out.find("###game_end###7\n");
  ASSERT_NE(end, std::string::npos) << r.out;
  const std::string said = r.out.substr(0, end);
  std::vector<std::string> numbers;
  for (const char* n : {"3", "4", "1", "2", "0", "1", "0", "0"}) numbers.push_back(n);
  // The printed results, in order, right before the end line.
  std::vector<std::string> tail;
  size_t at = said.size();
  for (size_t k = 0; k < numbers.size() && at > 0; ++k) {
    const size_t start = said.rfind('\n', at - 2);
    tail.insert(tail.begin(), said.substr(start + 1, at - start - 2));
    at = start + 1;
  }
  EXPECT_EQ(tail, numbers) << r.out;
  EXPECT_EQ((r.out + r.err).find("ERROR"), std::string::npos) << r.out << r.err;
}

TEST_F(GameRunner, ARunAndAReloadShutDownCleanly) {
  const std::string first = Write(Game(), "first.win");
  const std::string second = Write(Game(), "second.win");
  const test::ProcessResult r = Start({"-headless", "-noerrors", "-game", first, "-exit", second});
  // The sanitizers end the process with another code on a leak or a fault.
  EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
  size_t at = 0;
  int ends = 0;
  while ((at = r.out.find("###game_end###7\n", at)) != std::string::npos) ++ends, ++at;
  EXPECT_EQ(ends, 2) << r.out;
  EXPECT_NE(r.out.find("Script_Free called with 0 and global 0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

// A room whose code asks its view's camera and makes, moves and queries
// cameras of its own; the runner's early start-up registers the camera
// builtins on every pass.
test::Package CameraGame() {
  test::PackageWriter w;
  std::string code;
  code += Say("view_get_camera", {0});  // 1: the running room's copy of the package's camera 0
  code += Say("camera_get_view_width", {1});  // 320
  code += Say("camera_create_view", {10, 20, 640, 480});  // 2
  code += Say("camera_get_view_speed_x", {2});  // -1
  code += Call("camera_set_view_pos", {2, 30, 40});
  code += Say("camera_get_view_y", {2});  // 40
  code += Call("view_set_camera", {12, 2});  // view 12 is view 0
  code += Say("view_get_camera", {0});  // 2
  code += Call("camera_destroy", {2});
  code += Say("camera_get_view_x", {2});  // -1
  code += Call("game_end", {5});
  code += "exit.i\n";
  const int32_t roomCode =
      w.addProgram("krl_Room_rm_main_Create", test::Assembler().allowUnboundNames().assemble(code));
  w.linkReferences();
  w.header().roomOrder = {0};
  test::ObjectDef ball;
  ball.name = "obj_ball";
  test::WriteObjectChunk(w, {ball}, 17);
  test::RoomDef room;
  room.name = "rm_main";
  room.creationCode = roomCode;
  room.flags = 1;
  room.views = {test::RoomViewDef{}};
  test::WriteRoomChunk(w, {room});
  return w.build();
}

// The lines printed right before the end line.
std::vector<std::string> LastLines(const std::string& out, const std::string& endLine, size_t count) {
  const size_t end = out.find(endLine);
  if (end == std::string::npos) return {};
  const std::string said = out.substr(0, end);
  std::vector<std::string> tail;
  size_t at = said.size();
  for (size_t k = 0; k < count && at > 1; ++k) {
    const size_t start = said.rfind('\n', at - 2);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    tail.insert(tail.begin(), said.substr(from, at - from - 1));
    at = from;
  }
  return tail;
}

TEST_F(GameRunner, RoomCodeQueriesAndMovesCamerasThroughTheViewBuiltins) {
  const std::string first = Write(CameraGame(), "first.win");
  const std::string second = Write(CameraGame(), "second.win");
  const test::ProcessResult r = Start({"-headless", "-noerrors", "-game", first, "-exit", second});
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  const std::vector<std::string> want = {"1", "320", "2", "-1", "40", "2", "-1"};
  EXPECT_EQ(LastLines(r.out, "###game_end###5\n", want.size()), want) << r.out;
  // The second game of the process finds the builtins again.
  const size_t again = r.out.find("###game_end###5\n");
  ASSERT_NE(again, std::string::npos);
  EXPECT_EQ(LastLines(r.out.substr(again + 1), "###game_end###5\n", want.size()), want) << r.out;
  EXPECT_EQ((r.out + r.err).find("ERROR"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

// The effect builtins through the runner: answers for a layer and an effect
// that do not exist, and a value that is no effect named in the report.
TEST_F(GameRunner, EffectBuiltinsAnswerTheirFallbacksAndNameAValueThatIsNoEffect) {
  const std::string description = R"(game "Effects"
object obj_probe
room rm_main 64 64
instance obj_probe 0 0
event obj_probe create 0
    push.s "fx:"
    conv.s.v
    push.s "nowhere"
    conv.s.v
    call.i layer_fx_is_enabled 1
    call.i string 1
    add.v.v
    push.s " "
    conv.s.v
    add.v.v
    push.s "no_such_effect"
    conv.s.v
    call.i fx_create 1
    call.i string 1
    add.v.v
    push.s " "
    conv.s.v
    add.v.v
    push.s "nowhere"
    conv.s.v
    call.i layer_get_fx 1
    call.i string 1
    add.v.v
    call.i show_debug_message 1
    popz.v
    push.i 5
    conv.i.v
    call.i fx_get_name 1
    popz.v
    push.i 0
    conv.i.v
    call.i game_end 1
    popz.v
    exit.i
end
)";
  const std::string game = Write(test::ReadPackageDescription(description), "data.win");
  const test::ProcessResult r = Start({"-headless", "-noerrors", "-game", game});
  EXPECT_NE(r.out.find("fx:1 -1 -1\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("fx_get_name() - parameter should be an FX object"), std::string::npos)
      << r.out << r.err;
}

}  // namespace
