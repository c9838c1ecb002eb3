#pragma once
// The barcode control's model: a text and a symbology with the published properties
// of the control, the text kept in its canonical form, the module string built on
// demand. It never paints: the widget layer supplies BarcodePaintHooks and is told
// when something it shows has changed.
//
// Invariants: BarCode is normalised after every SetBarCode that changed it; a change of
// TypBarCode puts the symbology's example text into BarCode, so callers set the type
// first and the text second; Angle is always a multiple of 90 in (-360, 360).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/barcode/barcode_caption.h"
#include "app/barcode/barcode_encoders.h"
#include "app/barcode/barcode_info.h"
#include "app/barcode/barcode_text.h"
#include "app/barcode/pdf417.h"

namespace barcode {

class TCustomEAN;

// What the widget around the model does for it.
class BarcodePaintHooks {
 public:
  virtual ~BarcodePaintHooks() = default;
  // Something visible changed; paint again.
  virtual void Repaint() = 0;
  // The editor dialog, opened on the page of that name (empty: the first page).
  virtual void ShowEditor(TCustomEAN&, const std::string&) {}
};

struct TBarcodeRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// How the painter places an upright symbol in a side of `side` pixels: it centres the
// symbol on the side's middle and takes side / 2 columns either way, so an odd side
// leaves a column unused.
inline int UprightExtent(int side) { return side / 2 * 2; }
// Whether a symbol `modules` modules wide can be painted in `extent` columns: every
// module needs a column at least. The painter's erSmallPaintBox and MinWidth both ask
// this, so the two never disagree.
inline bool SymbolFits(int modules, int extent) { return extent >= modules; }

class TCustomEAN {
 public:
  using NotifyEvent = std::function<void(TCustomEAN&)>;
  using PaintEvent = std::function<void(TCustomEAN&, const TBarcodeRect&, const std::string&)>;

  // hooks are borrowed and may be null; they must outlive the control.
  explicit TCustomEAN(BarcodePaintHooks* hooks = nullptr);
  TCustomEAN(const TCustomEAN&) = delete;
  TCustomEAN& operator=(const TCustomEAN&) = delete;
  virtual ~TCustomEAN() = default;

  // Copies the settings of another control (not its font, AutoCheckDigit, PDF417
  // options, position or size); type, text and angle as stored, without their setters.
  void Assign(const TCustomEAN& source);

  const std::string& BarCode() const { return bar_code_; }
  void SetBarCode(const std::string& value);

  TTypBarCode TypBarCode() const { return typ_bar_code_; }
  virtual void SetTypBarCode(TTypBarCode value);

  int Angle() const { return angle_; }
  void SetAngle(int value);

  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);

