/*
 * Builds, edits and searches a tree of axis-aligned boxes in which each inner branch box covers
 * the node below it. Insertion descends from the root to the requested level and hands any split
 * back up, where a split root gains a new parent. Removal unlinks under-filled nodes, puts their
 * branches back at the level they came from, and only then shortens the root. Both searches walk
 * the tree recursively, and a visitor returning false ends the whole walk. Nodes belong to a pool
 * per tree, which is released as a whole; the data pointers are merely stored and compared.
 */
#include "Files/Collision/Collision_Tree.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

using Branch = CCollisionTree::Branch;
using Node = CCollisionTree::Node;

float Area(const float* b) { return (b[2] - b[0]) * (b[3] - b[1]); }

// The output may be the same array as either input, since each element is read before it is
// written and no later step needs it. Growing a box in place relies on this.
void Union(const float* a, const float* b, float* out) {
  out[0] = a[0] < b[0] ? a[0] : b[0];
  out[1] = a[1] < b[1] ? a[1] : b[1];
  out[2] = a[2] > b[2] ? a[2] : b[2];
  out[3] = a[3] > b[3] ? a[3] : b[3];
}

// Edges count as overlap, so boxes that merely touch match. The query must have min <= max: an
// inverted one matches just the boxes that span both of its edges.
bool Overlaps(const float* q, const float* b) { return q[0] <= b[2] && b[0] <= q[2] && q[1] <= b[3] && b[1] <= q[3]; }

// Chooses the branch whose area grows least by taking in the box, and the smaller branch on a tie.
// For box {4,0,5,1}, branch {0,0,2,2} would grow from 4 to 10, while {3,0,6,3} already contains it
// and grows by 0, so the second wins.
int32_t PickBranch(const float* box, const Node* node) {
  int32_t best = 0;
  float bestGrowth = 0.0f, bestArea = 0.0f;
  for (int32_t i = 0; i < node->count; ++i) {
    const float* b = node->branches[i].box;
    const float area = Area(b);
    float joined[4];
    Union(box, b, joined);
    const float growth = Area(joined) - area;
    if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
      best = i;
      bestGrowth = growth;
      bestArea = area;
    }
  }
  return best;
}

constexpr int32_t kSplit = CCollisionTree::kMaxBranches + 1;
// 7 - 2 = 5: once one group holds five branches, the other must receive the remaining ones to
// reach the minimum fill of two.
constexpr int32_t kMaxGroup = kSplit - CCollisionTree::kMinFill;

// The quadratic split of seven branches into two groups (0 or 1 each).
void Partition(const Branch* buffer, int32_t* group) {
  float cover[4];
  memcpy(cover, buffer[0].box, sizeof cover);
  for (int32_t i = 1; i < kSplit; ++i) Union(cover, buffer[i].box, cover);
  float areas[kSplit];
  for (int32_t i = 0; i < kSplit; ++i) {
    areas[i] = Area(buffer[i].box);
    group[i] = -1;
  }
  // Starts below any waste a pair can have: two boxes that both equal the cover waste
  // -Area(cover), which is still 1 higher.
  float worst = -Area(cover) - 1.0f;
  int32_t seed0 = 0, seed1 = 1;
  bool first = true;
  for (int32_t i = 0; i < kSplit - 1; ++i) {
    for (int32_t j = i + 1; j < kSplit; ++j) {
      float joined[4];
      Union(buffer[i].box, buffer[j].box, joined);
      const float waste = Area(joined) - areas[i] - areas[j];
      // With very large areas the 1 subtracted above is lost to float rounding, so the first pair
      // is also accepted on equality.
      if (waste > worst || (first && waste == worst)) {
        worst = waste;
        seed0 = i;
        seed1 = j;
      }
      first = false;
    }
  }
  int32_t counts[2] = {0, 0};
  float covers[2][4];
  float groupArea[2] = {0.0f, 0.0f};
  auto assign = [&](int32_t i, int32_t g) {
    group[i] = g;
    // The first branch of a group sets its cover; before that the cover array is uninitialised and
    // must not enter a union.
    if (counts[g] == 0) memcpy(covers[g], buffer[i].box, sizeof covers[g]);
    else Union(covers[g], buffer[i].box, covers[g]);
    counts[g] += 1;
    groupArea[g] = Area(covers[g]);
  };
  assign(seed0, 0);
  assign(seed1, 1);
  // Each pass places the branch that would suffer most from the wrong group, measured as the
  // difference between the two area growths. Equal differences go to the candidate whose preferred
  // group has fewer branches.
  while (counts[0] + counts[1] < kSplit && counts[0] < kMaxGroup && counts[1] < kMaxGroup) {
    float greatest = -1.0f;
    int32_t chosen = -1, chosenGroup = 0;
    for (int32_t i = 0; i < kSplit; ++i) {
      if (group[i] != -1) continue;
      float j0[4], j1[4];
      Union(covers[0], buffer[i].box, j0);
      Union(covers[1], buffer[i].box, j1);
      const float g0 = Area(j0) - groupArea[0];
      const float g1 = Area(j1) - groupArea[1];
      float diff = g1 - g0;
      int32_t preferred = 0;
      if (diff < 0.0f) {
        preferred = 1;
        diff = -diff;
      }
      if (chosen == -1 || diff > greatest || (diff == greatest && counts[preferred] < counts[chosenGroup])) {
        greatest = diff;
        chosen = i;
        chosenGroup = preferred;
      }
    }
    assign(chosen, chosenGroup);
  }
  // Reached when one group filled up first. With counts 5 and 1, the last branch goes to the
  // smaller group whatever its growth, giving 5 and 2.
  if (counts[0] + counts[1] < kSplit) {
    const int32_t rest = counts[0] >= kMaxGroup ? 1 : 0;
    for (int32_t i = 0; i < kSplit; ++i)
      if (group[i] == -1) assign(i, rest);
  }
}

