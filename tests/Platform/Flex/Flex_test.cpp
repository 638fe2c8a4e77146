/*
 * Builds small node trees, lays them out and compares the resulting boxes with values worked out
 * by hand. Most tests are tables of cases: a function fills an empty Tree, RunCases lays it out
 * from the root, and each node's rectangle is checked in the order the nodes were made. Other
 * tests count calls to measure callbacks to see when remembered sizes are reused, or edit the
 * tree's links directly. The last group generates trees from a fixed seed, compares relayout with
 * a fresh build, and drives very deep trees against the depth bound.
 */
#include "Platform/Flex/Flex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace flex;

// The nodes of one tree in the order they were made; the first is the root.
class Tree {
 public:
  // The list owns the nodes, not the parent links, so nodes that were moved, detached or never
  // attached are freed as well, each once. Going through the list also keeps chains of thousands
  // of nodes from needing recursion here.
  ~Tree() {
    for (Node* n : m_nodes) FreeNode(n);
  }
  // Appends the node as the parent's last child. Without a parent it stays loose: the first such
  // node is the root, and later ones can be linked by hand with InsertChild.
  Node* Add(Node* parent = nullptr) {
    Node* n = NewNode();
    if (parent != nullptr) parent->InsertChild(n, parent->ChildCount());
    m_nodes.push_back(n);
    return n;
  }
  // Needs at least one Add before it, since front() on an empty list is undefined.
  Node* Root() const { return m_nodes.front(); }
  const std::vector<Node*>& Nodes() const { return m_nodes; }

 private:
  std::vector<Node*> m_nodes;
};

// A box as the layout reports it, with left and top measured from the parent's corner, not from
// the root's.
struct Rect {
  float left, top, width, height;
};

struct LayoutCase {
  const char* name;
  // Called with an empty tree, so the first node it adds becomes the root that is laid out.
  std::function<void(Tree&)> build;
  std::vector<Rect> expected;  // every node, in the order made
  Direction direction = Direction::LTR;
  // Undefined means that the owner sets no limit on this axis.
  float ownerWidth = kUndefined;
  float ownerHeight = kUndefined;
};

// Compares floats exactly. That works because positions and sizes are rounded to whole numbers, so
// the tables can hold integers.
void RunCases(const std::vector<LayoutCase>& cases) {
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    c.build(tree);
    CalculateLayout(tree.Root(), c.ownerWidth, c.ownerHeight, c.direction);
    // A differing count would make the loop below read past one of the lists. The assertion leaves
    // this function, so the cases after a failing one do not run.
    ASSERT_EQ(tree.Nodes().size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const Node* n = tree.Nodes()[i];
      const Rect& want = c.expected[i];
      EXPECT_EQ(n->LayoutLeft(), want.left) << "node " << i;
      EXPECT_EQ(n->LayoutTop(), want.top) << "node " << i;
      EXPECT_EQ(n->LayoutWidth(), want.width) << "node " << i;
      EXPECT_EQ(n->LayoutHeight(), want.height) << "node " << i;
    }
  }
}

// A row container of the given size.
Node* Row(Tree& t, float w, float h) {
  Node* r = t.Add();
  r->SetFlexDirection(FlexDirection::Row);
  r->SetWidth(Points(w));
  r->SetHeight(Points(h));
  return r;
}
// NAN leaves that dimension unset, so stretching, content or flex decides it. A null parent makes
// a root, which runs as a column by default.
Node* Sized(Tree& t, Node* parent, float w, float h) {
  Node* n = t.Add(parent);
  if (!std::isnan(w)) n->SetWidth(Points(w));
  if (!std::isnan(h)) n->SetHeight(Points(h));
  return n;
}
// Sets the grow factor alone and leaves the basis automatic, so an item with content starts from
// its content size and an empty one from 0.
Node* Grow(Tree& t, Node* parent, float grow) {
  Node* n = t.Add(parent);
  n->SetFlexGrow(grow);
  return n;
}

TEST(FlexLayout, GrowShrinkAndBasis) {
  RunCases({
      {"grow 1, 2, 1 shares 400",
       [](Tree& t) {
         // The factors add up to 4 and the items start at 0, so one unit is 400 / 4 = 100.
         Node* r = Row(t, 400, 100);
         Grow(t, r, 1);
         Grow(t, r, 2);
         Grow(t, r, 1);
       },
       {{0, 0, 400, 100}, {0, 0, 100, 100}, {100, 0, 200, 100}, {300, 0, 100, 100}}},
      // 100 / 3 = 33.33: edges 0, 33.33, 66.67, 100 round to 0, 33, 67, 100.
      {"flex 1 thirds round to the grid",
       [](Tree& t) {
         Node* r = Row(t, 100, 10);
         // The widths come from the rounded edges, 33 - 0, 67 - 33 and 100 - 67, so the middle
         // item is one wider and no gap opens between neighbours.
         for (int i = 0; i < 3; ++i) t.Add(r)->SetFlex(1);
       },
       {{0, 0, 100, 10}, {0, 0, 33, 10}, {33, 0, 34, 10}, {67, 0, 33, 10}}},
      // 100 each, max 50 freezes the first; 250 left for two: 125 each.
      {"max clamps a growing item and the rest is shared again",
       [](Tree& t) {
         Node* r = Row(t, 300, 10);
         // Without the second round, the 50 that the first item gives up would stay empty at the
         // end of the row.
         Grow(t, r, 1)->SetMaxWidth(Points(50));
         Grow(t, r, 1);
         Grow(t, r, 1);
       },
       {{0, 0, 300, 10}, {0, 0, 50, 10}, {50, 0, 125, 10}, {175, 0, 125, 10}}},
      // From basis 0, 150 each; min 200 freezes the first; the other gets
      // 300 - 200.
      {"min clamps a growing item",
       [](Tree& t) {
         Node* r = Row(t, 300, 10);
         Node* a = t.Add(r);
         a->SetFlex(1);
         a->SetMinWidth(Points(200));
         t.Add(r)->SetFlex(1);
       },
       {{0, 0, 300, 10}, {0, 0, 200, 10}, {200, 0, 100, 10}}},
      // Overflow 100, shrink weighted by basis 150 : 150, so 50 each.
      {"shrink by basis",
       [](Tree& t) {
         // The two bases make 300 in a row of 200. The default shrink factor is 0, so both items
         // have to ask for shrinking.
         Node* r = Row(t, 200, 10);
         Sized(t, r, 150, NAN)->SetFlexShrink(1);
         Sized(t, r, 150, NAN)->SetFlexShrink(1);
       },
       {{0, 0, 200, 10}, {0, 0, 100, 10}, {100, 0, 100, 10}}},
      // Each would shrink to 100; min 130 freezes the first, 200 - 130 = 70 left.
      {"min stops a shrinking item and the other shrinks further",
       [](Tree& t) {
         Node* r = Row(t, 200, 10);
         Node* a = Sized(t, r, 150, NAN);
         a->SetFlexShrink(1);
         a->SetMinWidth(Points(130));
         Sized(t, r, 150, NAN)->SetFlexShrink(1);
       },
       {{0, 0, 200, 10}, {0, 0, 130, 10}, {130, 0, 70, 10}}},
      {"items without shrink overflow",
       [](Tree& t) {
         // Both items keep their 150, so the second ends at 300, 100 past the edge of the row.
         Node* r = Row(t, 200, 10);
         Sized(t, r, 150, NAN);
         Sized(t, r, 150, NAN);
       },
       {{0, 0, 200, 10}, {0, 0, 150, 10}, {150, 0, 150, 10}}},
      // Basis 100 points, 50% of 300 = 150, auto takes the width 20, auto
      // with no width takes its content 70.
      {"flex basis: points, percent, width, content",
       [](Tree& t) {
         // The percentage is taken from the row's width: half of 340 is 170. Together 100 + 170 +
         // 20 + 70 = 340, so nothing is left over to grow or shrink.
         Node* r = Row(t, 340, 10);
         t.Add(r)->SetFlexBasis(Points(100));
         t.Add(r)->SetFlexBasis(Percent(50));
         Sized(t, r, 20, NAN);
         // This item is stretched to the row's height of 10, while its child keeps its own height
         // of 5.
         Node* d = t.Add(r);
         Sized(t, d, 70, 5);
       },
       {{0, 0, 340, 10}, {0, 0, 100, 10}, {100, 0, 170, 10}, {270, 0, 20, 10}, {290, 0, 70, 10}, {0, 0, 70, 5}}},
      // Grow 0.5 alone takes half of the free 200.
      {"grow factors below one take their share of the free space",
       [](Tree& t) {
         // Dividing by the factor sum of 0.5 would hand the item all 200; a sum below 1 counts as
         // 1, which leaves 100 unused.
         Node* r = Row(t, 200, 10);
         Grow(t, r, 0.5f);
       },
       {{0, 0, 200, 10}, {0, 0, 100, 10}}},
  });
}

