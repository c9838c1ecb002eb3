#include "engine/core/pages/free_space_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/page.h"
#include "platform/os/system.h"

namespace vel {

TVelDatabaseFreeSpaceManager::TVelDatabaseFreeSpaceManager(TVelDiskPageManager* manager)
    : manager_(manager) {
  const TVelDatabaseHeader& h = manager->GetDatabaseHeader();
  const int32_t d = manager->DataSize();
  pages_per_extent_ = h.pages_per_extent;
  pfs_pages_ = 8 * d;
  extents_per_eam_ = 4 * d;
  eam_pages_ = 4 * d * pages_per_extent_;
  pfs_magic_ = DivisorMagic(static_cast<uint32_t>(pfs_pages_));
  eam_magic_ = DivisorMagic(static_cast<uint32_t>(eam_pages_));
  last_used_page_ = h.last_used_page;
  total_pages_ = h.total_pages;
}

void TVelDatabaseFreeSpaceManager::RaiseMapPage(int32_t page_no) {
  RaiseFmt(kErrCannotDeletePFSOr, {page_no});
}

int32_t TVelDatabaseFreeSpaceManager::GetGrowthSize() const {
  if (total_pages_ == 0) return 6;
  return std::max(total_pages_ / 10, pages_per_extent_);
}

int32_t TVelDatabaseFreeSpaceManager::EAMPageOfGroup(int32_t group) const {
  int64_t first = static_cast<int64_t>(group) * eam_pages_;
  return static_cast<int32_t>(first % pfs_pages_ == 0 ? first + 1 : first);
}

bool TVelDatabaseFreeSpaceManager::HeldStateValid() const {
  if (held_generation_ < 0) return false;
  if (!manager_->MultiUser()) return true;
  return manager_->DatabaseLockHeld() && held_generation_ == manager_->DatabaseLockGeneration();
}

void TVelDatabaseFreeSpaceManager::DropHeldState() {
  held_maps_.clear();
  held_generation_ = -1;
}

TVelDatabaseFreeSpaceManager::MapPage TVelDatabaseFreeSpaceManager::ReadMapPage(
    int32_t page_no, uint16_t wanted_type, int32_t native_code) {
  auto found = held_maps_.find(page_no);
  if (found != held_maps_.end()) {
    CheckPageType(found->second->PageType(), wanted_type, native_code);
    return found->second.get();
  }
  auto page = std::make_unique<TVelPage>(manager_);
  page->page_no = page_no;
  page->session_id = kSystemSessionID;
  page->may_encrypt = false;
  manager_->ReadPage(page.get());
  CheckPageType(page->PageType(), wanted_type, native_code);
  return held_maps_.emplace(page_no, std::move(page)).first->second.get();
}

std::vector<int32_t> TVelDatabaseFreeSpaceManager::PagesInUse() {
  const TVelDatabaseHeader& h = manager_->GetDatabaseHeader();
  const int64_t last = std::min<int64_t>(h.last_used_page, static_cast<int64_t>(h.total_pages) - 1);
  std::vector<int32_t> used;
  for (int64_t first = 0; first <= last; first += pfs_pages_) {
    TVelPage pfs(manager_);
    pfs.page_no = static_cast<int32_t>(first);
    pfs.session_id = kSystemSessionID;
    pfs.may_encrypt = false;
    manager_->ReadPage(&pfs);
    CheckPageType(pfs.PageType(), ptPFS, kErrWrongPfsPageType);
    const uint8_t* bits = pfs.PageData();
    for (int64_t page = first; page <= last && page < first + pfs_pages_; ++page) {
      const int64_t index = page - first;
      if ((bits[index / 8] & (1 << (index % 8))) == 0) continue;
      if (!IsMapPage(static_cast<int32_t>(page))) used.push_back(static_cast<int32_t>(page));
    }
  }
  return used;
}

void TVelDatabaseFreeSpaceManager::ReleaseMapPage(TVelPage& page, bool changed) {
  if (!changed) return;
  if (!noting_maps_) {
    manager_->WritePage(&page);
  } else if (std::find(noted_maps_.begin(), noted_maps_.end(), page.page_no) ==
             noted_maps_.end()) {
    noted_maps_.push_back(page.page_no);
  }
}

void TVelDatabaseFreeSpaceManager::WriteNotedMaps() {
  noting_maps_ = false;
  std::vector<int32_t> noted;
  noted.swap(noted_maps_);
  std::stable_partition(noted.begin(), noted.end(), [this](int32_t page_no) {
    return page_no / pfs_pages_ * pfs_pages_ == page_no;
  });
  for (int32_t page_no : noted) {
    auto held = held_maps_.find(page_no);
    if (held != held_maps_.end()) manager_->WritePage(held->second.get());
  }
}

void TVelDatabaseFreeSpaceManager::WriteFreshMapPage(int32_t page_no, uint16_t type) {
  held_maps_.erase(page_no);
  auto page = std::make_unique<TVelPage>(manager_);
  page->page_no = page_no;
  page->session_id = kSystemSessionID;
  page->may_encrypt = false;
  page->AllocBuffer();
  page->SetPageType(type);
  page->PageData()[0] = 1;  // the map page itself
  manager_->WritePage(page.get());
  held_maps_.emplace(page_no, std::move(page));
}

void TVelDatabaseFreeSpaceManager::LoadCounts() {
  if (HeldStateValid()) {
    // The header in memory is the file's: this process wrote it last.
    last_used_page_ = loaded_last_used_;
    total_pages_ = loaded_total_;
    return;
  }
  DropHeldState();
  manager_->ReadHeader();
  const TVelDatabaseHeader& h = manager_->GetDatabaseHeader();
  // Counts that contradict each other come from a damaged header; working from them could
  // cut the file short of pages in use.
  if (h.total_pages < 0 || h.last_used_page < -1 || h.last_used_page >= h.total_pages) {
    RaiseFmt(kErrPageCannotBeAddressedLoadCounts, {h.last_used_page, h.total_pages});
  }
  last_used_page_ = loaded_last_used_ = h.last_used_page;
  total_pages_ = loaded_total_ = h.total_pages;
  held_generation_ = manager_->DatabaseLockGeneration();
}

void TVelDatabaseFreeSpaceManager::StoreCounts() {
  TVelDatabaseHeader& h = manager_->MutableHeader();
  h.last_used_page = last_used_page_;
  h.total_pages = total_pages_;
  if (last_used_page_ != loaded_last_used_ || total_pages_ != loaded_total_) {
    manager_->WriteHeader();
    loaded_last_used_ = last_used_page_;
    loaded_total_ = total_pages_;
  }
}

int32_t TVelDatabaseFreeSpaceManager::AllocatePage() { return AllocatePages(1).front(); }

std::vector<int32_t> TVelDatabaseFreeSpaceManager::AllocatePages(int32_t count) {
  if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return manager_->LockDatabase(); })) {
    Raise(kErrDatabaseIsLockedAllocatePage);
  }
  std::vector<int32_t> pages;
  pages.reserve(static_cast<size_t>(std::max(count, 1)));
  {
    CleanupOnFailure undo([&] {
      // Map pages noted and not written: what the file holds is read again.
      noting_maps_ = false;
      noted_maps_.clear();
      CleanupQuietly([&] { StoreCounts(); });
      DropHeldState();
      manager_->UnlockDatabase();
    });
    LoadCounts();
    noting_maps_ = count > 1;
    do {
      int32_t page_no = -1;
      if (!FindFreePage(&page_no)) page_no = Grow();
      last_used_page_ = std::max(last_used_page_, page_no);
      pages.push_back(page_no);
    } while (static_cast<int32_t>(pages.size()) < count);
    WriteNotedMaps();
    StoreCounts();
  }
  manager_->UnlockDatabase();
  return pages;
}

