#pragma once
// The usual whole-runner games: the objects given, one room (the only one in
// the room order) holding an instance of the first object, id 100001, placed
// and created before any the room already lists; or a program run as the
// creation code of a room with no instances.
#include <vector>

#include "support/Assembler.h"
#include "support/ObjectChunkWriter.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"

namespace test {

inline Package OneInstanceGame(PackageWriter& w, const std::vector<ObjectDef>& objects, RoomDef room = {}) {
  room.instances.insert(room.instances.begin(), RoomInstanceDef{0, 0, 0, 100001});
  room.creationOrder.insert(room.creationOrder.begin(), 100001);
  w.linkReferences();
  w.header().roomOrder = {0};
  WriteObjectChunk(w, objects, 17);
  WriteRoomChunk(w, {room});
  return w.build();
}

// The program, its strings in the package's table, as rm_main's creation code.
inline Package RoomCodeGame(PackageWriter& w, const Program& program) {
  w.addStrings(program.strings);
  RoomDef room;
  room.name = "rm_main";
  room.creationCode = w.addProgram("krl_RoomCC_rm_main_Create", program);
  w.linkReferences();
  w.header().roomOrder = {0};
  WriteObjectChunk(w, {}, 17);
  WriteRoomChunk(w, {room});
  return w.build();
}

}  // namespace test
