// Instance commands and room-change requests.
#include "Files/Room/Room_Command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Layers.h"
#include "support/LayerTestSupport.h"
#include "support/RoomWorld.h"

namespace {

// Event numbers for the object's event table in LoadCreating, where each is paired with 0 as its
// second number.
constexpr int32_t kCreate = 0, kDestroy = 1, kCleanUp = 12, kPreCreate = 14;

// Fixture for commands that create, change and destroy instances. Object 0 records its events and
// object 1 has none, so whatever Ran() lists came from object 0. Tests clear builtins_ between
// steps to see only the events of the next command.
class InstanceCommands : public test::RoomWorld {
 protected:
  // obj_a records PreCreate, Create (with the flags the instance has then),
  // Destroy and CleanUp.
  bool LoadCreating() {
    const int32_t pre = Code("pre");
    // The flags and the variable are sampled while Create runs. Looking at the instance after the
    // command returns could not tell whether they were set before or after the event.
    const int32_t create = Code("create", [this](RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
      flagsAtCreate_.push_back(self->i_flags);
      variableAtCreate_.push_back(self->GetMemberForRead(kVariable) != nullptr);
    });
    const int32_t destroy = Code("destroy");
    const int32_t cleanUp = Code("cleanup");
    std::vector<test::ObjectDef> objects = {
        Object("obj_a", {{kPreCreate, 0}, {kCreate, 0}, {kDestroy, 0}, {kCleanUp, 0}}, {pre, create, destroy, cleanUp}),
        Object("obj_b", {}, {})};
    test::RoomDef r;
    return LoadWorld(objects, {r});
  }
  // Variable id shared by the struct given to the create command and by the lookup inside the
  // Create event.
  static constexpr int32_t kVariable = 100050;
  std::vector<uint32_t> flagsAtCreate_;
  std::vector<bool> variableAtCreate_;
};

TEST_F(InstanceCommands, CreateRunsPreCreateThenMarksThenCreate) {
  ASSERT_TRUE(LoadCreating());
  Enter(0);
  CInstance* i = Command_InstanceCreate(0, 4, 5);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"pre", "create"}));
  ASSERT_EQ(flagsAtCreate_.size(), 1u);
  // The alive mark is already there when Create runs, so code in that event sees its own instance
  // as alive.
  EXPECT_NE(flagsAtCreate_[0] & INSTANCE_ALIVE, 0u);
  EXPECT_EQ(i->i_x, 4.0f);
  builtins_.clear();
  CInstance* d = Command_InstanceCreateDepth(0, -100, 0, 0, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->i_depth, -100.0f);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"pre", "create"}));
}

TEST_F(InstanceCommands, AVariableStructIsAppliedBetweenPreCreateAndCreate) {
  ASSERT_TRUE(LoadCreating());
  Enter(0);
  // The struct belongs to the test, which frees its slot at the end. The value is read back from
  // the instance, not from the struct.
  QVObjectBase* variables = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase::AddRealById(variables, kVariable, 42.0);
  CInstance* i = Command_InstanceCreateDepth(0, 0, 0, 0, nullptr, variables);
  ASSERT_NE(i, nullptr);
  const RValue* member = i->GetMemberForRead(kVariable);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->val, 42.0);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"pre", "create"}));
  EXPECT_EQ(variableAtCreate_, (std::vector<bool>{true}));
  GC_FreeObjectSlot(variables, false);
}

TEST_F(InstanceCommands, MissingObjectsAndLayersAreReportedAndNothingIsMade) {
  ASSERT_TRUE(LoadCreating());
  Enter(0);
  // The id counter is noted before the three failing calls and compared after them: a refused
  // creation must not use up an instance id.
  const uint32_t last = GeneralInfo.lastInstanceId;
  // Only objects 0 and 1 are loaded, so 9 does not exist. The next two calls use a valid object
  // and fail on the layer alone, once by id and once by name.
  EXPECT_EQ(Command_InstanceCreate(9, 0, 0), nullptr);
  EXPECT_EQ(Command_InstanceCreateLayer(0, 12345, 0, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(Command_InstanceCreateLayerByName(0, "nowhere", 0, 0, nullptr), nullptr);
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{"Creating instance for non-existing object: 9",
                                      "instance_create_layer :: specified layer (12345) does not exist",
                                      "instance_create_layer :: specified layer \"nowhere\" does not exist"}));
  EXPECT_EQ(GeneralInfo.lastInstanceId, last);
  EXPECT_TRUE(Ran().empty());
}

TEST_F(InstanceCommands, ALayerIsFoundByNameIgnoringCase) {
  ASSERT_TRUE(LoadCreating());
  CRoom* room = Enter(0);
  CLayer* layer = test::LayerWithId(room, 40, LAYER_TYPE_ROOM);
  layer->m_pName = DuplicateString("Instances");
  // The depth is set so the test can tell that the instance takes it from the layer, since this
  // command is given no depth.
  layer->m_depth = 25;
  CInstance* i = Command_InstanceCreateLayerByName(0, "INSTANCES", 1, 2, nullptr);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->i_layer, 40);
  EXPECT_EQ(i->i_depth, 25.0f);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"pre", "create"}));
}

