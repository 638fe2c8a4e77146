// The flexpanel builtins: nodes made, joined, named, styled, laid out and
// read back by scripts, on script trees and UI-layer trees alike.
#include "Files/Function/Function_FlexPanel.h"

#include <json-c/json.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Ops.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/FlexPanel/FlexPanel_Struct.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Function/Function_Json.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"

namespace {

// Turns a script reference into its node. Null comes back after the errors, so a caller has to
// stop there, or pass it to FlexPanel_Context and test the record it gets.
flex::Node* NodeArg(RValue* args, int index) {
  const int32_t i = QVGRef(args, index, RefKind::FlexPanel);
  flex::Node* node = FlexPanel_NodeAt(i);
  if (node != nullptr) return node;
  QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), index + 1,
          "flexpanel", i, g_FlexNodeTable.count);
  QVError("invalid flexpanel node at argument %d", index);
  return nullptr;
}

// Scripts hold the node's index in the node table, not a pointer. Searches and parent lookups may
// hand in null; the result is written only when a record comes back, and otherwise keeps what it
// held.
void NodeResult(RValue* result, const flex::Node* node) {
  const FlexNodeContext* record = FlexPanel_Context(node);
  if (record != nullptr) SetRValueRef(result, RefKind::FlexPanel, record->index);
}

bool NewStruct(RValue* out) {
  return JS_NewEmptyStruct(out) != nullptr;
}

// Lengths go to scripts as a struct with the number and its unit, the unit being the enum's
// numeric value.
void ValueStruct(RValue* result, flex::Value v) {
  if (!NewStruct(result)) return;
  QVObjectBase::AddReal(result->pObj, "value", v.value);
  QVObjectBase::AddReal(result->pObj, "unit", static_cast<double>(v.unit));
}

// Refused while the node's tree is laid out: a measure function must not
// change the tree it is measured in.
bool Refused(const flex::Node* a, const flex::Node* b = nullptr) {
  // An insert passes both nodes, because the child may be the root of a separate tree that is
  // itself being laid out.
  if (!FlexPanel_InLayout(a) && !FlexPanel_InLayout(b)) return false;
  QVError("flexpanel tree changed during layout");
  return true;
}

// Calls visit on the node and every node below it, in pre-order, until it
// returns true; without recursion, since a script may build any depth.
template <typename Visit>
flex::Node* FirstInSubtree(flex::Node* node, Visit visit) {
  if (visit(node)) return node;
  // Each entry pairs a node with the index of its next child to look at, so the stack is the path
  // from the start node down to the current place. For A with children B and C, and D under B, the
  // visits run A, B, D, C.
  std::vector<std::pair<flex::Node*, uint32_t>> pending{{node, 0u}};
  while (!pending.empty()) {
    std::pair<flex::Node*, uint32_t>& top = pending.back();
    // The index moves on before the child is handled, so coming back to this entry resumes at the
    // next sibling. A null child means the list is used up and the entry is popped.
    flex::Node* child = top.first->Child(top.second++);
    if (child == nullptr) {
      pending.pop_back();
      continue;
    }
    if (visit(child)) return child;
    // Pushing may reallocate the vector and leave top dangling, so this stays the last step of the
    // loop body. Leaves are already visited and need no entry.
    if (child->ChildCount() > 0) pending.emplace_back(child, 0u);
  }
  return nullptr;
}

// Matches by name when one is given and by hash otherwise. The start node itself is a candidate,
// nodes without a record are passed over, and among equal names the first in pre-order wins.
flex::Node* FindNode(flex::Node* node, const char* name, uint32_t hash) {
  return FirstInSubtree(node, [&](const flex::Node* n) {
    const FlexNodeContext* record = FlexPanel_Context(n);
    if (record == nullptr) return false;
    return name != nullptr ? record->name != nullptr && strcmp(record->name, name) == 0 : record->nameHash == hash;
  });
}

// The first UI layer from the node up.
UILayer* UILayerAbove(flex::Node* node) {
  // Starts at the node itself and steps over nodes that have no object, where UILayerOf gives up
  // at the first of them.
  for (flex::Node* n = node; n != nullptr; n = n->Parent()) {
    FlexNodeObject* object = FlexNode_Object(n);
    if (object != nullptr && object->IsUILayer()) return static_cast<UILayer*>(object);
  }
  return nullptr;
}

// Starts from 0, so a missing object, an empty list and a list of only negative orders all give 0.
// F_InsertChild reads that 0 as nothing found here and looks further up.
int32_t LargestOrder(const FlexNodeObject* object) {
  int32_t largest = 0;
  if (object != nullptr)
    for (const CFlexElement* e : object->m_elements)
      if (e->m_order > largest) largest = e->m_order;
  return largest;
}

