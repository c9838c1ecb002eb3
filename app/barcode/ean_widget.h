#pragma once
// The barcode control as a Qt widget: the model (TEan) painted in the widget's rectangle
// with PaintBarCode, its size kept equal to the model's Width and Height, and a
// double-click that opens the barcode editor unless DisableEditor is on or an
// OnDblClick handler is set. The editor's own preview never opens another editor.
#include <QWidget>

#include "app/barcode/custom_ean.h"

namespace barcode {

class TEanWidget : public QWidget, private BarcodePaintHooks, public TEan {
  Q_OBJECT

 public:
  explicit TEanWidget(QWidget* parent = nullptr);

  // The model changed something visible: follow its size and paint again.
  void Repaint() override;
  // A layout gives the control the model's size: it never squeezes the bars away.
  QSize sizeHint() const override { return QSize(Width, Height); }
  QSize minimumSizeHint() const override { return QSize(Width, Height); }
  using TEan::ShowEditor;  // the editor, on a page by name

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The model asks for its editor.
  void ShowEditor(TCustomEAN& control, const std::string& page) override;
};

}  // namespace barcode
