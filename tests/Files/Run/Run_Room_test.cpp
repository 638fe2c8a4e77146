// The room lifecycle's gates and ends: a room change asked for during the
// first room's creation, the order of game end, the stops of a game that
// cannot start or end cleanly, the restart's gamepad announcements and what
// a room switch tells the debugger; what a room's end does first, and the
// particle systems a room change carries or destroys.
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Run/Run_Room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Extension/Extension_Lifecycle.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Layers.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Code/RefString.h"
#include "Files/Run/Run_Game.h"
#include "support/LayerInvariants.h"
#include "support/LayerTestSupport.h"
#include "support/AsyncEventFixture.h"
#include "support/ConsoleCapture.h"
#include "support/RoomWorld.h"

namespace {

// The first line holds event types and the second the subtypes used with kOther, so a pair such as
// {kOther, kRoomEnd} names one event.
constexpr int32_t kCreate = 0, kPreCreate = 14, kOther = 7, kCleanUp = 12;
constexpr int32_t kGameStart = 2, kGameEnd = 3, kRoomStart = 4, kRoomEnd = 5;

// Builds three objects and two rooms but loads nothing, so a test can still change rooms_ or
// objects_ before it calls Load. Each code entry is recorded by name when it runs, and Ran() gives
// those names in order, which is how the tests see the sequence of events.
class RoomGates : public test::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    // The mover asks for room 1 from inside its own Create event, while the first room is still
    // being set up.
    auto go = [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { PendingRoomChange = 1; };
    test::ObjectDef mover = Object("obj_mover", {{kCreate, 0}}, {Code("mover_create", go)});
    test::ObjectDef plain =
        Object("obj_plain",
               {{kPreCreate, 0},
                {kCreate, 0},
                {kOther, kGameStart},
                {kOther, kRoomStart},
                {kOther, kRoomEnd},
                {kOther, kGameEnd},
                {kCleanUp, 0}},
               {Code("plain_pre"), Code("plain_create"), Code("plain_game_start"), Code("plain_room_start"),
                Code("plain_room_end"), Code("plain_game_end"), Code("plain_clean_up")});
    test::ObjectDef keeper = Object("obj_keeper",
                                    {{kCreate, 0},
                                     {kOther, kGameStart},
                                     {kOther, kRoomStart},
                                     {kOther, kRoomEnd},
                                     {kOther, kGameEnd},
                                     {kCleanUp, 0}},
                                    {Code("keeper_create"), Code("keeper_game_start"), Code("keeper_room_start"),
                                     Code("keeper_room_end"), Code("keeper_game_end"), Code("keeper_clean_up")});
    // Persistence is what carries the keeper into the next room; the plain object has similar
    // events but is freed with its room.
    keeper.persistent = true;
    test::RoomDef first;
    first.name = "rm_first";
    first.creationCode = Code("first_room_code");
    test::RoomDef second;
    second.name = "rm_second";
    second.creationCode = Code("second_room_code");
    objects_ = {mover, plain, keeper};
    rooms_ = {first, second};
    savedDebug_ = GeneralInfo.debugDisabled;
  }
  void TearDown() override {
    // Tests pass in the address of a local struct that is gone by now, so the pointer is dropped
    // first.
    Extension_SetLifecycle(nullptr);
    Gamepad_Shutdown();
    VirtualKeyTable.clear();
    GeneralInfo.debugDisabled = savedDebug_;
    g_DebugEventLog = nullptr;
    RoomWorld::TearDown();
  }
  // Places instances of the objects (by index) in the first room, in order.
  void Load(const std::vector<int32_t>& objects, std::vector<uint32_t> order = {0, 1}) {
    // Ids rise from 100001 in the order of the list: Load({1, 2}) makes the plain instance 100001
    // and the keeper 100002, while Load({2}) makes the keeper 100001.
    int32_t id = 100001;
    for (int32_t o : objects) {
      rooms_[0].instances.push_back(test::RoomInstanceDef{0, 0, o, id});
      rooms_[0].creationOrder.push_back(id++);
    }
    ASSERT_TRUE(LoadWorld(objects_, rooms_, std::move(order)));
    // A request left over from before would be seen by Run_Start, which can end the game on it
    // without starting a room.
    PendingRoomChange = kRoomChangeNone;
  }

