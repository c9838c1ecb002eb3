/*
 * Serves the document windows from the SQL database, handing rows back as texts by column name so
 * that the windows never handle the engine's own values. Lists, searches and single records are
 * read here directly, while saving and deleting headers and lines goes to the document service
 * with a context that says what the screen had read and who is writing. Delivery records and
 * requirements are written here instead, inside one checked transaction. Settings has to run
 * before those service writes, since their context takes the VAT type and number prefix from the
 * last settings read. A search's matching numbers are also kept between calls, so a count comes
 * before its pages.
 */
#include "app/documents/sql_document_window_store.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "app/documents/document_columns.h"
#include "app/documents/document_database.h"
#include "app/documents/document_model.h"
#include "app/documents/document_service.h"

namespace app::documents {

namespace {

using TextParams = std::vector<std::pair<std::string, std::string>>;

// A column that is missing or empty counts as 0. strtod reads the leading figure and ignores the
// rest, so "12 pcs" gives 12 and a text with no figure at its start gives 0.
double Number(const Values& v, const std::string& column) {
  std::string t = ValueOf(v, column);
  return t.empty() ? 0 : std::strtod(t.c_str(), nullptr);
}

// Null and an empty text both become "", so a reader of the row cannot tell them apart. Dates go
// through FigureText like amounts and reach the windows as a plain figure, not as a calendar date.
std::string TextValue(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return "";
    case Value::Kind::Float:
    case Value::Kind::Currency:
    case Value::Kind::DateTime:
      return FigureText(v.AsFloat());
    case Value::Kind::Text: {
      // Blanks are cut at the end only: "A01  " becomes "A01", " A01" keeps its leading blank, and
      // a column of blanks becomes "".
      std::string s = v.AsString();
      // Fixed-width columns come back padded; the windows compare and show them bare.
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    }
    default:
      return v.AsString();
  }
}

Values ToValues(const ValueRow& row) {
  Values out;
  for (const auto& [column, value] : row) out[column] = TextValue(value);
  return out;
}

// A row of texts read into its value type: numbers only where the row has them (a line
// keeps EARN 1 when the editor gives none).
template <typename Row>
Row FromValues(const Values& v, const std::vector<DocumentColumn<Row>>& columns) {
  // ReadColumns gets three ways to read a column: as text, as a number that may be absent, and as
  // a number that falls back to 0.
  return ReadColumns(
      columns, [&v](const char* c) { return ValueOf(v, c); },
      [&v](const char* c) {
        // Presence of the column decides here, not its content: a column that is there but empty
        // gives 0, and only a missing one gives nullopt and leaves the field's default alone.
        return v.count(c) ? std::optional<double>(Number(v, c)) : std::nullopt;
      },
      [&v](const char* c) { return Number(v, c); });
}

}  // namespace

// Lets the document service talk to the user through the window's callbacks, either of which may
// be unset, and remembers whether a message was given during a write.
class SqlDocumentWindowStore::Prompts : public DocumentPrompts {
 public:
  explicit Prompts(DocumentUi ui) : ui_(std::move(ui)) {}
  std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                   const std::string& default_value) override {
    // With no input callback the service gets nullopt, the same as no answer.
    return ui_.input ? ui_.input(caption, prompt, default_value) : std::nullopt;
  }
  void Message(const std::string& text) override {
    // Set even when there is no message callback, so told means the service had something to say,
    // not that somebody saw it.
    told = true;
    if (ui_.message) ui_.message(text);
  }
  // Nothing in this class clears it. Each service write sets it to false just before the call, and
  // WrittenOf reads it just after; a new write method must do the same or it reports an earlier
  // write's message.
  bool told = false;

 private:
  DocumentUi ui_;
};

// Members are initialised in the order the class declares them, whatever the order here. The
// service takes both the database and the prompts, so these two must be declared ahead of
// service_.
SqlDocumentWindowStore::SqlDocumentWindowStore(const std::string& database_file,
                                               int max_connections, WindowKind kind,
                                               DocumentUi ui)
    : kind_(kind),
      prompts_(std::make_unique<Prompts>(std::move(ui))),
      db_(std::make_unique<DocumentDatabase>(database_file, max_connections)),
      service_(std::make_unique<DocumentService>(*db_, prompts_.get())) {}

