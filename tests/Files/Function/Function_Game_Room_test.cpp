// The Game group's room, game-end, instance and event builtins over a
// loaded game of objects and rooms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_State.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Room/Room_Command.h"
#include "support/GCTestSupport.h"
#include "support/RoomWorld.h"
#include "support/Values.h"

namespace {

using test::Real;

// Event numbers used both in the object definitions and in event_perform. kOther needs a second
// number to pick the event: 10 is user event 0 and 26 is user event 16.
constexpr int32_t kCreate = 0, kDestroy = 1, kOther = 7, kCleanUp = 12;

// Calls the registered handlers directly, with no script code around them. The room change request
// and the exit code are globals that the builtins write, so they are reset or restored around each
// test; otherwise one test's game_end would show up in the next.
class GameRoomBuiltins : public test::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    Function_Game_Register();
    Function_Misc_Register();
    savedExit_ = RunnerExitCode;
    PendingRoomChange = kRoomChangeNone;
  }
  void TearDown() override {
    RunnerExitCode = savedExit_;
    PendingRoomChange = kRoomChangeNone;
    RoomWorld::TearDown();
  }
  // obj_a (0) records Create, Destroy, CleanUp and other events 10 and 26;
  // obj_b (1) has none. Three rooms in the order 2, 0, 1.
  bool LoadGame() {
    // Codes pair with the events of obj_a by position, so the names must stay in the order of its
    // event list: the fourth, user0, belongs to event 10.
    std::vector<int32_t> codes;
    for (const char* n : {"create", "destroy", "cleanup", "user0", "user16"}) codes.push_back(Code(n));
    return LoadWorld({Object("obj_a", {{kCreate, 0}, {kDestroy, 0}, {kCleanUp, 0}, {kOther, 10}, {kOther, 26}}, codes),
                      Object("obj_b", {}, {})},
                     {test::RoomDef{}, test::RoomDef{}, test::RoomDef{}}, {2, 0, 1});
  }
  RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    RValue result;
    SetRValueUndefined(&result);
    int32_t id = -1;
    // An unknown name fails the test and returns undefined, so that g_BuiltinTable is not indexed
    // with -1.
    if (!Function_Find(name, &id)) {
      ADD_FAILURE() << name;
      return result;
    }
    // The running builtin is a global, set for the length of the call and put back after it. The
    // same pointer is passed as self and other, and the argument count is not checked against the
    // table.
    BuiltinFunction* saved = g_pCurrentBuiltin;
    g_pCurrentBuiltin = &g_BuiltinTable[id];
    g_BuiltinTable[id].handler(&result, self, self, static_cast<int32_t>(args.size()), args.data());
    g_pCurrentBuiltin = saved;
    return result;
  }
  // Copies and clears, so each check sees only what was reported since the last one.
  std::vector<std::string> TakeReports() {
    std::vector<std::string> r = Reports();
    Reports().clear();
    return r;
  }
  int32_t savedExit_ = 0;
};

TEST_F(GameRoomBuiltins, RoomGotoChecksTheReferenceThenAsksForTheRoom) {
  ASSERT_TRUE(LoadGame());
  Call("room_goto", {test::Ref(RefKind::Room, 1)});
  EXPECT_EQ(PendingRoomChange, 1);
  EXPECT_TRUE(TakeReports().empty());
  // Three rooms have indices 0 to 2, so 3 is the first bad one. It is reported twice, by the
  // reference check and by the room change, and the request left pending is the end of the loop.
  Call("room_goto", {Real(3)});
  EXPECT_EQ(TakeReports(),
            (std::vector<std::string>{"room_goto argument 1 invalid reference to (room) - requested 3 max is 3",
                                      "Unexisting room number: 3"}));
  EXPECT_EQ(PendingRoomChange, kRoomChangeEndLoop);
}

