#pragma once
// The date picker's drop-down calendar: Thai month and day names and the Buddhist-era year,
// whatever the machine's language.
//
// The calendar takes Qt's Thai locale data (Qt ships its own, so the names are Thai on any
// machine). Qt has no Buddhist calendar, and its navigation bar shows and edits the
// Gregorian year; that bar stays hidden and this one stands in its place: the previous and
// next month, the month by its Thai name, the year as the Buddhist year (typing 2568 shows
// 2025), within the program's years (platform/text/thai_date.h). The days are Qt's own, so
// the keys, clicks and signals a date edit relies on are unchanged.
#include <QCalendarWidget>
#include <QSize>

class QComboBox;
class QSpinBox;

namespace toolkit::forms {

class ThaiCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit ThaiCalendar(QWidget* parent = nullptr);

  // Qt's hints leave out a navigation bar that is not its own.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The bar follows the month shown, however it changed (its own controls, the keys of the
  // days, the date edit).
  void ShowPage(int year, int month);
  QSize WithBar(QSize days) const;

  QWidget* bar_;
  QComboBox* month_;
  QSpinBox* year_;
};

}  // namespace toolkit::forms
