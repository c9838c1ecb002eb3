/*
 * Binds a built query's values by position, runs it on a MySQL-compatible connection and copies
 * each record into a row struct.
 */
#include "app/reports/bought_sold_source.h"

namespace app::reports {

std::vector<BoughtSoldRow> FetchBoughtSold(toolkit::mysql::Connection& db,
                                           const BoughtSoldQuery& query) {
  std::vector<toolkit::mysql::Param> values;
  values.reserve(query.params.size());
  for (const auto& p : query.params) values.emplace_back(p.second);
  auto rows = db.Prepare(query.sql)->Execute(values);
  std::vector<BoughtSoldRow> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    BoughtSoldRow row;
    // Cells are read by position, so these indexes must follow the statement's select list: a
    // column inserted there shifts the ones after it here.
    row.pro_no = r.at(0).AsString();
    row.pro_name = r.at(1).AsString();
    row.last_buy = r.at(2).AsString();
    row.last_sale = r.at(3).AsString();
    row.pro_qty = r.at(4).AsDouble();
    row.price = r.at(5).AsDouble();
    row.inv_no = r.at(6).AsString();
    row.inv_no_1 = r.at(7).AsString();
    row.inv_date = r.at(8).AsString();
    row.finv_date = r.at(9).AsString();
    row.tax_rate = r.at(10).AsDouble();
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace app::reports