// Defined here because Prompts is a complete type only in this file, and the unique_ptr that holds
// it needs the complete type to delete it.
SqlDocumentWindowStore::~SqlDocumentWindowStore() = default;

// Binds each parameter as text and reads the whole result into memory. Values from the windows
// belong in params; the sql text itself is put together from fixed words and from table and column
// names.
std::vector<Values> SqlDocumentWindowStore::Rows(const std::string& sql, const TextParams& params) {
  Params p;
  for (const auto& [name, text] : params) p.emplace_back(name, Value::Text(text));
  std::vector<Values> out;
  for (const ValueRow& row : db_->Select(sql, p)) out.push_back(ToValues(row));
  return out;
}

// No row found comes back as an empty Values, which callers test with empty(). The query is still
// read to its end, so it should be one that finds few rows.
Values SqlDocumentWindowStore::FirstRow(const std::string& sql, const TextParams& params) {
  std::vector<Values> rows = Rows(sql, params);
  return rows.empty() ? Values() : rows.front();
}

// Besides returning the row it keeps a copy for ContextOf. Settings changed in the database reach
// later writes only after this is called again.
Values SqlDocumentWindowStore::Settings() {
  Values row = FirstRow("select * from prismsys");
  type_vat_ = ValueOf(row, "TYPE_VAT");
  settings_ = row;
  settings_read_ = true;
  return row;
}

std::vector<double> SqlDocumentWindowStore::PriceBreaks() {
  // The type needs its full name, since inside this class PriceBreaks means the method.
  app::documents::PriceBreaks b = service_->ReadPriceBreaks();
  return std::vector<double>(b.begin(), b.end());
}

std::vector<Values> SqlDocumentWindowStore::Parties(bool customers) {
  return Rows(std::string(" select cust_no, cust_name from ") +
              (customers ? "customer" : "supply") + " order by cust_name ");
}

Values SqlDocumentWindowStore::PartyByCode(bool customers, const std::string& code) {
  return FirstRow(std::string(" select * from ") + (customers ? "customer" : "supply") +
                      " where cust_no =:m_cust_no ",
                  {{"m_cust_no", code}});
}

// Several parties may share a name; the order makes the one with the lowest cust_no the answer
// each time.
Values SqlDocumentWindowStore::PartyByName(bool customers, const std::string& name) {
  return FirstRow(std::string(" select * from ") + (customers ? "customer" : "supply") +
                      " where cust_name =:m_cust_no order by cust_no ",
                  {{"m_cust_no", name}});
}

std::vector<Values> SqlDocumentWindowStore::Salespeople() {
  return Rows("select  sale_no , sale_name from sale");
}

// The head is compared with the first five characters of the number, so it must be five characters
// long: "AB123" finds AB123000001, while "AB12" does not. The telephone and fg_send columns are
// asked of the invoice table alone.
std::vector<Values> SqlDocumentWindowStore::DocumentList(int mode, const std::string& head) {
  std::string columns = HeaderTableOf(mode) == "invoice"
                            ? "inv_no, inv_date, cust_name, cust_tel, fg_send"
                            : "inv_no, inv_date, cust_name";
  return Rows(" select " + columns + " from " + HeaderTableOf(mode) +
                  " where substring(inv_no from 1 for 5) =:mprefix order by inv_no ",
              {{"mprefix", head}});
}