// Fills the gap with the last branch, so branch order is not kept. A loop over the node must not
// simply continue after this call, because slot i now holds a branch it has not looked at.
void RemoveBranchAt(Node* node, int32_t i) {
  node->branches[i] = node->branches[node->count - 1];
  node->count -= 1;
}

}  // namespace

// ---- the node pool ----

struct CCollisionTree::Pool {
  int32_t nodesPerBlock = kNodesPerBlock;
  // Growing this array moves just the block pointers; the nodes stay where they are, so Node
  // pointers held by the tree remain valid.
  Node** blocks = nullptr;
  int32_t blockCount = 0;
  int32_t usedInNewest = 0;
  Node* freeList = nullptr;  // linked through each free node's own storage

  // Reuses freed nodes first, then takes the next slot of the newest block, and allocates a block
  // when that one is used up. Returns null when memory runs out.
  Node* AllocNode() {
    Node* node;
    if (freeList != nullptr) {
      node = freeList;
      memcpy(&freeList, node, sizeof freeList);
    } else {
      if (blockCount == 0 || usedInNewest == nodesPerBlock) {
        void* block =
            MemoryManager::CheckedAlloc(sizeof(Node) * static_cast<uint64_t>(nodesPerBlock), __FILE__, __LINE__, true);
        if (block == nullptr) return nullptr;
        auto** grown = static_cast<Node**>(MemoryManager::Realloc(
            blocks, sizeof(Node*) * static_cast<uint64_t>(blockCount + 1), __FILE__, __LINE__, false));
        if (grown == nullptr) {
          MemoryManager::Free(block);
          return nullptr;
        }
        blocks = grown;
        blocks[blockCount++] = static_cast<Node*>(block);
        usedInNewest = 0;
      }
      node = &blocks[blockCount - 1][usedInNewest++];
    }
    node->count = 0;
    // No real level: the caller must set one before using the node. The branches are not cleared,
    // so count alone tells which are valid.
    node->level = -1;
    return node;
  }

  // Overwrites the start of the node with the free-list link, which destroys its count and
  // possibly its level. Read whatever is needed from the node before freeing it.
  void FreeNode(Node* node) {
    memcpy(node, &freeList, sizeof freeList);
    freeList = node;
  }

  // Releases the nodes with their blocks, without walking the tree. The free list has to be reset
  // too, as its links lie inside those blocks.
  void FreeAll() {
    for (int32_t i = 0; i < blockCount; ++i) MemoryManager::Free(blocks[i]);
    MemoryManager::Free(blocks);
    blocks = nullptr;
    blockCount = 0;
    usedInNewest = 0;
    freeList = nullptr;
  }
};

// An empty tree is a leaf root with no branches. If the allocation fails the root stays null,
// which insertion and the searches check for.
CCollisionTree::CCollisionTree() : m_pool(new Pool()) {
  m_root = m_pool->AllocNode();
  if (m_root != nullptr) m_root->level = 0;
}

CCollisionTree::~CCollisionTree() {
  m_pool->FreeAll();
  delete m_pool;
}

