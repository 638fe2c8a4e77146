/*
 * Lays out a tree of nodes by flexbox rules in float pixels, then snaps the result to whole
 * pixels. Setters and child-list edits that change something mark the node and its ancestors dirty
 * and drop their remembered sizes. CalculateLayout offers the root a space and runs
 * Engine::Layout, which answers from remembered results where it can and otherwise measures a leaf
 * or runs FlexLayout, which calls Layout again on the children, first to size and then to place
 * them. A parent's pass keeps its working values in each child's m_scratch, float results go to
 * m_layout, and Round derives m_out from them, so Round has to run last.
 */
#include "Platform/Flex/Flex.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace flex {

namespace {

// Tolerance in pixels, so that the small error left by adding and dividing floats does not wrap a
// line, miss a remembered size or push an edge to the next pixel.
constexpr float kEpsilon = 1e-4f;

bool IsNaN(float v) { return std::isnan(v); }
// NaN stands for "not set" or "unbounded" throughout, and NaN never equals itself. Without the
// second test, unbounded constraints would never match a remembered entry, and clearing an unset
// style again would count as a change.
bool Same(float a, float b) { return a == b || (IsNaN(a) && IsNaN(b)); }
bool SameValue(Value a, Value b) {
  if (a.unit != b.unit) return false;
  // The number means nothing for these two units, so a leftover value in it must not make them
  // differ.
  if (a.unit == Unit::Undefined || a.unit == Unit::Auto) return true;
  return Same(a.value, b.value);
}
// A NaN point or percent is no length at all.
Value Normalise(Value v) {
  if (v.unit == Unit::Undefined || v.unit == Unit::Auto) return {kUndefined, v.unit};
  // A unit past the last enumerator, which only a cast can produce, also becomes undefined, so
  // later code meets known units only.
  if (IsNaN(v.value) || static_cast<uint32_t>(v.unit) > 3) return UndefinedValue();
  return v;
}
bool Defined(Value v) { return v.unit != Unit::Undefined; }

// Turns a style length into pixels: 50 percent of 200 gives 100. Auto, an undefined value and a
// percentage of an unknown reference give NaN, which callers read as "no definite length" and fall
// back from.
float Resolve(Value v, float reference) {
  if (v.unit == Unit::Point) return v.value;
  if (v.unit == Unit::Percent) return IsNaN(reference) ? kUndefined : v.value * reference * 0.01f;
  return kUndefined;
}
float OrZero(float v) { return IsNaN(v) ? 0.0f : v; }
// A NaN operand loses to a number, so the result is NaN only when both are. std::max would give an
// answer that depends on the operand order.
float MaxN(float a, float b) {
  if (IsNaN(a)) return b;
  if (IsNaN(b)) return a;
  return a > b ? a : b;
}

// Physical edges of the computed boxes.
constexpr int kLeft = 0, kTop = 1, kRight = 2, kBottom = 3;

// Whatever is not right-to-left counts as left-to-right, including an inherited direction with
// nothing left to inherit from.
Direction Sane(Direction d) { return d == Direction::RTL ? Direction::RTL : Direction::LTR; }
FlexDirection Sane(FlexDirection d) { return static_cast<uint8_t>(d) <= 3 ? d : FlexDirection::Column; }
bool IsRow(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
bool IsReverse(FlexDirection d) { return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse; }

// A row runs from the end edge in right-to-left text.
FlexDirection ResolveMain(FlexDirection d, Direction dir) {
  d = Sane(d);
  if (dir == Direction::RTL) {
    if (d == FlexDirection::Row) return FlexDirection::RowReverse;
    if (d == FlexDirection::RowReverse) return FlexDirection::Row;
  }
  return d;
}
// The cross axis of a column is horizontal and starts at the right edge in right-to-left text.
// Wrapping in reverse is not handled here but by mirroring positions in FlexLayout.
FlexDirection CrossOf(FlexDirection main, Direction dir) {
  if (IsRow(main)) return FlexDirection::Column;
  return dir == Direction::RTL ? FlexDirection::RowReverse : FlexDirection::Row;
}
int LeadingEdge(FlexDirection d) {
  switch (d) {
    case FlexDirection::Row: return kLeft;
    case FlexDirection::RowReverse: return kRight;
    case FlexDirection::ColumnReverse: return kBottom;
    default: return kTop;
  }
}
// The edges are numbered around the box, so the opposite one is two steps away: bottom is 3, and
// (3 + 2) & 3 is 1, the top.
int TrailingEdge(FlexDirection d) { return (LeadingEdge(d) + 2) & 3; }

// The value for a physical edge: the edge itself, then start or end by the
// direction, then horizontal or vertical, then all.
template <typename T, typename IsSet>
T EdgeValue(const T* edges, int physical, Direction dir, IsSet isSet) {
  // The style arrays are indexed by Edge, so this lookup relies on kLeft to kBottom matching the
  // values of the Edge enumerators of the same names.
  if (isSet(edges[physical])) return edges[physical];
  if (physical == kLeft || physical == kRight) {
    // Left is the start side in left-to-right text and right is in right-to-left text. For the
    // right edge in right-to-left text both comparisons are false, so they agree and Start is
    // picked.
    const bool startSide = (physical == kLeft) == (dir != Direction::RTL);
    const T& logical = edges[static_cast<int>(startSide ? Edge::Start : Edge::End)];
    if (isSet(logical)) return logical;
    if (isSet(edges[static_cast<int>(Edge::Horizontal)])) return edges[static_cast<int>(Edge::Horizontal)];
  } else if (isSet(edges[static_cast<int>(Edge::Vertical)])) {
    return edges[static_cast<int>(Edge::Vertical)];
  }
  // This last resort may itself be unset. ComputeBox turns that into zero, and for insets the NaN
  // means that the edge is not pinned.
  return edges[static_cast<int>(Edge::All)];
}
Value EdgeLength(const Value* edges, int physical, Direction dir) {
  return EdgeValue(edges, physical, dir, [](const Value& v) { return Defined(v); });
}
float EdgeNumber(const float* edges, int physical, Direction dir) {
  return EdgeValue(edges, physical, dir, [](float v) { return !IsNaN(v); });
}

// The edges of one node in pixels, indexed by physical side. Margins may be negative, padding and
// border may not. An auto margin is stored as zero with its flag set, so that sums stay valid and
// free space can be given to it later.
struct Box {
  float margin[4];
  float padding[4];
  float border[4];
  bool autoMargin[4];
  float MarginAxis(bool row) const { return row ? margin[kLeft] + margin[kRight] : margin[kTop] + margin[kBottom]; }
  float PaddingBorder(int edge) const { return padding[edge] + border[edge]; }
  float PaddingBorderAxis(bool row) const {
    return row ? PaddingBorder(kLeft) + PaddingBorder(kRight) : PaddingBorder(kTop) + PaddingBorder(kBottom);
  }
};

// Margins and padding resolve against the containing block's width.
Box ComputeBox(const Style& s, float ownerWidth, Direction dir) {
  Box b;
  for (int e = 0; e < 4; ++e) {
    const Value m = EdgeLength(s.margin, e, dir);
    // Resolve yields NaN for auto, so the margin below becomes zero. The flag is the only trace
    // that this side wants a share of the free space.
    b.autoMargin[e] = m.unit == Unit::Auto;
    b.margin[e] = OrZero(Resolve(m, ownerWidth));
    b.padding[e] = MaxN(OrZero(Resolve(EdgeLength(s.padding, e, dir), ownerWidth)), 0.0f);
    b.border[e] = MaxN(OrZero(EdgeNumber(s.border, e, dir)), 0.0f);
  }
  return b;
}

// An explicit grow factor wins, even when it is zero. Otherwise a positive flex serves as the
// factor: flex 2 grows by 2, and flex -1 does not grow at all.
float ResolvedGrow(const Style& s) {
  if (!IsNaN(s.flexGrow)) return s.flexGrow;
  return !IsNaN(s.flex) && s.flex > 0 ? s.flex : 0.0f;
}
// The mirror of ResolvedGrow: a negative flex gives the shrink factor, so flex -1 shrinks by 1.
// With nothing set the factor is zero and the item keeps its size.
float ResolvedShrink(const Style& s) {
  if (!IsNaN(s.flexShrink)) return s.flexShrink;
  return !IsNaN(s.flex) && s.flex < 0 ? -s.flex : 0.0f;
}

// A gap set for this gutter wins over the one set for both. Unset and negative gaps count as zero,
// so a gap cannot make items overlap.
float GutterGap(const Style& s, Gutter g) {
  const float own = s.gap[static_cast<int>(g)];
  const float v = IsNaN(own) ? s.gap[static_cast<int>(Gutter::All)] : own;
  return IsNaN(v) || v < 0 ? 0.0f : v;
}

Align SaneAlign(Align a) { return static_cast<uint8_t>(a) <= 8 ? a : Align::FlexStart; }

// Auto on the child defers to the parent's align-items, and auto there means flex-start. The
// result is therefore never Auto, which the alignment code relies on.
Align AlignOf(const Style& child, const Style& parent) {
  Align a = SaneAlign(child.alignSelf);
  if (a == Align::Auto) a = SaneAlign(parent.alignItems);
  return a == Align::Auto ? Align::FlexStart : a;
}

float RoundToGrid(float v) {
  if (IsNaN(v)) return v;
  // Since floor goes towards minus infinity, the fraction lies between 0 and 1 for negative values
  // too. Halves go up: 2.5 becomes 3 and -2.5 becomes -2.
  const float f = v - std::floor(v);
  if (f < kEpsilon) return std::floor(v);
  if (f > 1.0f - kEpsilon) return std::ceil(v);
  return std::floor(v + 0.5f);
}
// Rounds up unless the value is already on the grid within the tolerance: 10.2 becomes 11, while
// 10.00005 stays 10 and does not gain a pixel from float error.
float CeilToGrid(float v) {
  if (IsNaN(v)) return v;
  const float f = v - std::floor(v);
  return f < kEpsilon ? std::floor(v) : std::ceil(v);
}

}  // namespace

// Static functions only, with the state kept in the nodes. A child's m_scratch belongs to its
// parent's running FlexLayout, and m_measuredWidth and m_measuredHeight hold the result of the
// latest Layout call on that node, so they must be read before the node is laid out again.
struct Engine {
  // The inputs that a node's size depends on besides its own style and subtree. Changes to those
  // two are covered by MarkDirty, which clears the remembered entries.
  struct Key {
    float availWidth, availHeight, ownerWidth, ownerHeight;
    MeasureMode widthMode, heightMode;
    Direction direction;
  };
  static bool Matches(const Node::CacheEntry& e, const Key& k) {
    return e.widthMode == k.widthMode && e.heightMode == k.heightMode && e.direction == k.direction &&
           Same(e.availWidth, k.availWidth) && Same(e.availHeight, k.availHeight) && Same(e.ownerWidth, k.ownerWidth) &&
           Same(e.ownerHeight, k.ownerHeight);
  }
  // A size measured under other constraints still answers when it would
  // come out the same: an exact size equal to it, a bound it fits within
  // that it was measured without, or a tighter bound it still fits.
  static bool AxisFits(MeasureMode mode, float avail, MeasureMode oldMode, float oldAvail, float size, float margin) {
    if (mode == oldMode && Same(avail, oldAvail)) return true;
    // The offered space includes margins while the remembered size is the border box, so the
    // margin has to come off before the two are compared.
    const float inner = avail - margin;
    if (mode == MeasureMode::Exactly) return std::fabs(inner - size) < kEpsilon;
    if (mode != MeasureMode::AtMost) return false;
    // Content that measured 80 with no bound still measures 80 within 100. Within 60 it may wrap
    // or shrink, so it has to be measured again.
    if (oldMode == MeasureMode::Undefined) return inner >= size - kEpsilon;
    // If a bound of 100 gave 80, a bound of 90 gives 80 too. A looser bound is not accepted, since
    // the content may have been cut or wrapped to meet the old one.
    return oldMode == MeasureMode::AtMost && oldAvail > avail && size <= inner + kEpsilon;
  }
  static bool Fits(const Node::CacheEntry& e, const Key& k, float marginH, float marginV) {
    // Percentages in the node resolve against the owner's size and edges depend on the direction,
    // so a difference in either rules out reuse whatever the offered space is.
    if (e.direction != k.direction || !Same(e.ownerWidth, k.ownerWidth) || !Same(e.ownerHeight, k.ownerHeight))
      return false;
    return AxisFits(k.widthMode, k.availWidth, e.widthMode, e.availWidth, e.width, marginH) &&
           AxisFits(k.heightMode, k.availHeight, e.heightMode, e.availHeight, e.height, marginV);
  }
  static Node::CacheEntry Entry(const Key& k, float w, float h, bool overflow) {
    // The values are given by position and must follow the declaration order of CacheEntry.
    return {k.availWidth, k.availHeight, k.ownerWidth, k.ownerHeight, k.widthMode, k.heightMode, k.direction, w, h,
            overflow};
  }

