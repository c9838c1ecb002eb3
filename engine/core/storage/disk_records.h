#pragma once
// TVelDiskRecords: the records of one disk table on record pages (page type 10) of the
// database file; the storage behind TVelDiskRecordManager, which adds the conversion between
// record buffers and stored records.
//
// A record lives at (page number, slot); record pages are found through the table's record
// page directory (page -> records on it) and walked in ascending page number, slots
// ascending within a page. Every page is reached through the page manager for the caller's
// session and released after each operation, also on failure, so changes stay private to
// the session until it commits.
//
// Invariants:
//   - a record page is listed in the directory with the number of set bits of its bitmap;
//     a page whose last record goes is freed and leaves the directory;
//   - record_count is the sum of the directory's counts as the session last saved it;
//     change_counter moves by one on every successful insert, update and delete;
//   - record position = page number * records per page + slot (64-bit).
//
// The directory offers only pages near its two ends for new records, so slots freed in the
// middle of a large table would never be used again and the file would keep growing under
// a delete/insert workload. Pages where this process deleted records are therefore kept as
// hints (at most free_slot_hint_limit, lowest page first) and tried before a new page is
// allocated; a hint counts only when the page, read for the inserting session, is still the
// table's record page and has a clear bit. The page of a session's last insert is tried
// next on the same terms, before the directory is asked.
//
// Most-updated data (8 bytes): int32 change counter, int32 record count (low 32 bits,
// read back sign-extended).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/pages/page_manager.h"
#include "engine/core/pages/page_pin.h"
#include "engine/core/storage/record_step.h"
#include "engine/core/storage/small_record_page.h"
#include "engine/core/storage/storage_page_directory.h"

namespace vel {

class TVelDiskPageManager;
class TVelPage;

// One physical navigation step. Modes and results as the cursor uses them: mode 0 current,
// 1 next, 2 prior; result 0 found, 1 BOF, 2 EOF, 3 not found (the current record is not
// there). A step next or prior from a record whose page left the table (another session or
// workstation deleted its last record) goes on from the listing; a listing that cannot be
// the table's raises.
struct DiskRecordStep : RecordStepCodes {
  uint8_t mode = kCurrent;
  int32_t page_no = -1;
  int32_t slot = 0;
  bool bof = false;
  bool eof = false;
  uint8_t result = kNotFound;
};

// Takes a record found by a step where it lies on its page, while the page is pinned: the
// caller converts it into its own form in one copy.
class StoredRecordReader {
 public:
  virtual void Read(const uint8_t* stored) = 0;

 protected:
  ~StoredRecordReader() = default;
};

class TVelDiskRecords : private TVelPageListing {
 public:
  // Counts in counters of its own.
  TVelDiskRecords(TVelDiskPageManager& page_manager, RecordPageDirectory& directory,
                  int32_t table_id);
  // Counts in the caller's counters (the record manager's), so the table has one record
  // count and one change counter; they must outlive this object.
  TVelDiskRecords(TVelDiskPageManager& page_manager, RecordPageDirectory& directory,
                  int32_t table_id, int64_t& record_count, int32_t& change_counter);
  TVelDiskRecords(const TVelDiskRecords&) = delete;
  TVelDiskRecords& operator=(const TVelDiskRecords&) = delete;

  // Sets the stored record size and computes the records per page; a record too large for
  // one page raises 20174. Counters restart at 0.
  void SetLayout(int32_t stored_record_size);
  int32_t StoredRecordSize() const { return stored_record_size_; }
  int32_t RecordsPerPage() const { return records_per_page_; }

  void EmptyTable(int32_t session_id);
  // Stores the record; when that fails, nothing of it remains and the error goes on.
  void Insert(int32_t session_id, const uint8_t* stored, int32_t& page_no, int32_t& slot);
  bool Update(int32_t session_id, const uint8_t* stored, int32_t page_no, int32_t slot);
  bool Delete(int32_t session_id, int32_t page_no, int32_t slot);
  // Moves the step; on kFound, copies the record into stored when not nullptr.
  void Navigate(int32_t session_id, DiskRecordStep& step, uint8_t* stored);
  // The same, handing the record found to reader (when not nullptr) where it lies.
  void NavigateInPlace(int32_t session_id, DiskRecordStep& step, StoredRecordReader* reader);
  // Between these two, a step to the next record keeps the page it read pinned and reads
  // the next record of the same page from it, instead of asking the page manager again per
  // record. Only for a walk that changes nothing and runs under one read of the table (the
  // page cannot change meanwhile); a write in between lets the page go first.
  void BeginScanBatch(int32_t session_id);
  void EndScanBatch() noexcept;
  // Record number k (1-based) to its place; raises past the last record.
  void RecordNoToRecordID(int32_t session_id, int64_t k, int32_t& page_no, int32_t& slot);
  // The 1-based number of the record at a place a cursor kept; -1 when its page is no
  // longer the table's (read as a remembered page: a listed page that fails its check is
  // damage, flagged).
  int64_t RecordIDToRecordNo(int32_t session_id, int32_t page_no, int32_t slot);
  bool IsOwnPage(const TVelPage& page) const;

