// Keyframe stores and keyframes: ordered insertion, change serials, the
// script interface, the collector and a failing allocator.
#include "Files/Sequence/Sequence_Keyframes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_SpriteFrames.h"
#include "Host/Heap/Heap.h"
#include "support/BuiltinCall.h"
#include "support/GCTestSupport.h"

namespace {

using gctest::InTable;

// Runs each test with a collector and a root set of its own. Stores, keys and data are collector
// objects, while a channel map is plain memory owned by its key, or by the test until a key takes
// it.
class Keyframes : public gctest::CollectorTest {
 protected:
  // Undoes SetUp in reverse: the root set was made after the base fixture's setup, so it goes
  // before the base is torn down.
  void TearDown() override {
    GC_DestroyRootSet();
    gctest::CollectorTest::TearDown();
  }
  void SetUp() override {
    gctest::CollectorTest::SetUp();
    GC_CreateRootSet();
  }
  // Lists the frames as they lie in the array, without sorting, so that a wrong insertion place
  // shows.
  static std::vector<float> Frames(const SequenceKeyframeStoreBase* store) {
    std::vector<float> out;
    for (int32_t i = 0; i < store->count; ++i) out.push_back(store->keys[i]->frame);
    return out;
  }
  // A channel map holding one new data object under channel 0.
  static KeyframeChannelMap* OneChannel(SequenceKeyframeData* data) {
    // The capacity of 1 is just enough for the single insert. A successful AddKeyframe takes the
    // map over; after a refusal the caller has to delete it.
    auto* map = new KeyframeChannelMap(1);
    EXPECT_TRUE(map->Init());
    EXPECT_TRUE(map->Insert(0, data));
    return map;
  }
  // The "keyframes" accessor read whole or at an index, and written.
  static RValue Read(SequenceKeyframeStoreBase* store, int32_t index = ARRAY_INDEX_NONE) {
    // The accessor is looked up on the store itself, since a store carries it as its own member.
    // The result starts as undefined, so a refused read leaves it that way, and the caller frees
    // it.
    RValue out;
    SetRValueUndefined(&out);
    GetAccessorProperty(&out, QVObjectBase::FindMember(store, "keyframes"), store, index);
    return out;
  }
  // The value is not freed here; whoever built it still owns it after the write.
  static void Write(SequenceKeyframeStoreBase* store, RValue* value, int32_t index = ARRAY_INDEX_NONE) {
    SetAccessorProperty(QVObjectBase::FindMember(store, "keyframes"), value, store, index);
  }
};

TEST_F(Keyframes, AddingKeepsFrameOrderRefusesAnEqualFrameAndDoublesTheCapacity) {
  SequenceKeyframeStoreBase* store = SequenceKeyframeStore_New(3);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetCount(), 0);
  std::vector<int32_t> capacities;
  // The order 10, 5, 7 makes the second key go in at the front and the third in the middle, each
  // of which has to shift later keys.
  for (float f : {10.0f, 5.0f, 7.0f}) {
    ASSERT_TRUE(store->AddKeyframe(false, nullptr, f, 1.0f));
    capacities.push_back(store->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(Frames(store), (std::vector<float>{5, 7, 10}));
  // Frame 7 is taken, so this key is refused even though its length and its first argument differ.
  // The map is checked and deleted here because no key took it.
  KeyframeChannelMap* kept = OneChannel(new SequenceKeyframeData());
  EXPECT_FALSE(store->AddKeyframe(true, kept, 7.0f, 3.0f));
  EXPECT_EQ(store->GetCount(), 3);
  EXPECT_EQ(kept->count, 1) << "the map stays with the caller";
  delete kept;
  ASSERT_TRUE(store->AddKeyframe(false, nullptr, 7.0001f, 1.0f)) << "frames compare exactly";
  EXPECT_EQ(Frames(store), (std::vector<float>{5, 7, 7.0001f, 10}));
  // The new key gets its type from the store, not from an argument.
  EXPECT_EQ(store->keys[1]->type, 3);
}

// Data whose refreshes are counted: a refresh of the store reaches it
// through its key.
class CountingData : public SequenceKeyframeData {
 public:
  // Counts the visit and does nothing more, so the serials seen in the test come from MarkChanged
  // and from the insertion.
  void Refresh() override { ++refreshes; }
  int refreshes = 0;
};

TEST_F(Keyframes, AnAddedKeyAndThenItsStoreTakeTheLatestSerialsAndAnUnchangedStoreAnswersFromItsStamps) {
  SequenceKeyframeStoreBase* store = SequenceKeyframeStore_New(16);
  // The counter holds the next serial to be handed out, so after the insertion the store has the
  // counter minus 1 and the key minus 2.
  const int64_t before = g_SequenceChangeSerial;
  auto* data = new CountingData();
  ASSERT_TRUE(store->AddKeyframe(false, OneChannel(data), 2.0f, 1.0f));
  SequenceKeyframeBase* key = store->keys[0];
  EXPECT_EQ(key->changeSerial, g_SequenceChangeSerial - 2);
  EXPECT_EQ(store->changeSerial, g_SequenceChangeSerial - 1);
  EXPECT_TRUE(key->HasChangedSince(before));
  EXPECT_TRUE(store->HasChangedSince(before));
  // The store is stamped after its key and so counts as changed even to someone who has already
  // seen the key's serial.
  EXPECT_TRUE(store->HasChangedSince(key->changeSerial));
  // The count at this point includes the visits made by the questions above; what follows is
  // measured against it.
  const int runs = data->refreshes;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(store->HasChangedSince(store->changeSerial));
  EXPECT_EQ(data->refreshes, runs) << "the counter did not move: no key visited";
  const int64_t seen = store->changeSerial;
  // Marking the datum moves the global counter, which makes the store look at its keys once more.
  // That one visit is the + 1 below, and the store ends up with the datum's serial.
  data->MarkChanged();
  EXPECT_TRUE(store->HasChangedSince(seen)) << "a changed channel reaches the store";
  EXPECT_EQ(store->changeSerial, data->changeSerial);
  EXPECT_EQ(data->refreshes, runs + 1);
}

// A store carries its accessor as a member of its own, while a key finds its properties on a
// shared kind of prototype; the two halves of the test look in different places for that reason.
TEST_F(Keyframes, ConstructionOfAStoreAndOfAKey) {
  SequenceKeyframeStoreBase* store = SequenceKeyframeStore_New(1);
  EXPECT_EQ(store->m_kind, OBJECT_KIND_KEYFRAME_STORE);
  EXPECT_STREQ(store->m_class, "SequenceKeyframeStore");
  ASSERT_NE(store->m_members, nullptr);
  EXPECT_EQ(store->m_members->count, 1) << "the single accessor";
  EXPECT_TRUE(QVObjectBase::HasMember(store, "keyframes"));
  // No array is allocated until the first key is added, which then brings the capacity to 1.
  EXPECT_EQ(store->capacity, 0);
  SequenceKeyframeBase* key = SequenceKeyframe_New(17);
  EXPECT_EQ(key->m_kind, OBJECT_KIND_KEYFRAME);
  EXPECT_STREQ(key->m_class, "SequenceKeyframe");
  ASSERT_NE(key->m_prototype, nullptr);
  EXPECT_STREQ(key->m_prototype->m_class, "SequenceKeyframePrototype");
  for (const char* name : {"frame", "length", "stretch", "disabled", "channels"})
    EXPECT_TRUE(QVObjectBase::HasMember(key->m_prototype, name)) << name;
  EXPECT_EQ(key->frame, 0.0f);
  EXPECT_EQ(key->length, 0.0f);
  EXPECT_FALSE(key->stretch);
  EXPECT_FALSE(key->disabled);
  ASSERT_NE(key->channels, nullptr);
  // A key comes with an empty map that has room for one channel, so there is a map to ask but no
  // first channel in it.
  EXPECT_EQ(key->channels->capacity, 1);
  EXPECT_EQ(key->channels->count, 0);
  EXPECT_EQ(Keyframe_GetFirstChannel(key), nullptr);
}

// Reads come first, then the refused writes, then the accepted ones, because the check after the
// refusals relies on the two keys still being in place.
TEST_F(Keyframes, TheKeyframesPropertyReadsAndItsRefusalsChangeNothing) {
  SequenceKeyframeStoreBase* store = SequenceKeyframeStore_New(5);
  for (float f : {0.0f, 4.0f}) ASSERT_TRUE(store->AddKeyframe(false, nullptr, f, 1.0f));
  SequenceKeyframeBase* k0 = store->keys[0];
  SequenceKeyframeBase* k1 = store->keys[1];
  test::BuiltinCaller call;
  RValue whole = Read(store);
  ASSERT_EQ(GetRValueKind(&whole), VALUE_ARRAY);
  ASSERT_EQ(whole.pArray->length, 2);
  EXPECT_EQ(whole.pArray->items[1].pObj, k1);
  RValue one = Read(store, 0);
  EXPECT_EQ(one.pObj, k0);
  // Index 2 equals the count and is the first one outside. The result stays undefined and the
  // error is raised beside it.
  RValue none = Read(store, 2);
  EXPECT_EQ(GetRValueKind(&none), VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(), "trying to access index 2 from an array with 2 elements");
  // A plain -1 is an index like any other and out of range; it is not the mark for reading the
  // whole array.
  Read(store, -1);
  EXPECT_EQ(call.TakeErrors(), "trying to access index -1 from an array with 2 elements");

  RValue single = objtest::Struct(k1);
  Write(store, &single, 0);
  EXPECT_EQ(call.TakeErrors(), "Can't currently set an individual element of the keyframes property");
  // One bad element anywhere refuses the whole array.
  RValue mixed = gctest::NewArray();
  // The good key comes first, so a write that replaced elements while checking them would already
  // have changed the store.
  gctest::SetElement(&mixed, 0, objtest::Struct(k1));
  gctest::SetElement(&mixed, 1, objtest::Number(3));
  Write(store, &mixed);
  EXPECT_EQ(call.TakeErrors(), "Invalid value found in keyframe array passed to keyframes property");
  RValue wrongKind = gctest::NewArray();
  // The store is a struct as well but of another kind, so the check must look at the kind and not
  // just for an object.
  gctest::SetElement(&wrongKind, 0, objtest::Struct(store));
  Write(store, &wrongKind);
  EXPECT_EQ(call.TakeErrors(), "Invalid value found in keyframe array passed to keyframes property");
  RValue number = objtest::Number(1);
  Write(store, &number);
  EXPECT_EQ(call.TakeErrors(), "") << "a value that is no array is ignored";
  EXPECT_EQ(Frames(store), (std::vector<float>{0, 4}));
  // The same key object is still there, not merely one with an equal frame.
  EXPECT_EQ(store->keys[0], k0);

  // A valid array goes in as given: unsorted, equal frames kept, no stamp moved.
  SequenceKeyframeBase* extra = SequenceKeyframe_New(5);
  // Equal to the frame of k1. AddKeyframe would refuse it, but a write of the whole array does not
  // look for equal frames.
  extra->frame = 4.0f;
  RValue list = gctest::NewArray();
  gctest::SetElement(&list, 0, objtest::Struct(k1));
  gctest::SetElement(&list, 1, objtest::Struct(k0));
  gctest::SetElement(&list, 2, objtest::Struct(extra));
  const int64_t serial = store->changeSerial;
  Write(store, &list);
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(Frames(store), (std::vector<float>{4, 0, 4}));
  // Two added keys had brought the capacity to 2; three elements need the next doubling.
  EXPECT_EQ(store->capacity, 4);
  EXPECT_EQ(store->changeSerial, serial);
  RValue shorter = gctest::NewArray();
  gctest::SetElement(&shorter, 0, objtest::Struct(k0));
  Write(store, &shorter);
  EXPECT_EQ(store->count, 1);
  EXPECT_EQ(store->capacity, 4) << "the capacity only grows";
  for (RValue* v : {&whole, &one, &mixed, &wrongKind, &list, &shorter}) FreeRValue(v);
}

// These accessors are found on the prototype and act on the key passed beside them, so one
// accessor serves every key that shares the prototype.
TEST_F(Keyframes, AKeysOwnPropertiesRefuseAnIndex) {
  SequenceKeyframeBase* key = SequenceKeyframe_New(3);
  test::BuiltinCaller call;
  RValue* frame = QVObjectBase::FindMember(key->m_prototype, "frame");
  ASSERT_NE(frame, nullptr);
  RValue value = objtest::Number(6);
  SetAccessorProperty(frame, &value, key, ARRAY_INDEX_NONE);
  EXPECT_EQ(key->frame, 6.0f);
  RValue out;
  SetRValueUndefined(&out);
  // Index 0 is refused too, since frame is a single value and not an array.
  GetAccessorProperty(&out, frame, key, 0);
  EXPECT_EQ(call.TakeErrors(), "trying to index a property which is not an array");
  GetAccessorProperty(&out, frame, key, ARRAY_INDEX_NONE);
  EXPECT_EQ(out.val, 6.0);
}

// A type has a store exactly when it has a data class. Type 16 uses the plain base class; the
// numbers in the second loop have neither, and creating a store for them gives null.
TEST_F(Keyframes, EveryTypeWithAStoreHasItsKeyframeDataClass) {
  const struct {
    int32_t type;
    const char* dataClass;
  } classes[] = {{1, "SequenceGraphicKeyframeData"},   {2, "SequenceAudioKeyframeData"},
                 {3, "SequenceRealKeyframeData"},      {4, "SequenceColourKeyframeData"},
                 {5, "SequenceBoolKeyframeData"},      {6, "SequenceStringKeyframeData"},
                 {7, "SequenceSequenceKeyframeData"},  {13, "SequenceSpriteFramesKeyframeData"},
                 {14, "SequenceInstanceKeyframeData"}, {15, "SequenceMessageEventKeyframeData"},
                 {16, "SequenceKeyframeData"},         {17, "SequenceTextKeyframeData"},
                 {18, "SequenceParticleKeyframeData"}, {19, "SequenceAudioEffectKeyframeData"}};
  for (const auto& c : classes) {
    EXPECT_STREQ(KeyframeType_DataClass(c.type), c.dataClass);
    EXPECT_NE(SequenceKeyframeStore_New(c.type), nullptr) << c.type;
  }
  for (int32_t type : {0, 8, 9, 10, 11, 12, 20}) {
    EXPECT_EQ(KeyframeType_DataClass(type), nullptr) << type;
    EXPECT_EQ(SequenceKeyframeStore_New(type), nullptr) << type;
  }
}

TEST_F(Keyframes, TheCollectorKeepsKeysThroughTheirStoreAndDataThroughTheirKeys) {
  SequenceKeyframeStoreBase* store = SequenceKeyframeStore_New(15);
  auto* data = new SequenceKeyframeData();
  ASSERT_TRUE(store->AddKeyframe(false, OneChannel(data), 1.0f, 1.0f));
  SequenceKeyframeBase* key = store->keys[0];
  // The store is the only root, so the key can survive just through the store, and the datum just
  // through the key.
  GC_AddRoot(store);
  // Several collections in a row, so that the objects must be reached again after having survived
  // before.
  for (int i = 0; i < 3; ++i) {
    GC_Collect(4);
    ASSERT_TRUE(InTable(store));
    ASSERT_TRUE(InTable(key)) << "collection " << i;
    ASSERT_TRUE(InTable(data)) << "collection " << i;
  }
  // The store goes; its key lives on while something else holds it.
  GC_AddRoot(key);
  GC_RemoveRoot(store);
  GC_Collect(4);
  EXPECT_FALSE(InTable(store));
  ASSERT_TRUE(InTable(key));
  EXPECT_TRUE(InTable(data));
  // The key is still readable after its store has gone, so the end of a store does not end its
  // keys.
  EXPECT_EQ(key->frame, 1.0f);
  // With its last root gone, the key is collected and its datum with it.
  GC_RemoveRoot(key);
  GC_Collect(4);
  EXPECT_FALSE(InTable(key));
  EXPECT_FALSE(InTable(data));
}

TEST_F(Keyframes, AFailedAllocationIsReportedOnceAndLeavesTheStoreAsItWas) {
  SequenceKeyframeStoreBase* store = SequenceKeyframeStore_New(3);
  // Three keys leave a capacity of 4 with one place free. The add at frame 4 therefore allocates a
  // key but no array. It then succeeds and fills the store, so the add at frame 5 has to grow the
  // array.
  ASSERT_TRUE(store->AddKeyframe(false, nullptr, 1.0f, 1.0f));
  ASSERT_TRUE(store->AddKeyframe(false, nullptr, 2.0f, 1.0f));
  ASSERT_TRUE(store->AddKeyframe(false, nullptr, 3.0f, 1.0f));
  test::BuiltinCaller call;
  // Just the start of the message is compared, because the rest depends on the size that was asked
  // for.
  const std::string report = [] { return std::string("Memory allocation failed: Attempting to allocate "); }();
  // First the key itself (room for a fourth key is there), then the grown array.
  for (const float frame : {4.0f, 5.0f}) {
    const int32_t count = store->GetCount();
    // Made before the failure is switched on, since the map and its datum allocate too and would
    // use it up.
    KeyframeChannelMap* kept = OneChannel(new SequenceKeyframeData());
    host::heap::FailNextAllocations(1);
    const bool added = store->AddKeyframe(false, kept, frame, 1.0f);
    // Switches the failure off again, so that one left unused could not strike the retry or a
    // later allocation.
    host::heap::FailNextAllocations(0);
    EXPECT_FALSE(added) << frame;
    EXPECT_EQ(store->GetCount(), count) << frame;
    const std::string errors = call.TakeErrors();
    EXPECT_EQ(errors.rfind(report, 0), 0u) << errors;
    // Several errors would come back joined by this sign, so its absence means a single report.
    EXPECT_EQ(errors.find('|'), std::string::npos) << "reported once: " << errors;
    EXPECT_EQ(kept->count, 1);
    delete kept;
    // The same frame without a failure goes in, which shows that the refused attempt left no
    // half-made entry at that frame.
    ASSERT_TRUE(store->AddKeyframe(false, nullptr, frame, 1.0f)) << "works again";
  }
  EXPECT_EQ(Frames(store), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(store->capacity, 8);
}

}  // namespace

namespace {

// The entries pushed here are frame, length and image. Each one becomes a key in a store of type
// 13, so the list and the store are two views of the same keys.
TEST_F(Keyframes, ASpritesFramesLiveInItsSpriteFramesStore) {
  auto* sequence = new CSequence();
  GC_AddRoot(sequence);
  sequence->m_hasSpriteFrames = true;
  sequence->m_length = 30;
  // Pushed out of order; the store sorts them by frame, so the entry for frame 10 is later found
  // at index 1.
  EXPECT_TRUE(sequence->m_spriteFrames.push_back({20, 10, 2}));
  EXPECT_TRUE(sequence->m_spriteFrames.push_back({0, 10, 0}));
  EXPECT_TRUE(sequence->m_spriteFrames.push_back({10, 10, 4}));
  EXPECT_FALSE(sequence->m_spriteFrames.push_back({10, 5, 9})) << "a second key at a frame is refused";
  SequenceKeyframeStoreBase* store = sequence->m_spriteFramesStore;
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->type, 13);
  EXPECT_EQ(Frames(store), (std::vector<float>{0, 10, 20}));
  const KeyframeChannelMap::Slot* first = Keyframe_GetFirstChannel(store->keys[1]);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->value->m_class, "SequenceSpriteFramesKeyframeData");
  EXPECT_EQ(sequence->m_spriteFrames[1].image, 4.0f);
  // At 15 the step from frame 10 to frame 20 is half done: 4 + 0.5 * (2 - 4) = 3.
  EXPECT_FLOAT_EQ(SpriteFramesTrack_EvaluateImageIndex(*sequence, 15), 3.0f) << "half-way from image 4 to 2";
  // The last key has no next image to move towards. At 25 it is 5 / 10 through its length, which
  // adds 0.5 to its image 2.
  EXPECT_FLOAT_EQ(SpriteFramesTrack_EvaluateImageIndex(*sequence, 25), 2.5f) << "the last key moves on over its length";
  // The last key runs from 20 to 30 and its end is exclusive, so 30 finds no key even though the
  // sequence ends there too.
  EXPECT_EQ(SpriteFramesTrack_EvaluateImageIndex(*sequence, 30), -1.0f) << "no sequence end extends a key";
  EXPECT_EQ(SpriteFramesTrack_EvaluateImageIndex(*sequence, 31), -1.0f);
  // Only the sequence is rooted, so the store and its data have to be reached through it.
  GC_Collect(4);
  ASSERT_TRUE(InTable(store)) << "the sequence keeps its store";
  ASSERT_TRUE(InTable(first->value));
  GC_RemoveRoot(sequence);
}

}  // namespace

