// Key names, as error reports give them.
#include "Files/Object/Object_Event.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The cases sit on the edges of each range: '@' is one below 'A' and '[' one above 'Z', so an
// off-by-one in the letter test would show. Negative codes and 256 must give a name too, never a
// null or a read outside the known codes.
TEST(KeyCodeToName, NamesKeysLettersAndDigits) {
  struct Case {
    int32_t code;
    const char* name;
  };
  const Case cases[] = {
      {0, "<no key>"},   {1, "<any key>"},   {8, "<Backspace>"},       {9, "<Tab>"},       {13, "<Enter>"},
      {'A', "A-key"},    {'Z', "Z-key"},     {'0', "0-key"},           {'9', "9-key"},     {37, "<Left>"},
      {112, "<F1>"},     {123, "<F12>"},     {97, "<Keypad 1>"},       {'@', "<unknown>"}, {'[', "<unknown>"},
      {-1, "<unknown>"}, {256, "<unknown>"}, {INT32_MIN, "<unknown>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(KeyCodeToName(c.code), c.name) << "key code " << c.code;
}

}  // namespace

#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_State.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "support/ExitTrap.h"
#include "support/ObjectChunk.h"
#include "support/RecordingBuiltins.h"

namespace {

using test::ObjectDef;
using test::ObjectEventDef;

constexpr int32_t kCreate = 0, kAlarm = 2, kStep = 3, kCollision = 4, kKeyboard = 5, kOther = 7, kDraw = 8,
                  kCleanUp = 12;

// Events whose code calls a builtin of the test; instances in a room.
class EventDispatch : public test::ObjectPackageFixture {
 protected:
  // Dispatch refuses to run anything without a current room, so the fixture's own room is put in
  // place before a test runs. The execution flag is saved because it is a global that outlives the
  // test.
  void SetUp() override {
    ObjectPackageFixture::SetUp();
    g_CurrentRoom = &room_;
    savedExecution_ = g_CodeExecutionEnabled;
    g_CodeExecutionEnabled = true;
  }
  void TearDown() override {
    for (CInstance* i : instances_) GC_FreeObjectSlot(i, false);
    g_CurrentRoom = nullptr;
    PendingRoomChange = kRoomChangeNone;
    g_ErrorFlag = false;
    Event_SetRunner(nullptr);
    g_CodeExecutionEnabled = savedExecution_;
    ObjectPackageFixture::TearDown();
  }
  // Code calling a builtin that runs the action; returns the code index.
  int32_t Code(const std::string& name, test::RecordingBuiltins::Action action = nullptr) {
    // The builtin's id is bound to the local name f in the assembled text. The code calls it
    // without arguments, pops its result to keep the stack level, and exits, so each run of the
    // event records exactly one call.
    const int32_t id = builtins_.add(name, 0, std::move(action));
    return AddCode("krl_Object_" + name, ".func f " + std::to_string(id) + "\ncall.i f 0\npopz.v\nexit.i");
  }
  // Code calling event_inherited, then the named builtin.
  int32_t InheritingCode(const std::string& name) {
    // The function is registered only when the lookup fails, so several calls in one test register
    // it once. The second lookup is what fills in the index after a registration.
    int32_t inherited = -1;
    if (!Function_Find("event_inherited", &inherited)) {
      Event_RegisterFunctions();
      Function_Find("event_inherited", &inherited);
    }
    // The inherited event is called before the recording builtin, so the recorded names come out
    // with the topmost ancestor first.
    const int32_t id = builtins_.add(name, 0);
    return AddCode("krl_Object_" + name, ".func i " + std::to_string(inherited) + "\n.func f " + std::to_string(id) +
                                             "\ncall.i i 0\npopz.v\ncall.i f 0\npopz.v\nexit.i");
  }
  // The flags are added to those the instance already has from its object. Passing 0 leaves out
  // INSTANCE_ALIVE, which the clean-up test uses for an instance whose create has not been
  // dispatched.
  CInstance* Make(int32_t object, uint32_t flags = INSTANCE_ALIVE) {
    // Ids follow the number made so far: the first instance gets 100001, the third 100003. Tests
    // rely on this when they pick out an instance by its id.
    CInstance* i = CInstance::Create(100001 + static_cast<int32_t>(instances_.size()), object, true, 0, 0);
    i->i_flags |= flags;
    instances_.push_back(i);
    // Walking to the null link at the end appends the instance, so the room lists instances in
    // creation order. A step that calls Make during a pass therefore lengthens the very list being
    // walked.
    CInstance** tail = &room_.activeInstances;
    while (*tail != nullptr) tail = &(*tail)->i_nextInRoom;
    *tail = i;
    return i;
  }
  std::vector<std::string> Ran() const { return builtins_.callNames(); }

  test::RecordingBuiltins builtins_;
  CRoom room_;
  std::vector<CInstance*> instances_;
  bool savedExecution_ = false;
};

TEST_F(EventDispatch, AnInheritedEventRunsWithTheDefiningObjectAsCurrent) {
  std::vector<int32_t> seen;
  // The context is copied inside the builtin because it is put back as soon as the event returns;
  // afterwards the object reads -1 and the depth 0.
  const int32_t step = Code("a_step", [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    seen = {CurrentEvent.object, CurrentEvent.type, CurrentEvent.number, EventRecursionDepth};
  });
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{kStep, 1, step}}), Named("B", 0)}));
  CInstance* b = Make(1);
  EXPECT_TRUE(RunInstanceEvent(b, b, kStep, 1));
  EXPECT_EQ(Ran(), std::vector<std::string>{"a_step"});
  // The instance is of object 1, but the event is found on its parent, so the current object is 0.
  // The last 1 is the recursion depth inside a single event.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, kStep, 1, 1}));
  EXPECT_EQ(EventRecursionDepth, 0);
  EXPECT_EQ(CurrentEvent.object, -1);
  // Missing events and objects are not errors.
  EXPECT_TRUE(RunInstanceEvent(b, b, kDraw, 0));
  // Object 99 does not exist. The call must do nothing, so the count below stays at the one run
  // from before.
  PerformEvent(b, b, 99, kStep, 1);
  EXPECT_EQ(Ran().size(), 1u);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(EventDispatch, EventInheritedClimbsOneDefinitionAtATime) {
  const int32_t a = InheritingCode("a_create");
  const int32_t b = InheritingCode("b_create");
  const int32_t c = InheritingCode("c_create");
  // Object 2, "mid", has no create event. Inheriting from C must pass over it to B, and inheriting
  // from B must start at B's parent, not at the instance's own object, or B would call itself
  // again.
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{kCreate, 0, a}}), Named("B", 0, {{kCreate, 0, b}}), Named("mid", 1),
                           Named("C", 2, {{kCreate, 0, c}})}));
  CInstance* i = Make(3);
  RunInstanceEvent(i, i, kCreate, 0);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a_create", "b_create", "c_create"}));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(EventDispatch, The33rdNestedEventIsRefusedAndTheChainGoesOn) {
  int runs = 0;
  const int32_t step = Code("recurse", [&](RValue*, CInstance* self, CInstance* other, int32_t, RValue*) {
    ++runs;
    // Each run asks for the same event again without a stop condition, so only the depth limit
    // ends the chain.
    PerformEvent(self, other, 0, kStep, 0);
  });
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{kStep, 0, step}})}));
  CInstance* i = Make(0);
  RunInstanceEvent(i, i, kStep, 0);
  // Depths 1 to 32 run and the next request is refused with one report. The refusal returns
  // normally, so the 32 open events unwind and the depth comes back to 0.
  EXPECT_EQ(runs, 32);
  ASSERT_EQ(Reports().size(), 1u);
  // A find result of 0 means that the report starts with this text; whatever follows it is left
  // open.
  EXPECT_EQ(
      Reports()[0].find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
      0u)
      << Reports()[0];
  EXPECT_EQ(EventRecursionDepth, 0);
}

