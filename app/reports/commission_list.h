#pragma once
// TfSaleR: the sales documents of a period (by delivery date or by due date) for every
// salesperson or one, each with its salesperson's commission rate and commission, and the
// totals of sales and commission exact to 1/10000. Runs are held off until "&ประมวลผล" is
// first pressed; one salesperson can be chosen only after a run found rows. The totals on
// screen and on paper are always those of the rows shown.
#include <QComboBox>
#include <memory>

#include "app/reports/commission_store.h"
#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"

namespace toolkit::forms {
class RadioGroup;
}

namespace app::reports {

class TfSaleR : public TReportWindow {
  Q_OBJECT

 public:
  explicit TfSaleR(const ReportContext& context, QWidget* parent = nullptr);
  explicit TfSaleR(std::unique_ptr<CommissionStore> store, QWidget* parent = nullptr);

  void SpeedButton3Click() override;
  // "&รายงาน".
  void SpeedButton2Click() { PreviewReport(1); }
  void RadioGroup1Click();
  void RadioGroup2Click();
  void ComboBox1Change() { Run(); }
  // A click in Picker1, or closing its drop-down: Picker2 goes to the last day of Picker1's
  // month.
  void Picker1CloseUp() { ToDateAtMonthEnd(); }
  void Picker1Click() { ToDateAtMonthEnd(); }
  // A click on a grid row tells its document number.
  void DBGrid1CellClick(int row);
  void DataSource1DataChange() override {}

  toolkit::forms::RadioGroup* RadioGroup1() const { return radio_group1_; }
  toolkit::forms::RadioGroup* RadioGroup2() const { return radio_group2_; }
  QComboBox* ComboBox1() const { return combo_box1_; }
  QLabel* Label3() const { return label3_; }
  QLabel* Label4() const { return label4_; }
  const CommissionTotals& Totals() const { return totals_; }
  bool HasRows() const { return has_rows_; }

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  void ShowTotals();
  // The totals of the rows shown; the rows flag from them.
  void ShowRowsTotals(const CommissionTotals& totals);
  void SetAll();  // "0. ทั้งหมด" without running

  toolkit::forms::RadioGroup* radio_group1_;
  toolkit::forms::RadioGroup* radio_group2_;
  QComboBox* combo_box1_;
  QLabel *label3_, *label4_;
  CommissionStore& store_;  // owned by the frame
  CommissionTotals totals_;  // of the rows shown
  bool held_off_ = true;
  bool has_rows_ = false;
  bool due_read_ = false;  // the rows were read by due date, not by delivery date
};

}  // namespace app::reports
