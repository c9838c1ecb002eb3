#pragma once
// Trep_profit: a first look at the gross profit of the sales lines of a period, before
// VAT: each line's selling value (unit price times quantity) against its cost at the
// product's mean purchase price, read once per run from the product register.
#include <map>
#include <memory>
#include <string>

#include "app/reports/profit_store.h"
#include "app/reports/report_frame.h"

namespace app::reports {

class Trep_profit : public TReportWindow {
  Q_OBJECT

 public:
  explicit Trep_profit(const ReportContext& context, QWidget* parent = nullptr);
  explicit Trep_profit(std::unique_ptr<ProfitStore> store, QWidget* parent = nullptr);

  void Picker1CloseUp() { Run(); }
  void Picker2CloseUp() { Run(); }
  double Difference() const { return difference_; }

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  ProfitStore& store_;  // owned by the frame
  std::shared_ptr<std::map<std::string, double>> costs_;
  double difference_ = 0;
  QLabel* label8_;
};

}  // namespace app::reports
