#pragma once
// The one way documents are written: every window, the tests and the reports' fixtures
// save and delete through here, so numbering, totals and stock follow one set of rules.
//
// - A header is saved with its new lines and, for a sale, its send row in one transaction.
//   A new document takes its number inside that transaction under the unique INV_NO index;
//   when another workstation took the same number first the insert fails on the index and
//   the whole save runs again with the next number (a bounded number of times).
// - Every save works the header totals out again from the stored lines (one routine,
//   ComputeDocumentTotals), so a header never disagrees with its lines.
// - Each save commits with a flush: a document the caller was told is saved is on disk.
//
// Messages go through DocumentPrompts in the order the person at the screen sees them;
// the outcome carries the last one as well, for logs and tests.
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/documents/document_model.h"
#include "app/documents/document_totals.h"
#include "app/documents/stock_rules.h"

namespace app::documents {

class DocumentDatabase;

// The questions and messages of the service. The windows install one over the program's
// UI services; tests script the answers.
class DocumentPrompts {
 public:
  virtual ~DocumentPrompts() = default;
  // An input box with a default; nullopt when cancelled.
  virtual std::optional<std::string> Input(const std::string& caption,
                                           const std::string& prompt,
                                           const std::string& default_value) = 0;
  virtual void Message(const std::string& text) = 0;
};

// Texts of the service.
inline constexpr char kLockConflict[] =
    "ยังไม่สามารถบันทึกได้ตอนนี้ USER อื่น กำลัง  LOCK  ข้อมูลอยู่ รอสักครู่.  แล้วลองใหม่อีกครั้ง ... ";
inline constexpr char kDocumentHasLines[] = "มีข้อมูลรายละเอียดอยู่ ต้องลบข้อมูลออกก่อน...";
inline constexpr char kDeleteFailed[] = "ไม่สามารถลบข้อมูลได้ตอนนี้...";
// Why else a save may fail. Unlike a lock, none of these goes away by trying again.
inline constexpr char kDocumentDeletedElsewhere[] =
    "ใบสำคัญนี้ถูกลบจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้ ...";
inline constexpr char kLineDeletedElsewhere[] =
    "รายการนี้ถูกลบจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้ ...";
// kDocumentDeletedElsewhere naming the document: every write that finds its document gone,
// or another document under its number, says which.
std::string DocumentDeletedElsewhereMessage(const std::string& inv_no);
// A header save from a screen that read the header before another till saved it: nothing
// is written; the window shows the stored header and the person edits it again.
inline constexpr char kDocumentChangedElsewhere[] =
    "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว\nหน้าจอแสดงข้อมูลล่าสุดแล้ว กรุณาแก้ไขใหม่อีกครั้ง";
// A line save or delete from a panel (or screen) that showed the line before another till
// saved it: nothing is written; the window shows the stored lines and the person edits the
// line again.
inline constexpr char kLineChangedElsewhere[] =
    "รายการนี้ถูกแก้ไขจากเครื่องอื่นแล้ว\nหน้าจอแสดงข้อมูลล่าสุดแล้ว กรุณาแก้ไขใหม่อีกครั้ง";
// A line save or delete whose stored line kept changing product at another till while it
// waited for its locks, round after round: nothing is written, and trying again a moment
// later finds the line still.
inline constexpr char kLineChangedMeanwhile[] =
    "รายการนี้กำลังถูกแก้ไขจากเครื่องอื่น ยังไม่สามารถบันทึกได้ตอนนี้ รอสักครู่.  แล้วลองใหม่อีกครั้ง ...";
inline constexpr char kDuplicateKey[] = "มีข้อมูลรหัสนี้อยู่แล้ว (ข้อมูลซ้ำ) ไม่สามารถบันทึกได้ ...";
inline constexpr char kEngineFailure[] = "ไม่สามารถบันทึกได้ ฐานข้อมูลขัดข้อง : ";
inline constexpr char kHeaderDiscountTooLarge[] =
    "ส่วนลดรวม มากกว่ายอดรวมของใบสำคัญ ไม่สามารถบันทึกได้ ...";
// A line edit or delete that would leave the taken header discount above the total.
inline constexpr char kLowerDiscountFirst[] =
    "ส่วนลดรวม จะมากกว่ายอดรวมที่เหลือ ไม่สามารถแก้ไขหรือลบรายการนี้ได้ ... กรุณาลดส่วนลดรวมก่อน";
// A value too long for its column when the engine does not say which.
inline constexpr char kValueTooLong[] = "มีข้อมูลยาวเกินกว่าที่บันทึกได้ ไม่สามารถบันทึกได้ ...";
// "ข้อมูล <column> ยาวเกิน <width> ตัวอักษร ไม่สามารถบันทึกได้ ..."
std::string ValueTooLongMessage(const std::string& column, int32_t width);
// "ข้อมูล <field> มีตัวอักษรที่บันทึกไม่ได้ ..."
std::string ValueNotStorableMessage(const std::string& field);

// How many times a new document's save runs again after losing its number to another
// workstation before it gives up with the allocation message.
inline constexpr int kNumberAttempts = 8;

// Whether a write was refused because a unique or primary key already holds its key (another
// workstation took the same number first), whether the engine raised it or a statement
// passed it on as a refused write.
bool IsKeyViolation(const std::exception& e);

// Takes the transaction lock of a mode's header table (invoice, order0) inside the open
// transaction, before anything of the document is read. Every write of a document takes
// it: a line save or delete after the stock lock of its products and before the line
// table, a header save, a document delete and a billing status save first. Another till's
// write then waits (the engine's table-lock wait) until this transaction ends, and reads
// the document as this one left it. inv_no need not name a stored header.
void LockDocumentHeaders(DocumentDatabase& db, const std::string& header_table,
                         const std::string& inv_no);

// A save that found its document (or the line it edits) gone: another workstation deleted
// it after this one showed it. Raised inside the save's transaction, which then rolls back.
// Which of the two it was travels with it (DocumentGone or LineGone), not in its words.
class RowDeletedElsewhere : public std::runtime_error {
 public:
  explicit RowDeletedElsewhere(const std::string& message, Elsewhere what = Elsewhere::DocumentGone)
      : std::runtime_error(message), reason_(what) {}
  Elsewhere reason() const { return reason_; }

