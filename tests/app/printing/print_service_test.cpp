// A print button end to end: the layout the dispatch picks is previewed or printed at
// once on the remembered printer, and freed when the preview closes, the printing ends
// or its preparation fails; messages for what cannot print.
#include "app/printing/print_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/report_preview.h"
#include "tests/app/printing/print_fixtures.h"
#include "tests/support/poppler_tools.h"

namespace app::printing {
namespace {

using namespace app::printing::testing;
using toolkit::report::ReportPreview;

// Prints into a PDF file instead of a printer.
class PdfPrinter : public PrinterChoice {
 public:
  explicit PdfPrinter(QString path) : path_(std::move(path)) {}
  bool Setup(QPrinter& printer) override {
    ++asked;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path_);
    return true;
  }
  int asked = 0;

 private:
  QString path_;
};

struct Harness {
  explicit Harness(bool fail = false) {
    auto printer = std::make_unique<PdfPrinter>(dir.filePath("printed.pdf"));
    pdf = printer.get();
    service = std::make_unique<PrintService>(
        [this, fail] {
          ++made;
          freed = false;
          // The settings' VIEW1 says "print at once" whatever the window read: the
          // layout is freed by whoever shows it, not by that setting.
          PrintDocument doc = Document("SALE2000123", 3);
          doc.settings.Set("VIEW1", T("1"));
          return std::make_unique<FixtureReader>(std::move(doc), &freed, fail);
        },
        Environment(), std::move(printer));
  }
  QTemporaryDir dir;
  PdfPrinter* pdf = nullptr;
  std::unique_ptr<PrintService> service;
  int made = 0;
  bool freed = false;
};

PrintButtonPress Press(DocumentWindow window, PrintButton button, int mode, const char* line5,
                       const char* view1) {
  PrintButtonPress p;
  p.window = window;
  p.button = button;
  p.mode = mode;
  p.doc_no = "SALE2000123";
  p.line5 = line5;
  p.view1 = view1;
  return p;
}

ReportPreview* OpenPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<ReportPreview*>(w); p && p->isVisible()) return p;
  return nullptr;
}

// The layout lives as long as its preview: closing the preview frees it.
TEST(PrintService, PreviewOwnsTheLayoutUntilItCloses) {
  toolkit::forms::ScopedScriptedUi ui;
  Harness h;
  const auto out =
      h.service->Press(Press(DocumentWindow::SaleScreen, PrintButton::Receipt, 2, "1", "0"));
  EXPECT_TRUE(out.shown);
  EXPECT_EQ(out.dispatch.layout, LayoutId::PrnDO8);
  QPointer<ReportPreview> preview = OpenPreview();
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->report().title, QString::fromUtf8("ใบเสร็จรับเงิน/ใบกำกับภาษี"));
  auto& layout = dynamic_cast<PrintedLayout&>(preview->report());
  EXPECT_EQ(layout.request().kind, 2);
  EXPECT_EQ(layout.request().sub_kind, 2);
  EXPECT_FALSE(h.freed);
  preview->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(preview.isNull());
  EXPECT_TRUE(h.freed);
  EXPECT_EQ(h.pdf->asked, 0);
}

