/*
 * Keeps a count of used elements apart from the allocated capacity, so that most size changes need
 * no reallocation.
 */
#include "engine/core/base/integer_array.h"

#include <algorithm>

namespace vel {

TVelIntegerArray::TVelIntegerArray(int32_t initial_count, int32_t maximum_step,
                                   int32_t initial_step)
    : grow_step_(initial_step), shrink_step_(initial_step), maximum_step_(maximum_step) {
  SetSize(initial_count);
}

// With the default steps the first Append doubles 10 to 20 and allocates 20 slots; the 21st
// doubles to 40 and allocates 60. Slots regained within the capacity keep their old values.
void TVelIntegerArray::SetSize(int32_t n) {
  if (n <= 0) {
    count_ = capacity_ = 0;
    std::vector<int32_t>().swap(items_);
    return;
  }
  if (n > capacity_) {
    grow_step_ = std::min(grow_step_ * 2, maximum_step_);
    const int64_t stepped = static_cast<int64_t>(capacity_) + grow_step_;
    capacity_ = stepped > n ? static_cast<int32_t>(stepped) : n;
    items_.resize(static_cast<size_t>(capacity_));
  } else if (n < count_ && capacity_ - n > shrink_step_) {
    // The spare room was compared with the step before this doubling, so each release makes the
    // next one need more slack.
    shrink_step_ = std::min(shrink_step_ * 2, maximum_step_);
    capacity_ = n;
    items_.resize(static_cast<size_t>(n));
    items_.shrink_to_fit();
  }
  count_ = n;
}

void TVelIntegerArray::Append(int32_t value) {
  SetSize(count_ + 1);
  items_[count_ - 1] = value;
}

void TVelIntegerArray::Delete(int32_t position) {
  if (position < 0 || position >= count_) return;
  std::copy(items_.begin() + position + 1, items_.begin() + count_, items_.begin() + position);
  --count_;
}

bool TVelIntegerArray::Contains(int32_t value) const {
  // The search stops at count_, since slots beyond it may hold deleted values.
  return std::find(items_.begin(), items_.begin() + count_, value) != items_.begin() + count_;
}

}  // namespace vel
