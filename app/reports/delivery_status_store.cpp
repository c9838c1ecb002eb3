/*
 * Opens the sales documents of a period for the delivery status list, either through SQL or from
 * documents held in memory. The SQL store passes the three choices to a statement builder and the
 * period's keys to OpenStatement; the memory store filters, sorts and copies its own documents
 * into a row set. Callers then read the result through Rows(), and fetch the customer names
 * separately.
 */
#include "app/reports/delivery_status_store.h"

#include <algorithm>

#include "app/reports/memory_cells.h"
#include "app/reports/report_dates.h"
#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

void SqlDeliveryStatusStore::OpenDocuments(int tax_index, int status_index, int order_index,
                                           const std::string& begin_key,
                                           const std::string& end_key) {
  OpenStatement(sql_.Query(), StatusSendSql(tax_index, status_index, order_index), begin_key,
                end_key);
}

std::map<std::string, std::string> SqlDeliveryStatusStore::CustomerNames() {
  return ReadTextMap(sql_.Database(), kCustomerNamesSql);
}

MemoryDeliveryStatusStore::MemoryDeliveryStatusStore()
    : rows_({{"inv_no", pd::ftString, 12},
             {"inv_date", pd::ftString, 10},
             {"cust_no", pd::ftString, 5},
             {"cust_disc", pd::ftFloat, 0},
             {"fg_send", pd::ftString, 1}}) {}

void MemoryDeliveryStatusStore::OpenDocuments(int tax_index, int status_index, int order_index,
                                              const std::string& begin_key,
                                              const std::string& end_key) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  const char digit = tax_index == 0 ? '1' : '2';
  const bool one_status = status_index >= 0 && status_index <= 3;
  // Index 2 gives the text "2". Outside 0 to 3 the "0" is only a filler, since the one_status test
  // in the loop then skips the comparison.
  const std::string status(1, static_cast<char>('0' + (one_status ? status_index : 0)));
  std::vector<const Document*> chosen;
  for (const Document& d : documents) {
    const std::string key = DateKey(d.inv_date);
    // Keys are fixed-width yyyymmdd text, so comparing strings compares dates. The length test
    // must precede inv_no[4], the tax type digit.
    if (key < begin_key || key > end_key || d.inv_no.size() < 5 || d.inv_no[4] != digit) continue;
    if (one_status && d.fg_send != status) continue;
    chosen.push_back(&d);
  }
  const auto column = [order_index](const Document* d) -> const std::string& {
    switch (order_index) {
      case 1: return d->inv_date;
      case 2: return d->cust_no;
      case 3: return d->fg_send;
      default: return d->inv_no;
    }
  };
  // Equal texts keep their stored order. Dates sort as text here: "01/12/2567" comes before
  // "02/01/2567".
  std::stable_sort(chosen.begin(), chosen.end(),
                   [&column](const Document* a, const Document* b) { return column(a) < column(b); });
  std::vector<pd::RowsDataSet::Row> rows;
  for (const Document* d : chosen)
    rows.push_back({TextOrNull(d->inv_no), TextOrNull(d->inv_date), TextOrNull(d->cust_no),
                    pd::Value::Float(d->cust_disc), TextOrNull(d->fg_send)});
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

std::map<std::string, std::string> MemoryDeliveryStatusStore::CustomerNames() {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  return names;
}

}  // namespace app::reports
