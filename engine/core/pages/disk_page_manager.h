#pragma once
// TVelDiskPageManager: the page store of a disk database file, and the file's layout.
//
// File layout (H = header offset: 0, or where a database starts inside a larger file;
// little-endian):
//   H + 0    76 bytes   database header
//   H + 76   280 bytes  encryption block
//   H + 356  20 bytes   lock block (int16 size 20, then 18 zero bytes)
//   H + 376  4 bytes    NextObjectID, int32 (the last ID handed out)
//   H + 380  pages      page n at H + 380 + n * page size
//
// Database header:
//   0 16 "VELM0RANDATABASE"   18 8 version (double, 4.81)   28 2 pages per extent
//   16 2 header size (76)     26 2 page size                30 4 total pages
//   34 4 last used page (-1)  38 4 commit counter           42 1 state (2 consistent,
//   1 while a commit writes)  43 1 encrypted (0xFF/0)       44 12 reserved (0)
//   56 8 commit stamp: random, new at every journalled commit, written with the commit's
//   first header write and carried by its journal (0 in files no such commit has written
//   yet); a journal that carries a stamp is applied only to the file whose header carries
//   it, or the stamp of the header the journal saved (its commit had not written the header
//   yet), so a copy of this file (same identity) that made commits of its own never takes
//   this file's journal
//   64 3 reserved (0)
//   67 1 page checksum form: 1 in files created since pages carry PlacedPageChecksum, 0 in
//   files of earlier builds (page.h); a file keeps its form for good.
//   68 8 identity: random, written at creation (0 in files of earlier builds, which get one
//   at their next write-open); every journal carries it, and only a journal of this file
//   is applied to it
// Encryption block: 0 2 size (280), 2 1 algorithm, 3 1 reserved, 4 256 check block
// (encrypted random bytes), 260 4 CRC-32 of the plain check block, 264 16 reserved.
//
// Lock bytes (one byte each, the same in every implementation sharing the file): database
// lock H + 360, tables lock H + 359, NextObjectID lock H + 376; the database lock is
// counted within the process.
//
// Commit: database lock; header re-read; the original images of every page the commit
// will overwrite (changed pages, freed pages and the map pages that record them; pages this
// commit's session allocated have no original worth keeping) and the header go to the
// rollback journal beside the file (rollback_journal.h), synced; state 1 written; dirty
// pages written, then the freed pages released in the maps; synced; commit counter + 1;
// state 2 written only when the commit found state 2 (a flagged file stays flagged);
// synced; the journal cleared. A page the commit writes that was not foreseen is journalled
// (and synced) on its own before it is overwritten. Every commit syncs unless
// DurableCommits is off; then the journal still makes commits atomic when a process dies,
// though not across a power cut.
//
// The journal's images of the map pages are those of the maps before the commit's session
// allocated anything (its new pages' bits clear, their extents' entries "some page free"):
// a rolled-back commit, in this process or by recovery, gives its new pages back.
//
// Recovery: whoever takes the database lock first (the open, every later first lock, and a
// multi-user reader that finds a journal before it reads) and finds a valid journal of this
// file (same identity, same commit stamp when both carry one) whose commit counter is the
// header's writes the images and the old header back, syncs and clears the journal,
// without asking anyone. A commit that fails in this process is rolled back the same way
// at once. A journal with a torn header guards nothing (no page is written before it is
// synced) and is cleared. A journal whose counted records do not all check (or name a page
// twice) is one of two things: cut while it was written, when the file still says state 2
// (nothing was overwritten; it is cleared), or damaged, when the file says state 1: every
// record that checks is still the original of a page the commit may have overwritten, so
// those are written back with the old header, flagged (state 1, needs repair), its
// records are kept for whoever looks, and a lock other than the open's raises 20312. The
// repair then copies the rows as they were before the cut commit, save those on the pages
// whose records were damaged. A file flagged by state 1 with no journal (a crash of a
// build without one) still goes to repair.
//
// Copies torn across commits: every page a commit writes carries that commit's number
// (the counter the header gets at its end) at byte 32 of its page header, covered by the
// page's checksum (files of the placed checksum form only). A page that carries a number
// past the header's counter was written by a commit the header does not count: in a copy
// of the file taken while another workstation committed, the header came from before that
// commit and the page from after it. A read that meets such a page (after looking at the
// header again, under the database lock where the first look cannot rule out a commit
// being written) and the open (for the last used pages, where new rows go) flag the file
// for repair like other damage. Pages given back by a rolled-back commit keep its number
// but are free: the open's look skips them, and nothing reads them until they are handed
// out again.
//
// Cached pages in a multi-user file: every commit adds one to the header's commit counter,
// and every writer changes a table only under its write lock (table lock type 4, or 6),
// which excludes the read lock (type 1). A reader that has just taken a table's read lock
// calls Revalidate: one read of the commit counter and the state byte behind it (the
// journal is looked at only when the state is not 2); when the counter moved since the
// last look (or since this process's own last commit), a new validation epoch starts. Inside
// BeginTrustedReads/EndTrustedReads a cached page checked or read in the current epoch is
// served without reading its change counter again; outside, every fetch of a cached page
// reads it as before. So a page is re-checked at most once per foreign commit, and reads
// of a table under its read lock cost no file operation per page when nobody wrote.
//
// Read-ahead: a scan that knows the next record pages it will read names them (ReadAhead),
// and the stretch of the file from the first to the last comes in one read into a buffer
// of at most kReadAheadBytes (a table's record pages lie among its index pages, so a
// stretch holds others too). A later read of one of those pages takes its image from the buffer
// instead of the file and checks (and decrypts) it then, on its own: a damaged page raises
// when it is read, never its neighbour. The images hold only while the reads are steady
// (ReadsSteady: another workstation cannot change the table's pages then) and the epoch and
// commit generation they were read in last, and only until this process writes a page;
// outside those, every page is read from the file as before. The images are not the page
// cache: a page enters the cache only when it is read, under the cache's own limit.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/pages/database_file.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/pages/rollback_journal.h"

