/*
 * Turns a text into the dark and light modules of a PDF417 symbol. Pdf417Encode checks the
 * characters, compacts them behind a reserved first codeword, settles level and shape, then pads
 * and fills in the length. Pdf417Rows appends the Reed-Solomon codewords to that list and hands it
 * to Pdf417LayOut, while Pdf417Width stops after the encoding and so throws on the same input. The
 * text, hexadecimal and numeric conversions do not test their characters, so Pdf417CheckChars has
 * to run before them. No mutable state is shared; the codewords travel in vectors.
 */
#include "app/barcode/pdf417.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace barcode {
namespace {

constexpr int kModulus = 929;
// Also the base of the byte and numeric conversions: their digits run from 0 to 899, so they
// cannot be mistaken for the pad or a latch.
constexpr int kPad = 900;
constexpr int kLatchByte = 901;
constexpr int kLatchByteSix = 924;
constexpr int kLatchNumeric = 902;

constexpr std::string_view kStartPattern = "11111111010101000";
constexpr std::string_view kStopPattern = "111111101000101001";

// Text compaction sub-modes and their latch and shift values.
enum class Sub { Alpha, Lower, Mixed, Punct };
// The same number means different things by the sub-mode in force: 27 latches to lower from alpha
// or mixed but shifts to alpha from lower; 28 latches to mixed from alpha or lower but to alpha
// from mixed; 29 shifts to punctuation, except in punctuation, where it latches to alpha.
constexpr int kLatchLower = 27, kShiftAlpha = 27, kLatchMixed = 28, kLatchAlpha = 28,
              kLatchPunct = 25, kShiftPunct = 29, kPunctLatchAlpha = 29, kPadValue = 29;

// A character's index is its value, so the order must not change. kMixed fills 0 to 24 and kPunct
// 0 to 28, just below the latch values 25 and 29.
constexpr std::string_view kMixed = "0123456789&\r\t,:#-.$/+%*=^";
constexpr std::string_view kPunct = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";

// The value of c in the sub-mode, or -1 when the sub-mode has no such character.
int SubValue(Sub sub, char c) {
  // Space is 26 in three sub-modes and absent from punctuation, so a space after punctuation
  // forces a latch.
  switch (sub) {
    case Sub::Alpha:
      if (c >= 'A' && c <= 'Z') return c - 'A';
      return c == ' ' ? 26 : -1;
    case Sub::Lower:
      if (c >= 'a' && c <= 'z') return c - 'a';
      return c == ' ' ? 26 : -1;
    case Sub::Mixed: {
      if (c == ' ') return 26;
      const size_t p = kMixed.find(c);
      return p == std::string_view::npos ? -1 : static_cast<int>(p);
    }
    case Sub::Punct: {
      const size_t p = kPunct.find(c);
      return p == std::string_view::npos ? -1 : static_cast<int>(p);
    }
  }
  return -1;
}

bool In(Sub sub, char c) { return SubValue(sub, c) >= 0; }

[[noreturn]] void BadChar(size_t index, char c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Bad char in PDF417, position %d, char : %c",
                static_cast<int>(index + 1), c);
  throw EPdf417Error(buf);
}

[[noreturn]] void TooLarge(int rows, int cols, int codewords) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "PDF417 symbol too large: %d rows, %d columns, %d codewords (at most %d rows, "
                "%d columns, %d codewords)",
                rows, cols, codewords, kPdf417MaxRows, kPdf417MaxCols, kPdf417MaxCodewords);
  throw EPdf417Error(buf);
}

// Takes whatever is not a digit or a lower-case letter as A to F; the caller must have checked the
// text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Coefficients of the generator polynomial of level (product of (x - 3^i) for i = 1 to
// 2^(level+1)), lowest power first, without the leading 1.
std::vector<int> GeneratorCoefficients(int level) {
  // For level 0 the roots are 3 and 9: (x - 3)(x - 9) = x^2 - 12x + 27, which gives {27, 917}
  // modulo 929.
  const int k = 1 << (level + 1);
  std::vector<int> poly = {1};
  int root = 1;
  for (int i = 1; i <= k; ++i) {
    root = root * 3 % kModulus;
    std::vector<int> next(poly.size() + 1, 0);
    for (size_t j = 0; j < poly.size(); ++j) {
      next[j + 1] = (next[j + 1] + poly[j]) % kModulus;
      // The modulus is added before subtracting because % on a negative int gives a negative
      // result.
      next[j] = (next[j] + kModulus - root * poly[j] % kModulus) % kModulus;
    }
    poly = std::move(next);
  }
  poly.pop_back();
  return poly;
}

}  // namespace

