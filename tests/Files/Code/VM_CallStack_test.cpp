#include <string>
#include <vector>

#include "support/ScriptRunFixture.h"

namespace {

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

}  // namespace
