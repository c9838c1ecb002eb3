/*
 * Lists document lines joined with their document's header columns, from SQL queries or from
 * documents held in memory. In the memory store the three reads share OpenLines, which applies the
 * period and a caller's test, sorts, and refills the rows; the reads differ mainly in that test.
 * OpenTypeLines also fills a second dataset with header discounts, which the two sales lists leave
 * untouched.
 */
#include "app/reports/line_list_store.h"

#include <algorithm>

#include "app/reports/report_dates.h"
#include "app/reports/report_sql.h"
#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

namespace {

// Anything but mode 0 counts as sales, and anything but tax_index 0 as VAT.
char TypeDigit(int mode, int tax_index) {
  if (mode == 0) return tax_index == 0 ? '3' : '4';
  return tax_index == 0 ? '1' : '2';
}

pd::Value Nullable(const std::optional<std::string>& text) {
  return text ? pd::Value::Text(*text) : pd::Value::Null();
}

}  // namespace

SqlLineListStore::SqlLineListStore(const ReportContext& context)
    : sql_(context), discounts_(sql_.Database().NewQuery()) {}

SqlLineListStore::~SqlLineListStore() {
  try {
    discounts_->Close();
  } catch (...) {
    // Read-only; a failed close loses nothing, and a destructor must not throw.
  }
}

void SqlLineListStore::Close() {
  discounts_->Close();
  sql_.Close();
}

// Both statements get the same mode, tax index and keys, so the discounts belong to the same
// selection as the lines. Change one call and the other must follow.
void SqlLineListStore::OpenTypeLines(int mode, int tax_index, const std::string& begin_key,
                                     const std::string& end_key) {
  OpenStatement(sql_.Query(), BuySaleListSql(mode, tax_index), begin_key, end_key);
  OpenStatement(*discounts_, BuySaleDiscountSql(mode, tax_index), begin_key, end_key);
}

pd::TDataSet& SqlLineListStore::Discounts() { return *discounts_; }

void SqlLineListStore::OpenSalesByTime(const std::string& begin_key, const std::string& end_key,
                                       bool all_times, const std::string& from_time,
                                       const std::string& to_time) {
  OpenStatement(sql_.Query(), SaleByTimeSql(all_times, from_time, to_time), begin_key, end_key);
}

void SqlLineListStore::OpenSalesByPerson(const std::string& begin_key, const std::string& end_key,
                                         int choice, const std::string& text) {
  OpenStatement(sql_.Query(), SaleByPersonSql(choice, text), begin_key, end_key);
}

// The order of these columns is the order in which OpenLines must push its cells.
MemoryLineListStore::MemoryLineListStore()
    : rows_({{"inv_no", pd::ftString, 12},
             {"inv_date", pd::ftString, 10},
             {"inv_time", pd::ftString, 8},
             {"cust_no", pd::ftString, 20},
             {"cust_disc", pd::ftFloat, 0},
             {"sale_no", pd::ftString, 20},
             {"sale_name", pd::ftString, 50},
             {"AUTO", pd::ftInteger, 0},
             {"PRO_NO", pd::ftString, 20},
             {"PRO_NAME", pd::ftString, 60},
             {"PRO_UNIT", pd::ftString, 10},
             {"PRO_QTY", pd::ftFloat, 0},
             {"UNIT_PRICE", pd::ftFloat, 0},
             {"DISCOUNT_1", pd::ftFloat, 0},
             {"PRICE", pd::ftFloat, 0},
             {"TAX_1", pd::ftFloat, 0},
             {"TOTAL_1", pd::ftFloat, 0}}),
      discounts_({{"discount", pd::ftFloat, 0}}) {}

void MemoryLineListStore::Close() {
  rows_.Close();
  discounts_.Close();
}

