// The two document windows driven as a shop would drive them, on a real data.vel made
// from the shipped schema: opened from the main menu, documents added, found, edited and
// deleted, lines entered by code and barcode, a second workstation holding a lock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_service.h"
#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "engine/components/database.h"
#include "engine/components/table.h"
#include "platform/os/system.h"
#include "app/shell/registers/party_registers.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/report_preview.h"
#include "tests/app/documents/main_window_shop.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/support/input_events.h"
#include "tests/engine/components/peer_process.h"

namespace app::documents {
namespace {

using app::shell::Row;
using app::shell::SqlConnection;
using app::shell::SqlValue;

QString U(const char* s) { return QString::fromUtf8(s); }

class DocumentWindowsTest : public testing::MainWindowShop {
 protected:
  void SetUp() override {
    MakeShop();
    Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CARD, CUST_ADD1, CUST_TEL, CUST_CRE, "
         "CUST_DISC, SEND_NAME, SEND_ADD1, CUST_REM) VALUES ('C001', 'ร้านสมใจ', '1234567890123', "
         "'12 ถนนสุข', '021234567', '30 ว.', 5, 'คลังสมใจ', '99 ซอยสาม', '  ชอบของสด  ')");
    Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE, CUST_DISC) VALUES ('C002', "
         "'บริษัท ดีมาก', 'สด', 0)");
    Exec("INSERT INTO supply (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('S001', 'โรงงานผลิต', '30 ว.')");
    Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E01', 'สมศรี')");
    Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E02', 'สมชาย')");
    Product("P001", "น้ำปลาแท้", 100, 60, "1", 50);
    Product("P002", "ข้าวสาร", 30, 20, "1", 50);
    Product("8851234567895", "สบู่หอม", 25, 15, "1", 50);
    Product("SV1", "ค่าบริการ", 200, 0, "0", 0);
    ShowMain([](app::shell::TMAIN& m) {
      m.RegisterWindow("N44", [] { return new app::shell::TRef_Cust_Sql; });
    });
  }

  void Product(const char* code, const char* name, double sell, double buy, const char* cut,
               double total) {
    Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, "
         "PRO_BPRICE, PRO_UNIT, CUT_STOCK, PRO_TOTAL, TAX_RATE, WARN_TERM) VALUES (:c, :n, :s, :s, "
         ":s, :s, :s, :b, 'ชิ้น', :cut, :t, 7, '')",
         {{"c", SqlValue::Text(code)},
          {"n", SqlValue::Text(name)},
          {"s", SqlValue::Float(sell)},
          {"b", SqlValue::Float(buy)},
          {"cut", SqlValue::Text(cut)},
          {"t", SqlValue::Float(total)}});
  }


  static void Type(QWidget* w, const char* name, const QString& text) {
    if (auto* e = w->findChild<QLineEdit*>(name)) return e->setText(text);
    if (auto* m = w->findChild<QPlainTextEdit*>(name)) return m->setPlainText(text);
    if (auto* c = w->findChild<QComboBox*>(name)) return c->setCurrentText(text);
    ADD_FAILURE() << "no field " << name;
  }
  static QString Text(QWidget* w, const char* name) {
    if (auto* e = w->findChild<QLineEdit*>(name)) return e->text();
    if (auto* m = w->findChild<QPlainTextEdit*>(name)) return m->toPlainText();
    if (auto* c = w->findChild<QComboBox*>(name)) return c->currentText();
    if (auto* l = w->findChild<QLabel*>(name)) return l->text();
    return "<none>";
  }
  // The close button, and the window gone as the event loop would delete it.
  static void Close(TDocumentWindow* w) {
    w->SpeedButton2Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static QPushButton* Button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(name);
  }

  // A new header with party code, term and the first salesperson; saved.
  void NewHeader(TDocumentWindow* w, const char* party, const char* term = "30 ว.") {
    w->SpeedButton1Click();
    Type(w, "Edit2", U(party));
    w->Edit2KeyPress();
    Type(w, "ComboBox1", U(term));
    Type(w, "ComboBox3", U("สมศรี"));
    w->ComboBox1Click();
    w->Button88Click();
  }
  // One line by code (or barcode) with a quantity and a line discount, confirmed.
  void Line(TDocumentWindow* w, const char* code, const char* qty, const char* disc = "0") {
    Type(w, "MaskEdit1", U(code));
    w->MaskEdit1KeyPress();
    Type(w, "Edit5", U(qty));
    w->Edit5KeyPress();
    Type(w, "Edit6", U(disc));
    w->Button2Click();
  }
  double StockOnHand(const char* code) {
    double total = std::stod(Rows(std::string("SELECT PRO_TOTAL FROM product WHERE PRO_NO = '") +
                                  code + "'")[0]["PRO_TOTAL"]);
    for (const Row& r : Rows(std::string("SELECT PRO_QTY FROM order1 WHERE STK_POST = 2 AND "
                                         "PRO_NO = '") + code + "'"))
      total += std::stod(r.at("PRO_QTY"));
    for (const Row& r : Rows(std::string("SELECT PRO_QTY FROM invoice1 WHERE STK_POST = 1 AND "
                                         "PRO_NO = '") + code + "'"))
      total -= std::stod(r.at("PRO_QTY"));
    return total;
  }
  std::string Messages() { return ui->Messages().join(" | ").toStdString(); }
  // The print preview shown, and the texts of a named item on its pages.
  static toolkit::report::ReportPreview* OpenPreview() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<toolkit::report::ReportPreview*>(w); p && p->isVisible()) return p;
    return nullptr;
  }
  static QStringList Texts(const toolkit::report::PageModel& model, const char* name) {
    QStringList out;
    for (const auto& page : model.pages)
      for (const toolkit::report::PageElement& e : page.elements)
        if (e.name == name) out << e.text;
    return out;
  }

};

