#pragma once
// TVelPagePin: one pin of a page, handed out by the page manager's GetPage and AddNewPage.
//
// Move-only; the pin releases the page (TVelPageManager's rule: one release per pin) when it
// is destroyed, reassigned or released by hand, on every path out of a scope, failures
// included. An empty pin holds nothing and releases nothing. The page object belongs to the
// page manager; a pin only keeps it in use.
#include <cassert>
#include <utility>

namespace vel {

class TVelPage;
class TVelPageManager;

class TVelPagePin {
 public:
  TVelPagePin() = default;
  ~TVelPagePin() { Release(); }
  TVelPagePin(TVelPagePin&& other) noexcept
      : manager_(std::exchange(other.manager_, nullptr)),
        page_(std::exchange(other.page_, nullptr)) {}
  TVelPagePin& operator=(TVelPagePin&& other) noexcept {
    if (this != &other) {
      Release();
      manager_ = std::exchange(other.manager_, nullptr);
      page_ = std::exchange(other.page_, nullptr);
    }
    return *this;
  }
  TVelPagePin(const TVelPagePin&) = delete;
  TVelPagePin& operator=(const TVelPagePin&) = delete;

  TVelPage* get() const { return page_; }
  TVelPage* operator->() const { return page_; }
  TVelPage& operator*() const { return *page_; }
  explicit operator bool() const { return page_ != nullptr; }
  // Releases the page now; the pin is empty afterwards.
  void Release() noexcept;

 private:
  friend class TVelPageManager;
  TVelPagePin(TVelPageManager* manager, TVelPage* page) : manager_(manager), page_(page) {
    assert(manager != nullptr && page != nullptr && "a pin holds a page of a manager");
  }

  TVelPageManager* manager_ = nullptr;
  TVelPage* page_ = nullptr;
};

}  // namespace vel