  // Starts with the persistent keeper (100001) in the first room, moves it
  // onto a room layer "Actors" (id 77, depth 250) and goes to the next room.
  void CarryTheKeeperOnActors(CInstance** keeper) {
    // Callers wrap this helper in ASSERT_NO_FATAL_FAILURE, since a failed ASSERT here returns only
    // from the helper and would leave them with an unset keeper.
    Load({2});
    Run_Start();
    *keeper = Instance_FindById(100001);
    ASSERT_NE(*keeper, nullptr);
    CRoom* first = Room_GetCurrent();
    CLayer* named = test::LayerWithId(first, 77, LAYER_TYPE_ROOM, 250);
    ASSERT_NE(named, nullptr);
    named->m_pName = DuplicateString("Actors");
    // The instance leaves its old layer before it joins the named one, so it has an element on one
    // layer only when the room changes.
    Layer_RemoveInstance(first, Layer_FindById(first, (*keeper)->i_layer), *keeper);
    Layer_AddInstance(first, named, *keeper, 0);
    // A change takes two steps: the request is written to PendingRoomChange and ProcessRoomChange
    // carries it out.
    PendingRoomChange = 1;
    ProcessRoomChange();
    ASSERT_EQ(CurrentEvent.room, 1);
  }

  std::vector<test::ObjectDef> objects_;
  std::vector<test::RoomDef> rooms_;
  uint8_t savedDebug_ = 1;
};

// Once the mover has asked for the change, the plain instance gets no PreCreate, Create, Game
// Start or Room Start, while the persistent keeper still gets its Create and the room's creation
// code still runs. The switch then follows within Run_Start, without a call to ProcessRoomChange.
// The keeper's Game Start does not run either, only its Room Start in the second room.
TEST_F(RoomGates, ARoomChangeAskedForInCreateSilencesThePlainInstancesButNotTheRoomCode) {
  Load({0, 1, 2});
  Run_Start();
  EXPECT_EQ(Ran(), (std::vector<std::string>{"mover_create", "keeper_create", "first_room_code",
                                             // the switch at once: the room's own end events run ungated
                                             "plain_room_end", "keeper_room_end", "plain_clean_up", "second_room_code",
                                             "keeper_room_start"}));
  EXPECT_EQ(CurrentEvent.room, 1);
  EXPECT_EQ(PendingRoomChange, kRoomChangeNone);
}

TEST_F(RoomGates, GameEndRunsRoomEndThenGameEndThenCleanUpOfPersistentInstances) {
  Load({1, 2});
  // A key in use at the end of the game must lose its in-use flag, while its record stays in the
  // table.
  VirtualKeyTable.push_back(VirtualKeyRecord{kVirtualKeyInUse | kVirtualKeyShown, 0, 0, 10, 10, 65});
  Run_Start();
  // Drops what the start recorded, so that Ran() below lists the events of the end alone.
  builtins_.clear();
  Run_GameEnd();
  // Each end event runs for both instances before the next event begins. Clean Up then splits
  // them: the keeper is cleaned up on its own first and the plain instance when its room is freed,
  // although it was placed first.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"plain_room_end", "keeper_room_end", "plain_game_end", "keeper_game_end",
                                             "keeper_clean_up",
                                             // freed with its room
                                             "plain_clean_up"}));
  EXPECT_EQ(Room_GetCurrent(), nullptr);
  EXPECT_EQ(RunningRooms.count, 0u);
  EXPECT_EQ(VirtualKeyTable[0].flags & kVirtualKeyInUse, 0);
}

// Serves as the start callback when it is the first member of ExtensionLifecycle and as the end
// callback when it is the second; false means failure.
bool Fails() { return false; }

