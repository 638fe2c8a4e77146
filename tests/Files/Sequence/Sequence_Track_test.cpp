// The sequence family: change serials through keys, stores and sampled
// tracks, one prototype per class, the evaluation path stack, tracks with
// their links, children and keys.
#include "Files/Sequence/Sequence_Track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Sequence/Sequence_Sampled.h"
#include "support/GCTestSupport.h"
#include "support/SequenceWorld.h"

namespace {

using test::AddKey;
using test::ChannelMap;

// Exercises sequence objects from single keyframe data up to whole track trees. Change serials
// come from one shared counter, and a store or track answers for changes in the keys below it.
// Tracks register under their id in the manager's map, links name their target by that id, and the
// collector keeps or frees a tree depending on whether its sequence still exists.
class Family : public test::SequenceWorld {};

TEST_F(Family, SerialsOfNewObjectsAndChangesBelowAKeyReachItsStoreAndItsSampledTrack) {
  auto* first = new SequenceBoolKeyframeData();
  auto* second = new SequenceBoolKeyframeData();
  // Holds only while nothing else takes a serial between the two constructions.
  EXPECT_EQ(second->changeSerial, first->changeSerial + 1);
  // The comparison is strict: an object has not changed since its own serial, only since an
  // earlier one.
  EXPECT_FALSE(second->HasChangedSince(second->changeSerial));
  EXPECT_TRUE(second->HasChangedSince(second->changeSerial - 1));

  auto* track = new SequenceRealTrack();
  auto* datum = AddKey<SequenceRealKeyframeData>(track, 0, 10);
  SequenceKeyframeStoreBase* store = track->GetKeyframeStore();
  SequenceKeyframeBase* key = store->keys[0];
  std::vector<int64_t> before;
  // Taken after the key was added, so only the MarkChanged below can make the answers true. Asking
  // with several values also shows that one answer does not spoil the next.
  for (int i = 0; i < 3; ++i) before.push_back(Sequence_TakeSerial());
  datum->MarkChanged();
  for (int64_t s : before) {
    EXPECT_TRUE(key->HasChangedSince(s)) << s;
    EXPECT_TRUE(store->HasChangedSince(s)) << s;
    EXPECT_TRUE(track->KeyframesNewerThan(s)) << s;
  }
  EXPECT_FALSE(track->KeyframesNewerThan(datum->changeSerial));
}

TEST_F(Family, EveryClassHasItsOwnPrototype) {
  auto* instance = new SequenceInstanceKeyframeData();
  auto* particle = new SequenceParticleKeyframeData();
  ASSERT_NE(instance->m_prototype, particle->m_prototype);
  EXPECT_TRUE(QVObjectBase::HasMember(particle->m_prototype, "particleSystemIndex"));
  EXPECT_FALSE(QVObjectBase::HasMember(particle->m_prototype, "objectIndex"));
  EXPECT_STREQ(particle->m_prototype->m_class, "SequenceParticleKeyframeDataPrototype");
  EXPECT_EQ((new SequenceParticleKeyframeData())->m_prototype, particle->m_prototype) << "shared by the class";

  auto* moment = new SequenceMomentKeyframeData();
  // Moment data goes by the general class name and not one of its own.
  EXPECT_STREQ(moment->m_class, "SequenceKeyframeData");
  const RValue* event = QVObjectBase::FindMember(moment, "event");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->val, -1.0);

  // Tracks: the base prototype and the three classes of their own.
  struct Case {
    int32_t type;
    const char* prototype;
    const char* last;
  };
  // Each row gives a track type, the class name of its prototype and a member that prototype must
  // have. Names are compared exactly, and the colour one has no "Track" in it.
  const Case cases[] = {{14, "SequenceTrackPrototype", "keyframes"},
                        {8, "SequenceClipMaskTrackPrototype", "subject"},
                        {3, "SequenceRealTrackPrototype", "interpolation"},
                        {4, "SequenceColourPrototype", "interpolation"},
                        {19, "SequenceAudioEffectTrackPrototype", "interpolation"}};
  for (const Case& c : cases) {
    SequenceTrack* track = SequenceTrack_New(c.type);
    ASSERT_NE(track, nullptr) << c.type;
    EXPECT_EQ(track->m_kind, OBJECT_KIND_SEQUENCE_TRACK);
    EXPECT_STREQ(track->m_prototype->m_class, c.prototype) << c.type;
    EXPECT_TRUE(QVObjectBase::HasMember(track->m_prototype, c.last)) << c.type;
  }
  // Pointers are compared: types without a class of their own share a single prototype object.
  EXPECT_EQ(SequenceTrack_New(1)->m_prototype, SequenceTrack_New(11)->m_prototype);
}

