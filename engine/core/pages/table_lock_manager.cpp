/*
 * Grants, counts and releases table and record locks, pairing an in-memory list per session with
 * byte locks in each table's locks file. A request first looks in the session's own list, where a
 * repeat is counted and a covered lock is noted without a byte; otherwise it tests and takes its
 * byte under the whole-file lock, sleeping between attempts. Waiting table requests publish a
 * record so that deadlocks between sessions can be found. Releases give bytes to locks that lose
 * their cover. The recursive mutex section_ guards the lists, and the commit methods build on
 * LockTable and UnlockTable.
 */
#include "engine/core/pages/table_lock_manager.h"

#include <algorithm>
#include <atomic>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "platform/os/system.h"

namespace vel {

TVelTableLockEntry* TVelTableLockList::Find(uint8_t lock_type, int32_t table) {
  for (auto& entry : entries_) {
    if (entry.lock_type == lock_type && entry.table == table) return &entry;
  }
  return nullptr;
}

// The counter is shared by all lists in the process and starts at 1, which leaves 0 free to mean
// no lock in the Taken methods. A lock dropped and added again gets a higher number; a repeat that
// only raises count keeps its number.
void TVelTableLockList::Add(const TVelTableLockEntry& entry) {
  static std::atomic<uint64_t> taken{0};
  entries_.push_back(entry);
  entries_.back().taken = ++taken;
}

void TVelTableLockList::Remove(uint8_t lock_type, int32_t table) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TVelTableLockEntry& e) {
    return e.lock_type == lock_type && e.table == table;
  });
  if (it != entries_.end()) entries_.erase(it);
}

TVelDatabaseTableLockManager::TVelDatabaseTableLockManager(TVelDiskPageManager* page_manager,
                                                           int32_t max_connections)
    : page_manager_(page_manager),
      n_(max_connections),
      lists_(static_cast<size_t>(std::max(max_connections, 0))) {}

bool TVelDatabaseTableLockManager::Exclusive() const {
  return page_manager_ && page_manager_->Exclusive();
}

TVelTableLockList& TVelDatabaseTableLockManager::ListOf(int32_t session_id) {
  if (session_id < 0 || session_id >= n_) {
    Raise(kErrCannotSetTableLockCheckSession);
  }
  return lists_[session_id];
}

const TVelTableLockList& TVelDatabaseTableLockManager::List(int32_t session_id) {
  std::lock_guard<std::recursive_mutex> guard(section_);
  return ListOf(session_id);
}

bool TVelDatabaseTableLockManager::Holds(int32_t session_id, uint8_t lock_type, int32_t table) {
  std::lock_guard<std::recursive_mutex> guard(section_);
  return ListOf(session_id).Find(lock_type, table) != nullptr;
}

uint64_t TVelDatabaseTableLockManager::WriteLockTaken(int32_t session_id, int32_t table) {
  std::lock_guard<std::recursive_mutex> guard(section_);
  // The system session and other sessions without a lock list hold no lock.
  if (session_id < 0 || session_id >= n_) return 0;
  TVelTableLockList& list = ListOf(session_id);
  if (const TVelTableLockEntry* entry = list.Find(ltExclusiveOpen, table)) return entry->taken;
  if (const TVelTableLockEntry* entry = list.Find(ltWrite, table)) return entry->taken;
  return 0;
}

uint64_t TVelDatabaseTableLockManager::WritersOutTaken(int32_t session_id, int32_t table) {
  std::lock_guard<std::recursive_mutex> guard(section_);
  if (session_id < 0 || session_id >= n_) return 0;
  TVelTableLockList& list = ListOf(session_id);
  for (uint8_t type : {ltExclusiveOpen, ltWrite, ltTransacted}) {
    if (const TVelTableLockEntry* entry = list.Find(type, table)) return entry->taken;
  }
  return 0;
}

