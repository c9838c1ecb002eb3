#pragma once
// A disk that a test can stop at any write: every file opened through layers of one
// CrashDisk (the database and its journal) shares one count of the operations that change
// a file (writes, size changes, syncs). At the chosen operation the process "dies": that
// operation and every later one fail and change nothing. With a power cut, every change no
// sync has made durable is undone as well, in every file (what a disk cache loses when the
// power goes). PowerCut() cuts the power at a moment the test chooses instead: the process
// goes on, its later changes seem to succeed and reach nothing.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pages/file_layer.h"
#include "tests/engine/core/pages/forwarding_file_layer.h"
#include "platform/os/file.h"

namespace vel::testing {

struct CrashDisk {
  int64_t ops = 0;         // changing operations seen so far
  int64_t crash_at = -1;   // 1-based operation at which the process dies (-1: never)
  bool power_cut = false;  // the death is a power cut
  bool crashed = false;
  bool cut = false;        // PowerCut(): later changes report success and reach nothing

  struct Undo {
    std::string path;
    int64_t old_size;
    int64_t offset;
    std::vector<uint8_t> old_bytes;
  };
  std::vector<Undo> pending;  // changes since each file's last sync, oldest first

  // Counts an operation; false once the process is dead.
  bool Proceed() {
    if (crashed) return false;
    if (++ops == crash_at) {
      crashed = true;
      if (power_cut) LoseUnsynced();
      return false;
    }
    return true;
  }
  void PowerCut() {
    LoseUnsynced();
    crashed = true;
    cut = true;
  }
  void LoseUnsynced() {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      platform::File f;
      if (!f.Open(it->path, platform::FileAccess::ReadWrite)) continue;
      f.Truncate(it->old_size);
      if (!it->old_bytes.empty()) {
        f.WriteAt(it->offset, it->old_bytes.data(), static_cast<int64_t>(it->old_bytes.size()));
      }
    }
    pending.clear();
  }
  void Synced(const std::string& path) {
    std::vector<Undo> kept;
    for (Undo& u : pending) {
      if (u.path != path) kept.push_back(std::move(u));
    }
    pending.swap(kept);
  }
};

class CrashFileLayer : public ForwardingFileLayer {
 public:
  explicit CrashFileLayer(std::shared_ptr<CrashDisk> disk) : disk_(std::move(disk)) {}

  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    if (!disk_->Proceed()) return Dead<int64_t>(-1, count);
    Remember(offset, count);
    return Real().WriteAt(offset, buffer, count);
  }
  bool Truncate(int64_t size) override {
    if (!disk_->Proceed()) return Dead<bool>(false, true);
    const int64_t old_size = Real().Size();
    Remember(size, old_size > size ? old_size - size : 0);
    return Real().Truncate(size);
  }
  bool SyncData() override {
    if (!disk_->Proceed()) return Dead<bool>(false, true);
    disk_->Synced(Path());
    return Real().SyncData();
  }

 private:
  // What a change returns once the process is dead, or (after PowerCut) once the power
  // is gone and the process cannot tell.
  template <typename T>
  T Dead(T failed, T unnoticed) const {
    if (disk_->cut) return unnoticed;
    errno = EIO;
    return failed;
  }
  // The bytes an operation is about to change, and the size before it.
  void Remember(int64_t offset, int64_t count) {
    CrashDisk::Undo undo{Path(), Real().Size(), offset, {}};
    const int64_t kept = std::max<int64_t>(0, std::min(count, undo.old_size - offset));
    undo.old_bytes.resize(static_cast<size_t>(kept));
    if (kept > 0) Real().ReadAt(offset, undo.old_bytes.data(), kept);
    disk_->pending.push_back(std::move(undo));
  }

  std::shared_ptr<CrashDisk> disk_;
};

}  // namespace vel::testing
