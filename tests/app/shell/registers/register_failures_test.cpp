// Every handler of every register window that reads or writes the database, with the
// database failing under it (as a lock held by another workstation fails it): the window
// stays open and usable, the failure is shown, and nothing is half-written.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/program/program_services.h"
#include "app/shell/memory_shell_data.h"
#include "app/shell/passwd_full.h"
#include "app/shell/ref_office_sql.h"
#include "app/shell/ref_sys_sql.h"
#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/quick_sale.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::shell {
namespace {

// Puts each window over an in-memory store, makes that store fail at a chosen moment, and runs one
// handler against it. A builder function returns a Fixture whose closures still reach the store
// after the window has taken it. A FailureCase pairs a builder with an optional preparation and
// the handler, and HandlerFailureTest runs them in a fixed order: preparation on a working store,
// failure switched on, messages cleared, snapshot taken, handler called. What the closures report
// afterwards must equal the snapshot, and the last message must end with the text below.
constexpr const char* kLocked = "Table is locked - Native error: 10229";

// One window over in-memory stores, ready for a handler to fail under.
struct Fixture {
  // Owns the window, and through it the store in the register builders. Their closures hold raw
  // pointers to both, so they may be called only while this window lives.
  std::unique_ptr<QWidget> window;
  std::function<void()> fail;          // makes every later store call throw kLocked
  // Reads the store's fields directly, so it still answers while store calls throw. The number is
  // a row count for some windows and a hash for the shell ones, so compare it only with an earlier
  // value from the same fixture.
  std::function<size_t()> rows_held;   // what the store holds, to see nothing was written
  std::function<std::string()> state;  // the window's edit state
};

Fixture CustomerWindow() {
  auto store = std::make_unique<MemoryRegisterStore>("CUST_NO");
  // One row, so the count starts at 1: a delete that got through would give 0 and an insert 2. The
  // entry cases type C2, a code this store does not hold.
  store->rows = {{{"CUST_NO", "C1"}, {"CUST_NAME", "สมชาย"}, {"CUST_CRE", "สด"}}};
  // Taken before the move below, which leaves the local unique_ptr null.
  MemoryRegisterStore* held = store.get();
  // Kept under its own type so the state closure can call State(); the Fixture holds it as a plain
  // QWidget.
  auto* w = new TRef_Cust_Sql(std::move(store));
  return {std::unique_ptr<QWidget>(w), [held] { held->fail_with = kLocked; },
          [held] { return held->rows.size(); }, [w] { return EditStateName(w->State()); }};
}

Fixture ProductWindow() {
  auto store = std::make_unique<MemoryRegisterStore>("PRO_NO");
  store->rows = {{{"PRO_NO", "P1"}, {"PRO_NAME", "น้ำปลา"}, {"TAX_RATE", "7"}, {"CUT_STOCK", "1"}}};
  MemoryRegisterStore* held = store.get();
  auto* w = new TRef_Part_Sql(std::move(store));
  return {std::unique_ptr<QWidget>(w), [held] { held->fail_with = kLocked; },
          [held] { return held->rows.size(); }, [w] { return EditStateName(w->State()); }};
}

Fixture QuickSaleWindow() {
  auto store = std::make_unique<MemoryQuickSaleStore>();
  store->buttons = {{{"DE_NO", "001"}, {"DE_ALIASE", "ว่าง"}}};
  store->scale = {{"AUTO", "1"}, {"SCALE1", "1"}, {"SCALE2", "6"}, {"SCALE3", "12"},
                  {"SCALE4", "24"}, {"SCALE5", "48"}};
  MemoryQuickSaleStore* held = store.get();
  auto* w = new TRef_declare(std::move(store));
  return {std::unique_ptr<QWidget>(w), [held] { held->fail_with = kLocked; },
          [held] { return held->buttons.size(); }, [] { return std::string("normal"); }};
}

Fixture ScaleWindow() {
  auto store = std::make_unique<MemoryQuickSaleStore>();
  store->scale = {{"AUTO", "1"}, {"SCALE1", "1"}, {"SCALE2", "6"}, {"SCALE3", "12"},
                  {"SCALE4", "24"}, {"SCALE5", "48"}};
  MemoryQuickSaleStore* held = store.get();
  auto* w = new Tfscale(std::move(store));
  return {std::unique_ptr<QWidget>(w), [held] { held->fail_with = kLocked; },
          [held] { return size_t{1}; }, [w] { return EditStateName(w->State()); }};
}

// The settings row and the accounts, to see that nothing was written.
size_t Digest(const MemoryTables& tables) {
  std::string all;
  // Only these two tables enter the digest. A case whose handler writes to another table needs
  // that table added here.
  for (const Row& row : tables.prismsys)
    for (const auto& [column, value] : row) all += column + "=" + value + ";";
  for (const UserRecord& u : tables.market) all += u.usrname + ":" + u.passwd + ";";
  // Folded to a hash because rows_held reports a size_t. Both values compared come from the same
  // run, so it does not matter that std::hash may differ between programs.
  return std::hash<std::string>()(all);
}

// A shell window over the shell's rows in memory (every connection it opens shares them).
Fixture ShellWindow(const std::function<QWidget*()>& make,
                    const std::function<std::string(QWidget*)>& state) {
  // Shared by the factory and the closures, so the rows outlive each single connection and a
  // failure set here reaches all of them.
  std::shared_ptr<MemoryTables> tables = MemoryTables::FromStarterScript();
  tables->sale = {{"S01", "สมชาย"}};
  // Must come before make(): these windows are given no store and get their rows through this
  // factory. It is global, so TearDown resets it.
  SetShellDataFactory(
      [tables](const std::string&) { return std::make_unique<MemoryShellData>(tables); });
  QWidget* w = make();
  return {std::unique_ptr<QWidget>(w), [tables] { tables->fail_with = kLocked; },
          [tables] { return Digest(*tables); }, [w, state] { return state(w); }};
}

Fixture SettingsWindow() {
  return ShellWindow([] { return new TRef_Sys_Sql; },
                     [](QWidget* w) {
                       // The cast holds because the lambda just above created the window as this
                       // very type.
                       return std::string(EditStateName(static_cast<TRef_Sys_Sql*>(w)->State()));
                     });
}

Fixture BusinessWindow() {
  return ShellWindow([] { return new TRef_Office_Sql; },
                     [](QWidget* w) {
                       return std::string(EditStateName(static_cast<TRef_Office_Sql*>(w)->State()));
                     });
}

Fixture LoginWindow() {
  return ShellWindow([] { return new Tpasswd_full(nullptr); },
                     [](QWidget* w) {
                       return std::string(EditStateName(static_cast<Tpasswd_full*>(w)->State()));
                     });
}

// An unchecked cast: W must be the type that the case's own builder created, as a mismatch is
// undefined behaviour and not a failed test.
template <typename W>
W* As(Fixture& f) {
  return static_cast<W*>(f.window.get());
}

struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits or underscores.
  const char* name;
  std::function<Fixture()> open;
  bool fail_before_show;  // the first list load fails
  // Runs with the window shown and the store working, to bring it to the point where the handler
  // makes sense. May be null.
  std::function<void(Fixture&, toolkit::forms::ScriptedUiServices&)> prepare;
  // Null only where fail_before_show is set, since showing the window then takes its place;
  // calling an empty std::function would throw.
  std::function<void(Fixture&)> handler;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FailureCase's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class HandlerFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    app::program::InstallProductBarcodeServices();
    Shared().gUserLevel = 1;  // a user who may change the registers
  }
  // The window is a local of the test body and is already destroyed here, so no window is left
  // using the factory.
  void TearDown() override { SetShellDataFactory(nullptr); }
  toolkit::forms::ScopedScriptedUi ui;
};