namespace vel {

class TVelDatabaseFreeSpaceManager;

struct TVelDatabaseHeader {
  char signature[16];
  int16_t header_size;
  double version;
  uint16_t page_size;
  uint16_t pages_per_extent;
  int32_t total_pages;
  int32_t last_used_page;
  int32_t commit_counter;
  uint8_t state;
  uint8_t encrypted;
  uint8_t reserved[32];

  static constexpr int kSize = 76;
  // Where the identity and the commit stamp lie in the header.
  static constexpr int kIdentityOffset = 68;
  static constexpr int kCommitStampOffset = 56;
  void Store(uint8_t* out) const;
  void Load(const uint8_t* in);
  uint64_t Identity() const;
  void SetIdentity(uint64_t identity);
  uint64_t CommitStamp() const;
  void SetCommitStamp(uint64_t stamp);
};

struct TVelEncryptionBlock {
  int16_t block_size = 280;
  uint8_t algorithm = 0;
  uint8_t reserved1 = 0;
  uint8_t check[256] = {};
  uint32_t check_crc = 0;
  uint8_t reserved2[16] = {};

  static constexpr int kSize = 280;
  void Store(uint8_t* out) const;
  void Load(const uint8_t* in);
};

struct TVelPassword {
  std::string text;
  uint8_t algorithm = 0;
};

// The page checksum form's place among the header's reserved bytes, and its values.
constexpr int kPageChecksumFormIndex = 23;
constexpr uint8_t kDataPageChecksums = 0;
constexpr uint8_t kPlacedPageChecksums = 1;

constexpr int32_t kLockBlockSize = 20;
constexpr int32_t kLockAttempts = 4500;
constexpr int32_t kLockSleepMs = 20;
constexpr double kMinimumVersion = 2.99;
constexpr double kCurrentVersion = 4.81;

// The shared page cache of an open disk file holds at most this many bytes of clean pages
// (and at most a sixteenth of the free physical memory). A shop's file is some hundred
// megabytes; the tables a day's work reads over and over (headers, customers, products,
// the indexes) fit in 16 MiB, where 1,000 pages made every scan of the headers go to the
// file again. The lines never fit whole: a larger cache only grows the memory a scan of
// them takes. Process-wide; a file takes it at its open or create. 0 restores the default.
constexpr int64_t kDefaultPageCacheBytes = 16 * 1024 * 1024;
// The most a read-ahead run reads at once.
constexpr int64_t kReadAheadBytes = 128 * 1024;
void SetPageCacheBytes(int64_t bytes);
int64_t PageCacheBytes();

// Calls lock up to attempts times, sleeping (through the injectable sleeper) after each
// failure; true at the first success.
bool RetryWithSleep(int32_t attempts, int32_t milliseconds, const std::function<bool()>& lock);

// Raises "Wrong page type" with the caller's code when the types differ.
void CheckPageType(uint16_t found, uint16_t wanted, int32_t native_code);

class TVelDiskPageManager : public TVelPageManager {
 public:
  // A null layer means the real operating-system layer.
  explicit TVelDiskPageManager(std::unique_ptr<FileLayer> layer = nullptr);
  ~TVelDiskPageManager() override;

