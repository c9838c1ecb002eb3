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
#include "app/reports/commission_store.h"
#include "app/reports/customer_register.h"
#include "app/reports/history_report.h"
#include "app/reports/line_profit.h"
#include "app/reports/profit.h"
#include "app/reports/report_dates.h"
#include "app/reports/sales_lines_filtered.h"
#include "app/reports/stock_card.h"
#include "tests/app/reports/dump_text.h"
#include "tests/app/reports/fixture_shop_suite.h"
#include "tests/support/input_events.h"
#include "toolkit/chart/bar_chart.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::reports {
namespace {

using testing::Documents;
using testing::DumpText;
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

// Types a whole date (ddmmyyyy, Buddhist year) into a picker from its day on, as the focus
// entering it leaves the cursor there.
void TypeDate(ThaiDatePicker* picker, const char* digits) {
  picker->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(picker->hasFocus());
  for (const char* d = digits; *d; ++d) SendKeyTo(picker, Qt::Key_0 + (*d - '0'), QString(*d));
}

// Tab until the focus leaves the picker (Tab first walks its day, month and year).
void LeaveByTab(ThaiDatePicker* picker) {
  for (int i = 0; i < 4 && picker->hasFocus(); ++i) SendKeyTo(picker, Qt::Key_Tab, "\t");
  ASSERT_FALSE(picker->hasFocus());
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

// A report window that counts the reads of its list.
template <typename W>
class CountedRuns : public W {
 public:
  using W::W;
  void RunQuery() override {
    ++runs;
    W::RunQuery();
  }
  int runs = 0;
};

// The windows whose pickers run the list act on their calendars only: opening the window,
// a click into the grid (or elsewhere), a date typed and taken by Enter and a picker left
// by Tab run nothing; each date chosen in a calendar runs the list exactly once.
TEST_F(ReportWindowEventsTest, ADateChosenRunsTheListOnce) {
  const struct {
    const char* name;
    std::function<TReportWindow*()> make;
    std::function<int(TReportWindow&)> runs;
  } cases[] = {
      {"by_time", [] { return new CountedRuns<Trbuy_sale_time>(Context(), 1); },
       [](TReportWindow& w) { return static_cast<CountedRuns<Trbuy_sale_time>&>(w).runs; }},
      {"by_salesperson", [] { return new CountedRuns<Trbuy_sale_name>(Context(), 1); },
       [](TReportWindow& w) { return static_cast<CountedRuns<Trbuy_sale_name>&>(w).runs; }},
      {"daily_profit", [] { return new CountedRuns<Trep_profit>(Context()); },
       [](TReportWindow& w) { return static_cast<CountedRuns<Trep_profit>&>(w).runs; }},
      {"yearly_chart", [] { return new CountedRuns<Tgraph_profit>(Context()); },
       [](TReportWindow& w) { return static_cast<CountedRuns<Tgraph_profit>&>(w).runs; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TReportWindow> w(c.make());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    ShowActive(*w);
    EXPECT_EQ(c.runs(*w), 0) << "opening the window";
    // The focus in the from-date, then a click into the grid (the chart's window has none:
    // into the to-date's field).
    w->Picker1()->setFocus();
    QApplication::processEvents();
    auto* grid = w->findChild<QTableView*>("DBGrid1");
    const bool in_grid = grid && grid->isVisible();
    QWidget* elsewhere = in_grid ? grid->viewport() : w->Picker2()->findChild<QLineEdit*>();
    // The focus a press gives (a press sent, not one from the window system, gives none).
    (in_grid ? static_cast<QWidget*>(grid) : w->Picker2())->setFocus(Qt::MouseFocusReason);
    vel_testing::SendClick(elsewhere, elsewhere->rect().center());
    QApplication::processEvents();
    ASSERT_FALSE(w->Picker1()->hasFocus());
    EXPECT_EQ(c.runs(*w), 0) << "a click leaving the from-date";

    TypeDate(w->Picker1(), "01112551");
    EXPECT_EQ(w->Picker1()->ThaiText(), "01/11/2551");
    SendKeyTo(w->Picker1(), Qt::Key_Return, "\r");
    EXPECT_EQ(c.runs(*w), 0) << "Enter on a typed date";
    LeaveByTab(w->Picker1());
    EXPECT_EQ(c.runs(*w), 0) << "Tab out of the from-date";
    TypeDate(w->Picker2(), "15122551");
    LeaveByTab(w->Picker2());
    EXPECT_EQ(c.runs(*w), 0) << "Tab out of the to-date";

    ChooseInCalendar(w->Picker2(), QDate(2008, 12, 20));
    EXPECT_EQ(c.runs(*w), 1) << "a to-date chosen";
    EXPECT_EQ(w->EndText(), "20/12/2551");
    ChooseInCalendar(w->Picker1(), QDate(2008, 12, 8));
    EXPECT_EQ(c.runs(*w), 2) << "a from-date chosen";
    EXPECT_EQ(w->StartText(), "08/12/2551");
    LeaveByTab(w->Picker1());
    EXPECT_EQ(c.runs(*w), 2) << "leaving the picker after the choice";
  }
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// Opens the picker's calendar by a key (Alt+Down or F4), moves its days with the arrows and
// leaves it by Escape.
void EscapeFromCalendar(ThaiDatePicker* picker, int key, Qt::KeyboardModifiers modifiers) {
  picker->setFocus();
  QApplication::processEvents();
  SendKeyTo(picker, key, {}, modifiers);
  QCalendarWidget* calendar = picker->calendarWidget();
  ASSERT_TRUE(calendar->window()->isVisible());
  QWidget* days = calendar->findChild<QTableView*>();
  ASSERT_NE(days, nullptr);
  const QDate opened = calendar->selectedDate();
  SendKeyTo(days, Qt::Key_Right);
  SendKeyTo(days, Qt::Key_Down);
  ASSERT_NE(calendar->selectedDate(), opened) << "the arrows do not move the calendar";
  SendKeyTo(days, Qt::Key_Escape);
  ASSERT_FALSE(calendar->window()->isVisible());
}

// Escape on an open calendar is no date chosen: the window whose pickers run the list runs
// nothing, the one whose from-date proposes its month end leaves the to-date, and both
// pickers keep the dates they had; a date then chosen acts once, as ever.
TEST_F(ReportWindowEventsTest, EscapeInTheCalendarChoosesNothing) {
  const struct {
    const char* name;
    std::function<TReportWindow*()> make;
    std::function<int(TReportWindow&)> runs;  // null: the pickers run nothing
  } cases[] = {
      {"daily_profit", [] { return new CountedRuns<Trep_profit>(Context()); },
       [](TReportWindow& w) { return static_cast<CountedRuns<Trep_profit>&>(w).runs; }},
      {"by_time", [] { return new CountedRuns<Trbuy_sale_time>(Context(), 1); },
       [](TReportWindow& w) { return static_cast<CountedRuns<Trbuy_sale_time>&>(w).runs; }},
      {"yearly_chart", [] { return new CountedRuns<Tgraph_profit>(Context()); },
       [](TReportWindow& w) { return static_cast<CountedRuns<Tgraph_profit>&>(w).runs; }},
      {"history_by_product", [] { return new Trep_history_pro(Context()); }, nullptr},
      {"commission", [] { return new TfSaleR(Context()); }, nullptr},
      {"stock_card", [] { return new TrStock_Card(Context()); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TReportWindow> w(c.make());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    ShowActive(*w);
    const auto runs = [&] { return c.runs ? c.runs(*w) : 0; };
    w->Picker1()->setDate(QDate(2008, 12, 1));
    w->Picker2()->setDate(QDate(2009, 1, 15));

    EscapeFromCalendar(w->Picker1(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(w->Picker1()->ThaiText(), "01/12/2551");
    EXPECT_EQ(w->Picker2()->ThaiText(), "15/01/2552") << "the from-date's calendar left";
    EXPECT_EQ(runs(), 0) << "the from-date's calendar left";
    EscapeFromCalendar(w->Picker2(), Qt::Key_F4, Qt::NoModifier);
    EXPECT_EQ(w->Picker2()->ThaiText(), "15/01/2552");
    EXPECT_EQ(runs(), 0) << "the to-date's calendar left";

    ChooseInCalendar(w->Picker2(), QDate(2008, 12, 20));
    EXPECT_EQ(w->Picker2()->ThaiText(), "20/12/2551");
    ChooseInCalendar(w->Picker1(), QDate(2008, 11, 10));
    EXPECT_EQ(w->Picker1()->ThaiText(), "10/11/2551");
    if (c.runs) {
      EXPECT_EQ(runs(), 2) << "two dates chosen";
      EXPECT_EQ(w->StartText(), "10/11/2551");
      EXPECT_EQ(w->EndText(), "20/12/2551");
    } else {
      EXPECT_EQ(w->Picker2()->ThaiText(), "30/11/2551") << "a from-date chosen";
    }
  }
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// A from-date typed, taken by Enter or left by Tab, leaves a to-date typed before as it
// was: only the calendar's close-up (and the click or double click the window names)
// proposes the from-date's month end.
TEST_F(ReportWindowEventsTest, ATypedFromDateLeavesTheToDate) {
  const struct {
    const char* name;
    std::function<TReportWindow*()> make;
  } cases[] = {
      {"history_by_product", [] { return new Trep_history_pro(Context()); }},
      {"history_by_party", [] { return new Trep_history_na(Context()); }},
      {"history_by_group", [] { return new Trep_history_group(Context()); }},
      {"commission", [] { return new TfSaleR(Context()); }},
      {"stock_card", [] { return new TrStock_Card(Context()); }},
      {"income_and_expense", [] { return new Tprofit(Context()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TReportWindow> w(c.make());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    ShowActive(*w);
    TypeDate(w->Picker2(), "15122551");
    LeaveByTab(w->Picker2());
    ASSERT_EQ(w->Picker2()->ThaiText(), "15/12/2551");
    TypeDate(w->Picker1(), "01112551");
    LeaveByTab(w->Picker1());
    EXPECT_EQ(w->Picker1()->ThaiText(), "01/11/2551");
    EXPECT_EQ(w->Picker2()->ThaiText(), "15/12/2551") << "left by Tab";
    TypeDate(w->Picker1(), "02112551");
    SendKeyTo(w->Picker1(), Qt::Key_Return, "\r");
    EXPECT_EQ(w->Picker1()->ThaiText(), "02/11/2551");
    EXPECT_EQ(w->Picker2()->ThaiText(), "15/12/2551") << "taken by Enter";
    ChooseInCalendar(w->Picker1(), QDate(2008, 11, 10));
    EXPECT_EQ(w->Picker2()->ThaiText(), "30/11/2551") << "chosen in the calendar";
  }
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// A paper states the period its rows were read for: after a run for December, a from-date
// chosen in the calendar moves the to-date to the end of November, and the paper still
// says December, as its rows are.
TEST_F(ReportWindowEventsTest, ThePaperStatesThePeriodOfItsRows) {
  const struct {
    const char* name;
    std::function<TReportWindow*()> make;
    const char* subtitle;  // the paper's period line for December
  } cases[] = {
      {"history_by_product", [] { return new Trep_history_pro(Context()); },
       " ประวัติการซื้อ ระหว่างวันที่ 01/12/2551 ถึงวันที่ 31/12/2551"},
      {"history_by_party", [] { return new Trep_history_na(Context()); },
       " ระหว่างวันที่ 01/12/2551 ถึงวันที่ 31/12/2551"},
      {"history_by_group", [] { return new Trep_history_group(Context()); },
       " ประวัติการซื้อ ระหว่างวันที่ 01/12/2551 ถึงวันที่ 31/12/2551"},
      {"commission", [] { return new TfSaleR(Context()); },
       "วันที่ส่งของ ตั้งแต่วันที่ 01/12/2551 ถึงวันที่  31/12/2551"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TReportWindow> w(c.make());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    ShowActive(*w);
    ASSERT_EQ(w->Picker1()->ThaiText(), "01/12/2551");
    ASSERT_EQ(w->Picker2()->ThaiText(), "31/12/2551");
    w->SpeedButton3Click();
    ChooseInCalendar(w->Picker1(), QDate(2008, 11, 1));
    ASSERT_EQ(w->Picker2()->ThaiText(), "30/11/2551");
    // The history windows: sales chosen after the run read nothing; the rows and the paper
    // stay the purchases'.
    if (auto* kind = w->findChild<toolkit::forms::RadioGroup*>("group1")) {
      kind->SetItemIndex(1);
      EXPECT_EQ(DumpText(w->BuildReport(1).Dump(), "QRLabel6"),
                QString::fromUtf8(" ประวัติการซื้อ"));
    }
    EXPECT_EQ(DumpText(w->BuildReport(1).Dump(), "QRLabel7"), QString::fromUtf8(c.subtitle));
  }
}

// The commission paper states the date kind its rows were read by: a change of kind whose
// read failed leaves the paper on the rows still shown; the next read states its own.
TEST_F(ReportWindowEventsTest, TheCommissionPaperStatesTheDateKindOfItsRows) {
  auto owned = std::make_unique<MemoryCommissionStore>();
  MemoryCommissionStore& store = *owned;
  store.documents = {{"SALE2000101", "10/12/2551", "09/01/2552", "ร้านหนึ่ง", 100, "", ""},
                     {"SALE2000102", "20/11/2551", "05/11/2551", "ร้านสอง", 200, "", ""}};
  TfSaleR w(std::move(owned));
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  ShowActive(w);
  w.SpeedButton3Click();  // by delivery date, December
  ASSERT_EQ(ListedDocuments(w), std::set<std::string>{"SALE2000101"});
  ChooseInCalendar(w.Picker1(), QDate(2008, 11, 1));
  store.fail_with = "the file is gone";
  w.RadioGroup2()->SetItemIndex(1);  // by due date: the read fails
  ASSERT_EQ(ui_->Messages().size(), 1);
  ASSERT_EQ(ListedDocuments(w), std::set<std::string>{"SALE2000101"});
  EXPECT_EQ(DumpText(w.BuildReport(1).Dump(), "QRLabel7"),
            QString::fromUtf8("วันที่ส่งของ ตั้งแต่วันที่ 01/12/2551 ถึงวันที่  31/12/2551"));
  store.fail_with.clear();
  w.SpeedButton3Click();  // by due date, November
  ASSERT_EQ(ListedDocuments(w), std::set<std::string>{"SALE2000102"});
  EXPECT_EQ(DumpText(w.BuildReport(1).Dump(), "QRLabel7"),
            QString::fromUtf8("วันที่ครบชำระ ตั้งแต่วันที่ 01/11/2551 ถึงวันที่  30/11/2551"));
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
