/*
 * Builds the shared ground for snapshot tests: a loaded world with its room entered, and a byte
 * builder for expected images. SetUp prepares the base fixture first and then lays the rollback
 * setting on top, while TearDown undoes these in the opposite order. Bytes chains typed values
 * into a vector and Written cuts the used part out of a real buffer, so an expected and a written
 * snapshot compare as plain vectors.
 */
#pragma once
// A room with a managed and an unmanaged object for the rollback snapshot
// tests: instances get ids from 100001, QVError reports are collected instead
// of raised, and the rollback switches and tables go back to rest afterwards.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Instances.h"
#include "Platform/Random.h"
#include "multiplayer/rollback_input.h"
#include "multiplayer/rollback_state.h"
#include "support/RoomWorld.h"

namespace test {

// Little-endian bytes as the snapshot writer lays them out.
struct Bytes {
  std::vector<uint8_t> b;
  template <typename T>
  Bytes& put(T v) {
    // Copies the value as it lies in memory, so the type alone decides the width: s16(1) appends
    // 01 00 on a little-endian host, while put(1) would append four bytes.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
    return *this;
  }
  Bytes& u8(uint8_t v) { return put(v); }
  Bytes& s16(int16_t v) { return put(v); }
  Bytes& u32(uint32_t v) { return put(v); }
  Bytes& s32(int32_t v) { return put(v); }
  Bytes& f32(float v) { return put(v); }
  Bytes& f64(double v) { return put(v); }
  Bytes& u64(uint64_t v) { return put(v); }
  // A string has no length in front, only a zero byte behind: "ab" becomes 61 62 00.
  Bytes& str(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// Takes what lies before the position, not the whole size, so a buffer that was moved back gives a
// shorter result.
inline std::vector<uint8_t> Written(const IBuffer& buffer) {
  return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

class RollbackWorld : public RoomWorld {
 protected:
  static constexpr int32_t kManaged = 0;
  static constexpr int32_t kPlain = 1;

  void SetUp() override {
    RoomWorld::SetUp();
    // The list is one static shared by the tests of a process, so lines of an earlier test must go
    // first.
    Reports().clear();
    Error_SetThrower([](RuntimeErrorThrowInfo& info) { Reports().push_back(info.message != nullptr ? info.message : ""); });
    ObjectDef managed = Object("oPlayer", {{EVENT_DESTROY, 0}, {EVENT_CLEAN_UP, 0}}, {Code("destroy"), Code("cleanup")});
    managed.managed = true;
    ObjectDef plain = Object("oWall", {}, {});
    // The order of this list gives the objects the indices held in kManaged and kPlain. A failed
    // assertion here skips the test body, but TearDown still runs.
    ASSERT_TRUE(LoadWorld({managed, plain}, {RoomDef{}}));
    GeneralInfo.lastInstanceId = 100000;
    room_ = Enter(0);
    ASSERT_NE(room_, nullptr);
    Random_SetSeed(1234);
  }
  void TearDown() override {
    ManagedObjectGuard = 0;
    ManagedObjectGuard_SetMessage(nullptr);
    RollbackActive = 0;
    DeferredManagedDestruction = 0;
    CollisionTreeFlagMask = 0;
    RollbackFrameCopies::SetCurrent(0);
    RollbackFrameCopies::SetConfirmed(0);
    RollbackState.Reset();
    RollbackInput_Clear();
    RollbackInputTables = RollbackInputTablesRecord{};
    InputDefinitions.clear();
    RollbackInputSize = 0;
    Error_SetThrower(nullptr);
    RoomWorld::TearDown();
  }

  static std::vector<std::string>& Reports() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Made and taken as created, so its clean-up event can run.
  CInstance* Make(int32_t object, float x = 0.0f, float y = 0.0f) {
    CInstance* i = Room_CreateInstance(object, x, y);
    // The flag is set only on a created instance; a null result is passed on to the caller.
    if (i != nullptr) i->i_flags |= INSTANCE_ALIVE;
    return i;
  }

  CRoom* room_ = nullptr;
};

}  // namespace test