TEST_F(DocumentWindowsTest, WholeSaleThroughTheSalesScreen) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Mode(), 1);
  EXPECT_TRUE(w->windowTitle().startsWith(U("ขายโดยภาษีเหมาจ่าย")));

  // Add, then the customer picked in the register opened in pick mode.
  w->SpeedButton1Click();
  EXPECT_TRUE(Text(w, "DBEdit2").startsWith("TEMP"));
  w->Button10Click();
  auto* reg = main->FindChildWindow<app::shell::TRef_Cust_Sql>();
  ASSERT_NE(reg, nullptr);
  reg->GoTo(1);  // the register lists by code: C002, then... find C001
  for (int i = 0; i < reg->RowCount(); ++i)
    if (reg->CurrentRow()["CUST_NO"] != "C001") reg->GoTo(i);
  ASSERT_EQ(reg->CurrentRow()["CUST_NO"], "C001");
  reg->UseClick();
  EXPECT_EQ(Text(w, "Edit2"), "C001");
  EXPECT_EQ(Text(w, "Edit3"), U("ร้านสมใจ"));
  EXPECT_EQ(Text(w, "Edit17"), U("คลังสมใจ")) << "the customer's delivery place";
  Type(w, "ComboBox1", U("30 ว."));
  Type(w, "ComboBox3", U("สมศรี"));
  w->ComboBox1Click();
  Type(w, "DBEdit3", "PO-77");
  ui->AnswerInput(QString("000001"));
  w->Button88Click();
  ASSERT_EQ(w->Editor().HeaderState(), EntryState::Normal) << Messages();
  EXPECT_EQ(Text(w, "DBEdit2"), "SALE1000001");
  ASSERT_EQ(Rows("SELECT * FROM send WHERE INV_NO = 'SALE1000001'").size(), 1u);

  // Three lines: by code, by a 13-digit barcode as a scanner types it, and with a discount.
  w->BitBtn1Click();
  Line(w, "P001", "2", "10");
  Line(w, "8851234567895", "3");
  Line(w, "P002", "1");
  w->Button1Click();
  std::vector<Row> lines = Rows("SELECT * FROM invoice1 WHERE INV_NO = 'SALE1000001' ORDER BY AUTO");
  ASSERT_EQ(lines.size(), 3u) << Messages();
  EXPECT_EQ(lines[1]["PRO_NO"], "8851234567895");
  EXPECT_EQ(std::stod(lines[0]["PRICE"]), 180);
  EXPECT_EQ(std::stod(lines[0]["STK_POST"]), 1);
  Row header = Rows("SELECT * FROM invoice WHERE INV_NO = 'SALE1000001'")[0];
  EXPECT_EQ(std::stod(header["TOTAL"]), 180 + 75 + 30);
  EXPECT_EQ(header["REF_ORDER"], "PO-77");
  EXPECT_EQ(Text(w, "Panel3"), "285.00");
  EXPECT_EQ(StockOnHand("P001"), 48);

  // Reopen through the search page.
  w->SpeedButton5Click();
  Type(w, "Edit15", "SALE1");
  w->Edit15KeyPress();
  w->Button6Click();
  EXPECT_EQ(Text(w, "DBEdit2"), "SALE1000001");
  EXPECT_EQ(w->findChild<QTableView*>("DBGrid2")->model()->rowCount(), 3);

  // Edit a line: the stored price stays although the product's price moved on.
  Exec("UPDATE product SET PRO_SPRICE = 120, PRO_SP2 = 120 WHERE PRO_NO = 'P001'");
  w->findChild<QTableView*>("DBGrid2")->selectRow(0);
  w->BitBtn3Click();
  EXPECT_EQ(Text(w, "Edit10"), "100");
  EXPECT_EQ(Text(w, "Edit5"), "2");
  Type(w, "Edit5", "4");
  w->Button2Click();
  lines = Rows("SELECT * FROM invoice1 WHERE INV_NO = 'SALE1000001' ORDER BY AUTO");
  EXPECT_EQ(std::stod(lines[0]["UNIT_PRICE"]), 100);
  EXPECT_EQ(std::stod(lines[0]["PRO_QTY"]), 4);

  // Delete a line, then (the document still has lines) the document is refused.
  w->findChild<QTableView*>("DBGrid2")->selectRow(2);
  ui->AnswerConfirm(true);
  w->BitBtn2Click();
  EXPECT_EQ(Rows("SELECT * FROM invoice1").size(), 2u);
  ui->AnswerConfirm(true);
  w->SpeedButton3Click();
  EXPECT_TRUE(Messages().find("มีข้อมูลรายละเอียดอยู่") != std::string::npos) << Messages();
  for (int i = 0; i < 2; ++i) {
    w->findChild<QTableView*>("DBGrid2")->selectRow(0);
    ui->AnswerConfirm(true);
    w->BitBtn2Click();
  }
  ui->AnswerConfirm(true);
  ui->AnswerConfirm(true);
  w->SpeedButton3Click();
  EXPECT_TRUE(Rows("SELECT * FROM invoice").empty()) << Messages();
  EXPECT_TRUE(Rows("SELECT * FROM send").empty());
  EXPECT_EQ(StockOnHand("P001"), 50);
}



// The quantity typed and "ตกลง" clicked, without Enter in the quantity field: the line is
// priced at the level of its quantity all the same, also when the quantity is changed
// after Enter.
TEST_F(DocumentWindowsTest, AClickOnOkPricesTheQuantityAtItsLevel) {
  Exec("UPDATE product SET PRO_SP2 = 90, PRO_SP3 = 80, PRO_SP4 = 70, PRO_SP5 = 60 "
       "WHERE PRO_NO = 'P001'");
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ASSERT_NE(w, nullptr);
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C002", "สด");
  ASSERT_EQ(w->Editor().HeaderState(), EntryState::Normal) << Messages();
  w->BitBtn1Click();
  Type(w, "MaskEdit1", "P001");
  w->MaskEdit1KeyPress();
  Type(w, "Edit5", "12");
  w->Button2Click();
  Type(w, "MaskEdit1", "P001");
  w->MaskEdit1KeyPress();
  Type(w, "Edit5", "12");
  w->Edit5KeyPress();
  Type(w, "Edit5", "1");
  w->Button2Click();
  w->Button1Click();
  std::vector<Row> lines = Rows("SELECT * FROM invoice1 ORDER BY AUTO");
  ASSERT_EQ(lines.size(), 2u) << Messages();
  EXPECT_EQ(std::stod(lines[0]["UNIT_PRICE"]), 80);
  EXPECT_EQ(std::stod(lines[0]["PRICE"]), 960);
  EXPECT_EQ(std::stod(lines[1]["PRO_QTY"]), 1);
  EXPECT_EQ(std::stod(lines[1]["UNIT_PRICE"]), 100);
}

TEST_F(DocumentWindowsTest, AddStartsWithoutTheShownParty) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001");
  ASSERT_EQ(Rows("SELECT * FROM invoice").size(), 1u) << Messages();
  w->SpeedButton1Click();
  EXPECT_EQ(Text(w, "Edit2"), "");
  Type(w, "ComboBox1", U("สด"));
  Type(w, "ComboBox3", U("สมศรี"));
  Type(w, "DBEdit6", "0");
  ui->Clear();
  w->Button88Click();
  EXPECT_EQ(ui->Messages(), QStringList{U("ขาดรายละเอียดลูกค้า ไม่สามรถบันทึกได้ ")});
  EXPECT_EQ(Rows("SELECT * FROM invoice").size(), 1u) << "no document for the previous customer";
}

TEST_F(DocumentWindowsTest, EditKeepsBillingFlagsUnlessCashChanges) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001", "30 ว.");
  Exec("UPDATE invoice SET FG_BILL = 1, FG_OK = 1");
  w->Navigate(0);
  struct Step {
    const char* term;
    const char* fg_ok;
    const char* fg_bill;
  } steps[] = {{"30 ว.", "1", "1"}, {"60 ว.", "1", "1"}, {"สด", "1", "0"}, {"7 ว.", "0", "0"}};
  for (const Step& s : steps) {
    w->SpeedButton4Click();
    Type(w, "ComboBox1", U(s.term));
    w->ComboBox1Click();
    w->Button88Click();
    Row h = Rows("SELECT FG_OK, FG_BILL, CUST_CRE FROM invoice")[0];
    EXPECT_EQ(h["FG_OK"], s.fg_ok) << s.term << " " << Messages();
    EXPECT_EQ(h["FG_BILL"], s.fg_bill) << s.term;
  }
}