// The template can be defined in this source file because its callers are here too. The result is
// built completely before the old rows are closed, so a failure on the way leaves the previous
// list open.
template <typename Keep>
void MemoryLineListStore::OpenLines(const std::string& begin_key, const std::string& end_key,
                                    Keep keep) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  struct Chosen {
    const Document* document;
    const Line* line;
  };
  std::vector<Chosen> chosen;
  for (const Document& d : documents) {
    const std::string key = DateKey(d.inv_date);
    // The period is tested first, so keep sees just the documents whose key lies inside it.
    if (key < begin_key || key > end_key || !keep(d)) continue;
    // A document without lines adds nothing here, which is why its discount cannot be gathered
    // from this list.
    for (const Line& l : d.lines) chosen.push_back({&d, &l});
  }
  std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) {
    if (a.document->inv_no != b.document->inv_no) return a.document->inv_no < b.document->inv_no;
    return a.line->auto_no < b.line->auto_no;
  });
  std::vector<pd::RowsDataSet::Row> rows;
  for (const auto& [d, l] : chosen)
    rows.push_back({pd::Value::Text(d->inv_no), pd::Value::Text(d->inv_date),
                    Nullable(d->inv_time), pd::Value::Text(d->cust_no),
                    pd::Value::Float(d->cust_disc), Nullable(d->sale_no), Nullable(d->sale_name),
                    pd::Value::Int(l->auto_no), pd::Value::Text(l->pro_no),
                    pd::Value::Text(l->pro_name), pd::Value::Text(l->pro_unit),
                    pd::Value::Float(l->pro_qty), pd::Value::Float(l->unit_price),
                    pd::Value::Float(l->discount_1), pd::Value::Float(l->price),
                    pd::Value::Float(l->tax_1), pd::Value::Float(l->total_1)});
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

void MemoryLineListStore::OpenTypeLines(int mode, int tax_index, const std::string& begin_key,
                                        const std::string& end_key) {
  const bool purchases = mode == 0;
  const char digit = TypeDigit(mode, tax_index);
  const auto of_type = [purchases, digit](const Document& d) {
    // The length test keeps the read of the fifth character in range; a shorter number belongs to
    // no type.
    return d.purchase == purchases && d.inv_no.size() >= 5 && d.inv_no[4] == digit;
  };
  // Runs first because it also checks fail_with: when it throws, the discounts are left as they
  // were.
  OpenLines(begin_key, end_key, of_type);
  std::vector<pd::RowsDataSet::Row> discounts;
  // A second pass over the documents rather than the lines gives one discount per document. A
  // document with three lines and a discount of 50 yields three rows but a single 50, and one
  // without lines still yields its discount.
  for (const Document& d : documents) {
    const std::string key = DateKey(d.inv_date);
    if (key >= begin_key && key <= end_key && of_type(d))
      discounts.push_back({pd::Value::Float(d.discount)});
  }
  discounts_.Close();
  discounts_.SetRows(std::move(discounts));
  discounts_.Open();
}

void MemoryLineListStore::OpenSalesByTime(const std::string& begin_key,
                                          const std::string& end_key, bool all_times,
                                          const std::string& from_time,
                                          const std::string& to_time) {
  // The test may capture the arguments by reference because OpenLines has finished with it before
  // this call returns.
  OpenLines(begin_key, end_key, [&](const Document& d) {
    if (d.purchase) return false;
    if (all_times) return true;
    // Text order matches time order while the hours have two digits: "09:30:00" lies before
    // "10:00:00", but "9:30:00" would lie after it. A missing time fails the first test and is
    // never dereferenced.
    return d.inv_time && *d.inv_time >= from_time && *d.inv_time <= to_time;
  });
}

void MemoryLineListStore::OpenSalesByPerson(const std::string& begin_key,
                                            const std::string& end_key, int choice,
                                            const std::string& text) {
  OpenLines(begin_key, end_key, [&](const Document& d) {
    if (d.purchase) return false;
    if (choice == 0) return d.sale_no && *d.sale_no == text;
    // Tests for a prefix: "ab" accepts "abc" and rejects "a". An empty text accepts every document
    // that has a name, but not one whose name is NULL.
    if (choice == 1) return d.sale_name && d.sale_name->compare(0, text.size(), text) == 0;
    return true;
  });
}

}  // namespace app::reports
