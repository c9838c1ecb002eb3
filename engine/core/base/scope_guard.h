#pragma once
// Clean-up that belongs to a scope rather than to a catch clause.
//
// ScopeGuard runs its action on every way out of the scope (a return or an error) unless
// it was dismissed: a temporary state (a flag, a held lock, a half-built object) gets an
// owner, so a failure path needs no catch-clean-rethrow. Its action must not throw; one
// that can goes through CleanupQuietly.
//
// CleanupOnFailure runs its clean-up only when an error leaves the scope (the "close on
// failure" of an open, the byte given back when what it guards could not be written): what
// a catch-clean-rethrow did, without the catch. Its clean-up may raise; that failure is
// dropped through CleanupQuietly, because the error already leaving is the one to report.
//
// FirstError runs the steps of a clean-up that must go on past a failing step (every lock
// of a session given back, whatever one of them does) and keeps the first error for the
// caller to raise once all steps have run.
//
// CleanupQuietly runs a clean-up whose own failure cannot be reported: in a destructor, or
// while another error is already leaving the scope (that first error is the one the caller
// must see). It is the one place the engine drops an error on purpose; it never turns an
// error into an answer, because it returns nothing.
#include <exception>
#include <type_traits>
#include <utility>

namespace vel {

template <typename Cleanup>
void CleanupQuietly(Cleanup&& cleanup) noexcept {
  try {
    std::forward<Cleanup>(cleanup)();
  } catch (...) {
    // See above: a destructor or an unwinding scope has no one to report to.
  }
}

template <typename Action>
class ScopeGuard {
 public:
  explicit ScopeGuard(Action action) : action_(std::move(action)) {}
  ~ScopeGuard() {
    if (active_) action_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // The scope succeeded: the clean-up is not wanted.
  void Dismiss() { active_ = false; }

 private:
  static_assert(std::is_nothrow_invocable_v<Action&>,
                "a scope guard's action runs during unwinding and must not throw");
  Action action_;
  bool active_ = true;
};

template <typename Cleanup>
class CleanupOnFailure {
 public:
  explicit CleanupOnFailure(Cleanup cleanup)
      : cleanup_(std::move(cleanup)), errors_on_entry_(std::uncaught_exceptions()) {}
  ~CleanupOnFailure() {
    if (active_ && std::uncaught_exceptions() > errors_on_entry_) CleanupQuietly(cleanup_);
  }
  CleanupOnFailure(const CleanupOnFailure&) = delete;
  CleanupOnFailure& operator=(const CleanupOnFailure&) = delete;

  // What the clean-up would undo is kept even if a later step of the scope fails.
  void Dismiss() { active_ = false; }

 private:
  Cleanup cleanup_;
  int errors_on_entry_;
  bool active_ = true;
};

class FirstError {
 public:
  // Runs the step; false when it raised (its error kept unless an earlier one was).
  template <typename Step>
  bool Run(Step&& step) noexcept {
    try {
      std::forward<Step>(step)();
      return true;
    } catch (...) {
      if (!error_) error_ = std::current_exception();
      return false;
    }
  }
  explicit operator bool() const { return error_ != nullptr; }
  // Raises the first error kept, if any.
  void Rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::exception_ptr error_;
};

}  // namespace vel