  void CreateDatabaseFile(const std::string& file_name, const TVelPassword& password,
                          int32_t pages_per_extent, int32_t page_size);
  void OpenDatabaseFile(const std::string& file_name, const TVelPassword& password,
                        bool& multi_user, bool exclusive, bool& needs_repair, bool& read_only);
  void CloseDatabaseFile();

  const TVelDatabaseHeader& GetDatabaseHeader() const { return header_; }
  TVelDatabaseHeader& MutableHeader() { return header_; }
  const TVelPassword& GetPassword() const { return password_; }
  // Whether the password (CP874) decrypts the file's check block to its checksum: the test
  // an open makes, and a session joining the open file too. True for a file not encrypted.
  bool PasswordOpensFile(const std::string& password) const;

  void ReadHeader();
  void WriteHeader();
  void ReadEncryptionBlock();
  void WriteEncryptionBlock();
  int16_t ReadLockBlockSize();
  void WriteLockBlock();

  int64_t GetPageOffset(int32_t page_no) const;
  void ReadPagePart(void* buffer, int32_t page_no, int32_t count, int32_t offset);
  void WritePagePart(const void* buffer, int32_t page_no, int32_t count, int32_t offset);
  int32_t ReadChangeCounter(int32_t page_no);
  void WriteChangeCounter(int32_t page_no, int32_t value);

  bool LockDatabase();
  bool UnlockDatabase();
  bool DatabaseLockHeld() const { return database_lock_count_ > 0; }
  // Counts the times this process took the database lock byte.
  int64_t DatabaseLockGeneration() const { return database_lock_generation_; }
  bool LockTables();
  bool UnlockTables();
  // Whether anyone holds the tables lock now (this handle included): a look that takes
  // nothing and waits for nothing.
  bool TablesLockHeld();
  bool LockNextObjectID();
  bool UnlockNextObjectID();
  bool LockPageByte(int32_t page_no, int32_t offset);
  bool UnlockPageByte(int32_t page_no, int32_t offset);
  bool IsPageByteLocked(int32_t page_no, int32_t offset);
  bool IsPageRegionLocked(int32_t page_no, int32_t offset, int32_t count);

  int32_t GetNextObjectID();
  void AddPages(int32_t count);
  void TruncatePages(int32_t count);
  void TruncateUnusedPages();

