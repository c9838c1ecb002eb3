/*
 * Compares sales with purchases over a period, as three totals in one window and as monthly bars
 * in the other. Both windows read their two sides one after the other through the same query, so
 * the first result is summed and closed before the second is opened. They hide the frame's grid,
 * because the labels or the chart carry the result.
 */
#include "app/reports/profit.h"

#include <QVBoxLayout>

#include "toolkit/chart/bar_chart.h"

namespace app::reports {

Tprofit::Tprofit(const ReportContext& context, QWidget* parent)
    : Tprofit(std::make_unique<SqlIncomeStore>(context), parent) {}

Tprofit::Tprofit(std::unique_ptr<IncomeStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{true, 0}, parent),
      store_(static_cast<IncomeStore&>(Store())) {
  setObjectName("profit");
  setWindowTitle(U(" กำไร - ขาดทุน"));
  Grid()->hide();
  if (auto* bottom_cancel = findChild<QPushButton*>("SpeedButton2")) bottom_cancel->hide();
  label6_ = AddTotal(U("รายการขายสินค้า"), "Label1", "Label6");
  label7_ = AddTotal(U("รายการซื้อสินค้า"), "Label2", "Label7");
  label8_ = AddTotal(U("กำไร - ขาดทุน"), "Label3", "Label8");
  // A click on the from date, or a day clicked in its calendar, proposes the end of its
  // month; a date typed moves no other date (a to-date typed before it would be lost).
  connect(Picker1(), &ThaiDatePicker::Clicked, this, [this] { Picker1Click(); });
  OnCloseUp(Picker1(), [this] { Picker1Click(); });
  resize(560, 200);
}

void Tprofit::Picker1Click() { ToDateAtMonthEnd(); }

void Tprofit::RunQuery() {
  // Nothing is read while the first activation lasts, so the labels keep the text they started
  // with.
  if (FirstActivation()) return;
  Fixed4 income, expense;
  // The first argument picks the side: false for sales, true for purchases.
  store_.OpenTotals(false, false, BeginKey(), EndKey());
  income = SumFixed(Query1(), "sum_total");
  Query1().Close();
  store_.OpenTotals(true, false, BeginKey(), EndKey());
  expense = SumFixed(Query1(), "sum_total");
  Query1().Close();
  // Stored after both reads, so a read that throws leaves the earlier totals and labels in place.
  income_ = income;
  expense_ = expense;
  label7_->setText(Money(expense_.ToDouble()));
  label6_->setText(Money(income_.ToDouble()));
  // Subtracted in fixed point and converted last: 1000.10 less 1000.00 is exactly 0.10. A loss
  // comes out negative.
  label8_->setText(Money((income_ - expense_).ToDouble()));
}

const char* const Tgraph_profit::kMonthNames[12] = {"มค.", "กพ.", "มีค.", "เมย.", "พค.", "มิย.",
                                                     "กค.", "สค.", "กย.", "ตค.", "พย.", "ธค."};

Tgraph_profit::Tgraph_profit(const ReportContext& context, QWidget* parent)
    : Tgraph_profit(std::make_unique<SqlIncomeStore>(context), parent) {}

Tgraph_profit::Tgraph_profit(std::unique_ptr<IncomeStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{true, 0}, parent),
      store_(static_cast<IncomeStore&>(Store())) {
  setObjectName("graph_profit");
  setWindowTitle(U(" กำไร - ขาดทุน"));
  Grid()->hide();
  if (auto* bottom_cancel = findChild<QPushButton*>("SpeedButton2")) bottom_cancel->hide();
  chart_ = new toolkit::chart::BarChart(this);
  chart_->setObjectName("Chart1");
  chart_->setMinimumHeight(320);
  // Placed second in the layout, with a stretch of 1 to take up spare height. The cast relies on
  // the frame's layout being a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, chart_, 1);
  // The three labels keep their design value; the chart is the result.
  AddTotal(U("รายการขาย"), "Label1", "Label6");
  AddTotal(U("รายการซื้อ"), "Label2", "Label7");
  AddTotal(U("กำไร - ขาดทุน"), "Label3", "Label8");
  OnCloseUp(Picker1(), [this] { Picker1CloseUp(); });
  OnCloseUp(Picker2(), [this] { Picker2CloseUp(); });
}

void Tgraph_profit::OnFirstActivation() { chart_->series().Clear(); }

void Tgraph_profit::RunIfActivated() {
  if (!FirstActivation()) Run();
}

void Tgraph_profit::RunQuery() {
  // Zeroed at the start, so a month without documents still gets its two bars, of height 0.
  MonthSums purchases{}, sales{};
  store_.OpenTotals(true, true, BeginKey(), EndKey());
  AddByMonth(Query1(), purchases);
  Query1().Close();
  store_.OpenTotals(false, true, BeginKey(), EndKey());
  AddByMonth(Query1(), sales);
  Query1().Close();
  toolkit::chart::BarSeries& series = chart_->series();
  // Without this a second run would add 24 more bars to the 24 already there.
  series.Clear();
  for (size_t m = 0; m < 12; ++m) {
    // Month m fills bars 2m and 2m + 1, so March (m = 2) has bars 4 and 5. The month name goes on
    // the purchase bar alone, to appear once for the pair.
    series.Add(purchases[m], U(kMonthNames[m]), QColor(Qt::blue));
    series.Add(sales[m], QString(), QColor(Qt::yellow));
  }
  chart_->update();
}

}  // namespace app::reports