  static Direction ChildDirection(const Node* c, Direction parent) {
    const Direction d = c->m_style.direction;
    return d == Direction::LTR || d == Direction::RTL ? d : parent;
  }

  // Clamps a border-box size to the node's min and max, and never below its
  // padding and border.
  static float Bound(const Node* n, bool row, float v, float ownerWidth, float ownerHeight, float paddingBorder) {
    const Style& s = n->m_style;
    const float mx = Resolve(row ? s.maxWidth : s.maxHeight, row ? ownerWidth : ownerHeight);
    const float mn = Resolve(row ? s.minWidth : s.minHeight, row ? ownerWidth : ownerHeight);
    // The order sets the priority: the minimum is applied after the maximum and beats it, and
    // padding plus border beats both. With a minimum of 100 and a maximum of 50, every input ends
    // at 100 or more. A percentage limit of an unknown owner size is NaN and skipped.
    if (!IsNaN(mx) && v > mx) v = mx;
    if (!IsNaN(mn) && v < mn) v = mn;
    if (v < paddingBorder) v = paddingBorder;
    return v;
  }

  static void ClearCache(Node* n) {
    n->m_cacheCount = 0;
    n->m_cacheNext = 0;
    n->m_hasLayoutCache = false;
  }

  // A hidden subtree takes no space and keeps no remembered sizes, so that
  // showing it again lays all of it out anew.
  static void ZeroTree(Node* n) {
    n->m_layout = Node::Computed{};
    n->m_measuredWidth = n->m_measuredHeight = 0;
    n->m_measuredOverflow = false;
    // MarkDirty stops climbing at an ancestor that is already dirty. A hidden node left dirty
    // under clean ancestors would swallow later changes from inside its subtree, and the root
    // would not hear of them.
    n->m_dirty = false;
    ClearCache(n);
    for (uint32_t i = 0; i < n->m_childCount; ++i) ZeroTree(n->m_children[i]);
  }

  // Sizes (and, when `perform`, lays out) `n` in the given space, which
  // includes its margins. The size is left in m_measuredWidth/Height.
  static void Layout(Node* n, float availW, float availH, Direction ownerDir, MeasureMode wMode, MeasureMode hMode,
                     float ownerW, float ownerH, bool perform, bool isRoot) {
    const Direction dir = ChildDirection(n, Sane(ownerDir));
    // An unbounded axis has no meaningful size. Setting it to NaN makes keys compare equal
    // whatever number the caller passed.
    if (wMode == MeasureMode::Undefined) availW = kUndefined;
    if (hMode == MeasureMode::Undefined) availH = kUndefined;
    const Key key{availW, availH, ownerW, ownerH, wMode, hMode, dir};

    // An exact match serves a full layout as well as a sizing pass, because the children still
    // hold the positions from that layout. Any change below would have cleared the entry through
    // MarkDirty.
    if (n->m_hasLayoutCache && Matches(n->m_layoutCache, key)) {
      n->m_measuredWidth = n->m_layoutCache.width;
      n->m_measuredHeight = n->m_layoutCache.height;
      n->m_measuredOverflow = n->m_layoutCache.overflow;
      if (perform) {
        n->m_dirty = false;
        // The node has now been laid out as somebody's child, so its position is set by that
        // parent. The flag must fall, or a later CalculateLayout on this node would return early
        // with that position.
        if (!isRoot) n->m_rootLaidOut = false;
      }
      return;
    }
    const Box box = ComputeBox(n->m_style, ownerW, dir);
    // Only a sizing pass may take a result from different constraints, as it needs nothing but the
    // size. A pass that lays out must run for the given space, or the children would stay where
    // the older space had put them.
    if (!perform) {
      const float mH = box.MarginAxis(true), mV = box.MarginAxis(false);
      const Node::CacheEntry* hit = nullptr;
      if (n->m_hasLayoutCache && Fits(n->m_layoutCache, key, mH, mV)) hit = &n->m_layoutCache;
      for (int i = 0; hit == nullptr && i < n->m_cacheCount; ++i)
        if (Fits(n->m_cache[i], key, mH, mV)) hit = &n->m_cache[i];
      if (hit != nullptr) {
        n->m_measuredWidth = hit->width;
        n->m_measuredHeight = hit->height;
        n->m_measuredOverflow = hit->overflow;
        return;
      }
    }

    float w = 0, h = 0;
    bool overflow = false;
    const float mH = box.MarginAxis(true), mV = box.MarginAxis(false);
    const float pbH = box.PaddingBorderAxis(true), pbV = box.PaddingBorderAxis(false);

    // The measure function is used only while the node has no children. Once it has some, they
    // determine the content size.
    if (n->m_measure != nullptr && n->m_childCount == 0) {
      MeasureLeaf(n, availW, availH, wMode, hMode, ownerW, ownerH, mH, mV, pbH, pbV, &w, &h);
    } else if (n->m_childCount == 0) {
      // An empty node without a measure function has no content, so it takes the exact space given
      // or just its padding and border, within its limits.
      w = wMode == MeasureMode::Exactly ? Bound(n, true, availW - mH, ownerW, ownerH, pbH)
                                        : Bound(n, true, pbH, ownerW, ownerH, pbH);
      h = hMode == MeasureMode::Exactly ? Bound(n, false, availH - mV, ownerW, ownerH, pbV)
                                        : Bound(n, false, pbV, ownerW, ownerH, pbV);
      // The offered bound also caps a size that came from the node's minimum: a minimum of 200
      // offered at most 150 gives 150. Padding and border still set the floor.
      if (wMode == MeasureMode::AtMost && w > availW - mH) w = MaxN(availW - mH, pbH);
      if (hMode == MeasureMode::AtMost && h > availH - mV) h = MaxN(availH - mV, pbV);
    } else if (!perform && wMode == MeasureMode::Exactly && hMode == MeasureMode::Exactly) {
      // With both axes fixed the content cannot change the size, so a sizing pass need not visit
      // the children.
      w = Bound(n, true, availW - mH, ownerW, ownerH, pbH);
      h = Bound(n, false, availH - mV, ownerW, ownerH, pbV);
    } else {
      FlexLayout(n, box, dir, availW, availH, wMode, hMode, ownerW, ownerH, perform, isRoot, &w, &h, &overflow);
    }

    n->m_measuredWidth = w;
    n->m_measuredHeight = h;
    n->m_measuredOverflow = overflow;
    if (perform) {
      Node::Computed& L = n->m_layout;
      // Left and top are not set here. They are the caller's to fill in after Layout returns, once
      // it knows the final size.
      L.width = w;
      L.height = h;
      std::memcpy(L.margin, box.margin, sizeof L.margin);
      std::memcpy(L.padding, box.padding, sizeof L.padding);
      std::memcpy(L.border, box.border, sizeof L.border);
      L.direction = dir;
      L.hadOverflow = overflow;
      // One entry is enough for full layouts, because the children's positions reflect only the
      // latest one. Sizing results go to the separate ring below and leave this entry alone.
      n->m_layoutCache = Entry(key, w, h, overflow);
      n->m_hasLayoutCache = true;
      n->m_dirty = false;
      if (!isRoot) n->m_rootLaidOut = false;
    } else {
      // The ring overwrites its oldest entry when full. ClearCache resets the count and the next
      // index together, so the first m_cacheCount slots are the valid ones.
      n->m_cache[n->m_cacheNext] = Entry(key, w, h, overflow);
      n->m_cacheNext = static_cast<uint8_t>((n->m_cacheNext + 1) % Node::kMeasureCacheSize);
      if (n->m_cacheCount < Node::kMeasureCacheSize) ++n->m_cacheCount;
    }
  }