// Counts the node's own elements as well as those below it; the visitor returns false each time,
// so the walk covers the whole subtree.
int32_t LargestOrderBelow(flex::Node* node) {
  int32_t largest = 0;
  FirstInSubtree(node, [&](const flex::Node* n) {
    const int32_t own = LargestOrder(FlexNode_Object(n));
    if (own > largest) largest = own;
    return false;
  });
  return largest;
}

// Gives a node object to every node of the subtree that has a record but no object yet, and links
// the two both ways. UILayerOf stops at a node without an object, so nodes that join a UI layer's
// tree have to pass through here.
void EnsureNodeObjects(flex::Node* node) {
  FirstInSubtree(node, [](flex::Node* n) {
    FlexNodeContext* record = FlexPanel_Context(n);
    if (record != nullptr && record->nodeObject == nullptr) {
      record->nodeObject = new FlexChildNode();
      record->nodeObject->m_node = n;
    }
    return false;
  });
}

// The UI layer whose tree holds the node, and the node's level in it (the
// root is level 1). A UI layer's root is never a child, every node of its
// tree has a node object, and no such tree is deeper than a layout goes, so
// the walk up ends early for any other node.
UILayer* UILayerOf(flex::Node* node, uint32_t* level) {
  for (uint32_t steps = 1; node != nullptr && steps <= flex::kMaxTreeDepth; ++steps) {
    FlexNodeObject* object = FlexNode_Object(node);
    if (object == nullptr) return nullptr;
    // Only a root ends the search with an answer. For a node two below the root, steps is 1 at the
    // node, 2 at its parent and 3 at the root, so the level is 3. The level is also written for a
    // root that is no UI layer, so it counts only along with a non-null return.
    if (node->Parent() == nullptr) {
      *level = steps;
      return object->IsUILayer() ? static_cast<UILayer*>(object) : nullptr;
    }
    node = node->Parent();
  }
  return nullptr;
}

// The levels of the node's subtree (1 for a leaf), counted no further than
// one past the limit.
uint32_t SubtreeLevels(flex::Node* node, uint32_t limit) {
  uint32_t deepest = 1;
  std::vector<std::pair<flex::Node*, uint32_t>> pending{{node, 0u}};
  // Past the limit the exact depth no longer matters, so a very deep script tree is not walked to
  // its end.
  while (!pending.empty() && deepest <= limit) {
    std::pair<flex::Node*, uint32_t>& top = pending.back();
    flex::Node* child = top.first->Child(top.second++);
    if (child == nullptr) {
      pending.pop_back();
      continue;
    }
    // The stack holds one entry for each level down to the child's parent, so with two entries the
    // child is on level 3.
    const uint32_t levels = static_cast<uint32_t>(pending.size()) + 1;
    if (levels > deepest) deepest = levels;
    if (child->ChildCount() > 0) pending.emplace_back(child, 0u);
  }
  return deepest;
}

// Styles a node from a struct, or from JSON text that is first turned into one. False means an
// error was raised, except when no tokener could be made, which returns without one.
bool ApplyData(flex::Node* node, RValue* value) {
  RValue parsed;
  // Set before anything else, because the FreeRValue at the end also runs when a struct was passed
  // and parsed was never filled.
  SetRValueUndefined(&parsed);
  RValue* data = value;
  if (!(value->kind == VALUE_OBJECT && value->pObj != nullptr)) {
    const char* text = QVGS(value, 0);
    json_tokener* tokener = json_tokener_new();
    if (tokener == nullptr) return false;
    // A length of -1 tells json-c that the text ends at its zero byte; a null text is parsed as an
    // empty one.
    json_object* tree = json_tokener_parse_ex(tokener, text != nullptr ? text : "", -1);
    // The error code is kept in a local because the tokener is freed before the message is made.
    const json_tokener_error error = json_tokener_get_error(tokener);
    if (tree != nullptr && error != json_tokener_success) {
      json_object_put(tree);
      tree = nullptr;
    }
    json_tokener_free(tokener);
    if (tree == nullptr) {
      QVError("json parsing error - %s", json_tokener_error_desc(error));
      return false;
    }
    JsonToRValue(&parsed, "", tree);
    // The JSON tree is no longer needed once parsed holds the values; from here on data points at
    // parsed, which therefore has to live until the node has been filled.
    json_object_put(tree);
    data = &parsed;
  }
  const bool known = FlexPanel_NodeFromStruct(node, data);
  FreeRValue(&parsed);
  if (!known) QVError("%s", FlexPanel_LastConversionMessage());
  return known;
}

