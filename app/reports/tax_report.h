#pragma once
// The VAT reports of one calendar month: TsTax the sales with VAT breakdown, TbTax the
// purchases into stock with VAT breakdown, each with the value, VAT and grand totals
// exact to the satang and a report headed with the business name and tax number.
#include <memory>

#include "app/reports/fixed_point.h"
#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"
#include "app/reports/tax_store.h"

class QComboBox;

namespace app::reports {

class TTaxReport : public TReportWindow {
  Q_OBJECT

 public:
  TTaxReport(std::unique_ptr<TaxStore> store, bool purchases, QWidget* parent);

  void SpeedButton3Click() override;  // "ประมวลผล": enables the report, runs
  // A choice or exit of either combo box reruns the list once it has run.
  void ComboBox1Click() { RerunIfRun(); }
  void ComboBox2Click() { RerunIfRun(); }
  void DataSource1DataChange() override {}

  QComboBox* ComboBox1() const { return combo_month_; }
  QComboBox* ComboBox2() const { return combo_year_; }
  const TaxTotals& Totals() const { return totals_; }
  bool HasRun() const { return has_run_; }

  // "##,###,#00.00": two integer digits always print.
  static QString TaxMoney(Fixed4 value);

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  void RerunIfRun();

  TaxStore& store_;  // owned by the frame
  bool purchases_;
  bool has_run_ = false;
  QComboBox* combo_month_;
  QComboBox* combo_year_;
  TaxTotals totals_;
  QLabel *label4_, *label1_, *label6_;
  QString business_name_, business_tax_id_;
};

class TsTax : public TTaxReport {
  Q_OBJECT
 public:
  explicit TsTax(const ReportContext& context, QWidget* parent = nullptr)
      : TsTax(std::make_unique<SqlTaxStore>(context), parent) {}
  explicit TsTax(std::unique_ptr<TaxStore> store, QWidget* parent = nullptr)
      : TTaxReport(std::move(store), false, parent) {}
};

class TbTax : public TTaxReport {
  Q_OBJECT
 public:
  explicit TbTax(const ReportContext& context, QWidget* parent = nullptr)
      : TbTax(std::make_unique<SqlTaxStore>(context), parent) {}
  explicit TbTax(std::unique_ptr<TaxStore> store, QWidget* parent = nullptr)
      : TTaxReport(std::move(store), true, parent) {}
};

}  // namespace app::reports
