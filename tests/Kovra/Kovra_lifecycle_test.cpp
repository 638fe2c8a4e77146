// A whole game run by the runner: two rooms, a persistent and a plain
// object, a room change asked for in the first room's Room Start and the
// game ended by a quit request. The events' order shows on the release
// console through show_debug_message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

constexpr int32_t kCreate = 0, kOther = 7, kCleanUp = 12;
constexpr int32_t kGameStart = 2, kGameEnd = 3, kRoomStart = 4, kRoomEnd = 5;

class GameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kovra-game-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  test::ProcessResult Start(const test::Package& p, std::vector<std::string> args,
                            test::ProcessOptions options = {}) const {
    const std::string path = folder_ + "/data.win";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
    options.env.push_back({"TMPDIR", folder_ + "/"});
    options.env.push_back({"XDG_DATA_HOME", folder_});
    options.workingFolder = folder_;
    args.insert(args.end(), {"-noerrors", "-game", path});
    test::ProcessResult r = test::RunProcess(KOVRA_EXE, args, options);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    return r;
  }

  static test::ObjectDef Object(test::PackageWriter* w, const std::string& name, bool persistent,
                                const std::string& roomStartExtra = "") {
    test::ObjectDef o;
    o.name = name;
    o.persistent = persistent;
    const std::string prefix = "krl_Object_" + name + "_";
    o.events = {{kCreate, 0, test::AddSayProgram(w, prefix + "Create_0", name + " create")},
                {kOther, kGameStart, test::AddSayProgram(w, prefix + "Other_2", name + " game start")},
                {kOther, kRoomStart, test::AddSayProgram(w, prefix + "Other_4", name + " room start", roomStartExtra)},
                {kOther, kRoomEnd, test::AddSayProgram(w, prefix + "Other_5", name + " room end")},
                {kOther, kGameEnd, test::AddSayProgram(w, prefix + "Other_3", name + " game end")},
                {kCleanUp, 0, test::AddSayProgram(w, prefix + "CleanUp_0", name + " clean up")}};
    return o;
  }

  std::string folder_;
};

TEST_F(GameRun, TwoRoomsWithPersistentAndPlainInstancesRunTheirEventsInOrder) {
  test::PackageWriter w;
  test::ObjectDef keeper = Object(&w, "keeper", true);
  test::ObjectDef plain = Object(&w, "plain", false);
  // Its Room Start asks for the second room: the change happens before the first frame.
  test::ObjectDef mover;
  mover.name = "mover";
  mover.events = {{kOther, kRoomStart,
                   test::AddSayProgram(&w, "krl_Object_mover_Other_4", "mover room start",
                                       "push.i 1\nconv.i.v\npop.v.v builtin.room\n")}};
  test::RoomDef first;
  first.name = "rm_first";
  first.creationCode = test::AddSayProgram(&w, "krl_Room_rm_first_Create", "first room code");
  test::RoomInstanceDef k{0, 0, 0, 100001};
  test::RoomInstanceDef p{0, 0, 1, 100002};
  test::RoomInstanceDef m{0, 0, 2, 100003};
  first.instances = {k, p, m};
  first.creationOrder = {100001, 100002, 100003};
  test::RoomDef second;
  second.name = "rm_second";
  second.creationCode = test::AddSayProgram(&w, "krl_Room_rm_second_Create", "second room code");
  second.instances = {test::RoomInstanceDef{0, 0, 1, 100004}};
  second.creationOrder = {100004};
  w.linkReferences();
  w.header().roomOrder = {0, 1};
  test::WriteObjectChunk(w, {keeper, plain, mover}, 17);
  test::WriteRoomChunk(w, {first, second});

  test::ProcessOptions options;
  options.signalAfter = "Entering main loop.\n";
  const std::string debugLog = folder_ + "/debug.txt";
  const test::ProcessResult r = Start(w.build(), {"-debugoutput", debugLog}, options);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The debug console writes with the release console.
  size_t at = 0;
  for (const char* line : {"GR_D3D_Init()\n", "Tileset_InitTextures()\n", "Sprite_InitTextures()\n", "Audio_Init()\n",
                           "Finished PrepareGame() \n", "About to startroom\n"}) {
    at = r.out.find(line, at);
    EXPECT_NE(at, std::string::npos) << line << r.out;
  }
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{// the first room, at game start
                                      "keeper create", "plain create", "keeper game start", "plain game start",
                                      "first room code", "keeper room start", "plain room start", "mover room start",
                                      // the switch: the plain instance goes with its room
                                      "keeper room end", "plain room end", "plain clean up",
                                      // the second room: the keeper is carried in, not created again
                                      "plain create", "second room code", "keeper room start", "plain room start",
                                      // the end of the game
                                      "keeper room end", "plain room end", "keeper game end", "plain game end",
                                      "keeper clean up", "plain clean up"}))
      << r.out << r.err;
}

TEST_F(GameRun, AGameWithoutARoomToStartIsRefused) {
  for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{}, std::vector<uint32_t>{5}}) {
    test::PackageWriter w;
    w.header().roomOrder = order;
    test::WriteRoomChunk(w, {test::RoomDef{}});
    const test::ProcessResult r = Start(w.build(), {"-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("The game has no room to start"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("About to startroom"), std::string::npos) << r.out;
  }
}

}  // namespace
