#include "engine/core/pages/database_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/file.h"

namespace vel {

namespace {

std::string SystemErrorText(int error) { return std::strerror(error); }

// The disk (or the user's share of it) has no room left.
bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

constexpr int32_t kWindowSize = 10000;
constexpr int32_t kProbeSize = kDatabaseSignatureSize + 2;

bool IsHeaderAt(const uint8_t* p) {
  int16_t size;
  size = DecodeLE<decltype(size)>(p + kDatabaseSignatureSize);
  return std::memcmp(p, kDatabaseSignature, kDatabaseSignatureSize) == 0 &&
         size == kDatabaseHeaderSize;
}

// Frees a MemoryManager block on every way out.
struct MemBlock {
  explicit MemBlock(int64_t size) : data(MemoryManager().GetMem(size)) {}
  ~MemBlock() { MemoryManager().FreeAndNillMem(data); }
  void* data;
};

}  // namespace

TVelDatabaseFile::TVelDatabaseFile(std::unique_ptr<FileLayer> layer)
    : layer_(layer ? std::move(layer) : MakePosixFileLayer()) {}

TVelDatabaseFile::~TVelDatabaseFile() {
  if (opened_) layer_->Close();
}

void TVelDatabaseFile::CheckOpened(const char* operation) const {
  if (!opened_) RaiseFmt(kErrCannotPerformThisOperationCheckOpened, {operation});
}

void TVelDatabaseFile::CheckClosed(const char* operation) const {
  if (opened_) RaiseFmt(kErrCannotPerformThisOperationCheckClosed, {operation});
}

bool TVelDatabaseFile::TakeShareLock(uint8_t share_mode, bool write) {
  platform::LockStatus status = share_mode == fsmNone && write
                                    ? layer_->Lock(kShareSentinelOffset, 1)
                                    : layer_->LockShared(kShareSentinelOffset, 1);
  // Only a real conflict refuses the open; a file system without locks gives no sharing
  // protection, as it gives no byte locks.
  return status != platform::LockStatus::Conflict;
}

void TVelDatabaseFile::CreateFile(const std::string& name) {
  CheckClosed("CreateFile");
  if (name.empty()) Raise(kErrCannotCreateFileWith);
  // Replacing a read-only file must work: remove it first (the directory decides).
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    // Every open handle holds the share sentinel. Removing the name under a handle that
    // another process still writes through would lose all it writes from then on.
    if (layer_->Open(name, false)) {
      const bool in_use = layer_->Probe(kShareSentinelOffset, 1) == platform::ProbeStatus::Locked;
      layer_->Close();
      if (in_use) {
        RaiseFmt(kErrCannotCreateFileError,
                 {name, EBUSY, SystemErrorText(EBUSY)});
      }
    }
    ::unlink(name.c_str());
  }
  file_name_ = name;
  access_mode_ = famReadWrite;
  share_mode_ = fsmNone;
  if (!layer_->Create(name)) {
    int error = errno;
    // Refused: the folder is what this user may not write (a file there was unlinked above).
    if (IsRefusedToThisUser(error))
      RaiseFmtAbout(platform::FolderOf(name), kErrCannotCreateFileError,
                    {name, error, SystemErrorText(error)});
    RaiseFmt(kErrCannotCreateFileError,
             {name, error, SystemErrorText(error)});
  }
  if (!TakeShareLock(fsmNone, true)) {
    layer_->Close();
    RaiseFmt(kErrCannotCreateFileError,
             {name, EBUSY, SystemErrorText(EBUSY)});
  }
  opened_ = true;
  locking_off_ = false;
  position_ = 0;
}

