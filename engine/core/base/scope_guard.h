#pragma once
// Clean-up that belongs to a scope rather than to a catch clause.
//
// ScopeGuard runs its action on every way out of the scope (a return or an error) unless
// it was dismissed: a temporary state (a flag, a held lock, a half-built object) gets an
// owner, so a failure path needs no catch-clean-rethrow. Its action must not throw; one
// that can goes through CleanupQuietly.
//
// CleanupQuietly runs a clean-up whose own failure cannot be reported: in a destructor, or
// while another error is already leaving the scope (that first error is the one the caller
// must see). It is the one place the engine drops an error on purpose; it never turns an
// error into an answer, because it returns nothing.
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

}  // namespace vel
