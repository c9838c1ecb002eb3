#pragma once
// Money totals that must add up to the satang over a whole year of documents. Each value
// is scaled by 10000 and rounded to the nearest integer, a tie to the even one, before it
// is added, so the order of the rows and the binary fractions of the stored floats never
// change a total.
#include <cstdint>

namespace platform::text {

class Fixed4 {
 public:
  static constexpr int64_t kScale = 10000;

  Fixed4() = default;
  static Fixed4 FromUnits(int64_t units) {
    Fixed4 f;
    f.units_ = units;
    return f;
  }
  // The nearest multiple of 1/10000 (a tie goes to the even one).
  static Fixed4 FromDouble(double value);
  // The nearest whole number of ten-thousandths to a value already scaled by 10000.
  static Fixed4 FromScaled(double units);

  Fixed4& operator+=(double value) { return *this += FromDouble(value); }
  Fixed4& operator+=(Fixed4 other) {
    units_ += other.units_;
    return *this;
  }
  friend Fixed4 operator+(Fixed4 a, Fixed4 b) { return a += b; }
  friend Fixed4 operator-(Fixed4 a, Fixed4 b) { return FromUnits(a.units_ - b.units_); }
  bool operator==(const Fixed4&) const = default;

  int64_t units() const { return units_; }
  double ToDouble() const { return static_cast<double>(units_) / kScale; }

 private:
  int64_t units_ = 0;
};

}  // namespace platform::text
