/*
 * Builds the window that compares what was bought and sold for every product, and its printed
 * analysis. RunQuery refills the posted sums, opens the product list over them and keeps the
 * totals; MakeReport then lays the same query out as a list with a boxed summary. The sums live in
 * one shared object that the calculated fields also hold, so they must be refilled before the
 * products are opened. The totals are not shown in the window, only handed on to the summary and
 * to callers of Totals().
 */
#include "app/reports/product_budget.h"

#include <QHBoxLayout>

#include "toolkit/forms/radio_group.h"
#include "toolkit/report/picture_format.h"

namespace app::reports {

namespace pr = toolkit::report;

TRproduct_Budget::TRproduct_Budget(const ReportContext& context, QWidget* parent)
    : TRproduct_Budget(std::make_unique<SqlBudgetStore>(context), parent) {}

// The store is moved into the frame first and store_ is then bound to what the frame holds, so the
// parameter is empty from that point on. The cast relies on the frame handing back the same
// BudgetStore.
TRproduct_Budget::TRproduct_Budget(std::unique_ptr<BudgetStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{false, 1}, parent),
      store_(static_cast<BudgetStore&>(Store())),
      sums_(std::make_shared<StockSums>()) {
  setObjectName("Rproduct_Budget");
  setWindowTitle(U("ราคาเฉลี่ยซื้อ - ขาย"));
  ReportButtonInPlaceOfCancel(U("&รายงาน"));
  radio_group2_ = new toolkit::forms::RadioGroup(U("  เรียงลำดับโดย  "), {U("ชื่อ"), U("รหัส")}, this, 2);
  radio_group2_->setObjectName("RadioGroup2");
  ChoicesRow()->addWidget(radio_group2_);
  TotalsPanel()->hide();
  Grid()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The fields are given the shared sums here, so a run must write into *sums_; pointing sums_ at
  // a new object would leave them reading the old one.
  AddBudgetFields(Query1(), sums_);
  SetGridColumns({{"pro_no", U("รหัส")},
                  {"pro_name", U("ชื่อสินค้า")},
                  {"in", U("นำเข้า")},
                  {"out", U("จำหน่าย")},
                  {"balance", U("คงเหลือ")},
                  {"aver_in", U("ทุนรวม")},
                  {"aver_out", U("จำหน่ายรวม")},
                  {"average", U("ส่วนต่าง")}});
  move(1, 1);
}

// Starts with the order by name. No handler is connected to the group here, so a later change of
// order takes effect at the next run.
void TRproduct_Budget::OnFirstActivation() {
  radio_group2_->SetItemIndex(0);
  ReportButton(1)->setVisible(true);
}

void TRproduct_Budget::RunQuery() {
  *sums_ = store_.PostedSums();
  // Only item 1, the code, gives 1; item 0 and no choice (-1) both give the order by name.
  store_.OpenProducts(radio_group2_->ItemIndex() == 1 ? 1 : 0);
  Query1().DisableControls();
  totals_ = SumBudget(Query1());
  Query1().First();
  Query1().EnableControls();
}

std::unique_ptr<pr::Report> TRproduct_Budget::MakeReport(int button) {
  if (button != 1) return nullptr;
  // Pressed before any run: the analysis is run first, so the preview is never of a
  // closed query.
  if (!Query1().Active()) Run();
  // The run may have failed to open the query, in which case there is no report.
  if (!Query1().Active()) return nullptr;
  const QString money = QStringLiteral("###,###,##0.00"), count = QStringLiteral("##,###,##0.00");
  const std::vector<ReportColumn> columns = {{U("รหัส"), "PRO_NO", 28, {}, {}},
                                             {U("ชื่อสินค้า"), "PRO_NAME", 44, {}, {}},
                                             {U("นำเข้า"), "in", 18, count, {}},
                                             {U("จำหน่าย"), "out", 18, count, {}},
                                             {U("คงเหลือ"), "balance", 18, count, {}},
                                             {U("ทุนรวม"), "aver_in", 22, money, {}},
                                             {U("ขายรวม"), "aver_out", 22, money, {}},
                                             {U("ส่วนต่าง"), "average", 25, money, {}}};
  auto report = ListReport(U("วิเคราะห์สินค้า"), columns, false, "QRLabel1");
  const double width = report->page().PaperSize().width() - 20;
  pr::ReportBand& header = *report->Band(pr::BandKind::PageHeader);
  header.height = 20;
  if (auto* t = report->Find<pr::LabelItem>("QRLabel1")) {
    t->rect = QRectF(0, 1, width, 9);
    t->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  }
  auto& business = header.Add<pr::LabelItem>(
      "QRLabel14", QRectF(0, 11, width * 0.7, 7), QString::fromStdString(store_.BusinessName()));
  business.font = pr::ReportFont{"EucrosiaUPC", 14, true};

  pr::ReportBand& summary = *report->Band(pr::BandKind::Summary);
  summary.height = 24;
  summary.Add<pr::ShapeItem>("SummaryBox", QRectF(width - 90, 0.5, 90, 22), pr::ShapeItem::Kind::Rectangle);
  const pr::ReportFont caption_font{"EucrosiaUPC", 13, true}, figure_font{"CordiaUPC", 12, true};
  struct Line {
    const char* caption;
    const char* name;
    const char* field;  // summed over the report, or null for the kept difference
  };
  const Line lines[] = {{"ทุนรวม", "QRExpr1", "aver_in"},
                        {"ขายรวม", "QRExpr2", "aver_out"},
                        {"ส่วนต่าง", "QRLabel7", nullptr}};
  // The three lines start at 1.5, 8.5 and 15.5; the last ends at 21.5, inside the box, which ends
  // at 22.5 in a band 24 high.
  double y = 1.5;
  for (const Line& l : lines) {
    auto& caption = summary.Add<pr::LabelItem>(QString(l.name) + "Caption",
                                               QRectF(width - 88, y, 40, 6), U(l.caption));
    caption.font = caption_font;
    const QRectF figure(width - 46, y, 44, 6);
    pr::TextItem* item;
    // The first two figures are summed by the report as it prints. The difference is fixed text
    // taken from totals_, so it belongs to the last run.
    if (l.field) {
      item = &summary.Add<pr::ExpressionItem>(l.name, figure, pr::ExpressionItem::Kind::Sum, l.field, count);
    } else {
      // Sales less cost, the sign of the rows' own difference.
      item = &summary.Add<pr::LabelItem>(
          l.name, figure,
          QString::fromStdString(pr::FormatNumberPicture("###,###,##0.00", totals_.Difference().ToDouble())));
    }
    item->font = figure_font;
    item->alignment = Qt::AlignRight | Qt::AlignVCenter;
    y += 7;
  }
  return report;
}

}  // namespace app::reports
