// The billing windows driven as a shop would drive them, on a real data.vel with the
// billing fixture: both opened from the main menu, keys listed by due period, type and
// status, a key's status changed (and refused once the account changed elsewhere), an
// open status edit ended by a row change, the papers of a key printed as its rows show it,
// and two windows side by side keeping their own key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <functional>
#include <memory>

#include <QTemporaryDir>
#include <algorithm>

#include "app/documents/billing_window.h"
#include "app/printing/billing_printouts.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/shared_state.h"
#include "app/shell/thai_text.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/forms/thai_date_picker.h"
#include "toolkit/report/page_renderer.h"
#include "tests/app/documents/billing_fixture.h"
#include "tests/support/poppler_tools.h"

namespace app::documents {
namespace {

using toolkit::forms::RadioGroup;
using testing::StoredStatus;

QString U(const char* s) { return QString::fromUtf8(s); }

class BillingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::AddBillingDocuments(shop.path()); }
  void TearDown() override { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // A window of the side on the fixture; what its printout buttons hand over is kept.
  std::unique_ptr<TP_Bill2> Open(BillingSide side, std::unique_ptr<BillingStore> store = nullptr) {
    BillingWindowContext context;
    context.database_file = shop.path();
    context.today = QDate(2026, 12, 13);
    context.print = [this](BillingPrintout which, const BillingPrintData& data) {
      printed.push_back({which, data});
    };
    auto w = std::make_unique<TP_Bill2>(side, context, std::move(store));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    return w;
  }
  // A customer window over a store in memory holding one document of `amount` due in
  // August 2551, listed and its status edit begun.
  std::unique_ptr<TP_Bill2> EditingOneDocument(double amount, MemoryBillingStore*& memory) {
    auto store = std::make_unique<MemoryBillingStore>(BillingSide::Customer);
    memory = store.get();
    memory->documents.push_back(
        {{"ABCD2000041", "01/07/2551", "10/08/2551", "C0012", amount, 0, "09:00:00"},
         "051082C0012", "ร้าน", 0});
    auto w = Open(BillingSide::Customer, std::move(store));
    August(*w);
    w->findChild<RadioGroup*>("RadioGroup2")->SetItemIndex(0);
    w->BitBtn1Click();
    return w;
  }
  // August 2551, tax invoices.
  static void August(TP_Bill2& w) {
    w.findChild<toolkit::forms::ThaiDatePicker*>("Picker1")->setDate(QDate(2008, 8, 1));
    w.Picker1CloseUp();
    w.findChild<RadioGroup*>("RadioGroup1")->SetItemIndex(1);
  }
  // Lists the keys of August 2551's tax invoices, on the customer side those not yet dealt
  // with.
  static void ListAugust(TP_Bill2& w) {
    if (w.Side() == BillingSide::Customer) {
      August(w);
      w.findChild<RadioGroup*>("RadioGroup2")->SetItemIndex(0);
      return;
    }
    w.findChild<QComboBox*>("ComboBox1")->setEditText("08");
    w.findChild<QComboBox*>("ComboBox2")->setEditText("2551");
    w.findChild<RadioGroup*>("RadioGroup1")->SetItemIndex(1);
    w.SpeedButton2Click();
  }
  static QString Text(TP_Bill2& w, const char* label) {
    return w.findChild<QLabel*>(label)->text();
  }
  static bool On(TP_Bill2& w, const char* button) {
    return w.findChild<QPushButton*>(button)->isEnabled();
  }
  static int GridRows(TP_Bill2& w, const char* grid) {
    return w.findChild<QTableView*>(grid)->model()->rowCount();
  }

  testing::ShopDatabase shop;
  toolkit::forms::ScopedScriptedUi ui;
  std::vector<std::pair<BillingPrintout, BillingPrintData>> printed;
};

TEST_F(BillingWindowTest, BothMenuItemsOpenTheirWindow) {
  app::shell::Shared().gDatabaseFile = shop.path();
  app::shell::TMAIN main;
  app::program::RegisterBillingWindows(main);
  main.ApplyLevel(4);
  for (const auto& [item, name] : {std::pair{"mmpbill", "P_Bill2"}, std::pair{"mmrbill", "R_Bill"}}) {
    ASSERT_TRUE(main.Item(item)->isEnabled()) << item;
    main.OpenItem(item);
    ASSERT_FALSE(main.Children().isEmpty()) << ui->Messages().join("|").toStdString();
    EXPECT_EQ(main.Children().back()->objectName(), name);
  }
  main.CloseAllChildren();
}

// The customer window opened from the menu by a level-4 account: demoted at another
// workstation while the window is open, its next status save is refused with the message
// to log in again, nothing is written and the menus drop to those of nobody logged in.
TEST_F(BillingWindowTest, ASaveAfterTheAccountWasDemotedElsewhereIsRefused) {
  shop.Exec("INSERT INTO market (USRNAME, PASSWD, AC1) VALUES ('clerk', 'h4', 4)");
  app::shell::SharedState& shared = app::shell::Shared();
  shared.gDatabaseFile = shop.path();
  shared.gAccountName = "clerk";
  shared.gAccountPasswd = "h4";
  shared.gUserLevel = 4;
  {
    app::shell::TMAIN main;
    app::program::RegisterBillingWindows(main);
    main.ApplyLevel(4);
    main.OpenItem("mmpbill");
    ASSERT_FALSE(main.Children().isEmpty()) << ui->Messages().join("|").toStdString();
    auto* w = qobject_cast<TP_Bill2*>(main.Children().back());
    ASSERT_NE(w, nullptr);
    August(*w);
    w->findChild<RadioGroup*>("RadioGroup2")->SetItemIndex(0);
    w->SpeedButton2Click();
    ASSERT_EQ(GridRows(*w, "DBGrid2"), 3);
    w->BitBtn1Click();
    shop.Exec("UPDATE market SET AC1 = 5 WHERE USRNAME = 'clerk'");
    w->findChild<RadioGroup*>("RadioGroup3")->SetItemIndex(1);
    w->BitBtn2Click();
    EXPECT_EQ(ui->Messages(), QStringList{U(kRightsWithdrawn)});
    EXPECT_EQ(shared.gUserLevel, 0);
    EXPECT_FALSE(main.Item("mmback")->isEnabled());
    for (const char* no : {"ABCD2000041", "ABCD2000042", "ABCD2000043"})
      EXPECT_EQ(StoredStatus(shop.path(), "invoice", no), 0) << no;
    main.CloseAllChildren();
  }
  shared.ClearUser();
}

// A key whose documents hold two statuses: under each status filter the key's rows, the
// key total, and the billing note and receipt printed from the window (read back from a
// PDF by poppler) carry the same amount, in figures and in words; neither paper lists the
// document of the other status.
TEST_F(BillingWindowTest, TheNoteAndTheReceiptOfAKeyPrintWhatItsRowsShow) {
  testing::AddTwoStatusKey(shop.path());
  const struct {
    int status;
    const char* listed;
    const char* other;
    const char* total;
  } cases[] = {{0, "ABCD2000051", "ABCD2000052", "1,251.90"},
               {1, "ABCD2000052", "ABCD2000051", "267.50"}};
  QTemporaryDir dir;
  auto w = Open(BillingSide::Customer);
  August(*w);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    w->findChild<RadioGroup*>("RadioGroup2")->SetItemIndex(c.status);
    const std::vector<BillingKeyRow>& keys = w->Editor().Keys();
    auto row = std::find_if(keys.begin(), keys.end(), [](const BillingKeyRow& k) {
      return k.p_bill == testing::kTwoStatusKey;
    });
    ASSERT_NE(row, keys.end());
    w->findChild<QTableView*>("DBGrid1")->selectRow(static_cast<int>(row - keys.begin()));
    platform::text::Fixed4 rows_of_key;
    for (const BillingKeyRow& k : keys)
      if (k.p_bill == testing::kTwoStatusKey) rows_of_key += Cents(k.sum_total);
    ASSERT_EQ(BillingScreenAmount(rows_of_key), c.total);
    EXPECT_EQ(Text(*w, "Label_KeyTotal"), U(c.total));
    const std::string words = "<" +
                              app::shell::ThaiBahtText(QString::number(rows_of_key.ToDouble(), 'f', 2)
                                                           .toStdString()) +
                              ">";
    printed.clear();
    w->SpeedButton6Click();
    w->SpeedButton5Click();
    ASSERT_EQ(printed.size(), 2u);
    for (const auto& [which, data] : printed) {
      const bool note = which == BillingPrintout::BillingNote;
      SCOPED_TRACE(note ? "note" : "receipt");
      auto report = app::printing::MakeBillingLayout(
          note ? app::printing::BillingLayout::BillingNote : app::printing::BillingLayout::Receipt,
          app::program::BillingSheetOf(data),
          [](std::string_view amount) { return app::shell::ThaiBahtText(amount); },
          [] { return app::printing::Row(); });
      const QString pdf = dir.filePath(QString("%1_%2.pdf").arg(note ? "note" : "receipt").arg(c.status));
      ASSERT_TRUE(toolkit::report::WritePdf(report->Build(), pdf));
      const QString text = vel_testing::ThaiBaseText(vel_testing::RunTool("pdftotext", {"-layout", pdf, "-"}));
      EXPECT_TRUE(text.contains(U(c.total))) << text.toStdString();
      EXPECT_TRUE(text.contains(vel_testing::ThaiBaseText(QString::fromStdString(words))))
          << words << "\n" << text.toStdString();
      for (const char* number : {c.listed, c.other}) {
        const QString printed_number =
            note ? QString(number).insert(5, '-').insert(4, '-') : QString(number);
        EXPECT_EQ(text.contains(printed_number), number == c.listed) << number;
      }
    }
  }
}

