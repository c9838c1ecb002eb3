/*
 * Reads the posted document lines of a period in two interchangeable ways: by SQL statements run
 * on a query, or by filtering and sorting vectors held in memory. Either way the result stays
 * behind as an open dataset that the caller walks through Rows(), with a second dataset behind
 * List() for the pick list. OpenHistory and OpenList fill the two independently, so their order
 * does not matter, while Close shuts both.
 */
#include "app/reports/history_store.h"

#include <algorithm>

#include "app/reports/report_dates.h"
#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

// The list's query is made by the database inside sql_, so sql_ has to be constructed before
// list_.
SqlHistoryStore::SqlHistoryStore(const ReportContext& context)
    : sql_(context), list_(sql_.Database().NewQuery()) {
  list_->Name = "Query_List";
}

SqlHistoryStore::~SqlHistoryStore() {
  try {
    list_->Close();
  } catch (...) {
    // Nothing was changed through a read-only query; a failed close loses nothing, and a
    // destructor must not throw.
  }
}

void SqlHistoryStore::Close() {
  list_->Close();
  sql_.Close();
}

// The party, product or group and the sort are settled while the statement is built; the two date
// keys are handed over separately.
void SqlHistoryStore::OpenHistory(HistoryBy by, bool purchases, bool one, int sort,
                                  const std::string& chosen, const std::string& begin_key,
                                  const std::string& end_key) {
  OpenStatement(sql_.Query(), HistorySql(by, purchases, one, sort, chosen), begin_key, end_key);
}

void SqlHistoryStore::OpenList(HistoryBy by, bool purchases) {
  // No period applies to the pick list, so no keys are passed. The side matters for parties alone:
  // the product list is the same for purchases and sales.
  OpenStatement(*list_, ReportStatement{{by == HistoryBy::Party ? HistoryPartyListSql(purchases)
                                                                : kHistoryProductListSql},
                                        {}});
}

pd::TDataSet& SqlHistoryStore::List() { return *list_; }

// The list's columns are fixed here, while OpenList is told again what to fill them with. Both
// calls must therefore agree on party or product, or parties would stand under product column
// names; Group counts as product.
MemoryHistoryStore::MemoryHistoryStore(HistoryBy by)
    : rows_({{"pro_no", pd::ftString, 20},
             {"pro_name", pd::ftString, 60},
             {"pro_group", pd::ftString, 10},
             {"pro_qty", pd::ftFloat, 0},
             {"price", pd::ftFloat, 0},
             {"total", pd::ftFloat, 0},
             {"inv_no", pd::ftString, 12},
             {"inv_date", pd::ftString, 10},
             {"cust_no", pd::ftString, 20},
             {"cust_name", pd::ftString, 60},
             {"FInv_Date", pd::ftString, 8}}),
      list_(by == HistoryBy::Party
                ? std::vector<pd::RowsDataSet::Column>{{"cust_No", pd::ftString, 20},
                                                       {"cust_Name", pd::ftString, 60}}
                : std::vector<pd::RowsDataSet::Column>{{"Pro_No", pd::ftString, 20},
                                                       {"Pro_Name", pd::ftString, 60}}) {}

void MemoryHistoryStore::Close() {
  rows_.Close();
  list_.Close();
}

void MemoryHistoryStore::OpenHistory(HistoryBy by, bool purchases, bool one, int sort,
                                     const std::string& chosen, const std::string& begin_key,
                                     const std::string& end_key) {
  // Raised before anything is closed, so the rows of an earlier read stay open.
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  // Points into the store's own vectors, which must not change until the rows are copied out
  // below.
  struct Chosen {
    const Document* document;
    const Line* line;
    const Product* product;
    std::string key;
  };
  const char type1 = purchases ? '3' : '1', type2 = purchases ? '4' : '2';
  const double posted = purchases ? 2 : 1;
  std::vector<Chosen> chosen_lines;
  for (const Document& d : documents) {
    const std::string key = DateKey(d.inv_date);
    // Keys are fixed-width yyyymmdd, so comparing text compares dates: "25670131" is below
    // "25670201". The length test must come before inv_no[4] is read; "PO673001" has '3' there and
    // counts as a purchase.
    if (d.purchase != purchases || key < begin_key || key > end_key || d.inv_no.size() < 5 ||
        (d.inv_no[4] != type1 && d.inv_no[4] != type2))
      continue;
    // A NULL name compares unequal to whatever text was chosen, so such a document drops out here;
    // the group test below works the same way.
    if (one && by == HistoryBy::Party && d.cust_name != chosen) continue;
    for (const Line& l : d.lines) {
      if (l.stk_post != posted) continue;
      const auto product = std::find_if(products.begin(), products.end(),
                                        [&l](const Product& p) { return p.pro_no == l.pro_no; });
      if (product == products.end()) continue;  // the register no longer has it
      if (one && by == HistoryBy::Product && product->pro_no != chosen) continue;
      if (one && by == HistoryBy::Group && product->pro_group != chosen) continue;
      chosen_lines.push_back({&d, &l, &*product, key});
    }
  }
  // Ties keep the stored order here, but the contract promises callers no order for them.
  std::stable_sort(chosen_lines.begin(), chosen_lines.end(),
                   [sort](const Chosen& a, const Chosen& b) {
                     switch (sort) {
                       case 1: return a.document->inv_no < b.document->inv_no;
                       case 2: return a.line->pro_qty < b.line->pro_qty;
                       case 3: return a.line->price < b.line->price;
                       // An unknown sort number falls back to the date key.
                       default: return a.key < b.key;
                     }
                   });
  std::vector<pd::RowsDataSet::Row> rows;
  // Cells are matched to columns by position, so their order must follow the column list in the
  // constructor.
  for (const Chosen& c : chosen_lines)
    rows.push_back({pd::Value::Text(c.product->pro_no), pd::Value::Text(c.product->pro_name),
                    c.product->pro_group ? pd::Value::Text(*c.product->pro_group) : pd::Value::Null(),
                    pd::Value::Float(c.line->pro_qty), pd::Value::Float(c.line->price),
                    pd::Value::Float(c.line->total), pd::Value::Text(c.document->inv_no),
                    pd::Value::Text(c.document->inv_date), pd::Value::Text(c.document->cust_no),
                    c.document->cust_name ? pd::Value::Text(*c.document->cust_name)
                                          : pd::Value::Null(),
                    pd::Value::Text(c.key)});
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

void MemoryHistoryStore::OpenList(HistoryBy by, bool purchases) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  std::vector<pd::RowsDataSet::Row> rows;
  if (by == HistoryBy::Party) {
    for (const Party& p : purchases ? suppliers : customers)
      rows.push_back({pd::Value::Text(p.cust_no), pd::Value::Text(p.cust_name)});
  } else {
    for (const Product& p : products)
      rows.push_back({pd::Value::Text(p.pro_no), pd::Value::Text(p.pro_name)});
  }
  list_.Close();
  list_.SetRows(std::move(rows));
  list_.Open();
}

}  // namespace app::reports
