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
  // The upper caption's automatic text follows the barcode text.
  virtual void RefreshAutoCaption(TCustomEAN&) {}
  // A type change turns the upper caption's AutoCaption off.
  virtual void SetAutoCaption(TCustomEAN&, bool) {}
  // The editor dialog, opened on the page of that name (empty: the first page).
  virtual void ShowEditor(TCustomEAN&, const std::string& /*page*/) {}
};

struct TBarcodeFont {
  std::string Name = "Arial";
  int Size = 16;
  bool operator==(const TBarcodeFont&) const = default;
};

struct TBarcodeRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

using TColor = uint32_t;  // 0x00BBGGRR
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;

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
  int HorzLinesCount() const { return horz_lines_count_; }
  void SetHorzLinesCount(int v) { SetAndRepaint(horz_lines_count_, v); }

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
  std::string LastPaintErrorText() const { return barcode::LastPaintErrorText(last_error_); }
  // The renderer reports its own errors (erSmallPaintBox, erOutOfSecurityBox) here.
  void SetLastPaintError(TLastPaintError error) { last_error_ = TValidation{error == erOK, error}; }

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

  // The smallest width, in modules, that shows the current symbol: the PDF417 symbol's
  // width for bcPDF417, the module string's length for a linear symbology.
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
  int horz_lines_count_ = 0;
  TValidation last_error_;
};

// The published form of the control.
class TEan : public TCustomEAN {
 public:
  using TCustomEAN::TCustomEAN;
};

}  // namespace barcode
