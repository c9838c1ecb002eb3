// The sales screen going back to a sale by its number after a save, on a real data.vel with
// another till (a process of its own) given its turn inside the save: between the write and
// the list read again, or between the list's answer to where the number stands and the
// sale's own read. And the lines grid as the navigator steps to another sale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_service.h"
#include "app/documents/document_window.h"
#include "app/documents/sql_document_window_store.h"
#include "app/program/program_services.h"
#include "app/shell/sql_connection.h"
#include "tests/app/documents/shop_database.h"
#include "tests/engine/components/peer_process.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/navigator.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::documents {
namespace {

constexpr char kSeller[] = "สมศรี";

std::string SaleNo(int i) {
  char no[16];
  std::snprintf(no, sizeof no, "SALE1%06d", i);
  return no;
}

// A left click as the mouse gives it: pressed and released over the control's middle.
void ClickOn(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
  vel_testing::SendClick(w, w->rect().center());
}

void PressKey(QWidget* w, int key) { vel_testing::SendKey(w, key); }

QString FieldText(QWidget* w, const char* name) {
  if (auto* e = w->findChild<QLineEdit*>(name)) return e->text();
  return "<no field " + QString(name) + ">";
}

// The other till: a process of its own, forked before this one opens the file. At each
// turn it runs its next step through its own document service and answers.
using TillStep = std::function<bool(DocumentService&)>;

class OtherTill {
 public:
  OtherTill(const std::string& file, std::vector<TillStep> steps) {
    peer_.Start([this, file, steps = std::move(steps)] {
      for (const TillStep& step : steps) {
        if (peer_.Wait() != 'g') return 3;
        bool ok = false;
        {
          DocumentDatabase db(file);
          DocumentService service(db, nullptr);
          ok = step(service);
        }
        peer_.Signal(ok ? 'k' : 'x');
      }
      return peer_.Wait() == 'q' ? 0 : 4;
    });
  }
  ~OtherTill() {
    if (!done_) Done();
  }
  void Turn() {
    peer_.Signal('g');
    EXPECT_EQ(peer_.Wait(), 'k') << "the other till's step failed";
  }
  // 0 when every step ran.
  int Done() {
    done_ = true;
    peer_.Signal('q');
    return peer_.Join();
  }

 private:
  vel::components_testing::Peer peer_;
  bool done_ = false;
};

const DocumentContext kTillSale{1, "0", DocumentWindow::SalesScreen};

TillStep Redate(int sale) {
  return [sale](DocumentService& service) {
    DocumentHeader h = *service.LoadHeader(1, SaleNo(sale));
    h.inv_date = h.due_date = "09/08/2551";
    return service.SaveHeader(kTillSale, h, nullptr, false).ok();
  };
}

// A cash sale of the customer, dated 01/08/2551, as a save makes it new.
DocumentHeader CashSale(const std::string& cust_no, const std::string& cust_name) {
  DocumentHeader h;
  h.inv_date = h.due_date = "01/08/2551";
  h.cust_no = cust_no;
  h.cust_name = cust_name;
  h.cust_cre = "สด";
  h.sale_no = "E1";
  h.sale_name = kSeller;
  return h;
}

// A sale deleted, then (when asked) a new sale of C9, which takes the series' last number
// plus one, first saved at another time of day than any sale here.
TillStep DeleteAndAdd(int deleted, bool new_sale) {
  return [deleted, new_sale](DocumentService& service) {
    if (!service.DeleteDocument(kTillSale, SaleNo(deleted)).ok()) return false;
    if (!new_sale) return true;
    DocumentHeader h = CashSale("C9", "เก้า");
    h.inv_time = "09:30:00";
    return service.SaveHeader(kTillSale, h, nullptr, true).ok();
  };
}

// The window's own SQL store, giving the other till its turn once, at a chosen moment of a
// save: right after the write, or right after the list told where a number stands.
enum class TurnAt { AfterTheWrite, AfterThePosition };

class TurnGivingStore : public SqlDocumentWindowStore {
 public:
  TurnGivingStore(const std::string& file, DocumentUi ui)
      : SqlDocumentWindowStore(file, 5, WindowKind::SaleScreen, std::move(ui)) {}
  void GiveTurn(TurnAt at, std::function<void()> turn) {
    at_ = at;
    turn_ = std::move(turn);
  }
  int DocumentPosition(int mode, const std::string& head, const std::string& inv_no) override {
    const int at = SqlDocumentWindowStore::DocumentPosition(mode, head, inv_no);
    Reached(TurnAt::AfterThePosition);
    return at;
  }
  Written SaveHeader(int mode, const Values& header, const Values* delivery, bool is_new,
                     const Values& shown, const Values& shown_delivery) override {
    Written w =
        SqlDocumentWindowStore::SaveHeader(mode, header, delivery, is_new, shown, shown_delivery);
    Reached(TurnAt::AfterTheWrite);
    return w;
  }
  Written RecordDelivery(const std::string& inv_no, const std::string& fg_send,
                         const std::string& remark, const Values& details, double send_date,
                         const Values& shown, const Values& opened) override {
    Written w = SqlDocumentWindowStore::RecordDelivery(inv_no, fg_send, remark, details, send_date,
                                                       shown, opened);
    Reached(TurnAt::AfterTheWrite);
    return w;
  }

