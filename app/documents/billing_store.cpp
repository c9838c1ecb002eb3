#include "app/documents/billing_store.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "app/documents/document_service.h"
#include "platform/text/text_width.h"

namespace app::documents {

namespace {

using platform::dataset::Value;

// The refusal of a status write that found documents gone, naming them.
std::string DeletedElsewhereRefusal(const std::vector<std::string>& gone) {
  std::string numbers;
  for (const std::string& inv_no : gone) numbers += (numbers.empty() ? "" : ", ") + inv_no;
  return DocumentDeletedElsewhereMessage(numbers);
}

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
      if (per_document) {
        row.cust_name = TextOf(r, "CUST_NAME");
        row.sum_total = NumberOf(r, "SUM_TOTAL");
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
    for (const ValueRow& r : db_.Select(st.sql, st.params))
      docs.push_back({TextOf(r, "INV_NO"), TextOf(r, "INV_DATE"), TextOf(r, "DUE_DATE"),
                      TextOf(r, "CUST_NO"), NumberOf(r, "SUM_TOTAL"),
                      static_cast<int>(IntegerOf(r, "FG_OK"))});
    return docs;
  }

  PartyRow Party(const std::string& cust_no) override {
    const BillingStatement st = PartyStatement(side_, cust_no);
    PartyRow party;
    std::vector<ValueRow> rows = db_.Select(st.sql, st.params);
    if (rows.empty()) return party;
    for (const auto& [column, value] : rows.front()) party[column] = TextOf(rows.front(), column);
    return party;
  }

  std::string SetStatus(const std::vector<std::string>& inv_nos, int status) override {
    const BillingSideInfo& info = SideInfo(side_);
    db_.StartTransaction();
    try {
      // Read inside the transaction, so an account demoted or removed at another
      // workstation before this commit refuses it.
      const std::string refusal = WriteRefusal(StoredAccountOf(Session().account));
      if (!refusal.empty()) {
        db_.Rollback();
        return refusal;
      }
      // The header table's lock first, as every document write takes it: a header save
      // at another till is waited for (the engine's table-lock wait) and its row read
      // after its commit, instead of failing the edit as changed under it.
      for (const std::string& inv_no : inv_nos)
        LockDocumentHeaders(db_, info.header_table, inv_no);
      const std::vector<std::string> gone =
          db_.EditByKey(info.header_table, std::string(info.header_table) + "_inv_no", inv_nos,
                        "FG_OK", Value::Int(status));
      if (!gone.empty()) {
        // Deleted at another till after the list was read: the key's status is written for
        // all its documents or for none, and the person is told which one is gone.
        db_.Rollback();
        return DeletedElsewhereRefusal(gone);
      }
      db_.Commit();
    } catch (...) {
      db_.Rollback();
      throw;
    }
    names_.clear();
    return {};
  }

 private:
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
    auto it = names_.find(cust_no);
    if (it != names_.end()) return it->second;
    const std::string name = Party(cust_no)["CUST_NAME"];
    return names_[cust_no] = platform::text::CutToWidth(name, 50);
  }

  BillingSide side_;
  DocumentDatabase db_;
  std::map<std::string, std::string> names_;
};

bool DueWithin(const std::string& due_date, const BillingSelection& s) {
  const std::string key = DateSortKey(due_date);
  return key >= s.begin_key && key <= s.end_key;
}

}  // namespace

bool MayUseBilling(int level) { return level >= 1 && level <= 4; }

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

void MemoryBillingStore::FailIfAsked() const {
  if (!fail_with.empty()) throw std::runtime_error(fail_with);
}

std::vector<BillingKeyRow> MemoryBillingStore::Keys(const BillingSelection& s) {
  FailIfAsked();
  const BillingSideInfo& info = SideInfo(side_);
  const std::string type = std::to_string(info.first_type + s.type_index);
  std::vector<BillingKeyRow> rows;
  if (info.one_row_per_document) {
    std::vector<const Document*> listed;
    for (const Document& d : documents)
      if (DueWithin(d.doc.due_date, s) && platform::text::CharacterSlice(d.doc.inv_no, 4, 1) == type &&
          d.doc.fg_ok == s.status)
        listed.push_back(&d);
    std::stable_sort(listed.begin(), listed.end(), [](const Document* a, const Document* b) {
      return a->doc.cust_no < b->doc.cust_no;
    });
    for (const Document* d : listed)
      rows.push_back({d->p_bill, d->doc.cust_no, d->cust_name, d->doc.sum_total});
    return rows;
  }
  std::map<std::pair<std::string, std::string>, double> sums;
  for (const Document& d : documents) {
    if (d.p_bill.size() < 6) continue;
    const std::string month = platform::text::CharacterSlice(d.p_bill, 1, 4);
    if (month >= s.begin_key && month <= s.end_key &&
        platform::text::CharacterSlice(d.p_bill, 5, 1) == type)
      sums[{d.p_bill, d.doc.cust_no}] += d.doc.sum_total;
  }
  for (const auto& [key, sum] : sums)
    rows.push_back({key.first, key.second, Party(key.second)["CUST_NAME"], sum});
  return rows;
}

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

std::string MemoryBillingStore::SetStatus(const std::vector<std::string>& inv_nos, int status) {
  FailIfAsked();
  auto account = accounts.find(Session().account);
  const std::string refusal = WriteRefusal(
      account == accounts.end() ? std::nullopt : std::optional(account->second));
  if (!refusal.empty()) return refusal;
  std::vector<std::string> gone;
  for (const std::string& inv_no : inv_nos)
    if (std::none_of(documents.begin(), documents.end(),
                     [&inv_no](const Document& d) { return d.doc.inv_no == inv_no; }))
      gone.push_back(inv_no);
  if (!gone.empty()) return DeletedElsewhereRefusal(gone);
  for (Document& d : documents)
    if (std::find(inv_nos.begin(), inv_nos.end(), d.doc.inv_no) != inv_nos.end())
      d.doc.fg_ok = status;
  ++status_writes;
  return {};
}

}  // namespace app::documents
