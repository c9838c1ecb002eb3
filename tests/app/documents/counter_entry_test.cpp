// The document windows at the counter, on a real data.vel at 1366 x 768, offscreen: Thai and
// blank-padded document prefixes through list, lines and the next number of the series;
// the item panel by keyboard and mouse; the document list read a page at a time.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <memory>

#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "platform/text/text_width.h"
#include "tests/app/documents/main_window_shop.h"
#include "tests/app/shell/temp_dir.h"

namespace app::documents {
namespace {

using app::shell::Row;
using app::shell::SqlConnection;
using app::shell::SqlValue;

QString U(const char* s) { return QString::fromUtf8(s); }

class CounterEntryTest : public testing::MainWindowShop {
 protected:
  void SetUp() override {
    MakeShop();
    Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C001', 'ร้านสมใจ', '30 ว.')");
    Exec("INSERT INTO supply (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('S001', 'โรงงานผลิต', '30 ว.')");
    Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E01', 'สมศรี')");
    Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E02', 'สมชาย')");
    Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, "
         "PRO_BPRICE, PRO_UNIT, CUT_STOCK, PRO_TOTAL, TAX_RATE, WARN_TERM) VALUES ('P001', "
         "'น้ำปลาแท้', 100, 100, 100, 100, 100, 60, 'ชิ้น', '1', 50, 7, '')");
    ShowMain();
  }

  TDocumentWindow* Open(const char* item) { return OpenFromMenu(item); }
  static void Type(QWidget* w, const char* name, const QString& text) {
    if (auto* e = w->findChild<QLineEdit*>(name)) return e->setText(text);
    if (auto* c = w->findChild<QComboBox*>(name)) return c->setCurrentText(text);
    ADD_FAILURE() << "no field " << name;
  }
  static QString Text(QWidget* w, const char* name) {
    auto* e = w->findChild<QLineEdit*>(name);
    return e ? e->text() : QString("<none>");
  }
  void NewHeader(TDocumentWindow* w, const char* party) {
    w->SpeedButton1Click();
    Type(w, "Edit2", U(party));
    w->Edit2KeyPress();
    Type(w, "ComboBox1", U("30 ว."));
    Type(w, "ComboBox3", U("สมศรี"));
    w->ComboBox1Click();
    w->Button88Click();
  }
  void Line(TDocumentWindow* w, const char* code, const char* qty) {
    w->BitBtn1Click();
    Type(w, "MaskEdit1", U(code));
    w->MaskEdit1KeyPress();
    Type(w, "Edit5", U(qty));
    w->Edit5KeyPress();
    Type(w, "Edit6", "0");
    w->Button2Click();
    w->Button1Click();
  }
  // The sale screen with a new sale of C001 saved, the price levels at 1/6/12/24/48 pieces.
  TDocumentWindow* NewSaleWithLevels() {
    Exec("UPDATE scale SET SCALE1 = 1, SCALE2 = 6, SCALE3 = 12, SCALE4 = 24, SCALE5 = 48");
    TDocumentWindow* w = Open("mmoutstock");
    if (!w) return nullptr;
    ui->AnswerInput(QString("000001"));
    NewHeader(w, "C001");
    return w;
  }
  static void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  }
  std::string Messages() { return ui->Messages().join(" | ").toStdString(); }

};

struct PrefixCase {
  const char* name;
  const char* item;
  const char* prefix;  // the setting as typed into the settings
  const char* party;
};

class PrefixTest : public CounterEntryTest, public ::testing::WithParamInterface<PrefixCase> {};

