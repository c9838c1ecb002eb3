#pragma once
// TVelDatabaseTableLockManager: the table and record locks of one disk database's sessions
// in this process.
//
// Per session it keeps the list of locks the session holds (TVelTableLockList), counts
// repeated requests, grants without a new lock byte what a stronger lock of the session
// already covers, and retries conflicting requests with sleeps (random ones for table
// locks, so competing processes do not retry in step). The bytes themselves live in each
// table's table-locks file; every byte taken is taken while holding that table's whole-file
// lock, so the compatibility check and the byte lock are one step for every other process.
// Giving a byte back only lets others in and needs the whole-file lock only when locks it
// covered must take bytes of their own.
//
// Invariants:
//   - an entry is physical when a lock byte (for type 6: the whole-file lock) was taken
//     for it, and its byte is held exactly while the entry exists;
//   - the critical section and a table's whole-file lock are released on every way out of
//     an operation, errors included (type 6 keeps the whole-file lock by design);
//   - requests sleep outside the critical section unless the caller holds it.
// In an exclusively opened file every request is granted at once and nothing is recorded.
//
// Crossed waits: while a table-lock request waits, its session publishes what it waits for
// as a lock on one byte far past the file's data (the wait record below; the file's layout
// and lock bytes stay as they were). Before each sleep the request follows who holds what
// it wants, what each of them waits for, and so on; when the chain comes back to it, the
// sessions wait for each other and none would ever get on. Then the one rule every
// workstation applies alike decides: the session with the highest ID in the cycle gives way
// (its request fails at once, and its transaction is rolled back by its caller); the others
// wait on and get their locks once its locks are gone. A cycle must be seen at two checks
// running before anyone gives way, so a chain read while it changed does not count.
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/pages/lock_wait.h"
#include "engine/core/pages/record_id.h"
#include "engine/core/pages/table_locks_file.h"

namespace vel {

class TVelDiskPageManager;

struct TVelTableLockEntry {
  uint8_t lock_type = 0;
  int32_t table = -1;  // first page of the table's table-locks file
  int32_t count = 0;
  bool physical = false;
  TVelRecordID record;  // type 5: the record held
  // Numbers every entry the process adds, so a holder can tell a lock it kept from one it
  // gave back and took again.
  uint64_t taken = 0;
};

class TVelTableLockList {
 public:
  TVelTableLockEntry* Find(uint8_t lock_type, int32_t table);
  void Add(const TVelTableLockEntry& entry);
  void Remove(uint8_t lock_type, int32_t table);
  bool Empty() const { return entries_.empty(); }
  const std::vector<TVelTableLockEntry>& Entries() const { return entries_; }

 private:
  std::vector<TVelTableLockEntry> entries_;
};

// Attempts and base sleeps of the callers.
constexpr int32_t kTableOpenAttempts = 50;
constexpr int32_t kCommitLockAttempts = 900;
constexpr int32_t kCommitLockSleepMs = 100;
constexpr int32_t kRecordLockAttempts = 15;
constexpr int32_t kRecordLockSleepMs = 100;

// The wait records: session s waiting for a lock of type t on the table whose table-locks
// file starts at page p holds the byte kWaitRecordBase + s x kWaitRecordStride + p x 8 + t of
// the database file. Lock-only bytes far past any data and below the share sentinel; every
// process reads them by probing ranges, so no byte of the file is written for them.
constexpr int64_t kWaitRecordBase = int64_t{1} << 62;
constexpr int64_t kWaitRecordStride = int64_t{1} << 35;

class TVelDatabaseTableLockManager {
 public:
  TVelDatabaseTableLockManager(TVelDiskPageManager* page_manager, int32_t max_connections);

  // Takes a table lock of the given type for the session; false when another session's
  // lock stood in the way for all attempts (sleeping base/2 plus up to base/2 ms after each).
  // A write lock (type 4) that only readers (type 1) stand in the way of takes its byte at
  // once, which keeps new readers out, and waits within the same attempts for the readers
  // there are to leave: readers keep the read lock for bounded runs, and a writer that had
  // to hit a gap between them could wait for ever.
  bool LockTable(int32_t session_id, uint8_t lock_type, TVelTableLocksFile& file, int32_t attempts,
                 int32_t base_sleep_ms, bool caller_holds_section = false);
  // Releases one count (all with force); with only_if_held a lock the session does not
  // hold is no error.
  bool UnlockTable(int32_t session_id, uint8_t lock_type, TVelTableLocksFile& file,
                   bool only_if_held, bool force);
  // One record lock per session and table.
  bool LockRecord(int32_t session_id, TVelTableLocksFile& file, const TVelRecordID& record,
                  int32_t attempts, int32_t sleep_ms);
  bool UnlockRecord(int32_t session_id, TVelTableLocksFile& file, const TVelRecordID& record);
  // Takes type 4 on every table the session changed in its transaction; on failure gives
  // back every type-4 lock and answers false.
  bool LockTablesForCommit(int32_t session_id);
  // Keeps edit locks for tables with record locks, then drops types 3 and 4.
  bool UnlockTablesAfterCommit(int32_t session_id);
  bool KeepEditLocks(int32_t session_id);
  // Gives back every lock the session still holds (a session going away); false when one
  // could not be released (it stays listed).
  bool ReleaseSessionLocks(int32_t session_id);