TEST_F(DocumentWindowsTest, LoadedDocumentKeepsItsOwnPartyData) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001");
  Close(w);
  Exec("UPDATE customer SET CUST_NAME = 'ชื่อใหม่', CUST_TEL = '099' WHERE CUST_NO = 'C001'");
  w = OpenFromMenu("mmoutstock");
  EXPECT_EQ(Text(w, "Edit3"), U("ร้านสมใจ"));
  EXPECT_EQ(Text(w, "Edit13"), "021234567");
  // A customer gone from the register does not make the document unsavable.
  Exec("DELETE FROM customer WHERE CUST_NO = 'C001'");
  Close(w);
  w = OpenFromMenu("mmoutstock");
  EXPECT_EQ(Text(w, "Edit2"), "C001");
  w->SpeedButton4Click();
  Type(w, "DBEdit3", "REF-2");
  w->Button88Click();
  Row h = Rows("SELECT * FROM invoice")[0];
  EXPECT_EQ(h["REF_ORDER"], "REF-2") << Messages();
  EXPECT_EQ(h["CUST_NAME"], "ร้านสมใจ");
  EXPECT_EQ(h["CUST_CARD"], "1234567890123");
}

TEST_F(DocumentWindowsTest, SalespersonMustBeListed) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  w->SpeedButton1Click();
  Type(w, "Edit2", "C001");
  w->Edit2KeyPress();
  Type(w, "ComboBox1", U("สด"));
  Type(w, "ComboBox3", U("คนอื่น"));
  ui->Clear();
  w->Button88Click();
  EXPECT_EQ(ui->Messages(), QStringList{U("ข้อมูล พนักงาน ไม่ถูกต้อง ...")});
  EXPECT_TRUE(Rows("SELECT * FROM invoice").empty());
  Type(w, "ComboBox3", U("สมชาย"));
  ui->AnswerInput(QString("000001"));
  w->Button88Click();
  EXPECT_EQ(Rows("SELECT SALE_NO FROM invoice")[0]["SALE_NO"], "E02") << Messages();
}

TEST_F(DocumentWindowsTest, NewPartyWhileEditingKeepsTheReference) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  w->SpeedButton1Click();
  Type(w, "Edit2", "C001");
  w->Edit2KeyPress();
  Type(w, "ComboBox3", U("สมศรี"));
  Type(w, "DBEdit3", "PO-1");
  w->Button88Click();
  Exec("UPDATE invoice SET REF_BILL = 'BILL9'");
  w->Navigate(0);
  w->SpeedButton4Click();
  Type(w, "Edit2", "C002");
  w->Edit2KeyPress();
  EXPECT_EQ(Text(w, "DBEdit3"), "PO-1");
  w->Button88Click();
  Row h = Rows("SELECT * FROM invoice")[0];
  EXPECT_EQ(h["REF_ORDER"], "PO-1") << Messages();
  EXPECT_EQ(h["CUST_NO"], "C002");
}

TEST_F(DocumentWindowsTest, NewLineCarriesNothingOfTheLineOpenedBefore) {
  TDocumentWindow* w = OpenFromMenu("mmorder");
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "S001");
  w->BitBtn1Click();
  Line(w, "P001", "5");
  w->Button1Click();
  Exec("UPDATE tmpord1 SET S_PRICE = 9, FG_BILL = 1, P_BILL = 'X', V_STATUS = '1'");
  w->Navigate(0);
  w->findChild<QTableView*>("DBGrid2")->selectRow(0);
  w->BitBtn3Click();
  w->Button1Click();
  w->BitBtn1Click();
  Line(w, "P002", "2");
  w->Button1Click();
  std::vector<Row> lines = Rows("SELECT * FROM tmpord1 ORDER BY AUTO");
  ASSERT_EQ(lines.size(), 2u) << Messages();
  EXPECT_EQ(std::stod(lines[1]["S_PRICE"]), 0);
  EXPECT_EQ(lines[1]["FG_BILL"], "0");
  EXPECT_EQ(lines[1]["P_BILL"], "");
  EXPECT_EQ(std::stod(lines[1]["STK_POST"]), 3);
}

TEST_F(DocumentWindowsTest, ConfirmWithoutAFoundProductWritesNothing) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001");
  w->BitBtn1Click();
  Type(w, "MaskEdit1", "NOPE");
  w->MaskEdit1KeyPress();  // nothing found, no message
  Type(w, "Edit5", "1");
  ui->Clear();
  w->Button2Click();
  EXPECT_EQ(ui->Messages(), QStringList{U("ยังไม่ได้กำหนดรายการสินค้า...")});
  EXPECT_TRUE(Rows("SELECT * FROM invoice1").empty());
}

TEST_F(DocumentWindowsTest, DeliveryDateIsCheckedAndTheRowMadeWhenMissing) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001");
  Exec("DELETE FROM send");
  w->Button15Click();
  Type(w, "Edit16", "E01");
  Type(w, "MaskEdit2", "31/02/2550");
  Type(w, "Edit25", "TRK1");
  ui->Clear();
  w->Button8Click();
  EXPECT_EQ(ui->Messages(), QStringList{U("ข้อมูล วันที่ ไม่ถูกต้อง ...")});
  EXPECT_TRUE(Rows("SELECT * FROM send").empty());
  EXPECT_TRUE(w->Editor().DeliveryPanelOpen());
  Type(w, "MaskEdit2", "05/03/2550");
  w->findChild<toolkit::forms::RadioGroup*>("RadioGroup4")->SetItemIndex(1);
  w->Button8Click();
  std::vector<Row> send = Rows("SELECT * FROM send");
  ASSERT_EQ(send.size(), 1u) << Messages();
  EXPECT_EQ(send[0]["SEND_REF"], "TRK1");
  EXPECT_EQ(send[0]["SEND_PER_NO"], "E01");
  EXPECT_EQ(Rows("SELECT FG_SEND FROM invoice")[0]["FG_SEND"], "1");
  EXPECT_EQ(Text(w, "MaskEdit2"), "05/03/2550");
}

