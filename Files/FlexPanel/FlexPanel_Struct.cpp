/*
 * Converts between script structs and flex nodes in both directions, with one recursive call per
 * node. Reading walks the struct's members, turns each variable id back into a Key and applies it
 * to the node, while child panels, elements and the clip flag wait until the walk is over. Writing
 * leaves out many values that equal a fixed default, and numbers that are NaN, so an absent key
 * means an unset style. Both directions share one table of ids, which has to match the current
 * name tables before an id is compared, and both count levels so that the recursion ends.
 */
#include "Files/FlexPanel/FlexPanel_Struct.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/FlexPanel/FlexPanel_Values.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace {

// The values index g_KeyIds and kKeyNames, so a new key needs its name at the same place in
// kKeyNames, and kKeyCount has to stay last because it sizes both tables.
enum Key : int {
  kAlignContent, kAlignItems, kAlignSelf, kAspectRatio, kDisplay, kFlex, kFlexGrow, kFlexBasis, kFlexShrink,
  kFlexDirection, kFlexWrap, kGapColumn, kGapRow, kRowGap, kGap, kJustifyContent, kDirection,
  kMarginLeft, kMarginRight, kMarginTop, kMarginBottom, kMarginStart, kMarginEnd, kMarginHorizontal,
  kMarginVertical, kMargin, kMarginInline,
  kPaddingLeft, kPaddingRight, kPaddingTop, kPaddingBottom, kPaddingStart, kPaddingEnd, kPaddingHorizontal,
  kPaddingVertical, kPadding,
  kBorderLeft, kBorderRight, kBorderTop, kBorderBottom, kBorderStart, kBorderEnd, kBorderHorizontal,
  kBorderVertical, kBorder, kBorderWidth,
  kLeft, kRight, kTop, kBottom, kStart, kEnd, kHorizontal, kVertical, kPosition, kPositionType,
  kMinWidth, kMaxWidth, kMinHeight, kMaxHeight, kWidth, kHeight, kNodes, kName, kData, kHadOverflow, kValue,
  kUnit, kLayerElements, kClipContent, kKeyCount
};

// Entry k is the script spelling of Key k. The array is sized by kKeyCount, so a name left out
// here still compiles, but it shifts the later names to the wrong keys and leaves a null pointer
// at the end.
constexpr const char* kKeyNames[kKeyCount] = {
    "alignContent", "alignItems", "alignSelf", "aspectRatio", "display", "flex", "flexGrow", "flexBasis",
    "flexShrink", "flexDirection", "flexWrap", "gapColumn", "gapRow", "rowGap", "gap", "justifyContent",
    "direction", "marginLeft", "marginRight", "marginTop", "marginBottom", "marginStart", "marginEnd",
    "marginHorizontal", "marginVertical", "margin", "marginInline", "paddingLeft", "paddingRight", "paddingTop",
    "paddingBottom", "paddingStart", "paddingEnd", "paddingHorizontal", "paddingVertical", "padding",
    "borderLeft", "borderRight", "borderTop", "borderBottom", "borderStart", "borderEnd", "borderHorizontal",
    "borderVertical", "border", "borderWidth", "left", "right", "top", "bottom", "start", "end", "horizontal",
    "vertical", "position", "positionType", "minWidth", "maxWidth", "minHeight", "maxHeight", "width", "height",
    "nodes", "name", "data", "hadOverflow", "value", "unit", "layerElements", "clipContent"};

// Variable ids by Key. Id refreshes them itself, while KeyOf and the comparisons in NodeFromStruct
// read them directly and rely on an earlier refresh.
int32_t g_KeyIds[kKeyCount];
// The g_NameMapGeneration the ids were resolved for; 0 means not resolved yet.
uint64_t g_KeyGeneration = 0;
// Replaced when ApplyMember meets an unknown key and not cleared by a later conversion that
// succeeds.
std::string g_LastMessage;

