#pragma once
// The date picker's drop-down calendar: Thai month and day names and the Buddhist-era year,
// whatever the machine's language.
//
// The calendar takes Qt's Thai locale data (Qt ships its own, so the names are Thai on any
// machine). Qt has no Buddhist calendar, and its navigation bar shows and edits the
// Gregorian year; that bar stays hidden and this one stands in its place: the previous and
// next month, the month by its Thai name, the year as the Buddhist year (typing 2568 shows
// 2025). The days are Qt's own, so the keys, clicks and signals a date edit relies on are
// unchanged.
//
// The pages are those of the program's years (platform/text/thai_date.h: 2400 to 2699,
// every date a document may hold): no key, step, month or year goes past the first or the
// last month, and no day outside them is taken.
#include <QCalendarWidget>
#include <QDate>
#include <QSize>

class QComboBox;
class QSpinBox;
class QToolButton;

namespace toolkit::forms {

class ThaiCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit ThaiCalendar(QWidget* parent = nullptr);

  // The first and last days of the program's years, the calendar's date range (a date edit
  // that holds the calendar sets its range on it: give it the same).
  static QDate FirstDay();
  static QDate LastDay();

  // Qt's hints leave out a navigation bar that is not its own.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The bar follows the month shown, however it changed (its own controls, the keys of the
  // days, the date edit).
  // A month outside the date range is not shown: the first or last month is, instead.
  void ShowPage(int year, int month);
  QSize WithBar(QSize days) const;

  QWidget* bar_;
  QToolButton* previous_;
  QToolButton* next_;
  QComboBox* month_;
  QSpinBox* year_;
};

}  // namespace toolkit::forms
