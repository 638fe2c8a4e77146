// The time-source builtins over the time-source tree.
#include "Files/Function/Function_Time.h"

#include <cmath>

#include "Files/Time/TimeSource.h"
#include "support/ResourceFixture.h"

namespace {

using test::Real;

int32_t g_Ticks = 0;
// Stands in for a script callback, with the signature of a registered builtin; counting its calls
// shows how often a source has fired.
void Tick(RValue*, CInstance*, CInstance*, int32_t, RValue*) { ++g_Ticks; }

// The tick function is registered and its index looked up, so that tests can hand it over as a
// callback number. The source tree is built anew for each test, which is why ids can be predicted,
// and it is deleted before the base fixture tears down.
class TimeSourceBuiltins : public test::ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    TimeSource_InitFunctions();
    Function_Add("tick", Tick, 0);
    Function_Find("tick", &tick_);
    g_Ticks = 0;
    TimeSourceManager_Create();
  }
  void TearDown() override {
    TimeSourceManager_Delete();
    ResourceFixture::TearDown();
  }
  RValue Source(int32_t id) { return test::Ref(RefKind::TimeSource, id); }
  // Returns the id inside the reference that the builtin gives back.
  int32_t Create(std::initializer_list<RValue> args) {
    const RValue r = Call("time_source_create", args);
    return RefIndexOf(&r);
  }
  bool IsUndefined(const char* name, RValue source) {
    const RValue r = Call(name, {source});
    return GetRValueKind(&r) == VALUE_UNDEFINED;
  }
  int32_t tick_ = -1;
};

TEST_F(TimeSourceBuiltins, QueriesOfMinusOneAreUndefined) {
  // A repetition count of -1 means without end. The undefined callback arguments are reported, yet
  // the source is still created and gets the first free id, 3, as 0 to 2 are taken.
  const int32_t id = Create({Source(1), Real(2.5), Real(0), Real(tick_), test::Undefined(), Real(-1)});
  EXPECT_EQ(Errors(), "Time source callback arguments must be an array");
  EXPECT_EQ(id, 3);
  EXPECT_TRUE(IsUndefined("time_source_get_reps_remaining", Source(id)));
  EXPECT_EQ(Number("time_source_get_period", {Source(id)}), 2.5);
  EXPECT_EQ(Number("time_source_get_parent", {Source(id)}), 1.0);
  EXPECT_EQ(Number("time_source_get_state", {Source(id)}), 0.0);
  // Sources 0 and 1 are both built in, but only 1 has a state to report; for 0 the result is
  // undefined.
  EXPECT_TRUE(IsUndefined("time_source_get_state", Source(0)));
  EXPECT_EQ(Number("time_source_get_state", {Source(1)}), 1.0);
  EXPECT_TRUE(IsUndefined("time_source_get_parent", Source(1)));
  EXPECT_TRUE(IsUndefined("time_source_get_period", Source(42)));
  EXPECT_NE(console_.All().find("Error: Index 42 does not correspond to an existing time source\n"), std::string::npos);
  const RValue children = Call("time_source_get_children", {Source(1)});
  EXPECT_EQ(children.pArray->length, 1);
  EXPECT_EQ(children.pArray->items[0].val, 3.0);
}

TEST_F(TimeSourceBuiltins, CountsAreCheckedAndBeatsConvert) {
  // Three arguments are one too few, so the call gives a plain real -1 and not a reference.
  const RValue r = Call("time_source_create", {Source(1), Real(1), Real(0)});
  EXPECT_EQ(GetRValueKind(&r), VALUE_REAL);
  EXPECT_EQ(r.val, -1.0);
  Call("time_source_reconfigure", {Source(1)});
  EXPECT_EQ(Errors(),
            "time_source_create: 4-7 arguments are required|time_source_reconfigure: 4-7 arguments are required");
  // Both directions divide 60 by the value: 60 / 0.5 = 120 and 60 / 120 = 0.5, so zero beats per
  // minute come out as infinity.
  EXPECT_EQ(Number("time_seconds_to_bpm", {Real(0.5)}), 120.0);
  EXPECT_EQ(Number("time_bpm_to_seconds", {Real(120)}), 0.5);
  EXPECT_TRUE(std::isinf(Number("time_bpm_to_seconds", {Real(0)})));
  // call_later reads three arguments: fewer are refused.
  const RValue later = Call("call_later", {Real(1), Real(1)});
  EXPECT_EQ(RefIndexOf(&later), -1);
  EXPECT_EQ(Errors(), "call_later: 3 or 4 arguments are required");
}

TEST_F(TimeSourceBuiltins, AFrameSourceFiresOnItsPeriodUntilItsRepetitionsAreDone) {
  const int32_t id = Create({Source(1), Real(10), Real(1), Real(tick_), test::Undefined(), Real(3)});
  // Drops the message about the undefined callback arguments, so that it does not turn up in a
  // later check.
  Errors();
  Call("time_source_start", {Source(id)});
  // With unit 1 the period counts updates, whatever time is passed in. Ten updates per period put
  // the calls at updates 10, 20 and 30, so 29 updates give two and the next one gives the third.
  for (int i = 0; i < 29; ++i) TimeSources_Update(16000);
  EXPECT_EQ(g_Ticks, 2);
  TimeSources_Update(16000);
  EXPECT_EQ(g_Ticks, 3);
  for (int i = 0; i < 20; ++i) TimeSources_Update(16000);
  EXPECT_EQ(g_Ticks, 3);
  EXPECT_EQ(Number("time_source_get_state", {Source(id)}), 3.0);
  EXPECT_EQ(Number("time_source_get_time_remaining", {Source(id)}), 0.0);
  EXPECT_EQ(Number("time_source_get_reps_completed", {Source(id)}), 3.0);
  // Start after the last repetition restarts from the full count.
  Call("time_source_start", {Source(id)});
  EXPECT_EQ(Number("time_source_get_reps_remaining", {Source(id)}), 3.0);
}

