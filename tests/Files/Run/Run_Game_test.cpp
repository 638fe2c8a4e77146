// The room lifecycle the frame loop drives: the first room at game start,
// a room change carrying persistent instances, a restart and the end.
#include "Files/Run/Run_Game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Object/Object_Lists.h"
#include "support/RoomWorld.h"

namespace {

// kCreate and kOther are event types; the last three are subtypes under kOther, used as the second
// number of an event pair.
constexpr int32_t kCreate = 0, kOther = 7, kRoomStart = 4, kRoomEnd = 5, kGameStart = 2;

class RoomLifecycle : public test::RoomWorld {
 protected:
  void SetUp() override { Load(false); }
  // Kept apart from SetUp so that PersistentRoom can build the same world with a kept first room.
  // Events and codes pair up by position, k.object and p.object index the object list given to
  // LoadWorld, and second holds no instances, so whatever is active there was carried over.
  void Load(bool firstPersistent) {
    RoomWorld::SetUp();
    test::ObjectDef keeper = Object("obj_keeper", {{kCreate, 0}, {kOther, kRoomStart}, {kOther, kRoomEnd}},
                                    {Code("keeper_create"), Code("keeper_room_start"), Code("keeper_room_end")});
    keeper.persistent = true;
    test::ObjectDef passer =
        Object("obj_passer", {{kCreate, 0}, {kOther, kGameStart}}, {Code("passer_create"), Code("passer_game_start")});
    test::RoomDef first;
    first.name = "rm_first";
    first.creationCode = Code("first_room_code");
    test::RoomInstanceDef k;
    k.id = 100001;
    k.object = 0;
    test::RoomInstanceDef p;
    p.id = 100002;
    p.object = 1;
    first.instances = {k, p};
    first.creationOrder = {100001, 100002};
    first.persistent = firstPersistent ? 1 : 0;
    test::RoomDef second;
    second.name = "rm_second";
    second.creationCode = Code("second_room_code");
    ASSERT_TRUE(LoadWorld({keeper, passer}, {first, second}, {0, 1}));
    PendingRoomChange = kRoomChangeNone;
  }
};

// keeper has no game start event and passer no room start event, so the list shows that game start
// precedes the room's creation code and room start follows it.
TEST_F(RoomLifecycle, TheFirstRoomStartsWithItsInstancesThenItsCodeThenRoomStart) {
  Run_Start();
  EXPECT_EQ(Ran(), (std::vector<std::string>{"keeper_create", "passer_create", "passer_game_start", "first_room_code",
                                             "keeper_room_start"}));
  ASSERT_NE(Room_GetCurrent(), nullptr);
  EXPECT_EQ(CurrentEvent.room, 0);
  EXPECT_EQ(PendingRoomChange, kRoomChangeNone);
}

TEST_F(RoomLifecycle, ARoomChangeEndsTheRoomAndCarriesThePersistentInstance) {
  Run_Start();
  CInstance* keeper = Instance_FindById(100001);
  ASSERT_NE(keeper, nullptr);
  builtins_.clear();
  PendingRoomChange = 1;
  // False lets the loop go on. No keeper_create runs, and the pointer and id stay the same: the
  // instance is moved, not rebuilt.
  EXPECT_FALSE(ProcessRoomChange());
  EXPECT_EQ(Ran(), (std::vector<std::string>{"keeper_room_end", "second_room_code", "keeper_room_start"}));
  EXPECT_EQ(CurrentEvent.room, 1);
  EXPECT_EQ(Active(Room_GetCurrent()), (std::vector<CInstance*>{keeper}));
  EXPECT_EQ(Instance_FindById(100001), keeper);
  EXPECT_EQ(Instance_FindById(100002), nullptr);
  EXPECT_EQ(Object_FindByIndex(0)->m_instanceCount, 1);
  EXPECT_EQ(Object_FindByIndex(1)->m_instanceCount, 0);
  EXPECT_EQ(PendingRoomChange, kRoomChangeNone);
}

TEST_F(RoomLifecycle, ARestartEndsTheGameAndStartsTheFirstRoomAfresh) {
  Run_Start();
  PendingRoomChange = 1;
  ProcessRoomChange();
  builtins_.clear();
  PendingRoomChange = kRoomChangeRestart;
  EXPECT_FALSE(ProcessRoomChange());
  EXPECT_EQ(CurrentEvent.room, 0);
  // Persistence does not outlast a restart: keeper is created again along with passer, and game
  // start runs a second time.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"keeper_room_end", "keeper_create", "passer_create", "passer_game_start",
                                             "first_room_code", "keeper_room_start"}));
  EXPECT_EQ(Active(Room_GetCurrent()).size(), 2u);
}

