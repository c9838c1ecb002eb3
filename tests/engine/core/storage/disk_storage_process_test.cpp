// Records and BLOB values written by one process and read, changed and read back by another
// through the same database file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/pages/page.h"
#include "engine/core/schema/field_manager.h"
#include "engine/core/storage/btree_page_directory.h"
#include "engine/core/storage/disk_blob_manager.h"
#include "engine/core/storage/disk_record_manager.h"
#include "engine/core/storage/disk_records.h"
#include "tests/engine/core/storage/map_page_directory.h"
#include "tests/engine/core/storage/storage_test_support.h"
#include "tests/support/bounded_wait.h"

namespace vel {
namespace {

constexpr int32_t kBlobField = 1;

std::vector<uint8_t> Value(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return v;
}

// One process's view of the table: its own page manager and the table's page indexes at
// the given roots (new ones when -1).
struct Side {
  Side(const std::string& path, int32_t record_root, int32_t blob_root) {
    bool multi = true, repair = false, read_only = false;
    pm.OpenDatabaseFile(path, {}, multi, false, repair, read_only);
    multi_user = multi;
    TVelFieldDef& id = fields.FieldDefs.AddFieldDef();
    id.Name = "ID";
    id.ObjectID = 1;
    id.SetDataType(sqlInteger, 0);
    TVelFieldDef& pic = fields.FieldDefs.AddFieldDef();
    pic.Name = "PIC";
    pic.ObjectID = 2;
    pic.SetDataType(sqlBlob, 0);
    fields.CalcOffsets();
    fields.InitAutoincCounters();
    auto dir = std::make_unique<BTreeRecordPageDirectory>(&pm);
    record_dir = dir.get();
    records = std::make_unique<TVelDiskRecordManager>(pm, fields, 3, std::move(dir));
    records->SetRecordLayout(fields.FieldDefs.GetMemoryRecordSize(),
                             fields.FieldDefs.GetRecordSize(), 2);
    blobs = std::make_unique<TVelDiskBlobManager>(pm, fields, &records->Records(), blob_dir);
    if (record_root < 0) {
      records->CreatePageIndex();
      blobs->CreatePageIndex();
      pm.CommitSession(kSystemSessionID);
    } else {
      record_dir->SetRootPage(record_root);
      blob_dir.SetRootPage(blob_root);
    }
  }
  ~Side() {
    blobs.reset();
    if (pm.File().Opened()) pm.CloseDatabaseFile();
  }
  std::vector<uint8_t> Buffer(int32_t id, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> b(fields.FieldDefs.GetMemoryRecordSize(), 0);
    std::memcpy(b.data() + fields.FieldDefs.GetItem(0).MemoryOffset, &id, 4);
    TVelBlobReference{-1, -1}.Store(b.data() + fields.FieldDefs.GetItem(1).MemoryOffset);
    TVelBlobCacheEntry e;
    e.uncompressed_size = static_cast<int64_t>(value.size());
    e.has_data = true;
    e.data = value;
    blobs->SetReference(b.data(), kBlobField, blobs->WriteBlob(0, e));
    return b;
  }
  // Every record's ID and BLOB value, in physical order.
  std::map<int32_t, std::vector<uint8_t>> ReadAll() {
    std::map<int32_t, std::vector<uint8_t>> out;
    std::vector<uint8_t> buffer(fields.FieldDefs.GetMemoryRecordSize());
    TVelNavigationInfo info;
    info.BOF = 1;
    info.Buffer = buffer.data();
    records->RecordCount = 1;  // the counters would come from the most-updated file
    while (true) {
      info.Mode = grmNext;
      records->GetRecord(0, info);
      if (info.Result != nrOK) break;
      int32_t id;
      std::memcpy(&id, buffer.data() + fields.FieldDefs.GetItem(0).MemoryOffset, 4);
      TVelBlobCacheEntry e;
      blobs->ReadBlob(0, &e, blobs->GetReference(buffer.data(), kBlobField));
      out[id] = e.data;
    }
    return out;
  }