// The series head is the prefix fitted to four characters: the window lists by the same head
// the save numbers by, whatever the prefix's script or trailing blanks.
TEST_P(PrefixTest, ASeriesListsAddsLinesAndNumbersOn) {
  const PrefixCase& c = GetParam();
  for (int i = 1; i <= 4; ++i)
    Exec("UPDATE prismsys SET PREFIX" + std::to_string(i) + " = :p",
         {{"p", SqlValue::Text(c.prefix)}});
  TDocumentWindow* w = Open(c.item);
  ASSERT_NE(w, nullptr);
  const std::string head =
      platform::text::FitToWidth(c.prefix, 4) + std::to_string(w->Mode());
  const std::string lines = LineTableOf(w->Mode());
  for (const char* running : {"000001", "000002"}) {
    SCOPED_TRACE(running);
    ui->AnswerInput(QString("000001"));
    NewHeader(w, c.party);
    ASSERT_EQ(w->Editor().HeaderState(), EntryState::Normal) << Messages();
    const std::string number = head + running;
    EXPECT_EQ(Text(w, "DBEdit2").toStdString(), number) << Messages();
    EXPECT_EQ(w->Editor().ShownNumber(), number);
    Line(w, "P001", "2");
    EXPECT_EQ(Rows("SELECT * FROM " + lines + " WHERE INV_NO = :n",
                   {{"n", SqlValue::Text(number)}}).size(), 1u)
        << Messages();
    EXPECT_EQ(w->findChild<QTableView*>("DBGrid2")->model()->rowCount(), 1);
  }
  EXPECT_EQ(w->Editor().DocumentCount(), 2);
  w->Navigate(0);
  EXPECT_EQ(w->Editor().ShownNumber(), head + "000001");
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, PrefixTest,
    ::testing::Values(PrefixCase{"ThaiSalePrefix", "mmoutstock", "ขายส", "C001"},
                      PrefixCase{"BlankPaddedSalePrefix", "mmoutstock", "AB  ", "C001"},
                      PrefixCase{"ThaiPurchasePrefix", "mminstock", "ซื้อ", "S001"}),
    [](const auto& info) { return std::string(info.param.name); });

// The list reads a page at a time: every position of a long list shows its own document,
// stepping both ways across page borders, and the search page finds one far from the end.
TEST_F(CounterEntryTest, LongListShowsEachDocumentByPosition) {
  SqlConnection db(file);
  for (int i = 1; i <= 150; ++i) {
    char no[32];
    std::snprintf(no, sizeof no, "SALE1%06d", i);
    db.Exec("INSERT INTO invoice (INV_NO, INV_DATE, CUST_NO, CUST_NAME, CUST_CRE, FG_SEND) "
            "VALUES (:n, '01/02/2569', 'C001', 'ร้านสมใจ', '30 ว.', '0')",
            {{"n", SqlValue::Text(no)}});
  }
  // Another series of the same table stays out of the list.
  db.Exec("INSERT INTO invoice (INV_NO, CUST_NO) VALUES ('SALV2000001', 'C001')");
  TDocumentWindow* w = Open("mmoutstock");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Editor().DocumentCount(), 150);
  EXPECT_EQ(w->Editor().ShownNumber(), "SALE1000150");
  for (int i : {0, 1, 63, 64, 65, 100, 149, 31, 30}) {
    w->Navigate(i);
    char no[32];
    std::snprintf(no, sizeof no, "SALE1%06d", i + 1);
    EXPECT_EQ(w->Editor().ShownNumber(), no) << i;
  }
  w->SpeedButton5Click();
  Type(w, "Edit15", "SALE1000007");
  w->Edit15KeyPress();
  w->Button6Click();
  EXPECT_EQ(w->Editor().ShownNumber(), "SALE1000007");
  EXPECT_EQ(w->Editor().DocumentIndex(), 6);
}

// The item panel at the counter: its code/name choice can be clicked, the stock field is
// empty until a product is chosen, Esc closes the panel.
TEST_F(CounterEntryTest, ItemPanelByMouseAndKeyboard) {
  TDocumentWindow* w = Open("mmoutstock");
  ASSERT_NE(w, nullptr);
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001");
  ASSERT_EQ(w->Editor().HeaderState(), EntryState::Normal) << Messages();
  w->BitBtn1Click();
  QApplication::processEvents();
  auto* panel = w->findChild<QWidget*>("Panel8");
  ASSERT_TRUE(panel && panel->isVisible());
  EXPECT_EQ(Text(w, "Edit1"), "") << "no stock shown before a product is chosen";
  auto* code = w->findChild<QLineEdit*>("MaskEdit1");
  auto* choice = w->findChild<QWidget*>("RadioGroup1");
  for (QRadioButton* radio : choice->findChildren<QRadioButton*>()) {
    QRect r(radio->mapTo(panel, QPoint(0, 0)), radio->size());
    QRect c(code->mapTo(panel, QPoint(0, 0)), code->size());
    EXPECT_FALSE(r.intersects(c)) << "the code field covers " << radio->text().toStdString();
    EXPECT_GE(radio->height(), radio->sizeHint().height());
    QWidget* hit = panel->childAt(r.center());
    EXPECT_TRUE(hit == radio || radio->isAncestorOf(hit)) << radio->text().toStdString();
  }
  Type(w, "MaskEdit1", "P001");
  w->MaskEdit1KeyPress();
  EXPECT_EQ(Text(w, "Edit1"), "50");
  Key(code, Qt::Key_Escape);
  EXPECT_FALSE(w->Editor().LinePanelOpen());
  EXPECT_FALSE(panel->isVisible());
}

