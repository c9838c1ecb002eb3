#pragma once
// The one process-wide wait window (progress bar, Abort) of long component work: copy,
// import, restructure, repair and compact. The components stay free of any GUI: they call
// this interface, the program installs the real window at start-up (toolkit/forms),
// tests install scripted ones. With nothing installed there is no window and the work is
// never aborted. (The password and repair questions are TVelDatabaseDialogs.)
#include <cstdint>
#include <functional>
#include <string>

namespace platform::dataset {
class TDataSet;
}

namespace vel {

// The wait window. StartWait arms it (bar at 0); the window decides itself when to show.
class TVelWaitUi {
 public:
  virtual ~TVelWaitUi() = default;
  virtual void StartWait(const std::string& message) = 0;
  virtual void SetProgress(int32_t percent) = 0;
  // Lets the window handle pending events; false once the user pressed Abort.
  virtual bool ProcessMessages() = 0;
  virtual void StopWait() = 0;

  // A wait for a lock that another workstation holds (engine/core/pages/lock_wait.h): the
  // window shows once the request has waited about a second, with the time waited and a
  // way to give up, and keeps the program's windows painted meanwhile. Without a window
  // of its own a wait ui never gives up.
  virtual void StartLockWait() {}
  // False: the person gave up waiting.
  virtual bool LockWaitGoesOn(int64_t waited_ms) {
    (void)waited_ms;
    return true;
  }
  virtual void StopLockWait() {}
};

// The installed wait window (nullptr: none); Set returns the previous one. It also hears of
// the engine's lock waits.
TVelWaitUi* WaitUi();
TVelWaitUi* SetWaitUi(TVelWaitUi* ui);

// A progress event: sender, percentage done (0 to 100), Continue (set false to stop).
using TVelProgressEvent =
    std::function<void(platform::dataset::TDataSet& sender, int32_t percent, bool& cont)>;

// The default handling of one long operation through the wait window, used when the
// caller assigned no events of its own: Before starts the window with the message, Step
// moves the bar and answers Continue, After stops it. Silent does nothing at all.
class TVelWaitSteps {
 public:
  TVelWaitSteps(std::string message, bool silent) : message_(std::move(message)), silent_(silent) {}
  void Before();
  bool Step(int32_t percent);
  void After();

 private:
  std::string message_;
  bool silent_;
};

}  // namespace vel