void F_CreateNode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  flex::Node* node = FlexPanel_NewNode(nullptr);
  if (node == nullptr) return;
  // The reference is stored before the data is applied, so data that cannot be used raises an
  // error but does not undo the node or its reference.
  NodeResult(result, node);
  if (argc >= 1 && args[0].kind != VALUE_UNDEFINED) ApplyData(node, &args[0]);
}

// The two any-count builtins that need a node.
bool HasNodeArgument(const char* name, int32_t argc) {
  if (argc >= 1) return true;
  QVError("%s :: needs at least 1 argument to operate on", name);
  return false;
}

void F_DeleteNode(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!HasNodeArgument("flexpanel_delete_node", argc)) return;
  const bool recursive = argc >= 2 && QVGB(args, 1);
  // Looks the node up directly instead of through NodeArg, so a reference to a deleted node gets
  // its own message.
  flex::Node* node = FlexPanel_NodeAt(QVGRef(args, 0, RefKind::FlexPanel));
  if (node == nullptr) {
    QVError("Flexpanel node has already been deleted");
    return;
  }
  const FlexNodeObject* object = FlexNode_Object(node);
  // The root belongs to its UI layer, so a script may delete nodes below it but not the root
  // itself.
  if (object != nullptr && object->IsUILayer()) {
    QVError("The root node of a UI layer cannot be deleted");
    return;
  }
  if (Refused(node)) return;
  FlexPanel_DeleteNode(node, recursive);
}

void F_InsertChild(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* parent = NodeArg(args, 0);
  if (parent == nullptr) return;
  flex::Node* child = NodeArg(args, 1);
  if (child == nullptr) return;
  const int32_t index = QVGI32(args, 2);
  // The refusals from here down to the depth test all come before the first change, so an insert
  // that is turned down leaves both trees as they were. A child has to be taken out of its old
  // parent first.
  if (child->Parent() != nullptr) {
    QVError("cannot insert child that is already added to another flexpanel node");
    return;
  }
  const uint32_t count = parent->ChildCount();
  // An index equal to the count appends: with 3 children, 0 to 3 are accepted.
  if (index < 0 || static_cast<uint32_t>(index) > count) {
    QVError("cannot insert child at index %d, only %d children in this node", index, static_cast<int32_t>(count));
    return;
  }
  // Such a root has no parent, so the test for an existing parent above does not catch it.
  if (const FlexNodeObject* own = FlexNode_Object(child); own != nullptr && own->IsUILayer()) {
    QVError("cannot insert the root node of a UI layer into another flexpanel node");
    return;
  }
  // Otherwise the tree would become a loop, and walks such as FirstInSubtree or the climb to the
  // root would not end.
  if (parent->IsSelfOrAncestor(child)) {
    QVError("cannot insert a flexpanel node into its own subtree");
    return;
  }
  if (Refused(parent, child)) return;
  // Elements attach down the whole subtree, so a UI layer's tree stays within
  // the depth that a layout takes.
  uint32_t parentLevel = 0;
  UILayer* layer = UILayerOf(parent, &parentLevel);
  // The sum is the level of the deepest node after the insert: a parent on level 3 and a child
  // subtree of 2 levels reach level 5. Script trees outside a UI layer are not limited here;
  // laying them out or reading them as a struct reports the depth instead.
  if (layer != nullptr && parentLevel + SubtreeLevels(child, flex::kMaxTreeDepth) > flex::kMaxTreeDepth) {
    QVError("cannot insert child, the flexpanel tree would be nested too deeply");
    return;
  }
  const FlexNodeContext* parentRecord = FlexPanel_Context(parent);
  const RValue* measure = parentRecord != nullptr ? FlexPanel_MeasureSlot(parentRecord->index) : nullptr;
  if (measure != nullptr && IsCallableValue(measure))
    ReleaseConsole->Output("flexpanel_node_insert_child :: removing measure function from node %s\n",
                           parentRecord->name != nullptr ? parentRecord->name : "");
  // Only a node without children may be measured, as F_SetMeasureFunction demands, so the parent
  // gives up its callback and its Text type before it gains a child.
  parent->SetMeasureFunc(nullptr);
  parent->SetType(flex::NodeType::Default);
  parent->InsertChild(child, static_cast<uint32_t>(index));
  // Only the child's own elements move, so without them there is nothing to do.
  FlexNodeObject* childObject = FlexNode_Object(child);
  if (childObject != nullptr && !childObject->m_elements.empty()) {
    int32_t p = 0;
    // Takes the largest order of the nearest node, from the parent up, where it is above 0; if
    // there is none, p stays 0.
    for (flex::Node* n = parent; n != nullptr && p == 0; n = n->Parent()) p = LargestOrder(FlexNode_Object(n));
    // Puts the child's own elements below p and keeps the distances between them. With p 10 and a
    // largest order of 4 in the child's subtree the shift is 5, so order 4 becomes 9 and order 2
    // becomes 7. With p 0 the shift is -5 and 4 becomes -1.
    const int32_t shift = p - LargestOrderBelow(child) - 1;
    for (CFlexElement* e : childObject->m_elements) e->m_order += shift;
  }
  if (layer == nullptr) return;
  // Has to come before the attaching below, which is handed the child's node object.
  EnsureNodeObjects(child);
  if (FlexNodeObject* parentObject = FlexNode_Object(parent)) FlexNode_RefreshMeasure(parentObject);
  // A UI layer without a room layer attaches nothing yet.
  if (CLayer* roomLayer = layer->RoomLayer()) FlexNode_AttachElements(FlexNode_Object(child), roomLayer, true);
  if (layer->m_space == 1 || layer->m_space == 2) UILayer_LayoutNow(layer);
}