// The salesperson is picked with the arrow keys as well as typed.
TEST_F(CounterEntryTest, DownArrowPicksTheSalesperson) {
  TDocumentWindow* w = Open("mmoutstock");
  ASSERT_NE(w, nullptr);
  w->SpeedButton1Click();
  auto* salesperson = w->findChild<QComboBox*>("ComboBox3");
  ASSERT_TRUE(salesperson->isEnabled());
  salesperson->setFocus();
  salesperson->setCurrentText(U("สมศรี"));
  Key(salesperson, Qt::Key_Down);
  EXPECT_EQ(salesperson->currentText(), U("สมชาย"));
  Key(salesperson, Qt::Key_Up);
  EXPECT_EQ(salesperson->currentText(), U("สมศรี"));
}

// A product whose level prices were left at 0 sells at its first price when the line is
// confirmed with a click, whatever level the quantity reaches.
TEST_F(CounterEntryTest, AZeroLevelPriceSellsAtTheFirstPriceOnAClick) {
  Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, "
       "PRO_UNIT, CUT_STOCK, PRO_TOTAL, TAX_RATE) VALUES ('P0Z', 'ผงซักฟอก', 50, 0, 0, 0, 0, "
       "'ถุง', '1', 500, 7)");
  TDocumentWindow* w = NewSaleWithLevels();
  ASSERT_NE(w, nullptr);
  for (const char* qty : {"6", "12", "48"}) {
    SCOPED_TRACE(qty);
    w->BitBtn1Click();
    Type(w, "MaskEdit1", "P0Z");
    w->MaskEdit1KeyPress();
    Type(w, "Edit5", U(qty));
    w->findChild<QPushButton*>("Button2")->click();
    w->Button1Click();
    std::vector<Row> lines = Rows("SELECT UNIT_PRICE, PRO_QTY FROM invoice1 ORDER BY AUTO");
    ASSERT_FALSE(lines.empty()) << Messages();
    EXPECT_EQ(std::stod(lines.back()["PRO_QTY"]), std::stod(qty));
    EXPECT_EQ(std::stod(lines.back()["UNIT_PRICE"]), 50) << Messages();
  }
}

// The price field follows the quantity as it is typed: what it shows when ตกลง is clicked
// is what the line stores (45 at the second level, not the 50 of one piece).
TEST_F(CounterEntryTest, ThePriceShownAtTheClickIsThePriceStored) {
  Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, "
       "PRO_UNIT, CUT_STOCK, PRO_TOTAL, TAX_RATE) VALUES ('P0L', 'สบู่', 50, 45, 40, 35, 30, "
       "'ก้อน', '1', 500, 7)");
  TDocumentWindow* w = NewSaleWithLevels();
  ASSERT_NE(w, nullptr);
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"6", "45"}, {"1", "50"}, {"12", "40"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    w->BitBtn1Click();
    Type(w, "MaskEdit1", "P0L");
    w->MaskEdit1KeyPress();
    auto* quantity = w->findChild<QLineEdit*>("Edit5");
    quantity->selectAll();
    for (const char* k = c.typed; *k; ++k) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (*k - '0'), Qt::NoModifier, QString(*k));
      QApplication::sendEvent(quantity, &press);
    }
    ASSERT_EQ(quantity->text(), c.typed);
    EXPECT_EQ(Text(w, "Edit10"), c.shown) << "before the click";
    w->findChild<QPushButton*>("Button2")->click();
    w->Button1Click();
    std::vector<Row> lines = Rows("SELECT UNIT_PRICE FROM invoice1 ORDER BY AUTO");
    ASSERT_FALSE(lines.empty()) << Messages();
    EXPECT_EQ(std::stod(lines.back()["UNIT_PRICE"]), std::stod(c.shown)) << Messages();
  }
}