  static void MeasureLeaf(Node* n, float availW, float availH, MeasureMode wMode, MeasureMode hMode, float ownerW,
                          float ownerH, float mH, float mV, float pbH, float pbV, float* w, float* h) {
    // Nothing is left to ask when both sizes are fixed, so the measure function, which may be
    // costly for text, is not called.
    if (wMode == MeasureMode::Exactly && hMode == MeasureMode::Exactly) {
      *w = Bound(n, true, availW - mH, ownerW, ownerH, pbH);
      *h = Bound(n, false, availH - mV, ownerW, ownerH, pbV);
      return;
    }
    // The measure function sees the content box: 100 offered with 10 of margins and 20 of padding
    // and border leaves 70. An unbounded axis stays NaN through the subtraction.
    float innerW = availW - mH - pbH;
    float innerH = availH - mV - pbV;
    if (!IsNaN(innerW) && innerW < 0) innerW = 0;
    if (!IsNaN(innerH) && innerH < 0) innerH = 0;
    // Of the answer only the axes that are not exact are used. A NaN size counts as zero, and
    // padding and border are added back before clamping.
    const Size s = n->m_measure(n, innerW, wMode, innerH, hMode);
    *w = Bound(n, true, wMode == MeasureMode::Exactly ? availW - mH : OrZero(s.width) + pbH, ownerW, ownerH, pbH);
    *h = Bound(n, false, hMode == MeasureMode::Exactly ? availH - mV : OrZero(s.height) + pbV, ownerW, ownerH, pbV);
  }

  // The space a child is offered on one axis: its own size when the style
  // fixes it, else what the caller allows.
  struct Offer {
    float size;  // border box plus margins, NaN when unbounded
    MeasureMode mode;
  };

  // Derives the missing axis from the ratio of width to height when exactly one axis is fixed. The
  // ratio applies to the border box, so margins come off first and go back on after: with ratio 2,
  // a width offer of 110 including 10 of margins and vertical margins of 4, the height offer is
  // 100 / 2 + 4 = 54. With both axes fixed or neither, nothing changes.
  static void ApplyAspectRatio(const Node* c, Offer* ow, Offer* oh, float mH, float mV) {
    const float ratio = c->m_style.aspectRatio;
    if (IsNaN(ratio) || ratio <= 0) return;
    if (ow->mode == MeasureMode::Exactly && oh->mode != MeasureMode::Exactly) {
      *oh = {(ow->size - mH) / ratio + mV, MeasureMode::Exactly};
    } else if (oh->mode == MeasureMode::Exactly && ow->mode != MeasureMode::Exactly) {
      *ow = {(oh->size - mV) * ratio + mH, MeasureMode::Exactly};
    }
  }