int32_t Id(Key k) {
  FlexPanel_InitStyleKeyIds();
  return g_KeyIds[k];
}

// Ids are handed out at run time and cannot be switch labels, so ApplyMember turns the id into a
// Key here and switches on that. The result kKeyCount matches no case and ends in the default
// branch.
Key KeyOf(int32_t id) {
  for (int k = 0; k < kKeyCount; ++k)
    if (g_KeyIds[k] == id) return static_cast<Key>(k);
  return kKeyCount;
}

bool IsStruct(const RValue* v) { return v != nullptr && v->kind == VALUE_OBJECT && v->pObj != nullptr; }

float Number(RValue* v) {
  return static_cast<float>(GetRValueKind(v) == VALUE_REAL ? v->val : RValueToReal(v));
}

// A length from a member: text may carry "%" or "auto"; anything else is points.
flex::Value Length(RValue* v, bool allowAuto) {
  // For example, "50%" leaves rest at the percent sign and gives 50 percent, "50" and "50px" give
  // 50 points, and "50 %" gives 50 points as well, because the sign must follow the number
  // directly.
  if (v->kind == VALUE_STRING) {
    const char* text = RValueStringText(v);
    if (text == nullptr) text = "";
    // Only the first four characters are compared, so text that merely starts with auto counts
    // too. Where auto is not allowed the text reaches strtod, which finds no number and gives 0
    // points.
    if (allowAuto && strncmp(text, "auto", 4) == 0) return flex::AutoValue();
    char* rest = nullptr;
    const float value = static_cast<float>(strtod(text, &rest));
    if (rest != nullptr && rest[0] == '%') return flex::Percent(value);
    return flex::Points(value);
  }
  return flex::Points(Number(v));
}

// Turns the text of v into an enum value through a name table. An unknown name leaves out
// untouched and sets found to false; ApplyMember then keeps the node's present setting instead of
// writing the initial value it passed in.
template <typename T>
void Enum(RValue* v, const FlexConstantTable& table, T* out, bool* found) {
  int32_t value = 0;
  *found = FlexConstant_FromName(QVGS(v, 0), table, &value);
  if (*found) *out = static_cast<T>(value);
}

