/*
 * Wires the program's parts together: it fills in the functions and context values that one part
 * needs from another, and gives the main window a maker for each window it can open. The makers
 * run when a window is asked for, so connection, account and folders are read from the shared
 * state then, not at registration. Printing takes two paths: a document window's request becomes a
 * button press for a print service, while a billing window's values become a sheet that goes
 * straight to a preview.
 */
#include "app/program/program_services.h"

#include <QAction>
#include <QDateTime>
#include <QPointer>
#include <QTime>
#include <cmath>
#include <functional>
#include <ctime>
#include <memory>

#include "app/barcode/check_digits.h"
#include "app/barcode/label_sheet.h"
#include "app/barcode/print_barcode.h"
#include "app/documents/billing_window.h"
#include "app/documents/document_window.h"
#include "app/printing/billing_printouts.h"
#include "app/reports/product_ranking.h"
#include "app/reports/customer_register.h"
#include "app/reports/commission_list.h"
#include "app/reports/product_stock.h"
#include "app/reports/profit.h"
#include "app/reports/delivery_status.h"
#include "app/reports/sales_lines_filtered.h"
#include "app/reports/purchase_and_sales_lines.h"
#include "app/reports/history_report.h"
#include "app/reports/line_profit.h"
#include "app/reports/salesperson_register.h"
#include "app/reports/product_budget.h"
#include "app/reports/stock_card.h"
#include "app/reports/tax_report.h"
#include "app/shell/main_window.h"
#include "app/shell/registers/party_registers.h"
#include "app/reports/mysql_product_lines.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/register_definition.h"
#include "app/shell/registers/register_store.h"
#include "app/shell/registers/register_windows.h"
#include "app/shell/shared_state.h"
#include "app/shell/shell_windows.h"
#include "app/shell/sql_shell_data.h"
#include "app/shell/thai_text.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/wait_dialog.h"
#include "toolkit/report/report_preview.h"
#include "toolkit/mysql/mysql_settings.h"

namespace app::program {

namespace {

// The flag picks the kind of sheet. A report asks its provider for the values, and the provider
// holds its own copy, so the sheet can still be drawn after code and name have gone out of scope.
std::unique_ptr<toolkit::report::Report> ProductLabelSheet(bool ean13, const std::string& code,
                                                            const QString& name) {
  barcode::LabelValues values;
  values.Barcode = code;
  values.ProductName = name;
  auto provider = [values] { return values; };
  if (ean13) return std::make_unique<barcode::Tpbarcode13>(provider);
  return std::make_unique<barcode::Tpbarcode128>(provider);
}

// What a report window needs of the shared state, taken when the window is made.
reports::ReportContext ReportContextNow() {
  const app::shell::SharedState& shared = app::shell::Shared();
  reports::ReportContext context;
  context.database_file = shared.gDatabaseFile;
  context.max_connections = shared.gMaxConnections;
  context.multi_user = shared.gMultiUser;
  context.data_folder = shared.gDataFolder;
  return context;
}

// The label dialog's product list, read from the product register's table through its store
// (the dialog asks again whenever the order changes).
class StoreProductList : public barcode::ProductList {
 public:
  explicit StoreProductList(std::unique_ptr<app::shell::RegisterStore> store)
      : store_(std::move(store)) {}
  std::vector<barcode::ProductRow> Products(bool by_name) override {
    std::vector<barcode::ProductRow> rows;
    for (const app::shell::Row& row : store_->Rows(by_name ? "PRO_NAME" : "PRO_NO"))
      rows.push_back({QString::fromStdString(app::shell::registers::ValueOf(row, "PRO_NO")),
                      QString::fromStdString(app::shell::registers::ValueOf(row, "PRO_NAME"))});
    return rows;
  }

