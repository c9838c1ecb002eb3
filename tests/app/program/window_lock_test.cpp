// Another workstation holds tables of a real data.vel for itself while a window of this
// one runs a handler that needs them: for one handler of each kind of window, the window
// stays open and usable, the failure is shown, and nothing is half-written.
//
// The other workstation is a real process, forked before the window opens the file (the
// two must share no file handle, or no lock would stand between them); it opens the tables
// exclusively, which every read and write of them here must then wait for and give up on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/document_editor.h"
#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/data_tools.h"
#include "app/shell/passwd_full.h"
#include "app/shell/poke.h"
#include "app/shell/ref_database.h"
#include "app/shell/ref_office_sql.h"
#include "app/shell/ref_sys_sql.h"
#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/quick_sale.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "engine/components/database.h"
#include "engine/components/progress.h"
#include "engine/components/table.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/forms/wait_dialog.h"
#include "platform/os/system.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/peer_process.h"
#include "tests/engine/components/backup_files.h"

namespace app::shell {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

void Type(QWidget* w, const char* object, const char* text) {
  w->findChild<QLineEdit*>(object)->setText(U(text));
}

std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What the last message gives as the reason below the window's own text.
enum class Reason {
  kOtherWorkstation,  // the Thai "another workstation is using the data"
  kNone,              // nothing: the window's own message says it
};

struct LockCase {
  using Prepare = std::function<void(QWidget*, toolkit::forms::ScriptedUiServices&)>;
  LockCase(const char* name, std::vector<const char*> tables, std::function<QWidget*()> open,
           bool open_under_lock, Prepare prepare, std::function<void(QWidget*)> handler,
           const char* failure_message, std::function<void(QWidget*)> check,
           const char* own_message = nullptr, Reason reason = Reason::kOtherWorkstation)
      : name(name),
        tables(std::move(tables)),
        open(std::move(open)),
        open_under_lock(open_under_lock),
        prepare(std::move(prepare)),
        handler(std::move(handler)),
        failure_message(failure_message),
        check(std::move(check)),
        own_message(own_message),
        reason(reason) {}

  const char* name;
  // What the other workstation opens exclusively; none: it only has the file open.
  std::vector<const char*> tables;
  // Makes the window, before the lock (a window that reads at its making: during it).
  std::function<QWidget*()> open;
  bool open_under_lock = false;
  // What the person did before the lock came (an entry begun ...).
  Prepare prepare;
  std::function<void(QWidget*)> handler;
  // The window's own text for the failure that the message starts with; empty: the
  // engine's text alone.
  const char* failure_message = "";
  // What else must hold of the window afterwards.
  std::function<void(QWidget*)> check;
  // A message of the window's own that must be among those shown, whole (the documents'
  // lock message); null: none.
  const char* own_message;
  Reason reason;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

// The other workstation, in the child: on 'g' it opens the file and the tables for itself,
// answers 'l', and holds them until the next signal.
int HoldTables(vel::components_testing::Peer& peer, const std::string& file,
               const std::vector<const char*>& tables) {
  if (peer.Wait() != 'g') return 1;
  vel::TVelDatabase db;
  db.SetDatabaseName("OTHER_WORKSTATION");
  db.SetDatabaseFileName(file);
  db.MultiUser = true;
  db.Open();
  std::vector<std::unique_ptr<vel::TVelTable>> held;
  for (const char* name : tables) {
    held.push_back(std::make_unique<vel::TVelTable>());
    held.back()->SetDatabaseName("OTHER_WORKSTATION");
    held.back()->SetTableName(name);
    held.back()->Exclusive = true;
    held.back()->Open();
  }
  peer.Signal('l');
  peer.Wait();
  return 0;
}

class WindowLock : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSqlDataLayer();
    app::program::InstallProductBarcodeServices();
    folder = dir.path().string() + "/";
    file = folder + "data.vel";
    SqlDatabaseBuilder builder;
    CreateDatabaseIfMissing(file, builder);
    std::ofstream(folder + "app_cash.txt") << "2\n";
    Shared().SetDataFolder(folder);
    Shared().gUserLevel = 1;
  }
  void TearDown() override {
    SetShellDataFactory(nullptr);
    SetDatabaseMaintenance(nullptr);
    SetDatabaseBuilder(nullptr);
    Shared().ClearUser();
  }
  // Every row of the tables, to see that a failed handler wrote nothing.
  std::vector<std::vector<Row>> Contents(const std::vector<const char*>& tables) {
    std::vector<std::vector<Row>> contents;
    SqlConnection sql(file);
    for (const char* table : tables)
      contents.push_back(sql.Select(std::string("SELECT * FROM ") + table));
    return contents;
  }

