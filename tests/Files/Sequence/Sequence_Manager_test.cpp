// The sequence table: growth, slot reuse, a new sequence's defaults, names,
// and the objects a sequence's instance tracks name.
#include "Files/Sequence/Sequence_Manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/SequenceWorld.h"

namespace {

using test::AddKey;

class SequenceTable : public test::SequenceWorld {
 protected:
  // Gives one key to each object index, at frames 0, 1, 2 and so on, each 1 long. Instances({3,
  // 3}) therefore has two separate keys that name the same object.
  static SequenceTrack* Instances(std::initializer_list<int32_t> objects) {
    SequenceTrack* track = SequenceTrack_New(14);
    float at = 0;
    for (int32_t o : objects) AddKey<SequenceInstanceKeyframeData>(track, at++, 1)->objectIndex = o;
    return track;
  }
  static SequenceTrack* Plays(std::initializer_list<int32_t> sequences) {
    SequenceTrack* track = SequenceTrack_New(7);
    float at = 0;
    for (int32_t s : sequences) AddKey<SequenceSequenceKeyframeData>(track, at++, 1)->sequenceIndex = s;
    return track;
  }
};

TEST_F(SequenceTable, GrowsByDoublingAndReusesTheFirstFreeSlot) {
  std::vector<int32_t> capacities;
  std::vector<CSequence*> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(Sequence_New(&g_Sequences));
    capacities.push_back(g_Sequences.count());
  }
  // The first sequence grows the table to 1 slot, the second to 2 and the third to 4, which leaves
  // slot 3 free.
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
  ASSERT_TRUE(Sequence_Delete(&g_Sequences, made[1]));
  // Slot 1 has just been emptied and slot 3 has not been used yet. The lower one must be taken,
  // and live goes from 2 back to 3.
  CSequence* again = Sequence_New(&g_Sequences);
  EXPECT_EQ(g_Sequences.Get(1), again);
  EXPECT_EQ(again->m_index, 1);
  EXPECT_EQ(g_Sequences.live, 3);
  // Deleting a sequence the table no longer holds changes nothing, and the
  // next one made still finds the table full and grows it.
  EXPECT_FALSE(Sequence_Delete(&g_Sequences, made[1]));
  EXPECT_EQ(g_Sequences.live, 3);
  // This one takes slot 3, the last free one of 4. The fifth sequence then finds no room, so the
  // table doubles to 8 and the sequence lands at index 4.
  ASSERT_EQ(Sequence_New(&g_Sequences)->m_index, 3);
  CSequence* fifth = Sequence_New(&g_Sequences);
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->m_index, 4);
  EXPECT_EQ(g_Sequences.count(), 8);
  std::vector<int32_t> ids;
  Sequence_GetIds(ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(SequenceTable, ANewSequenceHasItsDefaultsAndTwoEmptyStores) {
  CSequence* s = Sequence_New(&g_Sequences);
  const RValue* create = QVObjectBase::FindMember(s, "event_create");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->val, -1.0);
  ASSERT_NE(QVObjectBase::FindMember(s, "event_broadcast_message"), nullptr);
  EXPECT_EQ(s->m_playbackSpeed, 30.0f);
  EXPECT_EQ(s->m_playbackSpeedType, 0);
  EXPECT_EQ(s->m_volume, 1.0f);
  EXPECT_EQ(s->m_loopmode, 0);
  ASSERT_NE(s->m_messageEventKeyframes, nullptr);
  ASSERT_NE(s->m_momentKeyframes, nullptr);
  // If both fields shared one store, a key added to the messages would also appear among the
  // moments.
  EXPECT_NE(s->m_messageEventKeyframes, s->m_momentKeyframes);
  EXPECT_EQ(s->m_messageEventKeyframes->count + s->m_momentKeyframes->count, 0);
  EXPECT_STREQ(s->m_prototype->m_class, "SequencePrototype");
  s->m_length = 42;
  RValue length = test::ReadProperty(s, "length");
  EXPECT_EQ(length.val, 42.0);
}

TEST_F(SequenceTable, NamesFindTheLowerSlotAndANullNameNothing) {
  CSequence* a = Sequence_New(&g_Sequences);
  CSequence* b = Sequence_New(&g_Sequences);
  // The third sequence keeps its null name. Both searches must pass over it: looking for a null
  // name must not match it, and looking for "nameless" must compare no text with it.
  Sequence_New(&g_Sequences);
  a->m_name = MemoryManager::StrDup("twin");
  b->m_name = MemoryManager::StrDup("twin");
  EXPECT_EQ(Sequence_FindByName(&g_Sequences, "twin"), a);
  EXPECT_EQ(Sequence_FindIndex("twin"), 0);
  EXPECT_EQ(Sequence_FindByName(&g_Sequences, nullptr), nullptr);
  EXPECT_EQ(Sequence_FindIndex("nameless"), -1);
}

TEST_F(SequenceTable, ObjectsOfNestedInstanceTracksAreListedOnceAndCyclesEnd) {
  CSequence* inner = Sequence_New(&g_Sequences);
  CSequence* outer = Sequence_New(&g_Sequences);
  inner->AddTrack(Instances({3}));
  SequenceTrack* group = SequenceTrack_New(11);
  // Object 3 is now named by two keys inside a group, by another top-level track, and by the inner
  // sequence that outer plays. The list must still hold it once.
  group->AddChild(Instances({3, 3}));
  outer->AddTrack(group);
  outer->AddTrack(Plays({inner->m_index}));
  outer->AddTrack(Instances({3}));
  EXPECT_EQ(Sequence_GetObjects(outer), (std::vector<int32_t>{3}));
  EXPECT_TRUE(Sequence_GetObjects(Sequence_New(&g_Sequences)).empty());
  // Two sequences that play each other: the walk ends.
  inner->AddTrack(Plays({outer->m_index}));
  inner->AddTrack(Instances({7}));
  // The track added last is met first, so 7 comes before 3. Object 3 is reached both in inner
  // itself and through outer, and is still listed once.
  EXPECT_EQ(Sequence_GetObjects(inner), (std::vector<int32_t>{7, 3}));
}

}  // namespace