 private:
  void Reached(TurnAt moment) {
    if (turn_ && moment == at_) std::exchange(turn_, nullptr)();
  }
  TurnAt at_ = TurnAt::AfterTheWrite;
  std::function<void()> turn_;
};

class ByNumberWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::program::InstallDocumentCalendar();
    shop.AddParties(kSeller);
    for (const char* code : {"C2", "C3", "C4", "C5", "C9"})
      shop.Exec(std::string("insert into customer (cust_no, cust_name, cust_cre) values ('") +
                code + "', 'ลูกค้า " + code + "', 'สด')");
  }

  // SALE1000001 to SALE1000005, of customers C1 to C5.
  void AddFiveSales() {
    DocumentDatabase db(shop.path());
    for (int i = 1; i <= 5; ++i)
      db.Exec(
          "insert into invoice (inv_no, inv_type, inv_date, due_date, inv_time, cust_no, "
          "cust_name, cust_cre, sale_no, sale_name, fg_send, cust_disc, discount, total, "
          "sum_total) values (:n, '1', '01/08/2551', '01/08/2551', :t, :c, 'ลูกค้า', 'สด', "
          "'E1', :s, '0', 0, 0, 0, 0)",
          {{"n", Value::Text(SaleNo(i))},
           {"t", Value::Text("08:00:0" + std::to_string(i))},
           {"c", Value::Text("C" + std::to_string(i))},
           {"s", Value::Text(kSeller)}});
  }
  static DocumentUi MessagesToUi() {
    DocumentUi store_ui;
    store_ui.message = [](const std::string& text) {
      toolkit::forms::Ui().Message(QString::fromStdString(text));
    };
    store_ui.confirm = [](const std::string& text) {
      return toolkit::forms::Ui().Confirm(QString::fromStdString(text));
    };
    return store_ui;
  }
  std::unique_ptr<TDocumentWindow> OpenSalesScreen(std::unique_ptr<DocumentWindowStore> store) {
    DocumentWindowContext context;
    context.database_file = shop.path();
    context.max_connections = 5;
    context.user_level = 1;
    context.data_folder = std::filesystem::path(shop.path()).parent_path().string() + "/";
    auto w = std::make_unique<Tsale_button>(1, context, nullptr, std::move(store));
    w->show();
    return w;
  }
  static void Prior(TDocumentWindow& w) {
    auto* navigator = w.findChild<toolkit::forms::Navigator*>("DBNavigator1");
    ASSERT_NE(navigator, nullptr);
    ClickOn(navigator->ButtonOf(toolkit::forms::Navigator::Button::Prior));
  }
  std::vector<app::shell::Row> Rows(const std::string& sql) {
    return app::shell::SqlConnection(shop.path()).Select(sql);
  }
  std::string Told() { return ui->Messages().join(" | ").toStdString(); }

  toolkit::forms::ScopedScriptedUi ui;
  testing::ShopDatabase shop;
};

// ---- back to the sale by its number ----

enum class ActOnSale { HeaderSave, DeliverySave };
// What the screen says after the save.
enum class Says {
  Nothing,
  NotFound,            // the sale saved is gone
  Changed,             // the save refused: the sale changed at the other till
  ChangedThenDeleted,  // and then said deleted there, naming it
};

