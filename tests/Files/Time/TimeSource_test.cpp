#include "Files/Time/TimeSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "support/ConsoleCapture.h"
#include "support/NativeCallbacks.h"
#include "support/ReportCapture.h"
#include "support/StateGuard.h"

namespace {

// The roots and a recording callback whose action the test chooses.
class TimeSources : public ::testing::Test {
 protected:
  void SetUp() override { TimeSourceManager_Create(); }
  void TearDown() override { TimeSourceManager_Delete(); }
  RValue Callback(const std::string& name, test::NativeCallbacks::Action action = nullptr) {
    return callbacks_.Make(name, std::move(action));
  }
  int64_t Make(const RValue& callback, uint32_t units, double period, int64_t repetitions, int32_t parent = 1) {
    return TimeSource_Create(parent, units, &callback, nullptr, repetitions, 1, period);
  }
  PeriodicTimeSource* Source(int64_t id) {
    return static_cast<PeriodicTimeSource*>(TimeSource_Find(static_cast<uint32_t>(id)));
  }
  // One update with the given step time.
  void Update(int64_t delta = 16000) { TimeSources_Update(delta); }
  size_t Calls(const std::string& name) const { return callbacks_.Count(name); }

  test::StateGuard guard_;
  test::ConsoleCapture console_;
  test::NativeCallbacks callbacks_;
};

TEST_F(TimeSources, RootsIdsAndTheRealTimeShareOfTheFrame) {
  TimeSource** roots = g_TimeSourceManager->roots;
  EXPECT_EQ(roots[kTimeSourceReal]->Kind(), kTimeSourceStateless);
  EXPECT_EQ(roots[kTimeSourceGame]->Kind(), kTimeSourceStateful);
  EXPECT_EQ(TimeSource_Find(0), roots[kTimeSourceReal]);
  EXPECT_EQ(TimeSource_Find(1), roots[kTimeSourceGame]);
  EXPECT_EQ(TimeSource_Find(2), nullptr);  // the call_later parent is hidden
  // Children hear of the frame's time only when the update hands it down.
  const RValue early = Callback("early");
  const int64_t counting = Make(early, kTimeSourceSeconds, 1, 1, 0);
  TimeSource_Start(static_cast<uint32_t>(counting));
  TimeSources_Advance(1500);
  TimeSources_Advance(500);
  EXPECT_EQ(roots[kTimeSourceReal]->PendingAdvance(), 2000);
  EXPECT_EQ(roots[kTimeSourceCallLater]->PendingAdvance(), 2000);
  EXPECT_EQ(roots[kTimeSourceGame]->PendingAdvance(), 0);
  EXPECT_EQ(Source(counting)->elapsed, 0);
  Update();
  EXPECT_EQ(Source(counting)->elapsed, 2000);
  TimeSource_Destroy(static_cast<uint32_t>(counting));
  // Ids keep growing across destroys.
  const RValue cb = Callback("cb");
  const int64_t a = Make(cb, kTimeSourceFrames, 1, 1);
  EXPECT_EQ(a, 4);
  TimeSource_Destroy(static_cast<uint32_t>(a));
  EXPECT_EQ(Make(cb, kTimeSourceFrames, 1, 1), 5);
  TimeSources_Advance(5);
  TimeSourceManager_Delete();
  TimeSources_Advance(5);  // no manager: nothing happens
  EXPECT_EQ(TimeSource_Find(0), nullptr);
}

TEST_F(TimeSources, FramePeriodTenWithThreeRepetitionsFiresAtTenTwentyThirty) {
  const RValue cb = Callback("cb");
  const int64_t id = Make(cb, kTimeSourceFrames, 10, 3);
  TimeSource_Start(static_cast<uint32_t>(id));
  std::vector<int> fired;
  for (int update = 1; update <= 40; ++update) {
    const size_t before = Calls("cb");
    Update();
    if (Calls("cb") != before) fired.push_back(update);
  }
  EXPECT_EQ(fired, (std::vector<int>{10, 20, 30}));
  PeriodicTimeSource* s = Source(id);
  EXPECT_EQ(s->State(), kTimeSourceStopped);
  EXPECT_EQ(s->elapsed, s->period);
  EXPECT_EQ(s->repetitionsCompleted, 3);
  // Start after the last repetition restarts from the full count.
  TimeSource_Start(static_cast<uint32_t>(id));
  EXPECT_EQ(s->repetitionsRemaining, 3);
  EXPECT_EQ(s->elapsed, 0);
}

TEST_F(TimeSources, AnOvershootFiresOnceAndIsKept) {
  const RValue cb = Callback("cb");
  const int64_t id = Make(cb, kTimeSourceSeconds, 0.1, -1, 0);
  TimeSource_Start(static_cast<uint32_t>(id));
  TimeSources_Advance(250000);
  Update();
  EXPECT_EQ(Calls("cb"), 1u);
  EXPECT_EQ(Source(id)->repetitionsCompleted, 1);
  EXPECT_EQ(Source(id)->elapsed, 50000);
  // Game time follows delta_time, not the frame's real time.
  const int64_t game = Make(cb, kTimeSourceSeconds, 0.02, 1);
  TimeSource_Start(static_cast<uint32_t>(game));
  Update(10000);
  EXPECT_EQ(Source(game)->elapsed, 10000);
}

TEST_F(TimeSources, ASourceFiresBeforeItsChildrenAndNewSourcesWaitAnUpdate) {
  std::vector<std::string> order;
  int64_t created = -1;
  const RValue child = Callback("child", [&](int32_t, RValue**) { order.push_back("child"); });
  const RValue late = Callback("late");
  const RValue parent = Callback("parent", [&](int32_t, RValue**) {
    order.push_back("parent");
    if (created < 0) {
      created = Make(late, kTimeSourceFrames, 1, -1);
      TimeSource_Start(static_cast<uint32_t>(created));
    }
  });
  const int64_t p = Make(parent, kTimeSourceFrames, 1, -1);
  const int64_t c = Make(child, kTimeSourceFrames, 1, -1, static_cast<int32_t>(p));
  TimeSource_Start(static_cast<uint32_t>(p));  // starts the child too
  EXPECT_EQ(Source(c)->State(), kTimeSourceActive);
  Update();
  EXPECT_EQ(order, (std::vector<std::string>{"parent", "child"}));
  EXPECT_EQ(Calls("late"), 0u);
  EXPECT_EQ(Source(created)->elapsed, 0);
  Update();
  EXPECT_EQ(Calls("late"), 1u);
}

TEST_F(TimeSources, DestroyingTheOwnSourceFromItsCallbackIsDeferredButTheIdLeavesAtOnce) {
  int64_t id = -1;
  bool foundInside = true;
  const RValue child = Callback("child");
  const RValue cb = Callback("self", [&](int32_t, RValue**) {
    TimeSource_DestroyTree(static_cast<uint32_t>(id));
    foundInside = TimeSource_Find(static_cast<uint32_t>(id)) != nullptr;
  });
  id = Make(cb, kTimeSourceFrames, 1, -1);
  const int64_t c = Make(child, kTimeSourceFrames, 1, -1, static_cast<int32_t>(id));
  TimeSource_Start(static_cast<uint32_t>(id));
  Update();
  EXPECT_FALSE(foundInside);
  EXPECT_EQ(TimeSource_Find(static_cast<uint32_t>(c)), nullptr);
  EXPECT_EQ(Calls("child"), 0u);  // marked descendants do not fire
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceGame]->ChildCount(), 0);
}

