/*
 * A month's length is also its last day's number: 30 for any April date.
 */
#include "toolkit/forms/month_end.h"

namespace toolkit::forms {

QDate MonthEndOf(QDate day) { return QDate(day.year(), day.month(), day.daysInMonth()); }

void ProposeMonthEnd(const QDateEdit& from, QDateEdit& to) { to.setDate(MonthEndOf(from.date())); }

}  // namespace toolkit::forms