TEST_F(RoomGates, AFailedExtensionStartStopsTheGameWithoutARoom) {
  Load({1});
  const ExtensionLifecycle failing{&Fails, nullptr};
  Extension_SetLifecycle(&failing);
  // Raised by hand to show that Run_Start leaves it alone on a failure and that ProcessRoomChange
  // is what lowers it.
  g_GameRunning = true;
  Run_Start();
  EXPECT_EQ(Room_GetCurrent(), nullptr);
  EXPECT_EQ(Ran(), (std::vector<std::string>{}));
  // The failure is turned into an ordinary pending request, so the loop ends through the same path
  // as a normal stop.
  EXPECT_EQ(PendingRoomChange, kRoomChangeEndLoop);
  // The loop stops after its frame, with a failure.
  EXPECT_TRUE(g_GameRunning);
  EXPECT_TRUE(ProcessRoomChange());
  EXPECT_FALSE(g_GameRunning);
  EXPECT_EQ(RunnerExitCode, 1);
  // The exit code is a global, so it goes back to 0 for later tests.
  RunnerExitCode = 0;
}

TEST_F(RoomGates, AFailedExtensionEndStillTearsTheGameDown) {
  Load({1});
  Run_Start();
  const ExtensionLifecycle failing{nullptr, &Fails};
  // Set only after the start, so the failure can come from the end callback alone. The events
  // below are those of a normal end, which shows the failure cuts nothing short.
  Extension_SetLifecycle(&failing);
  builtins_.clear();
  Run_GameEnd();
  EXPECT_EQ(Ran(), (std::vector<std::string>{"plain_room_end", "plain_game_end", "plain_clean_up"}));
  EXPECT_EQ(RunningRooms.count, 0u);
}

TEST_F(RoomGates, AnEmptyOrBrokenRoomOrderStartsNoRoom) {
  // The first order is empty and the second names room 7 where only rooms 0 and 1 exist. Both must
  // count as having no first room.
  for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{}, std::vector<uint32_t>{7}}) {
    // Each round needs a fresh world. The calls name RoomWorld directly, so the objects and rooms
    // set up by this fixture stay in place.
    RoomWorld::TearDown();
    RoomWorld::SetUp();
    Load({1}, order);
    EXPECT_FALSE(Game_HasFirstRoom());
    Run_Start();
    EXPECT_EQ(Room_GetCurrent(), nullptr);
    EXPECT_EQ(Ran(), (std::vector<std::string>{}));
    RunnerExitCode = 0;
  }
}

TEST_F(RoomGates, ARestartAnnouncesEveryConnectedGamepad) {
  Load({1});
  Run_Start();
  Gamepad_InitSlots(0);
  // Marking the slots by hand stands for two plugged-in gamepads, with unconnected slots around
  // them that must not be announced.
  GamepadSlots.slots[1]->connected = true;
  GamepadSlots.slots[3]->connected = true;
  PendingRoomChange = kRoomChangeRestart;
  // False means the game goes on; a stop returns true.
  EXPECT_FALSE(ProcessRoomChange());
  EXPECT_EQ(CurrentEvent.room, 0);
  std::vector<asynctest::Event> events;
  // The restart only queues the announcements. ProcessAsyncRequests delivers them to the recorder,
  // which writes into the local vector, so both hooks are cleared before that vector goes out of
  // scope.
  asynctest::Recorded() = &events;
  SetAsyncEventDispatcher(&asynctest::RecordEvent);
  ProcessAsyncRequests();
  SetAsyncEventDispatcher(nullptr);
  asynctest::Recorded() = nullptr;
  ASSERT_EQ(events.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(events[k].subtype, 75);
    EXPECT_EQ(events[k].Text("event_type"), "gamepad discovered");
  }
  // The order of the two events is left open: pads 1 and 3 add up to 4 either way.
  EXPECT_EQ(events[0].Number("pad_index") + events[1].Number("pad_index"), 4.0);
}