  static void FlexLayout(Node* n, const Box& box, Direction dir, float availW, float availH, MeasureMode wMode,
                         MeasureMode hMode, float ownerW, float ownerH, bool perform, bool isRoot, float* outW,
                         float* outH, bool* outOverflow) {
    // The steps build on each other: flex bases, then for each line its final main sizes, main
    // positions and cross sizes, then the container's own size, then cross positions and the
    // children's full layout. Positions are counted from the leading edge of an axis and mirrored
    // at the very end when that axis is reversed.
    const Style& s = n->m_style;
    const FlexDirection main = ResolveMain(s.flexDirection, dir);
    const FlexDirection cross = CrossOf(main, dir);
    const bool mainRow = IsRow(main);
    const bool wrap = s.flexWrap == Wrap::Wrap || s.flexWrap == Wrap::WrapReverse;
    const bool wrapReverse = s.flexWrap == Wrap::WrapReverse;

    const float mH = box.MarginAxis(true), mV = box.MarginAxis(false);
    const float pbH = box.PaddingBorderAxis(true), pbV = box.PaddingBorderAxis(false);
    const float pbMainLead = box.PaddingBorder(LeadingEdge(main));
    const float pbCrossLead = box.PaddingBorder(LeadingEdge(cross));
    const float pbMain = mainRow ? pbH : pbV, pbCross = mainRow ? pbV : pbH;
    const float mMain = mainRow ? mH : mV, mCross = mainRow ? mV : mH;
    const float availMain = mainRow ? availW : availH, availCross = mainRow ? availH : availW;
    const MeasureMode mainMode = mainRow ? wMode : hMode, crossMode = mainRow ? hMode : wMode;

    // The content box the children see; percentages of children resolve
    // against it.
    auto innerBound = [&](bool row, float avail) {
      // With 300 offered, no margins, 20 of padding and border and a maximum of 200, the children
      // see 180 and not 280, since the container will be clamped to 200 anyway.
      float v = avail - (row ? mH + pbH : mV + pbV);
      // An unbounded axis stays unbounded here even if a maximum is set. The maximum comes in
      // again when the line length is chosen.
      if (IsNaN(v)) return v;
      const float pb = row ? pbH : pbV;
      const float mx = Resolve(row ? s.maxWidth : s.maxHeight, row ? ownerW : ownerH) - pb;
      const float mn = Resolve(row ? s.minWidth : s.minHeight, row ? ownerW : ownerH) - pb;
      if (!IsNaN(mx) && v > mx) v = mx;
      if (!IsNaN(mn) && v < mn) v = mn;
      return v < 0 ? 0.0f : v;
    };
    const float availInnerW = innerBound(true, availW);
    const float availInnerH = innerBound(false, availH);
    const float availInnerMain = mainRow ? availInnerW : availInnerH;
    const float availInnerCross = mainRow ? availInnerH : availInnerW;
    // NaN when the style has no such limit, since NaN minus anything is NaN. The tests below rely
    // on that to skip it.
    const float minInnerMain = Resolve(mainRow ? s.minWidth : s.minHeight, mainRow ? ownerW : ownerH) - pbMain;
    const float maxInnerMain = Resolve(mainRow ? s.maxWidth : s.maxHeight, mainRow ? ownerW : ownerH) - pbMain;

    // The column gutter separates items that sit side by side, so it lies between the items of a
    // row and between the lines of a column container.
    const float mainGap = GutterGap(s, mainRow ? Gutter::Column : Gutter::Row);
    const float crossGap = GutterGap(s, mainRow ? Gutter::Row : Gutter::Column);

    // Flex bases.
    for (uint32_t i = 0; i < n->m_childCount; ++i) {
      Node* c = n->m_children[i];
      if (c->m_style.display == Display::None) {
        // This happens in sizing passes as well, so a hidden child drops its old size and
        // remembered entries on the first pass that meets it.
        ZeroTree(c);
        continue;
      }
      if (c->m_style.positionType == PositionType::Absolute) continue;
      // Every in-flow child needs its basis before lines are collected, because a line breaks on
      // the sizes of the items ahead.
      ComputeBasis(n, c, dir, mainRow, availInnerW, availInnerH, availInnerMain, availInnerCross, crossMode, wrap);
    }

    // Lines: collect, resolve flexible lengths, size each item's cross axis.
    uint32_t lineCount = 0;
    float maxLineMain = 0, sumLineCross = 0;
    bool overflow = false;
    uint32_t next = 0;
    while (next < n->m_childCount) {
      uint32_t end = next;
      uint32_t items = 0;
      float consumed = 0, sumGrow = 0, sumShrinkScaled = 0;
      for (; end < n->m_childCount; ++end) {
        Node* c = n->m_children[end];
        if (!InFlow(c)) continue;
        Node::Scratch& sc = c->m_scratch;
        const float outer = sc.target + sc.outerMain;
        const float gapBefore = items > 0 ? mainGap : 0.0f;
        // The test on items guarantees at least one item per line. Without it, an item wider than
        // the container would end the collection with nothing placed. With 300 available, a gap of
        // 10 and items of 100, the line holds 210 after two, a third would make 320, so it starts
        // the next line.
        if (wrap && items > 0 && !IsNaN(availInnerMain) && consumed + gapBefore + outer > availInnerMain + kEpsilon)
          break;
        consumed += gapBefore + outer;
        sumGrow += ResolvedGrow(c->m_style);
        sumShrinkScaled += ResolvedShrink(c->m_style) * sc.basis;
        // The placement loop further down notices a new line by a change in this number.
        sc.line = lineCount;
        ++items;
      }
      if (items == 0) break;  // only hidden or absolute children remain

      float lineAvail = availInnerMain;
      // A container that is not fixed chooses the line length here. Its minimum or maximum takes
      // over when the content falls outside them. If nothing can grow, the line is as long as its
      // content, so there is no free space to hand out and the items keep their clamped sizes.
      if (mainMode != MeasureMode::Exactly) {
        if (!IsNaN(minInnerMain) && consumed < minInnerMain) {
          lineAvail = minInnerMain;
        } else if (!IsNaN(maxInnerMain) && consumed > maxInnerMain) {
          lineAvail = maxInnerMain;
        } else if (sumGrow == 0) {
          lineAvail = consumed;
        }
      }
      // With no bound at all the content sets the length, which makes the free space zero.
      if (IsNaN(lineAvail)) lineAvail = consumed;

      // The main sizes must be final before anything below runs, since both the positions and the
      // cross sizes, such as the height of wrapped text, depend on them.
      ResolveFlexibleLengths(n, next, end, dir, mainRow, lineAvail, items, mainGap, availInnerW, availInnerH);

      // Main-axis placement.
      float used = 0;
      uint32_t autoMargins = 0;
      {
        uint32_t k = 0;
        for (uint32_t i = next; i < end; ++i) {
          Node* c = n->m_children[i];
          if (!InFlow(c)) continue;
          used += (k++ > 0 ? mainGap : 0.0f) + c->m_scratch.target + c->m_scratch.outerMain;
          const Box cb = ComputeBox(c->m_style, availInnerW, ChildDirection(c, dir));
          // Flags add up as 0 or 1, giving the number of auto margins along the main axis. They
          // are zero in outerMain, so they take no room in the used length.
          autoMargins += cb.autoMargin[LeadingEdge(main)] + cb.autoMargin[TrailingEdge(main)];
        }
      }
      if (!IsNaN(availInnerMain) && used > availInnerMain + kEpsilon) overflow = true;
      float remaining = lineAvail - used;
      if (mainMode != MeasureMode::Exactly && remaining > 0) {
        // A container that fits its content leaves nothing over, except where its minimum makes it
        // larger: a minimum content size of 200 with 150 used leaves 50 to distribute.
        remaining = IsNaN(minInnerMain) ? 0.0f : MaxN(0.0f, minInnerMain - used);
      }
      float lead = 0, between = 0, autoShare = 0;
      // Auto margins take the free space before justify-content sees any. With 60 left and two
      // auto margins each gets 30. When the line overflows they stay at zero.
      if (autoMargins > 0) {
        autoShare = remaining > 0 ? remaining / static_cast<float>(autoMargins) : 0.0f;
      } else {
        const float count = static_cast<float>(items);
        // With 60 left and three items, space-between puts 30 between them, space-around 20
        // between and 10 at the ends, space-evenly 15 everywhere. On overflow the remainder is
        // negative: center, space-around and space-evenly spill equally at both ends, flex-end
        // spills at the start.
        switch (s.justifyContent) {
          case Justify::Center: lead = remaining / 2; break;
          case Justify::FlexEnd: lead = remaining; break;
          case Justify::SpaceBetween:
            // A single item has no gap to widen, and count - 1 would be a division by zero.
            if (items > 1 && remaining > 0) between = remaining / (count - 1);
            break;
          case Justify::SpaceAround:
            if (remaining > 0) {
              between = remaining / count;
              lead = between / 2;
            } else {
              lead = remaining / 2;
            }
            break;
          case Justify::SpaceEvenly:
            if (remaining > 0) {
              between = remaining / (count + 1);
              lead = between;
            } else {
              lead = remaining / 2;
            }
            break;
          default: break;
        }
      }

      // The position runs along the main axis from the leading edge of the border box, which is
      // the right edge in a reversed row. The conversion to left and top comes later.
      float pos = pbMainLead + lead;
      float lineCross = 0;
      uint32_t k = 0;
      for (uint32_t i = next; i < end; ++i) {
        Node* c = n->m_children[i];
        if (!InFlow(c)) continue;
        if (k++ > 0) pos += mainGap + between;
        const Box cb = ComputeBox(c->m_style, availInnerW, ChildDirection(c, dir));
        if (cb.autoMargin[LeadingEdge(main)]) pos += autoShare;
        pos += cb.margin[LeadingEdge(main)];
        // This is the leading edge of the item's border box, after its margin and not including
        // it.
        c->m_scratch.mainPos = pos;
        pos += c->m_scratch.target + cb.margin[TrailingEdge(main)];
        if (cb.autoMargin[TrailingEdge(main)]) pos += autoShare;
        SizeCross(n, c, cb, dir, mainRow, availInnerW, availInnerH, availInnerCross, crossMode, wrap);
        const float outerCross = c->m_scratch.cross + cb.MarginAxis(!mainRow);
        // The line is as deep as its deepest item including margins, and not less than zero even
        // if negative margins make every item's outer size negative.
        if (outerCross > lineCross) lineCross = outerCross;
        if (c->m_measuredOverflow) overflow = true;
      }
      // Baseline items of a row share one baseline; the line grows to hold
      // the deepest ascent and descent together.
      float lineBaseline = 0;
      if (mainRow) {
        // Take one item with 20 above its baseline and 5 below, and another with 12 above and 15
        // below. The line needs 20 + 15 = 35, more than either item's height of 25 or 27.
        float ascent = 0, descent = 0;
        bool any = false;
        for (uint32_t i = next; i < end; ++i) {
          Node* c = n->m_children[i];
          if (!InFlow(c) || AlignOf(c->m_style, s) != Align::Baseline) continue;
          const Box cb = ComputeBox(c->m_style, availInnerW, ChildDirection(c, dir));
          // Auto margins in the cross direction place the item themselves, so it takes no part in
          // the shared baseline.
          if (cb.autoMargin[kTop] || cb.autoMargin[kBottom]) continue;
          // An item's own baseline needs its children placed. Only a pass that
          // lays out places them (the final placement then finds them done);
          // a sizing pass takes the bottom edge, which is exact for a leaf.
          float own = c->m_scratch.cross;
          if (perform && HasInFlowChild(c)) {
            Layout(c, c->m_scratch.target + cb.MarginAxis(true), c->m_scratch.cross + cb.MarginAxis(false), dir,
                   MeasureMode::Exactly, MeasureMode::Exactly, availInnerW, availInnerH, true, false);
            own = Baseline(c);
          }
          c->m_scratch.baseline = cb.margin[kTop] + own;
          // The first item sets the values outright. Negative margins can make them negative, and
          // a maximum against the initial zero would hide that.
          ascent = any ? MaxN(ascent, c->m_scratch.baseline) : c->m_scratch.baseline;
          const float below = c->m_scratch.cross + cb.MarginAxis(false) - c->m_scratch.baseline;
          descent = any ? MaxN(descent, below) : below;
          any = true;
        }
        if (any) {
          lineBaseline = ascent;
          if (ascent + descent > lineCross) lineCross = ascent + descent;
        }
      }
      // Values that belong to the line are kept on its first in-flow item, which saves a separate
      // list of lines. The placement loop picks them up there when the line number changes.
      n->m_children[FirstInFlow(n, next, end)]->m_scratch.lineCross = lineCross;
      n->m_children[FirstInFlow(n, next, end)]->m_scratch.lineBaseline = lineBaseline;
      if (used > maxLineMain) maxLineMain = used;
      sumLineCross += (lineCount > 0 ? crossGap : 0.0f) + lineCross;
      ++lineCount;
      next = end;
    }

    // The container's own size.
    float mainSize, crossSize;
    if (mainMode == MeasureMode::Exactly) {
      mainSize = Bound(n, mainRow, availMain - mMain, ownerW, ownerH, pbMain);
    } else {
      mainSize = Bound(n, mainRow, maxLineMain + pbMain, ownerW, ownerH, pbMain);
      // Content larger than the offered bound is cut to it, but not below padding and border. The
      // same rule holds for the cross size below.
      if (mainMode == MeasureMode::AtMost && mainSize > availMain - mMain) mainSize = MaxN(availMain - mMain, pbMain);
    }
    if (crossMode == MeasureMode::Exactly) {
      crossSize = Bound(n, !mainRow, availCross - mCross, ownerW, ownerH, pbCross);
    } else {
      crossSize = Bound(n, !mainRow, sumLineCross + pbCross, ownerW, ownerH, pbCross);
      if (crossMode == MeasureMode::AtMost && crossSize > availCross - mCross)
        crossSize = MaxN(availCross - mCross, pbCross);
    }
    *outW = mainRow ? mainSize : crossSize;
    *outH = mainRow ? crossSize : mainSize;
    *outOverflow = overflow;
    // A sizing pass ends here, since the caller wants only the size. What follows writes positions
    // into the children.
    if (!perform) return;

    const float innerCross = crossSize - pbCross;
    const float innerW = *outW - pbH, innerH = *outH - pbV;
    // A single line fills the container's cross size; several share what
    // is left over by align-content.
    float acLead = 0, acBetween = 0, acExtra = 0;
    // The line takes the full inner cross size, so that stretch, center and flex-end work against
    // the container and not against the deepest item. A wrapping container keeps its measured line
    // depth even with one line and goes through align-content.
    if (!wrap && lineCount == 1) {
      n->m_children[FirstInFlow(n, 0, n->m_childCount)]->m_scratch.lineCross = innerCross;
    } else if (lineCount > 0) {
      // The remainder is negative when the lines overflow. Flex-end and center still use it and so
      // spill over the start, while the other modes apply only to a positive remainder.
      const float rem = innerCross - sumLineCross;
      const float count = static_cast<float>(lineCount);
      switch (s.alignContent) {
        case Align::FlexEnd: acLead = rem; break;
        case Align::Center: acLead = rem / 2; break;
        case Align::Stretch:
          // With three lines and 60 left over, each line becomes 20 deeper, and stretched items
          // grow with it.
          if (rem > 0) acExtra = rem / count;
          break;
        case Align::SpaceBetween:
          if (lineCount > 1 && rem > 0) acBetween = rem / (count - 1);
          break;
        case Align::SpaceAround:
          if (rem > 0) {
            acBetween = rem / count;
            acLead = acBetween / 2;
          }
          break;
        case Align::SpaceEvenly:
          if (rem > 0) {
            acBetween = rem / (count + 1);
            acLead = acBetween;
          }
          break;
        default: break;
      }
    }

    float lineStart = acLead;
    float lineSize = 0, lineBaseline = 0;
    // A line number that no item carries, so the first in-flow child starts a line without
    // advancing past a previous one.
    uint32_t currentLine = UINT32_MAX;
    for (uint32_t i = 0; i < n->m_childCount; ++i) {
      Node* c = n->m_children[i];
      if (!InFlow(c)) continue;
      Node::Scratch& sc = c->m_scratch;
      if (sc.line != currentLine) {
        // The size of the previous line already contains its share of stretch, so only the gap and
        // the spacing between lines are added.
        if (currentLine != UINT32_MAX) lineStart += lineSize + crossGap + acBetween;
        currentLine = sc.line;
        lineSize = sc.lineCross + acExtra;
        lineBaseline = sc.lineBaseline;
      }
      const Direction cdir = ChildDirection(c, dir);
      const Box cb = ComputeBox(c->m_style, availInnerW, cdir);
      const int crossLeadEdge = LeadingEdge(cross), crossTrailEdge = TrailingEdge(cross);
      const float cPB = cb.PaddingBorderAxis(!mainRow);
      const Align align = AlignOf(c->m_style, s);
      const bool autoLead = cb.autoMargin[crossLeadEdge], autoTrail = cb.autoMargin[crossTrailEdge];
      const Value crossDim = mainRow ? c->m_style.height : c->m_style.width;
      const float definiteCross = Resolve(crossDim, mainRow ? availInnerH : availInnerW);
      float childCross = sc.cross;
      // Stretch applies only where nothing else decides the cross size: no definite size, no auto
      // margin and no aspect ratio. The stretched size is still clamped to the item's own limits,
      // so it can end up smaller or larger than the line.
      if (align == Align::Stretch && !autoLead && !autoTrail && IsNaN(definiteCross) &&
          (IsNaN(c->m_style.aspectRatio) || c->m_style.aspectRatio <= 0)) {
        childCross = Bound(c, !mainRow, lineSize - cb.MarginAxis(!mainRow), availInnerW, availInnerH, cPB);
      }
      // Negative when the item is deeper than its line. Flex-end and center then push it out over
      // the start, while auto margins treat it as zero.
      const float free = lineSize - childCross - cb.MarginAxis(!mainRow);
      float offset = 0;
      if (autoLead || autoTrail) {
        const float f = free > 0 ? free : 0.0f;
        // Two auto margins center the item, a leading one alone pushes it to the end, and a
        // trailing one alone leaves it at the start.
        offset = autoLead && autoTrail ? f / 2 : (autoLead ? f : 0.0f);
      } else if (align == Align::FlexEnd) {
        offset = free;
      } else if (align == Align::Center) {
        offset = free / 2;
      } else if (align == Align::Baseline && mainRow) {
        // Moves the item down until its baseline meets the line's. With a line baseline of 20 and
        // an item baseline of 12 the offset is 8.
        offset = lineBaseline - sc.baseline;
      }
      float crossPos = lineStart + cb.margin[crossLeadEdge] + offset;
      // Mirrors the position inside the content box, so lines stack from the far edge: in an inner
      // size of 100, an item of 30 at 0 moves to 70. This must precede the leading padding, which
      // is not part of the mirrored length.
      if (wrapReverse) crossPos = innerCross - crossPos - childCross;
      crossPos += pbCrossLead;

      const float cw = mainRow ? sc.target : childCross, ch = mainRow ? childCross : sc.target;
      // The sizes are final now, so both axes are exact and the child's own subtree is placed. A
      // baseline item whose size did not change since it was laid out above is answered from its
      // stored layout.
      Layout(c, cw + cb.MarginAxis(true), ch + cb.MarginAxis(false), dir, MeasureMode::Exactly, MeasureMode::Exactly,
             availInnerW, availInnerH, true, false);
      if (c->m_measuredOverflow) *outOverflow = true;
      const float mainPos = sc.mainPos;
      // The measured size is read back and not assumed, since Layout clamps the offered size to
      // the child's limits.
      const float cMain = mainRow ? c->m_measuredWidth : c->m_measuredHeight;
      const float cCross = mainRow ? c->m_measuredHeight : c->m_measuredWidth;
      // Turns a distance from the leading edge into one from the left or top: in a container of
      // 200, an item of 50 that starts 10 from the right lands at 200 - 10 - 50 = 140.
      const float physMain = IsReverse(main) ? (mainSize - mainPos - cMain) : mainPos;
      const float physCross = IsReverse(cross) ? (crossSize - crossPos - cCross) : crossPos;
      float left = mainRow ? physMain : physCross;
      float top = mainRow ? physCross : physMain;
      // Relative insets only shift the finished position, so siblings and the container size are
      // unaffected. Left wins over right and top over bottom, and a right inset of 5 moves the
      // item 5 to the left.
      if (c->m_style.positionType == PositionType::Relative) {
        const float l = Resolve(EdgeLength(c->m_style.position, kLeft, cdir), innerW);
        const float r = Resolve(EdgeLength(c->m_style.position, kRight, cdir), innerW);
        const float t = Resolve(EdgeLength(c->m_style.position, kTop, cdir), innerH);
        const float b = Resolve(EdgeLength(c->m_style.position, kBottom, cdir), innerH);
        left += !IsNaN(l) ? l : -OrZero(r);
        top += !IsNaN(t) ? t : -OrZero(b);
      }
      c->m_layout.left = left;
      c->m_layout.top = top;
    }

    // Only a node that can contain absolute children starts this walk. Static nodes leave theirs
    // to the nearest such ancestor. It comes last because it needs the final size here and the
    // positions of static descendants.
    if (isRoot || s.positionType != PositionType::Static) {
      // Absolute children read this node's box, which Layout would store
      // only after this returns.
      n->m_layout.width = *outW;
      n->m_layout.height = *outH;
      std::memcpy(n->m_layout.margin, box.margin, sizeof box.margin);
      std::memcpy(n->m_layout.padding, box.padding, sizeof box.padding);
      std::memcpy(n->m_layout.border, box.border, sizeof box.border);
      n->m_layout.direction = dir;
      PlaceAbsoluteDescendants(n, n, 0, 0);
    }
  }