  // Page slots.
  int32_t GetPageCount() override;
  int64_t PageCountBound() override;
  // Pages come from a run allocated ahead once a transaction allocates many (see
  // reserved_).
  void AllocatePage(TVelPage* page) override;
  void FreePage(int32_t page_no) override;
  // Pages allocated ahead and not handed out yet (free again at the next commit, rollback
  // or close).
  int32_t ReservedPageCount() const { return static_cast<int32_t>(reserved_.size()); }
  // Also gives back the reserved pages.
  void RollbackSession(int32_t session_id) override;
  void ReadPage(TVelPage* page) override;
  void WritePage(TVelPage* page) override;
  void WritePageRun(TVelPage* const* pages, int32_t count) override;
  void MarkPageFreed(int32_t session_id, int32_t page_no) override;
  void CommitSession(int32_t session_id) override;
  // Commit; with flush the data reach the disk before the state byte says so. Every commit
  // flushes while DurableCommits is on: a sale reported saved must survive a power cut.
  // A commit that fails once it has the database lock is a rollback: the file stays at its
  // last commit and the session's changes are gone, so no later commit can write them.
  void CommitSession(int32_t session_id, bool flush);
  bool DurableCommits = true;
  // Off: commits keep no journal. Only for a working file that is thrown away whole when
  // the work is cut short (repair, compact).
  bool JournalCommits = true;
  // Makes the rollback journal's file layer; empty means the operating system's. Set before
  // the create or open.
  std::function<std::unique_ptr<FileLayer>()> JournalLayerFactory;
  // How many interrupted commits this handle has rolled back.
  int64_t RecoveredCommits() const { return recovered_commits_; }
  void CheckPageChangeCounter(TVelPage* page) override;
  // Uncommitted pages may go to a temporary file, but not those of an encrypted file: they
  // would lie there in the clear.
  bool SpillAllowed() const override { return !Encrypted(); }

  // See the file comment. Revalidate returns the current epoch; outside a multi-user file
  // it reads nothing.
  uint32_t Revalidate();
  uint32_t Epoch() const { return epoch_; }
  // Moves with every new epoch and every commit of this process.
  uint64_t CommitGeneration() const { return commit_generation_; }
  // See the file comment: the pages named (ascending, within kReadAheadBytes of the first)
  // in one read from the first to the last, when the reads are steady and the first is
  // neither cached nor held already. Only the pages named are served from it: the others
  // in between may belong to tables nobody has locked (pages named later that the last run
  // holds are named into it, see NameInLastRun). Never raises: a run that cannot be read is
  // left to the reads of its pages.
  void ReadAhead(const int32_t* pages, int32_t count) noexcept override;
  int32_t ReadAheadSpan() const override {
    return static_cast<int32_t>(std::max<int64_t>(1, kReadAheadBytes / page_size_));
  }
  // Here: served from the cache or the read-ahead images.
  bool ReadAheadNeedless(int32_t page_no) const override;
  // Reads of page images from the file (one per page read, one per read-ahead run).
  int64_t PageFileReads() const { return page_file_reads_; }
  void BeginTrustedReads() { ++trusted_depth_; }
  void EndTrustedReads() { --trusted_depth_; }
  // Reads from the file, not from what this process kept: from Begin to End every cached
  // page a read takes (one not pinned nor changed by a session here) is read again from the
  // file, and no read-ahead image serves. Begin looks at the commit counter again. A damage
  // verdict in a shared file is confirmed this way (TVelDiskRecords::GetOwnPage): a cached
  // copy or an epoch's trust that outlived another workstation's commit is never damage.
  void BeginFileReads();
  void EndFileReads() { --file_reads_depth_; }

  // Whether the file's pages carry PlacedPageChecksum (page.h).
  bool PlacedChecksums() const {
    return header_.reserved[kPageChecksumFormIndex] == kPlacedPageChecksums;
  }
  // Damage found in a read that nobody else's write can explain: the handle says so
  // (DamageFound) and its next commit leaves the state byte saying the file needs repair.
  // A read itself never writes the file. Never raises.
  void FlagForRepair() noexcept;
  bool DamageFound() const { return damage_found_; }
  // Whether the pages this process reads now cannot change under it: a single-user or
  // exclusive file, or reads under a lock that keeps every other writer of the table out.
  // Only then is a page that does not fit what pointed to it damage rather than a page
  // someone else changed meanwhile.
  bool ReadsSteady() const { return !multi_user_ || trusted_depth_ > 0; }

  TVelDatabaseFile& File() { return *file_; }
  TVelDatabaseFreeSpaceManager* FreeSpace() const { return free_space_.get(); }
  bool Encrypted() const { return header_.encrypted != 0; }
  bool ReadOnly() const { return read_only_; }
  bool Exclusive() const { return exclusive_; }
  int64_t HeaderOffset() const { return header_offset_; }
  int64_t Page0Offset() const { return page0_offset_; }