 private:
  Elsewhere reason_;
};

// Why a write failed, and what the person at the screen is told. Read from the engine's
// error codes: whichever exception carries them (the engine's own, or a statement's refused
// write with the code at the end of its text).
enum class SaveFailureKind {
  Lock,            // another workstation holds the data: trying again later may succeed
  DuplicateKey,    // a unique key already holds the value
  ValueTooLong,    // a value the column cannot hold (too long, or a character it cannot store)
  RowDeleted,      // the document or line was deleted at another workstation
  Engine,          // the disk or the engine: the engine's own text goes with it
};
struct SaveFailure {
  SaveFailureKind kind = SaveFailureKind::Engine;
  std::string message;
  std::string field = std::string();  // ValueTooLong: the column the engine named, if any
};
SaveFailure ClassifySaveFailure(const std::exception& e);

// Who is saving: the window's copy of the mode and of the setting Type_Vat.
struct DocumentContext {
  int mode = 1;
  std::string type_vat = "0";
  DocumentWindow window = DocumentWindow::SalesScreen;
  // The window's copy of the mode's number prefix (PREFIX1..PREFIX4 of its settings, read
  // when it first opened), so that a save need not read the settings again; none: the
  // save reads it from prismsys.
  std::optional<std::string> prefix = std::nullopt;
  // The field of a column as the window labels it, for messages that name a field (a
  // value too long); none, or an empty answer: the column's name.
  std::function<std::string(const std::string& column)> field_label = nullptr;
  // Run by every write inside its transaction once it holds the locks its decision needs
  // (the account as stored, read there, after any wait for another till's write): a
  // non-empty answer refuses the write with that message and nothing is written.
  std::function<std::string()> rights_refusal = nullptr;
  // The header as the screen the write comes from read it. Set: the write goes only into
  // that very document (SameDocument), else it is refused as for a document deleted
  // elsewhere (or as changed, when only its date or party is not as read: WhatBecameOf);
  // a header save is refused too when another till saved the header since
  // (HeaderChangedSince, kDocumentChangedElsewhere). None: the caller read no document
  // (a fixture, a new document) and the number alone decides.
  std::optional<DocumentHeader> shown = std::nullopt;
  // A sale's delivery place as that screen read it (its send row; all empty when it had
  // none). Set: a header save that writes the delivery place is refused as a document
  // changed elsewhere when the stored one is no longer this.
  std::optional<DeliveryRow> shown_delivery = std::nullopt;
  // The stored line a line save edits as its panel opened on it, or the line a delete
  // removes as the screen showed it. Set: the write is refused with kLineChangedElsewhere
  // when another till saved the line since (LineChangedSince). None: the line was not read
  // from a screen (a fixture, a new line).
  std::optional<DocumentLine> shown_line = std::nullopt;
};

enum class SaveStatus {
  Saved,    // written and committed
  Refused,  // a rule said no; nothing written
  Failed,   // the database said no (lock, damage); rolled back
};
struct SaveOutcome {
  SaveStatus status = SaveStatus::Failed;
  std::string inv_no;   // the document's number (new documents: the one taken)
  int64_t auto_id = 0;  // a saved line's AUTO
  std::string message;  // the last message shown, empty when none
  // Refused for what another till did since the screen read what the write was made from.
  Elsewhere elsewhere = Elsewhere::None;
  bool ok() const { return status == SaveStatus::Saved; }
};

class DocumentService {
 public:
  // Borrows both; prompts may be null (no first-number question: the default is taken,
  // and messages are only returned).
  DocumentService(DocumentDatabase& db, DocumentPrompts* prompts);

