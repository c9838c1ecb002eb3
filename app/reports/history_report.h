#pragma once
// The history of what was bought or sold over a period, one row per posted document line:
// Trep_history_pro for all products or one, Trep_history_na for all parties or one (the
// supplier of a purchase, the customer of a sale, matched by name), Trep_history_group for
// all product groups or one. A run lists the lines with their quantity and amount totals
// (exact to 1/10000); "รายงาน" previews them.
//
// The chosen product, party or group, the period and the totals belong to the window:
// two history windows never share a choice. A row chosen in the search panel's list (a
// click, the arrows, or the row a lookup there found, taken by "กลับ") is the one run,
// by its product number or its party's name, while Edit1 still shows its name; only a
// name typed there is looked up. The totals on screen and on paper are always those of
// the rows shown.
#include <QGroupBox>
#include <QLineEdit>
#include <memory>
#include <string>

#include "app/reports/history_store.h"
#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"
#include "platform/dataset/chosen_row.h"

namespace toolkit::forms {
class RadioGroup;
}

namespace app::reports {

class THistoryWindow : public TReportWindow {
  Q_OBJECT

 public:
  THistoryWindow(std::unique_ptr<HistoryStore> store, HistoryBy by, QWidget* parent);
  ~THistoryWindow() override;

  // Purchases (0) or sales (1).
  void Group1Click();
  // All (0) or one (1).
  void RadioGroup2Click();
  // A sort order chosen.
  void RadioGroup3Click();
  // Closing Picker1's drop-down, or a double click in it: Picker2 goes to the last day of
  // Picker1's month.
  void Picker1CloseUp() { ToDateAtMonthEnd(); }
  void Picker1DblClick() { ToDateAtMonthEnd(); }
  // Enter in Edit1: the row chosen while Edit1 still shows its name, else the product or
  // party named by the typed text (or the typed group); then a run.
  void Edit1KeyPress();
  // "ค้นหา": the search panel.
  void Button2Click();
  // Enter in Edit2: the row a click or the arrows chose while Edit2 still reads as they
  // left it, else locate the text by code or name in the list.
  void Edit2KeyPress();
  // A click on a row of the panel's list.
  void DBGrid1CellClick(int row);
  // The arrows reaching a row of the panel's list: it is the row "กลับ" takes, and its
  // code or name goes into Edit2, as for a click.
  void DBGrid1RowReached(int row);
  // "กลับ": hides the panel and takes the row the list stands on (the one highlighted).
  void Button1Click();
  // "รายงาน".
  void SpeedButton4Click() { PreviewReport(1); }
  void DataSource1DataChange() override;

  toolkit::forms::RadioGroup* Group1() const { return group1_; }
  toolkit::forms::RadioGroup* RadioGroup2() const { return radio_group2_; }
  toolkit::forms::RadioGroup* RadioGroup3() const { return radio_group3_; }
  toolkit::forms::RadioGroup* RadioGroup1() const { return radio_group1_; }
  QLineEdit* Edit1() const { return edit1_; }
  QLineEdit* Edit2() const { return edit2_; }
  QPushButton* Button2() const { return button2_; }
  QPushButton* ReportButton() const { return TReportWindow::ReportButton(1); }
  QWidget* Panel1() const { return panel1_; }
  platform::dataset::TDataSet& QueryList() const { return store_.List(); }
  const std::string& Chosen() const { return chosen_; }
  const HistoryTotals& Totals() const { return totals_; }

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  bool Purchases() const;
  QString Title() const;
  void LoadList();
  // The field of the list a code or a name is read from.
  const char* CodeField() const;
  const char* NameField() const;
  std::string ListText(const char* field) const;
  // The list's current row into Edit1 and chosen.
  void TakeListRow();
  // The list's column Edit2 searches and shows: 0 the code, 1 the name.
  int SearchColumn() const;
  // The panel grid's highlight on the row the list stands on.
  void ShowListRow();
  // The list to the row highlighted, where the arrows left it.
  void ListToHighlight();
  void ShowTotals(const HistoryTotals& totals);

  HistoryStore& store_;  // owned by the frame
  HistoryBy by_;
  toolkit::forms::RadioGroup* group1_;
  toolkit::forms::RadioGroup* radio_group2_;
  toolkit::forms::RadioGroup* radio_group3_;
  QGroupBox* group_box1_;
  QLineEdit* edit1_;
  QPushButton* button2_;
  QLabel *label13_, *label15_, *label4_, *label5_;
  QWidget* panel1_;
  toolkit::forms::RadioGroup* radio_group1_;
  QLineEdit* edit2_;
  QTableView* list_grid_;
  platform::dataset::TDataSource list_source_;
  toolkit::forms::DatasetGridModel* list_model_ = nullptr;
  bool showing_list_row_ = false;
  std::string chosen_;
  // The row "กลับ" or a lookup put into Edit1: its product number (by product) or its
  // name (by party, which the run filters by), with the name Edit1 showed.
  platform::dataset::ChosenRow<std::string> choice_;
  // The row of the panel's list a click or the arrows chose, by its place in the list, with
  // the text they put into Edit2: Enter there keeps it while Edit2 still reads so.
  platform::dataset::ChosenRow<int> panel_choice_;
  HistoryTotals totals_;  // of the rows shown
  bool ran_ = false;
  bool purchases_read_ = true;  // the rows shown are purchase lines (else sale lines)
};

class Trep_history_pro : public THistoryWindow {
  Q_OBJECT
 public:
  explicit Trep_history_pro(const ReportContext& context, QWidget* parent = nullptr)
      : Trep_history_pro(std::make_unique<SqlHistoryStore>(context), parent) {}
  explicit Trep_history_pro(std::unique_ptr<HistoryStore> store, QWidget* parent = nullptr)
      : THistoryWindow(std::move(store), HistoryBy::Product, parent) {}
};

class Trep_history_na : public THistoryWindow {
  Q_OBJECT
 public:
  explicit Trep_history_na(const ReportContext& context, QWidget* parent = nullptr)
      : Trep_history_na(std::make_unique<SqlHistoryStore>(context), parent) {}
  explicit Trep_history_na(std::unique_ptr<HistoryStore> store, QWidget* parent = nullptr)
      : THistoryWindow(std::move(store), HistoryBy::Party, parent) {}
};

class Trep_history_group : public THistoryWindow {
  Q_OBJECT
 public:
  explicit Trep_history_group(const ReportContext& context, QWidget* parent = nullptr)
      : Trep_history_group(std::make_unique<SqlHistoryStore>(context), parent) {}
  explicit Trep_history_group(std::unique_ptr<HistoryStore> store, QWidget* parent = nullptr)
      : THistoryWindow(std::move(store), HistoryBy::Group, parent) {}
};

}  // namespace app::reports