void TVelDatabaseFile::OpenFile(const std::string& name, uint8_t access_mode, uint8_t share_mode) {
  CheckClosed("OpenFile");
  if (access_mode > famReadWrite) RaiseFmt(kErrUnknownAccessMode, {access_mode});
  if (share_mode > fsmRead) RaiseFmt(kErrUnknownShareMode, {share_mode});
  file_name_ = name;
  access_mode_ = access_mode;
  share_mode_ = share_mode;
  // A repair or compact holds the share lock of the file it replaces until the new file
  // has the name, so a file that lost its name under a share lock just taken is one it
  // replaced: the name is opened again. A run takes far longer than an open, so a third
  // open is kept whatever the names say (a file system that numbers its files oddly).
  constexpr int kReplacedOpens = 3;
  for (int attempt = 1;; ++attempt) {
    if (!layer_->Open(name, access_mode == famReadWrite)) {
      int error = errno;
      // Refused to this user: the person is told which file to ask rights for.
      if (IsRefusedToThisUser(error))
        RaiseFmtAbout(name, kErrCannotOpenFileError, {name, error, SystemErrorText(error)});
      RaiseFmt(kErrCannotOpenFileError,
               {name, error, SystemErrorText(error)});
    }
    if (!TakeShareLock(share_mode, access_mode == famReadWrite)) {
      layer_->Close();
      RaiseFmt(kErrCannotOpenFileError,
               {name, EBUSY, SystemErrorText(EBUSY)});
    }
    if (attempt == kReplacedOpens || layer_->NamesOpenFile(name)) break;
    layer_->Close();
  }
  opened_ = true;
  locking_off_ = false;
  position_ = 0;
}

void TVelDatabaseFile::CloseFile() {
  CheckOpened("CloseFile");
  bool ok = layer_->Close();
  int error = errno;
  opened_ = false;
  if (!ok) {
    RaiseFmt(kErrCannotCloseFileError,
             {file_name_, error, SystemErrorText(error)});
  }
}

platform::File TVelDatabaseFile::KeepLocksPastClose() {
  CheckOpened("KeepLocksPastClose");
  return layer_->DuplicateHandle();
}

bool TVelDatabaseFile::Seek(int64_t position) {
  CheckOpened("Seek");
  if (position < 0) return false;
  position_ = position;
  return true;
}

void TVelDatabaseFile::SetPosition(int64_t position, TVelErrorCode code) {
  CheckOpened("SetPosition");
  if (!Seek(position)) {
    RaiseFmt(code, ErrorCodeText(kErrSetFilePosition),
             {position, file_name_, position_, layer_->Size()});
  }
}

int64_t TVelDatabaseFile::GetPosition() {
  CheckOpened("GetPosition");
  return position_;
}

void TVelDatabaseFile::CheckWritable() const {
  // Opened for reading because this user may not write it: the write would only fail with
  // "Bad file descriptor", which says nothing to the person at the screen.
  if (access_mode_ == famRead) RaiseFmtAbout(file_name_, kErrDatabaseReadOnly, {file_name_});
}

void TVelDatabaseFile::SetSize(int64_t size) {
  CheckOpened("SetSize");
  CheckWritable();
  // A growth takes its room on the disk at once: a full disk refuses it here, before any
  // page in it is handed out or marked used, instead of refusing the first write into it
  // after the file has grown.
  const int64_t old = size >= 0 ? layer_->Size() : -1;
  const bool grows = old >= 0 && size > old;
  errno = 0;
  if (size < 0 || !(grows ? layer_->Reserve(size) : layer_->Truncate(size))) {
    const int error = size < 0 ? EINVAL : errno;
    // A refused growth leaves the file as long as it was.
    if (grows) layer_->Truncate(old);
    if (IsDiskFull(error)) RaiseFmt(kErrDiskFull, {size - old, file_name_, old});
    RaiseFmt(kErrCannotTruncateFileTo,
             {file_name_, size, error, SystemErrorText(error)});
  }
  position_ = size;
}

int64_t TVelDatabaseFile::GetSize() {
  CheckOpened("GetSize");
  int64_t size = layer_->Size();
  if (size < 0) {
    int error = errno;
    RaiseFmt(kErrCannotGetFileSize,
             {file_name_, error, SystemErrorText(error)});
  }
  return size;
}

void TVelDatabaseFile::RaiseIoError(const char* verb, int32_t native_code, int64_t position,
                                    int64_t count, int error) {
  std::string format = std::string("Cannot ") + verb +
                       " file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = "
                       "%d, ErrorCode:%d. ErrorMessage: %s";
  RaiseFmt(native_code, format,
           {file_name_, position, count, position_, layer_->Size(), error, SystemErrorText(error)});
}

bool TVelDatabaseFile::ReadBuffer(void* buffer, int64_t position, int32_t count,
                                  int32_t* bytes_read) {
  CheckOpened("ReadBuffer");
  if (bytes_read) *bytes_read = 0;
  if (position < 0 || count < 0) return false;
  int64_t n = layer_->ReadAt(position, buffer, count);
  if (n < 0) return false;
  position_ = position + n;
  if (bytes_read) *bytes_read = static_cast<int32_t>(n);
  return true;
}

