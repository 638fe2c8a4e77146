/*
 * Tests the node table beneath the flexpanel builtins through native calls. Creating a node adds
 * it to the table with a record for its index, name, data and node object, and the same index
 * leads to the slot with its script measure function. Deleting it gives all of that up. The
 * measure callback joins the two halves: a layout calls it with a node, and it finds the script
 * function through that node's record. Teardown frees the nodes, and the tests count on indices
 * starting again from 0.
 */
#include "Files/FlexPanel/FlexPanel_Nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "support/FunctionsTestSupport.h"

namespace {

// Counts the node objects destroyed through their records.
class CountedObject : public FlexNodeObject {
 public:
  // The counter is borrowed and written to in the destructor, so it must outlive the node that
  // holds this object.
  explicit CountedObject(int* destroyed) : m_destroyed(destroyed) {}
  ~CountedObject() override { ++*m_destroyed; }
  bool IsUILayer() const override { return false; }

 private:
  int* m_destroyed;
};

class FlexNodesTest : public fntest::FunctionsTest {
 protected:
  void TearDown() override {
    // Nodes are freed while the global object and the base fixture are still in place.
    FlexPanel_FreeAllNodes();
    GlobalObject = nullptr;
    fntest::FunctionsTest::TearDown();
  }
};

TEST_F(FlexNodesTest, TableIndicesAndGrowth) {
  // Ten nodes fill the first allocation, and the eleventh forces the table to grow.
  flex::Node* nodes[11];
  for (int i = 0; i < 10; ++i) {
    nodes[i] = FlexPanel_NewNode(nullptr);
    ASSERT_NE(nodes[i], nullptr);
    EXPECT_EQ(FlexPanel_Context(nodes[i])->index, i);
    EXPECT_EQ(FlexPanel_NodeAt(i), nodes[i]);
  }
  EXPECT_EQ(g_FlexNodeTable.capacity, 10);
  nodes[10] = FlexPanel_NewNode(nullptr);
  EXPECT_EQ(g_FlexNodeTable.capacity, 15);  // max(10 * 3 / 2, 10)
  // The index must still lead to the node after the table has been enlarged.
  EXPECT_EQ(FlexPanel_NodeAt(10), nodes[10]);
  // A fresh record: no name, no data, an undefined measure slot.
  const FlexNodeContext* record = FlexPanel_Context(nodes[10]);
  EXPECT_EQ(record->name, nullptr);
  EXPECT_EQ(record->data, nullptr);
  EXPECT_EQ(record->nameHash, 0u);
  ASSERT_NE(FlexPanel_MeasureSlot(10), nullptr);
  EXPECT_EQ(GetRValueKind(FlexPanel_MeasureSlot(10)), VALUE_UNDEFINED);

  FlexPanel_DeleteNode(nodes[3], false);
  EXPECT_EQ(FlexPanel_NodeAt(3), nullptr);
  flex::Node* next = FlexPanel_NewNode(nullptr);
  // Because indices are not handed out again, a reference to the deleted node 3 stays invalid and
  // cannot come to mean a newer node.
  EXPECT_EQ(FlexPanel_Context(next)->index, 11);  // never the freed 3
  EXPECT_EQ(FlexPanel_NodeAt(3), nullptr);
  EXPECT_EQ(FlexPanel_NodeAt(-1), nullptr);
  // Index 12 lies within the capacity of 15 but has no node yet, so the answer is null just as for
  // a negative index.
  EXPECT_EQ(FlexPanel_NodeAt(12), nullptr);
  EXPECT_EQ(FlexPanel_MeasureSlot(12), nullptr);
}

TEST_F(FlexNodesTest, DeletingKeepsOrFreesChildren) {
  int destroyed = 0;
  // The parent and b carry counted objects and a has none, so the count tells which records were
  // released. Their indices are 0, 1 and 2.
  flex::Node* parent = FlexPanel_NewNode(new CountedObject(&destroyed));
  flex::Node* a = FlexPanel_NewNode(nullptr);
  flex::Node* b = FlexPanel_NewNode(new CountedObject(&destroyed));
  parent->InsertChild(a, 0);
  parent->InsertChild(b, 1);
  // Without the flag the children are detached, not freed. The count of 1 is the parent's object
  // alone, and b still holds its own.
  FlexPanel_DeleteNode(parent, false);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(FlexPanel_NodeAt(0), nullptr);
  EXPECT_EQ(FlexPanel_NodeAt(1), a);
  EXPECT_EQ(FlexPanel_NodeAt(2), b);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(b->Parent(), nullptr);

  // Recursive: the whole subtree goes, with its objects and rooted data.
  flex::Node* root = FlexPanel_NewNode(nullptr);
  // The detached children can join another tree. The new root has index 3, the grandchild gets 4
  // and the sibling outside the tree gets 5.
  root->InsertChild(a, 0);
  root->InsertChild(b, 1);
  flex::Node* grandchild = FlexPanel_NewNode(nullptr);
  a->InsertChild(grandchild, 0);
  QVObjectBase* data = NewStruct();
  // Setting the data makes it a root for the collector, which keeps it alive while the record
  // refers to it. Deletion must undo this or the struct would stay rooted.
  FlexNodeContext::SetData(FlexPanel_Context(grandchild), data);
  EXPECT_TRUE(GC_IsRooted(data));
  flex::Node* sibling = FlexPanel_NewNode(nullptr);
  FlexPanel_DeleteNode(root, true);
  // The second count comes from b. The parent's object is not destroyed again.
  EXPECT_EQ(destroyed, 2);
  EXPECT_FALSE(GC_IsRooted(data));
  // Indices 0 to 4 cover the parent deleted earlier and the whole subtree, while 5 must survive.
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(FlexPanel_NodeAt(i), nullptr) << i;
  EXPECT_EQ(FlexPanel_NodeAt(5), sibling);
  FlexPanel_DeleteNode(nullptr, true);  // nothing to do
}

TEST_F(FlexNodesTest, NamesAndData) {
  flex::Node* a = FlexPanel_NewNode(nullptr);
  flex::Node* b = FlexPanel_NewNode(nullptr);
  FlexNodeContext* ra = FlexPanel_Context(a);
  FlexNodeContext* rb = FlexPanel_Context(b);
  FlexNodeContext::SetName(ra, "header");
  FlexNodeContext::SetName(rb, "header");
  EXPECT_STREQ(ra->name, "header");
  // A name hashes to something other than 0, which leaves 0 to mean that the node has no name.
  EXPECT_NE(ra->nameHash, 0u);
  EXPECT_EQ(ra->nameHash, rb->nameHash);
  EXPECT_EQ(ra->nameHash, static_cast<uint32_t>(Variable_GetOrAddId("header")));  // variable_get_hash
  FlexNodeContext::SetName(rb, "footer");
  EXPECT_NE(rb->nameHash, ra->nameHash);
  EXPECT_STREQ(rb->name, "footer");
  // A null name clears the text and the hash together. A hash left behind would let a search find
  // the node under its old name.
  FlexNodeContext::SetName(rb, nullptr);
  EXPECT_EQ(rb->name, nullptr);
  EXPECT_EQ(rb->nameHash, 0u);

  QVObjectBase* first = NewStruct();
  QVObjectBase* second = NewStruct();
  FlexNodeContext::SetData(ra, first);
  // Replacing the data releases the root of the old struct as well as rooting the new one.
  FlexNodeContext::SetData(ra, second);
  EXPECT_FALSE(GC_IsRooted(first));
  EXPECT_TRUE(GC_IsRooted(second));
  FlexNodeContext::SetData(ra, nullptr);
  EXPECT_FALSE(GC_IsRooted(second));
}

// What the script measure function of a test saw and answers.
struct MeasureScript {
  CInstance* self = nullptr;
  // Holds the four arguments of a measure call in order: width, width mode, height, height mode.
  RValue args[4];
  int32_t argc = 0;
  std::function<void(RValue*)> answer;
};
MeasureScript g_script;

void MeasureEntry(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  g_script.self = self;
  g_script.argc = argc;
  // The copy stops at four because args has no more room, while argc is stored in full, so a wrong
  // count still shows. Without an answer the result is left as the caller prepared it.
  for (int32_t i = 0; i < argc && i < 4; ++i) g_script.args[i] = *args[i];
  if (g_script.answer) g_script.answer(result);
}

RValue MeasureMethod(QVObjectBase* boundTo) {
  auto* f = new FunctionObject();
  f->m_nativeMethod = reinterpret_cast<void*>(&MeasureEntry);
  // Left unbound, the method runs with the global object as self.
  if (boundTo != nullptr) f->m_boundSelf = objtest::Struct(boundTo);
  return objtest::Struct(f);
}

TEST_F(FlexNodesTest, MeasureCallback) {
  GlobalObject = NewStruct();
  auto structWith = [](std::function<void(QVObjectBase*)> fill) {
    // The filler is captured by value because the returned lambda is called long after structWith
    // has returned.
    return [fill](RValue* result) {
      QVObjectBase* s = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
      fill(s);
      *result = objtest::Struct(s);
    };
  };
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::function<void(RValue*)> answer;
    float offeredHeight;
    float width, height;  // expected
  };
  // The width offered is 30 in each case. A member in the answer replaces the offered size and a
  // missing one keeps it: width 12 alone against 30 x 40 gives 12 x 40. An answer that is not a
  // struct changes nothing, so the 5 still gives 30 x 40.
  const Case cases[] = {
      {"width only keeps the unbounded height",
       structWith([](QVObjectBase* s) { QVObjectBase::AddReal(s, "width", 12); }), nan, 12, nan},
      {"width only keeps a bounded height", structWith([](QVObjectBase* s) { QVObjectBase::AddReal(s, "width", 12); }),
       40, 12, 40},
      {"both members", structWith([](QVObjectBase* s) {
         QVObjectBase::AddReal(s, "width", 3);
         QVObjectBase::AddBool(s, "height", true);  // converted as a number
       }),
       40, 3, 1},
      {"a number keeps both", [](RValue* r) { *r = test::Real(5); }, 40, 30, 40},
      {"no answer keeps both", nullptr, nan, 30, nan},
  };
  flex::Node* node = FlexPanel_NewNode(nullptr);
  QVObjectBase* owner = NewStruct();
  *FlexPanel_MeasureSlot(0) = MeasureMethod(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting afresh keeps arguments recorded by the previous case from passing the checks of
    // this one.
    g_script = MeasureScript{};
    g_script.answer = c.answer;
    // A NaN height means no limit and goes with the undefined mode. A real height is passed as an
    // upper bound.
    const flex::MeasureMode heightMode =
        std::isnan(c.offeredHeight) ? flex::MeasureMode::Undefined : flex::MeasureMode::AtMost;
    const flex::Size got = FlexPanel_MeasureCallback(node, 30, flex::MeasureMode::Exactly, c.offeredHeight, heightMode);
    EXPECT_EQ(got.width, c.width);
    // NaN compares unequal even to itself, so it needs a test of its own.
    if (std::isnan(c.height)) {
      EXPECT_TRUE(std::isnan(got.height));
    } else {
      EXPECT_EQ(got.height, c.height);
    }
    ASSERT_EQ(g_script.argc, 4);
    EXPECT_EQ(g_script.args[0].val, 30);
    EXPECT_EQ(g_script.args[1].val, 1);  // exactly
    EXPECT_EQ(std::isnan(g_script.args[2].val), std::isnan(c.offeredHeight));
    EXPECT_EQ(g_script.args[3].val, static_cast<double>(heightMode));
    EXPECT_EQ(reinterpret_cast<QVObjectBase*>(g_script.self), GlobalObject);  // unbound: the global object
  }