// The second room has no layer called Actors, so one has to be made for the arriving instance.
TEST_F(RoomGates, ACarriedInstanceLandsOnALayerOfItsLayersNameInTheNextRoom) {
  Load({2});
  Run_Start();
  CInstance* keeper = Instance_FindById(100001);
  ASSERT_NE(keeper, nullptr);
  CRoom* first = Room_GetCurrent();
  CLayer* named = test::LayerWithId(first, 77, LAYER_TYPE_ROOM);
  ASSERT_NE(named, nullptr);
  named->m_depth = 250;
  named->m_pName = DuplicateString("Actors");
  Layer_RemoveInstance(first, Layer_FindById(first, keeper->i_layer), keeper);
  Layer_AddInstance(first, named, keeper, 0);
  // The depth is written to the instance as well as to its layer, because the new layer takes its
  // depth from the instance.
  keeper->i_depth = 250;
  PendingRoomChange = 1;
  ProcessRoomChange();
  // i_layer is an id within a room, so after the change it has to be looked up in the new current
  // room.
  CLayer* landed = Layer_FindById(Room_GetCurrent(), keeper->i_layer);
  ASSERT_NE(landed, nullptr);
  ASSERT_NE(landed->m_pName, nullptr);
  EXPECT_STREQ(landed->m_pName, "Actors");
  // A layer made for a name counts as an ordinary one, unlike the automatic layers made for a
  // depth.
  EXPECT_FALSE(landed->m_dynamic);
  // Made at the instance's depth, which the instance then takes.
  EXPECT_EQ(landed->m_depth, 250.0f);
  EXPECT_EQ(keeper->i_depth, 250.0f);
  EXPECT_EQ(Instance_FindById(100001), keeper);
}

// The next room's placed instance has no layer element, so it waits for a
// depth layer until the carried instances have made their named layers.
TEST_F(RoomGates, ACarriedInstancesNamedLayerIsMadeBeforeTheDepthLayersOfInstancesOnNoLayer) {
  // Set before the helper runs, since it loads the world from rooms_ and later changes would have
  // no effect.
  rooms_[1].instances = {test::RoomInstanceDef{0, 0, 1, 100050}};
  rooms_[1].creationOrder = {100050};
  CInstance* keeper = nullptr;
  ASSERT_NO_FATAL_FAILURE(CarryTheKeeperOnActors(&keeper));
  CRoom* second = Room_GetCurrent();
  CInstance* placed = Instance_FindById(100050);
  ASSERT_NE(placed, nullptr);
  const CLayer* actors = Layer_FindById(second, keeper->i_layer);
  const CLayer* depthLayer = Layer_FindById(second, placed->i_layer);
  ASSERT_NE(actors, nullptr);
  ASSERT_NE(depthLayer, nullptr);
  EXPECT_STREQ(actors->m_pName, "Actors");
  EXPECT_TRUE(depthLayer->m_dynamic);
  // The lower id shows which layer was made first.
  EXPECT_LT(actors->m_id, depthLayer->m_id);
  // CheckLayers describes what is inconsistent in a room's layers; an empty string means it found
  // nothing.
  EXPECT_EQ(test::CheckLayers(second), "");
}

// The next room's layer data names the carried instance's id on another
// layer: that element goes, and the instance lands on its own layer.
TEST_F(RoomGates, ACarriedInstanceLeavesAnElementOfItsIdOnAnotherLayerBehind) {
  test::RoomLayerDef stage;
  stage.name = "Stage";
  stage.id = 60;
  stage.depth = 100;
  // This is the id Load gives the keeper, so the second room already has an element for an
  // instance that arrives from outside.
  stage.instances = {100001};
  rooms_[1].layers = {stage};
  CInstance* keeper = nullptr;
  ASSERT_NO_FATAL_FAILURE(CarryTheKeeperOnActors(&keeper));
  CRoom* second = Room_GetCurrent();
  const CLayer* landed = Layer_FindById(second, keeper->i_layer);
  ASSERT_NE(landed, nullptr);
  EXPECT_STREQ(landed->m_pName, "Actors");
  EXPECT_EQ(test::InstancesOn(Layer_FindById(second, 60)), 0);
  EXPECT_EQ(test::CheckLayers(second), "");
}

