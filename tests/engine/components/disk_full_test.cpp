// A disk that fills while rows are saved: every row reported saved is kept, and what the
// disk refused leaves nothing behind. The file does not grow for a refused write, no page
// stays marked used for it, and the file reopens consistent. The disk is a file layer with
// a room limit shared by the database and its journal, modelled on a real one (growing a
// file by its size alone takes no room; writing into it or reserving it does), and, where
// the test may mount one, a small tmpfs.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/local_session.h"
#include "engine/components/table.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/file_layer.h"
#include "engine/core/pages/free_space_manager.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/full_disk_file_layer.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;

using testing::Disk;
using testing::FullDiskFileLayer;

int64_t FileSize(const std::string& path) {
  return static_cast<int64_t>(std::filesystem::file_size(path));
}

TVelDiskPageManager& Pages(TVelDatabase& db) {
  return *db.Session()->DiskDatabase()->DiskPageManager();
}

// Pages marked used in the file's maps, as they lie on disk now.
std::vector<int32_t> UsedPages(TVelDatabase& db) { return Pages(db).FreeSpace()->PagesInUse(); }

struct Attempt {
  bool saved = false;
  int32_t code = 0;
};

// Appends one customer as a sale screen saves one.
Attempt Save(TVelTable& t, const std::string& no) {
  try {
    t.Append();
    t.FieldByName("CUST_NO").SetAsString(no);
    t.FieldByName("NOTE").SetAsString(std::string(1500, 'n'));
    t.Post();
    return {true, 0};
  } catch (const EVelException& e) {
    t.Cancel();
    return {false, e.NativeError()};
  }
}

// Saves customers one at a time until the disk has refused 25 saves (or max were tried):
// the numbers of those saved. Every refusal says the disk is full, and leaves the file's
// size and its used pages as they were before the attempt.
std::vector<std::string> SaveUntilRefused(TVelDatabase& db, TVelTable& t, const std::string& path,
                                          int max) {
  std::vector<std::string> saved;
  int refused = 0;
  for (int i = 0; i < max && refused < 25; ++i) {
    const std::string no = "C" + std::to_string(i);
    const int64_t size = FileSize(path);
    const std::vector<int32_t> used = UsedPages(db);
    const Attempt a = Save(t, no);
    if (a.saved) {
      saved.push_back(no);
      continue;
    }
    ++refused;
    SCOPED_TRACE("refused save " + no);
    EXPECT_EQ(a.code, kErrDiskFull);
    EXPECT_EQ(FileSize(path), size) << "the refused save grew the file";
    EXPECT_EQ(UsedPages(db), used) << "the refused save left pages marked used";
  }
  EXPECT_GT(refused, 0) << "the disk never filled";
  return saved;
}

// Reopens the file as it lies on disk: its state byte, and whether every saved customer
// is there and nothing else.
void ExpectReopensWith(const std::string& path, const std::vector<std::string>& saved) {
  {
    std::ifstream f(path, std::ios::binary);
    f.seekg(42);
    EXPECT_EQ(f.get(), 2) << "the file is not consistent";
  }
  auto db = MakeDatabase(path, false, "AFTER");
  db->SilentMode = true;
  db->Open();
  TVelTable t;
  t.SetDatabaseName("AFTER");
  t.SetTableName("CUSTOMER");
  t.Open();
  EXPECT_EQ(t.RecordCount(), static_cast<int64_t>(saved.size()));
  for (const std::string& no : saved) {
    EXPECT_TRUE(t.Locate("CUST_NO", {components_testing::Value::Text(no)}, {})) << no;
  }
}

class DiskFullTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
    disk->limit = FileSize(tmp.path) + 160 * 1024;
    db = MakeDatabase(tmp.path, GetParam());
    db->FileLayerFactory = [d = disk] { return std::make_unique<FullDiskFileLayer>(d); };
    db->Open();
    table.SetDatabaseName("DB1");
    table.SetTableName("CUSTOMER");
    table.Open();
  }
  void TearDown() override {
    table.Close();
    db->Close();
  }
  testing::TempPath tmp;
  std::shared_ptr<Disk> disk = std::make_shared<Disk>();
  std::unique_ptr<TVelDatabase> db;
  TVelTable table;
};

TEST_P(DiskFullTest, SingleRowSavesKeepWhatWasSavedAndRefusedOnesLeaveNothing) {
  const std::vector<std::string> saved = SaveUntilRefused(*db, table, tmp.path, 400);
  ASSERT_FALSE(saved.empty());
  TearDown();
  ExpectReopensWith(tmp.path, saved);
}

TEST_P(DiskFullTest, ALargeTransactionThatFillsTheDiskGivesEverythingBack) {
  std::vector<std::string> saved;
  for (int i = 0; i < 5; ++i) {
    saved.push_back("S" + std::to_string(i));
    ASSERT_TRUE(Save(table, saved.back()).saved);
  }
  const int64_t size = FileSize(tmp.path);
  const std::vector<int32_t> used = UsedPages(*db);
  db->StartTransaction();
  Attempt a;
  for (int i = 0; i < 400 && (a = Save(table, "T" + std::to_string(i))).saved; ++i) {
  }
  if (a.saved) {
    try {
      db->Commit(true);
      FAIL() << "the transaction fitted on the disk";
    } catch (const EVelException& e) {
      a.code = e.NativeError();
    }
  }
  EXPECT_EQ(a.code, kErrDiskFull);
  db->Rollback();
  EXPECT_EQ(UsedPages(*db), used) << "the rolled-back transaction left pages marked used";
  EXPECT_EQ(FileSize(tmp.path), size) << "the refused transaction grew the file";
  // The disk has its room back: the next save fits.
  saved.push_back("AFTER");
  EXPECT_TRUE(Save(table, saved.back()).saved);
  TearDown();
  ExpectReopensWith(tmp.path, saved);
}

INSTANTIATE_TEST_SUITE_P(Modes, DiskFullTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MultiUser" : "SingleUser"; });

// The same on a real file system that fills: a 2 MiB tmpfs, where the test may mount one.
TEST(DiskFullOnTmpfsTest, SavesUntilTheDiskIsFullKeepEverySavedRow) {
  testing::TempPath place;
  std::filesystem::remove(place.path);
  std::filesystem::create_directory(place.path);
  if (::mount("tmpfs", place.path.c_str(), "tmpfs", 0, "size=2m") != 0) {
    const int error = errno;
    std::filesystem::remove(place.path);
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(error)
                 << "; it needs CAP_SYS_ADMIN): the file layer's full disk above stands for it";
  }
  // Unmounted on every way out, a failed expectation or an exception included.
  struct Unmount {
    std::string at;
    ~Unmount() {
      ::umount(at.c_str());
      std::error_code ignored;
      std::filesystem::remove(at, ignored);
    }
  } unmount{place.path};
  const std::string path = place.path + "/data.vel";
  std::vector<std::string> saved;
  {
    components_testing::CreateShopFile(path);
    auto db = MakeDatabase(path, false);
    db->Open();
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.Open();
    saved = SaveUntilRefused(*db, t, path, 5000);
    t.Close();
    db->Close();
  }
  ExpectReopensWith(path, saved);
}

}  // namespace
}  // namespace vel