TEST_F(BillingWindowTest, WithoutAStatusNothingIsListedThenChoosingOneReloadsAtOnce) {
  auto w = Open(BillingSide::Customer);
  EXPECT_EQ(w->windowTitle(), U("การวางบิล / เก็บเงิน  ประเภทใบส่งของ"));
  August(*w);
  EXPECT_EQ(w->windowTitle(), U("การวางบิล / เก็บเงิน  ประเภทใบกำกับภาษี"));
  EXPECT_EQ(w->findChild<toolkit::forms::ThaiDatePicker*>("Picker2")->ThaiText(), "31/08/2551");
  w->SpeedButton2Click();
  EXPECT_EQ(GridRows(*w, "DBGrid1"), 0);
  EXPECT_EQ(Text(*w, "Label_GrandTotal"), "0.00");
  for (const char* b : {"SpeedButton5", "SpeedButton6", "BitBtn4", "BitBtn1", "BitBtn2"})
    EXPECT_FALSE(On(*w, b)) << b;

  w->findChild<RadioGroup*>("RadioGroup2")->SetItemIndex(0);
  EXPECT_EQ(GridRows(*w, "DBGrid1"), 4);
  EXPECT_EQ(GridRows(*w, "DBGrid2"), 3);
  EXPECT_EQ(Text(*w, "Label_GrandTotal"), "2,849.25");
  EXPECT_EQ(Text(*w, "Label_KeyTotal"), "2,750.25");
  for (const char* b : {"SpeedButton5", "SpeedButton6", "BitBtn4", "BitBtn1"}) EXPECT_TRUE(On(*w, b)) << b;
  EXPECT_FALSE(On(*w, "BitBtn2"));
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
}