void TVelDatabaseFile::ReadBufferWithRetry(void* buffer, int32_t native_code, int64_t position,
                                           int32_t count) {
  int32_t got = 0;
  if (ReadBuffer(buffer, position, count, &got) && got == count) return;
  IsRegionLocked(count, position);  // the answer does not matter; it gives a lock time to go
  errno = 0;
  if (ReadBuffer(buffer, position, count, &got) && got == count) return;
  int error = errno != 0 ? errno : EIO;
  RaiseIoError("Read from", native_code, position, count, error);
}

void TVelDatabaseFile::WriteBuffer(const void* buffer, int32_t native_code, int64_t position,
                                   int32_t count) {
  CheckOpened("WriteBuffer");
  CheckWritable();
  if (position < 0) {
    RaiseFmt(native_code,
             "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
             {position, file_name_, position_, layer_->Size()});
  }
  errno = 0;
  int64_t n = layer_->WriteAt(position, buffer, count);
  if (n != count) {
    int error = errno != 0 ? errno : ENOSPC;
    if (IsDiskFull(error)) RaiseFmt(kErrDiskFull, {count, file_name_, position});
    RaiseIoError("Write to", native_code, position, count, error);
  }
  position_ = position + n;
}

void TVelDatabaseFile::FlushFileBuffers() {
  CheckOpened("FlushFileBuffers");
  if (!layer_->SyncData()) {
    int error = errno;
    RaiseFmt(kErrCannotFlushFileBuffers,
             {file_name_, error, SystemErrorText(error)});
  }
}

bool TVelDatabaseFile::LockResult(platform::LockStatus status) {
  switch (status) {
    case platform::LockStatus::Done:
      return true;
    case platform::LockStatus::Unsupported:
      locking_off_ = true;
      return true;
    default:
      return false;
  }
}

bool TVelDatabaseFile::LockByte(int64_t count, int64_t position) {
  CheckOpened("LockByte");
  if (locking_off_) return true;
  return LockResult(layer_->Lock(position, count));
}

bool TVelDatabaseFile::UnlockByte(int64_t count, int64_t position) {
  CheckOpened("UnlockByte");
  if (locking_off_) return true;
  return LockResult(layer_->Unlock(position, count));
}

bool TVelDatabaseFile::IsByteLocked(int64_t position) {
  CheckOpened("IsByteLocked");
  return IsRegionLocked(1, position);
}

bool TVelDatabaseFile::IsRegionLocked(int64_t count, int64_t position) {
  CheckOpened("IsRegionLocked");
  if (locking_off_) return false;
  switch (layer_->Probe(position, count)) {
    case platform::ProbeStatus::Free:
      return false;
    case platform::ProbeStatus::Unsupported:
      locking_off_ = true;
      return false;
    default:
      return true;  // held, or unknown: the caller must not assume it is free
  }
}

bool TVelDatabaseFile::FindDatabaseHeader(int64_t* header_offset) {
  CheckOpened("FindDatabaseHeader");
  const int64_t saved = position_;
  struct RestorePosition {
    int64_t& position;
    int64_t saved;
    ~RestorePosition() { position = saved; }
  } restore{position_, saved};
  // Windows overlap by the 16 signature bytes; each read takes 2 bytes more so that a
  // signature ending a window still has its size field (otherwise a header starting 17 or
  // 18 bytes before a window's end would fit in no window).
  MemBlock window(kWindowSize + 2);
  auto* w = static_cast<uint8_t*>(window.data);
  int32_t got = 0;
  if (ReadBuffer(w, 0, kDatabaseSignatureSize + kDatabaseHeaderSize, &got) && got >= kProbeSize &&
      IsHeaderAt(w)) {
    *header_offset = 0;
    return true;
  }
  const int64_t size = GetSize();
  for (int64_t start = 0; start < size; start += kWindowSize - kDatabaseSignatureSize) {
    if (!ReadBuffer(w, start, kWindowSize + 2, &got)) return false;
    for (int32_t i = 0; i + kProbeSize <= got; ++i) {
      if (IsHeaderAt(w + i)) {
        *header_offset = start + i;
        return true;
      }
    }
  }
  return false;
}

}  // namespace vel