  static int32_t CompareRecordIDs(int32_t page_a, int32_t slot_a, int32_t page_b, int32_t slot_b);
  int64_t RecordIDToPosition(int32_t page_no, int32_t slot) const {
    return static_cast<int64_t>(page_no) * records_per_page_ + slot;
  }
  void PositionToRecordID(int64_t position, int32_t& page_no, int32_t& slot) const {
    page_no = static_cast<int32_t>(position / records_per_page_);
    slot = static_cast<int32_t>(position % records_per_page_);
  }
  int64_t GetMaxRecordPosition(int32_t session_id);

  void LoadRecordCounters(const uint8_t* buffer, int32_t& offset);
  void SaveRecordCounters(uint8_t* buffer, int32_t& offset) const;

  RecordPageDirectory& Directory() { return *directory_; }
  // Reads through another directory from now on; it must outlive this object.
  void UseDirectory(RecordPageDirectory& directory) { directory_ = &directory; }

  // For a repair. Whether the directory can be walked and its pages hold record_count
  // records (a damaged directory raises, or lists too few pages).
  bool DirectoryListsEveryRecord(int32_t session_id);
  // The table's record pages found by walking the file's pages in use: pages of type 10
  // owned by this table, with the records their bitmaps hold. Pages that cannot be read
  // are left out.
  std::vector<std::pair<int32_t, int32_t>> WalkOwnPages(int32_t session_id);

  int64_t& record_count;
  int32_t& change_counter;

  // Runs a check of the table's pages under a lock of the session that keeps the table's
  // other writers out of it for the whole check (the table's read lock, taken for it when
  // the session holds none). Set by the disk table; without it the check runs as it is.
  std::function<void(int32_t session_id, const std::function<void()>& check)> UnderOwnLock;
  // For tests: called when the record page index has named a page for a table, before the
  // page is read. A test makes the listing stale there as another workstation's commit
  // would: it changes what this process holds of the page, or names another page in its
  // place (what a listing read before a commit that moved the table's rows names).
  static std::function<void(int32_t session_id, int32_t table_id, int32_t& page_no)>
      BeforeListedPageRead;

  static constexpr size_t kMaxFreeSlotHints = 4096;
  size_t FreeSlotHintCount() const { return free_slot_hints_.size(); }
  // How many hints are kept (0: none, the directory alone decides).
  size_t free_slot_hint_limit = kMaxFreeSlotHints;

