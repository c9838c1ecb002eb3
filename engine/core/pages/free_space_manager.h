#pragma once
// TVelDatabaseFreeSpaceManager: which pages of a disk database are in use.
//
// With D = page data size (page size - 40) and X = pages per extent:
//   P = 8 * D pages per PFS page; the k-th PFS page is page k * P and holds one bit per
//     page it covers (bit (p - kP) mod 8 of data byte (p - kP) div 8, set = used);
//   E = 4 * D * X pages per EAM page (one group); group k's EAM page is page k * E, or
//     k * E + 1 when k * E is a PFS page; it holds two bits per extent of X pages (entry of
//     extent e at shift 2 * (i mod 4) of byte i div 4, i = e mod 4D): 0 never set, 1 some
//     page free, 3 all used (2 counts as full).
// Map pages are always marked used, never encrypted, never handed to sessions, and read
// and written straight from and to the file, so every process sees one view of free space.
// Allocation and freeing hold the database lock byte and re-read the header's counts.
// What they read stays valid while nobody else can write it: in a multi-user file for as
// long as this process keeps the database lock (a commit freeing many pages reads each map
// page once), otherwise until the file closes; so a bulk load allocates without reading.
// Writes always go to the file at once.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vel {

class TVelDiskPageManager;
class TVelPage;

class TVelDatabaseFreeSpaceManager {
 public:
  explicit TVelDatabaseFreeSpaceManager(TVelDiskPageManager* manager);

  int32_t AllocatePage();
  // count pages in one hold of the database lock, in the order they were found: each map
  // page changed is written once and the header once, where page by page each allocation
  // writes them (a bulk load allocates runs of pages through its page manager).
  std::vector<int32_t> AllocatePages(int32_t count);
  void FreePage(int32_t page_no);
  // Asked on every page fetch, read and write, so it costs a few multiplications and no
  // division: the map pages are the multiples of P and E, and k * E + 1 where k * E is also
  // a multiple of P.
  bool IsMapPage(int32_t page_no) const {
    // A damaged link may carry any number; no number below 0 is a page.
    if (page_no < 0) return false;
    const auto n = static_cast<uint32_t>(page_no);
    if (Divides(pfs_magic_, n) || Divides(eam_magic_, n)) return true;
    return Divides(pfs_magic_, n - 1) && Divides(eam_magic_, n - 1);
  }
  // Raises 30434 for a map page.
  void CheckNotMapPage(int32_t page_no) const {
    if (IsMapPage(page_no)) RaiseMapPage(page_no);
  }
  int32_t GetGrowthSize() const;
  // Cuts the free pages at the end of the file, down to keep_pages where they reach that
  // far: after a refused commit, whose new pages are free again in the maps while the file
  // is as long as they made it.
  void GiveBackFreeTail(int32_t keep_pages);
  // Every page marked used, map pages left out, in ascending order: read from the PFS pages
  // of the file as it is now (a repair's walk of the file for a table's pages).
  std::vector<int32_t> PagesInUse();
  // Forgets the map pages and counts read (after a failure, and when the file shrinks).
  void DropHeldState();

  int32_t PagesPerPFS() const { return pfs_pages_; }
  int32_t PagesPerEAM() const { return eam_pages_; }
  int32_t EAMPageOfGroup(int32_t group) const;
  int32_t LastUsedPage() const { return last_used_page_; }
  int32_t TotalPages() const { return total_pages_; }

  bool repair_mode = false;

 private:
  // A map page held in held_maps_ (see the file comment).
  using MapPage = TVelPage*;

  MapPage ReadMapPage(int32_t page_no, uint16_t wanted_type, int32_t native_code);
  // Whether what was read before is still the file's content.
  bool HeldStateValid() const;
  // Writes a changed map page, or notes it while an allocation of several pages runs.
  void ReleaseMapPage(TVelPage& page, bool changed);
  // The map pages noted: PFS pages before EAM pages, as single allocations write them (a
  // page is marked used before its extent may say full).
  void WriteNotedMaps();
  void WriteFreshMapPage(int32_t page_no, uint16_t type);
  void LoadCounts();
  void StoreCounts();
  bool FindFreePage(int32_t* page_no);
  bool SearchGroup(int32_t group, int32_t* page_no);
  int32_t Grow();
  // Raises 30430 for a page outside the file.
  bool MarkedUsed(int32_t page_no);
  void SetPageUsed(int32_t page_no, bool used);
  // Sets the entry of page_no's extent from its pages' bits. A page is marked used before
  // its extent may say full, and its extent says "some page free" before the page is
  // marked free, so between the two writes the entry errs only towards room.
  void UpdateExtentState(int32_t page_no);
  void SetExtentEntry(int32_t page_no, uint8_t entry);
  void MarkUsed(int32_t page_no);
  int32_t FindLastUsedPage();
  // With the database lock held and the counts loaded: the free tail cut (see
  // GiveBackFreeTail).
  void CutFreeTail();

  // Exact divisibility without dividing (Lemire, Kaser, Kurz 2019): with
  // magic = 2^64 / d rounded up, d divides a 32-bit n exactly when n * magic (mod 2^64) is
  // below magic.
  static uint64_t DivisorMagic(uint32_t d) { return UINT64_MAX / d + 1; }
  static bool Divides(uint64_t magic, uint32_t n) { return n * magic <= magic - 1; }
  [[noreturn]] static void RaiseMapPage(int32_t page_no);

  TVelDiskPageManager* manager_;
  uint64_t pfs_magic_;
  uint64_t eam_magic_;
  int32_t pages_per_extent_;
  int32_t pfs_pages_;        // P
  int32_t extents_per_eam_;  // 4 * D
  int32_t eam_pages_;        // E
  int32_t last_used_page_;
  int32_t total_pages_;
  int32_t loaded_last_used_ = -1;
  int32_t loaded_total_ = 0;
  std::unordered_map<int32_t, std::unique_ptr<TVelPage>> held_maps_;
  // The database lock hold in which held_maps_ and the counts were read; -1: none.
  int64_t held_generation_ = -1;
  // While AllocatePages runs: the map pages changed and not yet written.
  bool noting_maps_ = false;
  std::vector<int32_t> noted_maps_;
};

}  // namespace vel
