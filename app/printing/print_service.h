#pragma once
// What a print button of a document window does: the dispatch table picks the layout
// and the way out (preview, print at once, nothing); the layout is made for the
// document the window hands over and given to the preview or the printer, which own it
// from then on and free it when they are done, also when its preparation failed.
//
// "Print at once" prints on the printer the user chose once: the first time it asks
// with the print dialog and remembers the choice; a remembered printer that is gone is
// asked for again.
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/printing/document_layout.h"
#include "app/printing/print_dispatch.h"

class QPrinter;

namespace app::printing {

// What a print button hands over: the window, the button, the window's own mode and
// document, and the two settings the window read.
struct PrintButtonPress {
  DocumentWindow window = DocumentWindow::SaleScreen;
  PrintButton button = PrintButton::DeliveryNote;
  int mode = 1;
  std::string doc_no;
  DeliveryData delivery;
  std::string sale_request;
  std::string line5;
  std::string view1;
};

// The printer "print at once" uses.
class PrinterChoice {
 public:
  virtual ~PrinterChoice() = default;
  // Sets the printer up; false when there is none (the user cancelled the dialog).
  virtual bool Setup(QPrinter& printer) = 0;
};

// Remembers the chosen printer's name through load and save (the user's settings).
class RememberedPrinter : public PrinterChoice {
 public:
  RememberedPrinter(std::function<QString()> load, std::function<void(const QString&)> save)
      : load_(std::move(load)), save_(std::move(save)) {}
  bool Setup(QPrinter& printer) override;

 private:
  std::function<QString()> load_;
  std::function<void(const QString&)> save_;
};

// The user's remembered printer in the program's settings file.
std::unique_ptr<PrinterChoice> SettingsPrinterChoice();

class PrintService {
 public:
  using ReaderFactory = std::function<std::unique_ptr<PrintDataReader>()>;
  PrintService(ReaderFactory readers, PrintEnvironment env,
               std::unique_ptr<PrinterChoice> printer);

  struct Outcome {
    PrintDispatch dispatch;
    bool shown = false;  // previewed or printed
  };
  // Handles a press: messages through the UI services, the preview shown and left open.
  Outcome Press(const PrintButtonPress& press);

 private:
  ReaderFactory readers_;
  PrintEnvironment env_;
  std::unique_ptr<PrinterChoice> printer_;
};

}  // namespace app::printing
