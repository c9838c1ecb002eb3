// Billing by key on a real data.vel: the key lists and documents both sides select, the
// totals, the status change of a whole key, and a second workstation's lock rolling the
// whole key back. The editor runs over the SQL store, as the windows do.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/documents/billing_editor.h"
#include "app/documents/document_number.h"
#include "app/documents/document_service.h"
#include "app/shell/sql_connection.h"
#include "engine/components/database.h"
#include "engine/components/table.h"
#include "platform/os/system.h"
#include "tests/app/documents/billing_fixture.h"
#include "tests/engine/components/peer_process.h"

namespace app::documents {
namespace {

using testing::AddBillingDocuments;
using testing::StoredStatus;

constexpr char kKey[] = "051082C0012";

std::vector<std::string> KeysOf(const BillingEditor& e) {
  std::vector<std::string> keys;
  for (const BillingKeyRow& k : e.Keys()) keys.push_back(k.p_bill);
  return keys;
}
std::vector<std::string> NumbersOf(const BillingEditor& e) {
  std::vector<std::string> numbers;
  for (const BillingDocument& d : e.Documents()) numbers.push_back(d.inv_no);
  return numbers;
}

BillingSelection Range(const char* from, const char* to, int type, int status) {
  return {DateSortKey(from), DateSortKey(to), type, status};
}
BillingSelection Month(const char* year, const char* month, int type) {
  const std::string key = MonthKey(year, month);
  return {key, key, type, -1};
}

// The editor of a side over a file, listing August 2551's tax invoices (the customer side
// those not yet dealt with), and the header table its saves write.
struct AugustEditor {
  AugustEditor(BillingSide side, const std::string& path)
      : store(OpenSqlBillingStore(side, path)),
        editor(side, *store),
        table(SideInfo(side).header_table) {
    editor.Load(side == BillingSide::Customer ? Range("01/08/2551", "31/08/2551", 1, 0)
                                              : Month("2551", "08", 1));
  }
  std::unique_ptr<BillingStore> store;
  BillingEditor editor;
  std::string table;
};

class BillingTest : public ::testing::Test {
 protected:
  void SetUp() override { AddBillingDocuments(shop.path()); }
  testing::ShopDatabase shop;
};

struct EdgeCase {
  const char* name;
  BillingSide side;
  BillingSelection selection;
  std::vector<std::string> keys;       // the key list's rows
  std::vector<std::string> documents;  // of the first row's key
  const char* grand_total;
  const char* key_total;  // customer side only
};

TEST_F(BillingTest, EdgeCasesOfBothSidesOnOneShop) {
  const std::string k = kKey;
  const EdgeCase cases[] = {
      {"three_sales_of_a_month_share_one_key", BillingSide::Customer,
       Range("01/08/2551", "31/08/2551", 1, 0),
       {k, k, k, k},  // the FG_BILL 1 document is listed, but is not among the key's documents
       {"ABCD2000041", "ABCD2000042", "ABCD2000043"},
       "2,849.25",
       "2,750.25"},
      {"a_range_from_the_15th", BillingSide::Customer, Range("15/08/2551", "31/08/2551", 1, 0),
       {k, k, k},
       {"ABCD2000042", "ABCD2000043"},
       "1,849.15",
       "1,750.15"},
      {"no_status_chosen_lists_nothing", BillingSide::Customer,
       Range("01/08/2551", "31/08/2551", 1, -1), {}, {}, "0.00", "0.00"},
      {"delivery_notes_are_type_1", BillingSide::Customer, Range("01/08/2551", "31/08/2551", 0, 0),
       {"051081C0007"}, {"ABCD1000045"}, "300.00", "300.00"},
      {"status_filter_selects_the_paid", BillingSide::Customer,
       Range("01/08/2551", "31/08/2551", 1, 1), {"051082C0013"}, {"ABCD2000047"}, "450.00",
       "450.00"},
      {"mode_4_keys_of_august_and_not_mode_3", BillingSide::Supplier, Month("2551", "08", 1),
       {"051084S0001", "051084S0002"},
       {"WXYZ4000001", "WXYZ4000002"},  // WXYZ4000006 has FG_BILL 1: summed, not listed
       "1,684.50",
       ""},
      {"mode_3_keys", BillingSide::Supplier, Month("2551", "08", 0), {"051083S0001"},
       {"WXYZ3000004"}, "777.00", ""},
      {"a_typed_year_not_in_the_list", BillingSide::Supplier, Month("2568", "08", 1),
       {"068084S0001"}, {"WXYZ4000005"}, "88.00", ""},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = OpenSqlBillingStore(c.side, shop.path());
    BillingEditor editor(c.side, *store);
    EXPECT_EQ(editor.Load(c.selection), "");
    EXPECT_EQ(KeysOf(editor), c.keys);
    EXPECT_EQ(NumbersOf(editor), c.documents);
    EXPECT_EQ(BillingScreenAmount(editor.GrandTotal()), c.grand_total);
    if (c.side == BillingSide::Customer) {
      EXPECT_EQ(BillingScreenAmount(editor.KeyTotal()), c.key_total);
    }
    EXPECT_EQ(editor.CanPrint(), !c.keys.empty());
    EXPECT_EQ(editor.CanEdit(), !c.documents.empty());
  }
}

TEST_F(BillingTest, SupplierRowsCarryTheSupplierNameAndTheSumOfTheKey) {
  auto store = OpenSqlBillingStore(BillingSide::Supplier, shop.path());
  BillingEditor editor(BillingSide::Supplier, *store);
  editor.Load(Month("2551", "08", 1));
  ASSERT_EQ(editor.Keys().size(), 2u);
  EXPECT_EQ(editor.Keys()[0].cust_name, "ห้างหุ้นส่วน เจริญค้าส่ง");
  EXPECT_DOUBLE_EQ(editor.Keys()[0].sum_total, 1284.50);
  EXPECT_EQ(editor.Keys()[1].cust_name, "บริษัท ส่งไว จำกัด");
}

TEST_F(BillingTest, StatusOfAWholeKeyChangesAndLeavesOtherDocumentsAlone) {
  for (BillingSide side : {BillingSide::Customer, BillingSide::Supplier}) {
    const bool customer = side == BillingSide::Customer;
    SCOPED_TRACE(customer ? "customer" : "supplier");
    AugustEditor august(side, shop.path());
    BillingEditor& editor = august.editor;
    const std::string& table = august.table;
    EXPECT_EQ(editor.BeginEdit(), 0);
    EXPECT_EQ(editor.Save(1), "");
    EXPECT_EQ(editor.State(), BillingState::Browsing);
    for (const std::string& no : NumbersOf(editor)) EXPECT_EQ(StoredStatus(shop.path(), table, no), 1) << no;
    for (const BillingDocument& d : editor.Documents()) EXPECT_EQ(d.fg_ok, 1) << "read again";
    // The key's FG_BILL 1 document, the next month and the other party keep theirs.
    for (const char* no : customer ? std::vector<const char*>{"ABCD2000044", "ABCD2000046", "ABCD1000045"}
                                   : std::vector<const char*>{"WXYZ4000006", "WXYZ4000003", "WXYZ4000005"})
      EXPECT_EQ(StoredStatus(shop.path(), table, no), 0) << no;
  }
}

// A status edit belongs to the key it was started on: selecting another row of the key
// list ends it, so a save then writes nothing on either key's documents.
TEST_F(BillingTest, ARowChangeEndsAStatusEditAndTheSaveWritesNothing) {
  testing::AddTwoStatusKey(shop.path());
  for (BillingSide side : {BillingSide::Customer, BillingSide::Supplier}) {
    SCOPED_TRACE(side == BillingSide::Customer ? "customer" : "supplier");
    AugustEditor august(side, shop.path());
    BillingEditor& editor = august.editor;
    ASSERT_GE(editor.Keys().size(), 2u);
    ASSERT_NE(editor.Keys()[0].p_bill, editor.Keys()[1].p_bill);
    const std::vector<std::string> first = NumbersOf(editor);
    editor.BeginEdit();
    editor.SelectKey(1);
    EXPECT_EQ(editor.State(), BillingState::Browsing);
    EXPECT_FALSE(editor.Save(2).empty());
    for (const std::string& no : first)
      EXPECT_EQ(StoredStatus(shop.path(), august.table, no), 0) << no;
    for (const std::string& no : NumbersOf(editor))
      EXPECT_EQ(StoredStatus(shop.path(), august.table, no), 0) << no;
  }
}

// A key with documents of two statuses, on the file and in the memory store: for each
// status the key list was loaded with, the key's documents are those its rows stand for,
// so the rows of the key add up to the key total (what the billing note and the receipt
// print); a status save changes exactly those documents.
TEST(BillingStatusOfAKey, TheDocumentsOfAKeyAreThoseOfTheListedStatus) {
  struct Listed {
    int status;
    std::vector<std::string> documents;
    const char* key_total;
  };
  const Listed listed[] = {
      {0, {"ABCD2000051"}, "1,251.90"},
      {1, {"ABCD2000052"}, "267.50"},
      {2, {}, "0.00"},
  };
  testing::ShopDatabase shop;
  testing::AddTwoStatusKey(shop.path());
  for (const bool on_file : {true, false}) {
    SCOPED_TRACE(on_file ? "file" : "memory");
    std::unique_ptr<BillingStore> store;
    MemoryBillingStore* memory = nullptr;
    if (on_file) {
      store = OpenSqlBillingStore(BillingSide::Customer, shop.path());
    } else {
      auto m = std::make_unique<MemoryBillingStore>(BillingSide::Customer);
      m->documents = testing::TwoStatusDocuments();
      memory = m.get();
      store = std::move(m);
    }
    auto stored_status = [&](const std::string& no) {
      if (on_file) return StoredStatus(shop.path(), "invoice", no);
      for (const MemoryBillingStore::Document& d : memory->documents)
        if (d.doc.inv_no == no) return d.doc.fg_ok;
      return -1;
    };
    BillingEditor editor(BillingSide::Customer, *store);
    for (const Listed& l : listed) {
      SCOPED_TRACE(l.status);
      editor.Load(Range("01/08/2551", "31/08/2551", 1, l.status));
      platform::text::Fixed4 rows_of_key;
      for (const BillingKeyRow& k : editor.Keys())
        if (k.p_bill == testing::kTwoStatusKey) rows_of_key += Cents(k.sum_total);
      EXPECT_EQ(NumbersOf(editor), l.documents);
      EXPECT_EQ(BillingScreenAmount(editor.KeyTotal()), l.key_total);
      EXPECT_EQ(editor.KeyTotal().units(), rows_of_key.units());
      EXPECT_EQ(editor.PrintData(false).key_total.units(), rows_of_key.units());
    }
    // Loaded on "not yet dealt with", the save covers the credit sale only.
    editor.Load(Range("01/08/2551", "31/08/2551", 1, 0));
    editor.BeginEdit();
    ASSERT_EQ(editor.Save(2), "");
    EXPECT_EQ(stored_status("ABCD2000051"), 2);
    EXPECT_EQ(stored_status("ABCD2000052"), 1) << "the money received stays received";
    // Shown again in their new status until the next load, as the key list still lists them.
    ASSERT_EQ(editor.Documents().size(), 1u);
    EXPECT_EQ(editor.Documents()[0].fg_ok, 2);
    EXPECT_EQ(BillingScreenAmount(editor.KeyTotal()), "1,251.90");
    if (on_file) {
      shell::SqlConnection(shop.path())
          .Exec("UPDATE invoice SET FG_OK = 0 WHERE INV_NO = 'ABCD2000051'");
    }
  }
}

// A status save reads the session's account as stored inside its transaction: an account
// demoted below billing, given another password or removed at another workstation saves
// nothing more from a window already open, says to log in again and loses its rights.
TEST_F(BillingTest, AStatusSaveOfAnAccountChangedElsewhereIsRefused) {
  const struct {
    const char* name;
    const char* change;
  } cases[] = {
      {"demoted", "UPDATE market SET AC1 = 5 WHERE USRNAME = 'clerk'"},
      {"password changed", "UPDATE market SET PASSWD = 'other' WHERE USRNAME = 'clerk'"},
      {"removed", "DELETE FROM market WHERE USRNAME = 'clerk'"},
  };
  for (BillingSide side : {BillingSide::Customer, BillingSide::Supplier}) {
    const bool customer = side == BillingSide::Customer;
    const std::string table = SideInfo(side).header_table;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(customer ? "customer, " : "supplier, ") + c.name);
      shop.Exec("INSERT INTO market (USRNAME, PASSWD, AC1) VALUES ('clerk', 'h4', 4)");
      int withdrawn = 0;
      auto store = OpenSqlBillingStore(side, shop.path());
      store->SetSession({"clerk", "h4", 4, [&withdrawn] { ++withdrawn; }});
      BillingEditor editor(side, *store);
      editor.Load(customer ? Range("01/08/2551", "31/08/2551", 1, 0) : Month("2551", "08", 1));
      const std::vector<std::string> numbers = NumbersOf(editor);
      ASSERT_FALSE(numbers.empty());
      // Level 4 reaches billing: a save before the change goes through.
      editor.BeginEdit();
      ASSERT_EQ(editor.Save(2), "");
      shop.Exec(c.change);
      editor.BeginEdit();
      EXPECT_EQ(editor.Save(1), kRightsWithdrawn);
      EXPECT_EQ(withdrawn, 1);
      EXPECT_EQ(editor.State(), BillingState::EditingStatus);
      for (const std::string& no : numbers)
        EXPECT_EQ(StoredStatus(shop.path(), table, no), 2) << no;
      shop.Exec("DELETE FROM market WHERE USRNAME = 'clerk'");
      for (const std::string& no : numbers)
        shop.Exec("UPDATE " + table + " SET FG_OK = 0 WHERE INV_NO = '" + no + "'");
    }
  }
}

