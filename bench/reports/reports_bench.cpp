// Every report query of the reports menu on a shop-year, beside SQLite running the same SQL
// on the same rows: 100,000 documents (60,000 sales, 40,000 purchases into stock, both tax
// kinds) with 1,000,000 lines, spread over the Buddhist year 2551, in the program's own
// schema. Ours runs each report as its window does (the statement, then the walk over the
// rows with the calculated fields and the totals); SQLite runs the statement with
// substring()/"+" spelled substr()/"||" and steps through the rows summing the same
// columns.
//
// The two files are built once into VEL_BENCH_DIR (default: the temporary folder) and
// reused by later runs. Each report runs VEL_BENCH_REPEAT times (default 3) alternating
// between the engines; the figures are medians; "ratio" is ours over SQLite. VEL_BENCH_ONLY
// (words separated by commas) runs only the reports whose name holds one of them ("stock
// card", "stock on hand": the busiest product's card, and its stock on hand read 100 times).
// It runs without a heap setting of the C library (scripts/bench.sh starts it without
// one): the held memory and the times are the engine's own. VEL_BENCH_SCALE (default 1)
// makes that share of the documents (0.5: a year of 500,000 lines), in files of their own.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/reports/report_database.h"
#include "app/reports/report_runs.h"
#include "app/reports/report_sql.h"
#include "app/shell/schema_loader.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "app/stock/stock_on_hand.h"
#include "engine/components/query/query.h"
#include "engine/sql/algebra/query_memory.h"
#include "platform/dataset/fields.h"

namespace {

using namespace app::reports;
using Clock = std::chrono::steady_clock;

constexpr long kSales = 60000, kPurchases = 40000, kLinesPerDocument = 10;

// VEL_BENCH_SCALE: the share of the documents made (0.5: a year of 500,000 lines).
double Scale() {
  const char* scale = std::getenv("VEL_BENCH_SCALE");
  const double value = scale != nullptr ? std::atof(scale) : 1.0;
  return value > 0 ? value : 1.0;
}

// The process's peak resident memory since the last ResetPeakRss, in MiB (0: unknown).
void ResetPeakRss() {
  // What the previous run freed goes back to the system first, so it does not count again.
  malloc_trim(0);
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
// CPU seconds of this thread: a busy machine stretches wall times, much less these.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double PeakRssMiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
  }
  std::fclose(f);
  return kib / 1024.0;
}
constexpr int kProducts = 2000, kCustomers = 500;