  // Repainting properties: the setter repaints only when the value changes.
  TColor BackgroundColor() const { return background_color_; }
  void SetBackgroundColor(TColor v) { SetAndRepaint(background_color_, v); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { SetAndRepaint(transparent_, v); }
  bool ShowLabels() const { return show_labels_; }
  void SetShowLabels(bool v) { SetAndRepaint(show_labels_, v); }
  bool StartStopLines() const { return start_stop_lines_; }
  void SetStartStopLines(bool v) { SetAndRepaint(start_stop_lines_, v); }
  TColor LinesColor() const { return lines_color_; }
  void SetLinesColor(TColor v) { SetAndRepaint(lines_color_, v); }
  bool Ean13AddUp() const { return ean13_add_up_; }
  void SetEan13AddUp(bool v) { SetAndRepaint(ean13_add_up_, v); }
  bool FontAutoSize() const { return font_auto_size_; }
  void SetFontAutoSize(bool v) { SetAndRepaint(font_auto_size_, v); }
  bool Security() const { return security_; }
  void SetSecurity(bool v) { SetAndRepaint(security_, v); }
  const std::string& LabelMask() const { return label_mask_; }
  void SetLabelMask(const std::string& v) { SetAndRepaint(label_mask_, v); }
  bool AutoCheckDigit() const { return auto_check_digit_; }
  void SetAutoCheckDigit(bool v) { SetAndRepaint(auto_check_digit_, v); }
  int HorzLinesCount() const { return horz_lines_->LinesCount(); }
  void SetHorzLinesCount(int v) { horz_lines_->SetLinesCount(v); }

  // The upper and lower captions and the horizontal lines.
  TBarcodeCaption& Caption() { return *caption_; }
  const TBarcodeCaption& Caption() const { return *caption_; }
  TBarcodeCaption& CaptionBottom() { return *caption_bottom_; }
  const TBarcodeCaption& CaptionBottom() const { return *caption_bottom_; }
  TBarCodeHorzLines& HorzLines() { return *horz_lines_; }
  const TBarCodeHorzLines& HorzLines() const { return *horz_lines_; }

  // True when the label character at 1-based position is printed as it is: the
  // position lies past the end of LabelMask or the mask has "_" there.
  bool LabelMaskKeeps(int position) const;

  // Plain fields.
  bool AutoInc = false;
  int AutoIncFrom = 0;  // 0 means 1
  int AutoIncTo = 0;    // 0 means 7 (EAN-8), 12 (EAN-13) or the text length
  std::string FirstBarCode;
  bool DisableEditor = false;
  TBarcodeFont Font;
  int Width = 0;
  int Height = 80;

  NotifyEvent OnChangeTypCode;
  NotifyEvent OnChangeBarCode;
  NotifyEvent OnDblClick;
  PaintEvent OnPaint;

  TpsPDF417& PDF417() { return *pdf417_; }
  const TpsPDF417& PDF417() const { return *pdf417_; }

  // The result of the last validation or painting, and its text.
  TLastPaintError LastPaintError() const { return last_error_.Error; }
  std::string LastPaintErrorText() const {
    return last_error_detail_.empty() ? barcode::LastPaintErrorText(last_error_)
                                      : last_error_detail_;
  }
  // The renderer reports its own errors (erSmallPaintBox, erOutOfSecurityBox) here; a
  // detail replaces the error's standard text (the message of a refused PDF417 symbol).
  void SetLastPaintError(TLastPaintError error, const std::string& detail = {}) {
    last_error_ = TValidation{error == erOK, error};
    last_error_detail_ = detail;
  }

  // Stretches a module string to width pixel columns. With Security on every module
  // gets width / length columns (none fit: empty, erOutOfSecurityBox) and the markers
  // are multiplied by that; otherwise every module gets width / length columns or one
  // more, spread evenly so the result is exactly width columns, and a marker naming
  // module i becomes the number of columns before it. markers may be null.
  std::string StretchModules(const std::string& modules, int width, TLabelMarkers* markers);

  // The character set of the current symbology.
  const std::string& SetOfChars() const { return BarcodeInfo(typ_bar_code_).Charset; }
  std::string SetOfCharsDisplay() const { return barcode::SetOfCharsDisplay(SetOfChars()); }
  const TBarCodeInfo& GetBarcodeInfo() const { return BarcodeInfo(typ_bar_code_); }
  const std::string& TypeName() const { return TypBarCodeName(typ_bar_code_); }
  // One line per symbology in value order: its Name when names is true, else the value
  // name ("bcEan8" ...).
  static std::vector<std::string> ListTypes(bool names);

  // Validates text for the current symbology and records the verdict.
  bool ValidateBarCode(const std::string& text);
  // The module string and label markers of text; empty when the text is refused.
  TModules MakeModules(const std::string& text);
  // The encoder settings the control's properties give.
  TEncodeOptions EncodeOptions() const { return {show_labels_, auto_check_digit_}; }

  // The narrowest width, in pixels, at which the control paints its own symbol without
  // an error and true to its modules: the painter's own test for erSmallPaintBox passes
  // (SymbolFits of the upright extent), and its stretch gives every module from the
  // first bar to the last the same number of columns. One column a module when the
  // extent allows it; a symbol of an odd module count whose spare column would fall on
  // a bar (Code 128, Code 39, Codabar begin with one) takes twice its modules, as one
  // narrow element a column wider reads as a wide one. PDF417 only needs to fit (its
  // spare column widens the start bar). A rule of its own (the PDF417 symbol's width of
  // the text whatever the type, or the module count alone, which an odd side's lost
  // column makes one too few) would disagree with the painter, and a new control, a type
  // change, AutoSize or the HTML list would show the error pattern or a misread. Upright:
  // a control turned by a quarter needs the same of its height. 0 for a refused text.
  int MinWidth() const;

  // Counts the counter part of the text up by one over the symbology's character set,
  // like an odometer, and sets the new text when it is valid.
  void IncrementBarCode();

  void DblClick();
  void ShowEditor(const std::string& page = "");
  void Repaint();

 private:
  template <typename T>
  void SetAndRepaint(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Repaint();
  }
  void WidenToMinWidth();

  BarcodePaintHooks* hooks_;
  std::unique_ptr<TpsPDF417> pdf417_;
  std::unique_ptr<TBarcodeCaption> caption_;
  std::unique_ptr<TBarcodeCaption> caption_bottom_;
  std::unique_ptr<TBarCodeHorzLines> horz_lines_;
  std::string bar_code_ = "9771210107001";
  TTypBarCode typ_bar_code_ = bcEan13;
  int angle_ = 0;
  bool auto_size_ = true;
  TColor background_color_ = clWhite;
  bool transparent_ = false;
  bool show_labels_ = true;
  bool start_stop_lines_ = true;
  TColor lines_color_ = clBlack;
  bool ean13_add_up_ = true;
  bool font_auto_size_ = true;
  bool security_ = false;
  std::string label_mask_;
  bool auto_check_digit_ = true;
  TValidation last_error_;
  std::string last_error_detail_;
};

// The published form of the control.
class TEan : public TCustomEAN {
 public:
  using TCustomEAN::TCustomEAN;
};

}  // namespace barcode