TEST_F(BillingTest, ASingleRowWithoutAKeySaysSoAndListsNothing) {
  testing::ShopDatabase bare;
  shell::SqlConnection(bare.path())
      .Exec("INSERT INTO invoice (INV_NO, DUE_DATE, CUST_NAME, SUM_TOTAL, FG_OK, FG_BILL) "
            "VALUES ('ABCD2000001', '05/08/2551', 'no key', 10, 0, 0)");
  auto store = OpenSqlBillingStore(BillingSide::Customer, bare.path());
  BillingEditor editor(BillingSide::Customer, *store);
  EXPECT_EQ(editor.Load(Range("01/08/2551", "31/08/2551", 1, 0)), "ไม่พบข้อมูลการวางบิลนี้..");
  EXPECT_TRUE(editor.Keys().empty());
  EXPECT_TRUE(editor.Documents().empty());
  EXPECT_EQ(BillingScreenAmount(editor.GrandTotal()), "0.00");
  EXPECT_FALSE(editor.CanPrint());
}

// Another workstation holds one document of the key while this one sets the key's status:
// nothing of the key changes, and the user is told.
enum class Hold { RecordLock, ExclusiveTable };

class BillingLockTest : public BillingTest, public ::testing::WithParamInterface<Hold> {};

TEST_P(BillingLockTest, TheWholeKeyRollsBack) {
  // The other workstation is a process forked while this one holds no open file.
  vel::components_testing::Peer peer;
  const std::string path = shop.path();
  peer.Start([&] {
    if (peer.Wait() != 'g') return 1;
    vel::TVelDatabase db;
    db.SetDatabaseName("HOLDER");
    db.SetDatabaseFileName(path);
    db.MultiUser = true;
    db.Open();
    vel::TVelTable table;
    table.SetDatabaseName("HOLDER");
    table.SetTableName("invoice");
    table.Exclusive = GetParam() == Hold::ExclusiveTable;
    table.Open();
    if (GetParam() == Hold::RecordLock) {
      // The key's last document: the first two are edited before the lock is met.
      if (!table.Locate("INV_NO", {platform::dataset::Value::Text("ABCD2000043")}, {})) return 3;
      table.Edit();
    }
    peer.Signal('l');
    peer.Wait();
    if (GetParam() == Hold::RecordLock) table.Cancel();
    table.Close();
    return 0;
  });
  vel::components_testing::ShortSleeper sleeper;
  platform::ScopedSleeper fast(&sleeper);
  {
    auto store = OpenSqlBillingStore(BillingSide::Customer, path);
    BillingEditor editor(BillingSide::Customer, *store);
    editor.Load(Range("01/08/2551", "31/08/2551", 1, 0));
    ASSERT_EQ(editor.Documents().size(), 3u);
    editor.BeginEdit();
    peer.Signal('g');
    ASSERT_EQ(peer.Wait(), 'l');
    EXPECT_EQ(editor.Save(1), "ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ");
    EXPECT_EQ(editor.State(), BillingState::EditingStatus) << "save can be tried again";
    peer.Signal('r');
    ASSERT_EQ(peer.Join(), 0);
    for (const char* no : {"ABCD2000041", "ABCD2000042", "ABCD2000043"})
      EXPECT_EQ(StoredStatus(path, "invoice", no), 0) << no;
    // Once the other workstation lets go, the same save goes through.
    EXPECT_EQ(editor.Save(1), "");
  }
  for (const char* no : {"ABCD2000041", "ABCD2000042", "ABCD2000043"})
    EXPECT_EQ(StoredStatus(path, "invoice", no), 1) << no;
}

