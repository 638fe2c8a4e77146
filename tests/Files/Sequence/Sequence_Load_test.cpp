// Sequences and curves read from written packages: the record fields, the
// keys, tracks and embedded curves, the curve chunk read first wherever it
// lies, malformed chunks refused whole, and the lifetime of what was read.
#include "Files/Sequence/Sequence_Load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Game/Game_Load.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Sampled.h"
#include "Files/Sequence/Sequence_Track.h"
#include "support/GCTestSupport.h"
#include "support/PackageFixture.h"
#include "support/SequenceChunkWriter.h"

namespace {

using test::ChannelDesc;
using test::CurveDesc;
using test::KeyDesc;
using test::SequenceDesc;
using test::TrackDesc;

// The single channel runs from (0, 0) to (1, to), so the curve's value at 1 is `to` and a test can
// tell one curve from another by evaluating it there: Ramp("", 2) is expected to give 2.
CurveDesc Ramp(const std::string& name, float to) {
  CurveDesc c;
  c.name = name;
  c.channels.push_back({"x", 0, 16, {{0, 0}, {1, to}}});
  return c;
}

KeyDesc Key(float start, float length, std::vector<ChannelDesc> channels) {
  KeyDesc k;
  k.start = start;
  k.length = length;
  k.channels = std::move(channels);
  return k;
}

// A message key carries its texts in the channel's event list, whereas a moment key uses the
// channel's text field. Filling the wrong one would describe a different kind of key.
ChannelDesc Message(const std::string& text) {
  ChannelDesc d;
  d.events = {text};
  return d;
}

class SequenceLoad : public test::PackageFixture {
 protected:
  // Sequences and curves among the collector's roots.
  static int32_t RootedFamilyObjects() {
    // Counts the family's objects the collector holds as roots, by walking the keys of the root
    // map and testing each object's kind. With no root set yet there is nothing to walk and the
    // answer is 0.
    int32_t n = 0;
    if (g_pGCRootSet == nullptr) return 0;
    g_pGCRootSet->m_roots.ForEach([&](void* key, void*) {
      const uint32_t kind = static_cast<QVObjectBase*>(key)->m_kind;
      if (kind == OBJECT_KIND_SEQUENCE || kind == OBJECT_KIND_ANIMCURVE) ++n;
    });
    return n;
  }
  // The collection comes after the base teardown, so that whatever the teardown let go of can be
  // collected before the next test starts.
  void TearDown() override {
    test::PackageFixture::TearDown();
    GC_Collect(4);
  }
  // The curve chunk is written only when curves are given. A failed load is recorded with
  // EXPECT_TRUE, because ASSERT macros cannot be used in a function that returns a value. The
  // result may then be null, so callers assert on it before using it.
  CSequence* LoadOne(const SequenceDesc& s, const std::vector<CurveDesc>& curves = {}) {
    test::PackageWriter w;
    if (!curves.empty()) test::WriteCurveChunk(w, curves);
    test::WriteSequenceChunk(w, {s});
    EXPECT_TRUE(Load(w));
    return g_Sequences.Get(0);
  }
  static std::vector<SequenceTrack*> List(SequenceTrack* first) {
    std::vector<SequenceTrack*> out;
    for (SequenceTrack* t = first; t != nullptr; t = t->m_next) out.push_back(t);
    return out;
  }
  template <typename Data>
  static Data* Datum(SequenceTrack* track, int32_t key) {
    // Looks only at the key's first channel. The dynamic_cast gives null when the datum is of
    // another type than the test names. The key index is not checked against the store's count.
    return dynamic_cast<Data*>(Keyframe_GetFirstChannel(track->GetKeyframeStore()->keys[key])->value);
  }
};

TEST_F(SequenceLoad, TheRecordsFieldsAndItsMessageAndMomentKeys) {
  SequenceDesc s;
  s.name = "seq_walk";
  s.loopmode = 2;
  s.playbackSpeed = 12;
  s.playbackSpeedType = 1;
  s.length = 30;
  s.xorigin = -4;
  s.yorigin = 9;
  s.volume = 0.5f;
  // The sequence is 30 long. A key at 29.9999 is close enough to the end to be moved to 30, while
  // one at 29.9 keeps its frame. The later key is written first, yet is expected at index 1 after
  // the load.
  s.messages = {Key(29.9999f, 5, {Message("near_end")}), Key(29.9f, 5, {Message("stays")})};
  ChannelDesc moment;
  moment.text = "scr_none";
  s.moments = {Key(3, 7, {moment})};
  CSequence* q = LoadOne(s);
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q->m_name, "seq_walk");
  EXPECT_EQ(q->m_loopmode, 2);
  EXPECT_EQ(q->m_playbackSpeed, 12.0f);
  EXPECT_EQ(q->m_playbackSpeedType, 1);
  EXPECT_EQ(q->m_xorigin, -4.0f);
  EXPECT_EQ(q->m_yorigin, 9.0f);
  EXPECT_EQ(q->m_volume, 0.5f);
  EXPECT_EQ(q->m_createdInIDE, 1);
  SequenceKeyframeStoreBase* messages = q->m_messageEventKeyframes;
  ASSERT_EQ(messages->count, 2);
  EXPECT_EQ(messages->keys[0]->frame, 29.9f);
  EXPECT_EQ(messages->keys[1]->frame, 30.0f) << "snapped to the end";
  auto* last = static_cast<SequenceMessageEventKeyframeData*>(Keyframe_GetFirstChannel(messages->keys[1])->value);
  ASSERT_EQ(last->eventCount, 1);
  EXPECT_STREQ(last->events[0], "near_end");
  ASSERT_EQ(q->m_momentKeyframes->count, 1);
  // The keys were written with lengths 5 and 7, but message and moment keys are expected to come
  // back with length 0.
  for (SequenceKeyframeStoreBase* store : {messages, q->m_momentKeyframes})
    for (int32_t k = 0; k < store->count; ++k) EXPECT_EQ(store->keys[k]->length, 0.0f);
}