uint64_t TVelDatabaseTableLockManager::ReadLockTaken(int32_t session_id, int32_t table) {
  std::lock_guard<std::recursive_mutex> guard(section_);
  if (session_id < 0 || session_id >= n_) return 0;
  const TVelTableLockEntry* entry = ListOf(session_id).Find(ltRead, table);
  return entry ? entry->taken : 0;
}

// Returns what wait.Sleep returns; the lock requests treat false as giving up. section_ is
// recursive, so unlocking here undoes one level only: a caller that locked it further out passes
// true, and then the section stays held for the whole sleep.
bool TVelDatabaseTableLockManager::SleepOutside(std::unique_lock<std::recursive_mutex>& section,
                                                bool caller_holds_section, int64_t ms,
                                                TVelLockWait& wait) {
  if (!caller_holds_section) section.unlock();
  struct Relock {
    std::unique_lock<std::recursive_mutex>& section;
    bool caller_holds;
    // A destructor, so the section is locked again before control returns to the caller even when
    // the hook or the sleep throws.
    ~Relock() {
      if (!caller_holds) section.lock();
    }
  } relock{section, caller_holds_section};
  // Outside the section where the caller lets it go: the hook takes the database's lock,
  // which every other path takes before the section.
  if (before_wait_ && !in_before_wait_) {
    in_before_wait_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{in_before_wait_};
    before_wait_();
  }
  return wait.Sleep(ms);
}

// A session's wait record, held while its request waits. A file system that refuses the
// far byte leaves the wait unpublished: others then cannot see a cycle through it, and it
// waits out its attempts as before.
class TVelDatabaseTableLockManager::WaitRecord {
 public:
  // Each session has a stride of bytes to itself, and the offset within it names the awaited lock:
  // table 5 with lock type 3 gives 5 * 8 + 3 = 43. This holds only while lock types stay below 8.
  WaitRecord(TVelDiskPageManager* page_manager, int32_t session_id, int32_t table,
             uint8_t lock_type)
      : page_manager_(page_manager),
        position_(kWaitRecordBase + session_id * kWaitRecordStride + int64_t{table} * 8 +
                  lock_type) {}
  ~WaitRecord() {
    if (!held_) return;
    // The byte goes with the file's handle at the latest.
    CleanupQuietly([&] { page_manager_->File().UnlockByte(1, position_); });
  }
  WaitRecord(const WaitRecord&) = delete;
  WaitRecord& operator=(const WaitRecord&) = delete;
  void Publish() {
    if (held_ || !page_manager_) return;
    try {
      held_ = page_manager_->File().LockByte(1, position_);
    } catch (...) {
      held_ = false;
    }
  }

 private:
  TVelDiskPageManager* page_manager_;
  int64_t position_;
  bool held_ = false;
};

// Recovers what a session waits for from the position of its one locked byte. Offset 43 decodes to
// table 43 / 8 = 5 and type 43 % 8 = 3. An empty target means no usable record.
TVelDatabaseTableLockManager::WaitTarget TVelDatabaseTableLockManager::WaitOf(int32_t session_id) {
  TVelDatabaseFile& file = page_manager_->File();
  int64_t low = kWaitRecordBase + session_id * kWaitRecordStride;
  int64_t length = kWaitRecordStride;
  if (!file.IsRegionLocked(length, low)) return {};
  // A session waits for one lock at a time: halve the range down to its one byte.
  while (length > 1) {
    // Only the lower half is tested: if it is free, the byte must be in the upper one. With 8
    // bytes and byte 5 locked, low and length go 0/8, 4/4, 4/2, 5/1.
    const int64_t half = length / 2;
    if (file.IsRegionLocked(half, low)) {
      length = half;
    } else {
      low += half;
      length -= half;
    }
  }
  if (!file.IsByteLocked(low)) return {};  // it stopped waiting meanwhile
  const int64_t value = low - kWaitRecordBase - session_id * kWaitRecordStride;
  const int64_t table = value / 8;
  const auto lock_type = static_cast<uint8_t>(value % 8);
  if (table > INT32_MAX || lock_type >= ltExclusiveOpen) return {};
  return {static_cast<int32_t>(table), lock_type};
}