TEST_F(BillingWindowTest, SavingAStatusWritesTheWholeKeyAndEndsTheEdit) {
  auto w = Open(BillingSide::Customer);
  August(*w);
  w->findChild<RadioGroup*>("RadioGroup2")->SetItemIndex(0);
  auto* status = w->findChild<RadioGroup*>("RadioGroup3");
  EXPECT_FALSE(status->isEnabled());
  w->BitBtn1Click();
  EXPECT_TRUE(status->isEnabled());
  EXPECT_EQ(status->ItemIndex(), 0) << "the selected document's status";
  EXPECT_FALSE(On(*w, "BitBtn1"));
  EXPECT_TRUE(On(*w, "BitBtn2") && On(*w, "BitBtn3"));
  status->SetItemIndex(1);
  w->BitBtn2Click();
  for (const char* no : {"ABCD2000041", "ABCD2000042", "ABCD2000043"})
    EXPECT_EQ(StoredStatus(shop.path(), "invoice", no), 1) << no;
  EXPECT_EQ(StoredStatus(shop.path(), "invoice", "ABCD2000044"), 0) << "FG_BILL 1 keeps its status";
  EXPECT_FALSE(status->isEnabled());
  EXPECT_TRUE(On(*w, "BitBtn1"));
  EXPECT_FALSE(On(*w, "BitBtn2") || On(*w, "BitBtn3"));
  // The key list is not read again: the key stays listed until the next load.
  EXPECT_EQ(GridRows(*w, "DBGrid1"), 4);
  EXPECT_EQ(w->findChild<QTableView*>("DBGrid2")->model()->index(0, 4).data().toString(), "1");
}