void TVelDatabaseFreeSpaceManager::FreePage(int32_t page_no) {
  if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return manager_->LockDatabase(); })) {
    Raise(kErrDatabaseIsLockedFreePage);
  }
  {
    CleanupOnFailure undo([&] {
      CleanupQuietly([&] { StoreCounts(); });
      DropHeldState();
      manager_->UnlockDatabase();
    });
    LoadCounts();
    // The extent's entry says "some page free" before the page's bit is cleared: a process
    // that dies in between leaves an entry with room over an extent without (which the
    // allocator mends when it looks), never an extent marked full with a free page in it,
    // which no allocation would ever look into again.
    if (!MarkedUsed(page_no)) RaiseFmt(kErrPageAlreadyFree, {page_no});
    SetExtentEntry(page_no, 1);
    SetPageUsed(page_no, false);
    UpdateExtentState(page_no);
    CutFreeTail();
    StoreCounts();
  }
  manager_->UnlockDatabase();
}

void TVelDatabaseFreeSpaceManager::CutFreeTail() {
  last_used_page_ = FindLastUsedPage();
  const int32_t growth = GetGrowthSize();
  const int32_t tail = total_pages_ - last_used_page_ - 1;
  if (tail >= growth) {
    TVelDatabaseHeader& h = manager_->MutableHeader();
    h.last_used_page = last_used_page_;
    // Map pages past the new end are gone with it.
    held_maps_.clear();
    manager_->TruncatePages((tail / growth) * growth);
    total_pages_ = loaded_total_ = h.total_pages;
    loaded_last_used_ = last_used_page_;
  }
}

