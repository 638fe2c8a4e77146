/*
 * Checks how a script value of each kind becomes a real, an integer, a bool, a pointer or a hash,
 * and which error is reported when it cannot. Most tests build a value, call a converter and take
 * the captured message right away, so that each message is tied to one call; the result is checked
 * even when an error is raised, because conversion still returns something. The real getter is
 * also reached through the extension table, the way an extension would call it. The last two tests
 * fix the names and numbers of the reference kinds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "support/ConvertTestSupport.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"

namespace {

using test::ErrorCapture;

// One row per kind: what each converter gives and the error it reports ("" = none).
struct KindRow {
  // Names the row in a failure report through SCOPED_TRACE.
  const char* label;
  RValue value;
  double real;
  const char* realError;
  int64_t i64;
  const char* i64Error;
  int32_t i32;
  const char* i32Error;
  bool b;
  const char* boolError;
  int64_t ptr;
  const char* ptrError;
};

TEST(ConvertTest, EveryKindThroughEveryConverter) {
  // An address that is never read through. It is wider than 32 bits, so the int32 column shows the
  // cut to 0x56789ABC.
  void* const fakePtr = reinterpret_cast<void*>(0x123456789ABCull);
  // Some results are easy to miss. Undefined is false without an error but is reported by the
  // other four converters. A bool needs more than 0.5, so -7 is false. An int64 is cut to its low
  // 32 bits for int32, while a real is held at the limits, as the next test shows. The real
  // messages name the kind; the others print its number.
  const KindRow rows[] = {
      {"number", test::Real(2.7), 2.7, "", 2, "", 2, "", true, "", 2, ""},
      {"bool", test::Bool(true), 1.0, "", 1, "", 1, "", true, "", 1, ""},
      {"ptr", test::Ptr(fakePtr), 0.0, "REAL argument incorrect type ptr", 0x123456789ABCll, "",
       static_cast<int32_t>(0x56789ABC), "", true, "", 0x123456789ABCll, ""},
      {"undefined", test::Undefined(), 0.0, "REAL argument incorrect type undefined", 0, "I64 argument is undefined", 0,
       "I32 argument is undefined", false, "", 0, "PTR argument is undefined"},
      {"int32", test::Int32(-7), -7.0, "", -7, "", -7, "", false, "", -7, ""},
      {"ref", test::Ref(RefKind::Sprite, 3), 3.0, "", 3, "", 3, "", true, "", 3, ""},
      {"int64", test::Int64(-50000000000ll), -50000000000.0, "", -50000000000ll, "",
       static_cast<int32_t>(static_cast<uint64_t>(-50000000000ll)), "", false, "", -50000000000ll, ""},
      {"vec3", test::Kind(4, 0), 0.0, "REAL argument incorrect type vec3", 0, "I64 argument incorrect type 4", 0,
       "I32 argument incorrect type 4", false, "bool argument incorrect type 4", 0, "PTR argument incorrect type 4"},
      {"null", test::Kind(12, 0), 0.0, "REAL argument incorrect type null", 0, "I64 argument incorrect type 12", 0,
       "I32 argument incorrect type 12", false, "bool argument incorrect type 12", 0, "PTR argument incorrect type 12"},
      {"unset", test::Unset(), 0.0, "REAL argument is unset", 0, "I64 argument is unset", 0, "I32 argument is unset",
       false, "bool argument is unset", 0, "PTR argument is unset"},
      {"kind 20", test::Kind(20, 0), 0.0, "REAL argument incorrect type unknown", 0, "I64 argument incorrect type 20",
       0, "I32 argument incorrect type 20", false, "bool argument incorrect type 20", 0,
       "PTR argument incorrect type 20"},
  };
  for (const KindRow& r : rows) {
    SCOPED_TRACE(r.label);
    ErrorCapture e;
    EXPECT_EQ(RValueToReal(&r.value), r.real);
    // Taking the message after each call clears it, so an error from one converter cannot be
    // counted for the next.
    EXPECT_EQ(e.Take(), r.realError);
    EXPECT_EQ(RValueToInt64(&r.value), r.i64);
    EXPECT_EQ(e.Take(), r.i64Error);
    EXPECT_EQ(RValueToInt32(&r.value), r.i32);
    EXPECT_EQ(e.Take(), r.i32Error);
    EXPECT_EQ(RValueToBool(&r.value), r.b);
    EXPECT_EQ(e.Take(), r.boolError);
    EXPECT_EQ(RValueToPtr(&r.value), r.ptr);
    EXPECT_EQ(e.Take(), r.ptrError);
  }
}

TEST(ConvertTest, NumbersRoundTowardZeroAndSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A real too large for the target stops at its limit: 3e9 gives INT32_MAX here, while QVGI32
  // would keep the low bits. The int32 result is limited to its own range, so 2147483648 also
  // gives INT32_MAX, though it fits in int64. NaN gives 0.
  struct Case {
    double d;
    int64_t i64;
    int32_t i32;
  } cases[] = {
      {3e9, 3000000000ll, INT32_MAX},
      {-3e9, -3000000000ll, INT32_MIN},
      {3.9, 3, 3},
      {-3.9, -3, -3},
      {inf, INT64_MAX, INT32_MAX},
      {-inf, INT64_MIN, INT32_MIN},
      {nan, 0, 0},
      {1e30, INT64_MAX, INT32_MAX},
      {2147483648.0, 2147483648ll, INT32_MAX},
  };
  for (const Case& c : cases) {
    RValue v = test::Real(c.d);
    EXPECT_EQ(RValueToInt64(&v), c.i64) << c.d;
    EXPECT_EQ(RValueToInt32(&v), c.i32) << c.d;
    EXPECT_EQ(RValueToPtr(&v), c.i64) << c.d;
  }
  // The limit itself is false; a number has to be above 0.5.
  RValue half = test::Real(0.5), more = test::Real(0.51);
  EXPECT_FALSE(RValueToBool(&half));
  EXPECT_TRUE(RValueToBool(&more));
}

TEST(ConvertTest, StringsUseTheParsers) {
  // Set before the first parse and kept for the whole test, since the expected results are those
  // with strict numbers off.
  test::StrictNumbers strict(false);
  // Prefixes for hex and binary and underscores between digits are accepted. When parsing stops
  // early, the part read so far is returned along with the error: "12abc" gives 12, and "0xff_ff"
  // stops at the underscore and gives 255. "0xFF_Fa" is read to the end as 0xFFFA, which is 65530.
  struct Case {
    const char* text;
    int32_t i32;
    const char* i32Error;
  } cases[] = {
      {"0x1F", 31, ""},
      {"0b101", 5, ""},
      {"1_000", 1000, ""},
      {"0xFF_FF", 65535, ""},
      {"0xFF_Fa", 65530, ""},
      {"0xff_ff", 255, "unable to convert string \"0xff_ff\" to integer"},
      {"12abc", 12, "unable to convert string \"12abc\" to integer"},
  };
  for (const Case& c : cases) {
    ErrorCapture e;
    test::Str s(c.text);
    EXPECT_EQ(RValueToInt32(&s.v), c.i32) << c.text;
    EXPECT_EQ(e.Take(), c.i32Error) << c.text;
  }

  ErrorCapture e;
  test::Str real("2.5"), bad("x2"), big("0xFFFFFFFFFF"), yes("yes"), truth("TRUE"), point7("0.7"), hex("ff1z");
  EXPECT_EQ(RValueToReal(&real.v), 2.5);
  // Unlike "12abc" as an integer, this text has no number in front, so the result is 0.
  EXPECT_EQ(RValueToReal(&bad.v), 0.0);
  EXPECT_EQ(e.Take(), "unable to convert string \"x2\" to number");
  EXPECT_EQ(RValueToInt64(&big.v), 0xFFFFFFFFFFll);
  EXPECT_EQ(RValueToInt64(&bad.v), 0);
  EXPECT_EQ(e.Take(), "unable to convert string \"x2\" to int64");
  EXPECT_TRUE(RValueToBool(&truth.v));
  EXPECT_TRUE(RValueToBool(&point7.v));
  // Words other than a truth value or a number give false with an error; "TRUE" in capitals is
  // accepted, and "0.7" is true as it is above 0.5.
  EXPECT_FALSE(RValueToBool(&yes.v));
  EXPECT_EQ(e.Take(), "unable to convert string \"yes\" to bool");
  // Text for a pointer is read as hex even without a prefix. Reading stops at the z, and what came
  // before is returned without an error.
  EXPECT_EQ(RValueToPtr(&hex.v), 0xff1);
  EXPECT_EQ(RValueToPtr(&big.v), 0xFFFFFFFFFFll);  // optional 0x prefix

  // The kind says string but the pointer is null. Each converter has to check for that before
  // reading the text, and gives zero or false silently.
  RValue none = test::Kind(VALUE_STRING, 0);  // a string with no record
  EXPECT_EQ(RValueToReal(&none), 0.0);
  EXPECT_EQ(RValueToInt64(&none), 0);
  EXPECT_EQ(RValueToInt32(&none), 0);
  EXPECT_FALSE(RValueToBool(&none));
  EXPECT_EQ(RValueToPtr(&none), 0);
  EXPECT_EQ(e.Take(), "");
}

TEST(ConvertTest, ArraysAndStructs) {
  ErrorCapture e;
  test::Array array({test::Real(1)});
  EXPECT_EQ(RValueToReal(&array.v), 0.0);
  EXPECT_EQ(e.Take(), "REAL argument incorrect type array");
  EXPECT_EQ(RValueToInt64(&array.v), 0);
  // The array wording differs from one converter to the next ("INT64" here, "I32" and "REAL"
  // beside it), and the texts are compared in full.
  EXPECT_EQ(e.Take(), "INT64 argument is array");
  EXPECT_EQ(RValueToInt32(&array.v), 0);
  EXPECT_EQ(e.Take(), "I32 argument is array");
  EXPECT_FALSE(RValueToBool(&array.v));
  EXPECT_EQ(e.Take(), "bool argument is array");
  // For a pointer, an array is valid input and gives the address of its record.
  EXPECT_EQ(RValueToPtr(&array.v), reinterpret_cast<int64_t>(array.v.pArray));
  EXPECT_EQ(e.Take(), "");

  // An object without an instance id has no number: zero and an error for the numeric converters,
  // yet true as a bool and its own address as a pointer.
  test::Struct plain;
  EXPECT_EQ(RValueToReal(&plain.v), 0.0);
  EXPECT_EQ(e.Take(), "REAL argument incorrect type struct");
  EXPECT_EQ(RValueToInt64(&plain.v), 0);
  EXPECT_EQ(e.Take(), "I64 argument incorrect type 6");
  EXPECT_EQ(RValueToInt32(&plain.v), 0);
  EXPECT_EQ(e.Take(), "I32 argument incorrect type 6");
  EXPECT_TRUE(RValueToBool(&plain.v));
  EXPECT_EQ(RValueToPtr(&plain.v), reinterpret_cast<int64_t>(plain.v.pObj));
  EXPECT_EQ(e.Take(), "");

  // An instance stands for its id, so the same object kind converts without an error.
  test::Instance inst(100123);
  EXPECT_EQ(RValueToReal(&inst.v), 100123.0);
  EXPECT_EQ(RValueToInt64(&inst.v), 100123);
  EXPECT_EQ(RValueToInt32(&inst.v), 100123);
  EXPECT_TRUE(RValueToBool(&inst.v));
  EXPECT_EQ(e.Take(), "");
}

// Slot 18 of the extension table, between RValueToBool and RValueToPtr.
TEST(ConvertTest, TheExtensionRealGetterGivesARealsPayloadBitForBit) {
  QVRunnerInterface table;
  InitRunnerInterface(&table);
  // An ASSERT, because the entry is called through a cast pointer below; the wrong function with
  // that signature would be undefined behaviour.
  ASSERT_EQ(table.entries[18], reinterpret_cast<void*>(&QVRunnerInterface_GetReal));
  EXPECT_EQ(table.entries[17], reinterpret_cast<void*>(&RValueToBool));
  EXPECT_EQ(table.entries[19], reinterpret_cast<void*>(&RValueToPtr));
  auto get = reinterpret_cast<double (*)(const RValue*)>(table.entries[18]);
  ErrorCapture e;
  // A NaN with extra payload bits, both infinities, negative zero and 1.5. These are compared as
  // bits because NaN differs from itself and -0.0 equals 0.0, so comparing doubles would fail on
  // the first and miss a lost sign on the other.
  const uint64_t patterns[] = {0x7FF8000000000123ull, 0xFFF0000000000000ull, 0x7FF0000000000000ull,
                               0x8000000000000000ull, 0x3FF8000000000000ull};
  for (uint64_t bits : patterns) {
    // The second pass sets the top byte of the kind word; a getter that compared the whole word
    // would reject the value.
    for (uint32_t high : {0u, 0xFF000000u}) {
      RValue v;
      std::memcpy(&v.val, &bits, 8);
      v.flags = 0;
      v.kind = VALUE_REAL | high;  // the high kind bits are no part of the kind
      const double got = get(&v);
      uint64_t out;
      std::memcpy(&out, &got, 8);
      EXPECT_EQ(out, bits) << std::hex << bits << " " << high;
    }
  }
  RValue flag = test::Real(0.75);
  // Just the kind is changed and the payload stays 0.75. The getter returns it as it is and does
  // not turn it into 0 or 1.
  flag.kind = VALUE_BOOL;
  EXPECT_EQ(get(&flag), 0.75) << "a bool gives its payload";
  test::Instance inst(100123);
  EXPECT_EQ(get(&inst.v), 100123.0);
  EXPECT_EQ(e.Take(), "");
  const struct {
    RValue value;
    const char* error;
  } refused[] = {{test::Unset(), "REAL argument is unset"},
                 {test::Undefined(), "REAL argument incorrect type undefined"}};
  for (const auto& c : refused) {
    EXPECT_EQ(get(&c.value), 0.0) << c.error;
    EXPECT_EQ(e.Take(), c.error);
  }
  // An object that is no game instance.
  RValue plain;
  plain.pObj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  plain.flags = 0;
  plain.kind = VALUE_OBJECT;
  EXPECT_EQ(get(&plain), 0.0);
  // rfind with start 0 tests for a prefix, so the kind name at the end of the message is left
  // open.
  EXPECT_EQ(e.Take().rfind("REAL argument incorrect type ", 0), 0u);
}

TEST(ConvertTest, RealFastPassesNumbersThrough) {
  ErrorCapture e;
  RValue n = test::Real(-0.0), i = test::Int32(9), u = test::Unset();
  // Negative zero equals zero in a comparison; the sign bit is what shows that the value passed
  // through unchanged.
  EXPECT_TRUE(std::signbit(QVRunnerInterface_GetReal(&n)));
  EXPECT_EQ(QVRunnerInterface_GetReal(&i), 9.0);
  EXPECT_EQ(QVRunnerInterface_GetReal(&u), 0.0);
  EXPECT_EQ(e.Take(), "REAL argument is unset");
}

TEST(ConvertTest, Hashes) {
  ErrorCapture e;
  RValue one = test::Real(1.0), minus = test::Int32(-1), undef = test::Undefined(), big = test::Real(5e9);
  RValue ref = test::Ref(RefKind::Sound, 77), unset = test::Kind(VALUE_UNSET, 0x1234567800000099ll);
  // RValueToHash uses the bits of a real, so 1.0 hashes to its IEEE pattern. An int32 is widened
  // with its sign, which makes -1 all ones.
  EXPECT_EQ(RValueToHash(&one), 0x3FF0000000000000ull);
  EXPECT_EQ(RValueToHash(&minus), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(RValueToHash(&undef), 1u);
  // The kind fills the upper half, so a sound and a sprite with the same index get different
  // hashes. RValueToHashAny drops the kind and gives just 77.
  EXPECT_EQ(RValueToHash(&ref), (static_cast<uint64_t>(RefKind::Sound) << 32) | 77);
  EXPECT_EQ(RValueToHashAny(&one), 1u);
  // RValueToHashAny limits a real to the int32 range first, so large reals share one hash.
  EXPECT_EQ(RValueToHashAny(&big), static_cast<uint32_t>(INT32_MAX));
  EXPECT_EQ(RValueToHashAny(&minus), 0xFFFFFFFFu);
  EXPECT_EQ(RValueToHashAny(&undef), 1u);
  EXPECT_EQ(RValueToHashAny(&ref), 77u);
  EXPECT_EQ(e.Take(), "");
  // An unset value is reported, but its payload is still returned as the hash; the 32-bit form
  // keeps its low half, 0x99.
  EXPECT_EQ(RValueToHash(&unset), 0x1234567800000099ull);
  EXPECT_EQ(e.Take(), "HASH argument is unset");
  EXPECT_EQ(RValueToHashAny(&unset), 0x99u);
  EXPECT_EQ(e.Take(), "HASH argument is unset");

  test::Str abc("abc"), empty("");
  RValue none = test::Kind(VALUE_STRING, 0);
  EXPECT_EQ(RValueToHash(&abc.v), 0xCADBBE3Du);  // CRC-32 of "abc" without the final inversion
  EXPECT_EQ(RValueToHashAny(&abc.v), 0xCADBBE3Du);
  // With no bytes to process, the CRC keeps its start value. A string without a record gives 0
  // instead, so the two differ.
  EXPECT_EQ(RValueToHash(&empty.v), 0xFFFFFFFFu);
  EXPECT_EQ(RValueToHash(&none), 0u);
  EXPECT_EQ(RValueToHashAny(&none), 0u);

  test::Array array({test::Real(1)});
  test::Array emptyArray({});
  // The hash comes from the address of the items, cut to 32 bits, and not from their content: two
  // arrays with equal items do not count as equal here.
  EXPECT_EQ(RValueToHashAny(&array.v), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(test::ArrayItems(array.v))));
  RValue noRecord = test::Kind(VALUE_ARRAY, 0);
  EXPECT_EQ(RValueToHashAny(&noRecord), 0u);
}

TEST(ConvertTest, RefTypeTable) {
  EXPECT_STREQ(GetRefTypeName(RefKind{0x1000001}), "sprite");
  // This number lies in the same group as sprite but has no entry; it must give "unknown" and not
  // a null name.
  EXPECT_STREQ(GetRefTypeName(RefKind{0x1000010}), "unknown");
  EXPECT_EQ(GetRefTypeId("tileset"), RefKind{0x100000d});
  // Names are matched with their case. An unknown name and a null one both give 0xFFFFFFFF, which
  // no entry uses.
  EXPECT_EQ(GetRefTypeId("Sprite"), RefKind{0xFFFFFFFF});
  EXPECT_EQ(GetRefTypeId(nullptr), RefKind{0xFFFFFFFF});
  // Every entry is found again by name and by id, in table order.
  for (int i = 0; i < REF_TYPE_COUNT; ++i) {
    // Finding each entry by name and by id also proves that names and ids are unique, as a
    // duplicate would return the earlier entry.
    EXPECT_EQ(GetRefTypeId(g_RefTypes[i].name), g_RefTypes[i].id) << i;
    EXPECT_STREQ(GetRefTypeName(g_RefTypes[i].id), g_RefTypes[i].name) << i;
  }
  // The first, a middle and the last entry pin down the order of the table, which the round trip
  // above would not notice changing.
  EXPECT_STREQ(g_RefTypes[0].name, "instance");
  EXPECT_STREQ(g_RefTypes[18].name, "particle_system_resource");
  EXPECT_STREQ(g_RefTypes[31].name, "tileset");
}

// The numbers reach packages, saved texts and extensions: each name keeps its number.
TEST(ConvertTest, RefTypeNumbersAreTheWireNumbers) {
  // The numbers are written out instead of taken from the enum, so renumbering a kind fails here
  // rather than changing both sides together.
  const struct {
    const char* name;
    uint32_t id;
  } cases[] = {
      {"instance", 0x4000001},
      {"ds_list", 0x2000001},
      {"ds_map", 0x2000002},
      {"ds_grid", 0x2000004},
      {"ds_queue", 0x2000008},
      {"ds_stack", 0x2000010},
      {"ds_priority", 0x2000020},
      {"object", 0x1000000},
      {"sprite", 0x1000001},
      {"sound", 0x1000002},
      {"room", 0x1000003},
      {"path", 0x1000004},
      {"script", 0x1000005},
      {"font", 0x1000006},
      {"timeline", 0x1000007},
      {"shader", 0x1000008},
      {"sequence", 0x1000009},
      {"animcurve", 0x100000a},
      {"particle_system_resource", 0x100000b},
      {"dbgref", 0x4000002},
      {"particle_system_instance", 0x4000004},
      {"particle_emitter", 0x4000008},
      {"particle_type", 0x4000010},
      {"buffer", 0x8000001},
      {"vertex_buffer", 0x8000002},
      {"vertex_format", 0x8000003},
      {"surface", 0x8000004},
      {"time_source", 0x8000005},
      {"layer", 0x8000006},
      {"flexpanel", 0x8000007},
      {"tilemap", 0x100000c},
      {"tileset", 0x100000d},
  };
  // A kind added to the table without a row here stops the build, so no number can go unchecked.
  static_assert(std::size(cases) == REF_TYPE_COUNT);
  for (const auto& c : cases) EXPECT_EQ(static_cast<uint32_t>(GetRefTypeId(c.name)), c.id) << c.name;
  // The asset kinds sit in the low bits of the asset group.
  EXPECT_EQ(RefAssetKind(RefKind::TileSet), 13);
  // The way back from an asset number to a reference kind: 8 is put into the asset group and gives
  // 0x1000008.
  EXPECT_EQ(AssetRefKind(8), RefKind::Shader);
  // The top byte tells the groups apart: 0x02 for ds_priority (0x2000020) and 0x08 for flexpanel
  // (0x8000007).
  EXPECT_EQ(RefGroupOf(RefKind::DsPriority), RefGroup::DataStructure);
  EXPECT_EQ(RefGroupOf(RefKind::FlexPanel), RefGroup::Resource);
}

}  // namespace