  // Saves a header with its lines (and, in modes 1 and 2, its send row) in one transaction.
  // is_new: the document gets its number, INV_TYPE, FG_SEND "0" and the send row is
  // inserted; otherwise the header and its send row are updated by header.inv_no. Lines
  // with auto_id 0 are inserted (INV_NO, STK_POST of the mode and amounts set here), the
  // others updated. P_BILL is rebuilt from the due date; FG_BILL is 0, FG_OK follows the
  // credit term; the totals come from every stored line of the document. The header
  // discount is rounded to satang and may not exceed the total; a document without lines
  // takes none (DISCOUNT 0; CUST_DISC keeps what was typed). On success header and lines
  // hold what was stored.
  SaveOutcome SaveDocument(const DocumentContext& ctx, DocumentHeader& header,
                           std::vector<DocumentLine>& lines, const DeliveryRow* delivery,
                           bool is_new);
  // The header save of a window: no new lines.
  SaveOutcome SaveHeader(const DocumentContext& ctx, DocumentHeader& header,
                         const DeliveryRow* delivery, bool is_new);

  // Saves one line of a stored document (insert when line.auto_id is 0, else update by
  // AUTO) and rewrites the header totals, in one transaction. The header discount and
  // every header figure the save does not work out are the stored header's, read under
  // the locks: DISCOUNT, or while the header has taken none (a lump-sum document's
  // standing discount CUST_DISC, typed before its lines) CUST_DISC, which a total that
  // cannot bear it yet leaves for a later line rather than refuses. The line discount
  // must be 0-100. The general window keeps product.PRO_RPRICE at the mean purchase
  // price, worked out and written in the same transaction (the product's lock taken
  // first, as every document write takes it).
  SaveOutcome SaveLine(const DocumentContext& ctx, const std::string& inv_no, DocumentLine& line);
  // Deletes one line and rewrites the header totals, in one transaction. In the stock-in
  // modes both windows refuse to take back a purchase when that would leave the product's
  // stock on hand (opening stock included) below zero; a delete that would leave
  // the stored header discount above what is left is refused too. A document gone (or
  // another one under its number) is refused as deleted elsewhere, naming it; a line
  // already gone from a document still stored deletes nothing.
  SaveOutcome DeleteLine(const DocumentContext& ctx, const std::string& inv_no,
                         const DocumentLine& line);
  // Deletes a header without lines (and its send row) in one transaction; a header that
  // still has lines is refused.
  SaveOutcome DeleteDocument(const DocumentContext& ctx, const std::string& inv_no);