void TVelDatabaseFreeSpaceManager::GiveBackFreeTail(int32_t keep_pages) {
  if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return manager_->LockDatabase(); })) {
    Raise(kErrDatabaseIsLockedFreePage);
  }
  {
    CleanupOnFailure undo([&] {
      DropHeldState();
      manager_->UnlockDatabase();
    });
    LoadCounts();
    last_used_page_ = FindLastUsedPage();
    // Every page past the last used one is free in the maps, whoever's it was: only how
    // much room stays is a choice.
    const int32_t keep = std::max(last_used_page_ + 1, std::min(keep_pages, total_pages_));
    if (keep < total_pages_) {
      TVelDatabaseHeader& h = manager_->MutableHeader();
      h.last_used_page = last_used_page_;
      held_maps_.clear();
      manager_->TruncatePages(total_pages_ - keep);
      total_pages_ = loaded_total_ = h.total_pages;
      loaded_last_used_ = last_used_page_;
    }
    StoreCounts();
  }
  manager_->UnlockDatabase();
}

bool TVelDatabaseFreeSpaceManager::FindFreePage(int32_t* page_no) {
  if (last_used_page_ == -1) return false;
  const int32_t group = last_used_page_ / eam_pages_;
  bool found = SearchGroup(group, page_no);
  if (!found && group > 0) found = SearchGroup(platform::RandomBelow(group - 1), page_no);
  if (found) MarkUsed(*page_no);
  return found;
}

bool TVelDatabaseFreeSpaceManager::SearchGroup(int32_t group, int32_t* page_no) {
  const int32_t d = manager_->DataSize();
  // Entries before this one were found wrong and mended already.
  int64_t from = 0;
  for (;;) {
    int64_t extent = -1;
    {
      auto eam = ReadMapPage(EAMPageOfGroup(group), ptEAM, kErrWrongPageType);
      const uint8_t* data = eam->PageData();
      for (int64_t i = from; i < 4 * static_cast<int64_t>(d) && extent < 0; ++i) {
        if (data[i / 4] == 0xFF) {
          i |= 3;
          continue;
        }
        if (((data[i / 4] >> (2 * (i % 4))) & 3) < 2) {
          extent = static_cast<int64_t>(group) * extents_per_eam_ + i;
        }
      }
    }
    if (extent < 0) return false;
    const int64_t first = extent * pages_per_extent_ / pfs_pages_;
    int64_t last = ((extent + 1) * pages_per_extent_ - 1) / pfs_pages_;
    while (last >= first && last * pfs_pages_ >= last_used_page_) --last;
    if (last < first) return false;
    for (int64_t k = first; k <= last; ++k) {
      auto pfs = ReadMapPage(static_cast<int32_t>(k * pfs_pages_), ptPFS, kErrWrongPageType);
      const uint8_t* data = pfs->PageData();
      for (int32_t b = 0; b < d; ++b) {
        if (data[b] == 0xFF) continue;
        for (int bit = 0; bit < 8; ++bit) {
          if ((data[b] & (1 << bit)) == 0) {
            int64_t page = k * pfs_pages_ + static_cast<int64_t>(b) * 8 + bit;
            if (page >= total_pages_) return false;
            // With an odd number of pages per extent a group's EAM page lies inside a PFS
            // page that exists before the group does: its place is clear until the group is
            // made, and is no data page. Pages of a group whose EAM page is not made yet are
            // left to Grow, which makes it.
            if (IsMapPage(static_cast<int32_t>(page))) continue;
            if (page / eam_pages_ > last_used_page_ / eam_pages_) return false;
            *page_no = static_cast<int32_t>(page);
            return true;
          }
        }
      }
    }
    // The entry said the extent had room, but its PFS pages have none: an allocation that
    // marked its page and failed (or died) before the entry was written. Left so, it would
    // be chosen again by every search, and every allocation would grow the file. Mend it
    // and go on with the next entry.
    if (extent * pages_per_extent_ < total_pages_)
      UpdateExtentState(static_cast<int32_t>(extent * pages_per_extent_));
    from = extent - static_cast<int64_t>(group) * extents_per_eam_ + 1;
  }
}