// Lists each session once that holds a type byte in conflict with the request. The exclusive open
// is not looked for, since its holder takes the whole-file lock and no type byte.
std::vector<int32_t> TVelDatabaseTableLockManager::HoldersAgainst(int32_t waiter, int32_t table,
                                                                  uint8_t lock_type) {
  std::vector<int32_t> holders;
  TVelTableLocksFile file(page_manager_);
  file.Open(table);
  for (uint8_t held = 0; held < ltExclusiveOpen; ++held) {
    if (LockTypesCompatible(held, lock_type)) continue;
    if (lock_type == ltTransacted && held == ltEdit) continue;
    if (!file.IsLockedByOthers(waiter, held)) continue;
    for (int32_t other = 0; other < file.SessionCount(); ++other) {
      if (other == waiter || !file.IsTypeByteLocked(other, held)) continue;
      if (std::find(holders.begin(), holders.end(), other) == holders.end())
        holders.push_back(other);
    }
  }
  return holders;
}

// Depth-first search along who waits for whom: from the waiter to the holders in its way, then to
// what each holder waits for. True means the chain reached start; path then keeps the sessions of
// that cycle for MustGiveWay, while dead ends are popped.
bool TVelDatabaseTableLockManager::ComesBack(int32_t start, int32_t waiter, int32_t table,
                                             uint8_t lock_type, std::vector<int32_t>& path) {
  // Cycles longer than this are not looked for; their sessions wait out their attempts.
  constexpr size_t kLongestCycle = 8;
  for (int32_t holder : HoldersAgainst(waiter, table, lock_type)) {
    // Tested before the length limit, so a cycle of exactly 8 sessions is still found.
    if (holder == start) return true;
    if (path.size() >= kLongestCycle ||
        std::find(path.begin(), path.end(), holder) != path.end())
      continue;
    const WaitTarget target = WaitOf(holder);
    if (target.table < 0) continue;
    path.push_back(holder);
    if (ComesBack(start, holder, target.table, target.lock_type, path)) return true;
    path.pop_back();
  }
  return false;
}

// Only the session with the highest ID in a cycle gives way, so sessions that see the same cycle
// agree on one loser: in a cycle of 3 and 7, 7 gives up and 3 keeps waiting.
bool TVelDatabaseTableLockManager::MustGiveWay(int32_t session_id, int32_t table,
                                               uint8_t lock_type) {
  std::vector<int32_t> cycle{session_id};
  try {
    if (!ComesBack(session_id, session_id, table, lock_type, cycle)) return false;
  } catch (...) {
    // A chain read while it changed can name what is no table any more: no cycle seen.
    return false;
  }
  return *std::max_element(cycle.begin(), cycle.end()) == session_id;
}

// Runs change while the whole-file lock is held; false means the lock could not be had and change
// never ran. The section may be let go between attempts, so change must look list entries up again
// rather than use pointers found before the call.
bool TVelDatabaseTableLockManager::UnderFileLock(int32_t session_id, TVelTableLocksFile& file,
                                                 int32_t attempts, int32_t sleep_ms,
                                                 std::unique_lock<std::recursive_mutex>& section,
                                                 bool caller_holds_section,
                                                 const std::function<void()>& change) {
  // An exclusive holder keeps the whole-file lock; asking for it again through the same
  // handle could never succeed.
  TVelTableLockEntry* exclusive = ListOf(session_id).Find(ltExclusiveOpen, file.GetFirstPage());
  if (exclusive && exclusive->physical) {
    change();
    return true;
  }
  // A release goes on when the person gives up waiting: its lock must not stay behind.
  TVelLockWait wait;
  for (int32_t i = 0; i < attempts; ++i) {
    if (file.LockFile()) {
      struct Release {
        TVelTableLocksFile& file;
        ~Release() { file.UnlockFile(); }
      } release{file};
      change();
      return true;
    }
    if (i + 1 < attempts) SleepOutside(section, caller_holds_section, sleep_ms, wait);
  }
  return false;
}

