#pragma once
// A second process for tests that need two workstations on one file: the child runs a
// body and the two sides step in lock-step over two pipes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

#include "platform/os/system.h"
#include "tests/support/bounded_wait.h"

namespace vel::components_testing {

// Steps of the two processes in lock-step over two pipes.
class Peer {
 public:
  Peer() {
    if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) std::abort();
  }
  ~Peer() {
    for (int fd : {to_child_[0], to_child_[1], to_parent_[0], to_parent_[1]}) close(fd);
  }
  // Runs body in a child process that exits with the body's answer (0 = fine).
  void Start(const std::function<int()>& body) {
    pid_ = fork();
    if (pid_ == 0) {
      in_child_ = true;
      int code = 1;
      try {
        code = body();
      } catch (const std::exception& e) {
        fprintf(stderr, "child: %s\n", e.what());
        code = 2;
      }
      _exit(code);
    }
  }
  void Signal(char c) {
    if (write(in_child_ ? to_parent_[1] : to_child_[1], &c, 1) != 1) std::abort();
  }
  // The other side's next signal; 0 when none came within seconds (or the pipe closed).
  char Wait(int seconds = vel_testing::kChildWaitSeconds) {
    char c = 0;
    if (!vel_testing::ReadWithin(in_child_ ? to_child_[0] : to_parent_[0], &c, seconds)) return 0;
    return c;
  }
  int Join() {
    const int status = vel_testing::WaitChild(pid_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }

 private:
  int to_child_[2];
  int to_parent_[2];
  pid_t pid_ = -1;
  bool in_child_ = false;
};

// Sleeps a real millisecond per call (so the other process gets on) and counts the calls.
class ShortSleeper : public platform::Sleeper {
 public:
  void SleepMs(int64_t) override {
    ++calls;
    usleep(1000);
  }
  int64_t calls = 0;
};

}  // namespace vel::components_testing