  // Reads.
  std::optional<DocumentHeader> LoadHeader(int mode, const std::string& inv_no);
  std::vector<DocumentLine> LoadLines(int mode, const std::string& inv_no);
  // Whether the mode's header table holds the number (inside the caller's transaction
  // when one is open).
  bool HeaderExists(int mode, const std::string& inv_no);
  // The highest stored number of a mode's series, or empty when the series is empty.
  std::string LastDocumentNumber(int mode);
  // Makes the stock decisions on a product follow each other across workstations, inside
  // the caller's transaction: writes the product's row unchanged, which takes the product
  // table's transaction lock until the commit or rollback. Another workstation's save that
  // decides on stock waits here until this transaction is over, and then reads the stock
  // with this one's lines in it. Taken before any stock figure of the save is read.
  void LockProductStock(const std::string& pro_no);
  // Posted purchases and sales of a product (inside the caller's transaction when one is
  // open).
  StockBalance PostedStockBalance(const std::string& pro_no);
  // PRO_TOTAL of the product; nullopt when it is NULL or no product has the number.
  std::optional<double> OpeningStock(const std::string& pro_no);
  // PRO_TOTAL + posted purchases − posted sales; 0 + balance for an unknown code.
  double StockOnHand(const std::string& pro_no);
  // The plain mean of the unit prices of every order1 line of the code; 0 when none.
  double AveragePurchasePrice(const std::string& pro_no);
  // Writes AveragePurchasePrice into product.PRO_RPRICE (inside the caller's transaction
  // when one is open).
  void UpdateMeanPurchasePrice(const std::string& pro_no);
  // SCALE1..SCALE5 of the first row of scale (zeros when there is none).
  PriceBreaks ReadPriceBreaks();

 private:
  std::string SeriesHeadOf(int mode, const std::optional<std::string>& prefix = std::nullopt);
  std::string LastNumberOfSeries(int mode, const std::string& head);
  void FetchNewLineIds(int mode, const std::string& inv_no, std::vector<DocumentLine*>& inserted);
  // A stored line by its AUTO; nullopt when there is none.
  std::optional<DocumentLine> LoadLine(int mode, int64_t auto_id);
  // The locks of a line save or delete, in the order every document write keeps: the stock
  // lock of each product guess (the decision on the line as last read) names, and of
  // also (the product whose mean price the save writes; empty: none), then the mode's
  // header table. The products locked, in code order.
  std::vector<std::string> LockLineWrite(int mode, const std::string& inv_no,
                                         const StockDecision& guess,
                                         const std::string& also = std::string());
  // The stored header of the document a write is for, read under its locks: refused as
  // deleted elsewhere (RowDeletedElsewhere, naming the number) when there is none or another
  // document bears the number, and as changed elsewhere when it is the document ctx.shown
  // was read from with another date or party (WhatBecameOf).
  DocumentHeader StoredDocument(const DocumentContext& ctx, const std::string& inv_no);
  // The same, but none when the number names no header (a delete of what is already gone
  // has nothing to do); only another document under the number, or the date or party
  // changed, is refused.
  std::optional<DocumentHeader> ShownDocument(const DocumentContext& ctx,
                                              const std::string& inv_no);
  // Whether the products locked first are every product the decision on the line as read
  // under the locks needs. When they are not (another till changed the line's product
  // meanwhile), taking the missing lock now would follow the header table's, against the
  // order every write keeps: the write starts again with the line as now read, up to
  // kLockRounds rounds, and then refuses with kLineChangedMeanwhile.
  static bool LocksCover(const std::vector<std::string>& locked, const StockDecision& decision);
  // Reads the figures of every product the decision reads, all locked before the header
  // (LocksCover), and throws the refusal they give; inside the save's transaction, before
  // it writes a line.
  void DecideStock(const StockDecision& decision);

  DocumentDatabase& db_;
  DocumentPrompts* prompts_;
  app::stock::PostedStockReader stock_;  // through db_'s connection and transaction
};

}  // namespace app::documents
