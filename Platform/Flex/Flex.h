#pragma once
// The flex-layout engine of the flex panels: a tree of nodes, each with a
// style, laid out by the flexible box rules into boxes of whole pixels.
// The numbers of every enum are the ones the flex-panel data and the
// flexpanel builtins carry, so a stored byte converts by a cast. A value out
// of an enum's range (unchecked package data) lays out as a valid one:
// flex-start, column, no wrap, left to right. Main thread only.
#include <cstdint>
#include <limits>

namespace flex {

enum class Unit : uint32_t { Undefined = 0, Point = 1, Percent = 2, Auto = 3 };
enum class Align : uint8_t {
  Auto = 0,
  FlexStart = 1,
  Center = 2,
  FlexEnd = 3,
  Stretch = 4,
  Baseline = 5,
  SpaceBetween = 6,
  SpaceAround = 7,
  SpaceEvenly = 8
};
enum class Justify : uint8_t {
  FlexStart = 0,
  Center = 1,
  FlexEnd = 2,
  SpaceBetween = 3,
  SpaceAround = 4,
  SpaceEvenly = 5
};
enum class FlexDirection : uint8_t { Column = 0, ColumnReverse = 1, Row = 2, RowReverse = 3 };
enum class Direction : uint8_t { Inherit = 0, LTR = 1, RTL = 2 };
enum class Wrap : uint8_t { NoWrap = 0, Wrap = 1, WrapReverse = 2 };
enum class Display : uint8_t { Flex = 0, None = 1 };
enum class PositionType : uint8_t { Static = 0, Relative = 1, Absolute = 2 };
enum class Edge : uint32_t {
  Left = 0,
  Top = 1,
  Right = 2,
  Bottom = 3,
  Start = 4,
  End = 5,
  Horizontal = 6,
  Vertical = 7,
  All = 8
};
enum class Gutter : uint32_t { Column = 0, Row = 1, All = 2 };
enum class MeasureMode : uint32_t { Undefined = 0, Exactly = 1, AtMost = 2 };
enum class NodeType : uint8_t { Default = 0, Text = 1 };

constexpr float kUndefined = std::numeric_limits<float>::quiet_NaN();
constexpr int kEdgeCount = 9;
constexpr int kGutterCount = 3;

// A length of the style. A point value of NaN is stored as undefined.
struct Value {
  float value;
  Unit unit;
};
constexpr Value Points(float v) { return {v, Unit::Point}; }
constexpr Value Percent(float v) { return {v, Unit::Percent}; }
constexpr Value AutoValue() { return {kUndefined, Unit::Auto}; }
constexpr Value UndefinedValue() { return {kUndefined, Unit::Undefined}; }

struct Size {
  float width;
  float height;
};

class Node;
// Sizes a leaf from its content: the offered content width and height (NaN
// when unbounded) and how they bind it.
using MeasureFunc = Size (*)(Node* node, float width, MeasureMode widthMode, float height, MeasureMode heightMode);

struct Style {
  Direction direction = Direction::Inherit;
  FlexDirection flexDirection = FlexDirection::Column;
  Justify justifyContent = Justify::FlexStart;
  Align alignContent = Align::FlexStart;
  Align alignItems = Align::Stretch;
  Align alignSelf = Align::Auto;
  PositionType positionType = PositionType::Relative;
  Wrap flexWrap = Wrap::NoWrap;
  Display display = Display::Flex;
  float flex = kUndefined;
  float flexGrow = kUndefined;
  float flexShrink = kUndefined;
  float aspectRatio = kUndefined;
  Value flexBasis = AutoValue();
  Value width = AutoValue();
  Value height = AutoValue();
  Value minWidth = UndefinedValue();
  Value minHeight = UndefinedValue();
  Value maxWidth = UndefinedValue();
  Value maxHeight = UndefinedValue();
  Value margin[kEdgeCount] = {UndefinedValue(), UndefinedValue(), UndefinedValue(), UndefinedValue(), UndefinedValue(),
                              UndefinedValue(), UndefinedValue(), UndefinedValue(), UndefinedValue()};
  Value position[kEdgeCount] = {UndefinedValue(), UndefinedValue(), UndefinedValue(),
                                UndefinedValue(), UndefinedValue(), UndefinedValue(),
                                UndefinedValue(), UndefinedValue(), UndefinedValue()};
  Value padding[kEdgeCount] = {UndefinedValue(), UndefinedValue(), UndefinedValue(), UndefinedValue(), UndefinedValue(),
                               UndefinedValue(), UndefinedValue(), UndefinedValue(), UndefinedValue()};
  float border[kEdgeCount] = {kUndefined, kUndefined, kUndefined, kUndefined, kUndefined,
                              kUndefined, kUndefined, kUndefined, kUndefined};
  float gap[kGutterCount] = {kUndefined, kUndefined, kUndefined};
};

// Node creation and the tree. A node belongs to at most one parent.
Node* NewNode();
// Takes the node out of its parent; its children stay, without a parent.
void FreeNode(Node* node);

// The deepest tree that is laid out, the root counted as level 1: the layout
// recurses once per level, and this many levels stay well inside a thread's
// stack.
constexpr uint32_t kMaxTreeDepth = 512;

// Lays the tree of `root` out in an owner of the given size (NaN: no bound).
// False, and nothing laid out, when the tree is deeper than kMaxTreeDepth.
bool CalculateLayout(Node* root, float ownerWidth, float ownerHeight, Direction ownerDirection);

class Node {
 public:
  // Children. An index past the end appends; a child that has a parent is
  // taken out of it first. False, and nothing changed, for a child that is
  // this node or one of its ancestors.
  bool InsertChild(Node* child, uint32_t index);
  // True when `node` is this node or one of its ancestors. Costs the smaller
  // of this node's depth and the size of node's subtree.
  bool IsSelfOrAncestor(const Node* node) const;
  void RemoveChild(Node* child);
  void RemoveAllChildren();
  uint32_t ChildCount() const { return m_childCount; }
  Node* Child(uint32_t index) const { return index < m_childCount ? m_children[index] : nullptr; }
  Node* Parent() const { return m_parent; }

