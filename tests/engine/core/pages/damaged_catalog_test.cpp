// A database file whose catalog files carry damaged sizes must fail to open with the
// engine's error, never with an allocation failure or a read past a buffer.
#include <gtest/gtest.h>

#include "catalog_test_support.h"
#include "engine/core/base/compression.h"
#include "engine/core/pages/system_directory.h"
#include "tests/support/vel_test_util.h"

namespace vel::testing {
namespace {

// Overwrites the uncompressed size (file header bytes 5..8) of the internal file whose
// first page is page_no.
// The page's checksum follows the change: the damage stands for a size written wrong, which
// the size checks must catch, not for bytes changed after the write.
void DamageUncompressedSize(const std::string& path, int32_t page_no, int32_t value) {
  const int64_t page = 380 + static_cast<int64_t>(page_no) * 4096;
  WriteRaw(path, page + kPageHeaderSize + 5, &value, 4);
  const std::vector<uint8_t> raw = ReadRaw(path);
  if (At<uint32_t>(raw, static_cast<size_t>(page + 14)) == 0) return;
  const uint32_t crc = raw[44 + kPageChecksumFormIndex] == kPlacedPageChecksums
                           ? PlacedPageChecksum(page_no, raw.data() + page, 4096)
                           : CRC32C(raw.data() + page + kPageHeaderSize, 4096 - kPageHeaderSize);
  WriteRaw(path, page + 14, &crc, 4);
}

int32_t TableListPage(const std::string& path) {
  const std::vector<uint8_t> raw = ReadRaw(path);
  // Directory entries follow the directory file's 10-byte header: kind, first page.
  const size_t entries = 380 + 2 * 4096 + kPageHeaderSize + kInternalFileHeaderSize;
  for (size_t p = entries; p < entries + 10; p += 5) {
    if (raw[p] == kDirectoryTableList) return At<int32_t>(raw, p + 1);
  }
  return -1;
}

TEST(DamagedCatalogTest, NegativeCatalogSizesFailTheOpen) {
  for (bool table_list : {false, true}) {
    SCOPED_TRACE(table_list ? "table list" : "system directory");
    TempPath file;
    CreateDatabaseFile(file.path, 5);
    const int32_t page = table_list ? TableListPage(file.path) : kSystemDirectoryPage;
    ASSERT_GT(page, 0);
    DamageUncompressedSize(file.path, page, -1000);
    TVelDiskDatabaseData db;
    db.database_name = file.path;
    TestSession session = MakeSession(false);
    EXPECT_NE(NativeErrorOf([&] { db.ConnectSession(&session); }), 0);
    EXPECT_FALSE(db.IsOpen());
  }
}

// A size past what the file's pages hold must be refused before the catalog's buffer is
// sized by it: 30387 comes from the size check, while a buffer allocated first would only
// fail later, at the read (30388), after taking up to 2 GB.
TEST(DamagedCatalogTest, OversizedCatalogsFailBeforeAllocating) {
  const int32_t one_page = 4096 - kPageHeaderSize - kInternalFileHeaderSize;
  for (bool table_list : {false, true}) {
    for (int32_t size : {0x7FFFFFF0, one_page + 1}) {
      SCOPED_TRACE(std::string(table_list ? "table list " : "system directory ") +
                   std::to_string(size));
      TempPath file;
      CreateDatabaseFile(file.path, 5);
      const int32_t page = table_list ? TableListPage(file.path) : kSystemDirectoryPage;
      ASSERT_GT(page, 0);
      DamageUncompressedSize(file.path, page, size);
      TVelDiskDatabaseData db;
      db.database_name = file.path;
      TestSession session = MakeSession(false);
      EXPECT_EQ(NativeErrorOf([&] { db.ConnectSession(&session); }), 30387);
      EXPECT_FALSE(db.IsOpen());
    }
  }
}

}  // namespace
}  // namespace vel::testing