 private:
  std::unique_ptr<app::shell::RegisterStore> store_;
};

// The label dialog over the program's database; the list lives as long as the dialog.
QWidget* OpenLabelDialog() {
  auto products = std::make_shared<StoreProductList>(app::shell::OpenSqlRegisterStore(
      app::shell::Shared().gDatabaseFile, "product", "PRO_NO"));
  auto* dialog = new barcode::Tprint_barcode(*products);
  dialog->setObjectName("print_barcode");
  // The empty lambda is there for its capture: the connection holds a share of the list until the
  // dialog is gone. Qt emits destroyed from the QObject destructor, after the dialog's own
  // destructor has run. Without this line the list would die when this function returns, leaving
  // the dialog with a dangling reference.
  QObject::connect(dialog, &QObject::destroyed, [products] {});
  return dialog;
}

}  // namespace

// The makers capture nothing and read the shared state when they run, so a login or a change of
// database after registration still reaches the next window opened.
void RegisterReportWindows(app::shell::TMAIN& main) {
  using namespace reports;
  // Each click makes a new window with its own mode, so two windows of one class keep
  // their own choices.
  main.RegisterWindow("N29", [] { return new Trbuy_sale_lod(ReportContextNow(), 0); });
  main.RegisterWindow("N33", [] { return new Trbuy_sale_lod(ReportContextNow(), 1); });
  main.RegisterWindow("N51", [] { return new Trbuy_sale_time(ReportContextNow(), 1); });
  main.RegisterWindow("N55", [] { return new Trbuy_sale_name(ReportContextNow(), 1); });
  main.RegisterWindow("N37", [] { return new Tr_status_send(ReportContextNow()); });
  main.RegisterWindow("N38", [] { return new Trep_profit(ReportContextNow()); });
  main.RegisterWindow("N34", [] { return new TsTax(ReportContextNow()); });
  main.RegisterWindow("N32", [] { return new TbTax(ReportContextNow()); });
  main.RegisterWindow("N10", [] { return new TBest_Sale(ReportContextNow()); });
  main.RegisterWindow("N9", [] { return new TBest_Buy(ReportContextNow()); });
  main.RegisterWindow("N5", [] { return new Tprofit(ReportContextNow()); });
  main.RegisterWindow("mmgraph", [] { return new Tgraph_profit(ReportContextNow()); });
  main.RegisterWindow("N52", [] { return new Tfind_product_code(ReportContextNow()); });
  main.RegisterWindow("N41", [] { return new TPoint(ReportContextNow()); });
  main.RegisterWindow("mmStockCard", [] { return new TrStock_Card(ReportContextNow()); });
  main.RegisterWindow("mmanalysis", [] { return new Trep_history_pro(ReportContextNow()); });
  main.RegisterWindow("mmhistory", [] { return new Trep_history_na(ReportContextNow()); });
  main.RegisterWindow("mmhistory_group", [] { return new Trep_history_group(ReportContextNow()); });
  main.RegisterWindow("mmbalance", [] { return new TRproduct_Budget(ReportContextNow()); });
  main.RegisterWindow("mmsalecom", [] { return new TfSaleR(ReportContextNow()); });
  main.RegisterWindow("N24", [] { return new TCustLBL(ReportContextNow()); });
  // The salesperson register is a report previewed at once; its preview is the window.
  main.RegisterWindow("N20", []() -> QWidget* {
    return toolkit::report::ShowPreview(std::make_unique<TrepSale>(ReportContextNow()), nullptr);
  });
}

// The Thai date rules the document windows follow are the shell's.
void InstallDocumentCalendar() {
  namespace sh = app::shell;
  documents::DocumentCalendar c;
  auto now = [] {
    // Days as a real number, the whole part the date and the fraction the time of day; the start
    // of the Unix clock comes out as 25569. Adding the offset from UTC makes it local: at 18:00
    // UTC on that first day, seven hours ahead, the sum is 25569 + 0.75 + 0.29 = 25570.04, already
    // the next date.
    return static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0 +
           static_cast<double>(QDateTime::currentDateTime().offsetFromUtc()) / 86400.0;
  };
  // floor drops the time of day. The clock is read at each call, so a window left open past
  // midnight gets the new date when it asks again.
  c.today = [now] { return sh::DateToThaiText(std::floor(now())); };
  c.now_time = [] { return sh::PadTimeText(QTime::currentTime().toString("H:mm:ss").toStdString()); };
  c.is_valid_date = [](const std::string& t) { return sh::IsValidThaiDate(t); };
  c.due_date = [](const std::string& d, const std::string& term) { return sh::DueDateByTerm(d, term); };
  c.warranty_end = [](const std::string& d, const std::string& term) {
    return sh::WarrantyEndDate(d, term);
  };
  c.date_value = [](const std::string& t) { return sh::ThaiTextToDate(t); };
  c.date_text = [](double v) { return sh::DateToThaiText(v); };
  documents::SetDocumentCalendar(std::move(c));
}

namespace {

// The logged-in account as a window's writes check it; a write that finds it changed
// elsewhere takes the session's rights away.
documents::DocumentSession SessionNow() {
  const app::shell::SharedState& shared = app::shell::Shared();
  return {shared.gAccountName, shared.gAccountPasswd, shared.gUserLevel,
          [] { app::shell::WithdrawRights(); }};
}

// What a document window needs of the program: the connection, the user's level, the data
// folder and the party registers in pick mode.
documents::DocumentWindowContext DocumentContext(app::shell::TMAIN& main) {
  const app::shell::SharedState& shared = app::shell::Shared();
  documents::DocumentWindowContext ctx;
  ctx.database_file = shared.gDatabaseFile;
  ctx.max_connections = shared.gMaxConnections;
  ctx.user_level = shared.gUserLevel;
  ctx.session = SessionNow();
  ctx.data_folder = shared.gDataFolder;
  // The callback below may run long after this function has returned. A QPointer turns null when
  // the main window is destroyed, where a plain reference would dangle.
  QPointer<app::shell::TMAIN> frame(&main);
  // Captured by value, so the register opens with the level the document window was made with,
  // even if another user has logged in since.
  const int level = ctx.user_level;
  ctx.open_party_register = [frame, level](QWidget* target, bool customers,
                                           std::function<void(const documents::Values&)> hand_back) {
    // The cast gives both branches one type; pointers to two different derived classes have no
    // common type for the conditional to pick.
    app::shell::TRegisterWindow* reg =
        customers ? static_cast<app::shell::TRegisterWindow*>(new app::shell::TRef_Cust_Sql)
                  : new app::shell::TRef_Supply_Sql;
    // The document window's user: counter staff pick a customer here but change none.
    reg->SetUserLevel(level);
    // Set before the register is shown, so that it is in pick mode from the start.
    reg->SetPickTarget(target, [hand_back](const app::shell::Row& row) { hand_back(row); });
    if (frame) {
      frame->OpenChild(reg);
    } else {
      // Without a main window the register stands alone. Nothing here keeps the pointer, so Qt is
      // told to delete the window when it closes.
      reg->setAttribute(Qt::WA_DeleteOnClose);
      reg->show();
    }
  };
  return ctx;
}

// A print button of a document window: the window's own request, handed to the printed
// layouts as a value.
void PrintFromDocumentWindow(const documents::DocumentPrintRequest& r) {
  using app::printing::PrintButton;
  app::printing::PrintButtonPress press;
  press.window = r.general_window ? app::printing::DocumentWindow::DocumentEntry
                                  : app::printing::DocumentWindow::SaleScreen;
  // Button 10 prints the receipt and 7 the document set. Any other number ends up as the delivery
  // note, so a new button needs its own case ahead of that.
  press.button = r.button == 10  ? PrintButton::Receipt
                 : r.button == 7 ? PrintButton::DocumentSet
                                 : PrintButton::DeliveryNote;
  press.mode = r.mode;
  press.doc_no = r.inv_no;
  press.line5 = r.layout;
  press.view1 = r.output;
  auto column = [&r](const char* name) { return documents::ValueOf(r.delivery, name); };
  press.delivery.name = column("SEND_NAME");
  press.delivery.address1 = column("SEND_ADD1");
  press.delivery.address2 = column("SEND_ADD2");
  press.delivery.address4 = column("SEND_ADD4");
  press.delivery.tel = column("SEND_TEL");
  press.delivery.landmark = column("SEND_MAP");
  press.sale_request = r.request;
  PrintDocument(press);
}

// A window made by make, or null: a window that cannot reach its data says why instead of
// taking the program down.
QWidget* WindowOrMessage(const std::function<QWidget*()>& make) {
  try {
    return make();
  } catch (const std::exception&) {
    // Log and message both take the exception from std::current_exception, which holds it only
    // inside this handler. Exceptions not derived from std::exception pass through to the caller.
    toolkit::forms::LogError(std::current_exception());
    toolkit::forms::Ui().Message(toolkit::forms::MessageTextOf(std::current_exception()),
                                  toolkit::forms::MessageKind::Error);
    return nullptr;
  }
}

// Serves both document windows; Window needs a constructor that takes the mode and the context.
// The context is built inside the lambda, so a failure there is reported in the same way as one in
// the constructor.
template <typename Window>
QWidget* MakeDocumentWindow(app::shell::TMAIN& main, int mode) {
  return WindowOrMessage([&main, mode] { return new Window(mode, DocumentContext(main)); });
}

}  // namespace

void RegisterDocumentWindows(app::shell::TMAIN& main_window) {
  InstallDocumentCalendar();
  documents::SetDocumentPrintHandler(PrintFromDocumentWindow);
  // The makers keep this pointer by value. They belong to the same main window and must not be
  // called once it is gone.
  app::shell::TMAIN* main = &main_window;
  main_window.RegisterSalesScreen(
      [main](int mode) { return MakeDocumentWindow<documents::Tsale_button>(*main, mode); });
  main_window.RegisterDocumentEntryWindow(
      [main](int mode) { return MakeDocumentWindow<documents::Tmobile>(*main, mode); });
}

// main calls this before it branches into rendering screens, checking the start or running
// normally, so all three work with the same services.
void InstallProgramServices() {
  app::shell::InstallSqlDataLayer();
  // The engine asks for passwords and shows its progress through these.
  toolkit::forms::InstallDatabaseDialogs();
  InstallProductBarcodeServices();
}

void InstallProductBarcodeServices() {
  app::shell::SetProductBarcodeServices({barcode::Ean13CheckDigit, ProductLabelSheet});
}

namespace {

// The printouts' own connections, from the shared state as it is now.
app::printing::DatabaseSettings PrintDatabaseNow() {
  const auto& shared = app::shell::Shared();
  app::printing::DatabaseSettings database;
  database.database_file = shared.gDatabaseFile;
  database.max_connections = shared.gMaxConnections;
  database.multi_user = shared.gMultiUser;
  return database;
}

// Both print paths take their words from here, so a document and a billing sheet spell the same
// sum alike.
app::printing::AmountWords ThaiAmountWords() {
  return [](std::string_view amount) { return app::shell::ThaiBahtText(amount); };
}

}  // namespace

// Carries the window's figures over without adding them up again: rows keep their order, and both
// totals arrive as the window worked them out. Printed key and period both derive from p_bill.
app::printing::BillingSheet BillingSheetOf(const documents::BillingPrintData& data) {
  app::printing::BillingSheet sheet;
  sheet.printed_key = documents::PrintedBillingKey(data.p_bill);
  sheet.period = documents::BillingPeriodText(data.p_bill);
  sheet.party_name = data.party_name;
  sheet.party_address = data.party_address;
  for (const documents::BillingDocument& d : data.documents)
    sheet.documents.push_back({d.inv_no, d.inv_date, d.due_date, d.sum_total});
  for (const documents::BillingKeyRow& k : data.keys)
    sheet.keys.push_back({k.p_bill, k.cust_name, k.sum_total});
  sheet.key_total = data.key_total.ToDouble();
  sheet.grand_total = data.grand_total.ToDouble();
  return sheet;
}

namespace {

// A billing window's printout of its own values, previewed.
void PrintBilling(documents::BillingPrintout which, const documents::BillingPrintData& data) {
  using app::printing::BillingLayout;
  app::printing::BillingSheet sheet = BillingSheetOf(data);
  const bool suppliers = data.side == documents::BillingSide::Supplier;
  // The side matters only for the lists. Billing note and receipt share one layout for customers
  // and suppliers, so a supplier window gets SupplierList for its list but the common Receipt for
  // a receipt.
  const BillingLayout layout = which == documents::BillingPrintout::BillingNote ? BillingLayout::BillingNote
                               : which == documents::BillingPrintout::Receipt ? BillingLayout::Receipt
                               : suppliers ? BillingLayout::SupplierList
                                           : BillingLayout::CustomerList;
  const app::printing::DatabaseSettings database = PrintDatabaseNow();
  // The business record is read when the layout calls the lambda, which may be after this function
  // has returned. The settings are therefore captured by value and the sheet is moved in.
  toolkit::report::ShowPreview(app::printing::MakeBillingLayout(
      layout, std::move(sheet), ThaiAmountWords(),
      [database] { return app::printing::ReadBusinessRecord(database); }));
}

QWidget* MakeBillingWindow(documents::BillingSide side) {
  const app::shell::SharedState& shared = app::shell::Shared();
  documents::BillingWindowContext context;
  context.database_file = shared.gDatabaseFile;
  context.max_connections = shared.gMaxConnections;
  context.session = SessionNow();
  context.print = PrintBilling;
  // Capturing by reference and moving the context out both rely on WindowOrMessage calling make
  // once, before it returns. Storing the function or calling it twice would break this.
  return WindowOrMessage([&] { return new documents::TP_Bill2(side, std::move(context)); });
}

}  // namespace

void RegisterBillingWindows(app::shell::TMAIN& main_window) {
  // Each click makes a new window with its own selection and key.
  main_window.RegisterWindow("mmpbill",
                             [] { return MakeBillingWindow(documents::BillingSide::Customer); });
  main_window.RegisterWindow("mmrbill",
                             [] { return MakeBillingWindow(documents::BillingSide::Supplier); });
}

// The environment is built anew at each press, so a changed copy count or data folder takes effect
// without reopening the document window.
app::printing::PrintService::Outcome PrintDocument(const app::printing::PrintButtonPress& press) {
  const auto& shared = app::shell::Shared();
  const app::printing::DatabaseSettings database = PrintDatabaseNow();
  app::printing::PrintEnvironment env;
  env.data_folder = shared.gDataFolder;
  // Zero or a negative count becomes 1; a setting of 3 stays 3.
  env.copies = shared.gPrintCopies > 0 ? shared.gPrintCopies : 1;
  env.amount_words = ThaiAmountWords();
  env.warn = [](const std::string& message) {
    toolkit::forms::Ui().Message(QString::fromStdString(message),
                                  toolkit::forms::MessageKind::Warning);
  };
  // The service lives for this one press. It is given a function that makes a reader, so the
  // reader is created when the service calls for it.
  app::printing::PrintService service(
      [database] { return app::printing::MakeSqlPrintDataReader(database); }, std::move(env),
      app::printing::SettingsPrinterChoice());
  return service.Press(press);
}

// Leaves out the MySQL report, which main adds itself when its option is given. Normal start,
// start check and screen renderer all use this function, so a window registered here is known to
// all three.
void RegisterWindows(app::shell::TMAIN& main_window) {
  app::shell::RegisterShellWindows(main_window);
  app::shell::RegisterRegisterWindows(main_window);
  RegisterReportWindows(main_window);
  main_window.RegisterWindow("mmprint_barcode", OpenLabelDialog);
  RegisterDocumentWindows(main_window);
  RegisterBillingWindows(main_window);
}

void RegisterMySqlReport(app::shell::TMAIN& main_window) {
  main_window.RegisterWindow("N39", [] {
    return app::reports::TrPro::Open(toolkit::mysql::DefaultSettingsPath());
  });
  // Registering the maker does not show the item, so that is done here. Item may return null, and
  // then there is nothing to show.
  if (QAction* item = main_window.Item("N39")) item->setVisible(true);
}

}  // namespace app::program