namespace {

// An old real store that takes a key naming a young curve records the curve
// for the younger collections, as any store of an old container does.
TEST_F(Keyframes, ARealKeyKeepsItsCurveReachableThroughTheStore) {
  // Two curves, of which one is named by a key. The other is the control: marking every curve in
  // the table would fail the check on it.
  AnimationCurve* named = AnimCurve_New();
  AnimationCurve* unnamed = AnimCurve_New();
  ASSERT_NE(named, nullptr);
  ASSERT_EQ(named->m_generation, 0);
  // Objects made from here on are born old, as if they had survived earlier collections. That
  // holds for the store and both data; the curves above are young.
  g_GCAllocGeneration = 2;
  SequenceKeyframeStoreBase* store = SequenceKeyframeStore_New(3);
  auto* data = new SequenceRealKeyframeData();
  data->curveIndex = named->m_index;
  auto* stray = new SequenceRealKeyframeData();
  stray->curveIndex = 1000;  // outside the table: nothing to keep
  // Back to young before the key is made, so an old store takes in a young key, the case in which
  // the curve has to be recorded.
  g_GCAllocGeneration = 0;
  EXPECT_STREQ(stray->m_class, "SequenceRealKeyframeData");
  auto* map = new KeyframeChannelMap(1);
  ASSERT_TRUE(map->Init());
  ASSERT_TRUE(map->Insert(0, data));
  ASSERT_TRUE(map->Insert(1, stray));
  // The three numbers are frame, length and the stretch word. The 7 is there to show that the word
  // is tested for being non-zero and not for being 1.
  ASSERT_TRUE(store->AddRealKeyframe({4.0f, 2.0f, 7}, map));
  EXPECT_TRUE(store->keys[0]->stretch) << "any non-zero stretch word";
  EXPECT_EQ(store->keys[0]->length, 2.0f);
  // The flag shows that the curve was recorded through store, key and datum. The index of 1000 on
  // the other channel must be passed over without harm.
  EXPECT_NE(named->m_flags & OBJFLAG_IN_GEN_SET, 0u);
  EXPECT_EQ(unnamed->m_flags & OBJFLAG_IN_GEN_SET, 0u);
  auto* again = new KeyframeChannelMap(1);
  ASSERT_TRUE(again->Init());
  EXPECT_FALSE(store->AddRealKeyframe({4.0f, 1.0f, 0}, again)) << "the frame is taken";
  // The refused add left this map with the test, unlike the first one, which now belongs to its
  // key.
  delete again;
  AnimCurve_FreeAll();
}

}  // namespace

