// Every handler of the two document windows that reads or writes through the store, with
// the store failing under it (as a lock held by another workstation fails it): the window
// stays open and usable in the state it was in, says why (the documents' own message for
// the writes that have one, the engine's error for the reads), keeps no hourglass, and
// nothing is written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "app/documents/document_window.h"
#include "app/documents/memory_document_window_store.h"
#include "app/program/program_services.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::documents {
namespace {

constexpr const char* kLocked = "Table is locked - Native error: 10229";

Values Product() {
  return {{"PRO_NO", "P1"},      {"PRO_NAME", "น้ำปลา"}, {"PRO_UNIT", "ขวด"},
          {"PRO_TOTAL", "10"},   {"PRO_SPRICE", "20"},  {"PRO_BPRICE", "12"},
          {"TAX_RATE", "7"},     {"CUT_STOCK", "1"}};
}
// A second product, to look up while the first is shown: 13 of P1 on hand, 41 of P2.
Values SecondProduct() {
  return {{"PRO_NO", "P2"},     {"PRO_NAME", "ข้าวสาร"}, {"PRO_UNIT", "ถุง"},
          {"PRO_TOTAL", "40"},  {"PRO_SPRICE", "35"},   {"PRO_BPRICE", "30"},
          {"TAX_RATE", "0"},    {"CUT_STOCK", "1"}};
}

// A shop in memory: one customer, supplier and salesperson, one product, and per window a
// document of its mode with one line (shown at the first activation) after an earlier one
// without lines.
std::unique_ptr<MemoryDocumentWindowStore> Shop() {
  auto store = std::make_unique<MemoryDocumentWindowStore>();
  store->settings = {{"PREFIX1", "SALE"}, {"PREFIX2", "SALE"}, {"PREFIX3", "PURC"},
                     {"PREFIX4", "PURC"}, {"HAVE_VAT", "0"},   {"TYPE_VAT", "0"}};
  store->customers = {{{"CUST_NO", "C1"}, {"CUST_NAME", "ร้านสมใจ"}, {"CUST_CRE", "สด"}}};
  store->suppliers = {{{"CUST_NO", "V1"}, {"CUST_NAME", "ผู้ขายส่ง"}, {"CUST_CRE", "สด"}}};
  store->salespeople = {{{"SALE_NO", "S01"}, {"SALE_NAME", "สมชาย"}}};
  store->products = {Product(), SecondProduct()};
  store->quick_sale = {{{"DE_NO", "001"}, {"DE_PRO_NO", "P1"}, {"DE_ALIASE", "น้ำปลา"}},
                       {{"DE_NO", "002"}, {"DE_PRO_NO", "P2"}, {"DE_ALIASE", "ข้าวสาร"}}};
  store->posted = {{"P1", {5, 2}}, {"P2", {1, 0}}};
  auto header = [](const char* inv_no, const char* party, const char* name) {
    return Values{{"INV_NO", inv_no},      {"INV_DATE", "15/01/2552"}, {"CUST_NO", party},
                  {"CUST_NAME", name},     {"CUST_CRE", "สด"},        {"SALE_NO", "S01"},
                  {"SALE_NAME", "สมชาย"},  {"FG_SEND", "0"},          {"CUST_DISC", "0"},
                  {"DISCOUNT", "0"},       {"TOTAL", "40"},           {"INV_TYPE", "1"}};
  };
  auto line = [](const char* inv_no) {
    Values l = Product();
    l.erase("PRO_TOTAL");
    l["INV_NO"] = inv_no;
    l["AUTO"] = "1";
    l["PRO_QTY"] = "2";
    l["UNIT_PRICE"] = "20";
    l["DISCOUNT"] = "0";
    return l;
  };
  store->headers["invoice"] = {header("SALE1000001", "C1", "ร้านสมใจ"),
                               header("SALE1000002", "C1", "ร้านสมใจ")};
  store->lines["invoice1"] = {line("SALE1000002")};
  store->headers["order0"] = {header("PURC3000001", "V1", "ผู้ขายส่ง"),
                              header("PURC3000002", "V1", "ผู้ขายส่ง")};
  store->lines["order1"] = {line("PURC3000002")};
  store->send = {{{"INV_NO", "SALE1000002"}}};
  return store;
}

// What the store holds, to see that a failed handler wrote nothing.
std::string Digest(const MemoryDocumentWindowStore& s) {
  std::string all;
  auto add = [&all](const std::vector<Values>& rows) {
    for (const Values& row : rows) {
      for (const auto& [column, value] : row) all += column + "=" + value + ";";
      all += "\n";
    }
  };
  for (const auto& [table, rows] : s.headers) add(rows);
  for (const auto& [table, rows] : s.lines) add(rows);
  add(s.send);
  return all;
}

struct Fixture {
  std::unique_ptr<TDocumentWindow> window;
  MemoryDocumentWindowStore* store;
};

// The sales screen in mode 1 or the general window in mode 3, over the shop.
Fixture Open(WindowKind kind) {
  auto store = Shop();
  MemoryDocumentWindowStore* held = store.get();
  DocumentWindowContext context;
  context.user_level = 1;
  if (kind == WindowKind::SaleScreen)
    return {std::make_unique<Tsale_button>(1, context, nullptr, std::move(store)), held};
  return {std::make_unique<Tmobile>(3, context, nullptr, std::move(store)), held};
}
Fixture SalesScreen() { return Open(WindowKind::SaleScreen); }
Fixture GeneralWindow() { return Open(WindowKind::General); }

// The editor's states a failure must leave as they were.
std::string State(TDocumentWindow& w) {
  const DocumentEditor& e = w.Editor();
  return "header " + std::to_string(static_cast<int>(e.HeaderState())) + ", line " +
         std::to_string(static_cast<int>(e.LineState())) + ", page " +
         std::to_string(static_cast<int>(e.CurrentPage())) + ", document " + e.ShownNumber() +
         ", delivery " + (e.DeliveryPanelOpen() ? "open" : "closed");
}

void Type(QWidget* w, const char* name, const char* text) {
  if (auto* e = w->findChild<QLineEdit*>(name)) return e->setText(QString::fromUtf8(text));
  if (auto* m = w->findChild<QPlainTextEdit*>(name)) return m->setPlainText(QString::fromUtf8(text));
  if (auto* c = w->findChild<QComboBox*>(name)) return c->setCurrentText(QString::fromUtf8(text));
  FAIL() << "no field " << name;
}

void SelectLine(TDocumentWindow& w) { w.findChild<QTableView*>("DBGrid2")->selectRow(0); }

struct FailureCase {
  using Prepare = std::function<void(TDocumentWindow&, toolkit::forms::ScriptedUiServices&)>;
  FailureCase(const char* name, std::function<Fixture()> open, bool fail_before_show,
              Prepare prepare, std::function<void(TDocumentWindow&)> handler,
              const char* message, bool only_stock_read = false, Prepare check = nullptr)
      : name(name),
        open(std::move(open)),
        fail_before_show(fail_before_show),
        prepare(std::move(prepare)),
        handler(std::move(handler)),
        message(message),
        only_stock_read(only_stock_read),
        check(std::move(check)) {}

