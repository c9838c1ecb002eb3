/*
 * Drives the document service through whole-document saves, header and line saves, deletes and
 * stock queries, then reads the results back through the service or with plain SQL. The fixture
 * owns one shop database, one connection to it, a scripted set of prompts and the service over
 * both, so the documents a test saves earlier decide the numbers, totals and stock it sees later.
 * Two tests need no such history: they feed prepared engine exceptions to the functions that
 * recognise a duplicate key and word a failed save. The expected figures come from the fixture's
 * opening stock and the quantities, prices and discounts given to the line helper.
 */
#include "app/documents/document_service.h"

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_number.h"
#include "engine/components/engine_error.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/vel_exception.h"
#include "tests/app/documents/shop_database.h"

namespace app::documents {
namespace {

// Answers the first-number question from a script and records every text shown.
class ScriptedPrompts : public DocumentPrompts {
 public:
  // The question is recorded before the script is consulted, so a cancelled question still counts
  // as asked. An empty script and a scripted nullopt both answer as a cancel, which lets a test
  // that does not care about the first number leave the script alone.
  std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                   const std::string& default_value) override {
    inputs.push_back(caption + "|" + prompt + "|" + default_value);
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> a = answers.front();
    answers.pop_front();
    return a;
  }
  // Messages pile up across saves in the order shown. A test that checks them after several
  // attempts has to clear the list between attempts.
  void Message(const std::string& text) override { messages.push_back(text); }

  // Taken from the front, one answer per question; what is left over stays for the next question.
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> inputs;
  std::vector<std::string> messages;
};

// Builds a line as a window would hand it over, before any save: no auto_id, price, tax or posting
// code is set here, so the values a test later finds in them come from the service. The discount
// is a percentage: 2 at 100 with discount 10 is worth 180.
DocumentLine Item(const std::string& pro_no, double qty, double price, double discount = 0,
                  double rate = 7, const std::string& cut_stock = "1") {
  DocumentLine l;
  l.pro_no = pro_no;
  l.pro_name = "สินค้า " + pro_no;
  l.pro_qty = qty;
  l.unit_price = price;
  l.discount = discount;
  l.tax_rate = rate;
  l.cut_stock = cut_stock;
  return l;
}

// Dates are day/month/year in the Buddhist era. The default term is cash, and tests that need a
// credit sale pass their own. No inv_no is set, so a new save has to find the number itself.
DocumentHeader Header(const std::string& cust_no = "C0012", const std::string& term = "สด") {
  DocumentHeader h;
  h.inv_date = "01/08/2551";
  h.due_date = "15/08/2551";
  h.cust_no = cust_no;
  h.cust_name = "ร้านทดสอบ";
  h.cust_cre = term;
  h.sale_name = "พนักงาน";
  h.inv_time = "10:11:12";
  return h;
}

// Each test gets its own fixture object, hence a fresh script and no documents carried over from
// the test before.
class DocumentServiceTest : public ::testing::Test {
 protected:
  DocumentServiceTest() {
    // The opening stock of 3 is part of every on-hand figure expected for P1 below. The second
    // product starts at 0 and carries a quote in its code so that statements built from text
    // rather than parameters would break on it.
    shop_.AddProduct("P1", 3);
    shop_.AddProduct("A'B", 0);
    db_ = std::make_unique<DocumentDatabase>(shop_.path());
    service_ = std::make_unique<DocumentService>(*db_, &prompts_);
  }

  // A new document with its lines; fails the test when it is not saved.
  std::string Save(int mode, std::vector<DocumentLine> lines, const std::string& type_vat = "0",
                   double header_discount = 0, DocumentWindow window = DocumentWindow::General) {
    // The header is built anew on each call, so nothing a save writes into it can leak into the
    // next document.
    DocumentHeader h = Header();
    h.cust_disc = header_discount;
    DeliveryRow delivery;
    // The blank delivery row is passed on purpose: it gives the document its send row, which the
    // delete test counts. The final true marks the document as new.
    SaveOutcome out = service_->SaveDocument({mode, type_vat, window}, h, lines, &delivery, true);
    // A non-fatal check, because gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one. After a failure the caller goes on with whatever number the
    // outcome holds.
    EXPECT_TRUE(out.ok()) << out.message;
    return out.inv_no;
  }

  // The statement must name its result n, since the value is looked up under the column name N. No
  // row at all counts as 0.
  int64_t Count(const std::string& sql, const Params& params = {}) {
    auto rows = db_->Select(sql, params);
    return rows.empty() ? 0 : IntegerOf(rows.front(), "N");
  }