std::string Format(const char* pattern, long value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The rows both engines get, from one seeded generator.
struct Shop {
  struct Doc {
    std::string inv_no, date, time, cust_no, sale_no, fg_send;
    double discount, total, tax, sum_total;
  };
  struct Line {
    long doc;
    std::string pro_no, pro_name;
    double qty, unit_price, price, tax, total, stk_post;
  };
  std::vector<Doc> sales, purchases;
  std::vector<Line> sale_lines, purchase_lines;

  Shop() {
    std::mt19937 rng(20261213);
    auto make = [&](bool sale, long count, std::vector<Doc>& docs, std::vector<Line>& lines) {
      for (long i = 0; i < count; ++i) {
        Doc d;
        const bool vat = i % 2 == 1;
        d.inv_no = std::string(sale ? "SALE" : "PURC") + (sale ? (vat ? '2' : '1') : (vat ? '4' : '3')) +
                   Format("%06ld", i);
        d.date = Format("%02ld/", 1 + static_cast<long>(rng() % 28)) +
                 Format("%02ld/2551", 1 + static_cast<long>(rng() % 12));
        d.time = Format("%02ld:00:00", static_cast<long>(rng() % 24));
        d.cust_no = Format("C%04ld", static_cast<long>(rng() % kCustomers));
        d.sale_no = Format("S%02ld", static_cast<long>(rng() % 20));
        d.fg_send = std::to_string(rng() % 4);
        d.discount = static_cast<double>(rng() % 500) / 100;
        d.total = d.tax = 0;
        for (long k = 0; k < kLinesPerDocument; ++k) {
          Line l;
          l.doc = i;
          const long p = static_cast<long>(rng() % kProducts);
          l.pro_no = Format("P%05ld", p);
          l.pro_name = "สินค้าทดสอบ " + std::to_string(p);
          l.qty = 1 + static_cast<double>(rng() % 20);
          l.unit_price = static_cast<double>(rng() % 100000) / 100;
          l.price = l.qty * l.unit_price;
          l.tax = vat ? l.price * 0.07 : 0;
          l.total = l.price + l.tax;
          l.stk_post = sale ? 1 : 2;
          d.total += l.price;
          d.tax += l.tax;
          lines.push_back(std::move(l));
        }
        d.sum_total = d.total + d.tax - d.discount;
        docs.push_back(std::move(d));
      }
    };
    make(true, std::lround(kSales * Scale()), sales, sale_lines);
    make(false, std::lround(kPurchases * Scale()), purchases, purchase_lines);
  }
};

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

const char* kHeaderColumns =
    "INV_NO, INV_DATE, INV_TIME, CUST_NO, CUST_NAME, SALE_NO, SALE_NAME, DISCOUNT, TOTAL, TAX, "
    "SUM_TOTAL, CUST_DISC";
const char* kLineColumns =
    "AUTO, INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, UNIT_PRICE, DISCOUNT, PRICE, TAX, TOTAL, "
    "STK_POST";

void BuildOurs(const std::string& path, const Shop& shop) {
  app::shell::SqlDatabaseBuilder builder;
  app::shell::CreateDatabaseIfMissing(path + ".building", builder);
  {
    app::shell::SqlConnection sql(path + ".building");
    using app::shell::SqlValue;
    auto header = [&](const char* table, const Shop::Doc& d, bool sale) {
      std::string columns = kHeaderColumns, values = ":a,:b,:c,:d,:e,:f,:g,:h,:i,:j,:k,0";
      app::shell::SqlParams p = {{"a", SqlValue::Text(d.inv_no)}, {"b", SqlValue::Text(d.date)},
                                 {"c", SqlValue::Text(d.time)},   {"d", SqlValue::Text(d.cust_no)},
                                 {"e", SqlValue::Text("ลูกค้า")}, {"f", SqlValue::Text(d.sale_no)},
                                 {"g", SqlValue::Text("พนักงาน " + d.sale_no)},
                                 {"h", SqlValue::Float(d.discount)}, {"i", SqlValue::Float(d.total)},
                                 {"j", SqlValue::Float(d.tax)},     {"k", SqlValue::Float(d.sum_total)}};
      if (sale) {
        columns += ", FG_SEND";
        values += ",:l";
        p.push_back({"l", SqlValue::Text(d.fg_send)});
      }
      sql.Exec(std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + values + ")", p);
    };
    auto line = [&](const char* table, const Shop::Line& l, const std::string& inv_no) {
      sql.Exec(std::string("INSERT INTO ") + table +
                   " (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, UNIT_PRICE, DISCOUNT, PRICE, TAX, "
                   "TOTAL, STK_POST) VALUES (:a,:b,:c,:d,'ชิ้น',:e,0,:f,:g,:h,:i)",
               {{"a", SqlValue::Text(inv_no)}, {"b", SqlValue::Text(l.pro_no)},
                {"c", SqlValue::Text(l.pro_name)}, {"d", SqlValue::Float(l.qty)},
                {"e", SqlValue::Float(l.unit_price)}, {"f", SqlValue::Float(l.price)},
                {"g", SqlValue::Float(l.tax)}, {"h", SqlValue::Float(l.total)},
                {"i", SqlValue::Float(l.stk_post)}});
    };
    long done = 0;
    auto batch = [&] {
      if (++done % 20000 == 0) {
        sql.Commit();
        sql.StartTransaction();
        std::fprintf(stderr, "  ours: %ld rows\r", done);
      }
    };
    sql.StartTransaction();
    for (int p = 0; p < kProducts; ++p) {
      sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_RPRICE) VALUES (:a, :b, :c)",
               {{"a", SqlValue::Text(Format("P%05ld", p))}, {"b", SqlValue::Text("สินค้า")},
                {"c", SqlValue::Float(p % 500)}});
      batch();
    }
    for (int c = 0; c < kCustomers; ++c) {
      sql.Exec("INSERT INTO customer (CUST_NO, CUST_NAME) VALUES (:a, :b)",
               {{"a", SqlValue::Text(Format("C%04ld", c))}, {"b", SqlValue::Text("ลูกค้า " + std::to_string(c))}});
      batch();
    }
    for (const auto& d : shop.sales) header("invoice", d, true), batch();
    for (const auto& d : shop.purchases) header("order0", d, false), batch();
    for (const auto& l : shop.sale_lines) line("invoice1", l, shop.sales[static_cast<size_t>(l.doc)].inv_no), batch();
    for (const auto& l : shop.purchase_lines)
      line("order1", l, shop.purchases[static_cast<size_t>(l.doc)].inv_no), batch();
    sql.Commit();
  }
  std::filesystem::rename(path + ".building", path);
}