INSTANTIATE_TEST_SUITE_P(Holds, BillingLockTest,
                         ::testing::Values(Hold::RecordLock, Hold::ExclusiveTable),
                         [](const auto& info) {
                           return std::string(info.param == Hold::RecordLock ? "RecordLock"
                                                                             : "ExclusiveTable");
                         });

TEST(BillingTexts, KeyAndPeriodAsPrinted) {
  struct Case {
    const char* key;
    const char* printed;
    const char* period;
  };
  const Case cases[] = {
      {"051082C0012", "0-51-08-2-C0012", "เดือน สิงหาคม พ.ศ. 2551"},
      {"051082C001", "0-51-08-2-C001", "เดือน สิงหาคม พ.ศ. 2551"},
      {"068014S0001", "0-68-01-4-S0001", "เดือน มกราคม พ.ศ. 2568"},
      {"052113S0001", "0-52-11-3-S0001", "เดือน พฤศจิกายน พ.ศ. 2552"},
      {"052123S0001", "0-52-12-3-S0001", "เดือน ธันวาคม พ.ศ. 2552"},
      {"052133S0001", "0-52-13-3-S0001", "เดือน ธันวาคม พ.ศ. 2552"},  // any other month text
      // A Thai party code is cut by characters, never inside one.
      {"051082กข001", "0-51-08-2-กข001", "เดือน สิงหาคม พ.ศ. 2551"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintedBillingKey(c.key), c.printed) << c.key;
    EXPECT_EQ(BillingPeriodText(c.key), c.period) << c.key;
  }
  EXPECT_EQ(BillingKey("15/08/2551", "ABCD2000042", "C0012"), kKey) << "as the header save builds it";
  EXPECT_EQ(MonthKey("2551", "08"), "5108");
  EXPECT_EQ(DateSortKey("15/08/2551"), "25510815");
}

