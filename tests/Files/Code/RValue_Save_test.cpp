// The saved form of values: exact bytes of each kind, round trips, and
// refusal of bad data.
#include "Files/Code/RValue_Save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "support/ObjectTestSupport.h"
#include "support/Values.h"

namespace {

using objtest::Number;
using objtest::String;

using Bytes = std::vector<uint8_t>;

// Builds the word low byte first on every host, so U32(13) is 0D 00 00 00.
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Copies the double in the host's own byte order, unlike U32, so expected bytes that mix the two
// agree on a little-endian host.
Bytes F64(double d) {
  Bytes b(8);
  memcpy(b.data(), &d, 8);
  return b;
}
Bytes U64(uint64_t v) {
  Bytes b(8);
  memcpy(b.data(), &v, 8);
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The extra 1 keeps the terminating zero: Text("a") is 61 00.
Bytes Text(const char* s) { return Bytes(s, s + strlen(s) + 1); }

// The payload goes in as raw bits with no conversion, so a bool of 1.0 has to be given as
// 0x3FF0000000000000.
RValue Bits(uint32_t kind, int64_t bits) { return test::Kind(kind, bits); }

class SavedValues : public objtest::ObjectLayerTest {
 protected:
  // With alignment 1 the fields are packed without padding. The bytes are copied out because the
  // buffer ends with this call. Passing v by value takes no reference, so the caller still owns
  // and frees what it holds.
  static Bytes Saved(RValue v, int32_t alignment = 1) {
    IBuffer b(0, BUFFER_GROW, alignment);
    SaveRValue(&v, &b);
    return Bytes(b.data, b.data + b.usedSize);
  }
  // A fixed buffer holding exactly these bytes, read from the start.
  static bool Load(const Bytes& bytes, RValue* out) {
    IBuffer b(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) memcpy(b.data, bytes.data(), bytes.size());
    return LoadRValue(out, &b);
  }
  // Takes over its items: each is freed here once the array has it, so callers free just the
  // returned array. The value begins undefined and becomes an array on the first element set, so
  // an empty list would return undefined.
  static RValue ArrayOf(std::initializer_list<RValue> items) {
    RValue v = objtest::Undefined();
    int32_t i = 0;
    for (RValue item : items) {
      SetVariableArrayElement(&v, &item, nullptr, i++);
      FreeRValue(&item);
    }
    return v;
  }
};

TEST_F(SavedValues, EachKindWritesItsFields) {
  // A string kind with a null record saves as 04 00, which keeps it apart from the empty string's
  // single 00.
  RValue noRecord = Bits(VALUE_STRING, 0);
  RValue empty = String("");
  RValue a = String("a");
  int x = 0;
  RValue ptr = Bits(VALUE_PTR, static_cast<int64_t>(reinterpret_cast<uintptr_t>(&x)));
  // Each row begins with the 4-byte kind word. Number 2.5 takes 4 + 8 = 12 bytes and an int32
  // takes 4 + 4 = 8, while struct and undefined stop after the kind.
  const struct {
    const char* what;
    RValue value;
    Bytes expected;
  } cases[] = {
      {"number 2.5", Number(2.5), Cat({U32(0), F64(2.5)})},
      {"bool keeps its stored number", Bits(VALUE_BOOL, 0x3FF0000000000000LL), Cat({U32(13), F64(1.0)})},
      {"string without a record", noRecord, Cat({U32(1), {0x04, 0x00}})},
      {"empty string", empty, Cat({U32(1), {0x00}})},
      {"string", a, Cat({U32(1), Text("a")})},
      {"int32", Bits(VALUE_INT32, 0xFFFFFFFB), Cat({U32(7), U32(0xFFFFFFFB)})},
      {"int64", Bits(VALUE_INT64, -2), Cat({U32(10), U64(0xFFFFFFFFFFFFFFFEull)})},
      {"reference", Bits(VALUE_REF, 0x0100000500000003LL), Cat({U32(15), U64(0x0100000500000003ull)})},
      {"pointer as its number", ptr, Cat({U32(3), U64(reinterpret_cast<uintptr_t>(&x))})},
      {"struct: kind only", Bits(VALUE_OBJECT, 0), U32(6)},
      {"undefined: kind only", Bits(VALUE_UNDEFINED, 0), U32(5)},
      {"array without a record: count 0", Bits(VALUE_ARRAY, 0), Cat({U32(2), U32(0)})},
  };
  for (const auto& c : cases) EXPECT_EQ(Saved(c.value), c.expected) << c.what;
  FreeRValue(&empty);
  FreeRValue(&a);
}

// Elements follow the count directly, each with its own kind word: the outer header (2, 2), then
// the inner header (2, 1) with its number, then the string, for 8 + 8 + 12 + 6 = 34 bytes.
TEST_F(SavedValues, NestedArrayIsWrittenElementByElement) {
  RValue inner = ArrayOf({Number(1)});
  RValue outer = ArrayOf({inner, String("a")});
  EXPECT_EQ(Saved(outer), Cat({U32(2), U32(2), U32(2), U32(1), U32(0), F64(1.0), U32(1), Text("a")}));
  // inner was handed over to outer by ArrayOf, so freeing outer is enough.
  FreeRValue(&outer);
}

TEST_F(SavedValues, FieldsFollowTheBufferAlignment) {
  // The kind ends at offset 4, so the double is moved up to offset 8 and four zero bytes fill the
  // gap: 16 bytes instead of the packed 12.
  EXPECT_EQ(Saved(Number(2.5), 8), Cat({U32(0), U32(0), F64(2.5)}));
}

TEST_F(SavedValues, RoundTripKeepsKindAndPayload) {
  RValue inner = ArrayOf({Number(1), String("x")});
  RValue outer = ArrayOf({inner, Bits(VALUE_INT64, 1LL << 40), String("hello")});
  IBuffer b(0, BUFFER_GROW, 1);
  SaveRValue(&outer, &b);
  // These are read back below in the order they are written here, since nothing in the buffer
  // marks where a value begins.
  const RValue simple[] = {Number(-0.25), Bits(VALUE_INT32, 0x80000000u), Bits(VALUE_REF, 0x0800000100000002LL),
                           Bits(VALUE_BOOL, 0), Bits(VALUE_UNSET, 0)};
  for (RValue v : simple) SaveRValue(&v, &b);
  // Saving leaves the position at the end, so reading must first go back to the start.
  b.Seek(BUFFER_SEEK_START, 0);

  RValue loaded = objtest::Undefined();
  ASSERT_TRUE(LoadRValue(&loaded, &b));
  ASSERT_EQ(GetRValueKind(&loaded), uint32_t(VALUE_ARRAY));
  ScriptArray* a = loaded.pArray;
  ASSERT_EQ(a->length, 3);
  EXPECT_EQ(a->capacity, 3);
  ASSERT_EQ(GetRValueKind(&a->items[0]), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(a->items[0].pArray->length, 2);
  EXPECT_EQ(a->items[0].pArray->items[0].val, 1.0);
  EXPECT_STREQ(a->items[0].pArray->items[1].pRefString->text, "x");
  EXPECT_EQ(a->items[1].kind, uint32_t(VALUE_INT64));
  EXPECT_EQ(a->items[1].v64, 1LL << 40);
  EXPECT_STREQ(a->items[2].pRefString->text, "hello");
  // Loading makes a record of its own, held by this one element and not shared with the source
  // array.
  EXPECT_EQ(a->items[2].pRefString->refCount.load(), 1);
  FreeRValue(&loaded);

  for (const RValue& expected : simple) {
    // The old payload of 99 shows up in the comparison if loading leaves any of it behind, even
    // for kinds that save no payload.
    RValue v = Number(99);
    ASSERT_TRUE(LoadRValue(&v, &b));
    EXPECT_EQ(v.kind, expected.kind);
    // An int32 fills the whole payload with a zero upper half: 0x80000000 must load as v64
    // 2147483648, not as a sign-extended negative.
    EXPECT_EQ(v.v64, expected.kind == VALUE_INT32 ? int64_t(uint32_t(expected.v32)) : expected.v64);
  }
  FreeRValue(&outer);
}

TEST_F(SavedValues, SavedPointersLoadAsUndefined) {
  int x = 0;
  RValue p = Bits(VALUE_PTR, static_cast<int64_t>(reinterpret_cast<uintptr_t>(&x)));
  IBuffer b(0, BUFFER_GROW, 1);
  SaveRValue(&p, &b);
  // A second value shows where reading stopped: the pointer takes 4 + 8 bytes, so this one's kind
  // has to be found at offset 12.
  RValue after = Number(3);
  SaveRValue(&after, &b);
  b.Seek(BUFFER_SEEK_START, 0);
  RValue v = Number(0);
  ASSERT_TRUE(LoadRValue(&v, &b));
  EXPECT_EQ(v.kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(v.ptr, nullptr);
  ASSERT_TRUE(LoadRValue(&v, &b));  // the pointer's 8 bytes were consumed
  EXPECT_EQ(v.val, 3.0);
}

TEST_F(SavedValues, SavedStructLoadsAsAnEmptyStruct) {
  // Its members are not saved; what comes back must still be a usable struct.
  RValue v = Number(0);
  // The kind word 6 is the entire element; the data ends right after it and loading must still
  // succeed.
  ASSERT_TRUE(Load(Cat({U32(2), U32(1), U32(6)}), &v));
  ASSERT_EQ(GetRValueKind(&v), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(v.pArray->length, 1);
  RValue* element = &v.pArray->items[0];
  ASSERT_EQ(GetRValueKind(element), uint32_t(VALUE_OBJECT));
  ASSERT_NE(element->pObj, nullptr);
  EXPECT_EQ(element->pObj->m_kind, OBJECT_KIND_STRUCT);
  EXPECT_STREQ(element->pObj->m_class, "struct");
  // A struct without members may have no member table at all or one that is empty; both are
  // accepted.
  EXPECT_TRUE(element->pObj->m_members == nullptr || element->pObj->m_members->count == 0);
  FreeRValue(&v);
}

TEST_F(SavedValues, LoadingReleasesWhatTheDestinationHeld) {
  RValue held = String("old");
  // Plain assignment copies the pointer without counting it; CopyRValue then takes the second
  // reference, which makes the count 2.
  RValue extra = held;
  CopyRValue(&extra, &held);
  ASSERT_EQ(held.pRefString->refCount.load(), 2);
  ASSERT_TRUE(Load(Cat({U32(0), F64(1.0)}), &held));
  EXPECT_EQ(held.val, 1.0);
  // Loading over held gives back one of the two references, so extra still owns a live string.
  EXPECT_EQ(extra.pRefString->refCount.load(), 1);
  FreeRValue(&extra);
}

TEST_F(SavedValues, BadDataFailsCleanly) {
  // The counts are signed: 0xFFFFFFFF reads as -1, while 0x7FFFFFFF is positive but has no
  // elements behind it. In the missing element row the second number has its kind but none of its
  // 8 payload bytes.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"nothing at all", {}},
      {"half a kind", {0x00, 0x00}},
      {"number without its payload", Cat({U32(0), {1, 2, 3}})},
      {"unknown kind", Cat({U32(0x12345), F64(1)})},
      {"array count beyond the data", Cat({U32(2), U32(0x7FFFFFFF)})},
      {"negative array count", Cat({U32(2), U32(0xFFFFFFFF)})},
      {"array element missing", Cat({U32(2), U32(2), U32(0), F64(1.0), U32(0)})},
      {"string with no bytes left", U32(1)},
      {"string without its terminator", Cat({U32(1), {'a', 'b'}})},
      {"array whose last string has no terminator", Cat({U32(2), U32(2), U32(1), Text("a"), U32(1), {'b'}})},
      {"int64 cut short", Cat({U32(10), U32(1)})},
  };
  for (const auto& c : cases) {
    // Starting from a string shows that failure also replaces the old value. Undefined holds
    // nothing, so v needs no free afterwards.
    RValue v = String("before");
    EXPECT_FALSE(Load(c.bytes, &v)) << c.what;
    EXPECT_EQ(v.kind, uint32_t(VALUE_UNDEFINED)) << c.what;
  }
}

TEST_F(SavedValues, NestingTooDeepIsRefused) {
  Bytes deep;
  // Each pass adds one 8-byte header of an array with one element. The nest is well formed and
  // ends in a number, so one level beyond the limit is the sole reason to refuse it.
  for (int i = 0; i < SAVED_VALUE_MAX_DEPTH + 1; ++i) deep = Cat({deep, U32(2), U32(1)});
  deep = Cat({deep, U32(0), F64(1)});
  RValue v = Number(0);
  EXPECT_FALSE(Load(deep, &v));
  EXPECT_EQ(v.kind, uint32_t(VALUE_UNDEFINED));
}

TEST_F(SavedValues, SelfContainingArraySavesAFiniteForm) {
  g_ArrayCopyOnWrite = 0;
  RValue a = ArrayOf({Number(1)});
  // The array becomes its own element.
  a.pArray->items[0] = a;
  IBuffer b(0, BUFFER_GROW, 1);
  SaveRValue(&a, &b);
  EXPECT_GT(b.usedSize, 0);
  // One level costs 8 bytes, kind plus count, so the bound allows a header for each permitted
  // level and a little more.
  EXPECT_LT(b.usedSize, (SAVED_VALUE_MAX_DEPTH + 2) * 8 + 1);
  // Breaks the cycle so that nothing walking the array later comes back to it.
  a.pArray->items[0] = Number(0);
}

// A grow buffer that counts its writes and gives up past a budget, so a save
// that would never end fails the test instead of hanging it.
class CountingBuffer : public IBuffer {
 public:
  explicit CountingBuffer(int64_t budget) : IBuffer(0, BUFFER_GROW, 1), budget_(budget) {}
  int32_t Write(int32_t dataType, RValue* value) override {
    // Counts before writing: a budget of 10000 lets 10000 writes through and throws on the next,
    // before its bytes are stored.
    if (++writes > budget_) throw std::runtime_error("the save went past its write budget");
    return IBuffer::Write(dataType, value);
  }
  int64_t writes = 0;

 private:
  int64_t budget_;
};

// An array met again inside itself is written empty, as the depth limit
// writes it: once per self reference, however many there are; an array met
// twice side by side (not inside itself) is written in full both times.
TEST_F(SavedValues, ArrayMetAgainInsideItselfIsWrittenEmpty) {
  g_ArrayCopyOnWrite = 0;
  // Two self references per level would double the work at each level if depth alone stopped the
  // save, about 2^n writes at depth n.
  RValue twice = ArrayOf({Number(1), Number(2)});
  // Direct assignment to items counts no reference, so these slots must be reset before the arrays
  // are freed.
  twice.pArray->items[0] = twice;
  twice.pArray->items[1] = twice;
  RValue inner = ArrayOf({Number(7)});
  RValue outer = ArrayOf({Number(0), Number(0)});
  outer.pArray->items[0] = inner;
  outer.pArray->items[1] = inner;
  // Two arrays that hold each other, and the first also itself.
  RValue a = ArrayOf({Number(1), Number(2)});
  RValue b = ArrayOf({Number(3)});
  a.pArray->items[0] = b;
  a.pArray->items[1] = a;
  b.pArray->items[0] = a;
  const Bytes empty = Cat({U32(2), U32(0)});
  const Bytes seven = Cat({U32(2), U32(1), U32(0), F64(7)});
  // For the two arrays, a writes its header (2, 2), then b as (2, 1), whose element is a again and
  // so empty, then a's own second slot, also empty.
  const struct {
    const char* what;
    RValue* value;
    Bytes expected;
  } cases[] = {
      {"holds itself twice", &twice, Cat({U32(2), U32(2), empty, empty})},
      {"one array side by side", &outer, Cat({U32(2), U32(2), seven, seven})},
      {"two arrays holding each other", &a, Cat({U32(2), U32(2), U32(2), U32(1), empty, empty})},
  };
  for (const auto& c : cases) {
    CountingBuffer buffer(10000);
    // Catching here turns a runaway save into one failed row, and the other rows still run.
    try {
      SaveRValue(c.value, &buffer);
    } catch (const std::runtime_error& e) {
      ADD_FAILURE() << c.what << ": " << e.what();
      continue;
    }
    EXPECT_EQ(Bytes(buffer.data, buffer.data + buffer.usedSize), c.expected) << c.what;
  }
  // Undoes the uncounted links first; otherwise the frees below would follow the cycles, or reach
  // inner through outer as well as directly.
  twice.pArray->items[0] = twice.pArray->items[1] = Number(0);
  a.pArray->items[1] = b.pArray->items[0] = Number(0);
  outer.pArray->items[0] = outer.pArray->items[1] = Number(0);
  FreeRValue(&twice);
  FreeRValue(&outer);
  FreeRValue(&inner);
  FreeRValue(&a);
  FreeRValue(&b);
}

}  // namespace
