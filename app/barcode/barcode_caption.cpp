/*
 * Copies caption and line settings without repainting and derives the automatic caption from the
 * owner's barcode type and text.
 */
#include "app/barcode/barcode_caption.h"

#include "app/barcode/barcode_text.h"
#include "app/barcode/custom_ean.h"

namespace barcode {

void TBarcodeCaption::CopyFrom(const TBarcodeCaption& s) {
  visible_ = s.visible_;
  text_ = s.text_;
  auto_size_ = s.auto_size_;
  auto_caption_ = s.auto_caption_;
  alignment_ = s.alignment_;
  font_ = s.font_;
}

void TBarcodeCaption::SetAutoCaption(bool v) {
  if (v == auto_caption_) return;
  auto_caption_ = v;
  // Switching off leaves the last text and visibility as they are, since the refresh returns at
  // once.
  RefreshAutoCaption();
}

void TBarcodeCaption::RefreshAutoCaption() {
  if (!auto_caption_) return;
  const char* prefix = nullptr;
  switch (owner_.TypBarCode()) {
    case bcISBN:
      prefix = "ISBN ";
      break;
    case bcISSN:
      prefix = "ISSN ";
      break;
    case bcISMN:
      prefix = "ISMN ";
      break;
    default:
      break;
  }
  // Types without a prefix keep their current text, and visibility then follows from that.
  if (prefix) text_ = prefix + Copy(owner_.BarCode(), 1, 13);
  visible_ = !text_.empty();
  RepaintOwner();
}

void TBarcodeOwnedPart::RepaintOwner() { owner_.Repaint(); }

void TBarCodeHorzLines::CopyFrom(const TBarCodeHorzLines& s) {
  color_ = s.color_;
  style_ = s.style_;
  width_ = s.width_;
  lines_count_ = s.lines_count_;
}

}  // namespace barcode