void BuildLite(const std::string& path, const Shop& shop) {
  const std::string building = path + ".building";
  std::filesystem::remove(building);
  sqlite3* db = nullptr;
  Check(sqlite3_open(building.c_str(), &db), db);
  auto exec = [&](const std::string& s) { Check(sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr), db); };
  for (const std::string& s : app::shell::SplitSqlScript(app::shell::ShippedTablesScript()))
    if (s.find("NOCASE") == std::string::npos) exec(s);
  exec("BEGIN");
  auto run = [&](const std::string& sql, const std::vector<std::string>& texts, const std::vector<double>& numbers) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db);
    int i = 1;
    for (const auto& t : texts) sqlite3_bind_text(st, i++, t.c_str(), -1, SQLITE_TRANSIENT);
    for (double n : numbers) sqlite3_bind_double(st, i++, n);
    Check(sqlite3_step(st), db);
    sqlite3_finalize(st);
  };
  for (int p = 0; p < kProducts; ++p)
    run("INSERT INTO product (PRO_NO, PRO_NAME, PRO_RPRICE) VALUES (?, ?, ?)", {Format("P%05ld", p), "สินค้า"}, {double(p % 500)});
  for (int c = 0; c < kCustomers; ++c)
    run("INSERT INTO customer (CUST_NO, CUST_NAME) VALUES (?, ?)", {Format("C%04ld", c), "ลูกค้า " + std::to_string(c)}, {});
  auto header = [&](const char* table, const Shop::Doc& d, bool sale) {
    run(std::string("INSERT INTO ") + table + " (" + kHeaderColumns + (sale ? ", FG_SEND" : "") +
            ") VALUES (?,?,?,?,?,?,?," + (sale ? "?," : "") + "?,?,?,?,0)",
        sale ? std::vector<std::string>{d.inv_no, d.date, d.time, d.cust_no, "ลูกค้า", d.sale_no, "พนักงาน " + d.sale_no, d.fg_send}
             : std::vector<std::string>{d.inv_no, d.date, d.time, d.cust_no, "ลูกค้า", d.sale_no, "พนักงาน " + d.sale_no},
        {d.discount, d.total, d.tax, d.sum_total});
  };
  for (const auto& d : shop.sales) header("invoice", d, true);
  for (const auto& d : shop.purchases) header("order0", d, false);
  long auto_id = 0;
  auto line = [&](const char* table, const Shop::Line& l, const std::string& inv_no) {
    run(std::string("INSERT INTO ") + table + " (" + kLineColumns + ") VALUES (" + std::to_string(++auto_id) +
            ",?,?,?,?,'ชิ้น',?,0,?,?,?,?)",
        {inv_no, l.pro_no, l.pro_name}, {l.qty, l.unit_price, l.price, l.tax, l.total, l.stk_post});
  };
  for (const auto& l : shop.sale_lines) line("invoice1", l, shop.sales[static_cast<size_t>(l.doc)].inv_no);
  auto_id = 0;
  for (const auto& l : shop.purchase_lines) line("order1", l, shop.purchases[static_cast<size_t>(l.doc)].inv_no);
  exec("COMMIT");
  sqlite3_close(db);
  std::filesystem::rename(building, path);
}

