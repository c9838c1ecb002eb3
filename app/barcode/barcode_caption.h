#pragma once
// The upper and lower captions of a barcode control and its horizontal lines: plain
// settings that the painter reads. Every setter stores a changed value and repaints the
// owner control; an unchanged value does nothing.
//
// A caption with AutoCaption on writes its own text from the control's barcode
// ("ISBN " and the first 13 characters for the book numbers) and is visible exactly
// when that text is not empty.
#include <cstdint>
#include <string>

namespace barcode {

class TCustomEAN;

using TColor = uint32_t;  // 0x00BBGGRR
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;

struct TBarcodeFont {
  std::string Name = "Arial";
  int Size = 16;  // points
  bool Bold = false;
  bool Italic = false;
  bool operator==(const TBarcodeFont&) const = default;
};

enum TBarcodeAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// A part of a control whose setters repaint their owner. The owner is borrowed and
// outlives the part (it owns it).
class TBarcodeOwnedPart {
 public:
  TBarcodeOwnedPart(const TBarcodeOwnedPart&) = delete;
  TBarcodeOwnedPart& operator=(const TBarcodeOwnedPart&) = delete;

 protected:
  explicit TBarcodeOwnedPart(TCustomEAN& owner) : owner_(owner) {}
  ~TBarcodeOwnedPart() = default;
  template <typename T>
  void Set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    RepaintOwner();
  }
  void RepaintOwner();

  TCustomEAN& owner_;
};

class TBarcodeCaption : public TBarcodeOwnedPart {
 public:
  explicit TBarcodeCaption(TCustomEAN& owner) : TBarcodeOwnedPart(owner) {}

  // Copies Visible, Text, AutoSize, AutoCaption, Alignment and the font, and repaints;
  // CopyFrom does the same without repainting (the owner's Assign repaints once).
  void Assign(const TBarcodeCaption& source) {
    CopyFrom(source);
    RepaintOwner();
  }
  void CopyFrom(const TBarcodeCaption& source);

  bool Visible() const { return visible_; }
  void SetVisible(bool v) { Set(visible_, v); }
  const std::string& Text() const { return text_; }  // UTF-8
  void SetText(const std::string& v) { Set(text_, v); }
  const TBarcodeFont& Font() const { return font_; }
  void SetFont(const TBarcodeFont& v) { Set(font_, v); }
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v) { Set(auto_size_, v); }
  TBarcodeAlignment Alignment() const { return alignment_; }
  void SetAlignment(TBarcodeAlignment v) { Set(alignment_, v); }
  bool AutoCaption() const { return auto_caption_; }
  void SetAutoCaption(bool v);

  // The automatic text from the owner's type and barcode, when AutoCaption is on.
  void RefreshAutoCaption();

 private:
  bool visible_ = true;
  std::string text_;
  TBarcodeFont font_{"Arial", 10};
  bool auto_size_ = true;
  TBarcodeAlignment alignment_ = taLeftJustify;
  bool auto_caption_ = false;
};

enum TBarcodePenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };

// The pen of the horizontal lines drawn across the bar area, and how many there are.
class TBarCodeHorzLines : public TBarcodeOwnedPart {
 public:
  explicit TBarCodeHorzLines(TCustomEAN& owner) : TBarcodeOwnedPart(owner) {}

  void Assign(const TBarCodeHorzLines& source) {
    CopyFrom(source);
    RepaintOwner();
  }
  void CopyFrom(const TBarCodeHorzLines& source);

  TColor Color() const { return color_; }
  void SetColor(TColor v) { Set(color_, v); }
  TBarcodePenStyle Style() const { return style_; }
  void SetStyle(TBarcodePenStyle v) { Set(style_, v); }
  int Width() const { return width_; }
  void SetWidth(int v) { Set(width_, v); }
  int LinesCount() const { return lines_count_; }
  void SetLinesCount(int v) { Set(lines_count_, v); }

 private:
  TColor color_ = clBlack;
  TBarcodePenStyle style_ = psSolid;
  int width_ = 1;
  int lines_count_ = 0;
};

}  // namespace barcode
