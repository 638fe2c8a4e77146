// The script properties of sequences, sequence instances and tracks: what a
// write stores, refuses or reports, and the parameter kind a name gives.
#include "Files/Sequence/Sequence_Properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/ReportCapture.h"
#include "support/SequenceWorld.h"
#include "support/SlotWork.h"
#include "support/Values.h"

namespace {

using test::ReadProperty;
using test::WriteProperty;

// A script array of struct values; the caller frees it.
RValue Structs(std::initializer_list<QVObjectBase*> objects) {
  // A null entry stands for an element that is not a struct: the number 5 is stored in its place,
  // so that tests can pass a list with a bad element.
  RValue array = gctest::NewArray();
  int32_t i = 0;
  for (QVObjectBase* o : objects)
    gctest::SetElement(&array, i++, o != nullptr ? objtest::Struct(o) : objtest::Number(5));
  return array;
}

// The objects of an array value (a non-array gives none).
std::vector<QVObjectBase*> ObjectsOf(const RValue& v) {
  // The elements' kinds are not checked before pObj is read, so this suits only arrays that hold
  // objects, such as lists of tracks or keys.
  std::vector<QVObjectBase*> out;
  if (GetRValueKind(&v) != VALUE_ARRAY || v.pArray == nullptr) return out;
  for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].pObj);
  return out;
}

class SequenceProperties : public test::SequenceWorld {
 protected:
  // Instances refer to a sequence by its index in the table. They are freed first, so that none of
  // them is left when the base fixture is torn down.
  void TearDown() override {
    SequenceInstance_FreeAll();
    SequenceWorld::TearDown();
  }
  // The number is copied out before the value is freed. A property that does not read as a number
  // would give a meaningless result here.
  static double Number(QVObjectBase* o, const char* name) {
    RValue v = ReadProperty(o, name);
    const double d = v.val;
    FreeRValue(&v);
    return d;
  }
  // Takes over the value and frees it after the write, so the caller must not free it or follow
  // its pointers afterwards. Without an index the property is written as a whole.
  static void Write(QVObjectBase* o, const char* name, RValue v, int32_t index = ARRAY_INDEX_NONE) {
    WriteProperty(o, name, &v, index);
    FreeRValue(&v);
  }
  // The pointers returned are plain ones and outlive the array they were read from. They keep no
  // object alive through a later collection.
  static std::vector<QVObjectBase*> List(QVObjectBase* o, const char* name) {
    RValue v = ReadProperty(o, name);
    std::vector<QVObjectBase*> out = ObjectsOf(v);
    FreeRValue(&v);
    return out;
  }
};

TEST_F(SequenceProperties, SequenceSettingsStoreTheirValueOrRefuseIt) {
  // Bad values are met in two ways. The two settings with a fixed range report a value outside it
  // and store nothing, while a negative length or volume silently becomes 0. The playback speed
  // may be negative and is stored as written.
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
    // Both settings start at 0, so the 0 expected after a refused write is the old value: writing
    // loopmode 3 leaves 0 because nothing was stored.
    s->m_loopmode = 0;
    s->m_playbackSpeedType = 0;
    // The capture starts after the sequence is made, so the text compared is that of the write and
    // the read alone.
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
  // The track holds 1 at this point. Reading 1 again shows that the refused value left the setting
  // alone and did not reset it to 0.
  Write(track, "interpolation", test::Real(2));
  EXPECT_EQ(Number(track, "interpolation"), 1);
  EXPECT_EQ(console.Text(), "Trying to set interpolation property of track to out-of-bounds value 2.000000\n");
}