CCollisionTree::Node* CCollisionTree::AllocNode() { return m_pool->AllocNode(); }
void CCollisionTree::FreeNode(Node* node) { m_pool->FreeNode(node); }
int32_t CCollisionTree::BlockCount() const { return m_pool->blockCount; }

// The exact cover of a node's branches; an empty node gives the zero box at the origin.
void CCollisionTree::Cover(const Node* node, float* box) {
  if (node->count == 0) {
    box[0] = box[1] = box[2] = box[3] = 0.0f;
    return;
  }
  memcpy(box, node->branches[0].box, sizeof(float) * 4);
  for (int32_t i = 1; i < node->count; ++i) Union(box, node->branches[i].box, box);
}

// ---- insertion ----

void CCollisionTree::Insert(const float* min, const float* max, void* data) {
  Branch branch = {{min[0], min[1], max[0], max[1]}, nullptr, data};
  InsertRect(branch, 0);
}

// The level names the node that receives the branch: 0 for data, higher for a subtree being put
// back. When a full leaf root takes a seventh branch, it splits and a new root of level 1 gets the
// two halves as its branches.
bool CCollisionTree::InsertRect(const Branch& branch, int32_t level) {
  if (m_root == nullptr) return false;
  Node* split = InsertRecursive(m_root, branch, level);
  if (split == nullptr) return false;
  Node* root = AllocNode();
  if (root == nullptr) return false;
  root->level = m_root->level + 1;
  Branch a = {{0, 0, 0, 0}, m_root, nullptr};
  Cover(m_root, a.box);
  Branch b = {{0, 0, 0, 0}, split, nullptr};
  Cover(split, b.box);
  AddBranch(root, a);
  AddBranch(root, b);
  m_root = root;
  return true;
}

// Returns the new sibling if this node had to split, otherwise null, so that the parent can link
// it.
CCollisionTree::Node* CCollisionTree::InsertRecursive(Node* node, const Branch& branch, int32_t level) {
  if (node->level > level) {
    const int32_t i = PickBranch(branch.box, node);
    Node* split = InsertRecursive(node->branches[i].child, branch, level);
    if (split == nullptr) {
      // Without a split the child has only gained the box, so a union is enough.
      Union(node->branches[i].box, branch.box, node->branches[i].box);
      return nullptr;
    }
    // After a split the child has given branches away and its box may shrink, so it is computed
    // anew.
    Cover(node->branches[i].child, node->branches[i].box);
    Branch added = {{0, 0, 0, 0}, split, nullptr};
    Cover(split, added.box);
    return AddBranch(node, added);
  }
  if (node->level == level) return AddBranch(node, branch);
  return nullptr;
}

// Returns null if the branch fitted, or a second node of the same level that the caller must link
// into the tree.
CCollisionTree::Node* CCollisionTree::AddBranch(Node* node, const Branch& branch) {
  if (node->count < kMaxBranches) {
    node->branches[node->count++] = branch;
    return nullptr;
  }
  Branch buffer[kSplit];
  for (int32_t i = 0; i < kMaxBranches; ++i) buffer[i] = node->branches[i];
  buffer[kMaxBranches] = branch;
  int32_t group[kSplit];
  Partition(buffer, group);
  // Allocated before the node is touched, so a failure leaves its six branches in place.
  Node* other = AllocNode();
  if (other == nullptr) {
    // Out of memory: keep the six and drop the newcomer rather than lose them.
    return nullptr;
  }
  other->level = node->level;
  node->count = 0;
  // Refills both nodes from the copy. Neither group exceeds five, so these calls cannot split
  // again.
  for (int32_t i = 0; i < kSplit; ++i) AddBranch(group[i] == 0 ? node : other, buffer[i]);
  return other;
}

// ---- removal ----

struct CCollisionTree::ReinsertList {
  // A chain of nodes unlinked during a removal, whose remaining branches still have to go back
  // into the tree.
  ReinsertList* next;
  Node* node;
};

bool CCollisionTree::Remove(const float* box, void* data) {
  // False means the entry was removed through the given box; a miss leads to the search of the
  // whole tree.
  if (!RemoveRect(box, data)) return false;
  return RemoveAnywhere(data);
}

bool CCollisionTree::RemoveAnywhere(void* data) {
  float cover[4];
  // The root's cover overlaps the branch boxes inside it, so the box test prunes nothing and the
  // data pointer alone decides.
  Cover(m_root, cover);
  return RemoveRect(cover, data);
}