TEST(FlexLayout, JustifyContent) {
  // Four 40-wide items in 230: 70 left over.
  auto four = [](Justify j) {
    // The mode is captured by value because the returned function runs later, from the table, when
    // the parameter is gone.
    return [j](Tree& t) {
      Node* r = Row(t, 230, 10);
      r->SetJustifyContent(j);
      for (int i = 0; i < 4; ++i) Sized(t, r, 40, 10);
    };
  };
  // The arguments are the lefts of the four items; the row and the item sizes are the same in each
  // case.
  auto rects = [](float a, float b, float c, float d) {
    return std::vector<Rect>{{0, 0, 230, 10}, {a, 0, 40, 10}, {b, 0, 40, 10}, {c, 0, 40, 10}, {d, 0, 40, 10}};
  };
  RunCases({
      {"flex-start", four(Justify::FlexStart), rects(0, 40, 80, 120)},
      {"center: 35 before", four(Justify::Center), rects(35, 75, 115, 155)},
      {"flex-end: 70 before", four(Justify::FlexEnd), rects(70, 110, 150, 190)},
      // 70 / 3 = 23.33 between: 0, 63.33, 126.67, 190.
      {"space-between", four(Justify::SpaceBetween), rects(0, 63, 127, 190)},
      // 17.5 per item, half at each side: 8.75, 66.25, 123.75, 181.25.
      {"space-around", four(Justify::SpaceAround), rects(9, 66, 124, 181)},
      // 70 / 5 = 14: 14, 68, 122, 176.
      {"space-evenly", four(Justify::SpaceEvenly), rects(14, 68, 122, 176)},
      {"main-axis auto margin takes the free space",
       [](Tree& t) {
         Node* r = Row(t, 100, 10);
         // The automatic margin takes the free 100 - 40 = 60 before justify-content could, which
         // puts the second item at 20 + 60 = 80.
         Sized(t, r, 20, 10)->SetMargin(Edge::Right, AutoValue());
         Sized(t, r, 20, 10);
       },
       {{0, 0, 100, 10}, {0, 0, 20, 10}, {80, 0, 20, 10}}},
  });
}

TEST(FlexLayout, WrapAndAlignContent) {
  // Three 150 x 20 items in 400 x 100: two lines of 20, 60 left over.
  auto three = [](Wrap w, Align content, bool sized) {
    return [=](Tree& t) {
      Node* r = Row(t, 400, 100);
      r->SetFlexWrap(w);
      r->SetAlignContent(content);
      // With sized false the items have no height, so the lines start at 0 and all 100 can be
      // shared out by stretching.
      for (int i = 0; i < 3; ++i) Sized(t, r, 150, sized ? 20 : NAN);
    };
  };
  // Two items make 300 and a third would need 450, so it starts the second line at left 0. The
  // arguments are the tops: evenly spaced, 60 / 3 = 20 puts the lines at 20 and 20 + 20 + 20 = 60.
  auto tops = [](float a, float b, float c) {
    return std::vector<Rect>{{0, 0, 400, 100}, {0, a, 150, 20}, {150, b, 150, 20}, {0, c, 150, 20}};
  };
  RunCases({
      {"wrap breaks after two", three(Wrap::Wrap, Align::FlexStart, true), tops(0, 0, 20)},
      {"flex-end", three(Wrap::Wrap, Align::FlexEnd, true), tops(60, 60, 80)},
      {"center", three(Wrap::Wrap, Align::Center, true), tops(30, 30, 50)},
      {"space-between", three(Wrap::Wrap, Align::SpaceBetween, true), tops(0, 0, 80)},
      // 30 per line, 15 at each side.
      {"space-around", three(Wrap::Wrap, Align::SpaceAround, true), tops(15, 15, 65)},
      {"space-evenly", three(Wrap::Wrap, Align::SpaceEvenly, true), tops(20, 20, 60)},
      {"baseline packs like flex-start", three(Wrap::Wrap, Align::Baseline, true), tops(0, 0, 20)},
      // Lines of no height share 100: 50 each, and the items stretch to them.
      {"stretch",
       three(Wrap::Wrap, Align::Stretch, false),
       {{0, 0, 400, 100}, {0, 0, 150, 50}, {150, 0, 150, 50}, {0, 50, 150, 50}}},
      // The first line goes to the bottom: 100 - 20 = 80, the second above it.
      {"wrap-reverse", three(Wrap::WrapReverse, Align::FlexStart, true), tops(80, 80, 60)},
      {"no wrap stays on one line",
       three(Wrap::NoWrap, Align::FlexStart, true),
       {{0, 0, 400, 100}, {0, 0, 150, 20}, {150, 0, 150, 20}, {300, 0, 150, 20}}},
      // Column gap 10 between items, row gap 5 between lines: 20 + 5.
      {"gaps between items and lines",
       [](Tree& t) {
         Node* r = Row(t, 400, 100);
         r->SetFlexWrap(Wrap::Wrap);
         // The gap counts towards the line: 150 + 10 + 150 = 310 fits into 400, and a third item
         // with its gap would need 470.
         r->SetGap(Gutter::Column, 10);
         r->SetGap(Gutter::Row, 5);
         for (int i = 0; i < 3; ++i) Sized(t, r, 150, 20);
       },
       {{0, 0, 400, 100}, {0, 0, 150, 20}, {160, 0, 150, 20}, {0, 25, 150, 20}}},
      {"gap all in a column",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 50, 100);
         // In a column the gap falls between the items along the height, so the tops step by 10 +
         // 7 = 17.
         r->SetGap(Gutter::All, 7);
         for (int i = 0; i < 3; ++i) Sized(t, r, NAN, 10);
       },
       {{0, 0, 50, 100}, {0, 0, 50, 10}, {0, 17, 50, 10}, {0, 34, 50, 10}}},
  });
}