TEST_P(HandlerFailureTest, TheWindowSurvivesAndSaysWhy) {
  const FailureCase& c = GetParam();
  Fixture f = c.open();
  if (c.fail_before_show) {
    // The window is already built but not yet shown, so the load that show() starts is the first
    // to meet the failure.
    f.fail();
  } else {
    f.window->show();
    if (c.prepare) c.prepare(f, *ui);
    f.fail();
    // A message left over from showing or preparing the window would otherwise pass for the
    // failure's own.
    ui->Clear();
  }
  // Taken after the preparation, so for a save case this is the state of the open entry, which the
  // failed save must leave as it is.
  const std::string state = f.state();
  const size_t rows = f.rows_held();
  if (c.fail_before_show)
    f.window->show();
  else
    c.handler(f);
  // An assertion that stops the test, because back() on an empty list below would be undefined.
  ASSERT_FALSE(ui->Messages().isEmpty()) << "the failure is shown";
  // Only the end is compared, which leaves the window free to put its own words before the store's
  // error.
  EXPECT_TRUE(ui->Messages().back().endsWith(kLocked)) << ui->Messages().join("|").toStdString();
  EXPECT_TRUE(f.window->isVisible());
  EXPECT_EQ(f.state(), state) << "an entry in progress stays for another try";
  // With one customer stored, a failed delete must still report 1, and so must a failed save of
  // C2.
  EXPECT_EQ(f.rows_held(), rows);
}