// Applies one member; false for an unknown key.
bool ApplyMember(flex::Node* n, int32_t id, RValue* v) {
  // A known key whose enum name is not in the table is passed over and still counts as applied,
  // since false is kept for unknown keys.
  const Key key = KeyOf(id);
  bool found = false;
  switch (key) {
    case kAlignContent:
    case kAlignItems:
    case kAlignSelf: {
      flex::Align a = flex::Align::Auto;
      Enum(v, kFlexAlignNames, &a, &found);
      if (!found) break;
      if (key == kAlignContent) n->SetAlignContent(a);
      else if (key == kAlignItems) n->SetAlignItems(a);
      else n->SetAlignSelf(a);
      break;
    }
    case kJustifyContent: {
      flex::Justify j = flex::Justify::FlexStart;
      Enum(v, kFlexJustifyNames, &j, &found);
      if (found) n->SetJustifyContent(j);
      break;
    }
    case kFlexDirection: {
      flex::FlexDirection d = flex::FlexDirection::Column;
      Enum(v, kFlexFlexDirectionNames, &d, &found);
      if (found) n->SetFlexDirection(d);
      break;
    }
    case kFlexWrap: {
      flex::Wrap w = flex::Wrap::NoWrap;
      Enum(v, kFlexWrapNames, &w, &found);
      if (found) n->SetFlexWrap(w);
      break;
    }
    case kDisplay: {
      flex::Display d = flex::Display::Flex;
      Enum(v, kFlexDisplayNames, &d, &found);
      if (found) n->SetDisplay(d);
      break;
    }
    case kDirection: {
      flex::Direction d = flex::Direction::Inherit;
      Enum(v, kFlexDirectionNames, &d, &found);
      if (found) n->SetDirection(d);
      break;
    }
    case kPosition:
    case kPositionType: {
      flex::PositionType p = flex::PositionType::Relative;
      Enum(v, kFlexPositionTypeNames, &p, &found);
      if (found) n->SetPositionType(p);
      break;
    }
    case kAspectRatio: n->SetAspectRatio(Number(v)); break;
    case kFlex: n->SetFlex(Number(v)); break;
    case kFlexGrow: n->SetFlexGrow(Number(v)); break;
    case kFlexShrink: n->SetFlexShrink(Number(v)); break;
    // Flex basis, width and height are the lengths read with auto allowed; the limits below take a
    // number or a percentage.
    case kFlexBasis: n->SetFlexBasis(Length(v, true)); break;
    case kWidth: n->SetWidth(Length(v, true)); break;
    case kHeight: n->SetHeight(Length(v, true)); break;
    case kMinWidth: n->SetMinWidth(Length(v, false)); break;
    case kMaxWidth: n->SetMaxWidth(Length(v, false)); break;
    case kMinHeight: n->SetMinHeight(Length(v, false)); break;
    case kMaxHeight: n->SetMaxHeight(Length(v, false)); break;
    case kMarginLeft: n->SetMargin(flex::Edge::Left, Length(v, false)); break;
    case kMarginTop: n->SetMargin(flex::Edge::Top, Length(v, false)); break;
    case kMarginRight: n->SetMargin(flex::Edge::Right, Length(v, false)); break;
    case kMarginBottom: n->SetMargin(flex::Edge::Bottom, Length(v, false)); break;
    case kMarginStart: n->SetMargin(flex::Edge::Start, Length(v, false)); break;
    case kMarginEnd: n->SetMargin(flex::Edge::End, Length(v, false)); break;
    case kMarginHorizontal: n->SetMargin(flex::Edge::Horizontal, Length(v, false)); break;
    case kMarginVertical: n->SetMargin(flex::Edge::Vertical, Length(v, false)); break;
    case kMargin: n->SetMargin(flex::Edge::All, Length(v, false)); break;
    // Sets the two sides one by one, so it writes the same edges as marginLeft and marginRight;
    // when a struct has both, the member visited later wins.
    case kMarginInline: {
      const flex::Value l = Length(v, false);
      n->SetMargin(flex::Edge::Left, l);
      n->SetMargin(flex::Edge::Right, l);
      break;
    }
    case kPaddingLeft: n->SetPadding(flex::Edge::Left, Length(v, false)); break;
    case kPaddingTop: n->SetPadding(flex::Edge::Top, Length(v, false)); break;
    case kPaddingRight: n->SetPadding(flex::Edge::Right, Length(v, false)); break;
    case kPaddingBottom: n->SetPadding(flex::Edge::Bottom, Length(v, false)); break;
    case kPaddingStart: n->SetPadding(flex::Edge::Start, Length(v, false)); break;
    case kPaddingEnd: n->SetPadding(flex::Edge::End, Length(v, false)); break;
    case kPaddingHorizontal: n->SetPadding(flex::Edge::Horizontal, Length(v, false)); break;
    case kPaddingVertical: n->SetPadding(flex::Edge::Vertical, Length(v, false)); break;
    case kPadding: n->SetPadding(flex::Edge::All, Length(v, false)); break;
    case kLeft: n->SetPosition(flex::Edge::Left, Length(v, false)); break;
    case kTop: n->SetPosition(flex::Edge::Top, Length(v, false)); break;
    case kRight: n->SetPosition(flex::Edge::Right, Length(v, false)); break;
    case kBottom: n->SetPosition(flex::Edge::Bottom, Length(v, false)); break;
    case kStart: n->SetPosition(flex::Edge::Start, Length(v, false)); break;
    case kEnd: n->SetPosition(flex::Edge::End, Length(v, false)); break;
    case kHorizontal: n->SetPosition(flex::Edge::Horizontal, Length(v, false)); break;
    case kVertical: n->SetPosition(flex::Edge::Vertical, Length(v, false)); break;
    // Borders and gaps go through Number, not Length, so a percent sign has no special meaning for
    // them.
    case kBorderLeft: n->SetBorder(flex::Edge::Left, Number(v)); break;
    case kBorderTop: n->SetBorder(flex::Edge::Top, Number(v)); break;
    case kBorderRight: n->SetBorder(flex::Edge::Right, Number(v)); break;
    case kBorderBottom: n->SetBorder(flex::Edge::Bottom, Number(v)); break;
    case kBorderStart: n->SetBorder(flex::Edge::Start, Number(v)); break;
    case kBorderEnd: n->SetBorder(flex::Edge::End, Number(v)); break;
    case kBorderHorizontal: n->SetBorder(flex::Edge::Horizontal, Number(v)); break;
    case kBorderVertical: n->SetBorder(flex::Edge::Vertical, Number(v)); break;
    case kBorder:
    case kBorderWidth: n->SetBorder(flex::Edge::All, Number(v)); break;
    case kGapColumn: n->SetGap(flex::Gutter::Column, Number(v)); break;
    case kGapRow:
    case kRowGap: n->SetGap(flex::Gutter::Row, Number(v)); break;
    case kGap: n->SetGap(flex::Gutter::All, Number(v)); break;
    case kName: FlexNodeContext::SetName(FlexPanel_Context(n), QVGS(v, 0)); break;
    case kData:
      if (IsStruct(v)) FlexNodeContext::SetData(FlexPanel_Context(n), v->pObj);
      else QVError("flexpanel data must be a struct");
      break;
    // Reached for an id that KeyOf did not find and for a key without a case above. The message is
    // stored for FlexPanel_LastConversionMessage as well as printed, and NodeFromStruct notes the
    // false result and goes on with the remaining members.
    default: {
      const char* name = Variable_GetName(id);
      g_LastMessage = std::string("unknown flexpanel style key ") + (name != nullptr ? name : "");
      ErrorConsole->Output("%s\n", g_LastMessage.c_str());
      return false;
    }
  }
  return true;
}