  testing::TempDir dir;
  std::string folder, file;
  toolkit::forms::ScopedScriptedUi ui;
};

class WindowLockTest : public WindowLock, public ::testing::WithParamInterface<LockCase> {};

TEST_P(WindowLockTest, TheWindowSurvivesSaysWhyAndWritesNothing) {
  const LockCase& c = GetParam();
  vel::components_testing::Peer peer;
  peer.Start([&] { return HoldTables(peer, file, c.tables); });

  std::unique_ptr<QWidget> window;
  if (!c.open_under_lock) {
    window.reset(c.open());
    window->show();
    if (c.prepare) c.prepare(window.get(), *ui);
  }
  // Lock waits give up after their tries without the real delay between them.
  vel::components_testing::ShortSleeper sleeper;
  platform::ScopedSleeper fast(&sleeper);
  const std::string cash_before = Bytes(folder + "app_cash.txt");
  // What the person did before the lock came is part of what must stay.
  const auto before = Contents(c.tables);
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'l');
  ui->Clear();
  if (c.open_under_lock) {
    window.reset(c.open());
    window->show();
  } else {
    c.handler(window.get());
  }
  QApplication::processEvents();

  const QStringList shown = ui->Messages();
  ASSERT_FALSE(shown.isEmpty()) << "the failure is shown";
  EXPECT_TRUE(shown.back().startsWith(U(c.failure_message))) << shown.back().toStdString();
  if (c.reason == Reason::kOtherWorkstation) {
    EXPECT_TRUE(shown.back().endsWith(U(toolkit::forms::kOtherWorkstationMessage)))
        << "says that another workstation holds the data: " << shown.back().toStdString();
  }
  for (const QString& message : shown) {
    EXPECT_FALSE(message.contains(QString::fromStdString(folder)))
        << "no path in a message box: " << message.toStdString();
  }
  if (c.own_message) {
    EXPECT_TRUE(shown.contains(U(c.own_message))) << shown.join(" | ").toStdString();
  }
  EXPECT_TRUE(window->isVisible());
  if (c.check) c.check(window.get());
  EXPECT_EQ(Bytes(folder + "app_cash.txt"), cash_before);

  peer.Signal('r');
  ASSERT_EQ(peer.Join(), 0);
  window.reset();
  EXPECT_EQ(Contents(c.tables), before) << "nothing half-written";
  EXPECT_FALSE(vel::testing::HasBackup(file)) << "the file was never replaced";
  EXPECT_EQ(vel::WorkFilesOf(file), std::vector<std::string>{});
}

template <typename W>
W* As(QWidget* w) {
  return static_cast<W*>(w);
}

using app::documents::EntryState;
using app::documents::TDocumentWindow;

// A document window of the mode on the shop's file, with a customer, a supplier, a
// salesperson and two products added first.
template <typename W>
QWidget* DocumentWindowOn(int mode) {
  app::program::InstallDocumentCalendar();
  SqlConnection sql(Shared().gDatabaseFile);
  sql.Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C001', 'ร้านสมใจ', 'สด')");
  sql.Exec("INSERT INTO supply (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('S001', 'โรงงาน', 'สด')");
  sql.Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E01', 'สมศรี')");
  for (const char* code : {"P001", "P002"})
    sql.Exec(
        "INSERT INTO product (PRO_NO, PRO_NAME, PRO_SPRICE, PRO_BPRICE, PRO_UNIT, CUT_STOCK, "
        "PRO_TOTAL, TAX_RATE) VALUES (:c, 'สินค้า', 100, 60, 'ชิ้น', '1', 50, 7)",
        {{"c", SqlValue::Text(code)}});
  app::documents::DocumentWindowContext context;
  context.database_file = Shared().gDatabaseFile;
  context.max_connections = 5;
  context.user_level = 1;
  context.data_folder = Shared().gDataFolder;
  return new W(mode, context);
}
QWidget* SalesScreen() { return DocumentWindowOn<app::documents::Tsale_button>(1); }
QWidget* GeneralWindow() { return DocumentWindowOn<app::documents::Tmobile>(3); }