namespace {

// The list's columns, and the range of a series in the number's index: the head and six
// digits, so the range holds the series and nothing else.
std::vector<std::string> ListColumns(int mode) {
  // The same columns as DocumentList selects, so that a row looks alike whether it came from the
  // full list or from a page. A change to one belongs in the other too.
  if (HeaderTableOf(mode) == "invoice") return {"INV_NO", "INV_DATE", "CUST_NAME", "CUST_TEL", "FG_SEND"};
  return {"INV_NO", "INV_DATE", "CUST_NAME"};
}
// The index is found by its name, built from the table's: invoice gives invoice_inv_no.
std::string NumberIndex(int mode) { return HeaderTableOf(mode) + "_inv_no"; }
// Numbers compare as texts. For the head AB123 the range runs from "AB123", which sorts before
// AB123000001, up to "AB123999999".
std::string SeriesEnd(const std::string& head) { return head + "999999"; }

}  // namespace

int SqlDocumentWindowStore::DocumentCount(int mode, const std::string& head) {
  return static_cast<int>(
      db_->CountInRange(HeaderTableOf(mode), NumberIndex(mode), head, SeriesEnd(head)));
}

// first counts from 0 in number order, the same positions that DocumentPosition returns.
std::vector<Values> SqlDocumentWindowStore::DocumentPage(int mode, const std::string& head,
                                                         int first, int count) {
  std::vector<Values> out;
  for (const ValueRow& row : db_->RowsInRange(HeaderTableOf(mode), NumberIndex(mode), head,
                                              SeriesEnd(head), first, count, ListColumns(mode)))
    out.push_back(ToValues(row));
  return out;
}

// Finds the zero-based place of a number by counting, without reading the list. With 001, 002 and
// 005 stored in the series, asking for 005 counts 3 and finds 005 at offset 2, so the answer is 2.
// Asking for 004 counts 2, finds 002 at offset 1, and gives -1.
int SqlDocumentWindowStore::DocumentPosition(int mode, const std::string& head,
                                             const std::string& inv_no) {
  // A number of another series would stretch the range past this one and yield a position that
  // means nothing in the list.
  if (inv_no.compare(0, head.size(), head) != 0) return -1;
  // The numbers up to and including inv_no; it is listed when the last of them is it.
  int64_t upto = db_->CountInRange(HeaderTableOf(mode), NumberIndex(mode), head, inv_no);
  // Nothing up to that number; going on would ask for the row at offset -1.
  if (upto == 0) return -1;
  std::vector<ValueRow> last = db_->RowsInRange(HeaderTableOf(mode), NumberIndex(mode), head,
                                                inv_no, upto - 1, 1, {"INV_NO"});
  // The count and the read are separate calls, so the row may have gone in between; an empty
  // answer then counts as not listed.
  return !last.empty() && TextOf(last.front(), "INV_NO") == inv_no ? static_cast<int>(upto - 1)
                                                                   : -1;
}

// Gives the numbers in the series that match the typed text, and keeps the latest answer so that
// paging does not repeat the search. The reference points into matching_, so it must not be used
// after matching_ is reset or another search is run.
const std::vector<std::string>& SqlDocumentWindowStore::Matching(int mode, const std::string& head,
                                                                 int key, const std::string& text) {
  // All four parts of the search must agree; a change of document kind, series, column or text
  // reads the list anew.
  if (matching_ && matching_->mode == mode && matching_->head == head && matching_->key == key &&
      matching_->text == text)
    return matching_->numbers;
  // LIKE narrows the series inside the engine; the rule itself (letter case as typed, a
  // '%' or '_' typed meaning itself) is SearchMatches'.
  const std::string column = SearchColumn(key);
  // Typing A_1 asks the engine for A_1%, which lets AB1 through as well; SearchMatches then drops
  // it. The column name comes from the key, and the typed text is bound as a parameter.
  std::vector<std::string> numbers;
  for (const Values& row :
       Rows(" select inv_no, " + column + " from " + HeaderTableOf(mode) +
                " where substring(inv_no from 1 for 5) =:mprefix and " + column +
                " like :ptext order by inv_no ",
            {{"mprefix", head}, {"ptext", text + "%"}}))
    if (SearchMatches(row, key, text)) numbers.push_back(ValueOf(row, "INV_NO"));
  // Stored only once the query has succeeded, so a read that throws never leaves a half-filled
  // list behind.
  matching_ = SearchMatch{mode, head, key, text, std::move(numbers)};
  return matching_->numbers;
}

