/*
 * Tests the collision tree by itself, with plain pointers as data in place of instances. A box is
 * four floats, minimum x and y and then maximum x and y, and Insert and Search take a pointer to
 * each half, hence the + 2. Remove and RemoveAnywhere return false when they removed an entry and
 * true when they found none. The random test compares the tree with a plain scan, and the smaller
 * ones pin down splits, dissolving leaves, edge contact, node reuse and memory use. ExpectSound
 * runs the tree's own invariant check between changes.
 */
#include "Files/Collision/Collision_Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "Platform/MemoryManager.h"

namespace {

// The address of an entry is its datum in the tree. While inTree is set, box equals the box it was
// inserted under, which the plain scan depends on.
struct Entry {
  float box[4];
  bool inTree;
};

// Collects every visited datum; stops after `limit` when limit >= 0.
struct Collect {
  std::vector<void*> seen;
  int32_t limit = -1;
  static bool Visit(void* data, void* context) {
    auto* c = static_cast<Collect*>(context);
    c->seen.push_back(data);
    // Returning false ends the search. The datum is stored before this test, so the one that stops
    // the search is among those seen.
    return c->limit < 0 || static_cast<int32_t>(c->seen.size()) < c->limit;
  }
};

void ExpectSound(const CCollisionTree& tree, const char* step) {
  const char* fault = nullptr;
  ASSERT_TRUE(tree.CheckInvariants(&fault)) << step << ": " << fault;
}

// Edges count: a box ending at x 10 overlaps one starting at x 10. The tree has to follow the same
// rule for the comparison to hold.
bool Overlaps(const float* q, const float* b) { return q[0] <= b[2] && b[0] <= q[2] && q[1] <= b[3] && b[1] <= q[3]; }

std::multiset<void*> Search(CCollisionTree& tree, const float* q) {
  Collect c;
  const int32_t count = tree.Search(q, q + 2, Collect::Visit, &c);
  EXPECT_EQ(count, static_cast<int32_t>(c.seen.size()));
  // Back at zero once no search is running.
  EXPECT_EQ(tree.m_busy, 0);
  return {c.seen.begin(), c.seen.end()};
}

// Random inserts, moves (remove under the old box, insert under the new),
// stale-box removals and searches, each checked against a brute-force scan
// and followed by the tree's invariants.
TEST(CollisionTreeTest, MatchesABruteForceScanThroughRandomChanges) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> pos(0.0f, 500.0f);
  std::uniform_real_distribution<float> size(0.0f, 40.0f);
  auto randomBox = [&](float* b) {
    // A size of 0 is possible, so points and flat boxes are covered as well.
    b[0] = pos(rng), b[1] = pos(rng);
    b[2] = b[0] + size(rng), b[3] = b[1] + size(rng);
  };
  CCollisionTree tree;
  // Sized once and not grown afterwards, because the tree holds pointers to the elements.
  std::vector<Entry> entries(400);
  for (auto& e : entries) e.inTree = false;
  for (int step = 0; step < 6000; ++step) {
    Entry& e = entries[rng() % entries.size()];
    void* data = &e;
    // Used only when the entry is in the tree; an absent one is inserted whatever the number. 0
    // removes, 1 removes with a wrong box, 2 moves, and 3 and 4 search.
    const int op = static_cast<int>(rng() % 5);
    if (!e.inTree) {
      randomBox(e.box);
      tree.Insert(e.box, e.box + 2, data);
      e.inTree = true;
    } else if (op == 0) {
      EXPECT_FALSE(tree.Remove(e.box, data));
      e.inTree = false;
    } else if (op == 1) {
      // The stored box is stale: the second attempt over the whole tree finds it.
      float stale[4];
      randomBox(stale);
      EXPECT_FALSE(tree.Remove(stale, data));
      e.inTree = false;
    } else if (op == 2) {
      // The removal has to come before randomBox, which overwrites the box the entry is stored
      // under.
      EXPECT_FALSE(tree.Remove(e.box, data));
      randomBox(e.box);
      tree.Insert(e.box, e.box + 2, data);
    } else {
      float q[4];
      randomBox(q);
      std::multiset<void*> expected;
      for (auto& other : entries)
        if (other.inTree && Overlaps(q, other.box)) expected.insert(&other);
      ASSERT_EQ(Search(tree, q), expected) << "step " << step;
    }
    ExpectSound(tree, "after a change");
    // A failed ASSERT in ExpectSound leaves only that helper. Without this check the loop would go
    // on with a broken tree.
    if (HasFatalFailure()) return;
  }
  // Drained, the tree is an empty root leaf.
  for (auto& e : entries)
    if (e.inTree) EXPECT_FALSE(tree.Remove(e.box, &e));
  EXPECT_EQ(tree.Root()->count, 0);
  EXPECT_EQ(tree.Root()->level, 0);
  EXPECT_TRUE(tree.Remove(entries[0].box, &entries[0]));  // not found
}

