// ds_map: keys by value and kind, the fixed buckets and their walk order,
// neighbours, replacement and the thread-safe builders.
#include <gtest/gtest.h>

#include <vector>

#include "support/BuiltinCall.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures.h"
#include "support/DsTestSupport.h"
#include "support/ObjectTestSupport.h"

namespace {

// Checks which keys count as the same, how entries are spread over buckets and walked, and how
// maps are changed through an object or through an index. A lookup depends on both the hash and
// the comparison, so several tests set one against the other. Most tests use local CDsMap objects,
// while those for nested lists and the builders use the global tables, which the fixture empties
// after each test.
RValue Num(double d) { return objtest::Number(d); }
RValue I32(int32_t i) {
  RValue v;
  // The cast to unsigned keeps the upper half of v64 zero for negative numbers too, where a direct
  // conversion would fill it with ones.
  v.v64 = static_cast<uint32_t>(i);
  v.flags = 0;
  v.kind = VALUE_INT32;
  return v;
}

class DsMapTestBase : public objtest::ObjectLayerTest {
 protected:
  void TearDown() override {
    // Structures are freed first, while the object layer still works; its own teardown comes last.
    DataStructures_FreeAll();
    dstest::ForgetTables();
    objtest::ObjectLayerTest::TearDown();
  }
};

TEST_F(DsMapTestBase, KeysAreOneByValueAcrossNumberKindsButNotAgainstText) {
  CDsMap map;
  RValue one = Num(1), oneInt = I32(1), v = Num(5);
  RValue oneText = objtest::String("1");
  RValue close = Num(1.000000001);
  EXPECT_TRUE(map.Add(&one, &v));
  EXPECT_FALSE(map.Add(&oneInt, &v)) << "int32 1 is the same key";
  EXPECT_TRUE(map.Add(&oneText, &v));
  // Comparison alone would call this key equal to 1, but its different hash keeps the two apart,
  // so it is stored as a third entry.
  EXPECT_TRUE(map.Add(&close, &v)) << "equal within precision, different hash";
  EXPECT_EQ(map.Count(), 3);
  RValue minusZero = Num(-0.0), zero = Num(0.0);
  // The two zeros are equal but have different bits. Equal numbers have to share a hash, or a
  // lookup would search the wrong bucket.
  EXPECT_EQ(CDsMap::HashKey(&minusZero), CDsMap::HashKey(&zero));
  EXPECT_EQ(CDsMap::HashKey(&one), CDsMap::HashKey(&oneInt));
  // Set replaces the stored key by the one given.
  map.Set(&oneInt, &v, nullptr);
  EXPECT_EQ(GetRValueKind(&map.Find(&one)->key), uint32_t(VALUE_INT32));
  FreeRValue(&oneText);
}

TEST_F(DsMapTestBase, SetReportsIllegalKeysAndStoresThemAnyway) {
  test::BuiltinCaller errors;
  CDsMap map;
  RValue vec3;
  vec3.v64 = 0x1234;
  vec3.flags = 0;
  vec3.kind = VALUE_VEC3;
  RValue v = Num(2);
  RValue old = objtest::Undefined();
  map.Set(&vec3, &v, &old);
  EXPECT_EQ(errors.TakeErrors(), "Illegal key type for ds_map");
  EXPECT_EQ(map.Count(), 1);
  // The out value therefore cannot tell a new key from one that already held the same value.
  EXPECT_EQ(old.val, 2.0) << "a new key gives the new value";
  // A vec3 has no order, so it never matches a stored key, not even itself.
  RValue w = Num(3);
  map.Set(&vec3, &w, &old);
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.Find(&vec3), nullptr);
  // Drops the message of the second illegal key, so that the last check covers only the number
  // keys.
  errors.TakeErrors();
  RValue k = Num(1);
  map.Set(&k, &v, nullptr);
  map.Set(&k, &w, &old);
  EXPECT_EQ(old.val, 2.0) << "an existing key gives the old value";
  EXPECT_EQ(map.Find(&k)->value.val, 3.0);
  EXPECT_EQ(errors.TakeErrors(), "");
}

