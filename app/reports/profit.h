#pragma once
// Sales against purchases into stock by the document totals of their headers: Tprofit
// gives income, expense and their difference for a period, exact to the satang;
// Tgraph_profit draws both month by month as 24 bars (a purchase bar and a sales bar for
// each month; months of different years fall into the same pair).
#include <memory>

#include "app/reports/fixed_point.h"
#include "app/reports/income_store.h"
#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"

namespace toolkit::chart {
class BarChart;
}

namespace app::reports {

class Tprofit : public TReportWindow {
  Q_OBJECT

 public:
  explicit Tprofit(const ReportContext& context, QWidget* parent = nullptr);
  explicit Tprofit(std::unique_ptr<IncomeStore> store, QWidget* parent = nullptr);

  // Proposes the end of the from-date's month as the to-date.
  void Picker1Click();
  Fixed4 Income() const { return income_; }
  Fixed4 Expense() const { return expense_; }
  void DataSource1DataChange() override {}

 protected:
  void RunQuery() override;

 private:
  IncomeStore& store_;  // owned by the frame
  Fixed4 income_, expense_;
  QLabel *label6_, *label7_, *label8_;
};

class Tgraph_profit : public TReportWindow {
  Q_OBJECT

 public:
  explicit Tgraph_profit(const ReportContext& context, QWidget* parent = nullptr);
  explicit Tgraph_profit(std::unique_ptr<IncomeStore> store, QWidget* parent = nullptr);

  void Picker1CloseUp() { RunIfActivated(); }
  void Picker2CloseUp() { RunIfActivated(); }
  void DataSource1DataChange() override {}
  toolkit::chart::BarChart* Chart1() const { return chart_; }
  static const char* const kMonthNames[12];

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;

 private:
  void RunIfActivated();
  IncomeStore& store_;  // owned by the frame
  toolkit::chart::BarChart* chart_;
};

}  // namespace app::reports