void F_RemoveChild(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* parent = NodeArg(args, 0);
  if (parent == nullptr) return;
  flex::Node* child = NodeArg(args, 1);
  if (child == nullptr) return;
  if (child->Parent() != parent) QVError("flexpanel_node_remove_child() called with child which is not a direct child of root");
  if (Refused(parent)) return;
  parent->RemoveChild(child);
}

void F_RemoveAllChildren(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr || Refused(node)) return;
  node->RemoveAllChildren();
}

void F_GetNumChildren(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (flex::Node* node = NodeArg(args, 0)) SetRValueReal(result, node->ChildCount());
}

void F_GetChild(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  // A string searches the whole subtree, the node included, while a number picks among the direct
  // children only. An index that is negative or past the last child leaves the result alone.
  if (args[1].kind == VALUE_STRING) return NodeResult(result, FindNode(node, QVGS(args, 1), 0));
  const int32_t index = QVGI32(args, 1);
  if (index >= 0) NodeResult(result, node->Child(static_cast<uint32_t>(index)));
}

void F_GetChildHash(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  if (args[1].kind == VALUE_STRING) return NodeResult(result, FindNode(node, QVGS(args, 1), 0));
  // The cast lets a hash above the signed range match when it arrives as a negative number: -1 is
  // compared as 4294967295.
  NodeResult(result, FindNode(node, nullptr, static_cast<uint32_t>(QVGI32(args, 1))));
}

void F_GetStruct(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (flex::Node* node = NodeArg(args, 0)) {
    // Clears the result first, so no earlier value is left in it if the tree turns out too deep.
    ReplaceRValueUndefined(result);
    if (!FlexPanel_NodeToStruct(node, result))
      QVError("flexpanel tree nested too deeply (more than %u levels)", flex::kMaxTreeDepth);
  }
}

void F_GetParent(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (flex::Node* node = NodeArg(args, 0)) NodeResult(result, node->Parent());
}

void F_GetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  const FlexNodeContext* record = FlexPanel_Context(node);
  // A node without a name leaves the result untouched instead of giving an empty string.
  if (record != nullptr && record->name != nullptr) SetRValueString(result, record->name);
}

void F_SetName(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (flex::Node* node = NodeArg(args, 0)) FlexNodeContext::SetName(FlexPanel_Context(node), QVGS(args, 1));
}

void F_GetData(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  FlexNodeContext* record = FlexPanel_Context(node);
  if (record == nullptr) return;
  // The struct is made on the first request and kept in the record, so what a script stores in it
  // is there again on the next call.
  if (record->data == nullptr) {
    RValue made;
    if (!NewStruct(&made)) return;
    FlexNodeContext::SetData(record, made.pObj);
  }
  SetRValueObject(result, record->data);
}

void F_SetData(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  // Anything but a struct is ignored without an error, and the old data stays.
  if (node != nullptr && args[1].kind == VALUE_OBJECT && args[1].pObj != nullptr)
    FlexNodeContext::SetData(FlexPanel_Context(node), args[1].pObj);
}

void F_GetMeasureFunction(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const FlexNodeContext* record = FlexPanel_Context(NodeArg(args, 0));
  if (record == nullptr) return;
  if (const RValue* stored = FlexPanel_MeasureSlot(record->index)) AssignRValue(result, stored);
}

