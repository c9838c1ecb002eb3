#include "engine/core/pages/lock_wait.h"

#include <atomic>

#include "engine/core/base/scope_guard.h"
#include "platform/os/system.h"

namespace vel {

namespace {
std::atomic<TVelLockWaitObserver*> g_observer{nullptr};
// Whether this thread's observer is already in a wait (its event handling may reach the
// engine again; that inner wait must not start a second dialog or handle events itself).
thread_local bool t_observer_busy = false;
}  // namespace

TVelLockWaitObserver* LockWaitObserver() { return g_observer.load(); }

TVelLockWaitObserver* SetLockWaitObserver(TVelLockWaitObserver* observer) {
  return g_observer.exchange(observer);
}

TVelLockWait::~TVelLockWait() {
  if (!observer_) return;
  t_observer_busy = false;
  // Closing the dialog cannot undo the request's outcome; nothing to report here.
  CleanupQuietly([&] { observer_->LockWaitEnded(); });
}

bool TVelLockWait::Sleep(int64_t ms) {
  if (gave_up_) return false;
  if (!started_) {
    started_ = true;
    TVelLockWaitObserver* observer = LockWaitObserver();
    if (observer && !t_observer_busy) {
      t_observer_busy = true;
      observer_ = observer;
      observer_->LockWaitStarted();
    }
  }
  platform::SleepMs(ms);
  waited_ms_ += ms;
  if (observer_ && !observer_->LockWaitGoesOn(waited_ms_)) gave_up_ = true;
  return !gave_up_;
}

}  // namespace vel