void Throw(CInstance*, CInstance*, int32_t, int32_t, int32_t) {
  RValue thrown{};
  SetRValueReal(&thrown, 1);
  throw QVKRLException(thrown);
}

TEST_F(EventDispatch, AnExceptionLeavingAnEventPutsTheDepthAndContextBack) {
  ASSERT_TRUE(LoadObjects({Named("A")}));
  CInstance* i = Make(0);
  Event_SetRunner(Throw);
  // Forty rounds are more than the limit of 32. If each exception left the depth one higher, the
  // later calls would be refused and reported, and the check for no reports would fail.
  for (int k = 0; k < 40; ++k) {
    try {
      PerformEvent(i, i, 0, kStep, 0);
    } catch (const QVKRLException&) {}
  }
  EXPECT_EQ(EventRecursionDepth, 0);
  EXPECT_EQ(CurrentEvent.type, EVENT_CREATE);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(EventDispatch, TheFilterDuringARoomChangeAndForCleanUp) {
  std::vector<ObjectEventDef> events;
  // Every type gets code named after its number, so the recorded names tell which types passed the
  // filter: type 3 records "t3".
  for (int32_t type : {kCreate, kAlarm, kStep, kCollision, kOther, kDraw, kCleanUp, 14})
    events.push_back({type, 0, Code("t" + std::to_string(type))});
  ASSERT_TRUE(LoadObjects({Named("A", -1, events)}));
  struct Case {
    uint32_t flags;
    bool roomPersistent;
    std::vector<std::string> ran;
  };
  const std::vector<std::string> survivors = {"t0", "t2", "t7", "t14"};
  const std::vector<std::string> all = {"t0", "t2", "t3", "t4", "t7", "t8", "t14"};
  // With a room change pending, an ordinary instance runs nothing. A persistent instance, or any
  // in a persistent room, still runs types 0, 2, 7 and 14 but not step, collision or draw. An
  // instance on a non-room layer runs them all.
  const Case cases[] = {
      {INSTANCE_ALIVE, false, {}},
      {INSTANCE_ALIVE | INSTANCE_PERSISTENT, false, survivors},
      {INSTANCE_ALIVE, true, survivors},
      {INSTANCE_ALIVE | INSTANCE_ON_NON_ROOM_LAYER, false, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    builtins_.clear();
    room_.persistent = c.roomPersistent;
    CInstance* i = Make(0, c.flags);
    // The change is pending only around the dispatch loop and is reset before the next case makes
    // its instance.
    PendingRoomChange = 3;
    for (int32_t type : {kCreate, kAlarm, kStep, kCollision, kOther, kDraw, 14}) RunInstanceEvent(i, i, type, 0);
    PendingRoomChange = kRoomChangeNone;
    EXPECT_EQ(Ran(), c.ran);
  }
  room_.persistent = 0;
  // Clean-up needs the create to have been dispatched and no error raised.
  builtins_.clear();
  CInstance* fresh = Make(0, 0);
  EXPECT_FALSE(RunInstanceEvent(fresh, fresh, kCleanUp, 0));
  CInstance* created = Make(0);
  g_ErrorFlag = true;
  EXPECT_FALSE(RunInstanceEvent(created, created, kCleanUp, 0));
  g_ErrorFlag = false;
  EXPECT_TRUE(RunInstanceEvent(created, created, kCleanUp, 0));
  // Three clean-ups were asked for and one name was recorded, so the two refused ones ran no code
  // besides returning false.
  EXPECT_EQ(Ran(), std::vector<std::string>{"t12"});
  // No room: nothing is dispatched.
  g_CurrentRoom = nullptr;
  EXPECT_FALSE(RunInstanceEvent(created, created, kStep, 0));
  EXPECT_FALSE(RunInstanceEvent(nullptr, nullptr, kStep, 0));
  g_CurrentRoom = &room_;
}

TEST_F(EventDispatch, AllInstancesSkipMarkedOnesAndANonInstanceIsReported) {
  // The new instance is made only by the one with id 100001, so each pass adds exactly one and the
  // totals below can be counted by hand.
  const int32_t step = Code("step", [&](RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
    if (self->i_id == 100001) Make(0);  // not stepped by this pass
  });
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{kStep, 0, step}})}));
  Make(0);
  Make(0, INSTANCE_ALIVE | INSTANCE_DESTROYED);
  Make(0, INSTANCE_ALIVE | INSTANCE_EXCLUDED);
  CInstance* last = Make(0);
  RunEventOnAllInstances(kStep, 0);
  // Of the four instances, the destroyed and the excluded one are skipped, which leaves the first
  // and the last. The one made during the pass is not stepped, or there would be three calls.
  EXPECT_EQ(builtins_.calls().size(), 2u);
  EXPECT_EQ(builtins_.calls().back().self, last);
  RunEventOnAllInstances(kStep, 0);
  EXPECT_EQ(builtins_.calls().size(), 5u);  // now with the one made by the first pass
  builtins_.clear();
  // The step code compares the id with 100001, so changing it stops any further Make. The pass
  // below should run nothing at all, as these instances are not persistent and a room change is
  // pending.
  instances_.front()->i_id = 100000;  // makes no more
  PendingRoomChange = 1;
  RunEventOnAllInstances(kStep, 0);
  EXPECT_TRUE(builtins_.calls().empty());
  PendingRoomChange = kRoomChangeNone;

  // A plain struct object has no instance fields, so its kind has to be checked before it is
  // treated as an instance. It is not in instances_, hence the free by hand at the end.
  QVObjectBase* plain = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  PerformObjectEvent(reinterpret_cast<CInstance*>(plain), nullptr, 99, kStep, 0);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].find("Attempt to dispatch event on non-instance object"), 0u) << Reports()[0];
  GC_FreeObjectSlot(plain, false);
}

