/*
 * Loads small object packages built in memory and checks the type table they produce: record
 * fields, event maps, parent links and the input that is refused. Later tests change a loaded
 * table by renaming, deleting, resetting and flagging types, and follow the effect on instances
 * and inherited events. The type table and the loaded package are global, so tests that load in a
 * loop call Game_ForgetPackage between rounds. A refused load must leave its reason on the
 * console.
 */
#include "Files/Object/Object_Type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "support/ObjectChunk.h"

namespace {

using test::ObjectDef;

using ObjectTypeLoad = test::ObjectPackageFixture;

TEST_F(ObjectTypeLoad, GapsStayEmptyAndTheInternalObjectFollows) {
  ObjectDef gap;
  gap.present = false;
  // An absent record still uses up its index: the three records take 0 to 2, so the internal
  // object lands at 3 and the count is 4.
  ASSERT_TRUE(LoadObjects({Named("obj_a"), gap, Named("")}));
  EXPECT_EQ(ObjectTypeTable.count, 4);
  EXPECT_EQ(ObjectTypeTable.internalIndex, 3);
  EXPECT_TRUE(Object_Exists(0));
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
  EXPECT_STREQ(Object_GetName(0), "obj_a");
  // The empty name is kept as none: no lookup finds it.
  ASSERT_TRUE(Object_Exists(2));
  EXPECT_EQ(Object_FindByIndex(2)->m_name, nullptr);
  EXPECT_EQ(Object_FindByName(""), -1);
  EXPECT_STREQ(Object_GetName(3), "__QVInternalObject__3");
  EXPECT_EQ(Object_FindByName("__QVInternalObject__3"), 3);
  EXPECT_EQ(Object_FindByName("obj_a"), 0);
  // Name lookup is case-sensitive.
  EXPECT_EQ(Object_FindByName("OBJ_A"), -1);
  const CObjectType* internal = Object_FindByIndex(3);
  // This is the 0x52 of an ordinary loaded object without the linked bit 0x40.
  EXPECT_EQ(internal->m_flags, 0x12u);
  EXPECT_EQ(internal->m_spriteIndex, -1);
  EXPECT_EQ(internal->m_events.count, 0);
}

TEST_F(ObjectTypeLoad, RecordFieldsAndFlags) {
  ObjectDef o = Named("obj_wall");
  o.sprite = 0x80000005u;  // marker bit with bits 28-30 clear
  o.solid = true;
  o.visible = false;
  o.persistent = true;
  o.managed = true;
  o.depth = -100;
  o.mask = 7;
  ObjectDef whole = Named("obj_whole");
  // The top bit is clear here, so nothing is masked off and 0x10000002 comes back whole, while
  // 0x80000005 above loses its marker and becomes 5.
  whole.sprite = 0x10000002u;
  ASSERT_TRUE(LoadObjects({o, whole}));
  const CObjectType* t = Object_FindByIndex(0);
  EXPECT_EQ(t->m_spriteIndex, 5);
  EXPECT_EQ(t->m_flags, 0x1u | 0x4u | 0x10u | 0x40u | 0x80u);  // 0x40: linked
  EXPECT_EQ(t->m_depth, -100);
  EXPECT_EQ(t->m_maskIndex, 7);
  EXPECT_EQ(Object_FindByIndex(1)->m_spriteIndex, 0x10000002);
  // 0x52 is 0x40 | 0x10 | 0x2. The first object lacks 0x2 because its visible is false.
  EXPECT_EQ(Object_FindByIndex(1)->m_flags, 0x52u);
}

// The values expected from one and the same record when it is written in different format
// versions.
struct PhysicsCase {
  int version;
  bool usesPhysics;
  float friction;
  bool awake;
};

// Version 5 yields no physics at all. Version 7 has the points but not the written friction of
// 0.75, so friction reads 0.2 and awake is true. Version 17 takes the 0.75 from the record.
TEST_F(ObjectTypeLoad, PhysicsFieldsFollowTheFormatVersion) {
  for (const PhysicsCase c :
       {PhysicsCase{5, false, 0.0f, false}, PhysicsCase{7, true, 0.2f, true}, PhysicsCase{17, true, 0.75f, false}}) {
    SCOPED_TRACE(c.version);
    ObjectDef o = Named("obj_body");
    o.usesPhysics = true;
    o.friction = 0.75f;
    o.points = {1, 2, 3, 4};
    o.events = {{3, 0, 0}};
    ASSERT_TRUE(LoadObjects({o}, c.version));
    const CObjectType* t = Object_FindByIndex(0);
    EXPECT_EQ(t->m_usesPhysics, c.usesPhysics);
    EXPECT_FLOAT_EQ(t->m_friction, c.friction);
    EXPECT_EQ(t->m_awake, c.awake);
    // The four floats are two coordinate pairs, so the count is 2 while m_physicsPoints is a flat
    // array whose last index is 3.
    EXPECT_EQ(t->m_physicsPointCount, c.version >= 6 ? 2 : 0);
    if (c.version >= 6) {
      EXPECT_FLOAT_EQ(t->m_physicsPoints[3], 4.0f);
    }
    // The event part is found behind the points in every layout.
    ASSERT_NE(t->GetOwnEvent(3, 0), nullptr);
    // Empties the table before the package is dropped, so the next version starts without types
    // from this round.
    Object_FreeAll();
    Game_ForgetPackage();
  }
}

TEST_F(ObjectTypeLoad, EventsTakeTheirCodeAndALaterDuplicateWins) {
  ObjectDef o = Named("obj_a");
  // A triple is event type, subtype and code index, with -1 for no code. Four entries give a map
  // of three because (3, 0) occurs twice, and the second one, with code 1, replaces the first.
  o.events = {{3, 0, 0}, {2, 4, -1}, {3, 0, 1}, {4, 5, 1}};
  ASSERT_TRUE(LoadObjects({o}));
  const CObjectType* t = Object_FindByIndex(0);
  EXPECT_EQ(t->m_events.count, 3);
  const CEvent* step = t->GetOwnEvent(3, 0);
  ASSERT_NE(step, nullptr);
  ASSERT_NE(step->code, nullptr);
  EXPECT_EQ(step->code->index, 1);
  EXPECT_EQ(step->owner, 0);
  const CEvent* alarm = t->GetOwnEvent(2, 4);
  ASSERT_NE(alarm, nullptr);
  // An event without code is still an entry in the map, so callers must check code as well as the
  // event pointer.
  EXPECT_EQ(alarm->code, nullptr);
  EXPECT_NE(t->GetOwnEvent(4, 5), nullptr);
  // The subtype must match exactly: (4, 5) exists, but that does not make (4, 0) answer.
  EXPECT_EQ(t->GetOwnEvent(4, 0), nullptr);
}

TEST_F(ObjectTypeLoad, ParentsAreLinkedAndAncestorsFollowed) {
  ObjectDef missingParent = Named("obj_orphan", 9);
  ASSERT_TRUE(LoadObjects({Named("obj_a"), Named("obj_b", 0), Named("obj_c", 1), missingParent}));
  const CObjectType* c = Object_FindByIndex(2);
  EXPECT_EQ(c->m_parent, Object_FindByIndex(1));
  EXPECT_EQ(c->m_parent->m_parent, Object_FindByIndex(0));
  EXPECT_TRUE(c->HasAncestor(0));
  EXPECT_TRUE(c->HasAncestor(1));
  // An object does not count as its own ancestor.
  EXPECT_FALSE(c->HasAncestor(2));
  const CObjectType* orphan = Object_FindByIndex(3);
  EXPECT_EQ(orphan->m_parent, nullptr);
  // The index from the record is kept even though no object 9 exists. Only m_parent tells whether
  // the link was made.
  EXPECT_EQ(orphan->m_parentIndex, 9);
  EXPECT_FALSE(orphan->HasAncestor(0));
}

TEST_F(ObjectTypeLoad, CyclicParentsRefuseThePackage) {
  // An object that is its own parent, a pair, and a ring 1 -> 2 -> 3 -> 1 beside a valid root. The
  // last shows that checking the chain of object 0 alone is not enough.
  for (const std::vector<int32_t>& parents : {std::vector<int32_t>{0}, {1, 0}, {-1, 2, 3, 1}}) {
    std::vector<ObjectDef> objects;
    for (int32_t p : parents) objects.push_back(Named("obj", p));
    EXPECT_FALSE(LoadObjects(objects));
    EXPECT_NE(Console().find("its parents form a cycle"), std::string::npos) << Console();
    EXPECT_EQ(ObjectTypeTable.count, 0);
    Game_ForgetPackage();
  }
}

TEST_F(ObjectTypeLoad, OffsetsOutsideThePackageRefuseIt) {
  // One row per check: the word to overwrite and the console text that check must give.
  struct Break {
    const char* what;
    uint32_t at;  // body offset of the u32 overwritten
    uint32_t value;
  };
  // Body layout of one object at version 17: count, offset, then the record.
  const uint32_t record = 8;
  // In the shape point row, 0x40000000 points of two floats are 0x200000000 bytes, which wraps to
  // 0 in 32 bits, so the limit cannot be tested on a 32-bit product.
  const Break breaks[] = {
      {"the count exceeds the chunk", 0, 1000},
      {"the record lies outside the package", 4, 0xFFFFFF00u},
      {"the name lies outside the package", record + 0x00, 0xFFFFFF00u},
      {"the shape point count is too large", record + 0x44, 0x40000000u},
      {"the event lists lie outside the package", record + 0x54, 0x10000000u},
      {"an event list lies outside the package", record + 0x58, 0xFFFFFF00u},
  };
  for (const Break& b : breaks) {
    SCOPED_TRACE(b.what);
    test::PackageWriter w;
    w.header().version = 17;
    // Gives the event's code index 0 a real entry, so that a missing code entry cannot be what
    // refuses the package.
    w.addCode("krl_Object_a_Step_0", {0});
    ObjectDef o = Named("obj_a");
    o.events = {{3, 0, 0}};
    test::WriteObjectChunk(w, {o}, 17);
    package_ = w.build();
    // One word is changed after the build and the rest stays valid, so the message has to come
    // from the check under test.
    WriteLE32(package_.base() + package_.chunkBodies.at("OBJT") + b.at, b.value);
    EXPECT_FALSE(LoadGameData(package_.base(), package_.size()));
    EXPECT_NE(Console().find(b.what), std::string::npos) << Console();
    EXPECT_EQ(ObjectTypeTable.count, 0);
    Game_ForgetPackage();
  }
}

TEST_F(ObjectTypeLoad, AnEventNamingMissingCodeRefusesThePackage) {
  ObjectDef o = Named("obj_a");
  // Unlike -1, which loads as an event without code, an index with no code entry behind it refuses
  // the whole package.
  o.events = {{3, 0, 5}};
  EXPECT_FALSE(LoadObjects({o}));
  EXPECT_NE(Console().find("names a code entry that does not exist"), std::string::npos);
}

TEST_F(ObjectTypeLoad, TableMembersNamesAndTheInternalObject) {
  ASSERT_TRUE(LoadObjects({Named("obj_a"), Named(""), Named("obj_c", 0)}));
  std::vector<int32_t> ids;
  Object_GetIds(ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));  // unnamed and internal left out
  CObjectType* c = Object_FindByIndex(2);
  c->SetName("obj_renamed");
  EXPECT_EQ(Object_FindByName("obj_renamed"), 2);
  // Setting an empty name clears it to null, the same state an empty name in a record gives.
  c->SetName("");
  EXPECT_EQ(c->m_name, nullptr);
  Object_RemoveInternal();
  EXPECT_FALSE(Object_Exists(3));
  EXPECT_STREQ(Object_GetName(3), "<undefined>");
  // Deleting an empty slot reports false.
  EXPECT_FALSE(Object_Delete(3));
  // Slot 3 is not reused. The new internal object goes to the end, at index 4, and the count grows
  // from 4 to 5.
  EXPECT_EQ(Object_CreateInternal(), 4);
  EXPECT_STREQ(Object_GetName(4), "__QVInternalObject__4");
  EXPECT_EQ(ObjectTypeTable.count, 5);
}

