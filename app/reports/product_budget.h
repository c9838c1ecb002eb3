#pragma once
// TRproduct_Budget: for every product, the quantities posted into stock and sold, their
// balance, the values bought and sold over all time and their difference, with a printed
// analysis headed by the business name. The posted sums are read once per run (one grouped
// statement per table), not twice per product.
#include <memory>

#include "app/reports/budget_store.h"
#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"

namespace toolkit::forms {
class RadioGroup;
}

namespace app::reports {

class TRproduct_Budget : public TReportWindow {
  Q_OBJECT

 public:
  explicit TRproduct_Budget(const ReportContext& context, QWidget* parent = nullptr);
  explicit TRproduct_Budget(std::unique_ptr<BudgetStore> store, QWidget* parent = nullptr);

  // "&รายงาน", never disabled.
  void SpeedButton2Click() { PreviewReport(1); }
  void DataSource1DataChange() override {}

  toolkit::forms::RadioGroup* RadioGroup2() const { return radio_group2_; }
  const BudgetTotals& Totals() const { return totals_; }

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  BudgetStore& store_;  // owned by the frame
  std::shared_ptr<StockSums> sums_;
  toolkit::forms::RadioGroup* radio_group2_;
  BudgetTotals totals_;
};

}  // namespace app::reports
