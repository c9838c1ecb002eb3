#pragma once
// A disk with a room limit shared by every file opened on it (the database, its journal, a
// repair's or compaction's new file), modelled on a real one: growing a file by its size
// alone takes no room; writing into it or reserving it does, and past the limit fails with
// ENOSPC.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "tests/engine/core/pages/forwarding_file_layer.h"

namespace vel::testing {

// The room of one disk: the bytes each file has taken (written or reserved).
struct Disk {
  int64_t limit = 0;
  std::map<std::string, int64_t> taken;
  int64_t Taken() const {
    int64_t sum = 0;
    for (const auto& [path, bytes] : taken) sum += bytes;
    return sum;
  }
};

class FullDiskFileLayer final : public ForwardingFileLayer {
 public:
  explicit FullDiskFileLayer(std::shared_ptr<Disk> disk) : disk_(std::move(disk)) {}

  bool Create(const std::string& path) override { return Opened(path, Real().Create(path)); }
  bool Open(const std::string& path, bool write) override {
    return Opened(path, Real().Open(path, write));
  }
  bool OpenOrCreate(const std::string& path, bool* created) override {
    return Opened(path, Real().OpenOrCreate(path, created));
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    if (!Take(offset + count)) return -1;
    return Real().WriteAt(offset, buffer, count);
  }
  bool Truncate(int64_t size) override {
    // Growing by the size alone leaves a hole that takes no room.
    int64_t& taken = disk_->taken[path_];
    taken = std::min(taken, size);
    return Real().Truncate(size);
  }
  bool Reserve(int64_t size) override { return Take(size) && Real().Truncate(size); }

 private:
  bool Opened(const std::string& path, bool ok) {
    path_ = path;
    if (ok) disk_->taken[path_] = std::max<int64_t>(0, Real().Size());
    return ok;
  }
  // Takes the room up to end in this file; false with ENOSPC when the disk has not that much.
  bool Take(int64_t end) {
    int64_t& taken = disk_->taken[path_];
    if (end <= taken) return true;
    if (disk_->Taken() + (end - taken) > disk_->limit) {
      errno = ENOSPC;
      return false;
    }
    taken = end;
    return true;
  }

  std::shared_ptr<Disk> disk_;
  std::string path_;
};

}  // namespace vel::testing