 private:
  // The page, pinned, when it is still the table's record page and has a free slot.
  TVelPagePin PageWithRoom(int32_t session_id, int32_t page_no);
  // A hinted page of the session with a free slot, pinned; nullptr when no hint holds.
  TVelPagePin TakeHintedPage(int32_t session_id);
  // The page of the session's last insert while it has a free slot; nullptr otherwise.
  TVelPagePin TakeLastInsertPage(int32_t session_id);
  // Reads the page as a record page; nullptr when it is not the table's (still released).
  TVelPagePin GetOwnPage(int32_t session_id, int32_t page_no);
  // The same for a page number kept from an earlier read (the row a step stands on, a
  // record ID read again, a free-slot hint, the last insert page): a place that holds no
  // written page now (freed, cut off and grown back, reserved by another's open
  // transaction) is not the table's either; it is damage only while the table's listing,
  // read from the file, names it (TVelPageManager::GetRememberedPage).
  TVelPagePin RememberedOwnPage(int32_t session_id, int32_t page_no);
  // Whether the table's record page listing names the page, in a shared file as the file
  // holds it under the table's lock (FromTheFile).
  bool NamesPage(int32_t session_id, int32_t page_no) override;
  // Whether a page number can name a record page at all: a page of the file, past page 0,
  // not a free-space map page.
  bool CanBeRecordPage(int32_t page_no);
  // Flags the file for repair and raises 20320: the listing names at page_no what cannot be
  // the table's record page.
  [[noreturn]] void ListingDamaged(int32_t page_no);
  // The page a walk goes to from the listing (first, last, or the listed page after or
  // before `from`), pinned, its number in page_no; nullptr at the listing's end. A listing
  // that cannot be the table's there (a page not the table's, out of order, named twice,
  // past the file's end or a map page) is damage: the file is flagged for repair and the
  // read raises, so a damaged listing never reads as the table's end and is never read
  // around. In a shared file the verdict is confirmed first (ConfirmListedPage).
  TVelPagePin ListedPage(int32_t session_id, ListingAsk ask, int32_t from, int32_t& page_no);
  // Runs check under the table's own lock (UnderOwnLock) with the pages read again from
  // the file (no cached copy, no read-ahead image, no epoch's trust).
  void FromTheFile(int32_t session_id, const std::function<void()>& check);
  // In a shared file: the step asked again from the file (FromTheFile); its answer there is
  // the step's (a listing or a copy this process kept was stale), or damage as above.
  TVelPagePin ConfirmListedPage(int32_t session_id, ListingAsk ask, int32_t from,
                                int32_t& page_no);
  // A page a walk stood on that is not the table's while the listing names it: damage,
  // confirmed from the file in a shared file. The page when it is the table's after all;
  // nullptr when the file no longer lists it.
  TVelPagePin ListedStill(int32_t session_id, int32_t page_no);
  bool ReadSlot(TVelPage* page, int32_t slot, StoredRecordReader* reader);
  bool ReadSlot(const TVelSmallRecordPage& page, int32_t slot, StoredRecordReader* reader);
  // Before the page is read for a step forward: when the pages the directory lists after it
  // follow it in the file, the run is read ahead in one read.
  void PlanReadAhead(int32_t session_id, int32_t page_no);
  // Before a record is read by its ID: reads by ID that step to the page after the last
  // one (an index walked over rows stored in its order, as rows loaded in key order are)
  // read the pages further on ahead as a scan does.
  void FollowReadsByID(int32_t session_id, int32_t page_no);
  // The page a step stands on: the batch's pinned page, or one pinned into pin; nullptr
  // when it left the table (the step goes on from the listing).
  TVelPage* StepPage(int32_t session_id, int32_t page_no, TVelPagePin& pin);
  // Keeps the page pinned for a scan batch (when one runs for the session); the page.
  TVelPage* KeepForBatch(int32_t session_id, int32_t page_no, TVelPagePin& pin);
  void ForgetBatchPage() noexcept;
  void SeekNext(int32_t session_id, DiskRecordStep& step, StoredRecordReader* reader);
  void SeekPrior(int32_t session_id, DiskRecordStep& step, StoredRecordReader* reader);
  void Found(DiskRecordStep& step, int32_t page_no, int32_t slot);

  TVelDiskPageManager& page_manager_;
  RecordPageDirectory* directory_;
  int32_t table_id_;
  int32_t stored_record_size_ = 0;
  int32_t records_per_page_ = 0;
  // Kept positions. Each names a page that may change under it between calls; a use
  // rechecks what can change (PageWithRoom, GetOwnPage), and the events listed drop it.
  //
  // Pages where this process deleted records, for any session's insert. Dropped: the page
  // emptied (Delete: freed at the commit), filled (Insert), found freed, foreign, without
  // records or full when taken (another session's or process's commit, a rollback of the
  // records that were deleted), the table emptied or its layout set (restructure).
  std::set<int32_t> free_slot_hints_;
  // Where the session's last insert went while that page kept a free slot. Dropped: the
  // page filled, emptied by a delete (freed at the commit), found freed, foreign, without
  // records or full when taken (a rollback giving back the page, another session's or
  // process's commit), the table emptied or its layout set; another session ignores it.
  int32_t last_insert_page_ = -1;
  int32_t last_insert_session_ = -1;
  // The pages PlanReadAhead names, kept to spare an allocation per run.
  std::vector<int32_t> ahead_plan_;
  // The page of the last record read by its ID (FollowReadsByID). Only decides whether to
  // name a read-ahead run, never read from: a stale one costs at most a run, whose images
  // the page manager drops itself (a write, a commit, another process's commit).
  int32_t last_page_by_id_ = -1;
  // The page a scan batch keeps pinned (BeginScanBatch). Dropped: every write of this
  // object (insert, update, delete, empty), the batch's end, a step to another page. The
  // batch runs under one read of the table, so no commit, rollback or other process's
  // write reaches the page meanwhile.
  bool batching_ = false;
  int32_t batch_session_ = -1;
  int32_t batch_page_no_ = -1;
  TVelPagePin batch_page_;
  int64_t own_record_count_ = 0;
  int32_t own_change_counter_ = 0;
};

}  // namespace vel
