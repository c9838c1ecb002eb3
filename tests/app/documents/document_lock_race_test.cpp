// Two tills writing one document at the same moment, each in a process of its own: the
// other till is in the middle of its write (it holds the locks that write takes, in the
// order every document write keeps, and has written what it writes) and commits a moment
// later; the write here reads nothing of the document before it has the same locks, so it
// waits for that commit and decides on the document as the other till left it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/billing_store.h"
#include "app/documents/document_database.h"
#include "app/documents/document_editor.h"
#include "app/documents/document_service.h"
#include "app/documents/document_totals.h"
#include "app/documents/sql_document_window_store.h"
#include "tests/app/documents/shop_database.h"
#include "tests/engine/components/peer_process.h"

namespace app::documents {
namespace {

DocumentLine LockRaceItem(const std::string& pro_no, double qty) {
  DocumentLine l;
  l.pro_no = pro_no;
  l.pro_name = "สินค้า " + pro_no;
  l.pro_qty = qty;
  l.unit_price = 10;
  l.tax_rate = 7;
  l.cut_stock = "1";
  return l;
}

DocumentHeader LockRaceHeader() {
  DocumentHeader h;
  h.inv_date = "01/08/2551";
  h.due_date = "15/08/2551";
  h.cust_no = "C0012";
  h.cust_name = "ร้านทดสอบ";
  h.cust_cre = "30 วัน";
  h.sale_name = "พนักงาน";
  h.inv_time = "10:11:12";
  return h;
}

// What the other till is in the middle of when the write here starts.
enum class Other {
  FirstLineSave,   // the document's first line (10 of P1) inserted, the header totalled
  SecondLineSave,  // a second line (10 of P1) inserted, the header totalled again
  LineDelete,      // the document's one line deleted, the header totalled again
  DocumentDelete,  // the document (no lines) deleted
  HeaderSave,      // the header saved with another customer name
  BillingSave,     // the document marked collected (FG_OK 1)
};
// The write here.
enum class Here { LineSave, DocumentDelete, HeaderSave, BillingSave };

struct LockRaceCase {
  const char* name;
  Other other;
  Here here;
  bool one_line;     // the document starts with one line of 10 (else none)
  bool saved;        // what the write here answers
  std::string told;  // the message it gives
  int mode = 1;      // a sale (the customer side of billing) or 3, a purchase (the supplier's)
  bool told_names_the_document = false;  // told ends with the document's number
};

void PrintTo(const LockRaceCase& c, std::ostream* os) { *os << c.name; }

// The other till's write by hand, locks first in the order the service takes them. A
// purchase (mode 3) is only deleted or billed.
void OtherTillWrites(DocumentDatabase& db, Other other, const std::string& inv_no, int mode) {
  const std::string header_table = ModeInfo(mode).header_table;
  const Params doc{{"n", Value::Text(inv_no)}};
  auto total = [&] {
    // The totals the line save writes, from the lines as this transaction holds them.
    DocumentService service(db, nullptr);
    const DocumentTotals t =
        ComputeDocumentTotals(1, "0", service.LoadLines(1, inv_no), 0);
    db.Exec("update invoice set total = :t, after_disc = :t, tax = :x, sum_total = :s "
            "where inv_no = :n",
            {{"t", Value::Float(t.total)},
             {"x", Value::Float(t.tax)},
             {"s", Value::Float(t.sum_total)},
             {"n", Value::Text(inv_no)}});
  };
  DocumentService service(db, nullptr);
  switch (other) {
    case Other::FirstLineSave:
    case Other::SecondLineSave:
      service.LockProductStock("P1");
      LockDocumentHeaders(db, "invoice", inv_no);
      db.Exec("insert into invoice1 (inv_no, pro_no, pro_name, pro_qty, unit_price, tax_rate, "
              "price, tax, total, cut_stock, stk_post) "
              "values (:n, 'P1', 'P1', 10, 10, 7, 100, 7, 100, '1', 1)",
              doc);
      total();
      break;
    case Other::LineDelete:
      LockDocumentHeaders(db, "invoice", inv_no);
      db.Exec("delete from invoice1 where inv_no = :n", doc);
      total();
      break;
    case Other::DocumentDelete:
      LockDocumentHeaders(db, header_table, inv_no);
      db.Exec("delete from " + header_table + " where inv_no = :n", doc);
      if (IsSaleMode(mode)) db.Exec("delete from send where inv_no = :n", doc);
      break;
    case Other::HeaderSave:
      LockDocumentHeaders(db, "invoice", inv_no);
      db.Exec("update invoice set cust_name = 'ร้านใหม่' where inv_no = :n", doc);
      break;
    case Other::BillingSave:
      LockDocumentHeaders(db, header_table, inv_no);
      db.Exec("update " + header_table + " set fg_ok = 1 where inv_no = :n", doc);
      break;
  }
}

class DocumentLockRaceTest : public ::testing::TestWithParam<LockRaceCase> {};

// The refusal of a write on a document deleted at another till, followed by its number.
const std::string kDeletedNamed = "ใบสำคัญนี้ถูกลบจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้ ... เลขที่ : ";

TEST_P(DocumentLockRaceTest, TheWriteWaitsForTheOtherTillAndDecidesOnWhatItLeft) {
  const LockRaceCase& c = GetParam();
  testing::ShopDatabase shop;
  shop.AddProduct("P1", 100);
  std::string inv_no;
  DocumentHeader shown;  // the header as the till here showed it before the other wrote
  {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    std::vector<DocumentLine> lines;
    if (c.one_line) lines.push_back(LockRaceItem("P1", 10));
    DeliveryRow delivery;
    shown = LockRaceHeader();
    const SaveOutcome out = service.SaveDocument({c.mode, "0"}, shown, lines, &delivery, true);
    ASSERT_TRUE(out.ok()) << out.message;
    inv_no = out.inv_no;
  }

  // Forked before this process opens the file again: each side has a connection of its own.
  vel::components_testing::Peer peer;
  peer.Start([&peer, &c, &inv_no, path = shop.path()] {
    if (peer.Wait() != 'g') return 3;
    DocumentDatabase db(path);
    db.StartTransaction();
    OtherTillWrites(db, c.other, inv_no, c.mode);
    peer.Signal('h');
    // Long enough for the write here to have read the document, had it not waited.
    usleep(400 * 1000);
    db.Commit();
    return peer.Wait() == 'q' ? 0 : 4;
  });

  DocumentDatabase db(shop.path());
  DocumentService service(db, nullptr);
  std::unique_ptr<BillingStore> billing = OpenSqlBillingStore(
      IsSaleMode(c.mode) ? BillingSide::Customer : BillingSide::Supplier, shop.path(), 0);
  // The document as the billing window listed it before the other till wrote.
  const BillingDocument listed = billing->Stored({inv_no}).front().value_or(BillingDocument{});
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'h');
  SaveOutcome out;
  switch (c.here) {
    case Here::LineSave: {
      DocumentLine line = LockRaceItem("P1", 5);
      out = service.SaveLine({1, "0"}, inv_no, line);
      break;
    }
    case Here::DocumentDelete:
      out = service.DeleteDocument({c.mode, "0"}, inv_no);
      break;
    case Here::HeaderSave: {
      DocumentHeader h = shown;
      h.sale_name = "พนักงานใหม่";
      out = service.SaveHeader({1, "0"}, h, nullptr, false);
      break;
    }
    case Here::BillingSave:
      try {
        out.message = billing->SetStatus({listed}, 1);
        out.status = out.message.empty() ? SaveStatus::Saved : SaveStatus::Refused;
      } catch (const std::exception& e) {
        out.message = e.what();
      }
      break;
  }
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);
  EXPECT_EQ(out.ok(), c.saved) << out.message;
  EXPECT_EQ(out.message, c.told_names_the_document ? c.told + inv_no : c.told);

