/*
 * Checks the path from the root of a tree to one entry, held as a page, a position and an entry
 * count per level. Paths are built level by level and then turned into a single number and back,
 * compared with each other, or turned into a share of the tree. The number keeps positions but not
 * pages or counts, while comparing two paths needs the pages to tell whether they belong to the
 * same tree. The last tests cover the depth limit and the current level, which moves without
 * changing the stored levels.
 */
#include "engine/core/index/key_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

TVelKeyPath MakePath(const std::vector<TVelKeyPath::Level>& levels) {
  TVelKeyPath path;
  for (const auto& l : levels) path.PushLevel(l.page, l.position, l.count);
  return path;
}

using ::vel::testing::NativeErrorOf;

TEST(KeyPathTest, FromPositionRestoresEveryLevelsPosition) {
  struct Case {
    const char* name;
    std::vector<TVelKeyPath::Level> levels;
    int32_t entries_per_page;
  };
  // Positions run from 0 to entries_per_page - 1, so the cases include both ends of that range.
  // Position 0 must still count as a level, or the deep path, which ends in one, would come back
  // shorter.
  const std::vector<Case> cases = {
      {"single leaf, first entry", {{5, 0, 3}}, 10},
      {"single leaf, last slot of the radix", {{5, 9, 10}}, 10},
      {"two levels", {{1, 2, 4}, {8, 0, 7}}, 10},
      {"three levels, large radix", {{1, 200, 250}, {9, 17, 250}, {4, 249, 250}}, 250},
      {"deep path", {{1, 1, 2}, {2, 0, 2}, {3, 1, 2}, {4, 0, 2}, {5, 1, 2}, {6, 0, 2}}, 2},
  };
  for (const Case& c : cases) {
    const TVelKeyPath path = MakePath(c.levels);
    const int64_t n = path.ToPosition(c.entries_per_page);
    EXPECT_GE(n, 1) << c.name;
    TVelKeyPath back;
    back.FromPosition(n, c.entries_per_page);
    ASSERT_EQ(back.LevelCount(), path.LevelCount()) << c.name;
    for (int32_t i = 0; i < path.LevelCount(); ++i) {
      EXPECT_EQ(back.At(i).position, path.At(i).position) << c.name << " level " << i;
      // The number carries positions only, so page and count come back as placeholders. A restored
      // path cannot be used to reach pages until they are filled in.
      EXPECT_EQ(back.At(i).page, -1) << c.name;
      EXPECT_EQ(back.At(i).count, 0) << c.name;
    }
  }
}

TEST(KeyPathTest, PositionsFollowEntryOrder) {
  // Every path of a full two-level tree, in entry order, numbers strictly increasing.
  const int32_t per_page = 4;
  int64_t previous = 0;
  TVelKeyPath previous_path;
  bool first = true;
  for (int32_t top = 0; top < per_page; ++top) {
    for (int32_t leaf = 0; leaf < per_page; ++leaf) {
      const TVelKeyPath path = MakePath({{0, top, per_page}, {top + 1, leaf, per_page}});
      const int64_t n = path.ToPosition(per_page);
      // The first of the 16 paths has no predecessor to be compared with.
      if (!first) {
        EXPECT_GT(n, previous);
        EXPECT_GT(path.GetRelativePosition(), previous_path.GetRelativePosition());
      }
      first = false;
      previous = n;
      previous_path = path;
    }
  }
}

TEST(KeyPathTest, ComparePathsOrdersByPositionFromTheRoot) {
  const TVelKeyPath a = MakePath({{0, 1, 3}, {7, 4, 5}});
  const TVelKeyPath b = MakePath({{0, 1, 3}, {7, 2, 5}});
  // The root position, 2 against 1, settles the order against a before the leaf level is looked
  // at, so the smaller leaf position and the different leaf page do not matter.
  const TVelKeyPath c = MakePath({{0, 2, 3}, {9, 0, 5}});
  EXPECT_EQ(TVelKeyPath::ComparePaths(a, a), 0);
  EXPECT_EQ(TVelKeyPath::ComparePaths(b, a), -1);
  EXPECT_EQ(TVelKeyPath::ComparePaths(a, b), 1);
  EXPECT_EQ(TVelKeyPath::ComparePaths(a, c), -1);
}

TEST(KeyPathTest, ComparePathsRefusesPathsOfDifferentTrees) {
  const TVelKeyPath shallow = MakePath({{0, 1, 3}});
  const TVelKeyPath deep = MakePath({{0, 1, 3}, {7, 2, 5}});
  // Both paths take slot 1 of the same root page, which cannot lead to page 7 in one and page 8 in
  // the other, so they are refused instead of ordered.
  const TVelKeyPath other_page = MakePath({{0, 1, 3}, {8, 2, 5}});
  EXPECT_EQ(NativeErrorOf([&] { TVelKeyPath::ComparePaths(shallow, deep); }), 20051);
  EXPECT_EQ(NativeErrorOf([&] { TVelKeyPath::ComparePaths(deep, other_page); }), 20052);
}

TEST(KeyPathTest, RelativePositionEstimatesTheShareBefore) {
  EXPECT_DOUBLE_EQ(MakePath({{0, 0, 4}, {1, 0, 4}}).GetRelativePosition(), 0.0);
  EXPECT_DOUBLE_EQ(MakePath({{0, 2, 4}, {1, 0, 4}}).GetRelativePosition(), 0.5);
  // Each level adds its share of the slot above: 3/4 from the root, then 2/4 of one quarter, which
  // makes 0.75 + 0.125 = 14/16.
  EXPECT_DOUBLE_EQ(MakePath({{0, 3, 4}, {1, 2, 4}}).GetRelativePosition(), 14.0 / 16.0);
}

TEST(KeyPathTest, LevelsBeyondThirtyTwoAreRefused) {
  TVelKeyPath path;
  for (int32_t i = 0; i < TVelKeyPath::kMaxLevels; ++i) path.PushLevel(i, 0, 1);
  EXPECT_EQ(NativeErrorOf([&] { path.PushLevel(99, 0, 1); }), 20036);
  // The refused push must leave the path as it was, with page 31 from the last accepted push still
  // in it.
  EXPECT_EQ(path.LevelCount(), TVelKeyPath::kMaxLevels);
  EXPECT_TRUE(path.ContainsPage(31));
  EXPECT_FALSE(path.ContainsPage(99));
}

TEST(KeyPathTest, LevelUpAndDownMoveOnlyTheCurrentLevel) {
  TVelKeyPath path = MakePath({{3, 0, 2}, {4, 1, 2}});
  // After the pushes the current level stands below the last one pushed, so the first LevelUp
  // reaches page 4 and the second page 3.
  path.LevelUp();
  EXPECT_EQ(path.GetCurrentPage(), 4);
  path.LevelUp();
  EXPECT_EQ(path.GetCurrentPage(), 3);
  EXPECT_EQ(path.LevelCount(), 2);
  path.LevelDown();
  EXPECT_EQ(path.GetCurrentPage(), 4);
  TVelKeyPath copy;
  copy.Assign(path);
  EXPECT_TRUE(copy == path);
}

}  // namespace
}  // namespace vel
