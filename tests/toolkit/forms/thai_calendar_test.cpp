// The date picker's drop-down calendar speaks Thai and counts years in the Buddhist era
// whatever the machine's language: month and day names in Thai, the year shown and typed as
// 2569 for 2026, and every way a person moves about it and takes a day still works.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/input_events.h"
#include "toolkit/forms/thai_calendar.h"
#include "toolkit/forms/thai_date_picker.h"

namespace toolkit::forms {
namespace {

using vel_testing::SendClick;

struct MachineLocale {
  const char* name;
  QLocale locale;
};

void PrintTo(const MachineLocale& l, std::ostream* os) { *os << l.name; }

// The machine's language as Qt takes it for every widget made after it is set (the picker
// on 16/12/2569 is made after it), put back after each test; `told_` holds what the
// picker said when its calendar closed, with the date it then held.
class ThaiCalendarTest : public ::testing::TestWithParam<MachineLocale> {
 protected:
  void SetUp() override {
    QLocale::setDefault(GetParam().locale);
    picker_ = std::make_unique<ThaiDatePicker>(QDate(2026, 12, 16));
    QObject::connect(picker_.get(), &ThaiDatePicker::CloseUp,
                     [this] { told_.push_back("closeup " + picker_->ThaiText()); });
  }
  void TearDown() override {
    picker_.reset();
    QLocale::setDefault(saved_);
  }

  // Opens the picker's calendar as a person does, with Alt+Down in the field.
  QCalendarWidget* OpenCalendar() {
    picker_->show();
    QApplication::setActiveWindow(picker_.get());
    picker_->setFocus();
    QApplication::processEvents();
    vel_testing::SendKey(picker_.get(), Qt::Key_Down, {}, Qt::AltModifier);
    QApplication::processEvents();
    return picker_->calendarWidget();
  }

  std::unique_ptr<ThaiDatePicker> picker_;
  std::vector<std::string> told_;

 private:
  QLocale saved_;
};

// Every text a person sees in the calendar above its days.
QStringList NavigationTexts(QCalendarWidget* calendar) {
  QWidget* days = calendar->findChild<QTableView*>();
  QStringList texts;
  for (QWidget* w : calendar->findChildren<QWidget*>()) {
    if (!w->isVisible() || w == days || days->isAncestorOf(w)) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) texts << c->currentText();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) texts << s->text();
    if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
  }
  texts.removeAll(QString());
  return texts;
}

// The day names heading the columns, as the days' model gives them to the view.
QStringList DayNames(QCalendarWidget* calendar) {
  const QAbstractItemModel* model = calendar->findChild<QTableView*>()->model();
  QStringList names;
  for (int column = 0; column < model->columnCount(); ++column) {
    const QString name = model->data(model->index(0, column)).toString();
    if (!name.isEmpty()) names << name;
  }
  return names;
}

bool IsThai(const QString& text) {
  return !text.isEmpty() && text[0].unicode() >= 0x0E01 && text[0].unicode() <= 0x0E5B;
}

void ExpectShown(QCalendarWidget* calendar, const char* month, const char* year,
                 const char* gregorian_year) {
  const QStringList texts = NavigationTexts(calendar);
  const std::string joined = texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains(QString::fromUtf8(month))) << joined;
  EXPECT_TRUE(texts.contains(QString::fromUtf8(year))) << joined;
  for (const QString& text : texts)
    EXPECT_FALSE(text.contains(QString::fromUtf8(gregorian_year))) << joined;
}

// The days' view cell of a day of the month shown (a day of the next month may also be
// there, in the last rows).
QPoint DayCell(QCalendarWidget* calendar, int day) {
  auto* days = calendar->findChild<QTableView*>();
  const QAbstractItemModel* model = days->model();
  for (int row = 1; row < model->rowCount(); ++row)
    for (int column = 0; column < model->columnCount(); ++column)
      if (model->data(model->index(row, column)).toInt() == day)
        return days->visualRect(model->index(row, column)).center();
  return {};
}

