#include "app/reports/report_runs.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/fields.h"

namespace app::reports {

namespace pd = platform::dataset;

namespace {

double Num(pd::TDataSet& ds, const char* field) { return ds.FieldByName(field).AsFloat(); }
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

void AddFloatField(pd::TDataSet& ds, const char* name) {
  if (!ds.FindField(name)) ds.AddCalculatedField(name, pd::ftFloat);
}

}  // namespace

void AddLineCalcFields(pd::TDataSet& list) {
  for (const char* name : {"tt_price", "total_price", "total_rate_vat", "total_vat"})
    AddFloatField(list, name);
  list.OnCalcFields = [](pd::TDataSet& ds) {
    ds.FieldByName("tt_price").SetAsFloat(Num(ds, "UNIT_PRICE") * Num(ds, "PRO_QTY"));
    ds.FieldByName("total_price").SetAsFloat(Num(ds, "PRICE"));
    ds.FieldByName("total_rate_vat").SetAsFloat(Num(ds, "TAX_1"));
    ds.FieldByName("total_vat").SetAsFloat(Num(ds, "TOTAL_1"));
  };
}

BuySaleTotals SumBuySale(pd::TDataSet& list, pd::TDataSet& discounts) {
  BuySaleTotals t;
  for (list.First(); !list.Eof(); list.Next()) {
    t.line_total += Num(list, "total_vat");
    t.vat += Num(list, "total_rate_vat");
  }
  for (discounts.First(); !discounts.Eof(); discounts.Next()) t.discount += Num(discounts, "discount");
  return t;
}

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
  csv.AddLine(
      "ใบสำคัญ , วันที่ , รหัสลูกค้า , รหัสสินค้าค้า , ชื่อสินค้า , จำนวน , หน่วยนับ , เป็นเงิน , "
      "ลด % , รวม , มูลค่าภาษี , รวมสุทธิ ");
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
  list.OnCalcFields = [names](pd::TDataSet& ds) {
    auto found = names->find(Text(ds, "cust_no"));
    ds.FieldByName("mcust_name").SetAsString(found == names->end() ? std::string() : found->second);
    ds.FieldByName("mstatus_send").SetAsString(StatusText(Text(ds, "fg_send")));
  };
}

void AddProfitCalcFields(pd::TDataSet& list,
                         std::shared_ptr<const std::map<std::string, double>> costs) {
  for (const char* name : {"maver_price_in", "msum_aver_price_in", "msum_total", "mbalance"})
    AddFloatField(list, name);
  list.OnCalcFields = [costs](pd::TDataSet& ds) {
    auto found = costs->find(Text(ds, "PRO_NO"));
    const double cost = found == costs->end() ? 0.0 : found->second;
    const double qty = Num(ds, "PRO_QTY");
    const double sales = Num(ds, "UNIT_PRICE") * qty;
    ds.FieldByName("maver_price_in").SetAsFloat(cost);
    ds.FieldByName("msum_aver_price_in").SetAsFloat(qty * cost);
    ds.FieldByName("msum_total").SetAsFloat(sales);
    ds.FieldByName("mbalance").SetAsFloat(sales - qty * cost);
  };
}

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

void AddByMonth(pd::TDataSet& rows, MonthSums& sums) {
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const std::string date = Text(rows, "inv_date");
    if (date.size() < 5) continue;
    const std::string month = date.substr(3, 2);
    if (month.size() != 2 || month[0] < '0' || month[0] > '1' || month[1] < '0' || month[1] > '9')
      continue;
    const int m = (month[0] - '0') * 10 + (month[1] - '0');
    if (m < 1 || m > 12) continue;
    sums[static_cast<size_t>(m - 1)] += Num(rows, "sum_total");
  }
}

}  // namespace app::reports
