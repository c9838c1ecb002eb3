#include "platform/os/system.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace platform {

namespace {

class RealSleeper final : public Sleeper {
 public:
  void SleepMs(int64_t milliseconds) override {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

RealSleeper real_sleeper;
std::atomic<Sleeper*> installed_sleeper{nullptr};

}  // namespace

Sleeper& CurrentSleeper() {
  Sleeper* s = installed_sleeper.load(std::memory_order_acquire);
  return s ? *s : real_sleeper;
}

Sleeper* SetSleeper(Sleeper* sleeper) {
  return installed_sleeper.exchange(sleeper, std::memory_order_acq_rel);
}

void SleepMs(int64_t milliseconds) { CurrentSleeper().SleepMs(milliseconds); }

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint64_t FreePhysicalMemory() {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  uint64_t available = 0, free_kb = 0;
  bool have_available = false;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
      available = kb;
      have_available = true;
    } else if (std::sscanf(line, "MemFree: %llu kB", &kb) == 1) {
      free_kb = kb;
    }
  }
  std::fclose(f);
  return (have_available ? available : free_kb) * 1024ULL;
}

StackBounds ThreadStackBounds() {
  thread_local const StackBounds bounds = [] {
    StackBounds told;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return told;
    void* address = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
    pthread_attr_destroy(&attributes);
    if (!known || address == nullptr || size == 0) return told;
    told.highest = reinterpret_cast<uintptr_t>(address) + size;
    // Only the main thread's stack follows RLIMIT_STACK; a thread's own size is always
    // finite.
    rlimit limit{};
    const bool unlimited = getpid() == static_cast<pid_t>(gettid()) &&
                           getrlimit(RLIMIT_STACK, &limit) == 0 &&
                           limit.rlim_cur == RLIM_INFINITY;
    if (unlimited && size > kUnlimitedStackBytes) size = kUnlimitedStackBytes;
    told.lowest = told.highest - size;
    return told;
  }();
  return bounds;
}

void RandomBytes(void* buffer, int64_t count) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    ssize_t n = getrandom(p, static_cast<size_t>(count), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No kernel source: fall back to the C++ library's device.
      std::random_device rd;
      for (; count > 0; --count) *p++ = static_cast<unsigned char>(rd());
      return;
    }
    p += n;
    count -= n;
  }
}

int32_t RandomBelow(int32_t bound) {
  if (bound <= 0) return 0;
  // Seeded again in a process that fork made: a child would otherwise draw its parent's
  // numbers, and two children of one parent each other's. The change counters new pages
  // start at must differ between workstations: a till that cached a page would take another
  // till's new page written over it for the copy it holds.
  thread_local std::mt19937 generator;
  thread_local pid_t seeded_in = 0;
  const pid_t pid = getpid();
  if (seeded_in != pid) {
    uint32_t seed[4];
    RandomBytes(seed, sizeof seed);
    std::seed_seq seq(seed, seed + 4);
    generator.seed(seq);
    seeded_in = pid;
  }
  return std::uniform_int_distribution<int32_t>(0, bound - 1)(generator);
}

}  // namespace platform