TEST_F(InstanceCommands, ALayerCreationDuringARoomChangeRunsNoCreationEvents) {
  ASSERT_TRUE(LoadCreating());
  CRoom* room = Enter(0);
  test::LayerWithId(room, 41, LAYER_TYPE_ROOM);
  // Any pending value other than kRoomChangeNone counts as a room change here, even 0, which is a
  // valid room index. It is reset right after the call so that nothing later sees a change under
  // way.
  PendingRoomChange = 0;
  CInstance* i = Command_InstanceCreateLayer(0, 41, 0, 0, nullptr, nullptr);
  PendingRoomChange = kRoomChangeNone;
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(Ran().empty());
  EXPECT_EQ(i->i_flags & INSTANCE_ALIVE, 0u);
}

TEST_F(InstanceCommands, AnInstanceIsDestroyedOnce) {
  ASSERT_TRUE(LoadCreating());
  Enter(0);
  CInstance* i = Command_InstanceCreate(0, 0, 0);
  builtins_.clear();
  // The second call must do nothing: the events run once and the deleted count stays at 1. The
  // instance is only marked, not freed, which is why its flags can still be read below.
  DestroyInstance(i);
  DestroyInstance(i);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"destroy", "cleanup"}));
  EXPECT_NE(i->i_flags & 0x80u, 0u);
  EXPECT_NE(i->i_flags & INSTANCE_DESTROYED, 0u);
  EXPECT_EQ(g_DeletedInstanceCount, 1);
  EXPECT_TRUE(InstanceListsChanged.active);
}

TEST_F(InstanceCommands, ChangingIntoItsOwnObjectDoesNothingAndAnotherObjectRunsTheEventPairs) {
  ASSERT_TRUE(LoadCreating());
  Enter(0);
  CInstance* i = Command_InstanceCreate(0, 0, 0);
  builtins_.clear();
  // The first call names the object the instance already has, so no event runs. The second names
  // an object that does not exist, and only the third changes anything.
  Command_InstanceChange(i, 0, true);
  EXPECT_TRUE(Ran().empty());
  Command_InstanceChange(i, 7, true);
  EXPECT_EQ(Reports().back(), "Asking to change into non-existing object: 7");
  Command_InstanceChange(i, 1, true);
  // Only the old object's events show up, because the new object has none to record.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"destroy", "cleanup"}));
  EXPECT_EQ(i->i_objindex, 1);
  EXPECT_NE(i->i_flags & INSTANCE_OBJECT_CHANGE_PENDING, 0u);
}

TEST_F(InstanceCommands, ANonExistingSpriteIsReported) {
  ASSERT_TRUE(LoadCreating());
  Enter(0);
  CInstance* i = Command_InstanceCreate(0, 0, 0);
  Command_SetSprite(i, -1);
  EXPECT_EQ(Reports().back(), "Setting instance to non-existing sprite: -1");
}

// One instance stands on the tested point (4, 5) and one away from it at (50, 50), so each command
// must pick out the right one.
TEST_F(InstanceCommands, PointCommandsActOnTheInstancesThatContainThePoint) {
  ASSERT_TRUE(LoadCreating());
  Enter(0);
  CInstance* here = Command_InstanceCreate(0, 4, 5);
  CInstance* there = Command_InstanceCreate(0, 50, 50);
  struct Case {
    int32_t target;
    // Targets may be an object index, an instance id or a special negative number. Object 0 and -3
    // both find the instance at the point, object 1 has no instances, and the id of the instance
    // at (50, 50) fails on position alone.
    bool meets;
  } cases[] = {{-3, true}, {0, true}, {1, false}, {-1, false}, {here->i_id, true}, {there->i_id, false}, {-7, false}};
  for (const Case& c : cases) EXPECT_EQ(Command_PositionMeeting(0, c.target, 4, 5), c.meets) << c.target;
  EXPECT_FALSE(Command_PositionMeeting(1, -3, 4, 5));  // another collision space
  builtins_.clear();
  // With false the change runs no events, so Ran() stays empty although the object index has
  // changed.
  Command_PositionChange(1, false, 50, 50);
  EXPECT_EQ(there->i_objindex, 1);
  EXPECT_TRUE(Ran().empty());
  Command_PositionDestroy(4, 5);
  EXPECT_NE(here->i_flags & INSTANCE_DESTROYED, 0u);
  EXPECT_EQ(there->i_flags & INSTANCE_DESTROYED, 0u);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"destroy", "cleanup"}));
}

