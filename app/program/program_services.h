#pragma once
// The composition root: the one place that knows every part of the program and wires
// together the parts that must not know each other. Nothing here is a library layer of its
// own; the program and the tests that run the program's windows call it.
#include "app/documents/billing_editor.h"
#include "app/printing/billing_printouts.h"
#include "app/printing/print_service.h"
#include "app/shell/main_window.h"

namespace app::program {

// The database layer, the engine's dialogs and the services one part of the program offers
// another (the barcode label sheets and check digits the product register asks for).
void InstallProgramServices();

// The barcode label sheets and check digits the product register asks for (part of the
// above; tests of the registers install only these).
void InstallProductBarcodeServices();

// A print button of a document window: the layout the settings choose, previewed or
// printed for the document the window hands over. Reads the database and printing
// settings of the shared state at each press; the document windows' print hook calls it.
app::printing::PrintService::Outcome PrintDocument(const app::printing::PrintButtonPress& press);

// The report windows, registered with the reports menu.
void RegisterReportWindows(app::shell::TMAIN& main_window);

// The shell's Thai date rules, as the document windows use them (part of the below).
void InstallDocumentCalendar();

// The two document windows, opened from the daily-work menu in each mode (part of the
// below; tests of the document windows use it on its own).
void RegisterDocumentWindows(app::shell::TMAIN& main_window);

// What a billing printout prints of a billing window's values (the key as printed, the
// list's month heading).
app::printing::BillingSheet BillingSheetOf(const documents::BillingPrintData& data);

// The customer and supplier billing windows ("mmpbill", "mmrbill"), each with its
// printouts previewed (part of the below).
void RegisterBillingWindows(app::shell::TMAIN& main_window);

// Every window the program has, registered with the main window's menus.
void RegisterWindows(app::shell::TMAIN& main_window);

// The bought-and-sold report over a MySQL-compatible server: its menu item is hidden
// unless the program starts with --mysql-report; the connection comes from the user's
// private settings file (toolkit::mysql::DefaultSettingsPath()).
void RegisterMySqlReport(app::shell::TMAIN& main_window);

}  // namespace app::program
