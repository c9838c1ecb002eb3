// The clean-up owners: a clean-up on failure runs only when an error leaves its scope (also
// in a scope inside a destructor that runs while another error unwinds), never hides the
// error leaving, and FirstError runs every step and keeps the first error.
#include "engine/core/base/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vel {
namespace {

struct FailureCase {
  const char* name;
  bool scope_fails;
  bool dismissed;
  bool cleanup_fails;
  bool expect_cleanup;
};

TEST(CleanupOnFailureTest, RunsOnlyWhenAnErrorLeavesTheScope) {
  const FailureCase cases[] = {
      {"scope succeeds", false, false, false, false},
      {"scope fails", true, false, false, true},
      {"scope fails after dismiss", true, true, false, false},
      {"clean-up fails too", true, false, true, true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool cleaned = false;
    std::string seen;
    try {
      CleanupOnFailure undo([&] {
        cleaned = true;
        if (c.cleanup_fails) throw std::runtime_error("clean-up");
      });
      if (c.dismissed) undo.Dismiss();
      if (c.scope_fails) throw std::runtime_error("scope");
    } catch (const std::runtime_error& e) {
      seen = e.what();
    }
    EXPECT_EQ(cleaned, c.expect_cleanup);
    // The error that left the scope is the one the caller sees.
    EXPECT_EQ(seen, c.scope_fails ? "scope" : "");
  }
}

// A scope in a destructor that runs while another error unwinds, and ends normally.
struct ClosesOnDestruction {
  bool* cleaned;
  ~ClosesOnDestruction() {
    CleanupOnFailure undo([&] { *cleaned = true; });
  }
};

TEST(CleanupOnFailureTest, AScopeEndingNormallyDuringUnwindingIsNoFailure) {
  bool cleaned = false;
  try {
    ClosesOnDestruction closer{&cleaned};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(cleaned);
}

TEST(FirstErrorTest, RunsEveryStepAndKeepsTheFirstError) {
  FirstError first;
  std::vector<int> ran;
  EXPECT_TRUE(first.Run([&] { ran.push_back(1); }));
  EXPECT_FALSE(first.Run([&] {
    ran.push_back(2);
    throw std::runtime_error("second step");
  }));
  EXPECT_FALSE(first.Run([&] {
    ran.push_back(3);
    throw std::logic_error("third step");
  }));
  EXPECT_TRUE(first.Run([&] { ran.push_back(4); }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
  ASSERT_TRUE(static_cast<bool>(first));
  EXPECT_THROW(first.Rethrow(), std::runtime_error);
  EXPECT_NO_THROW(FirstError{}.Rethrow());
}

}  // namespace
}  // namespace vel