TEST_F(BillingWindowTest, AFailedSaveSaysSoAndLeavesTheEditOpen) {
  MemoryBillingStore* store = nullptr;
  auto w = EditingOneDocument(10, store);
  MemoryBillingStore& memory = *store;
  ASSERT_EQ(GridRows(*w, "DBGrid2"), 1);
  memory.fail_with = "lock";
  w->BitBtn2Click();
  EXPECT_EQ(ui->Messages(), QStringList{U("ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ")});
  EXPECT_TRUE(On(*w, "BitBtn2") && On(*w, "BitBtn3")) << "save can be tried again";
  EXPECT_EQ(memory.documents[0].doc.fg_ok, 0);
  memory.fail_with.clear();
  w->BitBtn3Click();
  EXPECT_TRUE(On(*w, "BitBtn1"));
  EXPECT_FALSE(On(*w, "BitBtn2"));
  EXPECT_EQ(memory.status_writes, 0) << "cancel writes nothing";
}

// The key's document changed or gone at another till after it was listed: neither paper
// of the key nor the list of keys is made and a status save writes nothing, each telling
// the person to process the key again. Processed again, the key prints.
TEST_F(BillingWindowTest, PapersAndSavesOfADocumentChangedSinceItWasListedAreRefused) {
  const struct {
    const char* name;
    std::function<void(std::vector<MemoryBillingStore::Document>&)> change;
    const char* paper;  // what the note and the receipt are told
    const char* save;   // what the save is told
  } cases[] = {
      {"a line added", [](auto& docs) { docs[0].doc.sum_total = 127; },
       "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ...  เลขที่ : ABCD2000041  "
       "ยอดเงินที่แสดง : 31.00  ยอดเงินที่บันทึกไว้ : 127.00  กรุณากด ประมวลผล ใหม่อีกครั้ง",
       "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้ ...  เลขที่ : ABCD2000041  "
       "ยอดเงินที่แสดง : 31.00  ยอดเงินที่บันทึกไว้ : 127.00  กรุณากด ประมวลผล ใหม่อีกครั้ง"},
      {"deleted, its number given again", [](auto& docs) { docs[0].doc.inv_time = "16:00:00"; },
       "ใบสำคัญนี้ถูกลบจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ... เลขที่ : ABCD2000041  "
       "กรุณากด ประมวลผล ใหม่อีกครั้ง",
       "ใบสำคัญนี้ถูกลบจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้ ... เลขที่ : ABCD2000041"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBillingStore* store = nullptr;
    auto w = EditingOneDocument(31, store);
    MemoryBillingStore& memory = *store;
    ASSERT_EQ(GridRows(*w, "DBGrid2"), 1);
    c.change(memory.documents);
    ui->Clear();
    printed.clear();
    w->SpeedButton6Click();
    w->SpeedButton5Click();
    w->BitBtn4Click();
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(ui->Messages(), QStringList({U(c.paper), U(c.paper), U(c.paper)}));
    ui->Clear();
    w->findChild<RadioGroup*>("RadioGroup3")->SetItemIndex(1);
    w->BitBtn2Click();
    EXPECT_EQ(ui->Messages(), QStringList{U(c.save)});
    EXPECT_EQ(memory.status_writes, 0);
    EXPECT_EQ(memory.documents[0].doc.fg_ok, 0);
    EXPECT_TRUE(On(*w, "BitBtn2") && On(*w, "BitBtn3")) << "the edit stays open";
    w->SpeedButton2Click();
    printed.clear();
    w->SpeedButton6Click();
    ASSERT_EQ(printed.size(), 1u) << "processed again, the key prints as stored";
    EXPECT_EQ(printed[0].second.documents.at(0).sum_total, memory.documents[0].doc.sum_total);
  }
}

// The list of keys of either side, its document's amount changed at another till after
// it was listed: "รายงาน" (the supplier's "รายงานรับวางบิล / จ่ายเงิน") prints nothing and
// says what changed; processed again, it prints the amount stored, and still does after
// this window's own status save of the key.
TEST_F(BillingWindowTest, TheListOfKeysPrintsOnlyWhatIsStored) {
  const struct {
    BillingSide side;
    const char* refused;
  } cases[] = {
      {BillingSide::Customer,
       "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ...  เลขที่ : ABCD2000041  "
       "ยอดเงินที่แสดง : 31.00  ยอดเงินที่บันทึกไว้ : 127.00  กรุณากด ประมวลผล ใหม่อีกครั้ง"},
      {BillingSide::Supplier,
       "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ...  เลขใบวางบิล : 051084S0001  "
       "ยอดเงินที่แสดง : 31.00  ยอดเงินที่บันทึกไว้ : 127.00  กรุณากด ประมวลผล ใหม่อีกครั้ง"},
  };
  for (const auto& c : cases) {
    const bool customer = c.side == BillingSide::Customer;
    SCOPED_TRACE(customer ? "customer" : "supplier");
    auto store = std::make_unique<MemoryBillingStore>(c.side);
    MemoryBillingStore& memory = *store;
    memory.documents.push_back(
        customer ? MemoryBillingStore::Document{{"ABCD2000041", "01/07/2551", "10/08/2551", "C0012",
                                                 31, 0, "09:00:00"},
                                                "051082C0012",
                                                "ร้าน",
                                                0}
                 : MemoryBillingStore::Document{
                       {"WXYZ4000001", "01/07/2551", "05/08/2551", "S0001", 31, 0, "09:00:00"},
                       "051084S0001",
                       "",
                       0});
    auto w = Open(c.side, std::move(store));
    ListAugust(*w);
    ASSERT_EQ(GridRows(*w, "DBGrid1"), 1);
    memory.documents[0].doc.sum_total = 127;  // a line added at another till
    ui->Clear();
    printed.clear();
    w->BitBtn4Click();
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(ui->Messages(), QStringList{U(c.refused)});

    ui->Clear();
    w->SpeedButton2Click();
    w->BitBtn4Click();
    ASSERT_EQ(printed.size(), 1u) << ui->Messages().join("|").toStdString();
    EXPECT_EQ(printed[0].second.keys.at(0).sum_total, 127);
    EXPECT_EQ(printed[0].second.grand_total.units(), 1270000);

    w->BitBtn1Click();
    w->findChild<RadioGroup*>("RadioGroup3")->SetItemIndex(1);
    w->BitBtn2Click();
    ASSERT_EQ(memory.documents[0].doc.fg_ok, 1);
    w->BitBtn4Click();
    EXPECT_EQ(printed.size(), 2u) << "refused after the window's own save: "
                                  << ui->Messages().join("|").toStdString();
    EXPECT_TRUE(ui->Messages().isEmpty());
  }
}

TEST_F(BillingWindowTest, SupplierSideListsAMonthAndKeepsItsStatusChoiceOpenUntilASave) {
  auto w = Open(BillingSide::Supplier);
  EXPECT_EQ(w->objectName(), "R_Bill");
  auto* month = w->findChild<QComboBox*>("ComboBox1");
  auto* year = w->findChild<QComboBox*>("ComboBox2");
  EXPECT_EQ(month->currentText(), "12");
  EXPECT_EQ(year->currentText(), "2569");
  EXPECT_FALSE(On(*w, "BitBtn4"));
  auto* status = w->findChild<RadioGroup*>("RadioGroup3");
  EXPECT_TRUE(status->isEnabled());
  month->setEditText("08");
  year->setEditText("2568");  // not in the list: typed
  w->findChild<RadioGroup*>("RadioGroup1")->SetItemIndex(1);
  EXPECT_EQ(GridRows(*w, "DBGrid1"), 0) << "choices reload only after a first load";
  w->SpeedButton2Click();
  EXPECT_TRUE(On(*w, "BitBtn4"));
  EXPECT_EQ(GridRows(*w, "DBGrid1"), 1);
  EXPECT_EQ(Text(*w, "Label_GrandTotal"), "88.00");
  year->setEditText("2551");
  w->ComboBox2Click();
  EXPECT_EQ(GridRows(*w, "DBGrid1"), 2);
  EXPECT_EQ(Text(*w, "Label_GrandTotal"), "1,684.50");
  w->BitBtn1Click();
  w->BitBtn3Click();
  EXPECT_TRUE(status->isEnabled()) << "cancel leaves it open";
  w->BitBtn1Click();
  status->SetItemIndex(2);
  w->BitBtn2Click();
  EXPECT_FALSE(status->isEnabled());
  EXPECT_EQ(StoredStatus(shop.path(), "order0", "WXYZ4000001"), 2);
  EXPECT_EQ(StoredStatus(shop.path(), "order0", "WXYZ4000002"), 2);
  EXPECT_EQ(StoredStatus(shop.path(), "order0", "WXYZ4000003"), 0);
  w->BitBtn4Click();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].first, BillingPrintout::BillingList);
  EXPECT_EQ(printed[0].second.keys.size(), 2u);
  EXPECT_EQ(printed[0].second.keys[1].cust_name, "บริษัท ส่งไว จำกัด");
}

