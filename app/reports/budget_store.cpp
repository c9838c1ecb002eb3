/*
 * Supplies the average-price analysis with its product rows, stock sums and business name, from
 * the database or from lists held in memory.
 */
#include "app/reports/budget_store.h"

#include <algorithm>

#include "app/reports/report_sql.h"
#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

void SqlBudgetStore::OpenProducts(int sort) {
  OpenStatement(sql_.Query(), ProductBudgetSql(sort == 1 ? 1 : 0));
}

StockSums SqlBudgetStore::PostedSums() { return ReadStockSums(sql_.Database()); }

std::string SqlBudgetStore::BusinessName() { return ReadBusinessName(sql_.Database()); }

MemoryBudgetStore::MemoryBudgetStore()
    : rows_({{"pro_no", pd::ftString, 20}, {"pro_name", pd::ftString, 60}}) {}

void MemoryBudgetStore::OpenProducts(int sort) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  std::vector<const Product*> chosen;
  for (const Product& p : products) chosen.push_back(&p);
  // Sort 1 compares numbers and other values compare names. The sort is stable, so two products
  // with the same name keep their order in products.
  std::stable_sort(chosen.begin(), chosen.end(), [sort](const Product* a, const Product* b) {
    return sort == 1 ? a->pro_no < b->pro_no : a->pro_name < b->pro_name;
  });
  std::vector<pd::RowsDataSet::Row> rows;
  for (const Product* p : chosen)
    rows.push_back({pd::Value::Text(p->pro_no), pd::Value::Text(p->pro_name)});
  // The new rows are complete before the old set is closed, and a set fail_with throws earlier
  // still, so a failed read leaves the previous rows open.
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

StockSums MemoryBudgetStore::PostedSums() {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  return sums;
}

std::string MemoryBudgetStore::BusinessName() {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  return business_name;
}

}  // namespace app::reports
