#pragma once
// The lowest free index of a table of pointer slots that hands indices out
// again once freed. Freed indices wait in a min-heap, so finding one costs
// the same however many slots are held; slots never handed out are found by
// a mark that only moves up. The table stays the truth: a candidate is
// handed out only while its slot is still empty, so a slot the table filled
// or emptied by other means costs a look, never a wrong index.
//
// Not thread-safe: the table's own lock covers it.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class FreeSlots {
 public:
  // The lowest empty slot below end, or -1 when none is known. The index
  // stays the answer until its slot is filled, as a scan of the slots would
  // give it again. isEmpty(index) reads the slot.
  template <class IsEmpty>
  int32_t Lowest(int32_t end, IsEmpty isEmpty) {
    if (handed_ >= 0 && !(handed_ < end && isEmpty(handed_))) handed_ = -1;
    while (!heap_.empty() && !(heap_.front() < end && isEmpty(heap_.front()))) Pop();
    if (!heap_.empty() && (handed_ < 0 || heap_.front() < handed_)) {
      const int32_t lowest = heap_.front();
      Pop();
      if (handed_ >= 0) Push(handed_);
      handed_ = lowest;
    }
    ++looks_;
    return handed_;
  }
  // An index handed out from past the used slots, so that it is the answer
  // again until filled.
  void Handed(int32_t index) { handed_ = index; }
  // The slot at index was emptied.
  void Freed(int32_t index) { Push(index); }
  // Everything known is forgotten (the table was emptied or replaced).
  void Reset() {
    heap_.clear();
    handed_ = -1;
  }
  // Candidates looked at so far: the work of the search, for tests.
  uint64_t Looks() const { return looks_; }

 private:
  void Push(int32_t index) {
    heap_.push_back(index);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  }
  void Pop() {
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
    heap_.pop_back();
    ++looks_;
  }

  std::vector<int32_t> heap_;
  int32_t handed_ = -1;
  uint64_t looks_ = 0;
};