  // Declaration order matters here: members are destroyed in reverse, so the service goes before
  // the connection and prompts it points to, and the connection goes before the shop database it
  // has open.
  testing::ShopDatabase shop_;
  ScriptedPrompts prompts_;
  std::unique_ptr<DocumentDatabase> db_;
  std::unique_ptr<DocumentService> service_;
};

// A number is the series' prefix, the mode digit and six running digits: SALE, 1 and 000001 give
// SALE1000001. The question belongs to a series without documents, so each new mode below may ask
// once and its second save does not.
TEST_F(DocumentServiceTest, FirstDocumentOfASeriesAsksForItsNumberOnce) {
  // Cancel takes the default.
  EXPECT_EQ(Save(1, {}), "SALE1000001");
  // The size is asserted first because the next check indexes the list.
  ASSERT_EQ(prompts_.inputs.size(), 1u);
  EXPECT_EQ(prompts_.inputs[0], std::string(kFirstNumberCaption) + "|" + kFirstNumberPrompt +
                                    "|" + kFirstNumberDefault);
  EXPECT_EQ(Save(1, {}), "SALE1000002");
  EXPECT_EQ(prompts_.inputs.size(), 1u);
  // Mode 2 shares invoice but has its own series.
  prompts_.answers = {std::string("000041")};
  // The typed 000041 becomes the first number itself, not the one before it; the next save then
  // goes on to 42 without using the script.
  EXPECT_EQ(Save(2, {}), "SALV2000041");
  EXPECT_EQ(Save(2, {}), "SALV2000042");
  // Orders and quotations of both VAT kinds share a prefix, not a series.
  EXPECT_EQ(Save(5, {}), "TORD5000001");
  EXPECT_EQ(Save(6, {}), "TORD6000001");
  EXPECT_TRUE(prompts_.messages.empty());
}

// Another workstation saves the first document of the series while this one is still
// asking for the first number: the number is taken inside the save's transaction, so this
// save follows it instead of colliding with it.
TEST_F(DocumentServiceTest, NumberIsTakenInsideTheTransaction) {
  // Stands in for the second workstation by saving a complete document from inside the question,
  // the one moment at which the outer save is known to be waiting for its user.
  class OtherWorkstationFirst : public ScriptedPrompts {
   public:
    explicit OtherWorkstationFirst(const std::string& path) : path_(path) {}
    std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                     const std::string& default_value) override {
      // A connection of its own on the same database, as another workstation would have. The
      // nested save can succeed only if the asking save holds no lock that shuts it out at this
      // point.
      DocumentDatabase other(path_);
      // With no prompts to ask, this service starts the series at the default number, which is why
      // the nested save does not ask in turn.
      DocumentService service(other, nullptr);
      DocumentHeader h = Header("OTHER");
      std::vector<DocumentLine> lines{Item("P1", 1, 10)};
      other_no = service.SaveDocument({1}, h, lines, nullptr, true).inv_no;
      // The script is empty, so the outer question ends as a cancel and proposes the default 1.
      // That number has just been taken, and the outer save must come out as 2.
      return ScriptedPrompts::Input(caption, prompt, default_value);
    }
    std::string other_no;

   private:
    std::string path_;
  } prompts(shop_.path());
  DocumentService service(*db_, &prompts);
  DocumentHeader h = Header();
  // Two lines here against one in the other document, so the line counts at the end show that
  // neither document picked up the other's lines.
  std::vector<DocumentLine> lines{Item("P1", 2, 10), Item("P1", 3, 10)};
  SaveOutcome out = service.SaveDocument({1}, h, lines, nullptr, true);
  ASSERT_TRUE(out.ok()) << out.message;
  EXPECT_EQ(prompts.other_no, "SALE1000001");
  EXPECT_EQ(out.inv_no, "SALE1000002");
  EXPECT_EQ(service.LoadLines(1, "SALE1000001").size(), 1u);
  EXPECT_EQ(service.LoadLines(1, "SALE1000002").size(), 2u);
}

// A new document's save that loses its number to another workstation runs again with the
// next number; only a refusal for a duplicate key may send it round again, however the
// refusal reaches the service.
TEST_F(DocumentServiceTest, DuplicateNumberIsRecognisedInEveryFormItArrives) {
  // Puts a real duplicate in the table so that the first check uses an exception the engine itself
  // raises, not one built by hand.
  db_->Exec("insert into invoice (inv_no) values ('SALE1000001')");
  bool statement_refusal_recognised = false;
  try {
    db_->Exec("insert into invoice (inv_no) values ('SALE1000001')");
    ADD_FAILURE() << "a second header with the same number was stored";
  } catch (const std::exception& e) {
    statement_refusal_recognised = IsKeyViolation(e);
    EXPECT_TRUE(statement_refusal_recognised) << e.what();
  }

  // The engine's own exceptions carry the code as such. The refused writes in the table below
  // carry nothing but this exception's text, so the code has to be read from the end of that text;
  // that is why one case appends characters after it and must not be recognised.
  const vel::EVelException unique_key(30320, "Constraint unique 'C' violated. Duplicate found.");
  const vel::EVelException primary_key =
      vel::EVelException::CreateFmt(30319, "Primary Key constraint '%s' violated.", {"P"});
  const vel::EVelException lock_held(20233, "Cannot lock table");
  const struct {
    const char* name;
    std::exception_ptr error;
    bool duplicate;
  } cases[] = {
      {"unique key from the engine", std::make_exception_ptr(unique_key), true},
      {"primary key, space-padded code", std::make_exception_ptr(primary_key), true},
      {"lock from the engine", std::make_exception_ptr(lock_held), false},
      {"unique key as a refused write",
       std::make_exception_ptr(vel::EVelEngineError(-8, unique_key.what())), true},
      {"primary key as a refused write",
       std::make_exception_ptr(vel::EVelEngineError(-8, primary_key.what())), true},
      {"another check as a refused write",
       std::make_exception_ptr(vel::EVelEngineError(-8, "Field 'INV_NO' must have a value")),
       false},
      {"a lock as a refused write",
       std::make_exception_ptr(vel::EVelEngineError(-8, lock_held.what())), false},
      {"a code not at the end",
       std::make_exception_ptr(vel::EVelEngineError(-8, std::string(unique_key.what()) + " x")),
       false},
      {"not the engine's", std::make_exception_ptr(std::runtime_error("30320")), false},
  };
  // Rethrowing gives the function the exception as a catch block would see it: a reference to
  // std::exception whose real type is still the engine's. The last case holds the right digits in
  // a foreign type and must stay false.
  for (const auto& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(IsKeyViolation(e), c.duplicate) << c.name << ": " << e.what();
    }
  }
}

