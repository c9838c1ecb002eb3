/*
 * Carries out the engine's file and lock operations on one POSIX file. A successful create or open
 * hands the file's descriptor to the lock object, so reads, writes and byte-range locks work on
 * the same open file; closing undoes this in reverse order. Most calls pass straight through,
 * while reserving room, comparing a path with the open file and duplicating the descriptor use
 * system calls directly.
 */
#include "engine/core/pages/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os/file.h"

namespace vel {

namespace {

class PosixFileLayer final : public FileLayer {
 public:
  bool Create(const std::string& path) override {
    if (!file_.Create(path)) return false;
    locks_.Attach(file_.Descriptor());
    return true;
  }
  bool Open(const std::string& path, bool write) override {
    if (!file_.Open(path, write ? platform::FileAccess::ReadWrite : platform::FileAccess::Read))
      return false;
    locks_.Attach(file_.Descriptor());
    return true;
  }
  bool OpenOrCreate(const std::string& path, bool* created) override {
    if (!file_.OpenOrCreate(path, created)) return false;
    locks_.Attach(file_.Descriptor());
    return true;
  }
  bool Close() override {
    // Detach goes before the close because the system may give a closed descriptor's number to the
    // next file opened, and a lock call through it would then reach that file.
    locks_.Detach();
    return file_.Close();
  }
  bool IsOpen() const override { return file_.IsOpen(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    return file_.ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    return file_.WriteAt(offset, buffer, count);
  }
  int64_t Size() override { return file_.Size(); }
  bool Truncate(int64_t size) override { return file_.Truncate(size); }
  bool Reserve(int64_t size) override {
    const int64_t old = file_.Size();
    if (old < 0) return false;
    // posix_fallocate never shrinks a file and rejects a zero length, so only real growth goes on.
    // Growing from 8192 to 20480 asks for 12288 bytes at offset 8192.
    if (size <= old) return file_.Truncate(size);
    const int error = ::posix_fallocate(file_.Descriptor(), old, size - old);
    if (error == 0) return true;
    // A file system that cannot take room ahead (some network shares) grows as before.
    if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) return file_.Truncate(size);
    // posix_fallocate returns its error and does not set errno, which callers read after a false.
    errno = error;
    return false;
  }
  bool SyncData() override { return file_.SyncData(); }
  bool NameGone() override { return file_.NameGone(); }
  bool NamesOpenFile(const std::string& path) override {
    struct stat open{}, named{};
    if (::fstat(file_.Descriptor(), &open) != 0) return true;  // cannot tell
    // Device and inode together identify a file; inode numbers repeat across file systems. stat
    // follows symbolic links, so a link to the open file matches too.
    return ::stat(path.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
  }
  platform::File DuplicateHandle() override {
    platform::File copy;
    // The duplicate shares the open file description, and close-on-exec keeps it out of programs
    // started later. If fcntl fails, the File goes back without a descriptor.
    const int fd = ::fcntl(file_.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) copy.Adopt(fd, file_.Path());
    return copy;
  }
  platform::LockStatus Lock(int64_t offset, int64_t count) override {
    return locks_.Lock(offset, count);
  }
  platform::LockStatus LockShared(int64_t offset, int64_t count) override {
    return locks_.LockShared(offset, count);
  }
  platform::LockStatus Unlock(int64_t offset, int64_t count) override {
    return locks_.Unlock(offset, count);
  }
  platform::ProbeStatus Probe(int64_t offset, int64_t count) override {
    return locks_.Probe(offset, count);
  }

 private:
  platform::File file_;
  platform::ByteRangeLock locks_;
};

}  // namespace

std::unique_ptr<FileLayer> MakePosixFileLayer() { return std::make_unique<PosixFileLayer>(); }

}  // namespace vel
