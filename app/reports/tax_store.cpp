/*
 * Opens a month's VAT rows for the window, the SQL store through one statement and the memory
 * store by filtering, sorting and loading its own documents into a dataset.
 */
#include "app/reports/tax_store.h"

#include <algorithm>

#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

void SqlTaxStore::OpenMonth(bool purchases, const std::string& year, const std::string& month) {
  OpenStatement(sql_.Query(), TaxReportSql(purchases, year, month));
}

BusinessRecord SqlTaxStore::Business() { return ReadBusiness(sql_.Database()); }

MemoryTaxStore::MemoryTaxStore()
    : rows_({{"inv_date", pd::ftString, 10},
             {"inv_no", pd::ftString, 12},
             {"cust_name", pd::ftString, 60},
             {"total", pd::ftFloat, 0},
             {"tax", pd::ftFloat, 0}}) {}

void MemoryTaxStore::OpenMonth(bool purchases, const std::string& year, const std::string& month) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  std::vector<const Document*> chosen;
  const char digit = purchases ? '4' : '2';
  for (const Document& d : documents) {
    if (d.purchase != purchases || d.inv_no.size() < 5 || d.inv_no[4] != digit) continue;
    // For "05/12/2551" the text at 6 is "2551" and at 3 is "12"; both are compared as text, so a
    // month given as "5" finds nothing.
    if (d.inv_date.size() < 10 || d.inv_date.substr(6, 4) != year ||
        d.inv_date.substr(3, 2) != month)
      continue;
    chosen.push_back(&d);
  }
  // Documents with equal numbers keep the order they have in the documents list.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const Document* a, const Document* b) { return a->inv_no < b->inv_no; });
  std::vector<pd::RowsDataSet::Row> rows;
  for (const Document* d : chosen)
    rows.push_back({pd::Value::Text(d->inv_date), pd::Value::Text(d->inv_no),
                    pd::Value::Text(d->cust_name), pd::Value::Float(d->total),
                    pd::Value::Float(d->tax)});
  // A month opened earlier is closed before its rows are replaced.
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

BusinessRecord MemoryTaxStore::Business() {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  return business;
}

}  // namespace app::reports
