#pragma once
// The from-date of a period proposes its whole month: choosing the first day of a period
// sets its last day to the end of that month (29 in a leap February), the way the program's
// report and billing windows have always offered a month at one choice.
#include <QDate>
#include <QDateEdit>

namespace toolkit::forms {

// The last day of day's month.
QDate MonthEndOf(QDate day);
// to := the last day of from's month.
void ProposeMonthEnd(const QDateEdit& from, QDateEdit& to);

}  // namespace toolkit::forms