// Two billing windows side by side: each keeps its own selection, key, documents and
// totals, and its printouts print its own key.
TEST_F(BillingWindowTest, TwoWindowsSideBySideKeepTheirOwnKeyAndSelection) {
  auto a = Open(BillingSide::Customer);
  auto b = Open(BillingSide::Customer);
  August(*a);
  a->findChild<RadioGroup*>("RadioGroup2")->SetItemIndex(0);
  August(*b);
  b->findChild<RadioGroup*>("RadioGroup1")->SetItemIndex(0);  // delivery notes
  b->findChild<RadioGroup*>("RadioGroup2")->SetItemIndex(0);
  ASSERT_EQ(GridRows(*b, "DBGrid2"), 1);

  EXPECT_EQ(a->Editor().Keys().front().p_bill, "051082C0012");
  EXPECT_EQ(GridRows(*a, "DBGrid2"), 3);
  EXPECT_EQ(Text(*a, "Label_KeyTotal"), "2,750.25");
  EXPECT_EQ(Text(*b, "Label_KeyTotal"), "300.00");

  // B changes its key's status; A's key and documents are untouched.
  b->BitBtn1Click();
  b->findChild<RadioGroup*>("RadioGroup3")->SetItemIndex(2);
  b->BitBtn2Click();
  EXPECT_EQ(StoredStatus(shop.path(), "invoice", "ABCD1000045"), 2);
  for (const char* no : {"ABCD2000041", "ABCD2000042", "ABCD2000043"})
    EXPECT_EQ(StoredStatus(shop.path(), "invoice", no), 0) << no;

  a->findChild<QTableView*>("DBGrid2")->selectRow(2);
  a->SpeedButton5Click();
  b->SpeedButton6Click();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].second.p_bill, "051082C0012");
  EXPECT_EQ(printed[0].second.documents.size(), 3u);
  EXPECT_EQ(printed[0].second.key_total.units(), 27502500);
  EXPECT_EQ(printed[0].second.party_address, "12 ถนนสุขุมวิท กรุงเทพฯ 10110");
  EXPECT_EQ(printed[1].second.p_bill, "051081C0007");
  EXPECT_EQ(printed[1].second.documents.size(), 1u);
  EXPECT_EQ(printed[1].second.key_total.units(), 3000000);
}