TEST(FlexLayout, CrossAxisAlignment) {
  // Builds a row of 100 x 50 with a single 20-wide child, so the free cross space is 50 minus the
  // child's height. Align::Auto for the child means that the row's alignment applies.
  auto one = [](Align items, Align self, float h) {
    return [=](Tree& t) {
      Node* r = Row(t, 100, 50);
      r->SetAlignItems(items);
      Node* c = Sized(t, r, 20, h);
      c->SetAlignSelf(self);
    };
  };
  // Only the child's top and height change between these cases.
  auto at = [](float top, float h) { return std::vector<Rect>{{0, 0, 100, 50}, {0, top, 20, h}}; };
  RunCases({
      {"flex-start", one(Align::FlexStart, Align::Auto, 10), at(0, 10)},
      {"center", one(Align::Center, Align::Auto, 10), at(20, 10)},
      {"flex-end", one(Align::FlexEnd, Align::Auto, 10), at(40, 10)},
      {"stretch fills the line", one(Align::Stretch, Align::Auto, NAN), at(0, 50)},
      {"stretch keeps a fixed height", one(Align::Stretch, Align::Auto, 10), at(0, 10)},
      {"align-self over align-items", one(Align::Center, Align::FlexEnd, 10), at(40, 10)},
      {"auto cross margins centre",
       [](Tree& t) {
         Node* r = Row(t, 100, 50);
         Node* c = Sized(t, r, 20, 10);
         // The two automatic margins split the free 50 - 10 = 40 into 20 above and 20 below.
         c->SetMargin(Edge::Vertical, AutoValue());
       },
       at(20, 10)},
      {"auto margin before pushes to the end",
       [](Tree& t) {
         Node* r = Row(t, 100, 50);
         // A single automatic margin takes all 40, so the item ends at the bottom edge.
         Sized(t, r, 20, 10)->SetMargin(Edge::Top, AutoValue());
       },
       at(40, 10)},
      // Baselines: A 10 and B 20 (their bottoms), C 5 + 8 = 13 (its first
      // child's); on the common baseline 20 the tops are 10, 0, 7.
      {"baseline in a row",
       [](Tree& t) {
         Node* r = Row(t, 100, 50);
         r->SetAlignItems(Align::Baseline);
         Sized(t, r, 10, 10);
         Sized(t, r, 10, 20);
         Node* c = Sized(t, r, 10, NAN);
         // The padding pushes the child down by 5, which makes this item 5 + 8 = 13 high and puts
         // its baseline at its lower edge.
         c->SetPadding(Edge::Top, Points(5));
         Sized(t, c, 10, 8);
       },
       {{0, 0, 100, 50}, {0, 10, 10, 10}, {10, 0, 10, 20}, {20, 7, 10, 13}, {0, 5, 10, 8}}},
      // A's baseline is 5 + 10 below its margin edge, B's 20: on the common
      // baseline 20, A's top is 20 - 10 = 10. The line holds 20 above the
      // baseline and A's 30 - 15 = 15 below: 35, so the next line starts there.
      {"baseline lines grow to hold ascent and descent",
       [](Tree& t) {
         // The first two items take 20 of 30, so the 20-wide third one wraps. Going by the tallest
         // margin box alone, 5 + 10 + 15, the first line would be 30 high and not the 35 expected
         // here.
         Node* r = Row(t, 30, 100);
         r->SetFlexWrap(Wrap::Wrap);
         r->SetAlignItems(Align::Baseline);
         Node* a = Sized(t, r, 10, 10);
         a->SetMargin(Edge::Top, Points(5));
         a->SetMargin(Edge::Bottom, Points(15));
         Sized(t, r, 10, 20);
         Sized(t, r, 20, 5);
       },
       {{0, 0, 30, 100}, {0, 10, 10, 10}, {10, 0, 10, 20}, {0, 35, 20, 5}}},
      {"baseline in a column packs like flex-start",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 100, 50);
         // Items of a column share no horizontal line to align on, so the child stays at left 0.
         r->SetAlignItems(Align::Baseline);
         Sized(t, r, 20, 10);
       },
       {{0, 0, 100, 50}, {0, 0, 20, 10}}},
      {"out-of-range align byte lays out as flex-start", one(static_cast<Align>(200), Align::Auto, 10), at(0, 10)},
  });
}

TEST(FlexLayout, EdgesPercentagesAndAspectRatio) {
  RunCases({
      // A: left 4 (own edge); B: start 3 over horizontal 2, right from
      // horizontal 2; C: vertical 5 over all 1.
      {"edge resolution",
       [](Tree& t) {
         Node* r = Row(t, 200, 50);
         r->SetAlignItems(Align::FlexStart);
         // The most specific setting wins: the edge itself, then start or end, then horizontal or
         // vertical, then all. So the left margin of this item is 4, the right one 2 and the top
         // one 1.
         Node* a = Sized(t, r, 10, 10);
         a->SetMargin(Edge::All, Points(1));
         a->SetMargin(Edge::Horizontal, Points(2));
         a->SetMargin(Edge::Start, Points(3));
         a->SetMargin(Edge::Left, Points(4));
         Node* b = Sized(t, r, 10, 10);
         b->SetMargin(Edge::All, Points(1));
         b->SetMargin(Edge::Horizontal, Points(2));
         b->SetMargin(Edge::Start, Points(3));
         Node* c = Sized(t, r, 10, 10);
         c->SetMargin(Edge::All, Points(1));
         c->SetMargin(Edge::Vertical, Points(5));
       },
       // A spans 4 + 10 + 2 = 16; B starts at 16 + 3 and spans 15; C at 31 + 1.
       {{0, 0, 200, 50}, {4, 1, 10, 10}, {19, 1, 10, 10}, {32, 5, 10, 10}}},
      // Content box 180 x 80: width 50% = 90, height 25% = 20, margin-left
      // 10% of the width = 18; padding-left 10% = 18 too.
      {"percentages against the containing block",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 200, 100);
         r->SetPadding(Edge::All, Points(10));
         r->SetAlignItems(Align::FlexStart);
         // The item starts at the padding of 10 plus its margin of 18, so its left is 28.
         Node* a = t.Add(r);
         a->SetWidth(Percent(50));
         a->SetHeight(Percent(25));
         a->SetMargin(Edge::Left, Percent(10));
         // With no content and no stretching, this box is just its padding, 18 wide and 0 high. It
         // follows the first item at 10 + 20 = 30.
         t.Add(r)->SetPadding(Edge::Left, Percent(10));
       },
       {{0, 0, 200, 100}, {28, 10, 90, 20}, {10, 30, 18, 0}}},
      {"aspect ratio 2 with width 100",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 200, 200);
         r->SetAlignItems(Align::FlexStart);
         Node* c = Sized(t, r, 100, NAN);
         // The ratio is width over height, so a width of 100 gives a height of 50.
         c->SetAspectRatio(2);
       },
       {{0, 0, 200, 200}, {0, 0, 100, 50}}},
      {"aspect ratio from a height",
       [](Tree& t) {
         Node* r = Row(t, 200, 200);
         r->SetAlignItems(Align::FlexStart);
         // The same ratio used the other way round: 30 x 2 = 60 wide.
         Sized(t, r, NAN, 30)->SetAspectRatio(2);
       },
       {{0, 0, 200, 200}, {0, 0, 60, 30}}},
      {"display none takes no space",
       [](Tree& t) {
         Node* r = Row(t, 200, 10);
         Node* hidden = Sized(t, r, 50, 10);
         hidden->SetDisplay(Display::None);
         // Children of a hidden node get an empty box too, although this one has a size of its
         // own.
         Sized(t, hidden, 5, 5);
         Grow(t, r, 1);
       },
       {{0, 0, 200, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 200, 10}}},
      {"border and padding inset the content",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 100, 100);
         // Border and padding add up: the child starts at left 3 and top 3 + 7 = 10, and is
         // stretched to 100 - 3 - 3 = 94.
         r->SetBorder(Edge::All, 3);
         r->SetPadding(Edge::Top, Points(7));
         Sized(t, r, NAN, 10);
       },
       {{0, 0, 100, 100}, {3, 10, 94, 10}}},
      {"relative offsets move an item",
       [](Tree& t) {
         Node* r = Row(t, 100, 100);
         Node* c = Sized(t, r, 10, 10);
         c->SetPosition(Edge::Left, Points(5));
         // An offset from the bottom pushes the item up, so its top becomes -3. Its size does not
         // change.
         c->SetPosition(Edge::Bottom, Points(3));
       },
       {{0, 0, 100, 100}, {5, -3, 10, 10}}},
  });
}