// With key 0 or no text there is no filter, and the whole series is counted in the index.
// Otherwise this fixes the list that the SearchPage calls after it cut their pages from.
int SqlDocumentWindowStore::SearchCount(int mode, const std::string& head, int key,
                                        const std::string& text) {
  if (key == 0 || text.empty()) return DocumentCount(mode, head);
  // A count starts the list again: documents saved since the last one are found.
  matching_.reset();
  return static_cast<int>(Matching(mode, head, key, text).size());
}

// Pages hold positions in the kept list of numbers, and each row is read afresh by its number. A
// page therefore shows current contents, at the cost of one query a row, while the choice of
// documents stays that of the last count.
std::vector<Values> SqlDocumentWindowStore::SearchPage(int mode, const std::string& head, int key,
                                                       const std::string& text, int first,
                                                       int count) {
  if (key == 0 || text.empty()) return DocumentPage(mode, head, first, count);
  const std::vector<std::string>& numbers = Matching(mode, head, key, text);
  std::vector<Values> page;
  std::string columns;
  for (const std::string& c : ListColumns(mode)) columns += (columns.empty() ? "" : ", ") + c;
  // A negative first starts at 0, and one past the end gives an empty page. With 7 numbers, first
  // 5 and count 4, positions 5 and 6 are read. A deleted document still uses up one of count, so
  // the next page neither repeats nor skips a position.
  for (int i = std::max(first, 0); i < static_cast<int>(numbers.size()) && count > 0; ++i, --count) {
    Values row = FirstRow(" select " + columns + " from " + HeaderTableOf(mode) +
                              " where inv_no =:pinv_no ",
                          {{"pinv_no", numbers[static_cast<size_t>(i)]}});
    // A document deleted elsewhere since the filter was read is left out of its page.
    if (!row.empty()) page.push_back(std::move(row));
  }
  return page;
}

// Gives the position of the first document whose number begins with the text, or -1. In series
// AB123 the text "AB", or an empty one, leads to position 0 if the series has documents;
// "AB1230004" leads to AB123000400 if that is the first number from there on.
int SqlDocumentWindowStore::SearchNumber(int mode, const std::string& head,
                                         const std::string& text) {
  // A text shorter than the head also fails this test, and the branch below sorts out whether it
  // is the head's beginning or something else.
  const bool in_series = text.compare(0, head.size(), head) == 0;
  if (!in_series) {
    // A text shorter than the head that the head begins with names the whole series.
    if (head.compare(0, text.size(), text) == 0) return DocumentCount(mode, head) > 0 ? 0 : -1;
    return -1;
  }
  // The first number from the text on, in the number's index.
  std::vector<ValueRow> first =
      db_->RowsInRange(HeaderTableOf(mode), NumberIndex(mode), text, SeriesEnd(head), 0, 1,
                       {"INV_NO"});
  if (first.empty()) return -1;
  const std::string number = TextOf(first.front(), "INV_NO");
  // The range begins at the text and is in number order, so if its first number does not begin
  // with the text, no later one does.
  if (number.compare(0, text.size(), text) != 0) return -1;
  return DocumentPosition(mode, head, number);
}

Values SqlDocumentWindowStore::Header(int mode, const std::string& inv_no) {
  // A document not yet saved has no number; it reads as no header without asking the database.
  if (inv_no.empty()) return {};
  return FirstRow(" select * from " + HeaderTableOf(mode) + " where inv_no =:p_inv_no ",
                  {{"p_inv_no", inv_no}});
}

Values SqlDocumentWindowStore::DeliveryRow(const std::string& inv_no) {
  return FirstRow(" select * from send where inv_no =:m_inv_no ", {{"m_inv_no", inv_no}});
}

// The order by auto fixes the sequence of the lines; without it the engine could return them in
// another order from one read to the next.
std::vector<Values> SqlDocumentWindowStore::Lines(int mode, const std::string& inv_no) {
  return Rows(" select * from " + LineTableOf(mode) + " where inv_no =:m_inv_no order by auto ",
              {{"m_inv_no", inv_no}});
}

