#pragma once
// The hourglass while a long action runs: shown for the life of the guard and always
// taken away again, also when the action throws. Guards nest.
namespace toolkit::forms {

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace toolkit::forms