// The sale screen's customer and delivery fields stay where they are when a sale is added
// or edited: a button hidden for the entry keeps its place.
TEST_F(CounterEntryTest, TheCustomerFieldsStayInPlaceInBrowseAddAndEdit) {
  TDocumentWindow* w = Open("mmoutstock");
  ASSERT_NE(w, nullptr);
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001");
  const char* const kFields[] = {"Edit2",  "Edit3",  "Edit4",  "Edit9",  "Edit11", "Edit12",
                                 "Edit13", "Edit14", "Edit17", "Edit18", "Edit22", "Edit23"};
  auto places = [&] {
    QApplication::processEvents();
    std::vector<QPoint> at;
    for (const char* name : kFields) {
      QWidget* field = w->findChild<QLineEdit*>(name);
      at.push_back(field ? field->mapTo(w, QPoint(0, 0)) : QPoint(-1, -1));
    }
    return at;
  };
  const std::vector<QPoint> browse = places();
  w->SpeedButton1Click();
  EXPECT_EQ(places(), browse) << "adding";
  w->SpeedButton6Click();
  EXPECT_EQ(places(), browse) << "browsing again";
  w->SpeedButton4Click();
  EXPECT_EQ(places(), browse) << "editing";
}

// A delivery mobile typed past its column's ten characters stops there and the field says
// how many it takes.
TEST_F(CounterEntryTest, AFullFieldSaysSo) {
  TDocumentWindow* w = Open("mmoutstock");
  ASSERT_NE(w, nullptr);
  w->SpeedButton1Click();
  auto* mobile = w->findChild<QLineEdit*>("Edit23");
  ASSERT_FALSE(mobile->isReadOnly());
  mobile->setFocus();
  for (QChar ch : QString("081-234-5678")) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(mobile, &press);
  }
  EXPECT_EQ(mobile->text(), "081-234-56");
  EXPECT_TRUE(mobile->toolTip().contains("10")) << mobile->toolTip().toStdString();
}

// The search page's name column shows a company's whole name.
TEST_F(CounterEntryTest, TheSearchPageShowsWholeNames) {
  Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C002', "
       "'บริษัท ทดสอบ จำกัด', '30 ว.')");
  for (const char* item : {"mmoutstock", "mmquotation"}) {
    SCOPED_TRACE(item);
    TDocumentWindow* w = Open(item);
    ASSERT_NE(w, nullptr);
    ui->AnswerInput(QString("000001"));
    NewHeader(w, "C002");
    w->SpeedButton5Click();
    QApplication::processEvents();
    auto* grid = w->findChild<QTableView*>("DBGrid4");
    ASSERT_EQ(grid->model()->index(0, 2).data().toString(), U("บริษัท ทดสอบ จำกัด"));
    EXPECT_GE(grid->columnWidth(2),
              grid->fontMetrics().horizontalAdvance(U("บริษัท ทดสอบ จำกัด")) + 8);
    w->Button6Click();
    main->CloseAllChildren();
  }
}

// On an empty salesperson (a new header), Down picks the first name: with two salespeople
// as with one.
class EmptySalespersonTest : public CounterEntryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EmptySalespersonTest, DownPicksTheFirstName) {
  const bool one = GetParam();
  if (one) Exec("DELETE FROM sale WHERE SALE_NO = 'E02'");
  TDocumentWindow* w = Open("mmoutstock");
  ASSERT_NE(w, nullptr);
  w->SpeedButton1Click();
  auto* salesperson = w->findChild<QComboBox*>("ComboBox3");
  ASSERT_EQ(salesperson->currentText(), "");
  salesperson->setFocus();
  Key(salesperson, Qt::Key_Down);
  EXPECT_EQ(salesperson->currentText(), U("สมศรี"));
  if (!one) {
    Key(salesperson, Qt::Key_Down);
    EXPECT_EQ(salesperson->currentText(), U("สมชาย"));
  }
}

