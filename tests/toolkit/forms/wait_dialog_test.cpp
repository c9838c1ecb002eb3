// The components' windows offscreen: the wait dialog's timing (on an injected clock),
// input blocked for the whole work, Background Mode and restore, Abort ending a compact
// with the file untouched, and the password dialog's answers and retry loop.
#include "toolkit/forms/wait_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <deque>
#include <fstream>
#include <optional>

#include "engine/components/database.h"
#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/engine/components/components_test_support.h"

namespace toolkit::forms {
namespace {

class WaitDialogTest : public ::testing::Test {
 protected:
  WaitDialogTest() : dialog([this] { return now; }) {}
  int64_t now = 1000;
  TfrmWait dialog;
};

TEST_F(WaitDialogTest, ShowsOnlyAfterHalfASecondWhileAtMostHalfDone) {
  struct Case {
    const char* name;
    int32_t progress_at_500ms;
    bool stopped_before;
    bool shown;
  };
  const Case cases[] = {
      {"just started", 0, false, true},
      {"half done", 50, false, true},
      {"past half-way", 60, false, false},
      {"finished within half a second", 10, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.SetProgress(0);
    dialog.StartWait("Compacting Database...");
    now += 499;
    EXPECT_TRUE(dialog.ProcessMessages());
    EXPECT_FALSE(dialog.isVisible());
    dialog.SetProgress(c.progress_at_500ms);
    if (c.stopped_before) dialog.StopWait();
    now += 1;
    dialog.ProcessMessages();
    EXPECT_EQ(dialog.isVisible(), c.shown);
    EXPECT_EQ(dialog.Showing(), c.shown);
    // Falling back under half-way later does not bring it up: the decision is made once.
    dialog.SetProgress(5);
    now += 1000;
    dialog.ProcessMessages();
    EXPECT_EQ(dialog.isVisible(), c.shown);
    EXPECT_EQ(dialog.lMessage->text(), "Compacting Database...");
    dialog.StopWait();
    EXPECT_FALSE(dialog.isVisible());
  }
}

TEST_F(WaitDialogTest, OtherWindowsTakeNoInputFromStartToStop) {
  QWidget main_window;
  main_window.show();
  dialog.StartWait("Repairing Database...");
  EXPECT_FALSE(main_window.isEnabled());  // before the dialog even shows
  now += 600;
  dialog.ProcessMessages();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(main_window.isEnabled());
  dialog.StopWait();
  EXPECT_TRUE(main_window.isEnabled());
}

TEST_F(WaitDialogTest, BackgroundModeHidesAndARestoreArmsItAgain) {
  QWidget main_window;
  main_window.show();
  dialog.SetProgress(0);
  dialog.StartWait("Copy Table...");
  now += 600;
  dialog.ProcessMessages();
  ASSERT_TRUE(dialog.isVisible());
  dialog.Button1->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.ProcessMessages());  // the work goes on
  dialog.RestoreFromBackground();
  dialog.ProcessMessages();
  EXPECT_FALSE(dialog.isVisible());  // armed, not shown yet
  now += 600;
  dialog.ProcessMessages();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.lMessage->text(), "Copy Table...");
  dialog.StopWait();
}

// A wait for another workstation's lock: nothing for the first second; then the dialog
// with the time waited, the other windows taking no input while events are handled, and
// Abort to give up; everything back as it was afterwards.
TEST_F(WaitDialogTest, ALockWaitShowsAfterASecondWithTheTimeWaitedAndAbortGivesUp) {
  QWidget main_window;
  main_window.show();
  bool answered = false;
  QTimer::singleShot(0, &main_window, [&] { answered = true; });
  dialog.StartLockWait();
  EXPECT_TRUE(dialog.LockWaitGoesOn(900));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(main_window.isEnabled()) << "a short wait changes nothing on the screen";
  EXPECT_TRUE(dialog.LockWaitGoesOn(1000));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(answered) << "the program's events are handled during the wait";
  EXPECT_FALSE(main_window.isEnabled());
  EXPECT_FALSE(dialog.Button1->isVisible()) << "no background mode for a lock wait";
  EXPECT_TRUE(dialog.LockWaitGoesOn(3400));
  EXPECT_EQ(dialog.lMessage->text(), LockWaitText(3400));
  EXPECT_TRUE(dialog.lMessage->text().contains(QString::fromUtf8("เครื่องอื่น")));
  EXPECT_TRUE(dialog.lMessage->text().contains("3"));
  dialog.btnCancel->click();
  EXPECT_FALSE(dialog.LockWaitGoesOn(3500));
  dialog.StopLockWait();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(main_window.isEnabled());
  // The next long work finds the dialog as it always was.
  dialog.SetProgress(0);
  dialog.StartWait("Copy Table...");
  now += 600;
  EXPECT_TRUE(dialog.ProcessMessages());
  EXPECT_TRUE(dialog.Button1->isVisible());
  EXPECT_EQ(dialog.lMessage->text(), "Copy Table...");
  dialog.StopWait();
}

// A lock wait during long work keeps the long work's dialog and only handles events.
TEST_F(WaitDialogTest, ALockWaitDuringLongWorkKeepsItsDialog) {
  dialog.SetProgress(0);
  dialog.StartWait("Repairing Database...");
  now += 600;
  dialog.ProcessMessages();
  ASSERT_TRUE(dialog.isVisible());
  dialog.StartLockWait();
  EXPECT_TRUE(dialog.LockWaitGoesOn(5000));
  EXPECT_EQ(dialog.lMessage->text(), "Repairing Database...");
  dialog.StopLockWait();
  EXPECT_TRUE(dialog.isVisible()) << "the long work goes on";
  dialog.btnCancel->click();
  dialog.StartLockWait();
  EXPECT_FALSE(dialog.LockWaitGoesOn(100)) << "Abort of the work also ends its lock wait";
  dialog.StopLockWait();
  dialog.StopWait();
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(WaitDialogTest, AbortEndsACompactAndLeavesTheFileUntouched) {
  vel::testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  vel::components_testing::CreateShopFile(tmp.path);
  {
    auto db = vel::components_testing::MakeDatabase(tmp.path, false);
    db->Open();
    vel::TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.Open();
    for (int i = 0; i < 50; ++i)
      t.AppendRecord({vel::components_testing::Value::Text("C" + std::to_string(i))});
  }
  auto bytes = [&] {
    std::ifstream f(tmp.path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string before = bytes();
  vel::TVelWaitUi* previous = vel::SetWaitUi(&dialog);
  // The click waits in the event queue until the copy's first progress report lets the
  // dialog handle its events.
  QTimer::singleShot(0, dialog.btnCancel, [this] { dialog.btnCancel->click(); });
  auto db = vel::components_testing::MakeDatabase(tmp.path, false);
  try {
    db->CompactDatabase();
    ADD_FAILURE() << "compact went on after Abort";
  } catch (const vel::EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30456);
    EXPECT_NE(std::string(e.what()).find("Terminated by User."), std::string::npos);
  }
  vel::SetWaitUi(previous);
  EXPECT_TRUE(dialog.Aborted());
  EXPECT_TRUE(dialog.Stopped());
  EXPECT_TRUE(bytes() == before);
  std::remove((tmp.path + ".tmp").c_str());
}

// Answers every password dialog that opens from a queue (nullopt = Cancel).
class PasswordAnswerer {
 public:
  explicit PasswordAnswerer(std::deque<std::optional<QString>> answers)
      : answers_(std::move(answers)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<TVelPassDialog*>(QApplication::activeModalWidget());
      if (!dialog || answers_.empty()) return;
      names_.push_back(dialog->lbName->text());
      EXPECT_TRUE(dialog->Pass->text().isEmpty());  // never shows the last answer
      std::optional<QString> answer = answers_.front();
      answers_.pop_front();
      if (answer) {
        dialog->Pass->setText(*answer);
        dialog->cbOk->click();
      } else {
        dialog->cbCancel->click();
      }
    });
    timer_.start();
  }
  bool AllUsed() const { return answers_.empty(); }
  const QStringList& names() const { return names_; }

 private:
  std::deque<std::optional<QString>> answers_;
  QStringList names_;
  QTimer timer_;
};

TEST(PasswordDialogTest, OkStoresTheTextEvenEmptyAndCancelKeepsThePassword) {
  std::string password = "before";
  {
    PasswordAnswerer answers({QString("")});
    EXPECT_TRUE(AskDatabasePassword("SHOP", password));
    EXPECT_EQ(answers.names(), QStringList{"SHOP"});
  }
  EXPECT_EQ(password, "");
  password = "kept";
  {
    PasswordAnswerer answers({std::nullopt});
    EXPECT_FALSE(AskDatabasePassword("", password));
  }
  EXPECT_EQ(password, "kept");
}

// Enter in the password takes the default "OK"; Enter on a focused button answers that
// button alone, once ("Cancel" never also accepts, "OK" never accepts twice).
TEST(PasswordDialogTest, EnterAnswersWithTheFocusedButtonOrTheDefault) {
  const struct {
    const char* name;
    QWidget* (*focus)(TVelPassDialog&);
    int accepted, rejected;
  } cases[] = {
      {"the password", [](TVelPassDialog& d) -> QWidget* { return d.Pass; }, 1, 0},
      {"OK", [](TVelPassDialog& d) -> QWidget* { return d.cbOk; }, 1, 0},
      {"Cancel", [](TVelPassDialog& d) -> QWidget* { return d.cbCancel; }, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVelPassDialog dialog;
    int accepted = 0, rejected = 0;
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
    QObject::connect(&dialog, &QDialog::rejected, [&] { ++rejected; });
    // Counted at the buttons too: a second click would answer again after the first.
    int clicks = 0;
    for (QPushButton* b : {dialog.cbOk, dialog.cbCancel})
      QObject::connect(b, &QPushButton::clicked, [&] { ++clicks; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QWidget* focus = c.focus(dialog);
    focus->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(focus->hasFocus());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(focus, &release);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(rejected, c.rejected);
    EXPECT_EQ(clicks, 1);
  }
}

TEST(PasswordDialogTest, TheDatabaseAsksAgainAfterEachWrongPassword) {
  vel::testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  {
    auto db = vel::components_testing::MakeDatabase(tmp.path, false, "SETUP");
    db->Password = "ร้านค้า";
    db->CryptoAlgorithm = 1;
    db->CreateDatabase();
  }
  InstallDatabaseDialogs();
  auto db = vel::components_testing::MakeDatabase(tmp.path, false);
  {
    PasswordAnswerer answers({QString("wrong"), QString("ร้านค้า")});
    db->Open();
    EXPECT_TRUE(answers.AllUsed());
  }
  EXPECT_TRUE(db->Connected());
  db->Close();
  db->Password = "wrong";
  {
    PasswordAnswerer answers({std::nullopt});
    EXPECT_THROW(db->Open(), vel::EVelException);
  }
  vel::SetWaitUi(nullptr);
  vel::DatabaseDialogs() = vel::TVelDatabaseDialogs();
}

// The engine's questions and notices about a file that needs repair reach the person at
// the screen in Thai, with what to do, and without the data folder's path.
TEST(DatabaseDialogsTest, TheEnginesRepairQuestionsAreAskedInThai) {
  InstallDatabaseDialogs();
  ScopedScriptedUi ui;
  const std::string questions[] = {
      "Database file was not correctly closed last time. Do you want to repair it?",
      "table customer: 3 rows lost\r\nReplace the database file with the records that could be "
      "read? The damaged file is kept beside it as '/srv/shop/data.vel.<date-time>.bak'.",
  };
  for (const std::string& q : questions) {
    ui->AnswerConfirm(false);
    EXPECT_FALSE(vel::DatabaseDialogs().Confirm(q));
  }
  vel::DatabaseDialogs().Inform("Table customer: 3 records could not be read in '/srv/shop/data.vel'");
  ASSERT_EQ(ui->shown().size(), 3u);
  static const QRegularExpression kThai(QStringLiteral("[\\x{0E00}-\\x{0E7F}]"));
  for (const auto& shown : ui->shown()) {
    EXPECT_TRUE(shown.text.contains(kThai)) << shown.text.toStdString();
    EXPECT_FALSE(shown.text.contains("/srv")) << shown.text.toStdString();
    EXPECT_FALSE(shown.text.contains("repair it")) << shown.text.toStdString();
  }
  EXPECT_TRUE(ui->shown()[1].text.contains(QString::fromUtf8("เป็นแฟ้มสำรองที่มีวันที่และเวลาในชื่อ")));
  // Keeping only what reads throws the rest away: its Enter key answers No.
  EXPECT_FALSE(ui->shown()[0].default_no);
  EXPECT_TRUE(ui->shown()[1].default_no);
  vel::SetWaitUi(nullptr);
  vel::DatabaseDialogs() = vel::TVelDatabaseDialogs();
}

}  // namespace
}  // namespace toolkit::forms