TEST_F(EventDispatch, TimelineMomentsRunScriptsAndCodeInMomentContext) {
  std::vector<int32_t> seen;
  auto record = [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    seen.insert(seen.end(), {CurrentEvent.object, CurrentEvent.type, CurrentEvent.number});
  };
  const int32_t code = Code("moment", record);
  // The script is tied to the same code index as "moment", so running script 0 records that name.
  writer_.addScript("krl_Script_moment", static_cast<uint32_t>(code));
  const int32_t step = Code("step", record);
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{kStep, 0, step}})}));
  ASSERT_TRUE(Script_Prepare());
  CInstance* i = Make(0);
  // Script 0, named as an index and as an id.
  TimeLine_RunMoment(i, i, 4, 30, (0u << 1) | 1u);
  // The low bit marks a script reference and the rest is its number: script 0 is passed as 1, and
  // the id 100000 as 200001. Both reach the same script. The holder further down is passed as a
  // plain pointer without the mark.
  TimeLine_RunMoment(i, i, 4, 31, (100000u << 1) | 1u);
  // A holder whose first field is the code.
  const CEvent* holder = Object_FindByIndex(0)->GetEvent(kStep, 0);
  TimeLine_RunMoment(i, i, 5, 60, reinterpret_cast<uintptr_t>(holder));
  EXPECT_EQ(Ran(), (std::vector<std::string>{"moment", "moment", "step"}));
  // In a moment the context's object field carries the timeline index (4, 4, 5) and the number
  // field the moment (30, 31, 60). The third run uses the code of a step event, yet its type is
  // still EVENT_TIMELINE.
  EXPECT_EQ(seen, (std::vector<int32_t>{4, EVENT_TIMELINE, 30, 4, EVENT_TIMELINE, 31, 5, EVENT_TIMELINE, 60}));
  EXPECT_EQ(CurrentEvent.type, EVENT_CREATE);
}

