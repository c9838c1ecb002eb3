#pragma once
// TVelPageManager: the abstract page store of a database.
//
// It hands pages to sessions, keeps each session's changed and new pages in the session's
// own dirty list until commit, drops them on rollback, and keeps a shared cache of clean
// pages for all sessions. Allocation and I/O belong to the concrete stores (disk,
// temporary, memory).
//
// Invariants:
//   - a page object is owned by exactly one list: the shared cache (clean, maybe pinned),
//     one session's dirty list, or the detached list (list == nullptr) of pages that had to
//     leave the cache while pinned, destroyed or re-listed by their last release;
//   - the shared cache never holds two pages with one number;
//   - a page handed out by GetPage has been read completely and passed its type check.
//
// Users pin with GetPage/AddNewPage, which return a TVelPagePin that releases the page when
// it goes, and set dirty after a change. Commit or roll back only when the session holds no
// pinned page.
// No operation locks: callers hold the database object's lock.
//
// Transaction memory: in stores that allow it (SpillAllowed), once a session's dirty pages
// in memory pass the transaction memory limit, the ones released longest ago go to the
// session's spill file (an anonymous temporary file, gone when closed) and leave memory;
// a fetch or the commit reads them back. The store itself sees nothing before the commit.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/pages/page.h"
#include "engine/core/pages/page_pin.h"
#include "engine/core/pages/sorted_page_list.h"

namespace platform {
class File;
}

namespace vel {

class TVelStream;

// The pages an owner (a table's records) lists as its own, asked by GetRememberedPage.
class TVelPageListing {
 public:
  virtual bool NamesPage(int32_t session_id, int32_t page_no) = 0;

 protected:
  ~TVelPageListing() = default;
};

constexpr int32_t kSystemSessionID = -2;
// The default bound of a session's dirty pages in memory.
constexpr int64_t kDefaultTransactionMemory = 12 * 1024 * 1024;
// A commit reads and writes neighbouring pages in runs of at most this many bytes: one call
// to the file for a run instead of one per page.
constexpr int64_t kPageRunBytes = 64 * 1024;

struct TVelSessionPages {
  int32_t session_id = 0;
  std::unique_ptr<TVelSortedPageList> dirty = std::make_unique<TVelSortedPageList>();
  std::vector<int32_t> new_pages;
  std::vector<int32_t> freed_pages;
  // Pins the session holds (the use counts of pages it got); a commit checks the shared
  // cache for pinned pages only when some are held, so its cost follows the session's
  // pages, not the cache.
  int32_t pins = 0;
  // The pin clock at the session's last commit or rollback: a rollback drops the clean
  // cached pages the session pinned after it (TVelPage::pin_stamp).
  uint64_t settled_at = 0;
  // The spill file (made at the first spill), the dirty pages whose data is there, and the
  // released dirty pages in memory, oldest first. A page spills to its own number's place
  // (the file is sparse), so neighbouring pages lie side by side there as in the database
  // file and a commit reads each run of them back in one call. All of it is the session's
  // own and dropped at its commit and rollback (ResetSpill); a page it freed is never
  // written back from it at the commit.
  std::unique_ptr<platform::File> spill;
  int32_t spilled = 0;
  std::deque<int32_t> spill_queue;
  TVelSessionPages();
  ~TVelSessionPages();
};

class TVelPageManager {
 public:
  TVelPageManager();
  virtual ~TVelPageManager();
  TVelPageManager(const TVelPageManager&) = delete;
  TVelPageManager& operator=(const TVelPageManager&) = delete;