TEST_F(ObjectTypeLoad, DeletingAnObjectUnlinksItsSubtreeAndKeepsSharedEvents) {
  // A chain A <- B <- C. B replaces the Draw of A and inherits its Step, so C gets one event from
  // each.
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{3, 0, 0}, {8, 0, 1}}), Named("B", 0, {{8, 0, 0}}), Named("C", 1)}));
  auto* c = CInstance::Create(100001, 2, true, 0, 0);
  auto* moving = CInstance::Create(100002, 1, true, 0, 0);
  moving->ChangeObject(0);  // leaves B at the commit, after B is gone
  CObjectType* a = Object_FindByIndex(0);
  // Neither instance is of A itself. Both are counted because B and C lie below it.
  ASSERT_EQ(a->m_allInstanceCount, 2);
  ASSERT_TRUE(Object_Delete(1));
  // The deletion must clear this pointer, or the commit would try to take the instance off the
  // list of a type that is gone.
  EXPECT_EQ(moving->i_objectListed, nullptr);
  ChangedInstances_Commit();
  EXPECT_EQ(a->m_instanceCount, 1);
  GC_FreeObjectSlot(moving, false);
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_EQ(a->m_allInstanceCount, 0);  // reached through B only
  EXPECT_EQ(a->m_children.count, 0);
  const CObjectType* heir = Object_FindByIndex(2);
  EXPECT_EQ(heir->m_parent, nullptr);
  // C still runs the Draw B defined and the Step it had from A.
  ASSERT_NE(heir->GetEvent(8, 0), nullptr);
  // The owner is still 1, the index of the deleted B: the event outlives its type because C shares
  // it.
  EXPECT_EQ(heir->GetEvent(8, 0)->owner, 1);
  EXPECT_EQ(heir->GetEvent(3, 0), a->GetOwnEvent(3, 0));
  GC_FreeObjectSlot(c, false);
}

