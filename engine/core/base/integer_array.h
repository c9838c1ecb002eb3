#pragma once
// A growable int32 array with doubling grow and shrink steps.
#include <cstdint>
#include <vector>

namespace vel {

// Invariant: count <= capacity == items_.size(). Growth doubles the grow step up to the
// maximum step; shrinking releases storage only when more than the shrink step is spare.
class TVelIntegerArray {
 public:
  TVelIntegerArray(int32_t initial_count = 0, int32_t maximum_step = 100,
                   int32_t initial_step = 10);

  void SetSize(int32_t n);
  void Append(int32_t value);
  void Delete(int32_t position);
  bool Contains(int32_t value) const;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t* Items() { return items_.data(); }
  int32_t& operator[](int32_t position) { return items_[position]; }
  int32_t operator[](int32_t position) const { return items_[position]; }

 private:
  std::vector<int32_t> items_;
  int32_t count_ = 0;
  int32_t grow_step_;
  int32_t shrink_step_;
  int32_t maximum_step_;
  int32_t capacity_ = 0;
};

}  // namespace vel
