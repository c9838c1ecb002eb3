#pragma once
// Clocks, sleeping, free memory, the thread's stack and random numbers.
//
// Every retry loop of the engine sleeps through CurrentSleeper(), so a test can install a
// sleeper that only counts and run a 90-second retry budget in milliseconds.
#include <cstdint>

namespace platform {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepMs(int64_t milliseconds) = 0;
};

// The sleeper in force: the real one unless a test installed another.
Sleeper& CurrentSleeper();
// Installs a sleeper (nullptr restores the real one); returns the previous one or nullptr
// when the real one was in force. The sleeper is borrowed and must outlive its use.
Sleeper* SetSleeper(Sleeper* sleeper);
// Shorthand for CurrentSleeper().SleepMs(ms).
void SleepMs(int64_t milliseconds);

// RAII: installs a sleeper for one scope.
class ScopedSleeper {
 public:
  explicit ScopedSleeper(Sleeper* sleeper) : previous_(SetSleeper(sleeper)) {}
  ~ScopedSleeper() { SetSleeper(previous_); }
  ScopedSleeper(const ScopedSleeper&) = delete;
  ScopedSleeper& operator=(const ScopedSleeper&) = delete;

 private:
  Sleeper* previous_;
};

// Milliseconds of a monotonic clock (CLOCK_MONOTONIC); only differences mean anything.
int64_t MonotonicMs();

// Physical memory available to the process, in bytes, from /proc/meminfo's MemAvailable
// (MemFree when the kernel has no MemAvailable); 0 when it cannot be read.
uint64_t FreePhysicalMemory();

// The running thread's stack: addresses from lowest (where it ends as it grows down) to
// highest. A thread's own size, or for the main thread what its limit lets it grow to; where
// that limit is unlimited (the stack would read as the whole gap to the next mapping, tens
// of terabytes), kUnlimitedStackBytes, Linux's default, so that what recurses by the stack
// stays bounded. Told once per thread. Both 0 when it cannot be told.
struct StackBounds {
  uintptr_t lowest = 0;
  uintptr_t highest = 0;
};
constexpr uint64_t kUnlimitedStackBytes = uint64_t{8} << 20;
StackBounds ThreadStackBounds();

// A uniformly drawn integer in [0, bound) (0 when bound <= 0), from a per-thread generator
// seeded from the system's random source, and seeded again in a child process fork made.
int32_t RandomBelow(int32_t bound);
// Fills a buffer with bytes from the system's random source.
void RandomBytes(void* buffer, int64_t count);

}  // namespace platform