// Most cases pass right-to-left as the owner's direction, and the root takes it over unless it has
// a direction of its own.
TEST(FlexLayout, RightToLeft) {
  RunCases({
      {"a row runs from the right",
       [](Tree& t) {
         // Items are placed from the right edge: 300 - 100 = 200, then 200 - 50 = 150.
         Node* r = Row(t, 300, 10);
         Sized(t, r, 100, 10);
         Sized(t, r, 50, 10);
       },
       {{0, 0, 300, 10}, {200, 0, 100, 10}, {150, 0, 50, 10}},
       Direction::RTL},
      {"start margin is the right margin",
       [](Tree& t) {
         Node* r = Row(t, 200, 10);
         // The item sits 3 in from the right: 200 - 3 - 10 = 187.
         Sized(t, r, 10, 10)->SetMargin(Edge::Start, Points(3));
       },
       {{0, 0, 200, 10}, {187, 0, 10, 10}},
       Direction::RTL},
      // The inner row inherits right-to-left; the column's cross start is
      // the right edge.
      {"inherited by children",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 100, 100);
         r->SetAlignItems(Align::FlexStart);
         Node* row = Sized(t, r, 100, 20);
         row->SetFlexDirection(FlexDirection::Row);
         // Right-aligned within the inner row: 100 - 30 = 70.
         Sized(t, row, 30, 10);
         Sized(t, r, 30, 10);
       },
       {{0, 0, 100, 100}, {0, 0, 100, 20}, {70, 0, 30, 10}, {70, 20, 30, 10}},
       Direction::RTL},
      {"an explicit direction overrides the owner",
       [](Tree& t) {
         Node* r = Row(t, 300, 10);
         r->SetDirection(Direction::LTR);
         Sized(t, r, 100, 10);
       },
       {{0, 0, 300, 10}, {0, 0, 100, 10}},
       Direction::RTL},
      {"row-reverse in left to right",
       [](Tree& t) {
         Node* r = Row(t, 300, 10);
         r->SetFlexDirection(FlexDirection::RowReverse);
         Sized(t, r, 100, 10);
         Sized(t, r, 50, 10);
       },
       {{0, 0, 300, 10}, {200, 0, 100, 10}, {150, 0, 50, 10}}},
      {"column-reverse",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 10, 100);
         // The column starts at the bottom, so the item's top is 100 - 30 = 70.
         r->SetFlexDirection(FlexDirection::ColumnReverse);
         Sized(t, r, 10, 30);
       },
       {{0, 0, 10, 100}, {0, 70, 10, 30}}},
  });
}

TEST(FlexLayout, AbsoluteAndStaticPositioning) {
  RunCases({
      // Padding box 200 x 100 (padding counts, the border does not):
      // left 10% = 20, top 50% = 50.
      {"percent insets against the padding box",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 200, 100);
         r->SetPadding(Edge::All, Points(10));
         Node* a = Sized(t, r, 20, 20);
         a->SetPositionType(PositionType::Absolute);
         a->SetPosition(Edge::Left, Percent(10));
         a->SetPosition(Edge::Top, Percent(50));
       },
       {{0, 0, 200, 100}, {20, 50, 20, 20}}},
      // Border 5: padding box 190 x 90 from (5, 5); 10% of 190 = 19.
      {"the border is outside the padding box",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 200, 100);
         r->SetBorder(Edge::All, 5);
         Node* a = Sized(t, r, 20, 20);
         a->SetPositionType(PositionType::Absolute);
         // 19 is measured from the inner side of the border, so the left in the root is 5 + 19 =
         // 24. Without a vertical inset the top stays at the border's 5.
         a->SetPosition(Edge::Left, Percent(10));
       },
       {{0, 0, 200, 100}, {24, 5, 20, 20}}},
      {"size from two opposite insets",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 200, 100);
         Node* a = t.Add(r);
         // No width or height is set, so the insets decide both: 200 - 10 - 30 = 160 wide and the
         // full 100 high.
         a->SetPositionType(PositionType::Absolute);
         a->SetPosition(Edge::Left, Points(10));
         a->SetPosition(Edge::Right, Points(30));
         a->SetPosition(Edge::Top, Points(0));
         a->SetPosition(Edge::Bottom, Points(0));
       },
       {{0, 0, 200, 100}, {10, 0, 160, 100}}},
      // The static child at (10, 10) ignores its left 50 and is no
      // containing block: the root places the absolute grandchild at
      // x = 200 - 30 = 170, y = 100 - 10% of 100 - 10 = 80, which is
      // (160, 70) from the static child.
      {"static nodes ignore insets and pass the containing block on",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 200, 100);
         r->SetPadding(Edge::All, Points(10));
         r->SetAlignItems(Align::FlexStart);
         Node* s = Sized(t, r, 100, 50);
         s->SetPositionType(PositionType::Static);
         s->SetPosition(Edge::Left, Points(50));
         Node* a = Sized(t, s, 30, 10);
         a->SetPositionType(PositionType::Absolute);
         a->SetPosition(Edge::Right, Points(0));
         a->SetPosition(Edge::Bottom, Percent(10));
       },
       {{0, 0, 200, 100}, {10, 10, 100, 50}, {160, 70, 30, 10}}},
      {"a relative parent is the containing block",
       [](Tree& t) {
         Node* r = Sized(t, nullptr, 200, 100);
         r->SetPadding(Edge::All, Points(10));
         r->SetAlignItems(Align::FlexStart);
         Node* p = Sized(t, r, 100, 50);
         Node* a = Sized(t, p, 30, 10);
         a->SetPositionType(PositionType::Absolute);
         a->SetPosition(Edge::Right, Percent(10));
       },
       // x = 100 - 10 - 30 = 60; no vertical inset: the parent's content top.
       {{0, 0, 200, 100}, {10, 10, 100, 50}, {60, 0, 30, 10}}},
      // Without insets: placed as the parent's only item would be, x by
      // justify-content (center: (100 - 20) / 2), y by align-items (flex-end:
      // 50 - 10).
      {"no insets: the static position",
       [](Tree& t) {
         Node* r = Row(t, 100, 50);
         r->SetJustifyContent(Justify::Center);
         r->SetAlignItems(Align::FlexEnd);
         Sized(t, r, 20, 10)->SetPositionType(PositionType::Absolute);
       },
       {{0, 0, 100, 50}, {40, 40, 20, 10}}},
      {"no insets in right-to-left: from the right",
       [](Tree& t) {
         Node* r = Row(t, 100, 50);
         // Only the start padding counts here: 100 - 5 - 20 = 75.
         r->SetPadding(Edge::Start, Points(5));  // the right edge in right-to-left
         Sized(t, r, 20, 10)->SetPositionType(PositionType::Absolute);
       },
       {{0, 0, 100, 50}, {75, 0, 20, 10}},
       Direction::RTL},
      {"absolute children stay out of the flow",
       [](Tree& t) {
         Node* r = Row(t, 100, 10);
         Sized(t, r, 40, 10)->SetPositionType(PositionType::Absolute);
         // The absolute sibling takes none of the row, so this item gets the full 100 and starts
         // at 0, beneath it.
         Grow(t, r, 1);
       },
       {{0, 0, 100, 10}, {0, 0, 40, 10}, {0, 0, 100, 10}}},
  });
}