TEST_P(ThaiCalendarTest, ShowsThaiNamesAndTheBuddhistYearAsItMoves) {
  QCalendarWidget* calendar = OpenCalendar();
  ASSERT_TRUE(calendar->window()->isVisible());
  ExpectShown(calendar, "ธันวาคม", "2569", "2026");
  const QStringList names = DayNames(calendar);
  EXPECT_EQ(names.size(), 7) << names.join(" ").toStdString();
  for (const QString& name : names) EXPECT_TRUE(IsThai(name)) << name.toStdString();

  // The navigation bar's buttons, then the month chosen in its list.
  auto* next = calendar->findChild<QToolButton*>("NextMonth");
  auto* previous = calendar->findChild<QToolButton*>("PreviousMonth");
  auto* months = calendar->findChild<QComboBox*>("MonthList");
  auto* year = calendar->findChild<QSpinBox*>("YearBox");
  ASSERT_TRUE(next && previous && months && year);
  // The bar stands over the days, inside the calendar, covering none of them.
  auto* day_view = calendar->findChild<QTableView*>();
  const QRect days_at(day_view->mapTo(calendar, QPoint()), day_view->size());
  for (QWidget* control : std::vector<QWidget*>{previous, months, year, next}) {
    const QRect at(control->mapTo(calendar, QPoint()), control->size());
    EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
    EXPECT_TRUE(calendar->rect().contains(at)) << control->objectName().toStdString();
    EXPECT_LE(at.bottom(), days_at.top()) << control->objectName().toStdString();
  }
  SendClick(next, next->rect().center());
  EXPECT_EQ(calendar->yearShown(), 2027);
  EXPECT_EQ(calendar->monthShown(), 1);
  ExpectShown(calendar, "มกราคม", "2570", "2027");
  SendClick(previous, previous->rect().center());
  SendClick(previous, previous->rect().center());
  ExpectShown(calendar, "พฤศจิกายน", "2569", "2026");
  months->setFocus();
  vel_testing::SendKey(months, Qt::Key_Down);
  EXPECT_EQ(calendar->monthShown(), 12);
  ExpectShown(calendar, "ธันวาคม", "2569", "2026");

  // The arrows and Enter in the days still choose the day and close the calendar.
  auto* days = calendar->findChild<QTableView*>();
  days->setFocus();
  vel_testing::SendKey(days, Qt::Key_Right);
  vel_testing::SendKey(days, Qt::Key_Return, "\r");
  QApplication::processEvents();
  EXPECT_FALSE(calendar->window()->isVisible());
  EXPECT_EQ(picker_->date(), QDate(2026, 12, 17));
  EXPECT_EQ(told_, (std::vector<std::string>{"closeup 17/12/2569"}));
}