TEST_F(TimeSources, ASiblingDestroyedByACallbackIsSkipped) {
  int64_t second = -1;
  const RValue b = Callback("b");
  const RValue a = Callback("a", [&](int32_t, RValue**) { TimeSource_Destroy(static_cast<uint32_t>(second)); });
  const int64_t first = Make(a, kTimeSourceFrames, 1, -1);
  second = Make(b, kTimeSourceFrames, 1, -1);
  TimeSource_Start(static_cast<uint32_t>(first));
  TimeSource_Start(static_cast<uint32_t>(second));
  Update();
  EXPECT_EQ(Calls("a"), 1u);
  EXPECT_EQ(Calls("b"), 0u);
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceGame]->ChildCount(), 1);
}

TEST_F(TimeSources, CallLaterOnceFiresAndGoesRepeatingKeepsFiring) {
  const RValue cb = Callback("once");
  const RValue rep = Callback("rep");
  CallLater_Create(1, kTimeSourceFrames, &cb, false);
  const int64_t repeating = CallLater_Create(1, kTimeSourceFrames, &rep, true);
  TimeSource* parent = g_TimeSourceManager->roots[kTimeSourceCallLater];
  EXPECT_EQ(parent->ChildCount(), 2);
  Update();
  Update();
  EXPECT_EQ(Calls("once"), 1u);
  EXPECT_EQ(Calls("rep"), 2u);
  EXPECT_EQ(parent->ChildCount(), 1);
  CallLater_Cancel(static_cast<uint32_t>(repeating));
  EXPECT_EQ(parent->ChildCount(), 0);
  CallLater_Cancel(2);
  EXPECT_TRUE(console_.Contains("Error: Cannot destroy a built-in time source\n"));
}

// The source's copy of its arguments, seen by a test.
struct ArgumentsPeek : PeriodicTimeSource {
  static ScriptArray* Of(PeriodicTimeSource* s) {
    ScriptArray* PeriodicTimeSource::*field = &ArgumentsPeek::arguments_;
    return s->*field;
  }
};

