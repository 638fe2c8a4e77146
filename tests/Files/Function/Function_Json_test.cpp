// Script values and ds_maps to JSON and back, and the JSON builtins.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Json.h"
#include "Files/Game/Game_Load.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "support/FileGroupFixture.h"
#include "support/Values.h"

namespace {

using filetest::Num;

// What a reviver or filter saw, in call order.
std::vector<std::string> s_Seen;

// Records (key, kind) and gives its value back, numbers doubled.
void Doubling(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // args[0] is the key and args[1] the value. A null string pointer is recorded as "?", so a call
  // without a key shows up in s_Seen instead of crashing the handler.
  const char* key = args[0].pRefString != nullptr ? args[0].pRefString->Text() : "?";
  // The kind is written as its number: "a:2" is key a holding an array, "b:0" is key b holding a
  // real.
  s_Seen.push_back(std::string(key) + ":" + std::to_string(GetRValueKind(&args[1])));
  // Doubling makes it visible that the returned value was put in place of the old one. Containers
  // go back unchanged, so changes already made to their children stay.
  if (GetRValueKind(&args[1]) == VALUE_REAL) {
    SetRValueReal(result, args[1].val * 2);
  } else {
    AssignRValue(result, &args[1]);
  }
}

// Fixture for the JSON builtins. It clears the callback log before a test and puts the global
// strictness option back afterwards, because some tests turn it off.
class JsonTest : public filetest::FileGroupTest {
 protected:
  void SetUp() override {
    filetest::FileGroupTest::SetUp();
    // s_Seen is shared by the whole file, so entries of an earlier test would break the exact
    // comparisons of call order.
    s_Seen.clear();
    strict_ = GameOptions.strictJson;
  }
  void TearDown() override {
    GameOptions.strictJson = strict_;
    filetest::FileGroupTest::TearDown();
  }
  std::string Stringify(const RValue& v) { return S("json_stringify", {v}); }
  QVObjectBase* NewStruct() { return gctest::NewStruct(); }
  // The parameter v is released here once the member has been added, so a freshly made value such
  // as Num(7) can be passed without any cleanup by the caller.
  static void Set(QVObjectBase* obj, const char* name, RValue v) {
    QVObjectBase::AddRValue(obj, name, &v, ERV_Default);
    FreeRValue(&v);
  }
  // Wraps a native handler in a function object, which is how a script method reaches json_parse.
  // Passing the same handler by its function number is tested separately.
  RValue Method(TRoutine handler) { return Keep(test::ObjectValue(CreateFunctionObject(handler, 2))); }
  bool strict_ = true;
};

// Reals keep a decimal point (1.0) while an int32 does not. An int64 is written as an integer only
// strictly inside the 32-bit limits: 2147483646 stays as it is, 2147483647 becomes 2147483647.0.
// The largest int64 would lose digits as a double, so it travels as a hexadecimal marker string,
// and so do NaN and the infinities, for which JSON has no number.
TEST_F(JsonTest, NumbersAndMarkers) {
  struct Case {
    RValue value;
    const char* json;
  } cases[] = {
      {Num(1), "1.0"},
      {Num(0.5), "0.5"},
      {test::Int32(1), "1"},
      {test::Int64(2147483646), "2147483646"},
      {test::Int64(2147483647), "2147483647.0"},
      {test::Int64(-2147483648LL), "-2147483648.0"},
      {test::Int64(0x7FFFFFFFFFFFFFFFLL), "\"@i64@7fffffffffffffff$i64$\""},
      {Num(std::nan("")), "\"@@nan$$\""},
      {Num(HUGE_VAL), "\"@@infinity$$\""},
      {Num(-HUGE_VAL), "\"@@-infinity$$\""},
      {test::Bool(true), "true"},
      {test::Undefined(), "null"},
      {test::Ptr(nullptr), "null"},
      {test::Ref(RefKind::DsMap, 3), "\"@ref ds_map(3)\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Stringify(c.value), c.json) << c.json;
  // Without an argument the result is undefined, and the message is what tells this apart from
  // other undefined results.
  EXPECT_EQ(Kind("json_stringify", {}), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(call.TakeErrors(), "json_stringify expects a parameter");
}

// The reading side of the markers: each one turns back into the number it stands for, unless the
// third argument of json_parse asks for plain strings.
TEST_F(JsonTest, MarkersReadBackUnlessPlainStringsAreAsked) {
  RValue r = Keep(call.Call("json_parse", {Str("[\"@@nan$$\",\"@@-infinity$$\",\"@i64@7fffffffffffffff$i64$\",3]")}));
  ASSERT_EQ(GetRValueKind(&r), uint32_t(VALUE_ARRAY));
  // The checks below index items[0] to items[3], so a wrong length has to end the test here.
  ASSERT_EQ(r.pArray->length, 4);
  EXPECT_TRUE(std::isnan(r.pArray->items[0].val));
  EXPECT_EQ(r.pArray->items[1].val, -HUGE_VAL);
  EXPECT_EQ(GetRValueKind(&r.pArray->items[2]), uint32_t(VALUE_INT64));
  // Compared as 64 bits, since a detour through a double would round 2^63 - 1 up to 2^63.
  EXPECT_EQ(r.pArray->items[2].v64, 0x7FFFFFFFFFFFFFFFLL);
  EXPECT_EQ(GetRValueKind(&r.pArray->items[3]), uint32_t(VALUE_REAL));
  // The undefined second argument means no reviver; it is there only to reach the third one.
  RValue plain = Keep(call.Call("json_parse", {Str("[\"@@nan$$\"]"), test::Undefined(), test::Bool(true)}));
  EXPECT_EQ(GetRValueKind(&plain.pArray->items[0]), uint32_t(VALUE_STRING));
}

// Covers which members a struct contributes, including those of its prototype, and how containers
// that hold themselves are ended.
TEST_F(JsonTest, StructsArraysAndCycles) {
  QVObjectBase* proto = NewStruct();
  Set(proto, "shared", Num(1));
  Set(proto, "own", Num(7));
  QVObjectBase* s = NewStruct();
  // The name "own" now exists twice, 3 in the struct and 7 in its prototype, while "shared" exists
  // in the prototype alone.
  SetPrototype(s, proto);
  Set(s, "own", Num(3));
  Set(s, "act", test::ObjectValue(new FunctionObject()));
  const RValue sv = Keep(test::ObjectValue(s));
  json_object* tree = RValueToJson(nullptr, &sv);
  json_object* member = nullptr;
  EXPECT_FALSE(json_object_object_get_ex(tree, "act", &member)) << "methods are left out";
  ASSERT_TRUE(json_object_object_get_ex(tree, "own", &member));
  EXPECT_EQ(json_object_get_double(member), 3) << "the struct's own member hides its prototype's";
  EXPECT_TRUE(json_object_object_get_ex(tree, "shared", &member));
  // Members fetched with json_object_object_get_ex are borrowed, so this one release frees the
  // whole tree.
  json_object_put(tree);
  SetPrototype(s, nullptr);

  RValue array = Keep(gctest::NewArray());
  RValue one = Num(1);
  SetVariableArrayElement(&array, &one, nullptr, 0);
  // The array becomes its own second element. Writing null where the walk meets a container it is
  // already inside keeps the output finite.
  SetVariableArrayElement(&array, &array, nullptr, 1);
  EXPECT_EQ(Stringify(array), "[1.0,null]");
  QVObjectBase* loop = NewStruct();
  RValue loopValue = Keep(test::ObjectValue(loop));
  Set(loop, "me", loopValue);
  EXPECT_EQ(Stringify(loopValue), "{\"me\":null}");
}

// Assets are written by name, while maps and instances are written by number. Reading gives an
// index only if the thing can still be found: otherwise -1 for a sprite or a map and -4 for an
// instance.
TEST_F(JsonTest, ReferencesByAssetNameAndIndex) {
  CSprite sprite;
  sprite.m_name = "spr_hero";
  // The global table points at this local array and local sprite until it is emptied below. The
  // checks in between are EXPECTs, so a failure does not skip the reset.
  CSprite* sprites[1] = {&sprite};
  g_SpriteTable.count = 1;
  g_SpriteTable.sprites = sprites;
  EXPECT_EQ(Stringify(test::Ref(RefKind::Sprite, 0)), "\"@ref sprite(spr_hero)\"");
  RValue back = Keep(call.Call("json_parse", {Str("\"@ref sprite(spr_hero)\"")}));
  EXPECT_EQ(RefTypeOf(&back), RefKind::Sprite);
  EXPECT_EQ(RefIndexOf(&back), 0);
  RValue unknown = Keep(call.Call("json_parse", {Str("\"@ref sprite(spr_gone)\"")}));
  EXPECT_EQ(RefIndexOf(&unknown), -1);
  g_SpriteTable.count = 0;
  g_SpriteTable.sprites = nullptr;

  RValue map = Keep(call.Call("json_decode", {Str("{}")}));
  // The text is built from the index the map really got, so it can be parsed once while the map
  // lives and once after it is destroyed.
  const std::string text = "\"@ref ds_map(" + std::to_string(RefIndexOf(&map)) + ")\"";
  RValue live = Keep(call.Call("json_parse", {Str(text.c_str())}));
  EXPECT_EQ(RefTypeOf(&live), RefKind::DsMap);
  EXPECT_EQ(RefIndexOf(&live), RefIndexOf(&map));
  DestroyDsMap(RefIndexOf(&map));
  RValue dead = Keep(call.Call("json_parse", {Str(text.c_str())}));
  EXPECT_EQ(RefIndexOf(&dead), -1) << "the map is gone";

  const uint32_t savedLast = GeneralInfo.lastInstanceId;
  // With the last id set to 100001, id 100005 was not handed out yet and reads as -4, while 100001
  // itself is accepted: the limit is inclusive.
  GeneralInfo.lastInstanceId = 100001;
  RValue gone = Keep(call.Call("json_parse", {Str("\"@ref instance(100005)\"")}));
  EXPECT_EQ(RefIndexOf(&gone), -4);
  RValue there = Keep(call.Call("json_parse", {Str("\"@ref instance(100001)\"")}));
  EXPECT_EQ(RefIndexOf(&there), 100001);
  GeneralInfo.lastInstanceId = savedLast;
}

// The same JSON gives different script values: json_parse makes a struct and keeps true as a bool,
// json_decode makes a ds_map and stores true as the real 1.
TEST_F(JsonTest, ParseGivesStructsWithBoolsAndDecodeGivesMapsWithNumbers) {
  RValue parsed = Keep(call.Call("json_parse", {Str("{\"a\":true,\"n\":[1,2,3]}")}));
  ASSERT_EQ(GetRValueKind(&parsed), uint32_t(VALUE_OBJECT));
  EXPECT_STREQ(parsed.pObj->m_class, "___struct___");
  const std::string text = Stringify(parsed);
  // Searching for each member leaves the order of the members open.
  EXPECT_NE(text.find("\"a\":true"), std::string::npos) << text;
  EXPECT_NE(text.find("\"n\":[1.0,2.0,3.0]"), std::string::npos) << text;

  RValue decoded = Keep(call.Call("json_decode", {Str("{\"a\":true}")}));
  ASSERT_EQ(RefTypeOf(&decoded), RefKind::DsMap);
  const DsMapPair* a = FindDsMap(RefIndexOf(&decoded))->FindString("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetRValueKind(&a->value), uint32_t(VALUE_REAL));
  EXPECT_EQ(a->value.val, 1);

  // A parsed null and a refused text both give undefined; the empty error text shows that this one
  // was a success.
  EXPECT_EQ(Kind("json_parse", {Str("null")}), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(JsonTest, ParseErrors) {
  EXPECT_EQ(Kind("json_parse", {Str("1 2")}), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(call.TakeErrors(), "JSON parse error : extra characters at the end of JSON");
  EXPECT_EQ(N("json_parse", {Str("1 \r\n")}), 1) << "trailing blanks are fine";
  // Without strictness the parser takes the first value, 1, and ignores what follows it.
  GameOptions.strictJson = false;
  EXPECT_EQ(N("json_parse", {Str("1 2")}), 1);

  // The nesting limit lies between the two texts: 100 levels are accepted, 200 are refused with
  // the depth error of json-c.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(Kind("json_parse", {Str(deep.c_str())}), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(call.TakeErrors(), std::string("JSON parse error : ") + json_tokener_error_desc(json_tokener_error_depth));
  const std::string fine = std::string(100, '[') + std::string(100, ']');
  EXPECT_EQ(Kind("json_parse", {Str(fine.c_str())}), uint32_t(VALUE_ARRAY)) << "deeper than json-c's own 32";

  EXPECT_EQ(Kind("json_parse", {Str("{\"a\":")}), uint32_t(VALUE_UNDEFINED));
  // Only the prefix is compared, because the rest is json-c's own wording.
  EXPECT_NE(call.TakeErrors().find("JSON parse error : "), std::string::npos);
  EXPECT_EQ(Kind("json_parse", {Num(3)}), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(call.TakeErrors(), "json_parse : expects a string argument");
}

// Texts that end inside a value or a comment, each in a block of exactly its
// size, so a read past the terminator is caught. The tokener takes comments
// after the value, closed or not, for blanks.
TEST_F(JsonTest, ParseStopsAtTheEndOfTextsThatEndInsideAValueOrAComment) {
  struct Case {
    const char* text;
    bool strict;
    uint32_t kind;  // undefined: refused
  };
  const Case cases[] = {
      {"123", true, VALUE_REAL},        {"1.5e3", true, VALUE_REAL},      {"-", true, VALUE_UNDEFINED},
      {"1 // note", true, VALUE_REAL},  {"1 //", false, VALUE_REAL},      {"1 /* open", true, VALUE_REAL},
      {"[1, 2", true, VALUE_UNDEFINED}, {"\"abc", true, VALUE_UNDEFINED}, {"tru", true, VALUE_UNDEFINED},
      {"{} //", true, VALUE_OBJECT},    {"7 ", false, VALUE_REAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GameOptions.strictJson = c.strict;
    const size_t n = strlen(c.text);
    // A string literal may have other data right behind it, which would hide an overrun. A heap
    // block of n + 1 bytes ends at the terminator, where a memory checker notices the first byte
    // too many.
    std::unique_ptr<char[]> exact(new char[n + 1]);
    memcpy(exact.get(), c.text, n + 1);
    RValue out;
    const bool parsed = ParseJsonToRValue(&out, exact.get());
    // The return value and the kind have to agree: a refused text returns false and leaves
    // undefined in out.
    EXPECT_EQ(parsed, c.kind != VALUE_UNDEFINED);
    EXPECT_EQ(GetRValueKind(&out), c.kind);
    FreeRValue(&out);
  }
}

TEST_F(JsonTest, ReviverSeesChildrenFirstAndTheRootLast) {
  RValue reviver = Method(Doubling);
  RValue r = Keep(call.Call("json_parse", {Str("{\"a\":[1,2],\"b\":3}"), reviver}));
  // Array elements come from the last index down, so 1 precedes 0; then the array itself as a,
  // then b, and the root with nothing before its colon.
  EXPECT_EQ(s_Seen, (std::vector<std::string>{"1:0", "0:0", "a:2", "b:0", ":6"}));
  const std::string text = Stringify(r);  // members in slot order
  EXPECT_NE(text.find("\"a\":[2.0,4.0]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"b\":6.0"), std::string::npos) << text;
}

// Both callbacks can also be plain function numbers. The filter of json_stringify starts at the
// root and works inwards, the reverse of the reviver's order.
TEST_F(JsonTest, FilterAndReviverGivenAsFunctionNumbersAreCalled) {
  Function_Add("doubling", Doubling, 2);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("doubling", &id));
  RValue array = Keep(call.Call("json_parse", {Str("[1,2]")}));
  // The filter is the third argument; false fills the second place. The elements 1 and 2 are
  // doubled on the way out.
  EXPECT_EQ(S("json_stringify", {array, test::Bool(false), Num(id)}), "[2.0,4.0]");
  EXPECT_EQ(s_Seen.front(), ":2") << "the root goes through the filter first";
  s_Seen.clear();
  RValue revived = Keep(call.Call("json_parse", {Str("[5]"), Num(id)}));
  EXPECT_EQ(Stringify(revived), "[10.0]");
  EXPECT_EQ(s_Seen.back(), ":2");
}

TEST_F(JsonTest, MapsAndLists) {
  // Text that is not JSON does not fail in json_decode: it comes back as a string under the key
  // "default" of a new map.
  RValue text = Keep(call.Call("json_decode", {Str("not json")}));
  const CDsMap* wrapped = FindDsMap(RefIndexOf(&text));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_STREQ(wrapped->FindString("default")->value.pRefString->Text(), "not json");

  RValue array = Keep(call.Call("json_decode", {Str("[1,{\"k\":\"v\"}]")}));
  const DsMapPair* list = FindDsMap(RefIndexOf(&array))->FindString("default");
  ASSERT_NE(list, nullptr);
  // A nested list is stored as a number, its index, with a mark bit in the kind that tells it from
  // an ordinary real.
  EXPECT_NE(list->value.kind & DS_MARK_LIST, 0u);
  const CDsList* nested = FindDsList(int32_t(list->value.val));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->m_Size, 2);
  EXPECT_NE(nested->m_Elements.items[1].kind & DS_MARK_MAP, 0u);

  // The wrapping is not undone: the decoded array is encoded as a map with the key "default".
  EXPECT_EQ(S("json_encode", {array}), "{\"default\":[1.0,{\"k\":\"v\"}]}");
  EXPECT_EQ(S("json_encode", {Num(999)}), "") << "no map: a string without text";
  RValue number = Keep(call.Call("json_decode", {Num(4)}));
  EXPECT_EQ(FindDsMap(RefIndexOf(&number))->FindString("default")->value.val, 4);

  char* out = nullptr;
  // This path uses json-c's spaced layout, unlike json_encode, and the caller has to free the
  // string with MemoryManager::Free.
  DSMapToJsonString(RefIndexOf(&text), &out);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "{ \"default\": \"not json\" }");
  const int32_t back = JsonStringToDSMap(out);
  EXPECT_GE(back, 0);
  MemoryManager::Free(out);
  // Unlike json_decode this function wraps nothing: an array at the top and a broken text both
  // give -1.
  EXPECT_EQ(JsonStringToDSMap("[1]"), -1);
  EXPECT_EQ(JsonStringToDSMap("{"), -1);
}

// A map by index, with the given bucket count.
int32_t NewMap(int32_t buckets = CDsMap::kDefaultBuckets) {
  // The lock spans reserving the index and filling its slot, so no other holder of the lock sees
  // the slot reserved but empty.
  DsLockScope lock(g_DsLock);
  const int32_t index = DsMap_ReserveIndex();
  DsTables.maps.slots[index] = new CDsMap(buckets);
  return index;
}

// A mark stores an index, and indices are reused. Encoding must notice that the structure now at
// that index is not the one that was marked.
TEST_F(JsonTest, AMarkWhoseStructureIsGoneEncodesAsNull) {
  // A map nested by marking, a list by json_decode; the script destroys each
  // and makes its own, which takes the index.
  const int32_t owner = NewMap();
  const int32_t child = NewMap();
  RValue key = Str("c");
  RValue childIndex = Num(child);
  dstest::AddMarked(FindDsMap(owner), &key, &childIndex, DS_MARK_MAP);
  RValue decoded = Keep(call.Call("json_decode", {Str("{\"l\":[1,2]}")}));
  const int32_t list = static_cast<int32_t>(FindDsMap(RefIndexOf(&decoded))->FindString("l")->value.val);
  ASSERT_TRUE(DsMap_Destroy(child));
  ASSERT_TRUE(DsList_Destroy(list));
  // The test has a point only if the new map and the new list really take the old indices, hence
  // the ASSERTs.
  ASSERT_EQ(NewMap(), child);
  ASSERT_EQ(DsList_Create(), list);
  RValue x = Str("x"), one = Num(1);
  // The replacements get contents, so an encoder that trusted the index alone would print them
  // instead of null.
  FindDsMap(child)->Add(&x, &one);
  DsList_Get(list)->Add(&one);
  EXPECT_EQ(S("json_encode", {Num(owner)}), "{\"c\":null}");
  EXPECT_EQ(S("json_encode", {decoded}), "{\"l\":null}");
}

// The map the getter below destroys, and what it holds once made again.
int32_t s_Doomed = -1;

RValue* DestroyingGetter(QVObjectBase*, QVObjectBase*, RValue* result, int32_t, RValue**) {
  // Runs in the middle of json_encode and destroys the very map being walked.
  DsMap_Destroy(s_Doomed);
  // A new map with many pairs takes the freed memory.
  CDsMap* other = FindDsMap(NewMap(1));
  for (int32_t i = 0; i < 64; ++i) {
    RValue k = Num(100 + i), v = Num(i);
    other->Add(&k, &v);
  }
  SetRValueReal(result, 8);
  return result;
}

TEST_F(JsonTest, AnEncodingStandsOnWhatTheMapHeldWhenScriptCodeDestroysIt) {
  // One bucket: the walk goes in insertion order, the struct first.
  s_Doomed = NewMap(1);
  CDsMap* map = FindDsMap(s_Doomed);
  // The serial identifies this particular map, which its index cannot do once the slot has been
  // used again.
  const uint64_t serial = map->serial;
  QVObjectBase* object = NewStruct();
  RValue getter;
  AllocPropertyValue(&getter, nullptr, DestroyingGetter, nullptr);
  Set(object, "p", getter);
  RValue structValue = test::ObjectValue(object);
  RValue a = Str("a"), b = Str("b"), c = Str("c"), two = Num(2), three = Str("three");
  map->Add(&a, &structValue);
  map->Add(&b, &two);
  map->Add(&c, &three);
  // The getter runs while "a" is written, yet "b" and "c" still appear with their old values, so
  // the walk does not depend on the live map.
  EXPECT_EQ(S("json_encode", {Num(s_Doomed)}), "{\"a\":{\"p\":8.0},\"b\":2.0,\"c\":\"three\"}");
  EXPECT_EQ(DsFindSame(DsTables.maps, s_Doomed, serial), nullptr) << "the getter destroyed it";
}

}  // namespace