struct ByNumberCase {
  const char* name;
  ActOnSale act;
  int shown;                   // the sale (1 to 5) the act is on
  bool saved_elsewhere_first;  // its date saved at the other till before the save: refused
  TurnAt turn_at;
  int deleted;    // the sale the other till deletes at its turn inside the save
  bool new_sale;  // then a new sale of C9 (the series' next number)
  int expect_shown;
  const char* expect_party;
  Says says;
  bool written;  // the sale acted on keeps what the act typed
};
void PrintTo(const ByNumberCase& c, std::ostream* os) { *os << c.name; }

class BackByNumberTest : public ByNumberWindowTest,
                         public ::testing::WithParamInterface<ByNumberCase> {};

// Five sales, SALE1000001 to SALE1000005 of customers C1 to C5. The screen stands on one
// and saves its header (a reference typed) or records its delivery; inside the save the
// other till deletes sales (and makes one). The screen then shows the sale it saved, found
// and read by its number, or says it is gone and shows the list's next (after a header
// save that wrote, the list's last): never another sale in its place under no word, nor one
// under a message that asks to edit the sale again.
TEST_P(BackByNumberTest, ShowsTheSaleByItsNumberOrSaysItIsGone) {
  const ByNumberCase& c = GetParam();
  AddFiveSales();
  std::vector<TillStep> steps;
  if (c.saved_elsewhere_first) steps.push_back(Redate(c.shown));
  steps.push_back(DeleteAndAdd(c.deleted, c.new_sale));
  OtherTill till(shop.path(), std::move(steps));

  auto owned = std::make_unique<TurnGivingStore>(shop.path(), MessagesToUi());
  TurnGivingStore& store = *owned;
  std::unique_ptr<TDocumentWindow> w = OpenSalesScreen(std::move(owned));
  for (int i = 5; i > c.shown; --i) Prior(*w);
  ASSERT_EQ(FieldText(w.get(), "DBEdit2").toStdString(), SaleNo(c.shown)) << Told();

  const char* typed = c.act == ActOnSale::HeaderSave ? "REF-9" : "ฝากไว้ที่ป้อมยาม";
  if (c.act == ActOnSale::HeaderSave) {
    ClickOn(w->findChild<QPushButton*>("SpeedButton4"));
    w->findChild<QLineEdit*>("DBEdit3")->setText(QString::fromUtf8(typed));
  } else {
    ClickOn(w->findChild<QPushButton*>("Button15"));
    for (QRadioButton* item : w->findChild<QWidget*>("RadioGroup4")->findChildren<QRadioButton*>())
      if (item->text() == QString::fromUtf8("รับแล้ว")) ClickOn(item);
    w->findChild<QPlainTextEdit*>("Memo3")->setPlainText(QString::fromUtf8(typed));
  }
  if (c.saved_elsewhere_first) till.Turn();
  store.GiveTurn(c.turn_at, [&till] { till.Turn(); });
  ui->Clear();
  ClickOn(w->findChild<QPushButton*>(c.act == ActOnSale::HeaderSave ? "Button88" : "Button8"));
  EXPECT_EQ(till.Done(), 0) << "the other till's turn never came";

  std::vector<std::string> says;
  if (c.says == Says::NotFound) says = {msg::kNotFound};
  if (c.says == Says::Changed || c.says == Says::ChangedThenDeleted)
    says = {kDocumentChangedElsewhere};
  if (c.says == Says::ChangedThenDeleted)
    says.push_back(DocumentDeletedElsewhereMessage(SaleNo(c.shown)));
  std::vector<std::string> told;
  for (const QString& m : ui->Messages()) told.push_back(m.toStdString());
  EXPECT_EQ(told, says);
  EXPECT_EQ(w->Editor().HeaderState(), EntryState::Normal);
  EXPECT_FALSE(w->Editor().DeliveryPanelOpen());
  const std::string shown = SaleNo(c.expect_shown);
  EXPECT_EQ(FieldText(w.get(), "DBEdit2").toStdString(), shown) << Told();
  EXPECT_EQ(w->Editor().ShownNumber(), shown);
  EXPECT_EQ(FieldText(w.get(), "Edit2").toStdString(), c.expect_party) << "another sale shown";
  const std::vector<app::shell::Row> stored =
      Rows("SELECT INV_DATE FROM invoice WHERE INV_NO = '" + shown + "'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(FieldText(w.get(), "DBEdit1").toStdString(), stored[0].at("INV_DATE"))
      << "the sale is not shown as stored";

  const std::string column = c.act == ActOnSale::HeaderSave ? "REF_ORDER" : "SEND";
  std::vector<std::string> keeping;
  for (app::shell::Row& r :
       Rows("SELECT INV_NO FROM invoice WHERE " + column + " = '" + typed + "'"))
    keeping.push_back(r["INV_NO"]);
  EXPECT_EQ(keeping,
            c.written ? std::vector<std::string>{SaleNo(c.shown)} : std::vector<std::string>{});
}

constexpr TurnAt kAfterWrite = TurnAt::AfterTheWrite;
constexpr TurnAt kBetweenReads = TurnAt::AfterThePosition;

INSTANTIATE_TEST_SUITE_P(
    Saves, BackByNumberTest,
    ::testing::Values(
        // Refused as changed at the other till, then deleted there before the list is read.
        ByNumberCase{"header_save_refused_then_deleted", ActOnSale::HeaderSave, 3, true,
                     kAfterWrite, 3, false, 4, "C4", Says::ChangedThenDeleted, false},
        ByNumberCase{"header_save_refused_then_number_given_again", ActOnSale::HeaderSave, 5, true,
                     kAfterWrite, 5, true, 5, "C9", Says::ChangedThenDeleted, false},
        // A delete between the number's position and the sale's read.
        ByNumberCase{"header_save_refused_earlier_deleted_between_the_reads", ActOnSale::HeaderSave,
                     3, true, kBetweenReads, 2, false, 3, "C3", Says::Changed, false},
        ByNumberCase{"header_saved_then_deleted_between_the_reads", ActOnSale::HeaderSave, 3, false,
                     kBetweenReads, 3, false, 5, "C5", Says::NotFound, false},
        ByNumberCase{"delivery_saved_earlier_deleted_between_the_reads", ActOnSale::DeliverySave, 3,
                     false, kBetweenReads, 2, false, 3, "C3", Says::Nothing, true},
        // Written, then deleted at the other till before the list is read.
        ByNumberCase{"delivery_saved_then_deleted", ActOnSale::DeliverySave, 3, false, kAfterWrite,
                     3, false, 4, "C4", Says::NotFound, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- back from the search page ----

struct SearchBackCase {
  const char* name;
  int deleted;  // the sale the other till deletes once the list has placed the one chosen
  int expect_shown;
  bool says_not_found;
};
void PrintTo(const SearchBackCase& c, std::ostream* os) { *os << c.name; }

class SearchBackByNumberTest : public ByNumberWindowTest,
                               public ::testing::WithParamInterface<SearchBackCase> {};

// The screen stands on the last sale; the search finds SALE1000003 and Enter in the list
// takes it. Back finds it in the list and reads it by its number: deleted in between, it
// says so and stays on the sale it showed, never the sale that moved into its place.
TEST_P(SearchBackByNumberTest, BackReadsTheChosenSaleByItsNumber) {
  const SearchBackCase& c = GetParam();
  AddFiveSales();
  OtherTill till(shop.path(), {DeleteAndAdd(c.deleted, false)});
  auto owned = std::make_unique<TurnGivingStore>(shop.path(), MessagesToUi());
  TurnGivingStore& store = *owned;
  std::unique_ptr<TDocumentWindow> w = OpenSalesScreen(std::move(owned));
  ASSERT_EQ(FieldText(w.get(), "DBEdit2").toStdString(), SaleNo(5)) << Told();

  w->SpeedButton5Click();
  auto* text = w->findChild<QLineEdit*>("Edit15");
  ASSERT_NE(text, nullptr);
  text->setText(QString::fromStdString(SaleNo(3)));
  PressKey(text, Qt::Key_Return);
  auto* grid = w->findChild<QTableView*>("DBGrid4");
  ASSERT_NE(grid, nullptr);
  PressKey(grid, Qt::Key_Return);
  ASSERT_EQ(text->text().toStdString(), SaleNo(3));
  store.GiveTurn(TurnAt::AfterThePosition, [&till] { till.Turn(); });
  ui->Clear();
  ClickOn(w->findChild<QPushButton*>("Button6"));
  EXPECT_EQ(till.Done(), 0) << "the other till's turn never came";

  EXPECT_EQ(Told(), c.says_not_found ? std::string(msg::kNotFound) : std::string());
  EXPECT_EQ(FieldText(w.get(), "DBEdit2").toStdString(), SaleNo(c.expect_shown));
  EXPECT_EQ(FieldText(w.get(), "Edit2").toStdString(), "C" + std::to_string(c.expect_shown))
      << "another sale shown";
}

INSTANTIATE_TEST_SUITE_P(
    Searches, SearchBackByNumberTest,
    ::testing::Values(SearchBackCase{"chosen_deleted_between_the_reads", 3, 5, true},
                      SearchBackCase{"one_before_it_deleted_between_the_reads", 1, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the lines grid as the navigator steps to another sale ----

enum class GridStart { FirstLine, LastLine, NoLine };

struct StepLinesCase {
  const char* name;
  GridStart start;                // where the grid stands on SALE1000002 (lines A, B, C)
  const char* expect_current;     // SALE1000001's line (of D, E) the grid is on afterwards
  std::vector<std::string> left;  // SALE1000001's lines after a "delete line" then
};
void PrintTo(const StepLinesCase& c, std::ostream* os) { *os << c.name; }

class StepLinesTest : public ByNumberWindowTest,
                      public ::testing::WithParamInterface<StepLinesCase> {};

// The screen opens on SALE1000002 (lines A, B, C); the person moves the grid with the arrow
// keys (or deletes the line it is on, which leaves it on none) and steps back to
// SALE1000001 (lines D, E). That sale's lines start where the grid stood, on its last line
// when the grid stood below it or on none; "delete line" deletes that line.
TEST_P(StepLinesTest, AnotherSalesLinesStartWhereTheGridStood) {
  const StepLinesCase& c = GetParam();
  for (const char* code : {"A", "B", "C", "D", "E"}) shop.AddProduct(code, 100);
  {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    for (const std::vector<const char*>& codes :
         {std::vector<const char*>{"D", "E"}, std::vector<const char*>{"A", "B", "C"}}) {
      DocumentHeader h = CashSale("C1", "ลูกค้า");
      std::vector<DocumentLine> lines;
      for (const char* code : codes) {
        DocumentLine l;
        l.pro_no = code;
        l.pro_name = std::string("สินค้า ") + code;
        l.pro_qty = 1;
        l.unit_price = 100;
        l.cut_stock = "1";
        lines.push_back(l);
      }
      ASSERT_TRUE(service.SaveDocument(kTillSale, h, lines, nullptr, true).ok());
    }
  }
  std::unique_ptr<TDocumentWindow> w = OpenSalesScreen(nullptr);
  ASSERT_EQ(FieldText(w.get(), "DBEdit2").toStdString(), SaleNo(2)) << Told();
  auto* grid = w->findChild<QTableView*>("DBGrid2");
  ASSERT_NE(grid, nullptr);
  const auto current_code = [grid] {
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    return rows.isEmpty()
               ? std::string()
               : grid->model()->index(rows.first().row(), 0).data().toString().toStdString();
  };
  ASSERT_EQ(current_code(), "C") << "a sale opens on its last line";
  switch (c.start) {
    case GridStart::FirstLine:
      grid->setFocus();
      PressKey(grid, Qt::Key_Up);
      PressKey(grid, Qt::Key_Up);
      ASSERT_EQ(current_code(), "A");
      break;
    case GridStart::LastLine:
      break;
    case GridStart::NoLine:
      ui->AnswerConfirm(true);
      ClickOn(w->findChild<QPushButton*>("BitBtn2"));
      ASSERT_EQ(Rows("SELECT * FROM invoice1 WHERE INV_NO = 'SALE1000002'").size(), 2u) << Told();
      ASSERT_EQ(current_code(), "");
      break;
  }
  Prior(*w);
  ASSERT_EQ(FieldText(w.get(), "DBEdit2").toStdString(), SaleNo(1)) << Told();
  EXPECT_EQ(current_code(), c.expect_current);

  ui->AnswerConfirm(true);
  ClickOn(w->findChild<QPushButton*>("BitBtn2"));
  std::vector<std::string> left;
  for (app::shell::Row& r :
       Rows("SELECT PRO_NO FROM invoice1 WHERE INV_NO = 'SALE1000001' ORDER BY AUTO"))
    left.push_back(r["PRO_NO"]);
  EXPECT_EQ(left, c.left) << Told();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StepLinesTest,
    ::testing::Values(StepLinesCase{"from_the_first_line", GridStart::FirstLine, "D", {"E"}},
                      StepLinesCase{"from_below_its_last", GridStart::LastLine, "E", {"D"}},
                      StepLinesCase{"from_no_line", GridStart::NoLine, "E", {"D"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::documents
