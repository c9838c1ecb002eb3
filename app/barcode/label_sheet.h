#pragma once
// The product label sheets: one page of identical barcode labels for one product, in a
// fixed grid of report barcode controls, name labels and dotted separator lines on a
// single detail band. Six sticker sheets are filled from the label print dialog's
// choices; two register sheets print the product open in the product register.
//
// The sheet reads its values when the band prints (again on every generation), from a
// provider the opener gives it. Positions count row by row, left to right, from 0 at
// the top-left; a position that is off leaves its sticker blank.
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/barcode/barcode_info.h"
#include "toolkit/report/report.h"

namespace barcode {

class TQrEan;

enum class LabelSheetKind {
  A4Ean13,    // Tbarcode_a4_ean13
  A4Code128,  // Tbarcode_a4_128
  A9Ean13,    // Tbarcode_a9_ean13
  A9Code128,  // Tbarcode_a9_128
  A10Ean13,   // Tbarcode_a10_ean13
  A10Code128, // Tbarcode_a10_128
  RegisterEan13,   // Tpbarcode13
  RegisterCode39,  // Tpbarcode128 (prints Code 39)
};

// What the label print dialog hands to a sticker sheet.
struct LabelValues {
  std::string Barcode;   // text of every barcode
  QString ProductName;   // text of every name label
  std::array<bool, 30> Positions{};  // position k governs barcode and name k + 1
  double TopMargin = 2;   // millimetres, A9 and A10 sheets only
  double LeftMargin = 6;
  int LinesChoice = 0;    // 0: no separator lines
  int NameChoice = 0;     // 1: names shown
  int PrintPosition = 1;  // name alignment: 0 left, 1 centre, 2 right
};

// The fixed geometry of a sheet, millimetres from the page margins.
struct LabelSheetLayout {
  TTypBarCode Type;
  int Rows;
  std::vector<std::array<double, 3>> Cols;  // left edges per row (one entry: all rows)
  std::vector<double> RowTops;
  double BarWidth, BarHeight;
  double NameAbove;          // the name label's top lies this far above the barcode's
  std::vector<double> LineTops;
  double LineLeft, LineLength;
  bool Register;             // one name line at the top; no positions or options
  toolkit::report::Paper Paper;
  double Top, Bottom, Left, Right;  // design margins
  bool DialogMargins;        // top and left come from the dialog
};
const LabelSheetLayout& LayoutOf(LabelSheetKind kind);

class TLabelSheet : public toolkit::report::Report {
 public:
  using Provider = std::function<LabelValues()>;
  TLabelSheet(LabelSheetKind kind, Provider provider);

  LabelSheetKind kind() const { return kind_; }
  int LabelCount() const { return static_cast<int>(barcodes_.size()); }
  TQrEan& Barcode(int position) { return *barcodes_.at(position); }

 private:
  void FillBand();

  LabelSheetKind kind_;
  Provider provider_;
  std::vector<TQrEan*> barcodes_;                          // QrEan1 ..
  std::vector<toolkit::report::LabelItem*> names_;        // QRLabel1 .. (sticker sheets)
  std::vector<toolkit::report::LabelItem*> code_labels_;  // QRLabel2 .. (register Code 39)
  toolkit::report::LabelItem* title_ = nullptr;           // QRLabel1 (register sheets)
  std::vector<toolkit::report::ShapeItem*> lines_;
};

// The eight sheets by their names.
class Tbarcode_a4_ean13 : public TLabelSheet {
 public:
  explicit Tbarcode_a4_ean13(Provider p) : TLabelSheet(LabelSheetKind::A4Ean13, std::move(p)) {}
};
class Tbarcode_a4_128 : public TLabelSheet {
 public:
  explicit Tbarcode_a4_128(Provider p) : TLabelSheet(LabelSheetKind::A4Code128, std::move(p)) {}
};
class Tbarcode_a9_ean13 : public TLabelSheet {
 public:
  explicit Tbarcode_a9_ean13(Provider p) : TLabelSheet(LabelSheetKind::A9Ean13, std::move(p)) {}
};
class Tbarcode_a9_128 : public TLabelSheet {
 public:
  explicit Tbarcode_a9_128(Provider p) : TLabelSheet(LabelSheetKind::A9Code128, std::move(p)) {}
};
class Tbarcode_a10_ean13 : public TLabelSheet {
 public:
  explicit Tbarcode_a10_ean13(Provider p)
      : TLabelSheet(LabelSheetKind::A10Ean13, std::move(p)) {}
};
class Tbarcode_a10_128 : public TLabelSheet {
 public:
  explicit Tbarcode_a10_128(Provider p)
      : TLabelSheet(LabelSheetKind::A10Code128, std::move(p)) {}
};
class Tpbarcode13 : public TLabelSheet {
 public:
  explicit Tpbarcode13(Provider p) : TLabelSheet(LabelSheetKind::RegisterEan13, std::move(p)) {}
};
class Tpbarcode128 : public TLabelSheet {
 public:
  explicit Tpbarcode128(Provider p)
      : TLabelSheet(LabelSheetKind::RegisterCode39, std::move(p)) {}
};

}  // namespace barcode
