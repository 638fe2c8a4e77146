#include "Files/Function/Function_External.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/Extension/Extension_External.h"
#include "support/BuiltinCall.h"
#include "support/GameFolders.h"
#include "support/Values.h"

namespace {

using test::Real;

RValue Text(const char* s) {
  RValue v;
  SetRValueUndefined(&v);
  SetRValueString(&v, s);
  return v;
}

class ExternalTest : public test::GameFoldersTest {
 protected:
  void SetUp() override {
    test::GameFoldersTest::SetUp();
    std::filesystem::copy_file(KOVRA_TEST_EXTERNAL, game_ / "libext.so");
  }
  void TearDown() override {
    External_FreeAll();
    for (RValue& v : held_) FreeRValue(&v);
    test::GameFoldersTest::TearDown();
  }
  // external_define("libext.so", name, call type, result kind, n, kinds...).
  double Define(const char* name, int32_t callType, int32_t resultKind, std::vector<double> kinds, int32_t n = -1) {
    std::vector<RValue> args = {Text("libext.so"), Text(name), Real(callType), Real(resultKind),
                                Real(n < 0 ? static_cast<double>(kinds.size()) : n)};
    for (double k : kinds) args.push_back(Real(k));
    RValue r;
    SetRValueUndefined(&r);
    F_ExternalDefine(&r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (RValue& a : args) FreeRValue(&a);
    return r.val;
  }
  RValue Call(std::vector<RValue> args) {
    RValue r;
    SetRValueUndefined(&r);
    F_ExternalCall(&r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (RValue& a : args) FreeRValue(&a);
    held_.push_back(r);
    return r;
  }
  test::BuiltinCaller errors_;
  std::vector<RValue> held_;
};

TEST_F(ExternalTest, DeclarationsFollowTheArgumentRules) {
  struct Case {
    const char* what;
    const char* name;
    std::vector<double> kinds;
    int32_t n;
    const char* error;
  } cases[] = {
      {"n 2 with one kind", "ext_add", {0}, 2, "Wrong number of arguments to external_define()"},
      {"17 reals", "ext_sum16", std::vector<double>(17, 0), -1, "DLL functions can have at most 16 arguments"},
      {"5 with a string",
       "ext_sum16",
       {0, 0, 1, 0, 0},
       -1,
       "DLL functions with more than 4 arguments cannot have string arguments"},
      {"5 with a kind 2",
       "ext_sum16",
       {0, 0, 2, 0, 0},
       -1,
       "DLL functions with more than 4 arguments cannot have string arguments"},
      {"a missing function", "ext_missing", {0}, -1, "Error defining an external function."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Define(c.name, 0, 0, c.kinds, c.n), -1) << c.what;
    EXPECT_EQ(errors_.TakeErrors(), c.error) << c.what;
  }
  EXPECT_GE(Define("ext_sum16", 0, 0, std::vector<double>(16, 0)), 0) << "16 reals";
  EXPECT_GE(Define("ext_add", 0, 0, {2, 2}), 0) << "kind 2 reads as a real in a short declaration";
  EXPECT_EQ(errors_.TakeErrors(), "");
  RValue few[] = {Text("libext.so")};
  RValue r;
  SetRValueUndefined(&r);
  F_ExternalDefine(&r, nullptr, nullptr, 1, few);
  FreeRValue(&few[0]);
  EXPECT_EQ(r.val, -1);
  EXPECT_EQ(errors_.TakeErrors(), "Wrong number of arguments to external_define()");
}

TEST_F(ExternalTest, CallsPassNumbersAndTextsAndTakeTheDeclaredResult) {
  const double add = Define("ext_add", 0, 0, {0, 0});
  const double add2 = Define("ext_add", 1, 0, {0, 0});
  EXPECT_EQ(add, add2) << "a declaration of the same function is reused";
  EXPECT_EQ(Call({Real(add), Real(2.5), Real(4)}).val, 6.5);
  const double sum = Define("ext_sum16", 0, 0, std::vector<double>(16, 0));
  std::vector<RValue> args = {Real(sum)};
  for (int k = 1; k <= 16; ++k) args.push_back(Real(k));
  EXPECT_EQ(Call(args).val, 136);
  const double mixed = Define("ext_length_plus", 0, 0, {1, 0});
  EXPECT_EQ(Call({Real(mixed), Text("abcd"), Real(1)}).val, 5);
  EXPECT_EQ(Call({Real(mixed), Real(3), Real(1)}).val, -99) << "a number for a text argument passes null";
  const double greet = Define("ext_greet", 0, 1, {1});
  RValue text = Call({Real(greet), Text("kovra")});
  ASSERT_EQ(GetRValueKind(&text), VALUE_STRING);
  EXPECT_STREQ(RValueStringText(&text), "hello kovra");
  const double builtin = Define("ext_builtin", 2, 0, {});
  // The call type argument does not choose the shape: only the script-style
  // export names do (the C++ test library's ext_script), so this plain export
  // keeps its declared count of 0 and a call with 3 calls nothing.
  EXPECT_EQ(Call({Real(builtin), Real(21), Real(0), Real(0)}).val, 0);
  EXPECT_EQ(errors_.TakeErrors(), "");
}

TEST_F(ExternalTest, BadIndicesWrongCountsAndFreedLibrariesCallNothing) {
  EXPECT_EQ(Call({Real(-1)}).val, -1);
  EXPECT_EQ(Call({Real(99)}).val, 0) << "past the table";
  const double add = Define("ext_add", 0, 0, {0, 0});
  EXPECT_EQ(Call({Real(add), Real(1)}).val, 0) << "a wrong argument count";
  RValue name = Text("libext.so");
  F_ExternalFree(nullptr, nullptr, nullptr, 1, &name);
  FreeRValue(&name);
  EXPECT_EQ(Call({Real(add), Real(1), Real(2)}).val, 0) << "an unloaded library is not entered";
  EXPECT_EQ(Define("ext_add", 0, 0, {0, 0}), add) << "defined again: the old index";
  EXPECT_EQ(Call({Real(add), Real(1), Real(2)}).val, 0) << "and still uncallable";
}

TEST_F(ExternalTest, MissingAndBrokenLibrariesAreRefused) {
  std::ofstream(game_ / "broken.so") << "not a library";
  for (const char* library : {"nothere.so", "broken.so"}) {
    RValue args[] = {Text(library), Text("f"), Real(0), Real(0), Real(0)};
    RValue r;
    SetRValueUndefined(&r);
    F_ExternalDefine(&r, nullptr, nullptr, 5, args);
    for (RValue& a : args) FreeRValue(&a);
    EXPECT_EQ(r.val, -1) << library;
    EXPECT_EQ(errors_.TakeErrors(), "Error defining an external function.") << library;
  }
}

}  // namespace
