#pragma once
// TVelTableLocksFile: a table's lock bytes. A direct internal file of page type 7 and size
// 12 x N (N = the database's maximum connections). Its first page is the table's identity
// in the lock lists. Positions:
//   t x N + s          (t = 0..5, s = 0..N-1) lock byte of lock type t held by session s;
//                      type 5 means "session s holds a record lock on this table"
//   6 x N + 6 x s      six bytes: the record ID session s holds locked (int32 page, int16
//                      slot); the only bytes whose values are used
//   first byte of the first page: the whole-file lock, held while a process changes lock
//                      bytes, and for as long as a session holds an exclusive (type 6) lock
// Type 6 has no lock byte: an exclusive lock is the whole-file lock kept.
#include <cstdint>
#include <memory>

#include "engine/core/base/error_codes.h"
#include "engine/core/pages/internal_file.h"
#include "engine/core/pages/record_id.h"

namespace vel {

class TVelDiskPageManager;

// Table lock types.
enum TVelLockType : uint8_t {
  ltTableOpen = 0,      // shared, while a table is open
  ltRead = 1,           // for one reading operation
  ltEdit = 2,           // editing a record outside a transaction
  ltTransacted = 3,     // changed inside a transaction, until commit or rollback
  ltWrite = 4,          // writing outside a transaction, and at commit
  ltRecordLock = 5,     // the session holds a record lock on the table
  ltExclusiveOpen = 6,  // the table is open exclusively
};
constexpr int kLockTypeCount = 7;

// Whether wanted may be taken while another session holds held (the 7 x 7 matrix, without
// the exception for wanted type 3 against type 2).
bool LockTypesCompatible(uint8_t held, uint8_t wanted);
// Whether a lock of type a makes a lock of type b redundant: every type compatible with a is
// compatible with b.
bool LockTypeCovers(uint8_t a, uint8_t b);

class TVelTableLocksFile {
 public:
  explicit TVelTableLocksFile(TVelDiskPageManager* page_manager);
  ~TVelTableLocksFile();

  // Creates the file for n sessions under session -2; returns its first page.
  int32_t CreateFile(int32_t n);
  void Open(int32_t first_page);
  void Close();
  void DeleteFile();
  int32_t GetFirstPage() const;
  bool IsOpen() const { return file_ != nullptr; }
  int32_t SessionCount() const { return n_; }

  bool LockFile();
  bool UnlockFile();
  bool LockTypeByte(int32_t session_id, uint8_t type);
  bool UnlockTypeByte(int32_t session_id, uint8_t type);
  // Whether the session holds the type's byte (type 6: false), seen from any process.
  bool IsTypeByteLocked(int32_t session_id, uint8_t type);
  // Whether another session holds the type's byte (type 6: false; see the whole-file lock).
  bool IsLockedByOthers(int32_t session_id, uint8_t type);
  // Whether no other session holds a type that forbids type (other than ignored).
  bool CanLock(int32_t session_id, uint8_t type, uint8_t ignored = kLockTypeCount);
  // Locks the session's record byte and writes the record ID into its slot.
  bool LockRecordSlot(int32_t session_id, const TVelRecordID& record);
  bool UnlockRecordSlot(int32_t session_id);
  bool IsRecordLockedByOthers(int32_t session_id, const TVelRecordID& record);

  TVelInternalDBDirectAccessFile* File() const { return file_.get(); }

 private:
  TVelInternalDBDirectAccessFile& Checked(TVelErrorCode native_code) const;
  void CheckSession(int32_t session_id) const;

  TVelDiskPageManager* page_manager_;
  std::unique_ptr<TVelInternalDBDirectAccessFile> file_;
  int32_t n_ = 0;
};

}  // namespace vel
