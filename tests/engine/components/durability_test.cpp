// The durability promise: a change the components reported saved survives a power cut. The
// file layer below drops, at the cut, every write that no sync has made durable (what a
// disk cache loses when the power goes), then the file is opened again as it lies on disk.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/local_session.h"
#include "engine/components/table.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/file_layer.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using components_testing::Value;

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

class DurabilityTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
  }
  // Rows and the header's state byte of the file as it lies on disk after the cut.
  std::pair<int64_t, int> Reopen() {
    int state_byte;
    {
      std::ifstream f(tmp.path, std::ios::binary);
      f.seekg(42);
      state_byte = f.get();
    }
    auto db = MakeDatabase(tmp.path, GetParam(), "AFTER");
    db->SilentMode = true;
    db->Open();
    TVelTable t;
    t.SetDatabaseName("AFTER");
    t.SetTableName("CUSTOMER");
    t.Open();
    return {t.RecordCount(), state_byte};
  }
  // Saves rows the way a sale is saved, then cuts the power right after the last reported
  // save. durable = false runs the same with durable commits turned off.
  void SaveThenCut(bool durable) {
    auto power = std::make_shared<PowerState>();
    auto db = MakeDatabase(tmp.path, GetParam());
    db->FileLayerFactory = [power] { return std::make_unique<PowerCutFileLayer>(power); };
    db->Open();
    db->Session()->DiskDatabase()->DiskPageManager()->DurableCommits = durable;
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.Open();
    for (int i = 0; i < 3; ++i) {
      t.Append();
      t.FieldByName("CUST_NO").SetAsString("P" + std::to_string(i));
      t.FieldByName("NOTE").SetAsString(std::string(3000, 'n'));
      t.Post();
    }
    db->StartTransaction();
    t.InsertRecord({Value::Text("T1")});
    t.InsertRecord({Value::Text("T2")});
    db->Commit(false);
    power->PowerCut();
    t.Close();
    db->Close();
  }
  testing::TempPath tmp;
};

TEST_P(DurabilityTest, ReportedSavesSurviveAPowerCut) {
  SaveThenCut(true);
  const auto [rows, state_byte] = Reopen();
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(state_byte, 2);  // consistent: no repair needed
}

// The same cut without durable commits loses what was reported saved: the simulation
// does catch the fault it guards against.
TEST_P(DurabilityTest, WithoutDurableCommitsTheCutLosesSaves) {
  SaveThenCut(false);
  EXPECT_LT(Reopen().first, 5);
}

INSTANTIATE_TEST_SUITE_P(Modes, DurabilityTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MultiUser" : "SingleUser"; });

}  // namespace
}  // namespace vel