INSTANTIATE_TEST_SUITE_P(Shops, EmptySalespersonTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "OneSalesperson" : "TwoSalespeople");
                         });

// Every control of every document window lies inside the part of the window the screen
// shows at 1366 x 768, at the size the window opens with, and the line panel's controls
// are not covered: with the panel closed, open for a new line, showing a product, for an
// edited line and for a typed item; on the sales screen also the delivery panel.
class WindowReachTest : public CounterEntryTest,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  // The rectangle of w that its ancestors up to the MDI area's viewport let be seen.
  static QRect Shown(QWidget* w, QWidget* viewport) {
    QRect r = w->rect();
    for (QWidget* at = w; at && at != viewport; at = at->parentWidget()) {
      r = r.intersected(at->rect());
      r.translate(at->pos());
    }
    return r.intersected(viewport->rect());
  }
  void Check(TDocumentWindow* w, const char* state) {
    SCOPED_TRACE(state);
    QApplication::processEvents();
    QWidget* viewport = main->Area()->viewport();
    auto* panel = w->findChild<QWidget*>("Panel8");
    auto* delivery = w->findChild<QWidget*>("Panel1");
    QWidget* open = panel && panel->isVisible()          ? panel
                    : delivery && delivery->isVisible() ? delivery
                                                         : nullptr;
    int checked = 0;
    for (QWidget* c : w->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                           qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractItemView*>(c) ||
                           qobject_cast<QPlainTextEdit*>(c);
      if (!control || !c->isVisibleTo(w) || qobject_cast<QLineEdit*>(c->parentWidget())) continue;
      if (qobject_cast<QComboBox*>(c->parentWidget())) continue;  // the combo's own edit
      ++checked;
      const std::string name = c->objectName().isEmpty()
                                   ? std::string(c->metaObject()->className()) + " " +
                                         c->parentWidget()->objectName().toStdString()
                                   : c->objectName().toStdString();
      const QRect full(c->mapTo(viewport, QPoint(0, 0)), c->size());
      EXPECT_EQ(Shown(c, viewport), full)
          << name << " at " << full.x() << "," << full.y() << " " << full.width() << "x"
          << full.height() << " in " << viewport->width() << "x" << viewport->height();
      // What an open panel holds is on top: a click at its middle reaches it.
      if (open && open->isAncestorOf(c)) {
        QWidget* hit = w->childAt(c->mapTo(w, c->rect().center()));
        EXPECT_TRUE(hit == c || c->isAncestorOf(hit)) << name << " is covered";
      }
    }
    EXPECT_GT(checked, 20);
  }
};

TEST_P(WindowReachTest, EveryControlIsOnScreenInEveryStateOfTheLinePanel) {
  const std::string item = GetParam();
  TDocumentWindow* w = Open(item.c_str());
  ASSERT_NE(w, nullptr);
  const bool sale = item == "mmoutstock";
  ui->AnswerInput(QString("000001"));
  NewHeader(w, item == "mminstock" || item == "mmorder" ? "S001" : "C001");
  ASSERT_EQ(w->Editor().HeaderState(), EntryState::Normal) << Messages();
  Check(w, "browsing");
  w->BitBtn1Click();
  Check(w, "a new line");
  Type(w, "MaskEdit1", "P001");
  w->MaskEdit1KeyPress();
  Check(w, "a product shown");
  Type(w, "Edit5", "1");
  w->Button2Click();
  w->Button1Click();
  ASSERT_EQ(w->Editor().Lines().size(), 1u) << Messages();
  w->findChild<QTableView*>("DBGrid2")->selectRow(0);
  w->BitBtn3Click();
  Check(w, "a line edited");
  w->Button1Click();
  if (!sale) {
    w->BitBtn1Click();
    Type(w, "MaskEdit1", "");
    w->MaskEdit1KeyPress();
    Check(w, "a typed item");
    w->Button1Click();
  } else {
    w->Button15Click();
    Check(w, "the delivery panel");
    w->Button14Click();
  }
  w->SpeedButton1Click();
  Check(w, "a new header");
  w->SpeedButton6Click();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowReachTest,
                         ::testing::Values("mmoutstock", "mminstock", "mmorder", "mmquotation"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace app::documents