TEST_F(SequenceProperties, InstanceWritesClampTheHeadAndChooseOnlySequences) {
  CSequence* s = Sequence_New(&g_Sequences);
  s->m_length = 60;
  SequenceInstance* i = SequenceInstance_New();
  // The head is clamped to the length of the sequence named by this index, so the index has to be
  // set before the head is written.
  i->m_sequenceIndex = s->m_index;
  // With a length of 60, writing 1000 stores 60, in the last head position as well as the current
  // one. Below, -2 is brought up to 0.
  Write(i, "headPosition", test::Real(1000));
  EXPECT_EQ(i->m_headPosition, 60.0f);
  EXPECT_EQ(i->m_lastHeadPosition, 60.0f);
  Write(i, "headPosition", test::Real(-2));
  EXPECT_EQ(i->m_headPosition, 0.0f);
  // Only the sign of the direction counts: -0.2 is stored as -1. A 0 has no sign, so the write
  // after this one leaves -1 in place.
  Write(i, "headDirection", test::Real(-0.2));
  EXPECT_EQ(i->m_headDirection, -1.0f);
  Write(i, "headDirection", test::Real(0));
  EXPECT_EQ(i->m_headDirection, -1.0f) << "0 changes nothing";
  Write(i, "volume", test::Real(-1));
  EXPECT_EQ(i->m_volume, 0.0f);

  CSequence* other = Sequence_New(&g_Sequences);
  SequenceTrack* track = SequenceTrack_New(3);
  // The rows run in order on one instance, and `index` is what it holds after each. It starts at
  // s, the two refused writes leave it there, the third row moves it to the other sequence and the
  // fourth brings it back. Moving a row changes what the next ones show.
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
  // The instance stores an index, but reading the property gives the sequence object that stands
  // at that index.
  EXPECT_EQ(seq.pObj, s);
  RValue name = ReadProperty(s, "name");
  ASSERT_EQ(GetRValueKind(&name), VALUE_STRING) << "a sequence without a name reads as the empty string";
  EXPECT_STREQ(name.pRefString->Text(), "");
  FreeRValue(&name);
  // A keyframe list cannot be read one element at a time. The attempt raises an error and does not
  // return the first key, unlike a track list, which can be read by index.
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] {
              RValue v = ReadProperty(s, "messageEventKeyframes", 0);
              FreeRValue(&v);
            }),
            "trying to index a property which is not an array");
}

TEST_F(SequenceProperties, ATrackNameGivesItsParameterKind) {
  // The names are matched without regard to case, so "IMAGE_INDEX" and "Position" are both found.
  // An unknown name and an empty one give 0.
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"IMAGE_INDEX", 18}, {"Position", 14}, {"image_blend", 10}, {"frame_size", 20},
               {"TEXTEFFECT_GLOWEND", 27}, {"audioEffect_tremolo", 45}, {"wobble", 0}, {"", 0}};
  // One track serves all rows. "wobble" is written after a name of kind 45, so the 0 expected
  // there shows that each new name sets the kind again, even when it is not known.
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
  // The attribute store is made only when a marker is needed. Until the track is hidden the
  // pointer stays null, and code that reads it must allow for that.
  EXPECT_EQ(track->m_attributes, nullptr) << "true on a visible track changes nothing";
  Write(track, "visible", test::Real(0));
  // The second write of false must not add a second marker. With two of them, removing one on the
  // next write of true could leave the track hidden.
  Write(track, "visible", test::Real(0));
  EXPECT_EQ(track->m_attributes->count, 1);
  EXPECT_EQ(Number(track, "visible"), 0);
  Write(track, "visible", test::Real(1));
  EXPECT_EQ(Number(track, "visible"), 1);
  // Showing the track again removes the marker but keeps the store, which is now empty and no
  // longer null.
  EXPECT_EQ(track->m_attributes->count, 0);
  // A group track has no keyframe store, and reading its keys gives the number -1 where other
  // tracks give an array.
  SequenceTrack* group = SequenceTrack_New(11);
  EXPECT_EQ(Number(group, "keyframes"), -1);
}

