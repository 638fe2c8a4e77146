// Written games run as rollback games through the runner, offscreen: the
// rollback step drives every frame, the local sync test re-runs frames and
// compares their states, and a managed instance that reads unmanaged state
// shows up as a mismatch.
#include <gtest/gtest.h>

#include <string>

#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"

namespace {

std::string Call(const std::string& name, int argc) { return "    call.i " + name + " " + std::to_string(argc) + "\n"; }
std::string Show(const std::string& text) {
  return "    push.s \"" + text + "\"\n    conv.s.v\n" + Call("show_debug_message", 1) + "    popz.v\n";
}

struct GameOptions {
  std::string create;  // the arguments of rollback_create_game, pushed last first
  int createArgc = 1;
  int lastFrame = 240;
  bool readUnmanaged = false;  // the player's x follows an unmanaged counter
  int roomChangeAt = 0;  // the frame at which the controller goes to the second room; 0 never
};

// A path from (200, 200) to (400, 200) and back, which the player follows
// from its creation on.
const char* const kPlayerPath = R"(    call.i path_add 0
    pop.v.v self.pth
    push.d 4
    conv.d.v
    push.d 200
    conv.d.v
    push.d 200
    conv.d.v
    push.v self.pth
    call.i path_add_point 4
    popz.v
    push.d 4
    conv.d.v
    push.d 200
    conv.d.v
    push.d 400
    conv.d.v
    push.v self.pth
    call.i path_add_point 4
    popz.v
    push.b true
    conv.b.v
    push.d 3
    conv.d.v
    push.d 2
    conv.d.v
    push.v self.pth
    call.i path_start 4
    popz.v
)";

// The controller of the first room goes to the second at the frame.
std::string RoomChange(int frame) {
  if (frame == 0) return "";
  return "    push.v builtin.room\n    push.i @rm\n    set.i.v eq\n    bf stay\n"
         "    push.v builtin.rollback_current_frame\n    push.i " +
         std::to_string(frame) + "\n    set.i.v eq\n    bf stay\n    push.i @rm_two\n    conv.i.v\n" +
         Call("room_goto", 1) + "    popz.v\nstay:\n";
}

// Players move by their input and along a path, keep an inventory (a struct
// holding an array) and draw from both random streams; a managed bullet is
// made every 30 frames and destroyed 10 frames later by its alarm;
// the controller (unmanaged) ends the game at the last frame.
std::string Description(const GameOptions& o) {
  std::string d = R"(
object obj_player managed
object obj_bullet managed
object obj_ctrl
room rm 640 480 speed 1000
layer Instances instances 0
instance obj_ctrl 0 0
creation
    push.i @obj_player
    conv.i.v
)" + Call("rollback_define_player", 1) +
                  "    popz.v\n" + o.create + Call("rollback_create_game", o.createArgc) + R"(    popz.v
    exit.i
end
room rm_two 640 480 speed 1000
layer Instances instances 0
instance obj_ctrl 0 0
event obj_ctrl create 0
    push.d 0
    conv.d.v
    pop.v.v self.count
    exit.i
end
event obj_ctrl other 77
    push.v builtin.rollback_event_param
    push.v stacktop.num_players
)" + Call("show_debug_message", 1) +
                  "    popz.v\n    exit.i\nend\n"
                  "event obj_ctrl step 0\n"
                  "    push.v self.count\n    push.d 1\n    add.d.v\n    pop.v.v self.count\n" +
                  RoomChange(o.roomChangeAt) + "    push.v builtin.rollback_current_frame\n    push.i " +
                  std::to_string(o.lastFrame) + "\n    set.i.v ge\n    bf go\n" + Show("last frame") +
                  "    push.i 7\n    conv.i.v\n" + Call("game_end", 1) + "    popz.v\ngo:\n    exit.i\nend\n" +
                  R"(event obj_player create 0
    push.v self.player_name
    push.s "player "
    conv.s.v
)" + Call("string_concat", 2) +
                  Call("show_debug_message", 1) + R"(    popz.v
    push.d 0
    conv.d.v
    pop.v.v self.count
    push.s "{}"
    conv.s.v
    call.i json_parse 1
    pop.v.v self.inv
    push.s "[1,2,3]"
    conv.s.v
    call.i json_parse 1
    push.s "items"
    conv.s.v
    push.v self.inv
    call.i variable_struct_set 3
    popz.v
@path
    exit.i
