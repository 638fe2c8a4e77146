/*
 * Feeds short texts to the number and boolean parsers and compares both the returned result and
 * the value left in the output, which is set on failure too. The fixture turns the strict-number
 * flag off, and tests that need it on construct a second StrictNumbers after their lax cases. The
 * last two tests drive the VM's string-operand conversion, which redirects the operand pointer to
 * caller-owned storage and, in strict mode, ends the run when text is left over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/ConvertTestSupport.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "support/ExitTrap.h"

namespace {

// Rows shared by the 32-bit and 64-bit tests. The value is compared even where ok is false:
// "12abc" fails as an Int32 yet must leave 12 behind.
struct IntCase {
  const char* text;
  bool ok;
  int64_t value;
};

class ParseTest : public ::testing::Test {
 protected:
  test::StrictNumbers strict_{false};
};

TEST_F(ParseTest, Int32FormsGroupsAndFailures) {
  // A group after an underscore scales the head by the base once per digit and is then added:
  // 0xFF_FF is 255 * 256 + 255 = 65535.
  const IntCase cases[] = {
      {"1_000_000", true, 1000000},
      {"0x_FF", true, 255},
      {"0b1_01", true, 5},
      {"0x1F", true, 31},
      {"0b101", true, 5},
      {"0xFF_FF", true, 65535},
      {"0xFF_Fa", true, 65530},  // strtol reads the group, lower case included
      {"0xff_ff", false, 255},  // a group must start with a digit or a capital
      {"12abc", false, 12},
      {"0x", false, 0},
      {"", false, 0},
      {"-42", true, -42},
      {"  7", true, 7},
      {"1__2", true, 12},
      {"1_", false, 1},
      {"99999999999", true, INT32_MAX},  // leading digits saturate
      {"2147483647_9", true, -2147483640},  // head saturates when scaled, group adds with wrap-around
  };
  for (const IntCase& c : cases) {
    // Starting at -1 shows that a failed parse still writes its output, since the empty text must
    // leave 0.
    int32_t v = -1;
    EXPECT_EQ(TryParseInt32(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST_F(ParseTest, Int64TrailingTextDependsOnStrictFlag) {
  const IntCase lax[] = {
      {"12abc", true, 12},
      {"0x_FF", true, 255},
      {"0x", false, 0},
      {"ref", false, 0},
      {"0xFFFFFFFFFF", true, 0xFFFFFFFFFFll},
      {"1_000_000_000_000", true, 1000000000000ll},
  };
  for (const IntCase& c : lax) {
    int64_t v = -1;
    EXPECT_EQ(TryParseInt64(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // The flag changes the result but not the value: "12abc" now fails and still yields 12.
  test::StrictNumbers strict(true);
  int64_t v = 0;
  EXPECT_FALSE(TryParseInt64("12abc", &v));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(TryParseInt64("12", &v));
}

TEST_F(ParseTest, Int64GroupsWrapInIntegers) {
  // 2^63 read as head then scaled: integer multiply wraps instead of saturating
  int64_t v = 0;
  EXPECT_TRUE(TryParseInt64("0x8000000000000000_0", &v));
  // Compared as unsigned because the wrapped result is -16 when read as int64_t.
  EXPECT_EQ(static_cast<uint64_t>(v), 0xFFFFFFFFFFFFFFF0ull);  // saturated head INT64_MAX * 16 wraps
}

TEST_F(ParseTest, Reals) {
  struct RealCase {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"3.5", true, 3.5},   {"ref 12", true, 12.0},  {"ref", false, 0.0}, {"ref x", false, 0.0},
      {"0x10", true, 16.0}, {"0b11", true, 3.0},     {"1_5", true, 1.0},  {"", false, 0.0},
      {"abc", false, 0.0},  {"-2e3", true, -2000.0}, {"0x", false, 0.0},
  };
  // Reals know no digit groups: "1_5" stops at the underscore and gives 1.0, with the rest
  // accepted as trailing text until strict mode rejects it.
  for (const RealCase& c : cases) {
    double d = -1;
    EXPECT_EQ(TryParseReal(c.text, &d), c.ok) << c.text;
    EXPECT_EQ(d, c.value) << c.text;
  }
  test::StrictNumbers strict(true);
  double d = 0;
  EXPECT_FALSE(TryParseReal("1_5", &d));
  EXPECT_EQ(d, 1.0);
  // The "ref " prefix is not trailing text, so it passes in strict mode too.
  EXPECT_TRUE(TryParseReal("ref 12", &d));
}

TEST_F(ParseTest, Bools) {
  struct BoolCase {
    const char* text;
    bool ok;
    bool value;
  } cases[] = {
      {"true", true, true}, {"TrUe", true, true},  {"FALSE", true, false}, {"0.6", true, true},
      {"0.5", true, false}, {"yes", false, false}, {"", false, false},     {"truex", false, false},
  };
  for (const BoolCase& c : cases) {
    // Begins as the opposite of the expected value, so a parser that leaves the output alone is
    // caught, also for rejected texts such as "yes".
    bool b = !c.value;
    EXPECT_EQ(ParseBoolNoReport(c.text, &b), c.ok) << c.text;
    EXPECT_EQ(b, c.value) << c.text;
  }
}

TEST_F(ParseTest, ReportingWrappers) {
  test::ErrorCapture errors;
  bool failed = false;
  // With false as the second argument the failure reaches the caller through the flag alone and no
  // message is raised.
  EXPECT_EQ(StringToReal("abc", false, &failed), 0.0);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(errors.messages.empty());

  EXPECT_EQ(StringToReal("12x", true, &failed), 12.0);
  // The flag was left true by the call before, so this also proves that success clears it.
  EXPECT_FALSE(failed);  // trailing text is fine without the strict flag

  EXPECT_EQ(StringToReal("x", true, &failed), 0.0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(StringToInt64("y", true, &failed), 0);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(TryParseBool("maybe", true, &failed));
  EXPECT_TRUE(failed);
  EXPECT_TRUE(TryParseBool("TRUE", true, &failed));
  EXPECT_FALSE(failed);
  ASSERT_EQ(errors.messages.size(), 3u);
  EXPECT_EQ(errors.messages[0], "unable to convert string \"x\" to float");
  EXPECT_EQ(errors.messages[1], "unable to convert string \"y\" to int64");
  EXPECT_EQ(errors.messages[2], "unable to convert string \"maybe\" to bool");
}

TEST_F(ParseTest, GroupedReadersTakeAnyBaseAndLeaveTheCursor) {
  struct GroupCase {
    const char* text;
    int base;
    int64_t value;
    size_t consumed;
  } cases[] = {
      {"ZZ_Z!", 36, 35 * 36 * 36 + 35 * 36 + 35, 4},
      {"7_7 rest", 8, 63, 3},
      {"1_2", 2, 1, 1},  // 2 is no binary digit: the underscore ends the number
      {"12_a", 16, 0x12, 2},
  };
  // Both widths must stop at the same character. In "12_a" the lower-case letter cannot open a
  // group, so the cursor stays on the underscore after two characters.
  for (const GroupCase& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(ReadGroupedInt64(&p, c.base), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - c.text), c.consumed) << c.text;
    // The first reader moved the cursor, so it goes back to the start for the second.
    p = c.text;
    EXPECT_EQ(ReadGroupedInt32(&p, c.base), static_cast<int32_t>(c.value)) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - c.text), c.consumed) << c.text;
  }
}

}  // namespace

namespace {

TEST(ParseVmTest, StringOperandBecomesARealInPlace) {
  test::ErrorCapture errors;
  RValue slot = test::Undefined();
  CreateRValueString(&slot, "2.5");
  RValue storage = test::Undefined();
  RValue* input = &slot;
  uint8_t a = 1, b = 1;
  EXPECT_TRUE(ConvertStringValueToReal(&input, &storage, &a, &b, 0, nullptr, "DoAdd :1: bad"));
  // The operand pointer now names the storage; the string in slot is not overwritten.
  EXPECT_EQ(input, &storage);
  EXPECT_EQ(storage.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(storage.val, 2.5);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(errors.Take(), "");
}

TEST(ParseVmTest, FailedStringOperandReportsThenRaisesTheVmError) {
  test::ErrorCapture errors;
  test::ExitTrap trap;
  RValue slot = test::Undefined();
  CreateRValueString(&slot, "12abc!");
  RValue storage = test::Undefined();
  RValue* input = &slot;
  uint8_t a = 1, b = 1;
  test::StrictNumbers strict(true);
  // ExitTrap turns the exit into an ExitCalled exception, so the line after the call runs only if
  // no VM error was raised.
  try {
    ConvertStringValueToReal(&input, &storage, &a, &b, 0, nullptr, "DoAdd :1: bad");
    ADD_FAILURE() << "the VM error must end the run";
  } catch (const test::ExitCalled& exit) {
    EXPECT_EQ(exit.code, -1);
  }
  EXPECT_EQ(errors.Take(), "unable to convert string \"12abc!\" to float|DoAdd :1: bad");
  // The pointer and the partial value are written before the error is raised, so both survive the
  // unwinding.
  EXPECT_EQ(input, &storage);
  EXPECT_EQ(storage.val, 12.0);  // the partial value
}

}  // namespace