struct NameCase {
  int32_t type;
  int32_t number;
  const char* name;
};

TEST_F(EventDispatch, APassRunsListedObjectsButNotTheInstancesItMakes) {
  std::vector<int32_t> ran;
  const int32_t step = Code("spawn", [&](RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
    ran.push_back(self->i_id);
    Make(self->i_objindex);  // a new instance of the same object
  });
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{kStep, 0, step}}), Named("still"), Named("B", 0)}));
  // The pass by object list finds its objects through these lists, so they are built after loading
  // and before the first pass.
  Object_BuildEventLists();
  CInstance* a = Make(0);
  Make(1);  // no step event: not visited
  CInstance* b = Make(2);
  Make(0, INSTANCE_ALIVE | INSTANCE_DESTROYED);
  Make(2, INSTANCE_ALIVE | INSTANCE_DEACTIVATED);
  Object_RunEventPass(kStep, 0, EventPass_Begin());
  EXPECT_EQ(ran, (std::vector<int32_t>{a->i_id, b->i_id}));  // object by object, as listed
  // The next pass takes the two made by this one.
  ran.clear();
  // The filter narrows the pass to object 0: the original instance and the one it made last time.
  // The two instances of object 2 are left out, and so are those made during this pass, so two
  // runs are expected.
  Object_RunEventPass(kStep, 0, EventPass_Begin(), [](CInstance* i, int32_t, void*) { return i->i_objindex == 0; });
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0], a->i_id);
  EXPECT_TRUE(Reports().empty());
}