TEST_F(GameRoomBuiltins, PreviousAndNextGiveRoomReferencesAndMinusOneAtTheEnds) {
  ASSERT_TRUE(LoadGame());
  // Neighbours follow the room order 2, 0, 1 and not the index: before 0 comes 2 and after it 1.
  // Room 7 is not in the order and gives -1.
  struct Case {
    const char* name;
    int32_t room, want;
  } cases[] = {{"room_previous", 2, -1}, {"room_previous", 0, 2}, {"room_previous", 1, 0}, {"room_next", 1, -1},
               {"room_next", 2, 0},      {"room_next", 0, 1},     {"room_next", 7, -1}};
  for (const Case& c : cases) {
    RValue r = Call(c.name, {Real(c.room)});
    // Even -1 comes back as a room reference, not as a plain number.
    EXPECT_EQ(r.kind, VALUE_REF) << c.name << c.room;
    EXPECT_EQ(RefTypeOf(&r), RefKind::Room);
    EXPECT_EQ(RefIndexOf(&r), c.want) << c.name << c.room;
  }
}

TEST_F(GameRoomBuiltins, GameEndRecordsTheCodeAndPrintsTheEndLine) {
  ASSERT_TRUE(LoadGame());
  console_.Clear();
  Call("game_end", {Real(3)});
  EXPECT_EQ(RunnerExitCode, 3);
  EXPECT_EQ(PendingRoomChange, kRoomChangeGameEnd);
  EXPECT_NE(Console().find("###game_end###3\n"), std::string::npos);
  // Without an argument the code stays; while ending only the code changes.
  console_.Clear();
  GameEnding = true;
  Call("game_end", {Real(5)});
  // Cleared at once, since the flag is global and the restart below must run as in a game that is
  // not ending.
  GameEnding = false;
  EXPECT_EQ(RunnerExitCode, 5);
  EXPECT_EQ(Console().find("###game_end###"), std::string::npos);
  Call("game_restart", {});
  EXPECT_EQ(PendingRoomChange, kRoomChangeRestart);
  Call("sleep", {Real(-5)});  // returns at once
}

TEST_F(GameRoomBuiltins, CreationReportsBadArgumentsAndMissingObjects) {
  ASSERT_TRUE(LoadGame());
  Enter(0);
  RValue depth = Call("instance_create_depth", {Real(0), Real(0), Real(0), Real(9)});
  // The type sits in the high 32 bits and the index in the low ones. The low part is written
  // unsigned, as a signed -1 would extend over the type. An unknown object gives -1 here, but -4
  // from the layer variant.
  EXPECT_EQ(depth.v64, (static_cast<int64_t>(RefKind::Instance) << 32) | 0xFFFFFFFFu);
  RValue layer = Call("instance_create_layer", {Real(0), Real(0), Real(0), Real(9)});
  EXPECT_EQ(layer.v64, (static_cast<int64_t>(RefKind::Instance) << 32) | 0xFFFFFFFCu);
  TakeReports();
  // The fifth argument is not a struct, which is reported, yet the instance is still created.
  // Depth 10.7 becomes 10, so it is cut and not rounded.
  RValue made = Call("instance_create_depth", {Real(1), Real(2), Real(10.7), Real(1), Real(4)});
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"argument 5 needs to be a struct"}));
  CInstance* i = Instance_FindById(RefIndexOf(&made));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->i_depth, 10.0f);
  EXPECT_EQ(i->i_x, 1.0f);
  QVObjectBase* notInstance = gctest::NewStruct();
  // Self can be a struct when a method runs, so the pointer type proves nothing; the builtin has
  // to check the object's kind before it uses instance fields.
  RValue copy = Call("instance_copy", {Real(0)}, reinterpret_cast<CInstance*>(notInstance));
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"instance_copy : source is not an instance"}));
  EXPECT_EQ(copy.val, -1.0);
  RValue twin = Call("instance_copy", {Real(0)}, i);
  CInstance* t = Instance_FindById(RefIndexOf(&twin));
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t, i);
  EXPECT_EQ(t->i_objindex, 1);
  EXPECT_EQ(t->i_depth, 10.0f);
}

