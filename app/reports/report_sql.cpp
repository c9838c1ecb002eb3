/*
 * Builds the SQL of the report windows as ordered lists of text fragments, plus the named values
 * that go with them. A function takes its tables from its flags, lays down the select and joins,
 * then its conditions and last any order by, so a fragment pushed at the wrong point breaks the
 * statement. Small helpers supply the parts several statements share, such as the date key and the
 * document type test. Nothing here runs a query or keeps state; that is left to the caller.
 */
#include "app/reports/report_sql.h"

namespace app::reports {

// Nothing is put between the fragments, so they must carry their own blanks at the joints. An
// empty list gives an empty text.
std::string ReportStatement::Text() const {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// Turns a date stored as DD/MM/YYYY into YYYYMMDD by taking characters 7 to 10, then 4 to 5, then
// 1 to 2. In that form text order is date order, which between relies on, so the bound keys must
// have the same eight characters.
std::vector<std::string> DateRangeLines(bool first) {
  return {first ? " where substring(Inv_date from 7 for 4)+ "
                : " and substring(Inv_date from 7 for 4)+ ",
          " substring(Inv_date from 4 for 2)+ ", " substring(Inv_date from 1 for 2)  ",
          " between :mBegin and :mEnd "};
}

namespace {

void Append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

// The digit is written into the statement, not bound, so callers pass a fixed character: a literal
// or a result of TypeDigit.
std::string TypeLine(char digit) {
  return std::string(" and substring(Inv_No from 5 for 1)=\"") + digit + "\" ";
}

// Mode 0 gives 3 or 4 and other modes give 1 or 2, so mode 1 with tax_index 1 gives 2.
// StatusSendSql, TaxReportSql and HistorySql spell out the same digits themselves; a change here
// must be carried there.
char TypeDigit(int mode, int tax_index) {
  if (mode == 0) return tax_index == 0 ? '3' : '4';
  return tax_index == 0 ? '1' : '2';
}

}  // namespace

ReportStatement BuySaleListSql(int mode, int tax_index) {
  ReportStatement s;
  if (mode == 0) {
    s.lines = {" select order0.inv_no, order0.inv_date, order0.cust_no, order0.cust_disc, order1.*  ",
               " from  order0 , order1 where order0.inv_no = order1.inv_no "};
  } else {
    s.lines = {" select invoice.inv_no, invoice.inv_date, invoice.cust_no , invoice.cust_disc , invoice1.* ",
               " from  invoice , invoice1 where invoice.inv_no = invoice1.inv_no "};
  }
  Append(s.lines, DateRangeLines(false));
  s.lines.push_back(TypeLine(TypeDigit(mode, tax_index)));
  // The reports print one footer per document, so a document's lines must come together.
  s.lines.push_back(mode == 0 ? " order by order0.inv_no, order1.auto "
                              : " order by invoice.inv_no, invoice1.auto ");
  return s;
}

// Only the header table is read, so a document gives its discount once; in the joined list it
// repeats with every line.
ReportStatement BuySaleDiscountSql(int mode, int tax_index) {
  ReportStatement s;
  s.lines = {mode == 0 ? " select discount from order0  " : " select discount from  invoice "};
  Append(s.lines, DateRangeLines(true));
  s.lines.push_back(TypeLine(TypeDigit(mode, tax_index)));
  return s;
}

// Ends after the date range with no order by, because SaleByTimeSql and SaleByPersonSql still add
// conditions, and those cannot follow an order by.
ReportStatement SaleLinesWithPersonSql() {
  ReportStatement s;
  s.lines = {" select invoice.inv_no, invoice.inv_date, invoice.inv_time , invoice.cust_no , invoice.cust_disc , ",
             " invoice.sale_no ,invoice.sale_name , invoice1.*  ",
             " from  invoice , invoice1 where invoice.inv_no = invoice1.inv_no "};
  Append(s.lines, DateRangeLines(false));
  return s;
}

namespace {

void OrderByDocument(ReportStatement& s) {
  s.lines.push_back(" order by invoice.inv_no, invoice1.auto ");
}

}  // namespace

// With all_times the two texts are ignored and params stays empty, matching a statement without
// these placeholders. Otherwise the times compare as text, so they need the padding of the stored
// ones: 9:00 sorts after 10:00, 09:00 before it.
ReportStatement SaleByTimeSql(bool all_times, const std::string& from_time,
                              const std::string& to_time) {
  ReportStatement s = SaleLinesWithPersonSql();
  if (!all_times) {
    s.lines.push_back(" and invoice.inv_time >=:pinv_time1 ");
    s.lines.push_back(" and invoice.inv_time <=:pinv_time2 ");
    s.params = {{"pinv_time1", from_time}, {"pinv_time2", to_time}};
  }
  OrderByDocument(s);
  return s;
}

// A choice other than 0 and 1 adds neither condition nor parameter. For choice 1 the text An is
// bound as An%, and an empty text as a lone %, which matches every name that is not NULL.
ReportStatement SaleByPersonSql(int choice, const std::string& text) {
  ReportStatement s = SaleLinesWithPersonSql();
  if (choice == 0) {
    s.lines.push_back(" and invoice.sale_no =:psale_no ");
    s.params = {{"psale_no", text}};
  } else if (choice == 1) {
    s.lines.push_back(" and invoice.sale_name like:psale_no ");
    s.params = {{"psale_no", text + "%"}};
  }
  OrderByDocument(s);
  return s;
}

ReportStatement StatusSendSql(int tax_index, int status_index, int order_index) {
  ReportStatement s;
  s.lines = {" select invoice.inv_no, invoice.inv_date, invoice.cust_no , invoice.cust_disc , invoice.fg_send ",
             " from  invoice "};
  Append(s.lines, DateRangeLines(true));
  s.lines.push_back(TypeLine(tax_index == 0 ? '1' : '2'));
  // An index of 2 is bound as the one-character text 2; outside 0 to 3 both the condition and its
  // parameter are left out.
  if (status_index >= 0 && status_index <= 3) {
    s.lines.push_back(" and fg_send = :pfg_send ");
    s.params = {{"pfg_send", std::string(1, static_cast<char>('0' + status_index))}};
  }
  static const char* const kOrders[] = {" order by inv_no ", " order by inv_date ",
                                        " order by cust_no ", " order by fg_send "};
  // An index outside the table falls back to entry 0, so the array is not read past its ends.
  s.lines.push_back(kOrders[order_index >= 0 && order_index <= 3 ? order_index : 0]);
  return s;
}

// Here mBegin and mEnd are an exact year and month, not the ends of a range, and they are already
// filled in; date keys bound over them would match nothing. The month is compared as text, so 3
// does not find 03.
ReportStatement TaxReportSql(bool purchases, const std::string& year, const std::string& month) {
  ReportStatement s;
  s.lines = {"select Inv_date,Inv_No,Cust_Name,total, tax ",
             purchases ? " FROM Order0 " : " FROM Invoice ",
             " Where (substring(Inv_Date from 7 for 4) = :mBegin) ",
             " and (substring(Inv_Date from 4 for 2)= :mEnd) ",
             " and substring(Inv_No from 5 for 1) = :mgroup", " order by Inv_No "};
  s.params = {{"mBegin", year}, {"mEnd", month}, {"mgroup", purchases ? "4" : "2"}};
  return s;
}

// The numbers in order by are positions in the select list, 5 for s_qty and 4 for s_price, so a
// column inserted before them changes the ranking. Grouping takes number and name together: a
// product stored under two names gives two rows.
ReportStatement BestSql(bool purchases, int order_index) {
  const std::string table = purchases ? "order1" : "invoice1";
  ReportStatement s;
  s.lines = {"select pro_no,pro_name ,count(pro_no) as c_pro_no,sum(total) as s_price,"
             "sum(pro_qty) as s_qty from " + table + " group by pro_no, pro_name " +
             (order_index == 0 ? "order by 5 DESC" : "order by 4 DESC ")};
  return s;
}

ReportStatement IncomeSql(bool purchases) {
  ReportStatement s;
  s.lines = {purchases ? " select inv_no, inv_date, sum_total from  order0 "
                       : " select inv_no, inv_date, sum_total from invoice "};
  Append(s.lines, DateRangeLines(true));
  return s;
}

ReportStatement GraphSql(bool purchases) {
  ReportStatement s;
  s.lines = {purchases ? " select sum_total, inv_date from  order0 "
                       : " select sum_total, inv_date from  invoice "};
  Append(s.lines, DateRangeLines(true));
  s.lines.push_back(" order by inv_date ");
  return s;
}

// The mode sets both the test and the wrapping of the text: rice is bound unchanged in modes 0, 2
// and 4, and as %rice% in modes 1 and 3.
ReportStatement ProductSearchSql(int mode, int sort, const std::string& text) {
  ReportStatement s;
  std::string line;
  std::string value = text;
  switch (mode) {
    case 0: line = "select * from Product where pro_name like :mspr_no"; break;
    case 1: line = "select * from Product where pro_name like :mspr_no"; value = "%" + text + "%"; break;
    case 2: line = "select * from Product where pro_no like :mspr_no"; break;
    case 3: line = "select * from Product where pro_no like :mspr_no"; value = "%" + text + "%"; break;
    case 4: line = "select * from Product where pro_group = :mspr_no"; break;
    default:
      // "All" leaves the predicate out: a test against a value no product has would also
      // drop a product whose number is empty.
      line = "select * from Product";
      value.clear();
      break;
  }
  line += sort == 1 ? " order by  Pro_No " : " order by  Pro_Name ";
  s.lines = {line};
  // The default branch writes no :mspr_no, so it must get no value either. A new mode that uses
  // the placeholder needs this range widened.
  if (mode >= 0 && mode <= 4) s.params = {{"mspr_no", value}};
  return s;
}

// Here sort 1 means name, the reverse of ProductSearchSql and ProductBudgetSql, where 1 means
// number.
ReportStatement ProductListSql(int sort) {
  return ReportStatement{{sort == 1 ? " select * from Product order by pro_Name "
                                    : " select * from Product order by pro_No "},
                         {}};
}

// With before_period the statement names only :mBegin; otherwise it needs :mEnd too, so the caller
// binds by the same flag. The strict comparison keeps a document dated on the first day of the
// period out of the earlier rows, so it is not counted in both.
ReportStatement StockCardSql(bool purchases, bool before_period, const std::string& pro_no) {
  ReportStatement s;
  const std::string h = purchases ? "order0" : "invoice";
  const std::string l = purchases ? "order1" : "invoice1";
  s.lines = {" select " + h + ".Inv_no, " + h + ".Inv_Date, " + h + ".Due_Date, " + h + ".Cust_no, ",
             " " + h + ".Cust_Name, " + h + ".Sum_Total, " + h + ".Fg_Ok, " + l + ".Auto, ",
             " " + l + ".Pro_No, " + l + ".Pro_Name, " + l + ".Pro_Qty, " + l + ".Pro_Unit, " + l + ".Price ",
             " from " + h + " , " + l + " where " + h + ".Inv_No = " + l + ".Inv_No ",
             " and " + l + ".pro_no = :ppro_no ",
             " and substring(" + h + ".Inv_date from 7 for 4)+ ",
             " substring(" + h + ".Inv_date from 4 for 2)+ substring(" + h + ".Inv_date from 1 for 2) ",
             before_period ? " < :mBegin " : " between :mBegin and :mEnd "};
  s.params = {{"ppro_no", pro_no}};
  return s;
}

ReportStatement StockCardLinesSql(bool purchases, const std::string& pro_no) {
  const std::string l = purchases ? "order1" : "invoice1";
  ReportStatement s;
  s.lines = {" select Inv_No, Auto, Pro_No, Pro_Name, Pro_Qty, Pro_Unit, Price from " + l,
             " where pro_no = :ppro_no "};
  s.params = {{"ppro_no", pro_no}};
  return s;
}

ReportStatement StockCardHeaderSql(bool purchases, const std::string& inv_no) {
  ReportStatement s;
  s.lines = {" select Inv_no, Inv_Date, Due_Date, Cust_no, Cust_Name, Sum_Total, Fg_Ok from ",
             purchases ? " order0 " : " invoice ", " where Inv_No = :pinv_no "};
  s.params = {{"pinv_no", inv_no}};
  return s;
}

// The first part of the select list depends on by and must end in a comma, because the shared part
// appended next goes on with the FInv_Date column. The joins are inner: a line whose product is
// not in product gives no row.
ReportStatement HistorySql(HistoryBy by, bool purchases, bool one, int sort,
                           const std::string& chosen) {
  const std::string h = purchases ? "order0" : "invoice";
  const std::string l = purchases ? "order1" : "invoice1";
  ReportStatement s;
  if (by == HistoryBy::Party) {
    s.lines = {"select product.pro_no,product.pro_name," + l + ".pro_qty, " + l + ".price, " + l +
                   ".total, ",
               l + ".inv_no," + l + ".tax_rate," + h + ".inv_no, " + h + ".inv_date, " + h +
                   ".cust_name , " + h + ".cust_no ," + h + ".cust_disc, "};
  } else {
    s.lines = {" select product.pro_no,product.pro_name," +
                   std::string(by == HistoryBy::Group ? "product.pro_group," : "") + l +
                   ".pro_qty, " + l + ".price," + l + ".total, ",
               " " + l + ".inv_no," + l + ".tax_rate," + h + ".inv_no, " + h + ".inv_date, " + h +
                   ".cust_disc, ",
               " " + h + ".cust_name, "};
  }
  // FInv_Date is the date as YYYYMMDD, so the default sort on it runs in time order. The
  // parentheses round the two type tests are needed: and binds tighter than or, so without them a
  // document of the second type would pass whatever its date.
  Append(s.lines,
         {" substring(" + h + ".inv_date from 7 for 4)+substring(" + h + ".inv_date from 4 for 2)+ ",
          " substring(" + h + ".inv_date from 1 for 2) as FInv_Date ",
          " from product," + l + "," + h + " where product.pro_no=" + l + ".pro_no ",
          " and " + l + ".inv_no = " + h + ".inv_no ",
          " and substring(" + h + ".Inv_date from 7 for 4)+ ",
          " substring(" + h + ".Inv_date from 4 for 2)+ ",
          " substring(" + h + ".Inv_date from 1 for 2) ", " between :mbegin and :mend ",
          " and " + l + (purchases ? ".stk_post = 2.00 " : ".stk_post = 1.00 "),
          " and (substring(" + h + ".inv_no from 5 for 1) = :mType1 ",
          " or substring(" + h + ".inv_no from 5 for 1) = :mType2) "});
  s.params = {{"mType1", purchases ? "3" : "1"}, {"mType2", purchases ? "4" : "2"}};
  // "All" leaves the filter out: a "<>" test against a value no real code has would also
  // drop the lines whose product group or party name is empty (NULL).
  if (one) {
    switch (by) {
      case HistoryBy::Product:
        s.lines.push_back(" and product.pro_no =:p_pro_no ");
        s.params.emplace_back("p_pro_no", chosen);
        break;
      case HistoryBy::Party:
        s.lines.push_back(" and " + h + ".cust_name =:p_no ");
        s.params.emplace_back("p_no", chosen);
        break;
      case HistoryBy::Group:
        s.lines.push_back(" and product.pro_group =:p_pro_group ");
        s.params.emplace_back("p_pro_group", chosen);
        break;
    }
  }
  switch (sort) {
    case 1: s.lines.push_back(" order by " + h + ".inv_No "); break;
    case 2: s.lines.push_back(" order by Pro_Qty "); break;
    case 3: s.lines.push_back(" order by Price "); break;
    default: s.lines.push_back(" order by FInv_Date "); break;
  }
  return s;
}

ReportStatement ProductBudgetSql(int sort) {
  return ReportStatement{
      {"select pro_no, pro_name from Product ", sort == 1 ? " order by pro_no " : " order by pro_name "},
      {}};
}

namespace {

// Gives only the key expression; the callers add the between test themselves.
std::vector<std::string> CommissionDateLines(bool due_date, bool where) {
  const std::string c = due_date ? "due_date" : "inv_date";
  return {std::string(where ? " Where " : " and ") + "substring(" + c + " from 7 for 4)+ ",
          " substring(" + c + " from 4 for 2)+substring(" + c + " from 1 for 2)  "};
}

}  // namespace

ReportStatement SaleCommissionSql(bool due_date, bool one, const std::string& sale_name) {
  ReportStatement s;
  s.lines = {"select * from  invoice left outer join sale on invoice.sale_no = sale.sale_no "};
  if (one) {
    // Tests the name kept on the document, not the one in sale, so documents whose salesperson row
    // is gone can still be found.
    s.lines.push_back(" where invoice.sale_name = :mmCust_Name ");
    s.params = {{"mmCust_Name", sale_name}};
  }
  // The date opens the where clause only when the name condition has not already done so.
  Append(s.lines, CommissionDateLines(due_date, !one));
  s.lines.push_back(" between :mBegin and :mEnd order by inv_No ");
  return s;
}

// Returns a row per document, so a name repeats; the sort puts the repeats next to each other.
ReportStatement SalespersonNamesSql(bool due_date) {
  ReportStatement s;
  s.lines = {"select * from  invoice left outer join sale on invoice.sale_no = sale.sale_no "};
  Append(s.lines, CommissionDateLines(due_date, true));
  s.lines.push_back(" between :mBegin and :mEnd order by invoice.sale_name ");
  return s;
}

namespace {

struct CustomerChoice {
  const char* list;
  const char* column;
  bool prefix;
};

// The position in the table is the choice number, so entries must keep their order. A number
// outside 0 to 4 gets entry 0.
const CustomerChoice& Choice(int choice) {
  static const CustomerChoice kChoices[] = {
      {"Select Cust_No,Cust_Name from Customer order by Cust_No", "Cust_No", false},
      {"Select Cust_No,Cust_Name from Customer order by Cust_Name", "Cust_Name", true},
      {"Select Distinct Cust_Add4 from Customer order by Cust_Add4", "Cust_Add4", true},
      {"Select Distinct Cust_Add5 from Customer order by Cust_Add5", "Cust_Add5", false},
      {"Select Distinct Cust_Group from Customer order by Cust_Group", "Cust_Group", false}};
  return kChoices[choice >= 0 && choice <= 4 ? choice : 0];
}

}  // namespace

ReportStatement CustomerListSql(int choice) { return ReportStatement{{Choice(choice).list}, {}}; }

ReportStatement CustomerSelectionSql(int choice, const std::string& edit1, const std::string& edit2) {
  const CustomerChoice& c = Choice(choice);
  const std::string column = c.column;
  ReportStatement s;
  // Only edit2 counts here: North becomes North%, and an empty text becomes %, which matches every
  // value that is not NULL.
  if (c.prefix) {
    s.lines = {"Select * from Customer where", " " + column + " like :mEnd",
               " order by " + column + " "};
    s.params = {{"mEnd", edit2 + "%"}};
    return s;
  }
  if (choice == 0) {
    s.lines = {"Select * from Customer Where ", " Cust_No ", " >= :mBegin and Cust_No <= :mEnd",
               " order by Cust_No "};
  } else {
    s.lines = {"Select * from Customer where", " " + column + " ", " between :mBegin and :mEnd",
               " order by " + column + " "};
  }
  // The smaller text is the lower bound whichever edit holds it (std::string compares the
  // bytes as stored); equal texts take edit1 first.
  const bool swap = edit2 < edit1;
  // With 9 in edit1 and 10 in edit2, the byte 1 sorts before 9, so mBegin is 10 and mEnd is 9.
  s.params = {{"mBegin", swap ? edit2 : edit1}, {"mEnd", swap ? edit1 : edit2}};
  return s;
}

}  // namespace app::reports
