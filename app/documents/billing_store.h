#pragma once
// What a billing window reads and writes: the key list of a selection, the documents of a
// key, a party's row, and the one write, the collection status of a whole key. The SQL
// store runs on a database component of its own; the memory store serves tests.
//
// The write is made for the window's session: inside its transaction, once it holds the
// header table's lock, the store reads the session's account as stored and writes nothing
// unless that account still has the password it logged in with and a level that reaches
// billing. It writes only into the documents as they were listed: a number is given again
// after the last document of a series is deleted, so a row bearing the number is not
// enough (ListedRefusal).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/billing_query.h"
#include "app/documents/document_window_store.h"

namespace app::documents {

struct BillingDocument {
  std::string inv_no;
  std::string inv_date;
  std::string due_date;
  std::string cust_no;
  double sum_total = 0;
  int fg_ok = 0;
  // The time of the document's first save, kept by every later edit: a document made
  // later with the same number (after this one was deleted) has its own.
  std::string inv_time;
};

// A row of the key list: on the customer side one per document, on the supplier side one
// per key and supplier with the sum of its documents.
struct BillingKeyRow {
  std::string p_bill;
  std::string cust_no;
  std::string cust_name;  // the supplier side fills it from the register
  double sum_total = 0;
  // Customer side: the document the row stands for, as listed, so the list of keys can be
  // compared with what is stored before it is printed.
  BillingDocument document;
};

// The numbers of the documents, in order.
std::vector<std::string> ListedNumbers(const std::vector<BillingDocument>& documents);

// What a status save or a paper of the listed documents would be made for.
enum class BillingUse { StatusSave, Print };

// Whether the listed documents are still stored as listed; stored[i] is what is stored now
// under listed[i]'s number (nullopt: no row bears it). "" when every one is; otherwise the
// refusal, nothing to be written or printed:
//  - a document gone, or another bearing its number (another time of first save): as a
//    document deleted at another workstation, naming the numbers (a save says exactly
//    DocumentDeletedElsewhereMessage);
//  - a document changed since it was listed (its amount to the satang as the money rule
//    stores it, its party, its dates or its status): kBillingChangedElsewhere naming each
//    with what changed, as listed and as stored: the amount, the party code, the date, the
//    due date, the status; what did not change is not named.
// Both ask to list the key again with "ประมวลผล", except the save's deleted message.
std::string ListedRefusal(BillingUse use, const std::vector<BillingDocument>& listed,
                          const std::vector<std::optional<BillingDocument>>& stored);
inline constexpr char kBillingChangedElsewhere[] = "ใบสำคัญนี้ถูกแก้ไขจากเครื่องอื่นแล้ว";

// Whether the supplier side's list of keys, each row a key and supplier with the sum of its
// documents, is still what is stored: stored is the same selection read now. "" when every
// listed row's sum is stored to the satang (a key listed since does not count: the list
// prints only what it shows); otherwise the refusal to print, kBillingChangedElsewhere
// naming each key with the sum listed and the sum stored (0.00 when none of its documents
// is left in the selection), asking to list again with "ประมวลผล".
std::string ListedKeysRefusal(const std::vector<BillingKeyRow>& listed,
                              const std::vector<BillingKeyRow>& stored);

// A party's register row (upper-case column -> text); empty when the code is unknown.
using PartyRow = std::map<std::string, std::string>;

// Levels whose daily-work menu holds the billing windows (1 to 4; counter staff, level 5,
// have only the sale screen there).
bool MayUseBilling(int level);

class BillingStore {
 public:
  virtual ~BillingStore() = default;

  // The session the status writes are checked for. A session without an account (nobody
  // logged in: the tests of a store, the screenshots) is not checked; the windows are only
  // reachable after a login.
  void SetSession(DocumentSession session) { session_ = std::move(session); }
  const DocumentSession& Session() const { return session_; }

  virtual std::vector<BillingKeyRow> Keys(const BillingSelection& selection) = 0;
  // The documents of a key the selection covers (DocumentsStatement).
  virtual std::vector<BillingDocument> Documents(const BillingSelection& selection,
                                                 const std::string& p_bill) = 0;
  virtual PartyRow Party(const std::string& cust_no) = 0;
  // What is stored now under each number, in order (nullopt: no row bears it), read as
  // DocumentsStatement reads a listing.
  virtual std::vector<std::optional<BillingDocument>> Stored(
      const std::vector<std::string>& inv_nos) = 0;
  // Sets FG_OK of every listed document in one transaction committed with flush. Under the
  // header table's lock (so another till's delete, header or line save of these documents
  // is done before or after it, never between), it reads the session's account as stored
  // and the documents as stored. Returns "" when written, or the refusal, nothing written:
  // kRightsWithdrawn (after on_withdrawn ran) when the account no longer grants billing,
  // else ListedRefusal's when a document is not stored as listed. Any failure (another
  // workstation's record or table lock included) rolls the whole transaction back and
  // throws: no document changes.
  [[nodiscard]] virtual std::string SetStatus(const std::vector<BillingDocument>& listed,
                                              int status) = 0;

 protected:
  // Why the account as stored (nullopt: no such account) refuses a status write; "" when
  // it allows it or the session has no account.
  std::string WriteRefusal(const std::optional<StoredAccount>& stored) const;

 private:
  DocumentSession session_;
};

// Opens database_file shared with the other workstations.
std::unique_ptr<BillingStore> OpenSqlBillingStore(BillingSide side,
                                                  const std::string& database_file,
                                                  int max_connections = 0);

// Rows held in memory: the documents of one side's header table. Keys, documents, status
// changes and the account check follow the same rules as the SQL store. fail_with makes
// every call throw that message.
class MemoryBillingStore : public BillingStore {
 public:
  struct Document {
    BillingDocument doc;
    std::string p_bill;
    std::string cust_name;
    int fg_bill = 0;
  };
  explicit MemoryBillingStore(BillingSide side) : side_(side) {}

  std::vector<BillingKeyRow> Keys(const BillingSelection& selection) override;
  std::vector<BillingDocument> Documents(const BillingSelection& selection,
                                         const std::string& p_bill) override;
  PartyRow Party(const std::string& cust_no) override;
  std::vector<std::optional<BillingDocument>> Stored(
      const std::vector<std::string>& inv_nos) override;
  std::string SetStatus(const std::vector<BillingDocument>& listed, int status) override;

  std::vector<Document> documents;
  std::map<std::string, PartyRow> parties;
  // The accounts as stored, by name, as a status write checks the session's account.
  std::map<std::string, StoredAccount> accounts;
  std::string fail_with;
  int status_writes = 0;  // SetStatus calls that succeeded

 private:
  void FailIfAsked() const;
  BillingSide side_;
};

}  // namespace app::documents
