/*
 * Computes check characters as weighted digit sums reduced modulo 10 or 11, and builds longer
 * number texts from shorter ones. The routines share no state, and the ISMN check and the EAN-13
 * conversion both rest on the EAN-13 check. None of them validates its text: a character that is
 * not a digit enters the sum by its code.
 */
#include "app/barcode/check_digits.h"

#include "app/barcode/barcode_text.h"

namespace barcode {
namespace {

int DigitAt(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]) - '0'; }

std::string WithoutHyphens(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '-') out += c;
  return out;
}

char ModElevenChar(int value) { return value == 10 ? 'X' : static_cast<char>('0' + value); }

char GsOneCheck(const std::string& digits, int odd_weight, int even_weight) {
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i)
    sum += DigitAt(digits, i) * (i % 2 == 0 ? odd_weight : even_weight);
  // 977121010700 with weights 1 and 3 sums to 18 + 3 * 17 = 69, so the check is 1. The outer
  // modulo turns 10 into 0 when the sum already ends in 0.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace

char Ean13CheckDigit(const std::string& digits) { return GsOneCheck(digits, 1, 3); }

char Ean8CheckDigit(const std::string& digits) { return GsOneCheck(digits, 3, 1); }

char IsbnCheckChar(const std::string& text) {
  const std::string d = WithoutHyphens(text);
  int sum = 0;
  for (size_t i = 0; i < 9 && i < d.size(); ++i) sum += static_cast<int>(i + 1) * DigitAt(d, i);
  return ModElevenChar(sum % 11);
}

char IssnCheckChar(const std::string& text) {
  const std::string d = WithoutHyphens(text);
  int sum = 0;
  for (size_t i = 0; i < 7 && i < d.size(); ++i) sum += static_cast<int>(8 - i) * DigitAt(d, i);
  // 0317847 sums to 120, remainder 10, check 1. The outer modulo turns the 11 of a zero remainder
  // into 0.
  return ModElevenChar((11 - sum % 11) % 11);
}

char IsmnCheckChar(const std::string& text) {
  return Ean13CheckDigit("979" + Copy(WithoutHyphens(text), 1, 9));
}

char BookCheckChar(TTypBarCode type, const std::string& text) {
  switch (type) {
    case bcISSN:
      return IssnCheckChar(text);
    case bcISMN:
      return IsmnCheckChar(text);
    default:
      return IsbnCheckChar(text);
  }
}

char OpcCheckDigit(const std::string& digits) {
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    int d = DigitAt(digits, i);
    if (i % 2 == 0) {
      d *= 2;
      // Same as adding the two digits of the product: 7 doubled is 14, which gives 5.
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

char MsiCheckDigit(const std::string& digits) {
  int sum = 0;
  bool doubled = true;
  for (size_t i = digits.size(); i-- > 0;) {
    int d = DigitAt(digits, i);
    if (doubled) {
      d *= 2;
      d = d / 10 + d % 10;
    }
    sum += d;
    doubled = !doubled;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

char PznCheckChar(const std::string& digits) {
  int sum = 0;
  for (size_t i = 0; i < 6 && i < digits.size(); ++i)
    sum += static_cast<int>(i + 2) * DigitAt(digits, i);
  return static_cast<char>('0' + sum % 11);
}

std::string UpcEExpansion(const std::string& text) {
  const char d = text.size() >= 7 ? text[6] : '0';
  // The last digit tells where the zeros go, and each branch yields 11 digits: 0123453 ends in 3,
  // so it becomes 0123, five zeros and 45.
  switch (d) {
    case '0':
    case '1':
    case '2':
      return Copy(text, 1, 3) + d + "0000" + Copy(text, 4, 3);
    case '3':
      return Copy(text, 1, 4) + "00000" + Copy(text, 5, 2);
    case '4':
      return Copy(text, 1, 5) + "00000" + Copy(text, 6, 1);
    default:
      return Copy(text, 1, 6) + "0000" + d;
  }
}

std::string IsbnToEan13(const std::string& text, TTypBarCode type) {
  std::string result;
  switch (type) {
    case bcISBN:
      result = "978";
      break;
    case bcISSN:
      result = "977";
      break;
    case bcISMN:
      result = "979";
      break;
    default:
      break;
  }
  result += WithoutHyphens(text);
  // A placeholder makes position 13 exist, so the check can be written over it as it is over the
  // old check of a 10-character ISBN.
  if (result.size() == 12) result += ' ';
  if (result.size() >= 13) result[12] = Ean13CheckDigit(Copy(result, 1, 12));
  return result;
}

}  // namespace barcode