// The statement as SQLite spells it.
std::string ForSqlite(const std::string& text) {
  static const std::regex substring(R"(substring\s*\(\s*([A-Za-z0-9_.]+)\s+from\s+(\d+)\s+for\s+(\d+)\s*\))",
                                    std::regex::icase);
  std::string s = std::regex_replace(text, substring, "substr($1,$2,$3)");
  s = std::regex_replace(s, std::regex(R"(\)\s*\+)"), ")||");
  // SQLite refuses a column both joined tables hold unless it is qualified; the document
  // number is the header's.
  const bool lines = s.find("invoice1") != std::string::npos || s.find("order1") != std::string::npos;
  if (lines) {
    const std::string header = s.find("order1") != std::string::npos ? "order0" : "invoice";
    s = std::regex_replace(s, std::regex(R"(substr\(Inv_No,)", std::regex::icase),
                           "substr(" + header + ".Inv_No,");
  }
  return s;
}

struct ReportRun {
  std::string name;
  ReportStatement statement;
  // Ours: the window's walk over the open query.
  std::function<void(ReportDatabase&, vel::TVelQuery&)> prepare;  // calc fields, maps
  std::function<double(vel::TVelQuery&)> walk;
  // SQLite: the columns summed per row (by position in the select list).
  std::vector<int> lite_sum_columns;
};

const std::string kBegin = "25510101", kEnd = "25511231";

double LiteRun(sqlite3* db, const ReportRun& r, long* rows) {
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, ForSqlite(r.statement.Text()).c_str(), -1, &st, nullptr), db);
  auto bind = [&](const char* name, const std::string& value) {
    const int i = sqlite3_bind_parameter_index(st, name);
    if (i > 0) sqlite3_bind_text(st, i, value.c_str(), -1, SQLITE_TRANSIENT);
  };
  bind(":mBegin", kBegin);
  bind(":mEnd", kEnd);
  bind(":mbegin", kBegin);  // the history statements spell them in lower case
  bind(":mend", kEnd);
  for (const auto& [name, value] : r.statement.params) bind((":" + name).c_str(), value);
  double sum = 0;
  *rows = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++*rows;
    for (int c : r.lite_sum_columns) sum += sqlite3_column_double(st, c);
  }
  Check(rc, db);
  sqlite3_finalize(st);
  return sum;
}

