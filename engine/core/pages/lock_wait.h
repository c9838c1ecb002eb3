#pragma once
// Waiting for a lock that another workstation holds.
//
// Every retry loop of a lock sleeps through one TVelLockWait, which adds up the time slept
// and tells the installed observer (the program's wait dialog) about it: when the wait
// starts, after each sleep with the time waited so far, and when it ends. The engine starts
// no thread: the observer runs on the waiting thread and may handle the GUI's events there.
// It answers whether to go on; when the person gives up, the request stops trying and
// fails as if its attempts had run out. Only the outermost wait of a thread talks to the
// observer: a wait begun while the observer handles events (it must keep the program's
// database work out) just sleeps.
#include <cstdint>

namespace vel {

class TVelLockWaitObserver {
 public:
  virtual ~TVelLockWaitObserver() = default;
  virtual void LockWaitStarted() = 0;
  // After each sleep; waited_ms adds up what the request slept. False: give up now.
  virtual bool LockWaitGoesOn(int64_t waited_ms) = 0;
  virtual void LockWaitEnded() = 0;
};

// The installed observer (nullptr: none, waits only sleep); Set returns the previous one.
TVelLockWaitObserver* LockWaitObserver();
TVelLockWaitObserver* SetLockWaitObserver(TVelLockWaitObserver* observer);

// One request's wait; ends (for the observer) when destroyed.
class TVelLockWait {
 public:
  TVelLockWait() = default;
  ~TVelLockWait();
  TVelLockWait(const TVelLockWait&) = delete;
  TVelLockWait& operator=(const TVelLockWait&) = delete;

  // Sleeps ms through the injectable sleeper; false once the person gave up (from then on
  // without sleeping).
  bool Sleep(int64_t ms);
  bool GaveUp() const { return gave_up_; }
  int64_t WaitedMs() const { return waited_ms_; }

 private:
  TVelLockWaitObserver* observer_ = nullptr;  // set while this wait talks to it
  int64_t waited_ms_ = 0;
  bool started_ = false;
  bool gave_up_ = false;
};

}  // namespace vel