// Another workstation holds the sales tables for itself while this one saves a header,
// reloads the document and deletes a line.
TEST_F(DocumentWindowsTest, LockHeldByAnotherWorkstation) {
  // The other workstation is a process started while this one holds no open file, so the
  // two share no file handle (and so no locks).
  vel::components_testing::Peer peer;
  peer.Start([&] {
    if (peer.Wait() != 'g') return 1;
    auto db = std::make_unique<vel::TVelDatabase>();
    db->SetDatabaseName("LOCKER");
    db->SetDatabaseFileName(file);
    db->MultiUser = true;
    db->Open();
    vel::TVelTable header, lines;
    for (auto [table, name] : {std::pair{&header, "invoice"}, std::pair{&lines, "invoice1"}}) {
      table->SetDatabaseName("LOCKER");
      table->SetTableName(name);
      table->Exclusive = true;
      table->Open();
    }
    peer.Signal('l');
    peer.Wait();
    return 0;
  });
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001");
  w->BitBtn1Click();
  Line(w, "P001", "1");
  Line(w, "P002", "1");
  w->Button1Click();
  vel::components_testing::ShortSleeper sleeper;
  platform::ScopedSleeper fast(&sleeper);
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'l');
  w->SpeedButton4Click();
  Type(w, "DBEdit3", "MINE");
  ui->Clear();
  w->Button88Click();
  EXPECT_EQ(ui->Messages().value(0), U(msg::kLock)) << Messages();
  EXPECT_EQ(w->Editor().HeaderState(), EntryState::Edit);
  EXPECT_TRUE(Button(w, "Button88")->isEnabled()) << "save can be tried again";
  // Cancel reloads the document, which cannot be read now: the engine's message, and the
  // window goes on.
  ui->Clear();
  w->SpeedButton6Click();
  EXPECT_EQ(ui->Messages().size(), 1) << Messages();
  EXPECT_EQ(w->Editor().HeaderState(), EntryState::Normal);

  // A line delete meets the same lock: it says so, and the line stays.
  w->findChild<QTableView*>("DBGrid2")->selectRow(0);
  ui->Clear();
  ui->AnswerConfirm(true);
  w->BitBtn2Click();
  EXPECT_TRUE(ui->Messages().contains(U(msg::kLock))) << Messages();

  peer.Signal('r');
  ASSERT_EQ(peer.Join(), 0);
  EXPECT_EQ(Rows("SELECT * FROM invoice1").size(), 2u);
  EXPECT_EQ(Rows("SELECT REF_ORDER FROM invoice")[0]["REF_ORDER"], "") << "nothing half-written";
  w->SpeedButton4Click();
  Type(w, "DBEdit3", "MINE");
  w->Button88Click();
  EXPECT_EQ(Rows("SELECT REF_ORDER FROM invoice")[0]["REF_ORDER"], "MINE") << Messages();
  EXPECT_EQ(Rows("SELECT * FROM invoice").size(), 1u) << "the retry saved one document";
  EXPECT_EQ(Rows("SELECT * FROM send").size(), 1u);
}

TEST_F(DocumentWindowsTest, TwoWindowsOfOneModeSideBySide) {
  TDocumentWindow* first = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  NewHeader(first, "C001");
  NewHeader(first, "C002");
  ASSERT_EQ(Rows("SELECT * FROM invoice").size(), 2u) << Messages();
  // The main menu keeps one sales screen; a second one is made beside it as a view of its
  // own over its own connection.
  auto* second = new Tsale_button(1, [&] {
    DocumentWindowContext c;
    c.database_file = file;
    c.user_level = 1;
    return c;
  }());
  main->OpenChild(second);
  second->Navigate(0);
  EXPECT_EQ(Text(first, "DBEdit2"), "SALE1000002");
  EXPECT_EQ(Text(second, "DBEdit2"), "SALE1000001");
  first->BitBtn1Click();
  Line(first, "P001", "1");
  first->Button1Click();
  second->BitBtn1Click();
  Line(second, "P002", "2");
  second->Button1Click();
  EXPECT_EQ(Rows("SELECT * FROM invoice1 WHERE INV_NO = 'SALE1000002'").size(), 1u);
  EXPECT_EQ(Rows("SELECT * FROM invoice1 WHERE INV_NO = 'SALE1000001'").size(), 1u);
  EXPECT_EQ(first->Editor().PrintRequest(9).inv_no, "SALE1000002");
  EXPECT_EQ(second->Editor().PrintRequest(9).inv_no, "SALE1000001");
}

TEST_F(DocumentWindowsTest, QuickSaleButtonsAndEarlierProducts) {
  Exec("UPDATE declare_product SET DE_PRO_NO = 'P002' WHERE DE_NO = '003'");
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001");
  w->BitBtn1Click();
  w->ImageClick(3);
  EXPECT_EQ(Text(w, "MaskEdit1"), "P002");
  EXPECT_EQ(Text(w, "Edit5"), "1");
  w->Button2Click();
  ui->Clear();
  w->ImageClick(4);  // a button without a product
  EXPECT_EQ(ui->Messages().size(), 1);
  EXPECT_EQ(Text(w, "MaskEdit1"), "");
  w->Button1Click();
  ASSERT_EQ(Rows("SELECT PRO_NO FROM invoice1")[0]["PRO_NO"], "P002");

  // The next sale to the customer: the earlier products and the register's remark.
  NewHeader(w, "C001");
  w->Button11Click();
  auto* earlier = w->findChild<QTableView*>("DBGrid5");
  ASSERT_EQ(earlier->model()->rowCount(), 1);
  EXPECT_EQ(earlier->model()->index(0, 0).data().toString(), U("ข้าวสาร"));
  w->Button16Click();
  EXPECT_EQ(Text(w, "Memo4"), U("ชอบของสด"));
  w->Button18Click();
  w->Button12Click();
  EXPECT_EQ(Rows("SELECT REQ FROM invoice WHERE INV_NO = 'SALE1000002'")[0]["REQ"],
            "ชอบของสด");
  // Taken into a line by its name.
  w->BitBtn1Click();
  w->findChild<toolkit::forms::RadioGroup*>("RadioGroup1")->SetItemIndex(1);
  Type(w, "MaskEdit1", earlier->model()->index(0, 0).data().toString());
  w->MaskEdit1KeyPress();
  w->Button2Click();
  w->Button1Click();
  EXPECT_EQ(Rows("SELECT PRO_NO FROM invoice1 WHERE INV_NO = 'SALE1000002'")[0]["PRO_NO"], "P002")
      << Messages();
}

TEST_F(DocumentWindowsTest, KeyboardOnlySale) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  auto key = [&](QWidget* target, const QString& text = {}) {
    QWidget* focus = target ? target : QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    if (!text.isEmpty()) {
      if (auto* e = qobject_cast<QLineEdit*>(focus)) e->setText(text);
      if (auto* c = qobject_cast<QComboBox*>(focus)) c->setCurrentText(text);
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(focus, &press);
  };
  w->SpeedButton1Click();  // "เ&พิ่ม" (Alt+พ)
  QLineEdit* party = w->findChild<QLineEdit*>("Edit2");
  party->setFocus();
  key(party, "C001");
  key(w->findChild<QComboBox*>("ComboBox3"), U("สมศรี"));
  key(w->findChild<QLineEdit*>("DBEdit3"), "KB-1");
  key(w->findChild<QLineEdit*>("DBEdit6"), "0");
  key(Button(w, "Button88"));
  ASSERT_EQ(Rows("SELECT * FROM invoice").size(), 1u) << Messages();
  w->BitBtn1Click();
  key(w->findChild<QLineEdit*>("MaskEdit1"), "P001");
  key(w->findChild<QLineEdit*>("DBEdit17"));
  key(w->findChild<QLineEdit*>("DBEdit18"));
  key(w->findChild<QLineEdit*>("Edit5"), "3");
  key(w->findChild<QLineEdit*>("Edit10"));
  key(w->findChild<QLineEdit*>("Edit6"), "0");
  key(Button(w, "Button2"));
  std::vector<Row> lines = Rows("SELECT * FROM invoice1");
  ASSERT_EQ(lines.size(), 1u) << Messages();
  EXPECT_EQ(std::stod(lines[0]["PRO_QTY"]), 3);
  EXPECT_EQ(Rows("SELECT REF_ORDER FROM invoice")[0]["REF_ORDER"], "KB-1");
}

