#pragma once
// The statements of the report windows, built line by line as the windows send them.
// Every value reaches the SQL as a named parameter; the date range is always the two
// parameters mBegin and mEnd (date keys, see report_dates.h), which the caller binds.
//
// A filter that offers "all" leaves its predicate out instead of testing against a value
// no real code has: a "<>" test also drops the rows whose column is NULL.
#include <string>
#include <utility>
#include <vector>

namespace app::reports {

struct ReportStatement {
  std::vector<std::string> lines;
  // Parameters other than mBegin and mEnd, bound as text.
  std::vector<std::pair<std::string, std::string>> params;

  std::string Text() const;  // the lines joined, as the query sees them
};

// The four lines that keep inv_date between :mBegin and :mEnd by its date key; first
// starts a WHERE clause instead of continuing one.
std::vector<std::string> DateRangeLines(bool first);

// Purchase (mode 0) or sales (mode 1) lines with their header, of one tax type (0
// lump-sum, 1 VAT), the lines of a document together in the order they were entered.
ReportStatement BuySaleListSql(int mode, int tax_index);
// The header discounts of the same documents (also of documents without lines).
ReportStatement BuySaleDiscountSql(int mode, int tax_index);

// Sales lines with their header's time and salesperson.
ReportStatement SaleLinesWithPersonSql();
// By time of saving: all times, or from_time..to_time (text compare, both ends).
ReportStatement SaleByTimeSql(bool all_times, const std::string& from_time,
                              const std::string& to_time);
// By salesperson: choice 0 code equal to text, 1 name starting with text, 2 all.
ReportStatement SaleByPersonSql(int choice, const std::string& text);

// Sales headers with delivery status: tax 0/1, status 0..3 or 4 for all, order 0..3
// (document number, date, customer, status).
ReportStatement StatusSendSql(int tax_index, int status_index, int order_index);

// Sales or purchases with VAT of one month: document type digit "2" or "4", year and
// month texts compared as typed.
ReportStatement TaxReportSql(bool purchases, const std::string& year, const std::string& month);

// Products ranked over every line ever stored: by quantity (order 0) or value (1).
ReportStatement BestSql(bool purchases, int order_index);

// Document totals of every sale or every purchase into stock in the range.
ReportStatement IncomeSql(bool purchases);
// The same for the yearly chart, oldest first.
ReportStatement GraphSql(bool purchases);

// Lookups read once per run, so a list does not query once per row.
inline constexpr const char* kCustomerNamesSql = " select cust_no, cust_name from customer ";
inline constexpr const char* kProductCostsSql = " select pro_no, pro_rprice from product ";
inline constexpr const char* kBusinessSql = "select * from prismsys";

}  // namespace app::reports
