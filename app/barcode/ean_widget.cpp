/*
 * Keeps model and widget at one size in both directions: Repaint pushes the model's size to the
 * widget, and resizeEvent writes the widget's size back. Painting and double-clicks are handed on
 * to the barcode code.
 */
#include "app/barcode/ean_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/barcode/barcode_painter.h"
#include "app/barcode/ean_setup_dialog.h"

namespace barcode {

// BarcodePaintHooks precedes TEan in the base list, so it is already constructed when TEan
// receives the pointer.
TEanWidget::TEanWidget(QWidget* parent)
    : QWidget(parent), TEan(static_cast<BarcodePaintHooks*>(this)) {
  resize(Width, Height);
}

void TEanWidget::Repaint() {
  if (QWidget::width() != Width || QWidget::height() != Height) {
    resize(Width, Height);
    updateGeometry();
  }
  update();
}

void TEanWidget::resizeEvent(QResizeEvent* event) {
  Width = QWidget::width();
  Height = QWidget::height();
  QWidget::resizeEvent(event);
}

void TEanWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!Transparent()) painter.fillRect(rect(), ToQColor(BackgroundColor()));
  try {
    PaintBarCode(painter, rect(), *this, false);
  } catch (const std::exception& e) {
    // Only an OnPaint handler can get here; a paint event must never pass it on.
    SetLastPaintError(erErrorInBarCode, e.what());
  } catch (...) {
    SetLastPaintError(erErrorInBarCode);
  }
}

void TEanWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  DblClick();
}

void TEanWidget::ShowEditor(TCustomEAN& control, const std::string& page) {
  // Climbs through every ancestor, since the preview may sit several containers below the dialog.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (qobject_cast<TEANSetupFmt*>(w)) return;  // the editor's own preview
  ShowBarcodeEditor(control, page, this);
}

}  // namespace barcode
