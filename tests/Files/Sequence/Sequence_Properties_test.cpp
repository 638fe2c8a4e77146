// The script properties of sequences, sequence instances and tracks: what a
// write stores, refuses or reports, and the parameter kind a name gives.
#include "Files/Sequence/Sequence_Properties.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Base/Console.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "support/ConsoleCapture.h"
#include "support/ReportCapture.h"
#include "support/SequenceWorld.h"
#include "support/Values.h"

namespace {

using test::ReadProperty;
using test::WriteProperty;

class SequenceProperties : public test::SequenceWorld {
 protected:
  void TearDown() override {
    SequenceInstance_FreeAll();
    SequenceWorld::TearDown();
  }
  static double Number(QVObjectBase* o, const char* name) {
    RValue v = ReadProperty(o, name);
    const double d = v.val;
    FreeRValue(&v);
    return d;
  }
  static void Write(QVObjectBase* o, const char* name, RValue v) {
    WriteProperty(o, name, &v);
    FreeRValue(&v);
  }
};

TEST_F(SequenceProperties, SequenceSettingsStoreTheirValueOrRefuseIt) {
  const struct {
    const char* property;
    double written, stored;
    const char* console;
  } cases[] = {
      {"loopmode", 2, 2, ""},
      {"loopmode", 3, 0, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
      {"playbackSpeedType", 1, 1, ""},
      {"playbackSpeedType", 2, 0,
       "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n"},
      {"length", -5, 0, ""},
      {"length", 12.5, 12.5, ""},
      {"volume", -1, 0, ""},
      {"volume", 0.5, 0.5, ""},
      {"playbackSpeed", -3, -3, ""},
      {"xorigin", 4, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " = " + std::to_string(c.written));
    CSequence* s = Sequence_New(&g_Sequences);
    s->m_loopmode = 0;
    s->m_playbackSpeedType = 0;
    test::ConsoleCapture console;
    Write(s, c.property, test::Real(c.written));
    EXPECT_EQ(Number(s, c.property), c.stored);
    EXPECT_EQ(console.Text(), c.console);
  }
}

TEST_F(SequenceProperties, InterpolationTakesStepOrLinearOnly) {
  SequenceTrack* track = SequenceTrack_New(3);
  Write(track, "interpolation", test::Real(1));
  EXPECT_EQ(Number(track, "interpolation"), 1);
  test::ConsoleCapture console;
  Write(track, "interpolation", test::Real(2));
  EXPECT_EQ(Number(track, "interpolation"), 1);
  EXPECT_EQ(console.Text(), "Trying to set interpolation property of track to out-of-bounds value 2.000000\n");
}

TEST_F(SequenceProperties, InstanceWritesClampTheHeadAndChooseOnlySequences) {
  CSequence* s = Sequence_New(&g_Sequences);
  s->m_length = 60;
  SequenceInstance* i = SequenceInstance_New();
  i->m_sequenceIndex = s->m_index;
  Write(i, "headPosition", test::Real(1000));
  EXPECT_EQ(i->m_headPosition, 60.0f);
  EXPECT_EQ(i->m_lastHeadPosition, 60.0f);
  Write(i, "headPosition", test::Real(-2));
  EXPECT_EQ(i->m_headPosition, 0.0f);
  Write(i, "headDirection", test::Real(-0.2));
  EXPECT_EQ(i->m_headDirection, -1.0f);
  Write(i, "headDirection", test::Real(0));
  EXPECT_EQ(i->m_headDirection, -1.0f) << "0 changes nothing";
  Write(i, "volume", test::Real(-1));
  EXPECT_EQ(i->m_volume, 0.0f);

  CSequence* other = Sequence_New(&g_Sequences);
  SequenceTrack* track = SequenceTrack_New(3);
  const struct {
    const char* what;
    RValue value;
    int32_t index;
    std::string console;
  } cases[] = {
      {"a track", test::ObjectValue(track), s->m_index, "sequence property - specified object is not a sequence\n"},
      {"an unknown index", test::Real(40), s->m_index, "sequence property - specified sequence does not exist\n"},
      {"an existing index", test::Real(other->m_index), other->m_index,
       "setting sequence ID " + std::to_string(other->m_index) + "!!!\n"},
      {"a sequence struct", test::ObjectValue(s), s->m_index,
       "setting sequence ID " + std::to_string(s->m_index) + "!!!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ConsoleCapture console;
    RValue v = c.value;
    WriteProperty(i, "sequence", &v);
    EXPECT_EQ(i->m_sequenceIndex, c.index);
    EXPECT_EQ(console.Text(), c.console);
  }
}

TEST_F(SequenceProperties, ReadsOfInstanceStateAndRefusedIndexes) {
  CSequence* s = Sequence_New(&g_Sequences);
  SequenceInstance* i = SequenceInstance_New();
  i->m_sequenceIndex = s->m_index;
  i->m_paused = 1;
  EXPECT_EQ(Number(i, "paused"), 1);
  EXPECT_EQ(Number(i, "finished"), 0);
  EXPECT_EQ(Number(i, "event_data"), -1);
  RValue seq = ReadProperty(i, "sequence");
  EXPECT_EQ(seq.pObj, s);
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] {
              RValue v = ReadProperty(s, "messageEventKeyframes", 0);
              FreeRValue(&v);
            }),
            "trying to index a property which is not an array");
}

TEST_F(SequenceProperties, ATrackNameGivesItsParameterKind) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"IMAGE_INDEX", 18}, {"Position", 14}, {"image_blend", 10}, {"frame_size", 20},
               {"TEXTEFFECT_GLOWEND", 27}, {"audioEffect_tremolo", 45}, {"wobble", 0}, {"", 0}};
  SequenceTrack* track = SequenceTrack_New(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(track, "name", test::StringValue(c.name));
    EXPECT_EQ(Number(track, "subType"), c.kind);
  }
  EXPECT_EQ(Sequence_ParameterKindOfName(nullptr), 0);
}

TEST_F(SequenceProperties, TrackFlagsAddOneMarkerAndAStorelessTrackHasNoKeyframes) {
  SequenceTrack* track = SequenceTrack_New(3);
  Write(track, "visible", test::Real(1));
  EXPECT_EQ(track->m_attributes, nullptr) << "true on a visible track changes nothing";
  Write(track, "visible", test::Real(0));
  Write(track, "visible", test::Real(0));
  EXPECT_EQ(track->m_attributes->count, 1);
  EXPECT_EQ(Number(track, "visible"), 0);
  Write(track, "visible", test::Real(1));
  EXPECT_EQ(Number(track, "visible"), 1);
  EXPECT_EQ(track->m_attributes->count, 0);
  SequenceTrack* group = SequenceTrack_New(11);
  EXPECT_EQ(Number(group, "keyframes"), -1);
}

TEST_F(SequenceProperties, TheTableKeepsAnInstanceThroughCollectionsUntilItLeaves) {
  CSequence* s = Sequence_New(&g_Sequences);
  SequenceInstance* i = SequenceInstance_New();
  i->m_sequenceIndex = s->m_index;
  for (int n = 0; n < 3; ++n) {
    GC_Collect(4);
    ASSERT_TRUE(gctest::InTable(i)) << "collection " << n;
    ASSERT_TRUE(gctest::InTable(s));
  }
  SequenceInstance_Unregister(i);
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(i));
  EXPECT_TRUE(gctest::InTable(s));
}

}  // namespace
