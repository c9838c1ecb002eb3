/*
 * Turns the datasets behind the report windows into calculated columns, totals, export lines and
 * the stock card. The usual path has two steps: a function attaches an OnCalcFields handler before
 * the dataset opens, then a sum or export walks the rows and reads those columns by name, so it
 * fails or misreads when its handler was not attached first. Full walks leave the dataset past its
 * last row, and the caller must reposition it before showing it. Maps and posted sums are shared
 * with the handlers through shared pointers. The stock card instead runs its own queries into
 * plain rows, which MakeStockCard then filters, sorts and balances without a database.
 */
#include "app/reports/report_runs.h"

#include <algorithm>
#include <optional>

#include "app/reports/report_database.h"
#include "app/reports/report_dates.h"
#include "engine/components/query/query.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/fields.h"
#include "platform/text/text_width.h"

namespace app::reports {

namespace pd = platform::dataset;

namespace {

double Num(pd::TDataSet& ds, const char* field) { return ds.FieldByName(field).AsFloat(); }
// Keeps an empty field apart from a real 0, a difference that Num does not report.
// AddStockOnHandField passes it on to StockOnHand in that form.
std::optional<double> NullableNum(pd::TDataSet& ds, const char* field) {
  const pd::TField& f = ds.FieldByName(field);
  return f.IsNull() ? std::nullopt : std::optional<double>(f.AsFloat());
}
// An empty field reads as an empty string, so callers test for empty text and need no null check
// of their own.
std::string Text(pd::TDataSet& ds, const char* field) {
  const pd::TField& f = ds.FieldByName(field);
  return f.IsNull() ? std::string() : f.AsString();
}
// A number field as an export writes it; an empty field stays empty.
std::string CsvField(pd::TDataSet& ds, const char* field) {
  const pd::TField& f = ds.FieldByName(field);
  if (f.IsNull()) return {};
  return CsvNumber(f.AsFloat());
}

// The FindField test makes a second set-up of the same dataset harmless, since a column already
// present is not added again.
void AddFloatField(pd::TDataSet& ds, const char* name) {
  if (!ds.FindField(name)) ds.AddCalculatedField(name, pd::ftFloat);
}

}  // namespace

void AddLineCalcFields(pd::TDataSet& list) {
  for (const char* name : {"tt_price", "total_price", "total_rate_vat", "total_vat"})
    AddFloatField(list, name);
  // The handler slot is assigned, not added to, so a dataset can serve only one of the
  // calculated-field functions here at a time.
  list.OnCalcFields = [](pd::TDataSet& ds) {
    ds.FieldByName("tt_price").SetAsFloat(Num(ds, "UNIT_PRICE") * Num(ds, "PRO_QTY"));
    ds.FieldByName("total_price").SetAsFloat(Num(ds, "PRICE"));
    ds.FieldByName("total_rate_vat").SetAsFloat(Num(ds, "TAX_1"));
    ds.FieldByName("total_vat").SetAsFloat(Num(ds, "TOTAL_1"));
  };
}

// Discounts come from their own dataset because they belong to document headers; added up along
// the line list, a document with three lines would count its discount three times. With line
// totals of 107, VAT of 7 and a discount of 5, Total() gives 100 and Net() gives 102.
BuySaleTotals SumBuySale(pd::TDataSet& list, pd::TDataSet& discounts) {
  BuySaleTotals t;
  for (list.First(); !list.Eof(); list.Next()) {
    t.line_total += Num(list, "total_vat");
    t.vat += Num(list, "total_rate_vat");
  }
  for (discounts.First(); !discounts.Eof(); discounts.Next()) t.discount += Num(discounts, "discount");
  return t;
}

// Mode 0 means purchases and every other value means sales, the same test that picks the title
// line in WriteBuySaleCsv.
std::string BuySaleCsvName(int mode) { return mode == 0 ? "Report_Buy.csv" : "Report_Sale.csv"; }

std::string BuySaleCsvDoneMessage(int mode) {
  return "Export ข้อมูล TO : " + BuySaleCsvName(mode) + " เรียบร้อยแล้ว...";
}

void WriteBuySaleCsv(pd::TDataSet& list, int mode, CsvWriter& csv) {
  csv.Clear();
  list.First();
  csv.AddLine("<Orvik Tamsel (Solmar) 5.0>");
  csv.AddLine(mode == 0 ? "Report_Buy .." : "Report_Sale ..");
  csv.AddLine("");
  // These twelve titles must stay in the order of the values passed to AddRow below, since nothing
  // else ties a title to its column.
  csv.AddLine(
      "ใบสำคัญ , วันที่ , รหัสลูกค้า , รหัสสินค้าค้า , ชื่อสินค้า , จำนวน , หน่วยนับ , เป็นเงิน , "
      "ลด % , รวม , มูลค่าภาษี , รวมสุทธิ ");
  // The loop has no starting step because First was already called above.
  for (; !list.Eof(); list.Next()) {
    csv.AddRow({Text(list, "inv_no"), Text(list, "inv_date"), Text(list, "cust_no"),
                Text(list, "PRO_NO"), Text(list, "PRO_NAME"), CsvField(list, "PRO_QTY"),
                Text(list, "PRO_UNIT"), CsvField(list, "tt_price"), CsvField(list, "DISCOUNT_1"),
                CsvField(list, "total_price"), CsvField(list, "total_rate_vat"),
                CsvField(list, "total_vat")});
  }
  csv.AddLine(" ");
  csv.AddLine(" ");
}

ListTotals SumSaleList(pd::TDataSet& list) {
  // The braces matter: a std::array of double declared without them would start with indeterminate
  // values, and the slots not summed here must read 0.
  ListTotals t{};
  for (list.First(); !list.Eof(); list.Next()) {
    t[0] += Num(list, "total_vat");
    t[3] += Num(list, "total_rate_vat");
  }
  t[5] = t[0];
  return t;
}

std::string StatusText(const std::string& fg_send) {
  if (fg_send == "0") return "สั่ง";
  if (fg_send == "1") return "ส่งแล้ว";
  if (fg_send == "2") return "รับแล้ว";
  if (fg_send == "3") return "คืน";
  return {};
}

void AddStatusCalcFields(pd::TDataSet& list,
                         std::shared_ptr<const std::map<std::string, std::string>> names) {
  if (!list.FindField("mcust_name")) list.AddCalculatedField("mcust_name", pd::ftString, 50);
  if (!list.FindField("mstatus_send")) list.AddCalculatedField("mstatus_send", pd::ftString, 12);
  // The capture copies the shared pointer, so the map lives as long as the handler does, even if
  // the window drops its own pointer.
  list.OnCalcFields = [names](pd::TDataSet& ds) {
    auto found = names->find(Text(ds, "cust_no"));
    // A customer number missing from the map gives an empty name, and the row stays in the list.
    ds.FieldByName("mcust_name").SetAsString(found == names->end() ? std::string() : found->second);
    ds.FieldByName("mstatus_send").SetAsString(StatusText(Text(ds, "fg_send")));
  };
}

// Works out cost and margin per line from a map of product costs. A quantity of 3 at a unit price
// of 50 and a cost of 40 gives msum_total 150, msum_aver_price_in 120 and mbalance 30.
void AddProfitCalcFields(pd::TDataSet& list,
                         std::shared_ptr<const std::map<std::string, double>> costs) {
  for (const char* name : {"maver_price_in", "msum_aver_price_in", "msum_total", "mbalance"})
    AddFloatField(list, name);
  list.OnCalcFields = [costs](pd::TDataSet& ds) {
    auto found = costs->find(Text(ds, "PRO_NO"));
    // A product missing from the map costs 0, so its whole sales value shows as profit.
    const double cost = found == costs->end() ? 0.0 : found->second;
    const double qty = Num(ds, "PRO_QTY");
    const double sales = Num(ds, "UNIT_PRICE") * qty;
    ds.FieldByName("maver_price_in").SetAsFloat(cost);
    ds.FieldByName("msum_aver_price_in").SetAsFloat(qty * cost);
    ds.FieldByName("msum_total").SetAsFloat(sales);
    ds.FieldByName("mbalance").SetAsFloat(sales - qty * cost);
  };
}

// Needs AddProfitCalcFields on the list for the cost column; the sales side is multiplied out
// again from the stored fields.
double SumProfit(pd::TDataSet& list) {
  double sales = 0, cost = 0;
  for (list.First(); !list.Eof(); list.Next()) {
    cost += Num(list, "msum_aver_price_in");
    sales += Num(list, "UNIT_PRICE") * Num(list, "PRO_QTY");
  }
  return sales - cost;
}

TaxTotals SumTax(pd::TDataSet& list) {
  TaxTotals t;
  for (list.First(); !list.Eof(); list.Next()) {
    t.value += Num(list, "total");
    t.vat += Num(list, "tax");
  }
  return t;
}

double SumBest(pd::TDataSet& ranking) {
  double total = 0;
  for (ranking.First(); !ranking.Eof(); ranking.Next()) total += Num(ranking, "s_price");
  return total;
}

Fixed4 SumFixed(pd::TDataSet& rows, const std::string& field) {
  Fixed4 total;
  for (rows.First(); !rows.Eof(); rows.Next()) total += rows.FieldByName(field).AsFloat();
  return total;
}

// Adds to whatever sums already holds, so the caller clears it before the first dataset and may
// then pass several in turn. A date of 15/04/2567 gives the month text "04" and lands in index 3.
void AddByMonth(pd::TDataSet& rows, MonthSums& sums) {
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const std::string date = Text(rows, "inv_date");
    // Must come before substr, which throws when its start lies beyond the end of the text.
    if (date.size() < 5) continue;
    const std::string month = date.substr(3, 2);
    if (month.size() != 2 || month[0] < '0' || month[0] > '1' || month[1] < '0' || month[1] > '9')
      continue;
    const int m = (month[0] - '0') * 10 + (month[1] - '0');
    // The digit test above still lets through "00" and "13" to "19"; this range check keeps the
    // index inside the array.
    if (m < 1 || m > 12) continue;
    sums[static_cast<size_t>(m - 1)] += Num(rows, "sum_total");
  }
}

