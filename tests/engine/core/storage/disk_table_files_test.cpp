/*
 * Checks that a table's autoincrement counters, record counters and metadata reach the database
 * file and can be read back by a second page manager, and that malformed counter content is
 * refused with a specific native error. Data goes from the field and record managers through the
 * save calls into two internal files, and becomes readable elsewhere once the session is
 * committed. The two page numbers are all the reading side needs to find the content again.
 */
#include "engine/core/storage/disk_table_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/pages/internal_file.h"
#include "engine/core/pages/page.h"
#include "engine/core/schema/field_manager.h"
#include "engine/core/storage/disk_record_manager.h"
#include "tests/engine/core/storage/map_page_directory.h"
#include "tests/engine/core/storage/storage_test_support.h"

namespace vel {
namespace {

using testing::NativeErrorOf;

void AddFields(TVelBaseFieldManager& fields) {
  TVelFieldDef& id = fields.FieldDefs.AddFieldDef();
  id.Name = "ID";
  id.ObjectID = 1;
  id.SetDataType(sqlAutoInc, 0);
  TVelFieldDef& name = fields.FieldDefs.AddFieldDef();
  name.Name = "NAME";
  name.ObjectID = 2;
  name.SetDataType(sqlChar, 40);
  // Runs after both definitions are complete, since offsets depend on the types and lengths of the
  // fields.
  fields.CalcOffsets();
  fields.InitAutoincCounters();
}

class DiskTableFilesTest : public ::testing::Test, public testing::DiskFixtureBase {
 protected:
  DiskTableFilesTest() {
    AddFields(fields_);
    records_ = std::make_unique<TVelDiskRecordManager>(
        pm, fields_, 3, std::make_unique<testing::MapRecordPageDirectory>());
    records_->SetRecordLayout(fields_.FieldDefs.GetMemoryRecordSize(),
                              fields_.FieldDefs.GetRecordSize(), 2);
  }
  // Declared before records_, which is constructed with it, so it is destroyed after it.
  TVelBaseFieldManager fields_{nullptr};
  std::unique_ptr<TVelDiskRecordManager> records_;
};

TEST_F(DiskTableFilesTest, CountersAndMetadataSurviveCommitAndReopen) {
  TVelDiskTableFiles files(&pm);
  files.Create(kSystemSessionID);
  // The three counters get different values, so a swap between them on saving or loading would
  // show up in the checks.
  fields_.AutoincCounters[0] = 41;
  records_->RecordCount = 12;
  records_->ChangeCounter = 99;
  files.SaveMostUpdated(kSystemSessionID, fields_, *records_);
  files.SaveMetadata(kSystemSessionID, [&](TVelStream& s) {
    fields_.SaveToStream(s);
    // The roots follow the field definitions in the same stream, so the loading callback has to
    // read in this order too.
    const int32_t roots[2] = {17, -1};
    s.Write(roots, sizeof roots);
  });
  pm.CommitSession(kSystemSessionID);
  const int32_t meta = files.MetadataPage(), most = files.MostUpdatedPage();

  // Another page manager on the same file, as another process would open it.
  pm.CloseDatabaseFile();
  TVelDiskPageManager other;
  bool multi = false, repair = false, ro = false;
  other.OpenDatabaseFile(tmp.path, {}, multi, false, repair, ro);
  TVelDiskTableFiles again(&other);
  again.Open(meta, most);
  // AddFields is not called on this manager: its two fields can come only from the loaded
  // metadata.
  TVelBaseFieldManager fields{nullptr};
  int32_t roots[2] = {0, 0};
  again.LoadMetadata(0, [&](TVelStream& s) {
    fields.LoadFromStream(s);
    s.Read(roots, sizeof roots);
  });
  ASSERT_EQ(fields.FieldDefs.GetCount(), 2);
  EXPECT_EQ(fields.FieldDefs.GetItem(1).Name, "NAME");
  EXPECT_EQ(roots[0], 17);
  EXPECT_EQ(roots[1], -1);
  TVelDiskRecordManager records(other, fields, 3,
                                std::make_unique<testing::MapRecordPageDirectory>());
  // Needs the metadata loaded first, because both record sizes are computed from the field
  // definitions it brings.
  records.SetRecordLayout(fields.FieldDefs.GetMemoryRecordSize(), fields.FieldDefs.GetRecordSize(),
                          2);
  again.LoadMostUpdated(0, fields, records);
  EXPECT_EQ(fields.AutoincCounters[0], 41);
  EXPECT_EQ(records.RecordCount, 12);
  EXPECT_EQ(records.ChangeCounter, 99);

  // The metadata is stored compressed with ZLIB, the counters plain.
  TVelInternalDBTransactedAccessFile meta_file(&other, ptTableMetaData);
  meta_file.Open(meta);
  int32_t stored = 0, uncompressed = 0;
  // Starts at a value neither check expects, so a GetSize that left it alone would fail the test.
  uint8_t algorithm = 9;
  meta_file.GetSize(0, stored, algorithm, uncompressed);
  EXPECT_EQ(algorithm, 1);
  TVelInternalDBTransactedAccessFile most_file(&other, ptTableMostUpdated);
  most_file.Open(most);
  most_file.GetSize(0, stored, algorithm, uncompressed);
  EXPECT_EQ(algorithm, 0);
  // 28 bytes: a 4-byte count, two 8-byte autoincrement counters and 8 bytes of record counters.
  EXPECT_EQ(stored, 4 + 2 * 8 + 8);
  other.CloseDatabaseFile();
  // The test closed pm to hand the file over, so it is opened again here before the fixture is
  // torn down.
  pm.OpenDatabaseFile(tmp.path, {}, multi, false, repair, ro);
}

TEST_F(DiskTableFilesTest, MissingOrDamagedCountersAreRefused) {
  TVelDiskTableFiles files(&pm);
  // Neither Create nor Open has run yet, so there is no counter page to load from.
  EXPECT_EQ(NativeErrorOf([&] { files.LoadMostUpdated(0, fields_, *records_); }), 20176);
  files.Create(0);
  // Content of the right kind but cut short: the record counters are missing.
  TVelInternalDBTransactedAccessFile most(&pm, ptTableMostUpdated);
  most.Open(files.MostUpdatedPage());
  // Count 2 followed by two zero counters: 20 of the 28 bytes that a full save writes.
  uint8_t counters[4 + 16] = {2};
  most.WriteFile(0, counters, 0, 0, sizeof counters);
  EXPECT_EQ(NativeErrorOf([&] { files.LoadMostUpdated(0, fields_, *records_); }), 20164);
  // Longer than the buffer it is assembled in.
  std::vector<uint8_t> big(32 * 3 + 1, 0);
  most.WriteFile(0, big.data(), 0, 0, static_cast<int32_t>(big.size()));
  EXPECT_EQ(NativeErrorOf([&] { files.LoadMostUpdated(0, fields_, *records_); }), 20164);
  files.Delete(0);
}

}  // namespace
}  // namespace vel
