// The flexpanel builtins on script trees: references, tree changes, styles
// and layout read back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Ops.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Function/Function_FlexPanel.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/FunctionsTestSupport.h"
#include "support/Values.h"

namespace {

using test::Real;
using test::Undefined;

// Calls the builtins by name through the function registry, the way a script would. Errors collect
// in call_, joined by "|", and TakeErrors returns and clears them, so comparing with an empty
// string says that nothing was reported since the last take.
class FlexBuiltinsTest : public fntest::FunctionsTest {
 protected:
  void SetUp() override {
    fntest::FunctionsTest::SetUp();
    // The registry is emptied first, so the names the tests call are the ones FlexPanel_Register
    // has just added.
    Function_ResetRegistry();
    FlexPanel_Register();
  }
  void TearDown() override {
    for (RValue& v : texts_) FreeRValue(&v);
    FlexPanel_FreeAllNodes();
    GlobalObject = nullptr;
    Function_ResetRegistry();
    fntest::FunctionsTest::TearDown();
  }
  RValue Node(RValue data = Undefined()) { return call_.Call("flexpanel_create_node", {data}); }
  // Released when the test ends.
  RValue Text(const char* text) {
    RValue v;
    SetRValueUndefined(&v);
    SetRValueString(&v, text);
    // The stored copy and the returned one share a string, and TearDown frees it through texts_. A
    // test must not free the returned value itself.
    texts_.push_back(v);
    return v;
  }
  double Member(RValue& s, const char* key) {
    RValue* v = QVObjectBase::FindMember(s.pObj, key);
    // A missing member gives a number that no test expects, so it shows up as a failed comparison
    // and not as a null dereference. The value passed in must be a struct.
    return v != nullptr ? RValueToReal(v) : -12345.0;
  }

  test::BuiltinCaller call_;
  test::ConsoleCapture console_;
  std::vector<RValue> texts_;
};

TEST_F(FlexBuiltinsTest, DeletedNodesAndTreeChanges) {
  RValue a = Node();
  RValue b = Node();
  EXPECT_EQ(RefTypeOf(&a), RefKind::FlexPanel);
  call_.Call("flexpanel_delete_node", {b});
  EXPECT_EQ(call_.TakeErrors(), "");
  // Every builtin taking the deleted node reports it, then the suppressed form.
  const std::string invalid = "flexpanel_node_get_num_children argument 1 invalid reference to (flexpanel) - requested " +
                              std::to_string(RefIndexOf(&b)) + " max is " + std::to_string(g_FlexNodeTable.count) +
                              "|invalid flexpanel node at argument 0";
  RValue r = call_.Call("flexpanel_node_get_num_children", {b});
  EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED);
  EXPECT_EQ(call_.TakeErrors(), invalid);
  // Deleting twice has a message of its own in place of the pair that the other builtin reports.
  call_.Call("flexpanel_delete_node", {b});
  EXPECT_EQ(call_.TakeErrors(), "Flexpanel node has already been deleted");