  bool Holds(int32_t session_id, uint8_t lock_type, int32_t table);
  // The number of the session's write lock (type 4, or 6) on the table, 0 when it holds
  // none: while the number stays, the lock was held all along.
  uint64_t WriteLockTaken(int32_t session_id, int32_t table);
  // The number of a lock of the session that keeps every other writer of the table out
  // (type 6, 4 or 3: no other session commits a change to the table while it is held), 0
  // when it holds none of them.
  uint64_t WritersOutTaken(int32_t session_id, int32_t table);
  // The same for the session's read lock (type 1, however it is held), 0 when it holds none.
  uint64_t ReadLockTaken(int32_t session_id, int32_t table);
  const TVelTableLockList& List(int32_t session_id);
  int32_t MaxConnections() const { return n_; }
  std::recursive_mutex& Section() { return section_; }
  // Called before every sleep of a request that waits for another holder (outside the
  // critical section unless the caller holds it). The disk database makes its tables give back the read locks their read
  // runs keep between reads: a session that waits while keeping one could be waited for by
  // the very session it waits for (a reader of the table that writer commits to), and the
  // two would wait for each other until their attempts ran out.
  void SetBeforeWait(std::function<void()> hook) { before_wait_ = std::move(hook); }

 private:
  TVelTableLockList& ListOf(int32_t session_id);
  bool Exclusive() const;
  // Runs change under the table's whole-file lock, trying up to attempts times with
  // sleep_ms between tries (outside the section unless the caller holds it). A session
  // that holds the table exclusively already has the whole-file lock.
  bool UnderFileLock(int32_t session_id, TVelTableLocksFile& file, int32_t attempts,
                     int32_t sleep_ms, std::unique_lock<std::recursive_mutex>& section,
                     bool caller_holds_section, const std::function<void()>& change);
  // After a physical lock of the table went: covered locks that nothing covers any more
  // take their own byte, so they keep protecting what they were asked for. Runs under the
  // table's whole-file lock. Every lock others took beside the stronger lock is compatible
  // with the weaker one, so only a lock taken outside this protocol can refuse it.
  void PromoteCovered(int32_t session_id, TVelTableLocksFile& file);
  // Sleeps through the request's wait; false when the person gave up.
  bool SleepOutside(std::unique_lock<std::recursive_mutex>& section, bool caller_holds_section,
                    int64_t ms, TVelLockWait& wait);
  // The wait of a write lock whose byte is taken while readers are still in: true once no
  // other session holds type 1 within the attempts; otherwise the byte goes back.
  bool WaitForReaders(int32_t session_id, TVelTableLocksFile& file, int32_t attempts,
                      int32_t base_sleep_ms, std::unique_lock<std::recursive_mutex>& section,
                      bool caller_holds_section, TVelLockWait& wait);

  // Crossed waits (see the top of this file).
  struct WaitTarget {
    int32_t table = -1;
    uint8_t lock_type = 0;
  };
  class WaitRecord;
  // What another session waits for, read from its wait record; table -1: nothing.
  WaitTarget WaitOf(int32_t session_id);
  // The other sessions whose lock bytes on the table forbid the lock type to waiter.
  std::vector<int32_t> HoldersAgainst(int32_t waiter, int32_t table, uint8_t lock_type);
  // Whether waiter's wait for (table, type) is part of a cycle that comes back to start,
  // with path the sessions met so far; the cycle's sessions are left in path.
  bool ComesBack(int32_t start, int32_t waiter, int32_t table, uint8_t lock_type,
                 std::vector<int32_t>& path);
  // Whether the session is the one to give way in a cycle of waits through its request.
  bool MustGiveWay(int32_t session_id, int32_t table, uint8_t lock_type);

  TVelDiskPageManager* page_manager_;
  int32_t n_;
  std::vector<TVelTableLockList> lists_;
  std::recursive_mutex section_;
  std::function<void()> before_wait_;
  bool in_before_wait_ = false;  // the hook's own lock releases sleep without calling it
};

}  // namespace vel