TEST_F(SequenceLoad, TracksFieldsByTypeAndTheirListsInReverse) {
  SequenceDesc s;
  TrackDesc text = test::Track("TextTrack", "A");
  ChannelDesc wrapTwo, wrapOne;
  wrapTwo.text = "hello";
  // Two values of wrap are tried, since a reader that took any non-zero value as true would pass
  // with 1 alone. Here 2 must read back as 0.
  wrapTwo.wrap = 2;
  wrapTwo.alignment = 0x0201;
  wrapOne.wrap = 1;
  text.keys = {Key(0, 1, {wrapTwo}), Key(2, 1, {wrapOne})};
  TrackDesc flag = test::Track("BoolTrack", "B");
  ChannelDesc high, low;
  // Both indexes are non-zero as whole numbers and differ only in the low byte: 0x101 gives 1 and
  // 0x100 gives 0. A test of the whole number would make both keys true.
  high.index = 0x101;
  low.index = 0x100;
  flag.keys = {Key(0, 1, {high}), Key(1, 1, {low})};
  // A curve entry of another text is only its own four bytes.
  flag.curves = {{"NotACurve", {}}};
  // This track is written after the one with the unknown curve entry. Its name, children and
  // attributes come out right only if the reader consumed exactly the bytes of that entry.
  TrackDesc group = test::Track("GroupTrack", "C");
  group.children = {test::Track("GroupTrack", "c1"), test::Track("InstanceTrack", "c2")};
  group.attributes = {{1, 0}, {2, 0}, {9, 0}};
  s.tracks = {text, flag, group};
  CSequence* q = LoadOne(s);
  ASSERT_NE(q, nullptr);
  // The tracks were written A, B, C and are linked C, B, A. So top[0] is the group, top[1] the
  // flag and top[2] the text track, and m_lastTrack is the one written first.
  std::vector<SequenceTrack*> top = List(q->m_firstTrack);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_STREQ(top[0]->m_name, "C");
  EXPECT_STREQ(top[2]->m_name, "A");
  EXPECT_EQ(q->m_lastTrack, top[2]);
  std::vector<SequenceTrack*> children = List(top[0]->m_firstChild);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_STREQ(children[0]->m_name, "c2");
  EXPECT_EQ(children[0]->m_type, 14);
  // children[1] is c1, the child written first, as child lists are reversed in the same way. Its
  // owner must be the group track itself.
  EXPECT_EQ(children[1]->m_owner, top[0]);
  EXPECT_TRUE(top[0]->HasAttribute(TrackAttribute::kHidden));
  EXPECT_TRUE(top[0]->HasAttribute(TrackAttribute::kDisabled));
  EXPECT_FALSE(top[0]->HasAttribute(9)) << "an unknown kind is read and dropped";

  auto* first = Datum<SequenceTextKeyframeData>(top[2], 0);
  EXPECT_EQ(first->wrap, 0) << "only 1 means wrap";
  EXPECT_STREQ(first->text, "hello");
  EXPECT_EQ(first->alignment, 0x0201u);
  EXPECT_EQ(Datum<SequenceTextKeyframeData>(top[2], 1)->wrap, 1);
  EXPECT_EQ(Datum<SequenceBoolKeyframeData>(top[1], 0)->value, 1) << "the low byte";
  EXPECT_EQ(Datum<SequenceBoolKeyframeData>(top[1], 1)->value, 0);
  EXPECT_TRUE(top[1]->m_curves.empty());
}