// Writes points as a real and percentages as text with a trailing sign, the forms that Length
// reads back. The NaN test comes before the unit is looked at, so a NaN length writes no member
// whatever its unit.
void AddLength(QVObjectBase* obj, Key key, flex::Value v) {
  if (std::isnan(v.value)) return;
  const int32_t id = Id(key);
  if (v.unit == flex::Unit::Point) {
    QVObjectBase::AddRealById(obj, id, v.value);
  } else if (v.unit == flex::Unit::Percent) {
    std::string text;
    // Whole percentages are printed as integers, so 50 becomes "50%" without decimals. The size
    // limit keeps the cast to int64_t in range and also turns away infinity, which equals its own
    // floor; values such as 12.5 go through QVGS.
    if (v.value == std::floor(v.value) && std::fabs(v.value) < 2147483648.0f) {
      text = std::to_string(static_cast<int64_t>(v.value));
    } else {
      RValue number;
      SetRValueReal(&number, v.value);
      text = QVGS(&number, 0);
    }
    QVObjectBase::AddStringById(obj, id, (text + "%").c_str());
  } else if (v.unit == flex::Unit::Auto) {
    QVObjectBase::AddStringById(obj, id, "auto");
  }
}

// A value missing from the table is written as empty text, so the key is still present.
void AddName(QVObjectBase* obj, Key key, int32_t value, const FlexConstantTable& table) {
  const char* name = FlexConstant_ToName(value, table);
  QVObjectBase::AddStringById(obj, Id(key), name != nullptr ? name : "");
}

void AddReal(QVObjectBase* obj, Key key, float value) {
  if (!std::isnan(value)) QVObjectBase::AddRealById(obj, Id(key), value);
}

bool NewStruct(RValue* out) {
  return JS_NewEmptyStruct(out) != nullptr;
}

}  // namespace