int32_t TVelDatabaseFreeSpaceManager::Grow() {
  const int32_t old_last = last_used_page_;
  const int32_t old_pfs = old_last >= 0 ? old_last / pfs_pages_ : -1;
  const int32_t old_group = old_last >= 0 ? old_last / eam_pages_ : -1;
  int32_t new_page = old_last + 1;
  while (IsMapPage(new_page)) ++new_page;
  manager_->AddPages(GetGrowthSize());
  total_pages_ = manager_->GetDatabaseHeader().total_pages;
  std::vector<int32_t> new_pfs, new_eam;
  for (int32_t k = old_pfs + 1; k <= new_page / pfs_pages_; ++k) {
    new_pfs.push_back(k * pfs_pages_);
    WriteFreshMapPage(k * pfs_pages_, ptPFS);
  }
  for (int32_t g = old_group + 1; g <= new_page / eam_pages_; ++g) {
    new_eam.push_back(EAMPageOfGroup(g));
    WriteFreshMapPage(EAMPageOfGroup(g), ptEAM);
  }
  int32_t last = new_page;
  for (int32_t p : new_pfs) last = std::max(last, p);
  for (int32_t p : new_eam) last = std::max(last, p);
  while (IsMapPage(last)) ++last;
  last_used_page_ = last;
  // Bits above the old last used page that are set already are left by work that never
  // finished: a tail cut below an EAM page whose bit sits in a PFS page that stayed (odd
  // pages per extent), or an allocation whose header write failed after it marked its
  // page. Nobody holds those pages; their bits are right as they are.
  auto set_used = [this](int32_t p) {
    auto pfs = ReadMapPage(p / pfs_pages_ * pfs_pages_, ptPFS, kErrWrongPfsPageType);
    const int32_t index = p % pfs_pages_;
    if ((pfs->PageData()[index / 8] & (1 << (index % 8))) == 0) SetPageUsed(p, true);
  };
  for (int32_t p : new_eam) set_used(p);
  for (int32_t p : new_pfs) UpdateExtentState(p);
  set_used(last_used_page_);
  UpdateExtentState(last_used_page_);
  return last_used_page_;
}

void TVelDatabaseFreeSpaceManager::MarkUsed(int32_t page_no) {
  SetPageUsed(page_no, true);
  UpdateExtentState(page_no);
}

bool TVelDatabaseFreeSpaceManager::MarkedUsed(int32_t page_no) {
  if (page_no < 0 || page_no >= total_pages_) {
    RaiseFmt(kErrPageCannotBeAddressedLoadCounts, {page_no, total_pages_});
  }
  const int32_t k = page_no / pfs_pages_;
  auto pfs = ReadMapPage(k * pfs_pages_, ptPFS, kErrWrongPfsPageType);
  const int32_t index = page_no - k * pfs_pages_;
  return (pfs->PageData()[index / 8] & (1 << (index % 8))) != 0;
}