TEST_F(SequenceLoad, ColourKeysNameATableCurveOrOwnTheOneThatFollows) {
  SequenceDesc s;
  TrackDesc colour = test::Track("ColourTrack", "tint");
  colour.interpolation = 1;
  ChannelDesc named, owned;
  named.curveIndex = 3;
  owned.embedded = Ramp("", 2);
  // Index 0 is also that of a real curve, c0. The check below that Curve() returns the embedded
  // curve therefore shows that a key with its own curve does not take the table's.
  owned.curveIndex = 0;
  colour.keys = {Key(0, 10, {named}), Key(10, 10, {owned})};
  TrackDesc real = test::Track("RealTrack", "size");
  real.curves = {{"KVAnimCurve", Ramp("track_curve", 5)}};
  s.tracks = {colour, real};
  // The curve chunk follows the sequence chunk in the file.
  test::PackageWriter w;
  w.setOrder({"GEN8", "SEQN", "ACRV", "STRG"});
  test::WriteSequenceChunk(w, {s});
  test::WriteCurveChunk(w, {Ramp("c0", 1), Ramp("c1", 1), Ramp("c2", 1), Ramp("c3", 7)});
  ASSERT_TRUE(Load(w));
  CSequence* q = g_Sequences.Get(0);
  ASSERT_NE(q, nullptr);
  // Of the two tracks, the colour track was written first, so it stands last in the list and the
  // real track stands first.
  SequenceTrack* tint = q->m_lastTrack;
  ASSERT_EQ(tint->m_type, 4);
  EXPECT_EQ(static_cast<SampledTrack*>(tint)->m_interpolation, 1);
  auto* byIndex = Datum<SequenceColourKeyframeData>(tint, 0);
  ASSERT_NE(g_AnimCurves.Get(3), nullptr);
  EXPECT_STREQ(g_AnimCurves.Get(3)->m_name, "c3");
  EXPECT_EQ(byIndex->Curve(), g_AnimCurves.Get(3));
  auto* embedded = Datum<SequenceColourKeyframeData>(tint, 1);
  ASSERT_NE(embedded->embeddedCurve, nullptr);
  EXPECT_EQ(embedded->Curve(), embedded->embeddedCurve);
  EXPECT_EQ(embedded->embeddedCurve->m_index, -1) << "not in the table";
  EXPECT_FLOAT_EQ(embedded->embeddedCurve->m_channels[0]->Evaluate(1), 2.0f);
  // A track's own curve is an asset after the package's.
  SequenceTrack* size = q->m_firstTrack;
  ASSERT_EQ(size->m_curves.size(), 1u);
  // The package's curves c0 to c3 take indexes 0 to 3, so the track's curve gets 4. Had the chunks
  // been read in file order, this curve would have been made before the four others and could not
  // come after them.
  EXPECT_EQ(size->m_curves[0]->m_index, 4);
  EXPECT_EQ(g_AnimCurves.Get(3)->m_createdInIDE, 1);
}

TEST_F(SequenceLoad, AnEmptyChunkLeavesTheTableEmpty) {
  test::PackageWriter w;
  test::WriteSequenceChunk(w, {});
  ASSERT_TRUE(Load(w));
  // count() is the number of slots and live the number of sequences in them. Both must be 0: an
  // empty chunk does not even make the table grow.
  EXPECT_EQ(g_Sequences.count(), 0);
  EXPECT_EQ(g_Sequences.live, 0);
}

