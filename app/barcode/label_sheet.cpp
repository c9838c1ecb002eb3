#include "app/barcode/label_sheet.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>

#include "app/barcode/qr_ean.h"
#include "toolkit/forms/font_substitutes.h"

namespace barcode {
namespace {

using toolkit::report::BandKind;
using toolkit::report::LabelItem;
using toolkit::report::Paper;
using toolkit::report::PenStyle;
using toolkit::report::ShapeItem;

constexpr double kNameHeight = 5.3;
constexpr double kNameWidth = 30;

const std::vector<double> kRegisterLines = {19.3,  40.8,  62.2,  83.6,  105.0, 126.5,
                                            147.9, 169.3, 190.8, 212.5, 233.9};

const LabelSheetLayout kLayouts[] = {
    // A4Ean13: prints on Letter paper, whatever the dialog page is called.
    {bcEan13, 10, {{6.9, 66.7, 126.5}},
     {10.6, 32.0, 53.5, 74.9, 96.3, 117.7, 139.2, 160.6, 182.3, 203.7}, 29.9, 15.1, 0,
     {5.8, 27.3, 48.7, 70.1, 91.6, 113.0, 134.4, 155.8, 177.3, 199.0, 220.4}, 4.2, 178.3,
     false, Paper::Letter, 10, 10, 10, 10, false},
    // A4Code128
    {bcCode128, 10, {{1.3, 61.1, 120.9}},
     {1.1, 22.5, 43.9, 65.4, 86.8, 107.7, 129.1, 150.6, 172.2, 193.7}, 31.8, 13.2, 0,
     {17.2, 38.6, 60.1, 81.5, 102.7, 124.1, 145.5, 166.7, 188.1, 209.3}, 0.5, 178.3, false,
     Paper::A4, 10, 10, 10, 10, false},
    // A9Ean13
    {bcEan13, 10, {{4.8, 59.0, 113.2}},
     {2.4, 24.1, 46.6, 68.8, 90.8, 113.0, 134.9, 157.4, 179.4, 201.1}, 29.9, 14.6, 0,
     {19.3, 41.0, 63.8, 85.2, 107.4, 129.7, 152.1, 173.8, 197.1}, 1.0, 144.5, false,
     Paper::Custom, 1, 0, 1, 1.0, true},
    // A9Code128
    {bcCode128, 10, {{4.8, 57.9, 112.5}},
     {2.4, 24.1, 46.0, 68.3, 90.0, 112.7, 134.9, 156.4, 178.9, 201.1}, 31.8, 14.6, 0,
     {18.8, 41.0, 64.0, 85.5, 108.0, 129.9, 152.1, 173.8, 197.1}, 1.0, 144.5, false,
     Paper::Custom, 1, 1.0, 1, 1.0, true},
    // A10Ean13: the columns drift a little down the sheet.
    {bcEan13, 8,
     {{6.1, 59.5, 113.0}, {6.1, 59.5, 113.0}, {6.1, 59.3, 112.7}, {6.1, 59.3, 112.7},
      {6.1, 58.2, 111.7}, {6.1, 58.2, 111.7}, {6.1, 58.2, 111.7}, {6.1, 58.2, 111.7}},
     {7.7, 34.9, 63.2, 91.0, 118.8, 147.6, 175.7, 202.9}, 29.9, 14.3, 4.9,
     {25.4, 53.5, 81.5, 109.0, 137.1, 165.9, 194.2}, 1.0, 144.5, false, Paper::Custom, 1, 1.0,
     1, 1.0, true},
    // A10Code128
    {bcCode128, 8, {{6.1, 59.3, 112.7}}, {5.3, 32.8, 60.9, 87.8, 116.4, 144.5, 174.1, 199.8},
     31.8, 15.1, 2.1, {25.1, 53.2, 81.2, 108.7, 137.1, 165.6, 193.9}, 1.0, 144.5, false,
     Paper::Custom, 1, 0, 1, 1.0, true},
    // RegisterEan13
    {bcEan13, 10, {{11.4, 71.2, 131.0}},
     {25.4, 46.8, 68.3, 89.7, 111.1, 132.6, 154.0, 175.4, 197.1, 218.6}, 29.9, 15.1, 0,
     kRegisterLines, 8.7, 178.3, true, Paper::Letter, 10, 10, 10, 10, false},
    // RegisterCode39
    {bcCode39Standard, 10, {{4.5, 68.3, 131.0}},
     {24.3, 45.8, 67.2, 88.6, 110.1, 131.5, 152.9, 174.4, 196.1, 217.5}, 58.7, 15.9, 0,
     kRegisterLines, 4.2, 185.5, true, Paper::Letter, 10, 10, 10, 10, false},
};

// The digits' font of each sheet. The design sizes (13 pixels of a 96-dpi screen, 19 for
// the small-faced EucrosiaUPC) are set here in points that keep thirteen digits of the
// stand-in fonts within a 30 mm symbol.
TBarcodeFont DigitsFont(LabelSheetKind kind) {
  switch (kind) {
    case LabelSheetKind::A4Ean13:
    case LabelSheetKind::A4Code128: return {"Microsoft Sans Serif", 7};
    case LabelSheetKind::A10Ean13: return {"EucrosiaUPC", 7};
    default: return {"Arial", 7};
  }
}

// The name as it fits one line of its label, cut with an ellipsis when longer: a second
// line would print over the bars below the label. Measured with the face and size the
// renderer draws the label's font with, at a fine resolution.
QString FitName(const QString& name, const LabelItem& label) {
  const toolkit::forms::FontSubstitute face = toolkit::forms::SubstituteFont(label.font.family);
  QFont font;
  font.setFamilies(face.families);
  font.setPointSizeF(label.font.points * face.scale);
  font.setBold(label.font.bold);
  QImage probe(1, 1, QImage::Format_RGB32);
  constexpr double kDpi = 720;
  probe.setDotsPerMeterX(static_cast<int>(kDpi / 0.0254));
  probe.setDotsPerMeterY(static_cast<int>(kDpi / 0.0254));
  const QFontMetricsF metrics(font, &probe);
  // A little short of the whole width, for the label's own inner margin.
  const double width = (label.rect.width() - 0.5) / 25.4 * kDpi;
  return metrics.elidedText(name, Qt::ElideRight, width);
}

int Alignment(int print_position) {
  switch (print_position) {
    case 0: return Qt::AlignLeft | Qt::AlignVCenter;
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignHCenter | Qt::AlignVCenter;
  }
}

}  // namespace

const LabelSheetLayout& LayoutOf(LabelSheetKind kind) { return kLayouts[static_cast<int>(kind)]; }

TLabelSheet::TLabelSheet(LabelSheetKind kind, Provider provider)
    : kind_(kind), provider_(std::move(provider)) {
  const LabelSheetLayout& l = LayoutOf(kind);
  page().SetPaper(l.Paper);
  if (l.Paper == Paper::Custom) page().SetCustomSize(160, 220);
  page().SetMargins(l.Top, l.Bottom, l.Left, l.Right);
  print_if_empty = true;

  double bottom = 0;
  for (double t : l.LineTops) bottom = std::max(bottom, t);
  bottom = std::max(bottom, l.RowTops.back() + l.BarHeight);
  auto& band = AddBand(BandKind::Detail, "QRBand1", bottom + 1);
  // The labels are cut on the sheet: a label moved to another page would print across two.
  band.keep_whole = true;

  const bool a9_code128 = kind == LabelSheetKind::A9Code128;
  for (int row = 0; row < l.Rows; ++row)
    for (int col = 0; col < 3; ++col) {
      const auto& cols = l.Cols.size() == 1 ? l.Cols[0] : l.Cols[row];
      const QRectF r(cols[col], l.RowTops[row], l.BarWidth, l.BarHeight);
      auto& bc = band.Add<TQrEan>(QStringLiteral("QrEan%1").arg(barcodes_.size() + 1), r);
      TCustomEAN& ean = bc.Ean();
      bc.SetTypBarCode(l.Type);
      ean.SetShowLabels(kind != LabelSheetKind::RegisterCode39);
      ean.SetStartStopLines(true);
      ean.SetEan13AddUp(!a9_code128);
      ean.SetAutoCheckDigit(!a9_code128);
      bc.SetAutoSize(!a9_code128);
      ean.SetFontAutoSize(false);
      ean.SetSecurity(false);
      bc.SetFont(DigitsFont(kind));
      barcodes_.push_back(&bc);
    }
  // Text labels come after the barcodes, opaque, so a name covers the bars under it.
  auto label = [&band](int number, const QRectF& r, double points, int alignment) {
    auto& item = band.Add<LabelItem>(QStringLiteral("QRLabel%1").arg(number), r);
    item.font.points = points;
    item.alignment = alignment;
    item.background = Qt::white;
    return &item;
  };
  if (l.Register) {
    const double left = kind == LabelSheetKind::RegisterEan13 ? 11.9 : 4.5;
    title_ = label(1, QRectF(left, 13.0, 100.5, 6.4), 14, Qt::AlignLeft | Qt::AlignVCenter);
    if (kind == LabelSheetKind::RegisterCode39)
      for (const TQrEan* bc : barcodes_)
        code_labels_.push_back(label(static_cast<int>(code_labels_.size()) + 2,
                                     QRectF(bc->rect.left() + 2.65, bc->rect.top() + 10.85, 26.5, 5.3),
                                     11, Qt::AlignHCenter | Qt::AlignVCenter));
  } else {
    const double points = kind == LabelSheetKind::A4Code128 ? 11 : 12;
    for (const TQrEan* bc : barcodes_) {
      LabelItem* name = label(static_cast<int>(names_.size()) + 1,
                              QRectF(bc->rect.left(), bc->rect.top() - l.NameAbove, kNameWidth,
                                     kNameHeight),
                              points, Qt::AlignHCenter | Qt::AlignVCenter);
      name->word_wrap = false;
      names_.push_back(name);
    }
  }
  for (double top : l.LineTops) {
    auto& line = band.Add<ShapeItem>(QStringLiteral("QRShape%1").arg(lines_.size() + 1),
                                     QRectF(l.LineLeft, top, l.LineLength, 0),
                                     ShapeItem::Kind::HorizontalLine, PenStyle::Dotted);
    lines_.push_back(&line);
  }

  band.before_print = [this](toolkit::report::ReportBand&, bool&) { FillBand(); };
  if (l.DialogMargins)
    before_print = [this](toolkit::report::Report&) {
      const LabelValues v = provider_();
      page().SetCustomSize(160, 220);
      page().SetTop(v.TopMargin);
      page().SetLeft(v.LeftMargin);
    };
}

void TLabelSheet::FillBand() {
  const LabelValues v = provider_();
  for (TQrEan* bc : barcodes_) bc->SetBarCode(v.Barcode);
  if (title_) {
    title_->caption = v.ProductName;
    for (LabelItem* code : code_labels_) code->caption = QString::fromStdString(v.Barcode);
    return;  // the register sheets print every barcode and line
  }
  for (size_t k = 0; k < barcodes_.size(); ++k) {
    names_[k]->caption = FitName(v.ProductName, *names_[k]);
    barcodes_[k]->enabled = v.Positions[k];
    names_[k]->enabled = v.Positions[k] && v.NameChoice == 1;
    if (v.PrintPosition >= 0 && v.PrintPosition <= 2)
      names_[k]->alignment = Alignment(v.PrintPosition);
  }
  for (ShapeItem* line : lines_) line->enabled = v.LinesChoice != 0;
}

}  // namespace barcode
