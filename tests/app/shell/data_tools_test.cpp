/*
 * Checks the Repair, Compact and Optimize actions of the data tools window without a real
 * database: shop rows live in memory, message boxes are scripted, and a fake records the
 * maintenance calls. The fixture installs the data factory, the maintenance object, the data
 * folder and the user level in shared state before it creates the window. A test then sets the
 * outcome the fake is to give, presses a button and compares the recorded calls with the messages
 * shown. Repair and Compact report failure differently, so the tests cover both ways, and also
 * check that the window can be used again afterwards.
 */
#include "app/shell/data_tools.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "app/shell/main_window.h"
#include "app/shell/memory_shell_data.h"
#include "app/shell/shared_state.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::shell {
namespace {

// Repair puts its outcome in the returned result, while Compact throws. Both record the call
// first, so a refused attempt still appears in calls.
class FakeMaintenance : public DatabaseMaintenance {
 public:
  RepairResult Repair(const std::string& file, bool keep_partial) override {
    // The parentheses are needed because + binds tighter than ?:. Without them the file name would
    // be appended only to the plain "repair " text.
    calls.push_back((keep_partial ? "repair keeping what reads " : "repair ") + file);
    RepairResult result;
    result.log = repair_error;
    result.failure = failure;
    result.lost_rows = lost_rows;
    result.tables = tables;
    // The second run replaces the log and names a backup, but returns the same failure, lost_rows
    // and tables as the first. The fixed suffix lets a test expect the exact file name.
    if (keep_partial) {
      result.log = "kept what reads";
      result.backup_file = file + ".20261215-143000.bak";
    }
    return result;
  }
  void Compact(const std::string& file) override {
    calls.push_back("compact " + file);
    if (!compact_error.empty()) throw std::runtime_error(compact_error);
  }
  std::vector<std::string> calls;
  // repair_error is merely copied into the result's log, whereas a non-empty compact_error is what
  // makes Compact throw.
  std::string repair_error, compact_error;
  bool lost_rows = false;
  ToolFailure failure = ToolFailure::None;
  std::vector<RepairTableLoss> tables;
};

// Whether a text may stand in a message box: Thai, without the data folder's path or the
// engine's English words.
void ExpectThaiWithoutPath(const QString& text) {
  // One character of the Thai Unicode block is enough, so Latin table names may stand in the same
  // text.
  static const QRegularExpression kThai(QStringLiteral("[\\x{0E00}-\\x{0E7F}]"));
  EXPECT_TRUE(text.contains(kThai)) << "Thai: " << text.toStdString();
  for (const char* word : {"/srv", "Error", "Native", "Cannot", "Device"})
    EXPECT_FALSE(text.contains(word)) << word << " in: " << text.toStdString();
}

class DataToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name must be in the tables before the window opens, since the first test expects it in
    // DBEdit1 before any click.
    tables->prismsys[0]["OF_NAME"] = "ร้านทดสอบ";
    // Each store the factory makes shares the same tables, and the path it is given is ignored.
    SetShellDataFactory(
        [this](const std::string&) { return std::make_unique<MemoryShellData>(tables); });
    SetDatabaseMaintenance(&maintenance);
    Shared().SetDataFolder("/srv/shop");
    Shared().gUserLevel = 3;
    tools = new Tdata_tools(&main);
    main.OpenChild(tools);
  }
  // GoogleTest calls this before the fixture's members are destroyed, so the shared hooks let go
  // of maintenance and of the captured fixture while both still exist.
  void TearDown() override {
    SetShellDataFactory(nullptr);
    SetDatabaseMaintenance(nullptr);
    Shared().ClearUser();
  }
  QPushButton* Button(const char* name) { return tools->findChild<QPushButton*>(name); }

  std::shared_ptr<MemoryTables> tables = MemoryTables::FromStarterScript();
  // Members are destroyed in reverse order: main goes first, while the scripted dialogs, the fake
  // and the tables are still alive.
  FakeMaintenance maintenance;
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main;
  Tdata_tools* tools = nullptr;
};

TEST_F(DataToolsTest, RepairOfAHealthyFileSaysOnlyDone) {
  EXPECT_EQ(tools->findChild<QLineEdit*>("DBEdit1")->text(), QString::fromUtf8("ร้านทดสอบ"));
  tools->RepairClick();
  // A single call shows that a repair without lost rows is not followed by a second run that keeps
  // what reads.
  EXPECT_EQ(maintenance.calls, std::vector<std::string>{"repair /srv/shop/data.vel"});
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kToolsDoneMessage)});
  EXPECT_TRUE(Button("Button_Repair")->isEnabled());
  EXPECT_TRUE(Button("Button_Compact")->isEnabled());
}

