#pragma once
// The barcode editor: a modal dialog with every setting of one barcode control, a live
// preview (a control of its own), series printing of the preview on a grid of labels and
// the HTML list of all symbologies. The edited control is borrowed and changes only on
// "OK" or "Apply". Controls carry their design names as objectName, and the handlers are
// public so tests can drive the dialog without an event loop.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/barcode/barcode_export.h"
#include "app/barcode/custom_ean.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QSpinBox;
class QTabWidget;

namespace barcode {

class TEanWidget;

struct TEditorColor {
  QColor Color;
  const char* Name;
};

// The 17 colours of the colour lists; entry 16 ("User color") is the last colour chosen
// in the colour dialog during this program run, black until then.
const std::array<TEditorColor, 17>& EditorColors();
void SetEditorUserColor(const QColor& color);
// The first of entries 0 to 15 with that colour, else 16.
int EditorColorIndex(TColor color);

class TEANSetupFmt : public QDialog {
  Q_OBJECT

 public:
  explicit TEANSetupFmt(QWidget* parent = nullptr);
  ~TEANSetupFmt() override;

  void LoadFromControl(TCustomEAN& control);
  // Writes the settings into the loaded control; nothing when none was loaded.
  void ApplyToControl();
  // Counts how many labels fit on the printer's page; a layout that cannot be laid out
  // says why in the result label and keeps the count.
  void UpdatePrintLayout();

  // Handlers.
  void BarCodeChange();
  void CBTypChange();
  void TransparentClick();
  void BGColorChange();
  void LinesColorChange();
  void BitBtn2Click();
  void FONT_UPClick(QLabel* sample);
  void CA_VisibleClick();
  void CA_AutoCaptionClick();
  void PDF_ErrorLevelChange();
  void PDF_MODEChange();
  void PDF_COLSChange();
  void PDF_ROWSChange();
  void PDF_TRUNCATEDClick();
  void E_WIDTHChange();
  void BitBtn1Click();
  void BitBtn3Click();
  void BtnApplyClick();
  void BtnOkClick();
  void BtnCancelClick();

  TEanWidget& Preview() { return *EAN; }
  // The printer "&Print" prints on (chosen through the print dialog each time).
  QPrinter& Printer();
  // The page the label layout is counted on, in millimetres (the printer's at creation).
  void SetPageSizeMm(const QSizeF& size);

  // The colour and font dialogs; replaceable so tests can answer them.
  std::function<std::optional<QColor>(const QColor&)> ChooseColor;
  std::function<std::optional<QFont>(const QFont&)> ChooseFont;

 private:
  void BuildPages();
  // The eight lengths of the print page; none when a box holds no number, whose text
  // then goes to bad.
  std::optional<TSeriesLayout> ReadLayout(QString* bad) const;
  void LoadCaption(const TBarcodeCaption& c, bool upper);
  void ApplyCaption(TBarcodeCaption& c, bool upper) const;
  // Every setting but type, text, size and angle.
  void WriteSettingsTo(TCustomEAN& c) const;
  // The preview takes the settings and a width that shows its symbol.
  void RefreshPreview();
  void FitPreview();
  void ChooseUserColor(QComboBox* list);

  TCustomEAN* edited_ = nullptr;
  QSizeF page_mm_;
  std::unique_ptr<QPrinter> printer_;

  QTabWidget* ZAL;
  TEanWidget* EAN;
  QComboBox* CBTyp;
  QPlainTextEdit* EANMEMO;
  QCheckBox* AddUp;
  QLabel* ZNAKY;
  QComboBox* BGColor;
  QComboBox* LinesColor;
  QCheckBox* Transparent;
  QCheckBox* FontAutoSize;
  QLabel* EAN_Font;
  QCheckBox* CA_Visible;
  QCheckBox* BCA_Visible;
  QGroupBox* GR_Caption;
  QGroupBox* BGR_CAPTION;
  QComboBox* CA_Alignment;
  QComboBox* BCA_Alignment;
  QCheckBox* CA_AutoCaption;
  QCheckBox* BCA_AutoCaption;
  QCheckBox* CA_AutoSize;
  QCheckBox* BCA_AutoSize;
  QLineEdit* CA_TEXT;
  QLineEdit* BCA_TEXT;
  QLabel* CA_Font;
  QLabel* BCA_FONT;
  std::array<QCheckBox*, 30> mask_{};
  QCheckBox* StartStopLines;
  QCheckBox* ShowLabels;
  QCheckBox* SecurityZoom;
  QSpinBox* UD_Angle;
  QSpinBox* UD_Width;
  QSpinBox* UD_Height;
  QComboBox* PDF_ErrorLevel;
  QComboBox* PDF_MODE;
  QLineEdit* PDF_COLS;
  QLineEdit* PDF_ROWS;
  QCheckBox* PDF_TRUNCATED;
  QLineEdit* E_WIDTH;
  QLineEdit* E_HEIGHT;
  QLineEdit* E_COUNT;
  QCheckBox* E_NEXT;
  QLineEdit* E_LEFT;
  QLineEdit* E_TOP;
  QLineEdit* E_RIGHT;
  QLineEdit* E_BOTTOM;
  QLineEdit* E_SPACEX;
  QLineEdit* E_SPACEY;
  QLabel* LBL_FORMAT;
};

// Opens the editor on control, on the page of that object name (any case; none or an
// unknown name: the first page), modally; the dialog is gone when this returns.
void ShowBarcodeEditor(TCustomEAN& control, const std::string& page, QWidget* parent = nullptr);

}  // namespace barcode
