// A till saves from what its screen read a while ago. Meanwhile another till, in a process
// of its own, deleted the document and made a new one with its number, saved the header's
// discount, recorded the delivery or the requirements, changed the account, or saved a
// purchase line of the same product. The save here writes only into the very document it
// read, never over a change of another till it did not see, only for an account that still
// has the right once it holds its locks, and leaves the mean purchase price of every line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_editor.h"
#include "app/documents/document_service.h"
#include "app/documents/sql_document_window_store.h"
#include "tests/app/documents/shop_database.h"
#include "tests/engine/components/peer_process.h"

namespace app::documents {
namespace {

using vel::components_testing::Peer;

constexpr char kOlderAccount[] = "somchai";
constexpr char kOlderPassword[] = "h1";

DocumentHeader OlderHeader(const std::string& cust_no, const std::string& date, double discount) {
  DocumentHeader h;
  h.inv_date = date;
  h.due_date = date;
  h.cust_no = cust_no;
  h.cust_name = "ลูกค้า " + cust_no;
  h.cust_cre = "สด";
  h.sale_name = "พนักงาน";
  h.inv_time = "10:11:12";
  h.cust_disc = discount;
  return h;
}

DocumentLine OlderItem(const std::string& pro_no, double qty, double price) {
  DocumentLine l;
  l.pro_no = pro_no;
  l.pro_name = "สินค้า " + pro_no;
  l.pro_qty = qty;
  l.unit_price = price;
  l.cut_stock = "1";
  return l;
}

// A shop with P1 (100 in stock) and the account the window here logged in with, level 3
// (it may change any document's header and lines), and one sale made: its number.
class OlderScreen {
 public:
  explicit OlderScreen(int lines, double discount = 0) {
    shop.AddProduct("P1", 100);
    shop.Exec(std::string("insert into market (usrname, passwd, ac1) values ('") + kOlderAccount +
              "', '" + kOlderPassword + "', 3)");
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    DocumentHeader h = OlderHeader("C0012", "01/08/2551", discount);
    std::vector<DocumentLine> items;
    for (int i = 0; i < lines; ++i) items.push_back(OlderItem("P1", 1, 100));
    const SaveOutcome out = service.SaveDocument({1, "0"}, h, items, nullptr, true);
    EXPECT_TRUE(out.ok()) << out.message;
    inv_no = out.inv_no;
  }

  // The window's store here, logged in as the account; opened after the other till's
  // process started, so each side has a connection of its own.
  std::unique_ptr<SqlDocumentWindowStore> OpenStore() {
    DocumentUi ui;
    ui.message = [this](const std::string& m) { messages.push_back(m); };
    auto store =
        std::make_unique<SqlDocumentWindowStore>(shop.path(), 5, WindowKind::SaleScreen, ui);
    store->SetSession({kOlderAccount, kOlderPassword, 3, nullptr});
    return store;
  }

  // What is stored of the sale, every column as text: what "nothing written" compares.
  struct Stored {
    Values header;
    std::vector<Values> lines;
    Values send;
    bool operator==(const Stored&) const = default;
  };
  Stored Read(SqlDocumentWindowStore& store) const {
    return {store.Header(1, inv_no), store.Lines(1, inv_no), store.DeliveryRow(inv_no)};
  }

  std::string LastMessage() const { return messages.empty() ? "" : messages.back(); }

  testing::ShopDatabase shop;
  std::string inv_no;
  std::vector<std::string> messages;
  std::unique_ptr<SqlDocumentWindowStore> store;  // the window's store here, once opened
};

// The other till. After 'g' it makes its change on a connection of its own and commits,
// says 'c' and waits for 'l'; then it takes the sale header table's lock, as every document
// write does, says 'h', makes its change under the lock (committed with it a moment later,
// while the write here waits for the lock) and ends at 'q'.
void StartOtherTill(Peer& peer, const std::string& path, const std::string& inv_no,
                    const std::function<void(DocumentDatabase&)>& change,
                    const std::function<void(DocumentDatabase&)>& under_lock) {
  peer.Start([&peer, path, inv_no, change, under_lock] {
    if (peer.Wait() != 'g') return 3;
    {
      DocumentDatabase db(path);
      if (change) change(db);
    }
    peer.Signal('c');
    if (peer.Wait() != 'l') return 4;
    DocumentDatabase db(path);
    db.StartTransaction();
    LockDocumentHeaders(db, "invoice", inv_no);
    peer.Signal('h');
    // Long enough for the write here to be waiting for the lock.
    usleep(300 * 1000);
    if (under_lock) under_lock(db);
    usleep(200 * 1000);
    db.Commit();
    return peer.Wait() == 'q' ? 0 : 5;
  });
}

// The writes a window makes from what its screen read.
enum class OlderWrite { LineSave, LineDelete, HeaderSave, DocumentDelete, Delivery, Requirements };

// What a write here answered: saved, and the message it gave.
struct OlderOutcome {
  bool saved = false;
  std::string told;
  bool gone = false;
  bool changed = false;
};

// The write from a screen that read shown (the sale's header, its first line and its
// delivery record as opened), on the store here.
OlderOutcome WriteFromScreen(OlderScreen& f, SqlDocumentWindowStore& store, OlderWrite write,
                             const Values& shown, const Values& line, const Values& opened) {
  OlderOutcome out;
  auto written = [&](const DocumentWindowStore::Written& w) {
    // The store tells its own refusals; the annotations' it hands back to be told.
    const std::string told = w.refusal.empty() ? f.LastMessage() : w.refusal;
    out = {w.ok, w.ok ? "" : told, w.elsewhere == Elsewhere::DocumentGone,
           w.elsewhere == Elsewhere::DocumentChanged};
  };
  switch (write) {
    case OlderWrite::LineSave: {
      Values added = {{"AUTO", ""},      {"PRO_NO", "P1"},      {"PRO_NAME", "P1"},
                      {"PRO_QTY", "1"},  {"UNIT_PRICE", "100"}, {"CUT_STOCK", "1"},
                      {"STK_POST", "1"}, {"TAX_RATE", "0"}};
      written(store.SaveLine(1, added, f.inv_no, shown, {}));
      break;
    }
    case OlderWrite::LineDelete:
      written(store.DeleteLine(1, line, f.inv_no, shown));
      break;
    case OlderWrite::HeaderSave: {
      Values h = shown;
      h["SALE_NAME"] = "พนักงานใหม่";
      written(store.SaveHeader(1, h, nullptr, false, shown, {}));
      break;
    }
    case OlderWrite::DocumentDelete:
      written(store.DeleteHeader(1, f.inv_no, shown));
      break;
    case OlderWrite::Delivery:
      written(store.RecordDelivery(f.inv_no, "1", "ฝากไว้ที่ป้อม", {{"SEND_REM", "ฝากไว้ที่ป้อม"}}, 0,
                                   shown, opened));
      break;
    case OlderWrite::Requirements:
      written(store.SaveRequirements(f.inv_no, "ห่อของขวัญ", shown));
      break;
  }
  return out;
}

// The write here, from a screen that read the sale (its header, first line and delivery
// record) before the other till (started with StartOtherTill) made its change; what it
// answered, and what was stored just before it.
struct OlderRun {
  OlderOutcome out;
  OlderScreen::Stored before;
};
OlderRun RunFromOlderScreen(OlderScreen& f, Peer& peer, OlderWrite write) {
  f.store = f.OpenStore();
  SqlDocumentWindowStore& store = *f.store;
  const Values shown = store.Header(1, f.inv_no);
  const std::vector<Values> lines = store.Lines(1, f.inv_no);
  const Values opened = DeliveryRecordOf(shown, store.DeliveryRow(f.inv_no));
  OlderRun run;
  peer.Signal('g');
  if (peer.Wait() != 'c') {
    ADD_FAILURE() << "the other till did not make its change: " << peer.Join();
    return run;
  }
  run.before = f.Read(store);
  peer.Signal('l');
  if (peer.Wait() != 'h') {
    ADD_FAILURE() << "the other till did not take the lock: " << peer.Join();
    return run;
  }
  run.out = WriteFromScreen(f, store, write, shown, lines.empty() ? Values() : lines[0], opened);
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);
  return run;
}

// ---- deleted, and a new document made with its number ----

struct ReusedCase {
  const char* name;
  OlderWrite write;
};

void PrintTo(const ReusedCase& c, std::ostream* os) { *os << c.name; }

class NumberGivenAgainTest : public ::testing::TestWithParam<ReusedCase> {};

// The other till deletes the sale (its line first) and makes a new one, which takes the
// same number: first saved at another time of day, on another day for another customer,
// with a discount of 10 and a line of its own (none when the write here is a delete, which
// a line would refuse anyway).
TEST_P(NumberGivenAgainTest, TheSaveIsRefusedAsForADeletedDocumentAndWritesNothing) {
  const ReusedCase& c = GetParam();
  OlderScreen f(1);
  const bool new_has_line = c.write != OlderWrite::DocumentDelete;
  Peer peer;
  StartOtherTill(
      peer, f.shop.path(), f.inv_no,
      [&f, new_has_line](DocumentDatabase& db) {
        DocumentService service(db, nullptr);
        for (const DocumentLine& l : service.LoadLines(1, f.inv_no))
          if (!service.DeleteLine({1, "0"}, f.inv_no, l).ok()) std::_Exit(6);
        if (!service.DeleteDocument({1, "0"}, f.inv_no).ok()) std::_Exit(7);
        DocumentHeader h = OlderHeader("C0013", "02/08/2551", 10);
        h.inv_time = "14:05:09";
        std::vector<DocumentLine> lines;
        if (new_has_line) lines.push_back(OlderItem("P1", 1, 100));
        const SaveOutcome out = service.SaveDocument({1, "0"}, h, lines, nullptr, true);
        if (!out.ok() || out.inv_no != f.inv_no) std::_Exit(8);
      },
      nullptr);

  const auto [out, before] = RunFromOlderScreen(f, peer, c.write);
  ASSERT_EQ(ValueOf(before.header, "CUST_NO"), "C0013");
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.told, DocumentDeletedElsewhereMessage(f.inv_no));
  if (c.write != OlderWrite::Delivery && c.write != OlderWrite::Requirements) {
    EXPECT_TRUE(out.gone) << "the window is not told to show what is stored";
  }
  EXPECT_TRUE(f.Read(*f.store) == before) << "the other till's new document was written";
}

