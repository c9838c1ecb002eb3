// Numbers drawn in processes that fork made from one parent: each process draws its own.
// The engine starts every new page's change counter at such a number, and a workstation
// trusts a cached page whose counter matches the file's; two tills started by one process
// that drew the same numbers would take each other's new pages for the copies they cache.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "platform/os/system.h"

namespace platform {
namespace {

constexpr int32_t kBound = 0x3FFFFFFF;
constexpr int kDraws = 4;

std::vector<int32_t> Draws() {
  std::vector<int32_t> drawn;
  for (int i = 0; i < kDraws; ++i) drawn.push_back(RandomBelow(kBound));
  return drawn;
}

// A child's draws, through a pipe.
std::vector<int32_t> DrawsInChild() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::vector<int32_t> drawn = Draws();
    const ssize_t size = static_cast<ssize_t>(drawn.size() * sizeof(int32_t));
    _exit(write(fds[1], drawn.data(), static_cast<size_t>(size)) == size ? 0 : 1);
  }
  close(fds[1]);
  std::vector<int32_t> drawn(kDraws);
  const ssize_t size = static_cast<ssize_t>(drawn.size() * sizeof(int32_t));
  const bool got = child > 0 && read(fds[0], drawn.data(), static_cast<size_t>(size)) == size;
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? drawn : std::vector<int32_t>{};
}

TEST(RandomBelowTest, ProcessesForkedFromOneParentDrawTheirOwnNumbers) {
  // The parent has drawn before it forks, as a program that made its file first does.
  EXPECT_LT(RandomBelow(kBound), kBound);
  const std::vector<int32_t> first = DrawsInChild();
  const std::vector<int32_t> second = DrawsInChild();
  const std::vector<int32_t> parent = Draws();
  ASSERT_EQ(first.size(), static_cast<size_t>(kDraws));
  ASSERT_EQ(second.size(), static_cast<size_t>(kDraws));
  std::set<int32_t> all(first.begin(), first.end());
  all.insert(second.begin(), second.end());
  all.insert(parent.begin(), parent.end());
  // Twelve draws below 2^30 repeat by chance about once in 10^7 runs.
  EXPECT_EQ(all.size(), static_cast<size_t>(3 * kDraws));
  for (int32_t n : all) {
    EXPECT_GE(n, 0);
    EXPECT_LT(n, kBound);
  }
}

TEST(RandomBelowTest, EmptyAndSingleRanges) {
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomBelow(-5), 0);
  EXPECT_EQ(RandomBelow(1), 0);
}

}  // namespace
}  // namespace platform