TEST_F(ObjectTypeLoad, ResetRemoveInheritedAndReloadingARecord) {
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{3, 0, 0}}), Named("B", 0, {{8, 0, 1}})}));
  CObjectType* b = Object_FindByIndex(1);
  // Inherited events are entered in the child's own map, so B holds its Draw and the Step of A.
  ASSERT_EQ(b->m_events.count, 2);
  b->RemoveInheritedEvents();
  EXPECT_EQ(b->m_events.count, 1);
  EXPECT_NE(b->GetOwnEvent(8, 0), nullptr);
  EXPECT_EQ(b->GetEvent(3, 0), nullptr);
  // Sets an extra bit, so the check below proves that Reset rewrites the flags instead of keeping
  // them.
  b->m_flags |= 0x8;
  b->Reset();
  EXPECT_EQ(b->m_flags, 0x12u);
  EXPECT_EQ(b->m_parentIndex, -1);
  EXPECT_EQ(b->m_parent, nullptr);
  EXPECT_EQ(b->m_name, nullptr);
  EXPECT_EQ(b->m_events.count, 0);
  // Reset leaves a usable empty map, and m_index stays because it is the type's place in the
  // table.
  EXPECT_EQ(b->m_events.capacity, 8);
  EXPECT_EQ(b->m_index, 1);
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
}

