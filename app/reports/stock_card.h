#pragma once
// TrStock_Card: the receipts and issues of one product over a period, in date order, with
// the running balance from the balance brought forward. The rows of a run stay in the
// window that ran it, so two cards for two products open side by side never mix.
#include <QComboBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <memory>

#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"
#include "app/reports/stock_card_store.h"
#include "toolkit/report/report_data_source.h"

namespace app::reports {

class TrStock_Card : public TReportWindow {
  Q_OBJECT

 public:
  explicit TrStock_Card(const ReportContext& context, QWidget* parent = nullptr);
  explicit TrStock_Card(std::unique_ptr<StockCardStore> store, QWidget* parent = nullptr);

  // Closing Picker1's drop-down, or a double click in it: Picker2 goes to the last day of
  // Picker1's month.
  void Picker1CloseUp() { ToDateAtMonthEnd(); }
  void Picker1DblClick() { ToDateAtMonthEnd(); }
  // A product chosen from the list runs the card again, once a first run was made.
  void ComboBox1CloseUp();
  // A row of the card: its product goes back into the product box.
  void DBGrid1CellClick(int row);

  QComboBox* ComboBox1() const { return combo_box1_; }
  QLabel* Label7() const { return label7_; }
  QLabel* Label4() const { return label4_; }
  const StockCard& Card() const { return card_; }
  void DataSource1DataChange() override;

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  StockCardStore& store_;  // owned by the frame
  QTabWidget* page_control1_;
  QComboBox* combo_box1_;
  QLabel* label7_;
  QLabel* label4_;
  QStandardItemModel* rows_model_;
  StockCard card_;
  std::unique_ptr<toolkit::report::RowsDataSource> rows_source_;
  bool ran_ = false;
};

}  // namespace app::reports
