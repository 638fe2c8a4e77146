// The animation-curve and sequence builtins of the resource group.
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Track.h"
#include "support/ResourceFixture.h"

namespace {

using test::Real;
using test::StringValue;

// Every test drives the builtins by name through the fixture. Errors() joins the messages gathered
// so far with "|" and takes them, so a later check in the same test sees only what came after the
// previous one.
class CurveBuiltins : public test::ResourceFixture {
 protected:
  // A run-time curve with one channel through the points; the channel.
  AnimationCurveChannel* NewChannel(const char* name, std::initializer_list<CurveSample> points) {
    // The curve is made through the builtin, which enters it among the curves a script can name.
    // ChannelsByNameAndIndex relies on that and reaches this curve as number 0.
    const RValue curve = Call("animcurve_create", {});
    auto* c = static_cast<AnimationCurve*>(curve.pObj);
    auto* channel = new AnimationCurveChannel();
    channel->m_name = MemoryManager::StrDup(name);
    std::vector<CurvePoint*> made;
    for (const CurveSample& p : points) {
      made.push_back(new CurvePoint());
      made.back()->posx = p.x;
      made.back()->value = p.y;
    }
    // The channel takes over the list of points here, so made must not be used afterwards. Tests
    // reach a point through channel->m_points, as the edit in the evaluation test does.
    channel->SetPoints(std::move(made));
    c->SetChannels({channel});
    return channel;
  }
  // The channel goes in as an object value, the form a script would hold, and the answer comes
  // back as a number.
  double Evaluate(AnimationCurveChannel* channel, double x) {
    return Number("animcurve_channel_evaluate", {test::ObjectValue(channel), Real(x)});
  }
};

TEST_F(CurveBuiltins, EvaluationClampsSearchesAndInterpolates) {
  AnimationCurveChannel* channel = NewChannel("x", {{0.0f, 0.0f}, {0.5f, 10.0f}, {1.0f, 4.0f}});
  struct Case {
    double x, value;
  };
  // The points are (0, 0), (0.5, 10) and (1, 4). Inputs of -1 and 3 lie outside them and take the
  // nearest end's value. 0.25 is halfway from 0 to 10 and gives 5; 0.75 is halfway from 10 down to
  // 4 and gives 7. The inputs 0, 0.5 and 1 hit points exactly.
  const Case cases[] = {{-1, 0}, {0, 0}, {0.25, 5}, {0.5, 10}, {0.75, 7}, {1, 4}, {3, 4}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(static_cast<float>(Evaluate(channel, c.x)), static_cast<float>(c.value)) << c.x;
  // An edit is seen at the next evaluation.
  channel->m_points[2]->value = 8.0f;
  // The value was written straight into the field, so the point has to be told that it changed
  // before the channel is evaluated again.
  channel->m_points[2]->MarkChanged();
  EXPECT_FLOAT_EQ(static_cast<float>(Evaluate(channel, 1)), 8.0f);
  EXPECT_EQ(Errors(), "");
}

TEST_F(CurveBuiltins, ChannelsWithFewerThanTwoSamplesAreSafe) {
  // With no points there is nothing to interpolate and the answer is 0. A single point gives its
  // own value for an x elsewhere: 0.9 still yields the 6 stored at 0.3.
  EXPECT_EQ(Evaluate(NewChannel("none", {}), 0.5), 0.0);
  EXPECT_EQ(Evaluate(NewChannel("one", {{0.3f, 6.0f}}), 0.9), 6.0);
  // The number 3 is not a channel object, and the next call lacks its second argument. Each call
  // leaves one message, in call order.
  Call("animcurve_channel_evaluate", {Real(3), Real(0)});
  Call("animcurve_channel_evaluate", {Real(3)});
  EXPECT_EQ(Errors(),
            "animcurve_channel_evaluate() - first parameter is not valid animation curve channel|"
            "animcurve_channel_evaluate() - wrong number of arguments");
}

TEST_F(CurveBuiltins, ChannelsByNameAndIndex) {
  NewChannel("alpha", {});
  const RValue byName = Call("animcurve_get_channel", {Real(0), StringValue("alpha")});
  EXPECT_EQ(GetRValueKind(&byName), VALUE_OBJECT);
  // An unknown name is an ordinary miss: -1 and no message. An index past the channels, such as 5
  // below, also gives -1 but does report.
  EXPECT_EQ(Number("animcurve_get_channel", {Real(0), StringValue("beta")}), -1.0);
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Number("animcurve_get_channel", {Real(0), Real(5)}), -1.0);
  EXPECT_EQ(Number("animcurve_get_channel_index", {Real(0), StringValue("alpha")}), 0.0);
  // Looking up an index needs a name, so a number in its place is refused.
  Call("animcurve_get_channel_index", {Real(0), Real(1)});
  EXPECT_EQ(Errors(),
            "animcurve_get_channel() - specified channel index out of range|"
            "animcurve_get_channel() - second parameter must be channel name");
}

TEST_F(CurveBuiltins, ObjectsLoadedWithTheGameCannotBeDestroyed) {
  // The first sequence entered in the manager gets index 0, which the calls below use to name it.
  CSequence* loaded = Sequence_New(&g_Sequences);
  loaded->m_createdInIDE = 1;
  loaded->m_name = MemoryManager::StrDup("seq_intro");
  // The flag set above is what blocks the destruction. The call reports, and the sequence can
  // still be found by index and by name.
  Call("sequence_destroy", {Real(0)});
  EXPECT_EQ(Errors(), "sequence_destroy() - can't delete a sequence created in the IDE");
  EXPECT_EQ(Number("sequence_exists", {Real(0)}), 1.0);
  const RValue byName = Call("sequence_get", {StringValue("seq_intro")});
  EXPECT_EQ(byName.pObj, loaded);
  // The run-time sequence takes the next index, 1, and carries no such flag.
  const RValue made = Call("sequence_create", {});
  ASSERT_EQ(GetRValueKind(&made), VALUE_OBJECT);
  EXPECT_EQ(Number("sequence_exists", {Real(1)}), 1.0);
  // A successful destroy also answers -1, so the return value cannot tell success from failure.
  // The two exists calls below do that, once by index and once by the old object.
  EXPECT_EQ(Number("sequence_destroy", {Real(1)}), -1.0);
  EXPECT_EQ(Number("sequence_exists", {Real(1)}), 0.0);
  EXPECT_EQ(Number("sequence_exists", {test::ObjectValue(made.pObj)}), 0.0);
  const RValue curve = Call("animcurve_create", {});
  // Setting the flag by hand makes a run-time curve count as one loaded with the game.
  static_cast<AnimationCurve*>(curve.pObj)->m_createdInIDE = 1;
  Call("animcurve_destroy", {test::ObjectValue(curve.pObj)});
  EXPECT_EQ(Errors(), "animcurve_destroy() - can't delete a curve created in the IDE");
  EXPECT_EQ(Number("animcurve_exists", {test::ObjectValue(curve.pObj)}), 1.0);
}

TEST_F(CurveBuiltins, ASpritesOwnSequenceIsNoAsset) {
  // Made with new and not through Sequence_New, so it is a sequence object that the manager has no
  // entry for. It is rooted to keep the collector from taking it during the test, and the root is
  // removed at the end.
  auto* own = new CSequence();
  GC_AddRoot(own);
  // Being a sequence object is not enough for sequence_exists; the one entered in g_Sequences
  // below passes the same call.
  EXPECT_EQ(Number("sequence_exists", {test::ObjectValue(own)}), 0.0);
  CSequence* asset = Sequence_New(&g_Sequences);
  EXPECT_EQ(Number("sequence_exists", {test::ObjectValue(asset)}), 1.0);
  GC_RemoveRoot(own);
}

TEST_F(CurveBuiltins, FactoriesKnowTheirTypeCodes) {
  // Each refused code adds its own message, so five codes give five messages in one string.
  for (double code : {12.0, 15.0, 16.0, 0.0, 20.0}) Call("sequence_track_new", {Real(code)});
  EXPECT_EQ(Errors(),
            "Unsupported track type|Unsupported track type|Unsupported track type|Unsupported track type|"
            "Unsupported track type");
  for (double code : {8.0, 12.0}) Call("sequence_keyframe_new", {Real(code)});
  // Keyframe data has its own factory but reports an unknown code in the same words as the
  // keyframe factory.
  Call("sequence_keyframedata_new", {Real(19)});
  EXPECT_EQ(Errors(), "Unsupported keyframe type|Unsupported keyframe type|Unsupported keyframe type");
  const RValue track = Call("sequence_track_new", {Real(14)});
  ASSERT_EQ(GetRValueKind(&track), VALUE_OBJECT);
  EXPECT_STREQ(track.pObj->m_class, "InstanceTrack");
  // Code 16 is accepted for keyframe data although the loop above saw it refused for a track: each
  // factory has its own set of codes.
  const RValue data = Call("sequence_keyframedata_new", {Real(16)});
  EXPECT_STREQ(data.pObj->m_class, "SequenceKeyframeData");
  EXPECT_EQ(Errors(), "");
}

TEST_F(CurveBuiltins, AKeyframeIsTheKeyOfItsTypeAndTypesWithoutAStoreAreRefused) {
  // The range runs past both ends of the accepted codes. 1 to 7 and 13 to 18 are accepted, 13 in
  // all; the other ten, -1, 0, 8 to 12 and 19 to 21, are refused.
  for (int32_t type = -1; type <= 21; ++type) {
    const bool accepted = (type >= 1 && type <= 7) || (type >= 13 && type <= 18);
    const RValue r = Call("sequence_keyframe_new", {Real(type)});
    if (accepted) {
      // A fatal check, because the lines below follow r.pObj. Taking the errors on each pass keeps
      // one type's message from being counted against the next.
      ASSERT_EQ(GetRValueKind(&r), VALUE_OBJECT) << type;
      EXPECT_EQ(r.pObj->m_kind, OBJECT_KIND_KEYFRAME) << type;
      EXPECT_STREQ(r.pObj->m_class, "SequenceKeyframe");
      EXPECT_EQ(static_cast<SequenceKeyframeBase*>(r.pObj)->type, type);
      EXPECT_EQ(Errors(), "") << type;
    } else {
      EXPECT_EQ(Errors(), "Unsupported keyframe type") << type;
    }
  }
}

// A track of the type whose keys name the indices, one key per index.
SequenceTrack* TrackNaming(int32_t type, std::initializer_list<int32_t> indices) {
  // Keys start at frames 0, 1, 2 and so on with a length of 1, so they follow each other without
  // overlap, in the order of the indices.
  SequenceTrack* track = SequenceTrack_New(type);
  float frame = 0.0f;
  for (int32_t index : indices) {
    SequenceKeyframeData* data = SequenceKeyframeData_New(type);
    // The cast is unchecked: type 14 gets instance data and everything else is treated as sequence
    // data. Callers may therefore pass only 14 or 7.
    if (type == 14) static_cast<SequenceInstanceKeyframeData*>(data)->objectIndex = index;
    else static_cast<SequenceSequenceKeyframeData*>(data)->sequenceIndex = index;
    auto* map = new KeyframeChannelMap(1);
    map->Init();
    map->Insert(0, data);
    track->GetKeyframeStore()->AddKeyframe(false, map, frame, 1.0f);
    frame += 1.0f;
  }
  return track;
}

TEST_F(CurveBuiltins, ObjectsOfASequenceAreListedOnceInTheOrderMet) {
  CSequence* inner = Sequence_New(&g_Sequences);
  CSequence* outer = Sequence_New(&g_Sequences);
  SequenceTrack* a = TrackNaming(14, {3, 1});
  // Itself too: a sequence already being walked is not entered again.
  SequenceTrack* b = TrackNaming(7, {inner->m_index, outer->m_index});
  inner->AddTrack(TrackNaming(14, {1, 5}));
  outer->AddTrack(b);
  outer->AddTrack(a);
  // Objects 3 and 1 from outer's own track come before 5, which only inner names, although the
  // track leading to inner was added first. Object 1 is named by both sequences and is listed
  // once.
  EXPECT_EQ(RefIndices(Call("sequence_get_objects", {Real(outer->m_index)})), (std::vector<int64_t>{3, 1, 5}));
  // inner has index 0, so this asks for index 5, which no sequence has. The answer is an empty
  // list.
  EXPECT_TRUE(RefIndices(Call("sequence_get_objects", {Real(inner->m_index + 5)})).empty());
}

}  // namespace