  virtual int32_t GetPageCount() { return page_count_; }
  // At least the number of pages the store holds, without I/O beyond a file-size query:
  // bounds walks over page links, which a damaged file could make loop.
  virtual int64_t PageCountBound() { return page_count_; }
  virtual void LoadFromStream(TVelStream* /*stream*/) {}
  virtual void SaveToStream(TVelStream* /*stream*/) {}
  // Gives the page a newly allocated number and a fresh buffer with the default header.
  virtual void AllocatePage(TVelPage* page) = 0;
  virtual void FreePage(int32_t page_no) = 0;
  // Fills the page's buffer from the store; raises when the page cannot be read whole.
  virtual void ReadPage(TVelPage* page) = 0;
  virtual void WritePage(TVelPage* page) = 0;
  // Writes count pages whose numbers follow one another; a store that can writes them at
  // once, the others one by one.
  virtual void WritePageRun(TVelPage* const* pages, int32_t count) {
    for (int32_t k = 0; k < count; ++k) WritePage(pages[k]);
  }
  virtual void MarkPageFreed(int32_t session_id, int32_t page_no);
  // The page, read and type-checked, pinned for the session (20090 when another session
  // has it pinned).
  TVelPagePin GetPage(int32_t session_id, int32_t page_no, uint16_t expected_type);
  // The page at a number the caller kept from an earlier read (a free-slot hint, the page of
  // its last insert, the page of the row a cursor stands on, the index leaf it changed
  // last), pinned; nullptr when no page is there now. Meanwhile another session or
  // workstation may have freed the page, cut it off the file's end and grown the file back
  // (the place then holds nothing ever written), or taken it in a transaction it has not
  // committed: such a place is no longer the caller's page, and never damage, unless
  // `listing` (the owner's own, asked only then; may be nullptr) still names it as the
  // owner's page. A page that was written and fails its check is damage as in GetPage.
  // Stores whose pages no one else writes read it as GetPage does.
  TVelPagePin GetRememberedPage(int32_t session_id, int32_t page_no, uint16_t expected_type,
                                TVelPageListing* listing);
  virtual void CommitSession(int32_t session_id);

  // A newly allocated page of the type in the session's dirty list, pinned.
  TVelPagePin AddNewPage(int32_t session_id, uint16_t page_type);
  // Drops the session's changes and frees the pages it allocated; the pages it freed or
  // allocated and the clean pages it pinned since its last commit or rollback leave the
  // shared cache, so no changed image outlives the rollback. Stores that change pages in
  // place (memory pages) cannot undo a change and override this.
  virtual void RollbackSession(int32_t session_id);

  // Re-reads a cached page that another process rewrote; nothing outside multi-user disk
  // databases.
  virtual void CheckPageChangeCounter(TVelPage* /*page*/) {}

  // Read-ahead: a walk that knows the pages it reads next names them, and a store that can
  // reads them in one call (the disk store; see there). The others ignore it.
  virtual void ReadAhead(const int32_t* /*pages*/, int32_t /*count*/) noexcept {}
  // How many pages a read-ahead run spans at most.
  virtual int32_t ReadAheadSpan() const { return 1; }
  // Whether a read of the page would be served from memory or read-ahead cannot be used
  // now: a walk then names no run.
  virtual bool ReadAheadNeedless(int32_t /*page_no*/) const { return true; }

  int32_t PageSize() const { return page_size_; }
  int32_t HeaderSize() const { return header_size_; }
  int32_t DataSize() const { return data_size_; }
  bool MultiUser() const { return multi_user_; }
  int32_t CacheSize() const { return cache_size_; }
  // A size set here stays; otherwise a store may size its cache itself (disk files do).
  void SetCacheSize(int32_t size) {
    cache_size_ = size;
    cache_size_set_ = true;
  }
  // Bytes of a session's dirty pages kept in memory before they spill (see above).
  int64_t TransactionMemoryLimit() const { return transaction_memory_; }
  void SetTransactionMemoryLimit(int64_t bytes) { transaction_memory_ = bytes; }
  // Dirty pages of the session whose data is in its spill file.
  int32_t SpilledPageCount(int32_t session_id) const;
  const TVelSortedPageList& SharedCache() const { return shared_cache_; }
  // The session's record, or nullptr.
  const TVelSessionPages* FindSession(int32_t session_id) const;
  // Whether the session has dirty, new or freed pages.
  bool SessionHasChanges(int32_t session_id) const;
  // Moves with every commit and every rollback of any session: a position remembered in a
  // page holds at most until the count moves (a rollback can put any page back as it was).
  uint64_t Settlements() const { return settlements_; }

