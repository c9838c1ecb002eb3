/*
 * Reads the commission list's documents and the salesperson names of a period, either by SQL or
 * from lists held in memory. The memory store does in code what the SQL store leaves to its
 * statements: it filters by date key, picks one salesperson, sorts and looks up the rate. Both of
 * its reads go through InPeriod, so they share one period rule and one failure switch.
 */
#include "app/reports/commission_store.h"

#include <algorithm>

#include "app/reports/memory_cells.h"
#include "app/reports/report_dates.h"
#include "app/reports/report_runs.h"
#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

void SqlCommissionStore::OpenDocuments(bool due_date, bool one, const std::string& sale_name,
                                       const std::string& begin_key, const std::string& end_key) {
  OpenStatement(sql_.Query(), SaleCommissionSql(due_date, one, sale_name), begin_key, end_key);
}

std::vector<std::string> SqlCommissionStore::SalespersonNames(bool due_date,
                                                              const std::string& begin_key,
                                                              const std::string& end_key) {
  // A separate query, so the document rows held by sql_.Query() stay open while the names are
  // read.
  auto names = sql_.Database().NewQuery();
  OpenStatement(*names, SalespersonNamesSql(due_date), begin_key, end_key);
  std::vector<std::string> out = DistinctNames(*names, "SALE_NAME");
  names->Close();
  return out;
}

MemoryCommissionStore::MemoryCommissionStore()
    : rows_({{"INV_NO", pd::ftString, 12},
             {"INV_DATE", pd::ftString, 10},
             {"DUE_DATE", pd::ftString, 10},
             {"CUST_NAME", pd::ftString, 100},
             {"TOTAL", pd::ftFloat, 0},
             {"SALE_NO", pd::ftString, 5},
             {"SALE_NAME", pd::ftString, 50},
             {"SALE_COM", pd::ftFloat, 0}}) {}

std::vector<const MemoryCommissionStore::Document*> MemoryCommissionStore::InPeriod(
    bool due_date, const std::string& begin_key, const std::string& end_key) const {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  std::vector<const Document*> chosen;
  for (const Document& d : documents) {
    const std::string key = DateKey(due_date ? d.due_date : d.inv_date);
    // Keys are yyyymmdd texts of equal length, so comparing them as text follows date order:
    // 25670305 lies between 25670301 and 25670331, and both end days count. The pointers refer
    // into documents and last until that vector is changed.
    if (key >= begin_key && key <= end_key) chosen.push_back(&d);
  }
  return chosen;
}

void MemoryCommissionStore::OpenDocuments(bool due_date, bool one, const std::string& sale_name,
                                          const std::string& begin_key,
                                          const std::string& end_key) {
  // A set fail_with throws here, before rows_ is touched, so the earlier rows stay open.
  std::vector<const Document*> chosen = InPeriod(due_date, begin_key, end_key);
  // A document without a name is dropped even when sale_name is empty too, so an empty choice
  // gives no rows.
  if (one)
    std::erase_if(chosen, [&](const Document* d) { return d->sale_name.empty() || d->sale_name != sale_name; });
  // Numbers are compared as text, so "10" comes before "9"; equal numbers keep their order in
  // documents.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const Document* a, const Document* b) { return a->inv_no < b->inv_no; });
  std::vector<pd::RowsDataSet::Row> rows;
  for (const Document* d : chosen) {
    // The first salesperson with the document's number supplies the rate. A blank number matches
    // nobody, and without a match the rate is null, not zero, while the document keeps its row.
    const auto person = std::find_if(salespersons.begin(), salespersons.end(), [d](const Salesperson& s) {
      return !d->sale_no.empty() && s.sale_no == d->sale_no;
    });
    // The cells must stand in the order of the field list given in the constructor.
    rows.push_back({TextOrNull(d->inv_no), TextOrNull(d->inv_date), TextOrNull(d->due_date), TextOrNull(d->cust_name),
                    pd::Value::Float(d->total), TextOrNull(d->sale_no), TextOrNull(d->sale_name),
                    person == salespersons.end() ? pd::Value::Null() : pd::Value::Float(person->sale_com)});
  }
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

std::vector<std::string> MemoryCommissionStore::SalespersonNames(bool due_date,
                                                                 const std::string& begin_key,
                                                                 const std::string& end_key) {
  std::vector<std::string> names;
  for (const Document* d : InPeriod(due_date, begin_key, end_key))
    if (!d->sale_name.empty()) names.push_back(d->sale_name);
  std::sort(names.begin(), names.end());
  // std::unique removes neighbouring duplicates only, so the names must be sorted first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace app::reports
