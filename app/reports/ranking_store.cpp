/*
 * Opens the ranking rows in one of two ways: one hands a ready statement to the database query,
 * the other groups and sorts the lines held in memory and publishes the result through a rows data
 * set. Either way the data set is open when OpenRanking returns, and the reader takes it from
 * Rows().
 */
#include "app/reports/ranking_store.h"

#include <algorithm>
#include <map>
#include <utility>

#include "engine/components/query/query.h"

namespace app::reports {

namespace pd = platform::dataset;

void SqlRankingStore::OpenRanking(bool purchases, bool by_value) {
  OpenStatement(sql_.Query(), BestSql(purchases, by_value ? 1 : 0));
}

MemoryRankingStore::MemoryRankingStore()
    : rows_({{"pro_no", pd::ftString, 20},
             {"pro_name", pd::ftString, 60},
             {"c_pro_no", pd::ftInteger, 0},
             {"s_price", pd::ftFloat, 0},
             {"s_qty", pd::ftFloat, 0}}) {}

void MemoryRankingStore::OpenRanking(bool purchases, bool by_value) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  struct Group {
    int64_t count = 0;
    double price = 0, qty = 0;
  };
  std::map<std::pair<std::string, std::string>, Group> groups;
  for (const Line& l : lines) {
    if (l.purchase != purchases) continue;
    Group& g = groups[{l.pro_no, l.pro_name}];
    ++g.count;
    g.price += l.total;
    g.qty += l.pro_qty;
  }
  std::vector<std::pair<std::pair<std::string, std::string>, Group>> ranked(groups.begin(),
                                                                            groups.end());
  // The sort is stable, so groups with equal figures keep the map's order, by product number and
  // then name: A1 and B2 with 5 pieces each stay A1 first.
  std::stable_sort(ranked.begin(), ranked.end(), [by_value](const auto& a, const auto& b) {
    return by_value ? a.second.price > b.second.price : a.second.qty > b.second.qty;
  });
  std::vector<pd::RowsDataSet::Row> rows;
  for (const auto& [key, g] : ranked)
    rows.push_back({pd::Value::Text(key.first), pd::Value::Text(key.second),
                    pd::Value::Int(g.count), pd::Value::Float(g.price), pd::Value::Float(g.qty)});
  // A second run finds the set still open from the first, so it is closed before its rows are
  // replaced.
  rows_.Close();
  rows_.SetRows(std::move(rows));
  rows_.Open();
}

}  // namespace app::reports