// The draw pass keeps each object's Draw event: every way the event map
// changes must show in what it keeps.
TEST_F(ObjectTypeLoad, TheKeptDrawEventFollowsEveryChangeOfTheEventMap) {
  ASSERT_TRUE(LoadObjects({Named("A", -1, {{8, 0, 0}}), Named("B", 0)}));
  CObjectType* b = Object_FindByIndex(1);
  ASSERT_NE(b->DrawEvent(), nullptr);
  EXPECT_EQ(b->DrawEvent(), Object_FindByIndex(0)->GetOwnEvent(8, 0));
  b->RemoveInheritedEvents();
  EXPECT_EQ(b->DrawEvent(), nullptr);
  CEvent other{nullptr, 0};  // owned elsewhere, so Reset leaves it alone
  // Writes to the map directly, past the methods of CObjectType, so the kept event must follow the
  // map itself.
  b->m_events.Insert(Event_Key(EVENT_DRAW, 0), &other);
  EXPECT_EQ(b->DrawEvent(), &other);
  b->m_events.Delete(Event_Key(EVENT_DRAW, 0));
  EXPECT_EQ(b->DrawEvent(), nullptr);
  b->m_events.Insert(Event_Key(EVENT_DRAW, 0), &other);
  // Asking for the event here makes sure one is kept when Reset runs; a stale pointer would then
  // show in the next check.
  ASSERT_EQ(b->DrawEvent(), &other);
  b->Reset();
  EXPECT_EQ(b->DrawEvent(), nullptr);
}

TEST_F(ObjectTypeLoad, MarkQueriedFlagsTheSubtreeDownToFlaggedObjects) {
  // 0 -> 1 -> 2, and 0 -> 3 -> 4 where 3 already takes part in collisions.
  ASSERT_TRUE(LoadObjects({Named("root"), Named("a", 0), Named("b", 1), Named("flagged", 0), Named("below", 3)}));
  // Bit 0x8 stops the walk at object 3 before it is marked, so object 4 is not reached even though
  // it lacks the bit itself.
  Object_FindByIndex(3)->m_flags |= 0x8;
  Object_FindByIndex(0)->MarkQueried();
  for (int32_t i : {0, 1, 2}) EXPECT_NE(Object_FindByIndex(i)->m_flags & 0x20, 0u) << i;
  EXPECT_EQ(Object_FindByIndex(3)->m_flags & 0x20, 0u);
  EXPECT_EQ(Object_FindByIndex(4)->m_flags & 0x20, 0u);
}

TEST_F(ObjectTypeLoad, ClearingInstanceListsEmptiesEveryObject) {
  ASSERT_TRUE(LoadObjects({Named("A"), Named("B", 0)}));
  auto* i = CInstance::Create(100001, 1, true, 0, 0);
  auto* j = CInstance::Create(100002, 0, true, 0, 0);
  // The instances outlive the lists that held them, so freeing them below must work for instances
  // that are no longer listed.
  Object_ClearInstanceLists();
  for (int32_t k : {0, 1}) {
    EXPECT_EQ(Object_FindByIndex(k)->m_instanceCount, 0);
    EXPECT_EQ(Object_FindByIndex(k)->m_allInstances, nullptr);
  }
  GC_FreeObjectSlot(i, false);
  GC_FreeObjectSlot(j, false);
  Object_Init();
  EXPECT_EQ(ObjectTypeTable.count, 0);
  EXPECT_EQ(Object_FindByIndex(0), nullptr);
}

}  // namespace