end
event obj_player step 0
)" + Call("rollback_get_input", 0) +
                  R"(    pop.v.v self.inp
    push.v self.x
    push.v self.inp
    push.v stacktop.right
    add.v.v
    push.v self.inp
    push.v stacktop.left
    sub.v.v
    pop.v.v self.x
    push.d 10
    conv.d.v
)" + Call("random", 1) +
                  R"(    pop.v.v self.r
    push.v self.count
    push.d 1
    add.d.v
    pop.v.v self.count
    push.v self.count
    push.s "count"
    conv.s.v
    push.v self.inv
    call.i variable_struct_set 3
    popz.v
    push.v self.count
    push.d 30
    mod.d.v
    push.d 0
    set.d.v eq
    bf nobullet
    push.i @obj_bullet
    conv.i.v
    push.s "Instances"
    conv.s.v
    push.v self.y
    push.v self.x
    call.i instance_create_layer 4
    popz.v
    push.v self.count
    push.v self.inv
    push.v stacktop.items
    call.i array_push 2
    popz.v
nobullet:
)";
  if (o.readUnmanaged) d += "    push.v 2.count\n    pop.v.v self.x\n    push.v 2.count\n    pop.v.v self.seen\n";
  d += R"(    exit.i
end
event obj_player draw 0
    push.d 5
    conv.d.v
)" + Call("irandom", 1) +
       R"(    popz.v
    exit.i
end
event obj_bullet create 0
    push.d 10
    conv.d.v
    push.i 0
    pop.v.v self.alarm[]
    exit.i
end
event obj_bullet alarm 0
)" + Call("instance_destroy", 0) +
       R"(    popz.v
    exit.i
end
)";
  // The path sets x every step, which would hide the unmanaged counter's.
  d.replace(d.find("@path\n"), 6, o.readUnmanaged ? "" : kPlayerPath);
  return d;
}

class RollbackFlowGame : public test::RunnerFolderTest {
 protected:
  test::ProcessResult Run(const GameOptions& o) {
    const test::Package p = test::ReadPackageDescription(Description(o));
    test::ProcessResult r = RunOffscreen(p, {"-noerrors"});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    return r;
  }
};

bool HasLineStarting(const std::string& all, const std::string& start) {
  return all.rfind(start, 0) == 0 || all.find("\n" + start) != std::string::npos;
}

TEST_F(RollbackFlowGame, ModesRunToTheirEndWithoutAMismatch) {
  struct Case {
    const char* name;
    GameOptions options;
    const char* banner;
    int players;
  };
  const Case cases[] = {
      {"two-player sync test", {"    push.d 2\n    conv.d.v\n", 1, 600, false, 300},
       "Starting in local synctest mode, all events will fire twice.", 2},
      {"single player", {"    push.b false\n    conv.b.v\n    push.d 1\n    conv.d.v\n", 2, 120, false},
       "Starting in single player mode.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ProcessResult r = Run(c.options);
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find(c.banner), std::string::npos) << all;
    EXPECT_FALSE(HasLineStarting(all, "Checksum for frame")) << all;
    EXPECT_NE(r.out.find(std::to_string(c.players) + "\n"), std::string::npos) << "the start event's player count\n"
                                                                               << r.out;
    for (int i = 0; i < c.players; ++i)
      EXPECT_NE(r.out.find("player player " + std::to_string(i) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("last frame"), std::string::npos) << r.out;
    if (c.options.roomChangeAt == 0) continue;
    // The change is agreed on and carried out inside its frame; the players
    // come again and the start event is sent again.
    EXPECT_NE(all.find("Success sync_on_frame: 300, change room to 1.\n"), std::string::npos) << all;
    const size_t again = all.find("Creating 2 player objects in room.", all.find("Success sync_on_frame"));
    EXPECT_NE(again, std::string::npos) << all;
  }
}

TEST_F(RollbackFlowGame, AManagedInstanceReadingUnmanagedStateIsReportedAndTheGameGoesOn) {
  GameOptions o{"    push.d 2\n    conv.d.v\n", 1, 60, true};
  const test::ProcessResult r = Run(o);
  const std::string all = r.out + r.err;
  EXPECT_TRUE(HasLineStarting(all, "Checksum for frame")) << all;
  const size_t first = all.find("** state summary **");
  ASSERT_NE(first, std::string::npos) << all;
  const size_t second = all.find("** state summary **", first + 1);
  ASSERT_NE(second, std::string::npos) << all;
  // Then the field-by-field explanation: the counter reaches both a built-in
  // field and a variable of the player.
  const size_t diff = all.find("============= Diff =============\n", second);
  ASSERT_NE(diff, std::string::npos) << all;
  const size_t end = all.find("=========== End Diff ===========\n", diff);
  ASSERT_NE(end, std::string::npos) << all;
  const std::string lines = all.substr(diff, end - diff);
  EXPECT_NE(lines.find("(obj_player) diff in varMap.seen: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("(obj_player) diff in i_x: "), std::string::npos) << lines;
  EXPECT_EQ(lines.find("diff in varMap.count"), std::string::npos) << "the player's own counter agrees\n" << lines;
  EXPECT_NE(r.out.find("last frame"), std::string::npos) << r.out;
}

}  // namespace
