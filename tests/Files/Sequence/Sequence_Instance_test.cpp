// Sequence instances played by a room's sequence elements: the head's
// advance and wrap, the first step's track objects, the event methods, the
// broadcasts of crossed message keys and the moments, in frame order.
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Sequence/Sequence_Instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Function/Function_Method.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_TypeName.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Dispatch.h"
#include "Files/Run/Run_GameStep.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/Sequence/Sequence_Events.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/FrameClock.h"
#include "support/BuiltinCall.h"
#include "support/ReportCapture.h"
#include "support/SequenceWorld.h"
#include "support/StepHarness.h"
#include "support/Values.h"

namespace {

using test::AddKey;

// A head advances by its speed divided by the game speed, so 30 at 60 gives 0.5 a step. A zero or
// negative game speed must give 0, which keeps an infinite or sign-flipped advance out of the head
// position.
TEST(SequenceSpeed, AGameSpeedOfZeroHoldsTheHead) {
  EXPECT_EQ(Sequence_PerStepSpeed(30, 60), 0.5f);
  EXPECT_EQ(Sequence_PerStepSpeed(30, 0), 0.0f);
  EXPECT_EQ(Sequence_PerStepSpeed(-30, -1), 0.0f);
}

TEST(SequenceWrap, AComposedTransformScalesRotatesThenMoves) {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Arguments after the matrix are the position (10, 20), the scales (2, 3), the angle in degrees
  // and the origin (1, 0). Point (2, 0) is 1 from the origin, becomes 2 after the x scale, and the
  // quarter turn sends it to -2 in y, so it ends at 20 - 2 = 18.
  Sequence_ComposeTransform(m, 10, 20, 2, 3, 90, 1, 0);
  // The point (1, 0), the origin, lands on (10, 20); (2, 0) one x scale
  // further, turned a quarter.
  auto apply = [&m](float x, float y) {
    // The matrix is applied to a row vector, so the translation sits in elements 12 and 13. The
    // placement matrix test further down reads the same two elements.
    return std::pair<float, float>{x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
  };
  // The comparisons allow a small error because the sine and cosine of 90 degrees are not exact in
  // floats.
  EXPECT_NEAR(apply(1, 0).first, 10, 1e-4);
  EXPECT_NEAR(apply(1, 0).second, 20, 1e-4);
  EXPECT_NEAR(apply(2, 0).first, 10, 1e-4);
  EXPECT_NEAR(apply(2, 0).second, 18, 1e-4);
}

// A native method that records the self it ran with.
std::vector<std::pair<std::string, QVObjectBase*>>* g_MethodCalls = nullptr;
template <int N>
void RecordMethod(CInstance* self, CInstance*, RValue*, int32_t, RValue**);
// Slot N holds the name that RecordMethod<N> reports. The pointers are stored as they are, so the
// names must outlive the test's calls; string literals do.
const char* g_MethodNames[8] = {};
// A native method gets no user data that could tell it which script member it stands for. The
// template parameter supplies that: every N is a separate function with its own address and its
// own name slot.
template <int N>
void RecordMethod(CInstance* self, CInstance*, RValue*, int32_t, RValue**) {
  // With no fixture active the list pointer is null and the call is dropped.
  if (g_MethodCalls != nullptr) g_MethodCalls->push_back({g_MethodNames[N], reinterpret_cast<QVObjectBase*>(self)});
}
using NativeEntry = void (*)(CInstance*, CInstance*, RValue*, int32_t, RValue**);
// The table sets the limit: one test can register at most eight methods, because
// SequencePlay::Method takes the next entry without a bounds check.
const NativeEntry kEntries[8] = {&RecordMethod<0>, &RecordMethod<1>, &RecordMethod<2>, &RecordMethod<3>,
                                 &RecordMethod<4>, &RecordMethod<5>, &RecordMethod<6>, &RecordMethod<7>};

// Fixture for tests that place a sequence on a layer, step it and compare what ran. Native methods
// reach methods_ through g_MethodCalls, which is valid between SetUp and TearDown, and the order
// of entries in that list is the order of the calls.
class SequencePlay : public test::StepHarness {
 protected:
  void SetUp() override {
    StepHarness::SetUp();
    // The game speed is a global that outlives the test, so it is saved here and put back in
    // TearDown. Sixty is the base that the frames per second case relies on.
    savedSpeed_ = g_GameSpeed.load();
    g_GameSpeed = 60.0;
    g_MethodCalls = &methods_;
  }
  void TearDown() override {
    // Recording stops before anything is torn down, so a method that runs during the cleanup
    // cannot write into this fixture's list.
    g_MethodCalls = nullptr;
    g_GameSpeed = savedSpeed_;
    StepHarness::TearDown();
    // The instances go before the sequences they play, and both go after the harness has taken
    // down its world.
    SequenceInstance_FreeAll();
    Sequence_FreeAll();
    SequenceEvents_Reset();
  }
  // A room with no placed instances, so new ids meet no placed ones.
  CRoom* StartEmpty(const std::vector<test::ObjectDef>& objects) {
    // A failed load returns null, which the callers catch with ASSERT_NE before they touch the
    // room.
    if (!LoadWorld(objects, {test::RoomDef{}})) return nullptr;
    CRoom* room = Enter(0);
    Object_BuildEventLists();
    return room;
  }
  // Loop modes used here are 0 for one-shot, 1 for looping and 2 for ping-pong. Speed type 1
  // counts timeline frames per game frame and type 0 frames per second. The default speed of 30
  // with type 1 therefore moves 30 frames in one step, so tests that follow the head pass a small
  // speed.
  static CSequence* NewSequence(int32_t mode, float length, float speed = 30, int32_t speedType = 1) {
    CSequence* s = Sequence_New(&g_Sequences);
    s->m_loopmode = mode;
    s->m_length = length;
    s->m_playbackSpeed = speed;
    s->m_playbackSpeedType = speedType;
    return s;
  }
  CLayerSequenceElement* Place(CSequence* s, CLayer* layer = nullptr) {
    // Without a layer argument a fresh layer is made on every call, so two such elements do not
    // share one.
    if (layer == nullptr) layer = Layer_Create(g_CurrentRoom, 0, "Seq", LAYER_TYPE_ROOM);
    CLayerSequenceElement* e = LayerPool_AllocSequenceElement();
    // The sequence index is set before the element joins the layer, so the add already sees which
    // sequence to play. Callers use InstanceOf straight after this function and expect an instance
    // to be there.
    e->m_sequenceIndex = s->m_index;
    Layer_AddElement(g_CurrentRoom, layer, e, true);
    return e;
  }
  // Goes from element to instance through the stored index, so it gives the current instance at
  // each call rather than one remembered from before.
  static SequenceInstance* InstanceOf(const CLayerSequenceElement* e) {
    return SequenceInstance_Get(e->m_instanceIndex);
  }
  // A method in the sequence's member of that name.
  void Method(CSequence* s, const char* member, const char* name) {
    auto* f = new FunctionObject();
    // The name and the entry must use the same slot, so the counter moves on only after both have
    // been read, in the next statement.
    g_MethodNames[methodCount_] = name;
    f->m_nativeMethod = reinterpret_cast<void*>(kEntries[methodCount_++]);
    RValue v = test::ObjectValue(f);
    QVObjectBase::AddRValue(s, member, &v, 0);
  }
  static void Messages(CSequence* s, float at, std::vector<const char*> texts) {
    // The kind number 15 has to agree with the cast, because SequenceKeyframeData_New hands back a
    // common type and picks the real one from that number.
    auto* data = static_cast<SequenceMessageEventKeyframeData*>(SequenceKeyframeData_New(15));
    data->channel = 0;
    // One key can carry several texts. They are broadcast in the order given here, as the at1a and
    // at1b case shows.
    data->SetEvents(texts.data(), static_cast<int32_t>(texts.size()));
    s->m_messageEventKeyframes->AddKeyframe(false, test::ChannelMap({data}), at, 1);
  }
  std::vector<std::string> MethodNames() const {
    std::vector<std::string> out;
    for (const auto& m : methods_) out.push_back(m.first);
    return out;
  }
  // Filled by RecordMethod with the name and the self of each call. The frame order test also
  // pushes its object events here, with a null self, to get one common order.
  std::vector<std::pair<std::string, QVObjectBase*>> methods_;
  // Next free slot in g_MethodNames and kEntries. It restarts at 0 for each test because
  // googletest builds a new fixture object every time.
  int32_t methodCount_ = 0;
  double savedSpeed_ = 0;
};

// Calls the wrap on its own, with no room or instance. A one-shot clamps and ends only when it
// moves towards the border it passed: 11 going backwards is pulled to 10 without ending. A loop
// adds or removes a length, so -0.8 becomes 9.2. Ping-pong mirrors: 11 becomes 9 and turns round,
// while 25 folds twice to 5 and keeps its direction. Length 0 leaves the head where it is.
TEST_F(SequencePlay, EachLoopModeKeepsTheHeadOnTheTimeline) {
  const struct {
    const char* what;
    int32_t mode;
    float length, head, direction;
    float headAfter, directionAfter;
    bool ended, wrapped;
  } cases[] = {
      {"one-shot inside", 0, 10, 5, 1, 5, 1, false, false},
      {"one-shot reaches its end", 0, 10, 10.5f, 1, 10, 1, true, true},
      {"one-shot past the end backwards", 0, 10, 11, -1, 10, -1, false, false},
      {"one-shot reaches 0 backwards", 0, 10, -0.5f, -1, 0, -1, true, true},
      {"one-shot at 0 forwards", 0, 10, 0, 1, 0, 1, false, false},
      {"loop past the end", 1, 10, 10.5f, 1, 0.5f, 1, false, true},
      {"loop below 0", 1, 10, -0.8f, -1, 9.2f, -1, false, true},
      {"loop of length 0", 1, 0, 3, 1, 3, 1, false, true},
      {"ping-pong past the end", 2, 10, 11, 1, 9, -1, false, true},
      {"ping-pong below 0", 2, 10, -0.5f, -1, 0.5f, 1, false, true},
      {"ping-pong two lengths on", 2, 10, 25, 1, 5, 1, false, true},
      {"ping-pong of length 0", 2, 0, 3, -1, 3, 1, false, true},
      {"unknown mode", 7, 10, 30, 1, 30, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSequence* s = NewSequence(c.mode, c.length);
    float head = c.head, direction = c.direction;
    // The ended flag starts out true, so the cases that expect false prove that the function
    // writes it rather than leaving it alone.
    bool ended = true, wrapped = false;
    Sequence_WrapPlayhead(s, &head, &direction, &ended, &wrapped);
    EXPECT_NEAR(head, c.headAfter, 1e-5);
    EXPECT_EQ(direction, c.directionAfter);
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(wrapped, c.wrapped);
  }
}

// Starts at 30 on a timeline of 60, far enough from both ends that no case wraps and the
// difference is the plain advance: 30 / 60 = 0.5, then 2, then 2 * -1 = -2.
TEST_F(SequencePlay, TheHeadAdvancesByTheSpeedOfItsKind) {
  const struct {
    const char* what;
    float speed;
    int32_t speedType;
    double gameSpeed;
    float scale;
    float advance;
  } cases[] = {
      {"frames per second at game speed 60", 30, 0, 60, 1, 0.5f},
      {"per game frame, whatever the game speed", 2, 1, 15, 1, 2},
      {"a negative speed scale plays backwards", 2, 1, 60, -1, -2},
  };
  ASSERT_NE(Start({}), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_GameSpeed = c.gameSpeed;
    CSequence* s = NewSequence(1, 60, c.speed, c.speedType);
    CLayerSequenceElement* e = Place(s);
    SequenceInstance* i = InstanceOf(e);
    i->m_headPosition = 30;
    i->m_speedScale = c.scale;
    // With false as the last argument this is the game step, which moves the head. The tests below
    // pass true for the draw's evaluation, which does not.
    SequenceInstance_Step(g_CurrentRoom, e, false);
    EXPECT_FLOAT_EQ(i->m_headPosition, 30 + c.advance);
    // A negative speed scale reverses the movement through the product alone. The stored direction
    // keeps its sign, as that belongs to the wrap.
    EXPECT_EQ(i->m_headDirection, 1.0f);
  }
}

TEST_F(SequencePlay, AOneShotPlayFinishesOnceAndIsLeftAlone) {
  ASSERT_NE(Start({}), nullptr);
  // Speed 1 takes the head from 9 to exactly 10, the length, so reaching the end counts as
  // finishing and does not need an overshoot.
  CSequence* s = NewSequence(0, 10, 1);
  CLayerSequenceElement* e = Place(s);
  SequenceInstance* i = InstanceOf(e);
  i->m_headPosition = 9;
  SequenceInstance_Step(g_CurrentRoom, e, false);
  EXPECT_EQ(i->m_headPosition, 10.0f);
  EXPECT_EQ(i->m_finished, 1);
  EXPECT_EQ(i->m_wrapped, 1);
  SequenceInstance_Step(g_CurrentRoom, e, false);
  EXPECT_EQ(i->m_finished, 1) << "a finished play is skipped";
  // The head is put back inside the timeline and the element's flag asks for an evaluation. Both
  // matter: the step just before, with neither, left the instance finished. The evaluation must
  // also use up the flag, or it would be requested again.
  i->m_headPosition = 2;
  e->m_dirtyFlags = 0x4000;
  SequenceInstance_Step(g_CurrentRoom, e, true);
  EXPECT_EQ(i->m_finished, 0) << "a requested evaluation inside the timeline ends the finish";
  EXPECT_EQ(i->m_headPosition, 2.0f) << "and advances nothing";
  EXPECT_EQ(e->m_dirtyFlags, 0u);
}

// Pausing holds the head but does not hold back the start: the first step still sets m_started.
// After the resume, the draw's call leaves the head at 0 and the next game step moves it by 1.
TEST_F(SequencePlay, APausedInstanceStartsOnceAndTheDrawAdvancesNothing) {
  ASSERT_NE(Start({}), nullptr);
  CSequence* s = NewSequence(1, 10, 1);
  CLayerSequenceElement* e = Place(s);
  SequenceInstance* i = InstanceOf(e);
  SequenceInstance_Pause(i);
  SequenceInstance_Step(g_CurrentRoom, e, false);
  EXPECT_EQ(i->m_started, 1);
  EXPECT_EQ(i->m_headPosition, 0.0f);
  SequenceInstance_Resume(i);
  SequenceInstance_Step(g_CurrentRoom, e, true);
  EXPECT_EQ(i->m_headPosition, 0.0f);
  SequenceInstance_Step(g_CurrentRoom, e, false);
  EXPECT_EQ(i->m_headPosition, 1.0f);
}

TEST_F(SequencePlay, ThePlacementMatrixIsTheIdentityUnlessSomethingMovesIt) {
  ASSERT_NE(Start({}), nullptr);
  CSequence* s = NewSequence(1, 10);
  CLayer* layer = Layer_Create(g_CurrentRoom, 0, "Seq", LAYER_TYPE_ROOM);
  CLayerSequenceElement* e = Place(s, layer);
  float m[16];
  SequenceInstance_ElementMatrix(s, e, layer, m);
  // In a 4 by 4 matrix stored flat, the diagonal is at 0, 5, 10 and 15, the indices divisible by
  // 5.
  for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(m[k], k % 5 == 0 ? 1.0f : 0.0f) << k;
  // One offset comes from the layer and the other from the element, so the result shows that both
  // sources reach the translation.
  layer->m_xoffset = 4;
  e->m_y = 3;
  SequenceInstance_ElementMatrix(s, e, layer, m);
  EXPECT_EQ(m[12], 4.0f);
  EXPECT_EQ(m[13], 3.0f);
}

TEST_F(SequencePlay, CrossedMessagesAreBroadcastInCrossingOrderWithTheirOwnMap) {
  std::vector<std::string> seen;
  // Runs as the object's event while the broadcast is going on, the time at which EventDataMap
  // names a live map. It flattens the map into one line so that order and contents can be compared
  // together.
  auto record = [&seen](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    CDsMap* map = FindDsMap(EventDataMap);
    if (map == nullptr) return seen.push_back("no map");
    std::string line;
    // The keys are read in a fixed order, so the line does not depend on how the map orders its
    // entries. A missing key is skipped and makes the line too short to match.
    for (const char* key : {"event_type", "element_id", "message"}) {
      RValue k = test::StringValue(key);
      DsMapPair* pair = map->Find(&k);
      // The lookup key is a string value made for this search and is released at once; the pair
      // found belongs to the map and stays valid.
      FreeRValue(&k);
      if (pair == nullptr) continue;
      line += GetRValueKind(&pair->value) == VALUE_STRING ? std::string(RValueStringText(&pair->value))
                                                          : std::to_string(static_cast<int>(pair->value.val));
      line += "|";
    }
    seen.push_back(line);
  };
  ASSERT_NE(Start({Object("o", {{EVENT_OTHER, 76}}, {Code("broadcast", record)})}), nullptr);
  const struct {
    const char* what;
    float from, direction;
    std::vector<std::string> messages;
  } cases[] = {
      {"a wrap fires the end's keys, then the start's", 58, 1, {"at59|", "at1a|", "at1b|"}},
      {"backwards, the later key first", 25, -1, {"at20|", "at10|"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Forwards the head goes from 58 by 4 to 62, which wraps to 2 and crosses 59 and then 1, but
    // not 10. Backwards it goes from 25 by 20 to 5 and crosses 20 and then 10, but not 1.
    CSequence* s = NewSequence(1, 60, c.direction > 0 ? 4 : 20);
    Messages(s, 1, {"at1a", "at1b"});
    Messages(s, 10, {"at10"});
    Messages(s, 20, {"at20"});
    Messages(s, 59, {"at59"});
    CLayerSequenceElement* e = Place(s);
    SequenceInstance* i = InstanceOf(e);
    i->m_headPosition = c.from;
    i->m_headDirection = c.direction;
    // Marks the instance as already started, so the step under test is an ordinary one and not its
    // first.
    i->m_started = 1;
    seen.clear();
    SequenceInstance_StepAll();
    const std::string tail = "|";
    std::vector<std::string> expected;
    // The table's texts end in a bar that is cut off and added again, so at59| becomes sequence
    // event|id|at59|, the form the handler builds.
    for (const std::string& m : c.messages)
      expected.push_back("sequence event|" + std::to_string(e->m_id) + "|" + m.substr(0, m.size() - 1) + tail);
    EXPECT_EQ(seen, expected);
    // After the broadcasts the index is back to -1, so later code cannot take an old map for a
    // current one.
    EXPECT_EQ(EventDataMap, -1);
    // StepAll steps every playing element. Were this one left in the room, it would go on looping
    // and add its messages to the next case.
    Layer_DeleteElement(g_CurrentRoom, e->m_id, false, false);
  }
}

TEST_F(SequencePlay, AMapAHandlerMadeAtTheFreedEventDataIndexOutlivesTheBroadcast) {
  // The start value -2 is neither the -1 of no map nor a valid index, so a handler that did not
  // run shows up in the assertion on freed.
  int32_t freed = -2;
  int32_t mine = -2;
  // The handler destroys the broadcast's own map and creates another, which gets the same index. A
  // broadcaster that afterwards destroyed whatever lives at that index would delete the handler's
  // map.
  auto replace = [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    freed = EventDataMap;
    DestroyDsMap(EventDataMap);
    mine = CreateDsMap(1, "mine", 1.0, nullptr);
  };
  ASSERT_NE(Start({Object("o", {{EVENT_OTHER, 76}}, {Code("broadcast", replace)})}), nullptr);
  CSequence* s = NewSequence(1, 60, 4);
  Messages(s, 10, {"at10"});
  CLayerSequenceElement* e = Place(s);
  SequenceInstance* i = InstanceOf(e);
  // One step of 4 from 9 reaches 13 and crosses the key at 10 once.
  i->m_headPosition = 9;
  i->m_headDirection = 1;
  i->m_started = 1;
  SequenceInstance_StepAll();
  ASSERT_GE(freed, 0);
  // This is the precondition of the test: unless the index is reused, the check that the new map
  // survives would prove nothing.
  EXPECT_EQ(mine, freed) << "the handler's map takes the freed index";
  const CDsMap* map = FindDsMap(mine);
  EXPECT_TRUE(map != nullptr && map->FindString("mine") != nullptr);
  EXPECT_EQ(EventDataMap, -1);
  // The surviving map belongs to the handler that made it, so the test has to destroy it.
  DestroyDsMap(mine);
  Layer_DeleteElement(g_CurrentRoom, e->m_id, false, false);
}

TEST_F(SequencePlay, MethodsSkipPausedAndFinishedInstancesButNotTheirLifeEvents) {
  ASSERT_NE(Start({}), nullptr);
  CSequence* s = NewSequence(1, 10, 1);
  // The methods are attached before Place, since the create event is expected without any explicit
  // call for it.
  Method(s, "event_create", "create");
  Method(s, "event_step", "step");
  Method(s, "event_step_begin", "begin");
  Method(s, "event_async_system", "system");
  Method(s, "event_clean_up", "cleanup");
  // A member with an event's name but a number as its value is not callable. The end step event
  // must pass over it quietly.
  QVObjectBase::AddReal(s, "event_step_end", -1.0);
  CLayerSequenceElement* e = Place(s);
  SequenceInstance* i = InstanceOf(e);
  // Step events are told apart by the second number: 1 is begin, 0 the step itself and 2 the end.
  // In the other group 75 reaches event_async_system, while 72 matches none of the attached
  // methods and adds no entry.
  SequenceInstance_PerformEventAll(EVENT_STEP, 1);
  SequenceInstance_PerformEventAll(EVENT_STEP, 0);
  SequenceInstance_PerformEventAll(EVENT_STEP, 2);
  SequenceInstance_PerformEventAll(EVENT_OTHER, 75);
  SequenceInstance_PerformEventAll(EVENT_OTHER, 72);
  SequenceInstance_Pause(i);
  SequenceInstance_PerformEventAll(EVENT_STEP, 0);
  SequenceInstance_Resume(i);
  i->m_finished = 1;
  SequenceInstance_PerformEventAll(EVENT_STEP, 0);
  // The instance is marked finished at this point, yet its clean up method still runs. The filter
  // on paused and finished instances applies to the step events, not to creation and removal.
  Layer_DeleteElement(g_CurrentRoom, e->m_id, false, false);
  EXPECT_EQ(MethodNames(), (std::vector<std::string>{"create", "begin", "step", "system", "cleanup"}));
  // The element is already gone here, so the instance pointer is compared and not followed.
  for (const auto& m : methods_) EXPECT_EQ(m.second, i) << m.first << " runs on the instance";
}

TEST_F(SequencePlay, AMethodBoundToAnotherStructRunsOnTheInstance) {
  ASSERT_NE(Start({}), nullptr);
  CSequence* s = NewSequence(1, 10, 1);
  Method(s, "event_step", "step");
  CSequence* other = NewSequence(1, 10, 1);
  auto* f = static_cast<FunctionObject*>(QVObjectBase::FindMember(s, "event_step")->pObj);
  // The method is bound to a different struct. An event call must replace that binding with the
  // playing instance, or several instances of one sequence would all run on the same self.
  f->m_boundSelf = test::ObjectValue(other);
  CLayerSequenceElement* e = Place(s);
  SequenceInstance_PerformEventAll(EVENT_STEP, 0);
  ASSERT_EQ(methods_.size(), 1u);
  EXPECT_EQ(methods_[0].second, InstanceOf(e));
}

TEST_F(SequencePlay, MomentsRunAfterTheMessagesOfTheStepOnTheInstance) {
  std::vector<std::string> order;
  ASSERT_NE(Start({Object("o", {{EVENT_OTHER, 76}}, {Code("broadcast")})}), nullptr);
  CSequence* s = NewSequence(1, 10, 1);
  // The message key lies at 0.5 and the moment at 0.25, and the step from 0 to 1 crosses both. The
  // moment still comes second, which shows that the order goes by phase and not by position on the
  // timeline.
  Messages(s, 0.5f, {"m"});
  auto* moment = static_cast<SequenceMomentKeyframeData*>(SequenceKeyframeData_New(16));
  moment->channel = 0;
  // The helper can attach a method only to a sequence, so it is parked under a name that is no
  // event and then copied to the moment's event member. It can run through the moment alone.
  Method(s, "unused", "moment");
  RValue method = *QVObjectBase::FindMember(s, "unused");
  QVObjectBase::AddRValue(moment, "event", &method, 0);
  s->m_momentKeyframes->AddKeyframe(false, test::ChannelMap({moment}), 0.25f, 1);
  Method(s, "event_broadcast_message", "sequence broadcast");
  CLayerSequenceElement* e = Place(s);
  InstanceOf(e)->m_started = 1;
  SequenceInstance_StepAll();
  EXPECT_EQ(MethodNames(), (std::vector<std::string>{"sequence broadcast", "moment"}));
  // Object events are kept in the harness's own list and do not appear in MethodNames, so they
  // need a check of their own.
  EXPECT_EQ(Ran(), std::vector<std::string>{"broadcast"});
  for (const auto& m : methods_) EXPECT_EQ(m.second, InstanceOf(e));
}

TEST_F(SequencePlay, AnInstanceMadeByABroadcastDoesNotHearIt) {
  int32_t heard = 0;
  auto make = [&heard](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    ++heard;
    // Creates a new listener at the first hearing only. If new instances did hear the running
    // broadcast, the count would rise to 2 and the test would fail instead of creating instances
    // without end.
    if (heard == 1) Command_InstanceCreateDepth(0, 0, 0, 0, nullptr, nullptr);
  };
  // The empty room matters for the count: the one instance created next is the only listener when
  // the broadcast begins.
  ASSERT_NE(StartEmpty({Object("o", {{EVENT_OTHER, 76}}, {Code("hear", make)})}), nullptr);
  Command_InstanceCreateDepth(0, 0, 0, 0, nullptr, nullptr);
  CSequence* s = NewSequence(1, 10, 1);
  Messages(s, 0.5f, {"m"});
  InstanceOf(Place(s))->m_started = 1;
  SequenceInstance_StepAll();
  EXPECT_EQ(heard, 1);
}

TEST_F(SequencePlay, MessagesAppendedDuringABroadcastAreFiredToo) {
  std::vector<std::string> heard;
  // Captured by reference because the handler has to exist before the world is loaded, while the
  // key it appends is made afterwards.
  SequenceKeyframeBase* later = nullptr;
  auto hear = [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    CDsMap* map = FindDsMap(EventDataMap);
    RValue k = test::StringValue("message");
    // Copies the text into a string, as the map it lies in belongs to the running broadcast.
    heard.push_back(RValueStringText(&map->Find(&k)->value));
    FreeRValue(&k);
    // Enough new entries to move the list's array.
    if (heard.size() == 1)
      for (int32_t n = 0; n < 9; ++n) PendingMessageList_Append(later, 1);
  };
  ASSERT_NE(StartEmpty({Object("o", {{EVENT_OTHER, 76}}, {Code("hear", hear)})}), nullptr);
  Command_InstanceCreateDepth(0, 0, 0, 0, nullptr, nullptr);
  CSequence* s = NewSequence(1, 10, 1);
  Messages(s, 0.5f, {"first"});
  // The step moves the head from 0 to 1, so the key at 5 is not crossed. Any text from it can have
  // come only through the handler's appends.
  Messages(s, 5, {"later"});
  later = s->m_messageEventKeyframes->keys[1];
  InstanceOf(Place(s))->m_started = 1;
  SequenceInstance_StepAll();
  // One crossed message and nine appended ones make ten. A loop that fixed its length beforehand
  // would stop at one, and one that held on to the old array would read moved memory.
  ASSERT_EQ(heard.size(), 10u);
  EXPECT_EQ(heard.back(), "later");
}

TEST_F(SequencePlay, OneFrameRunsSequenceMethodsBeforeTheObjectsOfEachPhase) {
  // Builds an object event that writes to the same list as the native methods, so that the calls
  // of sequences and objects are interleaved as they happened. Only the names are compared, hence
  // the null self.
  auto trace = [this](const char* name) {
    return [this, name](RValue*, CInstance*, CInstance*, int32_t, RValue*) { methods_.push_back({name, nullptr}); };
  };
  ASSERT_NE(
      StartEmpty({Object(
          "o", {{EVENT_STEP, 1}, {EVENT_STEP, 0}, {EVENT_STEP, 2}, {EVENT_OTHER, 76}, {EVENT_OTHER, 75}},
          {Code("begin", trace("object begin")), Code("step", trace("object step")), Code("end", trace("object end")),
           Code("hear", trace("object broadcast")), Code("system", trace("object system"))})}),
      nullptr);
  Command_InstanceCreateDepth(0, 0, 0, 0, nullptr, nullptr);
  CSequence* s = NewSequence(1, 10, 1);
  Method(s, "event_step_begin", "sequence begin");
  Method(s, "event_step", "sequence step");
  Method(s, "event_step_end", "sequence end");
  Method(s, "event_broadcast_message", "sequence broadcast");
  Method(s, "event_async_system", "sequence system");
  Method(s, "unused", "moment");
  Messages(s, 0.5f, {"m"});
  auto* moment = static_cast<SequenceMomentKeyframeData*>(SequenceKeyframeData_New(16));
  moment->channel = 0;
  RValue method = *QVObjectBase::FindMember(s, "unused");
  QVObjectBase::AddRValue(moment, "event", &method, 0);
  s->m_momentKeyframes->AddKeyframe(false, test::ChannelMap({moment}), 0.75f, 1);
  Place(s);
  // Runs one whole frame, unlike the tests that call the sequence functions directly. The instance
  // is not marked as started, so this is its first step, and it still crosses the keys at 0.5 and
  // 0.75.
  Steps(1);
  DispatchAsyncEvent(75);
  // Within each phase the sequence's method comes before the object's event. Messages and moments
  // fall between the begin step and the step, which means the head moves there. The async event is
  // dispatched separately after the frame and closes the list.
  EXPECT_EQ(MethodNames(),
            (std::vector<std::string>{"sequence begin", "object begin", "sequence broadcast", "object broadcast",
                                      "moment", "sequence step", "object step", "sequence end", "object end",
                                      "sequence system", "object system"}));
}

TEST_F(SequencePlay, ASequenceLayerHoldsAnElementForEachLiveSequenceOnly) {
  ASSERT_NE(StartEmpty({}), nullptr);
  CSequence* s = NewSequence(1, 10);
  // The first number of a list is its count and the rest are sequence indices. A count of 0 makes
  // no layer at all, while a list whose indices lead to no sequence still makes an empty one.
  const struct {
    const char* what;
    std::vector<int32_t> list;
    bool layer;
    int32_t elements;
  } cases[] = {
      {"an empty list", {0}, false, 0},
      {"only empty slots", {2, 7, -1}, true, 0},
      {"one live sequence", {2, s->m_index, 9}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLayer* before = Layer_FindByName(g_CurrentRoom, "Sequence");
    Room_AddSequenceLayer(g_CurrentRoom, c.list.data());
    CLayer* made = Layer_FindByName(g_CurrentRoom, "Sequence");
    // A new layer is recognised by comparing what the name finds before and after the call, so
    // both results being null means that none was made.
    EXPECT_EQ(made != before, c.layer);
    if (made == before) continue;
    EXPECT_EQ(made->m_elements.count, c.elements);
    if (c.elements > 0)
      EXPECT_EQ(static_cast<CLayerSequenceElement*>(made->m_elements.head)->m_sequenceIndex, s->m_index);
    // Removed so that the next case's first lookup does not find this layer under the same name.
    Layer_Destroy(g_CurrentRoom, made->m_id);
  }
}

// Adds tracks that create object instances. Objects are named by their place in the list given to
// StartEmpty: a is 0, b is 1 and c is 2. Kind 14 makes an instance track and kind 7 a track of
// nested sequences.
class SequenceTrackObjects : public SequencePlay {
 protected:
  static SequenceTrack* Instances(std::initializer_list<int32_t> objects) {
    SequenceTrack* track = SequenceTrack_New(14);
    float at = 0;
    // Puts the keys at 0, 1, 2 and so on, one for each object, so that every entry has a position
    // and a key of its own.
    for (int32_t o : objects) AddKey<SequenceInstanceKeyframeData>(track, at++, 1)->objectIndex = o;
    return track;
  }
  // sequence_instance_override_object(instance, object, id); the errors it raised.
  static std::string Override(SequenceInstance* instance, int32_t object, int32_t id) {
    // Finds the script function by name in its table and calls its handler with script values, the
    // route a script's call would take. An empty string means that no error was raised.
    const FunctionBlock group = AnimCurve_Functions();
    for (int32_t k = 0; k < group.count; ++k) {
      if (std::strcmp(group.table[k].name, "sequence_instance_override_object") != 0) continue;
      test::BuiltinCaller errors;
      RValue args[3] = {test::ObjectValue(instance), test::Real(object), test::Real(id)};
      RValue result;
      group.table[k].handler(&result, nullptr, nullptr, 3, args);
      FreeRValue(&result);
      return errors.TakeErrors();
    }
    // A missing function is recorded as a failure here, because the empty string returned next
    // would look like success to the caller.
    ADD_FAILURE() << "no sequence_instance_override_object";
    return "";
  }
  static int32_t CountOf(int32_t object) {
    int32_t n = 0;
    // Destroyed instances can still be linked into the room's list, so they are left out by their
    // flag.
    for (CInstance* i = g_CurrentRoom->activeInstances; i != nullptr; i = i->i_nextInRoom)
      n += i->i_objindex == object && (i->i_flags & INSTANCE_DESTROYED) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(SequenceTrackObjects, TheFirstStepCreatesOneInstancePerPath) {
  ASSERT_NE(StartEmpty({Object("a", {}, {}), Object("b", {}, {})}), nullptr);
  const int32_t before = CountOf(1);
  CSequence* inner = NewSequence(1, 10, 1);
  inner->AddTrack(Instances({1}));
  CSequence* outer = NewSequence(1, 10, 1);
  SequenceTrack* nested = SequenceTrack_New(7);
  // Both keys play the same inner sequence. An instance is identified by the path of keys that
  // leads to it, not by its track, so the two keys give two instances of b.
  AddKey<SequenceSequenceKeyframeData>(nested, 0, 1)->sequenceIndex = inner->m_index;
  AddKey<SequenceSequenceKeyframeData>(nested, 2, 1)->sequenceIndex = inner->m_index;
  outer->AddTrack(nested);
  CLayer* layer = Layer_Create(g_CurrentRoom, 0, "Seq", LAYER_TYPE_ROOM);
  CLayerSequenceElement* e = Place(outer, layer);
  SequenceInstance_Step(g_CurrentRoom, e, false);
  // The second step finds the records of the first and must create nothing more. Without that
  // lookup the count would be 4.
  SequenceInstance_Step(g_CurrentRoom, e, false);
  EXPECT_EQ(CountOf(1) - before, 2) << "two keys of the nested track, two paths";
  SequenceInstance* i = InstanceOf(e);
  EXPECT_EQ(i->m_instanceMap.count, 2);
  for (CInstance* made = g_CurrentRoom->activeInstances; made != nullptr; made = made->i_nextInRoom) {
    if (made->i_sequenceInstance != i) continue;
    EXPECT_EQ(made->i_x, 0.0f);
    EXPECT_NE(made->i_flags & INSTANCE_SEQUENCE_DRIVEN, 0u);
  }
  SequenceInstance_Pause(i);
  for (CInstance* made = g_CurrentRoom->activeInstances; made != nullptr; made = made->i_nextInRoom)
    EXPECT_NE(made->i_sequenceInstance, i) << "a pause detaches them";
  // The pause has already cleared the link from the instances to the sequence, yet the removal
  // destroys them. What the sequence made is therefore known from its own records, not from that
  // link.
  Layer_DeleteElement(g_CurrentRoom, e->m_id, false, false);
  EXPECT_EQ(CountOf(1), before) << "removal destroys what the sequence made";
}

TEST_F(SequenceTrackObjects, AnOverrideBeforeTheFirstStepHandsOverAnInstance) {
  ASSERT_NE(StartEmpty({Object("a", {}, {}), Object("b", {}, {})}), nullptr);
  // This instance is made by the test and not by the track. The sequence may drive it but does not
  // own it, so removing the element must clear the link and leave the instance alive.
  CInstance* handed = Command_InstanceCreateDepth(1, 0, 7, 7, nullptr, nullptr);
  ASSERT_GT(handed->i_id, 9999);
  const int32_t before = CountOf(1);
  CSequence* s = NewSequence(1, 10, 1);
  s->AddTrack(Instances({1}));
  CLayerSequenceElement* e = Place(s);
  SequenceInstance* i = InstanceOf(e);
  EXPECT_EQ(Override(i, 1, handed->i_id), "");
  SequenceInstance_Step(g_CurrentRoom, e, false);
  EXPECT_EQ(CountOf(1), before) << "nothing made for the overridden entry";
  EXPECT_EQ(i->m_instanceMap.count, 1);
  EXPECT_EQ(handed->i_sequenceInstance, i) << "the track drives the handed instance";
  Layer_DeleteElement(g_CurrentRoom, e->m_id, false, false);
  EXPECT_EQ(handed->i_flags & INSTANCE_DESTROYED, 0u);
  EXPECT_EQ(handed->i_sequenceInstance, nullptr);
}

TEST_F(SequenceTrackObjects, AnOverrideAfterTheFirstStepDestroysTheOwnedInstance) {
  ASSERT_NE(StartEmpty({Object("a", {}, {}), Object("b", {}, {})}), nullptr);
  const int32_t before = CountOf(1);
  CSequence* s = NewSequence(1, 10, 1);
  s->AddTrack(Instances({1}));
  CLayerSequenceElement* e = Place(s);
  SequenceInstance_Step(g_CurrentRoom, e, false);
  ASSERT_EQ(CountOf(1), before + 1);
  // The id 0 names object a here and not an existing instance. The b that the track made is
  // destroyed at once, but no a takes its place, not even in the next step, because the creation
  // walk belongs to the first step.
  EXPECT_EQ(Override(InstanceOf(e), 1, 0), "");
  EXPECT_EQ(CountOf(1), before);
  EXPECT_EQ(InstanceOf(e)->m_instanceMap.count, 1) << "one record, under the entry's own path";
  SequenceInstance_Step(g_CurrentRoom, e, false);
  EXPECT_EQ(CountOf(0), 0) << "the replacement waits for a creation walk";
}

// The Create or Destroy event of b, run while a walk stands on a record,
// overrides entries that have no record yet (so the map grows): they are
// handed instance `handed`. Every entry ends with one record, b is made once
// and goes with its record.
TEST_F(SequenceTrackObjects, OverridesFromCreateAndDestroyEventsDuringAWalkKeepEveryRecord) {
  SequenceInstance* playing = nullptr;
  int32_t handed = -1, onCreate = -1, onDestroy = -1;  // the object each event overrides
  // Takes the object by reference, so each case can change what the events override although their
  // code was built once. The two variables passed in must outlive the world's event code.
  auto overrideFrom = [&](const int32_t& object) {
    return [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      if (object != -1 && playing != nullptr) Override(playing, object, handed);
    };
  };
  const int32_t create = Code("make", overrideFrom(onCreate)), destroy = Code("unmake", overrideFrom(onDestroy));
  ASSERT_NE(StartEmpty({Object("a", {}, {}), Object("b", {{EVENT_CREATE, 0}, {EVENT_DESTROY, 0}}, {create, destroy}),
                        Object("c", {}, {})}),
            nullptr);
  // An instance of c, made outside the sequences. All the overrides done by b's events hand over
  // this one instance, so it must still be there, once, after every case.
  handed = Command_InstanceCreateDepth(2, 0, 0, 0, nullptr, nullptr)->i_id;
  constexpr int32_t kNoObject = 55;  // its entries get no record at the first step
  struct Case {
    const char* what;
    int32_t first, rest;  // the objects of entry 0 and of the ten after it
    int32_t create, destroy;  // what b's events override
    int32_t before, after;  // overrides of entry 0 before and after the first step (-1 none)
    bool remove;  // the element leaves its layer
    int32_t records, handedTo, b;  // at the end
  };
  // In the first case entry 0 is a, overridden with object 1, so the first step makes b, whose
  // Create event hands c to the ten others: 11 records, 10 of them handed. In the third the ten
  // entries of object 55 start without records. Overriding entry 0 destroys b, whose Destroy event
  // hands c to those ten, so all 11 hold it.
  const Case cases[] = {
      {"b's Create event, its record pending", 0, 2, 2, -1, 1, -1, false, 11, 10, 1},
      {"b's Create event, its entry new", 1, 2, 2, -1, -1, -1, false, 11, 10, 1},
      {"b's Destroy event, at an override", 1, kNoObject, -1, kNoObject, -1, 1, false, 11, 11, 0},
      {"b's Destroy event, at the removal", 1, kNoObject, -1, kNoObject, -1, -1, true, 11, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSequence* s = NewSequence(1, 10, 1);
    std::vector<int32_t> objects(11, c.rest);
    objects[0] = c.first;
    SequenceTrack* track = SequenceTrack_New(14);
    float at = 0;
    for (int32_t o : objects) AddKey<SequenceInstanceKeyframeData>(track, at++, 1)->objectIndex = o;
    s->AddTrack(track);
    CLayerSequenceElement* e = Place(s);
    // Set before the first step, because b's Create event may run inside it and needs the instance
    // to override.
    playing = InstanceOf(e);
    onCreate = c.create;
    onDestroy = c.destroy;
    const int32_t before = CountOf(1);
    test::BuiltinCaller errors;  // the objects that do not exist
    if (c.before != -1) Override(playing, c.first, c.before);
    SequenceInstance_Step(g_CurrentRoom, e, false);
    EXPECT_EQ(CountOf(1), before + 1) << "b made once";
    if (c.after != -1) Override(playing, c.first, handed);
    if (c.remove) Layer_DeleteElement(g_CurrentRoom, e->m_id, false, false);
    // In the last case the element has been removed by now. The instance can still be read because
    // no collection has run since.
    const EvalPathMap<SequenceTrackInstance>& map = playing->m_instanceMap;
    int32_t held = 0;
    // Walks the raw slots of the hash map. A hash of 0 marks a free slot, whose value must not be
    // counted.
    for (int32_t k = 0; k < map.capacity; ++k)
      held += map.slots[k].hash != 0 && map.slots[k].value.instanceId == handed;
    EXPECT_EQ(map.count, c.records);
    EXPECT_EQ(held, c.handedTo);
    EXPECT_EQ(CountOf(1), before + c.b);
    EXPECT_EQ(CountOf(2), 1) << "c is only handed over";
    // The path is pushed and popped while tracks are walked. It has to be empty again even though
    // events called back into the sequence in the middle of the walk.
    EXPECT_EQ(g_SequenceEvalPath.count, 0);
    // The events are disarmed before the cleanup, so that destroying b while the element is
    // removed does not start another round of overrides.
    onCreate = onDestroy = -1;
    if (!c.remove) Layer_DeleteElement(g_CurrentRoom, e->m_id, false, false);
    EXPECT_EQ(CountOf(1), before);
    playing = nullptr;
  }
}

TEST_F(SequenceTrackObjects, AnUnknownObjectIsReportedAndGetsNoRecord) {
  ASSERT_NE(StartEmpty({Object("a", {}, {})}), nullptr);
  CSequence* s = NewSequence(1, 10, 1);
  s->AddTrack(Instances({55}));
  CLayerSequenceElement* e = Place(s);
  // The report names the missing object, and the creation is given up without a record. The path
  // must still be unwound, or the next walk would start from a wrong prefix.
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] { SequenceInstance_Step(g_CurrentRoom, e, false); }),
            "Creating instance for non-existing object: 55");
  EXPECT_EQ(g_SequenceEvalPath.count, 0);
  EXPECT_EQ(InstanceOf(e)->m_instanceMap.count, 0);
}

// A full collection, forced while the harness keeps the automatic one off.
void CollectEverything() {
  // The flag is raised for this one call and cleared afterwards, so that later steps keep the
  // harness's setting.
  g_GCForceCollect = true;
  GC_Collect(4);
  g_GCForceCollect = false;
}

TEST_F(SequenceTrackObjects, APlayingInstanceLivesThroughCollectionsAndItsRemovalFreesAll) {
  ASSERT_NE(StartEmpty({Object("a", {}, {}), Object("b", {}, {})}), nullptr);
  const int32_t before = CountOf(1);
  CSequence* s = NewSequence(1, 10, 1);
  SequenceTrack* track = Instances({1});
  s->AddTrack(track);
  CLayerSequenceElement* e = Place(s);
  SequenceInstance* i = InstanceOf(e);
  ASSERT_NE(i, nullptr);
  RValue target = test::ObjectValue(i);
  RValue weak;
  // The weak reference watches the instance without keeping it alive. The reference object itself
  // would be collected, so it is made a root until the end of the test.
  F_WeakRefCreate(&weak, nullptr, nullptr, 1, &target);
  ASSERT_EQ(GetRValueKind(&weak), VALUE_OBJECT);
  GC_AddRoot(weak.pObj);
  auto alive = [&weak] {
    RValue out;
    F_WeakRefAlive(&out, nullptr, nullptr, 1, &weak);
    return RValueToBool(&out);
  };
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    SequenceInstance_StepAll();
    CollectEverything();
    // Asserted before the instance is read, since a collected one must not be followed. The test
    // itself roots neither the instance nor the sequence nor the track, so it is the playing
    // element that has to keep them reachable.
    ASSERT_TRUE(gctest::InTable(i));
    ASSERT_TRUE(gctest::InTable(s));
    ASSERT_TRUE(gctest::InTable(track));
    ASSERT_EQ(InstanceOf(e), i);
    EXPECT_EQ(i->m_instanceMap.count, 1);
    EXPECT_EQ(CountOf(1), before + 1) << "the track's instance is kept";
    EXPECT_TRUE(alive());
  }
  EXPECT_GT(i->m_headPosition, 0.0f) << "it played";
  // The removal takes away what kept the instance reachable, and the next collection frees it. The
  // sequence remains because its table still holds it.
  Layer_DeleteElement(g_CurrentRoom, e->m_id, false, false);
  CollectEverything();
  EXPECT_FALSE(alive()) << "the freed instance is a dead target";
  EXPECT_EQ(CountOf(1), before) << "what it made is gone";
  EXPECT_TRUE(gctest::InTable(s)) << "the sequence stays in its table";
  GC_RemoveRoot(weak.pObj);
}

}  // namespace