TEST_F(RoomGates, TheInterfaceLayersOfAPersistentRoomFollowTheGameIntoTheNextRoomAndBack) {
  // A persistent room is kept when it is left, so both rooms can be examined after the change and
  // their pointers are sure to differ.
  rooms_[0].persistent = 1;
  Load({1});
  Run_Start();
  CRoom* first = Room_GetCurrent();
  CLayer* hud = Layer_Create(first, 0, "hud", LAYER_TYPE_UI_OVERLAY);
  ASSERT_NE(hud, nullptr);
  CLayerSpriteElement* badge = LayerPool_AllocSpriteElement();
  const int32_t badgeId = Layer_AddElement(first, hud, badge, true);
  const int32_t hudId = hud->m_id;
  PendingRoomChange = 1;
  ProcessRoomChange();
  CRoom* second = Room_GetCurrent();
  ASSERT_NE(second, first);
  // The same layer object moves over, with its id; it is not copied.
  EXPECT_EQ(Layer_FindById(second, hudId), hud) << "the interface layer runs with the game";
  EXPECT_EQ(Layer_FindById(first, hudId), nullptr) << "the kept room lets go of it";
  EXPECT_EQ(Layer_FindElementById(first, badgeId, nullptr), nullptr);
  EXPECT_EQ(test::CheckLayers(first), "");
  EXPECT_EQ(test::CheckLayers(second), "");
  PendingRoomChange = 0;
  ProcessRoomChange();
  ASSERT_EQ(Room_GetCurrent(), first);
  EXPECT_EQ(Layer_FindById(first, hudId), hud);
  EXPECT_EQ(Layer_FindElementById(first, badgeId, nullptr), badge);
  int32_t huds = 0;
  // Counts the layer by walking the list, because a lookup by id would not notice it being linked
  // twice after the return.
  for (CLayer* l = first->layerContainers.layers.head; l != nullptr; l = l->m_flink) huds += l == hud ? 1 : 0;
  EXPECT_EQ(huds, 1);
  EXPECT_EQ(test::CheckLayers(first), "");
}

TEST_F(RoomGates, ACarriedInstanceOfADepthPastTheIntegerRangeGetsALayerAtTheNearestEnd) {
  Load({2});
  Run_Start();
  CInstance* keeper = Instance_FindById(100001);
  ASSERT_NE(keeper, nullptr);
  // Layer depths are made from integers here, so a depth out of range goes to the nearest limit
  // and one that is not a number becomes 0. As floats the limits are 2147483648 and -2147483648.
  const struct {
    const char* layer;
    float depth;
    float landed;
  } cases[] = {
      {"Far", 1e30f, static_cast<float>(INT32_MAX)},
      {"Near", -1e30f, static_cast<float>(INT32_MIN)},
      {"Lost", NAN, 0.0f},
  };
  int32_t next = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    // Read again in each round, as the last round left the keeper in the other room.
    CRoom* room = Room_GetCurrent();
    // The ids come out as 79, 78 and 79. The repeat does no harm, because the first room was freed
    // and built again in between.
    CLayer* named = test::LayerWithId(room, 78 + next, LAYER_TYPE_ROOM);
    ASSERT_NE(named, nullptr);
    named->m_pName = DuplicateString(c.layer);
    Layer_RemoveInstance(room, Layer_FindById(room, keeper->i_layer), keeper);
    Layer_AddInstance(room, named, keeper, 0);
    keeper->i_depth = c.depth;
    PendingRoomChange = next;
    ProcessRoomChange();
    // Three cases share two rooms, so the target alternates: 1, 0, 1.
    next = 1 - next;
    CLayer* landed = Layer_FindById(Room_GetCurrent(), keeper->i_layer);
    ASSERT_NE(landed, nullptr);
    ASSERT_NE(landed->m_pName, nullptr);
    EXPECT_STREQ(landed->m_pName, c.layer);
    EXPECT_EQ(landed->m_depth, c.landed);
  }
}

