/*
 * Keeps the way from a B-tree root to an entry as a stack of levels in a fixed array. PushLevel
 * extends it during a descent; the other functions compare two ways, estimate how far along the
 * tree one lies, or turn one into a number and back. Only the first level_count_ levels hold
 * meaning.
 */
#include "engine/core/index/key_path.h"

#include <cmath>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

void TVelKeyPath::Assign(const TVelKeyPath& other) {
  level_count_ = other.level_count_;
  current_level_ = other.current_level_;
  for (int32_t i = 0; i < level_count_; ++i) levels_[i] = other.levels_[i];
}

void TVelKeyPath::PushLevel(int32_t page, int32_t position, int32_t count) {
  // A deeper tree than the path can describe means a corrupt tree (a cycle of links) or a
  // key so long that nodes hold hardly anything; either way the operation cannot go on.
  if (current_level_ < 0 || current_level_ >= kMaxLevels) {
    Raise(kErrIndexErrorKeyPath);
  }
  levels_[current_level_] = Level{page, position, count};
  ++current_level_;
  ++level_count_;
}

bool TVelKeyPath::ContainsPage(int32_t page) const {
  for (int32_t i = 0; i < level_count_; ++i) {
    if (levels_[i].page == page) return true;
  }
  return false;
}

// Pages are checked only down to the first level whose positions differ, since below it the ways
// may part. Counts are ignored, so two paths can give 0 here and still be unequal under
// operator==.
int32_t TVelKeyPath::ComparePaths(const TVelKeyPath& path1, const TVelKeyPath& path2) {
  if (path1.level_count_ != path2.level_count_) Raise(kErrInvalidIndexKeyPathComparePaths);
  for (int32_t i = 0; i < path1.level_count_; ++i) {
    if (path1.levels_[i].page != path2.levels_[i].page) Raise(kErrInvalidIndexKeyPath);
    if (path1.levels_[i].position < path2.levels_[i].position) return -1;
    if (path1.levels_[i].position > path2.levels_[i].position) return 1;
  }
  return 0;
}

// Reads the positions as digits whose radix at each level is that page's entry count. Position 1
// of 4 above position 2 of 10 gives (1 * 10 + 2) / 40 = 0.3. A count of 0, as FromPosition leaves,
// gives 0.
double TVelKeyPath::GetRelativePosition() const {
  int64_t sum = 0;
  int64_t multiplier = 1;
  for (int32_t i = level_count_ - 1; i >= 0; --i) {
    sum += static_cast<int64_t>(levels_[i].position) * multiplier;
    multiplier *= levels_[i].count;
  }
  if (multiplier == 0) return 0;
  return static_cast<double>(sum) / static_cast<double>(multiplier);
}

// Adding 1 to each position keeps 0 out of the digits, so FromPosition can tell the depth by
// counting them. With 9 entries per page, positions 1 and 2 become 23.
int64_t TVelKeyPath::ToPosition(int32_t entries_per_page) const {
  const double radix = static_cast<double>(entries_per_page) + 1;
  int64_t result = 0;
  for (int32_t i = level_count_ - 1, k = 0; i >= 0; --i, ++k) {
    const auto power = static_cast<int64_t>(std::llround(std::pow(radix, k)));
    result += (static_cast<int64_t>(levels_[i].position) + 1) * power;
  }
  return result;
}

void TVelKeyPath::FromPosition(int64_t position, int32_t entries_per_page) {
  Clear();
  const int64_t radix = static_cast<int64_t>(entries_per_page) + 1;
  int32_t digits = 0;
  for (int64_t n = position; n > 0; n /= radix) ++digits;
  if (digits > kMaxLevels) Raise(kErrIndexErrorKeyPath);
  level_count_ = digits;
  int64_t n = position;
  for (int32_t i = digits - 1; i >= 0; --i) {
    levels_[i] = Level{-1, static_cast<int32_t>(n % radix) - 1, 0};
    n /= radix;
  }
}

bool operator==(const TVelKeyPath& a, const TVelKeyPath& b) {
  if (a.level_count_ != b.level_count_) return false;
  for (int32_t i = 0; i < a.level_count_; ++i) {
    if (a.levels_[i].page != b.levels_[i].page || a.levels_[i].position != b.levels_[i].position ||
        a.levels_[i].count != b.levels_[i].count) {
      return false;
    }
  }
  return true;
}

}  // namespace vel
