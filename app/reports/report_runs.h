#pragma once
// What the report windows compute from their query rows, apart from any window: the
// calculated fields of the lists, the totals of a run and the export lines. Each function
// walks a dataset from its first row; the caller owns the dataset and its text.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/csv_writer.h"
#include "app/reports/fixed_point.h"
#include "app/stock/stock_on_hand.h"

namespace platform::dataset {
class TDataSet;
}

namespace app::reports {

class ReportDatabase;

// The four calculated fields of a list of document lines: tt_price (unit price times
// quantity), total_price (PRICE), total_rate_vat (TAX_1), total_vat (TOTAL_1). Adds them
// before the dataset is first opened.
void AddLineCalcFields(platform::dataset::TDataSet& list);

// Totals of the purchase and sales list: S the line totals, V their VAT, D the header
// discounts of the range.
struct BuySaleTotals {
  double line_total = 0;  // S
  double vat = 0;         // V
  double discount = 0;    // D
  double Total() const { return line_total - vat; }
  double AfterDiscount() const { return line_total - discount; }
  double Net() const { return line_total - discount; }
};
BuySaleTotals SumBuySale(platform::dataset::TDataSet& list, platform::dataset::TDataSet& discounts);

// The export of the purchase (mode 0) or sales (mode 1) list: header lines, the title
// line, one row per listed line, two closing lines. Leaves the list after its last row.
void WriteBuySaleCsv(platform::dataset::TDataSet& list, int mode, CsvWriter& csv);
// "Report_Buy.csv" or "Report_Sale.csv".
std::string BuySaleCsvName(int mode);
// The message shown once the file is written.
std::string BuySaleCsvDoneMessage(int mode);

// The six totals of the lists by time and by salesperson (index 0 line totals, 3 VAT,
// 5 a copy of 0; the others stay 0). Each window keeps its own.
using ListTotals = std::array<double, 6>;
ListTotals SumSaleList(platform::dataset::TDataSet& list);

// The delivery-status list's calculated fields: mcust_name from a map of customer names
// read once per run (shared with the caller, which refreshes it before each open), and
// mstatus_send from fg_send.
void AddStatusCalcFields(platform::dataset::TDataSet& list,
                         std::shared_ptr<const std::map<std::string, std::string>> names);
// "สั่ง", "ส่งแล้ว", "รับแล้ว", "คืน" for "0".."3"; "" for anything else.
std::string StatusText(const std::string& fg_send);

// The daily profit's calculated fields: maver_price_in (the product's pro_rprice, 0 when
// the product is gone), msum_aver_price_in, msum_total, mbalance.
void AddProfitCalcFields(platform::dataset::TDataSet& list,
                         std::shared_ptr<const std::map<std::string, double>> costs);
// Sales value less cost over the rows.
double SumProfit(platform::dataset::TDataSet& list);

// The tax reports' totals, exact to 1/10000.
struct TaxTotals {
  Fixed4 value;
  Fixed4 vat;
  Fixed4 Grand() const { return value + vat; }
};
TaxTotals SumTax(platform::dataset::TDataSet& list);

// The value total of a best-seller ranking (column s_price).
double SumBest(platform::dataset::TDataSet& ranking);

// The sum of one column, exact to 1/10000.
Fixed4 SumFixed(platform::dataset::TDataSet& rows, const std::string& field);

// Sums of sum_total by the month of inv_date (characters 4 to 5, "01".."12"); rows of
// any other month text are left out. Index 0 is January.
using MonthSums = std::array<double, 12>;
void AddByMonth(platform::dataset::TDataSet& rows, MonthSums& sums);

// The posted quantities (and line totals) stock on hand is built from, read once per
// window through the one rule of app/stock.
using PostedSum = app::stock::PostedLines;
using StockSums = app::stock::PostedSums;
StockSums ReadStockSums(const ReportDatabase& db);
// The product query's calculated field m_pro_total (stock on hand) from sums the window
// read once. Adds it before the dataset is first opened.
void AddStockOnHandField(platform::dataset::TDataSet& products,
                         std::shared_ptr<const StockSums> sums);
// The reorder report prints a product only when its stock is below its reorder point.
inline bool BelowReorderPoint(double stock_on_hand, double pro_rorder) {
  return stock_on_hand < pro_rorder;
}
// Sum of m_pro_total over the rows.
double SumStockOnHand(platform::dataset::TDataSet& products);
// The product export: header lines, titles, one row per product, two closing lines.
// Leaves the dataset after its last row.
void WriteProductCsv(platform::dataset::TDataSet& products, CsvWriter& csv);
inline constexpr const char* kProductCsvName = "Report_Product.csv";
inline constexpr const char* kProductCsvDoneMessage =
    "Export ข้อมูล TO : Report_Product.csv เรียบร้อยแล้ว...";

// Moves to the first row (from the first) whose field begins with text, compared byte by
// byte; false, and the dataset left on its row, when none does.
bool LocatePrefix(platform::dataset::TDataSet& rows, const std::string& field,
                  const std::string& text);

// The history reports' calculated field m_price (the line total, shown as "ราคา").
void AddHistoryCalcField(platform::dataset::TDataSet& lines);
// Quantity and amount over the rows, exact to 1/10000.
struct HistoryTotals {
  Fixed4 qty, amount;
};
HistoryTotals SumHistory(platform::dataset::TDataSet& lines);

// The average-price analysis: per product the posted quantities bought (in) and sold (out),
// their balance, the posted values bought (aver_in) and sold (aver_out) and their
// difference average = aver_out - aver_in, from sums read once per run.
void AddBudgetFields(platform::dataset::TDataSet& products, std::shared_ptr<const StockSums> sums);
struct BudgetTotals {
  Fixed4 cost, sales;  // sums of aver_in and aver_out
  // What the summary prints as "ส่วนต่าง": sales less cost, the sign of the rows' figure.
  Fixed4 Difference() const { return sales - cost; }
};
BudgetTotals SumBudget(platform::dataset::TDataSet& products);

// The business record that heads some reports: OF_NAME and OF_TAXID of the first prismsys
// row (empty when there is none).
struct BusinessRecord {
  std::string name, tax_id;
};
BusinessRecord ReadBusiness(const ReportDatabase& db);
std::string ReadBusinessName(const ReportDatabase& db);

// A salesperson's commission on a document total: TOTAL as ten-thousandths times the rate
// in percent, divided by 100, to the nearest ten-thousandth (a tie to the even one).
Fixed4 Commission(double total, double rate_percent);
// The commission list's calculated field value_com.
void AddCommissionField(platform::dataset::TDataSet& list);
struct CommissionTotals {
  Fixed4 sales, commission;
};
CommissionTotals SumCommission(platform::dataset::TDataSet& list);
// Each salesperson name of rows ordered by name once, empty names left out.
std::vector<std::string> DistinctNames(platform::dataset::TDataSet& rows, const std::string& field);

// The printed lines of one customer: the own address (choice "1", the CUST_ columns) or
// the default delivery address (choice "2", the SEND_ columns).
struct AddressLines {
  std::string name, line1, line2, line3;
};
AddressLines FillAddressLines(platform::dataset::TDataSet& customer, const std::string& choice);

// One movement of the stock card: a document line of the product with its header.
struct StockCardRow {
  std::string inv_no, inv_date, due_date, cust_no, cust_name;
  std::string pro_no, pro_name, pro_unit;
  double sum_total = 0, pro_qty = 0, price = 0;
  int fg_ok = 0;
  long long auto_no = 0;
  // By the document type digit: receipt ("3", "4"), issue ("1", "2"), else neither, whose
  // three figures stay empty.
  bool counted = false;
  double in = 0, out = 0, balance = 0;
};
// The stock card of one product and period, held by the window that ran it.
struct StockCard {
  double in_before = 0, out_before = 0;
  double brought_forward = 0;
  double in_period = 0, out_period = 0;
  double closing = 0;
  // In date order (the yyyymmdd key), then document number, then line number, so the
  // running balance holds across months and years.
  std::vector<StockCardRow> rows;
};
// +1 receipt, -1 issue, 0 neither, by character 5 of the document number.
int StockDirection(const std::string& inv_no);
StockCard RunStockCard(const ReportDatabase& db, const std::string& pro_no,
                       const std::string& begin_key, const std::string& end_key);
// The card of a period from every line of the product, each with its header's columns (in
// any order; a line whose header has no date is on no card).
StockCard MakeStockCard(std::vector<StockCardRow> lines, const std::string& begin_key,
                        const std::string& end_key);

}  // namespace app::reports