TEST_F(RoomGates, ARoomsEndLetsGoOfItsCamerasThenTellsTheFilterHostsBeforeItsRoomEndEvents) {
  // The watcher's Room End notes whether view 0's camera slot is still bound.
  bool boundAtRoomEnd = true;
  // Added after the three standard objects, so its index is 3, which is what Load places below.
  // The handler writes to a local flag that starts as true, so an event that never ran would fail
  // the final check.
  objects_.push_back(Object("obj_watcher", {{kOther, kRoomEnd}},
                            {Code("watcher_room_end", [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
                              boundAtRoomEnd = CameraStore.viewCameras[1] != nullptr;
                            })}));
  rooms_[0].flags = 1;
  rooms_[0].views = {test::RoomViewDef{}};
  Load({3});
  Run_Start();
  // Without this check, an empty slot at Room End could also mean that no camera was ever bound.
  ASSERT_NE(CameraStore.viewCameras[1], nullptr);
  // A layer whose effect host hears the room's end.
  CRoom* room = Room_GetCurrent();
  CLayer* layer = test::LayerWithId(room, 41, LAYER_TYPE_ROOM);
  // The effect is put together by hand: a host struct with a room_end method that leads to a
  // recorded builtin, so its call appears in Ran() among the events.
  auto* fx = new FXObject();
  fx->host = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // The collector has to be told of a reference stored straight into a field.
  GC_WriteBarrier(fx, fx->host);
  auto* method = new FunctionObject();
  method->m_builtin = reinterpret_cast<void*>(builtins_.handler(builtins_.add("host_room_end")));
  QVObjectBase::AddObject(fx->host, "room_end", method, ERV_Default);
  test::SetLayerFX(layer, fx);
  // Besides holding the effect, the layer has to be entered in the room's list of effect layers,
  // by its id.
  room->AddEffectLayer(41);
  builtins_.clear();
  PendingRoomChange = 1;
  ProcessRoomChange();
  // The host hears of the end before any instance does, and the next room's code comes only after
  // both.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"host_room_end", "watcher_room_end", "second_room_code"}));
  EXPECT_FALSE(boundAtRoomEnd);
}

// Systems put into the store by id; the store owns them.
CParticleSystem* AddSystem(int32_t id, float depth, bool destroyAtRoomEnd) {
  // Low ids are indexes into the direct table, which grows when needed and has null gaps for
  // unused ids; the rest go to the high list. The id must be free, since a slot in use would be
  // overwritten.
  auto* system = new CParticleSystem();
  system->id = id;
  system->depth = depth;
  system->destroyAtRoomEnd = destroyAtRoomEnd;
  if (id < kParticleSystemDirectIds) {
    if (g_ParticleSystems.direct.size() <= static_cast<size_t>(id)) g_ParticleSystems.direct.resize(id + 1);
    g_ParticleSystems.direct[static_cast<size_t>(id)] = system;
  } else {
    g_ParticleSystems.high.push_back(system);
  }
  return system;
}

