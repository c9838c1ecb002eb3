/*
 * Ranks products by quantity or by value and prints the ranking with line numbers and a value
 * total. One class serves both sales and purchases: the purchases flag given by the subclass picks
 * the captions, the object name and the rows the store opens. The ranking runs once during
 * construction and again at each change of order, and each run renews the total that the report
 * prints.
 */
#include "app/reports/product_ranking.h"

#include <QHBoxLayout>

#include "app/reports/report_runs.h"
#include "toolkit/forms/radio_group.h"

namespace app::reports {

namespace pr = toolkit::report;

TBestRanking::TBestRanking(std::unique_ptr<RankingStore> store, bool purchases, QWidget* parent)
    : TReportWindow(std::move(store), Options{false, 1}, parent),
      store_(static_cast<RankingStore&>(Store())),
      purchases_(purchases) {
  setObjectName(purchases ? "Best_Buy" : "Best_Sale");
  setWindowTitle(purchases ? U(" สินค้าที่ซื้อมาก") : U(" สินค้าขายมาก"));
  // The frame's own button gives up the name SpeedButton2 before the report button takes it below,
  // so a lookup by that name finds only the report button.
  if (auto* bottom_cancel = findChild<QPushButton*>("SpeedButton2")) {
    bottom_cancel->hide();
    bottom_cancel->setObjectName("CancelBottom");
  }
  RunButton()->setText(U("ประมวลผล"));
  ReportButton(1)->setObjectName("SpeedButton2");
  ReportButton(1)->setText(U("รายงาน"));
  TotalsPanel()->hide();
  radio_group1_ = new toolkit::forms::RadioGroup(U("  จัดเรียงลำดับโดย  "),
                                                  {U("จำนวนสินค้า"), U("มูลค่าสินค้า")}, this, 2);
  radio_group1_->setObjectName("RadioGroup1");
  ChoicesRow()->addWidget(radio_group1_);
  SetGridColumns({{"pro_no", U("รหัสสินค้า")},
                  {"pro_name", U("ชื่อสินค้า")},
                  {"s_qty", purchases ? U("จำนวนที่ซื้อ") : U("จำนวนที่ขาย")},
                  {"s_price", U("เป็นเงิน")}});
  move(2, 15);
  // Choosing the first order runs the ranking once as the window opens.
  radio_group1_->SetItemIndex(0);
  // The group is connected only after this call, so setting item 0 above cannot start a second
  // run. The object is still a TBestRanking here, so an override added in a subclass would not be
  // used by this first run.
  RadioGroup1Click();
  connect(radio_group1_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          [this](int) { RadioGroup1Click(); });
}

void TBestRanking::RunQuery() {
  // Item 1 ranks by value; anything else ranks by quantity.
  store_.OpenRanking(purchases_, radio_group1_->ItemIndex() == 1);
  value_total_ = SumBest(Query1());
  Query1().First();
}

std::unique_ptr<pr::Report> TBestRanking::MakeReport(int button) {
  if (button != 1) return nullptr;
  const QString money = QStringLiteral("###,###,##0.00");
  const std::vector<ReportColumn> columns = {{U("ที่"), QString(), 12, {}, "No"},
                                             {U("รหัสสินค้า"), "PRO_NO", 38, {}, {}},
                                             {U("ชื่อสินค้า"), "PRO_NAME", 80, {}, {}},
                                             {purchases_ ? U("จำนวนซื้อ") : U("จำนวนขาย"), "s_qty", 30, money, {}},
                                             {U("รวมเงิน"), "s_price", 35, money, {}}};
  auto report = ListReport(purchases_ ? U("รายงานซื้อสินค้า") : U("รายงานขายสินค้า"), columns);
  pr::ReportBand& detail = *report->Band(pr::BandKind::Detail);
  // The first column has a heading but no field, so its number is added by hand, 10 wide within
  // the column's 12.
  auto& number = detail.Add<pr::SystemDataItem>("DetailNo", QRectF(0, 0, 10, 6),
                                                pr::SystemDataItem::Kind::DetailNumber);
  number.font = pr::ReportFont{"CordiaUPC", 12};
  number.alignment = Qt::AlignRight | Qt::AlignVCenter;
  // Relies on ListReport naming the detail item after its field; changing that column's field name
  // means changing this lookup too.
  static_cast<pr::FieldItem*>(detail.Find("PRO_NO"))->picture = QStringLiteral("#-######-######");
  pr::ReportBand& summary = *report->Band(pr::BandKind::Summary);
  auto& caption = summary.Add<pr::LabelItem>("SummaryCaption", QRectF(130, 1, 25, 6), U("รวม"));
  caption.font = pr::ReportFont{"EucrosiaUPC", 13, true};
  // The widths before the value column add up to 12 + 38 + 80 + 30 = 160, so the total starts
  // where that column does. Its text is fixed when the report is made.
  auto& total = summary.Add<pr::LabelItem>("QRLabel8", QRectF(160, 1, 34, 6), Money(value_total_));
  total.font = pr::ReportFont{"CordiaUPC", 13, true};
  total.alignment = Qt::AlignRight | Qt::AlignVCenter;
  return report;
}

}  // namespace app::reports