  // From the top of a laid-out node: its first baseline-aligned child's
  // baseline, else its first child's, else its bottom edge.
  static float Baseline(const Node* n) {
    const Node* pick = nullptr;
    for (uint32_t i = 0; i < n->m_childCount; ++i) {
      const Node* c = n->m_children[i];
      if (!InFlow(c)) continue;
      if (AlignOf(c->m_style, n->m_style) == Align::Baseline) {
        pick = c;
        break;
      }
      if (pick == nullptr) pick = c;
    }
    if (pick == nullptr) return n->m_layout.height;
    return pick->m_layout.top + Baseline(pick);
  }

  static bool HasInFlowChild(const Node* n) {
    for (uint32_t i = 0; i < n->m_childCount; ++i)
      if (InFlow(n->m_children[i])) return true;
    return false;
  }

  // Relative children are in flow like static ones, as their insets act only after placement.
  static bool InFlow(const Node* c) {
    return c->m_style.display != Display::None && c->m_style.positionType != PositionType::Absolute;
  }
  // With no in-flow child in the range it returns the start of the range, which may be a hidden
  // child. The callers pass ranges known to hold at least one item.
  static uint32_t FirstInFlow(const Node* n, uint32_t from, uint32_t end) {
    for (uint32_t i = from; i < end; ++i)
      if (InFlow(n->m_children[i])) return i;
    return from;
  }

  static void ComputeBasis(Node* n, Node* c, Direction dir, bool mainRow, float availInnerW, float availInnerH,
                           float availInnerMain, float availInnerCross, MeasureMode crossMode, bool wrap) {
    const Style& cs = c->m_style;
    const Direction cdir = ChildDirection(c, dir);
    const Box cb = ComputeBox(cs, availInnerW, cdir);
    const float pbMain = cb.PaddingBorderAxis(mainRow);
    Node::Scratch& sc = c->m_scratch;
    sc.outerMain = cb.MarginAxis(mainRow);
    // The flag may be left over from an earlier pass over the same child and would keep it from
    // flexing.
    sc.frozen = false;

    float basis = kUndefined;
    // The basis is chosen in order: an explicit flex-basis, zero for a positive flex in a bounded
    // container, the main dimension, then the content. A percentage of an unknown size resolves to
    // NaN and so falls through to the dimension or the content.
    const Value fb = Normalise(cs.flexBasis);
    if (fb.unit == Unit::Point || fb.unit == Unit::Percent) {
      basis = Resolve(fb, availInnerMain);
    } else if (!IsNaN(cs.flex) && cs.flex > 0 && !IsNaN(availInnerMain)) {
      // Only in a bounded container: without a known length there would be nothing to share, and
      // the item would collapse to its padding.
      basis = 0;  // flex: n with no basis shares the whole line
    }
    const float mainDim = Resolve(mainRow ? cs.width : cs.height, mainRow ? availInnerW : availInnerH);
    if (!IsNaN(basis)) {
      basis = MaxN(basis, pbMain);
    } else if (!IsNaN(mainDim)) {
      basis = MaxN(mainDim, pbMain);
    } else {
      // From the content, with the cross axis as the line will offer it.
      const float mH = cb.MarginAxis(true), mV = cb.MarginAxis(false);
      const float w = Resolve(cs.width, availInnerW), h = Resolve(cs.height, availInnerH);
      Offer ow = IsNaN(w) ? Offer{kUndefined, MeasureMode::Undefined} : Offer{w + mH, MeasureMode::Exactly};
      Offer oh = IsNaN(h) ? Offer{kUndefined, MeasureMode::Undefined} : Offer{h + mV, MeasureMode::Exactly};
      ApplyAspectRatio(c, &ow, &oh, mH, mV);
      Offer& crossOffer = mainRow ? oh : ow;
      // The available space already includes the item's margins, just as an offer does, so it is
      // passed on unchanged.
      if (crossOffer.mode != MeasureMode::Exactly && !IsNaN(availInnerCross)) {
        const bool stretch = AlignOf(cs, n->m_style) == Align::Stretch && !wrap && crossMode == MeasureMode::Exactly &&
                             !cb.autoMargin[mainRow ? kTop : kLeft] && !cb.autoMargin[mainRow ? kBottom : kRight];
        crossOffer = {availInnerCross, stretch ? MeasureMode::Exactly : MeasureMode::AtMost};
        // Stretching has just fixed the cross axis, so the ratio can now give the main one: with
        // ratio 2 and no margins, a stretched height of 50 makes the width 100.
        if (stretch) ApplyAspectRatio(c, &ow, &oh, mH, mV);
      }
      Layout(c, ow.size, oh.size, dir, ow.mode, oh.mode, availInnerW, availInnerH, false, false);
      basis = MaxN(mainRow ? c->m_measuredWidth : c->m_measuredHeight, pbMain);
    }
    sc.basis = basis;
    // Both values are kept because they differ when a limit applies: the flexing starts from the
    // unclamped basis, while line breaking uses the clamped target.
    sc.target = Bound(c, mainRow, basis, availInnerW, availInnerH, pbMain);  // the hypothetical size
  }

