// The timeline and object builtins of the resource group.
#include "Files/TimeLine/TimeLine_Main.h"
#include "support/ResourceFixture.h"

namespace {

using test::Real;

// Runs the builtins by name through the fixture and checks both their return values and the
// messages they leave. Each test first makes the timelines or objects it needs and then addresses
// them by index, so the order of creation fixes the numbers used later. Where a return value is
// not enough, the test reads the stored timeline or object itself. Reading Errors() also empties
// it, so a second read covers what was reported since the first.
class TimelineBuiltins : public test::ResourceFixture {
 protected:
  // The timeline is used without a null check, so index must name a live one.
  std::vector<int32_t> Times(int32_t index) {
    std::vector<int32_t> out;
    const CTimeLine* t = TimeLine_Get(index);
    for (int32_t k = 0; k < t->momentCount; ++k) out.push_back(t->times[k]);
    return out;
  }
};

TEST_F(TimelineBuiltins, NewTimelinesAreNamedByIndexAndIdsAreNeverReused) {
  // Indices 0 to 2 are taken here, which makes the next timeline number 3.
  for (int i = 0; i < 3; ++i) Call("timeline_add", {});
  const RValue a = Call("timeline_add", {});
  EXPECT_EQ(RefTypeOf(&a), RefKind::Timeline);
  EXPECT_EQ(RefIndexOf(&a), 3);
  EXPECT_EQ(Text("timeline_get_name", {Real(4 - 1)}), "__newtimeline3");
  Call("timeline_add", {});
  EXPECT_EQ(Number("timeline_delete", {Real(4)}), 1.0);
  EXPECT_EQ(Number("timeline_exists", {Real(4)}), 0.0);
  EXPECT_EQ(Text("timeline_get_name", {Real(4)}), "<undefined>");
  // Index 4 is free again, yet the new timeline gets 5, so an old index kept by a script cannot
  // come to mean another timeline.
  const RValue next = Call("timeline_add", {});
  EXPECT_EQ(RefIndexOf(&next), 5);
  EXPECT_EQ(Text("timeline_get_name", {Real(5)}), "__newtimeline5");
  // Index 4 was once handed out and gives one message; 9 lies past the six indices used so far and
  // gives two, the range message first.
  EXPECT_EQ(Number("timeline_delete", {Real(4)}), 0.0);
  EXPECT_EQ(Number("timeline_delete", {Real(9)}), 0.0);
  EXPECT_EQ(Errors(),
            "Trying to delete non-existing timeline.|"
            "timeline_delete argument 1 invalid reference to (timeline) - requested 9 max is 6|"
            "Trying to delete non-existing timeline.");
  for (RValue v : {test::Undefined(), test::Ref(RefKind::Sprite, 0)}) EXPECT_EQ(Number("timeline_exists", {v}), 0.0);
  EXPECT_EQ(Errors(), "");
}

TEST_F(TimelineBuiltins, MomentsStaySortedAndKeepTheirFirstAction) {
  Call("timeline_add", {});
  EXPECT_EQ(Number("timeline_max_moment", {Real(0)}), 0.0);
  for (int32_t t : {30, 10, 20}) Call("timeline_moment_add_script", {Real(0), Real(t), Real(100000 + t)});
  // Time 20 already has an action, so this one is not stored and the entry stays (100020 << 1) | 1
  // = 200041.
  Call("timeline_moment_add_script", {Real(0), Real(20), Real(7)});
  EXPECT_EQ(Times(0), (std::vector<int32_t>{10, 20, 30}));
  // A script moment is (id << 1) | 1.
  EXPECT_EQ(TimeLine_Get(0)->Entry(1), (uint64_t{100020} << 1) | 1);
  EXPECT_EQ(Number("timeline_max_moment", {Real(0)}), 30.0);
  Call("timeline_moment_clear", {Real(0), Real(20)});
  Call("timeline_moment_clear", {Real(0), Real(25)});
  EXPECT_EQ(Times(0), (std::vector<int32_t>{10, 30}));
  EXPECT_EQ(TimeLine_Get(0)->Entry(1), (uint64_t{100030} << 1) | 1);
  EXPECT_EQ(Number("timeline_size", {Real(0)}), 2.0);
  Call("timeline_clear", {Real(0)});
  EXPECT_EQ(Number("timeline_size", {Real(0)}), 0.0);
  // -1 marks a missing timeline, as distinct from 0 for an empty one.
  EXPECT_EQ(Number("timeline_size", {Real(1)}), -1.0);
}

TEST_F(TimelineBuiltins, ObjectFieldsAndTheirDefaults) {
  world_.Object(0, "obj_base");
  CObjectType* child = world_.Object(1, "obj_child", 0, OBJECT_TYPE_VISIBLE);
  child->m_spriteIndex = 4;
  const RValue exists = Call("object_exists", {Real(1)});
  EXPECT_EQ(GetRValueKind(&exists), VALUE_BOOL);
  EXPECT_EQ(Text("object_get_name", {Real(1)}), "obj_child");
  EXPECT_EQ(Text("object_get_name", {Real(7)}), "<undefined>");
  const RValue sprite = Call("object_get_sprite", {Real(1)});
  EXPECT_EQ(RefTypeOf(&sprite), RefKind::Sprite);
  EXPECT_EQ(RefIndexOf(&sprite), 4);
  // An object without a parent still returns an object reference, holding -1.
  const RValue parent = Call("object_get_parent", {Real(0)});
  EXPECT_EQ(RefTypeOf(&parent), RefKind::Object);
  EXPECT_EQ(RefIndexOf(&parent), -1);
  EXPECT_EQ(Number("object_get_visible", {Real(1)}), 1.0);
  Call("object_set_visible", {Real(1), test::Bool(false)});
  Call("object_set_solid", {Real(1), test::Bool(true)});
  EXPECT_EQ(Number("object_get_visible", {Real(1)}), 0.0);
  EXPECT_EQ(Number("object_get_solid", {Real(1)}), 1.0);
  Call("object_set_mask", {Real(1), Real(9)});
  EXPECT_EQ(child->m_maskIndex, 9);
  Call("object_set_visible", {Real(20), test::Bool(true)});
  EXPECT_EQ(Errors(), "object_set_visible argument 1 invalid reference to (object) - requested 20 max is 16");
}

TEST_F(TimelineBuiltins, AncestorsAreFoundAndAParentCycleEndsTheWalk) {
  world_.Object(0, "obj_a");
  world_.Object(1, "obj_b", 0);
  world_.Object(2, "obj_c", 1);
  EXPECT_EQ(Number("object_is_ancestor", {Real(2), Real(0)}), 1.0);
  EXPECT_EQ(Number("object_is_ancestor", {Real(0), Real(2)}), 0.0);
  EXPECT_EQ(Number("object_is_ancestor", {Real(2), Real(2)}), 0.0);
  // obj_a's parent is obj_c: the chain comes back round without end.
  Object_FindByIndex(0)->m_parentIndex = 2;
  EXPECT_EQ(Number("object_is_ancestor", {Real(2), Real(2)}), 1.0);
  // Object 5 is not on the loop 2, 1, 0, 2, so the walk has to end by itself without a match.
  EXPECT_EQ(Number("object_is_ancestor", {Real(2), Real(5)}), 0.0);
  EXPECT_EQ(Errors(), "");
}

}  // namespace