TEST_F(TimeSourceBuiltins, CallLaterSourcesAreHiddenAndDeletedAfterTheirLastCall) {
  const RValue later = Call("call_later", {Real(1), Real(1), Real(tick_)});
  const int32_t id = RefIndexOf(&later);
  EXPECT_GE(id, 3);
  const RValue exists = Call("time_source_exists", {Source(id)});
  EXPECT_EQ(GetRValueKind(&exists), VALUE_BOOL);
  // The source does exist, as the cancel call below relies on such ids, but the query answers
  // false for it. The truth value is tested in the low bit.
  EXPECT_EQ(exists.v32 & 1, 0);
  TimeSources_Update(16000);
  EXPECT_EQ(g_Ticks, 1);
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceCallLater]->ChildCount(), 0);
  // A repeating one keeps going until cancelled.
  const RValue repeat = Call("call_later", {Real(1), Real(1), Real(tick_), test::Bool(true)});
  TimeSources_Update(16000);
  TimeSources_Update(16000);
  EXPECT_EQ(g_Ticks, 3);
  // The count stood at 3, one from the first source and two from the repeating one, and has to
  // stay there after the cancel.
  Call("call_cancel", {test::Ref(RefKind::TimeSource, RefIndexOf(&repeat))});
  TimeSources_Update(16000);
  EXPECT_EQ(g_Ticks, 3);
  EXPECT_EQ(Errors(), "");
}

TEST_F(TimeSourceBuiltins, DestroyingChecksKindsAndChildren) {
  const int32_t parent = Create({Source(0), Real(1), Real(0), Real(tick_)});
  const int32_t child = Create({Source(parent), Real(1), Real(0), Real(tick_)});
  // Refused because the child is still there; the next call is refused because source 0 is built
  // in. Both are reported on the console and not as script errors, so Errors() stays empty to the
  // end.
  Call("time_source_destroy", {Source(parent)});
  Call("time_source_destroy", {Source(0)});
  EXPECT_NE(
      console_.All().find("Error: Cannot destroy the time source (index 3) until its children have been destroyed\n"),
      std::string::npos);
  EXPECT_NE(console_.All().find("Error: Cannot destroy a built-in time source\n"), std::string::npos);
  // With true as the second argument the whole tree below the built-in source goes, parent and
  // child alike, while source 0 itself remains and can take new children.
  Call("time_source_destroy", {Source(0), test::Bool(true)});
  EXPECT_FALSE(TimeSource_Find(static_cast<uint32_t>(parent)));
  EXPECT_FALSE(TimeSource_Find(static_cast<uint32_t>(child)));
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceReal]->ChildCount(), 0);
  // Ids are never given again.
  EXPECT_EQ(Create({Source(0), Real(1), Real(0), Real(tick_)}), 5);
  EXPECT_EQ(Errors(), "");
}

TEST_F(TimeSourceBuiltins, PeriodsAreClippedToOneMicrosecondOrOneFrame) {
  struct Case {
    double period;
    int32_t units;
    int64_t stored;
    const char* warning;
  };
  // Periods in seconds are stored as whole microseconds and cut off, so 2.5e-6 becomes 2; one
  // tenth of a microsecond would become 0 and is raised to 1. Frame periods are cut off the same
  // way, 2.7 to 2, and 0.5 is raised to 1.
  const Case cases[] = {
      {2.5e-6, 0, 2, nullptr},
      {0.0000001, 0, 1, "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n"},
      {2.7, 1, 2, "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n"},
      {0.5, 1, 1, "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a warning left by an earlier one cannot satisfy the search.
    console_.Clear();
    const int32_t id = Create({Source(0), Real(c.period), Real(c.units), Real(tick_)});
    const auto* source = static_cast<const PeriodicTimeSource*>(TimeSource_Find(static_cast<uint32_t>(id)));
    ASSERT_NE(source, nullptr) << c.period;
    EXPECT_EQ(source->period, c.stored) << c.period;
    if (c.warning != nullptr) EXPECT_NE(console_.All().find(c.warning), std::string::npos) << c.period;
  }
  Create({Source(0), Real(1), Real(0), Real(tick_), test::Undefined(), Real(-2)});
  Create({Source(0), Real(1), Real(0), test::StringValue("nope")});
  EXPECT_EQ(Errors(),
            "Time source callback arguments must be an array|Illegal time source repetition value: -2|"
            "Time source callback must be a method or function");
  // An overshoot carries over, and a source fires at most once per update.
  const int32_t id = Create({Source(0), Real(0.1), Real(0), Real(tick_), test::Undefined(), Real(-1)});
  Errors();
  Call("time_source_start", {Source(id)});
  // 0.1 seconds is 100000 microseconds, so 250000 covers two and a half periods. There is still
  // just one call, and the elapsed time keeps the 50000 left over after both whole periods are
  // taken off.
  g_TimeSourceManager->roots[kTimeSourceReal]->Advance(250000);
  TimeSources_Update(0);
  EXPECT_EQ(g_Ticks, 1);
  EXPECT_EQ(static_cast<const PeriodicTimeSource*>(TimeSource_Find(static_cast<uint32_t>(id)))->elapsed, 50000);
}

}  // namespace