void F_SetMeasureFunction(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  // A measured node has to be a leaf, since its size comes from the function and not from
  // children. F_InsertChild keeps the same rule from the other side.
  if (node->ChildCount() > 0 || !IsCallableValue(&args[1])) {
    QVError("Unable to set measure function on flexpanel node");
    return;
  }
  RValue* slot = FlexPanel_MeasureSlot(FlexPanel_Context(node)->index);
  if (slot == nullptr) return;
  // The script's function goes into the slot found by the node's index, while the node gets one
  // shared callback. The slot is filled first, so the callback is not installed without a function
  // behind it.
  AssignRValue(slot, &args[1]);
  node->SetMeasureFunc(FlexPanel_MeasureCallback);
  node->SetType(flex::NodeType::Text);
  // Marked after the callback and type are in place, so the next layout does not rely on a size
  // from before the change.
  node->MarkDirty();
}

void F_CalculateLayout(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Only the low byte picks the direction, so 257 counts as 1. An undefined width or height is
  // passed on as kUndefined, which means no size is given for that axis.
  const auto direction = static_cast<flex::Direction>(QVGI32(args, 3) & 0xFF);
  const float width = args[1].kind == VALUE_UNDEFINED ? flex::kUndefined : QVGF(args, 1);
  const float height = args[2].kind == VALUE_UNDEFINED ? flex::kUndefined : QVGF(args, 2);
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  // Lives to the end of the function and so spans the whole layout, during which a script's
  // measure function may call these builtins and be turned away by Refused.
  FlexLayoutScope scope(node);
  if (!flex::CalculateLayout(node, width, height, direction))
    QVError("flexpanel tree nested too deeply to lay out (more than %u levels)", flex::kMaxTreeDepth);
}

void F_LayoutGetPosition(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!HasNodeArgument("flexpanel_node_layout_get_position", argc)) return;
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  // A width that is not a number means the node has no layout yet. Inside a UI layer one is made
  // on the spot; in a script tree the values are returned as they are.
  if (std::isnan(node->LayoutWidth()))
    if (UILayer* layer = UILayerAbove(node)) UILayer_LayoutNow(layer);
  // Positions are relative to the parent unless a script passes false.
  const bool relative = argc < 2 || args[1].kind == VALUE_UNDEFINED || QVGB(args, 1);
  float offX = 0.0f, offY = 0.0f;
  // Adds up the offsets of all ancestors: a node at left 5 in a parent at 10, inside a root at 20,
  // gets offX 30 and reports left 35. The size, padding and margin values do not depend on it.
  if (!relative)
    for (const flex::Node* p = node->Parent(); p != nullptr; p = p->Parent()) {
      offX += p->LayoutLeft();
      offY += p->LayoutTop();
    }
  ReplaceRValueUndefined(result);
  if (!NewStruct(result)) return;
  QVObjectBase* o = result->pObj;
  using E = flex::Edge;
  QVObjectBase::AddReal(o, "left", node->LayoutLeft() + offX);
  QVObjectBase::AddReal(o, "top", node->LayoutTop() + offY);
  QVObjectBase::AddReal(o, "width", node->LayoutWidth());
  QVObjectBase::AddReal(o, "height", node->LayoutHeight());
  QVObjectBase::AddReal(o, "bottom", node->LayoutBottom() + offY);
  QVObjectBase::AddReal(o, "right", node->LayoutRight() + offX);
  QVObjectBase::AddBool(o, "hadOverflow", node->LayoutHadOverflow());
  QVObjectBase::AddReal(o, "direction", static_cast<double>(node->LayoutDirection()));
  QVObjectBase::AddReal(o, "paddingLeft", node->LayoutPadding(E::Left));
  QVObjectBase::AddReal(o, "paddingRight", node->LayoutPadding(E::Right));
  QVObjectBase::AddReal(o, "paddingTop", node->LayoutPadding(E::Top));
  QVObjectBase::AddReal(o, "paddingBottom", node->LayoutPadding(E::Bottom));
  QVObjectBase::AddReal(o, "marginLeft", node->LayoutMargin(E::Left));
  QVObjectBase::AddReal(o, "marginRight", node->LayoutMargin(E::Right));
  QVObjectBase::AddReal(o, "marginTop", node->LayoutMargin(E::Top));
  QVObjectBase::AddReal(o, "marginBottom", node->LayoutMargin(E::Bottom));
}

// ---- Style getters ---------------------------------------------------------