INSTANTIATE_TEST_SUITE_P(Writes, NumberGivenAgainTest,
                         ::testing::Values(ReusedCase{"line_save", OlderWrite::LineSave},
                                           ReusedCase{"line_delete", OlderWrite::LineDelete},
                                           ReusedCase{"header_save", OlderWrite::HeaderSave},
                                           ReusedCase{"document_delete",
                                                      OlderWrite::DocumentDelete},
                                           ReusedCase{"delivery_record", OlderWrite::Delivery},
                                           ReusedCase{"requirements", OlderWrite::Requirements}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- another till saved the header's discount ----

struct DiscountCase {
  const char* name;
  OlderWrite write;
  bool saved;
  std::string told;
  double sum_total;  // stored after the write
};

void PrintTo(const DiscountCase& c, std::ostream* os) { *os << c.name; }

class DiscountSavedElsewhereTest : public ::testing::TestWithParam<DiscountCase> {};

// A lump-sum sale of two lines of 100; the other till saves its header with a discount of
// 20 (DISCOUNT 20, SUM_TOTAL 180) after the screen here read it.
TEST_P(DiscountSavedElsewhereTest, TheDiscountStaysAndTheHeaderIsNotWrittenOver) {
  const DiscountCase& c = GetParam();
  OlderScreen f(2);
  Peer peer;
  StartOtherTill(
      peer, f.shop.path(), f.inv_no,
      [&f](DocumentDatabase& db) {
        DocumentService service(db, nullptr);
        DocumentHeader h = *service.LoadHeader(1, f.inv_no);
        h.cust_disc = 20;
        if (!service.SaveHeader({1, "0"}, h, nullptr, false).ok()) std::_Exit(6);
      },
      nullptr);

  const OlderOutcome out = RunFromOlderScreen(f, peer, c.write).out;
  EXPECT_EQ(out.saved, c.saved) << out.told;
  EXPECT_EQ(out.told, c.told);
  EXPECT_EQ(out.changed, !c.saved);
  const Values stored = f.store->Header(1, f.inv_no);
  EXPECT_EQ(NumberOf(stored, "CUST_DISC"), 20);
  EXPECT_EQ(NumberOf(stored, "DISCOUNT"), 20) << "the other till's discount was undone";
  EXPECT_EQ(NumberOf(stored, "SUM_TOTAL"), c.sum_total);
  EXPECT_EQ(ValueOf(stored, "SALE_NAME"), "พนักงาน");
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DiscountSavedElsewhereTest,
    ::testing::Values(DiscountCase{"line_save", OlderWrite::LineSave, true, "", 280},
                      DiscountCase{"line_delete", OlderWrite::LineDelete, true, "", 80},
                      DiscountCase{"header_save", OlderWrite::HeaderSave, false,
                                   kDocumentChangedElsewhere, 180}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the account changed while the write waited for its locks ----

struct AccountCase {
  const char* name;
  OlderWrite write;
  const char* change;  // run by the other till while it holds the header table's lock
};

void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }

class AccountChangedMeanwhileTest : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountChangedMeanwhileTest, TheWriteIsRefusedOnceItHoldsItsLocks) {
  const AccountCase& c = GetParam();
  OlderScreen f(1);
  Peer peer;
  const std::string change = c.change;
  StartOtherTill(peer, f.shop.path(), f.inv_no, nullptr,
                 [change](DocumentDatabase& db) { db.Exec(change); });

  const auto [out, before] = RunFromOlderScreen(f, peer, c.write);
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.told, kRightsWithdrawn);
  EXPECT_TRUE(f.Read(*f.store) == before) << "written for an account that lost the right";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, AccountChangedMeanwhileTest,
    ::testing::Values(AccountCase{"line_save_account_deleted", OlderWrite::LineSave,
                                  "delete from market where usrname = 'somchai'"},
                      AccountCase{"line_save_account_demoted", OlderWrite::LineSave,
                                  "update market set ac1 = 4 where usrname = 'somchai'"},
                      AccountCase{"header_save_account_demoted", OlderWrite::HeaderSave,
                                  "update market set ac1 = 4 where usrname = 'somchai'"},
                      AccountCase{"delivery_record_account_deleted", OlderWrite::Delivery,
                                  "delete from market where usrname = 'somchai'"},
                      AccountCase{"requirements_account_deleted", OlderWrite::Requirements,
                                  "delete from market where usrname = 'somchai'"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a delivery record and a requirements text saved at another till ----

struct AnnotationCase {
  const char* name;
  OlderWrite write;
  std::string told;
};

void PrintTo(const AnnotationCase& c, std::ostream* os) { *os << c.name; }

class AnnotatedElsewhereTest : public ::testing::TestWithParam<AnnotationCase> {};

// The other till records the sale delivered (status 2, sender E01, reference BOX-7,
// receiver Somchai) and its requirements ("ส่งก่อน 10 โมง") after the screen here read
// them, empty; the save here would replace them unseen.
TEST_P(AnnotatedElsewhereTest, TheSaveIsRefusedAndTheOtherTillsRecordStays) {
  const AnnotationCase& c = GetParam();
  OlderScreen f(1);
  Peer peer;
  StartOtherTill(
      peer, f.shop.path(), f.inv_no,
      [&f](DocumentDatabase& db) {
        db.StartTransaction();
        LockDocumentHeaders(db, "invoice", f.inv_no);
        db.Exec("update invoice set fg_send = '2', req = 'ส่งก่อน 10 โมง' where inv_no = :n",
                {{"n", Value::Text(f.inv_no)}});
        db.Exec(
            "insert into send (inv_no, send_per_no, send_ref, recv_name) "
            "values (:n, 'E01', 'BOX-7', 'Somchai')",
            {{"n", Value::Text(f.inv_no)}});
        db.Commit();
      },
      nullptr);

  const auto [out, before] = RunFromOlderScreen(f, peer, c.write);
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.told, c.told);
  EXPECT_TRUE(f.Read(*f.store) == before) << "the other till's record was replaced";
}

INSTANTIATE_TEST_SUITE_P(Writes, AnnotatedElsewhereTest,
                         ::testing::Values(AnnotationCase{"delivery_record", OlderWrite::Delivery,
                                                          kDeliveryChangedElsewhere},
                                           AnnotationCase{"requirements", OlderWrite::Requirements,
                                                          kRequirementsChangedElsewhere}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- another till saved the date or the customer ----

struct MarkCase {
  const char* name;
  OlderWrite write;
  bool customer;  // the other till changed the customer (else the date)
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MarkChangedElsewhereTest : public ::testing::TestWithParam<MarkCase> {};

// The sale the screen here read is still stored, first saved at the same time, but the other
// till saved it with another date or customer since: it was changed, not deleted, and a
// cashier told it was deleted might key it again. Nothing is written either way.
TEST_P(MarkChangedElsewhereTest, TheWriteIsRefusedAsChangedNeverAsDeleted) {
  const MarkCase& c = GetParam();
  OlderScreen f(0);
  Peer peer;
  const bool customer = c.customer;
  StartOtherTill(
      peer, f.shop.path(), f.inv_no,
      [&f, customer](DocumentDatabase& db) {
        DocumentService service(db, nullptr);
        DocumentHeader h = *service.LoadHeader(1, f.inv_no);
        if (customer) {
          h.cust_no = "C0077";
          h.cust_name = "ลูกค้า C0077";
        } else {
          h.inv_date = h.due_date = "09/08/2551";
        }
        if (!service.SaveHeader({1, "0"}, h, nullptr, false).ok()) std::_Exit(6);
      },
      nullptr);

  const auto [out, before] = RunFromOlderScreen(f, peer, c.write);
  ASSERT_EQ(ValueOf(before.header, customer ? "CUST_NO" : "INV_DATE"),
            customer ? "C0077" : "09/08/2551");
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.told, kDocumentChangedElsewhere);
  EXPECT_TRUE(out.changed) << "the window is not told to show the stored document";
  EXPECT_FALSE(out.gone);
  EXPECT_TRUE(f.Read(*f.store) == before) << "written over the other till's save";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, MarkChangedElsewhereTest,
    ::testing::Values(MarkCase{"header_save_date", OlderWrite::HeaderSave, false},
                      MarkCase{"header_save_customer", OlderWrite::HeaderSave, true},
                      MarkCase{"new_line_date", OlderWrite::LineSave, false},
                      MarkCase{"new_line_customer", OlderWrite::LineSave, true},
                      MarkCase{"document_delete_date", OlderWrite::DocumentDelete, false},
                      MarkCase{"document_delete_customer", OlderWrite::DocumentDelete, true},
                      MarkCase{"delivery_record_date", OlderWrite::Delivery, false},
                      MarkCase{"delivery_record_customer", OlderWrite::Delivery, true},
                      MarkCase{"requirements_date", OlderWrite::Requirements, false},
                      MarkCase{"requirements_customer", OlderWrite::Requirements, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the window's entries ----

// The calendar of the window tests: every date is 01/08/2551.
void SetOlderCalendar() {
  DocumentCalendar calendar;
  calendar.today = [] { return std::string("01/08/2551"); };
  calendar.now_time = [] { return std::string("10:00:00"); };
  calendar.is_valid_date = [](const std::string& d) { return d.size() == 10; };
  calendar.due_date = [](const std::string& date, const std::string&) { return date; };
  calendar.warranty_end = [](const std::string& start, const std::string&) { return start; };
  calendar.date_value = [](const std::string&) { return 0.0; };
  calendar.date_text = [](double) { return std::string("01/08/2551"); };
  SetDocumentCalendar(calendar);
}

// A sales window's editor showing a new sale of C1 it has just saved.
std::unique_ptr<DocumentEditor> ShowNewSale(const testing::ShopDatabase& shop,
                                            std::vector<std::string>* messages) {
  std::unique_ptr<DocumentEditor> e = shop.OpenEditor(WindowKind::SaleScreen, 1, messages);
  e->Add();
  e->Entry().party_code = "C1";
  e->PartyCodeEnter();
  e->Entry().salesperson = "พนักงาน";
  EXPECT_TRUE(e->Save()) << ::testing::PrintToString(*messages);
  return e;
}

// A line of one P1 at its price added to the shown sale; the line panel closed after it.
bool AddLineOfP1(DocumentEditor& e) {
  e.BeginLine();
  e.Entry().product_code = "P1";
  e.CodeEnter();
  const bool saved = e.ConfirmLine();
  e.EndLine();
  return saved;
}

// What the other till changes in a header it saves; false: it saves nothing. place: the
// delivery place the save writes (none: the send row stays as it is).
using HeaderChange = std::function<bool(DocumentHeader& h, std::optional<DeliveryRow>& place)>;

// The other till: after 'g' it saves the last sale's header as change leaves it, says 'h'
// ('x' when the save failed) and ends at 'q'.
void StartHeaderSaver(Peer& peer, const std::string& path, const HeaderChange& change) {
  peer.Start([&peer, path, change] {
    if (peer.Wait() != 'g') return 3;
    DocumentDatabase db(path);
    DocumentService service(db, nullptr);
    DocumentHeader h = *service.LoadHeader(1, service.LastDocumentNumber(1));
    std::optional<DeliveryRow> place;
    const bool saved =
        !change(h, place) || service.SaveHeader({1, "0"}, h, place ? &*place : nullptr, false).ok();
    peer.Signal(saved ? 'h' : 'x');
    return peer.Wait() == 'q' ? 0 : 4;
  });
}

// The other till's records of the last sale's delivery, one for each 'g' it is sent:
// each made from the record as stored then, answered 'h' ('x' when refused); ends at 'q'.
struct OtherRecord {
  const char* status;
  const char* sender;
  const char* reference;
  const char* recipient;
};
constexpr OtherRecord kOtherRecords[] = {{"2", "E01", "BOX-7", "Somchai"},
                                         {"3", "E02", "BOX-8", "Malee"}};

void StartDeliveryRecorder(Peer& peer, const std::string& path) {
  peer.Start([&peer, path] {
    for (const OtherRecord& r : kOtherRecords) {
      const char c = peer.Wait();
      if (c == 'q') return 0;
      if (c != 'g') return 3;
      DocumentUi ui;
      SqlDocumentWindowStore other(path, 5, WindowKind::SaleScreen, ui);
      DocumentDatabase db(path);
      const std::string inv_no = DocumentService(db, nullptr).LastDocumentNumber(1);
      const Values shown = other.Header(1, inv_no);
      const bool recorded =
          other
              .RecordDelivery(inv_no, r.status, "",
                              {{"SEND_PER_NO", r.sender},
                               {"SEND_REF", r.reference},
                               {"RECV_NAME", r.recipient}},
                              0, shown, DeliveryRecordOf(shown, other.DeliveryRow(inv_no)))
              .ok;
      peer.Signal(recorded ? 'h' : 'x');
    }
    return peer.Wait() == 'q' ? 0 : 4;
  });
}

// A sales window here showing a new sale of C1, the other till a delivery recorder.
struct DeliveryTills {
  DeliveryTills() {
    SetOlderCalendar();
    shop.AddParties("พนักงาน");
    StartDeliveryRecorder(peer, shop.path());
    e = ShowNewSale(shop, &messages);
    inv_no = e->ShownNumber();
  }
  // The sale's delivery as stored: its status and remark, and the send row's details.
  void ExpectStored(const std::string& status, const std::string& remark,
                    const OtherRecord& details) const {
    DocumentDatabase db(shop.path());
    const std::vector<ValueRow> sale = db.Select(
        "select fg_send, send from invoice where inv_no = :n", {{"n", Value::Text(inv_no)}});
    ASSERT_EQ(sale.size(), 1u);
    EXPECT_EQ(TextOf(sale[0], "FG_SEND"), status) << "the status as stored";
    EXPECT_EQ(TextOf(sale[0], "SEND"), remark);
    const std::vector<ValueRow> send =
        db.Select("select send_per_no, send_ref, recv_name from send where inv_no = :n",
                  {{"n", Value::Text(inv_no)}});
    ASSERT_EQ(send.size(), 1u);
    EXPECT_EQ(TextOf(send[0], "SEND_PER_NO"), details.sender);
    EXPECT_EQ(TextOf(send[0], "SEND_REF"), details.reference);
    EXPECT_EQ(TextOf(send[0], "RECV_NAME"), details.recipient);
  }

  testing::ShopDatabase shop;
  Peer peer;
  std::vector<std::string> messages;
  std::unique_ptr<DocumentEditor> e;
  std::string inv_no;
};

// The delivery entry of a window opens on the record as stored when it opens, not as the
// sale was shown: a remark typed there is saved beside the other till's record.
TEST(DeliveryEntry, OpensOnTheRecordAnotherTillSavedAfterTheSaleWasShown) {
  DeliveryTills t;
  t.peer.Signal('g');
  ASSERT_EQ(t.peer.Wait(), 'h');

  t.e->OpenDelivery();
  EXPECT_EQ(t.e->DeliveryStatus(), 2);
  EXPECT_EQ(t.e->Entry().delivery_reference, "BOX-7");
  EXPECT_EQ(t.e->Entry().recipient, "Somchai");
  t.e->Entry().delivery_remark = "ฝากไว้ที่ป้อม";
  EXPECT_TRUE(t.e->SaveDelivery()) << ::testing::PrintToString(t.messages);
  t.peer.Signal('q');
  EXPECT_EQ(t.peer.Join(), 0);
  // Status 2 stays: the sale is not listed undelivered again.
  t.ExpectStored("2", "ฝากไว้ที่ป้อม", kOtherRecords[0]);
}

// The delivery panel is open here, a status chosen and a remark typed, when the other till
// records the sale's delivery: the save is refused and the screen shows the other till's
// record. The person chooses again from what is shown and saves: that save is written,
// unless the other till recorded once more in between, which is refused the same way.
TEST(DeliveryEntry, ASaveRefusedForAnotherTillsRecordCanBeMadeAgain) {
  struct Case {
    const char* what;
    int recorded_again;  // the other till's further records before the last save here
  };
  const Case cases[] = {{"the second save is written", 0},
                        {"a record between refuses the second save too", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeliveryTills t;
    DocumentEditor& e = *t.e;
    const auto choose_and_save = [&] {
      e.SetDeliveryStatus(1);
      e.Entry().delivery_remark = "ฝากไว้ที่ป้อม";
      t.messages.clear();
      return e.SaveDelivery();
    };
    // What the screen shows is the other till's record r.
    const auto expect_shown = [&](const OtherRecord& r) {
      EXPECT_EQ(std::to_string(e.DeliveryStatus()), r.status);
      EXPECT_EQ(e.Entry().sender, r.sender);
      EXPECT_EQ(e.Entry().delivery_reference, r.reference);
      EXPECT_EQ(e.Entry().recipient, r.recipient);
      EXPECT_EQ(e.Entry().delivery_remark, "");
    };

    e.OpenDelivery();
    ASSERT_TRUE(e.DeliveryPanelOpen());
    int recorded = 0;
    for (int round = 0; round <= c.recorded_again; ++round) {
      t.peer.Signal('g');
      ASSERT_EQ(t.peer.Wait(), 'h') << "the other till could not record";
      EXPECT_FALSE(choose_and_save()) << "written over the other till's record";
      EXPECT_EQ(t.messages, std::vector<std::string>{kDeliveryChangedElsewhere});
      expect_shown(kOtherRecords[recorded++]);
      // The panel can be used as it stands: open again, or left open on the record shown.
      if (!e.DeliveryPanelOpen()) e.OpenDelivery();
      ASSERT_TRUE(e.DeliveryPanelOpen());
    }
    EXPECT_TRUE(choose_and_save()) << ::testing::PrintToString(t.messages);
    EXPECT_TRUE(t.messages.empty()) << ::testing::PrintToString(t.messages);
    EXPECT_FALSE(e.DeliveryPanelOpen());
    t.peer.Signal('q');
    EXPECT_EQ(t.peer.Join(), 0);
    // The choice here, beside the details of the other till's last record it was shown.
    t.ExpectStored("1", "ฝากไว้ที่ป้อม", kOtherRecords[recorded - 1]);
  }
}

// A header edited from a screen that read it before another till saved it is not written
// over the other till's save: the window says so and shows the header as stored.
TEST(HeaderEntry, ASaveOverAHeaderSavedElsewhereIsRefusedAndTheStoredOneShown) {
  SetOlderCalendar();
  testing::ShopDatabase shop;
  shop.AddParties("พนักงาน");
  Peer peer;
  StartHeaderSaver(peer, shop.path(), [](DocumentHeader& h, std::optional<DeliveryRow>&) {
    h.ref_order = "PO-9";
    return true;
  });

  std::vector<std::string> messages;
  std::unique_ptr<DocumentEditor> e = ShowNewSale(shop, &messages);
  const std::string inv_no = e->ShownNumber();
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'h');
  e->Edit();
  e->Entry().reference = "REF-A";
  messages.clear();
  EXPECT_FALSE(e->Save());
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  EXPECT_EQ(messages, std::vector<std::string>{kDocumentChangedElsewhere});
  EXPECT_EQ(e->HeaderState(), EntryState::Normal);
  EXPECT_EQ(e->ShownNumber(), inv_no);
  EXPECT_EQ(e->Entry().reference, "PO-9") << "the window does not show the stored header";
  DocumentDatabase db(shop.path());
  EXPECT_EQ(DocumentService(db, nullptr).LoadHeader(1, inv_no)->ref_order, "PO-9");
}

// ---- a line saved at another till since the panel opened on it ----

enum class LineWriteHere { Edit, Delete };
enum class LineChangeThere { Nothing, Quantity, Price, Serial };

// The two windows' documents: a sale on the sales screen, a purchase into stock in the
// general window, each of one line of P1.
struct LineWindow {
  const char* name;
  WindowKind kind;
  int mode;
  DocumentWindow window;
  const char* party;
  double quantity, price;  // the stored line's
  const char* typed;       // the quantity typed here in an edit
};

constexpr LineWindow kSaleLine{
    "sale", WindowKind::SaleScreen, 1, DocumentWindow::SalesScreen, "C1", 1, 33, "2"};
constexpr LineWindow kPurchaseLine{
    "purchase", WindowKind::General, 3, DocumentWindow::General, "S1", 3, 10, "5"};

void PrintTo(const LineWindow& w, std::ostream* os) { *os << w.name; }
void PrintTo(LineWriteHere write, std::ostream* os) {
  *os << (write == LineWriteHere::Edit ? "edit" : "delete");
}
const char* ChangeName(LineChangeThere change) {
  static const char* const names[] = {"nothing_changed", "quantity", "price", "serial"};
  return names[static_cast<int>(change)];
}
void PrintTo(LineChangeThere change, std::ostream* os) { *os << ChangeName(change); }

using LineCase = std::tuple<LineWriteHere, LineWindow, LineChangeThere>;

std::string LineCaseName(const LineCase& c) {
  return std::string(std::get<0>(c) == LineWriteHere::Edit ? "edit_" : "delete_") +
         std::get<1>(c).name + "_" + ChangeName(std::get<2>(c));
}

class LineChangedElsewhereTest : public ::testing::TestWithParam<LineCase> {};

// The window here opens the line for editing (or shows it, for a delete); the other till
// saves the same line with another quantity, price or serial number, and its person is told
// it is saved. The edit or delete here then goes on from the line as it was opened: it is
// refused and the window shows the lines as stored. Lines the other till did not change
// are written as ever.
TEST_P(LineChangedElsewhereTest, TheOtherTillsSaveIsNeverUndone) {
  const LineWriteHere write = std::get<0>(GetParam());
  const LineWindow w = std::get<1>(GetParam());
  const LineChangeThere change = std::get<2>(GetParam());
  SetOlderCalendar();
  testing::ShopDatabase shop;
  shop.AddParties("พนักงาน");
  shop.AddProduct("P1", 100);
  const DocumentContext ctx{w.mode, "0", w.window};
  std::string inv_no;
  {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    DocumentHeader h = OlderHeader(w.party, "01/08/2551", 0);
    std::vector<DocumentLine> lines{OlderItem("P1", w.quantity, w.price)};
    ASSERT_TRUE(service.SaveDocument(ctx, h, lines, nullptr, true).ok());
    inv_no = h.inv_no;
  }
  Peer peer;
  peer.Start([&] {
    if (peer.Wait() != 'g') return 3;
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    std::vector<DocumentLine> lines = service.LoadLines(ctx.mode, inv_no);
    if (lines.size() != 1) return 4;
    DocumentLine& line = lines.front();
    switch (change) {
      case LineChangeThere::Nothing:
        break;
      case LineChangeThere::Quantity:
        line.pro_qty = 6;
        break;
      case LineChangeThere::Price:
        line.unit_price = 40;
        break;
      case LineChangeThere::Serial:
        line.attrib = "SN-B";
        break;
    }
    if (change != LineChangeThere::Nothing && !service.SaveLine(ctx, inv_no, line).ok()) return 5;
    peer.Signal('c');
    return peer.Wait() == 'q' ? 0 : 6;
  });

  std::vector<std::string> messages;
  std::unique_ptr<DocumentEditor> e = shop.OpenEditor(w.kind, w.mode, &messages);
  ASSERT_EQ(e->ShownNumber(), inv_no);
  ASSERT_EQ(e->Lines().size(), 1u);
  if (write == LineWriteHere::Edit) {
    e->EditLine(0);
    ASSERT_TRUE(e->LinePanelOpen());
    e->Entry().quantity = w.typed;
  }
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'c');
  SqlDocumentWindowStore reader(shop.path(), 5, w.kind, DocumentUi{});
  const std::vector<Values> before = reader.Lines(w.mode, inv_no);
  messages.clear();
  const bool written = write == LineWriteHere::Edit ? e->ConfirmLine() : e->DeleteLine(0);
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  const std::vector<Values> after = reader.Lines(w.mode, inv_no);
  if (change == LineChangeThere::Nothing) {
    EXPECT_TRUE(written) << ::testing::PrintToString(messages);
    if (write == LineWriteHere::Edit) {
      ASSERT_EQ(after.size(), 1u);
      EXPECT_EQ(ValueOf(after[0], "PRO_QTY"), w.typed);
    } else {
      EXPECT_TRUE(after.empty());
    }
  } else {
    EXPECT_FALSE(written);
    EXPECT_EQ(messages, std::vector<std::string>{kLineChangedElsewhere});
    EXPECT_EQ(after, before) << "the other till's save of the line was undone";
    EXPECT_FALSE(e->LinePanelOpen());
    EXPECT_EQ(e->Lines(), after) << "the window does not show the line as stored";
  }
  EXPECT_DOUBLE_EQ(e->Totals().grand, NumberOf(reader.Header(w.mode, inv_no), "SUM_TOTAL"));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineChangedElsewhereTest,
    ::testing::Combine(::testing::Values(LineWriteHere::Edit, LineWriteHere::Delete),
                       ::testing::Values(kSaleLine, kPurchaseLine),
                       ::testing::Values(LineChangeThere::Nothing, LineChangeThere::Quantity,
                                         LineChangeThere::Price, LineChangeThere::Serial)),
    [](const auto& info) { return LineCaseName(info.param); });

// ---- a header saved at another till since the screen read it ----

enum class HeaderChangeThere { Nothing, DeliveryPlace, Date, Customer };

struct HeaderCase {
  const char* name;
  HeaderChangeThere change;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderSavedElsewhereTest : public ::testing::TestWithParam<HeaderCase> {};

// The window here shows a new sale; the other till saves it with another delivery place
// (receiver and address), date or customer. A header edit here (a reference typed) from the
// screen that read it before is refused as changed, writes nothing, and the window shows the
// sale as stored: never the delivery place written back from its copy, never "deleted".
TEST_P(HeaderSavedElsewhereTest, TheEditIsRefusedAsChangedAndTheStoredSaleShown) {
  const HeaderCase& c = GetParam();
  SetOlderCalendar();
  testing::ShopDatabase shop;
  shop.AddParties("พนักงาน");
  shop.Exec("insert into customer (cust_no, cust_name, cust_cre) values ('C2', 'ลูกค้า 2', 'สด')");
  Peer peer;
  StartHeaderSaver(peer, shop.path(),
                   [change = c.change](DocumentHeader& h, std::optional<DeliveryRow>& place) {
                     switch (change) {
                       case HeaderChangeThere::Nothing:
                         return false;
                       case HeaderChangeThere::DeliveryPlace:
                         place.emplace();
                         place->send_name = "คุณบี";
                         place->send_add1 = "99 ถนนใหม่";
                         break;
                       case HeaderChangeThere::Date:
                         h.inv_date = h.due_date = "09/08/2551";
                         break;
                       case HeaderChangeThere::Customer:
                         h.cust_no = "C2";
                         h.cust_name = "ลูกค้า 2";
                         break;
                     }
                     return true;
                   });

  std::vector<std::string> messages;
  std::unique_ptr<DocumentEditor> e = ShowNewSale(shop, &messages);
  const std::string inv_no = e->ShownNumber();
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'h');
  e->Edit();
  e->Entry().reference = "REF-A";
  messages.clear();
  const bool saved = e->Save();
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  DocumentDatabase db(shop.path());
  DocumentService service(db, nullptr);
  const DocumentHeader stored = *service.LoadHeader(1, inv_no);
  const std::vector<ValueRow> send = db.Select(
      "select send_name, send_add1 from send where inv_no = :n", {{"n", Value::Text(inv_no)}});
  ASSERT_EQ(send.size(), 1u);
  if (c.change == HeaderChangeThere::Nothing) {
    EXPECT_TRUE(saved) << ::testing::PrintToString(messages);
    EXPECT_EQ(stored.ref_order, "REF-A");
    return;
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(messages, std::vector<std::string>{kDocumentChangedElsewhere});
  EXPECT_EQ(stored.ref_order, "");
  EXPECT_EQ(e->HeaderState(), EntryState::Normal);
  EXPECT_EQ(e->ShownNumber(), inv_no) << "the window left a sale that is still stored";
  switch (c.change) {
    case HeaderChangeThere::DeliveryPlace:
      EXPECT_EQ(TextOf(send[0], "SEND_NAME"), "คุณบี") << "the receiver went back to the copy";
      EXPECT_EQ(TextOf(send[0], "SEND_ADD1"), "99 ถนนใหม่");
      EXPECT_EQ(e->Entry().receiver, "คุณบี");
      EXPECT_EQ(e->Entry().send_address1, "99 ถนนใหม่");
      break;
    case HeaderChangeThere::Date:
      EXPECT_EQ(stored.inv_date, "09/08/2551");
      EXPECT_EQ(e->Entry().date, "09/08/2551");
      break;
    case HeaderChangeThere::Customer:
      EXPECT_EQ(stored.cust_no, "C2");
      EXPECT_EQ(e->Entry().party_code, "C2");
      break;
    case HeaderChangeThere::Nothing:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Saves, HeaderSavedElsewhereTest,
    ::testing::Values(HeaderCase{"nothing_changed", HeaderChangeThere::Nothing},
                      HeaderCase{"delivery_place", HeaderChangeThere::DeliveryPlace},
                      HeaderCase{"date", HeaderChangeThere::Date},
                      HeaderCase{"customer", HeaderChangeThere::Customer}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- after the till's own save ----

// The other till saves the sale's discount (20) after the screen here read it. A line added
// here is saved with that discount, and the window then shows the header as stored: a header
// edit from it is the window's own, not an older screen's, and is saved.
TEST(OwnSave, AHeaderEditAfterALineSaveThatTookAnotherTillsDiscountIsSaved) {
  SetOlderCalendar();
  testing::ShopDatabase shop;
  shop.AddParties("พนักงาน");
  shop.AddProduct("P1", 100);
  Peer peer;
  StartHeaderSaver(peer, shop.path(), [](DocumentHeader& h, std::optional<DeliveryRow>&) {
    h.cust_disc = 20;
    return true;
  });

  std::vector<std::string> messages;
  std::unique_ptr<DocumentEditor> e = ShowNewSale(shop, &messages);
  const std::string inv_no = e->ShownNumber();
  auto add_line = [&e] {
    e->BeginLine();
    e->Entry().product_code = "P1";
    e->CodeEnter();
    e->Entry().quantity = "1";
    const bool saved = e->ConfirmLine();
    e->EndLine();
    return saved;
  };
  ASSERT_TRUE(add_line()) << ::testing::PrintToString(messages);
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'h');
  ASSERT_TRUE(add_line()) << ::testing::PrintToString(messages);
  EXPECT_DOUBLE_EQ(e->Totals().grand, 180);
  e->Edit();
  e->Entry().reference = "REF-A";
  messages.clear();
  EXPECT_TRUE(e->Save()) << ::testing::PrintToString(messages);
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  DocumentDatabase db(shop.path());
  const DocumentHeader stored = *DocumentService(db, nullptr).LoadHeader(1, inv_no);
  EXPECT_EQ(stored.ref_order, "REF-A");
  EXPECT_DOUBLE_EQ(stored.cust_disc, 20);
  EXPECT_DOUBLE_EQ(stored.sum_total, 180);
}

struct OwnRequirementsCase {
  const char* name;
  bool then_header_save;  // else a second requirements save, the header being edited
};

void PrintTo(const OwnRequirementsCase& c, std::ostream* os) { *os << c.name; }

class OwnRequirementsTest : public ::testing::TestWithParam<OwnRequirementsCase> {};

// One till alone saves requirements typed with a trailing blank, which the engine does not
// keep. Its next header save, or its next requirements save, is not refused as changed
// elsewhere: the window compares with what its own save stored.
TEST_P(OwnRequirementsTest, TheNextSaveIsNotRefused) {
  const OwnRequirementsCase& c = GetParam();
  SetOlderCalendar();
  testing::ShopDatabase shop;
  shop.AddParties("พนักงาน");
  std::vector<std::string> messages;
  std::unique_ptr<DocumentEditor> e = ShowNewSale(shop, &messages);
  const std::string inv_no = e->ShownNumber();
  if (!c.then_header_save) e->Edit();
  ASSERT_TRUE(e->OpenRequirements());
  e->Entry().requirements = "ห่อของขวัญ ";
  ASSERT_TRUE(e->SaveRequirements()) << ::testing::PrintToString(messages);
  e->BackFromRequirements();
  EXPECT_EQ(e->Entry().requirements, "ห่อของขวัญ") << "the window shows what it did not store";
  messages.clear();
  if (c.then_header_save) {
    e->Edit();
    e->Entry().reference = "REF-A";
    EXPECT_TRUE(e->Save()) << ::testing::PrintToString(messages);
  } else {
    ASSERT_TRUE(e->OpenRequirements());
    e->Entry().requirements = "ส่งด่วน";
    EXPECT_TRUE(e->SaveRequirements()) << ::testing::PrintToString(messages);
  }
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

  DocumentDatabase db(shop.path());
  const DocumentHeader stored = *DocumentService(db, nullptr).LoadHeader(1, inv_no);
  EXPECT_EQ(stored.req, c.then_header_save ? "ห่อของขวัญ" : "ส่งด่วน");
  EXPECT_EQ(stored.ref_order, c.then_header_save ? "REF-A" : "");
}

INSTANTIATE_TEST_SUITE_P(Saves, OwnRequirementsTest,
                         ::testing::Values(OwnRequirementsCase{"then_header_save", true},
                                           OwnRequirementsCase{"then_requirements_save", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Requirements typed and not yet saved stay on the page while a line is saved (which shows
// the header as stored), and are saved as typed.
TEST(OwnSave, RequirementsTypedBeforeALineSaveStayAndAreSaved) {
  SetOlderCalendar();
  testing::ShopDatabase shop;
  shop.AddParties("พนักงาน");
  shop.AddProduct("P1", 100);
  std::vector<std::string> messages;
  std::unique_ptr<DocumentEditor> e = ShowNewSale(shop, &messages);
  const std::string inv_no = e->ShownNumber();
  ASSERT_TRUE(e->OpenRequirements());
  e->Entry().requirements = "ห่อของขวัญ";
  e->BackFromRequirements();
  ASSERT_TRUE(AddLineOfP1(*e)) << ::testing::PrintToString(messages);
  EXPECT_EQ(e->Entry().requirements, "ห่อของขวัญ");
  EXPECT_TRUE(e->SaveRequirements()) << ::testing::PrintToString(messages);
  DocumentDatabase db(shop.path());
  EXPECT_EQ(DocumentService(db, nullptr).LoadHeader(1, inv_no)->req, "ห่อของขวัญ");
}

// ---- what a paper prints after another till's save ----

enum class PageLeft { Cancelled, BackUntyped };
enum class LineWriteHereThen { Add, Delete };

struct PrintedCase {
  std::string name;
  PageLeft page;
  LineWriteHereThen write;
  bool moved;  // the page was opened on the earlier sale, and the window moved on since
};

void PrintTo(const PrintedCase& c, std::ostream* os) { *os << c.name; }

class PrintedAfterAnotherTillTest : public ::testing::TestWithParam<PrintedCase> {};

// Two sales of one line each; the window shows the newest. The requirements page is opened
// on it (or on the earlier sale, and the window then goes back to the newest) and left with
// ยกเลิก or with กลับ, nothing typed. The other till saves the newest sale's requirements
// and delivery place; a line is added or deleted here. The paper prints the requirements and
// the delivery place as stored, and the screen shows the stored requirements.
TEST_P(PrintedAfterAnotherTillTest, ThePaperPrintsWhatIsStored) {
  const PrintedCase& c = GetParam();
  SetOlderCalendar();
  testing::ShopDatabase shop;
  shop.AddParties("พนักงาน");
  shop.AddProduct("P1", 100);
  {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    for (const char* cust : {"C0012", "C0013"}) {
      DocumentHeader h = OlderHeader(cust, "01/08/2551", 0);
      std::vector<DocumentLine> lines{OlderItem("P1", 1, 100)};
      ASSERT_TRUE(service.SaveDocument({1, "0"}, h, lines, nullptr, true).ok());
    }
  }
  Peer peer;
  StartHeaderSaver(peer, shop.path(), [](DocumentHeader& h, std::optional<DeliveryRow>& place) {
    h.req = "โทรก่อนส่ง";
    place.emplace();
    place->send_name = "คุณบี";
    place->send_add1 = "99 ถนนใหม่";
    return true;
  });

  std::vector<std::string> messages;
  std::unique_ptr<DocumentEditor> e = shop.OpenEditor(WindowKind::SaleScreen, 1, &messages);
  ASSERT_EQ(e->DocumentCount(), 2);
  const std::string newest = e->ShownNumber();
  if (c.moved) e->GoToDocument(0);
  ASSERT_TRUE(e->OpenRequirements()) << ::testing::PrintToString(messages);
  if (c.page == PageLeft::Cancelled) e->CancelRequirements();
  e->BackFromRequirements();
  if (c.moved) e->GoToDocument(1);
  ASSERT_EQ(e->ShownNumber(), newest);
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'h');
  if (c.write == LineWriteHereThen::Add) {
    ASSERT_TRUE(AddLineOfP1(*e)) << ::testing::PrintToString(messages);
  } else {
    ASSERT_TRUE(e->DeleteLine(0)) << ::testing::PrintToString(messages);
  }
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  const DocumentPrintRequest printed = e->PrintRequest(9);
  EXPECT_EQ(printed.inv_no, newest);
  EXPECT_EQ(printed.request, "โทรก่อนส่ง");
  EXPECT_EQ(ValueOf(printed.delivery, "SEND_NAME"), "คุณบี");
  EXPECT_EQ(ValueOf(printed.delivery, "SEND_ADD1"), "99 ถนนใหม่");
  EXPECT_EQ(e->Entry().requirements, "โทรก่อนส่ง") << "the screen shows a text it read before";
}

// {ยกเลิก, กลับ without typing} x {line added, line deleted} x {this sale, moved to it}.
std::vector<PrintedCase> PrintedCases() {
  std::vector<PrintedCase> cases;
  for (const auto& [page_name, page] :
       {std::pair{"cancelled", PageLeft::Cancelled}, std::pair{"back", PageLeft::BackUntyped}})
    for (const auto& [write_name, write] : {std::pair{"line_added", LineWriteHereThen::Add},
                                            std::pair{"line_deleted", LineWriteHereThen::Delete}})
      for (bool moved : {false, true})
        cases.push_back(
            {std::string(page_name) + "_" + write_name + (moved ? "_moved_to" : "_here"), page,
             write, moved});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Papers, PrintedAfterAnotherTillTest, ::testing::ValuesIn(PrintedCases()),
                         [](const auto& info) { return info.param.name; });

// A line added, edited or deleted while the delivery panel is open (which shows the header
// as stored) leaves what the panel shows as typed: the status chosen is what its save
// records, beside the remark typed, and the line write itself is done.
enum class LineWrite { Add, Edit, Delete };

struct PanelCase {
  std::string name;
  LineWrite write;
  int status;
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class DeliveryPanelThroughALineWriteTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(DeliveryPanelThroughALineWriteTest, TheStatusChosenIsWhatThePanelSaves) {
  const PanelCase& c = GetParam();
  SetOlderCalendar();
  testing::ShopDatabase shop;
  shop.AddParties("พนักงาน");
  shop.AddProduct("P1", 100);
  std::vector<std::string> messages;
  std::unique_ptr<DocumentEditor> e = ShowNewSale(shop, &messages);
  const std::string inv_no = e->ShownNumber();
  ASSERT_TRUE(AddLineOfP1(*e)) << ::testing::PrintToString(messages);
  ASSERT_EQ(e->Lines().size(), 1u);

  e->OpenDelivery();
  ASSERT_TRUE(e->DeliveryPanelOpen());
  ASSERT_EQ(e->DeliveryStatus(), 0);
  e->SetDeliveryStatus(c.status);
  e->Entry().delivery_remark = "ฝากไว้ที่ป้อมยาม";
  switch (c.write) {
    case LineWrite::Add:
      ASSERT_TRUE(AddLineOfP1(*e)) << ::testing::PrintToString(messages);
      break;
    case LineWrite::Edit:
      e->EditLine(0);
      ASSERT_TRUE(e->LinePanelOpen());
      e->Entry().quantity = "3";
      ASSERT_TRUE(e->ConfirmLine()) << ::testing::PrintToString(messages);
      break;
    case LineWrite::Delete:
      ASSERT_TRUE(e->DeleteLine(0)) << ::testing::PrintToString(messages);
      break;
  }
  EXPECT_TRUE(e->DeliveryPanelOpen());
  EXPECT_EQ(e->DeliveryStatus(), c.status) << "the line write put back the stored status";
  EXPECT_EQ(e->Entry().delivery_remark, "ฝากไว้ที่ป้อมยาม");
  messages.clear();
  ASSERT_TRUE(e->SaveDelivery()) << ::testing::PrintToString(messages);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

  DocumentDatabase db(shop.path());
  DocumentService service(db, nullptr);
  const DocumentHeader stored = *service.LoadHeader(1, inv_no);
  EXPECT_EQ(stored.fg_send, std::to_string(c.status));
  EXPECT_EQ(stored.send, "ฝากไว้ที่ป้อมยาม");
  // The line write was done, not lost behind the panel.
  SqlDocumentWindowStore reader(shop.path(), 5, WindowKind::SaleScreen, DocumentUi{});
  const std::vector<Values> lines = reader.Lines(1, inv_no);
  switch (c.write) {
    case LineWrite::Add:
      EXPECT_EQ(lines.size(), 2u);
      break;
    case LineWrite::Edit:
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(NumberOf(lines[0], "PRO_QTY"), 3);
      break;
    case LineWrite::Delete:
      EXPECT_TRUE(lines.empty());
      break;
  }
}

// {line added, edited, deleted} x {sent, received, returned}.
std::vector<PanelCase> DeliveryPanelCases() {
  const std::pair<const char*, LineWrite> writes[] = {
      {"added", LineWrite::Add}, {"edited", LineWrite::Edit}, {"deleted", LineWrite::Delete}};
  const char* statuses[] = {"sent", "received", "returned"};
  std::vector<PanelCase> cases;
  for (const auto& [name, write] : writes)
    for (int status = 1; status <= 3; ++status)
      cases.push_back({std::string("line_") + name + "_" + statuses[status - 1], write, status});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Writes, DeliveryPanelThroughALineWriteTest,
                         ::testing::ValuesIn(DeliveryPanelCases()),
                         [](const auto& info) { return info.param.name; });

// ---- the mean purchase price after two purchase lines at once ----

// The connection of the till here: just before it writes the product's mean purchase
// price, the other till (told with 'g') saves its own purchase line of the product; the
// write here goes on when that save is done, or after a few seconds when it waits for this
// one's locks.
class MeanPriceMeanwhile : public DocumentDatabase {
 public:
  MeanPriceMeanwhile(const std::string& path, Peer& peer) : DocumentDatabase(path), peer_(peer) {}
  int64_t Exec(const std::string& sql, const Params& params) override {
    if (!met_ && sql.find("pro_rprice") != std::string::npos) {
      met_ = true;
      peer_.Signal('g');
      other_done_ = peer_.Wait(3) == 'd';
    }
    return DocumentDatabase::Exec(sql, params);
  }
  bool other_done_ = false;

 private:
  Peer& peer_;
  bool met_ = false;
};

TEST(MeanPurchasePrice, TwoPurchaseLinesAtOnceLeaveTheMeanOfEveryLine) {
  testing::ShopDatabase shop;
  shop.AddProduct("M1", 0);
  const DocumentContext general{3, "0", DocumentWindow::General};
  std::string inv_no;
  {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    DocumentHeader h = OlderHeader("S0001", "01/08/2551", 0);
    std::vector<DocumentLine> lines{OlderItem("M1", 1, 10)};
    ASSERT_TRUE(service.SaveDocument(general, h, lines, nullptr, true).ok());
    inv_no = h.inv_no;
  }
  Peer peer;
  peer.Start([&peer, &general, &inv_no, path = shop.path()] {
    if (peer.Wait() != 'g') return 3;
    DocumentDatabase db(path);
    DocumentService service(db, nullptr);
    DocumentLine line = OlderItem("M1", 1, 40);
    if (!service.SaveLine(general, inv_no, line).ok()) return 4;
    peer.Signal('d');
    return peer.Wait() == 'q' ? 0 : 5;
  });

  MeanPriceMeanwhile db(shop.path(), peer);
  DocumentService service(db, nullptr);
  DocumentLine line = OlderItem("M1", 1, 100);
  const SaveOutcome out = service.SaveLine(general, inv_no, line);
  EXPECT_TRUE(out.ok()) << out.message;
  if (!db.other_done_) {
    EXPECT_EQ(peer.Wait(), 'd');
  }
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  ASSERT_EQ(service.LoadLines(3, inv_no).size(), 3u);
  const std::vector<ValueRow> product =
      db.Select("select pro_rprice from product where pro_no = 'M1'");
  ASSERT_EQ(product.size(), 1u);
  EXPECT_DOUBLE_EQ(NumberOf(product[0], "PRO_RPRICE"), 50) << "an older mean was written last";
}

}  // namespace
}  // namespace app::documents
