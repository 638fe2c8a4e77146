#pragma once
// The R-tree of instance bounding boxes: six branches per node, a minimum
// fill of two, least-enlargement insertion with the quadratic split, removal
// with re-insertion of under-filled nodes. Nodes come from a pool in blocks;
// searches allocate nothing. One tree per collision space.
#include <cstdint>

class CCollisionTree {
 public:
  static constexpr int32_t kMaxBranches = 6;
  static constexpr int32_t kMinFill = 2;
  static constexpr int32_t kNodesPerBlock = 1024;

  struct Node;
  struct Branch {
    float box[4];  // min x, min y, max x, max y
    Node* child;  // inner nodes
    void* data;  // leaves
  };
  struct Node {
    int32_t count;
    int32_t level;  // 0: leaf
    Branch branches[kMaxBranches];
  };
  using Visitor = bool (*)(void* data, void* context);  // false stops the search

  CCollisionTree();
  virtual ~CCollisionTree();
  CCollisionTree(const CCollisionTree&) = delete;
  CCollisionTree& operator=(const CCollisionTree&) = delete;

  void Insert(const float* min, const float* max, void* data);
  // True when the root split.
  bool InsertRect(const Branch& branch, int32_t level);
  // True when not found; a stale stored box is found through the whole tree.
  bool Remove(const float* box, void* data);
  bool RemoveAnywhere(void* data);
  bool RemoveRect(const float* box, void* data);
  int32_t Search(const float* min, const float* max, Visitor visitor, void* context);
  // The segment test of line queries; each candidate goes to the line visitor.
  int32_t SearchLine(float x1, float y1, float x2, float y2, Visitor visitor, void* context);
  // The subtree below one node, for callers that walk the root themselves.
  static bool SearchNode(const Node* node, const float* box, Visitor visitor, void* context, int32_t* count);
  static bool SearchLineNode(const Node* node, const float* start, const float* delta, Visitor visitor, void* context,
                             int32_t* count);
  static void Cover(const Node* node, float* box);
  // The segment as a start with a non-negative x delta.
  static void LineStartDelta(float x1, float y1, float x2, float y2, float* start, float* delta);

  Node* Root() const { return m_root; }
  int32_t BlockCount() const;
  // Called after every change by the tree's tests: covers exact, fills and
  // levels consistent; false names the first fault.
  bool CheckInvariants(const char** fault) const;

  uint8_t m_busy = 0;

 private:
  struct Pool;
  Node* AllocNode();
  void FreeNode(Node* node);
  Node* InsertRecursive(Node* node, const Branch& branch, int32_t level);
  Node* AddBranch(Node* node, const Branch& branch);
  struct ReinsertList;
  bool RemoveRecursive(Node* node, const float* box, void* data, ReinsertList** list);

  Pool* m_pool;
  Node* m_root;
};

// Whether the segment from start along delta meets the box, taken as
// [min x, max x + 1) by [min y, max y + 1) with the end clipped at max x.
bool LineOverlapsBox(const float* start, const float* delta, const float* box);

// The tree of collision space 0, 1 or 2, made on first use.
CCollisionTree* GetCollisionTree(int32_t space);
// Deletes the tree of a space (it is made again on next use).
void CollisionTree_Delete(int32_t space);
// Deletes the three trees.
void CollisionTrees_Free();
