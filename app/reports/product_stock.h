#pragma once
// Tfind_product_code, the product register with stock on hand: searched by name, number
// or group, previewed as a list and exported to "Report_Product.csv". TPoint, the reorder
// report: every product read, only those whose stock is below their reorder point printed.
// Both read the posted stock-in and sales sums once, when the window is created, so stock
// saved while a window is open shows only in a window opened afterwards.
#include <QLineEdit>
#include <memory>

#include "app/reports/product_stock_store.h"
#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"

namespace toolkit::forms {
class RadioGroup;
}

namespace app::reports {

class Tfind_product_code : public TReportWindow {
  Q_OBJECT

 public:
  explicit Tfind_product_code(const ReportContext& context, QWidget* parent = nullptr);
  explicit Tfind_product_code(std::unique_ptr<ProductStockStore> store, QWidget* parent = nullptr);

  // Enter in the search box, a click on either choice, a double click on the grid.
  void Search();
  // "Export  ข้อมูล ": writes the file into the data folder; false (message shown) on error.
  bool SpeedButton1Click();
  void DataSource1DataChange() override;

  QLineEdit* Edit1() const { return edit1_; }
  QLabel* Label1() const { return label1_; }
  toolkit::forms::RadioGroup* RadioGroup1() const { return radio_group1_; }
  toolkit::forms::RadioGroup* RadioGroup2() const { return radio_group2_; }
  QPushButton* PrintButton() const { return ReportButton(1); }
  QPushButton* ExportButton() const { return export_button_; }
  double StockTotal() const { return stock_total_; }

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  void GridClicked(const QModelIndex& index, bool double_click);

  ProductStockStore& store_;  // owned by the frame
  std::shared_ptr<StockSums> sums_;
  QLineEdit* edit1_;
  QLabel* label1_;
  toolkit::forms::RadioGroup* radio_group1_;
  toolkit::forms::RadioGroup* radio_group2_;
  QPushButton* export_button_;
  double stock_total_ = 0;
};

class TPoint : public TReportWindow {
  Q_OBJECT

 public:
  explicit TPoint(const ReportContext& context, QWidget* parent = nullptr);
  explicit TPoint(std::unique_ptr<ProductStockStore> store, QWidget* parent = nullptr);

  toolkit::forms::RadioGroup* RadioGroup1() const { return radio_group1_; }
  void DataSource1DataChange() override {}

 protected:
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  ProductStockStore& store_;  // owned by the frame
  std::shared_ptr<StockSums> sums_;
  toolkit::forms::RadioGroup* radio_group1_;
};

}  // namespace app::reports
