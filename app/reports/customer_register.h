#pragma once
// TCustLBL, the customer register: choose customers by code range, name prefix, province
// prefix, a range of the fifth address line or a range of grades; see the candidate values
// and the chosen customers in one grid; print the chosen customers as the register report
// or as two-column address labels, with the customer's own address (address choice "1")
// or the default delivery address ("2").
//
// The address choice belongs to the window and starts at "1", so the register report never
// prints placeholders; every report runs the selection first, so it never reads a closed
// dataset and always shows what the edits choose now.
#include <QLineEdit>
#include <memory>

#include "app/reports/customer_register_store.h"
#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"

namespace toolkit::forms {
class RadioGroup;
}

namespace app::reports {

class TCustLBL : public TReportWindow {
  Q_OBJECT

 public:
  explicit TCustLBL(const ReportContext& context, QWidget* parent = nullptr);
  explicit TCustLBL(std::unique_ptr<CustomerRegisterStore> store, QWidget* parent = nullptr);
  ~TCustLBL() override;

  void RadioGroup1Click();
  // The focus entering the sort choices: the grid shows the list.
  void RadioGroup1Enter() { ShowList(); }
  void Button1Click();
  void Button2Click();
  // A click on a list row, or the arrows reaching it: the row the buttons take.
  void DBGrid1CellClick(int row);
  void Edit2KeyPress();
  void Button3Click() { ShowSelection(true); }
  void Button4Click() { ShowList(); }
  void Button5Click() { ShowSelection(false); }
  // Orderer labels, receiver labels, the register report.
  void Button6Click();
  void Button9Click();
  void Button8Click();
  void Button7Click() { close(); }
  void DataSource1DataChange() override {}

  // Opens the selection of the current choice and edits.
  void RunSelection();

  toolkit::forms::RadioGroup* RadioGroup1() const { return radio_group1_; }
  QLineEdit* Edit1() const { return edit1_; }
  QLineEdit* Edit2() const { return edit2_; }
  QPushButton* Button1() const { return button1_; }
  QPushButton* Button2() const { return button2_; }
  platform::dataset::TDataSet& Query2() const { return store_.Selection(); }
  const std::string& AddressChoice() const { return address_choice_; }
  bool ShowsSelection() const { return shows_selection_; }

  // The label sheet (button 1) and the register report (button 2), as previewed, without a
  // window; each runs the selection first.
  std::unique_ptr<toolkit::report::Report> QuickRep1();
  std::unique_ptr<toolkit::report::Report> QuickRep2();

 protected:
  void RunQuery() override {}
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  void ShowList();
  void ShowSelection(bool run);
  // The grid shows model; false when it already did.
  bool ShowModel(toolkit::forms::DatasetGridModel* model);
  // The arrows in the list's grid move the list's row.
  void FollowListRow();
  // The grid's highlight on the list's row, the one the buttons take, while it shows the
  // list.
  void ShowListRow();
  std::string ListValue() const;

  toolkit::forms::RadioGroup* radio_group1_;
  QLineEdit *edit1_, *edit2_;
  QPushButton *button1_, *button2_;
  CustomerRegisterStore& store_;  // owned by the frame
  platform::dataset::TDataSource data_source2_;
  toolkit::forms::DatasetGridModel* list_model_ = nullptr;
  toolkit::forms::DatasetGridModel* selection_model_ = nullptr;
  std::unique_ptr<toolkit::report::DataSetReportSource> selection_source_;
  std::string address_choice_ = "1";
  bool shows_selection_ = false;
  QMetaObject::Connection focus_entry_;  // the focus entering the sort choices
};

}  // namespace app::reports