// A restart the debugger asks for keeps the breakpoints out of the code
// until the game starts again, then they are written back.
TEST_F(RoomLifecycle, ADebuggerRestartPutsTheBreakpointsBackAsTheGameStarts) {
  Run_Start();
  uint32_t code[2] = {0x0F000000u, 0x0F000001u};
  DebugBreakpoint& b = DebuggerState.breakpoints[0];
  // savedWord has to hold the original word before the insert overwrites it, since it is what gets
  // written back.
  b.address = code + 1;
  b.savedWord = code[1];
  VM_InsertBreakpoints();
  ASSERT_EQ(code[1], VM_BREAKPOINT_WORD);

  // This takes the breakpoints out at once and leaves a pending restart, which the
  // ProcessRoomChange below carries out.
  Debug_RestartGame();
  EXPECT_EQ(code[1], 0x0F000001u);
  EXPECT_FALSE(ProcessRoomChange());
  EXPECT_FALSE(DebuggerState.breakpointsSuspended);
  EXPECT_EQ(code[1], VM_BREAKPOINT_WORD);
  EXPECT_EQ(CurrentEvent.room, 0);
  // The breakpoint points into the local array, so it has to be cleared before code goes out of
  // scope.
  Debug_ClearBreakpoints();
  EXPECT_EQ(code[1], 0x0F000001u);
}

class PersistentRoom : public RoomLifecycle {
 protected:
  void SetUp() override { Load(true); }
};

TEST_F(PersistentRoom, AKeptRoomIsEnteredAgainWithoutItsCreationCodeOrCreateEvents) {
  Run_Start();
  CInstance* passer = Instance_FindById(100002);
  PendingRoomChange = 1;
  ProcessRoomChange();
  // Kept, out of the id map while another room runs.
  EXPECT_EQ(Instance_FindById(100002), nullptr);
  builtins_.clear();
  PendingRoomChange = 0;
  // passer is not persistent itself; the kept room holds on to it, so the same pointer returns.
  // The keeper_room_end here comes from leaving rm_second.
  ProcessRoomChange();
  EXPECT_EQ(Ran(), (std::vector<std::string>{"keeper_room_end", "keeper_room_start"}));
  EXPECT_EQ(Instance_FindById(100002), passer);
  // The carried instance joins at the head of the kept room's list.
  EXPECT_EQ(Ids(Active(Room_GetCurrent())), (std::vector<int32_t>{100001, 100002}));
  EXPECT_EQ(Room_GetCurrent()->activeLast, passer);
  EXPECT_EQ(Object_FindByIndex(1)->m_instanceCount, 1);
}

TEST_F(RoomLifecycle, AnEndRequestStopsTheLoop) {
  Run_Start();
  // A room index that names no room (set around the room check) is dropped.
  PendingRoomChange = 9;
  EXPECT_FALSE(ProcessRoomChange());
  EXPECT_EQ(PendingRoomChange, kRoomChangeNone);
  EXPECT_EQ(CurrentEvent.room, 0);
  for (int32_t end : {kRoomChangeGameEnd, kRoomChangeEndLoop}) {
    // Set again on each pass, so that both end values are shown to clear the flag themselves.
    g_GameRunning = true;
    PendingRoomChange = end;
    EXPECT_TRUE(ProcessRoomChange());
    EXPECT_FALSE(g_GameRunning);
    EXPECT_EQ(PendingRoomChange, kRoomChangeNone);
  }
  builtins_.clear();
  // The list was emptied just before, so keeper_room_end comes from this call, which also leaves
  // no current room.
  Run_GameEnd();
  EXPECT_EQ(Ran(), (std::vector<std::string>{"keeper_room_end"}));
  EXPECT_EQ(Room_GetCurrent(), nullptr);
}

}  // namespace