TEST(CollisionTreeTest, TheSeventhInsertionSplitsTheRootIntoTwoLeaves) {
  CCollisionTree tree;
  int data[7];
  for (int i = 0; i < 7; ++i) {
    const float box[4] = {static_cast<float>(i * 10), 0, static_cast<float>(i * 10 + 5), 5};
    // Checked before each insertion, the seventh included, so six entries must still fit into the
    // root leaf.
    EXPECT_EQ(tree.Root()->level, 0);
    tree.Insert(box, box + 2, &data[i]);
  }
  ASSERT_EQ(tree.Root()->level, 1);
  ASSERT_EQ(tree.Root()->count, 2);
  const int32_t a = tree.Root()->branches[0].child->count, b = tree.Root()->branches[1].child->count;
  EXPECT_EQ(a + b, 7);
  // Each leaf needs at least 2 entries, so the seven can divide as 2 and 5 or as 3 and 4.
  EXPECT_GE(std::min(a, b), 2);
  EXPECT_LE(std::max(a, b), 5);
  ExpectSound(tree, "split");
}

TEST(CollisionTreeTest, EdgesAndCornersOverlapAndAStoppedSearchCountsTheStop) {
  CCollisionTree tree;
  int a, b, c;
  const float boxA[4] = {0, 0, 10, 10}, boxB[4] = {20, 20, 30, 30}, boxC[4] = {40, 0, 50, 10};
  tree.Insert(boxA, boxA + 2, &a);
  tree.Insert(boxB, boxB + 2, &b);
  tree.Insert(boxC, boxC + 2, &c);
  struct Case {
    float q[4];
    size_t hits;
  } cases[] = {
      {{10, 0, 15, 5}, 1},  // shares A's right edge
      {{10, 10, 20, 20}, 2},  // touches A's and B's corners
      {{10.01f, 10.01f, 19.99f, 19.99f}, 0},
      {{-5, -5, 60, 60}, 3},
  };
  for (const Case& k : cases) EXPECT_EQ(Search(tree, k.q).size(), k.hits) << k.q[0] << "," << k.q[1];
  Collect first;
  // All three boxes match the area, but the visitor stops at the first, and that visit is counted.
  first.limit = 1;
  const float all[4] = {-5, -5, 60, 60};
  EXPECT_EQ(tree.Search(all, all + 2, Collect::Visit, &first), 1);

  CCollisionTree empty;
  EXPECT_EQ(Search(empty, all).size(), 0u);
  EXPECT_TRUE(empty.Remove(all, &a));
}

TEST(CollisionTreeTest, TheSameDataTwiceLeavesOneEntryPerRemoval) {
  CCollisionTree tree;
  int a;
  const float box[4] = {0, 0, 1, 1};
  tree.Insert(box, box + 2, &a);
  // Equal data is not merged: there are now two entries, and each removal takes one of them.
  tree.Insert(box, box + 2, &a);
  EXPECT_FALSE(tree.Remove(box, &a));
  EXPECT_EQ(Search(tree, box).size(), 1u);
  EXPECT_FALSE(tree.RemoveAnywhere(&a));
  EXPECT_TRUE(tree.RemoveAnywhere(&a));
}

TEST(CollisionTreeTest, AnUnderfilledLeafIsDissolvedAndAOneChildRootCollapses) {
  CCollisionTree tree;
  int data[7];
  float boxes[7][4];
  for (int i = 0; i < 7; ++i) {
    const float x = static_cast<float>(i * 10);
    boxes[i][0] = x, boxes[i][1] = 0, boxes[i][2] = x + 5, boxes[i][3] = 5;
    tree.Insert(boxes[i], boxes[i] + 2, &data[i]);
  }
  ASSERT_EQ(tree.Root()->level, 1);
  // Empty the smaller leaf down to one entry: it dissolves, its last entry is
  // re-inserted, and the root is left with one child, which replaces it.
  const CCollisionTree::Node* small = tree.Root()->branches[0].child;
  if (tree.Root()->branches[1].child->count < small->count) small = tree.Root()->branches[1].child;
  // Copied before anything is removed, since removals change the leaf and the last one dissolves
  // it.
  std::vector<void*> members;
  for (int32_t i = 0; i < small->count; ++i) members.push_back(small->branches[i].data);
  // Leaves one member behind. Dissolving happens when the count falls from 2 to 1.
  for (size_t i = 0; i + 1 < members.size(); ++i) {
    EXPECT_FALSE(tree.RemoveAnywhere(members[i]));
    ExpectSound(tree, "removal");
  }
  EXPECT_EQ(tree.Root()->level, 0);
  // For a small leaf of 3, two are removed and 7 - 3 + 1 = 5 remain; for a leaf of 2 it is 6,
  // which still fits into one leaf.
  EXPECT_EQ(tree.Root()->count, 7 - static_cast<int32_t>(members.size()) + 1);
}