namespace {

}  // namespace

// Call it straight after the service call, since told is read from the prompts at this point. The
// caller chooses the number to report: header writes pass the service's, line writes the one they
// were given.
DocumentWindowStore::Written SqlDocumentWindowStore::WrittenOf(const SaveOutcome& o,
                                                                const std::string& inv_no) const {
  Written w{o.ok(), prompts_->told, inv_no};
  w.elsewhere = o.elsewhere;
  return w;
}

// Builds the part of the context that reads need no write check for: the mode, the VAT type, the
// kind of window and the number prefix. The prefix stays at its default when the mode has no
// prefix column or the settings have not been read.
DocumentContext SqlDocumentWindowStore::ContextOf(int mode) const {
  DocumentContext ctx;
  ctx.mode = mode;
  ctx.type_vat = type_vat_;
  ctx.window =
      kind_ == WindowKind::SaleScreen ? DocumentWindow::SalesScreen : DocumentWindow::General;
  // The number prefix as the window read it with its settings.
  if (const char* column = ModeInfo(mode).prefix_column; column && settings_read_)
    ctx.prefix = ValueOf(settings_, column);
  // mode is copied into the function, which may be called after this method has returned.
  ctx.field_label = [mode](const std::string& column) { return FieldLabel(mode, column); };
  return ctx;
}

// Adds what a write is checked against: the account's rights and the document as the screen read
// it.
DocumentContext SqlDocumentWindowStore::ContextOf(int mode, DocumentWrite write,
                                                  const std::string& inv_no,
                                                  const Values& shown) const {
  DocumentContext ctx = ContextOf(mode);
  // Passed as a function, so the account is looked up when the service asks and not when the
  // context is made. It holds this store's pointer, so the context must not outlive the store.
  ctx.rights_refusal = [this, write, inv_no] { return StoredRefusal(write, inv_no); };
  // An empty shown means the screen read nothing; ctx.shown is then left unset, so there is no
  // earlier state to compare with.
  if (!shown.empty()) ctx.shown = HeaderOfTexts(shown);
  return ctx;
}

// Reads the session's account from the database on each call, so a change made to it since sign-in
// counts. With no account in the session, or none stored under its name, WriteRefusal gets nullopt
// and decides on that. An empty text means the write is allowed.
std::string SqlDocumentWindowStore::StoredRefusal(DocumentWrite write,
                                                  const std::string& inv_no) const {
  std::optional<StoredAccount> stored;
  if (!Session().account.empty()) {
    std::vector<ValueRow> rows =
        db_->Select(" select passwd, ac1 from market where usrname =:pusrname ",
                    {{"pusrname", Value::Text(Session().account)}});
    if (!rows.empty())
      stored = StoredAccount{TextOf(rows.front(), "PASSWD"),
                             static_cast<int>(IntegerOf(rows.front(), "AC1"))};
  }
  return WriteRefusal(stored, write, inv_no);
}

DocumentWindowStore::Written SqlDocumentWindowStore::SaveHeader(int mode, const Values& header,
                                                                const Values* delivery, bool is_new,
                                                                const Values& shown,
                                                                const Values& shown_delivery) {
  DocumentHeader h = HeaderOfTexts(header);
  app::documents::DeliveryRow d;
  if (delivery) {
    d = FromValues(*delivery, DeliveryColumnTable());
    d.send_fax.clear();  // the save writes the empty fax, whatever the fields hold
  }
  // A new header gets an empty shown, because no stored document exists yet that could have
  // changed since it was read.
  DocumentContext ctx =
      ContextOf(mode, is_new ? DocumentWrite::AddHeader : DocumentWrite::ChangeHeader,
                ValueOf(header, "INV_NO"), is_new ? Values() : shown);
  // A screen that read the document read its delivery place with it (none stored: empty).
  if (!is_new && delivery && !shown.empty())
    ctx.shown_delivery = FromValues(shown_delivery, DeliveryColumnTable());
  // Cleared right before the call so that the answer speaks of this write alone.
  prompts_->told = false;
  // A null delivery is passed on as null, which keeps "no delivery given" apart from a delivery
  // with empty fields.
  SaveOutcome o = service_->SaveHeader(ctx, h, delivery ? &d : nullptr, is_new);
  // Uses the number in the outcome, not the one in the header passed in, and only after a
  // successful save of a new document.
  if (o.ok() && is_new) Started(o.inv_no);
  return WrittenOf(o, o.inv_no);
}