TEST_P(ThaiCalendarTest, TheYearBoxTakesABuddhistYear) {
  QCalendarWidget* calendar = OpenCalendar();
  ASSERT_TRUE(calendar->window()->isVisible());
  auto* year = calendar->findChild<QSpinBox*>("YearBox");
  ASSERT_NE(year, nullptr);
  year->setFocus();
  vel_testing::SendKey(year, Qt::Key_A, {}, Qt::ControlModifier);
  for (QChar digit : QString("2568"))
    vel_testing::SendKey(year, Qt::Key_0 + digit.digitValue(), QString(digit));
  EXPECT_EQ(calendar->yearShown(), 2025);
  EXPECT_EQ(calendar->monthShown(), 12);
  ExpectShown(calendar, "ธันวาคม", "2568", "2025");
  // Enter goes back to the days.
  auto* days = calendar->findChild<QTableView*>();
  vel_testing::SendKey(year, Qt::Key_Return, "\r");
  EXPECT_EQ(calendar->window()->focusWidget(), days);
  EXPECT_EQ(calendar->yearShown(), 2025);

  // A day of the year typed, clicked.
  const QPoint tenth = DayCell(calendar, 10);
  ASSERT_FALSE(tenth.isNull());
  SendClick(days->viewport(), tenth);
  QApplication::processEvents();
  EXPECT_FALSE(calendar->window()->isVisible());
  EXPECT_EQ(picker_->date(), QDate(2025, 12, 10));
  EXPECT_EQ(told_, (std::vector<std::string>{"closeup 10/12/2568"}));

  // Opened again on a date far from today, it shows that date's month; Escape in the year
  // box closes it with the date kept, and chooses nothing.
  told_.clear();
  picker_->setDate(QDate(2008, 8, 1));
  OpenCalendar();
  ASSERT_TRUE(calendar->window()->isVisible());
  ExpectShown(calendar, "สิงหาคม", "2551", "2008");
  year->setFocus();
  vel_testing::SendKey(year, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(calendar->window()->isVisible());
  EXPECT_EQ(picker_->date(), QDate(2008, 8, 1));
  EXPECT_TRUE(told_.empty());
}

// Escape closes the calendar as a choice not made, wherever the focus stood in it and
// however far it was moved: the picker keeps the date the calendar opened on and says
// nothing (a report window would run its list); the next day taken is told once.
TEST_P(ThaiCalendarTest, EscapeChoosesNothing) {
  const struct {
    const char* what;
    const char* focus;  // the calendar's control holding the focus (null: the days)
    std::vector<int> keys;  // pressed there before Escape
  } cases[] = {
      {"at once", nullptr, {}},
      {"the days moved by the arrows", nullptr, {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down}},
      {"a page further on", nullptr, {Qt::Key_PageDown}},
      {"a year typed", "YearBox", {Qt::Key_2, Qt::Key_5, Qt::Key_6, Qt::Key_7}},
      {"in the month list", "MonthList", {}},
  };
  const QDate opened(2026, 12, 16);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    told_.clear();
    picker_->setDate(opened);
    QCalendarWidget* calendar = OpenCalendar();
    ASSERT_TRUE(calendar->window()->isVisible());
    QWidget* target = c.focus ? calendar->findChild<QWidget*>(c.focus)
                              : calendar->findChild<QTableView*>();
    ASSERT_NE(target, nullptr);
    target->setFocus();
    if (c.focus && std::string(c.focus) == "YearBox")
      vel_testing::SendKey(target, Qt::Key_A, {}, Qt::ControlModifier);
    for (int key : c.keys) {
      const QString text = key >= Qt::Key_0 && key <= Qt::Key_9 ? QString(QChar(key)) : QString();
      vel_testing::SendKey(target, key, text);
    }
    vel_testing::SendKey(target, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(calendar->window()->isVisible());
    EXPECT_EQ(picker_->date(), opened);
    EXPECT_EQ(told_, std::vector<std::string>{});

    // A day then taken by Enter is a choice, told once.
    OpenCalendar();
    ASSERT_TRUE(calendar->window()->isVisible());
    QWidget* days = calendar->findChild<QTableView*>();
    days->setFocus();
    vel_testing::SendKey(days, Qt::Key_Left);
    vel_testing::SendKey(days, Qt::Key_Return, "\r");
    QApplication::processEvents();
    EXPECT_FALSE(calendar->window()->isVisible());
    EXPECT_EQ(told_, (std::vector<std::string>{"closeup 15/12/2569"}));
  }
}

// The calendar's pages end with the program's years (2400 to 2699): at the last month
// neither the keys nor the bar's step go past it, the bar reads the month shown, and Enter
// takes a day of that month, never one of 2700; the same at the first month.
TEST_P(ThaiCalendarTest, StaysWithinTheProgramsYears) {
  struct End {
    const char* name;
    QDate start;
    int page_key;             // the page key that would leave the years
    int back_key;             // and the one that goes back into them
    const char* step_button;  // the bar's step that would leave them
    int year, month;          // the month that stays shown (Gregorian)
    int past_year, past_month;  // the month past it
    const char* month_name;
    const char* thai_year;
    const char* beyond;  // the Buddhist year past the end, never shown
  };
  const End ends[] = {
      {"last", QDate(2156, 12, 15), Qt::Key_PageDown, Qt::Key_PageUp, "NextMonth", 2156, 12, 2157,
       1, "ธันวาคม", "2699", "2700"},
      {"first", QDate(1857, 1, 15), Qt::Key_PageUp, Qt::Key_PageDown, "PreviousMonth", 1857, 1,
       1856, 12, "มกราคม", "2400", "2399"},
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.name);
    told_.clear();
    picker_->setDate(end.start);
    QCalendarWidget* calendar = OpenCalendar();
    ASSERT_TRUE(calendar->window()->isVisible());
    auto* days = calendar->findChild<QTableView*>();
    auto* step = calendar->findChild<QToolButton*>(end.step_button);
    ASSERT_TRUE(days && step);
    auto expect_end_shown = [&] {
      EXPECT_EQ(calendar->yearShown(), end.year);
      EXPECT_EQ(calendar->monthShown(), end.month);
      ExpectShown(calendar, end.month_name, end.thai_year, end.beyond);
    };
    days->setFocus();
    vel_testing::SendKey(days, end.page_key);
    vel_testing::SendKey(days, end.page_key);
    expect_end_shown();
    // The bar's step is greyed: there is nothing past the end.
    EXPECT_FALSE(step->isEnabled());
    SendClick(step, step->rect().center());
    expect_end_shown();
    // Nor does a month asked for from outside show past it.
    calendar->setCurrentPage(end.past_year, end.past_month);
    expect_end_shown();
    // The other way still moves a month, and comes back to the end.
    vel_testing::SendKey(days, end.back_key);
    EXPECT_NE(calendar->monthShown(), end.month);
    EXPECT_TRUE(step->isEnabled());
    vel_testing::SendKey(days, end.page_key);
    vel_testing::SendKey(days, end.page_key);
    expect_end_shown();

    vel_testing::SendKey(days, Qt::Key_Return, "\r");
    QApplication::processEvents();
    EXPECT_FALSE(calendar->window()->isVisible());
    EXPECT_EQ(picker_->date().year(), end.year);
    EXPECT_EQ(picker_->date().month(), end.month);
    EXPECT_TRUE(QString::fromStdString(picker_->ThaiText()).endsWith(end.thai_year))
        << picker_->ThaiText();
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_EQ(told_[0], "closeup " + picker_->ThaiText());
  }
}