 protected:
  TVelSessionPages* FindSessionRecord(int32_t session_id);
  TVelSessionPages& SessionRecord(int32_t session_id);
  // The checks of a commit (no pinned page, every listed page dirty); they write nothing.
  void CheckCommit(int32_t session_id);
  // The base commit: checks, writes the dirty pages, then frees the pages marked freed.
  void CommitSessionPages(int32_t session_id);
  void SetPageSize(int32_t page_size, int32_t header_size);
  // Takes a page out of the shared cache: destroyed when unpinned, detached when pinned.
  void DropFromCache(int32_t page_no);
  // Whether this store's dirty pages may go to a spill file.
  virtual bool SpillAllowed() const { return false; }
  // Queues a released dirty page for spilling and spills while the session is over its
  // limit.
  void QueueForSpill(TVelSessionPages& rec, TVelPage* page);
  void SpillOverLimit(TVelSessionPages& rec);
  // Brings a spilled page's data back into memory.
  void Unspill(TVelSessionPages& rec, TVelPage* page);
  // Brings back the spilled ones of count pages whose numbers follow one another, each
  // stretch of them in one read.
  void UnspillRun(TVelSessionPages& rec, TVelPage* const* pages, int32_t count);
  // Forgets the session's spill state once its dirty list is empty.
  void ResetSpill(TVelSessionPages& rec);
  // 20153 when a store with page headers holds a page of another type than expected.
  void CheckPageType(const TVelPage& page, uint16_t expected_type) const;
  // GetPage's work; a store that refuses some page numbers checks them first.
  virtual TVelPage* PinPage(int32_t session_id, int32_t page_no, uint16_t expected_type);
  // What a read for GetRememberedPage found where its page failed its check: nothing
  // written there now (all zeros, or past the last used page), or past the file's end.
  enum class NotThere : uint8_t { kNo, kNeverWritten, kPastTheEnd };
  // GetRememberedPage's answer for a place where ReadPage found no page (its image already
  // out of the cache): nullptr, or damage when the listing names the page.
  virtual TVelPagePin PageNotThere(int32_t session_id, int32_t page_no, uint16_t expected_type,
                                   NotThere found, TVelPageListing* listing);
  // Set while GetRememberedPage pins its page: a store's ReadPage says there what it found
  // instead of taking a place with no written page for damage.
  NotThere* remembered_ = nullptr;

  int32_t cache_size_;
  bool cache_size_set_ = false;
  int64_t transaction_memory_ = kDefaultTransactionMemory;
  TVelSortedPageList shared_cache_;
  // Pages dropped from the cache while pinned; their last release destroys or re-lists them.
  std::vector<std::unique_ptr<TVelPage>> detached_;
  // Clean pages the cache let go, buffers kept: a read that misses takes one of them
  // instead of allocating a buffer (a scan of a table larger than the cache misses on every
  // page).
  std::vector<std::unique_ptr<TVelPage>> spare_pages_;
  std::vector<std::unique_ptr<TVelSessionPages>> sessions_;
  int32_t page_size_ = 0;
  int32_t header_size_ = 0;
  int32_t data_size_ = 0;
  int32_t page_count_ = 0;
  bool multi_user_ = false;
  // Counts pins; each pinned page keeps the count of its last pin.
  uint64_t pin_clock_ = 0;
  uint64_t settlements_ = 0;

 private:
  friend class TVelPagePin;
  // One pin less; the page is listed again (dirty list, cache order) or destroyed.
  void ReleasePage(TVelPage* page);
  // A page object for a read into the cache: a spare one, else a new one.
  std::unique_ptr<TVelPage> NewCachePage();
  // Keeps a page the cache let go as a spare (a few at most), else destroys it.
  void KeepSpare(std::unique_ptr<TVelPage> page);
  // Page buffers of spilled pages, for the next pages read back: a large transaction spills
  // one page for each it reads back, and would otherwise free and allocate a buffer each time.
  // Not zeroed: a page read back fills it whole.
  uint8_t* SpareBuffer();
  void KeepSpareBuffer(uint8_t* buffer);
  void FreeSpareBuffers();
  std::vector<uint8_t*> spare_buffers_;
};

}  // namespace vel