// A failed save says why, from the engine's error code whichever exception carries it:
// only another workstation's lock is worth trying again.
TEST(SaveFailureTest, EachFailureIsToldForWhatItIs) {
  // Four different codes that all mean another workstation is in the way, 20209, 10303, 20205 and
  // 20214. They must end in the same message, with none of the engine's wording in it.
  const vel::EVelException exclusive(20209, "Cannot open table 'invoice'. Table is locked");
  const vel::EVelException unopened(10303, "Cannot open table invoice, InMemory = 0");
  const vel::EVelException record(20205, "Cannot lock record");
  const vel::EVelException read_lock(20214, "Table is locked");
  const vel::EVelException duplicate(30320, "Constraint unique 'C' violated. Duplicate found.");
  // The engine names the statement's parameter, psend_name, while the user is told the column,
  // SEND_NAME: the leading p is dropped and the rest put in capitals.
  const vel::EVelException unstorable =
      vel::EVelException::CreateFmt(20300, "Field '%s': character at position %d cannot be stored",
                                    {"psend_name", 2});
  const vel::EVelException too_long(20056, "Buffer size exceeded");
  const vel::EVelException disk(20297, "Cannot Write to file: 'data.vel'");
  // Differs from the exception above only in the folder before the file name. Both cases expect
  // the text of the one without it, so the data folder's path must not reach the user.
  const vel::EVelException disk_path(20297, "Cannot Write to file: '/srv/shop/data.vel'");
  // The engine's text has a byte count and a path in it; the expected message is a fixed one, so
  // neither may show, whether the error comes directly or as a refused write.
  const vel::EVelException full = vel::EVelException::CreateFmt(
      20321, "The disk is full: cannot write %d bytes to file '%s' at position %d",
      {4096, "/srv/shop/data.vel-journal", 0});
  // A damaged page under the statement's "Cannot open table": damage, never a lock.
  const vel::EVelChainedException damaged_table(
      unopened, vel::EVelException(20320, "Record page 9 listed for table 3 is not the table's"));
  // Arrives as a refused write in the table below, so damage too must be recognised from the text
  // alone. The chained case above holds code 10303, which by itself means a lock, and therefore
  // needs the inner error looked at before the outer one decides.
  const vel::EVelException damaged_page(20284, "Page is damaged. Check CRC failed. PageNo: 7");
  const struct {
    const char* name;
    std::exception_ptr error;
    SaveFailureKind kind;
    std::string message;
  } cases[] = {
      {"table held exclusively", std::make_exception_ptr(exclusive), SaveFailureKind::Lock,
       kLockConflict},
      {"a statement's table not opened", std::make_exception_ptr(unopened),
       SaveFailureKind::Lock, kLockConflict},
      {"record lock as a refused write",
       std::make_exception_ptr(vel::EVelEngineError(-8, record.what())), SaveFailureKind::Lock,
       kLockConflict},
      {"a shared table's read lock", std::make_exception_ptr(read_lock), SaveFailureKind::Lock,
       kLockConflict},
      {"duplicate key", std::make_exception_ptr(duplicate), SaveFailureKind::DuplicateKey,
       kDuplicateKey},
      {"duplicate key as a refused write",
       std::make_exception_ptr(vel::EVelEngineError(-8, duplicate.what())),
       SaveFailureKind::DuplicateKey, kDuplicateKey},
      {"a character the column cannot store", std::make_exception_ptr(unstorable),
       SaveFailureKind::ValueTooLong, ValueNotStorableMessage("SEND_NAME")},
      {"a value longer than its column", std::make_exception_ptr(too_long),
       SaveFailureKind::ValueTooLong, kValueTooLong},
      {"deleted elsewhere",
       std::make_exception_ptr(RowDeletedElsewhere(kDocumentDeletedElsewhere)),
       SaveFailureKind::RowDeleted, kDocumentDeletedElsewhere},
      {"the disk", std::make_exception_ptr(disk), SaveFailureKind::Engine,
       std::string(kEngineFailure) + disk.what()},
      {"the disk, with the data folder's path", std::make_exception_ptr(disk_path),
       SaveFailureKind::Engine, std::string(kEngineFailure) + disk.what()},
      {"a full disk", std::make_exception_ptr(full), SaveFailureKind::Engine,
       vel::kDiskFullMessage},
      {"a full disk as a refused write",
       std::make_exception_ptr(vel::EVelEngineError(-8, full.what())), SaveFailureKind::Engine,
       vel::kDiskFullMessage},
      {"damage under a table not opened", std::make_exception_ptr(damaged_table),
       SaveFailureKind::Engine, vel::kDamageMessage},
      {"a damaged page as a refused write",
       std::make_exception_ptr(vel::EVelEngineError(-8, damaged_page.what())),
       SaveFailureKind::Engine, vel::kDamageMessage},
      {"not the engine's", std::make_exception_ptr(std::runtime_error("20209")),
       SaveFailureKind::Engine, std::string(kEngineFailure) + "20209"},
  };
  // Kind and message are compared separately, since several cases share the kind Engine but differ
  // in what the user is told.
  for (const auto& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      const SaveFailure failure = ClassifySaveFailure(e);
      EXPECT_EQ(failure.kind, c.kind) << c.name;
      EXPECT_EQ(failure.message, c.message) << c.name;
    }
  }
}

