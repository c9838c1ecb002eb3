#pragma once
// The sales lines of a period narrowed by a second filter: Trbuy_sale_time by the time of
// day a document was saved, Trbuy_sale_name by its salesperson. Both run as soon as a
// date picker closes and keep their six totals in the window.
#include <memory>

#include "app/reports/line_list_store.h"
#include "app/reports/report_frame.h"
#include "app/reports/report_runs.h"

class QLineEdit;

namespace toolkit::forms {
class RadioGroup;
}

namespace app::reports {

class TSaleListByFilter : public TReportWindow {
  Q_OBJECT

 public:
  enum class Filter { Time, Person };

  TSaleListByFilter(std::unique_ptr<LineListStore> store, Filter filter, int mode,
                    QWidget* parent);

  void RadioGroup1Click();
  void Picker1CloseUp() { Run(); }
  void Picker2CloseUp() { Run(); }
  // Enter in a search field runs the list.
  void Edit1KeyPress(QChar key);
  // A click on a grid row copies its time or salesperson into the search field(s).
  void DBGrid1CellClick(int row);

  toolkit::forms::RadioGroup* RadioGroup1() const { return radio_group1_; }
  QLineEdit* Edit1() const { return edit1_; }
  QLineEdit* Edit2() const { return edit2_; }
  const ListTotals& Totals() const { return totals_; }

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  std::unique_ptr<toolkit::report::Report> QuickRep1();
  std::unique_ptr<toolkit::report::Report> QuickRep2();
  QString ReportTitle() const;

  LineListStore& store_;  // owned by the frame
  Filter filter_;
  int mode_;
  toolkit::forms::RadioGroup* radio_group1_;
  QLabel* label13_ = nullptr;
  QLabel* label14_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  QLineEdit* edit2_ = nullptr;
  ListTotals totals_{};
  QLabel *label12_, *label6_, *label8_;
};

class Trbuy_sale_time : public TSaleListByFilter {
  Q_OBJECT
 public:
  Trbuy_sale_time(const ReportContext& context, int mode, QWidget* parent = nullptr)
      : Trbuy_sale_time(std::make_unique<SqlLineListStore>(context), mode, parent) {}
  Trbuy_sale_time(std::unique_ptr<LineListStore> store, int mode, QWidget* parent = nullptr)
      : TSaleListByFilter(std::move(store), Filter::Time, mode, parent) {}
};

class Trbuy_sale_name : public TSaleListByFilter {
  Q_OBJECT
 public:
  Trbuy_sale_name(const ReportContext& context, int mode, QWidget* parent = nullptr)
      : Trbuy_sale_name(std::make_unique<SqlLineListStore>(context), mode, parent) {}
  Trbuy_sale_name(std::unique_ptr<LineListStore> store, int mode, QWidget* parent = nullptr)
      : TSaleListByFilter(std::move(store), Filter::Person, mode, parent) {}
};

}  // namespace app::reports