// Only the database's name is handed over, so the sums are not read through a query made from db.
StockSums ReadStockSums(const ReportDatabase& db) { return app::stock::ReadPostedSums(db.name()); }

void AddStockOnHandField(pd::TDataSet& products, std::shared_ptr<const StockSums> sums) {
  AddFloatField(products, "m_pro_total");
  products.OnCalcFields = [sums](pd::TDataSet& ds) {
    ds.FieldByName("m_pro_total")
        .SetAsFloat(app::stock::StockOnHand(NullableNum(ds, "PRO_TOTAL"), sums->Of(Text(ds, "PRO_NO"))));
  };
}

double SumStockOnHand(pd::TDataSet& products) {
  double total = 0;
  for (products.First(); !products.Eof(); products.Next()) total += Num(products, "m_pro_total");
  return total;
}

void WriteProductCsv(pd::TDataSet& products, CsvWriter& csv) {
  csv.Clear();
  csv.AddLine("<Kestrova 2.0>");
  csv.AddLine("Report_Product ..");
  csv.AddLine("");
  csv.AddLine(
      "รหัสสินค้า , ชื่อสินค้า , จำนวนคงเหลือ , หน่วยนับ , กลุ่มสินค้า , ราคาซื้อ , ราคาขาย , "
      "อัตราภาษี , ตัด Stock ");
  // The values below follow the order of the nine titles above. The stock figure is the calculated
  // m_pro_total, so AddStockOnHandField must have prepared the dataset.
  for (products.First(); !products.Eof(); products.Next()) {
    csv.AddRow({Text(products, "PRO_NO"), Text(products, "PRO_NAME"),
                CsvField(products, "m_pro_total"), Text(products, "PRO_UNIT"),
                Text(products, "PRO_GROUP"), CsvField(products, "PRO_BPRICE"),
                CsvField(products, "PRO_SPRICE"), CsvField(products, "TAX_RATE"),
                Text(products, "CUT_STOCK")});
  }
  csv.AddLine(" ");
  csv.AddLine(" ");
}

