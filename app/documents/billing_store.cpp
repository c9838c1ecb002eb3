/*
 * Reads the billing key lists and documents and writes the collection status, either through SQL
 * or on documents held in memory. A status write checks the session's account with WriteRefusal,
 * rereads the listed documents by number with Stored and hands both lists to ListedRefusal; it
 * goes ahead only when the refusal text is empty. Refusals come back as message text and failures
 * travel as exceptions, so a caller has to handle both. The SQL store runs the checks and the
 * write inside one transaction that begins with the header lock.
 */
#include "app/documents/billing_store.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "app/documents/document_service.h"
#include "app/money/money_rule.h"
#include "platform/text/text_width.h"

namespace app::documents {

namespace {

using platform::dataset::Value;

// The numbers of documents, as a message names them.
std::string Numbers(const std::vector<std::string>& numbers) {
  std::string text;
  for (const std::string& inv_no : numbers) text += (text.empty() ? "" : ", ") + inv_no;
  return text;
}

constexpr char kListAgain[] = "  กรุณากด ประมวลผล ใหม่อีกครั้ง";

// Money as the money rule stores it: whole satang.
int64_t Satang(double amount) { return std::llround(app::money::RoundMoney(amount) * 100); }

// Message text only, never the basis of a comparison: 1234.5 becomes 1,234.50.
std::string Amount(double amount) { return BillingScreenAmount(Cents(amount)); }

// "  <what>ที่แสดง : <listed>  <what>ที่บันทึกไว้ : <stored>".
std::string Named(const char* what, const std::string& listed, const std::string& stored) {
  return std::string("  ") + what + "ที่แสดง : " + listed + "  " + what + "ที่บันทึกไว้ : " + stored;
}
// Equal texts give an empty string, so WhatChanged can join the results of its columns and still
// end up empty when nothing differs.
std::string Differs(const char* what, const std::string& listed, const std::string& stored) {
  return listed == stored ? std::string() : Named(what, listed, stored);
}
// The amounts when they differ to the satang, as the money rule stores them.
std::string AmountDiffers(double listed, double stored) {
  // Compared as whole satang, so the noise of a sum in doubles is no change: 0.1 + 0.2 and 0.3 are
  // both 30.
  return Satang(listed) == Satang(stored) ? std::string()
                                          : Named("ยอดเงิน", Amount(listed), Amount(stored));
}

// The number comes first because StatusText is empty outside 0..2: status 7 reads "7", so two
// unknown statuses still compare as different.
std::string StatusLabel(int status) {
  const std::string text = StatusText(status);
  return std::to_string(status) + (text.empty() ? "" : " : " + text);
}

// What of a listed document is stored otherwise, each as listed and as stored ("" when it
// is stored as listed): every column a listing shows or a paper prints is compared here.
// Only what changed is named, so a date, status or party changed alone is not shown as
// two equal amounts.
std::string WhatChanged(const BillingDocument& listed, const BillingDocument& stored) {
  // The number is left out because the stored row was looked up by it, and the first-save time
  // because ListedRefusal has already taken a different one as a deletion.
  return AmountDiffers(listed.sum_total, stored.sum_total) +
         Differs("รหัส", listed.cust_no, stored.cust_no) +
         Differs("วันที่", listed.inv_date, stored.inv_date) +
         Differs("วันครบชำระ", listed.due_date, stored.due_date) +
         Differs("สถานะ", StatusLabel(listed.fg_ok), StatusLabel(stored.fg_ok));
}

// The refusal naming what changed since the listing ("" when nothing did).
std::string ChangedRefusal(BillingUse use, const std::string& changed) {
  // The empty text has to pass through unchanged: callers read it as permission to go on.
  if (changed.empty()) return {};
  return std::string(kBillingChangedElsewhere) +
         (use == BillingUse::Print ? " ไม่สามารถพิมพ์ได้ ..." : " ไม่สามารถบันทึกได้ ...") + changed +
         kListAgain;
}

// A listed document as its header row reads (DocumentsStatement, StoredDocumentStatement).
BillingDocument ListedDocumentOf(const ValueRow& r) {
  // The braces fill the fields by position, not by column name. INV_TIME comes last here although
  // the statement selects it third, so a field added or moved in BillingDocument has to be matched
  // here.
  return {TextOf(r, "INV_NO"),      TextOf(r, "INV_DATE"),
          TextOf(r, "DUE_DATE"),    TextOf(r, "CUST_NO"),
          NumberOf(r, "SUM_TOTAL"), static_cast<int>(IntegerOf(r, "FG_OK")),
          TextOf(r, "INV_TIME")};
}

// The store on the document database. Which table and which kind of row it reads follows from
// side_ through SideInfo, so both sides share the code.
class SqlBillingStore : public BillingStore {
 public:
  SqlBillingStore(BillingSide side, const std::string& file, int max_connections)
      : side_(side), db_(file, max_connections) {}

