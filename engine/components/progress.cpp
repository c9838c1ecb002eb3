#include "engine/components/progress.h"

#include <atomic>

namespace vel {

namespace {
std::atomic<TVelWaitUi*> g_wait_ui{nullptr};
}  // namespace

TVelWaitUi* WaitUi() { return g_wait_ui.load(); }
TVelWaitUi* SetWaitUi(TVelWaitUi* ui) { return g_wait_ui.exchange(ui); }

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