// Returns true once one entry is removed, the opposite sense of RemoveRect. Leaves compare the
// data pointer and not the box, so data inserted twice loses one entry per call.
bool CCollisionTree::RemoveRecursive(Node* node, const float* box, void* data, ReinsertList** list) {
  if (node->level == 0) {
    for (int32_t i = 0; i < node->count; ++i) {
      if (node->branches[i].data != data) continue;
      RemoveBranchAt(node, i);
      return true;
    }
    return false;
  }
  for (int32_t i = 0; i < node->count; ++i) {
    if (!Overlaps(box, node->branches[i].box)) continue;
    Node* child = node->branches[i].child;
    if (!RemoveRecursive(child, box, data, list)) continue;
    // A leaf of two that loses one is left with one and gets unlinked; its survivor is inserted
    // again later. The parent, now a branch shorter, is checked the same way by its own caller.
    if (child->count < kMinFill) {
      auto* entry =
          static_cast<ReinsertList*>(MemoryManager::CheckedAlloc(sizeof(ReinsertList), __FILE__, __LINE__, false));
      if (entry != nullptr) {
        entry->next = *list;
        entry->node = child;
        *list = entry;
        RemoveBranchAt(node, i);
      } else {
        // Without memory for the list entry the child stays linked, so its remaining branches are
        // not lost.
        Cover(child, node->branches[i].box);
      }
    } else {
      Cover(child, node->branches[i].box);
    }
    return true;
  }
  return false;
}

bool CCollisionTree::RemoveRect(const float* box, void* data) {
  if (m_root == nullptr) return true;
  ReinsertList* list = nullptr;
  if (!RemoveRecursive(m_root, box, data, &list)) return true;
  // Deeper nodes were queued first, so the list yields the highest level first. Branches return at
  // their node's own level, which keeps the leaves at equal depth.
  while (list != nullptr) {
    ReinsertList* entry = list;
    list = entry->next;
    Node* node = entry->node;
    for (int32_t i = 0; i < node->count; ++i) InsertRect(node->branches[i], node->level);
    // Must follow the loop, which still reads the node's count, level and branches.
    FreeNode(node);
    MemoryManager::Free(entry);
  }
  // Comes after the re-insertion, which may still need the upper levels. Example: a level 1 root
  // over two leaves of two loses one entry; the leftover joins the other leaf, making three, and
  // that leaf becomes the root.
  if (m_root->count == 1 && m_root->level >= 1) {
    Node* old = m_root;
    m_root = old->branches[0].child;
    FreeNode(old);
  }
  return false;
}

// ---- searches ----

bool CCollisionTree::SearchNode(const Node* node, const float* box, Visitor visitor, void* context, int32_t* count) {
  for (int32_t i = 0; i < node->count; ++i) {
    const Branch& b = node->branches[i];
    if (!Overlaps(box, b.box)) continue;
    if (node->level > 0) {
      if (!SearchNode(b.child, box, visitor, context, count)) return false;
    } else {
      *count += 1;
      if (!visitor(b.data, context)) return false;
    }
  }
  return true;
}

int32_t CCollisionTree::Search(const float* min, const float* max, Visitor visitor, void* context) {
  const float box[4] = {min[0], min[1], max[0], max[1]};
  int32_t count = 0;
  // Set while visitors can run, and cleared again even when one of them stops the search early.
  m_busy = 1;
  if (m_root != nullptr) SearchNode(m_root, box, visitor, context, &count);
  m_busy = 0;
  return count;
}

// Requires a non-negative x delta, as LineStartDelta provides, because the x tests take the start
// as the left end. The ranges are compared first, then the heights where the segment enters and
// leaves the box.
bool LineOverlapsBox(const float* start, const float* delta, const float* box) {
  const float sx = start[0], sy = start[1];
  const float ex = sx + delta[0], ey = sy + delta[1];
  if (sx >= box[2] + 1.0f) return false;
  if (ex < box[0]) return false;
  if ((sy < ey ? sy : ey) >= box[3] + 1.0f) return false;
  if ((sy > ey ? sy : ey) < box[1]) return false;
  float x1 = sx, y1 = sy;
  if (sx < box[0]) {
    // The divisor is positive here, since sx < box[0] <= ex.
    y1 = sy + (box[0] - sx) * (ey - sy) / (ex - sx);
    x1 = box[0];
  }
  float y2 = ey;
  if (ex > box[2]) y2 = ey + (box[2] - ex) * (ey - y1) / (ex - x1);
  if (y1 < box[1] && y2 < box[1]) return false;
  // Example: start (0,0), delta (20,10), box {10,0,14,4}. The ranges overlap, but the segment
  // enters at y1 = 5 and leaves at y2 = 7, both at or beyond 4 + 1, so it misses.
  if (y1 >= box[3] + 1.0f) return y2 < box[3] + 1.0f;
  return true;
}