TEST_F(RoomGates, ARoomChangeCarriesPersistentParticleSystemsToTheirLayersAndDestroysTheOthers) {
  Load({1});
  Run_Start();
  CRoom* first = Room_GetCurrent();
  CLayer* sparks = test::LayerWithId(first, 91, LAYER_TYPE_ROOM);
  sparks->m_depth = 300;
  sparks->m_pName = DuplicateString("Sparks");
  // A named layer of another letter case in the next room is not the same layer.
  CLayer* other = test::LayerWithId(first, 92, LAYER_TYPE_ROOM);
  other->m_pName = DuplicateString("sparks");
  // The systems cover the cases by layer and by fate: 4 is kept and 2 destroyed on the same named
  // layer, 1 is destroyed and the high one kept on automatic layers. Being on a named layer
  // therefore does not save a system.
  CParticleSystem* named = AddSystem(4, 300, false);
  CParticleSystem* gone = AddSystem(1, 60, true);
  CParticleSystem* high = AddSystem(kParticleSystemDirectIds + 3, 40.5f, false);
  CParticleSystem* goneNamed = AddSystem(2, 300, true);
  CParticleSystem* effect = AddSystem(0, 0, false);
  // The link goes both ways: the layer element holds the system's id and the system holds the
  // element's id, so both must be set for the carry to work.
  named->layerElementId = Layer_AddParticleElement(first, sparks, 4);
  gone->layerElementId = Layer_AddParticleElement(first, Layer_FindOrCreateAtDepth(first, 60), 1);
  high->layerElementId = Layer_AddParticleElement(first, Layer_FindOrCreateAtDepth(first, 40), high->id);
  goneNamed->layerElementId = Layer_AddParticleElement(first, sparks, 2);
  // The effect builtins' system loses its particles at every room start.
  g_ParticleSystems.effectAbove = 0;
  ParticleSystem_CreateParticles(0, ParticleType_Create(), 9, 0, 0);
  // Makes sure there are particles to lose, so the count of 0 after the change means something.
  ASSERT_EQ(ParticleSystem_CountParticles(0), 9);
  effect->layerElementId = Layer_AddParticleElement(first, Layer_FindOrCreateAtDepth(first, 0), 0);

  PendingRoomChange = 1;
  ProcessRoomChange();
  // The first room is freed and its record may come back as the second's,
  // so the change shows by the room index.
  ASSERT_EQ(CurrentEvent.room, 1);
  CRoom* second = Room_GetCurrent();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ParticleSystem_Get(1), nullptr);
  EXPECT_EQ(ParticleSystem_Get(2), nullptr);
  // The effect system's particles are gone after the change, though the system was not marked for
  // destruction.
  EXPECT_EQ(ParticleSystem_CountParticles(0), 0);
  // The named one lands on a new layer of its name (exactly) at its depth.
  CLayer* landed = test::ParticleElementLayer(second, named->layerElementId);
  ASSERT_NE(landed, nullptr);
  ASSERT_NE(landed->m_pName, nullptr);
  EXPECT_STREQ(landed->m_pName, "Sparks");
  EXPECT_FALSE(landed->m_dynamic);
  EXPECT_EQ(landed->m_depth, 300.0f);
  // One on an automatic layer goes to the automatic layer of its depth.
  CLayer* automatic = test::ParticleElementLayer(second, high->layerElementId);
  ASSERT_NE(automatic, nullptr);
  EXPECT_TRUE(automatic->m_dynamic);
  // The automatic layer has a whole depth, so the system at 40.5 lands on the layer at 40.
  EXPECT_EQ(automatic->m_depth, 40.0f);
  // The layer names remembered for the carry are dropped once the systems have landed.
  EXPECT_TRUE(g_ParticleSystems.layerNames.empty());
  ParticleSystem_FreeAll();
}

// Room A is persistent, so its layers can be looked at after the change.
TEST_F(RoomGates, APersistentSystemKeepsItsParticlesOnTheNextRoomsLayerOfItsNameAndTheOthersDie) {
  test::RoomLayerDef effects;
  effects.name = "Effects";
  effects.kind = 3;
  effects.id = 10;
  // The same definition serves both rooms with another id and depth, so only the name Effects
  // links layer 10 at depth 100 to layer 20 at depth 250.
  effects.depth = 100;
  rooms_[0].persistent = 1;
  rooms_[0].layers = {effects};
  rooms_[0].layers[0].particles = {test::RoomParticleDef{"p", kParticleSystemDirectIds + 1, 0}};
  effects.id = 20;
  effects.depth = 250;
  rooms_[1].layers = {effects};
  Load({1});
  static CParticleSystemResource resource;
  // Must be in place before Run_Start, because the first room's layer makes its own system from
  // resource 0 as the room starts.
  g_ParticleResources.items = {&resource};
  Run_Start();
  CRoom* first = Room_GetCurrent();
  ASSERT_NE(ParticleSystem_Get(kParticleSystemDirectIds + 1), nullptr) << "made by the room's layer";
  // The second argument decides whether the system outlives the room; -1 as a result would mean
  // that none was made.
  const int32_t kept = ParticleSystem_CreateOnLayer(10, true, -1);
  const int32_t dies = ParticleSystem_CreateOnLayer(10, false, -1);
  ASSERT_NE(kept, -1);
  ASSERT_NE(dies, -1);
  EXPECT_EQ(ParticleSystem_Get(kept)->depth, 100.0f);
  ParticleSystem_CreateParticles(kept, ParticleType_Create(), 6, 1, 2);
  // Noted now, as the system that holds it will be gone after the change.
  const int32_t diesElement = ParticleSystem_Get(dies)->layerElementId;

  PendingRoomChange = 1;
  ProcessRoomChange();
  CRoom* second = Room_GetCurrent();
  ASSERT_NE(second, first);
  EXPECT_EQ(ParticleSystem_Get(kParticleSystemDirectIds + 1), nullptr);
  EXPECT_EQ(ParticleSystem_Get(dies), nullptr);
  const CLayerParticleElement* left = Layer_FindParticleElement(first, diesElement);
  ASSERT_NE(left, nullptr) << "its element stays on the named layer";
  // The element outlives its system in the kept room, with -1 in place of the system's id so that
  // it refers to none.
  EXPECT_EQ(left->m_systemID, -1);
  // The name decides the landing place: the system was made at depth 100 yet joins the layer at
  // depth 250, with its six particles.
  EXPECT_EQ(ParticleSystem_GetLayer(kept), 20);
  EXPECT_EQ(ParticleSystem_CountParticles(kept), 6);
  g_ParticleResources.items.clear();
  ParticleSystem_FreeAll();
}

