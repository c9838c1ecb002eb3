// The customer billing window's due period picked as a person picks it, offscreen on a real
// data.vel: a day chosen in the from date's calendar by the keys, or a double click in the
// from date, takes the to date to the end of that month.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTableView>
#include <string>

#include "app/documents/billing_window.h"
#include "tests/app/documents/shop_database.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/forms/thai_date_picker.h"

namespace app::documents {
namespace {

TEST(BillingDateRange, TheToDateFollowsTheFromDatesCalendarAndDoubleClick) {
  testing::ShopDatabase shop;
  toolkit::forms::ScopedScriptedUi ui;
  BillingWindowContext context;
  context.database_file = shop.path();
  context.today = QDate(2026, 12, 13);
  TP_Bill2 w(BillingSide::Customer, context);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  w.show();
  w.activateWindow();
  QApplication::processEvents();
  auto* from = w.findChild<toolkit::forms::ThaiDatePicker*>("Picker1");
  auto* to = w.findChild<toolkit::forms::ThaiDatePicker*>("Picker2");
  ASSERT_TRUE(from && to);
  QCalendarWidget* calendar = from->calendarWidget();
  auto* days = calendar->findChild<QTableView*>();
  auto* field = from->findChild<QLineEdit*>();
  ASSERT_TRUE(days && field);

  const struct {
    const char* how;
    QDate day;
    const char* to;
  } cases[] = {
      {"calendar", QDate(2008, 2, 15), "29/02/2551"},
      {"double click", QDate(2009, 2, 1), "28/02/2552"},
      {"calendar", QDate(2008, 4, 30), "30/04/2551"},
      {"double click", QDate(2026, 11, 20), "30/11/2569"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + c.to);
    from->setFocus(Qt::MouseFocusReason);
    if (std::string(c.how) == "calendar") {
      // Alt+Down opens the calendar; the day is chosen there and taken with Enter.
      vel_testing::SendKey(from, Qt::Key_Down, {}, Qt::AltModifier);
      QApplication::processEvents();
      ASSERT_TRUE(calendar->window()->isVisible());
      calendar->setSelectedDate(c.day);
      vel_testing::SendKey(days, Qt::Key_Return, "\r");
      QApplication::processEvents();
      ASSERT_FALSE(calendar->window()->isVisible());
    } else {
      from->setDate(c.day);
      vel_testing::SendClick(field, field->rect().center());
      vel_testing::SendDoubleClick(field, field->rect().center());
      QApplication::processEvents();
    }
    EXPECT_EQ(from->date(), c.day);
    EXPECT_EQ(to->ThaiText(), c.to);
  }
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join(" | ").toStdString();
}

}  // namespace
}  // namespace app::documents