void Pdf417CheckChars(const std::string& text, psPDF417Mode mode) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    bool ok = true;
    switch (mode) {
      case psPDF417Alphanumeric:
        // Each character accepted here exists in at least one sub-mode, which lets the final else
        // branches of Pdf417TextCompaction look up a value without getting -1.
        ok = c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 126);
        break;
      case psPDF417BinaryHex:
        ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        break;
      case psPDF417Numeric:
        ok = c >= '0' && c <= '9';
        break;
      default:
        break;
    }
    if (!ok) BadChar(i, text[i]);
  }
}

// Collects values of 0 to 29, starting in alpha, then packs them in pairs. "Ab" gives 0, 27 (latch
// to lower), 1 and the pad 29, hence codewords 27 and 59.
void Pdf417TextCompaction(const std::string& text, std::vector<int>& codewords) {
  std::vector<int> values;
  Sub sub = Sub::Alpha;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool has_next = i + 1 < text.size();
    const bool next_punct = has_next && In(Sub::Punct, text[i + 1]);
    const bool next_alpha = has_next && In(Sub::Alpha, text[i + 1]);
    auto put = [&values](std::initializer_list<int> v) { values.insert(values.end(), v); };
    if (In(sub, c)) {
      put({SubValue(sub, c)});
      continue;
    }
    // A punctuation character from alpha, lower or mixed: latch when the next one is
    // punctuation too, otherwise shift for this one.
    auto punct_from = [&](bool via_mixed) {
      // Only mixed has a latch to punctuation, so alpha and lower go through it. A shift covers
      // one character and leaves sub as it was.
      if (next_punct) {
        if (via_mixed) put({kLatchMixed});
        put({kLatchPunct, SubValue(Sub::Punct, c)});
        sub = Sub::Punct;
      } else {
        put({kShiftPunct, SubValue(Sub::Punct, c)});
      }
    };
    switch (sub) {
      case Sub::Alpha:
        // Mixed is tried before punctuation, so a character in both tables, such as a comma,
        // latches to mixed.
        if (In(Sub::Mixed, c)) {
          put({kLatchMixed, SubValue(Sub::Mixed, c)});
          sub = Sub::Mixed;
        } else if (In(Sub::Punct, c)) {
          punct_from(true);
        } else {
          put({kLatchLower, SubValue(Sub::Lower, c)});
          sub = Sub::Lower;
        }
        break;
      case Sub::Lower:
        if (In(Sub::Alpha, c)) {
          // Lower has no direct latch to alpha, since 27 is a shift there. The two-value route
          // through mixed is taken only when the next character, a space included, is in alpha
          // too.
          if (next_alpha) {
            put({kLatchMixed, kLatchAlpha, SubValue(Sub::Alpha, c)});
            sub = Sub::Alpha;
          } else {
            put({kShiftAlpha, SubValue(Sub::Alpha, c)});
          }
        } else if (In(Sub::Mixed, c)) {
          put({kLatchMixed, SubValue(Sub::Mixed, c)});
          sub = Sub::Mixed;
        } else {
          punct_from(true);
        }
        break;
      case Sub::Mixed:
        if (In(Sub::Alpha, c)) {
          put({kLatchAlpha, SubValue(Sub::Alpha, c)});
          sub = Sub::Alpha;
        } else if (In(Sub::Lower, c)) {
          put({kLatchLower, SubValue(Sub::Lower, c)});
          sub = Sub::Lower;
        } else {
          punct_from(false);
        }
        break;
      case Sub::Punct:
        if (In(Sub::Alpha, c)) {
          put({kPunctLatchAlpha, SubValue(Sub::Alpha, c)});
          sub = Sub::Alpha;
        } else if (In(Sub::Lower, c)) {
          // Punctuation can only be left for alpha, so lower and mixed need a second latch.
          put({kPunctLatchAlpha, kLatchLower, SubValue(Sub::Lower, c)});
          sub = Sub::Lower;
        } else {
          put({kPunctLatchAlpha, kLatchMixed, SubValue(Sub::Mixed, c)});
          sub = Sub::Mixed;
        }
        break;
    }
  }
  if (values.size() % 2 != 0) values.push_back(kPadValue);
  // The largest pair, 29 and 29, gives 899, still below the pad and latch codewords.
  for (size_t i = 0; i < values.size(); i += 2) codewords.push_back(30 * values[i] + values[i + 1]);
}

