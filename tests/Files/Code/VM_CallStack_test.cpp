#include <cstdio>
#include <string>
#include <vector>

#include "support/ScriptRunFixture.h"

namespace {

using extest::MemberText;
using extest::ScriptRunTest;
using extest::Text;

// The elements of an array value as texts, numbers as "#<n>".
std::vector<std::string> Elements(const RValue& v) {
  std::vector<std::string> out;
  if (GetRValueKind(&v) != VALUE_ARRAY || v.pArray == nullptr) return {"<not an array>"};
  for (int32_t i = 0; i < v.pArray->length; ++i) {
    const RValue* e = &v.pArray->items[i];
    if (GetRValueKind(e) == VALUE_STRING) out.push_back(Text(e));
    else if (GetRValueKind(e) == VALUE_REAL) out.push_back("#" + std::to_string(static_cast<int>(e->val)));
    else out.push_back("<kind " + std::to_string(GetRValueKind(e)) + ">");
  }
  return out;
}

void StackText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  char* text = BuildCallStackText();
  SetRValueString(result, text);
  MemoryManager::Free(text);
}

class CallStackTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    Function_Add("stack_text", &StackText, 0);
  }

  // An event that calls a, which calls b; b runs `inner`. Each has a source
  // text whose one position record puts it on a known line: b on 1, a on 2,
  // the event on 3.
  CCode* EventCallingAThenB(const std::string& inner) {
    Script("b", inner, {{0, 0}}, "b first\n");
    Script("a", "call.i b 0\npopz.v\n", {{0, 3}}, "a1\na2 calls b\n");
    return Code("call.i a 0\npopz.v\n", "krl_Object_obj_Step_0", {{0, 6}}, "e1\ne2\ne3 calls a\n");
  }
};

TEST_F(CallStackTest, OutsideTheInterpreter) {
  char* text = BuildCallStackText();
  EXPECT_STREQ(text, "allocated_outside_vm:-1");
  MemoryManager::Free(text);
}

TEST_F(CallStackTest, TextHasOneLinePerEntryInnermostFirst) {
  CCode* event = EventCallingAThenB("call.i stack_text 0\ncall.i record 1\npopz.v\n");
  Run(event);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Text(&Recorded()[0]), "b:1\na:2\nkrl_Object_obj_Step_0:3\n");
}

TEST_F(CallStackTest, ArrayFromInsideBHasFourElementsEndingInZero) {
  CCode* event = EventCallingAThenB("call.i debug_get_callstack 0\ncall.i record 1\npopz.v\n");
  Run(event);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Elements(Recorded()[0]), (std::vector<std::string>{"b:1", "a:2", "krl_Object_obj_Step_0:3", "#0"}));
}

double g_maximum = 0;
void Maximum(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  result->val = g_maximum;
  result->flags = 0;
  result->kind = VALUE_REAL;
}

TEST_F(CallStackTest, MaximumLimitsTheEntries) {
  Function_Add("maximum", &Maximum, 0);
  CCode* event = EventCallingAThenB("call.i maximum 0\ncall.i debug_get_callstack 1\ncall.i record 1\npopz.v\n");
  const struct {
    double maximum;
    std::vector<std::string> elements;
  } cases[] = {
      {100, {"b:1", "a:2", "krl_Object_obj_Step_0:3", "#0"}},
      {2, {"b:1", "a:2", "#0"}},
      {1, {"b:1", "#0"}},
      {0, {"#0"}},
      {-3, {"#0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum);
    g_maximum = c.maximum;
    Run(event);
    ASSERT_EQ(Recorded().size(), 1u);
    EXPECT_EQ(Elements(Recorded()[0]), c.elements);
    FreeRValue(&Recorded()[0]);
    Recorded().clear();
  }
}

TEST_F(CallStackTest, CodeWithoutPositionTable) {
  Script("inner",
         "call.i stack_text 0\ncall.i record 1\npopz.v\ncall.i debug_get_callstack 0\ncall.i record 1\npopz.v\n");
  CCode* outer = Code("call.i inner 0\npopz.v\n", "outer");
  Run(outer);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Text(&Recorded()[0]), "inner:-1\nouter:-1\n");
  EXPECT_EQ(Elements(Recorded()[1]), (std::vector<std::string>{"inner", "outer", "#0"}));
}

// A builtin that runs code from inside a script opens a second run; its
// entries come first, then those of the run that called it.
CCode* g_nestedCode = nullptr;
void RunNested(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  RValue r = objtest::Undefined();
  VM_Execute(g_nestedCode, nullptr, nullptr, &r, nullptr, 0, nullptr);
  FreeRValue(&r);
}

TEST_F(CallStackTest, NestedRunsAreListedInnermostFirst) {
  Function_Add("run_nested", &RunNested, 0);
  g_nestedCode = Code("call.i debug_get_callstack 0\ncall.i record 1\npopz.v\n", "nested", {{0, 0}}, "n\n");
  CCode* event = EventCallingAThenB("call.i run_nested 0\npopz.v\n");
  Run(event);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Elements(Recorded()[0]),
            (std::vector<std::string>{"nested:1", "b:1", "a:2", "krl_Object_obj_Step_0:3", "#0"}));
}

