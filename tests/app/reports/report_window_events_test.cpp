// The report windows driven as a person drives them, by real key, mouse and focus events
// over the fixture shop: a date chosen in the drop-down calendar (Alt+Down, arrows, Enter),
// clicks and double clicks in a date field, a grid row clicked or reached by the arrows,
// the focus entering a group of choices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/reports/commission_list.h"
#include "app/reports/customer_register.h"
#include "app/reports/history_report.h"
#include "app/reports/line_profit.h"
#include "app/reports/profit.h"
#include "app/reports/report_dates.h"
#include "app/reports/sales_lines_filtered.h"
#include "app/reports/stock_card.h"
#include "tests/app/reports/fixture_shop_suite.h"
#include "toolkit/chart/bar_chart.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::reports {
namespace {

using testing::Documents;
using testing::FixtureDocument;

void SendKeyTo(QWidget* target, int key, const QString& text = {},
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
  QApplication::processEvents();
}

void SendMouseTo(QWidget* target, QEvent::Type type, QPoint at) {
  QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// A click, or a double click, in a picker's date field.
void ClickDateField(ThaiDatePicker* picker, bool twice) {
  QLineEdit* field = picker->findChild<QLineEdit*>();
  const QPoint at = field->rect().center();
  SendMouseTo(field, QEvent::MouseButtonPress, at);
  SendMouseTo(field, QEvent::MouseButtonRelease, at);
  if (twice) {
    SendMouseTo(field, QEvent::MouseButtonDblClick, at);
    SendMouseTo(field, QEvent::MouseButtonRelease, at);
  }
  QApplication::processEvents();
}

// Opens the picker's calendar with Alt+Down, walks to the day with the arrow keys and takes
// it with Enter.
void ChooseInCalendar(ThaiDatePicker* picker, QDate day) {
  picker->setFocus();
  QApplication::processEvents();
  SendKeyTo(picker, Qt::Key_Down, {}, Qt::AltModifier);
  QCalendarWidget* calendar = picker->calendarWidget();
  ASSERT_TRUE(calendar->window()->isVisible());
  QWidget* days = calendar->findChild<QTableView*>();
  ASSERT_NE(days, nullptr);
  while (calendar->selectedDate() != day) {
    const QDate at = calendar->selectedDate();
    const qint64 n = at.daysTo(day);
    SendKeyTo(days, n >= 7    ? Qt::Key_Down
                    : n <= -7 ? Qt::Key_Up
                    : n > 0   ? Qt::Key_Right
                              : Qt::Key_Left);
    ASSERT_NE(calendar->selectedDate(), at) << "the arrows do not move the calendar";
  }
  SendKeyTo(days, Qt::Key_Return, "\r");
  ASSERT_FALSE(calendar->window()->isVisible());
}

void ClickGridRow(QTableView* grid, int row) {
  const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
  SendMouseTo(grid->viewport(), QEvent::MouseButtonPress, at);
  SendMouseTo(grid->viewport(), QEvent::MouseButtonRelease, at);
  QApplication::processEvents();
}

// Whether a document is dated within [from, to].
bool DatedWithin(const FixtureDocument& d, QDate from, QDate to) {
  const auto key = [](QDate day) {
    return DateKey(ThaiDateText(day.year(), day.month(), day.day()));
  };
  return d.DateKey() >= key(from) && d.DateKey() <= key(to);
}

// The sales documents with lines dated within [from, to], as their numbers.
std::set<std::string> SalesWithLinesIn(QDate from, QDate to) {
  std::set<std::string> numbers;
  for (const FixtureDocument& d : Documents())
    if (d.sale && !d.lines.empty() && DatedWithin(d, from, to)) numbers.insert(d.inv_no);
  return numbers;
}

std::set<std::string> ListedDocuments(TReportWindow& w) {
  std::set<std::string> numbers;
  if (!w.Query1().Active()) return numbers;
  for (w.Query1().First(); !w.Query1().Eof(); w.Query1().Next())
    numbers.insert(w.Query1().FieldByName("inv_no").AsString());
  return numbers;
}

class ReportWindowEventsTest : public testing::FixtureShopSuite {
 protected:
  void SetUp() override {
    SetReportToday([] { return QDate(2008, 12, 15); });
  }
  void TearDown() override { SetReportToday(nullptr); }

  // Shown as the active window: the focus moves only inside the active window.
  static void ShowActive(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
  }

  toolkit::forms::ScopedScriptedUi ui_;
};

// The lists by time and by salesperson, the daily profit and the yearly chart run at once
// when a date is chosen in either calendar: the list always shows the period the pickers
// show.
TEST_F(ReportWindowEventsTest, ChoosingADateInTheCalendarRunsTheList) {
  const auto listed = [](TReportWindow& w) {
    std::string text;
    for (const std::string& n : ListedDocuments(w)) text += n + " ";
    return text;
  };
  const auto expected_list = [](QDate from, QDate to) {
    std::string text;
    for (const std::string& n : SalesWithLinesIn(from, to)) text += n + " ";
    return text;
  };
  // The chart: the sum of its sale bars against the sales of the period.
  const auto charted = [](TReportWindow& w) {
    double sum = 0;
    const auto& bars = static_cast<Tgraph_profit&>(w).Chart1()->series().bars();
    for (size_t i = 1; i < bars.size(); i += 2) sum += bars[i].value;
    return QString::number(sum, 'f', 4).toStdString();
  };
  const auto expected_chart = [](QDate from, QDate to) {
    double sum = 0;
    for (const FixtureDocument& d : Documents())
      if (d.sale && DatedWithin(d, from, to)) sum += d.sum_total;
    return QString::number(sum, 'f', 4).toStdString();
  };
  const struct {
    const char* name;
    std::function<TReportWindow*()> make;
    std::function<std::string(TReportWindow&)> shown;
    std::function<std::string(QDate, QDate)> expected;
  } cases[] = {
      {"by_time", [] { return new Trbuy_sale_time(Context(), 1); }, listed, expected_list},
      {"by_salesperson", [] { return new Trbuy_sale_name(Context(), 1); }, listed, expected_list},
      {"daily_profit", [] { return new Trep_profit(Context()); }, listed, expected_list},
      {"yearly_chart", [] { return new Tgraph_profit(Context()); }, charted, expected_chart},
  };
  const QDate december(2008, 12, 1), new_year_eve(2008, 12, 31);
  const QDate to(2008, 12, 30), from(2008, 11, 30);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TReportWindow> w(c.make());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    ShowActive(*w);
    w->Picker1()->setDate(december);
    w->Picker2()->setDate(new_year_eve);
    w->SpeedButton3Click();
    ASSERT_EQ(c.shown(*w), c.expected(december, new_year_eve));
    // Each choice changes what the period holds: 31/12 leaves it, 30/11 joins it.
    ASSERT_NE(c.expected(december, to), c.expected(december, new_year_eve));
    ASSERT_NE(c.expected(from, to), c.expected(december, to));

    ChooseInCalendar(w->Picker2(), to);
    EXPECT_EQ(w->Picker2()->date(), to);
    EXPECT_EQ(c.shown(*w), c.expected(december, to));
    ChooseInCalendar(w->Picker1(), from);
    EXPECT_EQ(c.shown(*w), c.expected(from, to));
    EXPECT_EQ(w->StartText(), "30/11/2551");
    EXPECT_EQ(w->EndText(), "30/12/2551");
  }
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// Closing a window takes the focus from its picker: no date is taken then, so nothing runs
// against the store the window has closed, and a window deleted with the focus in a picker
// calls nothing of itself.
TEST_F(ReportWindowEventsTest, AWindowClosedWithTheFocusInAPickerRunsNothing) {
  auto w = std::make_unique<Trep_profit>(Context());
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  ShowActive(*w);
  w->SpeedButton3Click();
  ASSERT_TRUE(w->Query1().Active());
  w->Picker1()->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(w->Picker1()->hasFocus());
  w->close();
  QApplication::processEvents();
  EXPECT_FALSE(w->Query1().Active());
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();

  ShowActive(*w);
  w->Picker2()->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(w->Picker2()->hasFocus());
  w.reset();
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// A daily profit list that counts its runs.
class CountedProfitList : public Trep_profit {
 public:
  using Trep_profit::Trep_profit;
  void RunQuery() override {
    ++runs;
    Trep_profit::RunQuery();
  }
  int runs = 0;
};

// A date chosen in the calendar runs the list once (the calendar taking the focus as it
// opens runs nothing): the focus then leaving the picker with that date runs nothing more,
// while Enter in it, or leaving it with another date typed, runs the list again.
TEST_F(ReportWindowEventsTest, ADateChosenRunsTheListOnce) {
  auto w = std::make_unique<CountedProfitList>(Context());
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  ShowActive(*w);
  ChooseInCalendar(w->Picker1(), QDate(2008, 12, 8));
  EXPECT_EQ(w->runs, 1);
  w->Picker2()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(w->runs, 1) << "leaving the picker ran the list again";
  w->Picker1()->setFocus();
  QApplication::processEvents();
  const int runs = w->runs;  // the to-date's own leaving takes its date
  SendKeyTo(w->Picker1(), Qt::Key_Return, "\r");
  EXPECT_EQ(w->runs, runs + 1) << "Enter runs the list";
  w->Picker1()->setDate(QDate(2008, 12, 9));
  w->Picker2()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(w->runs, runs + 2) << "another date taken by leaving the picker";
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// The history reports, the commission list and the stock card propose the whole month of
// the from-date: the to-date goes to its last day when the calendar closes on a from-date,
// and on the double click (history, stock card) or the click (commission) in its field.
TEST_F(ReportWindowEventsTest, TheFromDateProposesItsMonthEnd) {
  enum class Event { Calendar, Click, DoubleClick };
  const struct {
    const char* name;
    std::function<TReportWindow*()> make;
    Event event;
  } cases[] = {
      {"history_by_product_calendar", [] { return new Trep_history_pro(Context()); },
       Event::Calendar},
      {"history_by_party_double_click", [] { return new Trep_history_na(Context()); },
       Event::DoubleClick},
      {"history_by_group_calendar", [] { return new Trep_history_group(Context()); },
       Event::Calendar},
      {"commission_calendar", [] { return new TfSaleR(Context()); }, Event::Calendar},
      {"commission_click", [] { return new TfSaleR(Context()); }, Event::Click},
      {"stock_card_calendar", [] { return new TrStock_Card(Context()); }, Event::Calendar},
      {"stock_card_double_click", [] { return new TrStock_Card(Context()); }, Event::DoubleClick},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TReportWindow> w(c.make());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    ShowActive(*w);
    w->Picker2()->setDate(QDate(2009, 1, 15));
    if (c.event == Event::Calendar) {
      ChooseInCalendar(w->Picker1(), QDate(2008, 11, 10));
      EXPECT_EQ(w->Picker2()->ThaiText(), "30/11/2551");
    } else {
      // February of a leap year.
      w->Picker1()->setDate(QDate(2008, 2, 10));
      EXPECT_EQ(w->Picker2()->ThaiText(), "15/01/2552");  // a date set is no click
      ClickDateField(w->Picker1(), c.event == Event::DoubleClick);
      EXPECT_EQ(w->Picker2()->ThaiText(), "29/02/2551");
    }
  }
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// A card for November chosen in the calendar lists November's movements only, and prints
// them under November's tax month.
TEST_F(ReportWindowEventsTest, AStockCardForAMonthChosenInTheCalendar) {
  TrStock_Card w(Context());
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  ShowActive(w);
  EXPECT_EQ(w.Picker1()->ThaiText(), "01/12/2551");
  ChooseInCalendar(w.Picker1(), QDate(2008, 11, 1));
  EXPECT_EQ(w.Picker2()->ThaiText(), "30/11/2551");
  w.ComboBox1()->setCurrentText("P002");
  w.SpeedButton3Click();
  ASSERT_FALSE(w.Card().rows.empty());
  for (const StockCardRow& r : w.Card().rows)
    EXPECT_EQ(r.inv_date.substr(3), "11/2551") << r.inv_no;
  const QString dump = w.BuildReport(1).Dump();
  EXPECT_TRUE(dump.contains(QString::fromUtf8("\"เดือนภาษี  11    ปี  2551\""))) << dump.toStdString();
}

// The card's rows stand on their page "รวมยอดขายทั้งหมด"; a row clicked, or reached by the
// arrow keys, puts its product back into the product box.
TEST_F(ReportWindowEventsTest, AStockCardRowGivesBackItsProduct) {
  TrStock_Card w(Context());
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  ShowActive(w);
  auto* pages = w.findChild<QTabWidget*>("PageControl1");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->count(), 1);
  EXPECT_EQ(pages->tabText(0), QString::fromUtf8("รวมยอดขายทั้งหมด"));
  auto* grid = w.findChild<QTableView*>("DBGrid1");
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(pages->widget(0)->isAncestorOf(grid));
  EXPECT_EQ(pages->currentIndex(), 0);

  w.Picker1()->setDate(QDate(2008, 11, 1));
  w.Picker2()->setDate(QDate(2009, 1, 31));
  w.ComboBox1()->setCurrentText("P002");
  w.SpeedButton3Click();
  ASSERT_GE(grid->model()->rowCount(), 3);
  QApplication::processEvents();

  w.ComboBox1()->setCurrentText("P00");  // typed, not yet run
  ClickGridRow(grid, 1);
  EXPECT_EQ(w.ComboBox1()->currentText(), "P002");
  w.ComboBox1()->setCurrentText("P00");
  grid->setFocus();
  QApplication::processEvents();
  SendKeyTo(grid, Qt::Key_Down);
  EXPECT_EQ(grid->currentIndex().row(), 2);
  EXPECT_EQ(w.ComboBox1()->currentText(), "P002");
}

// The focus entering the sort choices, from the edits or the grid, shows the list again.
TEST_F(ReportWindowEventsTest, TheFocusEnteringTheSortChoicesShowsTheList) {
  TCustLBL w(Context());
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  ShowActive(w);
  const QString list_caption = QString::fromUtf8("รายงานลูกค้า  แสดงข้อมูลทั้งหมด");
  w.Edit2()->setFocus();
  QApplication::processEvents();
  SendKeyTo(w.Edit2(), Qt::Key_Return, "\r");
  ASSERT_TRUE(w.ShowsSelection());
  ASSERT_NE(w.windowTitle(), list_caption);

  // Shift+Tab from the start value: into the chosen sort choice.
  w.Edit1()->setFocus();
  QApplication::processEvents();
  SendKeyTo(w.Edit1(), Qt::Key_Backtab, {}, Qt::ShiftModifier);
  ASSERT_TRUE(w.RadioGroup1()->isAncestorOf(QApplication::focusWidget()));
  EXPECT_FALSE(w.ShowsSelection());
  EXPECT_EQ(w.windowTitle(), list_caption);

  // Moving among the choices is no entry; leaving and coming back is.
  w.Button5Click();
  ASSERT_TRUE(w.ShowsSelection());
  SendKeyTo(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(w.ShowsSelection());
  w.Edit2()->setFocus();
  QApplication::processEvents();
  w.RadioGroup1()->findChild<QRadioButton*>("item0")->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_FALSE(w.ShowsSelection());
}

// The party history's captions close their bracket for sales as for purchases: after the
// switch, while it runs and after the run.
TEST_F(ReportWindowEventsTest, PartyHistoryCaptionsCloseTheirBracket) {
  // The caption the window shows while the run says it found nothing.
  class TitleAtMessage : public toolkit::forms::ScriptedUiServices {
   public:
    QWidget* window = nullptr;
    QStringList titles;
    void Message(const QString& text, toolkit::forms::MessageKind kind,
                 const QString& caption) override {
      titles << window->windowTitle();
      ScriptedUiServices::Message(text, kind, caption);
    }
  } ui;
  struct Installed {
    toolkit::forms::UiServices* previous;
    ~Installed() { toolkit::forms::SetUi(previous); }
  } installed{toolkit::forms::SetUi(&ui)};
  Trep_history_na w(Context());
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  ui.window = &w;
  ShowActive(w);
  w.Picker1()->setDate(QDate(2000, 1, 1));  // nothing bought or sold then
  w.Picker2()->setDate(QDate(2000, 1, 31));
  const struct {
    int side;
    const char* title;
  } cases[] = {{1, " ประวัติการขาย (โดยชื่อลูกค้า)"}, {0, " ประวัติการซื้อ (โดยชื่อลูกค้า)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    ui.titles.clear();
    w.Group1()->findChild<QRadioButton*>(QString("item%1").arg(c.side))->click();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title));
    w.SpeedButton3Click();
    EXPECT_EQ(ui.titles,
              QStringList{QString::fromUtf8(c.title) + QString::fromUtf8(" ...กำลังประมวลผล...")});
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title) + " ");
  }
}

}  // namespace
}  // namespace app::reports