  const char* name;
  std::function<Fixture()> open;
  bool fail_before_show;  // the first activation's reads fail
  Prepare prepare;
  std::function<void(TDocumentWindow&)> handler;
  // The documents' message the failure must show; null: the engine's error is shown.
  const char* message;
  // Only the posted-stock read fails (the product itself is found).
  bool only_stock_read;
  // What else must hold of the window afterwards (the store still failing).
  Prepare check;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DocumentWindowFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override { app::program::InstallDocumentCalendar(); }
  toolkit::forms::ScopedScriptedUi ui;
};

TEST_P(DocumentWindowFailureTest, TheWindowSurvivesAndSaysWhy) {
  const FailureCase& c = GetParam();
  Fixture f = c.open();
  TDocumentWindow& w = *f.window;
  if (c.fail_before_show) {
    f.store->fail_with = kLocked;
  } else {
    w.show();
    ASSERT_EQ(w.Editor().ShownNumber().size(), 11u) << "the last document is shown";
    if (c.prepare) c.prepare(w, *ui);
    ASSERT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
    f.store->fail_with = kLocked;
    f.store->fail_only_stock_read = c.only_stock_read;
  }
  const std::string state = State(w);
  const std::string held = Digest(*f.store);
  if (c.fail_before_show)
    w.show();
  else
    c.handler(w);
  ASSERT_FALSE(ui->Messages().isEmpty()) << "the failure is shown";
  if (c.message)
    EXPECT_TRUE(ui->Messages().contains(QString::fromUtf8(c.message)))
        << ui->Messages().join("|").toStdString();
  else
    EXPECT_TRUE(ui->Messages().back().endsWith(kLocked)) << ui->Messages().join("|").toStdString();
  EXPECT_TRUE(w.isVisible());
  if (c.check) c.check(w, *ui);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no hourglass left behind";
  EXPECT_EQ(State(w), state) << "the window stays where it was, for another try";
  EXPECT_EQ(Digest(*f.store), held) << "nothing written";
}

// Entries the handlers need, made while the store still works.
void AddHeader(TDocumentWindow& w, const char* party) {
  w.SpeedButton1Click();
  Type(&w, "Edit2", party);
  w.Edit2KeyPress();
  Type(&w, "ComboBox3", "สมชาย");
}
void BeginLine(TDocumentWindow& w, toolkit::forms::ScriptedUiServices&) { w.BitBtn1Click(); }
void LineWithProduct(TDocumentWindow& w, toolkit::forms::ScriptedUiServices&) {
  w.BitBtn1Click();
  Type(&w, "MaskEdit1", "P1");
  w.MaskEdit1KeyPress();
  Type(&w, "Edit5", "1");
  Type(&w, "Edit6", "0");
}
void Confirming(TDocumentWindow&, toolkit::forms::ScriptedUiServices& ui) {
  ui.AnswerConfirm(true);
  ui.AnswerConfirm(true);
}
void OnEmptyDocument(TDocumentWindow& w, toolkit::forms::ScriptedUiServices& ui) {
  w.Navigate(0);
  Confirming(w, ui);
}
// P1 shown in the line panel (13 on hand), then P2's code typed.
void SecondCodeTyped(TDocumentWindow& w, toolkit::forms::ScriptedUiServices& ui) {
  LineWithProduct(w, ui);
  ASSERT_EQ(w.findChild<QLineEdit*>("Edit1")->text(), "13");
  Type(&w, "MaskEdit1", "P2");
}
// The product asked for has no stock figure to show, and nothing of P1 passes for it: the
// stock, name and price fields are empty, and a confirmation takes no product.
void NothingOfTheFirstProductShown(TDocumentWindow& w, toolkit::forms::ScriptedUiServices& ui) {
  for (const char* field : {"Edit1", "Edit8", "Edit10"})
    EXPECT_EQ(w.findChild<QLineEdit*>(field)->text(), "") << field;
  ui.Clear();
  w.Button2Click();
  EXPECT_EQ(ui.Messages(), QStringList{QString::fromUtf8(msg::kNoItem)});
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentWindowFailureTest,
    ::testing::Values(
        FailureCase{"SalesFirstActivation", SalesScreen, true, nullptr, nullptr, nullptr},
        FailureCase{"SalesGoToDocument", SalesScreen, false, nullptr,
                    [](TDocumentWindow& w) { w.Navigate(0); }, nullptr},
        FailureCase{"SalesSearchList", SalesScreen, false, nullptr,
                    [](TDocumentWindow& w) { w.SpeedButton5Click(); }, nullptr},
        FailureCase{"SalesPartyCode", SalesScreen, false,
                    [](TDocumentWindow& w, toolkit::forms::ScriptedUiServices&) {
                      w.SpeedButton1Click();
                      Type(&w, "Edit2", "C1");
                    },
                    [](TDocumentWindow& w) { w.Edit2KeyPress(); }, nullptr},
        FailureCase{"SalesHeaderSave", SalesScreen, false,
                    [](TDocumentWindow& w, toolkit::forms::ScriptedUiServices&) {
                      AddHeader(w, "C1");
                    },
                    [](TDocumentWindow& w) { w.Button88Click(); }, msg::kLock},
        FailureCase{"SalesHeaderDelete", SalesScreen, false, OnEmptyDocument,
                    [](TDocumentWindow& w) { w.SpeedButton3Click(); }, msg::kDeleteFailed},
        FailureCase{"SalesBeginLine", SalesScreen, false, nullptr,
                    [](TDocumentWindow& w) { w.BitBtn1Click(); }, nullptr},
        FailureCase{"SalesProductCode", SalesScreen, false,
                    [](TDocumentWindow& w, toolkit::forms::ScriptedUiServices& ui) {
                      BeginLine(w, ui);
                      Type(&w, "MaskEdit1", "P1");
                    },
                    [](TDocumentWindow& w) { w.MaskEdit1KeyPress(); }, nullptr},
        FailureCase{"SalesProductList", SalesScreen, false, BeginLine,
                    [](TDocumentWindow& w) {
                      w.findChild<QTableView*>("DBGrid3")->selectRow(0);
                      w.DBGrid3KeyPress();
                    },
                    nullptr},
        FailureCase{"SalesLineSave", SalesScreen, false, LineWithProduct,
                    [](TDocumentWindow& w) { w.Button2Click(); }, msg::kLock},
        FailureCase{"SalesLineEdit", SalesScreen, false, nullptr,
                    [](TDocumentWindow& w) {
                      SelectLine(w);
                      w.BitBtn3Click();
                    },
                    nullptr},
        FailureCase{"SalesLineDelete", SalesScreen, false, Confirming,
                    [](TDocumentWindow& w) {
                      SelectLine(w);
                      w.BitBtn2Click();
                    },
                    msg::kLock},
        FailureCase{"SalesQuickSale", SalesScreen, false, BeginLine,
                    [](TDocumentWindow& w) { w.ImageClick(1); }, nullptr},
        FailureCase{"SalesDeliverySave", SalesScreen, false,
                    [](TDocumentWindow& w, toolkit::forms::ScriptedUiServices&) {
                      w.Button15Click();
                    },
                    [](TDocumentWindow& w) { w.Button8Click(); }, msg::kPanelLock},
        FailureCase{"SalesEarlierProducts", SalesScreen, false, nullptr,
                    [](TDocumentWindow& w) { w.Button11Click(); }, nullptr},
        FailureCase{"SalesRequirementsSave", SalesScreen, false,
                    [](TDocumentWindow& w, toolkit::forms::ScriptedUiServices&) {
                      w.Button11Click();
                      Type(&w, "Memo4", "ส่งก่อนเที่ยง");
                    },
                    [](TDocumentWindow& w) { w.Button18Click(); }, msg::kPanelLock},
        // A product found whose stock cannot be read.
        FailureCase{"SalesProductStock", SalesScreen, false, SecondCodeTyped,
                    [](TDocumentWindow& w) { w.MaskEdit1KeyPress(); }, nullptr, true,
                    NothingOfTheFirstProductShown},
        FailureCase{"SalesProductListStock", SalesScreen, false, LineWithProduct,
                    [](TDocumentWindow& w) {
                      w.findChild<QTableView*>("DBGrid3")->selectRow(1);
                      w.DBGrid3KeyPress();
                    },
                    nullptr, true, NothingOfTheFirstProductShown},
        FailureCase{"SalesQuickSaleStock", SalesScreen, false, LineWithProduct,
                    [](TDocumentWindow& w) { w.ImageClick(2); }, nullptr, true,
                    NothingOfTheFirstProductShown},
        FailureCase{"SalesLineEditStock", SalesScreen, false, nullptr,
                    [](TDocumentWindow& w) {
                      SelectLine(w);
                      w.BitBtn3Click();
                    },
                    nullptr, true, nullptr},
        FailureCase{"GeneralProductStock", GeneralWindow, false, SecondCodeTyped,
                    [](TDocumentWindow& w) { w.MaskEdit1KeyPress(); }, nullptr, true,
                    NothingOfTheFirstProductShown},
        FailureCase{"GeneralFirstActivation", GeneralWindow, true, nullptr, nullptr, nullptr},
        FailureCase{"GeneralHeaderSave", GeneralWindow, false,
                    [](TDocumentWindow& w, toolkit::forms::ScriptedUiServices&) {
                      AddHeader(w, "V1");
                    },
                    [](TDocumentWindow& w) { w.Button88Click(); }, msg::kLock},
        FailureCase{"GeneralFindParty", GeneralWindow, false,
                    [](TDocumentWindow& w, toolkit::forms::ScriptedUiServices&) {
                      w.SpeedButton1Click();
                      w.Button10Click();
                      Type(&w, "Edit26", "V1");
                    },
                    [](TDocumentWindow& w) { w.Button7Click(); }, nullptr},
        FailureCase{"GeneralLineSave", GeneralWindow, false, LineWithProduct,
                    [](TDocumentWindow& w) { w.Button2Click(); }, msg::kLock},
        // Taking back a purchase first reads what was sold of it.
        FailureCase{"GeneralStockInLineDelete", GeneralWindow, false, Confirming,
                    [](TDocumentWindow& w) {
                      SelectLine(w);
                      w.BitBtn2Click();
                    },
                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A requirement the store refused is not taken for the stored one: cancel shows the
// stored text again, and the next save stores the new text.
TEST(DocumentWindowRequirementsTest, RefusedRequirementIsNotKeptAsStored) {
  toolkit::forms::ScopedScriptedUi ui;
  app::program::InstallDocumentCalendar();
  Fixture f = SalesScreen();
  TDocumentWindow& w = *f.window;
  w.show();
  w.Button11Click();
  Type(&w, "Memo4", "ส่งก่อนเที่ยง");
  f.store->fail_with = kLocked;
  w.Button18Click();
  ASSERT_TRUE(ui->Messages().contains(QString::fromUtf8(msg::kPanelLock)));
  f.store->fail_with.reset();
  w.Button17Click();
  EXPECT_EQ(w.Editor().Entry().requirements, "");
  Type(&w, "Memo4", "ส่งก่อนเที่ยง");
  w.Button18Click();
  EXPECT_EQ(ValueOf(f.store->Header(1, "SALE1000002"), "REQ"), "ส่งก่อนเที่ยง");
}

// A long search list is read a page at a time, and a handler that leaves the current row
// where it was leaves the list where the person scrolled it; a newly found row is brought
// into sight.
TEST(DocumentWindowListsTest, TheSearchListKeepsItsPlaceAndShowsAFoundRow) {
  toolkit::forms::ScopedScriptedUi ui;
  app::program::InstallDocumentCalendar();
  auto store = Shop();
  std::vector<Values>& invoices = store->headers["invoice"];
  for (int i = 3; i <= 250; ++i) {
    Values h = invoices.front();
    h["INV_NO"] = "SALE1" + std::to_string(1000000 + i).substr(1);
    invoices.push_back(h);
  }
  DocumentWindowContext context;
  context.user_level = 1;
  Tsale_button w(1, context, nullptr, std::move(store));
  w.show();
  w.SpeedButton5Click();
  auto* grid = w.findChild<QTableView*>("DBGrid4");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->model()->rowCount(), 100);  // the first page of 250
  QScrollBar* bar = grid->verticalScrollBar();
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();
  ASSERT_GT(scrolled, 0);
  Type(&w, "Edit15", "no such number");
  w.Edit15KeyPress();
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_EQ(bar->value(), scrolled);

  Type(&w, "Edit15", "SALE1000240");
  w.Edit15KeyPress();
  EXPECT_EQ(grid->currentIndex().row(), 239);
  EXPECT_GE(grid->model()->rowCount(), 240);
  EXPECT_EQ(grid->model()->index(239, 0).data().toString(), "SALE1000240");
  const QRect shown = grid->viewport()->rect();
  EXPECT_TRUE(shown.intersects(grid->visualRect(grid->model()->index(239, 0))));
}

}  // namespace
}  // namespace app::documents
