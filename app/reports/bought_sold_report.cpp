/*
 * Lists what was bought or sold in a period, with totals and an optional filter on one cell's
 * value. BuildBoughtSoldQuery writes the statement, the report fetches it into rows_, and Refilter
 * copies the rows that pass into visible_, which the totals are summed from. After the first Run,
 * a new period, side or order reads the rows again, while a filter works on those already held;
 * before it, side and order are merely remembered.
 */
#include "app/reports/bought_sold_report.h"

#include <cstdlib>

#include "platform/text/text_width.h"

namespace app::reports {

namespace {

// The header date's yyyymmdd key from its dd/mm/yyyy text.
std::string DateKeyExpression(SqlDialect dialect) {
  // Year first makes text comparison follow the calendar: 05/03/2567 becomes 25670305, which sorts
  // after 25661231 for 31/12/2566.
  const std::string year = "substring(order0.inv_date from 7 for 4)";
  const std::string month = "substring(order0.inv_date from 4 for 2)";
  const std::string day = "substring(order0.inv_date from 1 for 2)";
  // In MySQL + adds numbers even when given texts, so the parts are joined with concat.
  if (dialect == SqlDialect::MySql) return "concat(" + year + ", " + month + ", " + day + ")";
  return year + " + " + month + " + " + day;
}

// Purchases read the stock-in tables, sales the sales tables; the statement names the
// purchase tables and the sales side swaps them.
std::string Tables(const std::string& text, BoughtSoldSide side) {
  if (side == BoughtSoldSide::Bought) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // Matching six characters leaves "order by" alone, since a space follows its "order". Output
    // goes to a separate string, so a replaced name is not scanned again.
    if (text.compare(i, 6, "order1") == 0) {
      out += "invoice1";
      i += 6;
    } else if (text.compare(i, 6, "order0") == 0) {
      out += "invoice";
      i += 6;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool NumberEquals(double value, const std::string& text) {
  char* end = nullptr;
  double wanted = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  // Not compared as raw doubles, because a filter value comes from std::to_string with six
  // decimals: a third returns as 0.333333, a different double.
  return Fixed4::FromDouble(value) == Fixed4::FromDouble(wanted);
}

}  // namespace

BoughtSoldQuery BuildBoughtSoldQuery(BoughtSoldSide side, const std::string& begin_key,
                                     const std::string& end_key, BoughtSoldOrder order,
                                     SqlDialect dialect) {
  const bool named = dialect == SqlDialect::Engine;
  // The "?" placeholders are filled by position, so the param calls below must keep the order of
  // q.params: mType1, mType2, mBegin, mEnd.
  auto param = [&](const char* name) { return named ? std::string(":") + name : std::string("?"); };
  const std::string key = DateKeyExpression(dialect);
  std::string sql;
  sql += " select product.pro_no, product.pro_name, product.last_buy, product.last_sale, ";
  sql += " order1.pro_qty, order1.price, order1.inv_no, order0.inv_no as inv_no_1, ";
  sql += " order0.inv_date, " + key + " as finv_date, order1.tax_rate ";
  // The server compares texts in its collation, where "a001" is "A001"; product codes and
  // document numbers match byte for byte, as in the program's own engine.
  const char* exact = dialect == SqlDialect::MySql ? "binary " : "";
  sql += " from product, order1, order0 where ";
  sql += exact;
  sql += "product.pro_no = order1.pro_no ";
  sql += " and ";
  sql += exact;
  sql += "order1.inv_no = order0.inv_no ";
  sql += " and (substring(order0.inv_no from 5 for 1) = " + param("mType1");
  sql += " or substring(order0.inv_no from 5 for 1) = " + param("mType2") + ") ";
  sql += " and (" + key + " between " + param("mBegin") + " and " + param("mEnd") + ") ";
  switch (order) {
    case BoughtSoldOrder::Date: sql += " order by finv_date desc "; break;
    case BoughtSoldOrder::Code: sql += " order by product.pro_no desc "; break;
    case BoughtSoldOrder::Name: sql += " order by product.pro_name desc "; break;
  }
  BoughtSoldQuery q;
  // Swapped last, over the whole statement, so the table names inside the date key change too.
  q.sql = Tables(sql, side);
  const bool bought = side == BoughtSoldSide::Bought;
  // The fifth character of the document number tells the kind: 3 or 4 for purchases, 1 or 2 for
  // sales. ComputeBoughtSoldTotals tests the same character.
  q.params = {{"mType1", bought ? "3" : "1"},
              {"mType2", bought ? "4" : "2"},
              {"mBegin", begin_key},
              {"mEnd", end_key}};
  return q;
}

bool PassesFilter(const BoughtSoldRow& row, const BoughtSoldFilter& f) {
  switch (f.column) {
    case BoughtSoldColumn::ProNo: return row.pro_no == f.value;
    case BoughtSoldColumn::ProName: return row.pro_name == f.value;
    case BoughtSoldColumn::InvNo: return row.inv_no == f.value;
    case BoughtSoldColumn::InvDate: return row.inv_date == f.value;
    case BoughtSoldColumn::ProQty: return NumberEquals(row.pro_qty, f.value);
    case BoughtSoldColumn::Price: return NumberEquals(row.price, f.value);
  }
  return false;
}

std::string FilterCaption(BoughtSoldColumn column) {
  switch (column) {
    case BoughtSoldColumn::ProNo: return "รหัสสินค้า =";
    case BoughtSoldColumn::ProName: return "ชื่อสินค้า =";
    case BoughtSoldColumn::InvNo: return "เลขใบสำคัญ =";
    case BoughtSoldColumn::InvDate: return "วันที่ขาย =";
    case BoughtSoldColumn::ProQty: return "จำนวน =";
    case BoughtSoldColumn::Price: return "ราคา =";
  }
  return {};
}

BoughtSoldTotals ComputeBoughtSoldTotals(const std::vector<BoughtSoldRow>& rows,
                                         const std::optional<BoughtSoldFilter>& filter) {
  BoughtSoldTotals t;
  for (const BoughtSoldRow& row : rows) {
    if (filter && !PassesFilter(row, *filter)) continue;
    t.qty += row.pro_qty;
    // Position 4 counts from zero, where the query's substring counts from 1. An empty slice gives
    // the terminating zero, and the row then adds to the quantity alone.
    const char digit = platform::text::CharacterSlice(row.inv_no, 4, 1).c_str()[0];
    if (digit == '1' || digit == '3') {
      t.amount += row.price;
    } else if (digit == '2' || digit == '4') {
      // Kinds 2 and 4 get tax on top: price 200 at rate 7 gives vat 14, so amount grows by 214 and
      // tax by 14.
      const double vat = row.price * row.tax_rate / 100.0;
      t.amount += row.price + vat;
      t.tax += vat;
    }
  }
  return t;
}

}  // namespace app::reports

namespace app::reports {

// Each change reads its rows first and takes the new side, order or period only with them:
// a read that fails (the server gone) leaves the report, its title and its paper naming
// what the rows shown were read for.
void BoughtSoldReport::Run(const std::string& begin_key, const std::string& end_key) {
  rows_ = Query(side_, begin_key, end_key, order_);
  begin_ = begin_key;
  end_ = end_key;
  has_run_ = true;
  // A new period starts unfiltered, but filter_ keeps its value, so SetFiltered(true) can apply it
  // again.
  filtered_ = false;
  Refilter(true);
}

void BoughtSoldReport::SetSide(BoughtSoldSide side) {
  if (has_run_) rows_ = Query(side, begin_, end_, order_);
  side_ = side;
  if (has_run_) Refilter(true);
}

void BoughtSoldReport::SetOrder(BoughtSoldOrder order) {
  if (has_run_) rows_ = Query(side_, begin_, end_, order);
  order_ = order;
  // Totals are kept, as sorting alone changes no sum.
  if (has_run_) Refilter(false);
}

void BoughtSoldReport::FilterOnCell(size_t visible_row, BoughtSoldColumn column) {
  if (visible_row >= visible_.size()) return;
  const BoughtSoldRow& r = visible_[visible_row];
  filter_.column = column;
  switch (column) {
    case BoughtSoldColumn::ProNo: filter_.value = r.pro_no; break;
    case BoughtSoldColumn::ProName: filter_.value = r.pro_name; break;
    case BoughtSoldColumn::InvNo: filter_.value = r.inv_no; break;
    case BoughtSoldColumn::InvDate: filter_.value = r.inv_date; break;
    case BoughtSoldColumn::ProQty: filter_.value = std::to_string(r.pro_qty); break;
    case BoughtSoldColumn::Price: filter_.value = std::to_string(r.price); break;
  }
  // The value must be copied out before this call, because r refers into visible_, which Refilter
  // clears.
  SetFiltered(true);
}

void BoughtSoldReport::SetFiltered(bool on) {
  // An empty value switches the filter off, so picking an empty cell shows all rows.
  filtered_ = on && !filter_.value.empty();
  Refilter(true);
}

std::vector<BoughtSoldRow> BoughtSoldReport::Query(BoughtSoldSide side,
                                                   const std::string& begin_key,
                                                   const std::string& end_key,
                                                   BoughtSoldOrder order) const {
  return fetch_(BuildBoughtSoldQuery(side, begin_key, end_key, order, SqlDialect::MySql));
}

void BoughtSoldReport::Refilter(bool recompute_totals) {
  visible_.clear();
  for (const BoughtSoldRow& r : rows_)
    if (!filtered_ || PassesFilter(r, filter_)) visible_.push_back(r);
  if (recompute_totals) totals_ = ComputeBoughtSoldTotals(visible_, std::nullopt);
}

}  // namespace app::reports