// Asks for the same right as changing a header, and hands over the shown header so that a document
// altered since then can be told apart.
DocumentWindowStore::Written SqlDocumentWindowStore::DeleteHeader(int mode,
                                                                  const std::string& inv_no,
                                                                  const Values& shown) {
  prompts_->told = false;
  SaveOutcome o =
      service_->DeleteDocument(ContextOf(mode, DocumentWrite::ChangeHeader, inv_no, shown), inv_no);
  return WrittenOf(o, o.inv_no);
}

Values SqlDocumentWindowStore::ProductByCode(const std::string& code) {
  return FirstRow(" Select * from Product where Pro_No =:m_Pro_No ", {{"m_Pro_No", code}});
}

// An empty prefix makes the pattern "%" and so gives the first product by name.
Values SqlDocumentWindowStore::ProductByNamePrefix(const std::string& prefix) {
  return FirstRow(" Select * from Product where Pro_Name like:m_Pro_No order by pro_name ",
                  {{"m_Pro_No", prefix + "%"}});
}

Values SqlDocumentWindowStore::ProductByName(const std::string& name) {
  return FirstRow(" Select * from Product where Pro_Name =:m_Pro_No ", {{"m_Pro_No", name}});
}

std::vector<Values> SqlDocumentWindowStore::ProductList(bool by_name) {
  return Rows(std::string(" select pro_no, pro_name from  product order by ") +
              (by_name ? "pro_name" : "pro_no"));
}

DocumentWindowStore::Posted SqlDocumentWindowStore::PostedStock(const std::string& pro_no) {
  return service_->PostedStockBalance(pro_no);
}

std::optional<double> SqlDocumentWindowStore::OpeningStock(const std::string& pro_no) {
  return service_->OpeningStock(pro_no);
}

DocumentWindowStore::Written SqlDocumentWindowStore::SaveLine(int mode, const Values& line,
                                                              const std::string& inv_no,
                                                              const Values& shown,
                                                              const Values& opened) {
  // Numbers missing from the editor's row leave the line's defaults in place, as FromValues only
  // sets what is there.
  DocumentLine l = FromValues(line, LineColumnTable());
  // The editor gives a typed item (no product of the register) STK_POST 0.
  l.typed_item = ValueOf(line, "STK_POST") == "0";
  DocumentContext ctx = ContextOf(mode, DocumentWrite::ChangeLines, inv_no, shown);
  // Without an AUTO the line is new and has no stored state to compare; with one, the line as
  // opened goes along for the check.
  if (!opened.empty() && !ValueOf(line, "AUTO").empty())
    ctx.shown_line = FromValues(opened, LineColumnTable());
  prompts_->told = false;
  SaveOutcome o = service_->SaveLine(ctx, inv_no, l);
  Written w = WrittenOf(o, inv_no);
  // Gives the window the line's AUTO. A later save has to carry it, or the line counts as new in
  // the test above.
  if (w.ok) w.stored["AUTO"] = std::to_string(o.auto_id);
  return w;
}

// The row passed in serves twice: it names the line to delete, and it is the state the stored line
// is compared with.
DocumentWindowStore::Written SqlDocumentWindowStore::DeleteLine(int mode, const Values& line,
                                                                const std::string& inv_no,
                                                                const Values& shown) {
  DocumentLine l = FromValues(line, LineColumnTable());
  DocumentContext ctx = ContextOf(mode, DocumentWrite::ChangeLines, inv_no, shown);
  // The line as the screen showed it: one another till saved since is not deleted unseen.
  ctx.shown_line = l;
  prompts_->told = false;
  SaveOutcome o = service_->DeleteLine(ctx, inv_no, l);
  return WrittenOf(o, inv_no);
}