  // Whatever the order: no line without its header, a header whose totals are its lines',
  // both tills' changes kept.
  const std::optional<DocumentHeader> header = service.LoadHeader(c.mode, inv_no);
  const std::vector<DocumentLine> lines = service.LoadLines(c.mode, inv_no);
  EXPECT_EQ(header.has_value(), c.other != Other::DocumentDelete &&
                                    !(c.here == Here::DocumentDelete && c.saved));
  if (!header) {
    EXPECT_TRUE(lines.empty()) << lines.size() << " lines left without their header";
    return;
  }
  const DocumentTotals totals = ComputeDocumentTotals(c.mode, "0", lines, 0);
  EXPECT_DOUBLE_EQ(header->total, totals.total) << lines.size() << " lines";
  EXPECT_DOUBLE_EQ(header->sum_total, totals.sum_total);
  if (c.other == Other::HeaderSave) {
    EXPECT_EQ(header->cust_name, "ร้านใหม่");
  }
  if (c.here == Here::HeaderSave) {
    EXPECT_EQ(header->sale_name, "พนักงานใหม่");
  }
  if (c.other == Other::BillingSave || c.here == Here::BillingSave) {
    EXPECT_EQ(header->fg_ok, 1) << "the collection status was overwritten";
  }
  double sold = 0;
  for (const DocumentLine& l : lines) sold += l.pro_qty;
  EXPECT_DOUBLE_EQ(service.StockOnHand("P1"), 100 - sold);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, DocumentLockRaceTest,
    ::testing::Values(
        LockRaceCase{"delete_meets_a_first_line_save", Other::FirstLineSave,
                     Here::DocumentDelete, false, false, kDocumentHasLines},
        LockRaceCase{"line_save_meets_a_delete", Other::DocumentDelete, Here::LineSave, false,
                     false, kDeletedNamed, 1, true},
        LockRaceCase{"header_save_meets_a_line_save", Other::SecondLineSave, Here::HeaderSave,
                     true, true, ""},
        LockRaceCase{"header_save_meets_a_line_delete", Other::LineDelete, Here::HeaderSave,
                     true, true, ""},
        LockRaceCase{"line_save_meets_a_header_save", Other::HeaderSave, Here::LineSave, true,
                     true, ""},
        LockRaceCase{"header_save_meets_a_billing_save", Other::BillingSave, Here::HeaderSave,
                     true, true, ""},
        LockRaceCase{"billing_save_meets_a_header_save", Other::HeaderSave, Here::BillingSave,
                     true, true, ""},
        // A billing save on a document deleted meanwhile writes nothing and names it; a
        // delete waits for a billing save and then deletes.
        LockRaceCase{"billing_save_meets_a_delete", Other::DocumentDelete, Here::BillingSave,
                     false, false, kDeletedNamed, 1, true},
        LockRaceCase{"delete_meets_a_billing_save", Other::BillingSave, Here::DocumentDelete,
                     false, true, "", 1},
        LockRaceCase{"supplier_billing_save_meets_a_delete", Other::DocumentDelete,
                     Here::BillingSave, false, false, kDeletedNamed, 3, true},
        LockRaceCase{"supplier_delete_meets_a_billing_save", Other::BillingSave,
                     Here::DocumentDelete, false, true, "", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The delivery record and the requirements of a sale another till deleted meanwhile say so
// and leave no delivery row behind (the header's update, their first write, finds no row).
TEST(DocumentLockRace, ADeliveryOfADocumentDeletedElsewhereIsRefused) {
  testing::ShopDatabase shop;
  std::string inv_no;
  {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    DocumentHeader h = LockRaceHeader();
    ASSERT_TRUE(service.SaveHeader({1, "0"}, h, nullptr, true).ok());
    inv_no = h.inv_no;
    ASSERT_TRUE(service.DeleteDocument({1, "0"}, inv_no).ok());
  }
  DocumentUi ui;
  SqlDocumentWindowStore store(shop.path(), 5, WindowKind::SaleScreen, ui);
  EXPECT_EQ(store.RecordDelivery(inv_no, "1", "ส่งแล้ว", {{"RECV_NAME", "ผู้รับ"}}, 0, {}, {}).refusal,
            DocumentDeletedElsewhereMessage(inv_no));
  EXPECT_EQ(store.SaveRequirements(inv_no, "ต้องการของใหม่", {}).refusal,
            DocumentDeletedElsewhereMessage(inv_no));
  DocumentDatabase db(shop.path());
  EXPECT_TRUE(db.Select("select inv_no from send").empty());
}

// ---- a line whose product another till changes while the write waits ----

// The connection of the till here. Just before the first lock of each of its transactions,
// while it holds none, the other till commits a change of the line's product (the next of
// `moves`, one a round, as far as they go), taking its locks in the order every write
// keeps. It also keeps what a product lock after the header table's lock would be: a lock
// out of the order.
class ChangedMeanwhile : public DocumentDatabase {
 public:
  ChangedMeanwhile(const std::string& path, std::vector<std::string> moves,
                   std::function<void(const std::string&)> move)
      : DocumentDatabase(path), moves_(std::move(moves)), move_(std::move(move)) {}

  void StartTransaction() override {
    DocumentDatabase::StartTransaction();
    ++transactions;
    locking_ = false;
    header_locked_ = false;
  }
  int64_t Exec(const std::string& sql, const Params& params) override {
    const bool product_lock = sql.find("pro_total = pro_total") != std::string::npos;
    const bool header_lock = sql.find("set total = total") != std::string::npos;
    if ((product_lock || header_lock) && InTransaction() && !locking_) {
      locking_ = true;
      if (next_ < moves_.size()) move_(moves_[next_++]);
    }
    if (product_lock && header_locked_) locks_out_of_order = true;
    if (header_lock) header_locked_ = true;
    return DocumentDatabase::Exec(sql, params);
  }

  int transactions = 0;
  bool locks_out_of_order = false;

 private:
  std::vector<std::string> moves_;
  std::function<void(const std::string&)> move_;
  size_t next_ = 0;
  bool locking_ = false, header_locked_ = false;
};

enum class Write { MoveToV0, Delete };

struct MovedCase {
  const char* name;
  Write write;
  std::vector<std::string> moves;  // where the other till moves the line, a round each
  bool saved;
  std::string told;
};

void PrintTo(const MovedCase& c, std::ostream* os) { *os << c.name; }

class LineMovedMeanwhileTest : public ::testing::TestWithParam<MovedCase> {};

// The general window's purchase of 10 M1 is moved to V0 or deleted here, a move that takes
// stock from the product the line holds; the other till moves the same line to another
// product meanwhile. M1 to M4 have 20 opening stock each; MS none and a sale of 5.
TEST_P(LineMovedMeanwhileTest, TheWriteStartsAgainWithItsLocksInOrderOrRefuses) {
  const MovedCase& c = GetParam();
  testing::ShopDatabase shop;
  for (const char* code : {"M1", "M2", "M3", "M4"}) shop.AddProduct(code, 20);
  shop.AddProduct("MS", 0);
  shop.AddProduct("V0", 0);
  const DocumentContext general{3, "0", DocumentWindow::General};
  std::string inv_no;
  DocumentLine stored;
  {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    DocumentHeader h = LockRaceHeader();
    std::vector<DocumentLine> lines{LockRaceItem("M1", 10)};
    ASSERT_TRUE(service.SaveDocument(general, h, lines, nullptr, true).ok());
    inv_no = h.inv_no;
    stored = lines.at(0);
    DocumentHeader sale = LockRaceHeader();
    std::vector<DocumentLine> sold{LockRaceItem("MS", 5)};
    ASSERT_TRUE(service.SaveDocument({1, "0"}, sale, sold, nullptr, true).ok());
  }

  DocumentDatabase other(shop.path());
  DocumentService other_till(other, nullptr);
  ChangedMeanwhile db(shop.path(), c.moves, [&](const std::string& pro_no) {
    other.StartTransaction();
    other_till.LockProductStock(pro_no);
    LockDocumentHeaders(other, "order0", inv_no);
    other.Exec("update order1 set pro_no = :p, pro_name = :p where auto = :a",
               {{"p", Value::Text(pro_no)}, {"a", Value::Int(stored.auto_id)}});
    other.Commit();
  });
  DocumentService service(db, nullptr);
  SaveOutcome out;
  if (c.write == Write::Delete) {
    out = service.DeleteLine(general, inv_no, stored);
  } else {
    DocumentLine moved = stored;
    moved.pro_no = "V0";
    moved.pro_name = "V0";
    out = service.SaveLine(general, inv_no, moved);
  }

  EXPECT_FALSE(db.locks_out_of_order) << "a product locked after the header table";
  EXPECT_EQ(out.ok(), c.saved) << out.message;
  EXPECT_EQ(out.message, c.told);
  // A round for each move that met the write, and one more when they stopped in time.
  EXPECT_EQ(db.transactions, static_cast<int>(std::min<size_t>(c.moves.size() + 1, 3)));
  const std::vector<DocumentLine> lines = service.LoadLines(3, inv_no);
  const std::string last = c.moves.back();
  if (c.saved) {
    EXPECT_EQ(lines.size(), c.write == Write::Delete ? 0u : 1u);
    EXPECT_DOUBLE_EQ(service.StockOnHand(last), 20);
  } else {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].pro_no, last) << "the other till's move is kept, nothing of this one";
  }
  EXPECT_DOUBLE_EQ(service.StockOnHand("V0"), c.saved && c.write == Write::MoveToV0 ? 10 : 0);
  EXPECT_DOUBLE_EQ(service.StockOnHand("M1"), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, LineMovedMeanwhileTest,
    ::testing::Values(
        MovedCase{"moved_once", Write::MoveToV0, {"M2"}, true, ""},
        MovedCase{"moved_twice", Write::MoveToV0, {"M2", "M3"}, true, ""},
        MovedCase{"moved_every_round", Write::MoveToV0, {"M2", "M3", "M4"}, false,
                  kLineChangedMeanwhile},
        // Decided on the product the line holds now: MS has 5 of it left, all sold.
        MovedCase{"moved_once_to_a_product_sold", Write::MoveToV0, {"MS"}, false,
                  "รายการขาย-จำหน่าย : 5  มากกว่ารายกาซื้อ-นำเข้า : 0  สินค้า : MS  "
                  "คงเหลือ : 5  จะเหลือ : -5 ..."},
        MovedCase{"deleted_after_a_move", Write::Delete, {"M2"}, true, ""},
        MovedCase{"deleted_while_moved_every_round", Write::Delete, {"M2", "M3", "M4"}, false,
                  kLineChangedMeanwhile}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::documents