// A line the caller marks as a typed item keeps STK_POST 0 in a save of the whole document
// and in a line save, whatever product code it carries; every other line gets its mode's.
TEST_F(DocumentServiceTest, ATypedItemMovesNoStock) {
  // P1 is a stocked product, so the product code alone would post these lines. The two typed lines
  // hold 2 and 4 pieces and the plain one holds 1, so on hand must rise from 3 to 4 and not to 10.
  DocumentLine typed = Item("P1", 2, 10);
  typed.typed_item = true;
  const std::string inv_no = Save(3, {typed, Item("P1", 1, 10)});
  DocumentLine more = Item("P1", 4, 10);
  more.typed_item = true;
  // Saved on its own into the stored document, so it comes last and yields the third entry of the
  // postings.
  ASSERT_TRUE(service_->SaveLine({3, "0", DocumentWindow::General}, inv_no, more).ok());
  std::vector<double> postings;
  for (const DocumentLine& l : service_->LoadLines(3, inv_no)) postings.push_back(l.stk_post);
  EXPECT_EQ(postings, (std::vector<double>{0, kStkPostStockIn, 0}));
  EXPECT_DOUBLE_EQ(service_->StockOnHand("P1"), 3 + 1);
}

// A window numbers its documents with the prefix it read with its settings when it opened;
// a save without one reads the setting as it is now.
TEST_F(DocumentServiceTest, TheWindowsCopyOfThePrefixNumbersItsDocuments) {
  // Changes the stored setting after the point at which the window is supposed to have read it, so
  // the copy in the context and the table now disagree.
  db_->Exec(" update prismsys set PREFIX1 = 'NEWP' ");
  const DocumentContext window_copy{1, "0", DocumentWindow::SalesScreen, std::string("SALE")};
  DocumentHeader h = Header();
  std::vector<DocumentLine> none;
  DeliveryRow delivery;
  SaveOutcome out = service_->SaveDocument(window_copy, h, none, &delivery, true);
  ASSERT_TRUE(out.ok()) << out.message;
  EXPECT_EQ(out.inv_no, "SALE1000001");
  // Starts again from a header without a number; otherwise the second save could be handed the
  // first one's.
  h = Header();
  EXPECT_EQ(service_->SaveDocument(window_copy, h, none, &delivery, true).inv_no, "SALE1000002");
  // This helper passes no prefix, so NEWP is read from the table. No document carries it yet, and
  // the series starts again at 1 although SALE has reached 2.
  EXPECT_EQ(Save(1, {}), "NEWP1000001");
}

// The next number is the highest stored one plus 1. Counting the documents would give 12 or 3 here
// instead of 100.
TEST_F(DocumentServiceTest, NextNumberFollowsTheHighestAfterAGap) {
  prompts_.answers = {std::string("000010")};
  EXPECT_EQ(Save(7, {}), "TQUO7000010");
  // A gap left by hand (a deleted document) does not matter; the highest one does.
  db_->Exec("insert into quotation (inv_no) values ('TQUO7000099')");
  EXPECT_EQ(Save(7, {}), "TQUO7000100");
}

