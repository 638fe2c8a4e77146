// Change serials of the sequence-family objects and the keyframe-data base.
#include "Files/Sequence/Sequence_Class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Files/ScriptObject/KRL_Property.h"
#include "support/ObjectTestSupport.h"

namespace {

// A container over other objects: its refresh pulls up the newest serial of
// a changed child, and counts its runs.
class Watcher : public SequenceObjectBase {
 public:
  Watcher() : SequenceObjectBase(OBJECT_KIND_SEQUENCE_TRACK, "Watcher") {}
  void Refresh() override {
    ++refreshes;
    // HasChangedSince comes first because asking the child can run the child's own refresh, which
    // may raise the serial that the second test and the copy then read.
    for (SequenceObjectBase* child : children)
      if (child->HasChangedSince(changeSerial) && child->changeSerial > changeSerial)
        changeSerial = child->changeSerial;
  }
  // Not owned: the object layer frees the children, so the vector only borrows them.
  std::vector<SequenceObjectBase*> children;
  int refreshes = 0;
};

// The object layer is reset around each test; it frees the objects made.
class SerialTest : public objtest::ObjectLayerTest {};

TEST_F(SerialTest, ANewObjectHoldsItsConstructionSerialAndMarksAdvanceTheCounter) {
  EXPECT_GE(g_SequenceChangeSerial, 1);
  // The counter holds the next serial to hand out. If it reads 10 here, the constructor takes 10
  // and leaves 11; the two marks below take 11 and 12 and leave 13.
  const int64_t before = g_SequenceChangeSerial;
  auto* data = new SequenceKeyframeData();
  EXPECT_EQ(data->changeSerial, before);
  EXPECT_EQ(data->refreshSerial, before);
  EXPECT_EQ(g_SequenceChangeSerial, before + 1);
  EXPECT_FALSE(data->HasChangedSince(data->changeSerial));
  EXPECT_TRUE(data->HasChangedSince(data->changeSerial - 1));
  const int64_t created = data->changeSerial;
  data->MarkChanged();
  data->MarkChanged();
  EXPECT_EQ(g_SequenceChangeSerial, before + 3);
  EXPECT_EQ(data->changeSerial, before + 2);
  EXPECT_TRUE(data->HasChangedSince(created));
}

TEST_F(SerialTest, ARefreshRunsAtMostOncePerCounterValueAndPullsUpAChildsSerial) {
  auto* child = new SequenceKeyframeData();
  auto* watcher = new Watcher();
  watcher->children.push_back(child);
  const int64_t mine = watcher->changeSerial;
  EXPECT_FALSE(watcher->HasChangedSince(mine));
  // Counted after a first query, so that a refresh owed to the two constructions is already in the
  // number and the next query has nothing left to do.
  const int runs = watcher->refreshes;
  EXPECT_FALSE(watcher->HasChangedSince(mine));
  EXPECT_EQ(watcher->refreshes, runs) << "the counter did not move";
  child->MarkChanged();
  EXPECT_TRUE(watcher->HasChangedSince(mine));
  EXPECT_EQ(watcher->changeSerial, child->changeSerial);
  EXPECT_EQ(watcher->refreshes, runs + 1);
  // Past the 32-bit range the comparisons still hold.
  g_SequenceChangeSerial = int64_t{std::numeric_limits<int32_t>::max()} + 5;
  // The field is read directly, which runs no refresh, so this is still the small serial from
  // before the jump. The mark below takes the counter's value, 2147483652, and only the query
  // after it carries that up to the watcher.
  const int64_t seen = watcher->changeSerial;
  child->MarkChanged();
  EXPECT_GT(child->changeSerial, int64_t{std::numeric_limits<int32_t>::max()});
  EXPECT_TRUE(watcher->HasChangedSince(seen));
  EXPECT_EQ(watcher->changeSerial, child->changeSerial);
}

TEST_F(SerialTest, KeyframeDataIsKind16WithNoChannelUntilItsInterfaceIsSetUp) {
  auto* data = new SequenceKeyframeData();
  EXPECT_EQ(data->m_kind, OBJECT_KIND_KEYFRAME_DATA);
  EXPECT_EQ(data->channel, -1);
  EXPECT_EQ(data->m_class, nullptr) << "the constructor leaves the interface to the class built";
  // InitPrototype fills in both the class name and the prototype, so the null check on m_class has
  // to stand before it.
  data->InitPrototype();
  EXPECT_STREQ(data->m_class, "SequenceKeyframeData");
  ASSERT_NE(data->m_prototype, nullptr);
  EXPECT_STREQ(data->m_prototype->m_class, "SequenceKeyframeDataPrototype");
  EXPECT_TRUE(QVObjectBase::HasMember(data->m_prototype, "channel"));
}

}  // namespace