// A page or panel that closes while it holds the focus hands it to the control its window
// names for what it did, never on to whatever comes next in the window (a button the next
// Enter would press): the delivery record's panel and the requirements page to the button
// that opens them again, the general window's search page to the lines of the document
// found, the sales screen's to the party code, the item panel to the lines.
TEST_F(DocumentWindowsTest, APageOrPanelClosingHandsTheFocusToItsControl) {
  const struct {
    const char* name;
    const char* item;
    const char* party;
    std::function<void(TDocumentWindow*)> open, close;
    const char* inside;  // where the focus stands while it is open
    const char* focus;   // where it goes as it closes
  } cases[] = {
      {"delivery record saved", "mmoutstock", "C001",
       [](TDocumentWindow* w) { w->Button15Click(); },
       [](TDocumentWindow* w) { w->Button8Click(); }, "Edit16", "Button15"},
      {"delivery record cancelled", "mmoutstock", "C001",
       [](TDocumentWindow* w) { w->Button15Click(); },
       [](TDocumentWindow* w) { w->Button14Click(); }, "Edit16", "Button15"},
      {"requirements page left", "mmoutstock", "C001",
       [](TDocumentWindow* w) { w->Button11Click(); },
       [](TDocumentWindow* w) { w->Button12Click(); }, "Button16", "Button11"},
      {"sales screen's search left", "mmoutstock", "C001",
       [](TDocumentWindow* w) { w->SpeedButton5Click(); },
       [](TDocumentWindow* w) { w->Button6Click(); }, "Edit15", "Edit2"},
      {"general window's search left", "mminstock", "S001",
       [](TDocumentWindow* w) { w->SpeedButton5Click(); },
       [](TDocumentWindow* w) { w->Button6Click(); }, "Edit15", "DBGrid2"},
      {"item panel ended", "mminstock", "S001", [](TDocumentWindow* w) { w->BitBtn1Click(); },
       [](TDocumentWindow* w) { w->Button1Click(); }, "MaskEdit1", "DBGrid2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDocumentWindow* w = OpenFromMenu(c.item);
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(main.get());
    ui->AnswerInput(QString("000001"));
    NewHeader(w, c.party);
    ASSERT_TRUE(ui->Messages().isEmpty()) << Messages();
    c.open(w);
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(focus->objectName().toStdString(), c.inside);
    c.close(w);
    QApplication::processEvents();
    focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName().toStdString(), c.focus) << Messages();
    Close(w);
    ui->Clear();
  }
}

// Tab and Shift+Tab leave a document's memo as any field (a tab typed there was kept in the
// text); Shift+Enter still breaks its line.
TEST_F(DocumentWindowsTest, TabLeavesADocumentsMemo) {
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ASSERT_NE(w, nullptr);
  QApplication::setActiveWindow(main.get());
  ui->AnswerInput(QString("000001"));
  w->SpeedButton1Click();
  auto* landmark = w->findChild<QPlainTextEdit*>("Memo1");
  ASSERT_NE(landmark, nullptr);
  ASSERT_FALSE(landmark->isReadOnly());
  auto key = [](int k, Qt::KeyboardModifiers m, const QString& text) {
    vel_testing::SendKey(QApplication::focusWidget(), k, text, m);
    QApplication::processEvents();
  };
  landmark->setFocus(Qt::MouseFocusReason);
  key(Qt::Key_A, {}, "a");
  key(Qt::Key_Return, Qt::ShiftModifier, "\r");
  key(Qt::Key_B, {}, "b");
  key(Qt::Key_Tab, {}, "\t");
  EXPECT_FALSE(landmark->hasFocus());
  EXPECT_EQ(landmark->toPlainText(), "a\nb");
  landmark->setFocus(Qt::MouseFocusReason);
  key(Qt::Key_Backtab, Qt::ShiftModifier, {});
  EXPECT_FALSE(landmark->hasFocus());
  EXPECT_EQ(landmark->toPlainText(), "a\nb");
  w->SpeedButton6Click();
  Close(w);
}

TEST_F(DocumentWindowsTest, VatSettingTurnsEveryMenuModeEven) {
  Exec("UPDATE prismsys SET HAVE_VAT = '1'");
  struct {
    const char* item;
    int mode;
    const char* number;
  } cases[] = {{"mmoutstock", 2, "SALV2000001"},
               {"mminstock", 4, "BUYV4000001"},
               {"mmorder", 6, "TORD6000001"},
               {"mmquotation", 8, "TQUO8000001"}};
  for (const auto& c : cases) {
    TDocumentWindow* w = OpenFromMenu(c.item);
    ASSERT_NE(w, nullptr) << c.item;
    EXPECT_EQ(w->Mode(), c.mode) << c.item;
    EXPECT_FALSE(w->findChild<QLineEdit*>("DBEdit6")->isVisible()) << "no discount entry";
    ui->AnswerInput(QString("000001"));
    NewHeader(w, c.mode <= 2 || c.mode >= 7 ? "C001" : "S001");
    EXPECT_EQ(Text(w, "DBEdit2").toStdString(), c.number) << Messages();
    Close(w);
  }
}

TEST_F(DocumentWindowsTest, LevelsSeeTheirButtons) {
  struct {
    int level;
    bool changes;
  } cases[] = {{3, true}, {4, false}, {5, false}};  // counter staff reach the sale screen
  for (const auto& c : cases) {
    app::shell::Shared().gUserLevel = c.level;
    main->ApplyLevel(c.level);
    // Level 4 has no sale item.
    TDocumentWindow* w = OpenFromMenu(c.level == 4 ? "mminstock" : "mmoutstock");
    ASSERT_NE(w, nullptr) << c.level;
    EXPECT_EQ(Button(w, "SpeedButton4")->isVisible(), c.changes) << c.level;
    EXPECT_EQ(Button(w, "SpeedButton3")->isVisible(), c.changes) << c.level;
    Close(w);
  }
}