struct CountingContext {
  int32_t visits = 0;
};
bool CountVisit(void*, void* context) {
  static_cast<CountingContext*>(context)->visits += 1;
  return true;
}

TEST(CollisionTreeTest, LineSearchTreatsTheBoxAsHalfOpenPastItsMaximum) {
  CCollisionTree tree;
  int a;
  const float box[4] = {10, 10, 20, 20};
  tree.Insert(box, box + 2, &a);
  // The box covers 10 to 20. On the minimum side 10 hits and 9.9 misses; on the maximum side the
  // box reaches up to, but not including, 21, so 20.5 hits and 21 misses.
  struct Case {
    float x1, y1, x2, y2;
    int32_t count;
  } cases[] = {
      {21, 15, 30, 15, 0},  // starts at max x + 1
      {20.5f, 15, 30, 15, 1}, {0, 15, 10, 15, 1},  // ends at min x
      {0, 15, 9.9f, 15, 0},   {15, 0, 15, 9.9f, 0},  // vertical, above
      {15, 0, 15, 10, 1},     {15, 21, 15, 40, 0},  // vertical, at max y + 1
      {30, 15, 0, 15, 1},  // ends swapped
      {0, 0, 30, 30, 1},  // diagonal through
      {0, 30, 5, 35, 0},
  };
  for (const Case& c : cases) {
    CountingContext context;
    EXPECT_EQ(tree.SearchLine(c.x1, c.y1, c.x2, c.y2, CountVisit, &context), c.count)
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
}

TEST(CollisionTreeTest, ThePoolReusesFreedNodesBeforeAddingABlock) {
  CCollisionTree tree;
  EXPECT_EQ(tree.BlockCount(), 1);
  std::vector<int> data(4000);
  std::vector<std::array<float, 4>> boxes(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    // A grid of 100 columns and 40 rows, spaced 3 apart with boxes of 2, so that no two boxes
    // touch.
    const float x = static_cast<float>(i % 100) * 3, y = static_cast<float>(i / 100) * 3;
    boxes[i] = {x, y, x + 2, y + 2};
    tree.Insert(boxes[i].data(), boxes[i].data() + 2, &data[i]);
  }
  const int32_t blocks = tree.BlockCount();
  EXPECT_GE(blocks, 1);
  // Churn: removals free nodes, re-insertions take them back.
  for (int round = 0; round < 3; ++round) {
    // Takes out every second entry, 2,000 in all, and puts them back under the same boxes. If
    // freed nodes were not reused, three rounds of this would push the block count up.
    for (size_t i = 0; i < data.size(); i += 2) EXPECT_FALSE(tree.Remove(boxes[i].data(), &data[i]));
    for (size_t i = 0; i < data.size(); i += 2) tree.Insert(boxes[i].data(), boxes[i].data() + 2, &data[i]);
  }
  EXPECT_EQ(tree.BlockCount(), blocks);
  ExpectSound(tree, "churn");
}

// Any allocation a search keeps while it runs (a traversal stack, a result
// buffer) shows in the live heap bytes the visitor sees.
struct HeapWatch {
  uint64_t before;
  bool grew = false;
  int32_t visits = 0;
  static bool Visit(void*, void* context) {
    auto* w = static_cast<HeapWatch*>(context);
    w->visits += 1;
    // Compared during the search, because memory freed before it returns would not show
    // afterwards. The visitor must not allocate itself, which is why Collect with its growing
    // vector is not used.
    if (MemoryManager::GetHeapCounters().bytesInUse != w->before) w->grew = true;
    return true;
  }
};

TEST(CollisionTreeTest, SearchesAllocateNothing) {
  CCollisionTree tree;
  std::vector<int> data(300);
  for (size_t i = 0; i < data.size(); ++i) {
    const float x = static_cast<float>(i % 20) * 7, y = static_cast<float>(i / 20) * 7;
    const float box[4] = {x, y, x + 5, y + 5};
    tree.Insert(box, box + 2, &data[i]);
  }
  // Read after the insertions, so the tree's own nodes are part of the starting value.
  HeapWatch watch{MemoryManager::GetHeapCounters().bytesInUse};
  const float q[4] = {0, 0, 200, 200};
  tree.Search(q, q + 2, HeapWatch::Visit, &watch);
  tree.SearchLine(0, 0, 200, 150, HeapWatch::Visit, &watch);
  EXPECT_FALSE(watch.grew);
  EXPECT_EQ(MemoryManager::GetHeapCounters().bytesInUse, watch.before);
  // The boxes end at x 138 and y 103, so the area search visits all 300. The line starts inside
  // the first box and adds at least one more, which shows that both searches really ran.
  EXPECT_GT(watch.visits, 300);
}

}  // namespace
