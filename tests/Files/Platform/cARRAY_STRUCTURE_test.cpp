// Resizable pointer arrays: the element policy decides what leaving the array means.
#include "Files/Platform/cARRAY_STRUCTURE.h"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/MemoryManager.h"

namespace {

// Records the indices its policy is asked to delete.
class RecordingArray : public PtrArray {
 public:
  bool DeleteItem(uint64_t index) override {
    deleted.push_back(index);
    return PtrArray::DeleteItem(index);
  }
  std::vector<uint64_t> deleted;
};

int g_Values[5];

TEST(PtrArray, ShrinkingDeletesTheTailInOrderAndGrowingAddsNullSlots) {
  RecordingArray a;
  a.SetLength(5);
  for (uint64_t i = 0; i < 5; ++i) a.items[i] = &g_Values[i];
  a.SetLength(2);
  EXPECT_EQ(a.deleted, (std::vector<uint64_t>{2, 3, 4}));
  ASSERT_EQ(a.count, 2u);
  EXPECT_EQ(a.Get(0), &g_Values[0]);
  EXPECT_EQ(a.Get(1), &g_Values[1]);
  a.SetLength(5);
  EXPECT_EQ(a.Get(0), &g_Values[0]);
  for (uint64_t i = 2; i < 5; ++i) EXPECT_EQ(a.items[i], nullptr);
  EXPECT_EQ(a.Get(7), nullptr);
  // Length 0 frees the slots; growing again starts from a fresh, empty array.
  a.SetLength(0);
  EXPECT_EQ(a.items, nullptr);
  a.SetLength(3);
  for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(a.items[i], nullptr);
  EXPECT_FALSE(a.DeleteItem(3));
  a.Clear();
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(a.items, nullptr);
}

TEST(PtrArray, AnOwnedArrayFreesItsElementsAndTheBaseFreesNone) {
  {
    // Leak checking catches an element the owned array would not free.
    OwnedPtrArray owned;
    owned.SetLength(3);
    owned.items[0] = MemoryManager::Alloc(16, __FILE__, __LINE__, true);
    owned.items[2] = MemoryManager::Alloc(40, __FILE__, __LINE__, true);
    owned.SetLength(2);  // frees element 2
    EXPECT_EQ(owned.count, 2u);
  }
  {
    PtrArray base;
    base.SetLength(1);
    base.items[0] = &g_Values[0];
  }
  EXPECT_EQ(g_Values[0], 0);
}

}  // namespace
