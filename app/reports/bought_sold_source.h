// Reads the bought-and-sold report's rows from a MySQL-compatible server.
#pragma once

#include <vector>

#include "app/reports/bought_sold_report.h"
#include "toolkit/mysql/mysql_client.h"

namespace app::reports {

// Runs the query (MySql dialect) with its values bound in placeholder order.
std::vector<BoughtSoldRow> FetchBoughtSold(toolkit::mysql::Connection& db,
                                           const BoughtSoldQuery& query);

}  // namespace app::reports