// The tree the overlay's flex-panel view starts with.
TEST(FlexLayout, OverlayStartingPanel) {
  RunCases({
      {"overlay panel",
       [](Tree& t) {
         // Both dimensions are fixed, so the owner size given with the case does not change the
         // root's box.
         Node* root = Sized(t, nullptr, 250, 475);
         root->SetPadding(Edge::All, Points(10));
         Node* body = t.Add(root);
         body->SetFlex(1);
         // The gap applies between the three bands in the flow, so it counts twice, 20 in all. The
         // absolute bar adds none.
         body->SetGap(Gutter::Row, 10);
         Sized(t, body, NAN, 60);
         Node* a = t.Add(body);
         a->SetFlex(1);
         // Narrows the band by 10 at each side, from 230 to 210.
         a->SetMargin(Edge::Horizontal, Points(10));
         Node* b = t.Add(body);
         b->SetFlex(2);
         b->SetMargin(Edge::Horizontal, Points(10));
         Node* bar = t.Add(body);
         bar->SetPositionType(PositionType::Absolute);
         // The bar is tied to the bottom of the body, its parent, and its full width is the body's
         // 230.
         bar->SetPosition(Edge::Bottom, Points(0));
         bar->SetWidth(Percent(100));
         bar->SetHeight(Points(64));
         bar->SetFlexDirection(FlexDirection::Row);
         bar->SetAlignItems(Align::Center);
         bar->SetJustifyContent(Justify::SpaceAround);
         for (int i = 0; i < 4; ++i) Sized(t, bar, 40, 40);
       },
       // Body 230 x 455 at (10, 10). Bands: 60, then 455 - 60 - 20 = 375
       // shared 1 : 2 as 125 and 250, at 0, 70, 205. The bar sits at
       // 455 - 64 = 391; its squares: 70 spare, 17.5 each, at 8.75 + 57.5k
       // (18.75, 76.25, 133.75, 191.25 on the page round to 19, 76, 134,
       // 191), top (64 - 40) / 2 = 12.
       {{0, 0, 250, 475},
        {10, 10, 230, 455},
        {0, 0, 230, 60},
        {10, 70, 210, 125},
        {10, 205, 210, 250},
        {0, 391, 230, 64},
        {9, 12, 40, 40},
        {66, 12, 40, 40},
        {124, 12, 40, 40},
        {181, 12, 40, 40}},
       Direction::LTR,
       1920,  // the view lays it out in a 1920 x 1080 owner
       1080},
  });
}

TEST(FlexLayout, RootSizingAndRounding) {
  RunCases({
      {"the root fills its owner",
       [](Tree& t) {
         // With no size of its own the root takes the owner's 120 x 80, and its child is stretched
         // to the full width.
         Node* r = t.Add();
         Sized(t, r, NAN, 10);
       },
       {{0, 0, 120, 80}, {0, 0, 120, 10}},
       Direction::LTR,
       120,
       80},
      {"an unbounded root wraps its content",
       [](Tree& t) {
         Node* r = t.Add();
         // 2 at each side makes the box 30 + 4 wide and 10 + 4 high.
         r->SetPadding(Edge::All, Points(2));
         Sized(t, r, 30, 10);
       },
       {{0, 0, 34, 14}, {2, 2, 30, 10}}},
      // 10.2 rounds to 10; a text box rounds its far edge up to 11.
      {"text boxes round up",
       [](Tree& t) {
         Node* r = Row(t, 100, 10);
         Sized(t, r, 10.2f, 10);
         Node* text = Sized(t, r, 10.2f, 10);
         // The type alone changes the rounding; the box before it has the same width and comes out
         // as 10.
         text->SetType(NodeType::Text);
       },
       // The text box spans 10.2 .. 20.4: left 10, right up to 21.
       {{0, 0, 100, 10}, {0, 0, 10, 10}, {10, 0, 11, 10}}},
  });
}

// Records how a leaf was first offered its space.
struct MeasureLog {
  // Also counts the calls after the first one, so a test can tell whether a leaf was asked again.
  int calls = 0;
  MeasureMode widthMode = MeasureMode::Undefined;
  MeasureMode heightMode = MeasureMode::Undefined;
  float width = 0;
  float height = 0;
};

// Keeps the constraints of the first call and only counts the later ones. The answer is 25 x 15
// under any constraint, so a leaf that ends up 100 wide got that width from the layout and not
// from here.
Size LoggingMeasure(Node* node, float width, MeasureMode widthMode, float height, MeasureMode heightMode) {
  // The log must be set as the node's context before the first layout, since it is written through
  // without a check.
  auto* log = static_cast<MeasureLog*>(node->Context());
  if (log->calls++ > 0) return {25, 15};
  log->widthMode = widthMode;
  log->heightMode = heightMode;
  log->width = width;
  log->height = height;
  return {25, 15};
}

TEST(FlexLayout, MeasureModesAndCleanSubtrees) {
  // Inside this test the name means the case type and hides the helper function Row, so the root
  // is made with Sized.
  struct Row {
    const char* name;
    Align alignItems;
    MeasureMode widthMode;
    float measuredWidth;
  };
  // A column of width 100: a stretching parent offers the leaf exactly its
  // width, any other alignment at most that width; the height is unbounded.
  const Row rows[] = {{"stretch", Align::Stretch, MeasureMode::Exactly, 100},
                      {"flex-start", Align::FlexStart, MeasureMode::AtMost, 25},
                      {"center", Align::Center, MeasureMode::AtMost, 25}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tree t;
    // The height is left open, so the root ends up exactly as high as its leaf, 15.
    Node* root = Sized(t, nullptr, 100, NAN);
    root->SetAlignItems(row.alignItems);
    Node* leaf = t.Add(root);
    MeasureLog log;
    leaf->SetContext(&log);
    leaf->SetMeasureFunc(LoggingMeasure);
    CalculateLayout(root, kUndefined, kUndefined, Direction::LTR);
    ASSERT_GE(log.calls, 1);
    EXPECT_EQ(log.widthMode, row.widthMode);
    EXPECT_EQ(log.width, 100);
    EXPECT_EQ(log.heightMode, MeasureMode::Undefined);
    EXPECT_TRUE(std::isnan(log.height));
    EXPECT_EQ(leaf->LayoutWidth(), row.measuredWidth);
    EXPECT_EQ(leaf->LayoutHeight(), 15);
    EXPECT_EQ(root->LayoutHeight(), 15);

    // Nothing changed: the leaf is not asked again.
    const int calls = log.calls;
    CalculateLayout(root, kUndefined, kUndefined, Direction::LTR);
    EXPECT_EQ(log.calls, calls);
    // The same value again leaves the tree clean.
    root->SetAlignItems(row.alignItems);
    leaf->SetFlexGrow(0);
    EXPECT_TRUE(leaf->IsDirty());  // the grow factor was unset before
    CalculateLayout(root, kUndefined, kUndefined, Direction::LTR);
    // The count is taken afresh, since the changed grow factor may have led to more measuring.
    const int afterGrow = log.calls;
    leaf->SetFlexGrow(0);
    // Automatic is already the default width, so this sets nothing new and must not mark the leaf.
    leaf->SetWidth(AutoValue());
    EXPECT_FALSE(leaf->IsDirty());
    EXPECT_FALSE(root->IsDirty());
    CalculateLayout(root, kUndefined, kUndefined, Direction::LTR);
    EXPECT_EQ(log.calls, afterGrow);
    // A sibling's change leaves the leaf's measurement standing.
    Node* sibling = Sized(t, root, 10, 10);
    // Adding a child dirties the parent but not the other children, so the next layout can keep
    // the leaf's size.
    EXPECT_TRUE(root->IsDirty());
    EXPECT_FALSE(leaf->IsDirty());
    CalculateLayout(root, kUndefined, kUndefined, Direction::LTR);
    EXPECT_EQ(log.calls, afterGrow);
    // The new item comes right below the leaf, whose remembered height is 15.
    EXPECT_EQ(sibling->LayoutTop(), 15);
    // Marked dirty, it is measured again.
    leaf->MarkDirty();
    // The mark also travels up to the root; otherwise a layout started there could take the whole
    // tree for unchanged.
    EXPECT_TRUE(root->IsDirty());
    CalculateLayout(root, kUndefined, kUndefined, Direction::LTR);
    EXPECT_GT(log.calls, afterGrow);
  }
}