struct LoggedEvent {
  int32_t category;
  std::string text;
};
// Kept outside the test so that the logging hook below needs no captures.
std::vector<LoggedEvent> g_Logged;

TEST_F(RoomGates, ARoomSwitchIsLoggedForTheDebuggerUnlessItIsOff) {
  Load({1});
  Run_Start();
  GeneralInfo.debugDisabled = 0;
  g_Logged.clear();
  // Installed after the start, so only the switches below can be logged.
  g_DebugEventLog = [](int32_t category, const char* text) { g_Logged.push_back({category, text}); };
  PendingRoomChange = 1;
  ProcessRoomChange();
  ASSERT_EQ(g_Logged.size(), 1u);
  EXPECT_EQ(g_Logged[0].category, 2);
  EXPECT_EQ(g_Logged[0].text, "Room switch from rm_first to rm_second");
  // The way back to the first room is made with the debugger off and must add no line, though the
  // hook is still installed.
  GeneralInfo.debugDisabled = 1;
  PendingRoomChange = 0;
  ProcessRoomChange();
  EXPECT_EQ(g_Logged.size(), 1u);
}

TEST_F(RoomGates, TheStartLogsItsStepsAndAnEndAskedForBeforeTheFirstRoomStartsNone) {
  Load({1});
  {
    test::ConsoleCapture console;
    Run_Start();
    const std::string text = console.All();
    size_t at = 0;
    // Searched in order, each from the last match. The line about the pairs is matched only up to
    // the time it reports, which differs from run to run.
    for (const char* line : {"Done g_EffectsManager.Init()\n", "Done RenderStateManager\n", "CreateColPairs took ",
                             "Done ObjectLists\n", "Done Extension_Initialize\n", "About to startroom\n"}) {
      at = text.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << " in\n" << text;
    }
  }
  // Ends the first game, so that the starts below begin without a current room.
  Run_GameEnd();
  for (int32_t end : {kRoomChangeGameEnd, kRoomChangeEndLoop}) {
    builtins_.clear();
    test::ConsoleCapture console;
    g_GameRunning = true;
    // Set after Load, which clears the request. Run_Start must see it before it makes a room, and
    // here it lowers g_GameRunning itself, without waiting for ProcessRoomChange.
    PendingRoomChange = end;
    Run_Start();
    EXPECT_TRUE(console.Contains("Game ended before loading first room\n")) << console.All();
    EXPECT_FALSE(g_GameRunning);
    EXPECT_EQ(Room_GetCurrent(), nullptr);
    EXPECT_EQ(Ran(), (std::vector<std::string>{}));
  }
}

}  // namespace
