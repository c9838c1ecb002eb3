#pragma once
// What a document window reads and writes, per table, behind one interface: the settings
// it reads at its first activation, the party, salesperson and product lists, the
// documents of a mode with their lines and delivery row, and the writes (a header with
// its delivery row, a line with its header's totals, a delivery record, the requirements
// of a sale). SqlDocumentWindowStore is the real store on the window's own connection.
//
// Values are texts by upper-case column name, as the dataset gives them; numbers in the
// shortest form the engine writes. Every write that touches more than one row runs in one
// transaction of the store and is rolled back whole when any part fails, so a caller sees
// either all of it or nothing, and the exception.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/document_model.h"
#include "app/stock/stock_on_hand.h"

namespace app::documents {

using Values = std::map<std::string, std::string>;

// The value of a column ("" when absent).
std::string ValueOf(const Values& values, const std::string& column);
// A column's value as a number (0 when blank or not a number).
double NumberOf(const Values& values, const std::string& column);

// The header a row of texts holds, column by column (numbers only where the row has them).
DocumentHeader HeaderOfTexts(const Values& row);
// What became of the document shown was read from, by the stored header (a row of texts;
// an empty row is none): WhatBecameOf of document_columns.h.
Elsewhere WhatBecameOf(const Values& shown, const Values& stored);
// The delivery record of a sale as an entry opens on it and a delivery save compares it:
// the status and remark of its header (FG_SEND, SEND) and the details of its send row
// (SEND_PER_NO, SEND_DATE, SEND_REF, RECV_NAME, SEND_REM).
Values DeliveryRecordOf(const Values& header, const Values& send);

// The search keys' columns (0 INV_NO, 1 INV_DATE, 2 CUST_NAME, 3 CUST_TEL, 4 FG_SEND).
const char* SearchColumn(int key);
// Whether a listed document matches a search text: its key begins with the text, letter
// case as typed; the delivery status equals it, letter case ignored.
bool SearchMatches(const Values& row, int key, const std::string& text);

// Who a window's writes are made for: the account its session logged in with, as it was
// then, and the level the window was opened with.
struct DocumentSession {
  std::string account;  // empty: no account behind the window (tests of the editor)
  std::string passwd;   // the account's password hash at login
  int level = 5;
  // Called when a write found the account demoted, deleted or given another password:
  // the session loses its rights (the program's menus follow).
  std::function<void()> on_withdrawn;
};

// The account as stored, as a write reads it inside its transaction.
struct StoredAccount {
  std::string passwd;
  int level = 0;
};

// What a write needs of the account.
enum class DocumentWrite {
  AddHeader,     // a new document: any level that reaches the window
  ChangeHeader,  // edit or delete a document's header
  ChangeLines,   // add, change or delete a line of a document
  Annotate,      // a stored document's delivery record or customer's requirements: any level
                 // that reaches the window
};

// Levels that may edit and delete a document's header (the tool bar's edit and delete).
bool MayChangeHeaders(int level);
// Who may add, change and delete the lines of document inv_no: a level that may change
// headers, any document's; another level only the document it started itself with add in
// this window (started), until it leaves it. Counter staff must not change earlier sales.
bool MayChangeLinesOf(int level, const std::string& inv_no, const std::string& started);

// Messages of a refused write.
inline constexpr const char* kRightsWithdrawn =
    "สิทธิ์ของผู้ใช้นี้ถูกเปลี่ยนจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้\nกรุณาเข้าระบบ (Login) ใหม่อีกครั้ง";
inline constexpr const char* kNoLineRight =
    "ไม่มีสิทธิ์แก้ไขหรือลบรายการของใบสำคัญนี้ ... แก้ไขได้เฉพาะใบสำคัญที่เพิ่มเองในหน้าจอนี้";
inline constexpr const char* kNoHeaderRight = "ไม่มีสิทธิ์แก้ไขหรือลบใบสำคัญ ...";
// A delivery record or requirements save whose entry opened on what another till has
// saved over since: nothing is written, and the window shows what is stored.
inline constexpr const char* kDeliveryChangedElsewhere =
    "ข้อมูลการส่งของใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว\nหน้าจอแสดงข้อมูลล่าสุดแล้ว กรุณาบันทึกใหม่อีกครั้ง";
inline constexpr const char* kRequirementsChangedElsewhere =
    "ความต้องการเพิ่มเติมของใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว\nหน้าจอแสดงข้อมูลล่าสุดแล้ว กรุณาบันทึกใหม่อีกครั้ง";

class DocumentWindowStore {
 public:
  virtual ~DocumentWindowStore() = default;