  // A method bound to a struct runs with it as self.
  *FlexPanel_MeasureSlot(0) = MeasureMethod(owner);
  g_script = MeasureScript{};
  FlexPanel_MeasureCallback(node, 1, flex::MeasureMode::AtMost, 2, flex::MeasureMode::AtMost);
  EXPECT_EQ(reinterpret_cast<QVObjectBase*>(g_script.self), owner);

  // A stored script index is not called; a node without a record answers
  // what it was offered.
  *FlexPanel_MeasureSlot(0) = test::Real(3);
  g_script = MeasureScript{};
  // With no call made, argc stays 0 and the offered 8 x 9 comes back unchanged.
  const flex::Size kept = FlexPanel_MeasureCallback(node, 8, flex::MeasureMode::AtMost, 9, flex::MeasureMode::AtMost);
  EXPECT_EQ(g_script.argc, 0);
  EXPECT_EQ(kept.width, 8);
  EXPECT_EQ(kept.height, 9);
  // Made directly by the layout library, this node is not in the table, so teardown would not
  // reach it and it is freed by hand below.
  flex::Node* bare = flex::NewNode();
  const flex::Size offered =
      FlexPanel_MeasureCallback(bare, 4, flex::MeasureMode::AtMost, 5, flex::MeasureMode::AtMost);
  EXPECT_EQ(offered.width, 4);
  EXPECT_EQ(offered.height, 5);
  flex::FreeNode(bare);

