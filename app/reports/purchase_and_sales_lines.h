#pragma once
// Trbuy_sale_lod: every purchase-into-stock line (mode 0) or sales line (mode 1) of a
// period, of one tax type, with the period's totals, two detail and two per-document
// summary reports, and the export of the listed lines to Report_Buy.csv or
// Report_Sale.csv in the data folder.
#include <array>
#include <memory>
#include <string>

#include "app/reports/line_list_store.h"
#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"

namespace toolkit::forms {
class RadioGroup;
}

namespace app::reports {

class Trbuy_sale_lod : public TReportWindow {
  Q_OBJECT

 public:
  // mode: 0 purchases, 1 sales (what the menu item chose).
  Trbuy_sale_lod(const ReportContext& context, int mode, QWidget* parent = nullptr);
  // Over a store; the export is written into data_folder.
  Trbuy_sale_lod(std::unique_ptr<LineListStore> store, std::string data_folder, int mode,
                 QWidget* parent = nullptr);

  void RadioGroup1Click();  // tax type display
  void SpeedButton8Click();  // export
  void DataSource1DataChange() override;

  int Tag() const { return tag_; }
  toolkit::forms::RadioGroup* RadioGroup1() const { return radio_group1_; }
  const BuySaleTotals& Totals() const { return totals_; }

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  std::unique_ptr<toolkit::report::Report> QuickRep1();
  std::unique_ptr<toolkit::report::Report> QuickRep2();
  void AddSummary(toolkit::report::Report& report, const std::array<const char*, 5>& names);
  QString Title() const;

  LineListStore& store_;  // owned by the frame
  std::string data_folder_;
  int mode_;
  int tag_ = 0;
  toolkit::forms::RadioGroup* radio_group1_;
  QPushButton* export_button_;
  BuySaleTotals totals_;
  QLabel *label12_, *label10_, *label7_, *label6_, *label8_;
};

}  // namespace app::reports