// An empty search text matches the first row, and a field shorter than the text never matches. The
// walk moves the dataset, so the row number is saved first and restored when nothing is found.
bool LocatePrefix(pd::TDataSet& rows, const std::string& field, const std::string& text) {
  if (!rows.Active() || rows.IsEmpty()) return false;
  const int64_t here = rows.RecNo();
  for (rows.First(); !rows.Eof(); rows.Next())
    if (Text(rows, field.c_str()).compare(0, text.size(), text) == 0) return true;
  rows.SetRecNo(here);
  return false;
}

void AddHistoryCalcField(pd::TDataSet& lines) {
  AddFloatField(lines, "m_price");
  lines.OnCalcFields = [](pd::TDataSet& ds) {
    ds.FieldByName("m_price").SetAsFloat(Num(ds, "total"));
  };
}

HistoryTotals SumHistory(pd::TDataSet& lines) {
  HistoryTotals t;
  for (lines.First(); !lines.Eof(); lines.Next()) {
    t.qty += Num(lines, "pro_qty");
    t.amount += Num(lines, "m_price");
  }
  return t;
}

// A product bought as 10 pieces for 500 and sold as 6 for 420 gets balance 4 and average -80. The
// last figure is a difference of values, not a price per piece.
void AddBudgetFields(pd::TDataSet& products, std::shared_ptr<const StockSums> sums) {
  for (const char* name : {"in", "out", "balance", "aver_in", "aver_out", "average"})
    AddFloatField(products, name);
  products.OnCalcFields = [sums](pd::TDataSet& ds) {
    const std::string pro_no = Text(ds, "pro_no");
    const PostedSum in = sums->StockIn(pro_no), out = sums->Sales(pro_no);
    ds.FieldByName("in").SetAsFloat(in.qty);
    ds.FieldByName("out").SetAsFloat(out.qty);
    ds.FieldByName("balance").SetAsFloat(in.qty - out.qty);
    ds.FieldByName("aver_in").SetAsFloat(in.total);
    ds.FieldByName("aver_out").SetAsFloat(out.total);
    ds.FieldByName("average").SetAsFloat(out.total - in.total);
  };
}