// Called when a lock that may have covered others has just left the list, with the whole-file lock
// still held so that no conflicting request is granted in between. The inner loop sees bytes taken
// earlier in the same pass, so a lock promoted first can cover those after it.
void TVelDatabaseTableLockManager::PromoteCovered(int32_t session_id, TVelTableLocksFile& file) {
  TVelTableLockList& list = ListOf(session_id);
  const int32_t table = file.GetFirstPage();
  for (const TVelTableLockEntry& entry : list.Entries()) {
    if (entry.table != table || entry.physical) continue;
    bool covered = false;
    for (const TVelTableLockEntry& other : list.Entries()) {
      if (other.table == table && other.physical &&
          LockTypeCovers(other.lock_type, entry.lock_type)) {
        covered = true;
        break;
      }
    }
    if (covered) continue;
    bool taken = false;
    if (entry.lock_type == ltRecordLock) {
      taken = file.LockRecordSlot(session_id, entry.record);
    } else if (entry.lock_type != ltExclusiveOpen) {
      taken = file.LockTypeByte(session_id, entry.lock_type);
    }
    if (taken) list.Find(entry.lock_type, table)->physical = true;
  }
}

// False means the attempts ran out, the wait was given up, a deadlock made this session give way,
// or the edit lock was already held. Success through Exclusive leaves no entry in the list.
bool TVelDatabaseTableLockManager::LockTable(int32_t session_id, uint8_t lock_type,
                                             TVelTableLocksFile& file, int32_t attempts,
                                             int32_t base_sleep_ms, bool caller_holds_section) {
  if (Exclusive()) return true;
  std::unique_lock<std::recursive_mutex> section(section_);
  TVelTableLockList& list = ListOf(session_id);
  if (lock_type >= kLockTypeCount) RaiseFmt(kErrInvalidTableLockType, {lock_type});
  const int32_t table = file.GetFirstPage();
  if (TVelTableLockEntry* entry = list.Find(lock_type, table)) {
    // An edit outside a transaction is one at a time per session and table.
    if (lock_type == ltEdit) return false;
    // Nested requests pair with UnlockTable through count: after three locks, two releases only
    // count down and the third drops the lock.
    ++entry->count;
    return true;
  }
  for (const TVelTableLockEntry& entry : list.Entries()) {
    if (entry.table == table && LockTypeCovers(entry.lock_type, lock_type)) {
      // Listed without a byte of its own. Add can move the entries, so the loop must end here:
      // going on would use a dangling reference.
      list.Add({lock_type, table, 1, false, {}});
      return true;
    }
  }
  TVelLockWait wait;
  WaitRecord record(page_manager_, session_id, table, lock_type);
  bool cycle_seen = false;
  for (int32_t i = 0; i < attempts; ++i) {
    if (file.LockFile()) {
      bool granted = false;
      bool keep_file_lock = false;
      bool waiting = false;
      {
        CleanupOnFailure give_back([&] {
          if ((granted && !keep_file_lock) || waiting) file.UnlockTypeByte(session_id, lock_type);
          file.UnlockFile();
        });
        if (file.CanLock(session_id, lock_type)) {
          if (lock_type == ltExclusiveOpen) {
            // An exclusive open has no type byte; keeping the whole-file lock is the lock, and
            // other requests cannot get past LockFile until UnlockTable gives it up.
            keep_file_lock = true;
          } else if (!file.LockTypeByte(session_id, lock_type)) {
            Raise(kErrCannotSetTableLockLockTable);
          }
          granted = true;
          list.Add({lock_type, table, 1, true, {}});
        } else if (lock_type == ltWrite && file.CanLock(session_id, lock_type, ltRead)) {
          // Only readers stand in the way. Taking the write byte now keeps new readers out, so the
          // writer is not starved while WaitForReaders lets the present ones finish.
          if (!file.LockTypeByte(session_id, lock_type)) Raise(kErrCannotSetTableLockLockTable);
          waiting = true;
        }
      }
      if (!keep_file_lock && !file.UnlockFile()) {
        if (granted) list.Remove(lock_type, table);
        if (granted || waiting) file.UnlockTypeByte(session_id, lock_type);
        Raise(kErrCannotUnlockTable);
      }
      if (granted) return true;
      if (waiting) {
        // The attempts left, with the same sleeps between them.
        if (!WaitForReaders(session_id, file, attempts - i, base_sleep_ms, section,
                            caller_holds_section, wait))
          return false;
        list.Add({lock_type, table, 1, true, {}});
        return true;
      }
    }
    if (i + 1 < attempts) {
      // Published only after a failed attempt, so a lock granted at once costs no extra byte. It
      // must be out before the cycle check, or two sessions checking at the same time could both
      // miss each other.
      record.Publish();
      const bool cycle = MustGiveWay(session_id, table, lock_type);
      // Giving way needs two looks in a row with a sleep between them, since a chain read while
      // locks change can show a cycle that is already gone.
      if (cycle && cycle_seen) return false;
      cycle_seen = cycle;
      const int32_t half = base_sleep_ms / 2;
      // Half fixed and half random, so sessions that failed together do not retry in step: with
      // 100 ms the sleep is 50 ms plus a random part drawn from the other 50.
      if (!SleepOutside(section, caller_holds_section, half + platform::RandomBelow(half), wait))
        return false;
    }
  }
  return false;
}