// A row change in the key list while a status edit is open, on each side's two keys of
// August 2551 (tax invoices; the customer side on "not yet dealt with"): the edit ends as
// cancel does, so the status chosen for the first row's key is never saved onto the next
// row's documents, also after a save of the first key was refused and left the edit open.
enum class RowChange { None, Click, DownArrow };

struct RowChangeCase {
  const char* name;
  BillingSide side;
  RowChange change;
  bool refused_first;  // a save of the first key refused first (its document changed elsewhere)
};

void PrintTo(const RowChangeCase& c, std::ostream* os) { *os << c.name; }

class BillingRowChangeTest : public BillingWindowTest,
                             public ::testing::WithParamInterface<RowChangeCase> {
 protected:
  static void ClickRow(QTableView* grid, int row) {
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    ASSERT_TRUE(grid->viewport()->rect().contains(at));
    QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &release);
  }
  static void PressDown(QTableView* grid) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(grid, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(grid, &release);
  }
};

TEST_P(BillingRowChangeTest, AStatusEditStaysWithTheKeyItWasStartedOn) {
  const RowChangeCase& c = GetParam();
  const bool customer = c.side == BillingSide::Customer;
  const std::string table = SideInfo(c.side).header_table;
  // The documents a save of each key writes; the first key's row comes first.
  const std::vector<std::string> first =
      customer ? std::vector<std::string>{"ABCD2000051"}
               : std::vector<std::string>{"WXYZ4000001", "WXYZ4000002"};
  const std::vector<std::string> second =
      customer ? std::vector<std::string>{"ABCD2000041", "ABCD2000042", "ABCD2000043"}
               : std::vector<std::string>{"WXYZ4000003"};
  auto stored = [&](const std::vector<std::string>& numbers, int status) {
    for (const std::string& no : numbers)
      EXPECT_EQ(StoredStatus(shop.path(), table, no), status) << no;
  };
  if (customer) testing::AddTwoStatusKey(shop.path());
  auto w = Open(c.side);
  ListAugust(*w);
  const std::vector<BillingKeyRow>& keys = w->Editor().Keys();
  ASSERT_GE(keys.size(), 2u);
  ASSERT_EQ(keys[0].p_bill, customer ? "051082C0002" : "051084S0001");
  ASSERT_EQ(keys[1].p_bill, customer ? "051082C0012" : "051084S0002");
  ASSERT_EQ(w->Editor().KeyRow(), 0);
  auto* status = w->findChild<RadioGroup*>("RadioGroup3");
  auto* cash = w->findChild<QLineEdit*>("M_PRICE");
  auto* grid = w->findChild<QTableView*>("DBGrid1");

  w->BitBtn1Click();
  cash->setText("1,500.00");
  status->SetItemIndex(2);
  if (c.refused_first) {
    shop.Exec("UPDATE " + table + " SET SUM_TOTAL = 999 WHERE INV_NO = '" + first[0] + "'");
    w->BitBtn2Click();
    ASSERT_EQ(ui->Messages().size(), 1);
    ASSERT_TRUE(On(*w, "BitBtn2")) << "the refused save leaves the edit open";
    ui->Clear();
  }
  switch (c.change) {
    case RowChange::None:
      break;
    case RowChange::Click:
      ClickRow(grid, 1);
      break;
    case RowChange::DownArrow:
      PressDown(grid);
      break;
  }
  if (c.change == RowChange::None) {
    w->BitBtn2Click();
    EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
    stored(first, 2);
    stored(second, 0);
    return;
  }
  ASSERT_EQ(w->Editor().KeyRow(), 1) << "the row change reached the window";
  EXPECT_EQ(w->Editor().State(), BillingState::Browsing);
  EXPECT_EQ(status->ItemIndex(), 0) << "the choice shows the new key's stored status";
  EXPECT_EQ(status->isEnabled(), !customer) << "as cancel leaves it";
  EXPECT_TRUE(On(*w, "BitBtn1"));
  EXPECT_FALSE(On(*w, "BitBtn2") || On(*w, "BitBtn3"));
  EXPECT_EQ(cash->text(), "1,500.00") << "typed amounts stay as they are";
  w->BitBtn2Click();
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
  stored(first, 0);
  stored(second, 0);

  // Begun again on the new key, the edit writes there and only there.
  w->BitBtn1Click();
  status->SetItemIndex(1);
  w->BitBtn2Click();
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
  stored(second, 1);
  stored(first, 0);
}