// An id holds for one state of the name tables, so all of them are looked up again when
// g_NameMapGeneration has moved on. The test for 0 forces the first lookup even if that generation
// is still 0 itself.
void FlexPanel_InitStyleKeyIds() {
  if (g_KeyGeneration != 0 && g_KeyGeneration == g_NameMapGeneration) return;
  for (int k = 0; k < kKeyCount; ++k) g_KeyIds[k] = Variable_GetOrAddId(kKeyNames[k]);
  g_KeyGeneration = g_NameMapGeneration;
}

// The pointer leads into g_LastMessage and holds only until the next unknown key replaces the
// text; copy it to keep it.
const char* FlexPanel_LastConversionMessage() { return g_LastMessage.c_str(); }

namespace {

// `level` is the node's level in the tree made (the first node is level 1):
// no level deeper than a layout takes is made, so a struct that holds itself
// ends at that depth.
bool NodeFromStruct(flex::Node* node, RValue* value, uint32_t level) {
  // A value that is no struct leaves the node with its defaults and counts as success, so a number
  // inside a nodes array still makes a plain child.
  if (node == nullptr || !IsStruct(value) || value->pObj->m_members == nullptr) return true;
  // Has to come before the walk, because the comparisons below and KeyOf do not refresh the ids.
  FlexPanel_InitStyleKeyIds();
  QVObjectBase* obj = value->pObj;
  bool known = true;
  RValue* nodes = nullptr;
  RValue* elements = nullptr;
  bool clip = false;
  // The walk follows the order of the map, so nodes, layerElements and clipContent are only noted
  // here: the element object needs the clip flag, which may be visited after the elements.
  obj->m_members->ForEach([&](int32_t id, RValue* slot) {
    if (slot == nullptr) return;
    if (id == g_KeyIds[kNodes]) nodes = slot;
    else if (id == g_KeyIds[kLayerElements]) elements = slot;
    else if (id == g_KeyIds[kClipContent]) clip = QVGB(slot, 0);
    else if (!ApplyMember(node, id, slot)) known = false;
  });
  if (elements != nullptr) {
    if (elements->kind != VALUE_ARRAY) {
      QVError("'layerElements' property in flexpanel data must be an array");
    } else {
      FlexNodeContext* record = FlexPanel_Context(node);
      // Owned here until complete: a report while reading leaves no half-made object behind.
      std::unique_ptr<FlexChildNode> made(new FlexChildNode());
      made->m_node = node;
      made->m_clip = clip;
      FlexElements_ReadArray(elements, made.get());
      // The old node object is deleted before the new one takes its place in the record. Without a
      // record, made still owns the new object and frees it at the end of the block.
      if (record != nullptr) {
        delete record->nodeObject;
        record->nodeObject = made.release();
      }
    }
  }
  if (nodes != nullptr) {
    // Depth is checked before a child is made, and only a filled array is an error: at the deepest
    // level an empty one passes and just clears the children.
    if (nodes->kind != VALUE_ARRAY) {
      QVError("'nodes' property in flexpanel data must be an array");
    } else if (level >= flex::kMaxTreeDepth && nodes->pArray != nullptr && nodes->pArray->length > 0) {
      QVError("flexpanel data nested too deeply (more than %u levels)", flex::kMaxTreeDepth);
    } else if (ScriptArray* array = nodes->pArray) {
      // The array replaces the children the node had; it does not add to them.
      node->RemoveAllChildren();
      for (int32_t i = 0; i < array->length; ++i) {
        flex::Node* child = FlexPanel_NewNode(nullptr);
        // Ending the loop instead of skipping keeps i equal to the number of children, so
        // InsertChild is not given an index past the end.
        if (child == nullptr) break;
        node->InsertChild(child, static_cast<uint32_t>(i));
        // An unknown key anywhere below clears known, but the loop goes on, so the siblings are
        // still made.
        if (!NodeFromStruct(child, &array->items[i], level + 1)) known = false;
      }
    }
  }
  return known;
}

}  // namespace