// A scanned EAN-13 code must show whole in the code columns, not cut with an ellipsis, in
// whatever font the machine draws the grid with.
TEST_F(DocumentWindowsTest, CodeColumnsShowAThirteenDigitBarcode) {
  for (const char* item : {"mmoutstock", "mminstock"}) {
    TDocumentWindow* w = OpenFromMenu(item);
    ASSERT_NE(w, nullptr) << item;
    for (const char* grid_name : {"DBGrid2", "DBGrid3"}) {
      auto* grid = w->findChild<QTableView*>(grid_name);
      if (grid == nullptr) continue;
      // The room a cell leaves its text: the column less the item's margins on both sides.
      const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
      const int room = grid->columnWidth(0) - 2 * margin;
      for (const char* code : {"8850999000011", "8888888888888"}) {
        EXPECT_EQ(grid->fontMetrics().elidedText(QString(code), Qt::ElideRight, room), QString(code))
            << item << ' ' << grid_name << " width " << grid->columnWidth(0);
      }
    }
    Close(w);
  }
}

TEST_F(DocumentWindowsTest, PrintButtonsHandTheWindowsOwnDocument) {
  std::vector<DocumentPrintRequest> printed;
  SetDocumentPrintHandler([&](const DocumentPrintRequest& r) { printed.push_back(r); });
  Exec("UPDATE prismsys SET LINE5 = '1', VIEW1 = '0'");
  TDocumentWindow* sale = OpenFromMenu("mmoutstock");
  ui->AnswerInput(QString("000001"));
  NewHeader(sale, "C001");
  TDocumentWindow* order = OpenFromMenu("mmorder");
  ui->AnswerInput(QString("000001"));
  NewHeader(order, "S001");
  sale->SpeedButton9Click();
  sale->SpeedButton10Click();
  order->SpeedButton9Click();
  SetDocumentPrintHandler(nullptr);
  ASSERT_EQ(printed.size(), 3u) << Messages();
  EXPECT_EQ(printed[0].mode, 1);
  EXPECT_EQ(printed[0].inv_no, "SALE1000001");
  EXPECT_EQ(printed[0].sub_kind, 1);
  EXPECT_EQ(printed[0].layout, "1");
  EXPECT_EQ(printed[1].sub_kind, 2);
  EXPECT_EQ(printed[2].mode, 5) << "each window prints its own mode and number";
  EXPECT_EQ(printed[2].inv_no, "TORD5000001");
  EXPECT_TRUE(printed[2].general_window);
}

// A print button pressed on a saved document goes through the program's print path (the
// composition root's handler, the dispatch, the SQL reader on this data.vel) to a preview
// whose pages hold that document as the tables store it.
struct PrintPathCase {
  const char* item;    // the menu item that opens the window
  const char* line5;   // the layout code in the settings
  const char* button;  // the print button pressed
  const char* party;
  const char* layout;  // the layout previewed
  const char* number;  // the document number given at its save
  const char* number_item;
  const char* printed_number;
  const char* total_item;
  const char* total;  // the grand total as printed
};
void PrintTo(const PrintPathCase& c, std::ostream* os) { *os << c.layout; }

class PrintPathTest : public DocumentWindowsTest,
                      public ::testing::WithParamInterface<PrintPathCase> {};

TEST_P(PrintPathTest, PrintButtonPreviewsTheSavedDocument) {
  const PrintPathCase& c = GetParam();
  // As the program starts: the windows and the reader share the file multi-user.
  app::shell::Shared().gMultiUser = true;
  Exec("UPDATE prismsys SET LINE5 = :l, VIEW1 = '0', OF_TAXID = '0105551234567'",
       {{"l", SqlValue::Text(c.line5)}});
  TDocumentWindow* w = OpenFromMenu(c.item);
  ASSERT_NE(w, nullptr);
  ui->AnswerInput(QString("000001"));
  NewHeader(w, c.party);
  w->BitBtn1Click();
  Line(w, "P001", "2");
  Line(w, "P002", "1");
  w->Button1Click();
  ASSERT_EQ(Text(w, "DBEdit2").toStdString(), c.number) << Messages();

  QPushButton* print = Button(w, c.button);
  ASSERT_NE(print, nullptr);
  ASSERT_TRUE(print->isEnabled());
  print->click();
  ASSERT_TRUE(ui->Messages().isEmpty()) << Messages();
  QPointer<toolkit::report::ReportPreview> preview = OpenPreview();
  ASSERT_TRUE(preview) << "no preview for " << c.layout;
  // The preview is named by what the paper says it is, never by the layout's inner name.
  EXPECT_FALSE(preview->report().title.isEmpty());
  EXPECT_NE(preview->report().title, c.layout);
  const toolkit::report::PageModel& model = preview->model();
  ASSERT_FALSE(model.pages.empty());
  const QStringList numbers = Texts(model, c.number_item);
  ASSERT_FALSE(numbers.isEmpty()) << model.Dump().toStdString();
  EXPECT_EQ(numbers.front().trimmed().toStdString(), c.printed_number);
  const QStringList names = Texts(model, "proName");
  EXPECT_TRUE(names.contains(U("น้ำปลาแท้"))) << names.join("|").toStdString();
  EXPECT_TRUE(names.contains(U("ข้าวสาร"))) << names.join("|").toStdString();
  const QStringList totals = Texts(model, c.total_item);
  ASSERT_FALSE(totals.isEmpty());
  EXPECT_EQ(totals.front().trimmed().toStdString(), c.total);
  preview->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(preview.isNull());
}

// Sold at 100 and 30 less the customer's 5 baht standing discount (typed into the header
// before its lines, taken by the first line that bears it); bought at 60 and 20.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PrintPathTest,
    ::testing::Values(PrintPathCase{"mmoutstock", "1", "SpeedButton9", "C001", "TPrnDO8",
                                    "SALE1000001", "docNo", "SALE-1-000001", "grandTotal",
                                    "225.00"},
                      PrintPathCase{"mmoutstock", "8", "SpeedButton10", "C001",
                                    "tPos_Slip_Detail3", "SALE1000001", "invNo", "SALE1000001",
                                    "thirdValue", "225.00"},
                      PrintPathCase{"mminstock", "1", "SpeedButton9", "S001", "TPrnINSTOCK8",
                                    "BUYS3000001", "docNo", "BUYS-3-000001", "grandTotal",
                                    "140.00"}),
    [](const auto& info) { return std::string(info.param.layout); });