// A preview is titled with the document's own title as printed, never the layout's
// internal name; a layout that prints no title names the document by its number.
TEST(PrintService, PreviewsAreTitledWithTheDocumentsTitle) {
  struct Case {
    PrintButtonPress press;
    LayoutId layout;
    const char* title;
  } cases[] = {
      {Press(DocumentWindow::SaleScreen, PrintButton::Receipt, 2, "1", "0"), LayoutId::PrnDO8,
       "ใบเสร็จรับเงิน/ใบกำกับภาษี"},
      {Press(DocumentWindow::SaleScreen, PrintButton::DeliveryNote, 2, "1", "0"), LayoutId::PrnDO8,
       "ใบส่งสินค้า/ใบกำกับภาษี"},
      {Press(DocumentWindow::SaleScreen, PrintButton::DeliveryNote, 1, "8", "0"),
       LayoutId::SlipDetail3, "ใบส่งของ"},
      {Press(DocumentWindow::SaleScreen, PrintButton::Receipt, 2, "10", "0"),
       LayoutId::SlipDetailVat, "ใบเสร็จรับเงิน/ใบกำกับภาษี"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    toolkit::forms::ScopedScriptedUi ui;
    Harness h;
    const auto out = h.service->Press(c.press);
    ASSERT_TRUE(out.shown);
    EXPECT_EQ(out.dispatch.layout, c.layout);
    QPointer<ReportPreview> preview = OpenPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowTitle(), QString::fromUtf8(c.title));
    preview->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// "Print at once": the copies on the chosen printer, the layout freed afterwards.
TEST(PrintService, PrintAtOnceOnTheChosenPrinter) {
  toolkit::forms::ScopedScriptedUi ui;
  Harness h;
  const auto out =
      h.service->Press(Press(DocumentWindow::SaleScreen, PrintButton::DeliveryNote, 1, "8", "1"));
  EXPECT_TRUE(out.shown);
  EXPECT_EQ(out.dispatch.layout, LayoutId::SlipDetail3);
  EXPECT_EQ(h.pdf->asked, 1);
  EXPECT_TRUE(h.freed);
  EXPECT_EQ(OpenPreview(), nullptr);
  const QString info = vel_testing::RunTool("pdfinfo", {h.dir.filePath("printed.pdf")});
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
  // The VAT slips print one copy whatever the setting.
  h.service->Press(Press(DocumentWindow::SaleScreen, PrintButton::Receipt, 2, "10", "1"));
  const QString vat = vel_testing::RunTool("pdfinfo", {h.dir.filePath("printed.pdf")});
  EXPECT_TRUE(vat.contains(QRegularExpression("Pages:\\s+1\\n"))) << vat.toStdString();
}

// A layout whose preparation fails is freed and the reason shown.
TEST(PrintService, FailedPreparationFreesTheLayout) {
  for (const char* view1 : {"0", "1"}) {
    toolkit::forms::ScopedScriptedUi ui;
    Harness h(/*fail=*/true);
    const auto out =
        h.service->Press(Press(DocumentWindow::DocumentEntry, PrintButton::DeliveryNote, 1, "4", view1));
    EXPECT_FALSE(out.shown);
    EXPECT_TRUE(h.freed) << view1;
    ASSERT_EQ(ui->Messages().size(), 1);
    EXPECT_TRUE(ui->Messages()[0].contains("database file is locked"));
    EXPECT_EQ(OpenPreview(), nullptr);
  }
}

TEST(PrintService, NothingToPrint) {
  toolkit::forms::ScopedScriptedUi ui;
  Harness h;
  // A slip has no document-set form.
  auto out =
      h.service->Press(Press(DocumentWindow::SaleScreen, PrintButton::DocumentSet, 2, "10", "1"));
  EXPECT_FALSE(out.shown);
  EXPECT_EQ(ui->Messages(), QStringList{"ไม่มีรูปแบบนี้สำหรับเอกสารชุด..."});
  // A code outside the table, or an output choice that is neither: silence.
  out = h.service->Press(Press(DocumentWindow::SaleScreen, PrintButton::Receipt, 2, "", "0"));
  EXPECT_FALSE(out.shown);
  out = h.service->Press(Press(DocumentWindow::DocumentEntry, PrintButton::Receipt, 2, "9", "0"));
  EXPECT_FALSE(out.shown);
  out = h.service->Press(Press(DocumentWindow::SaleScreen, PrintButton::Receipt, 2, "1", "2"));
  EXPECT_FALSE(out.shown);
  EXPECT_EQ(ui->Messages().size(), 1);
  EXPECT_EQ(h.made, 0);
}

// The first "print at once" asks for the printer and remembers it; a cancelled dialog
// remembers nothing.
TEST(PrintService, RememberedPrinterAsksTheFirstTime) {
  toolkit::forms::ScopedScriptedUi ui;
  QString saved = "none";
  int saves = 0;
  RememberedPrinter choice([&saved] { return saved == "none" ? QString() : saved; },
                           [&](const QString& name) {
                             saved = name;
                             ++saves;
                           });
  ui->AnswerPrinter(false);
  QPrinter first;
  EXPECT_FALSE(choice.Setup(first));
  EXPECT_EQ(saves, 0);
  ui->AnswerPrinter(true);
  QPrinter second;
  EXPECT_TRUE(choice.Setup(second));
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(ui->AllAnswered());
}

}  // namespace
}  // namespace app::printing