TEST(FlexLayout, TextNodeIsMeasuredWhenDirty) {
  Tree t;
  Node* root = Row(t, 200, 50);
  // Without stretching the leaf is offered the row's height as a limit, so the mode is AtMost with
  // 50 and not Exactly.
  root->SetAlignItems(Align::FlexStart);
  Node* text = t.Add(root);
  text->SetType(NodeType::Text);
  MeasureLog log;
  text->SetContext(&log);
  text->SetMeasureFunc(LoggingMeasure);
  CalculateLayout(root, kUndefined, kUndefined, Direction::LTR);
  ASSERT_GE(log.calls, 1);
  EXPECT_EQ(log.widthMode, MeasureMode::Undefined);  // the main axis of a row is open
  EXPECT_EQ(log.heightMode, MeasureMode::AtMost);
  EXPECT_EQ(log.height, 50);
  EXPECT_EQ(text->LayoutWidth(), 25);
  const int calls = log.calls;
  // None of the styles changed, so the node has to be marked by hand for its content to be
  // measured again.
  text->MarkDirty();
  CalculateLayout(root, kUndefined, kUndefined, Direction::LTR);
  EXPECT_GT(log.calls, calls);
}

// The items need 160 together: they fit into 200, run over in 100, and fit into 100 once each has
// a line of its own.
TEST(FlexLayout, HadOverflow) {
  struct Case {
    const char* name;
    float width;
    Wrap wrap;
    bool overflow;
  };
  // Two 80-wide items that do not shrink.
  const Case cases[] = {{"fits", 200, Wrap::NoWrap, false},
                        {"too narrow", 100, Wrap::NoWrap, true},
                        {"wrapped onto two lines", 100, Wrap::Wrap, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    Node* r = Row(t, c.width, 100);
    r->SetFlexWrap(c.wrap);
    Sized(t, r, 80, 10);
    Sized(t, r, 80, 10);
    CalculateLayout(r, kUndefined, kUndefined, Direction::LTR);
    // Overflow is reported by the container and not by the items that stick out.
    EXPECT_EQ(r->LayoutHadOverflow(), c.overflow);
  }
}

// Several defaults differ from CSS in browsers: the direction is a column, items do not shrink,
// and lines pack at the start. Unset numbers read as NaN, which equals nothing, so they are
// checked with isnan.
TEST(FlexLayout, StyleDefaultsAndGetters) {
  Tree t;
  Node* n = t.Add();
  EXPECT_EQ(n->GetFlexDirection(), FlexDirection::Column);
  EXPECT_EQ(n->GetAlignItems(), Align::Stretch);
  EXPECT_EQ(n->GetAlignContent(), Align::FlexStart);
  EXPECT_EQ(n->GetAlignSelf(), Align::Auto);
  EXPECT_EQ(n->GetJustifyContent(), Justify::FlexStart);
  EXPECT_EQ(n->GetPositionType(), PositionType::Relative);
  // Grow and shrink read as 0 while unset, unlike flex and the aspect ratio, which read as NaN.
  EXPECT_EQ(n->GetFlexGrow(), 0);
  EXPECT_EQ(n->GetFlexShrink(), 0);
  EXPECT_TRUE(std::isnan(n->GetFlex()));
  EXPECT_TRUE(std::isnan(n->GetAspectRatio()));
  EXPECT_EQ(n->GetWidth().unit, Unit::Auto);
  EXPECT_TRUE(std::isnan(n->GetWidth().value));
  EXPECT_EQ(n->GetMinWidth().unit, Unit::Undefined);
  EXPECT_EQ(n->GetMargin(Edge::Left).unit, Unit::Undefined);
  EXPECT_TRUE(std::isnan(n->GetBorder(Edge::All)));
  EXPECT_TRUE(std::isnan(n->GetGap(Gutter::Row)));

  n->SetPadding(Edge::Start, Percent(5));
  EXPECT_EQ(n->GetPadding(Edge::Start).unit, Unit::Percent);
  EXPECT_EQ(n->GetPadding(Edge::Start).value, 5);
  // A length that is not a number is stored as unset, so NaN does not enter the layout as a points
  // value.
  n->SetWidth(Points(NAN));
  EXPECT_EQ(n->GetWidth().unit, Unit::Undefined);
  // Edges and gutters past the tables are ignored.
  n->SetMargin(static_cast<Edge>(9), Points(1));
  EXPECT_EQ(n->GetMargin(static_cast<Edge>(9)).unit, Unit::Undefined);
  n->SetGap(static_cast<Gutter>(3), 1);
  EXPECT_TRUE(std::isnan(n->GetGap(static_cast<Gutter>(3))));

  // Laid-out edges: start and end follow the direction.
  Node* r = t.Add();
  // This node is a second root in the same Tree, with no parent, so it can be laid out by itself.
  EXPECT_TRUE(std::isnan(r->LayoutWidth()));  // never laid out
  EXPECT_TRUE(std::isnan(r->LayoutHeight()));
  EXPECT_EQ(r->LayoutLeft(), 0);
  r->SetDirection(Direction::RTL);
  r->SetWidth(Points(50));
  r->SetHeight(Points(50));
  r->SetPadding(Edge::Start, Points(4));
  // Percent margins refer to the owner's width even on the vertical edges: 10% of 200 is 20, where
  // the height of 100 would give 10.
  r->SetMargin(Edge::Top, Percent(10));
  CalculateLayout(r, 200, 100, Direction::LTR);
  EXPECT_EQ(r->LayoutDirection(), Direction::RTL);
  EXPECT_EQ(r->LayoutPadding(Edge::Right), 4);
  // Start means the right edge here because the node's own right-to-left direction wins over the
  // one passed in.
  EXPECT_EQ(r->LayoutPadding(Edge::Start), 4);
  EXPECT_EQ(r->LayoutPadding(Edge::Left), 0);
  EXPECT_EQ(r->LayoutMargin(Edge::Top), 20);  // 10% of the owner's width
  EXPECT_EQ(r->LayoutTop(), 20);
  // Right and bottom are distances from the owner's far edges: 200 - 50 = 150, and 100 - 20 - 50 =
  // 30.
  EXPECT_EQ(r->LayoutRight(), 150);
  EXPECT_EQ(r->LayoutBottom(), 30);
}

TEST(FlexTree, ChildrenAndParents) {
  Tree t;
  Node* root = t.Add();
  Node* a = t.Add(root);
  Node* b = t.Add(root);
  Node* c = t.Add();
  // Index 1 puts the node between the other two, so the order becomes a, c, b.
  root->InsertChild(c, 1);
  ASSERT_EQ(root->ChildCount(), 3u);
  EXPECT_EQ(root->Child(0), a);
  EXPECT_EQ(root->Child(1), c);
  EXPECT_EQ(root->Child(2), b);
  // An index past the last child gives null instead of reading beyond the list.
  EXPECT_EQ(root->Child(3), nullptr);
  EXPECT_EQ(c->Parent(), root);
  // Moving a child takes it out of its old parent.
  a->InsertChild(c, 99);
  // The index 99 was far past the end, yet the node went in. It left its old parent in the same
  // call, so it is never listed under two.
  EXPECT_EQ(root->ChildCount(), 2u);
  EXPECT_EQ(c->Parent(), a);
  // A node cannot become its own descendant.
  EXPECT_FALSE(c->InsertChild(root, 0));
  EXPECT_FALSE(c->InsertChild(c, 0));
  EXPECT_FALSE(a->InsertChild(root, 0));
  // The refused inserts must leave each link as it was, so the parents and counts are checked
  // again.
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_EQ(c->ChildCount(), 0u);
  EXPECT_EQ(a->Parent(), root);
  root->RemoveChild(b);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(root->ChildCount(), 1u);
  root->RemoveAllChildren();
  EXPECT_EQ(root->ChildCount(), 0u);
  EXPECT_EQ(a->Parent(), nullptr);
  // Only the links between the root and its own children were cut; the subtree below a stays
  // together.
  EXPECT_EQ(c->Parent(), a);
}

}  // namespace

