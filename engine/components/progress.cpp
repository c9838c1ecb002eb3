/*
 * Keeps the process's current wait window and feeds it from two sources: the engine's lock waits,
 * through an observer, and the steps of long operations. With no window installed, waits and steps
 * simply go on.
 */
#include "engine/components/progress.h"

#include <atomic>

#include "engine/core/pages/lock_wait.h"

namespace vel {

namespace {
std::atomic<TVelWaitUi*> g_wait_ui{nullptr};

// The engine's lock waits, passed on to the wait window installed when each wait starts.
class LockWaitToWaitUi : public TVelLockWaitObserver {
 public:
  void LockWaitStarted() override {
    // Kept until LockWaitEnded, so a window swapped in meanwhile gets no stop without a start; the
    // old window must live that long.
    ui_ = WaitUi();
    if (ui_) ui_->StartLockWait();
  }
  bool LockWaitGoesOn(int64_t waited_ms) override {
    return !ui_ || ui_->LockWaitGoesOn(waited_ms);
  }
  void LockWaitEnded() override {
    if (ui_) ui_->StopLockWait();
    ui_ = nullptr;
  }

 private:
  TVelWaitUi* ui_ = nullptr;
};

LockWaitToWaitUi g_lock_wait_observer;
}  // namespace

TVelWaitUi* WaitUi() { return g_wait_ui.load(); }
TVelWaitUi* SetWaitUi(TVelWaitUi* ui) {
  SetLockWaitObserver(ui ? &g_lock_wait_observer : nullptr);
  // Returns the previous window, so a caller can put it back.
  return g_wait_ui.exchange(ui);
}

void TVelWaitSteps::Before() {
  if (silent_) return;
  if (TVelWaitUi* ui = WaitUi()) {
    ui->SetProgress(0);
    ui->StartWait(message_);
  }
}

bool TVelWaitSteps::Step(int32_t percent) {
  if (silent_) return true;
  TVelWaitUi* ui = WaitUi();
  if (!ui) return true;
  ui->SetProgress(percent);
  return ui->ProcessMessages();
}

void TVelWaitSteps::After() {
  if (silent_) return;
  if (TVelWaitUi* ui = WaitUi()) ui->StopWait();
}

}  // namespace vel
