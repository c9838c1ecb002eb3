/*
 * Puts a barcode on a report page by recording it first and painting it later. The setters pass
 * values to an inner control, and those that affect the text's length derive the item's width
 * again. Print settles the width, copies the control into a snapshot and adds a page element whose
 * painter draws that snapshot once the device and its scale are known.
 */
#include "app/barcode/qr_ean.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

#include "app/barcode/barcode_painter.h"
#include "toolkit/report/report.h"

namespace barcode {
namespace {

using toolkit::report::ReportUnits;

// Millimetres per report unit, for the units a width can be derived in.
double MmPerUnit(ReportUnits units) {
  // Zero means the unit has no fixed size in millimetres; ApplyCharWidth tests for it before
  // dividing.
  switch (units) {
    case ReportUnits::Millimetres: return 1;
    case ReportUnits::Inches: return 25.4;
    case ReportUnits::Native: return 0.1;
    case ReportUnits::Pixels:
    case ReportUnits::Characters: return 0;
  }
  return 0;
}

}  // namespace

std::unique_ptr<TCustomEAN> SnapshotOf(const TCustomEAN& source) {
  auto copy = std::make_unique<TEan>();
  copy->Assign(source);
  // Handlers are cleared after Assign, so painting the copy later cannot call back into the
  // source's owner.
  copy->OnPaint = nullptr;
  copy->OnChangeTypCode = nullptr;
  copy->OnChangeBarCode = nullptr;
  copy->OnDblClick = nullptr;
  copy->Font = source.Font;
  copy->SetAutoCheckDigit(source.AutoCheckDigit());
  copy->Caption().CopyFrom(source.Caption());
  copy->CaptionBottom().CopyFrom(source.CaptionBottom());
  copy->HorzLines().Assign(source.HorzLines());
  TpsPDF417& pdf = copy->PDF417();
  const TpsPDF417& from = source.PDF417();
  pdf.SetMode(from.Mode());
  pdf.SetRows(from.Rows());
  pdf.SetCols(from.Cols());
  pdf.SetSecurityLevel(from.SecurityLevel());
  pdf.SetTruncated(from.Truncated());
  pdf.SetPaintIfSmall(from.PaintIfSmall());
  copy->Width = source.Width;
  copy->Height = source.Height;
  return copy;
}

TQrCustomEan::TQrCustomEan(QString name, QRectF rect)
    : ReportItem(std::move(name), rect), ean_(std::make_unique<TEan>()) {
  ean_->SetSecurity(false);
}

TQrCustomEan::~TQrCustomEan() = default;

void TQrCustomEan::SetBarCode(const std::string& value) {
  if (value == ean_->BarCode()) return;
  ean_->SetBarCode(value);
  ApplyCharWidth();
}

void TQrCustomEan::SetTypBarCode(TTypBarCode value) {
  if (value == ean_->TypBarCode()) return;
  ean_->SetTypBarCode(value);
  ApplyCharWidth();
}

void TQrCustomEan::SetAutoSize(bool value) { ean_->SetAutoSize(value); }

void TQrCustomEan::SetFont(const TBarcodeFont& font) {
  if (ean_->Font == font) return;
  ean_->Font = font;
  ean_->Repaint();
}

void TQrCustomEan::SetCharWidthMM(double value) {
  char_width_mm_ = value;
  ApplyCharWidth();
}

void TQrCustomEan::SetUnits(ReportUnits units) {
  // Only stores the unit; the width stays as it was until ApplyCharWidth next runs.
  units_ = units;
}

void TQrCustomEan::ApplyCharWidth() {
  if (char_width_mm_ == 0) return;
  const double per_unit = MmPerUnit(units_);
  if (per_unit == 0) return;
  // For example, 13 characters at 2.5 mm give 32.5 mm: 32 mm in millimetres, 25.4 mm in inches
  // (1.28 rounds to 1), and an unchanged 32.5 mm in tenths.
  const double x = static_cast<double>(ean_->BarCode().size()) * char_width_mm_;
  // Whole units, halves to the even neighbour (32.5 mm -> 32).
  rect.setWidth(std::nearbyint(x / per_unit) * per_unit);
}

void TQrCustomEan::Print(const toolkit::report::PrintContext& context, QPointF origin,
                         toolkit::report::ModelPage& page) {
  if (!enabled) return;
  // Runs before the width and snapshot are taken, so text or settings changed by the handler reach
  // this print.
  if (OnBeforePrint) OnBeforePrint(*this);
  SetUnits(context.report().units);
  ApplyCharWidth();
  toolkit::report::PageElement e;
  e.kind = toolkit::report::PageElement::Kind::Custom;
  e.name = name();
  e.rect = rect.translated(origin);
  // Each element gets its own snapshot, so changing the item for a later band leaves elements
  // already on the page alone.
  std::shared_ptr<TCustomEAN> snapshot = SnapshotOf(*ean_);
  e.painter = std::make_shared<const toolkit::report::CustomPainter>(
      [snapshot](QPainter& painter, const QRectF& device_rect, double pixels_per_mm) {
        // The digits' font is in points of the paper. On a device drawn at another scale
        // than its logical resolution (a zoomed preview) the painter is scaled so points
        // keep their size on the page; modules still fit the device pixels covered.
        const double logical = painter.device() ? painter.device()->logicalDpiX() : 96;
        // At 96 logical dpi, 7.56 pixels per mm gives k = 2: a 200-pixel-wide area becomes 100
        // units under a doubled painter.
        const double k = pixels_per_mm * 25.4 / logical;
        QRectF area = device_rect;
        if (std::fabs(k - 1) > 1e-3 && k > 0) {
          painter.scale(k, k);
          area = QRectF(device_rect.topLeft() / k, device_rect.size() / k);
        }
        const QRect r = area.toAlignedRect();
        // The size is set at every painting, since one element may be drawn at several scales.
        snapshot->Width = r.width();
        snapshot->Height = r.height();
        PaintBarCode(painter, r, *snapshot, /*printer_canvas=*/true);
      });
  page.elements.push_back(std::move(e));
  // The element is queued but not necessarily painted here; changes to the control no longer
  // affect it.
  if (OnAfterPrint) OnAfterPrint(*this);
}

}  // namespace barcode