// The prefix is four characters but twelve bytes in UTF-8. The second save has to find the running
// digits behind it, which fails if their position is counted in bytes.
TEST_F(DocumentServiceTest, ThaiPrefixNumbersInStoredCharacters) {
  db_->Exec("update prismsys set prefix1 = :p", {{"p", Value::Text("ขายก")}});
  EXPECT_EQ(Save(1, {Item("P1", 1, 10)}), "ขายก1000001");
  EXPECT_EQ(Save(1, {}), "ขายก1000002");
  auto header = service_->LoadHeader(1, "ขายก1000002");
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->inv_no, "ขายก1000002");
  // Built from the due date 15/08/2551, the mode and the customer: 0 and 51 for the year, 08 for
  // the month, 1 for the mode, then C0012.
  EXPECT_EQ(header->p_bill, "051081C0012");
  EXPECT_EQ(service_->LoadLines(1, "ขายก1000001").size(), 1u);
}

// Six running digits end at 999999, which is still a valid number. The save after it would need a
// seventh digit and must be refused as a whole: one header from the first save, and no line left
// behind by the second.
TEST_F(DocumentServiceTest, SeriesPastTheLastRunningNumberIsRefused) {
  prompts_.answers = {std::string("999999")};
  EXPECT_EQ(Save(3, {}), "BUYS3999999");
  DocumentHeader h = Header();
  std::vector<DocumentLine> lines{Item("P1", 1, 10)};
  SaveOutcome out = service_->SaveDocument({3, "0", DocumentWindow::General}, h, lines, nullptr,
                                           true);
  EXPECT_EQ(out.status, SaveStatus::Refused);
  // The reason comes first and the general refusal last, and the order is checked.
  EXPECT_EQ(prompts_.messages, (std::vector<std::string>{kSeriesFull, kSaveRefused}));
  EXPECT_EQ(Count("select count(*) as n from order0"), 1);
  EXPECT_EQ(Count("select count(*) as n from order1"), 0);
}