  // Grows or shrinks the items of one line to fill `lineAvail`, freezing
  // those that hit a min or max and sharing again what they leave over.
  static void ResolveFlexibleLengths(Node* n, uint32_t from, uint32_t end, Direction dir, bool mainRow, float lineAvail,
                                     uint32_t items, float mainGap, float availInnerW, float availInnerH) {
    // Requires at least one item in the line, as the subtraction is unsigned. FlexLayout calls
    // this only with a filled line.
    float hypothetical = mainGap * static_cast<float>(items - 1);
    for (uint32_t i = from; i < end; ++i) {
      Node* c = n->m_children[i];
      if (InFlow(c)) hypothetical += c->m_scratch.target + c->m_scratch.outerMain;
    }
    // Whether the line grows or shrinks is settled once from the clamped sizes and holds for all
    // rounds, even if freezing changes the sign of the free space.
    const bool growing = hypothetical < lineAvail;
    auto factor = [&](const Node* c) {
      // Shrinking is weighted by the basis, so larger items give up more. Two items of 300 and 100
      // with shrink 1 in a line of 300 have to lose 100: they lose 75 and 25 and end at 225 and
      // 75.
      return growing ? ResolvedGrow(c->m_style) : ResolvedShrink(c->m_style) * c->m_scratch.basis;
    };
    auto pbOf = [&](const Node* c) {
      return ComputeBox(c->m_style, availInnerW, ChildDirection(c, dir)).PaddingBorderAxis(mainRow);
    };
    for (uint32_t i = from; i < end; ++i) {
      Node* c = n->m_children[i];
      if (!InFlow(c)) continue;
      Node::Scratch& sc = c->m_scratch;
      const float f = factor(c);
      // Some items cannot flex and keep their clamped size from the start: those with no factor,
      // those already held down by a maximum while the line grows, and those already held up by a
      // minimum while it shrinks.
      if (f <= 0 || (growing && sc.basis > sc.target) || (!growing && sc.basis < sc.target)) sc.frozen = true;
    }
    // Counts frozen items at their final size and the others at their basis, not at the target of
    // the last round, since each round shares the space out afresh. The result is negative when
    // shrinking.
    auto freeSpace = [&]() {
      float taken = mainGap * static_cast<float>(items - 1);
      for (uint32_t i = from; i < end; ++i) {
        const Node* c = n->m_children[i];
        if (!InFlow(c)) continue;
        taken += (c->m_scratch.frozen ? c->m_scratch.target : c->m_scratch.basis) + c->m_scratch.outerMain;
      }
      return lineAvail - taken;
    };
    const float initialFree = freeSpace();
    // A round that goes on has frozen at least one item, so the number of items bounds the rounds.
    // The limit also ends the loop if odd float values keep that from happening.
    for (uint32_t round = 0; round <= items; ++round) {
      float sumFactors = 0, sumFlex = 0;
      for (uint32_t i = from; i < end; ++i) {
        const Node* c = n->m_children[i];
        if (!InFlow(c) || c->m_scratch.frozen) continue;
        sumFactors += factor(c);
        sumFlex += growing ? ResolvedGrow(c->m_style) : ResolvedShrink(c->m_style);
      }
      // Nothing flexible is left. This also keeps the division below from meeting a zero sum.
      if (sumFactors <= 0) break;
      float free = freeSpace();
      // Factors that sum to less than 1 claim only that part of the space: a lone item with grow
      // 0.5 and 100 free takes 50. The comparison keeps the claim from exceeding what is still
      // free after freezing.
      if (sumFlex < 1) {
        const float scaled = initialFree * sumFlex;
        if (std::fabs(scaled) < std::fabs(free)) free = scaled;
      }
      float totalViolation = 0;
      for (uint32_t i = from; i < end; ++i) {
        Node* c = n->m_children[i];
        if (!InFlow(c) || c->m_scratch.frozen) continue;
        Node::Scratch& sc = c->m_scratch;
        const float target = sc.basis + free * factor(c) / sumFactors;
        const float clamped = Bound(c, mainRow, target, availInnerW, availInnerH, pbOf(c));
        // Positive when a minimum raised the item, negative when a maximum held it back. The sign
        // of the sum decides which of the two kinds is frozen in this round.
        sc.violation = clamped - target;
        sc.target = clamped;
        totalViolation += sc.violation;
      }
      bool anyUnfrozen = false;
      for (uint32_t i = from; i < end; ++i) {
        Node* c = n->m_children[i];
        if (!InFlow(c) || c->m_scratch.frozen) continue;
        Node::Scratch& sc = c->m_scratch;
        // In a line of 300, two items with basis 0 and grow 1 aim for 150 each. If one has a
        // maximum of 100 its violation is -50, the sum is negative and only that one is frozen.
        // The next round gives the other 200. With a sum of about zero the sizes fit and
        // everything is frozen.
        if (std::fabs(totalViolation) < kEpsilon || (totalViolation > 0 && sc.violation > 0) ||
            (totalViolation < 0 && sc.violation < 0)) {
          sc.frozen = true;
        } else {
          anyUnfrozen = true;
        }
      }
      if (!anyUnfrozen) break;
    }
  }

  // Measures an item's cross size once its main size is known.
  static void SizeCross(Node* n, Node* c, const Box& cb, Direction dir, bool mainRow, float availInnerW,
                        float availInnerH, float availInnerCross, MeasureMode crossMode, bool wrap) {
    const Style& cs = c->m_style;
    const float mH = cb.MarginAxis(true), mV = cb.MarginAxis(false);
    Offer main = {c->m_scratch.target + (mainRow ? mH : mV), MeasureMode::Exactly};
    const float crossDim = Resolve(mainRow ? cs.height : cs.width, mainRow ? availInnerH : availInnerW);
    Offer cross = IsNaN(crossDim) ? Offer{kUndefined, MeasureMode::Undefined}
                                  : Offer{crossDim + (mainRow ? mV : mH), MeasureMode::Exactly};
    // These references put width first for Layout whichever axis is main. They alias the two
    // offers, so later changes to the cross offer reach the call below.
    Offer& ow = mainRow ? main : cross;
    Offer& oh = mainRow ? cross : main;
    ApplyAspectRatio(c, &ow, &oh, mH, mV);
    if (cross.mode != MeasureMode::Exactly && !IsNaN(availInnerCross)) {
      // The same test as in ComputeBasis, and the two should change together, so that an item is
      // sized under the cross space its basis was measured with. A wrapping container does not
      // stretch here, since the depth of its line is not known yet.
      const bool stretch = AlignOf(cs, n->m_style) == Align::Stretch && !wrap && crossMode == MeasureMode::Exactly &&
                           !cb.autoMargin[mainRow ? kTop : kLeft] && !cb.autoMargin[mainRow ? kBottom : kRight];
      cross = {availInnerCross, stretch ? MeasureMode::Exactly : MeasureMode::AtMost};
    }
    Layout(c, ow.size, oh.size, dir, ow.mode, oh.mode, availInnerW, availInnerH, false, false);
    c->m_scratch.cross = mainRow ? c->m_measuredHeight : c->m_measuredWidth;
  }

  // Absolute children are placed in the padding box of the nearest ancestor
  // that is not static; a static node passes its own down to it.
  static void PlaceAbsoluteDescendants(Node* containing, Node* parent, float offX, float offY) {
    // The offsets give the place of the parent's border box inside that of the containing node.
    // They are zero for the containing node's own children and add up on the way down through
    // static ones.
    for (uint32_t i = 0; i < parent->m_childCount; ++i) {
      Node* c = parent->m_children[i];
      if (c->m_style.display == Display::None) {
        ZeroTree(c);
        continue;
      }
      if (c->m_style.positionType == PositionType::Absolute) {
        LayoutAbsolute(containing, parent, c, offX, offY);
      } else if (c->m_style.positionType == PositionType::Static) {
        // Relative nodes are skipped, since their absolute children belong to them, and the same
        // goes for absolute ones, whose own Layout sees to theirs.
        PlaceAbsoluteDescendants(containing, c, offX + c->m_layout.left, offY + c->m_layout.top);
      }
    }
  }

  // Without insets on an axis, an absolute child sits where it would as the
  // parent's only item: justify-content along the parent's main axis,
  // align-self across it. The offset is from the parent's border box.
  static float StaticPosition(const Node* parent, const Node* c, const Box& cb, bool horizontal, float size) {
    const Node::Computed& pl = parent->m_layout;
    const Style& ps = parent->m_style;
    const FlexDirection main = ResolveMain(ps.flexDirection, pl.direction);
    const FlexDirection cross = CrossOf(main, pl.direction);
    const bool isMain = IsRow(main) == horizontal;
    const FlexDirection axis = isMain ? main : cross;
    const int lead = horizontal ? kLeft : kTop, trail = horizontal ? kRight : kBottom;
    const float inner =
        (horizontal ? pl.width : pl.height) - pl.border[lead] - pl.padding[lead] - pl.border[trail] - pl.padding[trail];
    // May be negative when the child is larger than the parent's content box. Centering then
    // spills over both sides.
    const float free = inner - size - cb.margin[lead] - cb.margin[trail];
    float offset = 0;
    if (isMain) {
      switch (ps.justifyContent) {
        // For a single item, space-around and space-evenly come to the same as center, and
        // space-between leaves it at the start.
        case Justify::Center:
        case Justify::SpaceAround:
        case Justify::SpaceEvenly: offset = free / 2; break;
        case Justify::FlexEnd: offset = free; break;
        default: break;
      }
    } else {
      const Align align = AlignOf(c->m_style, ps);
      if (align == Align::Center) offset = free / 2;
      if (align == Align::FlexEnd) offset = free;
      // Reverse wrapping swaps start and end on the cross axis: a start offset of 0 becomes the
      // whole free space, and a centered one stays where it is.
      if (ps.flexWrap == Wrap::WrapReverse) offset = free - offset;
    }
    if (IsReverse(axis)) {
      // Laid from the far edge.
      return (horizontal ? pl.width : pl.height) - pl.border[trail] - pl.padding[trail] - cb.margin[trail] - size -
             offset;
    }
    return pl.border[lead] + pl.padding[lead] + cb.margin[lead] + offset;
  }

