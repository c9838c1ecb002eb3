#include "app/barcode/custom_ean.h"

#include <algorithm>

namespace barcode {

TCustomEAN::TCustomEAN(BarcodePaintHooks* hooks)
    : hooks_(hooks),
      pdf417_(std::make_unique<TpsPDF417>([this] { Repaint(); })),
      caption_(std::make_unique<TBarcodeCaption>(*this)),
      caption_bottom_(std::make_unique<TBarcodeCaption>(*this)),
      horz_lines_(std::make_unique<TBarCodeHorzLines>(*this)) {
  // Initial values are written to the fields directly: no normalisation, no events.
  Width = static_cast<int>(MakeModules(bar_code_).Modules.size()) + 20;
  Width = std::max(Width, MinWidth());
}

void TCustomEAN::Assign(const TCustomEAN& s) {
  AutoInc = s.AutoInc;
  AutoIncFrom = s.AutoIncFrom;
  AutoIncTo = s.AutoIncTo;
  background_color_ = s.background_color_;
  transparent_ = s.transparent_;
  show_labels_ = s.show_labels_;
  start_stop_lines_ = s.start_stop_lines_;
  typ_bar_code_ = s.typ_bar_code_;
  lines_color_ = s.lines_color_;
  ean13_add_up_ = s.ean13_add_up_;
  font_auto_size_ = s.font_auto_size_;
  security_ = s.security_;
  OnPaint = s.OnPaint;
  OnChangeTypCode = s.OnChangeTypCode;
  OnChangeBarCode = s.OnChangeBarCode;
  bar_code_ = s.bar_code_;
  label_mask_ = s.label_mask_;
  FirstBarCode = s.FirstBarCode;
  angle_ = s.angle_;
  auto_size_ = s.auto_size_;
  DisableEditor = s.DisableEditor;
  caption_->CopyFrom(*s.caption_);
  caption_bottom_->CopyFrom(*s.caption_bottom_);
  horz_lines_->CopyFrom(*s.horz_lines_);
  Repaint();
}

void TCustomEAN::SetBarCode(const std::string& value) {
  if (value == bar_code_) return;
  bar_code_ = NormalizeBarCode(typ_bar_code_, value);
  caption_->RefreshAutoCaption();
  Repaint();
  if (OnChangeBarCode) OnChangeBarCode(*this);
}

void TCustomEAN::SetTypBarCode(TTypBarCode value) {
  if (value == typ_bar_code_) return;
  typ_bar_code_ = value;
  SetBarCode(BarcodeInfo(value).Example);
  caption_->SetAutoCaption(BarcodeInfo(value).AutoCaption);
  WidenToMinWidth();
  if (OnChangeTypCode) OnChangeTypCode(*this);
  Repaint();
}

void TCustomEAN::SetAngle(int value) {
  if (value == angle_) return;
  // Truncating division and a remainder with the dividend's sign: 45 -> 0, 135 -> 90,
  // -90 -> -90, 450 -> 90.
  angle_ = (value / 90) * 90 % 360;
  Repaint();
}

void TCustomEAN::SetAutoSize(bool value) {
  auto_size_ = value;
  if (value) WidenToMinWidth();
}

void TCustomEAN::WidenToMinWidth() {
  const int wider = std::max(Width, MinWidth());
  if (wider == Width) return;
  Width = wider;
  Repaint();  // a widget around the model follows its size
}

bool TCustomEAN::LabelMaskKeeps(int position) const {
  return position > static_cast<int>(label_mask_.size()) || position < 1 ||
         label_mask_[position - 1] == '_';
}

namespace {

// Security off: every module gets width / length columns or one more, spread evenly.
// The first module takes the first spare column.
std::string Spread(const std::string& modules, int width, int* const* fields) {
  const int length = static_cast<int>(modules.size());
  std::string pixels;
  pixels.reserve(static_cast<size_t>(width));
  std::vector<bool> moved(6, false);
  long long accumulator = 0;
  for (int i = 0; i < length; ++i) {
    // A marker names a module from 1; it becomes the columns emitted before it.
    if (fields)
      for (int k = 0; k < 6; ++k)
        if (!moved[k] && *fields[k] == i + 1) {
          *fields[k] = static_cast<int>(pixels.size());
          moved[k] = true;
        }
    accumulator -= width;
    while (accumulator < 0) {
      pixels += modules[static_cast<size_t>(i)];
      accumulator += length;
    }
  }
  // A marker just past the last module (the digit printed right of the bars).
  if (fields)
    for (int k = 0; k < 6; ++k)
      if (!moved[k] && *fields[k] > length) *fields[k] = static_cast<int>(pixels.size());
  return pixels;
}

bool IsDark(char c) { return c == '1' || c == '2' || c == 'M'; }

// Whether every module from the first bar to the last has the same number of columns
// in pixels: a reader measures bars and spaces against each other, and one narrow
// element a column wider than the rest reads as a wide one.
bool EvenlyStretched(const std::string& modules, const std::string& pixels) {
  const auto first = std::find_if(modules.begin(), modules.end(), IsDark);
  if (first == modules.end()) return true;
  const auto last = std::find_if(modules.rbegin(), modules.rend(), IsDark).base();
  const auto pixel_first = std::find_if(pixels.begin(), pixels.end(), IsDark);
  const auto pixel_last = std::find_if(pixels.rbegin(), pixels.rend(), IsDark).base();
  const auto core = last - first;
  if (pixel_first == pixels.end() || (pixel_last - pixel_first) % core != 0) return false;
  const auto n = (pixel_last - pixel_first) / core;
  for (auto m = first, p = pixel_first; m != last; ++m)
    for (auto k = n; k > 0; --k, ++p)
      if (*p != *m) return false;
  return true;
}

}  // namespace

std::string TCustomEAN::StretchModules(const std::string& modules, int width,
                                       TLabelMarkers* markers) {
  const int length = static_cast<int>(modules.size());
  std::string pixels;
  if (length == 0 || width <= 0) {
    if (security_) SetLastPaintError(erOutOfSecurityBox);
    return pixels;
  }
  int* fields[6] = {};
  if (markers)
    for (int i = 0;
         int* f : {&markers->FirstGroupStart, &markers->FirstGroupEnd, &markers->SecondGroupStart,
                   &markers->SecondGroupEnd, &markers->SupplementStart, &markers->TrailingDigitPos})
      fields[i++] = f;
  if (security_) {
    const int n = width / length;
    if (n == 0) {
      SetLastPaintError(erOutOfSecurityBox);
      return pixels;
    }
    pixels.reserve(static_cast<size_t>(n) * length);
    for (char c : modules) pixels.append(static_cast<size_t>(n), c);
    if (markers)
      for (int* f : fields) *f *= n;
    return pixels;
  }
  return Spread(modules, width, markers ? fields : nullptr);
}

std::vector<std::string> TCustomEAN::ListTypes(bool names) {
  std::vector<std::string> lines;
  for (TTypBarCode t : AllBarcodeTypes())
    lines.push_back(names ? BarcodeInfo(t).Name : TypBarCodeName(t));
  return lines;
}

bool TCustomEAN::ValidateBarCode(const std::string& text) {
  last_error_ = barcode::ValidateBarCode(typ_bar_code_, text);
  return last_error_.Valid;
}

TModules TCustomEAN::MakeModules(const std::string& text) {
  return barcode::MakeModules(typ_bar_code_, text, EncodeOptions(), &last_error_);
}

int TCustomEAN::MinWidth() const {
  if (typ_bar_code_ == bcPDF417) {
    // The spare column of an odd width goes to the first module, the first of the start
    // pattern's eight-module bar: no codeword changes, and readers take it.
    const int symbol = Pdf417Width(bar_code_, pdf417_->Cols(), pdf417_->Rows(),
                                   pdf417_->Truncated(), pdf417_->Mode(), pdf417_->SecurityLevel());
    int side = symbol;
    while (!SymbolFits(symbol, UprightExtent(side))) ++side;
    return side;
  }
  const std::string modules =
      barcode::MakeModules(typ_bar_code_, bar_code_, EncodeOptions()).Modules;
  const int symbol = static_cast<int>(modules.size());
  // Painted with Security on, modules are whole multiples once the symbol fits; off, the
  // spread must give every module of the symbol the same columns (at worst twice the
  // module count, whose extent is even and a whole multiple).
  int side = symbol;
  while (!SymbolFits(symbol, UprightExtent(side)) ||
         (!security_ &&
          !EvenlyStretched(modules, Spread(modules, UprightExtent(side), nullptr))))
    ++side;
  return side;
}

void TCustomEAN::IncrementBarCode() {
  const std::string& set = SetOfChars();
  if (set.empty()) return;
  const std::string text = bar_code_;
  const int length = static_cast<int>(text.size());
  const int from = AutoIncFrom == 0 ? 1 : AutoIncFrom;
  int to = AutoIncTo;
  if (to == 0) to = typ_bar_code_ == bcEan8 ? 7 : typ_bar_code_ == bcEan13 ? 12 : length;
  to = std::min(to, length);
  if (from > to) return;
  std::string counter = Copy(text, from, to - from + 1);
  for (size_t i = counter.size(); i-- > 0;) {
    if (counter[i] == set.back()) {
      counter[i] = set.front();  // carry on to the left
      continue;
    }
    const size_t at = set.find(counter[i]);
    if (at != std::string::npos) counter[i] = set[at + 1];
    break;
  }
  std::string next = Copy(text, 1, from - 1) + counter + Copy(text, to + 1);
  if (typ_bar_code_ == bcEan8) next = Copy(next, 1, 7);
  if (typ_bar_code_ == bcEan13) next = Copy(next, 1, 12);
  if (ValidateBarCode(next)) SetBarCode(next);
}

void TCustomEAN::DblClick() {
  if (OnDblClick || DisableEditor) {
    if (OnDblClick) OnDblClick(*this);
    return;
  }
  ShowEditor("");
}

void TCustomEAN::ShowEditor(const std::string& page) {
  if (hooks_) hooks_->ShowEditor(*this, page);
}

void TCustomEAN::Repaint() {
  if (hooks_) hooks_->Repaint();
}

}  // namespace barcode
