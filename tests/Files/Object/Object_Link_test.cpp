#include "Files/Object/Object_Type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ObjectChunk.h"

namespace {

using ObjectLink = test::ObjectPackageFixture;

constexpr int32_t kStep = 3, kCollision = 4, kDraw = 8;

int32_t OwnerOf(int32_t object, int32_t type, int32_t number) {
  const CEvent* e = Object_FindByIndex(object)->GetEvent(type, number);
  return e != nullptr ? e->owner : -99;
}

TEST_F(ObjectLink, EachKeyResolvesToTheNearestDefinitionUpTheChain) {
  // 0 C -> 1 B -> 2 A: the heir comes first in the table.
  ASSERT_TRUE(
      LoadObjects({Named("C", 1), Named("B", 2, {{kStep, 0, 0}}), Named("A", -1, {{kStep, 0, 1}, {kDraw, 0, 1}})}));
  EXPECT_EQ(OwnerOf(0, kStep, 0), 1);
  EXPECT_EQ(OwnerOf(0, kDraw, 0), 2);
  EXPECT_EQ(OwnerOf(1, kDraw, 0), 2);
  EXPECT_EQ(Object_FindByIndex(0)->GetOwnEvent(kStep, 0), nullptr);
  EXPECT_EQ(Object_FindByIndex(0)->GetEvent(kStep, 0), Object_FindByIndex(1)->GetOwnEvent(kStep, 0));
  EXPECT_TRUE(Object_FindByIndex(0)->HasEvent(kDraw, 0));
  EXPECT_FALSE(Object_FindByIndex(2)->HasEvent(kStep, 1));
  const CObjectType* a = Object_FindByIndex(2);
  EXPECT_EQ(a->m_children.count, 1);
  EXPECT_NE(a->m_children.Find(1), nullptr);
  EXPECT_NE(Console().find("Collision Event time(microsecs)="), std::string::npos);
}

TEST_F(ObjectLink, CollisionEventsWidenToTheOtherObjectsDescendants) {
  // X (0) collides with P (1); P's children Q (2) and R (3); Q's child S (4).
  // X's own event with Q holds for Q's subtree. Y (5) inherits from X.
  ASSERT_TRUE(LoadObjects({Named("X", -1, {{kCollision, 1, 0}, {kCollision, 2, 1}}), Named("P"), Named("Q", 1),
                           Named("R", 1), Named("S", 2), Named("Y", 0)}));
  const CObjectType* x = Object_FindByIndex(0);
  const CEvent* withP = x->GetEvent(kCollision, 1);
  const CEvent* withQ = x->GetEvent(kCollision, 2);
  ASSERT_NE(withP, nullptr);
  ASSERT_NE(withQ, nullptr);
  EXPECT_NE(withP, withQ);
  EXPECT_EQ(x->GetEvent(kCollision, 3), withP);
  EXPECT_EQ(x->GetEvent(kCollision, 4), withQ);
  const CObjectType* y = Object_FindByIndex(5);
  for (int32_t other = 1; other <= 4; ++other)
    EXPECT_EQ(y->GetEvent(kCollision, other), x->GetEvent(kCollision, other));
}

TEST_F(ObjectLink, EventMapsGrowAndKeepEveryKey) {
  CEventMap map;
  CEvent records[6] = {};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(map.Insert(Event_Key(kStep, i), &records[i]));
  EXPECT_EQ(map.capacity, 8);
  ASSERT_TRUE(map.Insert(Event_Key(kStep, 5), &records[5]));  // 5 > (int)(8 x 0.6f)
  EXPECT_EQ(map.capacity, 16);
  ASSERT_TRUE(map.Insert(Event_Key(kStep, 5), &records[0]));
  EXPECT_EQ(map.count, 6);
  EXPECT_EQ(map.Find(Event_Key(kStep, 5))->value, &records[0]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(map.Find(Event_Key(kStep, i))->value, &records[i]);
}

// The key whose shared hash is the empty mark: k x C = 0x7FFFFFFF << 32.
int64_t KeyHashingToZero() {
  const uint64_t c = 0x9E3779B97F4A7C55ull;
  uint64_t inverse = c;  // Newton's iteration for the inverse modulo 2^64
  for (int i = 0; i < 6; ++i) inverse *= 2 - c * inverse;
  return static_cast<int64_t>(0x7FFFFFFF00000000ull * inverse);
}

TEST_F(ObjectLink, AKeyWhoseHashIsTheEmptyMarkIsStillStoredAndToldApart) {
  const int64_t zero = KeyHashingToZero();
  ASSERT_EQ(hashmap_detail::HashInt64Key(zero), 0u);
  ASSERT_EQ(hashmap_detail::HashInt64Key(0), 1u);  // the hash the moved one shares
  CEventMap map;
  CEvent a{}, b{};
  ASSERT_TRUE(map.Insert(zero, &a));
  ASSERT_TRUE(map.Insert(0, &b));
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.Find(zero)->value, &a);
  EXPECT_EQ(map.Find(0)->value, &b);
}

}  // namespace
