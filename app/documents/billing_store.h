#pragma once
// What a billing window reads and writes: the key list of a selection, the documents of a
// key, a party's row, and the one write, the collection status of a whole key. The SQL
// store runs on a database component of its own; the memory store serves tests.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/billing_query.h"

namespace app::documents {

// A row of the key list: on the customer side one per document, on the supplier side one
// per key and supplier with the sum of its documents.
struct BillingKeyRow {
  std::string p_bill;
  std::string cust_no;
  std::string cust_name;  // the supplier side fills it from the register
  double sum_total = 0;
};

struct BillingDocument {
  std::string inv_no;
  std::string inv_date;
  std::string due_date;
  std::string cust_no;
  double sum_total = 0;
  int fg_ok = 0;
};

// A party's register row (upper-case column -> text); empty when the code is unknown.
using PartyRow = std::map<std::string, std::string>;

class BillingStore {
 public:
  virtual ~BillingStore() = default;
  virtual std::vector<BillingKeyRow> Keys(const BillingSelection& selection) = 0;
  virtual std::vector<BillingDocument> Documents(const BillingSelection& selection,
                                                 const std::string& p_bill) = 0;
  virtual PartyRow Party(const std::string& cust_no) = 0;
  // Sets FG_OK of every listed document in one transaction committed with flush. Any
  // failure (another workstation's record or table lock included) rolls the whole
  // transaction back and throws: no document changes.
  virtual void SetStatus(const std::vector<std::string>& inv_nos, int status) = 0;
};

// Opens database_file shared with the other workstations.
std::unique_ptr<BillingStore> OpenSqlBillingStore(BillingSide side,
                                                  const std::string& database_file,
                                                  int max_connections = 0);

// Rows held in memory: the documents of one side's header table. Keys, documents and
// status changes follow the same rules as the SQL store. fail_with makes every call
// throw that message.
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
  void SetStatus(const std::vector<std::string>& inv_nos, int status) override;

  std::vector<Document> documents;
  std::map<std::string, PartyRow> parties;
  std::string fail_with;
  int status_writes = 0;  // SetStatus calls that succeeded

 private:
  void FailIfAsked() const;
  BillingSide side_;
};

}  // namespace app::documents
