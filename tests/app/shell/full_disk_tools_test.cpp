// Repair and compact on a disk that fills while they write the new file: the engine's error
// arrives wrapped by the copy ("... 20321' - Native error: 30450' - Native error: 20199"),
// and the tools still say that the disk is full and what to do, and leave the file as it
// was. The disk is a file layer under the real maintenance with a few pages of room.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/shell/data_tools.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/full_disk_file_layer.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/engine/components/backup_files.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;

std::string BytesOfFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class FullDiskToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSqlDataLayer();
    folder = (dir.path() / "shop").string() + "/";
    file = folder + "data.vel";
    fs::create_directories(folder);
    SqlDatabaseBuilder builder;
    CreateDatabaseIfMissing(file, builder);
    SqlConnection sql(file);
    for (int i = 0; i < 40; ++i)
      sql.Exec("INSERT INTO customer (CUST_NO, CUST_NAME) VALUES (:n, :m)",
               {{"n", SqlValue::Text("C" + std::to_string(i))},
                {"m", SqlValue::Text("ลูกค้า " + std::to_string(i))}});
  }
  void TearDown() override {
    SetDatabaseMaintenance(nullptr);
    SetShellDataFactory(nullptr);
    SetDatabaseBuilder(nullptr);
    Shared().ClearUser();
  }

  testing::TempDir dir;
  std::string folder, file;
  // Room for a few pages beyond the file: a compaction's or repair's new file fills it.
  void LeaveAFewPages() {
    disk->taken.clear();
    disk->limit = static_cast<int64_t>(fs::file_size(file)) + 3 * 4096;
  }

  std::shared_ptr<vel::testing::Disk> disk = std::make_shared<vel::testing::Disk>();
  SqlDatabaseMaintenance full_disk{
      [d = disk] { return std::make_unique<vel::testing::FullDiskFileLayer>(d); }};
  toolkit::forms::ScopedScriptedUi ui;
};

TEST_F(FullDiskToolsTest, CompactAndRepairSayTheDiskIsFullAndChangeNothing) {
  const std::string before = BytesOfFile(file);
  // The engine's own error first: the full disk is under the copy's wrappers, not last.
  LeaveAFewPages();
  try {
    full_disk.Compact(file);
    FAIL() << "the compaction found room";
  } catch (const std::exception& e) {
    const std::vector<int32_t> codes = vel::NativeErrorsOf(e);
    EXPECT_NE(std::find(codes.begin(), codes.end(), vel::kErrDiskFull), codes.end()) << e.what();
    EXPECT_NE(vel::NativeErrorOfMessage(e.what()), vel::kErrDiskFull)
        << "the disk's error is wrapped: " << e.what();
    EXPECT_EQ(ToolFailureOf(e), ToolFailure::DiskFull) << e.what();
  }
  EXPECT_TRUE(BytesOfFile(file) == before);

  SetDatabaseMaintenance(&full_disk);
  Shared().SetDataFolder(folder);
  Shared().gUserLevel = 1;
  struct Case {
    const char* name;
    void (Tdata_tools::*click)();
    const char* shown;
  };
  const Case cases[] = {{"compact", &Tdata_tools::CompactClick, kToolsDiskFullMessage},
                        {"repair", &Tdata_tools::RepairClick, kToolsDiskFullMessage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LeaveAFewPages();
    ui->Clear();
    Tdata_tools tools(nullptr);
    (tools.*c.click)();
    ASSERT_FALSE(ui->Messages().isEmpty());
    for (const QString& m : ui->Messages()) EXPECT_EQ(m, QString::fromUtf8(c.shown));
    EXPECT_TRUE(BytesOfFile(file) == before) << "the file is as it was";
    EXPECT_FALSE(vel::testing::HasBackup(file));
    // "Free space and try again": the same window can, both buttons are back.
    for (const char* name : {"Button_Repair", "Button_Compact"}) {
      auto* button = tools.findChild<QPushButton*>(name);
      ASSERT_NE(button, nullptr) << name;
      EXPECT_TRUE(button->isEnabled()) << name;
    }
  }
}

// The database tools' Repair of a healthy shop file with every amount of free room from
// none to more than the copy takes: either done with every row, or the disk-full message
// with the file byte for byte as it was. The keep-what-reads question is never asked (the
// scripted screen has no answer for it and would throw).
TEST_F(FullDiskToolsTest, RepairWithAnyRoomIsDoneWholeOrSaysTheDiskIsFull) {
  const std::string before = BytesOfFile(file);
  SetDatabaseMaintenance(&full_disk);
  Shared().SetDataFolder(folder);
  Shared().gUserLevel = 1;
  const auto size = static_cast<int64_t>(before.size());
  int full = 0, done = 0;
  for (int64_t room = 0; room <= 3 * size && done < 2; room += size / 10) {
    SCOPED_TRACE(room);
    disk->taken.clear();
    disk->limit = size + room;
    ui->Clear();
    {
      Tdata_tools tools(nullptr);
      tools.RepairClick();
    }
    ASSERT_FALSE(ui->Messages().isEmpty());
    const QString shown = ui->Messages().back();
    if (shown == QString::fromUtf8(kToolsDiskFullMessage)) {
      ++full;
      EXPECT_TRUE(BytesOfFile(file) == before) << "the file is as it was";
      EXPECT_FALSE(vel::testing::HasBackup(file));
    } else {
      ++done;
      EXPECT_EQ(shown, QString::fromUtf8(kToolsDoneMessage));
      SqlConnection sql(file);
      EXPECT_EQ(sql.Select("SELECT CUST_NO FROM customer").size(), 40u);
      EXPECT_TRUE(BytesOfFile(vel::testing::NewestBackup(file)) == before);
      // The next room starts from the original file again.
      vel::testing::RemoveBackups(file);
      std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
    }
    EXPECT_EQ(vel::WorkFilesOf(file), std::vector<std::string>{});
  }
  EXPECT_GT(full, 0);
  EXPECT_GT(done, 0);
}

}  // namespace
}  // namespace app::shell