 protected:
  TVelPage* PinPage(int32_t session_id, int32_t page_no, uint16_t expected_type) override;
  // Freed, cut off and grown back, or reserved by a transaction not committed yet: no page
  // of the owner's; damage (flagged, raised) while the owner's listing names it.
  TVelPagePin PageNotThere(int32_t session_id, int32_t page_no, uint16_t expected_type,
                           NotThere found, TVelPageListing* listing) override;

 private:
  void SetDefaultHeader();
  // The cache size of an open file (see kDefaultPageCacheBytes), unless one was set.
  void FitCacheSize();
  void SetOffsets(int64_t header_offset, int64_t encryption_offset, int64_t lock_offset,
                  int64_t next_id_offset);
  bool IsFileReadOnly(const std::string& file_name, bool& multi_user);
  void CheckFileOpen(int32_t native_code) const;
  // Reads the page from the file and checks it; false when its checksum (or decryption)
  // fails.
  // ahead: the read-ahead images may serve it.
  bool ReadAndCheckPage(TVelPage* page, bool ahead);
  // Copies the page's image from the read-ahead buffer when it holds a valid one.
  bool TakeReadAhead(TVelPage* page);
  // When the last run's images hold the first page named (read in this epoch and commit
  // generation), names the pages it holds into it instead of reading again: a table's index
  // leaves lie among its record pages, and a walk reading both names each into the run the
  // other read.
  bool NameInLastRun(const int32_t* pages, int32_t count) noexcept;
  void ForgetReadAhead() noexcept { ahead_count_ = 0; }
  void SetPageChecksum(TVelPage* page) const;
  // Marks a page the commit writes with the commit's number (see the file comment).
  void StampCommit(TVelPage* page) const;
  // The header's commit counter as the file holds it now.
  int32_t FileCommitCounter();
  // The header's last used page as the file holds it now.
  int32_t FileLastUsedPage();
  // For a failed read of a remembered page: whether its place holds no page written there
  // now (all zeros, or past the file's last used page).
  bool HoldsNoWrittenPage(const TVelPage& page);
  // Whether a page that checks was written by a commit after the header's counter: first
  // against the counters this process knows, then against the file's. own_commit: this
  // process holds the database lock and may be writing the next commit.
  bool WrittenAfterHeader(const TVelPage& page, bool own_commit);
  // With the database lock held at the open: whether one of the last used pages (where new
  // rows go) was written by a commit after the header's counter.
  bool TailWrittenLater();
  // Journals the page if it must be, moves its change counter on, sets its checksum and
  // puts the image the file gets (encrypted where the file is) at out; the page in memory
  // stays plain.
  void StorePageImage(TVelPage* page, uint8_t* out);

  // The commit under the database lock: journal, pages, header.
  void CommitLocked(int32_t session_id, bool flush);
  void OpenJournal(const std::string& file_name, bool write);
  // Opens the journal again when the one open here lost its name (TakeOver elsewhere).
  void FollowReplacedJournal();
  enum class Recovery { kNone, kRolledBack, kDamaged };
  // With the database lock held: rolls a hot journal back (see the file comment).
  Recovery RecoverHotJournal();
  // Whether a journal that starts so was made for this file at the commit it holds.
  bool JournalBelongsHere(const TVelRollbackJournal::Start& start, const uint8_t* header) const;
  // The pages wholly inside a file of this size: no journal record names any other.
  int64_t PagesWithin(int64_t file_size) const;
  // damaged: only the records that check are there to write back; the file is flagged.
  void ApplyJournal(const TVelRollbackJournal::Start& start, int64_t page_limit,
                    bool damaged = false);
  void BeginCommitJournal(int32_t session_id, bool sync);
  // A map page's image as it was before the session allocated its new pages.
  void UnallocateInMapImage(int32_t page_no, uint8_t* image,
                            const std::vector<int32_t>& new_pages) const;
  bool NeedsJournal(int32_t page_no) const;
  void JournalPage(int32_t page_no);
  void JournalBeforeWrite(int32_t page_no) {
    if (journaling_) JournalPage(page_no);
  }
  // After a commit failed half-way: the file back at its last commit, if the disk lets.
  // touched: the commit may have written the state byte or a page.
  // True when the file is at its last commit afterwards (untouched, or the journal applied).
  bool RollBackFailedCommit(int32_t session_id, bool touched) noexcept;
  // Gives a file of an earlier build (identity 0) its identity; with the database lock held.
  void GiveIdentity();

