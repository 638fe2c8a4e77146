// The script builtins of the resource group, with builtins as the callees.
#include <stdexcept>

#include "Files/Code/VM_State.h"
#include "support/ResourceFixture.h"

namespace {

using test::Real;

// Calls the script builtins with ordinary builtins as callees, so that what a callee receives can
// be read back. SetUp adds the callees by name and looks up the indexes that the tests pass as
// scripts. Record leaves its arguments, the constructor permission and a call count in g_Seen,
// which SetUp resets before each test.
struct Seen {
  std::vector<double> args;
  int32_t permission = -99;
  int32_t calls = 0;
};
Seen g_Seen;

void Record(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ++g_Seen.calls;
  // Has to be read during the call, since the permission is back at its old value once the builtin
  // returns.
  g_Seen.permission = g_ConstructorPermission;
  // Only the arguments of the latest call are kept, while the count goes on rising.
  g_Seen.args.clear();
  for (int32_t i = 0; i < argc; ++i) g_Seen.args.push_back(RValueToReal(&args[i]));
  SetRValueReal(result, 42.0);
}
void Throw(RValue*, CInstance*, CInstance*, int32_t, RValue*) { throw std::runtime_error("callee failed"); }

class ScriptBuiltins : public test::ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    g_Seen = Seen{};
    Function_Add("record_args", Record, -1);
    Function_Add("throw_now", Throw, 0);
    Function_Find("record_args", &record_);
    Function_Find("throw_now", &throw_);
    g_ConstructorPermission = 0;
  }
  static RValue Array(std::initializer_list<double> items) {
    RValue v = ArrayOf({});
    ResizeRValueArray(v.pArray, static_cast<int32_t>(items.size()));
    int32_t i = 0;
    for (double d : items) SetRValueReal(&v.pArray->items[i++], d);
    return v;
  }
  int32_t record_ = -1, throw_ = -1;
};

TEST_F(ScriptBuiltins, ExecuteExtPassesTheSelectedElements) {
  // Ten elements are asked for from offset 2, but the array ends after three, so 2, 3 and 4 are
  // passed.
  EXPECT_EQ(Number("script_execute_ext", {Real(record_), Array({0, 1, 2, 3, 4}), Real(2), Real(10)}), 42.0);
  EXPECT_EQ(g_Seen.args, (std::vector<double>{2, 3, 4}));
  Call("script_execute_ext", {Real(record_), Array({0, 1, 2}), Real(1), Real(-4)});
  EXPECT_TRUE(g_Seen.args.empty());
  Call("script_execute_ext", {Real(record_)});
  EXPECT_TRUE(g_Seen.args.empty());
  // The calls with no arguments selected still ran the callee.
  EXPECT_EQ(g_Seen.calls, 3);
  EXPECT_EQ(Errors(), "");
}

TEST_F(ScriptBuiltins, ExecuteExtRefusesBadOffsetsAndNonArrays) {
  // The reported range ends at 5, the array's length, so 6 is the first offset too high.
  Call("script_execute_ext", {Real(record_), Array({0, 1, 2, 3, 4}), Real(6)});
  Call("script_execute_ext", {Real(record_), Array({0, 1, 2, 3, 4}), Real(-1)});
  Call("script_execute_ext", {Real(record_), Real(3)});
  EXPECT_EQ(g_Seen.calls, 0);
  EXPECT_EQ(Errors(),
            "array base offset 6 is out of range 0..5|array base offset -1 is out of range 0..5|"
            "script_execute_ext : argument 2 is not an array");
}

TEST_F(ScriptBuiltins, ExecutePassesTheRestAndRestoresTheConstructorPermission) {
  EXPECT_EQ(Number("script_execute", {Real(record_), Real(7), Real(8)}), 42.0);
  EXPECT_EQ(g_Seen.args, (std::vector<double>{7, 8}));
  EXPECT_EQ(g_Seen.permission, 1);
  EXPECT_EQ(g_ConstructorPermission, 0);
  Call("script_execute", {Real(record_)});
  EXPECT_TRUE(g_Seen.args.empty());
  // A missing script, and a callee that leaves by an exception.
  Call("script_execute", {Real(100005)});
  EXPECT_EQ(Errors(), "Trying to execute non-existing script.");
  EXPECT_EQ(g_ConstructorPermission, 0);
  // The exception passes through the builtin to the test, and the permission must be restored on
  // that path too.
  EXPECT_THROW(Call("script_execute", {Real(throw_)}), std::runtime_error);
  EXPECT_EQ(g_ConstructorPermission, 0);
  EXPECT_THROW(Call("script_execute_ext", {Real(throw_), Array({})}), std::runtime_error);
  EXPECT_EQ(g_ConstructorPermission, 0);
}

TEST_F(ScriptBuiltins, ExistsAndNames) {
  EXPECT_EQ(Number("script_exists", {Real(100000)}), 0.0);
  EXPECT_EQ(Number("script_exists", {test::Ref(RefKind::Sprite, 0)}), 0.0);
  EXPECT_EQ(Text("script_get_name", {Real(record_)}), "record_args");
  EXPECT_EQ(Text("script_get_name", {Real(-1)}), "<undefined>");
  // 99999 and 100003 name nothing either way, but only the number below 100000 gives "<unknown>".
  EXPECT_EQ(Text("script_get_name", {Real(99999)}), "<unknown>");
  EXPECT_EQ(Text("script_get_name", {Real(100003)}), "<undefined>");
  EXPECT_EQ(Errors(), "");
  Call("script_get_name", {Array({1})});
  // Position 0 means that the report starts with this text; what follows it is left open.
  EXPECT_EQ(Errors().find("unhandled type for JS_IsCallable 2|"), 0u);
}

}  // namespace
