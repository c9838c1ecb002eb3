/*
 * Supplies the sales lines of a period and, by a separate call, a map of product costs, from the
 * database or from containers in memory. Both stores sort by document number and then by line,
 * which keeps the lines of a document together.
 */
#include "app/reports/profit_store.h"

#include <algorithm>

#include "app/reports/report_dates.h"
#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

void SqlProfitStore::OpenSaleLines(const std::string& begin_key, const std::string& end_key) {
  ReportStatement s = SaleLinesWithPersonSql();
  // Appended last because ORDER BY has to follow the rest of the statement.
  s.lines.push_back(" order by invoice.inv_no, invoice1.auto ");
  OpenStatement(sql_.Query(), s, begin_key, end_key);
}

std::map<std::string, double> SqlProfitStore::ProductCosts() {
  return ReadNumberMap(sql_.Database(), kProductCostsSql);
}

MemoryProfitStore::MemoryProfitStore()
    : rows_({{"inv_no", pd::ftString, 12},
             {"inv_date", pd::ftString, 10},
             {"PRO_NO", pd::ftString, 20},
             {"PRO_NAME", pd::ftString, 60},
             {"PRO_QTY", pd::ftFloat, 0},
             {"UNIT_PRICE", pd::ftFloat, 0}}) {}

void MemoryProfitStore::OpenSaleLines(const std::string& begin_key, const std::string& end_key) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  std::vector<const Line*> chosen;
  for (const Line& l : lines) {
    // As plain text "31/01" would sort after "01/02"; the key puts the year first, so comparing
    // strings compares dates.
    const std::string key = DateKey(l.inv_date);
    if (key >= begin_key && key <= end_key) chosen.push_back(&l);
  }
  std::stable_sort(chosen.begin(), chosen.end(), [](const Line* a, const Line* b) {
    // Document numbers compare as text, so "10" comes before "9". Lines equal in both number and
    // position keep their order in the vector.
    return a->inv_no != b->inv_no ? a->inv_no < b->inv_no : a->line < b->line;
  });
  std::vector<pd::RowsDataSet::Row> rows;
  for (const Line* l : chosen)
    rows.push_back({pd::Value::Text(l->inv_no), pd::Value::Text(l->inv_date),
                    pd::Value::Text(l->pro_no), pd::Value::Text(l->pro_name),
                    pd::Value::Float(l->pro_qty), pd::Value::Float(l->unit_price)});
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

std::map<std::string, double> MemoryProfitStore::ProductCosts() {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  return costs;
}

}  // namespace app::reports