// The receipt slip prints the requirements and the delivery place stored for the sale: here
// the requirements page was opened and cancelled, another till then saved the requirements
// and the delivery place, and a line was added here before the print.
TEST_F(DocumentWindowsTest, TheSlipPrintsTheStoredRequestAndDeliveryPlace) {
  app::shell::Shared().gMultiUser = true;
  Exec("UPDATE prismsys SET LINE5 = '8', VIEW1 = '0'");
  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ASSERT_NE(w, nullptr);
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C001");
  w->BitBtn1Click();
  Line(w, "P001", "1");
  w->Button1Click();
  w->Button11Click();
  w->Button17Click();
  w->Button12Click();
  Exec("UPDATE invoice SET REQ = :r WHERE INV_NO = 'SALE1000001'",
       {{"r", SqlValue::Text("โทรก่อนส่ง")}});
  Exec("UPDATE send SET SEND_NAME = :n, SEND_ADD1 = :a WHERE INV_NO = 'SALE1000001'",
       {{"n", SqlValue::Text("คุณบี")}, {"a", SqlValue::Text("99 ถนนใหม่")}});
  w->BitBtn1Click();
  Line(w, "P002", "1");
  w->Button1Click();
  ui->Clear();

  Button(w, "SpeedButton10")->click();
  ASSERT_TRUE(ui->Messages().isEmpty()) << Messages();
  QPointer<toolkit::report::ReportPreview> preview = OpenPreview();
  ASSERT_TRUE(preview);
  const toolkit::report::PageModel& model = preview->model();
  EXPECT_EQ(Texts(model, "request"), QStringList{U("***  โทรก่อนส่ง")});
  EXPECT_EQ(Texts(model, "receiverName"), QStringList{U("คุณบี")});
  const QStringList address = Texts(model, "receiverAddress");
  ASSERT_EQ(address.size(), 1);
  EXPECT_TRUE(address.front().startsWith(U("99 ถนนใหม่"))) << address.front().toStdString();
  preview->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct GeneralCase {
  const char* item;
  int mode;
  const char* table;
  const char* line_table;
  const char* first;
  bool moves_stock;
};
void PrintTo(const GeneralCase& c, std::ostream* os) { *os << c.item; }

class GeneralWindowTest : public DocumentWindowsTest,
                          public ::testing::WithParamInterface<GeneralCase> {};

TEST_P(GeneralWindowTest, AddLinesEditDelete) {
  const GeneralCase& c = GetParam();
  TDocumentWindow* w = OpenFromMenu(c.item);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Mode(), c.mode);
  ui->AnswerInput(QString("000001"));
  NewHeader(w, c.mode <= 6 ? "S001" : "C001");
  ASSERT_EQ(w->Editor().HeaderState(), EntryState::Normal) << Messages();
  EXPECT_EQ(Text(w, "DBEdit2").toStdString(), c.first);
  w->BitBtn1Click();
  Line(w, "P001", "10");
  Line(w, "P002", "4");
  w->Button1Click();
  std::string lines = c.line_table;
  EXPECT_EQ(Rows("SELECT * FROM " + lines).size(), 2u) << Messages();
  EXPECT_EQ(StockOnHand("P001"), c.moves_stock ? 60 : 50);

  w->findChild<QTableView*>("DBGrid2")->selectRow(0);
  w->BitBtn3Click();
  Type(w, "Edit5", "12");
  w->Button2Click();
  EXPECT_EQ(StockOnHand("P001"), c.moves_stock ? 62 : 50);

  // The lines took the customer's standing discount; a delete may not leave it above what
  // is left, so it is lowered first.
  w->SpeedButton4Click();
  Type(w, "DBEdit6", "0");
  w->Button88Click();
  ASSERT_EQ(w->Editor().HeaderState(), EntryState::Normal) << Messages();
  for (int i = 0; i < 2; ++i) {
    w->findChild<QTableView*>("DBGrid2")->selectRow(0);
    ui->AnswerConfirm(true);
    w->BitBtn2Click();
  }
  EXPECT_TRUE(Rows("SELECT * FROM " + lines).empty()) << Messages();
  ui->AnswerConfirm(true);
  ui->AnswerConfirm(true);
  w->SpeedButton3Click();
  EXPECT_TRUE(Rows(std::string("SELECT * FROM ") + c.table).empty()) << Messages();
  EXPECT_EQ(StockOnHand("P001"), 50);
}

INSTANTIATE_TEST_SUITE_P(Modes, GeneralWindowTest,
                         ::testing::Values(GeneralCase{"mminstock", 3, "order0", "order1", "BUYS3000001", true},
                                           GeneralCase{"mmorder", 5, "tmpord", "tmpord1", "TORD5000001", false},
                                           GeneralCase{"mmquotation", 7, "quotation",
                                                       "quotation1", "TQUO7000001", false}),
                         [](const auto& info) { return std::string(info.param.table); });

// ---- another till's insert or delete before the row the person chose ----

// The other till, a process of its own: on 'g' it runs change on its own connection and
// answers 'k' ('x' when it failed); it ends at 'q'.
void StartChangingTill(vel::components_testing::Peer& peer, const std::string& file,
                       const std::function<bool(DocumentService&)>& change) {
  peer.Start([&peer, file, change] {
    if (peer.Wait() != 'g') return 3;
    bool ok = false;
    {
      DocumentDatabase db(file);
      DocumentService service(db, nullptr);
      ok = change(service);
    }
    peer.Signal(ok ? 'k' : 'x');
    return peer.Wait() == 'q' ? 0 : 4;
  });
}

// The grid's selected row's text in a column ("" when none is selected).
QString SelectedText(QWidget* w, const char* grid_name, int column) {
  auto* grid = w->findChild<QTableView*>(grid_name);
  const QModelIndexList rows = grid->selectionModel()->selectedRows();
  return rows.isEmpty() ? QString() : grid->model()->index(rows.first().row(), column).data().toString();
}

enum class SearchChoice {
  Typed,
  ClickedAsTheGridReadIt,
  ClickedAfterAnEarlierEnter,
  TypedThenDeletedElsewhere,
};

struct SearchBackCase {
  const char* name;
  const char* item;   // the main menu's item of the window
  int mode;
  const char* party;
  const char* head;   // the series: the mode's first five characters
  SearchChoice choice;
};
void PrintTo(const SearchBackCase& c, std::ostream* os) { *os << c.name; }

class SearchBackTest : public DocumentWindowsTest,
                       public ::testing::WithParamInterface<SearchBackCase> {};