// Sets the text without moving the focus, so no exit handler runs by itself; the code-check cases
// call CodeExit directly. The object name must belong to a QLineEdit inside w, as the lookup
// result is used at once.
void Type(QWidget* w, const char* object, const char* text) {
  w->findChild<QLineEdit*>(object)->setText(QString::fromUtf8(text));
}

INSTANTIATE_TEST_SUITE_P(
    Registers, HandlerFailureTest,
    ::testing::Values(
        FailureCase{"CustomerFirstLoad", CustomerWindow, true, nullptr, nullptr},
        FailureCase{"CustomerRefresh", CustomerWindow, false, nullptr,
                    [](Fixture& f) { As<TRef_Cust_Sql>(f)->RefreshClick(); }},
        FailureCase{"CustomerDelete", CustomerWindow, false,
                    [](Fixture&, toolkit::forms::ScriptedUiServices& ui) {
                      // The yes is given ahead so that the delete goes on to the store and meets
                      // the failure there.
                      ui.AnswerConfirm(true);
                    },
                    [](Fixture& f) { As<TRef_Cust_Sql>(f)->DeleteClick(); }},
        FailureCase{"CustomerCodeCheck", CustomerWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      // The code is new, so a working check would have nothing to object to and
                      // the lock is the one thing to report.
                      As<TRef_Cust_Sql>(f)->AddClick();
                      Type(f.window.get(), "DBEdit1", "C2");
                    },
                    [](Fixture& f) { As<TRef_Cust_Sql>(f)->CodeExit(); }},
        FailureCase{"CustomerSave", CustomerWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      As<TRef_Cust_Sql>(f)->AddClick();
                      Type(f.window.get(), "DBEdit1", "C2");
                    },
                    [](Fixture& f) { As<TRef_Cust_Sql>(f)->SaveClick(); }},
        FailureCase{"CustomerSearchList", CustomerWindow, false, nullptr,
                    [](Fixture& f) { As<TRef_Cust_Sql>(f)->SearchOpenClick(); }},
        FailureCase{"ProductFirstLoad", ProductWindow, true, nullptr, nullptr},
        FailureCase{"ProductStockSums", ProductWindow, false, nullptr,
                    [](Fixture& f) { As<TRef_Part_Sql>(f)->GoTo(0); }},
        FailureCase{"ProductRefresh", ProductWindow, false, nullptr,
                    [](Fixture& f) { As<TRef_Part_Sql>(f)->RefreshClick(); }},
        FailureCase{"ProductDelete", ProductWindow, false,
                    [](Fixture&, toolkit::forms::ScriptedUiServices& ui) {
                      ui.AnswerConfirm(true);
                    },
                    [](Fixture& f) { As<TRef_Part_Sql>(f)->DeleteClick(); }},
        FailureCase{"ProductCodeCheck", ProductWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      As<TRef_Part_Sql>(f)->AddClick();
                      // The product's code field is DBEdit6, where the customer's is DBEdit1.
                      Type(f.window.get(), "DBEdit6", "P2");
                    },
                    [](Fixture& f) { As<TRef_Part_Sql>(f)->CodeExit(); }},
        FailureCase{"ProductSave", ProductWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      As<TRef_Part_Sql>(f)->AddClick();
                      Type(f.window.get(), "DBEdit6", "P2");
                      Type(f.window.get(), "Edit1", "1");
                    },
                    [](Fixture& f) { As<TRef_Part_Sql>(f)->SaveClick(); }},
        FailureCase{"QuickSaleFirstLoad", QuickSaleWindow, true, nullptr, nullptr},
        FailureCase{"QuickSaleSave", QuickSaleWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      // Selecting comes first, as the emptying applies to the button selected; the
                      // save then has an entry to store.
                      As<TRef_declare>(f)->Select(0);
                      As<TRef_declare>(f)->MakeEmptyClick();
                    },
                    [](Fixture& f) { As<TRef_declare>(f)->SaveClick(); }},
        FailureCase{"PriceLevelsRefresh", ScaleWindow, false, nullptr,
                    [](Fixture& f) { As<Tfscale>(f)->RefreshClick(); }},
        FailureCase{"PriceLevelsSave", ScaleWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      As<Tfscale>(f)->EditClick();
                    },
                    [](Fixture& f) { As<Tfscale>(f)->SaveClick(); }},
        FailureCase{"SettingsRefresh", SettingsWindow, false, nullptr,
                    [](Fixture& f) { As<TRef_Sys_Sql>(f)->SpeedButton11Click(); }},
        FailureCase{"SettingsSave", SettingsWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      // SpeedButton3 begins the edit and SpeedButton8 saves it. Beginning it
                      // before the failure makes the save the first call to fail.
                      As<TRef_Sys_Sql>(f)->SpeedButton3Click();
                    },
                    [](Fixture& f) { As<TRef_Sys_Sql>(f)->SpeedButton8Click(); }},
        FailureCase{"BusinessRecordRefresh", BusinessWindow, false, nullptr,
                    [](Fixture& f) { As<TRef_Office_Sql>(f)->SpeedButton11Click(); }},
        FailureCase{"BusinessRecordSave", BusinessWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      As<TRef_Office_Sql>(f)->SpeedButton3Click();
                      // A name unlike the stored one gives the save a real change to write.
                      Type(f.window.get(), "DBEdit_Name", "ร้านใหม่");
                    },
                    [](Fixture& f) { As<TRef_Office_Sql>(f)->SpeedButton8Click(); }},
        FailureCase{"Login", LoginWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      // Both fields are filled while the store works, so the login fails on the
                      // lookup, and the message must name the lock and not the password.
                      Type(f.window.get(), "Edit1", "admin");
                      Type(f.window.get(), "Edit2", "1234");
                    },
                    [](Fixture& f) { As<Tpasswd_full>(f)->LoginClick(); }},
        FailureCase{"AccountSave", LoginWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      As<Tpasswd_full>(f)->AddClick();
                      // A new account: had the save reached the accounts, its name and password
                      // would change the digest.
                      Type(f.window.get(), "DBEdit_UsrName", "clerk");
                    },
                    [](Fixture& f) { As<Tpasswd_full>(f)->SaveClick(); }},
        FailureCase{"AccountSalespersonList", LoginWindow, false,
                    [](Fixture& f, toolkit::forms::ScriptedUiServices&) {
                      // The salesperson list is opened from within an entry, so its failure must
                      // also leave that entry open.
                      As<Tpasswd_full>(f)->AddClick();
                    },
                    [](Fixture& f) { As<Tpasswd_full>(f)->FindClick(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::shell
