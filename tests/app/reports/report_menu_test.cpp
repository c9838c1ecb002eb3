// The report windows as the shop opens them: each from its main-menu item (the factories
// the program registers), run, and its report button pressed, on the fixture shop with a
// filled business record. The preview that opens holds the period's rows; the tax reports
// head their pages with the business's name and tax number.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/program/program_services.h"
#include "app/reports/report_dates.h"
#include "app/reports/report_frame.h"
#include "app/shell/main_window.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/report_preview.h"
#include "tests/app/reports/fixture_shop.h"

namespace app::reports {
namespace {

using toolkit::report::PageModel;
using toolkit::report::ReportPreview;

constexpr const char* kBusinessName = "ห้างหุ้นส่วนจำกัด ทดสอบการค้า";
constexpr const char* kBusinessTaxId = "0105551234567";

struct MenuReportCase {
  const char* item;
  const char* run;      // the run button, or null when the window runs as it opens
  const char* preview;  // the report button
  const char* row;      // a text of the period's rows
  bool business = false;  // the page header names the business
};

ReportPreview* OpenPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<ReportPreview*>(w); p && p->isVisible()) return p;
  return nullptr;
}

QStringList Texts(const PageModel& model, const char* name) {
  QStringList out;
  for (const auto& page : model.pages)
    for (const toolkit::report::PageElement& e : page.elements)
      if (e.name == name) out << e.text;
  return out;
}

bool Holds(const PageModel& model, const QString& text) {
  for (const auto& page : model.pages)
    for (const toolkit::report::PageElement& e : page.elements)
      if (e.text.contains(text)) return true;
  return false;
}

// One shop for the whole table: the items run one after another in one process.
TEST(ReportMenuTest, EachReportPreviewsItsRowsFromTheMenu) {
  testing::FixtureShop shop;
  app::shell::SqlConnection(shop.file())
      .Exec("UPDATE prismsys SET OF_NAME = :n, OF_TAXID = :t",
            {{"n", app::shell::SqlValue::Text(kBusinessName)},
             {"t", app::shell::SqlValue::Text(kBusinessTaxId)}});
  SetReportToday([] { return QDate(2008, 12, 15); });
  app::shell::Shared().gDatabaseFile = shop.file();
  app::shell::Shared().gDataFolder = shop.folder();
  app::shell::Shared().gMaxConnections = 5;
  app::shell::Shared().gMultiUser = true;
  toolkit::forms::ScopedScriptedUi ui;
  app::shell::TMAIN main;
  app::program::RegisterReportWindows(main);
  main.ApplyLevel(1);
  main.resize(1366, 768);
  main.show();

  // The income-and-expense window (N5) has no report to preview.
  const MenuReportCase cases[] = {
      {"N29", "SpeedButton3", "SpeedButton4", "PURC3000002"},
      {"N33", "SpeedButton3", "SpeedButton4", "SALE1000002"},
      {"N51", "SpeedButton3", "SpeedButton4", "SALE1000002"},
      {"N55", "SpeedButton3", "SpeedButton4", "SALE1000002"},
      {"N37", "SpeedButton3", "SpeedButton4", "SALE1000002"},
      {"N38", "SpeedButton3", "SpeedButton4", "P'003"},
      {"N34", "SpeedButton2", "BitBtn4", "SALE2000001", true},
      {"N32", "SpeedButton2", "BitBtn4", "PURC4000001", true},
      {"N10", nullptr, "SpeedButton2", "P-001"},
      {"N9", nullptr, "SpeedButton2", "P-002"},
  };
  for (const MenuReportCase& c : cases) {
    SCOPED_TRACE(c.item);
    main.OpenItem(c.item);
    QApplication::processEvents();  // the window shows and activates, as in the program
    ASSERT_FALSE(main.Children().empty());
    auto* w = qobject_cast<TReportWindow*>(main.Children().back());
    ASSERT_NE(w, nullptr);
    if (w->Picker1()) {
      w->Picker1()->setDate(QDate(2008, 12, 1));
      w->Picker2()->setDate(QDate(2009, 1, 31));
    }
    if (c.run) {
      auto* run = w->findChild<QPushButton*>(c.run);
      ASSERT_NE(run, nullptr);
      run->click();
    }
    auto* button = w->findChild<QPushButton*>(c.preview);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(!button->isHidden() && button->isEnabled());
    button->click();
    ASSERT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("\n").toStdString();
    QPointer<ReportPreview> preview = OpenPreview();
    ASSERT_TRUE(preview);
    const PageModel& model = preview->model();
    ASSERT_FALSE(model.pages.empty());
    EXPECT_TRUE(Holds(model, QString::fromUtf8(c.row))) << model.Dump().toStdString();
    if (c.business) {
      // On every page.
      const QStringList names = Texts(model, "OF_NAME"), tax_ids = Texts(model, "OF_TAXID");
      EXPECT_EQ(names.size(), static_cast<qsizetype>(model.pages.size()));
      for (const QString& name : names) EXPECT_EQ(name, QString::fromUtf8(kBusinessName));
      EXPECT_EQ(tax_ids.size(), static_cast<qsizetype>(model.pages.size()));
      for (const QString& id : tax_ids) EXPECT_EQ(id, kBusinessTaxId);
    }
    preview->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
    main.CloseAllChildren();
  }
  SetReportToday(nullptr);
}

}  // namespace
}  // namespace app::reports