void TypeAny(QWidget* w, const char* object, const char* text) {
  if (auto* e = w->findChild<QLineEdit*>(object)) return e->setText(U(text));
  if (auto* m = w->findChild<QPlainTextEdit*>(object)) return m->setPlainText(U(text));
  if (auto* c = w->findChild<QComboBox*>(object)) return c->setCurrentText(U(text));
  ADD_FAILURE() << "no field " << object;
}

// A new header for the party, entered and not saved yet.
void EnterHeader(QWidget* w, const char* party) {
  auto* d = As<TDocumentWindow>(w);
  d->SpeedButton1Click();
  TypeAny(w, "Edit2", party);
  d->Edit2KeyPress();
  TypeAny(w, "ComboBox1", "สด");
  TypeAny(w, "ComboBox3", "สมศรี");
  d->ComboBox1Click();
}
// A saved document (the first of its series) with one line of P001, and a second line of
// P002 looked up and typed, not confirmed yet.
void DocumentWithALineBeingEntered(QWidget* w, toolkit::forms::ScriptedUiServices& ui,
                                   const char* party) {
  auto* d = As<TDocumentWindow>(w);
  ui.AnswerInput(QString("000001"));
  EnterHeader(w, party);
  d->Button88Click();
  d->BitBtn1Click();
  for (const char* code : {"P001", "P002"}) {
    TypeAny(w, "MaskEdit1", code);
    d->MaskEdit1KeyPress();
    TypeAny(w, "Edit5", "1");
    TypeAny(w, "Edit6", "0");
    if (std::string(code) == "P001") d->Button2Click();
  }
  ASSERT_EQ(d->Editor().Lines().size(), 1u) << ui.Messages().join(" | ").toStdString();
  ASSERT_TRUE(d->Editor().ProductFound());
}
void SaleLineBeingEntered(QWidget* w, toolkit::forms::ScriptedUiServices& ui) {
  DocumentWithALineBeingEntered(w, ui, "C001");
}
void PurchaseLineBeingEntered(QWidget* w, toolkit::forms::ScriptedUiServices& ui) {
  DocumentWithALineBeingEntered(w, ui, "S001");
}
// The document's one saved line selected, and its delete to be confirmed.
void LineSelectedForDelete(QWidget* w, toolkit::forms::ScriptedUiServices& ui, const char* party) {
  DocumentWithALineBeingEntered(w, ui, party);
  As<TDocumentWindow>(w)->Button1Click();
  w->findChild<QTableView*>("DBGrid2")->selectRow(0);
  ui.AnswerConfirm(true);
}
void SaleLineSelected(QWidget* w, toolkit::forms::ScriptedUiServices& ui) {
  LineSelectedForDelete(w, ui, "C001");
}
void PurchaseLineSelected(QWidget* w, toolkit::forms::ScriptedUiServices& ui) {
  LineSelectedForDelete(w, ui, "S001");
}
void ConfirmLine(QWidget* w) { As<TDocumentWindow>(w)->Button2Click(); }
void DeleteLine(QWidget* w) { As<TDocumentWindow>(w)->BitBtn2Click(); }
// The line entry stays open with what was typed, for another try.
void LineStaysBeingEntered(QWidget* w) {
  auto* d = As<TDocumentWindow>(w);
  EXPECT_EQ(d->Editor().LineState(), EntryState::Add);
  EXPECT_EQ(w->findChild<QLineEdit*>("MaskEdit1")->text(), "P002");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowLockTest,
    ::testing::Values(
        LockCase{"CustomerRegisterSave",
                 {"customer"},
                 [] { return new TRef_Cust_Sql; },
                 false,
                 [](QWidget* w, toolkit::forms::ScriptedUiServices&) {
                   As<TRef_Cust_Sql>(w)->AddClick();
                   Type(w, "DBEdit1", "C9");
                   Type(w, "DBEdit2", "ร้านใหม่");
                   w->findChild<QComboBox*>("DBComboBox1")->setCurrentText(U("สด"));
                 },
                 [](QWidget* w) { As<TRef_Cust_Sql>(w)->SaveClick(); },
                 kSaveFailedMessage,
                 [](QWidget* w) {
                   EXPECT_EQ(As<TRef_Cust_Sql>(w)->State(), EditState::Adding)
                       << "the entry stays for another try";
                   EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit2")->text(), U("ร้านใหม่"));
                 }},
        // Opening a register whose table another workstation holds.
        LockCase{"CustomerRegisterOpening",
                 {"customer"},
                 [] { return new TRef_Cust_Sql; },
                 true,
                 nullptr,
                 nullptr,
                 "",
                 nullptr},
        LockCase{"CustomerRegisterRefresh",
                 {"customer"},
                 [] { return new TRef_Cust_Sql; },
                 false,
                 nullptr,
                 [](QWidget* w) { As<TRef_Cust_Sql>(w)->RefreshClick(); },
                 "",
                 nullptr},
        LockCase{"ProductRegisterSave",
                 {"product"},
                 [] { return new TRef_Part_Sql; },
                 false,
                 [](QWidget* w, toolkit::forms::ScriptedUiServices&) {
                   As<TRef_Part_Sql>(w)->AddClick();
                   Type(w, "DBEdit6", "P9");
                   Type(w, "DBEdit1", "น้ำปลา");
                   Type(w, "Edit1", "1");
                 },
                 [](QWidget* w) { As<TRef_Part_Sql>(w)->SaveClick(); },
                 kSaveFailedMessage,
                 [](QWidget* w) { EXPECT_EQ(As<TRef_Part_Sql>(w)->State(), EditState::Adding); }},
        LockCase{"QuickSaleButtonsSave",
                 {"declare_product"},
                 [] { return new TRef_declare; },
                 false,
                 [](QWidget* w, toolkit::forms::ScriptedUiServices&) {
                   As<TRef_declare>(w)->Select(0);
                   As<TRef_declare>(w)->MakeEmptyClick();
                 },
                 [](QWidget* w) { As<TRef_declare>(w)->SaveClick(); },
                 "",
                 nullptr},
        LockCase{
            "PriceLevelsSave",
            {"scale"},
            [] { return new Tfscale; },
            false,
            [](QWidget* w, toolkit::forms::ScriptedUiServices&) { As<Tfscale>(w)->EditClick(); },
            [](QWidget* w) { As<Tfscale>(w)->SaveClick(); },
            "",
            [](QWidget* w) { EXPECT_EQ(As<Tfscale>(w)->State(), EditState::Editing); }},
        LockCase{"SettingsSave",
                 {"prismsys"},
                 [] { return new TRef_Sys_Sql; },
                 false,
                 [](QWidget* w, toolkit::forms::ScriptedUiServices&) {
                   As<TRef_Sys_Sql>(w)->SpeedButton3Click();
                   Type(w, "DBEdit1", "ZZZZ");
                 },
                 [](QWidget* w) { As<TRef_Sys_Sql>(w)->SpeedButton8Click(); },
                 "",
                 [](QWidget* w) {
                   EXPECT_EQ(As<TRef_Sys_Sql>(w)->State(), EditState::Editing);
                   EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit1")->text(), "ZZZZ");
                 }},
        LockCase{"BusinessRecordSave",
                 {"prismsys"},
                 [] { return new TRef_Office_Sql; },
                 false,
                 [](QWidget* w, toolkit::forms::ScriptedUiServices&) {
                   As<TRef_Office_Sql>(w)->SpeedButton3Click();
                   Type(w, "DBEdit_Name", "ร้านสมใจ");
                 },
                 [](QWidget* w) { As<TRef_Office_Sql>(w)->SpeedButton8Click(); },
                 "",
                 [](QWidget* w) {
                   EXPECT_EQ(As<TRef_Office_Sql>(w)->State(), EditState::Editing);
                   EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit_Name")->text(), U("ร้านสมใจ"));
                 }},
        LockCase{"Login",
                 {"market"},
                 [] { return new Tpasswd_full(nullptr); },
                 false,
                 [](QWidget* w, toolkit::forms::ScriptedUiServices&) {
                   Type(w, "Edit1", "admin");
                   Type(w, "Edit2", "1234");
                 },
                 [](QWidget* w) { As<Tpasswd_full>(w)->LoginClick(); },
                 "",
                 [](QWidget*) {
                   EXPECT_EQ(Shared().gUserLevel, 1) << "whoever was logged in stays so";
                 }},
        // The file in use elsewhere: said in Thai, with what to do.
        LockCase{"DatabaseToolsRepair",
                 {},
                 [] { return new Tdata_tools(nullptr); },
                 false,
                 nullptr,
                 [](QWidget* w) { As<Tdata_tools>(w)->RepairClick(); },
                 kToolsInUseMessage,
                 nullptr,
                 kToolsInUseMessage,
                 Reason::kNone},
        // A new document's number cannot be taken while its series cannot be read.
        LockCase{"SalesNewHeaderSave",
                 {"invoice", "send"},
                 SalesScreen,
                 false,
                 [](QWidget* w, toolkit::forms::ScriptedUiServices& ui) {
                   ui.AnswerInput(QString("000001"));
                   EnterHeader(w, "C001");
                 },
                 [](QWidget* w) { As<TDocumentWindow>(w)->Button88Click(); },
                 app::documents::msg::kNoNumber,
                 [](QWidget* w) {
                   EXPECT_EQ(As<TDocumentWindow>(w)->Editor().HeaderState(), EntryState::Add)
                       << "the header stays for another try";
                 },
                 app::documents::msg::kNumberLater,
                 Reason::kNone},
        LockCase{"SalesLineSave",
                 {"invoice", "invoice1"},
                 SalesScreen,
                 false,
                 SaleLineBeingEntered,
                 ConfirmLine,
                 "",
                 LineStaysBeingEntered,
                 app::documents::msg::kLock},
        LockCase{"SalesLineDelete",
                 {"invoice", "invoice1"},
                 SalesScreen,
                 false,
                 SaleLineSelected,
                 DeleteLine,
                 "",
                 nullptr,
                 app::documents::msg::kLock},
        LockCase{"SalesDeliverySave",
                 {"invoice", "send"},
                 SalesScreen,
                 false,
                 [](QWidget* w, toolkit::forms::ScriptedUiServices& ui) {
                   DocumentWithALineBeingEntered(w, ui, "C001");
                   As<TDocumentWindow>(w)->Button1Click();
                   As<TDocumentWindow>(w)->Button15Click();
                   TypeAny(w, "Edit25", "TRK1");
                 },
                 [](QWidget* w) { As<TDocumentWindow>(w)->Button8Click(); },
                 app::documents::msg::kPanelLock,
                 [](QWidget* w) {
                   EXPECT_TRUE(As<TDocumentWindow>(w)->Editor().DeliveryPanelOpen())
                       << "the delivery entry stays for another try";
                   EXPECT_EQ(w->findChild<QLineEdit*>("Edit25")->text(), "TRK1");
                 },
                 app::documents::msg::kPanelLock,
                 Reason::kNone},
        LockCase{"GeneralHeaderSave",
                 {"order0"},
                 GeneralWindow,
                 false,
                 [](QWidget* w, toolkit::forms::ScriptedUiServices& ui) {
                   ui.AnswerInput(QString("000001"));
                   EnterHeader(w, "S001");
                   As<TDocumentWindow>(w)->Button88Click();
                   As<TDocumentWindow>(w)->SpeedButton4Click();
                   TypeAny(w, "DBEdit3", "MINE");
                 },
                 [](QWidget* w) { As<TDocumentWindow>(w)->Button88Click(); },
                 app::documents::msg::kLock,
                 [](QWidget* w) {
                   EXPECT_EQ(As<TDocumentWindow>(w)->Editor().HeaderState(), EntryState::Edit)
                       << "the edit stays for another try";
                   EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit3")->text(), "MINE");
                 },
                 app::documents::msg::kLock,
                 Reason::kNone},
        LockCase{"GeneralLineSave",
                 {"order0", "order1", "product"},
                 GeneralWindow,
                 false,
                 PurchaseLineBeingEntered,
                 ConfirmLine,
                 "",
                 LineStaysBeingEntered,
                 app::documents::msg::kLock},
        // Taking back a purchase first reads what was sold of it, which the lock stops.
        LockCase{"GeneralLineDelete",
                 {"order0", "order1"},
                 GeneralWindow,
                 false,
                 PurchaseLineSelected,
                 DeleteLine,
                 "",
                 nullptr},
        LockCase{"CashDrawerOpening",
                 {"prismsys"},
                 [] { return new TPoke; },
                 true,
                 nullptr,
                 nullptr,
                 "ค่าพอร์ตลิ้นชักเก็บเงินในการตั้งค่าระบบไม่ถูกต้อง",
                 [](QWidget* w) { EXPECT_EQ(As<TPoke>(w)->Port(), 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A lock held by another workstation while a window saves: the program goes on answering,
// the wait dialog shows with the time waited, the person gives up, the message says what
// was not saved and that another workstation is using the data (no path), the entry is
// kept; once the other lets go, the same save goes through.
TEST_F(WindowLock, ASaveWaitingForAnotherWorkstationKeepsTheProgramAnswering) {
  vel::components_testing::Peer peer;
  peer.Start([&] { return HoldTables(peer, file, {"customer"}); });
  TRef_Cust_Sql window;
  window.show();
  window.AddClick();
  Type(&window, "DBEdit1", "C9");
  Type(&window, "DBEdit2", "ร้านใหม่");
  window.findChild<QComboBox*>("DBComboBox1")->setCurrentText(U("สด"));
  const auto before = Contents({"customer"});

  toolkit::forms::TfrmWait& wait = toolkit::forms::WaitDialog();
  vel::TVelWaitUi* previous = vel::SetWaitUi(&wait);
  vel::components_testing::ShortSleeper sleeper;
  platform::ScopedSleeper fast(&sleeper);
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'l');
  ui->Clear();
  // The person at the screen: sees the dialog and gives up.
  bool answered = false, showed_time = false, window_took_no_input = false;
  QTimer person;
  person.setInterval(0);
  QObject::connect(&person, &QTimer::timeout, [&] {
    answered = true;
    if (!wait.isVisible()) return;
    showed_time = wait.lMessage->text().contains(U("วินาที"));
    window_took_no_input = !window.isEnabled();
    wait.btnCancel->click();
  });
  person.start();
  const int64_t sleeps_before = sleeper.calls;
  window.SaveClick();
  person.stop();
  vel::SetWaitUi(previous);

  EXPECT_TRUE(answered) << "the program handled its events while the engine waited";
  EXPECT_TRUE(showed_time);
  EXPECT_TRUE(window_took_no_input);
  EXPECT_FALSE(wait.isVisible());
  EXPECT_TRUE(window.isEnabled());
  // The table open's budget is 50 tries; giving up ends the wait at once.
  EXPECT_LT(sleeper.calls - sleeps_before, 40);
  const QStringList shown = ui->Messages();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.back(), U(kSaveFailedMessage) + "\n" +
                              U(toolkit::forms::kOtherWorkstationMessage));
  for (const QString& message : shown)
    EXPECT_FALSE(message.contains(QString::fromStdString(folder))) << message.toStdString();
  EXPECT_EQ(window.State(), EditState::Adding) << "the entry stays for another try";
  EXPECT_EQ(window.findChild<QLineEdit*>("DBEdit2")->text(), U("ร้านใหม่"));

  peer.Signal('r');
  ASSERT_EQ(peer.Join(), 0);
  EXPECT_EQ(Contents({"customer"}), before) << "nothing half-written";
  ui->Clear();
  window.SaveClick();
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join(" | ").toStdString();
  SqlConnection sql(file);
  const auto saved = sql.Select("SELECT CUST_NAME FROM customer WHERE CUST_NO = 'C9'");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.front().at("CUST_NAME"), "ร้านใหม่");
}

// The data-folder window's connection test says plainly that it could not connect.
TEST_F(WindowLock, DataFolderTestSaysItCannotConnect) {
  vel::components_testing::Peer peer;
  peer.Start([&] { return HoldTables(peer, file, {"prismsys"}); });
  TRef_Database window;
  vel::components_testing::ShortSleeper sleeper;
  platform::ScopedSleeper fast(&sleeper);
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'l');
  window.TestClick();
  EXPECT_EQ(window.findChild<QLabel*>("Label_Status")->text(), U(kConnectFailedMessage));
  peer.Signal('r');
  ASSERT_EQ(peer.Join(), 0);
  window.TestClick();
  EXPECT_EQ(window.findChild<QLabel*>("Label_Status")->text(), U(kConnectOkMessage));
}

}  // namespace
}  // namespace app::shell