void Pdf417ByteCompaction(const std::string& bytes, std::vector<int>& codewords) {
  // The latch tells whether the byte count is a multiple of six; empty input counts as one and
  // yields the latch alone.
  codewords.push_back(bytes.size() % 6 == 0 ? kLatchByteSix : kLatchByte);
  size_t i = 0;
  // Six bytes fit five base-900 digits because 256^6 is less than 900^5. Bytes 1 to 6 become 1,
  // 620, 89, 74, 846.
  for (; i + 6 <= bytes.size(); i += 6) {
    uint64_t v = 0;
    for (size_t k = 0; k < 6; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[i + k]);
    int group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<int>(v % kPad);
      v /= kPad;
    }
    codewords.insert(codewords.end(), group, group + 5);
  }
  // The one to five bytes left over take a codeword each.
  for (; i < bytes.size(); ++i) codewords.push_back(static_cast<unsigned char>(bytes[i]));
}

std::string Pdf417HexToBytes(const std::string& hex) {
  // An odd digit count gets a leading zero: "ABC" becomes the bytes 0A and BC.
  const std::string h = hex.size() % 2 != 0 ? "0" + hex : hex;
  std::string bytes;
  for (size_t i = 0; i < h.size(); i += 2)
    bytes += static_cast<char>(HexValue(h[i]) * 16 + HexValue(h[i + 1]));
  return bytes;
}

void Pdf417NumericCompaction(const std::string& digits, std::vector<int>& codewords) {
  codewords.push_back(kLatchNumeric);
  // With the leading 1, 44 digits stay below 900^15 and so need at most 15 codewords. That 1 also
  // preserves leading zeros: "01" gives 101, "1" gives 11.
  for (size_t from = 0; from < digits.size(); from += 44) {
    // The group with a leading 1 as a decimal number, divided by 900 until nothing is
    // left; the remainders are the codewords, least significant first.
    std::vector<int> number = {1};
    for (size_t i = from; i < std::min(digits.size(), from + 44); ++i)
      number.push_back(digits[i] - '0');
    std::vector<int> group;
    while (!(number.size() == 1 && number[0] == 0)) {
      std::vector<int> quotient;
      int rest = 0;
      for (int d : number) {
        rest = rest * 10 + d;
        // Leading zeros are dropped so that the quotient shrinks to {0} and ends the loop; rest is
        // at most 8999, so each quotient entry is a single digit.
        if (!quotient.empty() || rest / kPad > 0) quotient.push_back(rest / kPad);
        rest %= kPad;
      }
      group.push_back(rest);
      number = quotient.empty() ? std::vector<int>{0} : quotient;
    }
    codewords.insert(codewords.end(), group.rbegin(), group.rend());
  }
}

std::vector<int> Pdf417ReedSolomon(const std::vector<int>& data, int level) {
  const std::vector<int> a = GeneratorCoefficients(level);
  const size_t k = a.size();
  // The remainder of dividing the data, shifted up by k places, by the generator; c[k - 1] is the
  // highest power.
  std::vector<int> c(k, 0);
  for (int d : data) {
    const int t = (d + c[k - 1]) % kModulus;
    for (size_t j = k - 1; j > 0; --j)
      c[j] = (c[j - 1] + kModulus - t * a[j] % kModulus) % kModulus;
    c[0] = (kModulus - t * a[0] % kModulus) % kModulus;
  }
  std::vector<int> out;
  // Negated, highest power first, so that data and check together divide by the generator. Data
  // {1} at level 0 leaves c = {902, 12} and yields 917, 27. The outer modulo keeps a zero from
  // becoming 929.
  for (size_t j = k; j-- > 0;) out.push_back((kModulus - c[j]) % kModulus);
  return out;
}