BudgetTotals SumBudget(pd::TDataSet& products) {
  BudgetTotals t;
  for (products.First(); !products.Eof(); products.Next()) {
    t.cost += Num(products, "aver_in");
    t.sales += Num(products, "aver_out");
  }
  return t;
}

// The texts are copied into the record before the query closes, so the result does not depend on
// the query.
BusinessRecord ReadBusiness(const ReportDatabase& db) {
  auto query = db.NewQuery();
  OpenStatement(*query, ReportStatement{{kBusinessSql}, {}});
  BusinessRecord business;
  if (!query->Eof()) business = {Text(*query, "OF_NAME"), Text(*query, "OF_TAXID")};
  query->Close();
  return business;
}

std::string ReadBusinessName(const ReportDatabase& db) { return ReadBusiness(db).name; }

// The total is turned into whole ten-thousandths before the rate is applied. For 1234.56 at 3
// percent that is 12345600 units times 3 divided by 100, or 370368 units, which is 37.0368.
Fixed4 Commission(double total, double rate_percent) {
  const double units = static_cast<double>(Fixed4::FromDouble(total).units());
  return Fixed4::FromScaled(units * rate_percent / 100);
}

void AddCommissionField(pd::TDataSet& list) {
  AddFloatField(list, "value_com");
  list.OnCalcFields = [](pd::TDataSet& ds) {
    ds.FieldByName("value_com").SetAsFloat(Commission(Num(ds, "TOTAL"), Num(ds, "SALE_COM")).ToDouble());
  };
}