// Fixture for requests that only set PendingRoomChange; the tests read that value and do not enter
// a room. The room order is 2, 0, 1, unlike the index order, so a command that merely added or
// subtracted one would fail.
class RoomRequests : public test::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    ASSERT_TRUE(LoadWorld({Object("obj_a", {}, {})}, {test::RoomDef{}, test::RoomDef{}, test::RoomDef{}}, {2, 0, 1}));
    // The pending change is a global and must start at none, or a request left by another test
    // would affect the first one here.
    PendingRoomChange = kRoomChangeNone;
  }
};

TEST_F(RoomRequests, ARoomThatDoesNotExistEndsTheGame) {
  Command_RoomGoto(1);
  EXPECT_EQ(PendingRoomChange, 1);
  // A transition is set up by hand to show that a bad request also cancels it. Rooms 0 to 2 exist,
  // so 3 is the first index out of range.
  g_TransitionKind = 5;
  Command_RoomGoto(3);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Unexisting room number: 3"}));
  EXPECT_EQ(PendingRoomChange, kRoomChangeEndLoop);
  EXPECT_EQ(g_TransitionKind, 0);
}

TEST_F(RoomRequests, AfterTheGameEndsNoRoomChangeIsTakenButARestartIsReplaced) {
  Command_RoomGoto(0);
  Command_GameRestart();
  EXPECT_EQ(PendingRoomChange, kRoomChangeRestart);
  Command_RoomGoto(0);
  EXPECT_EQ(PendingRoomChange, 0);
  Command_GameEnd();
  EXPECT_EQ(PendingRoomChange, kRoomChangeGameEnd);
  // The console is cleared so that the message found below can only come from the last request. It
  // goes to the console alone, not to the reports.
  console_.Clear();
  Command_RoomGoto(1);
  EXPECT_EQ(PendingRoomChange, kRoomChangeGameEnd);
  EXPECT_NE(Console().find("Unable to change room when exiting the game\n"), std::string::npos);
  EXPECT_TRUE(Reports().empty());
}

// In the order 2, 0, 1, room 0 is followed by 1 and preceded by 2. Room 2 has nothing before it
// and room 1 nothing after it, so those two cases report a message and end the loop.
TEST_F(RoomRequests, PreviousAndNextFollowTheRoomOrder) {
  struct Case {
    int32_t current;
    bool next;
    int32_t pending;
    const char* message;
  } cases[] = {
      {0, true, 1, nullptr},
      {0, false, 2, nullptr},
      {2, false, kRoomChangeEndLoop, "Moving to previous room before the first room."},
      {1, true, kRoomChangeEndLoop, "Moving to next room after the last room."},
      // A room outside the order: next goes to the order's second room.
      {7, true, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    Reports().clear();
    PendingRoomChange = kRoomChangeNone;
    // The commands take their starting point from CurrentEvent.room, so setting it is enough and
    // no room has to be entered.
    CurrentEvent.room = c.current;
    if (c.next) Command_RoomGotoNext();
    else Command_RoomGotoPrevious();
    EXPECT_EQ(PendingRoomChange, c.pending);
    EXPECT_EQ(Reports(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
}

TEST(RunGlobals, StartValues) {
  Run_InitGlobals();
  EXPECT_STREQ(LegacyGameValues.captionScore->Text(), "Score: '");
  // The quote mark at the end is part of the expected text and counts towards the length: six
  // characters for "Score:", one space and the quote make 8.
  EXPECT_EQ(LegacyGameValues.captionScore->Length(), 8);
  EXPECT_STREQ(LegacyGameValues.captionLives->Text(), "Lives: ");
  EXPECT_STREQ(LegacyGameValues.captionHealth->Text(), "Health: ");
  EXPECT_EQ(LegacyGameValues.score, 0);
  EXPECT_EQ(LegacyGameValues.lives, -1);
  EXPECT_EQ(LegacyGameValues.health, 100.0);
  EXPECT_EQ(LegacyGameValues.showScore, 1);
  EXPECT_EQ(LegacyGameValues.showLives, 0);
  LegacyGameValues_Free();
}

// This fixture does not load in SetUp, because its test must add a game end block to the writer
// before LoadWorld reads the package.
class GameEnd : public test::RoomWorld {};

TEST_F(GameEnd, TheGameEndBlocksRunOnceThenTheGameEnds) {
  // The check inside the block shows that GameEnding is true only while the blocks run; it is
  // false again once the command returns.
  writer_.addGameEnd(static_cast<uint32_t>(
      Code("farewell", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { EXPECT_TRUE(GameEnding); })));
  ASSERT_TRUE(LoadWorld({Object("obj_a", {}, {})}, {test::RoomDef{}}));
  Command_GameEnd();
  EXPECT_EQ(Ran(), (std::vector<std::string>{"farewell"}));
  EXPECT_FALSE(GameEnding);
  EXPECT_EQ(PendingRoomChange, kRoomChangeGameEnd);
  // After the blocks have run the count is -1, so the second Command_GameEnd runs nothing and
  // Ran() still holds one entry.
  EXPECT_EQ(PackageReader.gameEndCount, -1);
  Command_GameEnd();
  EXPECT_EQ(Ran().size(), 1u);
}

}  // namespace