TEST_F(SequenceLoad, AMalformedChunkRefusesThePackageAndLeavesNothing) {
  // Each row names the fault, whether it goes into the curve chunk or the sequence chunk, and the
  // line reported. The entry at index 0 is good in both chunks, so the reported index is 1, and
  // anything built for the good entry before the fault was met would show up in the checks below.
  const struct {
    test::SequenceFault fault;
    bool curves;
    const char* line;
  } cases[] = {
      {test::SequenceFault::CountPastChunk, false, "the SEQN chunk is malformed at sequence 1"},
      {test::SequenceFault::OffsetOutsideImage, false, "the SEQN chunk is malformed at sequence 1"},
      {test::SequenceFault::TrackCutShort, false, "the SEQN chunk is malformed at sequence 1"},
      {test::SequenceFault::CurveTooManyPoints, false, "the SEQN chunk is malformed at sequence 1"},
      {test::SequenceFault::CurveTooManyPoints, true, "the ACRV chunk is malformed at curve 1"},
  };
  for (const auto& c : cases) {
    SequenceDesc good, bad;
    bad.tracks = {test::Track("GroupTrack", "g")};
    bad.tracks[0].curves = {{"KVAnimCurve", Ramp("", 1)}};
    test::PackageWriter w;
    if (c.curves) test::WriteCurveChunk(w, {Ramp("a", 1), Ramp("b", 1)}, c.fault);
    test::WriteSequenceChunk(w, {good, bad}, c.curves ? test::SequenceFault::None : c.fault);
    // Taken just before the load, so that the comparison does not depend on how many tracks
    // earlier cases or tests have made.
    const uint32_t tracks = g_SequenceTrackCounter;
    // Several rows expect the same line. Without clearing, the text left by one row would satisfy
    // the search of the next.
    console_.Clear();
    EXPECT_FALSE(Load(w)) << c.line;
    const std::string text = Console();
    EXPECT_NE(text.find(std::string("Error loading game data: ") + c.line + "\n"), std::string::npos) << text;
    EXPECT_EQ(g_Sequences.live, 0) << c.line;
    EXPECT_EQ(g_AnimCurves.live, 0) << c.line;
    EXPECT_EQ(g_SequenceTrackCounter, tracks) << "no track made: " << c.line;
    // An object left among the roots would be kept by every later collection, even though neither
    // table holds it any more.
    EXPECT_EQ(RootedFamilyObjects(), 0) << c.line;
  }
}

TEST_F(SequenceLoad, WhatWasReadLivesWhileTheTableHoldsItAndGoesWithTheAssets) {
  SequenceDesc s;
  TrackDesc real = test::Track("RealTrack", "r");
  ChannelDesc owned;
  owned.embedded = Ramp("", 3);
  real.keys = {Key(0, 10, {owned})};
  TrackDesc group = test::Track("GroupTrack", "g");
  group.children = {real};
  s.tracks = {group};
  CSequence* q = LoadOne(s, {Ramp("shared", 1)});
  ASSERT_NE(q, nullptr);
  SequenceTrack* child = q->m_firstTrack->m_firstChild;
  SequenceKeyframeStoreBase* store = child->GetKeyframeStore();
  SequenceKeyframeBase* key = store->keys[0];
  auto* datum = static_cast<SequenceRealKeyframeData*>(Keyframe_GetFirstChannel(key)->value);
  AnimationCurve* curve = datum->embeddedCurve;
  AnimationCurveChannel* channel = curve->m_channels[0];
  CurvePoint* point = channel->m_points[1];
  AnimationCurve* asset = g_AnimCurves.Get(0);
  // The pointers follow the chain of ownership: sequence, group track, child track, store, key,
  // datum, embedded curve, channel and point, and then the curve of the package's own chunk. If
  // the collector failed to mark one link, the index k in the message tells which object was lost.
  const void* const all[] = {q, q->m_firstTrack, child, store, key, datum, curve, channel, point, asset};
  for (int i = 0; i < 3; ++i) {
    GC_Collect(4);
    for (size_t k = 0; k < std::size(all); ++k) ASSERT_TRUE(gctest::InTable(all[k])) << k << " after " << i;
  }
  // Being in the table is not enough: the channel must still evaluate from its points, giving 3 at
  // 1.
  EXPECT_FLOAT_EQ(channel->Evaluate(1), 3.0f);
  // The package is forgotten before the last collection, since the tables hold the objects until
  // then. Afterwards the pointers may dangle, so they are only handed over as addresses and never
  // followed here.
  Game_ForgetPackage();
  EXPECT_EQ(g_Sequences.count(), 0);
  EXPECT_EQ(g_AnimCurves.count(), 0);
  GC_Collect(4);
  for (size_t k = 0; k < std::size(all); ++k) EXPECT_FALSE(gctest::InTable(all[k])) << k;
}

}  // namespace