bool CCollisionTree::SearchLineNode(const Node* node, const float* start, const float* delta, Visitor visitor,
                                    void* context, int32_t* count) {
  for (int32_t i = 0; i < node->count; ++i) {
    const Branch& b = node->branches[i];
    if (!LineOverlapsBox(start, delta, b.box)) continue;
    if (node->level > 0) {
      if (!SearchLineNode(b.child, start, delta, visitor, context, count)) return false;
    } else {
      *count += 1;
      if (!visitor(b.data, context)) return false;
    }
  }
  return true;
}

// Swaps the ends when needed: (5,1) to (2,3) becomes start (2,3) with delta (3,-2). A vertical
// segment starts at its second point with an x delta of 0.
void CCollisionTree::LineStartDelta(float x1, float y1, float x2, float y2, float* start, float* delta) {
  if (x1 < x2) {
    start[0] = x1, start[1] = y1, delta[0] = x2 - x1, delta[1] = y2 - y1;
  } else {
    start[0] = x2, start[1] = y2, delta[0] = x1 - x2, delta[1] = y1 - y2;
  }
}

int32_t CCollisionTree::SearchLine(float x1, float y1, float x2, float y2, Visitor visitor, void* context) {
  float start[2], delta[2];
  LineStartDelta(x1, y1, x2, y2, start, delta);
  int32_t count = 0;
  m_busy = 1;
  if (m_root != nullptr) SearchLineNode(m_root, start, delta, visitor, context, &count);
  m_busy = 0;
  return count;
}

// ---- invariants ----

namespace {

// Checks depth first and stops at the first fault. The comma expressions store the message and
// yield false.
bool CheckNode(const Node* node, bool isRoot, const char** fault) {
  if (node->count < 0 || node->count > CCollisionTree::kMaxBranches) return *fault = "branch count out of range", false;
  if (!isRoot && node->count < CCollisionTree::kMinFill) return *fault = "node under minimum fill", false;
  for (int32_t i = 0; i < node->count; ++i) {
    const Branch& b = node->branches[i];
    if (node->level == 0) {
      if (b.child != nullptr) return *fault = "leaf branch with a child", false;
      continue;
    }
    if (b.child == nullptr || b.data != nullptr) return *fault = "inner branch without child or with data", false;
    if (b.child->level != node->level - 1) return *fault = "child level is not parent level - 1", false;
    float cover[4];
    CCollisionTree::Cover(b.child, cover);
    // An exact comparison works because covers are built from copied minima and maxima, without
    // arithmetic that could round.
    if (memcmp(cover, b.box, sizeof cover) != 0) return *fault = "branch box is not its child's cover", false;
    if (!CheckNode(b.child, false, fault)) return false;
  }
  return true;
}

}  // namespace

bool CCollisionTree::CheckInvariants(const char** fault) const {
  const char* ignored = nullptr;
  if (fault == nullptr) fault = &ignored;
  if (m_root == nullptr) return *fault = "no root", false;
  if (m_root->level >= 1 && m_root->count < 2) return *fault = "inner root with fewer than two branches", false;
  return CheckNode(m_root, true, fault);
}

// ---- the three trees ----

namespace {
CCollisionTree* g_CollisionTrees[3] = {nullptr, nullptr, nullptr};
}

// A space out of range falls back to tree 0, whereas deletion ignores it. The pointer is valid
// until that space's tree is deleted, so fetch it again afterwards.
CCollisionTree* GetCollisionTree(int32_t space) {
  if (space < 0 || space > 2) space = 0;
  if (g_CollisionTrees[space] == nullptr) g_CollisionTrees[space] = new CCollisionTree();
  return g_CollisionTrees[space];
}

void CollisionTree_Delete(int32_t space) {
  if (space < 0 || space > 2) return;
  delete g_CollisionTrees[space];
  // Null makes the next GetCollisionTree build an empty tree, and makes a repeated delete do
  // nothing.
  g_CollisionTrees[space] = nullptr;
}

void CollisionTrees_Free() {
  for (int32_t s = 0; s < 3; ++s) CollisionTree_Delete(s);
}