// Five documents of the mode; the search page is open. The other till deletes the first
// and makes a new one (the sixth), so that every document moves up one row in the list. The
// document typed (the fourth) or clicked (the third as the grid shows it) is the one the
// search page shows as chosen and the one back opens: never the one at its old position.
// The first, typed and then deleted at the other till, is not found: the window says so
// and stays on the document it showed.
TEST_P(SearchBackTest, OpensTheDocumentChosen) {
  const SearchBackCase& c = GetParam();
  const auto number = [&c](int i) { return std::string(c.head) + "00000" + std::to_string(i); };
  vel::components_testing::Peer peer;
  StartChangingTill(peer, file, [&c, number](DocumentService& service) {
    const DocumentContext ctx{c.mode, "0",
                              c.mode == 1 ? DocumentWindow::SalesScreen : DocumentWindow::General};
    if (!service.DeleteDocument(ctx, number(1)).ok()) return false;
    DocumentHeader h;
    h.inv_date = h.due_date = "01/08/2551";
    h.cust_no = c.party;
    h.cust_name = "อีกเครื่อง";
    return service.SaveHeader(ctx, h, nullptr, true).ok() && h.inv_no == number(6);
  });

  TDocumentWindow* w = OpenFromMenu(c.item);
  ASSERT_NE(w, nullptr);
  ui->AnswerInput(QString("000001"));
  for (int i = 0; i < 5; ++i) NewHeader(w, c.party);
  ASSERT_EQ(Text(w, "DBEdit2").toStdString(), number(5)) << Messages();
  w->SpeedButton5Click();
  const auto other_till = [&peer] {
    peer.Signal('g');
    return peer.Wait();
  };
  std::string chosen;
  switch (c.choice) {
    case SearchChoice::Typed:
      chosen = number(4);
      Type(w, "Edit15", QString::fromStdString(chosen));
      w->Edit15KeyPress();
      ASSERT_EQ(other_till(), 'k');
      break;
    case SearchChoice::ClickedAsTheGridReadIt:
      // The grid read the list as the page opened; the person clicks its third row.
      ASSERT_EQ(other_till(), 'k');
      chosen = number(3);
      w->DBGrid4CellClick(2);
      break;
    case SearchChoice::ClickedAfterAnEarlierEnter:
      // An Enter read the list before the other till's change, another after it.
      Type(w, "Edit15", QString::fromStdString(number(2)));
      w->Edit15KeyPress();
      ASSERT_EQ(other_till(), 'k');
      Type(w, "Edit15", QString::fromStdString(number(6)));
      w->Edit15KeyPress();
      EXPECT_EQ(Text(w, "Edit15").toStdString(), number(6));
      chosen = number(3);
      w->DBGrid4CellClick(1);
      break;
    case SearchChoice::TypedThenDeletedElsewhere:
      Type(w, "Edit15", QString::fromStdString(number(1)));
      w->Edit15KeyPress();
      ASSERT_EQ(other_till(), 'k');
      ui->Clear();
      w->Button6Click();
      EXPECT_EQ(ui->Messages(), QStringList{U(msg::kNotFound)});
      chosen = number(5);
      break;
  }
  if (c.choice == SearchChoice::ClickedAsTheGridReadIt ||
      c.choice == SearchChoice::ClickedAfterAnEarlierEnter) {
    EXPECT_EQ(Text(w, "Edit15").toStdString(), chosen) << "another row than the one clicked";
    EXPECT_EQ(SelectedText(w, "DBGrid4", 0).toStdString(), chosen);
  }
  if (c.choice != SearchChoice::TypedThenDeletedElsewhere) w->Button6Click();
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);
  EXPECT_EQ(Text(w, "DBEdit2").toStdString(), chosen) << Messages();
  EXPECT_EQ(w->Editor().ShownNumber(), chosen);
  EXPECT_EQ(w->Editor().DocumentCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SearchBackTest,
    ::testing::Values(
        SearchBackCase{"sale_typed", "mmoutstock", 1, "C002", "SALE1", SearchChoice::Typed},
        SearchBackCase{"sale_clicked", "mmoutstock", 1, "C002", "SALE1",
                       SearchChoice::ClickedAsTheGridReadIt},
        SearchBackCase{"sale_clicked_after_an_enter", "mmoutstock", 1, "C002", "SALE1",
                       SearchChoice::ClickedAfterAnEarlierEnter},
        SearchBackCase{"sale_typed_then_deleted", "mmoutstock", 1, "C002", "SALE1",
                       SearchChoice::TypedThenDeletedElsewhere},
        SearchBackCase{"order_typed", "mmorder", 5, "S001", "TORD5", SearchChoice::Typed},
        SearchBackCase{"order_clicked", "mmorder", 5, "S001", "TORD5",
                       SearchChoice::ClickedAsTheGridReadIt},
        SearchBackCase{"order_clicked_after_an_enter", "mmorder", 5, "S001", "TORD5",
                       SearchChoice::ClickedAfterAnEarlierEnter}),
    [](const auto& info) { return std::string(info.param.name); });

enum class LineAct { Edit, Add, Delete };

struct LinesGridCase {
  const char* name;
  LineAct act;
  const char* then_current;  // the code of the line the grid is on afterwards ("" none)
  std::vector<std::string> left;  // the lines stored after a "delete line" then
};
void PrintTo(const LinesGridCase& c, std::ostream* os) { *os << c.name; }

class LinesGridTest : public DocumentWindowsTest,
                      public ::testing::WithParamInterface<LinesGridCase> {};

// A sale of P001, P002 and 8851234567895; the grid is on P002 when the other till deletes
// P001. After a line write here the grid is on the line written (none when it deleted it),
// and "delete line" deletes that line, never the one that took P002's place.
TEST_P(LinesGridTest, StaysOnTheLineWritten) {
  const LinesGridCase& c = GetParam();
  vel::components_testing::Peer peer;
  StartChangingTill(peer, file, [](DocumentService& service) {
    const DocumentContext ctx{1, "0", DocumentWindow::SalesScreen};
    for (const DocumentLine& l : service.LoadLines(1, "SALE1000001"))
      if (l.pro_no == "P001") return service.DeleteLine(ctx, "SALE1000001", l).ok();
    return false;
  });

  TDocumentWindow* w = OpenFromMenu("mmoutstock");
  ASSERT_NE(w, nullptr);
  ui->AnswerInput(QString("000001"));
  NewHeader(w, "C002", "สด");
  w->BitBtn1Click();
  Line(w, "P001", "1");
  Line(w, "P002", "1");
  Line(w, "8851234567895", "1");
  w->Button1Click();
  ASSERT_EQ(Rows("SELECT * FROM invoice1").size(), 3u) << Messages();
  w->findChild<QTableView*>("DBGrid2")->selectRow(1);
  ASSERT_EQ(SelectedText(w, "DBGrid2", 0), "P002");
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'k');
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  switch (c.act) {
    case LineAct::Edit:
      w->BitBtn3Click();
      ASSERT_EQ(Text(w, "MaskEdit1"), "P002");
      Type(w, "Edit5", "3");
      w->Button2Click();
      break;
    case LineAct::Add:
      w->BitBtn1Click();
      Line(w, "SV1", "1");
      w->Button1Click();
      break;
    case LineAct::Delete:
      ui->AnswerConfirm(true);
      w->BitBtn2Click();
      break;
  }
  EXPECT_EQ(SelectedText(w, "DBGrid2", 0).toStdString(), c.then_current) << Messages();
  // "Delete line", answered yes: the line the grid is on goes, or none.
  ui->AnswerConfirm(true);
  w->BitBtn2Click();
  std::vector<std::string> left;
  for (Row& r : Rows("SELECT PRO_NO FROM invoice1 ORDER BY AUTO")) left.push_back(r["PRO_NO"]);
  EXPECT_EQ(left, c.left) << Messages();
}

INSTANTIATE_TEST_SUITE_P(Writes, LinesGridTest,
                         ::testing::Values(LinesGridCase{"line_edited", LineAct::Edit, "P002",
                                                         {"8851234567895"}},
                                           LinesGridCase{"line_added", LineAct::Add, "SV1",
                                                         {"P002", "8851234567895"}},
                                           LinesGridCase{"line_deleted", LineAct::Delete, "",
                                                         {"8851234567895"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::documents