// Expects the write byte to be taken already. On true it is still held and the caller must list
// the lock; on false it has been given back. With 7 attempts left there are up to 7 looks and 6
// sleeps.
bool TVelDatabaseTableLockManager::WaitForReaders(int32_t session_id, TVelTableLocksFile& file,
                                                  int32_t attempts, int32_t base_sleep_ms,
                                                  std::unique_lock<std::recursive_mutex>& section,
                                                  bool caller_holds_section, TVelLockWait& wait) {
  {
    CleanupOnFailure give_back([&] { file.UnlockTypeByte(session_id, ltWrite); });
    for (int32_t j = 0; j < attempts; ++j) {
      if (!file.IsLockedByOthers(session_id, ltRead)) return true;
      if (j + 1 < attempts) {
        const int32_t half = base_sleep_ms / 2;
        if (!SleepOutside(section, caller_holds_section, half + platform::RandomBelow(half),
                          wait))
          break;
      }
    }
  }
  // Giving a byte back needs no whole-file lock: it only lets others in.
  if (!file.UnlockTypeByte(session_id, ltWrite)) Raise(kErrCannotUnlockTable);
  return false;
}

bool TVelDatabaseTableLockManager::UnlockTable(int32_t session_id, uint8_t lock_type,
                                               TVelTableLocksFile& file, bool only_if_held,
                                               bool force) {
  if (Exclusive()) return true;
  std::unique_lock<std::recursive_mutex> section(section_);
  TVelTableLockList& list = ListOf(session_id);
  const int32_t table = file.GetFirstPage();
  TVelTableLockEntry* entry = list.Find(lock_type, table);
  if (!entry) {
    if (only_if_held) return true;
    Raise(kErrCannotRemoveTableLock);
  }
  if (!force && entry->count > 1) {
    --entry->count;
    return true;
  }
  if (!entry->physical) {
    list.Remove(lock_type, table);
    return true;
  }
  bool released;
  if (lock_type == ltExclusiveOpen) {
    entry->physical = false;
    list.Remove(lock_type, table);
    // The exclusive entry must be off the list by now, or it would still count as cover. The file
    // lock goes last, so the promoted bytes are in place before others can test for conflicts.
    PromoteCovered(session_id, file);
    released = file.UnlockFile();
    if (!released) list.Add({lock_type, table, 1, true, {}});
    return released;
  }
  // Giving a byte back only lets others in, so it needs the whole-file lock only when locks
  // it covered must take bytes of their own (the read lock of every read goes this way).
  const bool covers_others =
      std::any_of(list.Entries().begin(), list.Entries().end(),
                  [&](const TVelTableLockEntry& e) { return e.table == table && !e.physical; });
  if (!covers_others) {
    if (!file.UnlockTypeByte(session_id, lock_type)) Raise(kErrCannotUnlockTable);
    list.Remove(lock_type, table);
    return true;
  }
  released = UnderFileLock(session_id, file, kLockAttempts, kLockSleepMs, section, false, [&] {
    if (!file.UnlockTypeByte(session_id, lock_type)) Raise(kErrCannotUnlockTable);
    list.Remove(lock_type, table);
    PromoteCovered(session_id, file);
  });
  // A lock that could not be given back stays listed, so a later release can retry it and
  // nobody takes the session for free of it.
  return released;
}

