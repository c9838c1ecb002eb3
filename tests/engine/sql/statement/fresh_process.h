#pragma once
// What the tests of how deep a statement may nest need to run it where the stack is known:
// a thread of a given stack, and a fresh process whose first error is its own.
#include <gtest/gtest.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace vel::sql_testing {

// Runs body on a thread of its own with a stack of the given size, mapped here (the C
// library could hand a thread asking for less a larger stack it keeps for reuse), with an
// unmapped page below it.
inline void OnThreadWithStack(size_t stack, const std::function<void()>& body) {
  const size_t guard = 64 << 10;
  void* mapped = mmap(nullptr, stack + guard, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(mprotect(mapped, guard, PROT_NONE), 0);
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstack(&attributes, static_cast<char*>(mapped) + guard, stack), 0);
  pthread_t thread;
  const auto call = [](void* f) -> void* {
    (*static_cast<const std::function<void()>*>(f))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, call, const_cast<std::function<void()>*>(&body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  munmap(mapped, stack + guard);
}

// Runs the test named (Suite.Name) again in a process of its own, started with the variable
// given set (and the stack limit given, when one is): the child's first error is its own.
// Fails unless the child ended well, by exit.
inline void RunTestInChildProcess(const std::string& test, const std::string& variable,
                                  const rlimit* stack = nullptr) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
  if (stack != nullptr) {
    ASSERT_EQ(setrlimit(RLIMIT_STACK, stack), 0);
  }
  std::string filter = "--gtest_filter=" + test;
  char program[] = "/proc/self/exe";
  char* arguments[] = {program, filter.data(), nullptr};
  std::vector<std::string> variables = {variable};
  for (char** v = environ; *v != nullptr; ++v) variables.emplace_back(*v);
  std::vector<char*> environment;
  for (std::string& v : variables) environment.push_back(v.data());
  environment.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program, nullptr, nullptr, arguments, environment.data());
  if (stack != nullptr) {
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &limit), 0);
  }
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << variable << ": the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << variable;
}

}  // namespace vel::sql_testing