// A listed document against what is stored under its number: the time of the first save
// tells another document with the number from the listed one; the amount is compared to
// the satang, as stored, never as raw floating point; a refusal names what changed, as
// listed and as stored, and nothing that did not.
TEST(BillingListedDocuments, AreStoredAsListedOrRefusedNamingWhatChanged) {
  const BillingDocument listed{"ABCD2000041", "01/08/2551", "15/08/2551", "C0012", 0.3, 0,
                               "09:15:00"};
  auto with = [&listed](auto change) {
    BillingDocument d = listed;
    change(d);
    return std::optional<BillingDocument>(d);
  };
  const std::string changed_save =
      "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้ ...  เลขที่ : ABCD2000041  ";
  const std::string again = "  กรุณากด ประมวลผล ใหม่อีกครั้ง";
  const struct {
    const char* name;
    std::optional<BillingDocument> stored;
    std::string told;
  } cases[] = {
      {"as listed", listed, ""},
      {"the same amount summed otherwise", with([](auto& d) { d.sum_total = 0.1 + 0.2; }), ""},
      {"a satang more", with([](auto& d) { d.sum_total = 0.31; }),
       changed_save + "ยอดเงินที่แสดง : 0.30  ยอดเงินที่บันทึกไว้ : 0.31" + again},
      {"another party", with([](auto& d) { d.cust_no = "C0013"; }),
       changed_save + "รหัสที่แสดง : C0012  รหัสที่บันทึกไว้ : C0013" + again},
      {"another date", with([](auto& d) { d.inv_date = "02/08/2551"; }),
       changed_save + "วันที่ที่แสดง : 01/08/2551  วันที่ที่บันทึกไว้ : 02/08/2551" + again},
      {"another due date", with([](auto& d) { d.due_date = "20/08/2551"; }),
       changed_save + "วันครบชำระที่แสดง : 15/08/2551  วันครบชำระที่บันทึกไว้ : 20/08/2551" + again},
      {"another status", with([](auto& d) { d.fg_ok = 1; }),
       changed_save + "สถานะที่แสดง : 0 : ยังไม่ดำเนินการ  สถานะที่บันทึกไว้ : 1 : ได้รับเงินแล้ว" + again},
      {"a status no window sets", with([](auto& d) { d.fg_ok = 7; }),
       changed_save + "สถานะที่แสดง : 0 : ยังไม่ดำเนินการ  สถานะที่บันทึกไว้ : 7" + again},
      {"the amount and the status", with([](auto& d) {
         d.sum_total = 12;
         d.fg_ok = 2;
       }),
       changed_save +
           "ยอดเงินที่แสดง : 0.30  ยอดเงินที่บันทึกไว้ : 12.00  สถานะที่แสดง : 0 : "
           "ยังไม่ดำเนินการ  สถานะที่บันทึกไว้ : 2 : รอเรียกเก็บ" +
           again},
      {"gone", std::nullopt, DocumentDeletedElsewhereMessage("ABCD2000041")},
      {"another first saved with its number", with([](auto& d) { d.inv_time = "09:15:01"; }),
       DocumentDeletedElsewhereMessage("ABCD2000041")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListedRefusal(BillingUse::StatusSave, {listed}, {c.stored}), c.told) << c.name;
  }
  // Several gone are named together; a paper says it cannot print.
  BillingDocument second = listed;
  second.inv_no = "ABCD2000042";
  EXPECT_EQ(ListedRefusal(BillingUse::Print, {listed, second}, {std::nullopt, std::nullopt}),
            "ใบสำคัญนี้ถูกลบจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ... เลขที่ : ABCD2000041, "
            "ABCD2000042" + again);
}