  void* Context() const { return m_context; }
  void SetContext(void* context) { m_context = context; }
  NodeType Type() const { return m_type; }
  void SetType(NodeType type);
  void SetMeasureFunc(MeasureFunc func);
  bool HasMeasureFunc() const { return m_measure != nullptr; }
  // Drops the measured sizes of the node and its ancestors.
  void MarkDirty();
  bool IsDirty() const { return m_dirty; }

  // Style. A setter marks the node dirty only when the value changes.
  // Padding, position, min and max take no auto: it stores as undefined.
  const Style& GetStyle() const { return m_style; }
  void SetDirection(Direction v);
  void SetFlexDirection(FlexDirection v);
  void SetJustifyContent(Justify v);
  void SetAlignContent(Align v);
  void SetAlignItems(Align v);
  void SetAlignSelf(Align v);
  void SetPositionType(PositionType v);
  void SetFlexWrap(Wrap v);
  void SetDisplay(Display v);
  void SetFlex(float v);
  void SetFlexGrow(float v);
  void SetFlexShrink(float v);
  void SetAspectRatio(float v);
  void SetFlexBasis(Value v);
  void SetWidth(Value v);
  void SetHeight(Value v);
  void SetMinWidth(Value v);
  void SetMinHeight(Value v);
  void SetMaxWidth(Value v);
  void SetMaxHeight(Value v);
  void SetMargin(Edge edge, Value v);
  void SetPosition(Edge edge, Value v);
  void SetPadding(Edge edge, Value v);
  void SetBorder(Edge edge, float v);
  void SetGap(Gutter gutter, float v);

  // Style getters: lengths as stored, NaN for undefined and auto.
  Direction GetDirection() const { return m_style.direction; }
  FlexDirection GetFlexDirection() const { return m_style.flexDirection; }
  Justify GetJustifyContent() const { return m_style.justifyContent; }
  Align GetAlignContent() const { return m_style.alignContent; }
  Align GetAlignItems() const { return m_style.alignItems; }
  Align GetAlignSelf() const { return m_style.alignSelf; }
  PositionType GetPositionType() const { return m_style.positionType; }
  Wrap GetFlexWrap() const { return m_style.flexWrap; }
  Display GetDisplay() const { return m_style.display; }
  float GetFlex() const { return m_style.flex; }
  // 0 while unset, whatever `flex` gives the layout.
  float GetFlexGrow() const;
  float GetFlexShrink() const;
  float GetAspectRatio() const { return m_style.aspectRatio; }
  Value GetFlexBasis() const { return Get(m_style.flexBasis); }
  Value GetWidth() const { return Get(m_style.width); }
  Value GetHeight() const { return Get(m_style.height); }
  Value GetMinWidth() const { return Get(m_style.minWidth); }
  Value GetMinHeight() const { return Get(m_style.minHeight); }
  Value GetMaxWidth() const { return Get(m_style.maxWidth); }
  Value GetMaxHeight() const { return Get(m_style.maxHeight); }
  Value GetMargin(Edge edge) const;
  Value GetPosition(Edge edge) const;
  Value GetPadding(Edge edge) const;
  float GetBorder(Edge edge) const;
  float GetGap(Gutter gutter) const;

