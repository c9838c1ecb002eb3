/*
 * Supplies the stock card window with its product list, card and business record from either of
 * two stores. The SQL store passes its database to shared routines, while the memory store
 * flattens its documents into rows and lets MakeStockCard build the card. A non-empty fail_with
 * makes each memory call throw before it reads anything.
 */
#include "app/reports/stock_card_store.h"

#include <set>

#include "app/reports/report_sql.h"
#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

std::vector<std::string> SqlStockCardStore::CardProducts() {
  auto q = sql_.Database().NewQuery();
  OpenStatement(*q, ReportStatement{{kStockCardProductsSql}, {}});
  std::vector<std::string> numbers;
  for (q->First(); !q->Eof(); q->Next()) numbers.push_back(q->Fields(0).AsString());
  q->Close();
  return numbers;
}

StockCard SqlStockCardStore::Card(const std::string& pro_no, const std::string& begin_key,
                                  const std::string& end_key) {
  return RunStockCard(sql_.Database(), pro_no, begin_key, end_key);
}

BusinessRecord SqlStockCardStore::Business() { return ReadBusiness(sql_.Database()); }

MemoryStockCardStore::MemoryStockCardStore() : rows_({{"Inv_No", pd::ftString, 12}}) {}

std::vector<std::string> MemoryStockCardStore::CardProducts() {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  // The set drops repeats and sorts: lines for B, A, B give A, B.
  std::set<std::string> numbers;
  for (const Document& d : documents)
    for (const Line& l : d.lines) numbers.insert(l.pro_no);
  return {numbers.begin(), numbers.end()};
}

StockCard MemoryStockCardStore::Card(const std::string& pro_no, const std::string& begin_key,
                                     const std::string& end_key) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  // Dates are not tested here: the product's lines of every date go on to MakeStockCard together
  // with both keys.
  std::vector<StockCardRow> lines;
  for (const Document& d : documents)
    for (const Line& l : d.lines) {
      // The match is exact, so an empty pro_no selects only lines whose own number is empty.
      if (l.pro_no != pro_no) continue;
      StockCardRow r;
      r.inv_no = d.inv_no;
      r.inv_date = d.inv_date;
      r.due_date = d.due_date;
      r.cust_no = d.cust_no;
      r.cust_name = d.cust_name;
      // Document values repeat on each matching line, so adding sum_total over rows would count a
      // document more than once.
      r.sum_total = d.sum_total;
      r.fg_ok = d.fg_ok;
      r.auto_no = l.auto_no;
      r.pro_no = l.pro_no;
      r.pro_name = l.pro_name;
      r.pro_unit = l.pro_unit;
      r.pro_qty = l.pro_qty;
      r.price = l.price;
      lines.push_back(std::move(r));
    }
  return MakeStockCard(std::move(lines), begin_key, end_key);
}

BusinessRecord MemoryStockCardStore::Business() {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  return business;
}

}  // namespace app::reports