  // The session every write is checked for.
  void SetSession(DocumentSession session) { session_ = std::move(session); }
  const DocumentSession& Session() const { return session_; }
  // The document this window started with add (a new header saved through this store);
  // the editor leaves it when it shows another one, starts another or deletes it.
  const std::string& StartedDocument() const { return started_; }
  void LeaveStartedDocument() { started_.clear(); }

  virtual Values Settings() = 0;                 // the prismsys row
  virtual std::vector<double> PriceBreaks() = 0;  // SCALE1..SCALE5
  // Parties of the customer (true) or supplier table, code and name, in name order.
  virtual std::vector<Values> Parties(bool customers) = 0;
  // A party row by its code; empty when there is none.
  virtual Values PartyByCode(bool customers, const std::string& code) = 0;
  // The first party whose name is name as a whole; empty when there is none.
  virtual Values PartyByName(bool customers, const std::string& name) = 0;
  virtual std::vector<Values> Salespeople() = 0;  // SALE_NO, SALE_NAME in stored order

  // Documents of a mode: INV_NO, INV_DATE, CUST_NAME (CUST_TEL, FG_SEND for sales) of
  // the header table whose numbers begin with head, ordered by number.
  virtual std::vector<Values> DocumentList(int mode, const std::string& head) = 0;
  // The same list a page at a time: how many documents it has, the rows at positions
  // first .. first+count-1 (0-based, number order), and the position of one number (-1
  // when the list does not hold it). A window reads only the rows it shows, so opening it
  // and saving a document cost the same after years of documents. The defaults read the
  // whole list; the SQL store goes through the number's index.
  virtual int DocumentCount(int mode, const std::string& head) {
    return static_cast<int>(DocumentList(mode, head).size());
  }
  virtual std::vector<Values> DocumentPage(int mode, const std::string& head, int first,
                                           int count);
  virtual int DocumentPosition(int mode, const std::string& head, const std::string& inv_no);
  // The search page's list, a page at a time in number order (the series' own order,
  // through the number's index): with key 0 (number) or an empty text the whole list; with
  // key 1 date, 2 name, 3 telephone or 4 delivery status and a text, the documents whose
  // key matches it (SearchMatches). The defaults read the whole list; the SQL store reads
  // only the page asked for (a filter finds its documents once per text).
  virtual int SearchCount(int mode, const std::string& head, int key, const std::string& text);
  virtual std::vector<Values> SearchPage(int mode, const std::string& head, int key,
                                         const std::string& text, int first, int count);
  // The position in the list of the first number that begins with text (case as typed);
  // -1 when none does.
  virtual int SearchNumber(int mode, const std::string& head, const std::string& text);
  virtual Values Header(int mode, const std::string& inv_no) = 0;
  virtual Values DeliveryRow(const std::string& inv_no) = 0;
  virtual std::vector<Values> Lines(int mode, const std::string& inv_no) = 0;

  // The outcome of a write: ok when committed; told when the person at the screen has
  // already been given the reason (a refusal, the lock message).
  struct Written {
    bool ok = false;
    bool told = false;
    std::string inv_no;  // a saved header's number (a new one: the number it took)
    // Refused for what another workstation did since the screen read what the write was
    // made from: deleted the document (or gave its number to a new one) or the line, or
    // saved the document or the line.
    Elsewhere elsewhere = Elsewhere::None;
    // A refusal the store has not told: the editor shows it in place of its own message.
    std::string refusal = std::string();
    // What the write stored, as a read gives it back (the requirements: REQ without the
    // trailing blanks the engine does not keep; a line save: the line's AUTO): what the
    // screen shows and its next write compares with.
    Values stored = Values();
  };