namespace {

// A deterministic generator for the randomised trees below.
class Lcg {
 public:
  // The same seed gives the same sequence, so a failing round can be run again.
  explicit Lcg(uint32_t seed) : m_state(seed) {}
  // The state wraps at 32 bits. The low 8 bits are dropped because in such a generator they repeat
  // after short periods, and the modulo in Below would use exactly those. The result has 24 bits.
  uint32_t Next() {
    m_state = m_state * 1664525u + 1013904223u;
    return m_state >> 8;
  }
  // n must not be 0. The remainder slightly favours small values, which does not matter here.
  uint32_t Below(uint32_t n) { return Next() % n; }
  // Moves in 10,000 equal steps: a remainder of 0 gives lo and 10000 gives hi, so both ends can
  // occur.
  float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 10001) / 10000.0f; }

 private:
  uint32_t m_state;
};

// The style of one generated node, applied through the setters.
struct NodeRecipe {
  // Index of the parent in the recipe list, or -1 for the root. It must be lower than the node's
  // own index, because Build looks up nodes already made.
  int parent;
  uint8_t enums[9];  // direction, flexDirection, justify, alignContent, alignItems, alignSelf, position, wrap, display
  float grow, shrink, flex, ratio;
  Value basis, width, height, minW, maxW, minH, maxH;
  // Only two edges each are varied: start and vertical for margin and padding, left and bottom for
  // the position.
  Value margin[2], padding[2], position[2];
  float border, gap;
  bool measured;
};

// Half of the draws are points. Negative lengths and percentages above 100 are included on
// purpose, since the setters must cope with them.
Value RandomLength(Lcg& g) {
  switch (g.Below(6)) {
    case 0: return UndefinedValue();
    case 1: return AutoValue();
    case 2: return Percent(g.Range(-10, 120));
    default: return Points(g.Range(-20, 300));
  }
}
// One draw in three leaves the number unset.
float RandomNumber(Lcg& g, float lo, float hi) { return g.Below(3) == 0 ? kUndefined : g.Range(lo, hi); }

// The order of the draws is part of the test data: adding or moving one changes each tree
// generated after it.
NodeRecipe RandomNode(Lcg& g, int parent) {
  NodeRecipe s{};
  s.parent = parent;
  // Mostly valid enum bytes, now and then one past every table.
  const uint8_t limits[9] = {3, 4, 6, 9, 9, 9, 3, 3, 2};
  // About one byte in ten is drawn from 7 to 256, where 256 wraps to 0 in the cast; the others
  // stay below the limit for their field.
  for (int i = 0; i < 9; ++i)
    s.enums[i] = static_cast<uint8_t>(g.Below(10) == 0 ? 7 + g.Below(250) : g.Below(limits[i]));
  if (s.enums[8] == 1 && g.Below(2) == 0) s.enums[8] = 0;  // fewer hidden nodes
  s.grow = RandomNumber(g, -1, 3);
  s.shrink = RandomNumber(g, -1, 3);
  s.flex = RandomNumber(g, -2, 3);
  s.ratio = g.Below(4) == 0 ? g.Range(-1, 4) : kUndefined;
  s.basis = RandomLength(g);
  s.width = RandomLength(g);
  s.height = RandomLength(g);
  s.minW = RandomLength(g);
  s.maxW = RandomLength(g);
  s.minH = RandomLength(g);
  s.maxH = RandomLength(g);
  for (int i = 0; i < 2; ++i) {
    s.margin[i] = RandomLength(g);
    s.padding[i] = RandomLength(g);
    s.position[i] = RandomLength(g);
  }
  s.border = RandomNumber(g, -2, 10);
  s.gap = RandomNumber(g, -2, 20);
  s.measured = g.Below(4) == 0;
  return s;
}

// For an allowed width of 50, 120 / 50 = 2.4 rounds up to 3 lines, giving 50 x 36. The lower bound
// of 1 in the division keeps a width of 0 from producing an infinite height.
Size FixedMeasure(Node*, float width, MeasureMode widthMode, float, MeasureMode) {
  // Text-like: 120 wide on one line, wrapping to the width it is allowed.
  if (widthMode != MeasureMode::Undefined && width < 120) return {width, 12 * std::ceil(120 / std::max(width, 1.0f))};
  return {120, 12};
}

// Sets each style, the unset ones too, so applying a second recipe leaves nothing of the first.
// The comparison of a changed tree with a fresh one depends on that, so a new recipe field needs
// its setter here.
void Apply(Node* n, const NodeRecipe& s) {
  n->SetDirection(static_cast<Direction>(s.enums[0]));
  n->SetFlexDirection(static_cast<FlexDirection>(s.enums[1]));
  n->SetJustifyContent(static_cast<Justify>(s.enums[2]));
  n->SetAlignContent(static_cast<Align>(s.enums[3]));
  n->SetAlignItems(static_cast<Align>(s.enums[4]));
  n->SetAlignSelf(static_cast<Align>(s.enums[5]));
  n->SetPositionType(static_cast<PositionType>(s.enums[6]));
  n->SetFlexWrap(static_cast<Wrap>(s.enums[7]));
  n->SetDisplay(static_cast<Display>(s.enums[8]));
  n->SetFlexGrow(s.grow);
  n->SetFlexShrink(s.shrink);
  n->SetFlex(s.flex);
  n->SetAspectRatio(s.ratio);
  n->SetFlexBasis(s.basis);
  n->SetWidth(s.width);
  n->SetHeight(s.height);
  n->SetMinWidth(s.minW);
  n->SetMaxWidth(s.maxW);
  n->SetMinHeight(s.minH);
  n->SetMaxHeight(s.maxH);
  const Edge edges[2] = {Edge::Start, Edge::Vertical};
  for (int i = 0; i < 2; ++i) {
    n->SetMargin(edges[i], s.margin[i]);
    n->SetPadding(edges[i], s.padding[i]);
    n->SetPosition(i == 0 ? Edge::Left : Edge::Bottom, s.position[i]);
  }
  n->SetBorder(Edge::All, s.border);
  n->SetGap(Gutter::All, s.gap);
  // Passing null removes a callback that an earlier recipe had set.
  n->SetMeasureFunc(s.measured ? FixedMeasure : nullptr);
}

void Build(Tree& t, const std::vector<NodeRecipe>& recipes) {
  // Nodes are made in recipe order, so a recipe's index is also its node's index. The tree must be
  // empty at the start for the parent indices to fit.
  for (const NodeRecipe& s : recipes) Apply(t.Add(s.parent < 0 ? nullptr : t.Nodes()[s.parent]), s);
}

// Every box of a laid-out tree is a real, non-negative size.
void ExpectSane(const Tree& t) {
  for (size_t i = 0; i < t.Nodes().size(); ++i) {
    const Node* n = t.Nodes()[i];
    // Positions may be negative, from margins or offsets, so they only have to be finite; isfinite
    // also rejects NaN.
    EXPECT_TRUE(std::isfinite(n->LayoutLeft()) && std::isfinite(n->LayoutTop())) << "node " << i;
    EXPECT_TRUE(std::isfinite(n->LayoutWidth()) && n->LayoutWidth() >= 0) << "node " << i;
    EXPECT_TRUE(std::isfinite(n->LayoutHeight()) && n->LayoutHeight() >= 0) << "node " << i;
  }
}

