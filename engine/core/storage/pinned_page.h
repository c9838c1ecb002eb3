#pragma once
// PinnedPage: holds one page pinned through its page manager for a scope and releases it on
// every path (the page manager's rule: one release per pin, also on failure).
#include "engine/core/pages/page_manager.h"

namespace vel {

class PinnedPage {
 public:
  PinnedPage(TVelPageManager& pm, TVelPage* page) : pm_(pm), page_(page) {}
  ~PinnedPage() { Release(); }
  PinnedPage(const PinnedPage&) = delete;
  PinnedPage& operator=(const PinnedPage&) = delete;

  TVelPage* operator->() const { return page_; }
  TVelPage* get() const { return page_; }
  void Release() {
    if (page_ != nullptr) pm_.ReleasePage(page_);
    page_ = nullptr;
  }

 private:
  TVelPageManager& pm_;
  TVelPage* page_;
};

}  // namespace vel
