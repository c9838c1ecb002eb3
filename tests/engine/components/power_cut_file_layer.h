#pragma once
// A file layer that loses, at a simulated power cut, every write no sync made durable
// (what a disk cache loses when the power goes).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pages/file_layer.h"

namespace vel::components_testing {

struct PowerState {
  struct Undo {
    int64_t offset;
    std::vector<uint8_t> old_bytes;
  };
  std::vector<Undo> pending;  // writes since the last sync, oldest first
  int64_t synced_size = 0;
  bool cut = false;
  FileLayer* file = nullptr;  // the layer open now

  // Undoes every write not made durable; afterwards nothing reaches the disk any more.
  void PowerCut() {
    if (file) {
      for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        file->WriteAt(it->offset, it->old_bytes.data(), static_cast<int64_t>(it->old_bytes.size()));
      file->Truncate(synced_size);
    }
    pending.clear();
    cut = true;
  }
};

class PowerCutFileLayer : public FileLayer {
 public:
  explicit PowerCutFileLayer(std::shared_ptr<PowerState> state)
      : real_(MakePosixFileLayer()), state_(std::move(state)) {}
  bool Create(const std::string& path) override { return Opened(real_->Create(path)); }
  bool Open(const std::string& path, bool write) override {
    return Opened(real_->Open(path, write));
  }
  bool Close() override { return real_->Close(); }
  bool IsOpen() const override { return real_->IsOpen(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    return real_->ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    if (state_->cut) return count;
    std::vector<uint8_t> old(static_cast<size_t>(count));
    const int64_t got = real_->ReadAt(offset, old.data(), count);
    old.resize(static_cast<size_t>(got > 0 ? got : 0));
    state_->pending.push_back({offset, std::move(old)});
    return real_->WriteAt(offset, buffer, count);
  }
  int64_t Size() override { return real_->Size(); }
  bool Truncate(int64_t size) override { return state_->cut ? true : real_->Truncate(size); }
  bool SyncData() override {
    if (state_->cut) return true;
    state_->pending.clear();
    state_->synced_size = real_->Size();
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
  bool Opened(bool ok) {
    if (ok) {
      state_->file = real_.get();
      state_->synced_size = real_->Size();
      state_->pending.clear();
    }
    return ok;
  }
  std::unique_ptr<FileLayer> real_;
  std::shared_ptr<PowerState> state_;
};

}  // namespace vel::components_testing
