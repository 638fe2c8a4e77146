#pragma once
// A loaded game of objects and rooms for tests of the room code: object
// events call recording builtins, rooms come from a written "ROOM" chunk,
// and a room can be entered as the current room. Everything the rooms made
// goes when the test ends.
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Effects.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "support/ObjectChunk.h"
#include "support/RecordingBuiltins.h"
#include "support/RoomChunk.h"
#include "support/StateGuard.h"

namespace test {

class RoomWorld : public ObjectPackageFixture {
 protected:
  void SetUp() override {
    ObjectPackageFixture::SetUp();
    savedExecution_ = g_CodeExecutionEnabled;
    g_CodeExecutionEnabled = true;
    // Layer and element ids count from the start of a run in every test.
    LayerSystem_Reset();
  }
  void TearDown() override {
    // The effects' script instance is an instance too: let it go while it lives.
    EffectsManager::Clear();
    Room_FreeAll();
    LayerSystem_Reset();
    CarriedInstances_Clear();
    FreeInstances();
    g_DeletedInstanceCount = 0;
    FirstRoomFlag = false;
    g_CodeExecutionEnabled = savedExecution_;
    ObjectPackageFixture::TearDown();
  }

  // Code that calls a recording builtin of that name (which runs the action).
  int32_t Code(const std::string& name, RecordingBuiltins::Action action = nullptr) {
    const int32_t id = builtins_.add(name, 0, std::move(action));
    return AddCode("krl_" + name, ".func f " + std::to_string(id) + "\ncall.i f 0\npopz.v\nexit.i");
  }
  // An object whose events (type, number) call builtins named "<name>:<type>".
  static ObjectDef Object(const std::string& name, const std::vector<std::pair<int32_t, int32_t>>& events,
                          std::vector<int32_t> codes) {
    ObjectDef o;
    o.name = name;
    for (size_t k = 0; k < events.size(); ++k) o.events.push_back({events[k].first, events[k].second, codes[k]});
    return o;
  }
  bool LoadWorld(const std::vector<ObjectDef>& objects, const std::vector<RoomDef>& rooms,
                 std::vector<uint32_t> order = {0}) {
    writer_.header().roomOrder = std::move(order);
    WriteRoomChunk(writer_, rooms);
    return LoadObjects(objects);
  }
  // A running copy of room `index` made current, its instances created (no
  // event runs) and those that no layer element took put on the layer of
  // their depth, as the room start does.
  CRoom* Enter(int32_t index, bool create = true) {
    if (RunningRooms.count < static_cast<uint64_t>(index) + 1) RoomList_SetLength(&RunningRooms, index + 1);
    auto* room = new CRoom();
    room->Clear();
    RunningRooms.items[index] = room;
    g_CurrentRoom = room;
    CurrentEvent.room = index;
    room->Assign(Room_Get(index), create);
    for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) Layer_PlaceInstance(room, i);
    return room;
  }
  static std::vector<CInstance*> Active(const CRoom* room) {
    std::vector<CInstance*> out;
    for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) out.push_back(i);
    return out;
  }
  static std::vector<int32_t> Ids(const std::vector<CInstance*>& instances) {
    std::vector<int32_t> out;
    for (const CInstance* i : instances) out.push_back(i->i_id);
    return out;
  }
  static std::vector<int32_t> Pending(const CRoom* room) {
    return std::vector<int32_t>(room->pendingCreateIds.items,
                                room->pendingCreateIds.items + room->pendingCreateIds.count);
  }
  std::vector<std::string> Ran() const { return builtins_.callNames(); }

  RecordingBuiltins builtins_;
  StateGuard state_;

 private:
  static void FreeInstances() {
    GCObjectTable& t = g_GCObjectTable;
    for (int32_t i = 0; i < t.capacity; ++i) {
      QVObjectBase* obj = t.objects[i];
      if (obj == nullptr || obj->m_kind != OBJECT_KIND_INSTANCE) continue;
      // Carried and detached instances are still roots.
      GC_RemoveRoot(obj);
      GC_FreeObjectSlot(obj, false);
    }
  }
  bool savedExecution_ = false;
};

}  // namespace test
