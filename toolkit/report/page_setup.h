#pragma once
// The paper a report prints on and the area its bands fill, in millimetres.
//
// Invariants: margins are never negative (a layout that computes a negative margin,
// such as a fixed sum less a user offset, gets 0, so the printed area never reaches past
// the paper); columns >= 1.
#include <QSizeF>

namespace toolkit::report {

enum class Paper { Letter, HalfLetter, A4, Custom, Roll };
enum class Orientation { Portrait, Landscape };

// The units a report's designer measures sizes in; the page model is always in
// millimetres, the units only decide how a control rounds sizes it derives.
enum class ReportUnits { Millimetres, Inches, Native, Pixels, Characters };

// Positions designed in screen units of 96 per inch, in millimetres.
constexpr double MmFromScreenUnits(double units) { return units * 25.4 / 96; }

class PageSetup {
 public:
  Paper paper() const { return paper_; }
  // Standard papers. Custom takes the size given; Roll takes a width, and the page is
  // as long as its content (a receipt roll never breaks a page).
  void SetPaper(Paper paper);
  void SetCustomSize(double width_mm, double height_mm);
  void SetRollWidth(double width_mm);

  Orientation orientation() const { return orientation_; }
  void SetOrientation(Orientation o) { orientation_ = o; }

  // Paper size as printed (orientation applied). A roll's height is the report's
  // content height; here it is 0.
  QSizeF PaperSize() const;

  double top() const { return top_; }
  double bottom() const { return bottom_; }
  double left() const { return left_; }
  double right() const { return right_; }
  void SetTop(double mm) { top_ = Clamp(mm); }
  void SetBottom(double mm) { bottom_ = Clamp(mm); }
  void SetLeft(double mm) { left_ = Clamp(mm); }
  void SetRight(double mm) { right_ = Clamp(mm); }
  void SetMargins(double top, double bottom, double left, double right);

  // Columns for label sheets: detail and group bands fill the first column from top to
  // bottom, then the next; the other bands span the page.
  int columns() const { return columns_; }
  double column_space() const { return column_space_; }
  void SetColumns(int columns, double space_mm = 0);
  double ColumnWidth() const;

 private:
  static double Clamp(double mm) { return mm > 0 ? mm : 0; }

  Paper paper_ = Paper::Letter;
  Orientation orientation_ = Orientation::Portrait;
  QSizeF custom_{215.9, 279.4};
  double top_ = 10, bottom_ = 10, left_ = 10, right_ = 10;
  int columns_ = 1;
  double column_space_ = 0;
};

}  // namespace toolkit::report
