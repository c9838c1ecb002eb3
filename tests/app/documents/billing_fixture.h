#pragma once
// One shop for the billing tests: credit sales and purchases into stock due around August
// 2551, with their billing keys as the header save builds them.
//
// Customers (invoice), key 051082C0012 (tax invoices of C0012 due in August 2551):
//   ABCD2000041 due 10/08/2551 1,000.10   ABCD2000042 due 15/08/2551 1,250.10
//   ABCD2000043 due 25/08/2551 500.05     ABCD2000044 due 20/08/2551 99.00 with FG_BILL 1
// besides ABCD1000045 (delivery note of C0007, 05/08/2551, 300.00), ABCD2000046 (C0012
// due 10/09/2551, 700.00) and ABCD2000047 (C0013, 12/08/2551, 450.00, already paid).
// Suppliers (order0), mode 4: S0001 due 05/08, 28/08 and 12/08/2551 (1,000.00, 234.50 and
// 50.00 with FG_BILL 1), S0002 due 10/08/2551 (400.00), S0001 due 10/08/2568 (88.00);
// mode 3: S0001 due 10/08/2551 (777.00). Every document starts with FG_OK 0 except 047.
#include <string>
#include <vector>

#include "app/documents/billing_store.h"
#include "tests/app/documents/shop_database.h"

namespace app::documents::testing {

void AddBillingDocuments(const std::string& database_file);

// Customer C0002's key of tax invoices due in August 2551 holding two statuses: a credit
// sale of 1,251.90 not yet dealt with (ABCD2000051, FG_OK 0) and a cash sale of 267.50
// already received (ABCD2000052, FG_OK 1). The same rows for a file (AddTwoStatusKey) and
// for a store in memory (TwoStatusDocuments).
inline constexpr char kTwoStatusKey[] = "051082C0002";
std::vector<MemoryBillingStore::Document> TwoStatusDocuments();
void AddTwoStatusKey(const std::string& database_file);

// FG_OK of a document of either header table ("invoice" or "order0").
int StoredStatus(const std::string& database_file, const std::string& table,
                 const std::string& inv_no);

}  // namespace app::documents::testing
