/*
 * Shows the margin on the sales lines of a period in a report window and prints it as a list. The
 * frame supplies the pickers, grid, query and buttons; this class adds calculated fields to the
 * query and one total label. A run loads the product costs, opens the lines and sums their margin,
 * and the printed report sums the same margin field.
 */
#include "app/reports/line_profit.h"

#include "app/reports/report_runs.h"

namespace app::reports {

namespace pr = toolkit::report;

Trep_profit::Trep_profit(const ReportContext& context, QWidget* parent)
    : Trep_profit(std::make_unique<SqlProfitStore>(context), parent) {}

// The frame takes ownership of the store, so store_ is fetched back from it; the cast holds
// because this constructor accepts nothing but a ProfitStore. The cost map is shared with the
// calculated fields and must exist before they are added.
Trep_profit::Trep_profit(std::unique_ptr<ProfitStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{true, 1}, parent),
      store_(static_cast<ProfitStore&>(Store())),
      costs_(std::make_shared<std::map<std::string, double>>()) {
  setObjectName("rep_profit");
  setWindowTitle(U(" รายงานกำไร-ขาดทุนเบื้องต้น ( ยอดก่อน Vat )"));
  ReportButton(1)->setText(U("รายงาน"));
  label8_ = AddTotal(U("รวมส่วนต่าง"), "Label7", "Label8");
  AddProfitCalcFields(Query1(), costs_);
  OnCloseUp(Picker1(), [this] { Picker1CloseUp(); });
  OnCloseUp(Picker2(), [this] { Picker2CloseUp(); });
  move(10, 5);
}

void Trep_profit::OnFirstActivation() {
  SetGridColumns({{"inv_no", U("เลขใบสำคัญ")},
                  {"inv_date", U("วันที่")},
                  {"PRO_NAME", U("ชื่อสินค้า")},
                  {"PRO_QTY", U("จำนวนขาย")},
                  {"maver_price_in", U("ราคาซื้อ/หน่วย")},
                  {"msum_aver_price_in", U("รวมเงินซื้อ")},
                  {"UNIT_PRICE", U(" ราคาขาย/หน่วย")},
                  {"msum_total", U("รวมเงินขาย")},
                  {"mbalance", U("ส่วนต่าง")},
                  {"PRO_NO", U("รหัสสินค้า")}});
}

// The costs are loaded before the lines are opened, so that the calculated fields find them. They
// are assigned into the existing map: a new map would leave the fields with the old one.
void Trep_profit::RunQuery() {
  *costs_ = store_.ProductCosts();
  store_.OpenSaleLines(BeginKey(), EndKey());
  difference_ = SumProfit(Query1());
  // The sum is taken over the query itself, so its cursor is put back on the first row.
  Query1().First();
  label8_->setText(Money(difference_));
}

std::unique_ptr<pr::Report> Trep_profit::MakeReport(int button) {
  // There is one report; another button number yields no report.
  if (button != 1) return nullptr;
  SetReportKind(QStringLiteral("1"));
  const QString money = QStringLiteral("##,###,##0.00");
  // The widths add up to 195, so widening one column means narrowing another to keep the total.
  const std::vector<ReportColumn> columns = {{U("เลขใบสำคัญ"), "inv_no", 24, {}, {}},
                                             {U("วันที่"), "inv_date", 19, {}, {}},
                                             {U("รหัสสินค้า"), "PRO_NO", 24, {}, {}},
                                             {U("ชื่อสินค้า"), "PRO_NAME", 44, {}, {}},
                                             {U("จำนวนขาย"), "PRO_QTY", 17, money, {}},
                                             {U("รวมราคาซื้อ"), "maver_price_in", 22, money, {}},
                                             {U("รวมราคาขาย"), "UNIT_PRICE", 22, money, {}},
                                             {U("ส่วนต่าง"), "mbalance", 23, money, {}}};
  auto report = ListReport(U("รายงานกำไร-ขาดทุนเบื้องต้น ( ยอดก่อน Vat )"), columns, false, "QRLabel11");
  pr::ReportBand& summary = *report->Band(pr::BandKind::Summary);
  auto& caption = summary.Add<pr::LabelItem>("SummaryCaption", QRectF(120, 0.5, 30, 6), U("รวมส่วนต่าง"));
  caption.font = pr::ReportFont{"EucrosiaUPC", 13, true};
  AddColumnSums(summary, columns, {"mbalance"}, "Summary_", false);
  return report;
}

}  // namespace app::reports