TEST_F(SequenceProperties, TheTableKeepsAnInstanceThroughCollectionsUntilItLeaves) {
  CSequence* s = Sequence_New(&g_Sequences);
  SequenceInstance* i = SequenceInstance_New();
  i->m_sequenceIndex = s->m_index;
  // The test holds the instance only as a plain pointer, so what keeps it through the collections
  // is its place in the instance table.
  for (int n = 0; n < 3; ++n) {
    GC_Collect(4);
    ASSERT_TRUE(gctest::InTable(i)) << "collection " << n;
    ASSERT_TRUE(gctest::InTable(s));
  }
  // Once unregistered, the instance has nothing left that holds it and the next collection takes
  // it. The sequence stays, because its own table still holds it.
  SequenceInstance_Unregister(i);
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(i));
  EXPECT_TRUE(gctest::InTable(s));
}

TEST_F(SequenceProperties, ANewInstancesSlotTakesTheSameWorkHoweverManyInstancesThereAre) {
  // The three functions make an instance, remove one by its index and read the running count of
  // looks. Work is measured by that count and not by time, so the result does not depend on how
  // fast the machine is.
  const test::IndexTable instances{[] { return SequenceInstance_New()->m_index; },
                                   [](int32_t i) { SequenceInstance_Unregister(SequenceInstance_Get(i)); },
                                   [] { return g_SequenceInstances.freed.Looks(); }};
  test::ExpectLinearWork([&instances](int32_t n) { return test::ChurnWork(instances, n); }, 2000);
}

