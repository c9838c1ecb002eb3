// The pieces of a "MEMORY" table working together: records in TVelMemoryRecords, a B-tree
// index on TVelMemoryPageManager pages and BLOB values in TVelBlobBlockTable, kept in step
// the way the memory table keeps them (one session, ID 0; the index's page changes are
// committed after every change made outside a transaction).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/base/blob_stream.h"
#include "engine/core/base/data_types.h"
#include "engine/core/index/btree_record_index.h"
#include "engine/core/index/indexed_table.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/storage/blob_blocks.h"
#include "engine/core/storage/memory_page_manager.h"
#include "engine/core/storage/memory_records.h"

namespace vel {
namespace {

constexpr int32_t kSession = 0;
constexpr int32_t kId = 0, kName = 1, kStoredData = 2;

class MemoryTable : public TVelIndexedTable, public ::testing::Test {
 protected:
  MemoryTable() {
    const struct {
      const char* name;
      uint8_t type;
      int32_t size;
    } fields[] = {{"ID", sqlInteger, 0}, {"NAME", sqlChar, 20}, {"DATA", sqlBlob, 0}};
    for (const auto& f : fields) {
      TVelFieldDef& def = defs_.AddFieldDef();
      def.Name = f.name;
      def.SetDataType(f.type, f.size);
    }
    defs_.CalcOffsets();
    records_ = std::make_unique<TVelMemoryRecords>(defs_.GetMemoryRecordSize(), 1000);
    TVelIndexDef def;
    def.Name = "BY_NAME";
    def.ObjectID = 1;
    TVelIndexColumn column;
    column.FieldName = "NAME";
    column.MaxKeyLength = TVelIndexDef::kDefaultMaxKeyLength;
    def.Columns.push_back(column);
    index_ = std::make_unique<TVelBTreeRecordIndex>(&pages_, this);
    index_->CreateIndex(kSession, def);
    pages_.CommitSession(kSession);
  }

  const TVelFieldDefs* GetIndexFieldDefs() const override { return &defs_; }
  void GetIndexedRecord(int32_t, TVelNavigationInfo& info) override {
    RecordStep step;
    step.mode = RecordStep::kCurrent;
    step.position = info.RecordID.page;
    records_->Navigate(step, info.Buffer);
    info.Result = step.result;
  }

  int32_t Offset(int32_t field) const { return defs_.GetItem(field).MemoryOffset; }

  std::vector<uint8_t> Buffer(int32_t id, const std::string& name) const {
    std::vector<uint8_t> b(static_cast<size_t>(defs_.GetMemoryRecordSize()), 0);
    SetFieldNull(b.data(), kId, false);
    std::memcpy(b.data() + Offset(kId), &id, 4);
    SetFieldNull(b.data(), kName, false);
    std::memcpy(b.data() + Offset(kName), name.data(), name.size());
    SetFieldNull(b.data(), kStoredData, true);
    return b;
  }
  static std::string NameOf(int i) {
    std::string s = "N";
    for (int k = 0; k < 4; ++k, i /= 26) s.push_back(static_cast<char>('a' + i % 26));
    return s;
  }

  // SaveBlob: a new block for the value, its handle in the buffer (the old block stays
  // until the stored record no longer names it).
  void SetBlob(std::vector<uint8_t>& b, const std::string& text) {
    TVelMemoryStream base;
    TVelCompressedStreamDescriptor d;
    d.block_size = 512;
    d.compression_algorithm = caZlib;
    TVelCompressedBLOBStream value(base, true, d);
    value.Write(text.data(), static_cast<int32_t>(text.size()));
    const uint32_t handle = blobs_.Save(
        base, {static_cast<int32_t>(value.Descriptor().block_count), value.UncompressedSize()});
    std::memcpy(b.data() + Offset(kStoredData), &handle, 4);
    SetFieldNull(b.data(), kStoredData, false);
  }
  std::string GetBlob(const uint8_t* b) {
    if (IsFieldNull(b, kStoredData)) return "<null>";
    uint32_t handle;
    std::memcpy(&handle, b + Offset(kStoredData), 4);
    TVelTemporaryStream content(true);
    const TVelBlobValueHeader h = blobs_.Load(handle, content);
    TVelCompressedStreamDescriptor d;
    d.block_size = 512;
    d.compression_algorithm = caZlib;
    d.block_count = h.block_count;
    d.uncompressed_size = h.uncompressed_size;
    TVelCompressedBLOBStream value(content, false, d);
    std::string s(static_cast<size_t>(value.GetSize()), '\0');
    value.Read(s.data(), static_cast<int32_t>(s.size()));
    return s;
  }
  static uint32_t HandleOf(const uint8_t* b, int32_t offset) {
    if (IsFieldNull(b, kStoredData)) return 0;
    uint32_t h;
    std::memcpy(&h, b + offset, 4);
    return h;
  }

