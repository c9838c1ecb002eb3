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
#include <QLocale>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/input_events.h"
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
  // box closes it with the date kept.
  told_.clear();
  picker_->setDate(QDate(2008, 8, 1));
  OpenCalendar();
  ASSERT_TRUE(calendar->window()->isVisible());
  ExpectShown(calendar, "สิงหาคม", "2551", "2008");
  year->setFocus();
  vel_testing::SendKey(year, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(calendar->window()->isVisible());
  EXPECT_EQ(told_, (std::vector<std::string>{"closeup 01/08/2551"}));
}

INSTANTIATE_TEST_SUITE_P(MachineLocales, ThaiCalendarTest,
                         ::testing::Values(MachineLocale{"english", QLocale(QLocale::English,
                                                                            QLocale::UnitedStates)},
                                           MachineLocale{"c", QLocale::c()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toolkit::forms
