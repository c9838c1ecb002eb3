// Damaged database files: every open and full scan of a damaged copy of a valid file ends in
// success or an EVelException, never a crash, a hang or a runaway allocation. A fixture per
// kind of damage found before, made from a valid file by writing the damage with the file
// layer, and a seeded mutation run over plain and encrypted files (each mutant in a child
// process with a time and a memory cap).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/coding.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/system_directory.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/table/cursor.h"
#include "tests/engine/core/pages/catalog_test_support.h"
#include "tests/engine/core/storage/damaged_database_support.h"
#include "tests/engine/core/storage/table_fixture.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using damaged_testing::BuildValidFile;
using damaged_testing::Connection;
using damaged_testing::kPageSize;
using damaged_testing::kPlain;
using damaged_testing::kSecret;
using damaged_testing::OpenAndScan;

// Where the pages of a file lie, and what their headers say (headers are never encrypted).
struct FileMap {
  explicit FileMap(const std::string& path, const TVelPassword& password) {
    TVelDiskPageManager pm;
    bool multi_user = false, repair = false, read_only = false;
    pm.OpenDatabaseFile(path, password, multi_user, false, repair, read_only);
    page0 = pm.GetPageOffset(0);
    pm.CloseDatabaseFile();
    bytes = testing::ReadRaw(path);
    pages = static_cast<int32_t>((static_cast<int64_t>(bytes.size()) - page0) / kPageSize);
  }
  int64_t Offset(int32_t page_no) const {
    return page0 + static_cast<int64_t>(page_no) * kPageSize;
  }
  uint16_t Type(int32_t page_no) const {
    return GetLE<uint16_t>(bytes.data(), static_cast<size_t>(Offset(page_no) + kPageTypeOffset));
  }
  // Offset of the page's data part.
  int64_t Data(int32_t page_no) const { return Offset(page_no) + kPageHeaderSize; }
  // Pages of a type that pass the test on their data part.
  std::vector<int32_t> Find(uint16_t type,
                            const std::function<bool(const uint8_t*)>& test = nullptr) const {
    std::vector<int32_t> found;
    for (int32_t n = 0; n < pages; ++n) {
      if (Type(n) == type && (!test || test(bytes.data() + Data(n)))) found.push_back(n);
    }
    return found;
  }

  int64_t page0 = 0;
  int32_t pages = 0;
  std::vector<uint8_t> bytes;
};

// B-tree node headers: 0 root, 1 leaf, 2 previous, 6 next, 12 key size, 14 count, 16 extra.
bool IsRecordLeaf(const uint8_t* d) { return d[1] != 0 && GetLE<uint16_t>(d, 12) != 4; }
bool IsRecordInner(const uint8_t* d) { return d[1] == 0 && GetLE<uint16_t>(d, 12) != 4; }
bool IsPageIndexNode(const uint8_t* d) { return GetLE<uint16_t>(d, 12) == 4; }

// Replaces the whole file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

template <typename T>
void Patch(const std::string& path, int64_t offset, T value) {
  uint8_t bytes[sizeof(T)];
  EncodeLE(bytes, value);
  testing::WriteRaw(path, offset, bytes, sizeof(T));
  // A plain page checks its data against its checksum; the damage here stands for pages
  // written wrong with a checksum to match, which the structure checks must catch, so the
  // checksum follows the patch. Encrypted pages are patched as stored and fail their check.
  const std::vector<uint8_t> file = testing::ReadRaw(path);
  constexpr int64_t kPlainFirstPage = 380;
  if (file[43] != 0 || offset < kPlainFirstPage) return;
  const int32_t page_no = static_cast<int32_t>((offset - kPlainFirstPage) / kPageSize);
  const int64_t page = kPlainFirstPage + static_cast<int64_t>(page_no) * kPageSize;
  if (GetLE<uint32_t>(file.data(), static_cast<size_t>(page + 14)) == 0) return;
  uint8_t crc[4];
  EncodeLE(crc, file[44 + kPageChecksumFormIndex] == kPlacedPageChecksums
                    ? PlacedPageChecksum(page_no, file.data() + page, kPageSize)
                    : CRC32C(file.data() + page + kPageHeaderSize, kPageSize - kPageHeaderSize));
  testing::WriteRaw(path, page + 14, crc, 4);
}

class DamagedDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plain_ = new testing::TempPath;
    encrypted_ = new testing::TempPath;
    BuildValidFile(plain_->path, kPlain);
    BuildValidFile(encrypted_->path, kSecret);
  }
  static void TearDownTestSuite() {
    delete plain_;
    delete encrypted_;
  }
  // A fresh copy of the valid file to damage.
  std::string Copy(bool encrypted = false) {
    WriteFile(copy_.path, testing::ReadRaw((encrypted ? encrypted_ : plain_)->path));
    return copy_.path;
  }

  static testing::TempPath* plain_;
  static testing::TempPath* encrypted_;
  testing::TempPath copy_;
  testing::CountingSleeper sleeper_;
  platform::ScopedSleeper scoped_{&sleeper_};
};
testing::TempPath* DamagedDatabaseTest::plain_ = nullptr;
testing::TempPath* DamagedDatabaseTest::encrypted_ = nullptr;