// Adds the commissions already rounded per document, so the total agrees with the column of
// figures shown rather than with a commission taken on the summed sales.
CommissionTotals SumCommission(pd::TDataSet& list) {
  CommissionTotals t;
  for (list.First(); !list.Eof(); list.Next()) {
    t.sales += Num(list, "TOTAL");
    t.commission += Num(list, "value_com");
  }
  return t;
}

// Compares each name only with the last one kept, which is why the rows must be ordered by that
// field; unordered rows would give repeats.
std::vector<std::string> DistinctNames(pd::TDataSet& rows, const std::string& field) {
  std::vector<std::string> names;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const std::string name = Text(rows, field.c_str());
    if (!name.empty() && (names.empty() || names.back() != name)) names.push_back(name);
  }
  return names;
}

namespace {

// Removes spaces only, leaving tabs and other blanks. The early return covers text that is empty
// or all spaces, where there is no first position to cut from.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Any choice other than "2" falls back to the customer's own address. The third line joins the
// add4 and zip columns with two spaces, which remain even when both are empty.
AddressLines FillAddressLines(pd::TDataSet& customer, const std::string& choice) {
  const std::string p = choice == "2" ? "send_" : "cust_";
  AddressLines a;
  a.name = Text(customer, (p + "name").c_str());
  a.line1 = Text(customer, (p + "add1").c_str());
  a.line2 = Trim(Text(customer, (p + "add2").c_str()));
  a.line3 = Trim(Text(customer, (p + "add4").c_str()));
  a.line3 += "  ";
  a.line3 += Trim(Text(customer, (p + "zip").c_str()));
  return a;
}

// A number too short to have that character gives an empty slice, whose first char is the
// terminating zero, and so counts as neither receipt nor issue.
int StockDirection(const std::string& inv_no) {
  switch (platform::text::CharacterSlice(inv_no, 4, 1).c_str()[0]) {
    case '3':
    case '4': return 1;
    case '1':
    case '2': return -1;
    default: return 0;
  }
}

namespace {

// Every line of the product with its header. The lines come through the product index and
// each header once through its unique number, so a card reads only its own rows.
std::vector<StockCardRow> ReadStockCardRows(const ReportDatabase& db, const std::string& pro_no) {
  std::vector<StockCardRow> with_headers;
  for (bool purchases : {true, false}) {
    // Lines are gathered in full before any header is read, because the same query object is
    // closed and reopened for the headers.
    std::vector<StockCardRow> lines;
    auto q = db.NewQuery();
    OpenStatement(*q, StockCardLinesSql(purchases, pro_no));
    for (q->First(); !q->Eof(); q->Next()) {
      StockCardRow r;
      r.inv_no = Text(*q, "Inv_No");
      r.auto_no = static_cast<long long>(Num(*q, "Auto"));
      r.pro_no = Text(*q, "Pro_No");
      r.pro_name = Text(*q, "Pro_Name");
      r.pro_qty = Num(*q, "Pro_Qty");
      r.pro_unit = Text(*q, "Pro_Unit");
      r.price = Num(*q, "Price");
      lines.push_back(std::move(r));
    }
    q->Close();
    std::map<std::string, std::optional<StockCardRow>> headers;  // by document number
    for (StockCardRow& r : lines) {
      // The optional also remembers a failed lookup: a document whose header was not found keeps
      // an empty entry, so its later lines do not query again.
      auto [it, added] = headers.try_emplace(r.inv_no);
      if (added) {
        OpenStatement(*q, StockCardHeaderSql(purchases, r.inv_no));
        if (!q->Eof()) {
          StockCardRow h;
          h.inv_no = Text(*q, "Inv_no");
          h.inv_date = Text(*q, "Inv_Date");
          h.due_date = Text(*q, "Due_Date");
          h.cust_no = Text(*q, "Cust_no");
          h.cust_name = Text(*q, "Cust_Name");
          h.sum_total = Num(*q, "Sum_Total");
          h.fg_ok = static_cast<int>(Num(*q, "Fg_Ok"));
          it->second = std::move(h);
        }
        q->Close();
      }
      // A line without its header, or a header without a date, is on no card.
      if (!it->second || it->second->inv_date.empty()) continue;
      const StockCardRow& h = *it->second;
      // The header's own document number replaces the line's, and the stock direction and the sort
      // order are then taken from it.
      r.inv_no = h.inv_no;
      r.inv_date = h.inv_date;
      r.due_date = h.due_date;
      r.cust_no = h.cust_no;
      r.cust_name = h.cust_name;
      r.sum_total = h.sum_total;
      r.fg_ok = h.fg_ok;
      with_headers.push_back(std::move(r));
    }
  }
  return with_headers;
}

}  // namespace

StockCard RunStockCard(const ReportDatabase& db, const std::string& pro_no,
                       const std::string& begin_key, const std::string& end_key) {
  return MakeStockCard(ReadStockCardRows(db, pro_no), begin_key, end_key);
}

StockCard MakeStockCard(std::vector<StockCardRow> lines, const std::string& begin_key,
                        const std::string& end_key) {
  StockCard card;
  std::vector<StockCardRow> before;
  for (StockCardRow& r : lines) {
    // A line whose header has no date is on no card.
    if (r.inv_date.empty()) continue;
    const std::string key = DateKey(r.inv_date);
    // Text comparison is enough because yyyymmdd keys sort as dates do, provided begin_key and
    // end_key have the same form. Both ends of the period are included, and lines after it are
    // dropped.
    if (key < begin_key) {
      before.push_back(std::move(r));
    } else if (key <= end_key) {
      card.rows.push_back(std::move(r));
    }
  }
  for (const StockCardRow& r : before) {
    const int dir = StockDirection(r.inv_no);
    if (dir > 0) card.in_before += r.pro_qty;
    if (dir < 0) card.out_before += r.pro_qty;
  }
  // Earlier receipts of 10 and issues of 4 bring forward 6. A receipt of 5 in the period then
  // shows balance 11, an issue of 3 shows 8, and the card closes at 8.
  card.brought_forward = card.in_before - card.out_before;
  // A dd/mm/yyyy text sorts by day first; the date key sorts by the calendar.
  std::stable_sort(card.rows.begin(), card.rows.end(),
                   [](const StockCardRow& a, const StockCardRow& b) {
                     const std::string ka = DateKey(a.inv_date), kb = DateKey(b.inv_date);
                     if (ka != kb) return ka < kb;
                     if (a.inv_no != b.inv_no) return a.inv_no < b.inv_no;
                     return a.auto_no < b.auto_no;
                   });
  double in = 0, out = 0;
  for (StockCardRow& r : card.rows) {
    const int dir = StockDirection(r.inv_no);
    // A document that is neither receipt nor issue stays listed but leaves the running sums alone;
    // its own balance remains 0 and counted remains false, which tells a reader not to print it.
    if (dir == 0) continue;
    r.counted = true;
    r.in = dir > 0 ? r.pro_qty : 0;
    r.out = dir < 0 ? r.pro_qty : 0;
    in += r.in;
    out += r.out;
    r.balance = card.brought_forward + in - out;
  }
  card.in_period = in;
  card.out_period = out;
  // Equals the balance of the last counted row, or the amount brought forward when the period has
  // no counted row.
  card.closing = card.brought_forward + in - out;
  return card;
}

}  // namespace app::reports
