// The global object table: index order, growth, reuse, and the thread check.
#include <thread>
#include <vector>

#include "support/ObjectTestSupport.h"

namespace {

using objtest::ObjectLayerTest;

// Asks for a capacity of 0, as these tests look at the index an object gets and not at its
// members.
QVObjectBase* NewStruct() { return QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT); }

TEST_F(ObjectLayerTest, FirstObjectsTakeIndicesInOrderAndThe129thGrowsTheTableTo193) {
  std::vector<QVObjectBase*> objects;
  for (int i = 0; i < 128; ++i) {
    objects.push_back(NewStruct());
    ASSERT_EQ(objects.back()->m_slot, i);
  }
  EXPECT_EQ(g_GCObjectTable.capacity, 128);
  // One bit per index in 32-bit words: 128 / 32 = 4.
  EXPECT_EQ(g_GCObjectTable.usedWords, 4);

  QVObjectBase* extra = NewStruct();
  EXPECT_EQ(extra->m_slot, 128);
  EXPECT_EQ(g_GCObjectTable.capacity, 193);
  // 193 indices fill six words and need one bit of a seventh, so the word count is rounded up.
  EXPECT_EQ(g_GCObjectTable.usedWords, 7);
  EXPECT_EQ(g_GCObjectTable.used, 129);
  // The indices gained by growing must read as empty, since lookups go over the whole capacity.
  for (int i = 129; i < 193; ++i) EXPECT_EQ(g_GCObjectTable.objects[i], nullptr);
  EXPECT_EQ(g_GCObjectTable.objects[128], extra);
  // Index 128 falls in word 128 / 32 = 4, at bit 0.
  EXPECT_NE(g_GCObjectTable.usedBits[4] & 1u, 0u);
  // The table keeps indexing every object where its slot says.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(g_GCObjectTable.objects[i], objects[i]);
}

TEST_F(ObjectLayerTest, FreedIndicesAreReusedLastFreedFirst) {
  std::vector<QVObjectBase*> objects;
  for (int i = 0; i < 12; ++i) objects.push_back(NewStruct());
  GC_FreeObjectSlot(objects[5], false);
  EXPECT_EQ(g_GCObjectTable.objects[5], nullptr);
  // Freeing has to undo three things together: the table entry, the used bit and the count.
  EXPECT_EQ(g_GCObjectTable.usedBits[0] & (1u << 5), 0u);
  EXPECT_EQ(g_GCObjectTable.used, 11);
  EXPECT_EQ(NewStruct()->m_slot, 5);

  GC_FreeObjectSlot(objects[3], false);
  GC_FreeObjectSlot(objects[9], false);
  // 9 was freed after 3 and so comes back first. When both are taken again, the next new index is
  // 12, right after the first twelve.
  EXPECT_EQ(NewStruct()->m_slot, 9);
  EXPECT_EQ(NewStruct()->m_slot, 3);
  EXPECT_EQ(NewStruct()->m_slot, 12);
}

TEST_F(ObjectLayerTest, FreeingAnObjectTwiceDoesNotCorruptTheTable) {
  QVObjectBase* a = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* b = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  const int32_t slotB = b->m_slot;
  GC_ReleaseObjectSlot(a);
  // The second release must change nothing: used stays at 1, and the index is not handed out
  // twice.
  GC_ReleaseObjectSlot(a);
  EXPECT_EQ(g_GCObjectTable.used, 1);
  EXPECT_EQ(g_GCObjectTable.objects[slotB], b);
  // a's slot is given back once; b keeps its own.
  QVObjectBase* c = NewStruct();
  QVObjectBase* d = NewStruct();
  EXPECT_NE(c->m_slot, slotB);
  EXPECT_NE(d->m_slot, slotB);
  // If the index had been given back twice, c and d would share it.
  EXPECT_NE(c->m_slot, d->m_slot);
  // The index a once had may belong to c or d by now, so it is cleared before a goes through the
  // free call.
  a->m_slot = -1;
  GC_FreeObjectSlot(a, false);
}

TEST_F(ObjectLayerTest, AllocatingOffTheMainThreadIsReportedAndStillWorks) {
  test::ConsoleCapture capture;
  QVObjectBase* made = nullptr;
  std::thread worker([&] { made = NewStruct(); });
  // made is written by the worker, so it may be read only after the join.
  worker.join();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(g_GCObjectTable.objects[made->m_slot], made);
  EXPECT_NE(test::ConsoleCapture::Text().find(
                "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n"
                "You are allocating a struct/array on a thread - this can also be caused by putting an "
                "object\x07rray into a data structure (i.e. a ds_map) on a thread\n"),
            std::string::npos)
      << test::ConsoleCapture::Text();

  // Drops the report from the worker, so that the empty text below shows the main thread's
  // allocation printed nothing.
  test::ConsoleCapture::Clear();
  NewStruct();
  EXPECT_EQ(test::ConsoleCapture::Text(), "");
}

}  // namespace
