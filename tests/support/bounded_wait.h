#pragma once
// Waits on another process that give up: a child that hangs (a lock never released, a
// pipe never written) fails its test after a generous bound instead of stalling the whole
// run. The bound is a safety net, not a measurement: nothing asserts on how long a wait took.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vel_testing {

inline constexpr int kChildWaitSeconds = 300;

// The child's wait status, as waitpid gives it; after the bound the child is killed and
// reaped, and its status says so (signalled by SIGKILL).
inline int WaitChild(pid_t pid, int seconds = kChildWaitSeconds) {
  int status = 0;
  for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 10) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return status;
    ::usleep(10 * 1000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return status;
}

// Reads one byte from fd; false when nothing came within the bound (or the pipe closed).
inline bool ReadWithin(int fd, char* c, int seconds = kChildWaitSeconds) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, seconds * 1000) <= 0) return false;
  return ::read(fd, c, 1) == 1;
}

}  // namespace vel_testing
