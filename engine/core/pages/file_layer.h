#pragma once
// FileLayer: the operations the database file needs of the operating system, behind an
// interface so tests can put a faulty layer under the engine (a failing n-th write, a short
// read, a lock error). Failures return -1/false or a status and leave errno set.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/os/byte_range_lock.h"
#include "platform/os/file.h"

namespace vel {

class FileLayer {
 public:
  virtual ~FileLayer() = default;

  virtual bool Create(const std::string& path) = 0;
  virtual bool Open(const std::string& path, bool write) = 0;
  // Opens for writing, creating the file when missing, never truncating it.
  virtual bool OpenOrCreate(const std::string& path, bool* created) = 0;
  virtual bool Close() = 0;
  virtual bool IsOpen() const = 0;
  // Bytes read (fewer than count only at the end of the file) or -1.
  virtual int64_t ReadAt(int64_t offset, void* buffer, int64_t count) = 0;
  // Bytes written or -1.
  virtual int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) = 0;
  virtual int64_t Size() = 0;
  virtual bool Truncate(int64_t size) = 0;
  // Grows the file to size and takes room on the disk for all of it, so that no write
  // inside it can fail later for lack of space; false with errno (ENOSPC, EDQUOT) when the
  // disk has not that much room, and the size may then have changed. A layer that cannot
  // take room grows the file as Truncate does.
  virtual bool Reserve(int64_t size) { return Truncate(size); }
  virtual bool SyncData() = 0;
  // Whether the open file has lost its name (another process put a new file in its place);
  // a layer that cannot tell says false.
  virtual bool NameGone() { return false; }
  // Whether path names the file open here (false once another file took the name, or the
  // name is gone); a layer that cannot tell says true.
  virtual bool NamesOpenFile(const std::string& path) {
    (void)path;
    return true;
  }
  // A second descriptor of the open file. Byte locks belong to the open file, not to one
  // descriptor: what this handle holds stays held after Close until the copy is closed
  // too. A closed File (errno set) when the layer cannot give one.
  virtual platform::File DuplicateHandle() {
    errno = ENOTSUP;
    return {};
  }
  virtual platform::LockStatus Lock(int64_t offset, int64_t count) = 0;
  virtual platform::LockStatus LockShared(int64_t offset, int64_t count) = 0;
  virtual platform::LockStatus Unlock(int64_t offset, int64_t count) = 0;
  virtual platform::ProbeStatus Probe(int64_t offset, int64_t count) = 0;
};

// The real layer: platform::File for I/O and platform::ByteRangeLock for locks.
std::unique_ptr<FileLayer> MakePosixFileLayer();

// Hands every call to an inner layer: the base of a layer that changes or watches a few
// calls (the repair's watch over its new file, the tests' faulty disks). A growth that
// takes its room (Reserve) goes through Truncate, so a layer that overrides Truncate sees it.
class WrappingFileLayer : public FileLayer {
 public:
  explicit WrappingFileLayer(std::unique_ptr<FileLayer> inner) : inner_(std::move(inner)) {}

  bool Create(const std::string& path) override { return inner_->Create(path); }
  bool Open(const std::string& path, bool write) override { return inner_->Open(path, write); }
  bool OpenOrCreate(const std::string& path, bool* created) override {
    return inner_->OpenOrCreate(path, created);
  }
  bool Close() override { return inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    return inner_->ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    return inner_->WriteAt(offset, buffer, count);
  }
  int64_t Size() override { return inner_->Size(); }
  bool Truncate(int64_t size) override { return inner_->Truncate(size); }
  bool SyncData() override { return inner_->SyncData(); }
  bool NameGone() override { return inner_->NameGone(); }
  bool NamesOpenFile(const std::string& path) override { return inner_->NamesOpenFile(path); }
  platform::File DuplicateHandle() override { return inner_->DuplicateHandle(); }
  platform::LockStatus Lock(int64_t offset, int64_t count) override {
    return inner_->Lock(offset, count);
  }
  platform::LockStatus LockShared(int64_t offset, int64_t count) override {
    return inner_->LockShared(offset, count);
  }
  platform::LockStatus Unlock(int64_t offset, int64_t count) override {
    return inner_->Unlock(offset, count);
  }
  platform::ProbeStatus Probe(int64_t offset, int64_t count) override {
    return inner_->Probe(offset, count);
  }

 protected:
  FileLayer& Inner() { return *inner_; }

 private:
  std::unique_ptr<FileLayer> inner_;
};

}  // namespace vel