void TVelDatabaseFreeSpaceManager::SetPageUsed(int32_t page_no, bool used) {
  if (page_no < 0 || page_no >= total_pages_) {
    RaiseFmt(kErrPageCannotBeAddressedLoadCounts, {page_no, total_pages_});
  }
  const int32_t k = page_no / pfs_pages_;
  auto pfs = ReadMapPage(k * pfs_pages_, ptPFS, kErrWrongPfsPageType);
  const int32_t index = page_no - k * pfs_pages_;
  uint8_t& byte = pfs->PageData()[index / 8];
  const uint8_t mask = static_cast<uint8_t>(1 << (index % 8));
  if (used && (byte & mask)) RaiseFmt(kErrPageAlreadyUsed, {page_no});
  if (!used && !(byte & mask)) RaiseFmt(kErrPageAlreadyFree, {page_no});
  byte = used ? (byte | mask) : (byte & ~mask);
  ReleaseMapPage(*pfs, true);
}

void TVelDatabaseFreeSpaceManager::UpdateExtentState(int32_t page_no) {
  if (page_no < 0 || page_no >= total_pages_) {
    RaiseFmt(kErrPageCannotBeAddressedUpdateExtentState, {page_no, total_pages_});
  }
  const int64_t extent = page_no / pages_per_extent_;
  int32_t used = 0, free = 0;
  MapPage pfs = nullptr;
  int64_t pfs_index = -1;
  for (int64_t q = extent * pages_per_extent_;
       q < (extent + 1) * pages_per_extent_ && !(used > 0 && free > 0); ++q) {
    const int64_t k = q / pfs_pages_;
    if (k * pfs_pages_ > last_used_page_) {
      ++free;
      continue;
    }
    if (k != pfs_index) {
      pfs = ReadMapPage(static_cast<int32_t>(k * pfs_pages_), ptPFS,
                        kErrPageCannotBeAddressedLoadCounts);
      pfs_index = k;
    }
    const int64_t index = q - k * pfs_pages_;
    if (pfs->PageData()[index / 8] & (1 << (index % 8))) {
      ++used;
    } else {
      ++free;
    }
  }
  SetExtentEntry(page_no, (used > 0 && free == 0) ? 3 : 1);
}

void TVelDatabaseFreeSpaceManager::SetExtentEntry(int32_t page_no, uint8_t entry) {
  if (page_no < 0 || page_no >= total_pages_) {
    RaiseFmt(kErrPageCannotBeAddressedUpdateExtentState, {page_no, total_pages_});
  }
  const int64_t extent = page_no / pages_per_extent_;
  auto eam = ReadMapPage(EAMPageOfGroup(page_no / eam_pages_), ptEAM,
                         kErrWrongPageTypeUpdateExtentState);
  const int64_t i = extent % extents_per_eam_;
  uint8_t& byte = eam->PageData()[i / 4];
  const int shift = static_cast<int>(2 * (i % 4));
  const uint8_t updated = static_cast<uint8_t>((byte & ~(3 << shift)) | (entry << shift));
  if (updated != byte) {
    byte = updated;
    ReleaseMapPage(*eam, true);
  }
}

int32_t TVelDatabaseFreeSpaceManager::FindLastUsedPage() {
  if (last_used_page_ == -1) return -1;
  const int32_t d = manager_->DataSize();
  for (int32_t k = last_used_page_ / pfs_pages_; k >= 0; --k) {
    auto pfs = ReadMapPage(k * pfs_pages_, ptPFS, kErrWrongPageTypeFindLastUsedPage);
    const uint8_t* data = pfs->PageData();
    int32_t b = d - 1;
    // Bytes of pages not in use are zero (the map past the file's end is all zero): skip them
    // eight at a time.
    while (b >= 7) {
      uint64_t word;
      std::memcpy(&word, data + b - 7, 8);
      if (word != 0) break;
      b -= 8;
    }
    for (; b >= 0; --b) {
      if (data[b] == 0) continue;
      for (int bit = 7; bit >= 0; --bit) {
        if (data[b] & (1 << bit)) {
          int32_t page = k * pfs_pages_ + b * 8 + bit;
          if (!IsMapPage(page)) return page;
        }
      }
    }
  }
  return -1;
}

}  // namespace vel