// Not every record could be read: the records that could take the file's place only
// when the second question is answered yes. The question lists each table that lost rows
// with what it keeps, says what the file becomes and that the damaged file stays.
TEST_F(DataToolsTest, ARepairThatLosesRecordsAsksBeforeKeepingWhatReads) {
  struct Case {
    const char* name;
    bool keep;
    std::vector<std::string> calls;
    std::string shown;
  };
  const Case cases[] = {
      {"declined", false, {"repair /srv/shop/data.vel"}, kRepairDeclinedMessage},
      {"accepted",
       true,
       {"repair /srv/shop/data.vel", "repair keeping what reads /srv/shop/data.vel"},
       // The run's own backup by name, without the folder.
       std::string(kRepairKeptWhatReadsMessage) + "data.vel.20261215-143000.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui->Clear();
    maintenance.calls.clear();
    // The log text holds the folder path on purpose, so the check on the question below would
    // catch it leaking through.
    maintenance.repair_error = "table customer: 3 rows lost in '/srv/shop/data.vel'";
    maintenance.lost_rows = true;
    // The numbers are rows read and rows lost: customer must appear with 120 and 3, and product,
    // with 0 lost, must not appear. The true flag on sale calls for the whole-table wording
    // instead of its -1.
    maintenance.tables = {{"customer", 120, 3, false},
                          {"product", 40, 0, false},
                          {"invoice1", 7, 1200, false},
                          {"sale", 0, -1, true}};
    // The answer has to be queued before the click, because the question is asked and answered
    // inside RepairClick.
    ui->AnswerConfirm(c.keep);
    tools->RepairClick();
    EXPECT_EQ(maintenance.calls, c.calls);
    // shown() holds the question and the closing message, hence two entries, while Messages()
    // further down holds the closing message alone. The assertion also guards the indexing that
    // follows.
    ASSERT_EQ(ui->shown().size(), 2u);
    EXPECT_EQ(ui->shown()[0].kind, "confirm");
    const QString question = ui->shown()[0].text;
    ExpectThaiWithoutPath(question);
    EXPECT_TRUE(question.contains(QString::fromUtf8("ตาราง customer: อ่านได้ 120 รายการ อ่านไม่ได้ 3 รายการ")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QString::fromUtf8("ตาราง invoice1: อ่านได้ 7 รายการ อ่านไม่ได้ 1200 รายการ")));
    EXPECT_TRUE(question.contains(QString::fromUtf8("ตาราง sale: จะหายไปทั้งตาราง")))
        << "a table the repaired file would not hold is named as lost whole";
    EXPECT_FALSE(question.contains("product")) << "a table that lost nothing is not listed";
    EXPECT_TRUE(question.contains(QString::fromUtf8("เป็นแฟ้มสำรองที่มีวันที่และเวลาในชื่อ")));
    EXPECT_TRUE(ui->shown()[0].default_no) << "Enter keeps the file as it was";
    EXPECT_TRUE(question.contains(QString::fromUtf8("เหลือเฉพาะข้อมูลที่อ่านได้")));
    EXPECT_EQ(ui->Messages(), QStringList{QString::fromStdString(c.shown)});
    EXPECT_TRUE(Button("Button_Repair")->isEnabled());
  }
}

// Every message of the tools is Thai, says what happened and what to do, and shows no
// path; the engine's own words go to the log.
TEST_F(DataToolsTest, TheToolsSayWhatHappenedInThai) {
  const std::string busy =
      "Cannot open file:'/srv/shop/data.vel' Error code: 16. ErrorMessage: Device or resource "
      "busy - Native error: 30364";
  const std::string full =
      "The disk is full: cannot write 4096 bytes to file '/srv/shop/data.vel.tmp' at position 0 "
      "- Native error: 20321";
  struct Case {
    const char* name;
    bool compact;
    // The compact cases leave this at its default, as the fake's Compact does not read it; there
    // the window has only the thrown text to go by.
    ToolFailure repair_failure;
    std::string error;
    const char* shown;
  };
  const Case cases[] = {
      {"repair while another workstation has the file", false, ToolFailure::InUse, busy,
       kToolsInUseMessage},
      {"repair on a full disk", false, ToolFailure::DiskFull, full, kToolsDiskFullMessage},
      {"repair that fails otherwise", false, ToolFailure::Other, "Unknown error",
       kRepairFailedMessage},
      {"compact while another workstation has the file", true, {}, busy, kToolsInUseMessage},
      {"compact on a full disk", true, {}, full, kToolsDiskFullMessage},
      {"compact that fails otherwise", true, {}, "Page is damaged. PageNo: 7",
       kCompactFailedMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui->Clear();
    maintenance.failure = c.repair_failure;
    maintenance.repair_error = c.error;
    // Stays empty for the repair cases, so Compact throws only where a compact case is being
    // tried.
    maintenance.compact_error = c.compact ? c.error : "";
    if (c.compact)
      tools->CompactClick();
    else
      tools->RepairClick();
    // Without this check the loop below would pass when no message was shown at all.
    ASSERT_FALSE(ui->Messages().isEmpty());
    for (const QString& m : ui->Messages()) {
      ExpectThaiWithoutPath(m);
      EXPECT_EQ(m, QString::fromUtf8(c.shown));
    }
    // The message says to try again: both buttons are there to do it.
    EXPECT_TRUE(Button("Button_Repair")->isEnabled());
    EXPECT_TRUE(Button("Button_Compact")->isEnabled());
  }
  // The kind of failure is read from the engine's error.
  EXPECT_EQ(ToolFailureOf(std::runtime_error(busy)), ToolFailure::InUse);
  EXPECT_EQ(ToolFailureOf(std::runtime_error(full)), ToolFailure::DiskFull);
  EXPECT_EQ(ToolFailureOf(std::runtime_error("Page is damaged. PageNo: 7")), ToolFailure::Other);
  // A new file that could not be written is a full disk only when the disk said so (20321
  // under it): a refusal or an I/O error is no full disk.
  for (const char* cause : {"Permission denied", "Input/output error"}) {
    // Both texts end in 20352 and contain no 20321, so the outer number alone must not be taken
    // for a full disk.
    const std::string not_written =
        std::string("The new database file '/srv/shop/data.vel.tmp-1' could not be written "
                    "(create '/srv/shop/data.vel.tmp-1': ") +
        cause + "); the database file is unchanged - Native error: 20352";
    EXPECT_EQ(ToolFailureOf(std::runtime_error(not_written)), ToolFailure::Other) << cause;
  }
}

// A refused compaction leaves the window ready for the next try: space freed, the same
// window compacts (or repairs) without being closed and opened again.
TEST_F(DataToolsTest, AfterARefusedCompactTheSameWindowTriesAgain) {
  maintenance.compact_error =
      "The disk is full: cannot write 4096 bytes to file '/srv/shop/data.vel.tmp' - Native "
      "error: 20321";
  tools->CompactClick();
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kToolsDiskFullMessage)});
  // QPushButton::click() does nothing on a disabled button, so the second half of the test depends
  // on both being enabled.
  ASSERT_TRUE(Button("Button_Compact")->isEnabled());
  ASSERT_TRUE(Button("Button_Repair")->isEnabled());
  EXPECT_EQ(tools->findChild<QLineEdit*>("DBEdit1")->text(), QString::fromUtf8("ร้านทดสอบ"))
      << "the business name is read again";

  ui->Clear();
  maintenance.compact_error.clear();
  // Going through the button instead of calling CompactClick also checks that the button is
  // connected to its action.
  Button("Button_Compact")->click();
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kToolsDoneMessage)});
  Button("Button_Repair")->click();
  // Compact appears twice because the refused first attempt was recorded before it threw.
  EXPECT_EQ(maintenance.calls,
            (std::vector<std::string>{"compact /srv/shop/data.vel", "compact /srv/shop/data.vel",
                                      "repair /srv/shop/data.vel"}));
}

