#include "toolkit/forms/thai_calendar.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "platform/text/thai_date.h"

namespace toolkit::forms {

namespace {

constexpr int kOffset = platform::text::kThaiYearOffset;

// A month as one number, to compare and step pages.
int PageOf(int year, int month) { return year * 12 + (month - 1); }
int PageOf(const QDate& day) { return PageOf(day.year(), day.month()); }

QToolButton* MonthStep(QWidget* bar, const char* name, QStyle::StandardPixmap arrow,
                       const char* tip) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  // The style's own arrow pictures, as Qt's bar has them (an arrow type draws nothing in
  // some styles).
  button->setIcon(bar->style()->standardIcon(arrow, nullptr, bar));
  button->setAutoRaise(true);
  // The keys stay with the days (and the month and year boxes); the steps are for the mouse.
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolTip(QString::fromUtf8(tip));
  return button;
}

}  // namespace

ThaiCalendar::ThaiCalendar(QWidget* parent) : QCalendarWidget(parent) {
  const QLocale thai(QLocale::Thai, QLocale::Thailand);
  setLocale(thai);
  setNavigationBarVisible(false);
  // Qt keeps the keys of the days and the day taken inside the range; the bar below keeps
  // its own steps there.
  setDateRange(FirstDay(), LastDay());

  bar_ = new QWidget(this);
  previous_ = MonthStep(bar_, "PreviousMonth", QStyle::SP_ArrowLeft, "เดือนก่อน");
  next_ = MonthStep(bar_, "NextMonth", QStyle::SP_ArrowRight, "เดือนถัดไป");
  month_ = new QComboBox(bar_);
  month_->setObjectName("MonthList");
  for (int month = 1; month <= 12; ++month) month_->addItem(thai.standaloneMonthName(month));
  year_ = new QSpinBox(bar_);
  year_->setObjectName("YearBox");
  year_->setRange(platform::text::kFirstThaiYear, platform::text::kLastThaiYear);
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(2, 2, 2, 2);
  row->addWidget(previous_);
  row->addStretch();
  row->addWidget(month_);
  row->addWidget(year_);
  row->addStretch();
  row->addWidget(next_);
  // Qt's calendar stacks its own (now hidden) bar over the days in a vertical box.
  if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(0, bar_);

  connect(previous_, &QToolButton::clicked, this, &QCalendarWidget::showPreviousMonth);
  connect(next_, &QToolButton::clicked, this, &QCalendarWidget::showNextMonth);
  connect(month_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) setCurrentPage(yearShown(), index + 1);
  });
  // A year being typed (2, 25, 256) is below the first year and changes nothing until its
  // fourth digit.
  connect(year_, &QSpinBox::valueChanged, this,
          [this](int year) { setCurrentPage(year - kOffset, monthShown()); });
  connect(this, &QCalendarWidget::currentPageChanged, this, &ThaiCalendar::ShowPage);
  year_->installEventFilter(this);
  month_->installEventFilter(this);
  ShowPage(yearShown(), monthShown());
}

QDate ThaiCalendar::FirstDay() {
  return QDate(platform::text::kFirstThaiYear - kOffset, 1, 1);
}

QDate ThaiCalendar::LastDay() { return QDate(platform::text::kLastThaiYear - kOffset, 12, 31); }

void ThaiCalendar::ShowPage(int year, int month) {
  const int first = PageOf(minimumDate());
  const int last = PageOf(maximumDate());
  const int page = PageOf(year, month);
  // Qt's calendar shows any month it is asked to (setCurrentPage), where its days cannot be
  // taken and the year box cannot read the year; the nearest month of the range is shown.
  if (page < first || page > last) {
    const int within = std::clamp(page, first, last);
    setCurrentPage(within / 12, within % 12 + 1);
    return;
  }
  // At the first and last month the steps are greyed, as there is nothing past them.
  previous_->setEnabled(page > first);
  next_->setEnabled(page < last);
  const QSignalBlocker quiet_month(month_);
  const QSignalBlocker quiet_year(year_);
  month_->setCurrentIndex(month - 1);
  // Not while the same year is being typed: setting it again would move the cursor.
  if (year_->value() != year + kOffset) year_->setValue(year + kOffset);
}

bool ThaiCalendar::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the month or the year goes back to the days, as in Qt's own bar, so the
  // arrows and Enter choose a day there.
  if ((watched == year_ || watched == month_) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      year_->interpretText();
      setFocus();
      return true;
    }
  }
  return QCalendarWidget::eventFilter(watched, event);
}

QSize ThaiCalendar::WithBar(QSize days) const {
  const QSize bar = bar_->sizeHint();
  return {std::max(days.width(), bar.width()), days.height() + bar.height()};
}

QSize ThaiCalendar::sizeHint() const { return WithBar(QCalendarWidget::sizeHint()); }

QSize ThaiCalendar::minimumSizeHint() const { return WithBar(QCalendarWidget::minimumSizeHint()); }

}  // namespace toolkit::forms