  // Deleting the node clears its slot.
  FlexPanel_DeleteNode(node, false);
  flex::Node* again = FlexPanel_NewNode(nullptr);
  // The new node gets a different index, so slot 0 may be reported as null or as undefined. Either
  // one shows that the method is gone.
  EXPECT_EQ(FlexPanel_MeasureSlot(0) != nullptr ? GetRValueKind(FlexPanel_MeasureSlot(0)) : VALUE_UNDEFINED,
            static_cast<uint32_t>(VALUE_UNDEFINED));
  FlexPanel_DeleteNode(again, false);
}

TEST_F(FlexNodesTest, ScriptMeasuredLeafInALayout) {
  GlobalObject = NewStruct();
  flex::Node* root = FlexPanel_NewNode(nullptr);
  flex::Node* leaf = FlexPanel_NewNode(nullptr);
  root->SetWidth(flex::Points(100));
  // Without this the leaf would be stretched to the root's width of 100 instead of keeping its
  // measured 12.
  root->SetAlignItems(flex::Align::FlexStart);
  root->InsertChild(leaf, 0);
  // Two steps are needed: the callback makes the layout ask for a size, and slot 1, the leaf's
  // index, holds the function that answers. With an empty slot the callback would only repeat the
  // size it was offered.
  leaf->SetMeasureFunc(FlexPanel_MeasureCallback);
  *FlexPanel_MeasureSlot(1) = MeasureMethod(nullptr);
  g_script = MeasureScript{};
  g_script.answer = [](RValue* result) {
    QVObjectBase* s = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
    QVObjectBase::AddReal(s, "width", 12);
    QVObjectBase::AddReal(s, "height", 8);
    *result = objtest::Struct(s);
  };
  flex::CalculateLayout(root, flex::kUndefined, flex::kUndefined, flex::Direction::LTR);
  EXPECT_EQ(leaf->LayoutWidth(), 12);
  EXPECT_EQ(leaf->LayoutHeight(), 8);
  // The root has no height of its own and none is offered, so it takes the 8 measured for its only
  // child.
  EXPECT_EQ(root->LayoutHeight(), 8);
}

}  // namespace