TEST_F(DsMapTestBase, WalkGoesBucketByBucketInInsertionOrderWithinEach) {
  CDsMap map(4);
  std::vector<std::vector<double>> perBucket(4);
  for (int k = 1; k <= 10; ++k) {
    RValue key = Num(k), v = Num(k * 10);
    ASSERT_TRUE(map.Add(&key, &v));
    // With 4 buckets the low two bits of the hash pick the bucket. Building the expected order
    // from HashKey keeps the test valid if the hash changes.
    perBucket[CDsMap::HashKey(&key) & 3].push_back(k);
  }
  std::vector<double> expected;
  for (const auto& b : perBucket) expected.insert(expected.end(), b.begin(), b.end());
  std::vector<double> walked;
  for (DsMapEntry* e = map.FirstEntry(); e != nullptr; e = map.NextEntry(e)) walked.push_back(e->pair.key.val);
  EXPECT_EQ(walked, expected);
  RValue first = Num(expected.front()), last = Num(expected.back()), absent = Num(99);
  EXPECT_EQ(map.FindPreviousKey(&first), nullptr);
  EXPECT_EQ(map.FindNextKey(&last), nullptr);
  EXPECT_EQ(map.FindNextKey(&absent), nullptr);
  EXPECT_EQ(map.FindPreviousKey(&absent), nullptr);
  // The expected list joins the buckets, so the neighbour of a key may be in another bucket and
  // empty buckets are skipped.
  EXPECT_EQ(map.FindNextKey(&first)->key.val, expected[1]);
  RValue second = Num(expected[1]);
  EXPECT_EQ(map.FindPreviousKey(&second)->key.val, expected[0]);
  EXPECT_EQ(map.LastEntry()->pair.key.val, expected.back());
  map.Delete(&second);
  // With the second entry deleted, the walk goes from the first straight to the third.
  EXPECT_EQ(map.FindNextKey(&first)->key.val, expected[2]);
  EXPECT_EQ(map.Count(), 9);
}

TEST_F(DsMapTestBase, BucketCountsBelowOneTakeTheDefault) {
  for (int32_t n : {0, -3}) {
    CDsMap map(n);
    EXPECT_EQ(map.table.BucketCount(), CDsMap::kDefaultBuckets) << n;
  }
  CDsMap huge(0x7FFFFFFF);
  // Very large requests are cut to the maximum instead of being allocated.
  EXPECT_EQ(huge.table.BucketCount(), CDsMap::kMaxBuckets);
}

TEST_F(DsMapTestBase, ReplaceAndAssign) {
  CDsMap map;
  RValue k = Num(7), a = Num(1), b = Num(2);
  // The answer tells whether the key was there before, not whether the call worked: false still
  // stores the value.
  EXPECT_FALSE(map.Replace(&k, &a)) << "absent: added";
  EXPECT_TRUE(map.Replace(&k, &b));
  EXPECT_EQ(map.Find(&k)->value.val, 2.0);
  const int32_t nested = DsList_Create();
  RValue marked = Num(nested);
  RValue k2 = Num(8);
  dstest::AddMarked(&map, &k2, &marked, DS_MARK_LIST);
  CDsMap copy;
  copy.Assign(&map);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Find(&k2)->value.kind, VALUE_REAL | DS_MARK_LIST) << "marks are copied";
  // The entry keeps the serial of the nested list beside its index. The copy has the same serial,
  // so the list itself was not duplicated.
  EXPECT_EQ(copy.Find(&k2)->nested, DsList_Get(nested)->serial) << "naming the same structure";
}

TEST_F(DsMapTestBase, BuildersByIndex) {
  // The leading 2 counts the pairs, each a key, a number and a text; a null text selects the
  // number. With "id" given twice, the map ends up with one entry.
  const int32_t index = CreateDsMap(2, "id", 1.0, nullptr, "id", 2.0, nullptr);
  ASSERT_GE(index, 0);
  CDsMap* map = FindDsMap(index);
  EXPECT_EQ(map->Count(), 1);
  EXPECT_EQ(map->FindString("id")->value.val, 1.0) << "a repeated key keeps its first value";
  EXPECT_TRUE(DsMapAddNumber(index, "n", 4.5));
  EXPECT_TRUE(DsMapAddStringValue(index, "s", "text"));
  // Any nonzero input is stored as 1, so 7 reads back as 1.0.
  EXPECT_TRUE(DsMapAddBool(index, "b", 7));
  EXPECT_FALSE(DsMapAddNumber(index, nullptr, 1.0));
  EXPECT_FALSE(DsMapAddNumber(index + 1000, "n", 1.0));
  EXPECT_STREQ(map->FindString("s")->value.pRefString->Text(), "text");
  EXPECT_EQ(map->FindString("b")->value.kind, uint32_t(VALUE_BOOL));
  EXPECT_EQ(map->FindString("b")->value.val, 1.0);
  EXPECT_EQ(map->Count(), 4);
  test::ConsoleCapture capture;
  EXPECT_TRUE(DestroyDsMap(index));
  // A second destroy answers false, and with true passed it must also print nothing.
  EXPECT_FALSE(DestroyDsMap(index, true));
  EXPECT_EQ(test::ConsoleCapture::Text(), "");
  EXPECT_FALSE(DsMapAddBool(index, "b", 1)) << "dead index";
}

}  // namespace