// A session holds at most one record lock per table: a second request fails at once, even for the
// same record. Under an exclusive open no slot is needed and the lock is only listed.
bool TVelDatabaseTableLockManager::LockRecord(int32_t session_id, TVelTableLocksFile& file,
                                              const TVelRecordID& record, int32_t attempts,
                                              int32_t sleep_ms) {
  std::unique_lock<std::recursive_mutex> section(section_);
  TVelTableLockList& list = ListOf(session_id);
  const int32_t table = file.GetFirstPage();
  if (list.Find(ltRecordLock, table)) return false;
  if (list.Find(ltExclusiveOpen, table)) {
    list.Add({ltRecordLock, table, 1, false, record});
    return true;
  }
  TVelLockWait wait;
  for (int32_t i = 0; i < attempts; ++i) {
    if (file.LockFile()) {
      bool granted = false;
      {
        struct Release {
          TVelTableLocksFile& file;
          ~Release() { file.UnlockFile(); }
        } release{file};
        // Checking and taking the slot happen under one whole-file lock, so two sessions cannot
        // both find the record free.
        if (!file.IsRecordLockedByOthers(session_id, record)) {
          if (!file.LockRecordSlot(session_id, record)) Raise(kErrCannotLockRecord);
          granted = true;
        }
      }
      if (granted) {
        list.Add({ltRecordLock, table, 1, true, record});
        return true;
      }
    }
    if (i + 1 < attempts && !SleepOutside(section, false, sleep_ms, wait)) return false;
  }
  return false;
}

// The record is not needed, because a session has a single slot per table. False is returned both
// when no record lock is listed and when the whole-file lock could not be had.
bool TVelDatabaseTableLockManager::UnlockRecord(int32_t session_id, TVelTableLocksFile& file,
                                                const TVelRecordID& /*record*/) {
  std::unique_lock<std::recursive_mutex> section(section_);
  TVelTableLockList& list = ListOf(session_id);
  const int32_t table = file.GetFirstPage();
  TVelTableLockEntry* entry = list.Find(ltRecordLock, table);
  if (!entry) return false;
  if (entry->count > 1) {
    --entry->count;
    return true;
  }
  if (!entry->physical) {
    list.Remove(ltRecordLock, table);
    return true;
  }
  const bool released =
      UnderFileLock(session_id, file, kLockAttempts, kLockSleepMs, section, false, [&] {
        if (!file.UnlockRecordSlot(session_id)) Raise(kErrCannotUnlockRecord);
        list.Remove(ltRecordLock, table);
        PromoteCovered(session_id, file);
      });
  return released;
}

namespace {

// Returns a copy of the table numbers, because callers lock and unlock while walking them, which
// changes the list.
std::vector<int32_t> TablesWith(const TVelTableLockList& list, uint8_t lock_type) {
  std::vector<int32_t> tables;
  for (const auto& entry : list.Entries()) {
    if (entry.lock_type == lock_type) tables.push_back(entry.table);
  }
  return tables;
}

}  // namespace