// The arrow keys on the field's year step the year, and stop at the program's years too.
TEST_P(ThaiCalendarTest, TheFieldsArrowsStayWithinTheProgramsYears) {
  struct End {
    QDate start;
    int key;
    const char* text;
  };
  const End ends[] = {{QDate(2156, 12, 31), Qt::Key_Up, "31/12/2699"},
                      {QDate(1857, 1, 1), Qt::Key_Down, "01/01/2400"}};
  picker_->show();
  QApplication::setActiveWindow(picker_.get());
  picker_->setFocus();
  auto* field = picker_->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  for (const End& end : ends) {
    picker_->setDate(end.start);
    field->setCursorPosition(8);  // in the year
    vel_testing::SendKey(picker_.get(), end.key);
    vel_testing::SendKey(picker_.get(), end.key);
    EXPECT_EQ(picker_->ThaiText(), end.text);
    EXPECT_EQ(field->text().toStdString(), end.text);
  }
  EXPECT_TRUE(told_.empty());
}

// Without a date edit around it (the screens show one so), the calendar keeps the same
// years: a month or a day past 2699 is neither shown nor taken.
TEST(ThaiCalendarAlone, KeepsTheProgramsYears) {
  ThaiCalendar calendar;
  calendar.setCurrentPage(2157, 1);
  EXPECT_EQ(calendar.yearShown(), 2156);
  EXPECT_EQ(calendar.monthShown(), 12);
  calendar.setSelectedDate(QDate(2157, 1, 15));
  EXPECT_EQ(calendar.selectedDate(), QDate(2156, 12, 31));
  calendar.setSelectedDate(QDate(1856, 12, 15));
  EXPECT_EQ(calendar.selectedDate(), QDate(1857, 1, 1));
}

INSTANTIATE_TEST_SUITE_P(MachineLocales, ThaiCalendarTest,
                         ::testing::Values(MachineLocale{"english", QLocale(QLocale::English,
                                                                            QLocale::UnitedStates)},
                                           MachineLocale{"c", QLocale::c()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toolkit::forms