TEST_F(Family, ThePathStackGrowsByDoublingAndCopiesExactly) {
  EXPECT_EQ(g_SequenceEvalPath.capacity, 0);
  for (uint64_t e : {11u, 22u, 33u}) ASSERT_TRUE(SequenceEvalPath_Push(e));
  // Three entries leave room for four, since capacity doubles and does not grow to the exact
  // count.
  EXPECT_EQ(g_SequenceEvalPath.capacity, 4);
  SequenceEvalPath copy;
  ASSERT_TRUE(Sequence_CopyEvalPath(&copy));
  ASSERT_EQ(copy.count, 3);
  EXPECT_EQ(copy.entries[2], 33);
  // The copy has its own buffer, so it must be released with EvalPath_Free and does not follow
  // later pushes or pops.
  EXPECT_NE(copy.entries, g_SequenceEvalPath.entries);
  EvalPath_Free(&copy);
  // One pop more than there are entries; on an empty stack it must leave the count at 0, not -1.
  for (int i = 0; i < 4; ++i) SequenceEvalPath_Pop();
  EXPECT_EQ(g_SequenceEvalPath.count, 0);
  SequenceEvalPath empty;
  // The stack still has capacity 4 here, but copying no entries allocates nothing, so there is
  // nothing to free.
  ASSERT_TRUE(Sequence_CopyEvalPath(&empty));
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.entries, nullptr);
  EXPECT_EQ(EvalPath_Hash(empty), 0u);
}

TEST_F(Family, LinksAreFollowedToTheirEnd) {
  // Built from the far end, because a link stores the id of a track that must already exist.
  SequenceTrack* third = SequenceTrack_New(14);
  AddKey<SequenceInstanceKeyframeData>(third, 0, 1);
  SequenceTrack* second = SequenceTrack_New(14);
  second->AddAttribute(new TrackLinkAttribute(third->m_id));
  SequenceTrack* first = SequenceTrack_New(14);
  first->AddAttribute(new TrackLinkAttribute(second->m_id));
  EXPECT_EQ(GetTrackKeyframeStore(first), third->GetKeyframeStore());
  EXPECT_EQ(GetTrackKeyframeCount(first), 1);
  // LinkedTrack takes a single step, while GetTrackKeyframeStore walks on to the third track.
  EXPECT_EQ(first->LinkedTrack(), second);

  SequenceTrack* missing = SequenceTrack_New(14);
  missing->AddAttribute(new TrackLinkAttribute(0x7FFFFFF0u));
  // A link whose id matches no track falls back to the track's own store. Type 11 has no store, so
  // the same fallback gives null below and callers must expect that.
  EXPECT_EQ(GetTrackKeyframeStore(missing), missing->GetKeyframeStore());
  SequenceTrack* group = SequenceTrack_New(11);
  group->AddAttribute(new TrackLinkAttribute(0x7FFFFFF0u));
  EXPECT_EQ(GetTrackKeyframeStore(group), nullptr);

  // Two tracks linking to each other end the walk instead of looping.
  SequenceTrack* a = SequenceTrack_New(14);
  SequenceTrack* b = SequenceTrack_New(14);
  a->AddAttribute(new TrackLinkAttribute(b->m_id));
  b->AddAttribute(new TrackLinkAttribute(a->m_id));
  // Only a non-null result is required; which of the two stores the walk ends on is left open.
  EXPECT_NE(GetTrackKeyframeStore(a), nullptr);
}

