#pragma once
// TVelDatabaseFile: the handle of one database file. Creates and opens it with the access
// and sharing that single-user, multi-user, exclusive and read-only use need; reads and
// writes at 64-bit positions; sets and reads the size; flushes; takes and releases one-byte
// locks (the only means by which processes coordinate); finds a database header inside a
// larger file.
//
// Sharing: the operating system does not enforce share modes, so the handle takes a lock
// on a sentinel byte far past any data: exclusive for "no sharing", shared otherwise. Two
// opens conflict only when one of them wants no sharing. A file system that cannot lock
// gives no sharing protection. An open that got its share lock on a file that no longer
// has the name it opened (a repair or compact put a new file there between the two) opens
// the name again: nobody works on a file that has just been replaced.
//
// Locks: a lock that conflicts returns false; when the file system cannot lock (ENOLCK,
// EOPNOTSUPP, EIO) locking is switched off for this object for good and every later lock,
// unlock and probe reports success without touching the file.
//
// Not thread-safe; used under the lock of its database object.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/base/error_codes.h"
#include "engine/core/pages/file_layer.h"
#include "platform/os/file.h"

namespace vel {

enum TVelFileAccessMode : uint8_t { famRead = 0, famReadWrite = 1 };
enum TVelFileShareMode : uint8_t { fsmNone = 0, fsmReadWrite = 1, fsmRead = 2 };

// The signature a database header starts with, and its header size field.
inline constexpr char kDatabaseSignature[] = "VELM0RANDATABASE";
constexpr int kDatabaseSignatureSize = 16;
constexpr int16_t kDatabaseHeaderSize = 76;

class TVelDatabaseFile {
 public:
  // A null layer means the real operating-system layer.
  explicit TVelDatabaseFile(std::unique_ptr<FileLayer> layer = nullptr);
  ~TVelDatabaseFile();
  TVelDatabaseFile(const TVelDatabaseFile&) = delete;
  TVelDatabaseFile& operator=(const TVelDatabaseFile&) = delete;

  void CreateFile(const std::string& name);
  void OpenFile(const std::string& name, uint8_t access_mode, uint8_t share_mode);
  void CloseFile();

  bool Seek(int64_t position);
  void SetPosition(int64_t position, TVelErrorCode code = kErrSetFilePosition);
  int64_t GetPosition();
  // A growth takes the room on the disk (FileLayer::Reserve); a disk without that room
  // raises 20321 and leaves the size as it was.
  void SetSize(int64_t size);
  int64_t GetSize();

  // Reads up to count bytes; false when the read fails. A read at or past the end of the
  // file succeeds with fewer bytes (bytes_read tells how many).
  bool ReadBuffer(void* buffer, int64_t position, int32_t count, int32_t* bytes_read = nullptr);
  // Reads exactly count bytes: a failed or short read is probed, tried once more and then
  // raised with the caller's code, so a partial buffer is never taken for data.
  void ReadBufferWithRetry(void* buffer, int32_t native_code, int64_t position, int32_t count);
  // Writes exactly count bytes or raises with the caller's code (20321 when the disk is
  // full).
  void WriteBuffer(const void* buffer, int32_t native_code, int64_t position, int32_t count);
  void FlushFileBuffers();

  bool LockByte(int64_t count, int64_t position);
  bool UnlockByte(int64_t count, int64_t position);
  // True when someone holds a lock on the byte or a byte of the range: another process,
  // another handle, or this handle (another session of this process). Takes nothing, so
  // the probe never releases a lock.
  bool IsByteLocked(int64_t position);
  bool IsRegionLocked(int64_t count, int64_t position);

  bool FindDatabaseHeader(int64_t* header_offset);

  // A second descriptor of the open file: its locks, the share lock among them, stay held
  // after CloseFile until the returned File is closed. A repair or compact keeps the file
  // to itself this way from its copy to its replace. A closed File (errno set) when the
  // layer cannot give one.
  platform::File KeepLocksPastClose();

  bool Opened() const { return opened_; }
  bool LockingOff() const { return locking_off_; }
  const std::string& FileName() const { return file_name_; }
  uint8_t AccessMode() const { return access_mode_; }
  uint8_t ShareMode() const { return share_mode_; }

  static constexpr int64_t kShareSentinelOffset = INT64_MAX - 1;

 private:
  void CheckOpened(const char* operation) const;
  void CheckClosed(const char* operation) const;
  // 20327 when the file is open for reading only.
  void CheckWritable() const;
  [[noreturn]] void RaiseIoError(const char* verb, int32_t native_code, int64_t position,
                                 int64_t count, int error);
  bool TakeShareLock(uint8_t share_mode, bool write);
  bool LockResult(platform::LockStatus status);

  std::unique_ptr<FileLayer> layer_;
  std::string file_name_;
  uint8_t access_mode_ = famReadWrite;
  uint8_t share_mode_ = fsmNone;
  bool opened_ = false;
  bool locking_off_ = false;
  int64_t position_ = 0;
};

}  // namespace vel
