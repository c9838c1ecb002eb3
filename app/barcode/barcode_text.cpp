#include "app/barcode/barcode_text.h"

#include "app/barcode/check_digits.h"

namespace barcode {
namespace {

TValidation Refused(TLastPaintError error, int position = 0, char ch = 0) {
  return TValidation{false, error, position, ch};
}

TValidation CharMustBeSpace(const std::string& text, int position) {
  return Refused(erCharMustBeSpace, position, text[position - 1]);
}

bool HasLength(const std::string& s, std::initializer_list<size_t> lengths) {
  for (size_t n : lengths)
    if (s.size() == n) return true;
  return false;
}

bool IsStartStop(char c) { return c >= 'A' && c <= 'D'; }

void SetAt(std::string& s, size_t position, char c) {
  if (s.size() >= position) s[position - 1] = c;
}

char GsOneCheck(TTypBarCode type, const std::string& body) {
  switch (type) {
    case bcEan13:
    case bcJAN13:
      return Ean13CheckDigit(body);
    case bcUPCE0:
    case bcUPCE1:
      return Ean8CheckDigit(UpcEExpansion(body));
    default:
      return Ean8CheckDigit(body);
  }
}

// EAN, JAN, UPC-A and UPC-E texts: body digits, check at check_pos, then an optional blank and
// add-on. The copy gets its check digit when it lacks one.
TValidation ValidateGsOne(TTypBarCode type, std::string copy, size_t check_pos,
                          std::initializer_list<size_t> lengths) {
  if (!HasLength(copy, lengths)) return Refused(erBarcodeLengthInvalid);
  if (copy.size() == check_pos - 1) copy += ' ';
  const std::string body = Copy(copy, 1, static_cast<int>(check_pos - 1));
  SetAt(copy, check_pos, GsOneCheck(type, body));
  const int n = static_cast<int>(check_pos);
  TValidation v = CheckCharSet(Copy(copy, 1, n) + Copy(copy, n + 2, 5), BarcodeInfo(type).Charset);
  if (!v.Valid) return v;
  if (copy.size() > check_pos && copy[check_pos] != ' ') return CharMustBeSpace(copy, n + 1);
  return v;
}

}  // namespace

std::string Copy(const std::string& s, int index, int count) {
  if (index < 1) index = 1;
  if (count < 1 || static_cast<size_t>(index) > s.size()) return "";
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

std::string NormalizeBarCode(TTypBarCode type, const std::string& text) {
  std::string t = text;
  auto write_check = [&t](size_t n_at_least, size_t position, char check) {
    if (t.size() >= n_at_least) t[position - 1] = check;
  };
  switch (type) {
    case bcJAN8:
    case bcEan8:
      if (type == bcJAN8) t = "49" + Copy(t, 3);
      if (t.size() == 7) t += ' ';
      write_check(8, 8, Ean8CheckDigit(Copy(t, 1, 7)));
      break;
    case bcJAN13:
    case bcEan13:
      if (type == bcJAN13) t = "49" + Copy(t, 3);
      if (t.size() == 12) t += ' ';
      write_check(13, 13, Ean13CheckDigit(Copy(t, 1, 12)));
      break;
    case bcUPCA:
      if (t.size() == 11) t += ' ';
      write_check(12, 12, Ean8CheckDigit(Copy(t, 1, 11)));
      break;
    case bcUPCShipping:
      if (t.size() == 13) t += ' ';
      write_check(14, 14, Ean8CheckDigit(Copy(t, 1, 13)));
      break;
    case bcITF:
      if (HasLength(t, {5, 13, 15})) t += ' ';
      if (HasLength(t, {6, 14, 16}))
        t.back() = Ean8CheckDigit(Copy(t, 1, static_cast<int>(t.size()) - 1));
      break;
    case bcUPCE0:
    case bcUPCE1:
      // The number system leads the text: 0 for UPC-E0, 1 for UPC-E1. Its check digit
      // comes from the UPC-A expansion in that number system.
      if (t.size() == 6) t = (type == bcUPCE1 ? "1" : "0") + t;
      if (t.size() == 7) t += ' ';
      write_check(8, 8, Ean8CheckDigit(UpcEExpansion(Copy(t, 1, 7))));
      break;
    case bcISBN:
    case bcISSN:
    case bcISMN:
      // Only the hyphenated form has its check at position 13; a text without hyphens
      // may carry an add-on there, so it is left as typed.
      if (t.find('-') == std::string::npos) break;
      if (t.size() == 11) t += "- ";
      if (t.size() == 12) t += ' ';
      write_check(13, 13, BookCheckChar(type, Copy(t, 1, 12)));
      break;
    case bcOPC:
      if (t.size() == 9) t += ' ';
      write_check(10, 10, OpcCheckDigit(Copy(t, 1, 9)));
      break;
    case bcPZN:
      if (!HasLength(t, {6, 7})) break;
      if (t.size() == 6) t += ' ';
      t[6] = PznCheckChar(Copy(t, 1, 6));
      break;
    default:
      break;
  }
  return t;
}

TValidation CheckCharSet(const std::string& text, const std::string& charset) {
  for (size_t i = 0; i < text.size(); ++i)
    if (charset.find(text[i]) == std::string::npos)
      return Refused(erCharOutOfSet, static_cast<int>(i + 1), text[i]);
  return TValidation{};
}

TValidation ValidateBarCode(TTypBarCode type, const std::string& text) {
  if (text.empty()) return Refused(erEmptyCode);
  const std::string& charset = BarcodeInfo(type).Charset;
  switch (type) {
    case bcEan8:
    case bcJAN8:
      return ValidateGsOne(type, text, 8, {7, 8, 11, 14});
    case bcEan13:
    case bcJAN13:
      return ValidateGsOne(type, text, 13, {12, 13, 16, 19});
    case bcUPCA:
      return ValidateGsOne(type, text, 12, {11, 12, 15, 18});
    case bcUPCE0:
    case bcUPCE1: {
      TValidation v = ValidateGsOne(type, text, 8, {8, 11, 14});
      if (!v.Valid) return v;
      if (type == bcUPCE0 && text[0] != '0') return Refused(erFirstCharMustBeZero);
      // UPC-E1 is number system 1; another leading digit would give a symbol whose
      // parity no reader takes for the text.
      if (type == bcUPCE1 && text[0] != '1') return Refused(erCharOutOfSet, 1, text[0]);
      return v;
    }
    case bcISBN:
    case bcISSN:
    case bcISMN: {
      std::string copy;
      for (char c : text)
        if (c != '-') copy += c;
      if (copy.size() > 10 && copy[10] != ' ') return CharMustBeSpace(copy, 11);
      if (!HasLength(copy, {10, 13, 16})) return Refused(erBarcodeLengthInvalid);
      return CheckCharSet(Copy(copy, 1, 9) + Copy(copy, 12, 5), charset);
    }
    case bcITF:
      if (!HasLength(text, {6, 14, 16})) return Refused(erBarcodeLengthInvalid);
      return CheckCharSet(text, charset);
    case bcUPCShipping: {
      if (!HasLength(text, {14, 21})) return Refused(erBarcodeLengthInvalid);
      TValidation v = CheckCharSet(Copy(text, 1, 14) + Copy(text, 16, 6), charset);
      if (v.Valid && text.size() > 14 && text[14] != ' ') return CharMustBeSpace(text, 15);
      return v;
    }
    case bc25Interleaved: {
      TValidation v = CheckCharSet(text, charset);
      if (v.Valid && text.size() % 2 != 0) return Refused(erCountCharMustBeEven);
      return v;
    }
    case bcCodabar: {
      // The text may carry its own start and stop (A to D at both ends, as the example
      // does); A to D anywhere else would end the symbol early for a reader.
      TValidation v = CheckCharSet(text, charset);
      if (!v.Valid) return v;
      const bool own_ends = IsStartStop(text.front());
      if (own_ends && (text.size() < 2 || !IsStartStop(text.back())))
        return Refused(erCharOutOfSet, static_cast<int>(text.size()), text.back());
      const size_t first = own_ends ? 1 : 0;
      const size_t last = own_ends ? text.size() - 1 : text.size();
      for (size_t i = first; i < last; ++i)
        if (IsStartStop(text[i])) return Refused(erCharOutOfSet, static_cast<int>(i + 1), text[i]);
      return v;
    }
    case bcABCCodabar: {
      TValidation v = CheckCharSet(text, charset);
      if (!v.Valid) return v;
      // Without start and stop letters no reader finds the symbol: say which is wrong.
      if (!IsStartStop(text.front())) return Refused(erCharOutOfSet, 1, text.front());
      if (!IsStartStop(text.back()))
        return Refused(erCharOutOfSet, static_cast<int>(text.size()), text.back());
      return v;
    }
    case bcMSIPlessey:
      if (text.size() > 13) return Refused(erBarcodeLengthInvalid);
      return CheckCharSet(text, charset);
    case bcPostNet:
      if (!HasLength(text, {5, 9, 11})) return Refused(erBarcodeLengthInvalid);
      return CheckCharSet(text, charset);
    case bcOPC:
      if (text.size() != 10) return Refused(erBarcodeLengthInvalid);
      return CheckCharSet(text, charset);
    case bcPZN: {
      TValidation v = CheckCharSet(text, charset);
      if (v.Valid && !HasLength(text, {6, 7})) return Refused(erBarcodeLengthInvalid);
      return v;
    }
    default:
      return CheckCharSet(text, charset);
  }
}

std::string LastPaintErrorText(TLastPaintError error, int position, char ch) {
  static const char* const kTexts[] = {
      "O.K",
      "(must be %d)",
      "Unspecified error.",
      "Unvailable char for this type of barcode.",
      "Rectangle for painting is very small.",
      "Rectangle for secure painting is very small.",
      "Invalid length of barcode.",
      "ITF14 - first char must be 0.",
      ". char must be space.",
      "2of5 Interleaved/ITF - count of digits must be even.",
      "Empty code.",
  };
  // Appended piece by piece: a chain of operator+ on temporaries makes GCC 12 at -O3 warn
  // of an overlapping copy that cannot happen (-Wrestrict).
  std::string text;
  if (error == erCharMustBeSpace) text = std::to_string(position);
  text += kTexts[error];
  if (error == erCharOutOfSet) {
    text += '(';
    text += std::to_string(position);
    text += ".char - ";
    text += ch;
    text += ')';
  }
  return text;
}

}  // namespace barcode