// A script that calls itself while `descend` answers true and then fails:
// the report lists the innermost frames and one line counts those left out.
int64_t g_levelsLeft = 0;
void Descend(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  result->val = g_levelsLeft-- > 0 ? 1.0 : 0.0;
  result->flags = 0;
  result->kind = VALUE_REAL;
}

TEST_F(CallStackTest, DeepRecursionReportListsTheInnermostFramesAndCountsTheRest) {
  Function_Add("descend", &Descend, 0);
  // Script 0 calls itself by id; the failing call and the self call are on
  // lines 1 and 2 of its source.
  const std::string body =
      "call.i descend 0\nconv.v.b\nbf bottom\nagain:\ncall.i 100000 0\npopz.v\nb done\nbottom:\ncall.i fail "
      "0\npopz.v\ndone:\n";
  Script("recurse", body, {{0, 0}, {LabelOffset(body, "again"), 8}, {LabelOffset(body, "bottom"), 0}},
         "fail();\nself();\n");
  CCode* event = Code("call.i recurse 0\npopz.v\n", "krl_Object_obj_Step_0", {{0, 0}}, "recurse();\n");

  const struct Case {
    int64_t levels;  // self calls before the failure
    const char* message;
    size_t listed;  // stack lines before the count line
    int64_t unlisted;  // -1: no count line
  } cases[] = {
      {3, "boom 42", 5, -1},  // the running script, 3 self calls, the event's call
      {98, "boom 42", 100, -1},  // exactly the listed number
      {99, "boom 42", 100, 1},
      {5000, "boom 42", 100, 4902},
      // Without end: the interpreter's stack runs out first.
      {INT64_MAX, "stack overflow", 100, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    g_levelsLeft = c.levels;
    std::vector<std::string> lines;
    std::string message = "<ran through>";
    try {
      RValue r = Run(event);
      FreeRValue(&r);
    } catch (QVKRLException& ex) {
      message = MemberText(ex.value, "message");
      RValue* stack = QVObjectBase::FindMember(ex.value.pObj, "stacktrace");
      lines = stack != nullptr ? Elements(*stack) : std::vector<std::string>{"<missing>"};
      FreeRValue(&ex.value);
    }
    EXPECT_EQ(message, c.message);
    ASSERT_GE(lines.size(), c.listed) << testing::PrintToString(lines);
    // The overflow is raised by the self call.
    EXPECT_EQ(lines[0], c.unlisted == -2 ? "recurse (line 2)" : "recurse (line 1)");
    for (size_t i = 1; i + 1 < c.listed; ++i) ASSERT_EQ(lines[i], "recurse (line 2) - self();") << i;
    if (c.levels < 99) {
      EXPECT_EQ(lines[c.listed - 1], "krl_Object_obj_Step_0 (line 1) - recurse();");
    }
    if (c.unlisted == -1) {
      EXPECT_EQ(lines.size(), c.listed);
      continue;
    }
    ASSERT_EQ(lines.size(), c.listed + 1);
    if (c.unlisted > 0) {
      EXPECT_EQ(lines.back(), "... " + std::to_string(c.unlisted) + " more frames");
    } else {
      long long more = 0;
      ASSERT_EQ(std::sscanf(lines.back().c_str(), "... %lld more frames", &more), 1) << lines.back();
      EXPECT_GT(more, 10000);
    }
  }
}

}  // namespace
