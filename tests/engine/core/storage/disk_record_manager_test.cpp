/*
 * Drives a record manager with whole record buffers and checks navigation, record numbering, saved
 * metadata and counters. The fixture defines an integer and a character field, hands the manager
 * an in-memory page directory and sets the record layout before any insert. Tests then work
 * through the manager, and look into the directory or the underlying records where the manager's
 * own answers would not be enough.
 */
#include "engine/core/storage/disk_record_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/schema/field_manager.h"
#include "tests/engine/core/storage/map_page_directory.h"
#include "tests/engine/core/storage/storage_test_support.h"

namespace vel {
namespace {

class DiskRecordManagerTest : public ::testing::Test, public testing::DiskFixtureBase {
 protected:
  DiskRecordManagerTest() {
    TVelFieldDef& id = fields_.FieldDefs.AddFieldDef();
    id.Name = "ID";
    id.ObjectID = 100;
    id.SetDataType(sqlInteger, 0);
    TVelFieldDef& name = fields_.FieldDefs.AddFieldDef();
    name.Name = "NAME";
    name.ObjectID = 101;
    name.SetDataType(sqlChar, 50);
    fields_.CalcOffsets();
    fields_.InitAutoincCounters();
    auto directory = std::make_unique<testing::MapRecordPageDirectory>();
    // Ownership moves to the manager on the next line; this raw pointer stays valid only as long
    // as manager_ lives.
    directory_ = directory.get();
    manager_ = std::make_unique<TVelDiskRecordManager>(pm, fields_, 9, std::move(directory));
    manager_->SetRecordLayout(fields_.FieldDefs.GetMemoryRecordSize(),
                              fields_.FieldDefs.GetRecordSize(), 2);
  }
  std::vector<uint8_t> Buffer(int32_t id, const char* name) const {
    std::vector<uint8_t> b(fields_.FieldDefs.GetMemoryRecordSize(), 0);
    std::memcpy(b.data() + fields_.FieldDefs.GetItem(0).MemoryOffset, &id, 4);
    // The copy is unchecked, so name has to fit the 50-character field.
    std::strcpy(reinterpret_cast<char*>(b.data()) + fields_.FieldDefs.GetItem(1).MemoryOffset,
                name);
    return b;
  }
  int32_t IdOf(const std::vector<uint8_t>& b) const {
    int32_t id;
    std::memcpy(&id, b.data() + fields_.FieldDefs.GetItem(0).MemoryOffset, 4);
    return id;
  }

  TVelBaseFieldManager fields_{nullptr};
  testing::MapRecordPageDirectory* directory_ = nullptr;
  std::unique_ptr<TVelDiskRecordManager> manager_;
};

TEST_F(DiskRecordManagerTest, BuffersGoInAndComeBackThroughNavigation) {
  std::vector<TVelRecordID> ids;
  for (int32_t k = 1; k <= 150; ++k) {
    TVelRecordID id;
    ASSERT_TRUE(manager_->InsertRecord(0, Buffer(k, "thing").data(), id));
    ids.push_back(id);
  }
  EXPECT_EQ(manager_->RecordCount, 150);
  EXPECT_EQ(manager_->ChangeCounter, 150);
  // ids is zero-based while IDs start at 1, so ids[70] is the record with ID 71 and ids[3] the one
  // with ID 4.
  ASSERT_TRUE(manager_->UpdateRecord(0, Buffer(1000, "changed").data(), ids[70]));
  ASSERT_TRUE(manager_->DeleteRecord(0, ids[3]));
  EXPECT_FALSE(manager_->DeleteRecord(0, ids[3]));

  std::vector<uint8_t> buffer(fields_.FieldDefs.GetMemoryRecordSize());
  TVelNavigationInfo info;
  // Starting before the first record makes the first grmNext land on it.
  info.BOF = 1;
  info.Buffer = buffer.data();
  std::vector<int32_t> seen;
  while (true) {
    info.Mode = grmNext;
    manager_->GetRecord(0, info);
    if (info.Result != nrOK) break;
    seen.push_back(IdOf(buffer));
  }
  EXPECT_EQ(info.Result, nrEOF);
  ASSERT_EQ(seen.size(), 149u);
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[3], 5);
  // Deleting ID 4 moves later records up by one, so seen[3] is 5 and the record updated through
  // ids[70] appears at index 69.
  EXPECT_EQ(seen[69], 1000);
  for (size_t i = 1; i < ids.size(); ++i)
    EXPECT_EQ(manager_->CompareRecordIDs(ids[i - 1], ids[i]), -1);
  // Record numbers skip the deleted record.
  TVelRecordID id;
  // Record numbers start at 1: after the deletion, numbers 1 to 3 are ids[0] to ids[2], and number
  // 4 is ids[4].
  manager_->RecordNoToRecordID(0, id, 4);
  EXPECT_EQ(id, ids[4]);
  EXPECT_EQ(manager_->RecordIDToRecordNo(0, ids[4]), 4);
  EXPECT_EQ(manager_->PositionToRecordID(manager_->RecordIDToPosition(ids[120])), ids[120]);
  // The estimate is half the record count, 149 / 2 = 74, even for the very first record.
  EXPECT_EQ(manager_->GetApproxRecordNo(0, ids[0]), 149 / 2);
}

TEST_F(DiskRecordManagerTest, MetadataAndCountersRoundTrip) {
  directory_->CreateRoot(0);
  directory_->SetRootPage(77);
  TVelMemoryStream stream;
  manager_->SaveToStream(stream);
  EXPECT_EQ(stream.GetSize(), 4);
  // Clears the root page so that the 77 expected below can only come from the four bytes saved.
  directory_->SetRootPage(-1);
  stream.SetPosition(0);
  manager_->LoadFromStream(stream);
  EXPECT_EQ(directory_->RootPage(), 77);

  TVelRecordID id;
  manager_->InsertRecord(0, Buffer(1, "a").data(), id);
  uint8_t data[8];
  int32_t offset = 0;
  manager_->SaveRecordCounters(data, offset);
  // Zeroes the live counters, so the values of 1 checked at the end must come from data.
  manager_->EmptyTable(0);
  EXPECT_EQ(manager_->RecordCount, 0);
  offset = 0;
  manager_->LoadRecordCounters(data, offset);
  EXPECT_EQ(offset, 8);
  EXPECT_EQ(manager_->RecordCount, 1);
  EXPECT_EQ(manager_->ChangeCounter, 1);
}

TEST_F(DiskRecordManagerTest, ChangeCounterNeverWraps) {
  // The counter is held both here and in the manager, so both are set to the limit.
  manager_->Records().change_counter = INT32_MAX;
  manager_->ChangeCounter = INT32_MAX;
  TVelRecordID id;
  EXPECT_ANY_THROW(manager_->InsertRecord(0, Buffer(1, "a").data(), id));
  // The refused insert must leave no trace: no record counted and no page listed in the directory.
  EXPECT_EQ(manager_->Records().record_count, 0);
  EXPECT_TRUE(directory_->entries.empty());
}

}  // namespace
}  // namespace vel
