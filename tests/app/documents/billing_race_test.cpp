// A billing window lists a key; another till, a process of its own, changes what was
// listed before this one saves the key's status or prints its papers or the list of keys: the
// document deleted and a new one saved with its number (the next number of the series is the last
// stored one plus one), a line added to it, or the account of the window demoted or
// removed while the save waits for the header table's lock the other till holds. Each is
// refused with the document (or the account) named, and nothing of the key is written.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/documents/billing_editor.h"
#include "app/documents/document_service.h"
#include "app/shell/sql_connection.h"
#include "tests/app/documents/shop_database.h"
#include "tests/engine/components/peer_process.h"

namespace app::documents {
namespace {

// What the other till does after the key was listed here.
enum class Meanwhile {
  NumberGivenAgain,            // the document deleted, another party's saved: same number
  NumberGivenAgainSameSecond,  // the same, the new one first saved at the same time of day
  LineAdded,                   // a line of 3 × 10 added: 20.00 becomes 50.00
  Deleted,                     // the document deleted
  AccountDemoted,              // with the header table locked: the account set to level 5
  AccountRemoved,              // with the header table locked: the account deleted
};
// Paper: the billing note or the receipt of the key; List: the list of keys.
enum class HereDoes { StatusSave, Paper, List };

struct BillingRaceCase {
  const char* name;
  BillingSide side;
  Meanwhile meanwhile;
  HereDoes here;
  // What the save or the paper here is told; every "#" stands for the listed number.
  std::string told;
};

void PrintTo(const BillingRaceCase& c, std::ostream* os) { *os << c.name; }

int BillingRaceMode(BillingSide side) { return side == BillingSide::Customer ? 1 : 3; }

DocumentLine BillingRaceLine(double qty) {
  DocumentLine l;
  l.pro_no = "P1";
  l.pro_name = "สินค้า P1";
  l.pro_qty = qty;
  l.unit_price = 10;
  l.cut_stock = "1";
  return l;
}

// A credit document of 2 × 10 due 15/08/2551, first saved at the given time.
DocumentHeader BillingRaceHeader(const std::string& party, const std::string& inv_time) {
  DocumentHeader h;
  h.inv_date = "01/08/2551";
  h.due_date = "15/08/2551";
  h.cust_no = party;
  h.cust_name = "คู่ค้า " + party;
  h.cust_cre = "30 วัน";
  h.sale_name = "พนักงาน";
  h.inv_time = inv_time;
  return h;
}

std::string SavedBillingRaceDocument(DocumentService& service, BillingSide side,
                                     const std::string& party, const std::string& inv_time,
                                     double qty) {
  DocumentHeader h = BillingRaceHeader(party, inv_time);
  std::vector<DocumentLine> lines{BillingRaceLine(qty)};
  const SaveOutcome out =
      service.SaveDocument({BillingRaceMode(side), "0"}, h, lines, nullptr, true);
  return out.ok() ? out.inv_no : std::string();
}

// The other till's change, each write through the document service as a window makes it.
// 0 when done as meant.
int OtherTillChanges(vel::components_testing::Peer& peer, const std::string& path,
                     BillingSide side, Meanwhile meanwhile, const std::string& inv_no) {
  const DocumentContext ctx{BillingRaceMode(side), "0"};
  DocumentDatabase db(path);
  DocumentService service(db, nullptr);
  switch (meanwhile) {
    case Meanwhile::NumberGivenAgain:
    case Meanwhile::NumberGivenAgainSameSecond:
    case Meanwhile::Deleted: {
      for (const DocumentLine& l : service.LoadLines(ctx.mode, inv_no))
        if (!service.DeleteLine(ctx, inv_no, l).ok()) return 10;
      if (!service.DeleteDocument(ctx, inv_no).ok()) return 11;
      if (meanwhile == Meanwhile::Deleted) return 0;
      const std::string again = SavedBillingRaceDocument(
          service, side, side == BillingSide::Customer ? "C0020" : "S0020",
          meanwhile == Meanwhile::NumberGivenAgain ? "16:40:05" : "09:15:00", 3);
      return again == inv_no ? 0 : 12;
    }
    case Meanwhile::LineAdded: {
      DocumentLine l = BillingRaceLine(3);
      return service.SaveLine(ctx, inv_no, l).ok() ? 0 : 13;
    }
    case Meanwhile::AccountDemoted:
    case Meanwhile::AccountRemoved: {
      db.StartTransaction();
      LockDocumentHeaders(db, SideInfo(side).header_table, inv_no);
      peer.Signal('h');
      // The save here has started and waits for the header table meanwhile.
      usleep(300 * 1000);
      app::shell::SqlConnection(path).Exec(
          meanwhile == Meanwhile::AccountDemoted
              ? "UPDATE market SET AC1 = 5 WHERE USRNAME = 'clerk'"
              : "DELETE FROM market WHERE USRNAME = 'clerk'");
      usleep(200 * 1000);
      db.Commit();
      return 0;
    }
  }
  return 14;
}

bool HoldsTheHeaderTable(Meanwhile m) {
  return m == Meanwhile::AccountDemoted || m == Meanwhile::AccountRemoved;
}

class BillingRaceTest : public ::testing::TestWithParam<BillingRaceCase> {};

TEST_P(BillingRaceTest, WhatWasListedIsStoredOrNothingIsWritten) {
  const BillingRaceCase& c = GetParam();
  const std::string table = SideInfo(c.side).header_table;
  testing::ShopDatabase shop;
  shop.AddProduct("P1", 100);
  shop.Exec("INSERT INTO market (USRNAME, PASSWD, AC1) VALUES ('clerk', 'h4', 4)");
  std::string inv_no;
  {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    inv_no = SavedBillingRaceDocument(service, c.side,
                                      c.side == BillingSide::Customer ? "C0012" : "S0012",
                                      "09:15:00", 2);
    ASSERT_FALSE(inv_no.empty());
  }

  // Forked before this process opens the file again: each till has its own connection.
  vel::components_testing::Peer peer;
  peer.Start([&peer, &c, &inv_no, path = shop.path()] {
    if (peer.Wait() != 'g') return 3;
    const int done = OtherTillChanges(peer, path, c.side, c.meanwhile, inv_no);
    peer.Signal('d');
    return peer.Wait() == 'q' ? done : 4;
  });

  int withdrawn = 0;
  std::unique_ptr<BillingStore> store = OpenSqlBillingStore(c.side, shop.path());
  store->SetSession({"clerk", "h4", 4, [&withdrawn] { ++withdrawn; }});
  BillingEditor editor(c.side, *store);
  BillingSelection august;
  if (c.side == BillingSide::Customer) {
    august = {DateSortKey("01/08/2551"), DateSortKey("31/08/2551"), 0, 0};
  } else {
    august = {MonthKey("2551", "08"), MonthKey("2551", "08"), 0, -1};
  }
  ASSERT_EQ(editor.Load(august), "");
  ASSERT_EQ(editor.Documents().size(), 1u);
  ASSERT_EQ(editor.Documents()[0].inv_no, inv_no);
  ASSERT_EQ(editor.PrintRefusal(), "") << "stored as listed before the other till";
  ASSERT_EQ(editor.ListPrintRefusal(), "") << "stored as listed before the other till";
  editor.BeginEdit();

  peer.Signal('g');
  std::string told;
  if (HoldsTheHeaderTable(c.meanwhile)) {
    ASSERT_EQ(peer.Wait(), 'h');
    told = editor.Save(1);  // waits for the other till's commit
    ASSERT_EQ(peer.Wait(), 'd');
  } else {
    ASSERT_EQ(peer.Wait(), 'd');
    told = c.here == HereDoes::StatusSave ? editor.Save(1)
           : c.here == HereDoes::Paper    ? editor.PrintRefusal()
                                          : editor.ListPrintRefusal();
  }
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0) << "the other till's change was not made as meant";

