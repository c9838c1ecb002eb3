// A data.vel that cannot be read at start: nobody could log in to reach the database
// tools, so the start offers the repair itself, with the repair's two questions; the
// tools' repair asks the same second question before keeping a partial result.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/data_folder.h"
#include "app/shell/data_tools.h"
#include "app/shell/main_window.h"
#include "app/shell/no_settings_row.h"
#include "app/shell/passwd_full.h"
#include "app/shell/shell_windows.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "engine/components/engine_error.h"
#include "engine/components/repair_questions.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/backup_files.h"
#include "tests/engine/components/peer_process.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFileHeader = 380;
constexpr size_t kPageSize = 4096;

std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

uint16_t PageType(const std::string& bytes, size_t offset) {
  uint16_t type = 0;
  std::memcpy(&type, bytes.data() + offset + vel::kPageTypeOffset, sizeof type);
  return type;
}

class StartRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSqlDataLayer();
    folder = (dir.path() / "shop").string() + "/";
    file = folder + "data.vel";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder + "app_cash.txt") << "0\n";
    SqlDatabaseBuilder builder;
    CreateDatabaseIfMissing(file, builder);
  }
  void TearDown() override {
    SetShellDataFactory(nullptr);
    SetDatabaseMaintenance(nullptr);
    SetDatabaseBuilder(nullptr);
    Shared().ClearUser();
  }

  // Spoils the record pages that an update rewrites (those of its table's rows) the way a
  // bad disk sector would: their checksums no longer match. The number of pages spoilt.
  int DamageRecordPagesOf(const std::string& update) {
    const std::string before = Bytes(file);
    SqlConnection(file).Exec(update);
    std::string bytes = Bytes(file);
    int damaged = 0;
    for (size_t page = kFileHeader; page + kPageSize <= std::min(bytes.size(), before.size());
         page += kPageSize) {
      if (PageType(bytes, page) != vel::ptTableRecord ||
          bytes.compare(page, kPageSize, before, page, kPageSize) == 0)
        continue;
      for (size_t i = 64; i < 400; ++i) bytes[page + i] = static_cast<char>(bytes[page + i] ^ 0x5a);
      ++damaged;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return damaged;
  }
  void DamageSettingsRecords() {
    ASSERT_GE(DamageRecordPagesOf("UPDATE prismsys SET OF_NAME = 'x'"), 1)
        << "the settings row lies on a record page";
    damaged_bytes = Bytes(file);
  }

  void Start(TMAIN& main) {
    FolderEnvironment env;
    env.home = (dir.path() / "home").string();
    env.working_directory = dir.path();
    main.FormCreate(folder, env);
  }

  testing::TempDir dir;
  std::string folder, file, damaged_bytes;
  toolkit::forms::ScopedScriptedUi ui;
};

TEST_F(StartRepairTest, AnUnreadableFileIsOfferedTheRepairBeforeAnyLogin) {
  struct Case {
    const char* name;
    std::vector<bool> answers;  // may repair?, then keep what reads?
    bool replaced;
  };
  const Case cases[] = {
      {"declined", {false}, false},
      {"records lost, file kept as it was", {true, false}, false},
      {"records lost, what reads kept", {true, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    DamageSettingsRecords();
    ui->Clear();
    for (bool answer : c.answers) ui->AnswerConfirm(answer);
    TMAIN main;
    main.RegisterWindow("mmlogin1", [] { return new QLineEdit; });
    Start(main);
    EXPECT_TRUE(ui->AllAnswered());

    const auto& shown = ui->shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].kind, "confirm");
    // In Thai, saying what to do; the engine's words (with the path) go to the log.
    EXPECT_EQ(shown[0].text, QString::fromStdString(StartRepairQuestion()));
    if (c.answers.size() > 1) {
      ASSERT_GT(shown.size(), 1u);
      EXPECT_EQ(shown[1].kind, "confirm");
      EXPECT_TRUE(shown[1].text.contains(QString::fromUtf8("เป็นแฟ้มสำรองที่มีวันที่และเวลาในชื่อ")));
      EXPECT_TRUE(shown[1].default_no) << "Enter keeps the file as it was";
    }
    for (const auto& s : shown) {
      EXPECT_FALSE(s.text.contains(QString::fromStdString(folder))) << s.text.toStdString();
      EXPECT_FALSE(s.text.contains("Native error")) << s.text.toStdString();
    }
    // Nobody is logged in, and the program goes on to its login.
    EXPECT_EQ(Shared().gUserLevel, 0);
    EXPECT_TRUE(main.Item("mmlogin1")->isEnabled());
    EXPECT_FALSE(main.Item("mmback")->isEnabled());

    if (!c.replaced) {
      EXPECT_TRUE(Bytes(file) == damaged_bytes) << "the file is untouched without consent";
      EXPECT_FALSE(vel::testing::HasBackup(file));
      continue;
    }
    EXPECT_TRUE(Bytes(vel::testing::NewestBackup(file)) == damaged_bytes) << "the damaged file is kept";
    EXPECT_EQ(vel::WorkFilesOf(file), std::vector<std::string>{});
    // The repaired file reads again: the accounts are there to log in with.
    SqlShellData repaired(file);
    EXPECT_FALSE(repaired.Users().empty());
    EXPECT_TRUE(repaired.FindUser("admin").has_value());
  }
}

