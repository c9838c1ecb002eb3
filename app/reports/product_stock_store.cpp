/*
 * Fills a dataset with the products a report asks for, either through a statement run on the
 * database or by filtering and sorting a vector in memory. Callers open first and then read
 * through Rows(); the posted stock sums come back separately, by value. The in-memory rows are
 * built at each open, so a later change to the product vector shows after the next open.
 */
#include "app/reports/product_stock_store.h"

#include <algorithm>

#include "app/reports/memory_cells.h"
#include "engine/components/query/query.h"
#include "engine/core/base/data_types.h"

namespace app::reports {

namespace pd = platform::dataset;

void SqlProductStockStore::OpenSearch(int mode, bool by_number, const std::string& text) {
  OpenStatement(sql_.Query(), ProductSearchSql(mode, by_number ? 1 : 0, text));
}

void SqlProductStockStore::OpenAll(bool by_name) {
  OpenStatement(sql_.Query(), ProductListSql(by_name ? 1 : 0));
}

StockSums SqlProductStockStore::PostedSums() { return ReadStockSums(sql_.Database()); }

MemoryProductStockStore::MemoryProductStockStore()
    : rows_({{"PRO_NO", pd::ftString, 15},
             {"PRO_NAME", pd::ftString, 50},
             {"PRO_UNIT", pd::ftString, 10},
             {"PRO_GROUP", pd::ftString, 5},
             {"PRO_TOTAL", pd::ftFloat, 0},
             {"PRO_RORDER", pd::ftFloat, 0},
             {"PRO_BPRICE", pd::ftFloat, 0},
             {"PRO_SPRICE", pd::ftFloat, 0},
             {"TAX_RATE", pd::ftFloat, 0},
             {"CUT_STOCK", pd::ftString, 1}}) {}

void MemoryProductStockStore::OpenSearch(int mode, bool by_number, const std::string& text) {
  // Raised before rows_ is touched, so the rows of an earlier search stay as they were.
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  // Modes 0 to 4 test for an empty column first, since it stands for NULL and would otherwise
  // match a pattern such as "%". For the text "ab", mode 1 tries "%ab%" and mode 0 tries "ab" as
  // it is.
  const auto matches = [mode, &text](const Product& p) {
    switch (mode) {
      case 0: return !p.pro_name.empty() && vel::MatchLike(p.pro_name, text, false);
      case 1: return !p.pro_name.empty() && vel::MatchLike(p.pro_name, "%" + text + "%", false);
      case 2: return !p.pro_no.empty() && vel::MatchLike(p.pro_no, text, false);
      case 3: return !p.pro_no.empty() && vel::MatchLike(p.pro_no, "%" + text + "%", false);
      case 4: return !p.group.empty() && p.group == text;
      default: return true;
    }
  };
  std::vector<const Product*> chosen;
  for (const Product& p : products)
    if (matches(p)) chosen.push_back(&p);
  // NULL (an empty text here) sorts before every value.
  std::stable_sort(chosen.begin(), chosen.end(), [by_number](const Product* a, const Product* b) {
    return by_number ? a->pro_no < b->pro_no : a->pro_name < b->pro_name;
  });
  // Values go in by position, so their order must be that of the field list in the constructor.
  std::vector<pd::RowsDataSet::Row> rows;
  for (const Product* p : chosen)
    rows.push_back({TextOrNull(p->pro_no), TextOrNull(p->pro_name), TextOrNull(p->unit), TextOrNull(p->group),
                    p->total ? pd::Value::Float(*p->total) : pd::Value::Null(),
                    pd::Value::Float(p->rorder), pd::Value::Float(p->bprice),
                    pd::Value::Float(p->sprice), pd::Value::Float(p->tax_rate),
                    TextOrNull(p->cut_stock)});
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

StockSums MemoryProductStockStore::PostedSums() {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  return sums;
}

}  // namespace app::reports