// Pairs the nodes by the order they were made, so both trees must come from recipe lists of the
// same length and shape.
void ExpectSameLayout(const Tree& a, const Tree& b) {
  for (size_t i = 0; i < a.Nodes().size(); ++i) {
    const Node* x = a.Nodes()[i];
    const Node* y = b.Nodes()[i];
    EXPECT_EQ(x->LayoutLeft(), y->LayoutLeft()) << "node " << i;
    EXPECT_EQ(x->LayoutTop(), y->LayoutTop()) << "node " << i;
    EXPECT_EQ(x->LayoutWidth(), y->LayoutWidth()) << "node " << i;
    EXPECT_EQ(x->LayoutHeight(), y->LayoutHeight()) << "node " << i;
  }
}

// Random trees with unchecked style values lay out to sane boxes, and a
// tree changed and laid out again matches the same tree built afresh, so
// the remembered sizes of clean subtrees are never stale.
TEST(FlexLayout, RandomTreesAndRelayout) {
  Lcg g(12345);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<NodeRecipe> recipes;
    const int count = 1 + static_cast<int>(g.Below(25));
    // Each parent is picked among the nodes before it, so the links form one tree without cycles.
    // The root is handled apart because Below(0) would divide by zero.
    for (int i = 0; i < count; ++i) recipes.push_back(RandomNode(g, i == 0 ? -1 : static_cast<int>(g.Below(i))));
    const float ownerW = g.Below(4) == 0 ? kUndefined : g.Range(0, 500);
    const float ownerH = g.Below(4) == 0 ? kUndefined : g.Range(0, 500);
    const Direction dir = g.Below(2) == 0 ? Direction::LTR : Direction::RTL;

    Tree changed;
    Build(changed, recipes);
    CalculateLayout(changed.Root(), ownerW, ownerH, dir);
    ExpectSane(changed);
    for (int k = 0; k < 3; ++k) {
      // The same node may be picked twice; the last recipe then counts, both in the list and in
      // the tree.
      const size_t at = g.Below(static_cast<uint32_t>(recipes.size()));
      // The old parent is kept, so only styles change and the fresh tree gets the same shape.
      const int parent = recipes[at].parent;
      recipes[at] = RandomNode(g, parent);
      Apply(changed.Nodes()[at], recipes[at]);
    }
    CalculateLayout(changed.Root(), ownerW, ownerH, dir);
    ExpectSane(changed);

    Tree fresh;
    // Built from the updated recipes, so it holds the same styles but no sizes remembered from an
    // earlier layout.
    Build(fresh, recipes);
    CalculateLayout(fresh.Root(), ownerW, ownerH, dir);
    ExpectSameLayout(changed, fresh);
    // One bad round is enough to look into; its number is in the trace.
    if (HasFailure()) break;
  }
}

int g_measureCalls = 0;
// Reports 50 x 10, or the allowed width where that is smaller, so the answer depends on the
// constraint and a remembered size cannot fit just any question.
Size CountingMeasure(Node*, float width, MeasureMode widthMode, float, MeasureMode) {
  ++g_measureCalls;
  return {widthMode != MeasureMode::Undefined && width < 50 ? width : 50, 10};
}

// Nested rows and columns, each level measured under several constraints:
// sizes measured once answer the others, so the work grows with the depth
// instead of multiplying at every level.
TEST(FlexLayout, DeepTreesMeasureLinearly) {
  const int depth = 40;
  Tree t;
  Node* parent = t.Add();
  for (int d = 0; d < depth; ++d) {
    Node* level = t.Add(parent);
    // Columns and rows take turns, so the main axis of one level is the cross axis of the next.
    level->SetFlexDirection(d % 2 ? FlexDirection::Row : FlexDirection::Column);
    level->SetAlignItems(d % 2 ? Align::Baseline : Align::Center);
    level->SetFlexWrap(Wrap::Wrap);
    level->SetFlexShrink(1);
    level->SetMargin(Edge::All, Percent(1));
    // One measured leaf beside each nested level makes 40 leaves in all.
    t.Add(parent)->SetMeasureFunc(CountingMeasure);
    parent = level;
  }
  g_measureCalls = 0;
  CalculateLayout(t.Root(), 300, kUndefined, Direction::LTR);
  // Changes both the width and the direction, so the limit below covers a relayout as well as the
  // first pass.
  CalculateLayout(t.Root(), 200, kUndefined, Direction::RTL);
  // 800 calls for 40 leaves over two layouts, or 20 per leaf on average. Doubling the work at each
  // level would need up to 2 to the power of 40.
  EXPECT_LT(g_measureCalls, 20 * depth);
  ExpectSane(t);
}

// Chains far deeper than a layout may go: built from either end, each
// insert asks whether the child is an ancestor of the parent; laid out, the
// tree past the bound is refused untouched.
TEST(FlexTree, DeepChainsFromEitherEnd) {
  // Walking the whole chain on each insert would add up to about 200 million steps per direction,
  // since the average length is 10,000.
  const int length = 20000;
  for (bool fromTheTop : {true, false}) {
    SCOPED_TRACE(fromTheTop ? "new leaves at the bottom" : "new roots at the top");
    Tree t;
    Node* end = t.Add();
    // The new node goes below the end of the chain in one run and above it in the other, so end is
    // the bottom or the top afterwards.
    for (int k = 1; k < length; ++k) {
      Node* n = t.Add();
      if (fromTheTop) EXPECT_TRUE(end->InsertChild(n, 0));
      else EXPECT_TRUE(n->InsertChild(end, 0));
      end = n;
    }
    // The first node made is the top of a chain grown downwards and the bottom of one grown
    // upwards.
    Node* top = fromTheTop ? t.Root() : end;
    Node* bottom = fromTheTop ? end : t.Root();
    // Asks whether the argument is the node itself or lies above it, so the answer differs between
    // the two ends.
    EXPECT_TRUE(bottom->IsSelfOrAncestor(top));
    EXPECT_FALSE(top->IsSelfOrAncestor(bottom));
    // Accepting this would close the chain into a ring, and a walk up the parents would not end.
    EXPECT_FALSE(bottom->InsertChild(top, 0));
    EXPECT_EQ(top->Parent(), nullptr);
    EXPECT_FALSE(CalculateLayout(top, 100, 100, Direction::LTR));
    // Still NaN at both ends, as for a node that was never laid out: the depth is refused before a
    // result is written.
    EXPECT_TRUE(std::isnan(top->LayoutWidth()));
    EXPECT_TRUE(std::isnan(bottom->LayoutWidth()));
  }
}

TEST(FlexLayout, TreesUpToTheDepthBoundAreLaidOut) {
  // The last depth that fits and the first that does not, so an error of one in the check shows
  // up.
  for (uint32_t depth : {kMaxTreeDepth, kMaxTreeDepth + 1}) {
    SCOPED_TRACE(depth);
    Tree t;
    Node* parent = t.Add();
    // A wide level first, so the walk also comes back up before going deep.
    for (int k = 0; k < 3; ++k) t.Add(parent);
    // The root is already there and counts as level 1, so starting at 1 makes the longest path
    // exactly depth nodes.
    for (uint32_t d = 1; d < depth; ++d) parent = t.Add(parent);
    parent->SetWidth(Points(7));
    parent->SetHeight(Points(5));
    const bool fits = depth <= kMaxTreeDepth;
    EXPECT_EQ(CalculateLayout(t.Root(), 100, kUndefined, Direction::LTR), fits);
    if (fits) {
      EXPECT_EQ(parent->LayoutHeight(), 5.0f);
      // The height of the deepest node has to come up through each level of automatic height, so a
      // 5 here shows that the whole chain was laid out.
      EXPECT_EQ(t.Root()->LayoutHeight(), 5.0f);
    } else {
      EXPECT_TRUE(std::isnan(t.Root()->LayoutWidth()));
    }
  }
}

}  // namespace
