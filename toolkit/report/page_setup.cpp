/*
 * Stores the chosen paper as an unrotated size in custom_ and applies the orientation only when
 * the size is read, so setters can be called in any order.
 */
#include "toolkit/report/page_setup.h"

#include <algorithm>

namespace toolkit::report {

void PageSetup::SetPaper(Paper paper) {
  paper_ = paper;
  switch (paper) {
    case Paper::Letter: custom_ = {215.9, 279.4}; break;
    case Paper::HalfLetter: custom_ = {215.9, 139.7}; break;
    case Paper::A4: custom_ = {210, 297}; break;
    // Keeps whatever size is already stored: after A4, Custom starts at 210 x 297.
    case Paper::Custom: break;
    case Paper::Roll: custom_.setHeight(0); break;
  }
}

void PageSetup::SetCustomSize(double width_mm, double height_mm) {
  paper_ = Paper::Custom;
  custom_ = {std::max(width_mm, 1.0), std::max(height_mm, 1.0)};
}

void PageSetup::SetRollWidth(double width_mm) {
  paper_ = Paper::Roll;
  custom_ = {std::max(width_mm, 1.0), 0};
}

QSizeF PageSetup::PaperSize() const {
  if (orientation_ == Orientation::Landscape && paper_ != Paper::Roll) return custom_.transposed();
  return custom_;
}

void PageSetup::SetMargins(double top, double bottom, double left, double right) {
  SetTop(top);
  SetBottom(bottom);
  SetLeft(left);
  SetRight(right);
}

void PageSetup::SetColumns(int columns, double space_mm) {
  columns_ = std::max(columns, 1);
  column_space_ = Clamp(space_mm);
}

double PageSetup::ColumnWidth() const {
  // Three columns on portrait A4 with 10 mm side margins and 5 mm spacing: 210 - 20 - 10 = 180, so
  // 60 each.
  const double usable = PaperSize().width() - left_ - right_ - column_space_ * (columns_ - 1);
  return std::max(usable / columns_, 0.0);
}

}  // namespace toolkit::report
