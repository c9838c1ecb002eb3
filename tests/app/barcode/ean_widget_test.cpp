/*
 * Drives a TEanWidget the way a user and a paint cycle would, and checks the picture, size and
 * editor that result. Painted output is taken with grab() and then goes to a barcode reader or a
 * count of red pixels. The editor runs modally, so a test queues a zero-delay timer before the
 * call that opens it; the timer fires inside the dialog's own event loop, notes what the test
 * needs and rejects the dialog so that the call can return.
 */
#include "app/barcode/ean_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/barcode/ean_setup_dialog.h"
#include "tests/app/barcode/barcode_reader.h"
#include "tests/app/barcode/paint_support.h"

namespace barcode {
namespace {

// sendEvent delivers synchronously, so when a modal editor opens, this returns only after that
// editor has been closed.
void DoubleClick(QWidget& w) {
  const QPointF at(w.width() / 2.0, w.height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonDblClick, at, w.mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
}

// Double-clicks w and closes whatever modal dialog opens; returns the editor's text box
// contents when the editor opened, or "-" when nothing opened.
QString EditorOpenedBy(QWidget& w) {
  QString seen = "-";
  // The lambda writes to a local by reference, so it has to run before this function returns.
  QTimer::singleShot(0, [&seen] {
    if (auto* editor = qobject_cast<TEANSetupFmt*>(QApplication::activeModalWidget())) {
      seen = editor->findChild<QPlainTextEdit*>("EANMEMO")->toPlainText();
      editor->reject();
    }
  });
  DoubleClick(w);
  QApplication::processEvents();  // runs the timer when no dialog opened
  return seen;
}

TEST(EanWidgetTest, PaintsItsBarcodeReadably) {
  TEanWidget w;
  w.SetTypBarCode(bcCode128);
  w.SetBarCode("KQ-2569-0042");
  w.Width = 360;
  w.Height = 120;
  w.Repaint();
  EXPECT_EQ(w.width(), 360);
  const QImage image = w.grab().toImage();
  const auto d = ReadBarcode(testing::ToGrey(image));
  EXPECT_TRUE(d.Found);
  EXPECT_EQ(d.Text, "KQ-2569-0042");
}

TEST(EanWidgetTest, SizeFollowsTheModelBothWays) {
  TEanWidget w;
  w.show();  // a hidden widget hears of its resizing only when shown
  EXPECT_EQ(w.width(), w.Width);
  EXPECT_EQ(w.height(), 80);
  w.resize(400, 150);
  EXPECT_EQ(w.Width, 400);
  EXPECT_EQ(w.Height, 150);
  w.Width = 100;
  w.SetTypBarCode(bcPDF417);  // widens to the PDF417 symbol
  EXPECT_EQ(w.width(), w.MinWidth());
}

TEST(EanWidgetTest, ARefusedSymbolNeverLeavesThePaintEvent) {
  TEanWidget w;
  w.SetTypBarCode(bcPDF417);
  // Numeric mode cannot hold the x of the code, and the paint handler throws as well, so two
  // separate failures are set up for one grab.
  w.PDF417().SetMode(psPDF417Numeric);
  w.SetBarCode("12x");
  w.OnPaint = [](TCustomEAN&, const TBarcodeRect&, const std::string&) {
    throw std::runtime_error("handler failed");
  };
  QImage image;
  EXPECT_NO_THROW(image = w.grab().toImage());
  EXPECT_EQ(w.LastPaintError(), erErrorInBarCode);
  EXPECT_GT(testing::RedPixels(image), 100);
}

TEST(EanWidgetTest, DoubleClickOpensTheEditorUnlessDisabledOrHandled) {
  TEanWidget w;
  w.SetBarCode("977121010700");
  // Twelve digits go in and thirteen come back: the weighted sum is 18 + 3 x 17 = 69, so the check
  // digit is 1.
  EXPECT_EQ(EditorOpenedBy(w), "9771210107001");
  w.DisableEditor = true;
  EXPECT_EQ(EditorOpenedBy(w), "-");
  w.DisableEditor = false;
  int handled = 0;
  w.OnDblClick = [&handled](TCustomEAN&) { ++handled; };
  EXPECT_EQ(EditorOpenedBy(w), "-");
  EXPECT_EQ(handled, 1);
}

TEST(EanWidgetTest, TheEditorsOwnPreviewOpensNoEditor) {
  TEANSetupFmt editor;
  EXPECT_EQ(EditorOpenedBy(editor.Preview()), "-");
}

TEST(EanWidgetTest, ShowEditorOpensTheNamedPage) {
  TEanWidget w;
  QString page;
  QTimer::singleShot(0, [&page] {
    if (auto* editor = qobject_cast<TEANSetupFmt*>(QApplication::activeModalWidget())) {
      page = editor->findChild<QTabWidget*>("ZAL")->currentWidget()->objectName();
      editor->reject();
    }
  });
  // The page is asked for in lower case and found as SH_PDF417, so the lookup must ignore case.
  w.ShowEditor("sh_pdf417");
  EXPECT_EQ(page, "SH_PDF417");
}

}  // namespace
}  // namespace barcode