TEST_F(DocumentServiceTest, BadFirstNumbersRefuseTheSaveWithTheirMessages) {
  struct Case {
    const char* typed;
    std::vector<std::string> messages;
  };
  // Five and seven characters fail on length. 00A001 has the right length but is no number, and is
  // told so in two steps. -00001 has six characters and reads as a number, yet it is not accepted
  // as a first one and gets the general refusal alone.
  const Case cases[] = {
      {"00001", {kFirstNumberWrongLength, kSaveRefused}},
      {"0000001", {kFirstNumberWrongLength, kSaveRefused}},
      {"00A001", {kFirstNumberNotNumeric, kAllocationFailed, kSaveRefused}},
      {"-00001", {kSaveRefused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    prompts_.messages.clear();
    // Every case has to be asked anew, which works because a refused save stores nothing and the
    // series stays without documents.
    prompts_.answers = {std::string(c.typed)};
    DocumentHeader h = Header();
    SaveOutcome out = service_->SaveHeader({1, "0", DocumentWindow::SalesScreen}, h, nullptr,
                                           true);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_EQ(prompts_.messages, c.messages);
  }
  EXPECT_EQ(Count("select count(*) as n from invoice"), 0);
}

// Mode 2 puts 7 percent on top: 100 and 130 make 230.00, the tax is 16.10 and the sum 246.10. The
// second line alone is 130 with 9.10 tax, so 139.10. The credit term leaves the document open,
// where a cash sale is settled at once.
TEST_F(DocumentServiceTest, SaleIsStoredWithItsLinesTotalsAndSendRow) {
  DocumentHeader h = Header("C0012", "30 ว.");
  std::vector<DocumentLine> lines{Item("P1", 1, 100), Item("P1", 1, 130)};
  DeliveryRow delivery;
  delivery.send_name = "ผู้รับ";
  SaveOutcome out = service_->SaveDocument({2, "0", DocumentWindow::SalesScreen}, h, lines,
                                           &delivery, true);
  ASSERT_TRUE(out.ok()) << out.message;

  auto stored = service_->LoadHeader(2, out.inv_no);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->inv_type, "2");
  EXPECT_EQ(stored->fg_send, "0");
  EXPECT_EQ(stored->fg_ok, kOpen);
  EXPECT_EQ(stored->p_bill, "051082C0012");
  EXPECT_DOUBLE_EQ(stored->total, 230.00);
  EXPECT_DOUBLE_EQ(stored->tax, 16.10);
  EXPECT_DOUBLE_EQ(stored->sum_total, 246.10);
  EXPECT_DOUBLE_EQ(stored->after_disc, 230.00);

  auto stored_lines = service_->LoadLines(2, out.inv_no);
  ASSERT_EQ(stored_lines.size(), 2u);
  EXPECT_LT(stored_lines[0].auto_id, stored_lines[1].auto_id);
  // The save writes the key of each stored line back into the caller's vector. Windows rely on
  // this to save or delete the same line again.
  EXPECT_EQ(stored_lines[1].auto_id, lines[1].auto_id);
  EXPECT_DOUBLE_EQ(stored_lines[1].stk_post, kStkPostSale);
  EXPECT_DOUBLE_EQ(stored_lines[1].tax, 9.10);
  EXPECT_DOUBLE_EQ(stored_lines[1].total, 139.10);
  EXPECT_EQ(stored_lines[0].v_status, "0");

  auto send = db_->Select("select * from send where inv_no = :n", {{"n", Value::Text(out.inv_no)}});
  ASSERT_EQ(send.size(), 1u);
  EXPECT_EQ(TextOf(send[0], "SEND_NAME"), "ผู้รับ");
  // A field the caller left blank reads back as empty text.
  EXPECT_EQ(TextOf(send[0], "SEND_FAX"), "");
}

// The lines are worth 180 (2 at 100 less 10 percent) and 50, so 230; the header discount of 30
// leaves 200. Mode 1 adds no tax, so the sum is 200 as well even though the lines carry a rate of
// 7.
TEST_F(DocumentServiceTest, EditingKeepsTheNumberAndRebuildsKeyAndFlags) {
  std::string no = Save(1, {Item("P1", 2, 100, 10), Item("P1", 1, 50)});
  // Billed on credit; the edit below turns it into a cash sale, which sets the flags again.
  db_->Exec("update invoice set fg_bill = 1, cust_cre = :t where inv_no = :n",
            {{"t", Value::Text("30 ว.")}, {"n", Value::Text(no)}});
  DocumentHeader h = *service_->LoadHeader(1, no);
  // Due date and customer both feed p_bill, so the edit has to rebuild it: 31/12/2552, mode 1 and
  // X9 give 052121X9. The invoice date stays in 2551, which shows that the due date is the one
  // used.
  h.due_date = "31/12/2552";
  h.cust_no = "X9";
  h.cust_cre = "สด";
  h.cust_disc = 30;
  // No lines are passed, so the totals can come only from those already stored. The false marks an
  // existing document, which keeps its number.
  SaveOutcome out = service_->SaveHeader({1, "0", DocumentWindow::SalesScreen}, h, nullptr, false);
  ASSERT_TRUE(out.ok()) << out.message;
  DocumentHeader stored = *service_->LoadHeader(1, no);
  EXPECT_EQ(stored.inv_no, no);
  EXPECT_EQ(stored.inv_time, "10:11:12");
  EXPECT_EQ(stored.p_bill, "052121X9");
  EXPECT_EQ(stored.fg_bill, 0);
  EXPECT_EQ(stored.fg_ok, kSettled);
  EXPECT_DOUBLE_EQ(stored.total, 230);
  EXPECT_DOUBLE_EQ(stored.discount, 30);
  EXPECT_DOUBLE_EQ(stored.after_disc, 200);
  EXPECT_DOUBLE_EQ(stored.sum_total, 200);
}

// Every save writes the same five totals from the stored lines, whichever path it takes.
TEST_F(DocumentServiceTest, LineSaveAndDeleteRewriteTheHeaderTotalsOneWay) {
  // Stock for every sale below: a line save refuses what the stock cannot bear.
  db_->Exec("update product set pro_total = 100 where pro_no = 'P1'");
  for (DocumentWindow window : {DocumentWindow::SalesScreen, DocumentWindow::General}) {
    SCOPED_TRACE(window == DocumentWindow::SalesScreen ? "sales screen" : "general window");
    const DocumentContext ctx{1, "0", window};
    std::string no = Save(1, {Item("P1", 2, 100, 10)}, "0", 30, window);
    // Reads header and lines back each time and recomputes from the lines with the discount of 30,
    // so a path that forgets to rewrite one of the totals shows up at once.
    auto check = [&] {
      DocumentHeader h = *service_->LoadHeader(1, no);
      DocumentTotals t = ComputeDocumentTotals(1, "0", service_->LoadLines(1, no), 30);
      EXPECT_DOUBLE_EQ(h.total, t.total);
      EXPECT_DOUBLE_EQ(h.discount, t.discount);
      EXPECT_DOUBLE_EQ(h.after_disc, t.after_disc);
      EXPECT_DOUBLE_EQ(h.after_disc, h.total - h.discount);
      EXPECT_DOUBLE_EQ(h.tax, t.tax);
      EXPECT_DOUBLE_EQ(h.sum_total, t.sum_total);
    };
    check();
    DocumentLine added = Item("P1", 1, 50);
    ASSERT_TRUE(service_->SaveLine(ctx, no, added).ok());
    // The key written back makes the next save of this object an update. The total goes from 180 +
    // 50 to 180 + 150 = 330; an insert would have made it 380.
    EXPECT_NE(added.auto_id, 0);
    check();
    EXPECT_DOUBLE_EQ(service_->LoadHeader(1, no)->sum_total, 200);
    added.pro_qty = 3;
    ASSERT_TRUE(service_->SaveLine(ctx, no, added).ok());
    check();
    EXPECT_DOUBLE_EQ(service_->LoadHeader(1, no)->total, 330);
    // With the added line gone, 180 less the header discount of 30 leaves 150.
    ASSERT_TRUE(service_->DeleteLine(ctx, no, added).ok());
    check();
    EXPECT_DOUBLE_EQ(service_->LoadHeader(1, no)->after_disc, 150);
  }
}

// Both ways of storing a line must refuse it, the line save and the save of a whole document. The
// counts at the end still show just the document and line saved first.
TEST_F(DocumentServiceTest, LineDiscountOutsideZeroToHundredIsRefused) {
  std::string no = Save(2, {Item("P1", 1, 100)});
  for (double discount : {-10.0, 150.0}) {
    SCOPED_TRACE(discount);
    prompts_.messages.clear();
    DocumentLine line = Item("P1", 1, 100, discount);
    SaveOutcome out = service_->SaveLine({2, "0", DocumentWindow::SalesScreen}, no, line);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_EQ(prompts_.messages, std::vector<std::string>{kDiscountOutOfRange});
    DocumentHeader h = Header();
    std::vector<DocumentLine> lines{line};
    EXPECT_EQ(service_->SaveDocument({2, "0"}, h, lines, nullptr, true).status,
              SaveStatus::Refused);
  }
  EXPECT_EQ(Count("select count(*) as n from invoice1"), 1);
  EXPECT_EQ(Count("select count(*) as n from invoice"), 1);
  // The upper limit is included: a discount of 100 is accepted and the line's price, written back
  // to the caller, becomes 0.
  DocumentLine free_line = Item("P1", 1, 100, 100);
  EXPECT_TRUE(service_->SaveLine({2, "0"}, no, free_line).ok());
  EXPECT_DOUBLE_EQ(free_line.price, 0);
}

// Both documents have a send row from the save helper. Deleting one must take its own row and
// leave the other's, so the two counts are 0 and 1.
TEST_F(DocumentServiceTest, DeleteDocumentOnlyWithoutLinesAndTakesItsOwnSendRow) {
  std::string with_lines = Save(1, {Item("P1", 1, 10)});
  std::string empty = Save(1, {});
  SaveOutcome refused = service_->DeleteDocument({1}, with_lines);
  EXPECT_EQ(refused.status, SaveStatus::Refused);
  EXPECT_EQ(refused.message, kDocumentHasLines);
  EXPECT_TRUE(service_->LoadHeader(1, with_lines).has_value());

  ASSERT_TRUE(service_->DeleteDocument({1}, empty).ok());
  EXPECT_FALSE(service_->LoadHeader(1, empty).has_value());
  EXPECT_EQ(Count("select count(*) as n from send where inv_no = :n",
                  {{"n", Value::Text(empty)}}),
            0);
  EXPECT_EQ(Count("select count(*) as n from send where inv_no = :n",
                  {{"n", Value::Text(with_lines)}}),
            1);
}

// 3 in stock, 10 + 15 bought and 4 + 6 sold leave 18; deleting the sale line of 4 brings 22. The
// mean price is taken over the lines priced 10, 20 and 30, so 20, with quantities ignored:
// weighting them would give 27.2. The purchase order's price of 30 is not among them.
TEST_F(DocumentServiceTest, StockOnHandCountsPostedPurchasesLessPostedSales) {
  EXPECT_DOUBLE_EQ(service_->StockOnHand("P1"), 3);
  Save(3, {Item("P1", 10, 10), Item("P1", 15, 20)});
  Save(5, {Item("P1", 5, 30)});  // a purchase order moves nothing
  Save(7, {Item("P1", 7, 30)});  // neither does a quotation
  std::string sale = Save(1, {Item("P1", 4, 100), Item("P1", 6, 100)});
  EXPECT_DOUBLE_EQ(service_->StockOnHand("P1"), 18);
  // The balance holds the posted movements alone; the opening 3 is added by StockOnHand.
  StockBalance b = service_->PostedStockBalance("P1");
  EXPECT_DOUBLE_EQ(b.purchases, 25);
  EXPECT_DOUBLE_EQ(b.sales, 10);

  // A line without the posting code counts for nothing.
  db_->Exec("insert into order1 (inv_no, pro_no, pro_qty, unit_price, stk_post) "
            "values ('X', 'P1', 100, 30, 0)");
  EXPECT_DOUBLE_EQ(service_->StockOnHand("P1"), 18);

  std::vector<DocumentLine> lines = service_->LoadLines(1, sale);
  ASSERT_TRUE(service_->DeleteLine({1}, sale, lines[0]).ok());
  EXPECT_DOUBLE_EQ(service_->StockOnHand("P1"), 22);
  // The mean purchase price counts every order1 line once, whatever it posts.
  EXPECT_DOUBLE_EQ(service_->AveragePurchasePrice("P1"), 20);
  // A product without purchase lines has a mean of 0, not an error.
  EXPECT_DOUBLE_EQ(service_->AveragePurchasePrice("NONE"), 0);
}

// Purchases at 10 and 40 give a mean of 25, and 0 + 5 bought less 1 sold gives 4. The same code
// then has to match in the update of the product row.
TEST_F(DocumentServiceTest, ProductCodeWithAQuoteIsAValueNotSql) {
  Save(3, {Item("A'B", 2, 10), Item("A'B", 3, 40)});
  Save(1, {Item("A'B", 1, 100)});
  EXPECT_DOUBLE_EQ(service_->AveragePurchasePrice("A'B"), 25);
  EXPECT_DOUBLE_EQ(service_->StockOnHand("A'B"), 4);
  service_->UpdateMeanPurchasePrice("A'B");
  auto rows = db_->Select("select pro_rprice from product where pro_no = :n",
                          {{"n", Value::Text("A'B")}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "PRO_RPRICE"), 25);
  // A code that tries to widen the statement matches nothing.
  EXPECT_DOUBLE_EQ(service_->AveragePurchasePrice("x' or '1'='1"), 0);
}

TEST_F(DocumentServiceTest, GeneralWindowKeepsTheMeanPurchasePriceAfterEachLine) {
  const DocumentContext purchase{3, "0", DocumentWindow::General};
  std::string no = Save(3, {});
  // Quantities 1, 2 and 3 at prices 10, 20 and 30. The stored mean must be the plain 20, while one
  // weighted by quantity would be about 23.3.
  for (double price : {10.0, 20.0, 30.0}) {
    DocumentLine line = Item("P1", price / 10, price);
    ASSERT_TRUE(service_->SaveLine(purchase, no, line).ok());
  }
  auto rprice = [&] {
    return NumberOf(db_->Select("select pro_rprice from product where pro_no = 'P1'")[0],
                    "PRO_RPRICE");
  };
  EXPECT_DOUBLE_EQ(rprice(), 20);
  // A value no calculation here could give, so the 0 expected below proves the row was rewritten.
  // The quotation line triggers that, and the product has no purchase lines to average.
  db_->Exec("update product set pro_rprice = 99 where pro_no = 'A''B'");
  std::string quote = Save(7, {});
  DocumentLine quoted = Item("A'B", 1, 5);
  ASSERT_TRUE(service_->SaveLine({7, "0", DocumentWindow::General}, quote, quoted).ok());
  EXPECT_DOUBLE_EQ(NumberOf(db_->Select("select pro_rprice from product where pro_no = 'A''B'")[0],
                            "PRO_RPRICE"),
                   0);
}

TEST_F(DocumentServiceTest, DeleteGuardProtectsSoldPurchasesInStockInModesOnly) {
  // Stock is 3 + 25 - 10 = 18. Deleting the line of 20 would leave -2, with 10 sold against 5
  // still purchased, and these are the four figures the refusal must quote.
  std::string purchase = Save(3, {Item("P1", 20, 10), Item("P1", 5, 10)});
  std::string sale = Save(1, {Item("P1", 10, 100)});
  const DocumentContext general{3, "0", DocumentWindow::General};
  std::vector<DocumentLine> bought = service_->LoadLines(3, purchase);

  SaveOutcome refused = service_->DeleteLine(general, purchase, bought[0]);
  EXPECT_EQ(refused.status, SaveStatus::Refused);
  // P1: 3 opening stock, 25 purchased, 10 sold: 18 on hand, 20 of which cannot go.
  EXPECT_EQ(refused.message,
            "รายการขาย-จำหน่าย : 10  มากกว่ารายกาซื้อ-นำเข้า : 5  สินค้า : P1  คงเหลือ : 18  "
            "จะเหลือ : -2 ...");
  EXPECT_EQ(service_->LoadLines(3, purchase).size(), 2u);

  // A line stored as not counted goes: the guard looks at the line as it is stored.
  db_->Exec("update order1 set cut_stock = '0' where auto =:pauto",
            {{"pauto", Value::Int(bought[0].auto_id)}});
  // This copy was loaded before the update and still says the line is counted, so the delete
  // succeeds only if the service reads the stored row.
  DocumentLine uncounted = bought[0];
  EXPECT_TRUE(service_->DeleteLine(general, purchase, uncounted).ok());

  // Deleting a sale line gives stock back; nothing guards it.
  std::vector<DocumentLine> sold = service_->LoadLines(1, sale);
  EXPECT_TRUE(service_->DeleteLine({1, "0", DocumentWindow::General}, sale, sold[0]).ok());
  EXPECT_TRUE(service_->LoadLines(1, sale).empty());
}

// Column scale3 lands at index 2 and keeps its fraction, giving breaks of 1, 6, 2.5, 24 and 48.
TEST_F(DocumentServiceTest, PriceBreaksComeFromTheScaleRow) {
  EXPECT_EQ(service_->ReadPriceBreaks(), (PriceBreaks{1, 6, 12, 24, 48}));
  db_->Exec("update scale set scale3 = 2.5");
  PriceBreaks breaks = service_->ReadPriceBreaks();
  EXPECT_DOUBLE_EQ(breaks[2], 2.5);
  // Quantity 3 misses the break at 6 but reaches the later one at 2.5, so the price is the third,
  // 90. A search that stopped at the first break not reached would give 100.
  EXPECT_EQ(PriceForQuantity(3, breaks, {100, 95, 90, 85, 80}), 90);
}

}  // namespace
}  // namespace app::documents