  static void LayoutAbsolute(Node* cbNode, Node* parent, Node* c, float offX, float offY) {
    const Node::Computed& cbl = cbNode->m_layout;
    // Percentages and insets refer to the padding box, which is the border box without its
    // borders, so padding stays included.
    const float cbW = cbl.width - cbl.border[kLeft] - cbl.border[kRight];
    const float cbH = cbl.height - cbl.border[kTop] - cbl.border[kBottom];
    const Direction pdir = parent->m_layout.direction;
    const Direction cdir = ChildDirection(c, pdir);
    const Style& cs = c->m_style;
    const Box cb = ComputeBox(cs, cbW, cdir);
    const float mH = cb.MarginAxis(true), mV = cb.MarginAxis(false);
    const float l = Resolve(EdgeLength(cs.position, kLeft, cdir), cbW);
    const float r = Resolve(EdgeLength(cs.position, kRight, cdir), cbW);
    const float t = Resolve(EdgeLength(cs.position, kTop, cdir), cbH);
    const float b = Resolve(EdgeLength(cs.position, kBottom, cdir), cbH);

    float w = Resolve(cs.width, cbW), h = Resolve(cs.height, cbH);
    // Two opposite insets with no width stretch the child between them: in 300 with left 10, right
    // 20 and no margins it becomes 270. An explicit width takes precedence.
    if (IsNaN(w) && !IsNaN(l) && !IsNaN(r)) w = Bound(c, true, cbW - l - r - mH, cbW, cbH, cb.PaddingBorderAxis(true));
    if (IsNaN(h) && !IsNaN(t) && !IsNaN(b))
      h = Bound(c, false, cbH - t - b - mV, cbW, cbH, cb.PaddingBorderAxis(false));
    // Without a width the child fits its content up to the containing width. The height stays
    // unbounded, so content may run past the bottom.
    Offer ow = IsNaN(w) ? Offer{cbW, MeasureMode::AtMost} : Offer{w + mH, MeasureMode::Exactly};
    Offer oh = IsNaN(h) ? Offer{kUndefined, MeasureMode::Undefined} : Offer{h + mV, MeasureMode::Exactly};
    ApplyAspectRatio(c, &ow, &oh, mH, mV);
    Layout(c, ow.size, oh.size, pdir, ow.mode, oh.mode, cbW, cbH, true, false);
    const float cw = c->m_measuredWidth, ch = c->m_measuredHeight;

    float x, y;
    // When both insets are set, left wins over right and top over bottom. Positions are worked out
    // from the containing node's border box, hence the border that is added or taken off.
    if (!IsNaN(l)) {
      x = cbl.border[kLeft] + l + cb.margin[kLeft];
    } else if (!IsNaN(r)) {
      x = cbl.width - cbl.border[kRight] - r - cb.margin[kRight] - cw;
    } else {
      x = offX + StaticPosition(parent, c, cb, true, cw);
    }
    if (!IsNaN(t)) {
      y = cbl.border[kTop] + t + cb.margin[kTop];
    } else if (!IsNaN(b)) {
      y = cbl.height - cbl.border[kBottom] - b - cb.margin[kBottom] - ch;
    } else {
      y = offY + StaticPosition(parent, c, cb, false, ch);
    }
    // Layout positions are relative to the direct parent, so the parent's offset within the
    // containing node comes off again.
    c->m_layout.left = x - offX;
    c->m_layout.top = y - offY;
  }