TEST_F(SequenceProperties, TrackListWritesRefillTheListOrRefuseTheWholeArray) {
  using Objects = std::vector<QVObjectBase*>;
  CSequence* s = Sequence_New(&g_Sequences);
  SequenceTrack* group = SequenceTrack_New(11);
  SequenceTrack* a = SequenceTrack_New(3);
  SequenceTrack* b = SequenceTrack_New(1);
  SequenceTrack* c = SequenceTrack_New(11);
  SequenceTrack* old = SequenceTrack_New(5);
  QVObjectBase* key = SequenceKeyframe_New(3);
  // Every row starts from a list that holds only `old`. A result of {old} therefore means that the
  // write changed nothing, also where the first element of the array was a good one: the whole
  // array is checked before the list is touched.
  const struct {
    const char* what;
    QVObjectBase* owner;
    RValue value;
    int32_t index;
    Objects list;  // after the write
    std::string error;
  } cases[] = {
      {"a sequence's list ends reversed", s, Structs({a, b, c}), ARRAY_INDEX_NONE, {c, b, a}, ""},
      {"a track's list keeps array order", group, Structs({a, b, c}), ARRAY_INDEX_NONE, {a, b, c}, ""},
      {"a repeated track is linked once", group, Structs({a, b, a}), ARRAY_INDEX_NONE, {a, b}, ""},
      {"[] empties", group, Structs({}), ARRAY_INDEX_NONE, {}, ""},
      {"a number changes nothing", group, objtest::Number(3), ARRAY_INDEX_NONE, {old}, ""},
      {"an index is refused",
       s,
       Structs({a}),
       0,
       {old},
       "Can't currently set an individual element of the tracks property"},
      {"an element that is not a track",
       group,
       Structs({a, key}),
       ARRAY_INDEX_NONE,
       {old},
       "Entry 1 in array passed to tracks property is not a track"},
      {"an element that is not a struct",
       s,
       Structs({a, nullptr}),
       ARRAY_INDEX_NONE,
       {old},
       "Entry 1 in array passed to tracks property is not a track"},
      {"the track itself",
       group,
       Structs({a, group}),
       ARRAY_INDEX_NONE,
       {old},
       "Entry 1 in array passed to tracks property holds the track it is given to"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    // The two kinds of owner keep their list ends in different fields. The ends are set directly,
    // so that the row starts from the same list whatever the row before it left behind.
    auto* first = t.owner == s ? &s->m_firstTrack : &group->m_firstChild;
    auto* last = t.owner == s ? &s->m_lastTrack : &group->m_lastChild;
    *first = *last = nullptr;
    SequenceTrack_LinkFront(first, last, old);
    test::BuiltinCaller call;
    Write(t.owner, "tracks", t.value, t.index);
    EXPECT_EQ(call.TakeErrors(), t.error);
    EXPECT_EQ(List(t.owner, "tracks"), t.list);
    // An empty list has no last entry to compare with, and calling back() on it would be
    // undefined.
    if (!t.list.empty()) {
      EXPECT_EQ(*last, t.list.back());
    }
    // `old` was linked by hand through its list ends alone, without an owner being given. Rows
    // that leave it in place are therefore passed over.
    if (t.owner == group && t.error.empty() && t.list != Objects{old}) {
      for (QVObjectBase* child : t.list) EXPECT_EQ(static_cast<SequenceTrack*>(child)->m_owner, group);
    }
  }
  // Only the children of a track take it as owner.
  SequenceTrack* top = SequenceTrack_New(3);
  // A track in a sequence's own list is a top-level one. Its owner stays null, and it is the
  // track's sequence that is set instead.
  Write(s, "tracks", Structs({top}));
  EXPECT_EQ(top->m_owner, nullptr);

  // A track given a list that holds one of its owners would loop the tree.
  Write(group, "tracks", Structs({c}));
  test::BuiltinCaller call;
  // c already stands in the group's list, so the group is its owner. The write is refused before
  // anything is linked, and c's list stays empty.
  Write(c, "tracks", Structs({group}));
  EXPECT_EQ(call.TakeErrors(), "Entry 0 in array passed to tracks property holds the track it is given to");
  EXPECT_EQ(c->m_firstChild, nullptr);
}

// Tracks given to lists by scripts, in any order: each stands in one list,
// once, so the tree is a tree and every walk of it ends.
TEST_F(SequenceProperties, ATrackGivenToAListLeavesTheListItStoodIn) {
  // Written as "X=ab": X's "tracks" := [a, b]; "K.mask=m" for a clip part.
  // Lower-case s and t are sequences, P, Q, C, D group tracks, K a clip-mask
  // track and m a mask track; "X=" after the writes is X's list read back.
  const struct {
    const char* what;
    // The writes of a row are made in order, each on the lists the ones before it left. For
    // "s=PCD" and then "P=C": s first holds D, C, P, and the second write takes C out of it, which
    // leaves D, P there and C under P.
    std::vector<std::string> writes;
    // A sequence's list is read back reversed and a track's in the order given. With "P=C" and
    // then "s=PC", C leaves P, so P is empty and s reads CP. A name given twice counts once:
    // "Q=CDC" reads CD.
    std::vector<std::string> lists;
    std::string error;
  } cases[] = {
      {"a child given to a second track with its owner", {"P=CD", "Q=CP", "s=Q"}, {"P=D", "Q=CP", "s=Q"}, ""},
      {"a child given to the sequence beside its owner", {"P=C", "s=PC"}, {"P=", "s=CP"}, ""},
      {"the same track twice", {"Q=CDC", "s=PP"}, {"Q=CD", "s=P"}, ""},
      {"a track moved from one owner to another", {"P=CD", "Q=D"}, {"P=C", "Q=D"}, ""},
      {"a top-level track given to a track", {"s=PCD", "P=C"}, {"s=DP", "P=C"}, ""},
      {"a child given to another sequence", {"s=P", "P=CD", "t=D"}, {"s=P", "P=C", "t=D"}, ""},
      {"a list given again in another order", {"P=CDQ", "P=QC"}, {"P=QC"}, ""},
      {"a mask taken from another track", {"P=mC", "K.mask=m"}, {"P=C", "K=m"}, ""},
      {"a track given to its own descendant",
       {"P=C", "C=D", "D=P"},
       {"P=C", "C=D", "D="},
       "Entry 0 in array passed to tracks property holds the track it is given to"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<char, QVObjectBase*> named;
    // Each row gets fresh sequences and tracks, so links made in one row cannot reach the next.
    // New rows may use only the letters named here, because looking up another one in the map
    // would add a null holder to it.
    for (char n : std::string("st")) named[n] = Sequence_New(&g_Sequences);
    for (char n : std::string("PQCD")) named[n] = SequenceTrack_New(11);
    named['K'] = SequenceTrack_New(TRACK_TYPE_CLIP_MASK);
    named['m'] = SequenceTrack_New(TRACK_TYPE_CLIP_MASK_MASK);
    const auto tracks = [&](const std::string& names) {
      RValue array = gctest::NewArray();
      for (size_t i = 0; i < names.size(); ++i)
        gctest::SetElement(&array, static_cast<int32_t>(i), objtest::Struct(named[names[i]]));
      return array;
    };
    test::BuiltinCaller call;
    // The first letter of a write names the holder. For a mask the last letter is the value, and
    // otherwise the text from the third character on gives the tracks, so "P=" passes an empty
    // array.
    for (const std::string& w : c.writes) {
      if (w.find(".mask=") != std::string::npos) Write(named[w[0]], "mask", objtest::Struct(named[w.back()]));
      else Write(named[w[0]], "tracks", tracks(w.substr(2)));
    }
    EXPECT_EQ(call.TakeErrors(), c.error);

    // Every list walked by its links, a bounded number of steps: it ends, its
    // ends and back links agree, its tracks name it, and no track stands in
    // two lists or twice in one.
    std::map<SequenceTrack*, char> standsIn;
    std::map<char, std::string> read;
    for (const auto& [name, holder] : named) {
      const bool isSequence = name == 's' || name == 't';
      // A sequence and a track have no list type in common, so the holder is cast to the one its
      // letter stands for and the other pointer stays null. That null is also the owner expected
      // of a sequence's top-level tracks.
      auto* sequence = isSequence ? static_cast<CSequence*>(holder) : nullptr;
      auto* owner = isSequence ? nullptr : static_cast<SequenceTrack*>(holder);
      SequenceTrack* first = isSequence ? sequence->m_firstTrack : owner->m_firstChild;
      SequenceTrack* last = isSequence ? sequence->m_lastTrack : owner->m_lastChild;
      SequenceTrack* prev = nullptr;
      // A row has six tracks, so a sound list ends long before 16 steps. The bound turns a list
      // that loops into a failed check where the test would otherwise hang.
      int32_t steps = 0;
      for (SequenceTrack* t = first; t != nullptr && steps < 16; t = t->m_next, ++steps) {
        EXPECT_EQ(t->m_prev, prev) << name;
        EXPECT_EQ(t->m_owner, owner) << name;
        if (isSequence) {
          EXPECT_EQ(t->m_sequence, sequence) << name;
        }
        // The insertion fails when the track has been met before, in this list or in another
        // holder's. One map for all holders thus catches both kinds of duplicate.
        EXPECT_TRUE(standsIn.emplace(t, name).second) << name << " holds a track that stands in another list";
        for (const auto& [n, o] : named)
          if (o == t) read[name] += n;
        prev = t;
      }
      EXPECT_LT(steps, 16) << name << "'s list does not end";
      // After the walk, prev is the last track visited, or null for an empty list. The stored end
      // must agree in both cases, since a stale end would send the next track added there to the
      // wrong place.
      EXPECT_EQ(last, prev) << name;
    }
    // A holder whose list is empty has no entry in `read`. Looking it up gives an empty string,
    // which is what a row such as "P=" expects.
    for (const std::string& l : c.lists) EXPECT_EQ(read[l[0]], l.substr(2)) << l;
    // No track holds itself below it; then the engine's walks over the
    // sequences end too.
    std::function<bool(SequenceTrack*, int32_t)> bounded = [&](SequenceTrack* first, int32_t depth) {
      for (SequenceTrack* t = first; t != nullptr; t = t->m_next)
        if (depth > 8 || !bounded(t->m_firstChild, depth + 1)) return false;
      return true;
    };
    // When a check has already failed, a list may loop and the unbounded walk along siblings might
    // not return. The depth check and the engine's walk are then both left out.
    bool tree = !HasFailure();
    for (const auto& [name, holder] : named) {
      const bool isSequence = name == 's' || name == 't';
      SequenceTrack* first = isSequence ? static_cast<CSequence*>(holder)->m_firstTrack
                                        : static_cast<SequenceTrack*>(holder)->m_firstChild;
      if (tree && !bounded(first, 0)) tree = false;
    }
    EXPECT_TRUE(tree) << "a track holds itself";
    for (char n : std::string("st")) {
      // The walk runs only on a proven tree. None of the tracks here names an object, so the
      // result is empty and what matters is that the call returns.
      if (tree) {
        EXPECT_TRUE(Sequence_GetObjects(static_cast<CSequence*>(named[n])).empty());
      }
    }
    // Clears the sequence table between rows, so that the sequences of this row do not pile up
    // under the next.
    Sequence_FreeAll();
  }
}

TEST_F(SequenceProperties, TrackListsReadByIndexAndTheirTracksOutliveACollection) {
  CSequence* s = Sequence_New(&g_Sequences);
  SequenceTrack* a = SequenceTrack_New(11);
  SequenceTrack* b = SequenceTrack_New(3);
  SequenceTrack* child = SequenceTrack_New(5);
  Write(s, "tracks", Structs({a, b}));
  Write(a, "tracks", Structs({child}));
  GC_Collect(4);
  for (QVObjectBase* o : std::initializer_list<QVObjectBase*>{a, b, child}) EXPECT_TRUE(gctest::InTable(o));
  test::BuiltinCaller call;
  // The sequence was given a and b and holds them as b, a, so index 1 is a.
  RValue second = ReadProperty(s, "tracks", 1);
  EXPECT_EQ(second.pObj, a);
  // a's list has one element, so index 1 lies just past its end. The read reports the error and
  // gives undefined, and does not touch memory beyond the array.
  RValue outside = ReadProperty(a, "tracks", 1);
  EXPECT_EQ(call.TakeErrors(), "trying to access index 1 from an array with 1 elements");
  EXPECT_EQ(GetRValueKind(&outside), VALUE_UNDEFINED);
  // The sequence's list was all that held a, and a's list all that held the child. Emptying the
  // first list therefore lets one collection take both tracks.
  Write(s, "tracks", Structs({}));
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(a)) << "a track no list holds is collected";
  EXPECT_FALSE(gctest::InTable(child));
}

TEST_F(SequenceProperties, KeyframeListWritesNeedTheStoreAndKeysOfItsType) {
  CSequence* s = Sequence_New(&g_Sequences);
  SequenceTrack* real = SequenceTrack_New(3);
  SequenceTrack* group = SequenceTrack_New(11);
  // The number given to SequenceKeyframe_New is the type the key belongs to: 3 matches the real
  // track, 5 is the type of a bool track, 15 fits the messages and 16 the moments. A store takes
  // only keys of its own type.
  SequenceKeyframeBase* realKey = SequenceKeyframe_New(3);
  SequenceKeyframeBase* otherReal = SequenceKeyframe_New(3);
  SequenceKeyframeBase* boolKey = SequenceKeyframe_New(5);
  SequenceKeyframeBase* message = SequenceKeyframe_New(15);
  SequenceKeyframeBase* moment = SequenceKeyframe_New(16);
  s->AddTrack(real);  // the sequence roots its tracks
  s->AddTrack(group);
  const struct {
    const char* what;
    QVObjectBase* owner;
    const char* property;
    RValue value;
    int32_t index;
    std::vector<QVObjectBase*> keys;  // of the store afterwards
    std::string error;
  } cases[] = {
      {"a track's keys in array order",
       real,
       "keyframes",
       Structs({otherReal, realKey}),
       ARRAY_INDEX_NONE,
       {otherReal, realKey},
       ""},
      {"a key and a number",
       real,
       "keyframes",
       Structs({realKey, nullptr}),
       ARRAY_INDEX_NONE,
       {},
       "Invalid value found in keyframe array passed to keyframes property"},
      {"a key of another type",
       real,
       "keyframes",
       Structs({boolKey}),
       ARRAY_INDEX_NONE,
       {},
       "Invalid value found in keyframe array passed to keyframes property"},
      {"an index",
       real,
       "keyframes",
       Structs({realKey}),
       0,
       {},
       "Can't currently set an individual element of the keyframes property"},
      {"a number", real, "keyframes", objtest::Number(2), ARRAY_INDEX_NONE, {}, ""},
      {"a moment among the messages",
       s,
       "messageEventKeyframes",
       Structs({moment}),
       ARRAY_INDEX_NONE,
       {},
       "Invalid value found in keyframe array passed to keyframes property"},
      {"messages", s, "messageEventKeyframes", Structs({message}), ARRAY_INDEX_NONE, {message}, ""},
      {"moments", s, "momentKeyframes", Structs({moment}), ARRAY_INDEX_NONE, {moment}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Chooses the store the write is aimed at, by the owner first and then by the property's name,
    // so that its keys can be compared directly with what the property reads back.
    SequenceKeyframeStoreBase* store = c.owner == real                                ? real->GetKeyframeStore()
                                       : std::string(c.property) == "momentKeyframes" ? s->m_momentKeyframes
                                                                                      : s->m_messageEventKeyframes;
    // Each row starts with a single key that is not in its array. A refused write must leave
    // exactly that key, and an accepted one must replace it and not add to it.
    store->count = 0;
    ASSERT_TRUE(store->AddKeyframe(false, nullptr, 0, 1));
    const std::vector<QVObjectBase*> before(store->keys, store->keys + store->count);
    test::BuiltinCaller call;
    Write(c.owner, c.property, c.value, c.index);
    EXPECT_EQ(call.TakeErrors(), c.error);
    const std::vector<QVObjectBase*> after(store->keys, store->keys + store->count);
    // Writing a plain number raises no error and yet changes nothing, so an empty error text alone
    // does not mean the list was replaced. Only rows with an array and no error are compared with
    // `keys`; the others must match the state before. The value was freed by the write, so only
    // its kind is looked at here.
    if (c.error.empty() && GetRValueKind(&c.value) == VALUE_ARRAY) EXPECT_EQ(after, c.keys);
    else EXPECT_EQ(after, before) << "a refused write leaves the store";
    EXPECT_EQ(List(c.owner, c.property), after) << "reads back as keys";
  }
  GC_Collect(4);
  EXPECT_TRUE(gctest::InTable(message)) << "a written key lives through its store";
  EXPECT_TRUE(gctest::InTable(moment));
  EXPECT_FALSE(gctest::InTable(boolKey)) << "a refused key is not kept";

  // Without a store: a write reports the corruption, a read gives -1.
  test::BuiltinCaller call;
  // A group track has no store to put the keys in. The key passed here is a valid one, so the
  // error is about the track and not about the array.
  Write(group, "keyframes", Structs({SequenceKeyframe_New(3)}));
  EXPECT_EQ(call.TakeErrors(), "Track data is corrupted");
  EXPECT_EQ(Number(group, "keyframes"), -1);
  // A sequence is made with both stores, so the pointer is cleared by hand to reach the same state
  // there. The write must report it and not follow the null pointer.
  s->m_momentKeyframes = nullptr;
  Write(s, "momentKeyframes", Structs({moment}));
  EXPECT_EQ(call.TakeErrors(), "Sequence data is corrupted");
  EXPECT_EQ(Number(s, "momentKeyframes"), -1);
}

TEST_F(SequenceProperties, MaskAndSubjectTakeTheFirstPlaceOfTheirType) {
  // Type 8 is the clip-mask track that holds the parts, 9 its mask and 10 its subject. The group
  // tracks are ordinary neighbours, there to show that the places around a part stay as they were.
  SequenceClipMaskTrack* clip = static_cast<SequenceClipMaskTrack*>(SequenceTrack_New(8));
  SequenceTrack* mask = SequenceTrack_New(9);
  SequenceTrack* otherMask = SequenceTrack_New(9);
  SequenceTrack* subject = SequenceTrack_New(10);
  SequenceTrack* before = SequenceTrack_New(11);
  SequenceTrack* after = SequenceTrack_New(11);
  EXPECT_EQ(Number(clip, "mask"), -1);
  EXPECT_EQ(Number(clip, "subject"), -1);
  test::BuiltinCaller call;
  // The rows cover a track of the other part's type, an object that is not a track at all and, for
  // the null entry, a plain number. The error names the property that was written.
  const struct {
    const char* property;
    QVObjectBase* value;
    const char* error;
  } refused[] = {
      {"mask", subject, "Attempting to set mask track to an invalid value"},
      {"subject", mask, "Attempting to set subject track to an invalid value"},
      {"mask", SequenceKeyframe_New(3), "Attempting to set mask track to an invalid value"},
      {"subject", nullptr, "Attempting to set subject track to an invalid value"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.error);
    Write(clip, c.property, c.value != nullptr ? objtest::Struct(c.value) : objtest::Number(1));
    EXPECT_EQ(call.TakeErrors(), c.error);
    // The clip track has no children yet, so a part that was linked in spite of the error would be
    // seen here.
    EXPECT_EQ(clip->m_firstChild, nullptr);
  }
  Write(clip, "tracks", Structs({before, after}));
  Write(clip, "subject", objtest::Struct(subject));
  EXPECT_EQ(List(clip, "tracks"), (std::vector<QVObjectBase*>{subject, before, after})) << "none: at the front";
  // This list replaces the whole of the one before, so the subject is no longer in it. It has two
  // tracks of the mask type: the mask in second place and another at the end.
  Write(clip, "tracks", Structs({before, mask, after, otherMask}));
  // The new mask is already in this list. It must leave the end and take the place of the old
  // mask: before, mask, after, otherMask becomes before, otherMask, after. Linking it without
  // taking it out first would put it in the list twice.
  Write(clip, "mask", objtest::Struct(otherMask));
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(List(clip, "tracks"), (std::vector<QVObjectBase*>{before, otherMask, after}))
      << "replaced in place, and in the list once";
  // The replaced mask must have no neighbours left. It is given to a list again below, and old
  // links would lead from there into the wrong tracks.
  EXPECT_EQ(mask->m_next, nullptr);
  EXPECT_EQ(mask->m_prev, nullptr);
  // The track moved into the mask's place used to be the last one, so the end of the list has to
  // move back to `after`.
  EXPECT_EQ(clip->m_lastChild, after);
  RValue read = ReadProperty(clip, "mask");
  EXPECT_EQ(read.pObj, otherMask);
  // With the mask as the only child, replacing it changes both ends of the list at once. Both must
  // name the new mask, and its owner must still be the clip track.
  Write(clip, "tracks", Structs({mask}));
  Write(clip, "mask", objtest::Struct(otherMask));
  EXPECT_EQ(List(clip, "tracks"), (std::vector<QVObjectBase*>{otherMask}));
  EXPECT_EQ(clip->m_firstChild, clip->m_lastChild);
  EXPECT_EQ(otherMask->m_owner, clip);
}

}  // namespace
