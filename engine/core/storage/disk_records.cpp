#include "engine/core/storage/disk_records.h"

#include <cassert>
#include <cstring>
#include <exception>

#include "engine/core/base/coding.h"
#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/free_space_manager.h"
#include "engine/core/pages/page.h"
#include "engine/core/storage/storage_page_directory.h"

namespace vel {

std::function<void(int32_t, int32_t, int32_t&)> TVelDiskRecords::BeforeListedPageRead;

TVelDiskRecords::TVelDiskRecords(TVelDiskPageManager& page_manager, RecordPageDirectory& directory,
                                 int32_t table_id)
    : TVelDiskRecords(page_manager, directory, table_id, own_record_count_, own_change_counter_) {}

TVelDiskRecords::TVelDiskRecords(TVelDiskPageManager& page_manager, RecordPageDirectory& directory,
                                 int32_t table_id, int64_t& record_count, int32_t& change_counter)
    : record_count(record_count),
      change_counter(change_counter),
      page_manager_(page_manager),
      directory_(&directory),
      table_id_(table_id) {}

void TVelDiskRecords::SetLayout(int32_t stored_record_size) {
  const int32_t n = vel::RecordsPerPage(page_manager_.DataSize(), stored_record_size);
  if (n <= 0)
    Raise(kErrCannotCreateTableRecord);
  stored_record_size_ = stored_record_size;
  records_per_page_ = n;
  directory_->SetRecordsPerPage(n);
  free_slot_hints_.clear();
  last_insert_page_ = -1;
  record_count = 0;
  change_counter = 0;
}

bool TVelDiskRecords::IsOwnPage(const TVelPage& page) const {
  const bool repair =
      page_manager_.FreeSpace() != nullptr && page_manager_.FreeSpace()->repair_mode;
  return IsOwnRecordPage(page, table_id_, repair, page_manager_.GetDatabaseHeader().version);
}

TVelPagePin TVelDiskRecords::GetOwnPage(int32_t session_id, int32_t page_no) {
  // Read without a type check: a page that is not the table's (freed meanwhile, taken by
  // another table) is "not found" to the caller, and repair mode reads any.
  TVelPagePin page = page_manager_.GetPage(session_id, page_no, kAnyPageType);
  if (!IsOwnPage(*page)) page.Release();
  return page;
}

TVelPagePin TVelDiskRecords::RememberedOwnPage(int32_t session_id, int32_t page_no) {
  TVelPagePin page = page_manager_.GetRememberedPage(session_id, page_no, kAnyPageType, this);
  if (page && !IsOwnPage(*page)) page.Release();
  return page;
}

bool TVelDiskRecords::NamesPage(int32_t session_id, int32_t page_no) {
  if (!page_manager_.MultiUser()) return directory_->ListsPage(session_id, page_no);
  bool listed = false;
  FromTheFile(session_id, [&] { listed = directory_->ListsPage(session_id, page_no); });
  return listed;
}

bool TVelDiskRecords::CanBeRecordPage(int32_t page_no) {
  if (page_no <= 0) return false;
  const TVelDatabaseFreeSpaceManager* maps = page_manager_.FreeSpace();
  if (maps != nullptr && maps->IsMapPage(page_no)) return false;
  // The header's count first: the file's length (another process may have grown it) is
  // asked only past it.
  return page_no < page_manager_.GetDatabaseHeader().total_pages ||
         page_no + 1 < page_manager_.PageCountBound();
}

void TVelDiskRecords::ListingDamaged(int32_t page_no) {
  page_manager_.FlagForRepair();
  RaiseFmt(kErrRecordPageNotTheTables, {page_no, table_id_});
}

TVelPagePin TVelDiskRecords::ListedPage(int32_t session_id, ListingAsk ask, int32_t from,
                                        int32_t& page_no) {
  const ListingAnswer answer = directory_->StepListing(session_id, ask, from, page_no);
  if (answer == ListingAnswer::kEnd) return TVelPagePin();
  if (answer == ListingAnswer::kPage) {
    if (BeforeListedPageRead) BeforeListedPageRead(session_id, table_id_, page_no);
    if (CanBeRecordPage(page_no)) {
      if (ask != ListingAsk::kLast && ask != ListingAsk::kBefore) {
        PlanReadAhead(session_id, page_no);
      }
      if (TVelPagePin page = GetOwnPage(session_id, page_no)) return page;
    }
  }
  // A listing that does not fit the table: a page that is not the table's record page,
  // out of order, named twice, past the file's end or a map page. Where nobody else
  // writes, that is damage; in a shared file, what this process kept may be older than
  // another workstation's commit, and the file gives the verdict.
  if (page_manager_.MultiUser()) return ConfirmListedPage(session_id, ask, from, page_no);
  ListingDamaged(page_no);
}

void TVelDiskRecords::FromTheFile(int32_t session_id, const std::function<void()>& check) {
  // Another workstation may have freed the page and given it to another table after this
  // process read the listing or cached the page: a copy, a listing or an epoch's trust
  // that outlived its commit says nothing about the file. Only what the file holds under a
  // lock that keeps the table's writers out is a verdict.
  const auto read = [&] {
    page_manager_.BeginFileReads();
    ScopeGuard end([&]() noexcept { page_manager_.EndFileReads(); });
    check();
  };
  if (UnderOwnLock) {
    UnderOwnLock(session_id, read);
  } else {
    read();
  }
}

TVelPagePin TVelDiskRecords::ConfirmListedPage(int32_t session_id, ListingAsk ask, int32_t from,
                                               int32_t& page_no) {
  // The step is asked again from the file; its answer there is the step's.
  TVelPagePin page;
  bool damaged = false;
  FromTheFile(session_id, [&] {
    const ListingAnswer answer = directory_->StepListing(session_id, ask, from, page_no);
    if (answer == ListingAnswer::kEnd) return;
    if (answer == ListingAnswer::kPage && CanBeRecordPage(page_no))
      page = GetOwnPage(session_id, page_no);
    damaged = !page;
  });
  if (damaged) ListingDamaged(page_no);
  return page;  // nullptr: the listing ends here
}

TVelPagePin TVelDiskRecords::ListedStill(int32_t session_id, int32_t page_no) {
  if (!page_manager_.MultiUser()) ListingDamaged(page_no);
  TVelPagePin page;
  bool damaged = false;
  FromTheFile(session_id, [&] {
    page = GetOwnPage(session_id, page_no);
    damaged = !page && directory_->ListsPage(session_id, page_no);
  });
  if (damaged) ListingDamaged(page_no);
  return page;
}

bool TVelDiskRecords::DirectoryListsEveryRecord(int32_t session_id) {
  try {
    int64_t records = 0;
    int64_t pages = 0;
    const int64_t page_bound = page_manager_.PageCountBound();
    int32_t page_no;
    bool more = directory_->GetFirstPage(session_id, page_no);
    while (more) {
      if (++pages > page_bound) return false;
      TVelPagePin page = page_manager_.GetPage(session_id, page_no, kAnyPageType);
      if (page->PageType() != ptTableRecord || page->OwnerTableID() != table_id_) return false;
      records += TVelSmallRecordPage(page.get(), stored_record_size_, records_per_page_)
                     .GetRecordCount();
      page.Release();
      more = directory_->GetNextPage(session_id, page_no, page_no);
    }
    return records == record_count;
  } catch (const EVelException&) {
    return false;
  }
}

std::vector<std::pair<int32_t, int32_t>> TVelDiskRecords::WalkOwnPages(int32_t session_id) {
  std::vector<std::pair<int32_t, int32_t>> found;
  for (int32_t page_no : page_manager_.FreeSpace()->PagesInUse()) {
    try {
      TVelPagePin page = page_manager_.GetPage(session_id, page_no, kAnyPageType);
      // The owner test that repair mode skips elsewhere: other tables' pages lie here too.
      if (!IsOwnRecordPage(*page, table_id_, false, kMinimumVersion)) continue;
      const int32_t records =
          TVelSmallRecordPage(page.get(), stored_record_size_, records_per_page_)
              .GetRecordCount();
      if (records > 0) found.emplace_back(page_no, records);
    } catch (const EVelException&) {
      // A page that cannot be read keeps its records; the copy counts what is missing.
    }
  }
  return found;
}

int32_t TVelDiskRecords::CompareRecordIDs(int32_t page_a, int32_t slot_a, int32_t page_b,
                                          int32_t slot_b) {
  if (page_a != page_b) return page_a > page_b ? 1 : -1;
  const uint16_t a = static_cast<uint16_t>(slot_a), b = static_cast<uint16_t>(slot_b);
  return a == b ? 0 : (a > b ? 1 : -1);
}

void TVelDiskRecords::EmptyTable(int32_t session_id) {
  ForgetBatchPage();
  std::vector<int32_t> pages;
  int32_t page_no;
  if (directory_->GetFirstPage(session_id, page_no)) {
    do {
      pages.push_back(page_no);
    } while (directory_->GetNextPage(session_id, pages.back(), page_no));
  }
  for (int32_t p : pages) page_manager_.MarkPageFreed(session_id, p);
  directory_->Empty(session_id);
  free_slot_hints_.clear();
  last_insert_page_ = -1;
  record_count = 0;
  change_counter = 0;
}

void TVelDiskRecords::Insert(int32_t session_id, const uint8_t* stored, int32_t& page_no,
                             int32_t& slot) {
  ForgetBatchPage();
  // The counter never wraps (snapshots compare it); check before anything changes.
  const int32_t next_counter = CheckedAdd32(change_counter, 1);
  TVelPagePin page;
  bool new_page = false;
  int32_t added = -1;
  int32_t target = -1;
  {
    CleanupOnFailure undo([&] {
      // What the attempt changed is undone before the error goes on, so a record the caller
      // does not know of is never left on the page and a page allocated for it does not
      // outlive the attempt unlisted (the session's rollback drops it otherwise).
      if (page) {
        if (added >= 0)
          TVelSmallRecordPage(page.get(), stored_record_size_, records_per_page_)
              .DeleteRecord(added);
        page.Release();
        if (new_page) page_manager_.MarkPageFreed(session_id, target);
      }
    });
    // The freed-slot hints first: they name pages with room at once, where the page
    // index scans its first and last leaves entry by entry. Then the page the session's
    // last insert went to, while it has room: a run of inserts fills one page after
    // another without asking the page index each time.
    if ((page = TakeHintedPage(session_id))) {
      target = page->page_no;
    } else if ((page = TakeLastInsertPage(session_id))) {
      target = page->page_no;
    } else if (directory_->FindPageWithFreeSlot(session_id, target)) {
      page = page_manager_.GetPage(session_id, target, ptTableRecord);
    } else {
      page = page_manager_.AddNewPage(session_id, ptTableRecord);
      new_page = true;
      target = page->page_no;
      page->SetOwnerTableID(table_id_);
      page->dirty = true;
    }
    TVelSmallRecordPage rp(page.get(), stored_record_size_, records_per_page_);
    added = rp.AddRecord(stored);
    directory_->IncrementRecordCount(session_id, target);
    if (rp.GetRecordCount() == records_per_page_) {
      free_slot_hints_.erase(target);
      last_insert_page_ = -1;
    } else {
      last_insert_page_ = target;
      last_insert_session_ = session_id;
    }
  }
  page.Release();
  page_no = target;
  slot = added;
  ++record_count;
  change_counter = next_counter;
}

bool TVelDiskRecords::Update(int32_t session_id, const uint8_t* stored, int32_t page_no,
                             int32_t slot) {
  ForgetBatchPage();
  const int32_t next_counter = CheckedAdd32(change_counter, 1);
  TVelPagePin page = RememberedOwnPage(session_id, page_no);
  if (!page) return false;
  TVelPage* raw = page.get();
  if (!TVelSmallRecordPage(raw, stored_record_size_, records_per_page_).UpdateRecord(stored, slot))
    return false;
  change_counter = next_counter;
  return true;
}

bool TVelDiskRecords::Delete(int32_t session_id, int32_t page_no, int32_t slot) {
  ForgetBatchPage();
  const int32_t next_counter = CheckedAdd32(change_counter, 1);
  int32_t left;
  {
    TVelPagePin page = RememberedOwnPage(session_id, page_no);
    if (!page) return false;
    TVelPage* raw = page.get();
    TVelSmallRecordPage rp(raw, stored_record_size_, records_per_page_);
    if (!rp.DeleteRecord(slot)) return false;
    left = rp.GetRecordCount();
  }
  assert(record_count > 0 && "a deleted record was counted");
  --record_count;
  change_counter = next_counter;
  if (left == 0) {
    // The page is freed at the commit: no kept position may hand it to an insert before.
    free_slot_hints_.erase(page_no);
    if (last_insert_page_ == page_no) last_insert_page_ = -1;
    page_manager_.MarkPageFreed(session_id, page_no);
  } else if (free_slot_hints_.size() < free_slot_hint_limit) {
    free_slot_hints_.insert(page_no);
  }
  directory_->DecrementRecordCount(session_id, page_no);
  return true;
}

TVelPagePin TVelDiskRecords::PageWithRoom(int32_t session_id, int32_t page_no) {
  TVelPagePin page;
  try {
    page = page_manager_.GetRememberedPage(session_id, page_no, kAnyPageType, this);
  } catch (const EVelException&) {
    // A hint only: the page is held by another session, or damaged (the file is flagged
    // then), so it is no place for this record, and the record goes elsewhere.
    return TVelPagePin();
  }
  // Not there now: freed, cut off the file's end, reserved by another's open transaction.
  if (!page) return TVelPagePin();
  int32_t slot;
  // Another workstation may have emptied and freed the page: it keeps its type and
  // owner on disk but has left the page index, so only its freed counter tells. A page
  // without records is one this session emptied and freed: its freed counter is written
  // only at the commit, which would free the page under a record put there now.
  if (page->ChangeCounter() == kFreedChangeCounter ||
      !IsOwnRecordPage(*page, table_id_, false, kCurrentVersion))
    return TVelPagePin();
  const TVelSmallRecordPage rp(page.get(), stored_record_size_, records_per_page_);
  if (rp.GetRecordCount() > 0 && rp.FindFreeSlot(&slot)) return page;
  return TVelPagePin();
}

TVelPagePin TVelDiskRecords::TakeHintedPage(int32_t session_id) {
  while (!free_slot_hints_.empty()) {
    if (TVelPagePin page = PageWithRoom(session_id, *free_slot_hints_.begin())) return page;
    free_slot_hints_.erase(free_slot_hints_.begin());
  }
  return TVelPagePin();
}

TVelPagePin TVelDiskRecords::TakeLastInsertPage(int32_t session_id) {
  if (last_insert_page_ < 0 || last_insert_session_ != session_id) return TVelPagePin();
  TVelPagePin page = PageWithRoom(session_id, last_insert_page_);
  if (!page) last_insert_page_ = -1;
  return page;
}

bool TVelDiskRecords::ReadSlot(TVelPage* page, int32_t slot, StoredRecordReader* reader) {
  return ReadSlot(TVelSmallRecordPage(page, stored_record_size_, records_per_page_), slot, reader);
}

bool TVelDiskRecords::ReadSlot(const TVelSmallRecordPage& rp, int32_t slot,
                               StoredRecordReader* reader) {
  if (reader == nullptr) return rp.IsSlotUsed(slot);
  const uint8_t* record = rp.RecordAt(slot);
  if (record == nullptr) return false;
  reader->Read(record);
  return true;
}

void TVelDiskRecords::PlanReadAhead(int32_t session_id, int32_t page_no) {
  if (page_manager_.ReadAheadNeedless(page_no)) return;
  const int32_t span = page_manager_.ReadAheadSpan();
  ahead_plan_.clear();
  ahead_plan_.push_back(page_no);
  try {
    for (int32_t p = page_no, next;
         directory_->GetNextPage(session_id, p, next) && next > p && next - page_no < span;
         p = next) {
      ahead_plan_.push_back(next);
    }
  } catch (const EVelException&) {
    // A page of the index further on cannot be read: the walk reports it when it gets
    // there, after the rows before it, as it would without looking ahead.
  }
  page_manager_.ReadAhead(ahead_plan_.data(), static_cast<int32_t>(ahead_plan_.size()));
}

void TVelDiskRecords::FollowReadsByID(int32_t session_id, int32_t page_no) {
  if (page_no == last_page_by_id_) return;
  const int32_t previous = last_page_by_id_;
  last_page_by_id_ = page_no;
  // The next page in the file, or the one after a map page between.
  if (previous >= 0 && page_no > previous && page_no - previous <= 2) {
    PlanReadAhead(session_id, page_no);
  }
}

void TVelDiskRecords::Found(DiskRecordStep& step, int32_t page_no, int32_t slot) {
  step.page_no = page_no;
  step.slot = slot;
  step.bof = false;
  step.eof = false;
  step.result = DiskRecordStep::kFound;
}

void TVelDiskRecords::Navigate(int32_t session_id, DiskRecordStep& step, uint8_t* stored) {
  struct Copy final : StoredRecordReader {
    uint8_t* out;
    int32_t size;
    Copy(uint8_t* o, int32_t n) : out(o), size(n) {}
    void Read(const uint8_t* record) override {
      std::memcpy(out, record, static_cast<size_t>(size));
    }
  } copy(stored, stored_record_size_);
  NavigateInPlace(session_id, step, stored != nullptr ? &copy : nullptr);
}

void TVelDiskRecords::NavigateInPlace(int32_t session_id, DiskRecordStep& step,
                                      StoredRecordReader* reader) {
  step.result = DiskRecordStep::kNotFound;
  if (record_count == 0) {
    step.result = DiskRecordStep::kEOF;
    return;
  }
  if (step.bof || step.eof) {
    if (step.mode == DiskRecordStep::kCurrent) return;
    if (step.bof && step.mode == DiskRecordStep::kPrior) {
      step.result = DiskRecordStep::kBOF;
      return;
    }
    if (!step.bof && step.mode == DiskRecordStep::kNext) {
      step.result = DiskRecordStep::kEOF;
      return;
    }
    const bool forward = step.bof;
    int32_t page_no = -1;
    TVelPagePin page =
        ListedPage(session_id, forward ? ListingAsk::kFirst : ListingAsk::kLast, -1, page_no);
    if (!page) {
      // The listing is empty now (another workstation emptied the table).
      step.result = forward ? DiskRecordStep::kEOF : DiskRecordStep::kBOF;
      return;
    }
    TVelPage* raw = page.get();
    TVelSmallRecordPage rp(raw, stored_record_size_, records_per_page_);
    const int32_t slot = forward ? rp.GetFirstRecord() : rp.GetLastRecord();
    if (!ReadSlot(raw, slot, reader)) return;
    Found(step, page_no, slot);
    return;
  }
  switch (step.mode) {
    case DiskRecordStep::kNext:
      SeekNext(session_id, step, reader);
      break;
    case DiskRecordStep::kPrior:
      SeekPrior(session_id, step, reader);
      break;
    default: {
      FollowReadsByID(session_id, step.page_no);
      TVelPagePin page = RememberedOwnPage(session_id, step.page_no);
      if (!page) return;
      TVelPage* raw = page.get();
      if (ReadSlot(raw, step.slot, reader)) Found(step, step.page_no, step.slot);
      break;
    }
  }
}

void TVelDiskRecords::BeginScanBatch(int32_t session_id) {
  EndScanBatch();
  batching_ = true;
  batch_session_ = session_id;
}

void TVelDiskRecords::EndScanBatch() noexcept {
  batching_ = false;
  ForgetBatchPage();
}

void TVelDiskRecords::ForgetBatchPage() noexcept {
  batch_page_no_ = -1;
  batch_page_.Release();
}

TVelPage* TVelDiskRecords::KeepForBatch(int32_t session_id, int32_t page_no, TVelPagePin& pin) {
  if (!batching_ || session_id != batch_session_ || !pin) return pin.get();
  ForgetBatchPage();
  batch_page_ = std::move(pin);
  batch_page_no_ = page_no;
  return batch_page_.get();
}

TVelPage* TVelDiskRecords::StepPage(int32_t session_id, int32_t page_no, TVelPagePin& pin) {
  if (batching_ && session_id == batch_session_ && batch_page_no_ == page_no && batch_page_)
    return batch_page_.get();
  pin = RememberedOwnPage(session_id, page_no);
  // A page the walk stood on that left the table (another session or workstation deleted
  // its last record, another table may hold it now): the walk goes on from the listing,
  // unless the listing still names it, which is the listing's damage.
  if (!pin && directory_->ListsPage(session_id, page_no)) pin = ListedStill(session_id, page_no);
  if (!pin) return nullptr;
  return KeepForBatch(session_id, page_no, pin);
}

void TVelDiskRecords::SeekNext(int32_t session_id, DiskRecordStep& step,
                               StoredRecordReader* reader) {
  {
    TVelPagePin pin;
    if (TVelPage* raw = StepPage(session_id, step.page_no, pin)) {
      int32_t slot = static_cast<uint16_t>(step.slot);
      // One view of the page for the step and the read: a scan comes here once per record.
      const TVelSmallRecordPage rp(raw, stored_record_size_, records_per_page_);
      if (rp.GetNextRecord(&slot)) {
        if (!ReadSlot(rp, slot, reader)) Raise(kErrRecordNotFoundSeekNext);
        Found(step, step.page_no, slot);
        return;
      }
    }
  }
  int32_t next = -1;
  TVelPagePin pin = ListedPage(session_id, ListingAsk::kAfter, step.page_no, next);
  if (!pin) {
    step.result = DiskRecordStep::kEOF;
    return;
  }
  TVelPage* raw = KeepForBatch(session_id, next, pin);
  int32_t slot = -1;
  const TVelSmallRecordPage rp(raw, stored_record_size_, records_per_page_);
  if (!rp.GetNextRecord(&slot) || !ReadSlot(rp, slot, reader))
    Raise(kErrRecordNotFoundGetRecordByNumber);
  Found(step, next, slot);
}

void TVelDiskRecords::SeekPrior(int32_t session_id, DiskRecordStep& step,
                                StoredRecordReader* reader) {
  {
    TVelPagePin page;
    if (TVelPage* raw = StepPage(session_id, step.page_no, page)) {
      int32_t slot = static_cast<uint16_t>(step.slot);
      if (TVelSmallRecordPage(raw, stored_record_size_, records_per_page_).GetPriorRecord(&slot)) {
        if (!ReadSlot(raw, slot, reader)) Raise(kErrRecordNotFoundSeekPrior);
        Found(step, step.page_no, slot);
        return;
      }
    }
  }
  int32_t prior = -1;
  TVelPagePin page = ListedPage(session_id, ListingAsk::kBefore, step.page_no, prior);
  if (!page) {
    step.result = DiskRecordStep::kBOF;
    return;
  }
  TVelPage* raw = page.get();
  int32_t slot = records_per_page_;
  if (!TVelSmallRecordPage(raw, stored_record_size_, records_per_page_).GetPriorRecord(&slot) ||
      !ReadSlot(raw, slot, reader))
    Raise(kErrPriorRecordNotFound);
  Found(step, prior, slot);
}

void TVelDiskRecords::RecordNoToRecordID(int32_t session_id, int64_t k, int32_t& page_no,
                                         int32_t& slot) {
  int32_t target, rank;
  directory_->FindPageOfRecNo(session_id, target, rank, k - 1);
  TVelPagePin page = page_manager_.GetPage(session_id, target, ptTableRecord);
  slot = TVelSmallRecordPage(page.get(), stored_record_size_, records_per_page_)
             .GetRecordByNumber(rank);
  page_no = target;
}

int64_t TVelDiskRecords::RecordIDToRecordNo(int32_t session_id, int32_t page_no, int32_t slot) {
  int32_t before;
  {
    // The page of the row a cursor stands on, kept since its read: another session or
    // workstation may have freed it since, as it deletes a row. A row whose page is no
    // longer the table's (or one this session emptied, freed at its commit and already
    // out of the listing) has no number, as a row gone from an index has none.
    TVelPagePin page = RememberedOwnPage(session_id, page_no);
    if (!page) return -1;
    const TVelSmallRecordPage rp(page.get(), stored_record_size_, records_per_page_);
    if (rp.GetRecordCount() == 0) return -1;
    before = rp.CountRecordsBefore(static_cast<uint16_t>(slot));
  }
  int64_t sum = 0;
  directory_->GetRecordsBeforePage(session_id, page_no, sum, before);
  return sum + 1;
}

int64_t TVelDiskRecords::GetMaxRecordPosition(int32_t session_id) {
  int32_t last;
  if (!directory_->GetLastPage(session_id, last)) return 0;
  return (static_cast<int64_t>(last) + 1) * records_per_page_;
}

void TVelDiskRecords::LoadRecordCounters(const uint8_t* buffer, int32_t& offset) {
  int32_t count32;
  change_counter = DecodeLE<int32_t>(buffer + offset);
  count32 = DecodeLE<decltype(count32)>(buffer + offset + 4);
  record_count = count32;
  offset += 8;
}

void TVelDiskRecords::SaveRecordCounters(uint8_t* buffer, int32_t& offset) const {
  const int32_t count32 = static_cast<int32_t>(record_count);
  EncodeLE(buffer + offset, change_counter);
  EncodeLE(buffer + offset + 4, count32);
  offset += 8;
}

}  // namespace vel