// What an instance's event does to the rest of the pass, for both passes
// (by object list and over the whole room): the runs share their stack, so
// each case also checks that the pass leaves no run, depth, event context or
// stack chunk behind.
TEST_F(EventDispatch, APassRunsEachInstanceWhateverTheOnesBeforeItDid) {
  enum class Does { Nothing, DestroysTheLast, MakesOne, Exits, Throws };
  struct PassCase {
    const char* what;
    Does does;
    // The thrower counts as stepped because it is recorded before it throws: when the second
    // throws, ran is 2.
    size_t ran;  // instances stepped, of the three
    bool escapes;  // the exception leaves the pass by object list, ends the game from the pass over the room
  };
  const PassCase cases[] = {
      {"nothing", Does::Nothing, 3, false},
      {"the first destroys the last", Does::DestroysTheLast, 2, false},
      {"the first makes one", Does::MakesOne, 3, false},
      {"each exits before its second call", Does::Exits, 3, false},
      {"the second throws", Does::Throws, 2, true},
  };
  const PassCase* current = nullptr;
  std::vector<CInstance*> stepped;
  std::vector<CInstance*> three;
  int32_t afterExit = 0;
  // These checks hold for every instance of a pass: however the run before it ended, the next must
  // start with itself as other, the step as the current type and a depth of 1.
  const int32_t first = builtins_.add("first", 0, [&](RValue*, CInstance* self, CInstance* other, int32_t, RValue*) {
    EXPECT_EQ(other, self);
    EXPECT_EQ(CurrentEvent.type, kStep);
    EXPECT_EQ(EventRecursionDepth, 1);
    stepped.push_back(self);
    // The mark is set while the pass is under way and before the last instance is reached, so the
    // flags have to be read at each instance and not gathered at the start.
    if (self == three[0] && current->does == Does::DestroysTheLast) three[2]->i_flags |= INSTANCE_DESTROYED;
    if (self == three[0] && current->does == Does::MakesOne) Make(0);
    if (self == three[1] && current->does == Does::Throws) {
      RValue thrown{};
      SetRValueReal(&thrown, 1);
      throw QVKRLException(thrown);
    }
  });
  const int32_t second = builtins_.add("second", 0, [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    ++afterExit;
  });
  const std::string call = ".func f " + std::to_string(first) + "\n.func s " + std::to_string(second) +
                           "\ncall.i f 0\npopz.v\n";
  const int32_t plain = AddCode("krl_Object_plain", call + "call.i s 0\npopz.v\nexit.i");
  // The call of the second builtin stands after exit.i and must not be reached, so afterExit stays
  // 0 for object B. A pass that went on in the same code after an exit would raise it.
  const int32_t exits = AddCode("krl_Object_exits", call + "exit.i\ncall.i s 0\npopz.v\nexit.i");
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{kStep, 0, plain}}), Named("B", -1, {{kStep, 0, exits}})}));
  Object_BuildEventLists();
  // A first pass makes the stack pool's block before the counts are taken.
  current = &cases[0];
  CInstance* warm = Make(0);
  // The builtin reads three[0] and three[1] on every call, so the vector must hold three entries
  // even for this single warm-up instance.
  three = {warm, warm, warm};
  RunEventOnAllInstances(kStep, 0);
  for (const bool byList : {true, false}) {
    for (const PassCase& c : cases) {
      // An exception leaving a pass by object list ends the game: that pass
      // is not run with one.
      if (byList && c.escapes) continue;
      SCOPED_TRACE(std::string(c.what) + (byList ? ", by object list" : ", over the room"));
      current = &c;
      for (CInstance* i : instances_) i->i_flags |= INSTANCE_DESTROYED;  // the last case's out of play
      const int32_t object = c.does == Does::Exits ? 1 : 0;
      three = {Make(object), Make(object), Make(object)};
      stepped.clear();
      afterExit = 0;
      // The pool counts are taken just before the pass and compared after it; a run that kept its
      // stack chunk would leave inUse higher or freeCount lower.
      const int32_t inUse = g_VMStackPool.inUse;
      const int32_t free = g_VMStackPool.freeCount;
      bool escaped = false;
      {
        // The pass over the room is a native entry into script code: an
        // error nobody catches is reported there and ends the game.
        test::ExitTrap trap;
        try {
          if (byList) Object_RunEventPass(kStep, 0, EventPass_Begin());
          else RunEventOnAllInstances(kStep, 0);
        } catch (const QVKRLException&) {
          escaped = byList;
        } catch (const test::ExitCalled& exit) {
          // The pass over the room must not let the script exception through. It has to end in an
          // exit with code 1, which the trap turns into a catchable exception; any other code
          // leaves escaped false and fails the case.
          escaped = !byList && exit.code == 1;
        }
      }
      EXPECT_EQ(escaped, c.escapes);
      ASSERT_EQ(stepped.size(), c.ran);
      for (size_t k = 0; k < c.ran; ++k) EXPECT_EQ(stepped[k], three[k]) << k;
      // The thrower's own code goes no further.
      const size_t finished = c.does == Does::Exits ? 0 : c.escapes ? c.ran - 1 : c.ran;
      EXPECT_EQ(afterExit, static_cast<int32_t>(finished));
      EXPECT_EQ(g_pCurrentExec, nullptr);
      EXPECT_EQ(EventRecursionDepth, 0);
      EXPECT_EQ(CurrentEvent.type, EVENT_CREATE);
      EXPECT_EQ(g_VMStackPool.inUse, inUse);
      EXPECT_EQ(g_VMStackPool.freeCount, free);
    }
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(EventDispatch, APassRunsTheEventOfTheObjectAnInstanceHasNow) {
  // The first instance's step changes the second to B before the pass
  // reaches it; it is still in A's list until the change is committed.
  std::vector<std::pair<std::string, int32_t>> ran;
  CInstance* second = nullptr;
  const int32_t a = Code("a_step", [&](RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
    ran.emplace_back("a", CurrentEvent.object);
    // Only the first instance makes the change. Object 1 has its own step code, so the second
    // instance records "b" although the pass came to it through the list of object 0.
    if (self != second) second->ChangeObject(1);
  });
  const int32_t b = Code(
      "b_step", [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) { ran.emplace_back("b", CurrentEvent.object); });
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{kStep, 0, a}}), Named("B", -1, {{kStep, 0, b}}), Named("C")}));
  Object_BuildEventLists();
  Make(0);
  second = Make(0);
  Object_RunEventPass(kStep, 0, EventPass_Begin());
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, int32_t>>{{"a", 0}, {"b", 1}}));
  // Changed to an object without the event: nothing runs on it.
  ran.clear();
  CInstance* third = Make(0);
  third->ChangeObject(2);
  // The filter sees the new index 2, so only the third instance is let through, and its present
  // object has no step event to run.
  Object_RunEventPass(kStep, 0, EventPass_Begin(), [](CInstance* i, int32_t, void*) { return i->i_objindex == 2; });
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(Reports().empty());
  // The changes made above are still queued; committing them empties the queue before TearDown
  // frees the instances it refers to.
  ChangedInstances_Commit();
}

