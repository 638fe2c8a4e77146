// Instance records, snapshots of the room's managed instances and their
// loading, the guards and deferred destruction around them, the reference
// check and the printed summary.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Files/Code/Code_VariableNames.h"
#include "Files/Function/Function_Game_Handlers.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/RollbackWorld.h"
#include "multiplayer/rollback_deserialize.h"
#include "multiplayer/rollback_instance.h"
#include "multiplayer/rollback_managed.h"
#include "multiplayer/rollback_serialize.h"
#include "multiplayer/rollback_snapshot.h"
#include "support/ConsoleCapture.h"

namespace {

using test::Bytes;

// Saves and loads the room's managed instances and compares the results, often byte for byte. A
// save yields two buffers: the state, laid out as frame, room, instance count, instance records,
// input bytes and random state, and a list that ties the records to existing instances. Loading
// with the list writes the records back into those instances; without it, new ones are made. A
// refused snapshot leaves the game as it was. Other tests drive the deferral switch, the
// managed-object guard and the current and confirmed frames, global values that decide when an
// instance may go.
struct Snapshot {
  std::vector<uint8_t> state, ids;
};

class RollbackSnapshot : public test::RollbackWorld {
 protected:
  static Snapshot Save() {
    uint8_t *state = nullptr, *ids = nullptr;
    int32_t length = 0, idLength = 0;
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and can't be used in a
    // function that returns a Snapshot.
    EXPECT_TRUE(Rollback_SaveGameState(&state, &length, &ids, &idLength));
    Snapshot s{std::vector<uint8_t>(state, state + length), std::vector<uint8_t>(ids, ids + idLength)};
    // The caller owns both buffers and gives them back through the engine's allocator, after the
    // vectors have taken their copies.
    MemoryManager::Free(state);
    MemoryManager::Free(ids);
    return s;
  }
  // Without the list the pointer is null although its length is still passed, so the null pointer
  // alone has to tell the loader that there is no list.
  static bool Load(const Snapshot& s, bool withList = true) {
    return Rollback_LoadGameState(s.state.data(), static_cast<int32_t>(s.state.size()),
                                  withList ? s.ids.data() : nullptr, static_cast<int32_t>(s.ids.size()));
  }
  static double Hp(CInstance* i) {
    RValue* v = QVObjectBase::FindMember(i, "hp");
    // The tests store no negative hp, so -1 can't be mistaken for a saved value.
    return v != nullptr ? v->val : -1;
  }
  // Serialises one instance alone, with no snapshot header, so the expected bytes can start at the
  // flags word.
  static std::vector<uint8_t> Record(CInstance* i) {
    RollbackSerializer s;
    CBuffer buffer(16, BUFFER_GROW, 1);
    SerializeInstance(&s, &buffer, i);
    return test::Written(buffer);
  }
  static void Read(const std::vector<uint8_t>& bytes, CInstance* into, bool isNew) {
    // Sized to the record exactly and not allowed to grow, so the buffer holds nothing beyond the
    // record's own bytes.
    CBuffer buffer(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
    memcpy(buffer.data, bytes.data(), bytes.size());
    RollbackDeserializer d;
    DeserializeInstance(&d, &buffer, into, isNew);
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (const std::string& r : Ran()) n += r == name ? 1 : 0;
    return n;
  }
  // These bytes go into a snapshot without a length of their own, between the last instance record
  // and the random state.
  void SetInputs(std::vector<uint8_t> bytes) { RollbackInputTables.syncedLastFrame.bytes = std::move(bytes); }
};

// Pins the byte layout of an instance record. Adding, dropping or reordering a field breaks this
// test and also moves the fixed offsets used by the broken-snapshot and nesting tests below.
TEST_F(RollbackSnapshot, AnInstanceRecordHasItsFieldsInOrder) {
  CInstance* i = Make(kManaged, 10.5f, -4.0f);
  i->GetBBox();
  i->i_imageangle = 30.0f;
  i->i_timer[3] = 77;
  // Has bit 15 set, so the 16-bit field in the record carries a pattern that reads as negative
  // when signed.
  i->i_mouseOver = 0x8005;
  i->i_frameCountSeen = 12.0f;
  i->i_flags |= INSTANCE_IN_COLLISION_TREE | INSTANCE_PERSISTENT;
  QVObjectBase::AddReal(i, "hp", 5);
  ASSERT_NE(i->i_flags & INSTANCE_ON_LAYER, 0u) << "made on a layer";

  // The run without a path has to come first: the setters give the instance a path record, and
  // nothing here takes it away again.
  for (bool withPath : {false, true}) {
    SCOPED_TRACE(withPath ? "with a path record" : "without a path record");
    if (withPath) {
      i->SetPathIndex(4);
      i->SetPathPosition(0.25f);
      i->SetTimelineSpeed(3.0f);
    }
    Bytes b;
    // The layer and collision-tree bits describe where the instance currently sits in the room, so
    // they are masked out of the record; the persistent bit set above stays in.
    b.u32(i->i_flags & ~(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE)).s32(kManaged).s32(i->i_spriteindex);
    b.f32(i->i_sequenceFrameTime).f32(0.0f).f32(i->i_sequenceSpeedFactor).f32(i->i_imageindex);
    b.f32(i->i_imagespeed).f32(i->i_imagescalex).f32(i->i_imagescaley).f32(30.0f).f32(i->i_imagealpha);
    b.u32(i->i_imageblend).s32(i->i_maskindex).f32(i->i_depth);
    b.f32(10.5f).f32(-4.0f).f32(i->i_xstart).f32(i->i_ystart).f32(i->i_xprevious).f32(i->i_yprevious);
    b.f32(i->i_direction).f32(i->i_speed).f32(i->i_friction).f32(i->i_gravitydir).f32(i->i_gravity);
    b.f32(i->i_hspeed).f32(i->i_vspeed);
    // The box is written as elements 0, 2, 1, 3, not in array order.
    b.f32(i->i_bbox[0]).f32(i->i_bbox[2]).f32(i->i_bbox[1]).f32(i->i_bbox[3]);
    b.s32(1);
    // The twelve timers end at byte 180 of the record, and the path flag that follows brings it to
    // 184.
    for (int32_t t : i->i_timer) b.s32(t);
    // This word says whether the thirteen path and timeline values follow; without them the record
    // goes straight on to the mouse field.
    b.s32(withPath ? 1 : 0);
    if (withPath) {
      const PathTimelineState* p = i->i_pathTimeline;
      b.s32(4).f32(0.25f).f32(p->pathPositionPrevious).f32(p->pathSpeed).f32(p->pathScale).f32(p->pathOrientation);
      b.s32(p->pathEndAction).f32(p->pathOriginX).f32(p->pathOriginY).s32(p->timelineIndex);
      b.f32(p->timelinePositionPrevious).f32(p->timelinePosition).f32(3.0f);
    }
    b.s16(static_cast<int16_t>(0x8005)).f32(12.0f);
    // One member: its name, a type word of 0 for a number, and the value as a double.
    b.s32(1).str("hp").u32(0).f64(5);
    EXPECT_EQ(Record(i), b.b);
  }
}

// With isNew false, the record's object index is ignored and the instance's own layer bit
// survives, while position, members and path come from the record.
TEST_F(RollbackSnapshot, ReadingARecordIntoALiveInstanceKeepsItsObjectAndLayerAndGoesThroughTheSetters) {
  CInstance* source = Make(kManaged, 3.0f, 4.0f);
  QVObjectBase::AddReal(source, "hp", 8);
  // Written straight to the field, past the setter, so the record holds an out-of-range 1.7.
  // Reading goes through the setter, which limits it to 1.0.
  source->GetOrCreatePathTimeline()->pathPosition = 1.7f;
  const std::vector<uint8_t> withPath = Record(source);
  CInstance* live = Make(kPlain, 50.0f, 60.0f);
  const uint32_t onLayer = live->i_flags & INSTANCE_ON_LAYER;
  ASSERT_NE(onLayer, 0u);
  ASSERT_EQ(live->i_pathTimeline, nullptr);

  Read(withPath, live, false);
  EXPECT_EQ(live->i_objindex, kPlain);
  EXPECT_EQ(live->i_flags & INSTANCE_ON_LAYER, onLayer);
  EXPECT_EQ(live->i_x, 3.0f);
  EXPECT_EQ(Hp(live), 8);
  ASSERT_NE(live->i_pathTimeline, nullptr);
  EXPECT_EQ(live->i_pathTimeline->pathPosition, 1.0f) << "clamped by its setter";

  // A record without a path leaves the instance's record as it is.
  CInstance* plain = Make(kManaged);
  // A marker value: if a record without a path cleared or replaced the existing path state, 9
  // would be lost.
  live->i_pathTimeline->pathSpeed = 9.0f;
  Read(Record(plain), live, false);
  EXPECT_EQ(live->i_pathTimeline->pathSpeed, 9.0f);
}

// The smallest snapshot: 8 bytes of frame, 4 of room, 4 of instance count, 2 input bytes and 72 of
// random state, 90 in all. The unmanaged instance leaves no trace, and the list is just a
// four-byte count of 0.
TEST_F(RollbackSnapshot, AGameWithoutManagedInstancesSavesHeaderZeroInputsAndRandomState) {
  Make(kPlain);
  RollbackState.currentFrame = 5;
  SetInputs({0xAB, 0xCD});
  const Snapshot s = Save();
  Bytes expected;
  expected.u64(5).s32(0).s32(0).u8(0xAB).u8(0xCD);
  const auto* random = reinterpret_cast<const uint8_t*>(&g_Random);
  expected.raw(std::vector<uint8_t>(random, random + 72));
  EXPECT_EQ(s.state, expected.b);
  EXPECT_EQ(s.ids, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Saving must not change what it saves, or two saves in a row would differ. An empty array is
// included so that a member without elements passes through the save and the compression too.
TEST_F(RollbackSnapshot, SavesAreRepeatableAndSurviveCompression) {
  CInstance* a = Make(kManaged, 1, 2);
  Make(kManaged, 3, 4);
  RValue array;
  SetRValueUndefined(&array);
  NewResultArray(&array);
  QVObjectBase::AddRValue(a, "items", &array, ERV_Default);
  FreeRValue(&array);
  const Snapshot first = Save(), second = Save();
  EXPECT_EQ(first.state, second.state);
  EXPECT_EQ(first.ids, second.ids);
  uint8_t *packed = nullptr, *unpacked = nullptr;
  int32_t packedLength = 0, unpackedLength = 0;
  ASSERT_TRUE(Rollback_CompressGameState(first.state.data(), static_cast<int32_t>(first.state.size()), &packed,
                                         &packedLength));
  ASSERT_TRUE(Rollback_DecompressGameState(packed, packedLength, &unpacked, &unpackedLength));
  EXPECT_EQ(std::vector<uint8_t>(unpacked, unpacked + unpackedLength), first.state);
  MemoryManager::Free(packed);
  MemoryManager::Free(unpacked);
}

// Follows three managed fates through one load: an instance changed since the save is written
// back, one waiting for destruction is revived, and one made later is destroyed.
TEST_F(RollbackSnapshot, LoadingPutsManagedInstancesBackAndLeavesOthersAlone) {
  CInstance* a = Make(kManaged, 1, 2);
  CInstance* b = Make(kManaged, 5, 6);
  CInstance* wall = Make(kPlain, 9, 9);
  QVObjectBase::AddReal(a, "hp", 10);
  SetInputs({1, 2});
  const Snapshot s = Save();
  const RandomState random = g_Random;

  // The current frame's own snapshot: nothing changes, nothing goes.
  ASSERT_TRUE(Load(s));
  // The ids are compared as a sequence, so the order of the active instances has to survive a load
  // as well.
  EXPECT_EQ(test::RoomWorld::Ids(Active(room_)), (std::vector<int32_t>{a->i_id, b->i_id, wall->i_id}));
  EXPECT_EQ(g_DeletedInstanceCount, 0);
  EXPECT_TRUE(Ran().empty());

  // Changed, made and destroyed after the save.
  QVObjectBase::AddReal(a, "hp", 1);
  a->i_x = 100;
  wall->i_x = 50;
  CInstance* later = Make(kManaged);
  // With the switch on, destroying b merely excludes it. The instance still exists and can be
  // revived from its record under the same id.
  DeferredManagedDestruction = 1;
  RollbackFrameCopies::SetCurrent(3);
  ASSERT_TRUE(Room_DeferManagedDestroy(b, true));
  // Moves the generator and then the inputs away from the saved values; otherwise the last two
  // checks would pass even if the load restored neither.
  Random_NextU32();
  SetInputs({7, 7});

  ASSERT_TRUE(Load(s));
  EXPECT_EQ(Hp(a), 10);
  EXPECT_EQ(a->i_x, 1.0f);
  EXPECT_EQ(wall->i_x, 50.0f) << "unmanaged instances keep their state";
  EXPECT_EQ(b->i_flags & INSTANCE_EXCLUDED, 0u) << "revived from its record";
  EXPECT_EQ(b->i_x, 5.0f);
  // An instance missing from the saved list goes during the load. It runs its cleanup event but
  // not its destroy event, so the counts below are 1 and 0.
  EXPECT_NE(later->i_flags & INSTANCE_DESTROYED, 0u);
  EXPECT_EQ(Count("cleanup"), 1);
  EXPECT_EQ(Count("destroy"), 0);
  EXPECT_EQ(memcmp(&g_Random, &random, sizeof random), 0);
  EXPECT_EQ(RollbackInputTables.syncedLastFrame.bytes, (std::vector<uint8_t>{1, 2}));
}

TEST_F(RollbackSnapshot, ASnapshotWithoutItsListMakesEveryManagedInstanceAnew) {
  CInstance* a = Make(kManaged, 1, 2);
  QVObjectBase::AddReal(a, "hp", 4);
  const Snapshot s = Save();
  const int32_t oldId = a->i_id;
  ASSERT_TRUE(Load(s, false));
  const std::vector<CInstance*> managed = CollectLiveManagedInstances();
  ASSERT_EQ(managed.size(), 1u);
  // A fresh id shows that the instance was made anew instead of being written back; references by
  // the old id don't carry over to it.
  EXPECT_NE(managed[0]->i_id, oldId);
  EXPECT_EQ(managed[0]->i_objindex, kManaged);
  EXPECT_EQ(managed[0]->i_x, 1.0f);
  EXPECT_EQ(Hp(managed[0]), 4);
}

// Feeds in snapshots cut short and one with an impossible member count. Each must be refused
// before anything is applied, since a half-loaded room couldn't be undone.
TEST_F(RollbackSnapshot, ABrokenSnapshotIsRefusedWholeAndChangesNothing) {
  CInstance* a = Make(kManaged, 1, 2);
  Make(kManaged, 3, 4);
  RValue holder, array;
  QVObjectBase* s = JS_NewEmptyStruct(&holder);
  SetRValueUndefined(&array);
  ScriptArray* items = NewResultArray(&array);
  ResizeRValueArray(items, 3);
  QVObjectBase::AddRValue(s, "items", &array, ERV_Default);
  QVObjectBase::AddRValue(a, "bag", &holder, ERV_Default);
  QVObjectBase::AddReal(a, "hp", 3);
  FreeRValue(&array);
  SetInputs({9});
  const Snapshot good = Save();
  // Makes the live game differ from the good snapshot, so that even a partial load would show up
  // as a difference from 'before'.
  QVObjectBase::AddReal(a, "hp", 99);
  const Snapshot before = Save();

  std::vector<Snapshot> broken;
  // Cuts at 0, 10, 20 and so on, always short of the full size, so the cuts fall in the header, in
  // records and among nested values.
  for (size_t cut = 0; cut < good.state.size(); cut += 10)
    broken.push_back({std::vector<uint8_t>(good.state.begin(), good.state.begin() + static_cast<ptrdiff_t>(cut)),
                      good.ids});
  Snapshot huge = good;
  // Offset of the first instance's member count: 12 bytes of frame and room, 4 of instance count,
  // 184 up to and including the path flag, and 6 for the mouse field and frame counter, which
  // makes 206. It holds only while the first record has no path.
  const int32_t memberCountAt = 12 + 4 + 184 + 6;
  const int32_t million = 1000000;
  memcpy(huge.state.data() + memberCountAt, &million, 4);
  broken.push_back(huge);
  for (const Snapshot& b : broken) {
    SCOPED_TRACE(b.state.size());
    test::ConsoleCapture console;
    EXPECT_FALSE(Load(b));
    EXPECT_TRUE(console.Contains(" could not be loaded: ")) << console.Text();
    EXPECT_EQ(Save().state, before.state);
  }
  test::ConsoleCapture console;
  EXPECT_FALSE(Load(huge));
  EXPECT_TRUE(console.Contains("Rollback state of frame 0 could not be loaded: a count larger than the bytes left at "
                               "byte 206\n"))
      << console.Text();
  // A refused load speaks through the console; it must not raise a script error report.
  EXPECT_TRUE(Reports().empty());
}

// A room word that names no room of the game: the check refuses the
// snapshot, the load reports it and the game stays as it was.
TEST_F(RollbackSnapshot, ASnapshotOfNoRoomOfTheGameIsRefused) {
  CInstance* a = Make(kManaged, 1, 2);
  QVObjectBase::AddReal(a, "hp", 3);
  const Snapshot good = Save();
  QVObjectBase::AddReal(a, "hp", 99);
  const Snapshot before = Save();
  const int32_t room = CurrentEvent.room;
  // Covers negative numbers, the first index after room 0, and very large values.
  for (int32_t word : {-7, -1, 1, 0x32000001, INT32_MAX}) {
    SCOPED_TRACE(word);
    Snapshot s = good;
    // The room word follows the eight-byte frame number, which is why the check reports byte 8.
    memcpy(s.state.data() + 8, &word, 4);
    const char* reason = nullptr;
    int32_t at = 0;
    EXPECT_FALSE(Rollback_CheckSnapshot(s.state.data(), static_cast<int32_t>(s.state.size()), &reason, &at));
    EXPECT_STREQ(reason, "the room is no room of the game");
    EXPECT_EQ(at, 8);
    // The mode without a list is tried as well, because there the load would otherwise begin by
    // making new instances.
    for (bool withList : {false, true}) {
      test::ConsoleCapture console;
      EXPECT_FALSE(Load(s, withList));
      EXPECT_TRUE(console.Contains("Rollback state of frame 0 could not be loaded: the room is no room of the game at "
                                   "byte 8\n"))
          << console.Text();
      EXPECT_EQ(CurrentEvent.room, room);
      EXPECT_EQ(Save().state, before.state);
    }
  }
  // The untouched snapshot still loads, so it was the room word alone that caused the refusals.
  EXPECT_TRUE(Load(good, false));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(RollbackSnapshot, TheCheckRefusesNestingTooDeepToReadBack) {
  // Builds a snapshot by hand with one instance whose member 'a' holds arrays one inside another.
  // Each level adds 13 bytes and holds one element, the next level; a value of type 5 closes the
  // chain.
  auto nested = [](int depth) {
    Bytes b;
    b.u64(0).s32(0).s32(1);
    // The same 190 bytes that stand before the member count in a record without a path: 180, the
    // path flag of 0, and 6 more.
    b.raw(std::vector<uint8_t>(180, 0)).s32(0).raw(std::vector<uint8_t>(6, 0));
    b.s32(1).str("a");
    for (int k = 0; k < depth; ++k) b.u32(2).u8(0).s32(k).s32(1);
    b.u32(5);
    b.raw(std::vector<uint8_t>(72, 0));
    return b.b;
  };
  const char* reason = nullptr;
  int32_t at = 0;
  // 1999 levels are accepted and 2001 refused, so the limit lies between them; 2000 itself isn't
  // tested.
  const std::vector<uint8_t> fine = nested(1999), deep = nested(2001);
  EXPECT_TRUE(Rollback_CheckSnapshot(fine.data(), static_cast<int32_t>(fine.size()), &reason, &at));
  EXPECT_FALSE(Rollback_CheckSnapshot(deep.data(), static_cast<int32_t>(deep.size()), &reason, &at));
  EXPECT_STREQ(reason, "values nested too deep");
}

// A destroyed instance may still be needed by a load of an earlier frame, so it is excluded at
// once but removed only when its frame lies behind the confirmed one.
TEST_F(RollbackSnapshot, ManagedDestructionWaitsForItsFrameToBeConfirmed) {
  CInstance* i = Make(kManaged);
  DeferredManagedDestruction = 1;
  RollbackFrameCopies::SetCurrent(10);
  RollbackFrameCopies::SetConfirmed(5);
  ASSERT_TRUE(Room_DeferManagedDestroy(i, true));
  EXPECT_EQ(i->i_flags & (INSTANCE_EXCLUDED | INSTANCE_DESTROYED), INSTANCE_EXCLUDED);
  EXPECT_EQ(i->i_deferredDestroyFrame, 10);
  // Equality isn't enough: an instance destroyed in frame 10 stays while 10 is the confirmed frame
  // and goes at 11.
  for (int64_t confirmed : {5, 10}) {
    RollbackFrameCopies::SetConfirmed(confirmed);
    RemoveDeletedInstances(false);
    EXPECT_EQ(test::RoomWorld::Active(room_).size(), 1u) << "confirmed " << confirmed;
  }
  RollbackFrameCopies::SetConfirmed(11);
  RemoveDeletedInstances(false);
  EXPECT_TRUE(test::RoomWorld::Active(room_).empty());
  // Both events run at the final removal and not when the destruction was requested.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"destroy", "cleanup"}));

  // Flushing takes the current frame too; without the switch nothing waits.
  CInstance* j = Make(kManaged);
  ASSERT_TRUE(Room_DeferManagedDestroy(j, false));
  RemoveDeletedInstances(true);
  EXPECT_TRUE(test::RoomWorld::Active(room_).empty());
  DeferredManagedDestruction = 0;
  // False means that nothing was deferred, which leaves the destruction to the caller.
  EXPECT_FALSE(Room_DeferManagedDestroy(Make(kManaged), true));
}

// Deferral needs both a managed object and the switch; otherwise the instance is destroyed on the
// spot. The guard doesn't stop the destruction here, it just adds one report.
TEST_F(RollbackSnapshot, InstanceDestroyDefersManagedInstancesAndReportsUnderTheGuard) {
  struct Case {
    const char* what;
    int32_t object;
    bool deferred, guard;
    uint32_t flags;  // of destroyed, excluded and run-destroy-event afterwards
    std::vector<std::string> ran;
    size_t reports;
  } cases[] = {
      {"managed, deferred", kManaged, true, false, INSTANCE_EXCLUDED | INSTANCE_RUN_DESTROY_EVENT, {}, 0},
      {"unmanaged, deferred switch on", kPlain, true, false, INSTANCE_DESTROYED, {}, 0},
      {"managed, no deferral", kManaged, false, false, INSTANCE_DESTROYED, {"destroy", "cleanup"}, 0},
      {"managed under the guard", kManaged, false, true, INSTANCE_DESTROYED, {"destroy", "cleanup"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* i = Make(c.object);
    // Cleared after Make, so that neither the creation nor an earlier case adds to what is
    // compared below.
    builtins_.clear();
    Reports().clear();
    DeferredManagedDestruction = c.deferred ? 1 : 0;
    ManagedObjectGuard = c.guard ? 1 : 0;
    RollbackFrameCopies::SetCurrent(21);
    RValue result;
    F_InstanceDestroy(&result, i, i, 0, nullptr);
    // Masks out the other flags, since the instance also carries bits such as the layer one that
    // have no part in this test.
    EXPECT_EQ(i->i_flags & (INSTANCE_DESTROYED | INSTANCE_EXCLUDED | INSTANCE_RUN_DESTROY_EVENT), c.flags);
    if (c.deferred && c.object == kManaged) EXPECT_EQ(i->i_deferredDestroyFrame, 21);
    EXPECT_EQ(Ran(), c.ran);
    EXPECT_EQ(Reports().size(), c.reports);
    ManagedObjectGuard = 0;
  }
}

TEST_F(RollbackSnapshot, AnInstanceIsMovedOntoTheLayerItsLayerIdNames) {
  CLayer* other = Layer_Create(room_, 500, "Other", LAYER_TYPE_ROOM);
  ASSERT_NE(other, nullptr);
  CInstance* i = Make(kManaged);
  const int32_t start = i->i_layer;
  ASSERT_NE(start, -1);
  for (int32_t named : {-1, 987654}) {
    // Writes the id alone, which leaves the instance's layer element where it was;
    // PlaceInstanceOnItsLayer has to bring the two into line.
    i->i_layer = named;
    PlaceInstanceOnItsLayer(i);
    EXPECT_EQ(i->i_layer, named) << "no such layer: left alone";
  }
  i->i_layer = other->m_id;
  PlaceInstanceOnItsLayer(i);
  EXPECT_EQ(i->i_layer, other->m_id);
  auto* element =
      LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&room_->layerContainers.instanceMap, i->i_id));
  ASSERT_NE(element, nullptr);
  // Checking i_layer isn't enough, because the test wrote that field itself; the element's own
  // layer shows that the move took place.
  EXPECT_EQ(element->m_layer, other);
}

// The guard treats the two actions differently: a write is refused and reported, while a creation
// is reported but still returns an instance. The reason given to Raise becomes the last sentence
// of the report.
TEST_F(RollbackSnapshot, TheGuardRefusesWritesAndReportsCreations) {
  CInstance* i = Make(kManaged);
  RollbackActive = 1;
  ManagedObjectGuard_Raise(kManagedGuardBeforeStart);
  RValue v;
  SetRValueReal(&v, 4);
  Variable_SetValue(i, Variable_GetOrAddId("hp"), ARRAY_INDEX_NONE, &v);
  // The refused write must not even add the member with an empty value.
  EXPECT_EQ(QVObjectBase::FindMember(i, "hp"), nullptr);
  ManagedObjectGuard_Lower();
  ManagedObjectGuard_Raise(kManagedGuardDrawEvent);
  CInstance* made = Room_CreateInstanceOnLayer(Layer_Create(room_, 0, nullptr, LAYER_TYPE_ROOM), kManaged, 0, 0);
  EXPECT_NE(made, nullptr);
  ManagedObjectGuard_Lower();
  // Each Raise needs its Lower; a leftover count would keep the guard up for whatever runs next.
  EXPECT_EQ(ManagedObjectGuard, 0);
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "Writing to variable 'hp' in managed object 'oPlayer' which is read-only. Managed object "
                           "can't be changed before the game has started",
                           "Unable to create managed object during draw or destroy event and before the rollback "
                           "start event. Managed object can't be changed during the draw event"}));
}

TEST_F(RollbackSnapshot, StaleReferencesOfPersistentManagedInstancesAreReportedOnce) {
  // Puts a reference to an id that no instance has inside an array, inside a struct, inside the
  // instance, so the check has to walk nested values to find it. With two copies, both variables
  // share the same struct.
  auto holding = [&](int32_t object, bool persistent, int copies) {
    CInstance* i = Make(object);
    if (persistent) i->i_flags |= INSTANCE_PERSISTENT;
    RValue holder, array, ref;
    QVObjectBase* s = JS_NewEmptyStruct(&holder);
    SetRValueUndefined(&array);
    ScriptArray* a = NewResultArray(&array);
    ResizeRValueArray(a, 1);
    SetRValueRef(&a->items[0], RefKind::Instance, 999999);
    QVObjectBase::AddRValue(s, "items", &array, ERV_Default);
    for (int k = 0; k < copies; ++k)
      QVObjectBase::AddRValue(i, k == 0 ? "bag" : "bag2", &holder, ERV_Default);
    FreeRValue(&array);
    (void)ref;
    return i;
  };
  // Names 'items', the struct member that holds the array, and not 'bag', the instance variable
  // through which it was reached.
  const std::string warning =
      "Warning! Object referenced in variable 'items' does not exist in the current room. Likely caused by creating "
      "the object in a different room. This reference will be replaced with 'undefined' in Rollback state.\n";
  struct Case {
    const char* what;
    int32_t object;
    bool persistent;
    int copies;
    int warnings;
  } cases[] = {
      {"persistent managed", kManaged, true, 1, 1},
      {"shared struct in two variables", kManaged, true, 2, 1},
      {"not persistent", kManaged, false, 1, 0},
      {"unmanaged holder", kPlain, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* i = holding(c.object, c.persistent, c.copies);
    test::ConsoleCapture console;
    CheckInstanceReferences();
    size_t n = 0;
    // Counts occurrences by jumping past each match, so a struct reached through two variables
    // would show as 2 if it were walked twice.
    for (size_t at = 0; (at = console.Text().find(warning, at)) != std::string::npos; at += warning.size()) ++n;
    EXPECT_EQ(n, static_cast<size_t>(c.warnings)) << console.Text();
    // The instance stays in the room for the following cases; without the persistent flag, its
    // stale reference is no longer counted in theirs.
    i->i_flags &= ~INSTANCE_PERSISTENT;
  }
}

TEST_F(RollbackSnapshot, TheSummaryAndDumpComeFromTheSnapshotAndWriteNoFile) {
  Make(kManaged, 1.5f, 2.0f);
  SetInputs({0x0f});
  const Snapshot s = Save();
  test::ConsoleCapture console;
  PrintRollbackStateSummary(s.state.data(), static_cast<int32_t>(s.state.size()));
  const std::string text = console.Text();
  EXPECT_NE(text.find("** state summary **\ncurrent frame: 0, current room: 0\nsize: " +
                      std::to_string(s.state.size()) + " bytes\n\nnumber of instances: 1\n"
                      "- oPlayer, x: 1.500000, y: 2.000000\n\n\ninput data:\n0f \nrandom state:\nseed: 1234\n"),
            std::string::npos)
      << text;
  char word[16];
  // At least four hex digits, but more when the word is larger. Eight digits, the space and the
  // terminator still fit into 16 bytes.
  snprintf(word, sizeof word, "%04x ", g_Random.state[0]);
  EXPECT_NE(text.find(std::string("state: ") + word), std::string::npos);

  // Forty bytes give one full row of 32 and a short one of 8, 00 to 1f and 20 to 27, each byte
  // followed by a space, the last of a row included.
  std::vector<uint8_t> forty(40);
  for (size_t k = 0; k < forty.size(); ++k) forty[k] = static_cast<uint8_t>(k);
  const std::string name = ::testing::TempDir() + "rollback_state_log.txt";
  console.Clear();
  Rollback_LogGameState(name.c_str(), forty.data(), 40);
  std::string line1, line2;
  for (int k = 0; k < 32; ++k) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02x ", k);
    line1 += hex;
  }
  for (int k = 32; k < 40; ++k) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02x ", k);
    line2 += hex;
  }
  EXPECT_NE(console.Text().find("\n" + line1 + "\n" + line2 + "\n--------------------------\n"), std::string::npos)
      << console.Text();
  // The counting bytes don't form a whole snapshot, so the summary stops with this note instead of
  // reading past the end.
  EXPECT_NE(console.Text().find("(snapshot ends at byte "), std::string::npos);
  // The name passed in is a path, yet the dump goes to the console; access returns nonzero as long
  // as no such file exists.
  EXPECT_NE(access(name.c_str(), F_OK), 0) << "no file is written";
}

}  // namespace