  // Whole pixels: each edge goes to the nearest grid line, sizes are the
  // distances between rounded edges; a text box keeps room for its text.
  static void Round(Node* n, float absLeft, float absTop, float parentRoundedLeft, float parentRoundedTop,
                    float parentWidth, float parentHeight) {
    const Node::Computed& L = n->m_layout;
    // Absolute positions are summed from the unrounded values, so rounding errors do not build up
    // with depth.
    const float l = absLeft + L.left, t = absTop + L.top;
    const float rl = RoundToGrid(l), rt = RoundToGrid(t);
    const bool text = n->m_type == NodeType::Text;
    // Rounding the right edge of a text box to the nearest pixel could make it narrower than its
    // text: from 0 with a width of 20.2 it would end at 20, and here it ends at 21.
    const float rr = text ? CeilToGrid(l + L.width) : RoundToGrid(l + L.width);
    const float rb = text ? CeilToGrid(t + L.height) : RoundToGrid(t + L.height);
    Node::Rounded& o = n->m_out;
    o.left = rl - parentRoundedLeft;
    o.top = rt - parentRoundedTop;
    // The size follows from the rounded edges, so neighbours stay flush. Two boxes of 33.5 side by
    // side have edges at 0, 34 and 67, giving widths of 34 and 33 with no gap or overlap.
    o.width = rr - rl;
    o.height = rb - rt;
    // Only the root can have an unknown parent size, namely an unbounded owner. The distance to
    // the far edge is then reported as zero.
    o.right = IsNaN(parentWidth) ? 0.0f : parentWidth - o.left - o.width;
    o.bottom = IsNaN(parentHeight) ? 0.0f : parentHeight - o.top - o.height;
    for (uint32_t i = 0; i < n->m_childCount; ++i) Round(n->m_children[i], l, t, rl, rt, o.width, o.height);
  }
};

// Returns null when memory runs out, as the nothrow form does not throw.
Node* NewNode() { return new (std::nothrow) Node(); }

// Frees only this node. It is first taken out of its parent, which marks that parent dirty, and
// its children are detached and live on as separate roots that the caller still has to free.
void FreeNode(Node* node) {
  if (node == nullptr) return;
  if (node->m_parent != nullptr) node->m_parent->RemoveChild(node);
  for (uint32_t i = 0; i < node->m_childCount; ++i) node->m_children[i]->m_parent = nullptr;
  node->m_childCount = 0;
  delete node;
}

// The child array comes from realloc and so must go back through free. The children themselves are
// not owned.
Node::~Node() { std::free(m_children); }

void Node::Reserve(uint32_t count) {
  if (count <= m_childCapacity) return;
  // Capacity starts at 4 and doubles, so adding children one by one copies the array rarely.
  uint32_t cap = m_childCapacity < 4 ? 4 : m_childCapacity * 2;
  while (cap < count) cap *= 2;
  void* grown = std::realloc(m_children, sizeof(Node*) * cap);
  // Running out of memory ends the program here, so InsertChild can write to the array without a
  // check.
  if (grown == nullptr) std::abort();
  m_children = static_cast<Node**>(grown);
  m_childCapacity = cap;
}

// Guards InsertChild against cycles, which would send the recursive layout round without end.
bool Node::IsSelfOrAncestor(const Node* node) const {
  if (node == nullptr) return false;
  if (node == this) return true;
  // A node without children cannot be above this one, which settles the common case of adding a
  // fresh leaf.
  if (node->m_childCount == 0) return false;
  // A step up from this node and a step through node's subtree in turn, so
  // that a new leaf under a deep node, or a deep tree under a new root, costs
  // a step or two.
  std::vector<std::pair<const Node*, uint32_t>> pending{{node, 0u}};
  const Node* up = m_parent;
  for (;;) {
    if (up == nullptr) return false;
    if (up == node) return true;
    up = up->m_parent;
    // The whole subtree of the node has been searched without meeting this one, so it is not an
    // ancestor, however far the climb still had to go.
    if (pending.empty()) return false;
    std::pair<const Node*, uint32_t>& top = pending.back();
    if (top.second == top.first->m_childCount) {
      pending.pop_back();
      continue;
    }
    const Node* c = top.first->m_children[top.second++];
    if (c == this) return true;
    // This may move the vector's storage and leave the reference above dangling, so it has to stay
    // the last use in the step.
    if (c->m_childCount > 0) pending.emplace_back(c, 0u);
  }
}

bool Node::InsertChild(Node* child, uint32_t index) {
  if (child == nullptr || IsSelfOrAncestor(child)) return false;
  // The child leaves its old parent first. If that is this node, the index counts in the shortened
  // list: moving A to 2 in A, B, C gives B, C, A.
  if (child->m_parent != nullptr) child->m_parent->RemoveChild(child);
  Reserve(m_childCount + 1);
  // Checked only after the removal above, which may have lowered the count. Larger indexes append.
  if (index > m_childCount) index = m_childCount;
  std::memmove(m_children + index + 1, m_children + index, sizeof(Node*) * (m_childCount - index));
  m_children[index] = child;
  ++m_childCount;
  child->m_parent = this;
  MarkDirty();
  return true;
}

// Does nothing for a node that is not a child here. The removed child is not freed and becomes a
// root of its own.
void Node::RemoveChild(Node* child) {
  for (uint32_t i = 0; i < m_childCount; ++i) {
    if (m_children[i] != child) continue;
    std::memmove(m_children + i, m_children + i + 1, sizeof(Node*) * (m_childCount - i - 1));
    --m_childCount;
    child->m_parent = nullptr;
    MarkDirty();
    return;
  }
}

void Node::RemoveAllChildren() {
  if (m_childCount == 0) return;
  for (uint32_t i = 0; i < m_childCount; ++i) m_children[i]->m_parent = nullptr;
  m_childCount = 0;
  MarkDirty();
}

void Node::MarkDirty() {
  // A change can alter the size of each ancestor, so their remembered results go too, not just the
  // dirty flag.
  for (Node* p = this; p != nullptr; p = p->m_parent) {
    const bool was = p->m_dirty;
    p->m_dirty = true;
    Engine::ClearCache(p);
    // An ancestor that was already dirty has passed the mark on before, so the rest of the way is
    // done. The starting node does not end the walk even if it was dirty, so its parent is still
    // reached.
    if (was && p != this) break;
  }
}

void Node::SetType(NodeType type) {
  if (m_type == type) return;
  m_type = type;
  Changed();
}

void Node::SetMeasureFunc(MeasureFunc func) {
  if (m_measure == func) return;
  m_measure = func;
  Changed();
}

namespace {
// Reports whether the stored value changed. The setters call Changed only then, so repeating the
// same style every frame does not cost a new layout.
template <typename T>
bool Assign(T& field, T v) {
  if (field == v) return false;
  field = v;
  return true;
}
bool AssignFloat(float& field, float v) {
  if (Same(field, v)) return false;
  field = v;
  return true;
}
bool AssignValue(Value& field, Value v) {
  // Normalising before the comparison means that a NaN length set over an undefined one is no
  // change, and that only known units are stored.
  v = Normalise(v);
  if (SameValue(field, v)) return false;
  field = v;
  return true;
}
// Min, max and position take no auto.
Value NoAuto(Value v) { return v.unit == Unit::Auto ? UndefinedValue() : v; }
// The unsigned cast turns negative values into huge ones, so one comparison catches both ends.
// Setters ignore an index of -1, and getters return undefined for it.
int EdgeIndex(Edge e) { return static_cast<uint32_t>(e) < kEdgeCount ? static_cast<int>(e) : -1; }
int GutterIndex(Gutter g) { return static_cast<uint32_t>(g) < kGutterCount ? static_cast<int>(g) : -1; }
}  // namespace

// The enum setters store their value unchecked. Values outside the range are dealt with when they
// are read, by Sane, SaneAlign or the default cases of the switches.
void Node::SetDirection(Direction v) {
  if (Assign(m_style.direction, v)) Changed();
}
void Node::SetFlexDirection(FlexDirection v) {
  if (Assign(m_style.flexDirection, v)) Changed();
}
void Node::SetJustifyContent(Justify v) {
  if (Assign(m_style.justifyContent, v)) Changed();
}
void Node::SetAlignContent(Align v) {
  if (Assign(m_style.alignContent, v)) Changed();
}
void Node::SetAlignItems(Align v) {
  if (Assign(m_style.alignItems, v)) Changed();
}
void Node::SetAlignSelf(Align v) {
  if (Assign(m_style.alignSelf, v)) Changed();
}
void Node::SetPositionType(PositionType v) {
  if (Assign(m_style.positionType, v)) Changed();
}
void Node::SetFlexWrap(Wrap v) {
  if (Assign(m_style.flexWrap, v)) Changed();
}
void Node::SetDisplay(Display v) {
  if (Assign(m_style.display, v)) Changed();
}
void Node::SetFlex(float v) {
  if (AssignFloat(m_style.flex, v)) Changed();
}
void Node::SetFlexGrow(float v) {
  if (AssignFloat(m_style.flexGrow, v)) Changed();
}
void Node::SetFlexShrink(float v) {
  if (AssignFloat(m_style.flexShrink, v)) Changed();
}
void Node::SetAspectRatio(float v) {
  if (AssignFloat(m_style.aspectRatio, v)) Changed();
}
void Node::SetFlexBasis(Value v) {
  if (AssignValue(m_style.flexBasis, v)) Changed();
}
void Node::SetWidth(Value v) {
  if (AssignValue(m_style.width, v)) Changed();
}
void Node::SetHeight(Value v) {
  if (AssignValue(m_style.height, v)) Changed();
}
void Node::SetMinWidth(Value v) {
  if (AssignValue(m_style.minWidth, NoAuto(v))) Changed();
}
void Node::SetMinHeight(Value v) {
  if (AssignValue(m_style.minHeight, NoAuto(v))) Changed();
}
void Node::SetMaxWidth(Value v) {
  if (AssignValue(m_style.maxWidth, NoAuto(v))) Changed();
}
void Node::SetMaxHeight(Value v) {
  if (AssignValue(m_style.maxHeight, NoAuto(v))) Changed();
}
// Margins are the one edge property that keeps auto. For padding and position it is turned into
// undefined first, so the lookup falls through to the next broader edge.
void Node::SetMargin(Edge edge, Value v) {
  const int e = EdgeIndex(edge);
  if (e >= 0 && AssignValue(m_style.margin[e], v)) Changed();
}
void Node::SetPosition(Edge edge, Value v) {
  const int e = EdgeIndex(edge);
  if (e >= 0 && AssignValue(m_style.position[e], NoAuto(v))) Changed();
}
void Node::SetPadding(Edge edge, Value v) {
  const int e = EdgeIndex(edge);
  if (e >= 0 && AssignValue(m_style.padding[e], NoAuto(v))) Changed();
}
// A negative border is stored as given and becomes zero only in ComputeBox. Negative gaps are
// treated alike in GutterGap.
void Node::SetBorder(Edge edge, float v) {
  const int e = EdgeIndex(edge);
  if (e >= 0 && AssignFloat(m_style.border[e], v)) Changed();
}
void Node::SetGap(Gutter gutter, float v) {
  const int g = GutterIndex(gutter);
  if (g >= 0 && AssignFloat(m_style.gap[g], v)) Changed();
}

// Reports only the explicit factor. With flex 2 and no grow set this gives 0, although the layout
// grows the node by 2.
float Node::GetFlexGrow() const { return IsNaN(m_style.flexGrow) ? 0.0f : m_style.flexGrow; }
float Node::GetFlexShrink() const { return IsNaN(m_style.flexShrink) ? 0.0f : m_style.flexShrink; }
// Reads just the slot of the edge asked for. The fallback to start, horizontal or all edges
// happens during layout and does not show here.
Value Node::GetMargin(Edge edge) const {
  const int e = EdgeIndex(edge);
  return e >= 0 ? Get(m_style.margin[e]) : UndefinedValue();
}
Value Node::GetPosition(Edge edge) const {
  const int e = EdgeIndex(edge);
  return e >= 0 ? Get(m_style.position[e]) : UndefinedValue();
}
Value Node::GetPadding(Edge edge) const {
  const int e = EdgeIndex(edge);
  return e >= 0 ? Get(m_style.padding[e]) : UndefinedValue();
}
float Node::GetBorder(Edge edge) const {
  const int e = EdgeIndex(edge);
  return e >= 0 ? m_style.border[e] : kUndefined;
}
float Node::GetGap(Gutter gutter) const {
  const int g = GutterIndex(gutter);
  return g >= 0 ? m_style.gap[g] : kUndefined;
}

namespace {
// Computed boxes have only the four physical sides, so start and end are mapped by direction.
// Horizontal, vertical and all name no single side and give zero.
float PhysicalEdge(const float* edges, Edge edge, Direction dir) {
  switch (edge) {
    case Edge::Left: return edges[kLeft];
    case Edge::Top: return edges[kTop];
    case Edge::Right: return edges[kRight];
    case Edge::Bottom: return edges[kBottom];
    case Edge::Start: return edges[dir == Direction::RTL ? kRight : kLeft];
    case Edge::End: return edges[dir == Direction::RTL ? kLeft : kRight];
    default: return 0.0f;
  }
}
}  // namespace

// Start and end follow the direction of the latest layout, which may differ from the style if that
// has changed since. The values are not rounded.
float Node::LayoutMargin(Edge edge) const { return PhysicalEdge(m_layout.margin, edge, m_layout.direction); }
float Node::LayoutPadding(Edge edge) const { return PhysicalEdge(m_layout.padding, edge, m_layout.direction); }
float Node::LayoutBorder(Edge edge) const { return PhysicalEdge(m_layout.border, edge, m_layout.direction); }

namespace {
// Walks the tree without recursion; the walk calls nothing outside, so one
// stack serves every layout, nested ones included.
bool WithinMaxDepth(const Node* root) {
  // Being static, it spares the thread's stack, but calls have to come one at a time.
  static std::pair<const Node*, uint32_t> stack[kMaxTreeDepth];
  uint32_t levels = 0;
  stack[levels++] = {root, 0u};
  while (levels > 0) {
    std::pair<const Node*, uint32_t>& top = stack[levels - 1];
    const uint32_t count = top.first->ChildCount();
    if (top.second == count) {
      --levels;
      continue;
    }
    const Node* c = top.first->Child(top.second++);
    // The child would sit one level deeper than the limit. Leaves are tested too, although they
    // are not pushed, so the longest accepted path has kMaxTreeDepth nodes including its leaf.
    if (levels == kMaxTreeDepth) return false;
    if (c->ChildCount() > 0) stack[levels++] = {c, 0u};
  }
  return true;
}
}  // namespace

bool CalculateLayout(Node* root, float ownerWidth, float ownerHeight, Direction ownerDirection) {
  if (root == nullptr) return true;
  // Nothing changed since the last run with the same owner, so the results in m_out still hold.
  // The owner's sizes need Same, because an unbounded one is NaN.
  if (!root->m_dirty && root->m_rootLaidOut && Same(root->m_rootOwnerWidth, ownerWidth) &&
      Same(root->m_rootOwnerHeight, ownerHeight) && root->m_rootDirection == ownerDirection)
    return true;
  // The layout and rounding recurse once or more per level, so the depth is checked first. On
  // failure nothing has been written yet and the earlier results stay in place.
  if (!WithinMaxDepth(root)) return false;
  const Style& s = root->m_style;
  const Direction dir = Engine::ChildDirection(root, Sane(ownerDirection));
  const Box box = ComputeBox(s, ownerWidth, dir);
  // The root has no parent to size it, so its offer is picked in order: its own size, its maximum
  // as an upper bound, the owner's size as an exact one, else no bound. The owner's size includes
  // the margins: an owner of 400 with margins of 10 on both sides leaves 380 for the box.
  auto offer = [&](bool row) {
    const float owner = row ? ownerWidth : ownerHeight;
    const float margin = box.MarginAxis(row);
    const float own = Resolve(row ? s.width : s.height, owner);
    if (!IsNaN(own)) return Engine::Offer{own + margin, MeasureMode::Exactly};
    const float mx = Resolve(row ? s.maxWidth : s.maxHeight, owner);
    if (!IsNaN(mx)) return Engine::Offer{mx + margin, MeasureMode::AtMost};
    return IsNaN(owner) ? Engine::Offer{kUndefined, MeasureMode::Undefined}
                        : Engine::Offer{owner, MeasureMode::Exactly};
  };
  Engine::Offer ow = offer(true), oh = offer(false);
  Engine::ApplyAspectRatio(root, &ow, &oh, box.MarginAxis(true), box.MarginAxis(false));
  Engine::Layout(root, ow.size, oh.size, dir, ow.mode, oh.mode, ownerWidth, ownerHeight, true, true);

  const float l = Resolve(EdgeLength(s.position, kLeft, dir), ownerWidth);
  const float r = Resolve(EdgeLength(s.position, kRight, dir), ownerWidth);
  const float t = Resolve(EdgeLength(s.position, kTop, dir), ownerHeight);
  const float b = Resolve(EdgeLength(s.position, kBottom, dir), ownerHeight);
  float left = box.margin[kLeft], top = box.margin[kTop];
  // The root takes insets in the same way as a relative child, with left winning over right. This
  // applies to an absolute root too, while a static one ignores them.
  if (s.positionType != PositionType::Static) {
    left += !IsNaN(l) ? l : -OrZero(r);
    top += !IsNaN(t) ? t : -OrZero(b);
  }
  root->m_layout.left = left;
  root->m_layout.top = top;
  // Has to follow the assignment of left and top, as each rounded edge depends on the absolute
  // position from the root down.
  Engine::Round(root, 0, 0, 0, 0, ownerWidth, ownerHeight);
  root->m_rootOwnerWidth = ownerWidth;
  root->m_rootOwnerHeight = ownerHeight;
  // Stored as passed in, not as resolved, since the early return above compares it with the raw
  // argument.
  root->m_rootDirection = ownerDirection;
  root->m_rootLaidOut = true;
  return true;
}

}  // namespace flex