const RowChangeCase kRowChangeCases[] = {
    {"CustomerSavedOnItsOwnKey", BillingSide::Customer, RowChange::None, false},
    {"CustomerClickAfterEdit", BillingSide::Customer, RowChange::Click, false},
    {"CustomerClickAfterRefusedSave", BillingSide::Customer, RowChange::Click, true},
    {"CustomerDownAfterEdit", BillingSide::Customer, RowChange::DownArrow, false},
    {"CustomerDownAfterRefusedSave", BillingSide::Customer, RowChange::DownArrow, true},
    {"SupplierSavedOnItsOwnKey", BillingSide::Supplier, RowChange::None, false},
    {"SupplierClickAfterEdit", BillingSide::Supplier, RowChange::Click, false},
    {"SupplierClickAfterRefusedSave", BillingSide::Supplier, RowChange::Click, true},
    {"SupplierDownAfterEdit", BillingSide::Supplier, RowChange::DownArrow, false},
    {"SupplierDownAfterRefusedSave", BillingSide::Supplier, RowChange::DownArrow, true},
};

INSTANTIATE_TEST_SUITE_P(Sides, BillingRowChangeTest, ::testing::ValuesIn(kRowChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The next key's documents cannot be read (the disk): the row change still ends the edit,
// and the buttons say so; nothing is written.
TEST_F(BillingWindowTest, ARowChangeWhoseDocumentsCannotBeReadStillEndsTheEdit) {
  MemoryBillingStore* store = nullptr;
  auto w = EditingOneDocument(10, store);
  MemoryBillingStore& memory = *store;
  memory.documents.push_back(
      {{"ABCD2000061", "01/07/2551", "12/08/2551", "C0013", 20, 0, "09:00:00"},
       "051082C0013",
       "ร้านมั่นคง",
       0});
  w->SpeedButton2Click();
  w->BitBtn1Click();
  ASSERT_EQ(w->Editor().Keys().size(), 2u);
  ASSERT_TRUE(On(*w, "BitBtn2"));
  w->findChild<RadioGroup*>("RadioGroup3")->SetItemIndex(1);
  memory.fail_with = "disk";
  w->findChild<QTableView*>("DBGrid1")->selectRow(1);
  EXPECT_EQ(ui->Messages().size(), 1);
  memory.fail_with.clear();
  EXPECT_EQ(w->Editor().State(), BillingState::Browsing);
  EXPECT_FALSE(On(*w, "BitBtn2") || On(*w, "BitBtn3"));
  EXPECT_FALSE(w->findChild<RadioGroup*>("RadioGroup3")->isEnabled());
  // Nothing of the first key's is held under the second key's row.
  EXPECT_TRUE(w->Editor().Documents().empty());
  w->BitBtn2Click();
  EXPECT_EQ(memory.status_writes, 0);
}

TEST_F(BillingWindowTest, TheFromDateSetsTheToDateToTheEndOfItsMonth) {
  auto w = Open(BillingSide::Customer);
  auto* from = w->findChild<toolkit::forms::ThaiDatePicker*>("Picker1");
  auto* to = w->findChild<toolkit::forms::ThaiDatePicker*>("Picker2");
  EXPECT_EQ(from->ThaiText(), "01/12/2569");
  EXPECT_EQ(to->ThaiText(), "31/12/2569");
  const std::pair<QDate, const char*> cases[] = {{QDate(2008, 2, 15), "29/02/2551"},
                                                 {QDate(2009, 2, 1), "28/02/2552"},
                                                 {QDate(2008, 4, 30), "30/04/2551"}};
  for (const auto& [date, end] : cases) {
    from->setDate(date);
    w->Picker1DblClick();
    EXPECT_EQ(to->ThaiText(), end);
  }
}

}  // namespace
}  // namespace app::documents