// Adds a write lock for each table with a transacted lock, except where an exclusive open already
// does the job. At the first table that cannot be locked, write locks are released again, and one
// still listed after that raises.
bool TVelDatabaseTableLockManager::LockTablesForCommit(int32_t session_id) {
  std::unique_lock<std::recursive_mutex> section(section_);
  TVelTableLockList& list = ListOf(session_id);
  if (list.Empty()) return true;
  bool all = true;
  for (int32_t table : TablesWith(list, ltTransacted)) {
    if (list.Find(ltExclusiveOpen, table)) continue;
    TVelTableLocksFile file(page_manager_);
    file.Open(table);
    if (!LockTable(session_id, ltWrite, file, kCommitLockAttempts, kCommitLockSleepMs, true)) {
      all = false;
      break;
    }
  }
  if (!all) {
    for (int32_t table : TablesWith(list, ltWrite)) {
      TVelTableLocksFile file(page_manager_);
      file.Open(table);
      UnlockTable(session_id, ltWrite, file, false, false);
    }
    if (!TablesWith(list, ltWrite).empty()) Raise(kErrSomeTableLocksStill);
  }
  return all;
}

// Makes sure each table with a record lock also has an edit lock. The Find is needed because
// LockTable refuses a second edit lock, which would look like a failure here.
bool TVelDatabaseTableLockManager::KeepEditLocks(int32_t session_id) {
  std::unique_lock<std::recursive_mutex> section(section_);
  TVelTableLockList& list = ListOf(session_id);
  for (int32_t table : TablesWith(list, ltRecordLock)) {
    if (list.Find(ltEdit, table)) continue;
    TVelTableLocksFile file(page_manager_);
    file.Open(table);
    if (!LockTable(session_id, ltEdit, file, kCommitLockAttempts, kCommitLockSleepMs, true)) {
      return false;
    }
  }
  return true;
}

bool TVelDatabaseTableLockManager::UnlockTablesAfterCommit(int32_t session_id) {
  std::unique_lock<std::recursive_mutex> section(section_);
  TVelTableLockList& list = ListOf(session_id);
  // Comes before the releases: an edit lock covered by one of the locks going away is listed now,
  // and PromoteCovered can give it its own byte when that one is released.
  const bool kept = KeepEditLocks(session_id);
  // The transaction is over either way: its locks go even when an edit lock could not be
  // kept, or they would block every other writer of those tables until the next commit.
  for (uint8_t type : {ltTransacted, ltWrite}) {
    for (int32_t table : TablesWith(list, type)) {
      TVelTableLocksFile file(page_manager_);
      file.Open(table);
      UnlockTable(session_id, type, file, false, true);
    }
  }
  return kept;
}

bool TVelDatabaseTableLockManager::ReleaseSessionLocks(int32_t session_id) {
  std::unique_lock<std::recursive_mutex> section(section_);
  TVelTableLockList& list = ListOf(session_id);
  bool all = true;
  // Exclusive locks last: while one is kept, the session's other bytes of that table are
  // changed under it.
  std::vector<TVelTableLockEntry> entries = list.Entries();
  std::stable_partition(entries.begin(), entries.end(),
                        [](const TVelTableLockEntry& e) { return e.lock_type != ltExclusiveOpen; });
  for (const TVelTableLockEntry& entry : entries) {
    TVelTableLocksFile file(page_manager_);
    file.Open(entry.table);
    if (entry.lock_type == ltRecordLock) {
      // UnlockRecord has no force and takes one count off per call, so a count of 3 needs three
      // passes.
      while (list.Find(ltRecordLock, entry.table)) {
        if (!UnlockRecord(session_id, file, TVelRecordID{})) {
          all = false;
          break;
        }
      }
    } else if (!UnlockTable(session_id, entry.lock_type, file, true, true)) {
      all = false;
    }
  }
  return all;
}

}  // namespace vel