// The settings row reads, but a page the login needs does not: the start reads the
// accounts and the salespersons too, records and indexes, and offers the repair before
// anyone is locked out.
TEST_F(StartRepairTest, DamageToWhatTheLoginReadsIsOfferedTheRepairAtStart) {
  struct Case {
    const char* name;
    const char* update;
  };
  const Case cases[] = {{"the accounts", "UPDATE market SET NAME = 'x'"},
                        {"the salespersons", "UPDATE sale SET SALE_NAME = 'x'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SqlConnection(file).Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('S1', 'a')");
    ASSERT_GE(DamageRecordPagesOf(c.update), 1);
    ASSERT_NO_THROW(SqlShellData(file).SettingsRow()) << "the settings still read";
    ui->Clear();
    ui->AnswerConfirm(false);
    TMAIN main;
    Start(main);
    EXPECT_TRUE(ui->AllAnswered()) << ui->Messages().join(" | ").toStdString();
    ASSERT_FALSE(ui->shown().empty());
    EXPECT_EQ(ui->shown()[0].text, QString::fromStdString(StartRepairQuestion()));
  }
}

// The repair declined at start, the login meets the damage: it says so in Thai and offers
// the repair then, with the login window's own connection let go so that it can run.
TEST_F(StartRepairTest, ALoginThatMeetsDamageSaysSoAndOffersTheRepair) {
  ASSERT_GE(DamageRecordPagesOf("UPDATE market SET NAME = 'x'"), 1);
  const std::string damaged = Bytes(file);
  ui->AnswerConfirm(false);
  TMAIN main;
  RegisterShellWindows(main);
  Start(main);
  ui->Clear();
  ui->AnswerConfirm(true);  // repair now
  ui->AnswerConfirm(true);  // keep what reads
  main.OpenItem("mmlogin1");
  auto* login = main.FindChildWindow<Tpasswd_full>();
  ASSERT_NE(login, nullptr);
  login->findChild<QLineEdit*>("Edit1")->setText("admin");
  login->findChild<QLineEdit*>("Edit2")->setText("x");
  login->LoginClick();
  EXPECT_TRUE(ui->AllAnswered());
  QStringList texts;
  for (const auto& shown : ui->shown()) texts << shown.text;
  ASSERT_GE(texts.size(), 2) << texts.join(" | ").toStdString();
  EXPECT_EQ(texts[0], QString::fromUtf8(vel::kDamageMessage));
  EXPECT_EQ(texts[1], QString::fromStdString(LoginRepairQuestion()));
  EXPECT_TRUE(Bytes(vel::testing::NewestBackup(file)) == damaged) << "the repair ran: the damaged file is kept";
  EXPECT_EQ(Shared().gUserLevel, 0);
  // The login window works on the repaired file.
  ui->Clear();
  login->LoginClick();
  for (const QString& m : ui->Messages())
    EXPECT_NE(m, QString::fromUtf8(vel::kDamageMessage)) << "the accounts read again";
}