template <typename T, T (flex::Node::*Get)() const>
void GetEnum(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Serves the plain float properties too, such as flex grow, since both an enum and a float
  // convert to the number a script reads.
  if (flex::Node* node = NodeArg(args, 0)) SetRValueReal(result, static_cast<double>((node->*Get)()));
}
template <flex::Value (flex::Node::*Get)() const>
void GetLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (flex::Node* node = NodeArg(args, 0)) ValueStruct(result, (node->*Get)());
}
template <flex::Value (flex::Node::*Get)(flex::Edge) const>
void GetEdgeLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  // Only the low byte counts, so 256 reads edge 0, while -1 becomes 255 and falls outside the
  // edges 0 to 8.
  const uint32_t edge = static_cast<uint32_t>(QVGI32(args, 1)) & 0xFF;
  // Edges past the last read as undefined.
  ValueStruct(result, edge <= 8 ? (node->*Get)(static_cast<flex::Edge>(edge)) : flex::UndefinedValue());
}
void GetGap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  const uint32_t gutter = static_cast<uint32_t>(QVGI32(args, 1)) & 0xFF;
  // Gaps and borders have no unit, so they are returned as a plain number and not as a struct; a
  // gutter past 2 gives kUndefined.
  SetRValueReal(result, gutter <= 2 ? node->GetGap(static_cast<flex::Gutter>(gutter)) : flex::kUndefined);
}
void GetBorder(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  const uint32_t edge = static_cast<uint32_t>(QVGI32(args, 1)) & 0xFF;
  SetRValueReal(result, edge <= 8 ? node->GetBorder(static_cast<flex::Edge>(edge)) : flex::kUndefined);
}

// ---- Style setters ---------------------------------------------------------

template <typename T, void (flex::Node::*Set)(T)>
void SetEnum(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Just the low byte of the script's number reaches the enum: 258 sets the value 2.
  if (flex::Node* node = NodeArg(args, 0)) (node->*Set)(static_cast<T>(QVGI32(args, 1) & 0xFF));
}
template <void (flex::Node::*Set)(float)>
void SetNumber(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (flex::Node* node = NodeArg(args, 0)) (node->*Set)(QVGF(args, 1));
}
template <void (flex::Node::*Set)(flex::Value)>
void SetSize(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  const float value = static_cast<float>(QVGR(args, 1));
  // Unit 1 means points and 2 percent; every other number, 0 included, sets auto. The value
  // argument is read even when auto makes it unused.
  const int32_t unit = QVGI32(args, 2);
  (node->*Set)(unit == 1 ? flex::Points(value) : unit == 2 ? flex::Percent(value) : flex::AutoValue());
}
// Min and max sizes: undefined for an undefined or 0 unit, nothing for others.
template <void (flex::Node::*Set)(flex::Value)>
void SetLimit(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  const float value = static_cast<float>(QVGR(args, 1));
  const int32_t unit = args[2].kind == VALUE_UNDEFINED ? 0 : QVGI32(args, 2);
  if (unit == 0) (node->*Set)(flex::UndefinedValue());
  else if (unit == 1) (node->*Set)(flex::Points(value));
  else if (unit == 2) (node->*Set)(flex::Percent(value));
}
// Auto has to be asked for with unit 3, and an unknown unit changes nothing, unlike in SetSize.
// The value argument is read only for points and percent.
void SetFlexBasis(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  const int32_t unit = QVGI32(args, 2);
  if (unit == 3) node->SetFlexBasis(flex::AutoValue());
  else if (unit == 1) node->SetFlexBasis(flex::Points(QVGF(args, 1)));
  else if (unit == 2) node->SetFlexBasis(flex::Percent(QVGF(args, 1)));
}
// One body for margin and padding: the flag picks the setter and the name in the messages, and
// decides whether auto is allowed.
template <bool Padding>
void SetSpacing(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  const int32_t edge = QVGI32(args, 1);
  const float value = QVGF(args, 2);
  // Without a fourth argument the value is in points.
  const int32_t unit = argc >= 4 ? QVGI32(args, 3) : 1;
  const char* name = Padding ? "flexpanel_node_style_set_padding" : "flexpanel_node_style_set_margin";
  // Bad edges and units raise an error here, where SetPosition and SetBorder skip them silently.
  if (edge < 0 || edge > 8) {
    QVError("%s() - invalid edge parameter value", name);
    return;
  }
  flex::Value v;
  if (unit == 1) v = flex::Points(value);
  else if (unit == 2) v = flex::Percent(value);
  else if (unit == 3 && !Padding) v = flex::AutoValue();
  else {
    QVError("%s() - invalid unit parameter value", name);
    return;
  }
  if (Padding) node->SetPadding(static_cast<flex::Edge>(edge), v);
  else node->SetMargin(static_cast<flex::Edge>(edge), v);
}
void SetPosition(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  // As an unsigned number a negative edge turns very large, so the single test against 8 refuses
  // both ends. No byte mask is applied, so 256 is ignored here although the getter reads it as
  // edge 0.
  const uint32_t edge = static_cast<uint32_t>(QVGI32(args, 1));
  // Leaving the unit undefined clears the position on that edge, and the value argument is then
  // not read.
  const int32_t unit = args[3].kind == VALUE_UNDEFINED ? 0 : QVGI32(args, 3);
  if (edge > 8) return;
  const auto e = static_cast<flex::Edge>(edge);
  if (unit == 0) node->SetPosition(e, flex::UndefinedValue());
  else if (unit == 1) node->SetPosition(e, flex::Points(QVGF(args, 2)));
  else if (unit == 2) node->SetPosition(e, flex::Percent(QVGF(args, 2)));
}
void SetBorder(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  const float width = QVGF(args, 2);
  // Same unsigned test as in SetPosition; the width has no unit, and an edge outside 0 to 8
  // changes nothing.
  const uint32_t edge = static_cast<uint32_t>(QVGI32(args, 1));
  if (edge <= 8) node->SetBorder(static_cast<flex::Edge>(edge), width);
}
void SetGap(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  flex::Node* node = NodeArg(args, 0);
  if (node == nullptr) return;
  const float length = QVGF(args, 2);
  const uint32_t gutter = static_cast<uint32_t>(QVGI32(args, 1));
  // Accepts gutters 0 to 2, the range that GetGap can read back.
  if (gutter <= 2) node->SetGap(static_cast<flex::Gutter>(gutter), length);
}

