/*
 * Checks the getters that builtins use to read their arguments: which kinds each accepts, what it
 * returns for the rest and the exact error text. The fixture registers one builtin, "fn", and
 * makes it the current one, because the messages take their name from there. A test puts values in
 * an array, calls a getter with the array and an index, and then takes the captured error. Taking
 * it also clears it, so each check sees just the messages since the last one, and an empty text
 * proves that nothing was reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/ConvertTestSupport.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"

namespace {

using test::ErrorCapture;

// Exists just to give the registry an entry; the tests read arguments and do not need it to do
// anything.
void Noop(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Runs each case as the builtin "fn" so the messages name it.
class ArgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing comes first so that "fn" gets index 0. Both the current builtin set below and the
    // callable test rely on that index.
    Function_ResetRegistry();
    Function_Add("fn", Noop, -1);
    g_pCurrentBuiltin = &g_BuiltinTable[0];
  }
  // The registry is global, so "fn" must not stay behind for later tests.
  void TearDown() override { Function_ResetRegistry(); }
  // As a member it is set up before SetUp and lasts until after TearDown, so the whole test runs
  // with strict numbers off.
  test::StrictNumbers strict_{false};
};

TEST_F(ArgsTest, IntegerGettersOfNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Out of range, the getters differ. QVGI32 keeps the low 32 bits: 5e9 - 4294967296 = 705032704.
  // QVGU32 stops at 4294967295 above, while a negative number goes through a signed 32-bit value:
  // -1 gives 4294967295, and -5e9 stops at the lowest int32, 0x80000000. Fractions are cut toward
  // zero and NaN gives 0.
  struct Case {
    double d;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
  } cases[] = {
      {2147483648.0, INT32_MIN, 2147483648u, 2147483648ll},
      {4294967296.0, 0, 4294967295u, 4294967296ll},
      {3e9, static_cast<int32_t>(3000000000u), 3000000000u, 3000000000ll},
      {nan, 0, 0, 0},
      {3.9, 3, 3, 3},
      {-3.9, -3, static_cast<uint32_t>(-3), -3},
      {-1.0, -1, 4294967295u, -1},
      {5e9, static_cast<int32_t>(705032704), 4294967295u, 5000000000ll},
      {-5e9, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(-5000000000ll))), 0x80000000u,
       -5000000000ll},
  };
  ErrorCapture e;
  for (const Case& c : cases) {
    RValue a = test::Real(c.d);
    EXPECT_EQ(QVGI32(&a, 0), c.i32) << c.d;
    EXPECT_EQ(QVGU32(&a, 0), c.u32) << c.d;
    EXPECT_EQ(QVGI64(&a, 0), c.i64) << c.d;
    EXPECT_EQ(QVGPtrOrInt(&a, 0), c.i64) << c.d;
  }
  // Numbers that do not fit are converted silently; a range problem is not a type error.
  EXPECT_EQ(e.Take(), "");
}

TEST_F(ArgsTest, OtherNumericKinds) {
  ErrorCapture e;
  test::Instance inst(100042);
  RValue args[] = {test::Int32(-2), test::Ref(RefKind::Sprite, 9), test::Int64(0x100000005ll), test::Bool(true),
                   inst.v};
  EXPECT_EQ(QVGR(args, 0), -2.0);
  EXPECT_EQ(QVGR(args, 1), 9.0);
  EXPECT_EQ(QVGR(args, 2), 4294967301.0);
  EXPECT_EQ(QVGR(args, 3), 1.0);
  // QVGF and the integer getters turn an instance into its id, here 100042; QVGR refuses it below.
  EXPECT_EQ(QVGF(args, 4), 100042.0f);
  // An int64 is cut to its low half: 0x100000005 gives 5.
  EXPECT_EQ(QVGI32(args, 2), 5);
  EXPECT_EQ(QVGU32(args, 0), 4294967294u);
  EXPECT_EQ(QVGI64(args, 0), -2);
  EXPECT_EQ(QVGI64(args, 4), 100042);
  EXPECT_EQ(QVGI32(args, 4), 100042);
  EXPECT_EQ(QVGU32(args, 4), 100042u);
  EXPECT_EQ(QVGPtrOrInt(args, 0), -2);
  EXPECT_EQ(e.Take(), "");
  EXPECT_EQ(QVGR(args, 4), 0.0);  // QVGR takes no instances
  // Index 4 is reported as argument 5, since these messages count from 1.
  EXPECT_EQ(e.Take(), "fn argument 5 incorrect type (struct) expecting a Number (QVGR)");
}

TEST_F(ArgsTest, NumericStrings) {
  ErrorCapture e;
  test::Str twelve("12"), minus("-12"), dash("-"), hex("0x10"), big("0xFFFFFFFFFF"), junk("12abc"), word("abc");
  RValue args[] = {twelve.v, minus.v, dash.v, hex.v, big.v, junk.v, word.v};
  EXPECT_EQ(QVGR(args, 0), 12.0);
  EXPECT_EQ(QVGF(args, 1), -12.0f);
  EXPECT_EQ(QVGI32(args, 3), 16);
  // 0xFFFFFFFFFF is 2^40 - 1, too wide for 32 bits, so a parser working in int32 would show here.
  EXPECT_EQ(QVGI64(args, 4), 0xFFFFFFFFFFll);  // read as an integer
  EXPECT_EQ(QVGR(args, 4), 1099511627775.0);
  // Text with a number in front passes without a message and gives NaN; "abc" further down is
  // refused with an error and gives 0.
  EXPECT_TRUE(std::isnan(QVGR(args, 5)));  // the language layer reads trailing text as NaN
  EXPECT_EQ(e.Take(), "");

  EXPECT_EQ(QVGR(args, 1), 0.0);
  EXPECT_EQ(e.Take(), "fn argument 2 incorrect type (string) expecting a Number (QVGR)");
  // A minus sign alone is not enough for QVGF either; the text "-12" passed above.
  EXPECT_EQ(QVGF(args, 2), 0.0f);
  EXPECT_EQ(e.Take(), "fn argument 3 incorrect type (string) expecting a Number (QVGF)");
  EXPECT_EQ(QVGI32(args, 6), 0);
  EXPECT_EQ(e.Take(), "fn argument 7 incorrect type (string) expecting a Number (QVGI32)");
  EXPECT_EQ(QVGU32(args, 6), 0u);
  EXPECT_EQ(e.Take(), "fn argument 7 incorrect type (string) expecting a Number (QVGU32)");
  EXPECT_EQ(QVGI64(args, 6), 0);
  // QVGI64 leaves its own name out of the message, unlike the getters before it.
  EXPECT_EQ(e.Take(), "fn argument 7 incorrect type (string) expecting a Number");
  EXPECT_EQ(QVGI32(args, 1), 0);  // only QVGF takes a leading minus
  EXPECT_EQ(e.Take(), "fn argument 2 incorrect type (string) expecting a Number (QVGI32)");
}

TEST_F(ArgsTest, TypeErrorsAndFallbacks) {
  test::Array array({});
  // The index chosen in each case selects the bad kind: 0 undefined, 1 array, 2 unset, 3 vec4. The
  // message shows that index plus one.
  RValue args[] = {test::Undefined(), array.v, test::Unset(), test::Kind(VALUE_VEC4, 0)};
  ErrorCapture e;
  // The getters return different types, so each case wraps its call and compares the result with
  // that getter's own fallback: zero, false, null or an empty text, but -1 for QVGPtrOrInt.
  struct Case {
    const char* label;
    std::function<bool()> call;
    const char* message;
  } cases[] = {
      {"QVGR", [&] { return QVGR(args, 0) == 0.0; },
       "fn argument 1 incorrect type (undefined) expecting a Number (QVGR)"},
      {"QVGF", [&] { return QVGF(args, 1) == 0.0f; }, "fn argument 2 incorrect type (array) expecting a Number (QVGF)"},
      {"QVGI32", [&] { return QVGI32(args, 2) == 0; },
       "fn argument 3 incorrect type (unknown) expecting a Number (QVGI32)"},
      {"QVGU32", [&] { return QVGU32(args, 3) == 0u; },
       "fn argument 4 incorrect type (vec4) expecting a Number (QVGU32)"},
      {"QVGI64", [&] { return QVGI64(args, 0) == 0; }, "fn argument 1 incorrect type (undefined) expecting a Number"},
      {"QVGB", [&] { return !QVGB(args, 1); }, "fn argument 2 incorrect type (array) expecting a Boolean (QVGB)"},
      {"QVGPtr", [&] { return QVGPtr(args, 0) == nullptr; },
       "fn argument 1 incorrect type (undefined) expecting a Pointer"},
      {"QVGPtrOrInt", [&] { return QVGPtrOrInt(args, 0) == -1; },
       "fn argument 1 incorrect type (undefined) expecting a Number or Pointer"},
      {"QVGS", [&] { return std::string(QVGS(args, 3)).empty(); },
       "fn argument 4 incorrect type (vec4) expecting a String (QVGS)"},
      {"QVGS unset", [&] { return std::string(QVGS(args, 2)).empty(); },
       "fn argument 3 incorrect type (unknown) expecting a String (QVGS)"},
  };
  for (const Case& c : cases) {
    // The call has to come before Take, because it is the call that raises the message.
    EXPECT_TRUE(c.call()) << c.label;
    EXPECT_EQ(e.Take(), c.message) << c.label;
  }
  // no builtin running
  g_pCurrentBuiltin = nullptr;
  // With no current builtin the message falls back to "Unknown Function" and must not read through
  // the null pointer.
  QVGR(args, 0);
  EXPECT_EQ(e.Take(), "Unknown Function argument 1 incorrect type (undefined) expecting a Number (QVGR)");
}

TEST_F(ArgsTest, Booleans) {
  ErrorCapture e;
  test::Str t("true");
  test::Struct s;
  int x = 0;
  // Numbers are true above 0.5, so 0.5 itself, -1 and a reference with index 0 are false. A bool
  // is true for any payload but 0.0: 0.2 counts as true there, though the same number as a real
  // would not. Pointers are true unless null, and undefined is false without an error.
  struct Case {
    RValue v;
    bool b;
  } cases[] = {
      {test::Real(0.5), false},
      {test::Real(0.51), true},
      {test::Bool(true), true},
      {test::Kind(VALUE_BOOL, 0x3FC999999999999Aull), true},  // payload 0.2: not 0.0
      {test::Ptr(&x), true},
      {test::Ptr(nullptr), false},
      {test::Undefined(), false},
      {s.v, true},
      {test::Int32(1), true},
      {test::Int32(-1), false},
      {test::Ref(RefKind::Sound, 0), false},
      {test::Int64(2), true},
  };
  for (auto& c : cases) EXPECT_EQ(QVGB(&c.v, 0), c.b) << GetRValueKindName(&c.v);
  EXPECT_EQ(e.Take(), "");
  // Text is refused even when it reads "true"; RValueToBool, by contrast, parses it.
  EXPECT_FALSE(QVGB(&t.v, 0));
  EXPECT_EQ(e.Take(), "fn argument 1 incorrect type (string) expecting a Boolean (QVGB)");
}

TEST_F(ArgsTest, StringsAndTextForms) {
  ErrorCapture e;
  test::Str hello("hello");
  test::Str a("a");
  test::Array array({test::Int32(3), a.v});
  RValue args[] = {hello.v,         test::Real(3),     test::Int32(3),
                   array.v,         test::Undefined(), test::Kind(VALUE_STRING, 0),
                   test::Bool(true)};
  EXPECT_STREQ(QVGS(args, 0), "hello");
  // Compares addresses, not characters. A caller therefore holds a pointer into the string value
  // and depends on that value staying alive.
  EXPECT_EQ(QVGS(args, 0), test::StringText(hello.v));  // the string's own text, no copy
  EXPECT_STREQ(QVGS(args, 1), "3");
  EXPECT_STREQ(QVGS(args, 2), "3");
  // Other kinds are formatted as text; strings inside an array get quotes there, though a string
  // on its own does not.
  EXPECT_STREQ(QVGS(args, 3), "[ 3,\"a\" ]");
  EXPECT_STREQ(QVGS(args, 4), "undefined");
  // A string value with a null record reads as an empty text, without an error.
  EXPECT_STREQ(QVGS(args, 5), "");
  EXPECT_STREQ(QVGS(args, 6), "1");
  EXPECT_EQ(e.Take(), "");
}

TEST_F(ArgsTest, StructsArraysAndTheZeroBasedMessages) {
  ErrorCapture e;
  test::Struct s;
  test::Instance inst(100001);
  test::Array mut({});
  test::Array frozen({});
  test::SetImmutable(frozen.v);
  RValue flagged = s.v;
  // The extra bit lies outside the part that names the kind. The message therefore still says
  // "struct", while QVGStruct compares the whole word and refuses the value.
  flagged.kind |= 0x01000000;  // not a struct for readers of the whole word
  RValue args[] = {s.v, inst.v, test::Real(1), mut.v, frozen.v, flagged};

  EXPECT_EQ(QVGStruct(args, 0), s.v.pObj);
  // An instance is turned away with a message of its own, although it is stored as an object like
  // a struct.
  EXPECT_EQ(QVGStruct(args, 1), nullptr);
  EXPECT_EQ(e.Take(), "fn argument 2 cannot be an instance");
  EXPECT_EQ(QVGStruct(args, 2), nullptr);
  EXPECT_EQ(e.Take(), "fn argument 3 incorrect type (number) needs to be a struct");
  EXPECT_EQ(QVGStruct(args, 5), nullptr);
  EXPECT_EQ(e.Take(), "fn argument 6 incorrect type (struct) needs to be a struct");

  EXPECT_EQ(QVGArray(args, 3), mut.v.pArray);
  // The third argument asks for an array that may be changed. A frozen array passes without it and
  // gives null with it.
  EXPECT_EQ(QVGArray(args, 3, true), mut.v.pArray);
  EXPECT_EQ(QVGArray(args, 4), frozen.v.pArray);
  EXPECT_EQ(e.Take(), "");
  EXPECT_EQ(QVGArray(args, 4, true), nullptr);
  // The array messages show the index as it is, counted from 0, so index 4 is "argument 4" and not
  // 5.
  EXPECT_EQ(e.Take(), "fn :: argument 4 cannot be an immutable array");
  EXPECT_EQ(QVGArray(args, 0), nullptr);
  EXPECT_EQ(e.Take(), "fn :: argument 0 is not an array");
}

TEST_F(ArgsTest, References) {
  ErrorCapture e;
  test::Struct s;
  RValue args[] = {test::Ref(RefKind::Sound, 4), test::Ref(RefKind::Sprite, 2), test::Real(6.7), test::Undefined(), s.v,
                   test::Ref(RefKind::Sound, 7)};
  EXPECT_EQ(QVGRef(args, 0, RefKind::Sound), 4);
  // A plain number carries no kind to compare, so 6.7 is accepted for a sound and cut to 6.
  EXPECT_EQ(QVGRef(args, 2, RefKind::Sound), 6);  // numbers read as QVGI32
  EXPECT_EQ(e.Take(), "");
  EXPECT_EQ(QVGRef(args, 1, RefKind::Sound), -1);
  EXPECT_EQ(e.Take(), "fn argument 2 incorrect type (sprite) expecting a sound");
  EXPECT_EQ(QVGRef(args, 3, RefKind::Sound), -1);
  EXPECT_EQ(e.Take(), "fn argument 4 incorrect type (undefined) expecting a sound");
  EXPECT_EQ(QVGRef(args, 4, RefKind::Room), -1);
  EXPECT_EQ(e.Take(), "fn argument 5 incorrect type (struct) expecting a room");
  // The last argument silences the message and changes nothing else: a wrong kind still gives -1.
  EXPECT_EQ(QVGRef(args, 1, RefKind::Sound, true), -1);
  EXPECT_EQ(QVGRef(args, 3, RefKind::Sound, true), -1);
  EXPECT_EQ(e.Take(), "");

  // Just null or not null matters in this table, so the address of e serves as filler. Slot 1 is
  // the hole, and eight entries cover the index 7 used here.
  void* live[] = {&e, nullptr, &e, &e, &e, &e, &e, &e};
  // Index 7 is not below the limit of 5, which is reported, yet 7 is still returned. Callers
  // cannot tell a bad index from the result. Without a table the range is the only check.
  EXPECT_EQ(QVGRefChecked(args, 5, RefKind::Sound, 5, nullptr), 7);  // returned anyway
  EXPECT_EQ(e.Take(), "fn argument 6 invalid reference to (sound) - requested 7 max is 5");
  EXPECT_EQ(QVGRefChecked(args, 0, RefKind::Sound, 5, live), 4);
  EXPECT_EQ(e.Take(), "");
  RValue hole = test::Ref(RefKind::Sound, 1);
  // Index 1 is within the limit but its slot is null. The message is the same as for an index out
  // of range.
  EXPECT_EQ(QVGRefChecked(&hole, 0, RefKind::Sound, 5, live), 1);
  EXPECT_EQ(e.Take(), "fn argument 1 invalid reference to (sound) - requested 1 max is 5");
  EXPECT_EQ(QVGRefChecked(args, 5, RefKind::Sound, 5, nullptr, true), 7);
  EXPECT_EQ(e.Take(), "");

  auto even = [](int32_t i) { return i % 2 == 0; };
  EXPECT_EQ(QVGRefValidated(args, 0, RefKind::Sound, even), 4);
  EXPECT_EQ(e.Take(), "");
  EXPECT_EQ(QVGRefValidated(args, 5, RefKind::Sound, even), 7);
  EXPECT_EQ(e.Take(), "fn argument 6 invalid reference to (sound) - requested 7");
  // Without a check function the index is taken as valid, so the odd 7 passes silently.
  EXPECT_EQ(QVGRefValidated(args, 5, RefKind::Sound, nullptr), 7);
  EXPECT_EQ(QVGRefValidated(args, 5, RefKind::Sound, even, true), 7);
  EXPECT_EQ(e.Take(), "");
}

TEST_F(ArgsTest, CallablesAndInstanceContext) {
  ErrorCapture e;
  test::Str s("x");
  // Real(0) is the index of "fn", and nothing is registered at 5. The sprite reference also
  // carries the number 0 but is refused, so a reference is not read as a function index.
  RValue args[] = {test::Real(0), test::Real(5), s.v, test::Ref(RefKind::Sprite, 0)};
  RValue* m = QVGCallable(args, 0, nullptr, nullptr);  // builtin 0 is "fn"
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m, &args[0]);  // a method made into scratch memory
  EXPECT_EQ(e.Take(), "");
  EXPECT_EQ(QVGCallable(args, 1, nullptr, nullptr), nullptr);
  // Like the array messages, these count arguments from 0.
  EXPECT_EQ(e.Take(), "fn :: argument 1 is neither a method or a function");
  EXPECT_EQ(QVGCallable(args, 2, nullptr, nullptr), nullptr);
  EXPECT_EQ(e.Take(), "fn :: argument 2 is neither a method or a function");
  EXPECT_EQ(QVGCallable(args, 3, nullptr, nullptr), nullptr);
  EXPECT_EQ(e.Take(), "fn :: argument 3 is neither a method or a function");

  test::Instance inst(100007);
  test::Struct plain;
  // The function returns nothing here, so the message is its only visible result. A plain struct
  // cast to an instance pointer is refused just like null.
  QVGInstanceContext(test::AsInstance(inst.v));
  EXPECT_EQ(e.Take(), "");
  QVGInstanceContext(test::AsInstance(plain.v));
  EXPECT_EQ(e.Take(), "fn() must be called in an instance context");
  QVGInstanceContext(nullptr);
  EXPECT_EQ(e.Take(), "fn() must be called in an instance context");
}

TEST_F(ArgsTest, InstanceFromValue) {
  test::Struct s;
  test::Instance inst(100009);
  RValue flagged = s.v;
  flagged.kind |= 0x01000000;
  // Gives the object pointer for a struct that is no instance as well, so a result that is not
  // null does not prove a game instance.
  EXPECT_EQ(GetInstanceFromValue(&s.v), test::AsInstance(s.v));  // any struct
  EXPECT_EQ(GetInstanceFromValue(&inst.v), test::AsInstance(inst.v));
  // The sprite carries the same number as the instance above. It must give null: the number of a
  // reference to another kind is not looked up as an instance id.
  RValue undef = test::Undefined(), str = test::Kind(VALUE_STRING, 0), sprite = test::Ref(RefKind::Sprite, 100009);
  EXPECT_EQ(GetInstanceFromValue(&undef), nullptr);
  EXPECT_EQ(GetInstanceFromValue(&str), nullptr);
  EXPECT_EQ(GetInstanceFromValue(&sprite), nullptr);
  // The high bit makes the kind word differ from a plain object's, so the value is not taken as
  // one.
  EXPECT_EQ(GetInstanceFromValue(&flagged), nullptr);
}

}  // namespace