TPdf417Encoding Pdf417Encode(const std::string& text, int cols, int rows, psPDF417Mode mode,
                             psPDF417ErrorCorrection ec) {
  TPdf417Encoding e;
  // Holds the place of the length, which is known only after padding; n therefore counts it.
  e.Codewords.push_back(0);
  Pdf417CheckChars(text, mode);
  switch (mode) {
    case psPDF417Alphanumeric:
      Pdf417TextCompaction(text, e.Codewords);
      break;
    case psPDF417Binary:
    case psPDF417AutoCode:
      Pdf417ByteCompaction(text, e.Codewords);
      break;
    case psPDF417BinaryHex:
      Pdf417ByteCompaction(Pdf417HexToBytes(text), e.Codewords);
      break;
    case psPDF417Numeric:
      Pdf417NumericCompaction(text, e.Codewords);
      break;
  }
  const int n = static_cast<int>(e.Codewords.size());
  if (ec == psPDF417AutoEC) {
    e.Level = n <= 40 ? 2 : n <= 160 ? 3 : n <= 320 ? 4 : n <= 863 ? 5 : 6;
  } else {
    // Relies on the enumerators for levels 0 to 8 being consecutive.
    e.Level = static_cast<int>(ec) - static_cast<int>(psPDF417Error0);
  }
  e.ErrorCodewords = 1 << (e.Level + 1);
  const int total = n + e.ErrorCodewords;
  if (total > kPdf417MaxCodewords) TooLarge(rows, cols, total);
  if (cols < 1 && rows < 1) cols = 20;
  // A given column count wins: rows is then recomputed and the caller's value ignored.
  if (cols >= 1) {
    if (cols > kPdf417MaxCols) TooLarge(rows, cols, total);
    rows = std::max((total + cols - 1) / cols, kPdf417MinRows);
  } else {
    if (rows > kPdf417MaxRows) TooLarge(rows, cols, total);
    rows = std::max(rows, kPdf417MinRows);
    cols = (total + rows - 1) / rows;
  }
  // Rounding up to full rows can pass the limit even when total did not: 928 codewords in 30
  // columns need 31 rows, which is 930.
  if (rows > kPdf417MaxRows || cols > kPdf417MaxCols || rows * cols > kPdf417MaxCodewords)
    TooLarge(rows, cols, rows * cols);
  // Pads fill what the error correction leaves free. With n = 40, level 2 and 20 columns, 48
  // codewords take 3 rows; 60 - 8 = 52 remain, 12 of them pads.
  e.Codewords.resize(static_cast<size_t>(rows * cols - e.ErrorCodewords), kPad);
  // Has to follow the resize: the length counts itself, the data and the pads, but not the error
  // correction.
  e.Codewords[0] = static_cast<int>(e.Codewords.size());
  e.Cols = cols;
  e.Rows = rows;
  return e;
}

std::string Pdf417CodewordModules(int cluster, int codeword) {
  // Bit 16 is the leftmost module. The indexes are not checked: cluster must be 0 to 2 and
  // codeword 0 to 928.
  const uint32_t bits = kPdf417Clusters[cluster][codeword];
  std::string m(17, '0');
  for (int i = 0; i < 17; ++i)
    if ((bits >> (16 - i)) & 1) m[static_cast<size_t>(i)] = '1';
  return m;
}

TPdf417Symbol Pdf417LayOut(const std::vector<int>& all, int rows, int level, bool truncated) {
  TPdf417Symbol s;
  s.Rows = rows;
  // Needs rows above zero and a list that fills them exactly, as Pdf417Encode plus its error
  // correction gives.
  s.Cols = static_cast<int>(all.size()) / rows;
  s.Level = level;
  const int row_part = (s.Rows - 1) / 3;
  const int level_part = s.Level * 3 + (s.Rows - 1) % 3;
  for (int r = 0; r < s.Rows; ++r) {
    const int cluster = r % 3;
    const int base = 30 * (r / 3);
    int left = 0, right = 0;
    // The indicators rotate row count, level and column count, so any two adjacent untruncated
    // rows carry all three. With 30 rows, 10 columns and level 2, row_part is 9 and level_part 8;
    // row 4 has base 30, so left is 38 and right 39.
    switch (cluster) {
      case 0:
        left = base + row_part, right = base + s.Cols - 1;
        break;
      case 1:
        left = base + level_part, right = base + row_part;
        break;
      default:
        left = base + s.Cols - 1, right = base + level_part;
        break;
    }
    std::string row(kStartPattern);
    row += Pdf417CodewordModules(cluster, left);
    for (int c = 0; c < s.Cols; ++c)
      row += Pdf417CodewordModules(cluster, all[static_cast<size_t>(r * s.Cols + c)]);
    if (truncated) {
      row += '1';
    } else {
      row += Pdf417CodewordModules(cluster, right);
      row += kStopPattern;
    }
    s.ModuleRows.push_back(std::move(row));
  }
  return s;
}

TPdf417Symbol Pdf417Rows(const std::string& text, int cols, int rows, bool truncated,
                         psPDF417Mode mode, psPDF417ErrorCorrection ec) {
  const TPdf417Encoding e = Pdf417Encode(text, cols, rows, mode, ec);
  std::vector<int> all = e.Codewords;
  // Computed over the padded list, length included, so it must follow Pdf417Encode.
  const std::vector<int> check = Pdf417ReedSolomon(e.Codewords, e.Level);
  all.insert(all.end(), check.begin(), check.end());
  return Pdf417LayOut(all, e.Rows, e.Level, truncated);
}

int Pdf417Width(const std::string& text, int cols, int rows, bool truncated, psPDF417Mode mode,
                psPDF417ErrorCorrection ec) {
  // The full encoding is needed because the column count may be derived from the rows and the
  // text's length.
  const TPdf417Encoding e = Pdf417Encode(text, cols, rows, mode, ec);
  return 17 * e.Cols + (truncated ? 35 : 69);
}

}  // namespace barcode