TEST_F(DamagedDatabaseTest, TheValidFilesScanCleanly) {
  EXPECT_EQ(OpenAndScan(Copy(), kPlain), 0);
  EXPECT_EQ(OpenAndScan(Copy(true), kSecret), 0);
  const FileMap map(Copy(), kPlain);
  // The fixtures below need a tree of two levels and BLOBs of both kinds.
  EXPECT_FALSE(map.Find(ptTableIndex, IsRecordInner).empty());
  EXPECT_GE(map.Find(ptTableIndex, IsRecordLeaf).size(), 2u);
  EXPECT_FALSE(map.Find(ptTableBlob).empty());
}

// Node headers that reach past their page: each is refused before an entry is read.
TEST_F(DamagedDatabaseTest, NodeHeadersPastThePageAreRefused) {
  struct Case {
    const char* name;
    bool (*node)(const uint8_t*);
    int offset;  // in the node header
    uint16_t value;
    int offset2;  // a second field, or -1
    uint16_t value2;
  };
  const Case cases[] = {
      {"leaf count and key size large", IsRecordLeaf, 14, 0xFFFF, 12, 0xFFFF},
      {"inner count past the page", IsRecordInner, 14, 0xFFFF, -1, 0},
      {"leaf extra length past the page", IsRecordLeaf, 16, 0xFFFF, -1, 0},
      {"page index count past the page", IsPageIndexNode, 14, 0xFFFF, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Copy();
    const FileMap map(path, kPlain);
    const std::vector<int32_t> nodes = map.Find(ptTableIndex, c.node);
    ASSERT_FALSE(nodes.empty());
    for (int32_t node : nodes) {
      Patch(path, map.Data(node) + c.offset, c.value);
      if (c.offset2 >= 0) Patch(path, map.Data(node) + c.offset2, c.value2);
    }
    EXPECT_EQ(OpenAndScan(path, kPlain), 20281);
  }
}

// A leaf's previous link naming a BLOB page that the scan left in the cache, and one naming
// the leaf itself: the record-number walk along the links stops with an error.
TEST_F(DamagedDatabaseTest, LeafLinksToACachedBlobPageOrToItselfAreRefused) {
  for (bool to_self : {false, true}) {
    SCOPED_TRACE(to_self ? "itself" : "a BLOB page");
    const std::string path = Copy();
    const FileMap map(path, kPlain);
    const std::vector<int32_t> leaves = map.Find(ptTableIndex, IsRecordLeaf);
    const std::vector<int32_t> blobs = map.Find(ptTableBlob);
    ASSERT_FALSE(leaves.empty());
    ASSERT_FALSE(blobs.empty());
    for (int32_t leaf : leaves) {
      Patch<int32_t>(path, map.Data(leaf) + 2, to_self ? leaf : blobs.front());
    }
    // A leaf that names itself as its previous is a link its partner does not return.
    EXPECT_EQ(OpenAndScan(path, kPlain), to_self ? 20033 : 20153);
  }
}

// Catalog files claiming compression and a huge uncompressed size: refused before anything
// is allocated by the claim.
TEST_F(DamagedDatabaseTest, CompressedSizeClaimsAreCheckedBeforeAllocation) {
  for (uint16_t type : {ptFileSystemDirectory, ptTableList, ptTableMetaData}) {
    SCOPED_TRACE(type);
    const std::string path = Copy();
    const FileMap map(path, kPlain);
    const std::vector<int32_t> pages =
        type == ptFileSystemDirectory ? std::vector<int32_t>{kSystemDirectoryPage} : map.Find(type);
    ASSERT_FALSE(pages.empty());
    const int64_t header = map.Data(pages.front());
    Patch<int32_t>(path, header + 5, 0x7FFFFFF0);  // uncompressed size
    Patch<uint8_t>(path, header + 9, caZlib);
    EXPECT_NE(OpenAndScan(path, kPlain), 0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 1024 * 1024) << "KiB";  // nothing near 2 GB was taken
  }
}

// A text key whose column lost its zero byte: compares stop at the column's end.
TEST_F(DamagedDatabaseTest, TextKeysWithoutTheirZeroByteStayInTheirColumn) {
  const std::string path = Copy();
  const FileMap map(path, kPlain);
  for (int32_t leaf : map.Find(ptTableIndex, IsRecordLeaf)) {
    const uint8_t* d = map.bytes.data() + map.Data(leaf);
    const int32_t key_size = GetLE<uint16_t>(d, 12);
    const int32_t entry = key_size + 6 + (d[11] != 0 ? 6 : 0);
    const int32_t count = GetLE<uint16_t>(d, 14);
    const int32_t first = 18 + GetLE<uint16_t>(d, 16);
    for (int32_t i = 0; i < count; ++i) {
      std::vector<uint8_t> text(static_cast<size_t>(key_size - 1), 'Z');
      testing::WriteRaw(path, map.Data(leaf) + first + i * entry + 1, text.data(),
                        static_cast<int64_t>(text.size()));
    }
  }
  const int32_t code = OpenAndScan(path, kPlain);
  EXPECT_TRUE(code == 0 || code > 10000) << code;
}

// Damage to the table-locks file of an encrypted database: whatever opening the table
// raises, the cursor is not left in the table's list and the database closes cleanly.
TEST_F(DamagedDatabaseTest, DamagedLocksFileLeavesNoCursorBehind) {
  const FileMap map(Copy(true), kSecret);
  const std::vector<int32_t> locks = map.Find(ptTableLocks);
  ASSERT_FALSE(locks.empty());
  int failures = 0;
  for (int32_t at = 0; at < 64; ++at) {
    const std::string path = Copy(true);
    Patch<uint32_t>(path, map.Data(locks.front()) + at, 0xFFFFFFFFu);
    Connection c(path, kSecret);
    TVelDiskTableData table(&c.Database());
    TVelCursor cursor;
    cursor.TableName = "T";
    cursor.SessionID = c.Session();
    const int32_t code = testing::NativeErrorOf([&] { cursor.AttachTableData(&table); });
    if (code != 0) {
      ++failures;
      EXPECT_TRUE(table.Cursors.empty()) << at;
    } else {
      cursor.DetachTableData();
    }
    EXPECT_EQ(testing::NativeErrorOf([&] { c.Close(); }), 0) << at;
  }
  RecordProperty("failed_opens", failures);
}

// ---------------------------------------------------------------------------------------
// Seeded mutation run

// One damaged copy: bits flipped, a run zeroed, a 16-bit field set high, two pages swapped
// or the file cut short.
void Mutate(std::vector<uint8_t>& bytes, const FileMap& map, std::mt19937& rng) {
  auto below = [&](int64_t n) { return static_cast<int64_t>(rng() % static_cast<uint64_t>(n)); };
  const int32_t page = static_cast<int32_t>(below(map.pages));
  const int64_t start = map.Offset(page);
  switch (below(5)) {
    case 0:
      for (int64_t k = 1 + below(8); k > 0; --k) {
        bytes[static_cast<size_t>(start + below(kPageSize))] ^=
            static_cast<uint8_t>(1u << below(8));
      }
      break;
    case 1: {
      const int64_t at = start + below(kPageSize);
      const int64_t n = std::min<int64_t>(16 + below(512), static_cast<int64_t>(bytes.size()) - at);
      std::fill_n(bytes.begin() + at, n, 0);
      break;
    }
    case 2: {
      const int64_t at = start + kPageHeaderSize + 2 * below(12);
      bytes[static_cast<size_t>(at)] = 0xFF;
      bytes[static_cast<size_t>(at + 1)] = static_cast<uint8_t>(below(2) ? 0xFF : 0x7F);
      break;
    }
    case 3: {
      const int64_t other = map.Offset(static_cast<int32_t>(below(map.pages)));
      std::swap_ranges(bytes.begin() + start, bytes.begin() + start + kPageSize,
                       bytes.begin() + other);
      break;
    }
    default:
      bytes.resize(static_cast<size_t>(below(static_cast<int64_t>(bytes.size()))));
      break;
  }
}

// Runs the scan of one file in a child with a time cap; false with the reason when the child
// did not end in success or an engine error, or grew past the memory cap.
// raised: whether the scan ended in an engine error rather than in success.
bool ScanInChild(const std::string& path, const TVelPassword& password, std::string& why,
                 bool& raised) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(30);
    int code = 0;
    try {
      code = OpenAndScan(path, password);
    } catch (...) {
      _exit(3);  // anything but an engine error
    }
    _exit(code == -1 ? 4 : (code == 0 ? 0 : 1));
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (WIFSIGNALED(status)) {
    why = "signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) > 1) {
    why = WEXITSTATUS(status) == 3 ? "a non-engine exception" : "a walk that does not end";
  } else if (usage.ru_maxrss > 768 * 1024) {
    why = "used " + std::to_string(usage.ru_maxrss / 1024) + " MiB";
  } else {
    raised = WEXITSTATUS(status) == 1;
    return true;
  }
  return false;
}

