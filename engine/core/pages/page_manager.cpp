#include "engine/core/pages/page_manager.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <unordered_set>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/file.h"
#include "platform/os/system.h"

namespace vel {

TVelSessionPages::TVelSessionPages() = default;
TVelSessionPages::~TVelSessionPages() = default;

TVelPageManager::TVelPageManager() {
  int64_t by_memory = static_cast<int64_t>(MemoryManager().GetFreeMemorySize()) / 65536;
  cache_size_ = static_cast<int32_t>(std::min<int64_t>(1000, by_memory));
}

// Uncommitted pages of a session are discarded with their lists: a destructor cannot report
// them, and the file keeps the last committed state.
TVelPageManager::~TVelPageManager() { FreeSpareBuffers(); }

void TVelPagePin::Release() noexcept {
  if (page_) manager_->ReleasePage(page_);
  page_ = nullptr;
  manager_ = nullptr;
}

void TVelPageManager::SetPageSize(int32_t page_size, int32_t header_size) {
  if (page_size != page_size_) FreeSpareBuffers();
  page_size_ = page_size;
  header_size_ = header_size;
  data_size_ = page_size - header_size;
}

TVelSessionPages* TVelPageManager::FindSessionRecord(int32_t session_id) {
  for (auto& rec : sessions_) {
    if (rec->session_id == session_id) return rec.get();
  }
  return nullptr;
}

const TVelSessionPages* TVelPageManager::FindSession(int32_t session_id) const {
  for (auto& rec : sessions_) {
    if (rec->session_id == session_id) return rec.get();
  }
  return nullptr;
}

TVelSessionPages& TVelPageManager::SessionRecord(int32_t session_id) {
  if (TVelSessionPages* rec = FindSessionRecord(session_id)) return *rec;
  sessions_.push_back(std::make_unique<TVelSessionPages>());
  sessions_.back()->session_id = session_id;
  return *sessions_.back();
}

bool TVelPageManager::SessionHasChanges(int32_t session_id) const {
  const TVelSessionPages* rec = FindSession(session_id);
  return rec && (rec->dirty->Count() > 0 || !rec->new_pages.empty() || !rec->freed_pages.empty());
}

void TVelPageManager::DropFromCache(int32_t page_no) {
  TVelPage* stale = shared_cache_.Find(page_no);
  if (!stale) return;
  if (stale->use_count == 0) {
    shared_cache_.Delete(page_no);
    return;
  }
  detached_.reserve(detached_.size() + 1);  // the move below cannot fail then
  std::unique_ptr<TVelPage> pinned = shared_cache_.Take(page_no);
  pinned->list = nullptr;  // destroyed or re-listed by its holder's last release
  detached_.push_back(std::move(pinned));
}

void TVelPageManager::MarkPageFreed(int32_t session_id, int32_t page_no) {
  SessionRecord(session_id).freed_pages.push_back(page_no);
}

void TVelPageManager::CheckPageType(const TVelPage& page, uint16_t expected_type) const {
  if (header_size_ == 0 || expected_type == kAnyPageType || page.PageType() == expected_type) {
    return;
  }
  RaiseFmt(kErrInvalidPageTypePossibly,
           {static_cast<int>(expected_type), static_cast<int>(page.PageType())});
}

TVelPagePin TVelPageManager::GetPage(int32_t session_id, int32_t page_no, uint16_t expected_type) {
  return TVelPagePin(this, PinPage(session_id, page_no, expected_type));
}

TVelPagePin TVelPageManager::GetRememberedPage(int32_t session_id, int32_t page_no,
                                               uint16_t expected_type, TVelPageListing* listing) {
  NotThere found = NotThere::kNo;
  TVelPage* page = nullptr;
  {
    remembered_ = &found;
    ScopeGuard forget([this]() noexcept { remembered_ = nullptr; });
    try {
      page = PinPage(session_id, page_no, expected_type);
    } catch (const EVelException&) {
      // A place with no page fails the type check too; its image left the cache with it.
      if (found == NotThere::kNo) throw;
    }
  }
  if (found == NotThere::kNo) return TVelPagePin(this, page);
  if (page != nullptr) {
    // Nothing read there stays: the next read of this number reads the store again.
    ReleasePage(page);
    DropFromCache(page_no);
  }
  return PageNotThere(session_id, page_no, expected_type, found, listing);
}

TVelPagePin TVelPageManager::PageNotThere(int32_t, int32_t, uint16_t, NotThere, TVelPageListing*) {
  return TVelPagePin();
}

TVelPage* TVelPageManager::PinPage(int32_t session_id, int32_t page_no, uint16_t expected_type) {
  if (session_id == -1) Raise(kErrInvalidSessionID);
  TVelSessionPages& rec = SessionRecord(session_id);
  TVelPage* page = rec.dirty->Find(page_no);
  if (page) {
    if (!page->Buffer()) Unspill(rec, page);
    CheckPageType(*page, expected_type);
  } else {
    page = shared_cache_.Find(page_no);
    if (page) {
      // A pinned or changed copy is current for its holder; re-reading it would lose work.
      if (page->use_count == 0 && !page->dirty) {
        CleanupOnFailure drop([&] { shared_cache_.Delete(page_no); });
        page->CheckChangeCounter();
        // A page that an earlier read left here (read again when another process rewrote
        // it) may serve another use than the caller expects: checked like a fresh read.
        CheckPageType(*page, expected_type);
      } else {
        CheckPageType(*page, expected_type);
      }
      page->list = &shared_cache_;
    } else {
      std::unique_ptr<TVelPage> fresh = NewCachePage();
      fresh->page_no = page_no;
      fresh->session_id = session_id;
      ReadPage(fresh.get());
      CheckPageType(*fresh, expected_type);
      fresh->list = &shared_cache_;
      page = shared_cache_.Add(std::move(fresh));
    }
  }
  if (page->use_count > 0 && page->session_id != session_id) {
    Raise(kErrPageIsUsedBy);
  }
  page->session_id = session_id;
  page->pin_stamp = ++pin_clock_;
  ++page->use_count;
  ++rec.pins;
  assert(page->list != nullptr && page->list->Find(page_no) == page &&
         "a page handed out is owned by the cache or the session's dirty list");
  return page;
}

TVelPagePin TVelPageManager::AddNewPage(int32_t session_id, uint16_t page_type) {
  TVelSessionPages& rec = SessionRecord(session_id);
  auto page = std::make_unique<TVelPage>(this);
  AllocatePage(page.get());
  if (page->page_no == -1) Raise(kErrInvalidPageNumberAddNewPage);
  page->use_count = 1;
  ++rec.pins;
  page->dirty = true;
  page->loaded = false;
  if (header_size_ != 0) {
    page->SetPageType(page_type);
    page->SetChangeCounter(platform::RandomBelow(kInitialChangeCounterBound));
  }
  page->list = rec.dirty.get();
  page->session_id = session_id;
  DropFromCache(page->page_no);
  rec.new_pages.push_back(page->page_no);
  return TVelPagePin(this, rec.dirty->Add(std::move(page)));
}

void TVelPageManager::ReleasePage(TVelPage* page) {
  if (!page) return;
  assert(page->use_count > 0 && "one release per pin");
  assert((page->list == nullptr || page->list == &shared_cache_ ||
          page->list->Find(page->page_no) == page) &&
         "a page is listed where its list says");
  --page->use_count;
  if (TVelSessionPages* holder = FindSessionRecord(page->session_id)) --holder->pins;
  if (page->use_count == 0) page->loaded = false;
  if (!page->list) {
    // Detached from the cache while pinned (a newer copy replaced it).
    if (page->use_count > 0) return;
    auto it = std::find_if(detached_.begin(), detached_.end(),
                           [page](const auto& held) { return held.get() == page; });
    assert(it != detached_.end() && "a page without a list is a detached one");
    std::unique_ptr<TVelPage> owned = std::move(*it);
    detached_.erase(it);
    TVelSessionPages& rec = SessionRecord(owned->session_id);
    if (owned->dirty && !rec.dirty->Find(owned->page_no)) {
      owned->list = rec.dirty.get();
      QueueForSpill(rec, rec.dirty->Add(std::move(owned)));
    }
    return;  // otherwise destroyed with owned
  }
  if (page->use_count == 0 && page->list == &shared_cache_) {
    if (page->dirty) {
      TVelSessionPages& rec = SessionRecord(page->session_id);
      std::unique_ptr<TVelPage> owned = shared_cache_.Take(page->page_no);
      owned->list = rec.dirty.get();
      rec.dirty->Add(std::move(owned));
      QueueForSpill(rec, page);
    } else {
      shared_cache_.Touch(page);
    }
  } else if (page->use_count == 0) {
    // Back in its session's dirty list.
    QueueForSpill(SessionRecord(page->session_id), page);
  }
  if (page->list == &shared_cache_ && shared_cache_.Count() > cache_size_) {
    TVelPage* lru = shared_cache_.FindLeastRecentlyUsed();
    if (lru && lru->use_count == 0) KeepSpare(shared_cache_.Take(lru->page_no));
  }
}

std::unique_ptr<TVelPage> TVelPageManager::NewCachePage() {
  if (spare_pages_.empty()) return std::make_unique<TVelPage>(this);
  std::unique_ptr<TVelPage> page = std::move(spare_pages_.back());
  spare_pages_.pop_back();
  return page;
}

void TVelPageManager::KeepSpare(std::unique_ptr<TVelPage> page) {
  constexpr size_t kSparePages = 4;
  // Only a clean page with a buffer of its own, of the page size, is worth keeping; its
  // content means nothing once it is out of the cache.
  if (spare_pages_.size() >= kSparePages || page->dirty || page->use_count != 0 ||
      !page->Buffer() || !page->OwnsBuffer() || page->spill_offset != -1) {
    return;
  }
  page->page_no = -1;
  page->list = nullptr;
  page->session_id = 0;
  page->loaded = false;
  page->may_encrypt = true;
  page->validated_epoch = 0;
  page->pin_stamp = 0;
  page->spill_mark = 0;
  spare_pages_.push_back(std::move(page));
}

void TVelPageManager::CommitSession(int32_t session_id) { CommitSessionPages(session_id); }

void TVelPageManager::CheckCommit(int32_t session_id) {
  TVelSessionPages* rec = FindSessionRecord(session_id);
  if (!rec) return;
  for (int32_t i = 0; rec->pins > 0 && i < shared_cache_.Count(); ++i) {
    TVelPage* p = shared_cache_.AnyOrderAt(i);
    if (p->session_id == session_id && p->use_count > 0) {
      Raise(kErrSomeSessionPagesAre);
    }
  }
  TVelSortedPageList& dirty = *rec->dirty;
  for (int32_t i = 0; i < dirty.Count(); ++i) {
    TVelPage* p = dirty.At(i);
    if (!p->dirty) Raise(kErrInvalidDirtyPage);
    if (p->use_count > 0) Raise(kErrCannotWriteUsedPage);
  }
}

void TVelPageManager::CommitSessionPages(int32_t session_id) {
  ++settlements_;
  CheckCommit(session_id);
  TVelSessionPages* rec = FindSessionRecord(session_id);
  if (!rec) return;
  TVelSortedPageList& dirty = *rec->dirty;
  // Pages are written before the freed ones leave the maps: a crash in between leaks pages
  // instead of leaving live references to pages already handed out again. A page that is
  // both changed and freed is not written.
  const std::unordered_set<int32_t> freed(rec->freed_pages.begin(), rec->freed_pages.end());
  auto is_freed = [&](int32_t page_no) { return freed.count(page_no) != 0; };
  std::vector<TVelPage*> to_write;
  for (int32_t i = 0; i < dirty.Count(); ++i) {
    if (!is_freed(dirty.At(i)->page_no)) to_write.push_back(dirty.At(i));
  }
  [[maybe_unused]] const int32_t listed = dirty.Count();
  const size_t run_limit =
      static_cast<size_t>(std::max<int64_t>(1, kPageRunBytes / std::max(page_size_, 1)));
  for (size_t first = 0; first < to_write.size();) {
    size_t count = 1;
    while (count < run_limit && first + count < to_write.size() &&
           to_write[first + count]->page_no ==
               to_write[first]->page_no + static_cast<int32_t>(count)) {
      ++count;
    }
    TVelPage* const* run = to_write.data() + first;
    UnspillRun(*rec, run, static_cast<int32_t>(count));
    WritePageRun(run, static_cast<int32_t>(count));
    for (size_t k = 0; k < count; ++k) {
      TVelPage* p = run[k];
      p->dirty = false;
      std::unique_ptr<TVelPage> written = dirty.Take(p->page_no);
      written->spill_offset = -1;
      written->spill_mark = 0;
      DropFromCache(written->page_no);
      if (shared_cache_.Count() < cache_size_) {
        written->list = &shared_cache_;
        shared_cache_.Add(std::move(written));
      }
    }
    first += count;
  }
  assert(dirty.Count() == listed - static_cast<int32_t>(to_write.size()) &&
         "every written page left the dirty list");
  // The pages freed so far leave the list on every way out: after a failure the rest stay
  // listed for the next try.
  struct FreedPrefix {
    std::vector<int32_t>& pages;
    size_t done = 0;
    ~FreedPrefix() { pages.erase(pages.begin(), pages.begin() + static_cast<ptrdiff_t>(done)); }
  } prefix{rec->freed_pages};
  while (prefix.done < rec->freed_pages.size()) {
    const int32_t page_no = rec->freed_pages[prefix.done];
    FreePage(page_no);
    ++prefix.done;
    if (dirty.Find(page_no)) dirty.Delete(page_no);
    DropFromCache(page_no);
  }
  rec->new_pages.clear();
  dirty.Clear();
  ResetSpill(*rec);
  rec->settled_at = pin_clock_;
}

void TVelPageManager::RollbackSession(int32_t session_id) {
  ++settlements_;
  TVelSessionPages* rec = FindSessionRecord(session_id);
  if (!rec) return;
  TVelSortedPageList& dirty = *rec->dirty;
  for (int32_t i = 0; i < dirty.Count(); ++i) {
    TVelPage* p = dirty.At(i);
    if (!p->dirty) Raise(kErrInvalidIndexPage);
    if (p->use_count > 0) Raise(kErrCannotRemoveUsedPage);
  }
  // No image the session changed may outlive the rollback in the shared cache: the pages it
  // freed (a merged B-tree node is only listed as freed, never marked dirty), the pages it
  // allocated, and any clean page it pinned since it last committed or rolled back, as a
  // change made in place may have been cut short before its page was marked dirty. They are
  // read again from the file when next wanted.
  std::vector<int32_t> stale(rec->freed_pages.begin(), rec->freed_pages.end());
  stale.insert(stale.end(), rec->new_pages.begin(), rec->new_pages.end());
  for (int32_t i = 0; i < shared_cache_.Count(); ++i) {
    const TVelPage* p = shared_cache_.AnyOrderAt(i);
    if (p->session_id == session_id && p->use_count == 0 && p->pin_stamp > rec->settled_at) {
      stale.push_back(p->page_no);
    }
  }
  dirty.Clear();
  ResetSpill(*rec);
  for (int32_t page_no : stale) DropFromCache(page_no);
  rec->settled_at = pin_clock_;
  std::vector<int32_t> new_pages;
  new_pages.swap(rec->new_pages);
  rec->freed_pages.clear();
  for (int32_t page_no : new_pages) FreePage(page_no);
}

// ---------------------------------------------------------------------------------------
// Spilling a session's dirty pages

int32_t TVelPageManager::SpilledPageCount(int32_t session_id) const {
  const TVelSessionPages* rec = FindSession(session_id);
  return rec ? rec->spilled : 0;
}

void TVelPageManager::QueueForSpill(TVelSessionPages& rec, TVelPage* page) {
  if (!SpillAllowed() || !page->Buffer() || !page->OwnsBuffer()) return;
  if (page->spill_mark != 0) {
    page->spill_mark = 2;
  } else {
    page->spill_mark = 1;
    rec.spill_queue.push_back(page->page_no);
  }
  SpillOverLimit(rec);
}

void TVelPageManager::SpillOverLimit(TVelSessionPages& rec) {
  const int64_t limit_pages = std::max<int64_t>(1, transaction_memory_ / std::max(page_size_, 1));
  while (rec.dirty->Count() - rec.spilled > limit_pages && !rec.spill_queue.empty()) {
    const int32_t page_no = rec.spill_queue.front();
    rec.spill_queue.pop_front();
    TVelPage* page = rec.dirty->Find(page_no);
    if (!page || page->spill_mark == 0) continue;
    if (page->spill_mark == 2) {
      // Used again since it was queued: the pages released longest ago go first.
      page->spill_mark = 1;
      rec.spill_queue.push_back(page_no);
      continue;
    }
    page->spill_mark = 0;
    // Pinned again meanwhile: it is queued anew at its release.
    if (page->use_count > 0 || !page->Buffer() || !page->OwnsBuffer()) continue;
    // Called from ReleasePage, which must not fail: a spill file that cannot be made or
    // written leaves the pages in memory, where they are as safe as before.
    if (!rec.spill) {
      auto file =
          std::make_unique<platform::File>(platform::OpenAnonymousTemporaryFile("VelSpill"));
      if (!file->IsOpen()) {
        rec.spill_queue.clear();
        return;
      }
      rec.spill = std::move(file);
    }
    page->spill_offset = static_cast<int64_t>(page->page_no) * page_size_;
    if (rec.spill->WriteAt(page->spill_offset, page->Buffer(), page_size_) != page_size_) {
      rec.spill_queue.clear();
      return;
    }
    KeepSpareBuffer(page->TakeBuffer());
    ++rec.spilled;
  }
}

void TVelPageManager::Unspill(TVelSessionPages& rec, TVelPage* page) {
  if (!rec.spill || page->spill_offset < 0) RaiseFmt(kErrCannotReadASpilled, {page->page_no});
  page->AdoptBuffer(SpareBuffer());
  if (rec.spill->ReadAt(page->spill_offset, page->Buffer(), page_size_) != page_size_) {
    KeepSpareBuffer(page->TakeBuffer());
    RaiseFmt(kErrCannotReadASpilled, {page->page_no});
  }
  --rec.spilled;
}

void TVelPageManager::UnspillRun(TVelSessionPages& rec, TVelPage* const* pages, int32_t count) {
  // Read whole, so never zeroed first.
  std::unique_ptr<uint8_t[]> stretch;
  int64_t stretch_bytes = 0;
  for (int32_t first = 0; first < count;) {
    if (pages[first]->Buffer()) {
      ++first;
      continue;
    }
    int32_t n = 1;
    while (first + n < count && !pages[first + n]->Buffer() &&
           pages[first + n]->spill_offset ==
               pages[first]->spill_offset + static_cast<int64_t>(n) * page_size_) {
      ++n;
    }
    if (n == 1 || !rec.spill || pages[first]->spill_offset < 0) {
      Unspill(rec, pages[first]);
      ++first;
      continue;
    }
    const int64_t bytes = static_cast<int64_t>(n) * page_size_;
    if (bytes > stretch_bytes) {
      stretch = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bytes));
      stretch_bytes = bytes;
    }
    if (rec.spill->ReadAt(pages[first]->spill_offset, stretch.get(), bytes) != bytes) {
      RaiseFmt(kErrCannotReadASpilled, {pages[first]->page_no});
    }
    for (int32_t k = 0; k < n; ++k) {
      TVelPage* page = pages[first + k];
      page->AdoptBuffer(SpareBuffer());
      std::memcpy(page->Buffer(), stretch.get() + static_cast<size_t>(k) * page_size_,
                  static_cast<size_t>(page_size_));
      --rec.spilled;
    }
    first += n;
  }
}

void TVelPageManager::ResetSpill(TVelSessionPages& rec) {
  rec.spill_queue.clear();
  rec.spilled = 0;
  // The file stays for the session's next transaction; its bytes are overwritten.
}

uint8_t* TVelPageManager::SpareBuffer() {
  if (spare_buffers_.empty()) {
    return static_cast<uint8_t*>(MemoryManager().GetMem(page_size_));
  }
  uint8_t* buffer = spare_buffers_.back();
  spare_buffers_.pop_back();
  return buffer;
}

void TVelPageManager::KeepSpareBuffer(uint8_t* buffer) {
  if (!buffer) return;
  constexpr size_t kSpareBuffers = 8;
  if (spare_buffers_.size() < kSpareBuffers) {
    try {
      spare_buffers_.push_back(buffer);
      return;
    } catch (const std::bad_alloc&) {
      // Freed below instead.
    }
  }
  void* p = buffer;
  MemoryManager().FreeAndNillMem(p);
}

void TVelPageManager::FreeSpareBuffers() {
  for (uint8_t* buffer : spare_buffers_) {
    void* p = buffer;
    MemoryManager().FreeAndNillMem(p);
  }
  spare_buffers_.clear();
}

}  // namespace vel
