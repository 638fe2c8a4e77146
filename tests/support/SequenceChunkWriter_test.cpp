/*
 * Writes SEQN chunks into a package and parses them with the runner's Sequence_ReadRecord, so a
 * test fails when writer and reader disagree about the layout. Entries finds where each record
 * starts, and a SequenceReader begins at that offset within a view of the package. The first test
 * checks the contents of one well-formed record; the second checks which records are still
 * readable when a fault is written on purpose.
 */
#include "support/SequenceChunkWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Base/PackageView.h"
#include "Files/Sequence/Sequence_Records.h"

namespace {

using test::ChannelDesc;
using test::KeyDesc;
using test::SequenceDesc;
using test::TrackDesc;

// The written chunk's list: entry offsets, by the chunk's own count.
std::vector<uint32_t> Entries(const test::Package& p, const char* tag) {
  // The count lies 4 bytes into the body and the offsets follow from byte 8, so two sequences have
  // theirs at body + 8 and body + 12.
  const uint32_t body = p.chunkBodies.at(tag);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < p.u32At(body + 4); ++i) out.push_back(p.u32At(body + 8 + 4 * i));
  return out;
}

// The view refers to the package's own bytes, so the package has to outlive it.
PackageView View(test::Package& p) {
  PackageView v;
  v.base = p.base();
  v.size = p.size();
  return v;
}

// One track of every type, each with a key of one channel, read back by the
// runner's record reader: the writer and the reader agree on every layout.
TEST(SequenceChunkWriter, EveryTrackTypeReadsBackWithItsKeys) {
  const char* const types[] = {"GraphicTrack", "AudioTrack",       "RealTrack",         "ColourTrack",
                               "BoolTrack",    "StringTrack",      "SequenceTrack",     "ClipMaskTrack",
                               "ClipMask_Mask", "ClipMask_Subject", "GroupTrack",        "SpriteFramesTrack",
                               "InstanceTrack", "TextTrack",        "ParticleTrack",     "AudioEffectTrack"};
  SequenceDesc s;
  s.name = "all";
  ChannelDesc message;
  message.events = {"a", "", "b"};
  s.messages = {KeyDesc{1, 1, 0, {message}}};
  for (const char* type : types) {
    TrackDesc t = test::Track(type, std::string("t_") + type);
    // The same channel, with index, text and curve all set, goes to each track type; the checks
    // below tell which types bring a curve back.
    ChannelDesc d;
    d.channel = 2;
    d.index = 7;
    d.text = "words";
    d.embedded = test::CurveDesc{"", {{"c", 1, 4, {{0, 0}, {1, 1}}}}};
    t.keys = {KeyDesc{0, 4, 1, {d}}};
    t.attributes = {{0, 99}, {1, 0}};
    s.tracks.push_back(t);
  }
  s.events = {{3, "scr"}};
  ChannelDesc moment;
  moment.text = "scr";
  s.moments = {KeyDesc{2, 0, 0, {moment}}};
  test::PackageWriter w;
  test::WriteSequenceChunk(w, {s});
  test::Package p = w.build();
  const std::vector<uint32_t> entries = Entries(p, "SEQN");
  ASSERT_EQ(entries.size(), 1u);
  const PackageView view = View(p);
  SequenceReader r{view, entries[0], p.size()};
  SequenceRecord read;
  ASSERT_TRUE(Sequence_ReadRecord(r, &read));
  EXPECT_STREQ(read.name, "all");
  ASSERT_EQ(read.messages.size(), 1u);
  ASSERT_EQ(read.messages[0].channels[0].events.size(), 3u);
  EXPECT_EQ(read.messages[0].channels[0].events[1], nullptr) << "an empty text is offset 0";
  ASSERT_EQ(read.tracks.size(), 16u);
  for (const TrackRecord& t : read.tracks) {
    EXPECT_EQ(t.attributes.size(), 2u) << t.type;
    EXPECT_EQ(t.attributes[0].second, 99u) << t.type;
    // A key was given to each track, yet types 8 to 11 are expected to come back without one. The
    // loop has to move on for them before it looks at keys[0].
    const bool keyed = t.type < 8 || t.type > 11;
    ASSERT_EQ(t.keys.size(), keyed ? 1u : 0u) << t.type;
    if (!keyed) continue;
    EXPECT_EQ(t.keys[0].length, 4.0f) << t.type;
    EXPECT_TRUE(t.keys[0].stretch) << t.type;
    EXPECT_EQ(t.keys[0].channels[0].channel, 2) << t.type;
    // The curve was set on each channel, but only types 3, 4 and 19 are expected to return it.
    const bool curved = t.type == 3 || t.type == 4 || t.type == 19;
    EXPECT_EQ(t.keys[0].channels[0].curve != nullptr, curved) << t.type;
  }
  ASSERT_EQ(read.events.size(), 1u);
  EXPECT_EQ(read.events[0].event, 3);
  ASSERT_EQ(read.moments.size(), 1u);
  EXPECT_STREQ(read.moments[0].channels[0].text, "scr");
}

TEST(SequenceChunkWriter, TheMalformedVariantsAreWhereTheyClaim) {
  SequenceDesc good, bad;
  bad.tracks = {test::Track("GroupTrack", "g")};
  // The curve hangs on the track itself here, not on a key's channel, and has a single point.
  bad.tracks[0].curves = {{"KVAnimCurve", test::CurveDesc{"", {{"c", 0, 16, {{0, 0}}}}}}};
  for (test::SequenceFault fault :
       {test::SequenceFault::None, test::SequenceFault::CountPastChunk, test::SequenceFault::OffsetOutsideImage,
        test::SequenceFault::TrackCutShort, test::SequenceFault::CurveTooManyPoints}) {
    test::PackageWriter w;
    test::WriteSequenceChunk(w, {good, bad}, fault);
    test::Package p = w.build();
    const std::vector<uint32_t> entries = Entries(p, "SEQN");
    ASSERT_EQ(entries.size(), 2u);
    const PackageView view = View(p);
    const uint32_t body = p.chunkBodies.at("SEQN");
    // The word just before the body holds the chunk's length, so end is the first byte after the
    // chunk: a body at 100 with length 60 ends at 160. The reader gets this tighter limit instead
    // of the package size.
    const uint64_t end = body + p.u32At(body - 4);
    SequenceRecord first;
    SequenceReader r0{view, entries[0], end};
    // The first record has to stay readable under each fault, which shows that the damage is
    // confined to the second.
    EXPECT_TRUE(Sequence_ReadRecord(r0, &first)) << static_cast<int>(fault);
    if (fault == test::SequenceFault::OffsetOutsideImage) {
      // This fault shows in the offset itself, which lies beyond the image, so no read is tried
      // from it.
      EXPECT_GE(entries[1], p.size());
      continue;
    }
    SequenceRecord second;
    SequenceReader r1{view, entries[1], end};
    // One check serves both outcomes. With None the second record must read, which proves its
    // content valid; with the three other faults that get here the read must fail.
    EXPECT_EQ(Sequence_ReadRecord(r1, &second), fault == test::SequenceFault::None) << static_cast<int>(fault);
  }
}

}  // namespace