  // Every write of a stored document takes shown, its header as the window's screen read
  // it: the write goes only into that very document (WhatBecameOf, decided under the
  // write's locks), else it is refused with nothing written: as for a document deleted
  // elsewhere when it is gone or another bears its number, as changed elsewhere when its
  // date or party was saved since. An empty shown: nothing was read, the number alone
  // decides.

  // Writes a header (insert when is_new, taking its number inside the transaction) and,
  // when delivery is given, its send row, in one transaction; the totals come from the
  // stored lines. A header, or a delivery place (shown_delivery: the send row as the
  // screen read it; empty: none read), another till saved since the screen read it is not
  // written over (Elsewhere::DocumentChanged).
  virtual Written SaveHeader(int mode, const Values& header, const Values* delivery, bool is_new,
                             const Values& shown, const Values& shown_delivery) = 0;
  // Deletes a header without lines and its send row in one transaction.
  virtual Written DeleteHeader(int mode, const std::string& inv_no, const Values& shown) = 0;

  virtual Values ProductByCode(const std::string& code) = 0;
  // The first product whose name begins with prefix (name order).
  virtual Values ProductByNamePrefix(const std::string& prefix) = 0;
  virtual Values ProductByName(const std::string& name) = 0;
  // PRO_NO, PRO_NAME of every product in code or name order.
  virtual std::vector<Values> ProductList(bool by_name) = 0;
  // Posted purchases and posted sales of a product (stock lines only).
  using Posted = app::stock::PostedStock;
  virtual Posted PostedStock(const std::string& pro_no) = 0;
  // PRO_TOTAL of the product whose number is exactly pro_no; nullopt when it is NULL or no
  // product has the number.
  virtual std::optional<double> OpeningStock(const std::string& pro_no) = 0;

  // Writes a line (insert when AUTO is blank, else update by AUTO) and the header's totals
  // in one transaction, with the header's discount as stored. opened: the stored line as
  // the panel opened on it (empty: none, a new line); a line another till saved since is
  // not written over (Elsewhere::LineChanged).
  virtual Written SaveLine(int mode, const Values& line, const std::string& inv_no,
                           const Values& shown, const Values& opened) = 0;
  // Deletes the line as the screen showed it, unless another till saved it since.
  virtual Written DeleteLine(int mode, const Values& line, const std::string& inv_no,
                             const Values& shown) = 0;

  // The delivery status and remark into the header and the details into the send row
  // (inserted when the document has none), in one transaction. Both writes answer ok when
  // written, else the refusal to show (Written::refusal, not told) with nothing written:
  // the document deleted or another under its number, the document or the stored record
  // no longer the one opened (the delivery record: DeliveryRecordOf as opened; the
  // requirements: REQ of shown), each with its Elsewhere, or the account as stored no
  // longer allowing them. A failure to write throws.
  virtual Written RecordDelivery(const std::string& inv_no, const std::string& fg_send,
                                 const std::string& remark, const Values& details, double send_date,
                                 const Values& shown, const Values& opened) = 0;
  virtual Written SaveRequirements(const std::string& inv_no, const std::string& req,
                                   const Values& shown) = 0;
  virtual int CustomerInvoiceCount(const std::string& cust_no) = 0;
  // Distinct product names of the customer's sales lines.
  virtual std::vector<std::string> EarlierProducts(const std::string& cust_no) = 0;
  // The quick-sale buttons' rows in key order, and one by its key.
  virtual std::vector<Values> QuickSaleRows() = 0;
  virtual Values QuickSaleRow(const std::string& de_no) = 0;

 protected:
  // Why the account as stored (nullopt: deleted) refuses the write; "" when it allows it.
  // A session without an account is judged by its level alone. A right the session's level
  // had but the stored account has not any more (or another password, or no account)
  // withdraws the session's rights: on_withdrawn runs and kRightsWithdrawn says so.
  std::string WriteRefusal(const std::optional<StoredAccount>& stored, DocumentWrite write,
                           const std::string& inv_no) const;
  // A new header was saved through this store under inv_no.
  void Started(const std::string& inv_no) { started_ = inv_no; }

 private:
  DocumentSession session_;
  std::string started_;
};

}  // namespace app::documents
