/*
 * Combines a product's opening stock with its posted stock-in and sales, read from the database at
 * the time of asking. On the bulk path, ReadSums drains a grouped statement into a map keyed by
 * KeyOf, and the PostedSums lookups pass their argument through the same KeyOf. On the
 * single-product path, PostedStockReader prepares a statement on first use, keeps it in its slot
 * and binds a new product number for each run. Both paths yield a PostedStock, which the free
 * function StockOnHand adds to the opening stock.
 */
#include "app/stock/stock_on_hand.h"

#include <utility>

#include "engine/components/query/query.h"
#include "platform/dataset/value.h"

namespace app::stock {

namespace {

namespace pd = platform::dataset;

// One product's posted quantity: sum() over no rows is NULL, which counts as 0.
constexpr const char* kStockInOfProductSql =
    " select sum(pro_qty) as qty from order1 where pro_no = :pro_no and stk_post = 2.00 ";
constexpr const char* kSalesOfProductSql =
    " select sum(pro_qty) as qty from invoice1 where pro_no = :pro_no and stk_post = 1.00 ";
constexpr const char* kOpeningStockSql =
    " select pro_total from product where pro_no = :pro_no ";

// Product numbers are fixed-width text: the key is the number without its padding.
std::string KeyOf(std::string pro_no) {
  while (!pro_no.empty() && pro_no.back() == ' ') pro_no.pop_back();
  return pro_no;
}

// Uses find, not operator[], so asking for an unknown number adds no entry to the map.
PostedLines Lookup(const std::map<std::string, PostedLines>& sums, const std::string& pro_no) {
  const auto it = sums.find(KeyOf(pro_no));
  return it == sums.end() ? PostedLines{} : it->second;
}

// Columns are read by position, so both grouped statements must keep the order number, quantity,
// total.
std::map<std::string, PostedLines> ReadSums(const std::string& database_name, const char* sql) {
  vel::TVelQuery query;
  query.SetDatabaseName(database_name);
  query.SetReadOnly(true);
  query.SQL().Add(sql);
  std::map<std::string, PostedLines> sums;
  query.Open();
  try {
    for (query.First(); !query.Eof(); query.Next()) {
      const pd::TField& no = query.Fields(0);
      // A NULL product number goes under the empty key. The sums are added, not assigned, because
      // trimming can bring two groups to one key: quantities 2 and 3 then give 5.
      PostedLines& lines = sums[no.IsNull() ? std::string() : KeyOf(no.AsString())];
      // A NULL sum (every quantity NULL) adds nothing.
      lines.qty += query.Fields(1).AsFloat();
      lines.total += query.Fields(2).AsFloat();
    }
  } catch (...) {
    query.Close();
    throw;
  }
  query.Close();
  return sums;
}

}  // namespace

// Opening stock 10 with 5 purchased and 8 sold gives 7. Nothing clamps the result, so it can be
// negative.
double StockOnHand(std::optional<double> pro_total, const PostedStock& posted) {
  return pro_total.value_or(0) + posted.Balance();
}

PostedLines PostedSums::StockIn(const std::string& pro_no) const { return Lookup(stock_in, pro_no); }
PostedLines PostedSums::Sales(const std::string& pro_no) const { return Lookup(sales, pro_no); }
PostedStock PostedSums::Of(const std::string& pro_no) const {
  return {StockIn(pro_no).qty, Sales(pro_no).qty};
}

PostedSums ReadPostedSums(const std::string& database_name) {
  PostedSums sums;
  sums.stock_in = ReadSums(database_name, kStockInSumsSql);
  sums.sales = ReadSums(database_name, kSaleSumsSql);
  return sums;
}

PostedStockReader::PostedStockReader(std::string database_name)
    : database_name_(std::move(database_name)) {}

// Defined here because unique_ptr needs the complete TVelQuery to delete it, and the header only
// forward-declares that class.
PostedStockReader::~PostedStockReader() = default;

vel::TVelQuery& PostedStockReader::Statement(std::unique_ptr<vel::TVelQuery>& slot,
                                             const char* sql) {
  if (!slot) {
    auto query = std::make_unique<vel::TVelQuery>();
    query->SetDatabaseName(database_name_);
    query->SetReadOnly(true);
    query->SQL().Add(sql);
    // Asked once per product of a document: the lines' tables stay open between runs.
    query->KeepTablesOpen = true;
    query->Prepare();
    // Stored only after Prepare has succeeded: if it throws, the slot stays empty and the next
    // call starts afresh.
    slot = std::move(query);
  }
  return *slot;
}

// Takes the first column of the first row; no row and a NULL value both give nullopt.
std::optional<double> PostedStockReader::ReadOne(vel::TVelQuery& query,
                                                 const std::string& pro_no) {
  query.Close();
  query.ParamByName("pro_no").SetValue(pd::Value::Text(pro_no));
  std::optional<double> value;
  query.Open();
  try {
    if (!query.Eof() && !query.Fields(0).IsNull()) value = query.Fields(0).AsFloat();
  } catch (...) {
    query.Close();
    throw;
  }
  // Closed at once: an open result would hold the table's read lock against other
  // workstations' writes.
  query.Close();
  return value;
}

PostedStock PostedStockReader::Of(const std::string& pro_no) {
  PostedStock posted;
  posted.purchases = ReadOne(Statement(stock_in_, kStockInOfProductSql), pro_no).value_or(0);
  posted.sales = ReadOne(Statement(sales_, kSalesOfProductSql), pro_no).value_or(0);
  return posted;
}

std::optional<double> PostedStockReader::OpeningStock(const std::string& pro_no) {
  return ReadOne(Statement(opening_, kOpeningStockSql), pro_no);
}

double PostedStockReader::StockOnHand(const std::string& pro_no) {
  // The qualified name is needed: inside this class a plain StockOnHand would find the member, not
  // the free function.
  return app::stock::StockOnHand(OpeningStock(pro_no), Of(pro_no));
}

}  // namespace app::stock