  TVelDiskPageManager pm;
  bool multi_user = false;
  TVelBaseFieldManager fields{nullptr};
  BTreeRecordPageDirectory* record_dir = nullptr;
  BTreeBlobPageDirectory blob_dir{&pm};
  std::unique_ptr<TVelDiskRecordManager> records;
  std::unique_ptr<TVelDiskBlobManager> blobs;
};

TEST(DiskStorageProcesses, ChangesOfAnotherProcessAreReadBack) {
  testing::TempPath tmp;
  {
    TVelDiskPageManager pm;
    pm.CreateDatabaseFile(tmp.path, {}, 8, testing::kTestPageSize);
    pm.CloseDatabaseFile();
  }
  Side one(tmp.path, -1, -1);
  ASSERT_TRUE(one.multi_user);
  std::map<int32_t, std::vector<uint8_t>> expected;
  std::map<int32_t, TVelRecordID> ids;
  for (int32_t k = 0; k < 60; ++k) {
    expected[k] = Value(k % 3 == 0 ? 9000 : 40 + k, static_cast<uint8_t>(k));
    ASSERT_TRUE(one.records->InsertRecord(0, one.Buffer(k, expected[k]).data(), ids[k]));
  }
  one.pm.CommitSession(0);
  ASSERT_EQ(one.ReadAll(), expected);

  int done_pipe[2];
  ASSERT_EQ(::pipe(done_pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    char status = 'F';
    try {
      Side two(tmp.path, one.record_dir->RootPage(), one.blob_dir.RootPage());
      if (two.ReadAll() == expected) {
        // Update record 5 with a new value, delete record 7, add record 100.
        std::vector<uint8_t> old(two.fields.FieldDefs.GetMemoryRecordSize());
        TVelNavigationInfo info;
        info.Buffer = old.data();
        info.RecordID = ids[5];
        two.records->RecordCount = 60;
        two.records->GetRecord(0, info);
        two.blobs->FreeBlobFields(0, old.data());
        const bool updated =
            two.records->UpdateRecord(0, two.Buffer(5, Value(7000, 99)).data(), ids[5]);
        info.RecordID = ids[7];
        two.records->GetRecord(0, info);
        two.blobs->FreeBlobFields(0, old.data());
        const bool deleted = two.records->DeleteRecord(0, ids[7]);
        TVelRecordID added;
        const bool inserted =
            two.records->InsertRecord(0, two.Buffer(100, Value(10, 1)).data(), added);
        two.pm.CommitSession(0);
        if (updated && deleted && inserted) status = 'D';
      }
    } catch (...) {
    }
    if (::write(done_pipe[1], &status, 1) != 1) _exit(2);
    _exit(0);
  }
  char status = 0;
  ASSERT_TRUE(vel_testing::ReadWithin(done_pipe[0], &status));
  vel_testing::WaitChild(child);
  ::close(done_pipe[0]);
  ::close(done_pipe[1]);
  ASSERT_EQ(status, 'D');

  // The other process's commit is seen here, record pages, BLOB pages and page indexes.
  expected[5] = Value(7000, 99);
  expected.erase(7);
  expected[100] = Value(10, 1);
  EXPECT_EQ(one.ReadAll(), expected);
  one.record_dir->Index().CheckIntegrity(0);
  one.blob_dir.Index().CheckIntegrity(0);
  // Dropping the storage gives every page back.
  one.records->RecordCount = 60;
  one.blobs->DropStorage(0);
  one.records->DropStorage(0);
  one.pm.CommitSession(0);
  EXPECT_EQ(one.record_dir->RootPage(), -1);
  one.pm.CloseDatabaseFile();
  // The file is consistent after both processes' commits.
  EXPECT_EQ(testing::ReadRaw(tmp.path)[42], 2);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// Over the real record page index, which offers room only from its first and last leaf:
// slots freed in the middle of a large table are used again before the file grows.
TEST(DiskRecordsOverPageIndex, MiddleSlotsAreReusedBeforeNewPages) {
  for (const bool hints : {true, false}) {
    SCOPED_TRACE(hints ? "with hints" : "directory alone");
    testing::DiskFixtureBase db;
    BTreeRecordPageDirectory directory(&db.pm);
    directory.CreateRoot(0);
    TVelDiskRecords records(db.pm, directory, 4);
    records.SetLayout(2000);  // two records per page
    if (!hints) records.free_slot_hint_limit = 0;
    ASSERT_EQ(records.RecordsPerPage(), 2);
    std::vector<uint8_t> stored(2000, 0x5A);
    std::vector<std::pair<int32_t, int32_t>> places;
    for (int i = 0; i < 3000; ++i) {  // 1500 pages: more than two leaves of the index
      int32_t page, slot;
      records.Insert(0, stored.data(), page, slot);
      places.emplace_back(page, slot);
    }
    db.pm.CommitSession(0);
    std::set<int32_t> pages;
    for (const auto& p : places) pages.insert(p.first);
    for (int i = 1000; i < 1100; i += 2)
      ASSERT_TRUE(records.Delete(0, places[i].first, places[i].second));
    db.pm.CommitSession(0);
    int reused = 0;
    for (int i = 0; i < 50; ++i) {
      int32_t page, slot;
      records.Insert(0, stored.data(), page, slot);
      reused += pages.count(page) != 0;
    }
    db.pm.CommitSession(0);
    EXPECT_EQ(reused, hints ? 50 : 0);
    directory.Index().CheckIntegrity(0);
  }
}

}  // namespace
}  // namespace vel
