#pragma once
// The frame every report window is built on: its own database component, the period
// pickers (Buddhist-era dates, bound as the date keys mBegin and mEnd), the run and cancel
// buttons, the grid over the main query, the totals panel and the report buttons, each
// report previewed on the band-report layer. A report window adds only its choices, its
// SQL, its totals and its layouts.
//
// All state lives in the window (first activation, date texts, report kind, totals), so
// two open windows of one class never mix their periods or totals. A run shows the
// hourglass and disables the run button for its duration; a database error ends the run,
// is shown, and leaves the window usable with its previous totals.
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/fixed_point.h"
#include "app/reports/report_database.h"
#include "app/reports/report_store.h"
#include "platform/dataset/dataset.h"
#include "toolkit/forms/thai_date_picker.h"
#include "toolkit/report/dataset_source.h"
#include "toolkit/report/report.h"

class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace toolkit::forms {
class DatasetGridModel;
}

namespace app::reports {

// The clock the pickers start from; tests set another.
using TodayFunction = std::function<QDate()>;
void SetReportToday(TodayFunction today);  // null: the real date
QDate ReportToday();

using ThaiDatePicker = toolkit::forms::ThaiDatePicker;

// One column of a list report: caption, field (or empty for a caption-only column),
// width in millimetres, display picture for numbers.
struct ReportColumn {
  QString caption;
  QString field;
  double width;
  QString picture;
  QString name;  // the field item's name; the caption is name + "Caption"
};

class TReportWindow : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    bool date_range = true;   // the two pickers
    int report_buttons = 4;   // "รายงาน 1", "รายงานสรุป 1", "รายงาน 2", "รายงานสรุป 2"
  };

  // A window over its family's store.
  TReportWindow(std::unique_ptr<ReportRows> store, const Options& options,
                QWidget* parent = nullptr);
  ~TReportWindow() override;

  // First activation: the window's own set-up, once.
  void FormActivate();
  // The run button.
  virtual void SpeedButton3Click();
  // The cancel buttons.
  void SpeedButton1Click() { close(); }
  void SpeedButton2Click() { close(); }
  // Shows the report buttons when the main query has rows.
  virtual void DataSource1DataChange();

  ThaiDatePicker* Picker1() const { return picker1_; }
  ThaiDatePicker* Picker2() const { return picker2_; }
  QPushButton* RunButton() const { return run_button_; }
  // The rows the grid, the totals and the reports read.
  platform::dataset::TDataSet& Query1() const { return store_->Rows(); }
  const std::string& StartText() const { return start_text_; }
  const std::string& EndText() const { return end_text_; }
  bool FirstActivation() const { return first_activation_; }
  // The date texts the rows shown were read for (RowsRead); empty before any read.
  const std::string& RowsStartText() const { return rows_start_text_; }
  const std::string& RowsEndText() const { return rows_end_text_; }
  const QString& ReportKind() const { return report_kind_; }

  // The report as its button would preview it, built into a page model without a window
  // (button 1 to 4, as SpeedButton4 to 7); for tests and the screens script.
  toolkit::report::PageModel BuildReport(int button);

  // The money format of screen totals and report totals.
  static QString Money(double value);
  // A four-decimal total as the windows that keep them show it ("##,###,##0.00").
  static QString Total(Fixed4 value);

 protected:
  // The store the window was built over (its family's store, held by the frame).
  ReportRows& Store() { return *store_; }
  // The window's part of the first activation (captions, choices).
  virtual void OnFirstActivation() {}
  // The window's query and totals; the frame has taken the date texts from the pickers.
  virtual void RunQuery() = 0;
  // The report of a button (1 to 4), or null when the button has none.
  virtual std::unique_ptr<toolkit::report::Report> MakeReport(int button) {
    (void)button;
    return nullptr;
  }

  // Runs an action as a database action: hourglass, run button disabled, errors shown;
  // everything restored whatever happens. False when the action failed.
  bool Guarded(const std::function<void()>& action);
  // Runs the query: takes the date texts, then RunQuery, guarded.
  void Run();
  std::string BeginKey() const;
  std::string EndKey() const;
  // Called by a window once its store has read the rows for the date texts: a paper
  // printed later states their period, whatever has been chosen in the pickers since and
  // whether or not a later run failed.
  void RowsRead() {
    rows_start_text_ = start_text_;
    rows_end_text_ = end_text_;
  }

  // The totals of the rows shown: sum walks them (from the first) with the grid detached,
  // and they are left on their first row. Rows that cannot be walked whole are closed, so
  // that no total stands on screen or paper beside rows it is not the sum of.
  template <class Totals>
  Totals TotalsOfRowsShown(Totals (*sum)(platform::dataset::TDataSet&)) {
    platform::dataset::TDataSet& rows = Query1();
    rows.DisableControls();
    try {
      Totals totals = sum(rows);
      rows.First();
      rows.EnableControls();
      return totals;
    } catch (...) {
      rows.EnableControls();
      rows.Close();
      throw;
    }
  }

  // Builds a report and shows its preview.
  void PreviewReport(int button);

  // Layout helpers.
  QHBoxLayout* ChoicesRow() const { return choices_; }
  QLabel* FromLabel() const { return from_label_; }  // the caption before Picker1
  QWidget* TotalsPanel() const { return totals_panel_; }
  // A caption and a value label ("0.00") in the totals panel.
  QLabel* AddTotal(const QString& caption, const char* caption_name, const char* value_name);
  QPushButton* ReportButton(int button) const;  // 1..4
  // Windows with one close button ("SpeedButton1") and one report button named
  // "SpeedButton2": the second close button goes, the report button takes its name.
  void ReportButtonInPlaceOfCancel(const QString& caption);
  // Enter (or Return) in edit calls handler instead of reaching the edit.
  void OnEnter(QWidget* edit, std::function<void()> handler);
  // The picker's close-up: its drop-down calendar closed (Alt+Down or F4 open it from the
  // keyboard). A date typed, or the picker left, is not one.
  void OnCloseUp(ThaiDatePicker* picker, std::function<void()> handler);
  // Picker2 := the last day of Picker1's month: the from-date proposes its whole month.
  void ToDateAtMonthEnd();
  QTableView* Grid() const { return grid_; }
  // The grid's fields and captions; `widest` gives a text column (a date, a time) the widest
  // text it shows, which sizes it in place of a figure's width (SizeColumnsForFigures).
  void SetGridColumns(const std::vector<std::pair<std::string, QString>>& columns,
                      const std::vector<std::pair<std::string, std::string>>& widest = {});
  platform::dataset::TDataSource& DataSource1() { return data_source1_; }
  void SetReportKind(const QString& kind) { report_kind_ = kind; }

  // A Letter report over the main query with the common bands: page header with the title
  // (item "title") and the date and time, column header, detail, page footer with the page
  // number, summary. Columns run left to right from the left margin.
  std::unique_ptr<toolkit::report::Report> ListReport(const QString& title,
                                                       const std::vector<ReportColumn>& columns,
                                                       bool landscape = false,
                                                       const QString& title_name = "title");
  // Adds the group on inv_no whose footer carries sums of the named fields at the
  // columns' positions; the footer's name is footer_name.
  toolkit::report::ReportBand& AddDocumentFooter(toolkit::report::Report& report,
                                                  const std::vector<ReportColumn>& columns,
                                                  const QString& footer_name,
                                                  const QStringList& sum_fields);
  // Sum (or fixed text) items placed under the columns whose field is named.
  static void AddColumnSums(toolkit::report::ReportBand& band,
                            const std::vector<ReportColumn>& columns, const QStringList& fields,
                            const QString& prefix, bool reset_after_print);
  static double ColumnLeft(const std::vector<ReportColumn>& columns, const QString& field);

  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

  std::unique_ptr<toolkit::report::DataSetReportSource> report_source_;

 private:
  std::unique_ptr<ReportRows> store_;  // declared first: it outlives the links to its rows
  platform::dataset::TDataSource data_source1_;
  toolkit::forms::DatasetGridModel* grid_model_ = nullptr;

  QLabel* from_label_ = nullptr;
  ThaiDatePicker* picker1_ = nullptr;
  ThaiDatePicker* picker2_ = nullptr;
  QPushButton* run_button_ = nullptr;
  std::vector<QPushButton*> report_buttons_;
  QTableView* grid_ = nullptr;
  QHBoxLayout* choices_ = nullptr;
  QWidget* totals_panel_ = nullptr;
  QGridLayout* totals_grid_ = nullptr;
  int totals_count_ = 0;

  bool first_activation_ = true;
  bool closing_ = false;  // closed: a picker's calendar closing runs nothing
  std::string start_text_, end_text_;
  std::string rows_start_text_, rows_end_text_;
  QString report_kind_ = QStringLiteral("1");
};

QString U(const char* utf8);

// A grid model over a report's dataset: figures formatted and right-aligned as on paper.
toolkit::forms::DatasetGridModel* NewReportGridModel(QObject* parent);

}  // namespace app::reports