// The catalog of tables cannot be read: the file does not even open, and the start goes on
// to offer the repair.
TEST_F(StartRepairTest, AFileThatDoesNotOpenIsOfferedTheRepairToo) {
  std::string bytes = Bytes(file);
  int damaged = 0;
  for (size_t page = kFileHeader; page + kPageSize <= bytes.size(); page += kPageSize) {
    if (PageType(bytes, page) != vel::ptTableList) continue;
    for (size_t i = 64; i < 400; ++i) bytes[page + i] = static_cast<char>(bytes[page + i] ^ 0x5a);
    ++damaged;
  }
  ASSERT_GE(damaged, 1);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_ANY_THROW(SqlShellData{file}) << "the damage keeps the file from opening";
  ui->AnswerConfirm(false);
  TMAIN main;
  // Opening threw out of the start before, which ended the program.
  EXPECT_NO_THROW(Start(main));
  EXPECT_TRUE(ui->AllAnswered());
  ASSERT_FALSE(ui->shown().empty());
  EXPECT_EQ(ui->shown()[0].kind, "confirm");
  EXPECT_TRUE(Bytes(file) == bytes);

  // The database tools open on it all the same (their making read the file and threw, so
  // the window never came), and say why.
  ui->Clear();
  std::unique_ptr<Tdata_tools> tools;
  EXPECT_NO_THROW(tools = std::make_unique<Tdata_tools>(nullptr));
  EXPECT_EQ(ui->Messages().size(), 1);
}

// A file of an earlier version lacks an index, and the table it indexes is damaged: the
// settings still read, but adding the index meets the damage. The start offers the repair
// as for an unreadable file instead of warning and letting everyone work on.
TEST_F(StartRepairTest, DamageMetWhileAddingIndexesIsOfferedTheRepair) {
  {
    SqlConnection sql(file);
    for (int i = 0; i < 200; ++i)
      sql.Exec("INSERT INTO invoice1 (INV_NO, PRO_NO, PRO_QTY) VALUES (:n, 'P1', 1)",
               {{"n", SqlValue::Text("N" + std::to_string(i))}});
    sql.Exec("DROP INDEX invoice1.invoice1_pro_stock");
  }
  ASSERT_GE(DamageRecordPagesOf("UPDATE invoice1 SET PRO_QTY = 2"), 1);
  const std::string bytes = Bytes(file);
  EXPECT_NO_THROW(SqlShellData(file).SettingsRow()) << "the settings still read";

  ui->AnswerConfirm(false);
  TMAIN main;
  Start(main);
  EXPECT_TRUE(ui->AllAnswered()) << ui->Messages().join(" | ").toStdString();
  ASSERT_FALSE(ui->shown().empty());
  EXPECT_EQ(ui->shown()[0].kind, "confirm");
  EXPECT_EQ(ui->shown()[0].text, QString::fromStdString(StartRepairQuestion()));
  EXPECT_TRUE(Bytes(file) == bytes) << "nothing changed without consent";
}

