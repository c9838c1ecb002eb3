// The document windows at the counter, on a real data.vel at 1366 x 768, offscreen: Thai and
// blank-padded document prefixes through list, lines and the next number of the series;
// the item panel by keyboard and mouse; the document list read a page at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <memory>

#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "platform/forms/scripted_dialogs.h"
#include "platform/text/text_width.h"
#include "tests/app/shell/temp_dir.h"

namespace app::documents {
namespace {

using app::shell::Row;
using app::shell::SqlConnection;
using app::shell::SqlValue;

QString U(const char* s) { return QString::fromUtf8(s); }

class CounterEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = (dir.path() / "data.vel").string();
    app::shell::SqlDatabaseBuilder builder;
    app::shell::CreateDatabaseIfMissing(file, builder);
    app::shell::Shared().SetDataFolder(dir.path().string());
    app::shell::Shared().gMaxConnections = 5;
    app::shell::Shared().gUserLevel = 1;
    Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C001', 'ร้านสมใจ', '30 ว.')");
    Exec("INSERT INTO supply (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('S001', 'โรงงานผลิต', '30 ว.')");
    Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E01', 'สมศรี')");
    Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E02', 'สมชาย')");
    Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, "
         "PRO_BPRICE, PRO_UNIT, CUT_STOCK, PRO_TOTAL, TAX_RATE, WARN_TERM) VALUES ('P001', "
         "'น้ำปลาแท้', 100, 100, 100, 100, 100, 60, 'ชิ้น', '1', 50, 7, '')");
    app::program::InstallDocumentCalendar();
    main = std::make_unique<app::shell::TMAIN>();
    app::program::RegisterDocumentWindows(*main);
    main->ApplyLevel(1);
    main->resize(1366, 768);
    main->show();
  }
  void TearDown() override {
    main->CloseAllChildren();
    main.reset();
  }

  void Exec(const std::string& sql, const app::shell::SqlParams& p = {}) {
    SqlConnection(file).Exec(sql, p);
  }
  std::vector<Row> Rows(const std::string& sql, const app::shell::SqlParams& p = {}) {
    return SqlConnection(file).Select(sql, p);
  }
  TDocumentWindow* Open(const char* item) {
    main->OpenItem(item);
    for (QWidget* w : main->Children())
      if (auto* d = qobject_cast<TDocumentWindow*>(w))
        if ((std::string(item) == "mmoutstock") == (qobject_cast<Tsale_button*>(d) != nullptr))
          return d;
    return nullptr;
  }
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
  static void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  }
  std::string Messages() { return ui->Messages().join(" | ").toStdString(); }

  app::shell::testing::TempDir dir;
  std::string file;
  platform::forms::ScopedScriptedUi ui;
  std::unique_ptr<app::shell::TMAIN> main;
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

}  // namespace
}  // namespace app::documents