namespace {

TEST_F(Keyframes, ChannelsGoInUnderTheirOwnNumbersAndReadBackSorted) {
  // Type 16 goes with the base data class, so plain data objects are accepted as its channels.
  SequenceKeyframeBase* key = SequenceKeyframe_New(16);
  test::BuiltinCaller call;
  RValue* channels = QVObjectBase::FindMember(key->m_prototype, "channels");
  ASSERT_NE(channels, nullptr);
  auto* five = new SequenceKeyframeData();
  five->channel = 5;
  auto* two = new SequenceKeyframeData();
  two->channel = 2;
  auto* twoAgain = new SequenceKeyframeData();
  twoAgain->channel = 2;
  // The second element is a key and not a datum. The first is good, so a count of 0 afterwards
  // shows that nothing was inserted before the check had finished.
  RValue bad = gctest::NewArray();
  gctest::SetElement(&bad, 0, objtest::Struct(five));
  gctest::SetElement(&bad, 1, objtest::Struct(key));
  SetAccessorProperty(channels, &bad, key, ARRAY_INDEX_NONE);
  EXPECT_EQ(call.TakeErrors(), "Entry 1 in array passed to channels property is not an keyframe channel");
  EXPECT_EQ(key->channels->count, 0) << "nothing changed";
  // Three data for two channels, given with the higher channel first, so one write tests both the
  // replacement and the sorting.
  RValue list = gctest::NewArray();
  gctest::SetElement(&list, 0, objtest::Struct(five));
  gctest::SetElement(&list, 1, objtest::Struct(two));
  gctest::SetElement(&list, 2, objtest::Struct(twoAgain));
  SetAccessorProperty(channels, &list, key, ARRAY_INDEX_NONE);
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(key->channels->count, 2) << "a later data of a channel replaces the earlier";
  SetAccessorProperty(channels, &list, key, 0);
  EXPECT_EQ(call.TakeErrors(), "Can't currently set an individual element of the channels property");
  RValue out;
  SetRValueUndefined(&out);
  GetAccessorProperty(&out, channels, key, ARRAY_INDEX_NONE);
  ASSERT_EQ(GetRValueKind(&out), VALUE_ARRAY);
  ASSERT_EQ(out.pArray->length, 2);
  // Channel 2 comes before channel 5, and in it lies the datum that was given last.
  EXPECT_EQ(out.pArray->items[0].pObj, twoAgain);
  EXPECT_EQ(out.pArray->items[1].pObj, five);
  FreeRValue(&out);
  // Two channels are left of the three data written, so index 2 is already outside.
  GetAccessorProperty(&out, channels, key, 2);
  EXPECT_EQ(call.TakeErrors(), "trying to access index 2 from an array with 2 elements");
  for (RValue* v : {&bad, &list}) FreeRValue(v);
}

}  // namespace
