/*
 * Checks that generated names are the prefix plus a number of one to six digits without leading
 * zeros, and that names reported as taken are passed over.
 */
#include "engine/core/base/unique_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/base/vel_exception.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

TEST(MakeUniqueName, PrefixThenUpToSixDigitsNeverAUsedOne) {
  const std::string prefix = "TEMPORARY_TABLE_";
  for (int i = 0; i < 50; ++i) {
    const std::string name = MakeUniqueName(prefix);
    ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0);
    const std::string digits = name.substr(prefix.size());
    ASSERT_GE(digits.size(), 1u);
    ASSERT_LE(digits.size(), 6u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_TRUE(digits == "0" || digits[0] != '0') << digits;
  }
  // Every name but one is taken: the free one is found.
  const std::string free_name = "Expr424242";
  int asked = 0;
  // The callback answers true for a name already in use. If it does so for each candidate, the
  // search ends with error 20296 instead of running on.
  const std::string name = MakeUniqueName("Expr", [&](const std::string& n) {
    ++asked;
    return n != free_name;
  });
  EXPECT_EQ(name, free_name);
  EXPECT_GT(asked, 1);
  EXPECT_VEL_ERROR(20296, MakeUniqueName("X", [](const std::string&) { return true; }));
}

}  // namespace
}  // namespace vel