// Runs an invoice write in one transaction: lock, read the header, compare it with shown, check
// the account, then run the statements. The first refusal stops the later steps and rolls
// everything back. The statements must not commit or roll back themselves; they refuse by filling
// in refusal, and an exception also undoes the write before it is passed on.
DocumentWindowStore::Written SqlDocumentWindowStore::WriteChecked(
    DocumentWrite write, const std::string& inv_no, const Values& shown,
    const std::function<Written(const Values& stored)>& statements) {
  Written w;
  // Stands before the try, so if the transaction cannot be started there is nothing to roll back.
  db_->StartTransaction();
  try {
    // The header table's lock first, as every document write takes it: the header read
    // below, and the account after it, stay as read until this write commits.
    LockDocumentHeaders(*db_, "invoice", inv_no);
    const Values stored = Header(1, inv_no);
    // A missing header is tested first, so even a caller with an empty shown is refused when the
    // document is gone. Otherwise an empty shown skips the comparison.
    w.elsewhere = stored.empty()  ? Elsewhere::DocumentGone
                  : shown.empty() ? Elsewhere::None
                                  : WhatBecameOf(shown, stored);
    if (w.elsewhere == Elsewhere::DocumentGone) w.refusal = DocumentDeletedElsewhereMessage(inv_no);
    if (w.elsewhere == Elsewhere::DocumentChanged) w.refusal = kDocumentChangedElsewhere;
    if (w.refusal.empty()) w.refusal = StoredRefusal(write, inv_no);
    // The result replaces w as a whole, so statements that refuse must set elsewhere themselves
    // along with the refusal.
    if (w.refusal.empty()) w = statements(stored);
    if (!w.refusal.empty()) {
      db_->Rollback();
      return w;
    }
    db_->Commit();
  } catch (...) {
    // The failure may have come from the commit or the rollback itself, after the transaction had
    // ended; a second rollback is tried only if one is still open.
    if (db_->InTransaction()) db_->Rollback();
    throw;
  }
  // Reached only after the commit, so ok is never reported for a write that could still be undone.
  w.ok = true;
  w.inv_no = inv_no;
  return w;
}

// A delivery is kept in two tables: the status and remark on the invoice, the details in send.
// Both are written in one WriteChecked transaction, so they change together or not at all.
DocumentWindowStore::Written SqlDocumentWindowStore::RecordDelivery(
    const std::string& inv_no, const std::string& fg_send, const std::string& remark,
    const Values& details, double send_date, const Values& shown, const Values& opened) {
  return WriteChecked(DocumentWrite::Annotate, inv_no, shown, [&](const Values& stored) {
    Written w;
    // Another till's record saved since the entry opened is not written over unseen.
    if (!opened.empty() && DeliveryRecordOf(stored, DeliveryRow(inv_no)) != opened) {
      w.refusal = kDeliveryChangedElsewhere;
      w.elsewhere = Elsewhere::DocumentChanged;
      return w;
    }
    db_->Exec(" update invoice set fg_send=:pfg_send, send=:psend where inv_no =:pinv_no ",
              {{"pfg_send", Value::Text(fg_send)},
               {"psend", Value::Text(remark)},
               {"pinv_no", Value::Text(inv_no)}});
    // One set of parameters serves both the update and the insert below. A send_date of 0 means no
    // date and is stored as null, not as the date that 0 would stand for.
    Params p = {{"psend_per_no", Value::Text(ValueOf(details, "SEND_PER_NO"))},
                {"pSend_Date", send_date != 0 ? Value::DateTime(send_date) : Value::Null()},
                {"psend_ref", Value::Text(ValueOf(details, "SEND_REF"))},
                {"pRecv_Name", Value::Text(ValueOf(details, "RECV_NAME"))},
                {"psend_rem", Value::Text(ValueOf(details, "SEND_REM"))},
                {"pinv_no", Value::Text(inv_no)}};
    // The number of rows changed tells whether a delivery row exists, with no separate query: 0
    // leads to the insert.
    int64_t changed = db_->Exec(
        " update send set send_per_no=:psend_per_no,Send_Date=:pSend_Date, "
        " send_ref=:psend_ref,Recv_Name=:pRecv_Name, send_rem=:psend_rem where inv_no =:pinv_no ",
        p);
    // A sale saved before its delivery row existed still keeps its delivery details.
    if (changed == 0)
      db_->Exec(
          " insert into send (inv_no, send_per_no, send_date, send_ref, recv_name, send_rem) "
          " values (:pinv_no, :psend_per_no, :pSend_Date, :psend_ref, :pRecv_Name, :psend_rem) ",
          p);
    return w;
  });
}

