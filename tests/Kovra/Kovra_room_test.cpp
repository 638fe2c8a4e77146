// The runner entering the first room of a written package: the placed
// instances are made and their events and codes run before the room's own
// creation code, as the release console shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
#include "support/SaidLines.h"

namespace {

class RoomRunner : public test::RunnerFolderTest {
 protected:
  test::ProcessResult Start(const test::Package& p) const { return RunPackage(p, {"-headless", "-noerrors"}); }

  // Code that prints the text of string index `text` on the release console.
  static int32_t Say(test::PackageWriter* w, const std::string& name, uint32_t text) {
    return w->addProgram(
        name, test::Assembler().allowUnboundNames().assemble(
                  "push.s " + std::to_string(text) + "\nconv.s.v\ncall.i show_debug_message 1\npopz.v\nexit.i"));
  }
};

TEST_F(RoomRunner, TheFirstRoomsInstancesAreCreatedInTheCreationOrderBeforeTheRoomCode) {
  test::PackageWriter w;
  const int32_t pre = Say(&w, "krl_Object_obj_a_PreCreate_0", w.addString("said:pre"));
  const int32_t create = Say(&w, "krl_Object_obj_a_Create_0", w.addString("said:create"));
  const int32_t instanceCode = Say(&w, "krl_Room_rm_first_1", w.addString("said:instance code"));
  const int32_t roomCode = Say(&w, "krl_Room_rm_first_Create", w.addString("said:room code"));
  const int32_t otherRoom = Say(&w, "krl_Room_rm_other_Create", w.addString("said:other room"));
  w.linkReferences();
  w.header().roomOrder = {1, 0};
  test::ObjectDef a;
  a.name = "obj_a";
  a.events = {{0, 0, create}, {14, 0, pre}};
  test::WriteObjectChunk(w, {a}, 17);
  test::RoomDef other;
  other.name = "rm_other";
  other.creationCode = otherRoom;
  test::RoomDef first;
  first.name = "rm_first";
  first.creationCode = roomCode;
  test::RoomInstanceDef one;
  one.id = 100001;
  one.creationCode = instanceCode;
  test::RoomInstanceDef two;
  two.id = 100002;
  // A record without an object is inert.
  test::RoomInstanceDef inert;
  inert.object = -1;
  inert.id = 100003;
  first.instances = {one, two, inert};
  // The first entry takes the package's creation order.
  first.creationOrder = {100002, 100001};
  test::WriteRoomChunk(w, {other, first});

  const test::ProcessResult r = Start(w.build());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"pre", "create", "pre", "create", "instance code", "room code"}))
      << r.out << r.err;
  EXPECT_NE(r.out.find("About to startroom\n"), std::string::npos) << r.out;
  EXPECT_EQ((r.out + r.err).find("called twice"), std::string::npos) << r.out << r.err;
}

TEST_F(RoomRunner, APackageWithAnOffsetPastItsEndIsRefused) {
  test::PackageWriter w;
  test::RoomDef room;
  room.instances = {test::RoomInstanceDef{}};
  test::WriteRoomChunk(w, {room});
  test::Package p = w.build();
  // The instance list's first record offset points past the image.
  const uint32_t list = p.u32At(p.label("$room:0") + 0x30);
  const uint32_t past = p.size() + 16;
  std::memcpy(p.image.data() + list + 4, &past, 4);
  const test::ProcessResult r = Start(p);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("room 0: a placed instance lies outside the package"), std::string::npos)
      << r.out << r.err;
}

// Create events that set depths no whole number holds: the runner files the
// instances on layers and the room code still runs.
TEST_F(RoomRunner, DepthsPastTheIntegerRangeOrNaNSetByScriptKeepTheRoomRunning) {
  std::string description = "game \"Depths\"\n";
  const char* depths[] = {"1e30", "-1e30", "nan", "1e30"};
  for (int k = 0; k < 4; ++k) description += "object obj_" + std::to_string(k) + "\n";
  description += "room rm_main 64 64\n";
  for (int k = 0; k < 4; ++k) description += "instance obj_" + std::to_string(k) + " 0 0\n";
  for (int k = 0; k < 4; ++k)
    description += "event obj_" + std::to_string(k) + " create 0\n    push.d " + depths[k] +
                   "\n    conv.d.v\n    pop.v.v self.depth\n    exit.i\nend\n";
  description +=
      "creation\n    push.s \"said:room code\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n"
      "    push.i 3\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  const test::ProcessResult r = Start(test::ReadPackageDescription(description));
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("said:room code\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

}  // namespace