  // The last layout, in whole pixels, relative to the parent's border box;
  // right and bottom are the distances from the parent's right and bottom
  // edges. Before the first layout the size is NaN.
  float LayoutLeft() const { return m_out.left; }
  float LayoutTop() const { return m_out.top; }
  float LayoutRight() const { return m_out.right; }
  float LayoutBottom() const { return m_out.bottom; }
  float LayoutWidth() const { return m_out.width; }
  float LayoutHeight() const { return m_out.height; }
  Direction LayoutDirection() const { return m_layout.direction; }
  bool LayoutHadOverflow() const { return m_layout.hadOverflow; }
  // Physical edges, start and end by the laid-out direction; 0 for the
  // combined edges.
  float LayoutMargin(Edge edge) const;
  float LayoutPadding(Edge edge) const;
  float LayoutBorder(Edge edge) const;

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

 private:
  // Only FreeNode destroys a node, so no parent keeps a freed child.
  ~Node();

  friend struct Engine;
  friend Node* NewNode();
  friend void FreeNode(Node* node);
  friend bool CalculateLayout(Node* root, float ownerWidth, float ownerHeight, Direction ownerDirection);

  static Value Get(Value v) {
    if (v.unit == Unit::Undefined || v.unit == Unit::Auto) v.value = kUndefined;
    return v;
  }
  void Reserve(uint32_t count);
  void Changed() { MarkDirty(); }

  // One remembered result of sizing the node for the given constraints.
  struct CacheEntry {
    float availWidth, availHeight, ownerWidth, ownerHeight;
    MeasureMode widthMode, heightMode;
    Direction direction;
    float width, height;
    bool overflow;
  };
  static constexpr int kMeasureCacheSize = 8;

  // Unrounded results of the last pass; margin, border and padding by
  // physical edge (left, top, right, bottom).
  struct Computed {
    float left = 0, top = 0, width = 0, height = 0;
    float margin[4] = {}, border[4] = {}, padding[4] = {};
    Direction direction = Direction::LTR;
    bool hadOverflow = false;
  };
  // A node never laid out has no size yet.
  struct Rounded {
    float left = 0, top = 0, right = 0, bottom = 0, width = kUndefined, height = kUndefined;
  };
  // Working values of one pass, kept here so that a pass allocates nothing.
  struct Scratch {
    float basis = 0, target = 0, cross = 0, mainPos = 0, crossPos = 0;
    float violation = 0, lineCross = 0;
    float baseline = 0, lineBaseline = 0;  // from the item's and the line's top margin edge
    float outerMain = 0;  // margins of the main axis
    bool frozen = false;
    uint32_t line = 0;
  };

  Style m_style;
  Node* m_parent = nullptr;
  Node** m_children = nullptr;
  uint32_t m_childCount = 0;
  uint32_t m_childCapacity = 0;
  void* m_context = nullptr;
  MeasureFunc m_measure = nullptr;
  NodeType m_type = NodeType::Default;
  bool m_dirty = true;
  bool m_hasLayoutCache = false;
  uint8_t m_cacheCount = 0;
  uint8_t m_cacheNext = 0;
  CacheEntry m_layoutCache{};
  CacheEntry m_cache[kMeasureCacheSize]{};
  Computed m_layout;
  Rounded m_out;
  Scratch m_scratch;
  float m_measuredWidth = 0, m_measuredHeight = 0;
  bool m_measuredOverflow = false;
  // The inputs of the last whole-tree pass, for a root that is asked again.
  float m_rootOwnerWidth = kUndefined, m_rootOwnerHeight = kUndefined;
  Direction m_rootDirection = Direction::Inherit;
  bool m_rootLaidOut = false;
};

}  // namespace flex
