// The bought-and-sold product report: every product line bought (purchases into stock)
// or sold in a period, read from a MySQL-compatible server that holds the shop's tables.
// This file is the report without its window: the statement with its bound values, the
// rows, the grid's click-to-filter and the totals.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/reports/fixed_point.h"

namespace app::reports {

enum class BoughtSoldSide { Bought, Sold };
enum class BoughtSoldOrder { Date, Code, Name };

// Servers differ in how texts are joined: the program's own engine joins with "+", a
// MySQL-compatible server adds numbers with "+" and joins with CONCAT. Named parameters
// (":mBegin") suit the engine; the server takes "?" in the order of `param_order`.
enum class SqlDialect { Engine, MySql };

struct BoughtSoldQuery {
  std::string sql;
  // Parameter names in the order their placeholders appear, with their values.
  std::vector<std::pair<std::string, std::string>> params;
};

// begin_key / end_key: yyyymmdd date keys (Buddhist-era year), both ends inclusive.
BoughtSoldQuery BuildBoughtSoldQuery(BoughtSoldSide side, const std::string& begin_key,
                                     const std::string& end_key, BoughtSoldOrder order,
                                     SqlDialect dialect);

// One result row, by the statement's column order.
struct BoughtSoldRow {
  std::string pro_no;
  std::string pro_name;
  std::string last_buy;
  std::string last_sale;
  double pro_qty = 0;
  double price = 0;
  std::string inv_no;    // the line's document number
  std::string inv_no_1;  // the header's document number
  std::string inv_date;
  std::string finv_date;  // the header date's yyyymmdd key
  double tax_rate = 0;    // the line's VAT rate in percent
};

// The grid's columns, in the order the window shows them; a click on a cell filters the
// rows on that column's value.
enum class BoughtSoldColumn { ProNo, ProName, InvNo, InvDate, ProQty, Price };

struct BoughtSoldFilter {
  BoughtSoldColumn column = BoughtSoldColumn::ProNo;
  std::string value;  // the cell's text as the grid shows it
};

bool PassesFilter(const BoughtSoldRow& row, const BoughtSoldFilter& filter);
// The caption beside the filter box ("รหัสสินค้า =" ...).
std::string FilterCaption(BoughtSoldColumn column);

// Totals in four-decimal fixed point.
struct BoughtSoldTotals {
  Fixed4 qty;
  Fixed4 amount;
  Fixed4 tax;
};

// Quantity of every row; amount and tax by the document type digit (character 5 of the
// line's document number): "1"/"3" add the price, "2"/"4" add the price with the line's
// VAT and the VAT itself; other digits add nothing.
BoughtSoldTotals ComputeBoughtSoldTotals(const std::vector<BoughtSoldRow>& rows,
                                         const std::optional<BoughtSoldFilter>& filter);


}  // namespace app::reports

namespace app::reports {

// What the report window does with its rows, without the window: runs, the side and
// sort choices, the grid's click-to-filter, totals and which report buttons are enabled.
class BoughtSoldReport {
 public:
  using Fetch = std::function<std::vector<BoughtSoldRow>(const BoughtSoldQuery&)>;
  explicit BoughtSoldReport(Fetch fetch) : fetch_(std::move(fetch)) {}

  // Runs the query for the period (yyyymmdd keys); the filter is turned off and the
  // totals computed anew.
  void Run(const std::string& begin_key, const std::string& end_key);
  // After a first run, switching purchases and sales runs again and recomputes the totals.
  // A read that fails changes nothing (Run and SetOrder likewise).
  void SetSide(BoughtSoldSide side);
  // After a first run, another sort order runs again; the totals stay.
  void SetOrder(BoughtSoldOrder order);
  // A click on a cell: filter on that column's value and turn the filter on.
  void FilterOnCell(size_t visible_row, BoughtSoldColumn column);
  // Turns the filter on or off; on with no value stays off.
  void SetFiltered(bool on);

  BoughtSoldSide side() const { return side_; }
  BoughtSoldOrder order() const { return order_; }
  bool has_run() const { return has_run_; }
  bool filtered() const { return filtered_; }
  const BoughtSoldFilter& filter() const { return filter_; }
  // The rows the grid and the reports show (through the filter when it is on).
  const std::vector<BoughtSoldRow>& visible_rows() const { return visible_; }
  const BoughtSoldTotals& totals() const { return totals_; }
  std::string first_code() const { return visible_.empty() ? std::string() : visible_[0].pro_no; }

  bool report1_enabled() const { return has_run_; }
  // The grouped report and its summary: with the filter on, or sorted by code or name.
  bool report2_enabled() const {
    return has_run_ && (filtered_ || order_ != BoughtSoldOrder::Date);
  }
  // The grouped report groups by the column the rows are sorted by (code, else name).
  std::string group_field() const { return order_ == BoughtSoldOrder::Name ? "pro_name" : "pro_no"; }
  const std::string& begin_key() const { return begin_; }
  const std::string& end_key() const { return end_; }

 private:
  // The rows for that side, period and order, read from the server.
  std::vector<BoughtSoldRow> Query(BoughtSoldSide side, const std::string& begin_key,
                                   const std::string& end_key, BoughtSoldOrder order) const;
  void Refilter(bool recompute_totals);

  Fetch fetch_;
  BoughtSoldSide side_ = BoughtSoldSide::Bought;
  BoughtSoldOrder order_ = BoughtSoldOrder::Date;
  bool has_run_ = false;
  bool filtered_ = false;
  BoughtSoldFilter filter_;
  std::string begin_, end_;
  std::vector<BoughtSoldRow> rows_, visible_;
  BoughtSoldTotals totals_;
};

}  // namespace app::reports