TEST_F(Family, ChildrenGoInFrontAndIdsFollowEachOther) {
  SequenceTrack* parent = SequenceTrack_New(11);
  SequenceTrack* a = SequenceTrack_New(11);
  SequenceTrack* b = SequenceTrack_New(11);
  SequenceTrack* c = SequenceTrack_New(11);
  EXPECT_EQ(b->m_id, a->m_id + 1);
  // Each child becomes the new first one, so adding a, b, c reads c, b, a, and m_lastChild stays
  // the earliest added.
  for (SequenceTrack* t : {a, b, c}) parent->AddChild(t);
  std::vector<SequenceTrack*> order;
  for (SequenceTrack* t = parent->m_firstChild; t != nullptr; t = t->m_next) order.push_back(t);
  EXPECT_EQ(order, (std::vector<SequenceTrack*>{c, b, a}));
  EXPECT_EQ(parent->m_lastChild, a);
  EXPECT_EQ(a->m_prev, b);
  EXPECT_EQ(c->m_prev, nullptr);
  EXPECT_EQ(b->m_owner, parent);
  EXPECT_EQ(g_SequenceManager.trackMap.Find(static_cast<int32_t>(b->m_id)), b);
}

TEST_F(Family, KeysKeepStartOrderAndRefuseATakenStart) {
  SequenceTrack* track = SequenceTrack_New(1);
  // Added out of order on purpose: 5, 1, 3 must be stored as 1, 3, 5.
  for (float start : {5.0f, 1.0f, 3.0f}) AddKey<SequenceGraphicKeyframeData>(track, start, 1);
  SequenceKeyframeStoreBase* store = track->GetKeyframeStore();
  ASSERT_EQ(store->count, 3);
  EXPECT_EQ(store->keys[0]->frame, 1.0f);
  EXPECT_EQ(store->keys[2]->frame, 5.0f);
  // Read before the refused add, to show that a refusal does not mark the store as changed.
  const int64_t serial = store->changeSerial;
  KeyframeChannelMap* map = ChannelMap({new SequenceGraphicKeyframeData()});
  EXPECT_FALSE(store->AddKeyframe(false, map, 3.0f, 9.0f));
  // A refused map still belongs to the caller, so it is deleted here.
  delete map;
  EXPECT_EQ(store->count, 3);
  // The key at 3 keeps its length 1; the refused 9 must not overwrite it.
  EXPECT_EQ(store->keys[1]->length, 1.0f);
  EXPECT_EQ(store->changeSerial, serial);

  auto* colour = new SequenceColourKeyframeData();
  EXPECT_EQ(colour->colour, 0xFFFFFFFFu);
  // An index of -1 means no curve, and the default colour is opaque white.
  EXPECT_EQ(colour->curveIndex, -1);
  EXPECT_FALSE(colour->HasCurve());
}

TEST_F(Family, AStoreDrivenTrackKeepsItsTreeThroughTheCollector) {
  CSequence* sequence = Sequence_New(&g_Sequences);
  SequenceTrack* group = SequenceTrack_New(11);
  SequenceTrack* child = SequenceTrack_New(14);
  auto* datum = AddKey<SequenceInstanceKeyframeData>(child, 0, 1);
  group->AddChild(child);
  sequence->AddTrack(SequenceTrack_New(7));
  sequence->AddTrack(group);
  SequenceKeyframeStoreBase* store = child->GetKeyframeStore();
  // The id is copied now because child must not be read once the second collection has freed it.
  const auto childId = static_cast<int32_t>(child->m_id);
  SequenceKeyframeBase* key = store->keys[0];
  GC_Collect(4);
  // One object from each level, from sequence to keyframe data, so a break in the chain shows up
  // as the index of the first one lost.
  const void* const kept[] = {sequence, group, child, store, key, datum};
  for (size_t i = 0; i < std::size(kept); ++i) ASSERT_TRUE(gctest::InTable(kept[i])) << i;
  Sequence_Delete(&g_Sequences, sequence);
  GC_Collect(4);
  // From here the pointers serve only as addresses to look up; the objects behind them are gone.
  EXPECT_FALSE(gctest::InTable(child));
  EXPECT_FALSE(gctest::InTable(datum));
  EXPECT_EQ(g_SequenceManager.trackMap.Find(childId), nullptr) << "freed tracks leave the map";
}

}  // namespace
