#pragma once
// TVelKeyPath: the way from the root of a B-tree to one entry. Per level (level 0 is the
// root) the page number, the entry's position in that page and the page's entry count when
// the level was recorded. A path is the position of an index cursor: paths are compared,
// stepped, cached and turned into dense numbers for record bitmaps.
//
// The path has no heap parts and holds at most kMaxLevels levels; pushing one more raises
// 20036. A path made by FromPosition holds positions only (page numbers -1, counts 0).
#include <cstdint>

namespace vel {

class TVelKeyPath {
 public:
  static constexpr int32_t kMaxLevels = 32;

  struct Level {
    int32_t page = -1;
    int32_t position = 0;
    int32_t count = 0;
  };

  TVelKeyPath() = default;
  TVelKeyPath(const TVelKeyPath& other) { Assign(other); }
  TVelKeyPath& operator=(const TVelKeyPath& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  void Clear() {
    level_count_ = 0;
    current_level_ = 0;
  }
  // Copies the counts and the levels in use.
  void Assign(const TVelKeyPath& other);

  // Writes the level at the current level, then advances both the current level and the
  // level count.
  void PushLevel(int32_t page, int32_t position, int32_t count);
  void PopLevel() {
    --current_level_;
    --level_count_;
  }
  void LevelUp() { --current_level_; }
  void LevelDown() { ++current_level_; }
  int32_t GetCurrentPage() const { return levels_[current_level_].page; }

  bool ContainsPage(int32_t page) const;

  int32_t LevelCount() const { return level_count_; }
  int32_t CurrentLevel() const { return current_level_; }
  Level& At(int32_t level) { return levels_[level]; }
  const Level& At(int32_t level) const { return levels_[level]; }
  Level& Deepest() { return levels_[level_count_ - 1]; }
  const Level& Deepest() const { return levels_[level_count_ - 1]; }

  // -1, 0 or 1 as path1's entry lies before, at or after path2's. Paths of different depth
  // raise 20051, a level whose pages differ 20052.
  static int32_t ComparePaths(const TVelKeyPath& path1, const TVelKeyPath& path2);

  // Estimate of the share of the tree before the entry, in [0, 1).
  double GetRelativePosition() const;
  // Dense number of the entry with radix entries_per_page + 1; every digit is between 1 and
  // the radix - 1, so the number is at least 1.
  int64_t ToPosition(int32_t entries_per_page) const;
  // The path whose ToPosition is position: positions only, pages -1, counts 0.
  void FromPosition(int64_t position, int32_t entries_per_page);

  friend bool operator==(const TVelKeyPath& a, const TVelKeyPath& b);

 private:
  Level levels_[kMaxLevels];
  int32_t level_count_ = 0;
  int32_t current_level_ = 0;
};

}  // namespace vel
