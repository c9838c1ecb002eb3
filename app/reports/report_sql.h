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

// The product register searched by mode 0 name, 1 part of the name, 2 number, 3 part of the
// number, 4 group, 5 all; sorted by name (sort 0) or number (1). Modes 0, 2 and 4 bind the
// text as typed, so "like" matches the whole text unless the user types a wildcard.
ReportStatement ProductSearchSql(int mode, int sort, const std::string& text);
// Every product, for the reorder report: by number (sort 0) or name (1).
ReportStatement ProductListSql(int sort);
// The stock card's lines of one product (parameter ppro_no) from purchases into stock
// (purchases true) or sales: before the period (date key below :mBegin) or within it.
ReportStatement StockCardSql(bool purchases, bool before_period, const std::string& pro_no);
// The same lines read in two steps, each through a unique or product index: every line of
// the product in one table (parameter ppro_no), then each document's header by number
// (parameter pinv_no). The card keeps the lines whose header date falls in the period.
ReportStatement StockCardLinesSql(bool purchases, const std::string& pro_no);
ReportStatement StockCardHeaderSql(bool purchases, const std::string& inv_no);
// The products that have any document line, for the stock card's choice.
inline constexpr const char* kStockCardProductsSql =
    " select distinct(pro_no) from invoice1 union  select distinct(pro_no) from order1 order by pro_no ";

// The history of what was bought (purchases) or sold, one row per posted line of the
// period: by product (chosen: its number), by party (chosen: its name) or by product group
// (chosen: the group code); one false lists all. Sort 0 date key, 1 document number,
// 2 quantity, 3 unit price.
enum class HistoryBy { Product, Party, Group };
ReportStatement HistorySql(HistoryBy by, bool purchases, bool one, int sort,
                           const std::string& chosen);
// The lists a history window picks its product or party from.
inline constexpr const char* kHistoryProductListSql = " select Pro_No,Pro_Name from product";
inline constexpr const char* HistoryPartyListSql(bool purchases) {
  return purchases ? " select cust_No,cust_Name from supply " : " select cust_No,cust_Name from customer ";
}
// The products of the average-price analysis, by name (sort 0) or number (1).
ReportStatement ProductBudgetSql(int sort);

// The sales documents of the period with their salesperson's row (a document whose
// salesperson is gone keeps its row, with empty salesperson columns): by delivery date or
// by due date; one salesperson by name, or all.
ReportStatement SaleCommissionSql(bool due_date, bool one, const std::string& sale_name);
// The same documents ordered by salesperson name, for the list of names.
ReportStatement SalespersonNamesSql(bool due_date);

// The customer register's choices: 0 code, 1 name, 2 province, 3 fifth address line,
// 4 grade. The list of candidate values of a choice, and the selected customers: a prefix
// of edit2 for choices 1 and 2, else the range between the two texts (the smaller first,
// compared byte by byte).
ReportStatement CustomerListSql(int choice);
ReportStatement CustomerSelectionSql(int choice, const std::string& edit1, const std::string& edit2);
inline constexpr const char* kSalespersonRegisterSql = "select * from Sale order by sale_Name";

// Lookups read once per run, so a list does not query once per row.
inline constexpr const char* kCustomerNamesSql = " select cust_no, cust_name from customer ";
inline constexpr const char* kProductCostsSql = " select pro_no, pro_rprice from product ";
inline constexpr const char* kBusinessSql = "select * from prismsys";

}  // namespace app::reports
