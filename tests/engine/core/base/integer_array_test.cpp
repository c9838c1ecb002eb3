/*
 * Checks how an integer array sizes its storage: appending grows the capacity in doubling steps up
 * to a cap, Delete leaves it alone, and SetSize gives spare room back.
 */
#include "engine/core/base/integer_array.h"

#include <gtest/gtest.h>

#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

TEST(IntegerArray, GrowthStepsDoubleUpToTheMaximum) {
  TVelIntegerArray a(0, 100, 10);
  struct Step {
    int32_t count;
    int32_t capacity;
  };
  int32_t appended = 0;
  // Capacity rises by 20, 40 and 80, then by 100 twice, since doubling 80 would pass the 100 given
  // to the constructor. Each count is the first that no longer fits, such as 21 after 20.
  for (const Step& s : {Step{1, 20}, Step{21, 60}, Step{61, 140}, Step{141, 240}, Step{241, 340}}) {
    while (appended < s.count) a.Append(appended++);
    EXPECT_EQ(a.Capacity(), s.capacity) << s.count;
  }
  EXPECT_TRUE(a.Contains(140));
  EXPECT_FALSE(a.Contains(241));
  for (int32_t i = 0; i < a.Count(); ++i) ASSERT_EQ(a[i], i);
}

TEST(IntegerArray, DeleteKeepsCapacityAndShrinkReleasesOnlyPastTheStep) {
  TVelIntegerArray a(0, 100, 10);
  for (int i = 0; i < 5; ++i) a.Append(i * 10);
  a.Delete(4);
  EXPECT_EQ(a.Count(), 4);
  EXPECT_EQ(a.Capacity(), 20);
  a.Delete(0);
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(a[2], 30);
  a.SetSize(2);  // 20 - 2 = 18 spare > shrink step 10: cut to exactly 2
  EXPECT_EQ(a.Capacity(), 2);
  a.SetSize(0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Count(), 0);
}

}  // namespace
}  // namespace vel