  int32_t Insert(const std::vector<uint8_t>& b, bool commit = true) {
    int32_t index = -1;
    EXPECT_TRUE(records_->Insert(b.data(), index));
    index_->InsertRecord(kSession, b.data(), {index, 0});
    if (commit) pages_.CommitSession(kSession);
    return index;
  }
  void Update(int32_t index, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> old(records_->Slot(index), records_->Slot(index) + b.size());
    index_->UpdateRecord(kSession, old.data(), b.data(), {index, 0});
    ASSERT_TRUE(records_->Update(b.data(), index));
    const uint32_t old_handle = HandleOf(old.data(), Offset(kStoredData));
    if (old_handle != 0 && old_handle != HandleOf(b.data(), Offset(kStoredData))) {
      blobs_.Release(old_handle);
    }
    pages_.CommitSession(kSession);
  }
  void Delete(int32_t index) {
    std::vector<uint8_t> old(records_->Slot(index),
                             records_->Slot(index) + defs_.GetMemoryRecordSize());
    index_->DeleteRecord(kSession, old.data(), {index, 0});
    int32_t i = index;
    ASSERT_TRUE(records_->Delete(i));
    if (uint32_t h = HandleOf(old.data(), Offset(kStoredData))) blobs_.Release(h);
    pages_.CommitSession(kSession);
  }
  // Names in index order, with their BLOBs.
  std::vector<std::string> InIndexOrder() {
    std::vector<std::string> out;
    std::vector<uint8_t> b(static_cast<size_t>(defs_.GetMemoryRecordSize()));
    TVelNavigationInfo info;
    info.Mode = grmNext;
    info.BOF = 1;
    info.Buffer = b.data();
    info.IndexID = 1;
    for (;;) {
      index_->GetRecord(kSession, info, 0, nullptr);
      if (info.Result != nrOK) break;
      out.push_back(std::string(reinterpret_cast<char*>(b.data() + Offset(kName))).c_str() +
                    std::string("=") + GetBlob(b.data()));
    }
    return out;
  }

  TVelFieldDefs defs_;
  std::unique_ptr<TVelMemoryRecords> records_;
  TVelMemoryPageManager pages_;
  TVelBlobBlockTable blobs_;
  std::unique_ptr<TVelBTreeRecordIndex> index_;
};

TEST_F(MemoryTable, InsertReadUpdateDeleteWithIndexAndBlobs) {
  auto carol = Buffer(1, "carol");
  SetBlob(carol, std::string(3000, 'c'));
  const int32_t c = Insert(carol);
  auto alice = Buffer(2, "alice");
  SetBlob(alice, "first");
  const int32_t a = Insert(alice);
  const int32_t b = Insert(Buffer(3, "bob"));
  EXPECT_EQ(InIndexOrder(), (std::vector<std::string>{"alice=first", "bob=<null>",
                                                      "carol=" + std::string(3000, 'c')}));

  // alice becomes dave with a new BLOB: the key moves, the old block is released.
  auto dave = Buffer(2, "dave");
  SetBlob(dave, "second");
  Update(a, dave);
  EXPECT_EQ(blobs_.LiveCount(), 2u);
  Delete(c);
  EXPECT_EQ(blobs_.LiveCount(), 1u);
  EXPECT_EQ(InIndexOrder(), (std::vector<std::string>{"bob=<null>", "dave=second"}));
  index_->CheckIntegrity(kSession);

  // Deleting the last record leaves an empty table whose next record takes index 0.
  Delete(b);
  Delete(a);
  EXPECT_EQ(records_->RecordCount(), 0);
  EXPECT_EQ(blobs_.LiveCount(), 0u);
  EXPECT_TRUE(InIndexOrder().empty());
  EXPECT_EQ(Insert(Buffer(9, "erin")), 0);
  EXPECT_EQ(InIndexOrder(), (std::vector<std::string>{"erin=<null>"}));
}

// Rollback on a memory table keeps every change: the records cannot be undone, and the
// index pages changed in place must go on describing them. The index stays whole, and the
// pages it grew into are not handed out again.
TEST_F(MemoryTable, RollbackLeavesTheIndexWholeAndInStepWithTheRecords) {
  for (int i = 0; i < 50; ++i) Insert(Buffer(i, NameOf(i)));
  const int32_t pages_before = pages_.GetPageCount();
  // A transaction: enough inserts to split pages, nothing committed.
  for (int i = 50; i < 2000; ++i) Insert(Buffer(i, NameOf(i)), false);
  EXPECT_GT(pages_.HighestPageNo() + 1, pages_before);
  pages_.RollbackSession(kSession);

  index_->CheckIntegrity(kSession);
  EXPECT_EQ(pages_.GetPageCount(), pages_.HighestPageNo() + 1);
  // More changes after the rollback land on fresh pages, not on the index's own.
  for (int i = 2000; i < 4000; ++i) Insert(Buffer(i, NameOf(i)));
  index_->CheckIntegrity(kSession);
  std::vector<std::string> names = InIndexOrder();
  ASSERT_EQ(names.size(), 4000u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (int32_t i = 0; i < 4000; i += 397) {
    TVelKeyPath path;
    EXPECT_TRUE(index_->FindRecord(kSession, {i, 0}, path, records_->Slot(i))) << i;
  }
}

}  // namespace
}  // namespace vel
