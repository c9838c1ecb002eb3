/*
 * Carries a button press through to paper or preview: Press asks DispatchPrint for the layout and
 * output, builds the layout with a new reader, and hands it to the preview or the printer. Direct
 * printing first passes through the PrinterChoice, which may open a dialog.
 */
#include "app/printing/print_service.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>

#include "toolkit/forms/dialogs.h"
#include "toolkit/report/report_preview.h"

namespace app::printing {

bool RememberedPrinter::Setup(QPrinter& printer) {
  const QString name = load_ ? load_() : QString();
  // A saved name that no longer matches an installed printer falls through to the dialog, whose
  // choice then replaces it.
  if (!name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull()) {
    printer.setPrinterName(name);
    return true;
  }
  // Cancelling returns before the save, so the stored name stays as it was.
  if (!toolkit::forms::Ui().ChoosePrinter(printer)) return false;
  if (save_) save_(printer.printerName());
  return true;
}

std::unique_ptr<PrinterChoice> SettingsPrinterChoice() {
  // The user's own settings file, whatever names the application object carries.
  const auto key = QStringLiteral("printing/direct_printer");
  // Captured by value below, since the lambdas outlive this function; each load or save opens its
  // own QSettings, whose destructor writes pending changes.
  const auto settings = [] {
    return std::make_unique<QSettings>(QStringLiteral("Korvane"), QStringLiteral("Korvane Quendara"));
  };
  return std::make_unique<RememberedPrinter>(
      [key, settings] { return settings()->value(key).toString(); },
      [key, settings](const QString& name) { settings()->setValue(key, name); });
}

PrintService::PrintService(ReaderFactory readers, PrintEnvironment env,
                           std::unique_ptr<PrinterChoice> printer)
    : readers_(std::move(readers)), env_(std::move(env)), printer_(std::move(printer)) {}

PrintService::Outcome PrintService::Press(const PrintButtonPress& press) {
  Outcome out;
  out.dispatch = DispatchPrint(press.window, press.button, press.mode, press.line5, press.view1);
  const PrintDispatch& d = out.dispatch;
  // A message does not end the press by itself; only a missing layout does.
  if (!d.message.empty())
    toolkit::forms::Ui().Message(QString::fromStdString(d.message),
                                  toolkit::forms::MessageKind::Information);
  if (!d.layout) return out;
  PrintRequest request;
  request.doc_no = press.doc_no;
  request.kind = d.kind;
  request.sub_kind = d.sub_kind;
  request.delivery = press.delivery;
  request.sale_request = press.sale_request;
  auto layout = MakeLayout(*d.layout, std::move(request), env_, readers_());
  if (d.output == PrintOutput::Preview) {
    out.shown = toolkit::report::ShowPreview(std::move(layout)) != nullptr;
    return out;
  }
  QPrinter printer(QPrinter::HighResolution);
  // Without a printer choice, or after a cancelled dialog, shown stays false.
  if (!printer_ || !printer_->Setup(printer)) return out;  // the layout goes with it
  out.shown = toolkit::report::PrintReportOn(std::move(layout), printer);
  return out;
}

}  // namespace app::printing
