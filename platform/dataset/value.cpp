/*
 * Holds one typed value and converts it on request. Each typed factory goes through Make, which
 * fills the slot its kind uses: the integer for booleans and integers, the double for floats,
 * currencies and date-times, the string for text and bytes. The As readers switch on the kind to
 * pick that slot, and the numeric and boolean ones parse the string when that is where the value
 * lies. Input that cannot be read ends in CannotConvert, which raises EDatabaseError.
 */
#include "platform/dataset/value.h"

#include <cmath>

#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace platform::dataset {

bool IsBlobFieldType(TFieldType type) {
  switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
      return true;
    default:
      return false;
  }
}

// The memo kinds also count as BLOBs, so the two tests overlap; ftOraClob is a BLOB kind but not a
// text kind here.
bool IsTextFieldType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftGuid:
      return true;
    default:
      return false;
  }
}

// Slots a kind does not use must stay zero or empty, because operator== compares all of them.
Value Value::Make(Kind kind, int64_t i, double f, std::string text) {
  Value r;
  r.kind_ = kind;
  r.int_ = i;
  r.float_ = f;
  r.text_ = std::move(text);
  return r;
}

Value Value::Bool(bool v) { return Make(Kind::Boolean, v ? 1 : 0, 0, {}); }
Value Value::Int(int64_t v) { return Make(Kind::Integer, v, 0, {}); }
Value Value::Float(double v) { return Make(Kind::Float, 0, v, {}); }
Value Value::Currency(double v) { return Make(Kind::Currency, 0, v, {}); }
Value Value::DateTime(double v) { return Make(Kind::DateTime, 0, v, {}); }
Value Value::Text(std::string utf8) { return Make(Kind::Text, 0, 0, std::move(utf8)); }
Value Value::Bytes(std::string bytes) { return Make(Kind::Bytes, 0, 0, std::move(bytes)); }

namespace {
// Marked noreturn so that callers may end on it without a return value.
[[noreturn]] void CannotConvert(const std::string& text, const char* kind) {
  throw EDatabaseError("'" + text + "' is not a valid " + kind);
}
}  // namespace

bool Value::AsBoolean() const {
  switch (kind_) {
    case Kind::Null:
      return false;
    case Kind::Boolean:
    case Kind::Integer:
      return int_ != 0;
    case Kind::Float:
    case Kind::Currency:
    case Kind::DateTime:
      return float_ != 0;
    default:
      break;
  }
  // Only these exact spellings are read; "tRUE" or "yes" raises, while empty text counts as false.
  if (text_ == "True" || text_ == "true" || text_ == "TRUE" || text_ == "1") return true;
  if (text_ == "False" || text_ == "false" || text_ == "FALSE" || text_ == "0" || text_.empty())
    return false;
  CannotConvert(text_, "boolean value");
}

int64_t Value::AsLargeInt() const {
  switch (kind_) {
    case Kind::Null:
      return 0;
    case Kind::Boolean:
    case Kind::Integer:
      return int_;
    case Kind::Float:
    case Kind::Currency:
    case Kind::DateTime:
      // Written as a negated "less than" so that NaN, which fails every comparison, is refused
      // too. The limit sits just under 2^63, about 9.22e18, beyond which llround has no valid
      // result.
      if (!(std::fabs(float_) < 9.2e18)) CannotConvert(text::FloatToStr(float_), "integer value");
      // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
      return static_cast<int64_t>(std::llround(float_));
    default:
      break;
  }
  int64_t v = 0;
  if (text_.empty()) return 0;
  if (!text::TryStrToInt64(text_, &v)) CannotConvert(text_, "integer value");
  return v;
}

int32_t Value::AsInteger() const {
  const int64_t v = AsLargeInt();
  // Checked before narrowing, so 3000000000 raises instead of wrapping to a negative number.
  if (v < INT32_MIN || v > INT32_MAX) CannotConvert(std::to_string(v), "integer value");
  return static_cast<int32_t>(v);
}

double Value::AsFloat() const {
  switch (kind_) {
    case Kind::Null:
      return 0;
    case Kind::Boolean:
    case Kind::Integer:
      return static_cast<double>(int_);
    case Kind::Float:
    case Kind::Currency:
    case Kind::DateTime:
      return float_;
    default:
      break;
  }
  if (text_.empty()) return 0;
  double v = 0;
  if (!text::TryStrToFloat(text_, &v)) CannotConvert(text_, "floating point value");
  return v;
}

double Value::AsDateTime() const {
  // Other kinds are taken as a day number already; only text is parsed as a date.
  if (kind_ != Kind::Text) return AsFloat();
  if (text_.empty()) return 0;
  // Whatever standard exception the parser throws becomes an EDatabaseError, so callers meet the
  // same error type as in the other conversions.
  try {
    return text::StrToDateTime(text_);
  } catch (const std::exception&) {
    CannotConvert(text_, "date and time");
  }
}

std::string Value::AsString() const {
  switch (kind_) {
    case Kind::Null:
      return std::string();
    case Kind::Boolean:
      return int_ ? "True" : "False";
    case Kind::Integer:
      return text::IntToStr(int_);
    case Kind::Float:
    case Kind::Currency:
      return text::FloatToStr(float_);
    case Kind::DateTime:
      return text::DateTimeToStr(float_);
    default:
      return text_;
  }
}

// Stricter than comparing texts: Int(1) and Float(1) differ because their kinds do. Two nulls are
// equal.
bool Value::operator==(const Value& other) const {
  return kind_ == other.kind_ && int_ == other.int_ && float_ == other.float_ &&
         text_ == other.text_;
}

}  // namespace platform::dataset
