#pragma once
// A file layer that hands every operation to the operating system's layer: the base of the
// tests' faulty disks, which override only the operations they change. A growth that takes
// its room (Reserve) goes through Truncate, so a disk that overrides Truncate sees it.
#include <memory>
#include <string>
#include <utility>

#include "engine/core/pages/file_layer.h"

namespace vel::testing {

class ForwardingFileLayer : public FileLayer {
 public:
  ForwardingFileLayer() : real_(MakePosixFileLayer()) {}

  bool Create(const std::string& path) override { return real_->Create(path); }
  bool Open(const std::string& path, bool write) override { return real_->Open(path, write); }
  bool OpenOrCreate(const std::string& path, bool* created) override {
    return real_->OpenOrCreate(path, created);
  }
  bool Close() override { return real_->Close(); }
  bool IsOpen() const override { return real_->IsOpen(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    return real_->ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    return real_->WriteAt(offset, buffer, count);
  }
  int64_t Size() override { return real_->Size(); }
  bool Truncate(int64_t size) override { return real_->Truncate(size); }
  bool SyncData() override { return real_->SyncData(); }
  bool NameGone() override { return real_->NameGone(); }
  platform::LockStatus Lock(int64_t offset, int64_t count) override {
    return real_->Lock(offset, count);
  }
  platform::LockStatus LockShared(int64_t offset, int64_t count) override {
    return real_->LockShared(offset, count);
  }
  platform::LockStatus Unlock(int64_t offset, int64_t count) override {
    return real_->Unlock(offset, count);
  }
  platform::ProbeStatus Probe(int64_t offset, int64_t count) override {
    return real_->Probe(offset, count);
  }

 protected:
  FileLayer& Real() { return *real_; }

 private:
  std::unique_ptr<FileLayer> real_;
};

}  // namespace vel::testing
