// show_debug_message on the release console.
#include "Files/Function/Function_Debug.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Code/RValue.h"
#include "support/ConsoleCapture.h"
#include "support/Values.h"

namespace {

std::string Shown(int32_t argc, RValue* args) {
  test::ConsoleCapture console;
  RValue result = test::Undefined();
  F_ShowDebugMessage(&result, nullptr, nullptr, argc, args);
  return console.All();
}

TEST(ShowDebugMessage, PrintsAValueAFormatOrNothingAtAll) {
  RValue one[] = {test::StringValue("hello")};
  EXPECT_EQ(Shown(1, one), "hello\n");
  RValue number[] = {test::Real(2.5)};
  EXPECT_EQ(Shown(1, number), "2.50\n");
  RValue format[] = {test::StringValue("{1} and {0}"), test::StringValue("a"), test::Real(3)};
  EXPECT_EQ(Shown(3, format), "3 and a\n");
  // Called with no argument: a line of its own, nothing read past the arguments.
  EXPECT_EQ(Shown(0, nullptr), "\n");
  for (RValue& v : one) FreeRValue(&v);
  for (RValue& v : format) FreeRValue(&v);
}

TEST(ShowDebugMessage, ALongTextIsWrittenInPiecesWithOneLineEnd) {
  const std::string text(2500, 'z');
  RValue args[] = {test::StringValue(text.c_str())};
  EXPECT_EQ(Shown(1, args), text + "\n");
  FreeRValue(&args[0]);
}

}  // namespace
