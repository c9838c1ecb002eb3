#pragma once
// The barcode on a report band: a report item that owns a barcode control (TEan) and
// forwards its properties to it. When the band prints, the item sizes itself from the
// text when CharWidthMM asks for it and hands the page model a snapshot of the control,
// which the renderer paints at the device's own resolution (printer pixels on paper,
// 1200 dpi in a PDF), so every module is a whole device pixel.
//
// A disabled control prints nothing and calls neither print event. Errors of the text
// are the control's (LastPaintError); on paper they leave the rectangle blank.
#include <functional>
#include <memory>

#include "app/barcode/custom_ean.h"
#include "toolkit/report/page_setup.h"
#include "toolkit/report/report_items.h"

namespace barcode {

class TQrCustomEan : public toolkit::report::ReportItem {
 public:
  using NotifyEvent = std::function<void(TQrCustomEan&)>;

  // rect: the control's Size, in millimetres within its band.
  TQrCustomEan(QString name, QRectF rect);
  ~TQrCustomEan() override;

  // The inner control, for the properties forwarded unchanged (colours, Transparent,
  // ShowLabels, StartStopLines, Ean13AddUp, FontAutoSize, Security, LabelMask, Angle,
  // AutoCheckDigit, DisableEditor, captions, lines, PDF417).
  TCustomEAN& Ean() { return *ean_; }
  const TCustomEAN& Ean() const { return *ean_; }

  const std::string& BarCode() const { return ean_->BarCode(); }
  // Sets the inner text when it differs (normalised there) and re-derives the width.
  void SetBarCode(const std::string& value);
  TTypBarCode TypBarCode() const { return ean_->TypBarCode(); }
  // A new type puts its example text into the control; set the type before the text.
  void SetTypBarCode(TTypBarCode value);
  bool AutoSize() const { return ean_->AutoSize(); }
  void SetAutoSize(bool value);
  // The digits' font; copied into the inner control.
  const TBarcodeFont& Font() const { return ean_->Font; }
  void SetFont(const TBarcodeFont& font);

  // Millimetres of width per character of the text; 0 keeps the designed width.
  double CharWidthMM() const { return char_width_mm_; }
  void SetCharWidthMM(double value);
  // The units the report measures in, which decide how the derived width rounds.
  void SetUnits(toolkit::report::ReportUnits units);
  // Derives the width from the text: characters x CharWidthMM, rounded (halves to even)
  // to whole report units (millimetres, inches or tenths of a millimetre); pixel and
  // character units keep the width.
  void ApplyCharWidth();

  NotifyEvent OnBeforePrint;
  NotifyEvent OnAfterPrint;

  void Print(const toolkit::report::PrintContext& context, QPointF origin,
             toolkit::report::ModelPage& page) override;

 private:
  std::unique_ptr<TCustomEAN> ean_;
  double char_width_mm_ = 0;
  toolkit::report::ReportUnits units_ = toolkit::report::ReportUnits::Millimetres;
};

// The published form.
class TQrEan : public TQrCustomEan {
 public:
  using TQrCustomEan::TQrCustomEan;
};

// A copy of every setting of a control, for painting later: type, text, options,
// captions, lines, font, AutoCheckDigit and PDF417 options; events are not copied.
std::unique_ptr<TCustomEAN> SnapshotOf(const TCustomEAN& source);

}  // namespace barcode