// A file that reads asks nothing, even without its settings row: a repair cannot bring
// a row back, so that is only said.
TEST_F(StartRepairTest, AFileThatReadsAsksNothing) {
  struct Case {
    const char* name;
    bool settings_row;
    QStringList messages;
  };
  const Case cases[] = {{"whole", true, {}},
                        {"without its settings row", false, {NoSettingsRow().what()}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (!c.settings_row) SqlConnection(file).Exec("DELETE FROM prismsys");
    ui->Clear();
    TMAIN main;
    Start(main);
    for (const auto& shown : ui->shown())
      EXPECT_NE(shown.kind, "confirm") << shown.text.toStdString();
    EXPECT_EQ(ui->Messages(), c.messages);
    EXPECT_FALSE(vel::testing::HasBackup(file));
  }
}

// The start's check of the tables met a row another till saved or deleted while the check
// read it (the engine's word for a change elsewhere): no damage, so nothing is asked and the
// start goes on as for a file that reads. Damage met there is still offered the repair.
TEST_F(StartRepairTest, AChangeAtAnotherTillMetByTheStartsCheckIsNoDamage) {
  class CheckMeeting : public SqlDatabaseMaintenance {
   public:
    void CheckTables(const std::string&, const std::vector<std::string>&) override { meet(); }
    std::function<void()> meet;
  };
  const struct {
    const char* name;
    std::function<void()> meet;
    bool repair_offered;
  } cases[] = {
      {"a row saved elsewhere", [] { vel::RaiseEngineError(-4, ""); }, false},
      {"a row deleted elsewhere", [] { vel::RaiseEngineError(-7, ""); }, false},
      {"a page that does not check",
       [] { throw vel::EVelException(vel::kErrPageChecksum, "page 9 does not check"); }, true},
  };
  CheckMeeting tools;
  SetDatabaseMaintenance(&tools);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tools.meet = c.meet;
    ui->Clear();
    if (c.repair_offered) ui->AnswerConfirm(false);
    TMAIN main;
    Start(main);
    EXPECT_TRUE(ui->AllAnswered());
    if (c.repair_offered) {
      ASSERT_FALSE(ui->shown().empty());
      EXPECT_EQ(ui->shown()[0].text, QString::fromStdString(StartRepairQuestion()));
    } else {
      EXPECT_EQ(ui->Messages(), QStringList());
    }
    EXPECT_FALSE(vel::testing::HasBackup(file));
  }
}

// The tools' repair on the same damage: the second question, then the records that read
// take the file's place, the damaged file beside them.
TEST_F(StartRepairTest, TheToolsRepairKeepsWhatReadsAfterTheSecondQuestion) {
  DamageSettingsRecords();
  Shared().SetDataFolder(folder);
  Shared().gUserLevel = 1;
  Tdata_tools tools(nullptr);
  ui->Clear();
  ui->AnswerConfirm(true);
  tools.RepairClick();
  EXPECT_TRUE(ui->AllAnswered());
  ASSERT_FALSE(ui->shown().empty());
  EXPECT_EQ(ui->shown()[0].kind, "confirm");
  EXPECT_TRUE(Bytes(vel::testing::NewestBackup(file)) == damaged_bytes);
  EXPECT_TRUE(SqlShellData(file).FindUser("admin").has_value());
}

// Two tills answer yes to the repair offer after a power cut. The second finds the first's
// repair running, while it copies or between its copy and its rename: it says in Thai that
// the file is being repaired elsewhere and leaves the file to it, which ends with one backup
// and nothing of its work removed.
TEST_F(StartRepairTest, ARepairOfferedWhileAnotherTillRepairsLeavesTheFileToIt) {
  const struct {
    int32_t hold_at;  // the step of the other till's run it waits at
    const char* when;
  } moments[] = {{1, "while it copies"}, {2, "before its rename"}};
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.when);
    SetUp();
    Shared().SetDataFolder(folder);
    vel::components_testing::Peer other;
    other.Start([&] {
      vel::TVelDatabase db;
      db.SetDatabaseName("OTHER_TILL");
      db.SetDatabaseFileName(file);
      db.SilentMode = true;
      bool held = false;
      db.OnMaintenanceStep = [&](int32_t step) {
        if (step != moment.hold_at || held) return;
        held = true;
        other.Signal('h');
        other.Wait();
      };
      std::string log;
      return db.RepairDatabase(log) ? 0 : 1;
    });
    ASSERT_EQ(other.Wait(), 'h');
    ui->Clear();
    ui->AnswerConfirm(true);
    TMAIN main;
    main.OfferRepair(StartRepairQuestion());
    const QStringList said = ui->Messages();
    other.Signal('g');
    EXPECT_EQ(other.Join(), 0) << "the other till's repair was broken";
    EXPECT_TRUE(ui->AllAnswered());
    EXPECT_EQ(said.join(" | ").toStdString(), std::string(kStartInUseMessage));
    EXPECT_EQ(vel::BackupFilesOf(file).size(), 1u);
    EXPECT_EQ(vel::WorkFilesOf(file), std::vector<std::string>{});
    EXPECT_TRUE(SqlShellData(file).FindUser("admin").has_value());
  }
}

}  // namespace
}  // namespace app::shell