  std::string expected = c.told;
  for (size_t at = expected.find('#'); at != std::string::npos; at = expected.find('#'))
    expected.replace(at, 1, inv_no);
  EXPECT_EQ(told, expected);
  EXPECT_EQ(withdrawn, HoldsTheHeaderTable(c.meanwhile) ? 1 : 0);
  if (c.here == HereDoes::StatusSave) {
    EXPECT_EQ(editor.State(), BillingState::EditingStatus) << "the edit stays open";
  }
  // Nothing of the key written: no document of the table has a status.
  const auto settled = app::shell::SqlConnection(shop.path())
                           .Select("SELECT INV_NO FROM " + table + " WHERE FG_OK <> 0");
  EXPECT_TRUE(settled.empty()) << settled.front().at("INV_NO") << " was given a status";
}

const char kRaceGone[] = "ใบสำคัญนี้ถูกลบจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้ ... เลขที่ : #";
const char kRaceGonePaper[] =
    "ใบสำคัญนี้ถูกลบจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ... เลขที่ : #  กรุณากด ประมวลผล ใหม่อีกครั้ง";
const char kRaceGrown[] =
    "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้ ...  เลขที่ : #  ยอดเงินที่แสดง : 20.00  "
    "ยอดเงินที่บันทึกไว้ : 50.00  กรุณากด ประมวลผล ใหม่อีกครั้ง";

const char kRaceGrownPaper[] =
    "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ...  เลขที่ : #  ยอดเงินที่แสดง : 20.00  "
    "ยอดเงินที่บันทึกไว้ : 50.00  กรุณากด ประมวลผล ใหม่อีกครั้ง";
// The supplier's list of keys refused: the key listed at 20.00 is stored at `stored`.
std::string KeyListRefused(const char* stored) {
  return std::string("ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ...  เลขใบวางบิล : ") +
         "051083S0012  ยอดเงินที่แสดง : 20.00  ยอดเงินที่บันทึกไว้ : " + stored +
         "  กรุณากด ประมวลผล ใหม่อีกครั้ง";
}

INSTANTIATE_TEST_SUITE_P(
    OtherTill, BillingRaceTest,
    ::testing::Values(
        BillingRaceCase{"customer_number_given_again", BillingSide::Customer,
                        Meanwhile::NumberGivenAgain, HereDoes::StatusSave, kRaceGone},
        BillingRaceCase{"supplier_number_given_again", BillingSide::Supplier,
                        Meanwhile::NumberGivenAgain, HereDoes::StatusSave, kRaceGone},
        // The time of the first save alone cannot tell them apart: the party and amount do.
        BillingRaceCase{"number_given_again_at_the_same_second", BillingSide::Customer,
                        Meanwhile::NumberGivenAgainSameSecond, HereDoes::StatusSave,
                        "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้ ...  เลขที่ : #  "
                        "ยอดเงินที่แสดง : 20.00  ยอดเงินที่บันทึกไว้ : 30.00  รหัสที่แสดง : C0012  "
                        "รหัสที่บันทึกไว้ : C0020  กรุณากด ประมวลผล ใหม่อีกครั้ง"},
        BillingRaceCase{"customer_amount_grew", BillingSide::Customer, Meanwhile::LineAdded,
                        HereDoes::StatusSave, kRaceGrown},
        BillingRaceCase{"supplier_amount_grew", BillingSide::Supplier, Meanwhile::LineAdded,
                        HereDoes::StatusSave, kRaceGrown},
        BillingRaceCase{"note_of_a_document_deleted", BillingSide::Customer, Meanwhile::Deleted,
                        HereDoes::Paper, kRaceGonePaper},
        BillingRaceCase{"note_of_a_number_given_again", BillingSide::Customer,
                        Meanwhile::NumberGivenAgain, HereDoes::Paper, kRaceGonePaper},
        BillingRaceCase{"note_of_an_amount_grown", BillingSide::Customer, Meanwhile::LineAdded,
                        HereDoes::Paper, kRaceGrownPaper},
        // The list of keys prints the amounts it shows: one grown since refuses it.
        BillingRaceCase{"customer_list_of_an_amount_grown", BillingSide::Customer,
                        Meanwhile::LineAdded, HereDoes::List, kRaceGrownPaper},
        BillingRaceCase{"customer_list_of_a_number_given_again", BillingSide::Customer,
                        Meanwhile::NumberGivenAgain, HereDoes::List, kRaceGonePaper},
        BillingRaceCase{"supplier_list_of_an_amount_grown", BillingSide::Supplier,
                        Meanwhile::LineAdded, HereDoes::List, KeyListRefused("50.00")},
        BillingRaceCase{"supplier_list_of_a_document_deleted", BillingSide::Supplier,
                        Meanwhile::Deleted, HereDoes::List, KeyListRefused("0.00")},
        BillingRaceCase{"customer_account_demoted_while_waiting", BillingSide::Customer,
                        Meanwhile::AccountDemoted, HereDoes::StatusSave, kRightsWithdrawn},
        BillingRaceCase{"customer_account_removed_while_waiting", BillingSide::Customer,
                        Meanwhile::AccountRemoved, HereDoes::StatusSave, kRightsWithdrawn},
        BillingRaceCase{"supplier_account_demoted_while_waiting", BillingSide::Supplier,
                        Meanwhile::AccountDemoted, HereDoes::StatusSave, kRightsWithdrawn},
        BillingRaceCase{"supplier_account_removed_while_waiting", BillingSide::Supplier,
                        Meanwhile::AccountRemoved, HereDoes::StatusSave, kRightsWithdrawn}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::documents
