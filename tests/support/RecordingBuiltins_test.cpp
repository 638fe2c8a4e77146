/*
 * Exercises the recorder through the engine's registry: calls go through the handler in the
 * builtin table, as a call by id would. The tests cover what a record holds, nested calls, several
 * recorders at once and actions that throw.
 */
#include "support/RecordingBuiltins.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Files/Code/RefString.h"
#include "support/Values.h"

namespace {

using test::RecordingBuiltins;

// The registry is global, so it is emptied on both sides of a test; names and ids from one test
// then cannot reach the next.
class RecordingBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override { Function_ResetRegistry(); }
  void TearDown() override { Function_ResetRegistry(); }

  static RValue Real(double d) { return test::Real(d); }
  // What the interpreter does for a call by id: look the entry up and call it.
  static RValue CallById(int32_t id, CInstance* self, CInstance* other, std::vector<RValue> args) {
    // Starts as undefined so that a builtin without an action can be seen to leave the result
    // alone.
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    g_BuiltinTable[id].handler(&result, self, other, static_cast<int32_t>(args.size()), args.data());
    return result;
  }
};

TEST_F(RecordingBuiltinsTest, RecordsNameSelfOtherAndArguments) {
  RecordingBuiltins rec;
  int32_t show = rec.add("show_debug_message", 1);
  int32_t twice = rec.addReturning("twice", 42.0, 2);
  // Each add appends one registry entry, so ids are consecutive.
  EXPECT_EQ(twice, show + 1);
  int32_t found = -1;
  ASSERT_TRUE(Function_Find("twice", &found));
  EXPECT_EQ(found, twice);
  EXPECT_EQ(g_BuiltinTable[twice].argc, 2);

  // Made-up addresses that are compared but not dereferenced.
  auto* self = reinterpret_cast<CInstance*>(0x1000);
  auto* other = reinterpret_cast<CInstance*>(0x2000);
  RValue text;
  text.v64 = 0;
  text.flags = 0;
  text.kind = VALUE_UNDEFINED;
  CreateRValueString(&text, "hi");
  RValue r = CallById(twice, self, other, {Real(1.5), text});
  // Released before the record is examined, so the text check below would fail if the record had
  // kept just a pointer.
  ReleaseRefString(text.pRefString);
  EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.val, 42.0);
  // Self and other are swapped against the first call, so a mix-up between the two would show.
  r = CallById(show, other, self, {});
  EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_UNDEFINED));  // no action: left alone

  ASSERT_EQ(rec.calls().size(), 2u);
  const auto& c = rec.calls()[0];
  EXPECT_EQ(c.name, "twice");
  EXPECT_EQ(c.id, twice);
  EXPECT_EQ(c.self, self);
  EXPECT_EQ(c.other, other);
  ASSERT_EQ(c.args.size(), 2u);
  EXPECT_EQ(c.args[0].kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(c.args[0].real, 1.5);
  EXPECT_EQ(c.args[1].kind, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(c.args[1].text, "hi");  // kept after the string was released
  EXPECT_EQ(rec.calls()[1].self, other);
  // The order is that of the calls: show_debug_message was registered first but called second.
  EXPECT_EQ(rec.callNames(), (std::vector<std::string>{"twice", "show_debug_message"}));
  rec.clear();
  EXPECT_TRUE(rec.calls().empty());
}

TEST_F(RecordingBuiltinsTest, ActionsMayReenterAndNestedCallsAreOrdered) {
  RecordingBuiltins rec;
  int32_t inner = rec.addReturning("inner", 7.0);
  // The outer builtin re-enters through a callback, as a test would run the VM.
  int32_t outer = rec.add("outer", -1, [&](RValue* result, CInstance* self, CInstance* other, int32_t, RValue*) {
    *result = CallById(inner, self, other, {Real(3)});
    // Inner gives 7, so the outer call ends with 8.
    result->val += 1;
  });
  RValue r = CallById(outer, nullptr, nullptr, {});
  EXPECT_EQ(r.val, 8.0);
  ASSERT_EQ(rec.calls().size(), 2u);
  EXPECT_EQ(rec.calls()[0].name, "outer");
  EXPECT_EQ(rec.calls()[0].depth, 0);
  EXPECT_EQ(rec.calls()[1].name, "inner");
  // Inner began while outer's action was still running, hence 1.
  EXPECT_EQ(rec.calls()[1].depth, 1);
}

TEST_F(RecordingBuiltinsTest, TwoRecordersKeepTheirOwnCalls) {
  RecordingBuiltins a;
  int32_t fa = a.add("fa");
  {
    RecordingBuiltins b;
    int32_t fb = b.add("fb");
    CallById(fb, nullptr, nullptr, {});
    CallById(fa, nullptr, nullptr, {});
    EXPECT_EQ(b.callNames(), (std::vector<std::string>{"fb"}));
    EXPECT_EQ(b.handler(fb), g_BuiltinTable[fb].handler);
    // The id is valid in the registry, but a recorder answers only for builtins it added itself.
    EXPECT_THROW(b.handler(fa), std::out_of_range);
  }
  // b is gone: its builtin stays registered but records nothing.
  int32_t fb = -1;
  ASSERT_TRUE(Function_Find("fb", &fb));
  // The handler still runs, finds its slot without an owner and returns, which leaves a's list
  // with its single call.
  CallById(fb, nullptr, nullptr, {});
  EXPECT_EQ(a.callNames(), (std::vector<std::string>{"fa"}));
}

TEST_F(RecordingBuiltinsTest, ExceptionsFromActionsPassThrough) {
  RecordingBuiltins rec;
  int32_t boom = rec.add("boom", -1, [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { throw 5; });
  int32_t after = rec.add("after");
  // The thrown int has to arrive unchanged, so the recorder may neither swallow nor wrap it.
  EXPECT_THROW(CallById(boom, nullptr, nullptr, {}), int);
  CallById(after, nullptr, nullptr, {});
  EXPECT_EQ(rec.calls().back().depth, 0);  // the failed call no longer counts as running
}

}  // namespace