using N = flex::Node;

}  // namespace

void FlexPanel_Register() {
  // Each row holds the script name, the function and its argument count. The three rows with -1
  // take any count, so those functions look at argc before they read an argument. The others index
  // args directly and rely on the count given here.
  static const FunctionEntry kNodes[] = {
      {"flexpanel_create_node", F_CreateNode, -1},
      {"flexpanel_delete_node", F_DeleteNode, -1},
      {"flexpanel_node_insert_child", F_InsertChild, 3},
      {"flexpanel_node_remove_child", F_RemoveChild, 2},
      {"flexpanel_node_remove_all_children", F_RemoveAllChildren, 1},
      {"flexpanel_node_get_num_children", F_GetNumChildren, 1},
      {"flexpanel_node_get_child", F_GetChild, 2},
      {"flexpanel_node_get_child_hash", F_GetChildHash, 2},
      {"flexpanel_node_get_struct", F_GetStruct, 1},
      {"flexpanel_node_get_parent", F_GetParent, 1},
      {"flexpanel_node_get_name", F_GetName, 1},
      {"flexpanel_node_set_name", F_SetName, 2},
      {"flexpanel_node_get_data", F_GetData, 1},
      {"flexpanel_node_set_data", F_SetData, 2},
      {"flexpanel_node_get_measure_function", F_GetMeasureFunction, 1},
      {"flexpanel_node_set_measure_function", F_SetMeasureFunction, 2},
      {"flexpanel_calculate_layout", F_CalculateLayout, 4},
      {"flexpanel_node_layout_get_position", F_LayoutGetPosition, -1},
      {"flexpanel_node_style_get_align_content", GetEnum<flex::Align, &N::GetAlignContent>, 1},
      {"flexpanel_node_style_get_align_items", GetEnum<flex::Align, &N::GetAlignItems>, 1},
      {"flexpanel_node_style_get_align_self", GetEnum<flex::Align, &N::GetAlignSelf>, 1},
      {"flexpanel_node_style_get_aspect_ratio", GetEnum<float, &N::GetAspectRatio>, 1},
      {"flexpanel_node_style_get_display", GetEnum<flex::Display, &N::GetDisplay>, 1},
      {"flexpanel_node_style_get_flex", GetEnum<float, &N::GetFlex>, 1},
      {"flexpanel_node_style_get_flex_grow", GetEnum<float, &N::GetFlexGrow>, 1},
      {"flexpanel_node_style_get_flex_shrink", GetEnum<float, &N::GetFlexShrink>, 1},
      {"flexpanel_node_style_get_flex_basis", GetLength<&N::GetFlexBasis>, 1},
      {"flexpanel_node_style_get_flex_direction", GetEnum<flex::FlexDirection, &N::GetFlexDirection>, 1},
      {"flexpanel_node_style_get_flex_wrap", GetEnum<flex::Wrap, &N::GetFlexWrap>, 1},
      {"flexpanel_node_style_get_gap", GetGap, 2},
      {"flexpanel_node_style_get_position", GetEdgeLength<&N::GetPosition>, 2},
      {"flexpanel_node_style_get_justify_content", GetEnum<flex::Justify, &N::GetJustifyContent>, 1},
      {"flexpanel_node_style_get_direction", GetEnum<flex::Direction, &N::GetDirection>, 1},
      {"flexpanel_node_style_get_margin", GetEdgeLength<&N::GetMargin>, 2},
      {"flexpanel_node_style_get_padding", GetEdgeLength<&N::GetPadding>, 2},
      {"flexpanel_node_style_get_border", GetBorder, 2},
      {"flexpanel_node_style_get_position_type", GetEnum<flex::PositionType, &N::GetPositionType>, 1},
      {"flexpanel_node_style_get_min_width", GetLength<&N::GetMinWidth>, 1},
      {"flexpanel_node_style_get_max_width", GetLength<&N::GetMaxWidth>, 1},
      {"flexpanel_node_style_get_min_height", GetLength<&N::GetMinHeight>, 1},
      {"flexpanel_node_style_get_max_height", GetLength<&N::GetMaxHeight>, 1},
      {"flexpanel_node_style_get_width", GetLength<&N::GetWidth>, 1},
      {"flexpanel_node_style_get_height", GetLength<&N::GetHeight>, 1},
      {"flexpanel_node_style_set_align_content", SetEnum<flex::Align, &N::SetAlignContent>, 2},
      {"flexpanel_node_style_set_align_items", SetEnum<flex::Align, &N::SetAlignItems>, 2},
      {"flexpanel_node_style_set_align_self", SetEnum<flex::Align, &N::SetAlignSelf>, 2},
      {"flexpanel_node_style_set_aspect_ratio", SetNumber<&N::SetAspectRatio>, 2},
      {"flexpanel_node_style_set_display", SetEnum<flex::Display, &N::SetDisplay>, 2},
      {"flexpanel_node_style_set_flex", SetNumber<&N::SetFlex>, 2},
      {"flexpanel_node_style_set_flex_grow", SetNumber<&N::SetFlexGrow>, 2},
      {"flexpanel_node_style_set_flex_shrink", SetNumber<&N::SetFlexShrink>, 2},
      {"flexpanel_node_style_set_flex_basis", SetFlexBasis, 3},
      {"flexpanel_node_style_set_flex_direction", SetEnum<flex::FlexDirection, &N::SetFlexDirection>, 2},
      {"flexpanel_node_style_set_flex_wrap", SetEnum<flex::Wrap, &N::SetFlexWrap>, 2},
      {"flexpanel_node_style_set_gap", SetGap, 3},
      {"flexpanel_node_style_set_position", SetPosition, 4},
      {"flexpanel_node_style_set_justify_content", SetEnum<flex::Justify, &N::SetJustifyContent>, 2},
      {"flexpanel_node_style_set_direction", SetEnum<flex::Direction, &N::SetDirection>, 2},
      {"flexpanel_node_style_set_margin", SetSpacing<false>, 3},
      {"flexpanel_node_style_set_padding", SetSpacing<true>, 3},
      {"flexpanel_node_style_set_border", SetBorder, 3},
      {"flexpanel_node_style_set_position_type", SetEnum<flex::PositionType, &N::SetPositionType>, 2},
      {"flexpanel_node_style_set_min_width", SetLimit<&N::SetMinWidth>, 3},
      {"flexpanel_node_style_set_max_width", SetLimit<&N::SetMaxWidth>, 3},
      {"flexpanel_node_style_set_min_height", SetLimit<&N::SetMinHeight>, 3},
      {"flexpanel_node_style_set_max_height", SetLimit<&N::SetMaxHeight>, 3},
      {"flexpanel_node_style_set_width", SetSize<&N::SetWidth>, 3},
      {"flexpanel_node_style_set_height", SetSize<&N::SetHeight>, 3},
  };
  // Adding or removing a row stops the build until this number is changed along with it, so a
  // builtin cannot drop out unnoticed.
  static_assert(sizeof kNodes / sizeof kNodes[0] == 68, "every flexpanel builtin");
  Function_AddTable(kNodes);
}

// Gives code outside this file a way to return a UI layer's root node as a script reference, since
// NodeResult is local to it. A name that matches no layer leaves the result untouched.
void FlexPanel_LayerNodeResult(RValue* result, const char* name) {
  if (UILayer* layer = UILayer_FindByName(name)) NodeResult(result, layer->m_node);
}
