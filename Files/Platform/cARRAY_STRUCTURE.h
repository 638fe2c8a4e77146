#pragma once
// A resizable array of pointers whose element policy is a virtual method:
// one resize routine serves arrays that own their elements and arrays that
// only refer to them.
#include <cstdint>

class PtrArray {
 public:
  PtrArray() = default;
  PtrArray(const PtrArray&) = delete;
  PtrArray& operator=(const PtrArray&) = delete;
  // Clears with the base policy (a destructor's virtual calls stay in its own class): slots are only nulled.
  virtual ~PtrArray();
  // What happens to an element that falls out of the array; false when the
  // index is past the end or there is no array.
  virtual bool DeleteItem(uint64_t index);

  // Elements from n on are deleted in increasing order; new slots are null.
  void SetLength(uint64_t n);
  void Clear();
  void* Get(uint64_t index) const { return index < count && items != nullptr ? items[index] : nullptr; }

  uint64_t count = 0;
  void** items = nullptr;
};

// Frees each element's block through the engine allocator (no destructor runs).
class OwnedPtrArray : public PtrArray {
 public:
  ~OwnedPtrArray() override;
  bool DeleteItem(uint64_t index) override;
};