TEST_F(EventDispatch, AnEventFewObjectsHaveIsSkippedQuietlyWhenMissing) {
  const int32_t end = Code("animation_end");
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{kOther, 7, end}}), Named("B")}));
  CInstance* a = Make(0);
  CInstance* b = Make(1);
  EXPECT_TRUE(RunInstanceEventIfAny(a, kOther, 7));
  // A missing event gives false here, whereas RunInstanceEvent answers true for one. The result
  // tells the caller whether the event really ran.
  EXPECT_FALSE(RunInstanceEventIfAny(b, kOther, 7));
  // Found, it goes through the dispatch filter like any other.
  PendingRoomChange = 3;
  EXPECT_FALSE(RunInstanceEventIfAny(a, kOther, 7));
  PendingRoomChange = kRoomChangeNone;
  EXPECT_FALSE(RunInstanceEventIfAny(nullptr, kOther, 7));
  EXPECT_EQ(Ran(), std::vector<std::string>{"animation_end"});
  // The stand-in runner sees every call, as with RunInstanceEvent.
  int32_t calls = 0;
  // The runner is a lambda without captures, so it converts to a plain function pointer. It
  // reaches the local counter through this static pointer, which is set again on each run of the
  // test.
  static int32_t* s_calls = nullptr;
  s_calls = &calls;
  Event_SetRunner([](CInstance*, CInstance*, int32_t, int32_t, int32_t) { ++*s_calls; });
  RunInstanceEventIfAny(b, kOther, 7);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(EventDispatch, EventAndKeyNames) {
  ASSERT_TRUE(LoadObjects({Named("W")}));
  // For a collision the number is an object index, so 0 gives the name "W". For user events the
  // name counts from 10: number 12 is "User Defined 2". Types outside the known ones, negative
  // ones included, fall back to a fixed text.
  const NameCase cases[] = {
      {kCollision, 0, " Step EventW"},
      {kStep, 1, " Step Event1"},
      {kKeyboard, 65, "Keyboard Event for A-key Key"},
      {9, 123, "Key Press Event for F12 Key"},
      {10, 100, "Key Release Event for Keypad-4 Key"},
      {kOther, 12, "Other Event: User Defined 2"},
      {kOther, 59, "Other Event: <unknown>"},
      {kOther, 62, "Async Event: HTTP"},
      {11, 0, "<Unknown Event>"},
      {-3, 0, "<Unknown Event>"},
      {EVENT_TIMELINE, 5, "<Unknown Event>"},
  };
  // The names are read from the global event context, so the test overwrites type and number
  // directly and restores the whole record afterwards.
  const CurrentEventRecord saved = CurrentEvent;
  for (const NameCase& c : cases) {
    CurrentEvent.type = c.type;
    CurrentEvent.number = c.number;
    EXPECT_STREQ(Event_GetName(), c.name);
  }
  CurrentEvent = saved;
  // These names differ from those of KeyCodeToName: 123 is "F12" here and "<F12>" there. Code 124,
  // one past F12, is unknown.
  const std::pair<int32_t, const char*> keys[] = {{123, "F12"},       {112, "F1"},       {100, "Keypad-4"},
                                                  {124, "<unknown>"}, {106, "Keypad *"}, {'7', "7-key"},
                                                  {19, "<unknown>"},  {27, "<Escape>"}};
  for (const auto& [code, name] : keys) EXPECT_STREQ(Event_GetKeyName(code), name) << code;
}

}  // namespace