bool FlexPanel_NodeFromStruct(flex::Node* node, RValue* value) { return NodeFromStruct(node, value, 1); }

namespace {

bool NodeToStruct(flex::Node* n, RValue* out, uint32_t level) {
  // A null node gives an empty struct and counts as complete; the result turns false only through
  // the depth check below.
  if (!NewStruct(out) || n == nullptr) return true;
  bool whole = true;
  QVObjectBase* obj = out->pObj;
  const FlexNodeContext* record = FlexPanel_Context(n);
  if (record != nullptr && record->name != nullptr) QVObjectBase::AddStringById(obj, Id(kName), record->name);
  if (record != nullptr && record->data != nullptr)
    QVObjectBase::AddObjectById(obj, Id(kData), record->data, 0);
  // From here on a setting equal to the constant in its test is left out. NodeFromStruct changes
  // only what the struct names, so such a setting comes back as whatever a new node starts with;
  // the constants and those start values have to agree.
  if (n->GetAlignContent() != flex::Align::FlexStart)
    AddName(obj, kAlignContent, static_cast<int32_t>(n->GetAlignContent()), kFlexAlignNames);
  if (n->GetAlignItems() != flex::Align::Stretch)
    AddName(obj, kAlignItems, static_cast<int32_t>(n->GetAlignItems()), kFlexAlignNames);
  if (n->GetAlignSelf() != flex::Align::Auto)
    AddName(obj, kAlignSelf, static_cast<int32_t>(n->GetAlignSelf()), kFlexAlignNames);
  AddReal(obj, kAspectRatio, n->GetAspectRatio());
  if (n->GetDisplay() != flex::Display::Flex)
    AddName(obj, kDisplay, static_cast<int32_t>(n->GetDisplay()), kFlexDisplayNames);
  AddReal(obj, kFlex, n->GetFlex());
  if (n->GetFlexGrow() != 0.0f) AddReal(obj, kFlexGrow, n->GetFlexGrow());
  if (n->GetFlexShrink() != 0.0f) AddReal(obj, kFlexShrink, n->GetFlexShrink());
  AddLength(obj, kFlexBasis, n->GetFlexBasis());
  if (n->GetFlexDirection() != flex::FlexDirection::Column)
    AddName(obj, kFlexDirection, static_cast<int32_t>(n->GetFlexDirection()), kFlexFlexDirectionNames);
  if (n->GetFlexWrap() != flex::Wrap::NoWrap)
    AddName(obj, kFlexWrap, static_cast<int32_t>(n->GetFlexWrap()), kFlexWrapNames);
  AddReal(obj, kGapColumn, n->GetGap(flex::Gutter::Column));
  AddReal(obj, kGapRow, n->GetGap(flex::Gutter::Row));
  AddReal(obj, kGap, n->GetGap(flex::Gutter::All));
  if (n->GetJustifyContent() != flex::Justify::FlexStart)
    AddName(obj, kJustifyContent, static_cast<int32_t>(n->GetJustifyContent()), kFlexJustifyNames);
  if (n->GetDirection() != flex::Direction::Inherit)
    AddName(obj, kDirection, static_cast<int32_t>(n->GetDirection()), kFlexDirectionNames);
  using E = flex::Edge;
  // The edge and key arrays are read in step: index 2 is E::Bottom and pairs with kMarginBottom,
  // kPaddingBottom and kBorderBottom. Reordering one means reordering all, and bottom before top
  // differs from the order in Key.
  static constexpr E kEdges[9] = {E::Left, E::Right, E::Bottom, E::Top, E::Start, E::End,
                                  E::Horizontal, E::Vertical, E::All};
  static constexpr Key kMargins[9] = {kMarginLeft, kMarginRight, kMarginBottom, kMarginTop, kMarginStart,
                                      kMarginEnd, kMarginHorizontal, kMarginVertical, kMargin};
  static constexpr Key kPaddings[9] = {kPaddingLeft, kPaddingRight, kPaddingBottom, kPaddingTop, kPaddingStart,
                                       kPaddingEnd, kPaddingHorizontal, kPaddingVertical, kPadding};
  static constexpr Key kPositions[9] = {kLeft, kRight, kBottom, kTop, kStart, kEnd, kHorizontal, kVertical,
                                        kPosition};
  static constexpr Key kBorders[9] = {kBorderLeft, kBorderRight, kBorderBottom, kBorderTop, kBorderStart,
                                      kBorderEnd, kBorderHorizontal, kBorderVertical, kBorder};
  for (int k = 0; k < 9; ++k) AddLength(obj, kMargins[k], n->GetMargin(kEdges[k]));
  for (int k = 0; k < 9; ++k) AddLength(obj, kPaddings[k], n->GetPadding(kEdges[k]));
  for (int k = 0; k < 9; ++k) AddLength(obj, kPositions[k], n->GetPosition(kEdges[k]));
  for (int k = 0; k < 9; ++k) AddReal(obj, kBorders[k], n->GetBorder(kEdges[k]));
  if (n->GetPositionType() != flex::PositionType::Relative)
    AddName(obj, kPositionType, static_cast<int32_t>(n->GetPositionType()), kFlexPositionTypeNames);
  AddLength(obj, kMinWidth, n->GetMinWidth());
  AddLength(obj, kMaxWidth, n->GetMaxWidth());
  AddLength(obj, kMinHeight, n->GetMinHeight());
  AddLength(obj, kMaxHeight, n->GetMaxHeight());
  AddLength(obj, kWidth, n->GetWidth());
  AddLength(obj, kHeight, n->GetHeight());
  const uint32_t children = n->ChildCount();
  // Tested before an array is allocated. The false result travels up through the levels above, yet
  // the siblings are still written.
  if (children > 0 && level >= flex::kMaxTreeDepth) {
    whole = false;
  } else if (children > 0) {
    RValue list;
    SetRValueUndefined(&list);
    ScriptArray* array = NewResultArray(&list);
    // The array is sized first so that each child is written straight into its slot; slot i
    // matches Child(i), which keeps the order for reading back.
    if (array != nullptr && ResizeRValueArray(array, static_cast<int32_t>(children))) {
      for (uint32_t i = 0; i < children; ++i)
        if (!NodeToStruct(n->Child(i), &array->items[i], level + 1)) whole = false;
    }
    // The local list is added to the struct first and released after that, so these two calls must
    // keep their order.
    QVObjectBase::AddRValueById(obj, Id(kNodes), &list);
    FreeRValue(&list);
  }
  // A node object without elements still gives an empty layerElements array plus clipContent.
  // Reading that back makes a FlexChildNode again and so keeps the flag, which NodeFromStruct uses
  // only together with layerElements.
  if (record != nullptr && record->nodeObject != nullptr) {
    const FlexNodeObject* object = record->nodeObject;
    RValue list;
    SetRValueUndefined(&list);
    ScriptArray* array = NewResultArray(&list);
    const int32_t count = static_cast<int32_t>(object->m_elements.size());
    if (array != nullptr && ResizeRValueArray(array, count)) {
      for (int32_t i = 0; i < count; ++i) object->m_elements[static_cast<size_t>(i)]->ToStruct(&array->items[i]);
    }
    QVObjectBase::AddRValueById(obj, Id(kLayerElements), &list);
    FreeRValue(&list);
    QVObjectBase::AddBoolById(obj, Id(kClipContent), object->m_clip);
  }
  return whole;
}

}  // namespace

// Starts at level 1 like the reading side, so a tree that reading was able to build is not cut
// short here.
bool FlexPanel_NodeToStruct(flex::Node* node, RValue* out) { return NodeToStruct(node, out, 1); }