  std::vector<BillingKeyRow> Keys(const BillingSelection& selection) override {
    const BillingStatement st = KeysStatement(side_, selection);
    std::vector<BillingKeyRow> rows;
    const bool per_document = SideInfo(side_).one_row_per_document;
    for (const ValueRow& r : db_.Select(st.sql, st.params)) {
      BillingKeyRow row;
      row.p_bill = TextOf(r, "P_BILL");
      row.cust_no = TextOf(r, "CUST_NO");
      // A customer row is one document and carries it whole, for the later comparison with what is
      // stored. A supplier row is the sum of several documents, so its document stays at the
      // defaults, and its name comes from the party table because the grouped statement does not
      // select one.
      if (per_document) {
        row.cust_name = TextOf(r, "CUST_NAME");
        row.sum_total = NumberOf(r, "SUM_TOTAL");
        row.document = ListedDocumentOf(r);
      } else {
        row.cust_name = SupplierName(row.cust_no);
        row.sum_total = NumberOf(r, "S_TOTAL");
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::vector<BillingDocument> Documents(const BillingSelection& selection,
                                         const std::string& p_bill) override {
    const BillingStatement st = DocumentsStatement(side_, selection, p_bill);
    std::vector<BillingDocument> docs;
    for (const ValueRow& r : db_.Select(st.sql, st.params)) docs.push_back(ListedDocumentOf(r));
    return docs;
  }

  // The result has one entry per number, in the order given, with nullopt where no row exists.
  // ListedRefusal pairs the two lists by index, so a missing document must keep its place instead
  // of being skipped.
  std::vector<std::optional<BillingDocument>> Stored(
      const std::vector<std::string>& inv_nos) override {
    std::vector<std::optional<BillingDocument>> stored;
    for (const std::string& inv_no : inv_nos) {
      const BillingStatement st = StoredDocumentStatement(side_, inv_no);
      const std::vector<ValueRow> rows = db_.Select(st.sql, st.params);
      stored.push_back(rows.empty() ? std::nullopt
                                    : std::optional(ListedDocumentOf(rows.front())));
    }
    return stored;
  }

  // An unknown code gives an empty row, not an error; SupplierName then shows an empty name.
  PartyRow Party(const std::string& cust_no) override {
    const BillingStatement st = PartyStatement(side_, cust_no);
    PartyRow party;
    std::vector<ValueRow> rows = db_.Select(st.sql, st.params);
    if (rows.empty()) return party;
    for (const auto& [column, value] : rows.front()) party[column] = TextOf(rows.front(), column);
    return party;
  }

  // Returns an empty text once the status is committed, or a refusal after a rollback with nothing
  // written. The order is lock, account, comparison, write: a comparison made before the lock
  // could approve documents that another workstation changes before the write.
  std::string SetStatus(const std::vector<BillingDocument>& listed, int status) override {
    const BillingSideInfo& info = SideInfo(side_);
    const std::vector<std::string> inv_nos = ListedNumbers(listed);
    db_.StartTransaction();
    try {
      // The header table's lock first, as every document write takes it, before anything
      // the decision rests on is read: another till's delete, header or line save of these
      // documents is waited for (the engine's table-lock wait) and read after its commit.
      for (const std::string& inv_no : inv_nos)
        LockDocumentHeaders(db_, info.header_table, inv_no);
      // The account read once the lock is held: one demoted or removed at another
      // workstation while this save waited refuses it.
      std::string refusal = WriteRefusal(StoredAccountOf(Session().account));
      // The account's refusal wins, and the documents are then not read. The comparison includes
      // FG_OK, so a status set elsewhere since the listing refuses this save too.
      if (refusal.empty())
        refusal = ListedRefusal(BillingUse::StatusSave, listed, Stored(inv_nos));
      if (!refusal.empty()) {
        // The key's status is written for all its documents or for none.
        db_.Rollback();
        return refusal;
      }
      const std::vector<std::string> gone =
          db_.EditByKey(info.header_table, std::string(info.header_table) + "_inv_no", inv_nos,
                        "FG_OK", Value::Int(status));
      // One number reported back by EditByKey undoes the write for all the others as well.
      if (!gone.empty()) {
        db_.Rollback();
        return DocumentDeletedElsewhereMessage(Numbers(gone));
      }
      db_.Commit();
    } catch (...) {
      // Covers a failure at any step from the lock to the commit. The exception is passed on
      // unchanged, so the caller can tell a failure from a refusal.
      db_.Rollback();
      throw;
    }
    // Cleared only after a commit, so the next supplier list reads the names from the party table
    // again.
    names_.clear();
    return {};
  }

 private:
  // Gives nullopt both for an empty account name and for a name without a row. WriteRefusal tells
  // them apart by looking at the session first: the empty name passes, the missing row refuses.
  std::optional<StoredAccount> StoredAccountOf(const std::string& account) {
    if (account.empty()) return std::nullopt;
    std::vector<ValueRow> rows =
        db_.Select(" select passwd, ac1 from market where usrname =:pusrname ",
                   {{"pusrname", Value::Text(account)}});
    if (rows.empty()) return std::nullopt;
    return StoredAccount{TextOf(rows.front(), "PASSWD"),
                         static_cast<int>(IntegerOf(rows.front(), "AC1"))};
  }

  // The supplier's name as the list shows it (at most 50 characters); each code is read
  // once per load.
  std::string SupplierName(const std::string& cust_no) {
    // The name is kept already cut, so ten bills of one supplier cost one party query. A code
    // without a party row is remembered too, as an empty name.
    auto it = names_.find(cust_no);
    if (it != names_.end()) return it->second;
    const std::string name = Party(cust_no)["CUST_NAME"];
    return names_[cust_no] = platform::text::CutToWidth(name, 50);
  }

  BillingSide side_;
  DocumentDatabase db_;
  std::map<std::string, std::string> names_;
};

// Both ends count, as with BETWEEN in the SQL statements. Plain text comparison works because the
// keys are fixed-width, year first: "05/08/2551" becomes "25510805", which lies between "25510801"
// and "25510831".
bool DueWithin(const std::string& due_date, const BillingSelection& s) {
  const std::string key = DateSortKey(due_date);
  return key >= s.begin_key && key <= s.end_key;
}

}  // namespace

// Levels 1 and 4 are both included; 0 and 5 are refused.
bool MayUseBilling(int level) { return level >= 1 && level <= 4; }

// Keeps order and duplicates, so entry i of Stored(ListedNumbers(listed)) belongs to listed[i].
std::vector<std::string> ListedNumbers(const std::vector<BillingDocument>& documents) {
  std::vector<std::string> numbers;
  for (const BillingDocument& d : documents) numbers.push_back(d.inv_no);
  return numbers;
}

// Walks both lists by index; a stored list that is too short counts its missing entries as
// deleted. Deletions outrank changes: with one document gone and another altered, the message
// names only the deleted one.
std::string ListedRefusal(BillingUse use, const std::vector<BillingDocument>& listed,
                          const std::vector<std::optional<BillingDocument>>& stored) {
  std::vector<std::string> gone;
  std::string changed;
  for (size_t i = 0; i < listed.size(); ++i) {
    const BillingDocument& l = listed[i];
    // The two branches differ in type, so the conditional makes a temporary optional; the const
    // reference keeps it alive until the end of this pass.
    const std::optional<BillingDocument>& s = i < stored.size() ? stored[i] : std::nullopt;
    // The same number with another first-save time is a different document that took over the
    // number, so the listed one counts as gone.
    if (!s || s->inv_time != l.inv_time) {
      gone.push_back(l.inv_no);
    } else if (const std::string what = WhatChanged(l, *s); !what.empty()) {
      changed += "  เลขที่ : " + l.inv_no + what;
    }
  }
  const bool print = use == BillingUse::Print;
  if (!gone.empty()) {
    if (!print) return DocumentDeletedElsewhereMessage(Numbers(gone));
    return "ใบสำคัญนี้ถูกลบจากเครื่องอื่นแล้ว ไม่สามารถพิมพ์ได้ ... เลขที่ : " + Numbers(gone) +
           kListAgain;
  }
  return ChangedRefusal(use, changed);
}

// Only listed rows are checked, so a key that has appeared since raises no refusal. Rows pair by
// key and party together, the same two columns the supplier statement groups by.
std::string ListedKeysRefusal(const std::vector<BillingKeyRow>& listed,
                              const std::vector<BillingKeyRow>& stored) {
  std::string changed;
  for (const BillingKeyRow& l : listed) {
    if (l.p_bill.empty()) continue;  // the "nothing found" row lists nothing
    auto s = std::find_if(stored.begin(), stored.end(), [&l](const BillingKeyRow& k) {
      return k.p_bill == l.p_bill && k.cust_no == l.cust_no;
    });
    // A key no longer stored counts as a sum of zero: a listed 500 is then reported as 500.00
    // against 0.00, while a listed zero passes.
    const std::string amounts = AmountDiffers(l.sum_total, s == stored.end() ? 0 : s->sum_total);
    if (!amounts.empty()) changed += "  เลขใบวางบิล : " + l.p_bill + amounts;
  }
  return ChangedRefusal(BillingUse::Print, changed);
}

// A session without an account is not checked. Otherwise the stored row must exist, carry the
// session's passwd and have a billing level, so a password changed since also refuses. The SQL
// store calls this inside its open transaction, so on_withdrawn runs before the rollback.
std::string BillingStore::WriteRefusal(const std::optional<StoredAccount>& stored) const {
  if (session_.account.empty()) return "";
  if (stored && stored->passwd == session_.passwd && MayUseBilling(stored->level)) return "";
  if (session_.on_withdrawn) session_.on_withdrawn();
  return kRightsWithdrawn;
}

std::unique_ptr<BillingStore> OpenSqlBillingStore(BillingSide side,
                                                  const std::string& database_file,
                                                  int max_connections) {
  return std::make_unique<SqlBillingStore>(side, database_file, max_connections);
}

// Called first in each operation of the memory store, so a requested failure leaves the documents
// and status_writes untouched.
void MemoryBillingStore::FailIfAsked() const {
  if (!fail_with.empty()) throw std::runtime_error(fail_with);
}

std::vector<BillingKeyRow> MemoryBillingStore::Keys(const BillingSelection& s) {
  FailIfAsked();
  const BillingSideInfo& info = SideInfo(side_);
  // The same type digit the SQL statements bind: type_index 1 gives "2" for customers (1 + 1) and
  // "4" for suppliers (3 + 1).
  const std::string type = std::to_string(info.first_type + s.type_index);
  std::vector<BillingKeyRow> rows;
  if (info.one_row_per_document) {
    std::vector<const Document*> listed;
    for (const Document& d : documents)
      if (DueWithin(d.doc.due_date, s) && platform::text::CharacterSlice(d.doc.inv_no, 4, 1) == type &&
          d.doc.fg_ok == s.status)
        listed.push_back(&d);
    // A stable sort by party alone: documents of one party keep the order they have in documents.
    std::stable_sort(listed.begin(), listed.end(), [](const Document* a, const Document* b) {
      return a->doc.cust_no < b->doc.cust_no;
    });
    for (const Document* d : listed)
      rows.push_back({d->p_bill, d->doc.cust_no, d->cust_name, d->doc.sum_total, d->doc});
    return rows;
  }
  // The map does both the grouping and the ordering by key, then party. Neither status nor fg_bill
  // is filtered, as in the supplier statement, so a sum may include documents that Documents
  // leaves out.
  std::map<std::pair<std::string, std::string>, double> sums;
  for (const Document& d : documents) {
    // The type digit is the sixth character, so a shorter key cannot match. In "051083C0012" the
    // month is "5108" and the type "3".
    if (d.p_bill.size() < 6) continue;
    const std::string month = platform::text::CharacterSlice(d.p_bill, 1, 4);
    if (month >= s.begin_key && month <= s.end_key &&
        platform::text::CharacterSlice(d.p_bill, 5, 1) == type)
      sums[{d.p_bill, d.doc.cust_no}] += d.doc.sum_total;
  }
  for (const auto& [key, sum] : sums)
    rows.push_back({key.first, key.second, Party(key.second)["CUST_NAME"], sum, {}});
  return rows;
}

// Documents with fg_bill 1 are left out on both sides. The due range and status apply to customers
// only; for suppliers the key alone decides and the selection is ignored.
std::vector<BillingDocument> MemoryBillingStore::Documents(const BillingSelection& s,
                                                           const std::string& p_bill) {
  FailIfAsked();
  std::vector<BillingDocument> docs;
  for (const Document& d : documents)
    if (d.p_bill == p_bill && d.fg_bill != 1 &&
        (!SideInfo(side_).one_row_per_document ||
         (DueWithin(d.doc.due_date, s) && d.doc.fg_ok == s.status)))
      docs.push_back(d.doc);
  std::sort(docs.begin(), docs.end(),
            [](const BillingDocument& a, const BillingDocument& b) { return a.inv_no < b.inv_no; });
  return docs;
}

PartyRow MemoryBillingStore::Party(const std::string& cust_no) {
  FailIfAsked();
  auto it = parties.find(cust_no);
  return it == parties.end() ? PartyRow{} : it->second;
}

std::vector<std::optional<BillingDocument>> MemoryBillingStore::Stored(
    const std::vector<std::string>& inv_nos) {
  FailIfAsked();
  std::vector<std::optional<BillingDocument>> stored;
  for (const std::string& inv_no : inv_nos) {
    auto it = std::find_if(documents.begin(), documents.end(),
                           [&inv_no](const Document& d) { return d.doc.inv_no == inv_no; });
    stored.push_back(it == documents.end() ? std::nullopt : std::optional(it->doc));
  }
  return stored;
}

// There is no transaction to roll back here, so every check has to finish before the first fg_ok
// is changed.
std::string MemoryBillingStore::SetStatus(const std::vector<BillingDocument>& listed,
                                          int status) {
  FailIfAsked();
  auto account = accounts.find(Session().account);
  std::string refusal = WriteRefusal(
      account == accounts.end() ? std::nullopt : std::optional(account->second));
  const std::vector<std::string> inv_nos = ListedNumbers(listed);
  if (refusal.empty()) refusal = ListedRefusal(BillingUse::StatusSave, listed, Stored(inv_nos));
  if (!refusal.empty()) return refusal;
  for (Document& d : documents)
    if (std::find(inv_nos.begin(), inv_nos.end(), d.doc.inv_no) != inv_nos.end())
      d.doc.fg_ok = status;
  // Counts completed saves, not documents; a refused or failed save leaves it as it was.
  ++status_writes;
  return {};
}

}  // namespace app::documents
