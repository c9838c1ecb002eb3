// Files of earlier builds: fixtures/table_file_v1.vdb was written by the engine as it was
// before multi-user reads kept cached pages across reads and writers waited for readers
// (none of which changes a byte on disk). Opening it, reading it, changing it and reading
// it back must keep working, in both sharing modes. To write the fixture again with a
// build, run this test binary with VEL_WRITE_TABLE_FIXTURE=<path>.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/storage/disk_table_data.h"
#include "engine/core/table/cursor.h"
#include "tests/engine/core/storage/damaged_database_support.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/engine/core/storage/disk_table_side.h"

namespace vel {
namespace {

using storage_testing::Row;

using Table = storage_testing::DiskTableSide;

// Every tenth row has a BLOB value (one of them over several blocks).
std::string FixtureBlob(int32_t id) {
  if (id % 10 != 1) return "<null>";
  return std::string(static_cast<size_t>(id * 37), static_cast<char>('a' + id % 26));
}

// The rows the fixture holds: 120 written, every seventh deleted, one updated.
std::vector<Row> FixtureRows() {
  std::vector<Row> rows;
  for (int32_t id = 1; id <= 120; ++id) {
    if (id % 7 == 0) continue;
    rows.push_back({id, "row" + std::to_string(1000 + id), FixtureBlob(id)});
  }
  rows[2] = {3, "updated", "a value replaced"};
  return rows;
}

void WriteFixture(const std::string& path) {
  testing::CreateDatabaseFile(path, 5);
  Table t(path, true);
  t.Create();
  t.Open();
  for (int32_t id = 1; id <= 120; ++id) {
    ASSERT_TRUE(t.Insert({id, "row" + std::to_string(1000 + id), FixtureBlob(id)}));
  }
  for (int32_t id = 7; id <= 120; id += 7) {
    t.GoTo(id);
    ASSERT_TRUE(t.table->DeleteRecord(*t.cursor));
  }
  ASSERT_TRUE(t.Update(3, {3, "updated", "a value replaced"}));
  t.Close();
}

TEST(FileCompat, WriteFixtureWhenAsked) {
  const char* path = std::getenv("VEL_WRITE_TABLE_FIXTURE");
  if (path == nullptr) GTEST_SKIP() << "VEL_WRITE_TABLE_FIXTURE not set";
  WriteFixture(path);
}

// The damaged-file tests' valid file (damaged_database_support.h), plain and encrypted:
// VEL_WRITE_VALID_FIXTURES=<folder> writes valid_file_plain.vdb and valid_file_encrypted.vdb.
TEST(FileCompat, WriteValidFileFixturesWhenAsked) {
  const char* folder = std::getenv("VEL_WRITE_VALID_FIXTURES");
  if (folder == nullptr) GTEST_SKIP() << "VEL_WRITE_VALID_FIXTURES not set";
  damaged_testing::BuildValidFile(std::string(folder) + "/valid_file_plain.vdb",
                                  damaged_testing::kPlain);
  damaged_testing::BuildValidFile(std::string(folder) + "/valid_file_encrypted.vdb",
                                  damaged_testing::kSecret);
}

// table_file_v1: pages without checksums; table_file_v2: plain pages with the CRC-32C of
// their data part only. Both keep that form when written by this build.
TEST(FileCompat, FileOfAnEarlierBuildReadsChangesAndReadsBack) {
  for (const char* fixture : {"table_file_v1.vdb", "table_file_v2.vdb"})
  for (bool multi_user : {true, false}) {
    SCOPED_TRACE(std::string(fixture) + (multi_user ? " multi-user" : " single-user"));
    testing::TempPath copy;
    std::filesystem::copy_file(damaged_testing::FixturePath(fixture), copy.path,
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<Row> rows = FixtureRows();
    {
      Table t(copy.path, multi_user);
      t.Open();
      EXPECT_EQ(t.All(), rows);
      EXPECT_EQ(t.All(t.IndexId()).size(), rows.size());
      EXPECT_EQ(t.table->InternalGetRecordCount(*t.cursor), static_cast<int64_t>(rows.size()));
      // New rows take the freed slots and pages; one more value is replaced.
      for (int32_t id = 200; id < 230; ++id) {
        rows.push_back({id, "new" + std::to_string(id), std::string(3000, 'n')});
        ASSERT_TRUE(t.Insert(rows.back()));
      }
      rows[0] = {1, "first", "<null>"};
      ASSERT_TRUE(t.Update(1, rows[0]));
      t.Close();
    }
    Table again(copy.path, multi_user);
    again.Open();
    std::vector<Row> read = again.All();
    std::sort(read.begin(), read.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    std::vector<Row> wanted = rows;
    std::sort(wanted.begin(), wanted.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    EXPECT_EQ(read, wanted);
    EXPECT_EQ(again.All(again.IndexId()).size(), wanted.size());
    again.Close();
    EXPECT_EQ(testing::ReadRaw(copy.path)[42], 2);  // consistent
  }
}

// The damaged-file tests' valid file as the earlier build wrote it, plain and encrypted (the
// CRC-32 of the plain data part): it scans cleanly, takes new rows with BLOBs, and reads
// them back.
TEST(FileCompat, ValidFileOfTheEarlierBuildTakesRowsAndReadsBack) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    const TVelPassword password = encrypted ? damaged_testing::kSecret : damaged_testing::kPlain;
    testing::TempPath copy;
    std::filesystem::copy_file(
        damaged_testing::FixturePath(encrypted ? "valid_file_v2_encrypted.vdb"
                                               : "valid_file_v2_plain.vdb"),
        copy.path, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(damaged_testing::OpenAndScan(copy.path, password), 0);
    constexpr int32_t kAdded = 60;
    {
      damaged_testing::Connection c(copy.path, password);
      TVelDiskTableData table(&c.Database());
      damaged_testing::OpenTable t(c, table);
      const TVelFieldDefs& defs = table.FieldManager->FieldDefs;
      for (int32_t i = 0; i < kAdded; ++i) {
        uint8_t* b = t.cursor.RecordBuffer();
        std::memset(b, 0, t.cursor.RecordBufferSize);
        SetFieldNull(b, 0, false);
        const int32_t id = 10000 + i;
        std::memcpy(b + defs.GetItem(0).MemoryOffset, &id, 4);
        SetFieldNull(b, 1, false);
        std::memcpy(b + defs.GetItem(1).MemoryOffset, "added", 5);
        SetFieldNull(b, damaged_testing::kData, false);
        const std::string blob(100 + 97 * i, 'z');
        std::unique_ptr<TVelStream> s = table.OpenBlob(t.cursor, 0, damaged_testing::kData, 0);
        s->Write(blob.data(), static_cast<int32_t>(blob.size()));
        table.SaveBlob(t.cursor, damaged_testing::kData, *s);
        ASSERT_TRUE(table.InsertRecord(t.cursor));
      }
    }
    EXPECT_EQ(damaged_testing::OpenAndScan(copy.path, password), 0);
    const std::vector<uint8_t> bytes = testing::ReadRaw(copy.path);
    EXPECT_EQ(bytes[42], 2);  // consistent
    EXPECT_EQ(bytes[44 + kPageChecksumFormIndex], kDataPageChecksums);
    damaged_testing::Connection c(copy.path, password);
    TVelDiskTableData table(&c.Database());
    damaged_testing::OpenTable t(c, table);
    EXPECT_EQ(table.InternalGetRecordCount(t.cursor), damaged_testing::kRows + kAdded);
  }
}

}  // namespace
}  // namespace vel