  RValue c = Node();
  RValue d = Node();
  call_.Call("flexpanel_node_insert_child", {a, c, Real(0)});
  call_.Call("flexpanel_node_insert_child", {a, d, Real(1)});  // at the count: appends
  EXPECT_EQ(call_.TakeErrors(), "");
  EXPECT_EQ(call_.Number("flexpanel_node_get_num_children", {a}), 2.0);
  RValue e = Node();
  // With 2 children the indices 0 to 2 are accepted. Index 3 would leave a gap, so it is refused
  // and e stays without a parent.
  call_.Call("flexpanel_node_insert_child", {a, e, Real(3)});
  EXPECT_EQ(call_.TakeErrors(), "cannot insert child at index 3, only 2 children in this node");
  // Index 0 is valid in the empty e, so the refusal can only come from c already having a parent.
  call_.Call("flexpanel_node_insert_child", {e, c, Real(0)});
  EXPECT_EQ(call_.TakeErrors(), "cannot insert child that is already added to another flexpanel node");
  RValue parent = call_.Call("flexpanel_node_get_parent", {d});
  // The builtin hands back a reference, so identity is checked by comparing node indices.
  EXPECT_EQ(RefIndexOf(&parent), RefIndexOf(&a));
  // Without the flag only the node goes; its children stay valid.
  call_.Call("flexpanel_delete_node", {a});
  // A call on c that reports no error shows that its reference outlived the parent, and the
  // undefined parent shows that it was detached.
  EXPECT_EQ(call_.Number("flexpanel_node_get_num_children", {c}), 0.0);
  RValue none = call_.Call("flexpanel_node_get_parent", {c});
  EXPECT_EQ(GetRValueKind(&none), VALUE_UNDEFINED);
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(FlexBuiltinsTest, NamesAndHashes) {
  RValue root = Node();
  RValue child = Node();
  call_.Call("flexpanel_node_insert_child", {root, child, Real(0)});
  call_.Call("flexpanel_node_set_name", {root, Text("panel")});
  call_.Call("flexpanel_node_set_name", {child, Text("panel")});
  // Both nodes have the name, and the search looks at the starting node before its children, so
  // the root itself is the answer.
  RValue found = call_.Call("flexpanel_node_get_child", {root, Text("panel")});
  EXPECT_EQ(RefIndexOf(&found), RefIndexOf(&root));
  // A number picks a child by position instead of searching by name, so the starting node is not a
  // candidate here.
  RValue byIndex = call_.Call("flexpanel_node_get_child", {root, Real(0)});
  EXPECT_EQ(RefIndexOf(&byIndex), RefIndexOf(&child));
  RValue past = call_.Call("flexpanel_node_get_child", {root, Real(1)});
  EXPECT_EQ(GetRValueKind(&past), VALUE_UNDEFINED);
  RValue unnamed = Node();
  // An unnamed node has hash 0, so asking for 0 matches the starting node itself.
  RValue self = call_.Call("flexpanel_node_get_child_hash", {unnamed, Real(0)});
  EXPECT_EQ(RefIndexOf(&self), RefIndexOf(&unnamed));
  RValue name = call_.Call("flexpanel_node_get_name", {child});
  EXPECT_STREQ(RValueStringText(&name), "panel");
  // The name comes back as a string value that the caller has to release.
  FreeRValue(&name);
}

TEST_F(FlexBuiltinsTest, StyleSettersAndGetters) {
  RValue n = Node();
  call_.Call("flexpanel_node_style_set_margin", {n, Real(9), Real(10)});
  EXPECT_EQ(call_.TakeErrors(), "flexpanel_node_style_set_margin() - invalid edge parameter value");
  call_.Call("flexpanel_node_style_set_margin", {n, Real(0), Real(10), Real(5)});
  EXPECT_EQ(call_.TakeErrors(), "flexpanel_node_style_set_margin() - invalid unit parameter value");
  // The unit is left out here, and the getter below reads it back as 1.
  call_.Call("flexpanel_node_style_set_margin", {n, Real(0), Real(10)});
  RValue margin = call_.Call("flexpanel_node_style_get_margin", {n, Real(0)});
  EXPECT_EQ(Member(margin, "value"), 10.0);
  EXPECT_EQ(Member(margin, "unit"), 1.0);
  // A real width is set first so that the next call has something to overwrite. Unit 0 discards
  // its 100, and the getter then reports unit 3 with a NaN value.
  call_.Call("flexpanel_node_style_set_width", {n, Real(100), Real(1)});
  call_.Call("flexpanel_node_style_set_width", {n, Real(100), Real(0)});
  RValue width = call_.Call("flexpanel_node_style_get_width", {n});
  EXPECT_EQ(Member(width, "unit"), 3.0);
  EXPECT_TRUE(std::isnan(Member(width, "value")));
  // A gap that was not set reads as NaN, and the getter gives a plain number where margin and
  // width give a struct.
  EXPECT_TRUE(std::isnan(call_.Number("flexpanel_node_style_get_gap", {n, Real(2)})));
  call_.Call("flexpanel_node_style_set_flex_direction", {n, Real(2)});
  EXPECT_EQ(call_.Number("flexpanel_node_style_get_flex_direction", {n}), 2.0);
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(FlexBuiltinsTest, LayoutPositions) {
  RValue root = Node();
  RValue mid = Node();
  RValue leaf = Node();
  // This node is not part of the layout below. Its size reads as NaN because none has been
  // computed, while its position already reads as 0.
  RValue fresh = Node();
  RValue pos = call_.Call("flexpanel_node_layout_get_position", {fresh});
  EXPECT_TRUE(std::isnan(Member(pos, "width")));
  EXPECT_TRUE(std::isnan(Member(pos, "height")));
  EXPECT_EQ(Member(pos, "left"), 0.0);
  EXPECT_EQ(Member(pos, "top"), 0.0);
  call_.Call("flexpanel_node_insert_child", {root, mid, Real(0)});
  call_.Call("flexpanel_node_insert_child", {mid, leaf, Real(0)});
  call_.Call("flexpanel_node_style_set_padding", {root, Real(0), Real(5)});
  call_.Call("flexpanel_node_style_set_padding", {mid, Real(0), Real(7)});
  // Positions are results of this call, so the styles and the tree have to be in place before it.
  call_.Call("flexpanel_calculate_layout", {root, Real(200), Real(100), Real(1)});
  // By default a position is relative to the parent, so the leaf sits at the 7 of padding in mid.
  RValue relative = call_.Call("flexpanel_node_layout_get_position", {leaf});
  EXPECT_EQ(Member(relative, "left"), 7.0);
  // Passing false gives the position from the root: mid is 5 into root and leaf 7 into mid, 5 + 7
  // = 12.
  RValue absolute = call_.Call("flexpanel_node_layout_get_position", {leaf, test::Bool(false)});
  EXPECT_EQ(Member(absolute, "left"), 12.0);
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(FlexBuiltinsTest, DataFromStructsAndText) {
  struct Case {
    const char* text;
    std::string errors;
  };
  // In the unknown key row the rest of the data is sound, so the message is the only one expected.
  // An empty string means the text is accepted without a report.
  const Case cases[] = {
      {"{\"width\": 40, \"nodes\": [{\"height\": 5}]}", ""},
      {"{\"nodes\": 5}", "'nodes' property in flexpanel data must be an array"},
      {"{\"data\": 5}", "flexpanel data must be a struct"},
      {"{\"colour\": 1, \"nodes\": [{}]}", "unknown flexpanel style key colour"},
      {"{width", std::string("json parsing error - ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RValue n = Node(Text(c.text));
    // Creation returns a usable node even when its data is refused, and the remaining checks need
    // that reference.
    ASSERT_EQ(RefTypeOf(&n), RefKind::FlexPanel);
    const std::string errors = call_.TakeErrors();
    // Only the start of a parse error is compared, since the rest is the parser's own wording. A
    // search with rfind from position 0 succeeds only at the start of the string.
    if (c.errors.rfind("json", 0) == 0) EXPECT_EQ(errors.rfind(c.errors, 0), 0u) << errors;
    else EXPECT_EQ(errors, c.errors);
    // The node stays valid, with what was applied before any report.
    EXPECT_GE(call_.Number("flexpanel_node_get_num_children", {n}), 0.0);
  }
  RValue n = Node(Text("{\"width\": 40}"));
  RValue back = call_.Call("flexpanel_node_get_struct", {n});
  EXPECT_EQ(Member(back, "width"), 40.0);
  // The struct read from one node is passed as the data of another, so what the getter produces
  // must also be valid input.
  RValue again = Node(back);
  RValue read = call_.Call("flexpanel_node_get_struct", {again});
  EXPECT_EQ(Member(read, "width"), 40.0) << "the struct reads back";
  EXPECT_EQ(call_.TakeErrors(), "");
}

// A script measure function, run natively: it calls `during` and answers
// 30 x 10.
std::function<void()> g_during;
// The signature has to match what the runner expects of a native method, because it is stored as a
// bare pointer. The offered sizes are ignored, and g_during runs first, while the layout is still
// in progress.
void MeasureEntry(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
  if (g_during) g_during();
  QVObjectBase* s = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase::AddReal(s, "width", 30);
  QVObjectBase::AddReal(s, "height", 10);
  *result = objtest::Struct(s);
}

TEST_F(FlexBuiltinsTest, MeasureFunctionsSizeLeavesAndCannotChangeTheTree) {
  // A method bound to nothing runs with the global object as self, so one must exist before the
  // layout calls it.
  GlobalObject = NewStruct();
  RValue root = Node();
  RValue leaf = Node();
  RValue other = Node();
  call_.Call("flexpanel_node_insert_child", {root, leaf, Real(0)});
  call_.Call("flexpanel_node_insert_child", {root, other, Real(1)});
  // Items are aligned so that the leaf keeps its measured width of 30 and is not stretched to the
  // 200 of the root.
  call_.Call("flexpanel_node_style_set_align_items", {root, Real(1)});
  auto* f = new FunctionObject();
  f->m_nativeMethod = reinterpret_cast<void*>(&MeasureEntry);
  const RValue method = objtest::Struct(f);
  call_.Call("flexpanel_node_set_measure_function", {leaf, method});
  EXPECT_EQ(call_.TakeErrors(), "");
  // These checks stop the test early if the function was not stored, which would otherwise surface
  // later as a puzzling layout size.
  ASSERT_TRUE(IsCallableValue(&method));
  ASSERT_NE(FlexPanel_MeasureSlot(RefIndexOf(&leaf)), nullptr);
  ASSERT_EQ(GetRValueKind(FlexPanel_MeasureSlot(RefIndexOf(&leaf))), VALUE_OBJECT);
  // The measure function tries to delete a sibling in the middle of the layout. The lambda refers
  // to locals of this test, so g_during must be cleared before they go out of scope.
  g_during = [&] { call_.Call("flexpanel_delete_node", {other}); };
  call_.Call("flexpanel_calculate_layout", {root, Real(200), Undefined(), Real(1)});
  g_during = nullptr;
  // The deletion is refused with this error and the layout still finishes: the leaf gets its 30 x
  // 10 and the root keeps both children.
  EXPECT_EQ(call_.TakeErrors(), "flexpanel tree changed during layout");
  RValue pos = call_.Call("flexpanel_node_layout_get_position", {leaf});
  EXPECT_EQ(Member(pos, "width"), 30.0);
  EXPECT_EQ(Member(pos, "height"), 10.0);
  EXPECT_EQ(call_.Number("flexpanel_node_get_num_children", {root}), 2.0);
  // Inserting under a measured node drops its callback but keeps the function.
  RValue child = Node();
  // The console is emptied so that the comparison below sees just the message of the insert, which
  // includes the name given here.
  console_.Clear();
  call_.Call("flexpanel_node_set_name", {leaf, Text("measured")});
  call_.Call("flexpanel_node_insert_child", {leaf, child, Real(0)});
  EXPECT_EQ(console_.All(), "flexpanel_node_insert_child :: removing measure function from node measured\n");
  RValue kept = call_.Call("flexpanel_node_get_measure_function", {leaf});
  EXPECT_EQ(GetRValueKind(&kept), VALUE_OBJECT);
  // The getter returns a value of its own, released here. The node's slot is not touched by that.
  FreeRValue(&kept);
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(FlexBuiltinsTest, UILayerRootsCannotBeDeleted) {
  auto* layer = new UILayer();
  // The record takes the layer as its node object and destroys it along with the node, so the test
  // does not delete it.
  flex::Node* root = FlexPanel_NewNode(layer);
  // The node was made natively, so its script reference has to be built from the record's index.
  RValue ref = test::Ref(RefKind::FlexPanel, FlexPanel_Context(root)->index);
  call_.Call("flexpanel_delete_node", {ref});
  EXPECT_EQ(call_.TakeErrors(), "The root node of a UI layer cannot be deleted");
  EXPECT_EQ(FlexPanel_NodeAt(FlexPanel_Context(root)->index), root);
}

// A UI layer's tree is never made deeper than a layout goes: a chain that
// fills the last level joins it, one level more is refused and changes
// nothing.
TEST_F(FlexBuiltinsTest, UILayerTreesStayWithinTheLayoutDepth) {
  auto* layer = new UILayer();
  flex::Node* root = FlexPanel_NewNode(layer);
  RValue ref = test::Ref(RefKind::FlexPanel, FlexPanel_Context(root)->index);
  // The layer's root takes one level itself. A chain of kMaxTreeDepth is therefore one too long,
  // and one of kMaxTreeDepth - 1 fits exactly. The refused length goes first, so the root still
  // has no children when the fitting chain arrives.
  for (uint32_t length : {flex::kMaxTreeDepth, flex::kMaxTreeDepth - 1}) {
    SCOPED_TRACE(length);
    RValue top = Node();
    RValue end = top;
    // Counting starts at 1 because top is already the first level. The chain belongs to no layer
    // yet and can reach the full depth without an error.
    for (uint32_t k = 1; k < length; ++k) {
      RValue next = Node();
      call_.Call("flexpanel_node_insert_child", {end, next, Real(0)});
      end = next;
    }
    ASSERT_EQ(call_.TakeErrors(), "");
    call_.Call("flexpanel_node_insert_child", {ref, top, Real(0)});
    const bool fits = length < flex::kMaxTreeDepth;
    EXPECT_EQ(call_.TakeErrors(), fits ? "" : "cannot insert child, the flexpanel tree would be nested too deeply");
    EXPECT_EQ(root->ChildCount(), fits ? 1u : 0u);
    // Joined, the chain's nodes are given node objects down to its end.
    EXPECT_EQ(FlexPanel_Context(FlexPanel_NodeAt(RefIndexOf(&end)))->nodeObject != nullptr, fits);
  }
}

}  // namespace