TEST_F(GameRoomBuiltins, DestroyWithoutTheDestroyEventRunsOnlyCleanUp) {
  ASSERT_TRUE(LoadGame());
  Enter(0);
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  CInstance* b = Command_InstanceCreate(0, 0, 0);
  ASSERT_NE(b, nullptr);
  // Creation has already recorded create twice; clearing leaves only what the destroy call runs.
  builtins_.clear();
  // The first argument names object 0, so both of its instances are destroyed, not just a. The
  // second, 0, leaves out the Destroy event, but CleanUp still runs for each.
  Call("instance_destroy", {Real(0), Real(0)}, a);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"cleanup", "cleanup"}));
  // Destroying only marks the instance, so a can still be read here, while the queries below
  // already treat it as gone.
  EXPECT_NE(a->i_flags & INSTANCE_DESTROYED, 0u);
  // Marked ones are left alone.
  builtins_.clear();
  Call("instance_destroy", {}, a);
  EXPECT_TRUE(Ran().empty());
  EXPECT_EQ(Call("instance_exists", {Real(0)}).val, 0.0);
  EXPECT_EQ(Call("instance_exists", {test::Undefined()}).val, 0.0);
  EXPECT_EQ(Call("instance_number", {Real(0)}).val, 0.0);
}

TEST_F(GameRoomBuiltins, InstanceQueries) {
  ASSERT_TRUE(LoadGame());
  Enter(0);
  CInstance* a = Command_InstanceCreate(0, 10, 0);
  CInstance* b = Command_InstanceCreate(0, 50, 0);
  EXPECT_EQ(Call("instance_number", {Real(0)}).val, 2.0);
  EXPECT_EQ(Call("instance_exists", {test::Ref(RefKind::Instance, b->i_id)}).val, 1.0);
  // Object 0 exists and has instances, but a sprite reference with the same index must not match
  // it.
  EXPECT_EQ(Call("instance_exists", {test::Ref(RefKind::Sprite, 0)}).val, 0.0);
  RValue second = Call("instance_find", {Real(0), Real(1)});
  EXPECT_EQ(RefIndexOf(&second), b->i_id);
  RValue none = Call("instance_find", {Real(0), Real(-1)});
  EXPECT_EQ(RefIndexOf(&none), -4);
  // From x 45, b at 50 is 5 away and a at 10 is 35 away.
  RValue nearest = Call("instance_nearest", {Real(45), Real(0), Real(0)});
  EXPECT_EQ(RefIndexOf(&nearest), b->i_id);
  RValue furthest = Call("instance_furthest", {Real(45), Real(0), Real(0)});
  EXPECT_EQ(RefIndexOf(&furthest), a->i_id);
  // Deactivated instances are not counted, so position 0 moves on to b.
  a->i_flags |= INSTANCE_DEACTIVATED;
  RValue first = Call("instance_find", {Real(0), Real(0)});
  EXPECT_EQ(RefIndexOf(&first), b->i_id);
}

TEST_F(GameRoomBuiltins, UserEventsAreOtherEventsFromTen) {
  ASSERT_TRUE(LoadGame());
  Enter(0);
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  builtins_.clear();
  Call("event_user", {Real(0)}, a);
  Call("event_user", {Real(16)}, a);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"user0", "user16"}));
  RValue ran = Call("event_perform", {Real(kOther), Real(26)}, a);
  EXPECT_EQ(ran.kind, VALUE_BOOL);
  EXPECT_EQ(ran.val, 1.0);
  // With no self the result is 0, though the event numbers are the same as in the call that gave
  // 1.
  RValue none = Call("event_perform", {Real(kOther), Real(26)}, nullptr);
  EXPECT_EQ(none.val, 0.0);
  // A struct method's self is no instance: nothing runs.
  builtins_.clear();
  RValue method = Call("event_perform", {Real(kOther), Real(26)}, reinterpret_cast<CInstance*>(gctest::NewStruct()));
  EXPECT_EQ(method.val, 0.0);
  Call("event_user", {Real(16)}, reinterpret_cast<CInstance*>(gctest::NewStruct()));
  EXPECT_TRUE(Ran().empty());
  // obj_b has no events of its own, so user0 can only come from obj_a's code, run with b as self.
  CInstance* b = Command_InstanceCreate(1, 0, 0);
  builtins_.clear();
  RValue object = Call("event_perform_object", {Real(0), Real(kOther), Real(10)}, b);
  EXPECT_EQ(object.val, 1.0);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"user0"}));
}

}  // namespace