// A record page that is not where the table's page index says: a flipped type or owner
// byte, two pages swapped (as a misdirected write leaves them), a B-tree page over a record
// page. Whatever the checksum form (files created now check the page number and header,
// files of the earlier build only the data part) and plain or encrypted, the scan ends in
// an engine error and the file is flagged for repair; it never reads as fewer rows.
TEST_F(DamagedDatabaseTest, MisplacedRecordPagesAreDamageNeverFewerRows) {
  struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const FileMap&)> apply;
  };
  const auto copy_page = [](std::vector<uint8_t>& bytes, const FileMap& map, int32_t from,
                            int32_t to) {
    std::copy_n(map.bytes.begin() + map.Offset(from), kPageSize, bytes.begin() + map.Offset(to));
  };
  const auto records = [](const FileMap& map) { return map.Find(ptTableRecord); };
  const Damage damages[] = {
      {"owner byte of the first record page",
       [&](std::vector<uint8_t>& b, const FileMap& m) {
         b[static_cast<size_t>(m.Offset(records(m).front()) + kPageOwnerTableOffset)] ^= 0x01;
       }},
      {"type byte of a middle record page",
       [&](std::vector<uint8_t>& b, const FileMap& m) {
         b[static_cast<size_t>(m.Offset(records(m)[records(m).size() / 2]) + kPageTypeOffset)] ^=
             0x01;
       }},
      {"a record page swapped with a BLOB page",
       [&](std::vector<uint8_t>& b, const FileMap& m) {
         const int32_t record = records(m)[1];
         const int32_t blob = m.Find(ptTableBlob).front();
         copy_page(b, m, record, blob);
         copy_page(b, m, blob, record);
       }},
      {"a B-tree page over the last record page",
       [&](std::vector<uint8_t>& b, const FileMap& m) {
         copy_page(b, m, m.Find(ptTableIndex, IsRecordLeaf).front(), records(m).back());
       }},
  };
  struct Base {
    const char* name;
    std::string path;
    TVelPassword password;
  };
  const Base bases[] = {
      {"plain", plain_->path, kPlain},
      {"encrypted", encrypted_->path, kSecret},
      {"plain, earlier build", damaged_testing::FixturePath("valid_file_v2_plain.vdb"), kPlain},
      {"encrypted, earlier build", damaged_testing::FixturePath("valid_file_v2_encrypted.vdb"),
       kSecret},
  };
  for (const Base& base : bases) {
    const FileMap map(base.path, base.password);
    ASSERT_GE(map.Find(ptTableRecord).size(), 3u) << base.name;
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(base.name) + ": " + damage.name);
      std::vector<uint8_t> bytes = map.bytes;
      damage.apply(bytes, map);
      WriteFile(copy_.path, bytes);
      int32_t rows = 0;
      int32_t code = 0;
      bool flagged = false;
      try {
        Connection c(copy_.path, base.password);
        struct Flagged {
          Connection& c;
          bool& flagged;
          ~Flagged() { flagged = c.Database().DiskPageManager()->DamageFound(); }
        } look{c, flagged};
        TVelDiskTableData table(&c.Database());
        damaged_testing::OpenTable t(c, table);
        t.cursor.CurrentIndexID = -1;
        t.cursor.BOF = 1;
        while (t.cursor.GetRecord(grmNext) == nrOK) ++rows;
      } catch (const EVelException& e) {
        code = e.NativeError();
      }
      EXPECT_NE(code, 0) << rows << " of " << damaged_testing::kRows << " rows read";
      EXPECT_TRUE(flagged) << "the file is not flagged for repair";
    }
  }
}

TEST_F(DamagedDatabaseTest, SeededMutantsEndInSuccessOrAnEngineError) {
  constexpr int kMutants = 300;
  int errors = 0;
  for (bool encrypted : {false, true}) {
    const std::string valid = Copy(encrypted);
    const FileMap map(valid, encrypted ? kSecret : kPlain);
    std::mt19937 rng(encrypted ? 2 : 1);
    const int count = encrypted ? kMutants / 3 : kMutants - kMutants / 3;
    for (int m = 0; m < count; ++m) {
      std::vector<uint8_t> bytes = map.bytes;
      Mutate(bytes, map, rng);
      WriteFile(copy_.path, bytes);
      std::string why;
      bool raised = false;
      EXPECT_TRUE(ScanInChild(copy_.path, encrypted ? kSecret : kPlain, why, raised))
          << (encrypted ? "encrypted" : "plain") << " mutant " << m << ": " << why;
      errors += raised ? 1 : 0;
    }
  }
  // Most damage is found; some falls where nothing reads it (free space, unused bytes).
  std::cout << "mutants: " << kMutants << ", ended in an engine error: " << errors << "\n";
}

}  // namespace
}  // namespace vel