  std::unique_ptr<TVelDatabaseFreeSpaceManager> free_space_;
  std::unique_ptr<TVelRollbackJournal> journal_;
  std::string journal_path_;
  // Set once the file's offsets are known: from then on every first database lock looks
  // for a hot journal.
  bool recovery_ready_ = false;
  // While OpenDatabaseFile runs: a damaged journal is reported by needs_repair, not raised.
  bool opening_ = false;
  // While a commit writes under its journal: the pages journalled, the pages that need
  // none (new to the commit's session, or past the file's end when it began) and whether
  // each journal write is synced.
  bool journaling_ = false;
  bool journal_sync_ = false;
  std::unordered_set<int32_t> journaled_;
  std::unordered_set<int32_t> unguarded_;
  int64_t journal_page_limit_ = 0;
  // The file's pages when this handle opened it or last committed: a refused commit gives
  // back the free pages past them. And whether the last failed commit left the file at its
  // last commit (only then are its maps to be trusted for that).
  int32_t committed_pages_ = 0;
  bool failed_commit_settled_ = false;
  // Allocation in runs: each allocation takes the database lock and writes the maps and
  // the header, so once a transaction has allocated kAllocationsBeforeRuns pages, the next
  // ones come as a run (as long as its allocations so far, up to kAllocationRun) in one
  // lock and one write of each map page. The pages of a run not handed out yet are
  // marked used in the maps (no other process takes them): a commit's journal holds the
  // maps' images with them free, as with the session's new pages (a commit rolled back
  // by its journal forgets them), and they are given back after each commit, at a
  // rollback and at close. Last one first: back() is handed out next.
  std::vector<int32_t> reserved_;
  int32_t allocated_since_settled_ = 0;
  static constexpr int32_t kAllocationRun = 32;
  static constexpr int32_t kAllocationsBeforeRuns = 8;
  // Frees the reserved pages (each leaves the list once free).
  void GiveBackReserved();
  int64_t recovered_commits_ = 0;
  std::unique_ptr<TVelDatabaseFile> file_;
  // The images of a run of pages on their way to the file, kept between writes.
  std::vector<uint8_t> write_run_;
  TVelDatabaseHeader header_{};
  TVelEncryptionBlock encryption_;
  TVelPassword password_;
  uint8_t lock_block_[kLockBlockSize] = {};
  int32_t database_lock_count_ = 0;
  int64_t database_lock_generation_ = 0;
  // Read-ahead images (see the file comment): pages ahead_first_ .. + ahead_count_ - 1,
  // read in this epoch and commit generation; those named are marked in ahead_named_.
  std::vector<uint8_t> ahead_;
  std::vector<bool> ahead_named_;
  int32_t ahead_first_ = -1;
  int32_t ahead_count_ = 0;
  uint32_t ahead_epoch_ = 0;
  uint64_t ahead_generation_ = 0;
  int64_t page_file_reads_ = 0;
  // Validation of cached pages (multi-user): the epoch, the commit counter it stands for
  // (-1: none seen yet) and the depth of trusted reads.
  uint32_t epoch_ = 1;
  uint64_t commit_generation_ = 1;
  int64_t seen_commit_counter_ = -1;
  // The file's commit counter as a read last looked it up (-1: not yet).
  int64_t confirmed_commit_counter_ = -1;
  int32_t trusted_depth_ = 0;
  // The depth of BeginFileReads.
  int32_t file_reads_depth_ = 0;
  bool exclusive_ = false;
  bool read_only_ = false;
  // FlagForRepair was called: a commit never marks the file consistent again.
  bool damage_found_ = false;
  int64_t header_offset_ = 0;
  int64_t encryption_offset_ = 76;
  int64_t lock_block_offset_ = 356;
  int64_t next_object_id_offset_ = 376;
  int64_t page0_offset_ = 380;
};

}  // namespace vel