// The supplier side's list of keys, each row a key and supplier with its sum, against the
// same selection read again: a key's sum changed to the satang, or none of its documents
// left, refuses the list naming the key; a key listed since does not.
TEST(BillingListedKeys, AreStoredAsListedOrRefusedNamingTheKey) {
  const std::vector<BillingKeyRow> listed{{"051084S0001", "S0001", "เจริญ", 1284.5, {}},
                                          {"051084S0002", "S0002", "ส่งไว", 400, {}}};
  auto with = [&listed](auto change) {
    std::vector<BillingKeyRow> rows = listed;
    change(rows);
    return rows;
  };
  const std::string changed = "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ...  ";
  const std::string again = "  กรุณากด ประมวลผล ใหม่อีกครั้ง";
  const struct {
    const char* name;
    std::vector<BillingKeyRow> stored;
    std::string told;
  } cases[] = {
      {"as listed", listed, ""},
      {"summed otherwise, read in another order", with([](auto& rows) {
         rows[0].sum_total = 1000.1 + 284.4;
         std::swap(rows[0], rows[1]);
       }),
       ""},
      {"a key listed since", with([](auto& rows) {
         rows.push_back({"051084S0003", "S0003", "", 5, {}});
       }),
       ""},
      {"a satang less", with([](auto& rows) { rows[1].sum_total = 399.99; }),
       changed + "เลขใบวางบิล : 051084S0002  ยอดเงินที่แสดง : 400.00  ยอดเงินที่บันทึกไว้ : 399.99" + again},
      {"no document of a key left", with([](auto& rows) { rows.erase(rows.begin()); }),
       changed + "เลขใบวางบิล : 051084S0001  ยอดเงินที่แสดง : 1,284.50  ยอดเงินที่บันทึกไว้ : 0.00" + again},
      {"the key's documents now of another supplier",
       with([](auto& rows) { rows[1].cust_no = "S0009"; }),
       changed + "เลขใบวางบิล : 051084S0002  ยอดเงินที่แสดง : 400.00  ยอดเงินที่บันทึกไว้ : 0.00" + again},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListedKeysRefusal(listed, c.stored), c.told) << c.name;
  }
}

TEST(BillingTotals, EachCustomerAmountIsBroughtToTwoDecimalsFirst) {
  struct Case {
    double amount;
    int64_t units;
  };
  // The stored float of 2.675 is 2.67499999...: written with two decimals it reads 2.68.
  const Case cases[] = {{2.675, 26800}, {1000.10, 10001000}, {0.005, 100}, {-2.675, -26800},
                        {1.004, 10000}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Cents(c.amount).units(), c.units) << c.amount;
  const std::pair<int64_t, const char*> shown[] = {
      {0, "0.00"},           {27502500, "2,750.25"}, {50, "0.01"},  {49, "0.00"},
      {-27502500, "-2,750.25"}, {-49, "0.00"},   {12345678900000, "1,234,567,890.00"}};
  for (const auto& [units, text] : shown)
    EXPECT_EQ(BillingScreenAmount(platform::text::Fixed4::FromUnits(units)), text) << units;
}

}  // namespace
}  // namespace app::documents
