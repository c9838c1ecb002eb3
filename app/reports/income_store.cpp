/*
 * Lists the document headers of a period, either by running one of two SQL statements or by
 * filtering a vector in memory and copying the matches into a rows dataset. A successful
 * OpenTotals replaces the previous result, which the caller reads through Rows().
 */
#include "app/reports/income_store.h"

#include <algorithm>

#include "app/reports/report_dates.h"
#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

void SqlIncomeStore::OpenTotals(bool purchases, bool by_date_text, const std::string& begin_key,
                                const std::string& end_key) {
  OpenStatement(sql_.Query(), by_date_text ? GraphSql(purchases) : IncomeSql(purchases), begin_key,
                end_key);
}

MemoryIncomeStore::MemoryIncomeStore()
    : rows_({{"inv_no", pd::ftString, 12},
             {"inv_date", pd::ftString, 10},
             {"sum_total", pd::ftFloat, 0}}) {}

void MemoryIncomeStore::OpenTotals(bool purchases, bool by_date_text, const std::string& begin_key,
                                   const std::string& end_key) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  std::vector<const Document*> chosen;
  for (const Document& d : documents) {
    const std::string key = DateKey(d.inv_date);
    if (d.purchase == purchases && key >= begin_key && key <= end_key) chosen.push_back(&d);
  }
  // The dates compare as text, day first: "01/12/2567" comes before "15/01/2567". Documents of the
  // same date keep their stored order.
  if (by_date_text)
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Document* a, const Document* b) { return a->inv_date < b->inv_date; });
  std::vector<pd::RowsDataSet::Row> rows;
  // The cells follow the constructor's column order.
  for (const Document* d : chosen)
    rows.push_back({pd::Value::Text(d->inv_no), pd::Value::Text(d->inv_date), pd::Value::Float(d->sum_total)});
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

}  // namespace app::reports
