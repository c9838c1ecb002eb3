#pragma once
// A file layer that loses, at a simulated power cut, every change no sync made durable
// (what a disk cache loses when the power goes), in every file opened through layers of
// one PowerState (the database and its journal).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pages/file_layer.h"
#include "platform/os/file.h"

namespace vel::components_testing {

struct PowerState {
  struct Undo {
    std::string path;
    int64_t old_size;
    int64_t offset;
    std::vector<uint8_t> old_bytes;
  };
  std::vector<Undo> pending;  // changes since each file's last sync, oldest first
  bool cut = false;

  // Undoes every change not made durable; afterwards nothing reaches the disk any more.
  void PowerCut() {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      platform::File f;
      if (!f.Open(it->path, platform::FileAccess::ReadWrite)) continue;
      f.Truncate(it->old_size);
      if (!it->old_bytes.empty())
        f.WriteAt(it->offset, it->old_bytes.data(), static_cast<int64_t>(it->old_bytes.size()));
    }
    pending.clear();
    cut = true;
  }
  void Synced(const std::string& path) {
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&path](const Undo& u) { return u.path == path; }),
                  pending.end());
  }
};

class PowerCutFileLayer : public FileLayer {
 public:
  explicit PowerCutFileLayer(std::shared_ptr<PowerState> state)
      : real_(MakePosixFileLayer()), state_(std::move(state)) {}
  bool Create(const std::string& path) override {
    path_ = path;
    return real_->Create(path);
  }
  bool Open(const std::string& path, bool write) override {
    path_ = path;
    return real_->Open(path, write);
  }
  bool OpenOrCreate(const std::string& path, bool* created) override {
    path_ = path;
    return real_->OpenOrCreate(path, created);
  }
  bool Close() override { return real_->Close(); }
  bool IsOpen() const override { return real_->IsOpen(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    return real_->ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    if (state_->cut) return count;
    Remember(offset, count);
    return real_->WriteAt(offset, buffer, count);
  }
  int64_t Size() override { return real_->Size(); }
  bool Truncate(int64_t size) override {
    if (state_->cut) return true;
    const int64_t old_size = real_->Size();
    Remember(size, old_size > size ? old_size - size : 0);
    return real_->Truncate(size);
  }
  bool SyncData() override {
    if (state_->cut) return true;
    state_->Synced(path_);
    return real_->SyncData();
  }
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

 private:
  // The bytes a change is about to overwrite or cut off, and the size before it.
  void Remember(int64_t offset, int64_t count) {
    PowerState::Undo undo{path_, real_->Size(), offset, {}};
    const int64_t kept = std::max<int64_t>(0, std::min(count, undo.old_size - offset));
    undo.old_bytes.resize(static_cast<size_t>(kept));
    if (kept > 0) real_->ReadAt(offset, undo.old_bytes.data(), kept);
    state_->pending.push_back(std::move(undo));
  }

  std::unique_ptr<FileLayer> real_;
  std::shared_ptr<PowerState> state_;
  std::string path_;
};

}  // namespace vel::components_testing