// The stored text is read back because reading trims trailing blanks: "call first " returns as
// "call first". If the screen kept the typed form, its next save would differ from the stored text
// and be refused as another till's change.
DocumentWindowStore::Written SqlDocumentWindowStore::SaveRequirements(const std::string& inv_no,
                                                                      const std::string& req,
                                                                      const Values& shown) {
  return WriteChecked(DocumentWrite::Annotate, inv_no, shown, [&](const Values& stored) {
    Written w;
    // Another till's requirements saved since the screen read them are not replaced unseen.
    if (!shown.empty() && ValueOf(stored, "REQ") != ValueOf(shown, "REQ")) {
      w.refusal = kRequirementsChangedElsewhere;
      w.elsewhere = Elsewhere::DocumentChanged;
      return w;
    }
    db_->Exec(" update invoice set req=:preq where inv_no =:pinv_no ",
              {{"preq", Value::Text(req)}, {"pinv_no", Value::Text(inv_no)}});
    // As a read gives it back, under this write's lock: what the screen shows from now on
    // and the next write compares with.
    w.stored["REQ"] = ValueOf(Header(1, inv_no), "REQ");
    return w;
  });
}

// The index is looked for once and the answer kept for the life of the store. Both ends of the
// range are the same cust_no, which makes it an exact match; without the index the customer's rows
// are read and counted.
int SqlDocumentWindowStore::CustomerInvoiceCount(const std::string& cust_no) {
  // Counted in the customer index, whose cost follows the customer's own sales and not
  // every stored one; a file without the index is read through.
  if (!customer_index_) customer_index_ = db_->HasIndex("invoice", "invoice_cust_no");
  if (*customer_index_)
    return static_cast<int>(db_->CountInRange("invoice", "invoice_cust_no", cust_no, cust_no));
  return static_cast<int>(
      Rows(" select inv_no from invoice where cust_no =:qcust_no ", {{"qcust_no", cust_no}})
          .size());
}

// The condition on invoice.cust_no drops lines that have no invoice, so the outer join acts as an
// inner one. The query has a single column, and taking the row's first entry avoids depending on
// the name the engine gives it.
std::vector<std::string> SqlDocumentWindowStore::EarlierProducts(const std::string& cust_no) {
  std::vector<std::string> names;
  for (const Values& row :
       Rows(" select distinct(invoice1.pro_name) from invoice1 "
            " left outer join invoice on invoice.inv_no = invoice1.inv_no "
            " where invoice.cust_no =:qcust_no ",
            {{"qcust_no", cust_no}}))
    if (!row.empty()) names.push_back(row.begin()->second);
  return names;
}

std::vector<Values> SqlDocumentWindowStore::QuickSaleRows() {
  return Rows(" select * from declare_product order by de_no ");
}

// An unknown de_no gives an empty row, not an error.
Values SqlDocumentWindowStore::QuickSaleRow(const std::string& de_no) {
  return FirstRow(" select * from declare_product where de_no =:pde_no ", {{"pde_no", de_no}});
}

}  // namespace app::documents