TEST_F(DataToolsTest, NeedsALevelThatMayAndNoOtherWindowOpen) {
  struct Case {
    int level;
    bool other_window;
    const char* message;
  };
  // The last case uses level 1, which is not refused for its level, so the other window is the
  // only reason left for the refusal.
  const Case cases[] = {{0, false, kToolsLevelMessage},
                        {4, false, kToolsLevelMessage},
                        {1, true, kToolsOtherWindowsMessage}};
  for (const Case& c : cases) {
    ui->Clear();
    Shared().gUserLevel = c.level;
    QLabel* other = nullptr;
    if (c.other_window) main.OpenChild(other = new QLabel);
    tools->RepairClick();
    tools->CompactClick();
    // The calls are not cleared between cases, so this also covers the cases before it.
    EXPECT_TRUE(maintenance.calls.empty()) << c.level;
    EXPECT_EQ(ui->Messages(),
              QStringList({QString::fromUtf8(c.message), QString::fromUtf8(c.message)}));
    // Closed again so that it cannot count as another open window in a later case.
    if (other) main.CloseChild(other);
  }
}

TEST_F(DataToolsTest, OptimizeChangesNothing) {
  tools->OptimizeClick();
  EXPECT_TRUE(maintenance.calls.empty());
  // Only the number of messages is fixed here, not the wording.
  EXPECT_EQ(ui->Messages().size(), 1);
}

}  // namespace
}  // namespace app::shell