std::vector<ReportRun> Runs() {
  auto list_walk = [](vel::TVelQuery& q) {
    double s = 0;
    for (q.First(); !q.Eof(); q.Next()) s += q.FieldByName("total_vat").AsFloat();
    return s;
  };
  auto no_prepare = [](ReportDatabase&, vel::TVelQuery&) {};
  auto line_fields = [](ReportDatabase&, vel::TVelQuery& q) { AddLineCalcFields(q); };
  auto costs = std::make_shared<std::map<std::string, double>>();
  auto names = std::make_shared<std::map<std::string, std::string>>();
  // Line columns of "header columns, invoice1.*": TOTAL is the 22nd of the line table.
  return {
      {"sales list, VAT", BuySaleListSql(1, 1), line_fields, list_walk, {23}},
      {"purchase list, lump-sum", BuySaleListSql(0, 0), line_fields, list_walk, {23}},
      {"sales discounts", BuySaleDiscountSql(1, 0), no_prepare,
       [](vel::TVelQuery& q) { double d = 0; for (q.First(); !q.Eof(); q.Next()) d += q.Fields(0).AsFloat(); return d; }, {0}},
      {"sales by time, all", SaleByTimeSql(true, "", ""), line_fields,
       [](vel::TVelQuery& q) { return SumSaleList(q)[0]; }, {26}},
      {"sales by salesperson S07", SaleByPersonSql(0, "S07"), line_fields,
       [](vel::TVelQuery& q) { return SumSaleList(q)[0]; }, {26}},
      {"delivery status, all", StatusSendSql(1, 4, 0),
       [names](ReportDatabase& db, vel::TVelQuery& q) { *names = ReadTextMap(db, kCustomerNamesSql); AddStatusCalcFields(q, names); },
       [](vel::TVelQuery& q) { double n = 0; for (q.First(); !q.Eof(); q.Next()) n += q.FieldByName("mcust_name").AsString().size(); return n; }, {}},
      {"daily profit", SaleLinesWithPersonSql(),
       [costs](ReportDatabase& db, vel::TVelQuery& q) { *costs = ReadNumberMap(db, kProductCostsSql); AddProfitCalcFields(q, costs); },
       [](vel::TVelQuery& q) { return SumProfit(q); }, {15}},
      {"sales tax, one month", TaxReportSql(false, "2551", "06"), no_prepare,
       [](vel::TVelQuery& q) { return SumTax(q).Grand().ToDouble(); }, {3, 4}},
      {"best sellers by quantity", BestSql(false, 0), no_prepare,
       [](vel::TVelQuery& q) { return SumBest(q); }, {3}},
      {"income, sales", IncomeSql(false), no_prepare,
       [](vel::TVelQuery& q) { return SumFixed(q, "sum_total").ToDouble(); }, {2}},
      {"yearly chart, purchases", GraphSql(true), no_prepare,
       [](vel::TVelQuery& q) { MonthSums m{}; AddByMonth(q, m); double s = 0; for (double v : m) s += v; return s; }, {0}},
      {"history by product, all sales", HistorySql(HistoryBy::Product, false, false, 0, ""),
       [](ReportDatabase&, vel::TVelQuery& q) { AddHistoryCalcField(q); },
       [](vel::TVelQuery& q) { return SumHistory(q).amount.ToDouble(); }, {4}},
      {"history by product, one", HistorySql(HistoryBy::Product, true, true, 2, "P00042"),
       [](ReportDatabase&, vel::TVelQuery& q) { AddHistoryCalcField(q); },
       [](vel::TVelQuery& q) { return SumHistory(q).amount.ToDouble(); }, {4}},
      {"history by party, one", HistorySql(HistoryBy::Party, false, true, 1, "ลูกค้า"),
       [](ReportDatabase&, vel::TVelQuery& q) { AddHistoryCalcField(q); },
       [](vel::TVelQuery& q) { return SumHistory(q).amount.ToDouble(); }, {4}},
      {"average prices, stock-in sums", ReportStatement{{app::stock::kStockInSumsSql}, {}},
       no_prepare,
       [](vel::TVelQuery& q) { double s = 0; for (q.First(); !q.Eof(); q.Next()) s += q.Fields(2).AsFloat(); return s; }, {2}},
      {"average prices, sales sums", ReportStatement{{app::stock::kSaleSumsSql}, {}}, no_prepare,
       [](vel::TVelQuery& q) { double s = 0; for (q.First(); !q.Eof(); q.Next()) s += q.Fields(2).AsFloat(); return s; }, {2}},
      {"sales with commission, all", SaleCommissionSql(false, false, ""),
       [](ReportDatabase&, vel::TVelQuery& q) { AddCommissionField(q); },
       [](vel::TVelQuery& q) { return SumCommission(q).sales.ToDouble(); }, {}},
      {"salesperson names", SalespersonNamesSql(false), no_prepare,
       [](vel::TVelQuery& q) { return static_cast<double>(DistinctNames(q, "SALE_NAME").size()); }, {}},
      {"customer register, name prefix", CustomerSelectionSql(1, "", "ลูกค้า 1"), no_prepare,
       [](vel::TVelQuery& q) { double n = 0; for (q.First(); !q.Eof(); q.Next()) ++n; return n; }, {}},
  };
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* dir_env = std::getenv("VEL_BENCH_DIR");
  const std::string dir = dir_env ? dir_env : std::filesystem::temp_directory_path().string();
  const std::string size = Scale() == 1.0 ? "" : "_" + std::to_string(std::lround(Scale() * 1000));
  const std::string ours_path = dir + "/korvane_reports_bench_shop" + size + ".vel";
  const std::string lite_path = dir + "/korvane_reports_bench_shop" + size + ".sqlite";
  const int repeat = std::getenv("VEL_BENCH_REPEAT") ? std::atoi(std::getenv("VEL_BENCH_REPEAT")) : 3;
  // VEL_BENCH_ONLY: run only the reports whose name holds one of its comma-separated words.
  const std::string only = std::getenv("VEL_BENCH_ONLY") ? std::getenv("VEL_BENCH_ONLY") : "";
  const auto wanted = [&only](const std::string& name) {
    if (only.empty()) return true;
    size_t from = 0;
    while (from <= only.size()) {
      const size_t comma = std::min(only.find(',', from), only.size());
      if (comma > from && name.find(only.substr(from, comma - from)) != std::string::npos) return true;
      from = comma + 1;
    }
    return false;
  };
  try {
    if (!std::filesystem::exists(ours_path) || !std::filesystem::exists(lite_path)) {
      std::fprintf(stderr, "building the shop-year (once) in %s\n", dir.c_str());
      const Shop shop;
      auto start = Clock::now();
      if (!std::filesystem::exists(lite_path)) BuildLite(lite_path, shop);
      const double lite_s = std::chrono::duration<double>(Clock::now() - start).count();
      start = Clock::now();
      if (!std::filesystem::exists(ours_path)) BuildOurs(ours_path, shop);
      std::fprintf(stderr, "built: sqlite %.1f s, ours %.1f s\n", lite_s,
                   std::chrono::duration<double>(Clock::now() - start).count());
    }
    ReportContext context;
    context.database_file = ours_path;
    context.multi_user = false;
    ReportDatabase ours(context);
    sqlite3* lite = nullptr;
    Check(sqlite3_open_v2(lite_path.c_str(), &lite, SQLITE_OPEN_READONLY, nullptr), lite);

    // "open s": the part of ours spent running the statement (the rest is the walk);
    // "held MiB": the most the statement's held rows (its result included) took at once;
    // "rss MiB": the process's peak resident memory while each side ran the report (the
    // files' pages read through the cache included), ours / SQLite's.
    // "cpu ratio": ours over SQLite's in CPU seconds of the thread (medians).
    std::printf("%-36s %9s %10s %10s %7s %9s %9s %15s %9s\n", "report", "rows", "ours s", "sqlite s",
                "ratio", "open s", "held MiB", "rss MiB", "cpu ratio");
    for (const ReportRun& r : Runs()) {
      if (!wanted(r.name)) continue;
      std::vector<double> ours_t, lite_t, open_t, ours_cpu, lite_cpu;
      int64_t held_peak = 0;
      double ours_rss = 0, lite_rss = 0;
      long rows = 0, lite_rows = 0;
      double ours_sum = 0, lite_sum = 0;
      for (int i = 0; i < repeat; ++i) {
        ResetPeakRss();
        auto start = Clock::now();
        double cpu_start = CpuSeconds();
        const int64_t held_before = vel::TVelQueryMemory::InUse();
        vel::TVelQueryMemory::ResetPeak();
        auto query = ours.NewQuery();
        r.prepare(ours, *query);
        OpenStatement(*query, r.statement, kBegin, kEnd);
        open_t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        ours_sum = r.walk(*query);
        rows = query->RecordCount();
        benchmark::DoNotOptimize(ours_sum);
        query->Close();
        held_peak = std::max(held_peak, vel::TVelQueryMemory::Peak() - held_before);
        // Whatever the query still holds of the run is freed within its time too.
        query.reset();
        ours_t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        ours_cpu.push_back(CpuSeconds() - cpu_start);
        ours_rss = std::max(ours_rss, PeakRssMiB());
        ResetPeakRss();
        start = Clock::now();
        cpu_start = CpuSeconds();
        lite_sum = LiteRun(lite, r, &lite_rows);
        benchmark::DoNotOptimize(lite_sum);
        lite_t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        lite_cpu.push_back(CpuSeconds() - cpu_start);
        lite_rss = std::max(lite_rss, PeakRssMiB());
      }
      const double o = Median(ours_t), l = Median(lite_t);
      std::printf("%-36s %9ld %10.3f %10.3f %7.2f %9.3f %9.1f %7.1f/%-7.1f %9.2f%s\n",
                  r.name.c_str(), rows, o, l, o / l, Median(open_t),
                  static_cast<double>(held_peak) / 1048576.0, ours_rss, lite_rss,
                  Median(ours_cpu) / Median(lite_cpu), rows == lite_rows ? "" : "  (row counts differ)");
      std::fflush(stdout);
    }

    // The stock card of the product with the most lines over the year: ours reads its lines
    // (before and within the period, from both tables) and runs the balance; SQLite runs
    // the same four statements and steps through their rows.
    std::string busiest;
    if (wanted("stock card") || wanted("stock on hand")) {
      sqlite3_stmt* st = nullptr;
      Check(sqlite3_prepare_v2(lite,
                               "select pro_no from (select pro_no from invoice1 union all select pro_no "
                               "from order1) group by pro_no order by count(*) desc limit 1",
                               -1, &st, nullptr),
            lite);
      if (sqlite3_step(st) == SQLITE_ROW) busiest = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
    }
    std::vector<double> ours_t, lite_t;
    size_t card_rows = 0;
    const int card_repeat = busiest.empty() || !wanted("stock card") ? 0 : repeat;
    long lite_rows = 0;
    for (int i = 0; i < card_repeat; ++i) {
      auto start = Clock::now();
      const StockCard card = RunStockCard(ours, busiest, kBegin, kEnd);
      card_rows = card.rows.size();
      benchmark::DoNotOptimize(card.closing);
      ours_t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      start = Clock::now();
      lite_rows = 0;
      for (bool purchases : {true, false})
        for (bool before : {true, false}) {
          ReportRun r{"", StockCardSql(purchases, before, busiest), {}, {}, {}};
          long n = 0;
          LiteRun(lite, r, &n);
          lite_rows += before ? 0 : n;
        }
      lite_t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (card_repeat > 0) {
      const double o = Median(ours_t), l = Median(lite_t);
      std::printf("%-36s %9zu %10.3f %10.3f %7.2f %9s%s\n", ("stock card " + busiest).c_str(), card_rows,
                  o, l, o / l, "", static_cast<long>(card_rows) == lite_rows ? "" : "  (row counts differ)");
    }

    // Stock on hand of one product as the product register and the sales screen read it,
    // 100 times over (a window shows one product after another): its two posted sums
    // through the lines' PRO_NO indexes and its opening stock, by statements prepared once;
    // SQLite runs the same three statements, prepared once, bound and stepped per read.
    if (!busiest.empty() && wanted("stock on hand")) {
      constexpr int kReads = 100;
      std::vector<double> ours_s, lite_s;
      double ours_stock = 0, lite_stock = 0;
      const char* const lite_sql[] = {
          "select sum(pro_qty) from order1 where pro_no = ? and stk_post = 2.00",
          "select sum(pro_qty) from invoice1 where pro_no = ? and stk_post = 1.00",
          "select pro_total from product where pro_no = ?"};
      for (int i = 0; i < repeat; ++i) {
        auto start = Clock::now();
        app::stock::PostedStockReader reader(ours.name());
        for (int k = 0; k < kReads; ++k) ours_stock = reader.StockOnHand(busiest);
        ours_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        sqlite3_stmt* st[3] = {};
        for (int q = 0; q < 3; ++q) Check(sqlite3_prepare_v2(lite, lite_sql[q], -1, &st[q], nullptr), lite);
        for (int k = 0; k < kReads; ++k) {
          double value[3] = {};
          for (int q = 0; q < 3; ++q) {
            sqlite3_bind_text(st[q], 1, busiest.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st[q]) == SQLITE_ROW) value[q] = sqlite3_column_double(st[q], 0);
            sqlite3_reset(st[q]);
          }
          lite_stock = value[2] + value[0] - value[1];
        }
        for (sqlite3_stmt* s : st) sqlite3_finalize(s);
        lite_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      }
      const double o = Median(ours_s), l = Median(lite_s);
      std::printf("%-36s %9d %10.3f %10.3f %7.2f %9s%s\n", ("stock on hand x100 " + busiest).c_str(),
                  kReads, o, l, o / l, "", ours_stock == lite_stock ? "" : "  (figures differ)");
    }
    sqlite3_close(lite);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