TEST_F(TimeSources, ArgumentsStayRootedAcrossFiresAndAReconfigureInsideTheCallback) {
  const bool hadRoots = g_pGCRootSet != nullptr;
  GC_CreateRootSet();
  RValue list;
  list.pArray = AllocScriptArray();
  list.flags = 0;
  list.kind = VALUE_ARRAY;
  int64_t id = -1;
  ArrayObject* retired = nullptr;
  bool rootedInside = false;
  const RValue cb = Callback("cb");
  const RValue again = Callback("again", [&](int32_t, RValue**) {
    // Replacing the arguments from inside keeps the running ones until the
    // callback returns.
    retired = ArgumentsPeek::Of(Source(id))->holder;
    TimeSource_Reconfigure(static_cast<uint32_t>(id), kTimeSourceFrames, &cb, &list, -1, 1, 1);
    rootedInside = GC_IsRooted(retired);
  });
  id = TimeSource_Create(1, kTimeSourceFrames, &again, &list, -1, 1, 1);
  TimeSource_Start(static_cast<uint32_t>(id));
  ArrayObject* first = ArgumentsPeek::Of(Source(id))->holder;
  Update();
  EXPECT_EQ(retired, first);
  EXPECT_TRUE(rootedInside);
  EXPECT_FALSE(GC_IsRooted(first));
  TimeSource_Start(static_cast<uint32_t>(id));
  Update();
  Update();
  EXPECT_EQ(Calls("cb"), 2u);
  EXPECT_TRUE(GC_IsRooted(ArgumentsPeek::Of(Source(id))->holder));
  TimeSource_Destroy(static_cast<uint32_t>(id));
  GC_FreeObjectSlot(first, false);
  FreeRValue(&list);
  if (!hadRoots) GC_DestroyRootSet();
}

TEST_F(TimeSources, StoredPeriodsAndTheirWarnings) {
  struct Case {
    uint32_t units;
    double period;
    int64_t stored;
    const char* warning;
  } cases[] = {
      {kTimeSourceSeconds, 2.5e-6, 2, nullptr},
      {kTimeSourceSeconds, 0.0000001, 1,
       "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n"},
      {kTimeSourceFrames, 2.7, 2,
       "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n"},
      {kTimeSourceFrames, 0.5, 1,
       "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n"},
  };
  const RValue cb = Callback("cb");
  for (const Case& c : cases) {
    console_.Clear();
    const int64_t id = Make(cb, c.units, c.period, 1);
    EXPECT_EQ(Source(id)->period, c.stored) << c.period;
    if (c.warning != nullptr) EXPECT_EQ(console_.Text(), c.warning);
    else EXPECT_EQ(console_.Text(), "");
  }
}

TEST_F(TimeSources, BadIdsBuiltinRootsAndBadValuesAreReported) {
  const RValue cb = Callback("cb");
  EXPECT_EQ(Make(cb, kTimeSourceFrames, 1, 1, 99), -1);
  EXPECT_TRUE(console_.Contains("Error: Index 99 does not correspond to an existing time source\n"));
  console_.Clear();
  TimeSource_Destroy(0);
  EXPECT_EQ(console_.Text(), "Error: Cannot destroy a built-in time source\n");
  console_.Clear();
  TimeSource_Start(0);
  EXPECT_EQ(console_.Text(), "Error: Cannot change the state of a stateless built-in time source\n");
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] { Make(cb, kTimeSourceFrames, 1, 0); }),
            "Illegal time source repetition value: 0");
  // A report that leaves by exception leaves no half-made source behind.
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceGame]->ChildCount(), 0);
  // A parent with children cannot be destroyed singly; as a tree it goes at once.
  const int64_t p = Make(cb, kTimeSourceFrames, 1, 1);
  Make(cb, kTimeSourceFrames, 1, 1, static_cast<int32_t>(p));
  console_.Clear();
  TimeSource_Destroy(static_cast<uint32_t>(p));
  EXPECT_EQ(console_.Text(), "Error: Cannot destroy the time source (index " + std::to_string(p) +
                                 ") until its children have been destroyed\n");
  // Root 0 as a tree: its sources go, the root stays.
  Make(cb, kTimeSourceFrames, 1, 1, 0);
  TimeSource_DestroyTree(0);
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceReal]->ChildCount(), 0);
  EXPECT_NE(TimeSource_Find(0), nullptr);
}

TEST_F(TimeSources, PauseResumeStopAndStartAfterStop) {
  const RValue cb = Callback("cb");
  const int64_t id = Make(cb, kTimeSourceFrames, 3, 2);
  const uint32_t u = static_cast<uint32_t>(id);
  TimeSource_Start(u);
  Update();
  TimeSource_Pause(u);
  Update();
  EXPECT_EQ(Source(id)->elapsed, 1);
  TimeSource_Resume(u);
  Update();
  Update();
  EXPECT_EQ(Calls("cb"), 1u);
  TimeSource_Stop(u);
  EXPECT_EQ(Source(id)->State(), kTimeSourceStopped);
  EXPECT_EQ(Source(id)->elapsed, 0);
  TimeSource_Start(u);  // continues with the repetition that remains
  EXPECT_EQ(Source(id)->repetitionsRemaining, 1);
}

}  // namespace
