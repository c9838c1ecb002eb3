#pragma once
// The windows the database components show of their own: the password question and the
// one process-wide wait window with a progress bar and an Abort button. The components
// stay free of any GUI: they call these interfaces, the program installs the real windows
// at start-up (platform/forms), tests install scripted ones. With nothing installed there
// is no wait window (work is never aborted) and no password question.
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
};

// The questions and notices of the database component.
class TVelDatabaseUi {
 public:
  virtual ~TVelDatabaseUi() = default;
  // True (password set to the typed text, even empty) when the user answered OK; false when
  // cancelled (password unchanged).
  virtual bool AskDatabasePassword(const std::string& name, std::string& password) = 0;
  // A Yes/No question; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // A warning with an OK button.
  virtual void Warning(const std::string& text) = 0;
};

// The installed windows (nullptr: none). Set* return the previous ones.
TVelWaitUi* WaitUi();
TVelWaitUi* SetWaitUi(TVelWaitUi* ui);
TVelDatabaseUi* DatabaseUi();
TVelDatabaseUi* SetDatabaseUi(TVelDatabaseUi* ui);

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
