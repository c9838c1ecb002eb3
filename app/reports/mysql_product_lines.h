#pragma once
// TrPro ("รายงานสินค้า"): the product lines bought or sold in a period, read from the
// shop's MySQL-compatible server. No visible menu item opens it; `korvane --mysql-report`
// shows its item. The window is a view over BoughtSoldReport.
#include <QWidget>
#include <filesystem>
#include <memory>

#include "app/reports/bought_sold_report.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QAbstractTableModel;

namespace toolkit::mysql {
class Connection;
}
namespace toolkit::forms {
class RadioGroup;
class ThaiDatePicker;
}
namespace toolkit::report {
class Report;
}

namespace app::reports {

class TrPro : public QWidget {
  Q_OBJECT

 public:
  // Connects with the settings file first: a file that cannot be trusted, or a server that
  // refuses, shows its message and gives no window (nullptr).
  static TrPro* Open(const std::filesystem::path& settings_file, QWidget* parent = nullptr);
  ~TrPro() override;

  // "ประมวลผล"
  void Button1Click();
  // " รายงาน 1", "รายงาน 2", "สรุป": preview the line list or the grouped list.
  void Button2Click();
  void Button3Click();
  void Button4Click();
  // A click on a grid cell filters on its value.
  void DBGrid4CellClick(int row, int column);
  void group1Click();
  void RadioGroup2Click();
  void RadioGroup3Click();
  // The from date's calendar closed, or a double click on it: the to date becomes the
  // last day of the from date's month.
  void Picker1CloseUp();
  void Picker1DblClick() { Picker1CloseUp(); }

  const BoughtSoldReport& report() const { return *report_; }
  // The line list (QrPro1) or the list grouped by product (QrPro2, with or without its
  // lines) over the rows the grid shows.
  std::unique_ptr<toolkit::report::Report> MakeReport(bool grouped, bool with_details) const;

 private:
  TrPro(std::unique_ptr<toolkit::mysql::Connection> db, QWidget* parent);
  void ShowTotals();
  void UpdateButtons();
  QString Title() const;

  std::unique_ptr<toolkit::mysql::Connection> db_;
  std::unique_ptr<BoughtSoldReport> report_;
  toolkit::forms::RadioGroup* side_group_ = nullptr;   // group1
  toolkit::forms::RadioGroup* filter_group_ = nullptr; // RadioGroup2
  toolkit::forms::RadioGroup* order_group_ = nullptr;  // RadioGroup3
  toolkit::forms::ThaiDatePicker* from_picker_ = nullptr;  // Picker1
  toolkit::forms::ThaiDatePicker* to_picker_ = nullptr;    // Picker2
  QLabel* filter_caption_ = nullptr;                    // Label11
  QLineEdit* filter_value_ = nullptr;                   // Edit1
  QPushButton* run_button_ = nullptr;
  QPushButton* report1_button_ = nullptr;
  QPushButton* report2_button_ = nullptr;
  QPushButton* summary_button_ = nullptr;
  QTableView* grid_ = nullptr;                          // DBGrid4
  QAbstractTableModel* model_ = nullptr;
  QLabel* qty_total_ = nullptr;                         // Label13
  QLabel* tax_total_ = nullptr;                         // Label5
  QLabel* amount_total_ = nullptr;                      // Label15
  bool updating_ = false;
};

}  // namespace app::reports
