/*
 * Turns a barcode text into a string with one character per module: '1' is a bar, '0' a space, '2'
 * a bar drawn at guard length, 'M' a short POSTNET bar and a blank is empty room. MakeModules is
 * the entry that validates the text, normalizes it, picks the encoder for the type and adds room
 * for labels. The encoders look characters up in constant tables and join the patterns between a
 * start and a stop. Label markers travel beside the string; their starts count from 1 and 0 means
 * none, so modules inserted in front must move them too.
 */
#include "app/barcode/barcode_encoders.h"

#include <array>
#include <string_view>
#include <vector>

#include "app/barcode/check_digits.h"

namespace barcode {
namespace {

// ---------------------------------------------------------------------------------------
// Element helpers. A pattern of element widths alternates bar and space, bar first.

std::string FromWidths(std::string_view widths, char bar = '1') {
  // Each width is one digit character, so "212222" gives 11011001100, eleven modules with the
  // colour changing after each element.
  std::string m;
  bool is_bar = true;
  for (char w : widths) {
    m.append(static_cast<size_t>(w - '0'), is_bar ? bar : '0');
    is_bar = !is_bar;
  }
  return m;
}

// A narrow/wide pattern ("1" wide) with narrow elements of one module and wide ones of
// wide_modules.
std::string FromNarrowWide(std::string_view pattern, int wide_modules, char bar = '1') {
  // With wide_modules 2 the pattern "00110" becomes 1011001. An odd number of elements ends on a
  // bar, so callers add a "0" of their own as the gap before the next character.
  std::string m;
  bool is_bar = true;
  for (char e : pattern) {
    m.append(e == '1' ? static_cast<size_t>(wide_modules) : 1, is_bar ? bar : '0');
    is_bar = !is_bar;
  }
  return m;
}

// Turns bar modules into guard bars and leaves spaces alone. The length stays the same, so
// positions worked out from it still hold.
std::string AsGuard(std::string m) {
  for (char& c : m)
    if (c == '1') c = '2';
  return m;
}

// Expects '0' to '9'. The result serves as a table index, so the text has to be checked first.
int Digit(char c) { return c - '0'; }

// The encoders index their pattern tables by character, so each one first makes sure
// every character it will look up is in its alphabet; a text from anywhere but
// validation gets the empty module string instead of a read past a table.
bool AllFrom(std::string_view text, std::string_view alphabet) {
  // An empty text passes, so an encoder that must not draw an empty symbol tests for that itself.
  for (char c : text)
    if (alphabet.find(c) == std::string_view::npos) return false;
  return true;
}

constexpr std::string_view kDigitSet = "0123456789";

// Moves the markers in use. A zero means the symbol has no such label and stays zero, so a shift
// by 8 turns {4, 44, 0, 0, 0, 52} into {12, 52, 0, 0, 0, 60}.
void ShiftMarkers(TLabelMarkers& m, int by) {
  for (int* p : {&m.FirstGroupStart, &m.FirstGroupEnd, &m.SecondGroupStart, &m.SecondGroupEnd,
                 &m.SupplementStart, &m.TrailingDigitPos})
    if (*p != 0) *p += by;
}

// Appends an add-on to a main symbol and points SupplementStart at its "X".
void AppendSupplement(TModules& main, const std::string& digits) {
  TModules add = SupplementModules(digits);
  // Measured before the add-on is joined, while the size is still that of the main symbol: 95
  // modules and a start of 10 give 105.
  main.Markers.SupplementStart =
      static_cast<int>(main.Modules.size()) + add.Markers.SupplementStart;
  main.Modules += add.Modules;
}

// ---------------------------------------------------------------------------------------
// EAN/UPC (ISO/IEC 15420). Set A digit patterns; set C is their complement and set B the
// mirror image of set C.

constexpr std::array<std::string_view, 10> kEanSetA = {"0001101", "0011001", "0010011", "0111101",
                                                       "0100011", "0110001", "0101111", "0111011",
                                                       "0110111", "0001011"};

// Derives sets B and C from the one stored table. For '1' set A is 0011001, its complement C is
// 1100110, and C read backwards is B, 0110011. A set letter other than A or C yields B.
std::string EanDigit(char digit, char set) {
  std::string a(kEanSetA[Digit(digit)]);
  std::string c = a;
  for (char& ch : c) ch = ch == '1' ? '0' : '1';
  if (set == 'A') return a;
  if (set == 'C') return c;
  return std::string(c.rbegin(), c.rend());
}

// Sets of EAN-13 digits 2 to 7 by the first digit.
constexpr std::array<std::string_view, 10> kEan13Parity = {"AAAAAA", "AABABB", "AABBAB", "AABBBA",
                                                           "ABAABB", "ABBAAB", "ABBBAA", "ABABAB",
                                                           "ABABBA", "ABBABA"};

// Sets of the six UPC-E digits by the check digit, number system 0 (B is even parity);
// number system 1 takes the opposite set at every place.
constexpr std::array<std::string_view, 10> kUpcEParity = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB",
                                                          "BABBAA", "BAABBA", "BAAABB", "BABABA",
                                                          "BABAAB", "BAABAB"};

// Sets of a 5-digit add-on by its weighted sum modulo 10.
constexpr std::array<std::string_view, 10> kAddOn5Parity = {
    "BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA", "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};

// Also closes EAN-13, EAN-8 and UPC-A, whose end guard has the same bar, space, bar shape.
constexpr std::string_view kEanStart = "202";
constexpr std::string_view kEanCentre = "02020";
constexpr std::string_view kUpcEEnd = "020202";

// ---------------------------------------------------------------------------------------
// Codabar: seven elements per character, "1" wide.

const std::string kCodabarSet = "0123456789-$:/.+ABCD";
// Must stay in the order of kCodabarSet, whose index selects the pattern. Entries hold two or
// three wide elements, so with wide ones of two modules a character takes 9 or 10 modules, and
// positions have to be measured instead of multiplied.
constexpr std::array<std::string_view, 20> kCodabar = {
    "0000011", "0000110", "0001001", "1100000", "0010010", "1000010", "0100001",
    "0100100", "0110000", "1001000", "0001100", "0011000", "1000101", "1010001",
    "1010100", "0010101", "0011010", "0101001", "0001011", "0001110"};

// The character must be in kCodabarSet, since a failed find would index past the table. guard is
// set for start and stop letters, which then get guard bars.
std::string CodabarChar(char c, bool guard) {
  std::string m = FromNarrowWide(kCodabar[kCodabarSet.find(c)], 2);
  return guard ? AsGuard(m) : m;
}

// ---------------------------------------------------------------------------------------
// Code 39 (ISO/IEC 16388): nine elements per character, "1" wide.

const std::string kCode39Set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Parallel to kCode39Set, with the start and stop character '*' last. Each entry has three wide
// elements out of nine, so each character is 3 * 2 + 6 = 12 modules.
constexpr std::array<std::string_view, 44> kCode39 = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100", "100001001", "001001001", "101001000", "000011001",
    "100011000", "001011000", "000001101", "100001100", "001001100", "000011100", "100000011",
    "001000011", "101000010", "000010011", "100010010", "001010010", "000000111", "100000110",
    "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000",
    "011010000", "010000101", "110000100", "011000100", "010101000", "010100010", "010001010",
    "000101010", "010010100"};

std::string Code39Char(char c) { return FromNarrowWide(kCode39[kCode39Set.find(c)], 2); }

// ---------------------------------------------------------------------------------------
// Code 93: nine modules per character as bits, most significant first. Values 43 to 46
// are the shift characters ($), (%), (/), (+); 47 is start/stop.

constexpr std::array<uint16_t, 48> kCode93 = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A, 0x1A8, 0x1A4,
    0x1A2, 0x194, 0x192, 0x18A, 0x168, 0x164, 0x162, 0x134, 0x11A, 0x158, 0x14C, 0x146,
    0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6, 0x196, 0x19A, 0x16C, 0x166, 0x136, 0x13A,
    0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE, 0x126, 0x1DA, 0x1D6, 0x132, 0x15E};
constexpr int kCode93ShiftDollar = 43, kCode93ShiftPercent = 44, kCode93ShiftSlash = 45,
              kCode93ShiftPlus = 46, kCode93StartStop = 47;

// Reads nine bits from bit 8 down, so value 0 (0x114) gives 100010100.
std::string Code93Char(int value) {
  std::string m;
  for (int bit = 8; bit >= 0; --bit) m += (kCode93[value] >> bit) & 1 ? '1' : '0';
  return m;
}

// Weights run from the last value back to the first: 1, 2 and so on up to max_weight, then 1
// again. For the values {1, 2} the sum is 2 * 1 + 1 * 2 = 4.
int Code93Check(const std::vector<int>& values, int max_weight) {
  int sum = 0, weight = 1;
  for (size_t i = values.size(); i-- > 0;) {
    sum += values[i] * weight;
    weight = weight == max_weight ? 1 : weight + 1;
  }
  return sum % 47;
}

// Start, the values, the C and K checks, stop and termination bar.
TModules Code93FromValues(std::vector<int> values) {
  // The order counts, because the second check is taken over a list that already holds the first:
  // {1, 2} gets 4, then 4 * 1 + 2 * 2 + 1 * 3 = 11. values is a copy, so the caller's list is not
  // touched.
  values.push_back(Code93Check(values, 20));
  values.push_back(Code93Check(values, 15));
  TModules r;
  r.Modules = AsGuard(Code93Char(kCode93StartStop));
  for (int v : values) r.Modules += Code93Char(v);
  // The stop pattern ends in a space, and the extra module is the bar that closes it. It is joined
  // before AsGuard so that it becomes a guard bar too.
  r.Modules += AsGuard(Code93Char(kCode93StartStop) + "1");
  return r;
}

// ---------------------------------------------------------------------------------------
// Code 128 (ISO/IEC 15417): element widths of the 107 patterns; 106 is the stop with its
// termination bar.

constexpr std::array<std::string_view, 107> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Indexes into kCode128. In set C the values up to 99 are digit pairs, so the shift and Code C
// work as commands only from sets A and B.
constexpr int kCodeC = 99, kCodeB = 100, kCodeA = 101, kShift = 98, kFnc1 = 102, kStartA = 103,
              kStartB = 104, kStartC = 105, kStop = 106;

enum class CodeSet { A, B, C };

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
// Byte values below 32 exist only in set A.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 32; }
// Covers everything from 96 up, not just letters; 96 to 127 exist only in set B. Values 32 to 95
// are in both sets under the same number.
bool IsLower(char c) { return static_cast<unsigned char>(c) >= 96; }

// One number can stand for two characters: tab (9) gives 73, and so does 'i' (105). Only the set
// in force tells them apart, so the right set or a shift must precede the value.
int Code128Value(char c) {
  const int code = static_cast<unsigned char>(c);
  return code >= 32 ? code - 32 : code + 64;
}

// Consecutive digits from i, counted only when there are 4 or more.
size_t DigitRunLength(const std::string& s, size_t i) {
  size_t n = 0;
  while (i + n < s.size() && IsDigitChar(s[i + n])) ++n;
  // Zero tells the caller to stay in its set. Switching to set C and back costs two values, and
  // pairing four digits saves two, so a shorter run would not pay.
  return n >= 4 ? n : 0;
}

// Emits what must come before c, but not c itself. A shift covers one value and leaves state
// alone, so the caller has to append c directly after the call.
void Code128EnsureSet(char c, CodeSet& state, std::vector<int>& out) {
  const int code = static_cast<unsigned char>(c);
  if (IsControl(c)) {
    if (state == CodeSet::B) {
      out.push_back(kShift);
    } else if (state == CodeSet::C) {
      // Set C has no shift, so a control character is reached through set B.
      out.push_back(kCodeB);
      out.push_back(kShift);
      state = CodeSet::B;
    }
  } else if (code <= 95) {
    if (state == CodeSet::C) {
      out.push_back(kCodeB);
      state = CodeSet::B;
    }
  } else if (state != CodeSet::B) {
    out.push_back(kCodeB);
    state = CodeSet::B;
  }
}

// Appends one value from 0 to 99 for each two digits: "1234" gives 12 and 34. With an odd count
// the last digit is left to the caller.
void AppendDigitPairs(const std::string& s, size_t from, size_t count, std::vector<int>& out) {
  for (size_t k = 0; k + 1 < count; k += 2)
    out.push_back(Digit(s[from + k]) * 10 + Digit(s[from + k + 1]));
}

// ---------------------------------------------------------------------------------------
// The 2 of 5 family: five elements per digit, "1" wide.

constexpr std::array<std::string_view, 10> kTwoOfFive = {
    "00110", "10001", "01001", "11000", "00101", "10100", "01100", "00011", "10010", "01010"};

// Five bars with a light module after each: narrow bars one module, wide ones wide.
std::string BarsOnly(char digit, int wide) {
  // Digit '1' (10001) at wide 2 gives 110101010110. Only the bars carry information, and a digit
  // takes 12 modules at wide 2 and 14 at wide 3.
  std::string m;
  for (char e : kTwoOfFive[Digit(digit)]) {
    m.append(e == '1' ? static_cast<size_t>(wide) : 1, '1');
    m += '0';
  }
  return m;
}

// Bar, space, bar, space, bar with a light module after.
std::string MatrixDigit(char digit) { return FromNarrowWide(kTwoOfFive[Digit(digit)], 2) + "0"; }

// Finished module patterns, not narrow/wide ones. Each has eight modules and runs from a bar to a
// closing space, so no gap is added between digits.
constexpr std::array<std::string_view, 10> kCoop = {"11001010", "10100110", "10110110", "10110010",
                                                    "10010110", "10010010", "10011010", "11010110",
                                                    "11010010", "11011010"};

// Common frame of the 2 of 5 variants: start, one pattern per character, stop. digit may index its
// table because the text is checked first, and its pattern must bring its own separation from the
// next one.
template <typename DigitFn>
TModules TwoOfFive(const std::string& text, std::string_view start, std::string_view stop,
                   DigitFn digit) {
  if (!AllFrom(text, kDigitSet)) return {};
  TModules r;
  r.Modules = std::string(start);
  for (char c : text) r.Modules += digit(c);
  r.Modules += stop;
  return r;
}

// ---------------------------------------------------------------------------------------
// Code 11: five elements per character, "1" wide; index 11 is start/stop.

const std::string kCode11Set = "0123456789-";
// The first eleven entries follow the order of kCode11Set. Some have one wide element and some
// two, so character lengths differ.
constexpr std::array<std::string_view, 12> kCode11 = {"00001", "10001", "01001", "11000",
                                                      "00101", "10100", "01100", "00011",
                                                      "10010", "10000", "00100", "00110"};

// Weighted from the last character like Code93Check, but modulo 11, where a remainder of 10 is the
// dash: "123" gives 3 * 1 + 2 * 2 + 1 * 3 = 10, so '-'.
char Code11Check(const std::string& text, int max_weight) {
  int sum = 0, weight = 1;
  for (size_t i = text.size(); i-- > 0;) {
    sum += static_cast<int>(kCode11Set.find(text[i])) * weight;
    weight = weight == max_weight ? 1 : weight + 1;
  }
  return kCode11Set[sum % 11];
}

// ---------------------------------------------------------------------------------------
// POSTNET: five bars per digit, "1" full height, "0" half height.

constexpr std::array<std::string_view, 10> kPostNet = {"11000", "00011", "00101", "00110", "01001",
                                                       "01010", "01100", "10001", "10010", "10100"};

// Types whose first digit is printed left of the bars and needs room there. EAN-8 and JAN-8 are
// absent because both of their digit groups lie under the bars.
bool IsEanUpcWithLabelRoom(TTypBarCode type) {
  switch (type) {
    case bcEan13:
    case bcISBN:
    case bcISSN:
    case bcISMN:
    case bcJAN13:
    case bcUPCA:
    case bcUPCE0:
    case bcUPCE1:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------

TModules EncodeEan13(const std::string& text) {
  // Only the 13 main characters are tested here. What follows is a separator and an add-on, and
  // SupplementModules checks the add-on itself.
  if (!AllFrom(Copy(text, 1, 13), kDigitSet)) return {};
  TModules r;
  if (text.size() < 13) return r;
  // The first digit has no bars of its own; it is told by the sets used for the next six. A
  // leading 4 selects ABAABB.
  const std::string_view parity = kEan13Parity[Digit(text[0])];
  r.Modules = kEanStart;
  for (int i = 1; i <= 6; ++i) r.Modules += EanDigit(text[i], parity[i - 1]);
  r.Modules += kEanCentre;
  for (int i = 7; i <= 12; ++i) r.Modules += EanDigit(text[i], 'C');
  r.Modules += kEanStart;
  // The 95 modules are 3 + 42 + 5 + 42 + 3, so the second digit begins at 3 + 1 = 4 and the eighth
  // at 3 + 42 + 5 + 1 = 51.
  r.Markers = {4, 44, 51, 91, 0, 0};
  // Character 14 is the separator, so the add-on starts at 15; five digits are its greatest
  // length.
  if (text.size() > 13) AppendSupplement(r, Copy(text, 15, 5));
  return r;
}

TModules EncodeEan8(const std::string& text) {
  if (!AllFrom(Copy(text, 1, 8), kDigitSet)) return {};
  TModules r;
  if (text.size() <= 7) return r;
  r.Modules = kEanStart;
  // All eight digits have bars and none is implied, so the left half uses set A throughout.
  for (int i = 0; i < 4; ++i) r.Modules += EanDigit(text[i], 'A');
  r.Modules += kEanCentre;
  for (int i = 4; i < 8; ++i) r.Modules += EanDigit(text[i], 'C');
  r.Modules += kEanStart;
  // Each half has 28 modules, so the second begins at 3 + 28 + 5 + 1 = 37.
  r.Markers = {4, 30, 37, 63, 0, 0};
  if (text.size() > 8) AppendSupplement(r, Copy(text, 10, 5));
  return r;
}

TModules EncodeUpcA(const std::string& text, bool show_labels) {
  if (!AllFrom(Copy(text, 1, 12), kDigitSet)) return {};
  TModules r;
  if (text.size() < 12) return r;
  r.Modules = kEanStart;
  for (int i = 0; i < 6; ++i) r.Modules += EanDigit(text[i], 'A');
  r.Modules += kEanCentre;
  for (int i = 6; i < 12; ++i) r.Modules += EanDigit(text[i], 'C');
  r.Modules += kEanStart;
  // The first and last digits are printed outside the bars, so their bars are drawn as
  // long as the guards.
  for (size_t i = 3; i < 10; ++i)
    if (r.Modules[i] == '1') r.Modules[i] = '2';
  // The last digit fills modules 85 to 91, after 3 + 42 + 5 + 35 others.
  for (size_t i = 85; i < 92; ++i)
    if (r.Modules[i] == '1') r.Modules[i] = '2';
  // The groups leave out the two outer digits, so the first begins at 3 + 7 + 1 = 11. Position 96
  // is the first after the 95 modules, where the last digit is printed.
  r.Markers = {11, 44, 51, 84, 0, 96};
  if (text.size() > 12) {
    AppendSupplement(r, Copy(text, 14, 5));
  } else if (show_labels) {
    // Room for the trailing digit. A symbol with an add-on needs none, as the add-on opens with
    // nine blanks of its own.
    r.Modules += std::string(9, ' ');
  }
  return r;
}

TModules EncodeUpcE(const std::string& text, TTypBarCode type, bool show_labels) {
  if (!AllFrom(Copy(text, 1, 8), kDigitSet)) return {};
  TModules r;
  if (text.size() < 8) return r;
  // Neither text[0] nor the check digit in text[7] gets bars. The check digit picks the sets and
  // the type decides whether they are swapped: check digit 3 gives BBAAAB for bcUPCE0 and AABBBA
  // for bcUPCE1.
  std::string parity(kUpcEParity[Digit(text[7])]);
  if (type == bcUPCE1)
    for (char& p : parity) p = p == 'A' ? 'B' : 'A';
  r.Modules = kEanStart;
  for (int i = 1; i <= 6; ++i) r.Modules += EanDigit(text[i], parity[i - 1]);
  r.Modules += kUpcEEnd;
  // 3 + 42 + 6 make 51 modules, so the trailing digit is printed from 52 on. There is one digit
  // group, hence the zeros for the second.
  r.Markers = {4, 44, 0, 0, 0, 52};
  if (text.size() > 8) {
    AppendSupplement(r, Copy(text, 10, 5));
  } else if (show_labels) {
    r.Modules += std::string(5, ' ');
  }
  return r;
}

TModules SupplementModules(const std::string& digits) {
  TModules r;
  // The nine blanks set the add-on apart from the main symbol. 'X' follows as the tenth character,
  // the position stored in SupplementStart.
  r.Modules = std::string(9, ' ') + "X1011";
  r.Markers.SupplementStart = 10;
  std::string parity;
  if (digits.size() == 2 && AllFrom(digits, kDigitSet)) {
    static constexpr std::array<std::string_view, 4> kTwo = {"AA", "AB", "BA", "BB"};
    // "53" leaves 53 % 4 = 1, so its digits use sets A and B.
    parity = kTwo[(Digit(digits[0]) * 10 + Digit(digits[1])) % 4];
  } else if (digits.size() == 5 && AllFrom(digits, kDigitSet)) {
    // "52495" gives 3 * (5 + 4 + 5) + 9 * (2 + 9) = 141, so entry 1, BABAA. The sum has no bars
    // and is told only by the sets.
    const int sum = 3 * (Digit(digits[0]) + Digit(digits[2]) + Digit(digits[4])) +
                    9 * (Digit(digits[1]) + Digit(digits[3]));
    parity = kAddOn5Parity[sum % 10];
  } else {
    // Digits of another length, or with other characters in them, leave the blanks and the opening
    // guard alone.
    return r;
  }
  for (size_t i = 0; i < digits.size(); ++i) {
    // The separator stands between digits, so none follows the last one.
    if (i > 0) r.Modules += "01";
    r.Modules += EanDigit(digits[i], parity[i]);
  }
  return r;
}

TModules EncodeCodabar(const std::string& text, bool auto_check_digit) {
  if (!AllFrom(text, kCodabarSet)) return {};
  TModules r;
  if (text.empty()) return r;
  // A leading A to D with something after it means that the text brings its own start and stop, as
  // in "A123B". "123" is framed with A on both sides.
  const bool own_ends = text.front() >= 'A' && text.front() <= 'D' && text.size() >= 2;
  const char start = own_ends ? text.front() : 'A';
  const char stop = own_ends ? text.back() : 'A';
  std::string data = own_ends ? Copy(text, 2, static_cast<int>(text.size()) - 2) : text;
  if (auto_check_digit) {
    // Modulo 16 over every character, start and stop included, so the sum of the symbol
    // comes out a multiple of 16.
    int sum = static_cast<int>(kCodabarSet.find(start) + kCodabarSet.find(stop));
    for (char c : data) sum += static_cast<int>(kCodabarSet.find(c));
    // For "A123B" the sum is 16 + 17 + 1 + 2 + 3 = 39, which leaves 7, so the check is 9 and the
    // total 48. The outer modulo turns 16 into 0 when the sum already fits.
    data += kCodabarSet[(16 - sum % 16) % 16];
  }
  r.Modules = CodabarChar(start, true) + "0";
  const int first = static_cast<int>(r.Modules.size()) + 1;
  for (char c : data) r.Modules += CodabarChar(c, false) + "0";
  // Without data between start and stop there is nothing to label, and the markers stay unset. The
  // end leaves out the gap after the last character.
  if (!data.empty()) {
    r.Markers.FirstGroupStart = first;
    r.Markers.FirstGroupEnd = static_cast<int>(r.Modules.size()) - 1;
  }
  r.Modules += CodabarChar(stop, true);
  return r;
}

TModules EncodeAbcCodabar(const std::string& text) {
  if (!AllFrom(text, BarcodeInfo(bcABCCodabar).Charset)) return {};
  TModules r;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      // A blank in the text is twelve empty modules and has no pattern to look up.
      r.Modules += std::string(12, ' ');
      continue;
    }
    r.Modules += CodabarChar(text[i], false);
    // The gap goes only between two neighbouring characters; a blank already separates, and
    // nothing follows the last one.
    if (i + 1 < text.size() && text[i + 1] != ' ') r.Modules += '0';
  }
  if (!r.Modules.empty()) r.Markers = {1, static_cast<int>(r.Modules.size()) - 1, 0, 0, 0, 0};
  return r;
}

TModules EncodeCode39(const std::string& text) {
  if (!AllFrom(text, BarcodeInfo(bcCode39Standard).Charset)) return {};
  TModules r;
  // The frame character takes 12 modules and its gap one, so the data begins at 14 and each
  // character adds 13.
  r.Modules = AsGuard(Code39Char('*')) + "0";
  const int first = static_cast<int>(r.Modules.size()) + 1;
  for (char c : text) r.Modules += Code39Char(c) + "0";
  if (!text.empty()) {
    r.Markers.FirstGroupStart = first;
    r.Markers.FirstGroupEnd = static_cast<int>(r.Modules.size()) - 1;
  }
  r.Modules += AsGuard(Code39Char('*'));
  return r;
}

// Writes an ASCII character as itself or as a shift sign and a letter: 'a' becomes "+A", '!'
// becomes "/A" and byte 1 becomes "$A". The signs $, % and + fall in the 33 to 44 range and are
// expanded as well, and '/' becomes "/O", so a shift sign in the result is always the first half
// of a pair.
std::string Code39FullExpansion(const std::string& text) {
  std::string out;
  // Read as unsigned, so that bytes above 127 fall past the last test; as negative numbers they
  // would match the first ranges.
  for (unsigned char c : text) {
    if (c == 0) {
      out += "%U";
    } else if (c <= 26) {
      out += '$', out += static_cast<char>('A' + c - 1);
    } else if (c <= 31) {
      out += '%', out += static_cast<char>('A' + c - 27);
    } else if (c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') ||
               (c >= 'A' && c <= 'Z')) {
      out += static_cast<char>(c);
    } else if (c >= 33 && c <= 44) {
      out += '/', out += static_cast<char>('A' + c - 33);
    } else if (c == '/') {
      out += "/O";
    } else if (c == ':') {
      out += "/Z";
    } else if (c >= 59 && c <= 63) {
      out += '%', out += static_cast<char>('F' + c - 59);
    } else if (c == '@') {
      out += "%V";
    } else if (c >= 91 && c <= 95) {
      out += '%', out += static_cast<char>('K' + c - 91);
    } else if (c == '`') {
      out += "%W";
    } else if (c >= 'a' && c <= 'z') {
      out += '+', out += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 123 && c <= 127) {
      out += '%', out += static_cast<char>('P' + c - 123);
    }
    // Byte values above 127 have no full ASCII form; validation refuses them.
  }
  return out;
}

TModules EncodeCode39Full(const std::string& text) {
  return EncodeCode39(Code39FullExpansion(text));
}

// The leading dash is drawn as the first data character, directly after the start.
TModules EncodePzn(const std::string& text) { return EncodeCode39("-" + text); }

TModules EncodeCode93(const std::string& text) {
  if (!AllFrom(text, BarcodeInfo(bcCode93Standard).Charset)) return {};
  const std::string& set = BarcodeInfo(bcCode93Standard).Charset;
  std::vector<int> values;
  // The position in the charset is the Code 93 value, so the charset must keep the order of
  // kCode93.
  for (char c : text) values.push_back(static_cast<int>(set.find(c)));
  return Code93FromValues(values);
}

TModules EncodeCode93Full(const std::string& text) {
  const std::string& set = BarcodeInfo(bcCode93Standard).Charset;
  std::vector<int> values;
  auto shifted = [&values, &set](int shift, char c) {
    values.push_back(shift);
    values.push_back(static_cast<int>(set.find(c)));
  };
  for (unsigned char c : text) {
    // Unlike in Code 39, the shift characters have values of their own, 43 to 46, so $, %, / and +
    // can stand as plain data. This test must come before the 33 to 44 range, which would
    // otherwise catch three of them.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == ' ' ||
        c == '$' || c == '/' || c == '+' || c == '%') {
      values.push_back(static_cast<int>(set.find(static_cast<char>(c))));
    } else if (c == 0) {
      shifted(kCode93ShiftPercent, 'U');
    } else if (c <= 26) {
      shifted(kCode93ShiftDollar, static_cast<char>('A' + c - 1));
    } else if (c <= 31) {
      shifted(kCode93ShiftPercent, static_cast<char>('A' + c - 27));
    } else if (c >= 33 && c <= 44) {
      shifted(kCode93ShiftSlash, static_cast<char>('A' + c - 33));
    } else if (c == ':') {
      shifted(kCode93ShiftSlash, 'Z');
    } else if (c >= 59 && c <= 63) {
      shifted(kCode93ShiftPercent, static_cast<char>('F' + c - 59));
    } else if (c == '@') {
      shifted(kCode93ShiftPercent, 'V');
    } else if (c >= 91 && c <= 95) {
      shifted(kCode93ShiftPercent, static_cast<char>('K' + c - 91));
    } else if (c == '`') {
      shifted(kCode93ShiftPercent, 'W');
    } else if (c >= 'a' && c <= 'z') {
      shifted(kCode93ShiftPlus, static_cast<char>(c - 'a' + 'A'));
    } else if (c >= 123 && c <= 127) {
      shifted(kCode93ShiftPercent, static_cast<char>('P' + c - 123));
    }
  }
  return Code93FromValues(values);
}

// Chooses the start, the set changes and the values, but not the check or the stop. One walk keeps
// the set in force in state and decides by the digit run at i and at most two further characters.
// An empty result means that nothing can be drawn: the text is empty or holds a byte above 127.
std::vector<int> Code128Codewords(const std::string& s) {
  std::vector<int> out;
  // Code 128 has values for byte values 0 to 127 only.
  for (unsigned char c : s)
    if (c > 127) return out;
  if (s.empty()) return out;
  CodeSet state;
  size_t i = 0;
  if (size_t run = DigitRunLength(s, 0); run > 0) {
    out.push_back(kStartC);
    AppendDigitPairs(s, 0, run, out);
    i = run;
    state = CodeSet::C;
    // An odd run at the start is paired from the left and its last digit goes into set B: "12345"
    // gives 105, 12, 34, 100, 21.
    if (run % 2 != 0) {
      out.push_back(kCodeB);
      out.push_back(Code128Value(s[run - 1]));
      state = CodeSet::B;
    }
  } else if (s.size() >= 2 && IsControl(s[0]) && IsLower(s[1])) {
    // The first character needs set A and the second set B, so the start serves one and Code B the
    // other.
    out.insert(out.end(), {kStartA, Code128Value(s[0]), kCodeB, Code128Value(s[1])});
    state = CodeSet::B;
    i = 2;
  } else {
    out.push_back(kStartB);
    state = CodeSet::B;
  }
  while (i < s.size()) {
    const char c = s[i];
    const bool next_lower = i + 1 < s.size() && IsLower(s[i + 1]);
    const bool next_control = i + 1 < s.size() && IsControl(s[i + 1]);
    const bool third_control = i + 2 < s.size() && IsControl(s[i + 2]);
    const bool third_lower = i + 2 < s.size() && IsLower(s[i + 2]);
    if (size_t run = DigitRunLength(s, i); run > 0) {
      if (state != CodeSet::C) {
        // Here the odd digit goes first, in the set already in force, and the rest makes whole
        // pairs: "A12345" gives 104, 33, 17, 99, 23, 45.
        if (run % 2 != 0) {
          Code128EnsureSet(c, state, out);
          out.push_back(Code128Value(c));
          ++i;
          --run;
        }
        out.push_back(kCodeC);
        state = CodeSet::C;
      }
      AppendDigitPairs(s, i, run, out);
      i += run;
    } else if (state == CodeSet::B && IsControl(c)) {
      // When control characters surround one from the upper range, set B stays and each control
      // character is shifted. Otherwise set A is entered and kept.
      if (next_lower && third_control) {
        out.insert(out.end(), {kShift, Code128Value(c), Code128Value(s[i + 1]), kShift,
                               Code128Value(s[i + 2])});
        i += 3;
      } else {
        out.insert(out.end(), {kCodeA, Code128Value(c)});
        state = CodeSet::A;
        ++i;
      }
    } else if (state == CodeSet::A && IsLower(c)) {
      if (next_control && third_lower) {
        out.insert(out.end(), {kShift, Code128Value(c), Code128Value(s[i + 1]), kShift,
                               Code128Value(s[i + 2])});
        i += 3;
      } else {
        // Set A stays in force; the shift borrows set B for this one value.
        out.insert(out.end(), {kShift, Code128Value(c)});
        ++i;
      }
    } else if (state == CodeSet::C && !IsDigitChar(c)) {
      if (IsControl(c) && next_lower) {
        // Takes both characters at once: Code A serves the first and a shift the second, which
        // leaves set A in force.
        out.insert(out.end(), {kCodeA, Code128Value(c), kShift, Code128Value(s[i + 1])});
        state = CodeSet::A;
        i += 2;
      } else {
        // Only the set changes and i stays, so the next pass handles the same character in set B.
        // The loop still moves on, because state is no longer C.
        out.push_back(kCodeB);
        state = CodeSet::B;
      }
    } else {
      Code128EnsureSet(c, state, out);
      out.push_back(Code128Value(c));
      ++i;
    }
  }
  return out;
}

TModules EncodeCode128(const std::string& text, bool ean128) {
  TModules r;
  std::vector<int> cw = Code128Codewords(text);
  if (cw.empty()) return r;
  // Goes in directly after the start value and before the sum is taken, because FNC1 counts in the
  // check with weight 1.
  if (ean128) cw.insert(cw.begin() + 1, kFnc1);
  // The start value counts once and value i counts i times: "A" gives 104 + 1 * 33 = 137, which
  // leaves 34.
  int sum = cw[0];
  for (size_t i = 1; i < cw.size(); ++i) sum += static_cast<int>(i) * cw[i];
  cw.push_back(sum % 103);
  for (int v : cw) r.Modules += FromWidths(kCode128[v]);
  // The stop is added after the sum, so it does not count in the check, and it alone is drawn with
  // guard bars.
  r.Modules += AsGuard(FromWidths(kCode128[kStop]));
  // The start takes 11 modules, so the data begins at 12. cw holds the check by now, so the group
  // reaches across the check character as well.
  r.Markers.FirstGroupStart = 12;
  r.Markers.FirstGroupEnd = 11 * static_cast<int>(cw.size()) - 1;
  return r;
}

TModules Encode25Interleaved(const std::string& text) {
  if (!AllFrom(text, kDigitSet)) return {};
  TModules r;
  r.Modules = std::string(10, ' ') + "1010";
  // The first digit of a pair sets the five bars and the second the five spaces after them, so the
  // text needs an even length. "12" gives 110, 100, 10, 10, 1100, which is 14 modules.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const std::string_view bars = kTwoOfFive[Digit(text[i])];
    const std::string_view spaces = kTwoOfFive[Digit(text[i + 1])];
    for (int k = 0; k < 5; ++k) {
      r.Modules.append(bars[k] == '1' ? 2 : 1, '1');
      r.Modules.append(spaces[k] == '1' ? 2 : 1, '0');
    }
  }
  // Ten blanks and four start modules come first, so the digits begin at 15.
  r.Markers.FirstGroupStart = 15;
  r.Markers.FirstGroupEnd = static_cast<int>(r.Modules.size());
  r.Modules += "1101" + std::string(10, ' ');
  return r;
}

TModules EncodeUpcShipping(const std::string& text) {
  TModules r = Encode25Interleaved(Copy(text, 1, 14));
  // The add-on is read from character 16, after the 14 main digits and one place that is not
  // drawn.
  if (text.size() >= 16) {
    TModules add = Encode25Interleaved(Copy(text, 16, 6));
    add.Modules[0] = 'X';
    r.Markers.SupplementStart = static_cast<int>(r.Modules.size()) + 29;
    r.Modules += std::string(9, ' ') + add.Modules;
  }
  return r;
}

TModules Encode25Industrial(const std::string& text) {
  return TwoOfFive(text, "22022020", "2202022", [](char c) { return BarsOnly(c, 2); });
}

TModules Encode25Matrix(const std::string& text) {
  return TwoOfFive(text, "22202020", "2220202", MatrixDigit);
}

TModules Encode25Datalogic(const std::string& text) {
  return TwoOfFive(text, "2020", "2202", MatrixDigit);
}

TModules Encode25Iata(const std::string& text) {
  // Uses the same bar patterns as the industrial form, but with wide bars of three modules instead
  // of two.
  return TwoOfFive(text, "2020", "22202", [](char c) { return BarsOnly(c, 3); });
}

TModules Encode25Invert(const std::string& text) {
  // Here the spaces carry the digit. Swapping bars and spaces makes each digit begin light and end
  // dark, so the start closes with a bar and the stop opens with a space.
  return TwoOfFive(text, "20002000202", "0002020002", [](char c) {
    std::string m = BarsOnly(c, 3);
    for (char& ch : m) ch = ch == '1' ? '0' : '1';
    return m;
  });
}

TModules Encode25Coop(const std::string& text) {
  return TwoOfFive(text, "220220", "20022", [](char c) { return std::string(kCoop[Digit(c)]); });
}

TModules EncodeCode11(const std::string& text) {
  if (!AllFrom(text, kCode11Set)) return {};
  std::string full = text;
  // The second check covers the first: "123" becomes "123-", then 10 * 1 + 3 * 2 + 2 * 3 + 1 * 4 =
  // 26 leaves 4 and gives "123-4".
  full += Code11Check(full, 10);
  full += Code11Check(full, 9);
  TModules r;
  r.Modules = AsGuard(FromNarrowWide(kCode11[11], 2)) + "0";
  for (char c : full) r.Modules += FromNarrowWide(kCode11[kCode11Set.find(c)], 2) + "0";
  r.Modules += AsGuard(FromNarrowWide(kCode11[11], 2));
  return r;
}

TModules EncodeMsi(const std::string& text) {
  if (!AllFrom(text, kDigitSet)) return {};
  std::string full = text;
  if (!full.empty()) full += MsiCheckDigit(full);
  // A text of 13 digits has 14 with its first check, and only that length gets a second one.
  if (full.size() == 14) full += MsiCheckDigit(full);
  std::string bits = "1";
  for (char c : full) {
    // A character that is not a digit counts from 'A' as 10, so up to 'F' it fits the four bits.
    const int v = IsDigitChar(c) ? Digit(c) : c - 'A' + 10;
    for (int b = 3; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
  }
  bits += "00";
  TModules r;
  // One bit takes five modules, a bar of three for 1 and of one for 0, so '5' (0101) takes 20.
  for (char b : bits) r.Modules += b == '1' ? "11100" : "10000";
  const int len = static_cast<int>(r.Modules.size());
  // The label gets the middle half. Eight drawn digits make 5 * (1 + 32 + 2) = 175 modules, which
  // gives 43 and 132.
  r.Markers.FirstGroupStart = len / 4;
  r.Markers.FirstGroupEnd = len - len / 4;
  return r;
}

TModules EncodePostNet(const std::string& text, bool auto_check_digit) {
  if (!AllFrom(text, kDigitSet)) return {};
  std::string digits = text;
  if (auto_check_digit) {
    int sum = 0;
    for (char c : text) sum += Digit(c);
    // Brings the digit sum to a multiple of ten: "12345" adds up to 15 and gets 5. The outer
    // modulo keeps a sum that already fits from giving 10, which is not one digit.
    digits += static_cast<char>('0' + (10 - sum % 10) % 10);
  }
  TModules r;
  // A full-height bar opens the symbol and another closes it. Tall or short, a bar and its space
  // take two modules, so the spacing stays even.
  r.Modules = "10";
  for (char c : digits)
    for (char bar : kPostNet[Digit(c)]) r.Modules += bar == '1' ? "10" : "M0";
  r.Modules += "1";
  return r;
}

TModules MakeModules(TTypBarCode type, const std::string& text, const TEncodeOptions& options,
                     TValidation* validation) {
  TValidation local;
  // validation may be null, and then the result goes to the local. It is reset first, so an
  // earlier result cannot outlive the return for PDF417.
  TValidation& v = validation ? *validation : local;
  v = TValidation{};
  if (type == bcPDF417) return {};
  v = ValidateBarCode(type, text);
  if (!v.Valid) return {};
  // Encoders get the canonical text, so a caller's missing or wrong check digit is never
  // drawn.
  const std::string t = NormalizeBarCode(type, text);
  TModules r;
  switch (type) {
    case bcEan8:
    case bcJAN8:
      r = EncodeEan8(t);
      break;
    case bcEan13:
    case bcJAN13:
      r = EncodeEan13(t);
      break;
    case bcISBN:
    case bcISSN:
    case bcISMN:
      // These three are drawn as EAN-13 once their number has its 13-digit form.
      r = EncodeEan13(IsbnToEan13(t, type));
      break;
    case bcUPCA:
      r = EncodeUpcA(t, options.ShowLabels);
      break;
    case bcUPCE0:
    case bcUPCE1:
      r = EncodeUpcE(t, type, options.ShowLabels);
      break;
    case bcCodabar:
      // AutoCheckDigit reaches only this encoder and the POSTNET one; for the other types the
      // option changes nothing.
      r = EncodeCodabar(t, options.AutoCheckDigit);
      break;
    case bcABCCodabar:
      r = EncodeAbcCodabar(t);
      break;
    case bcCode39Standard:
      r = EncodeCode39(t);
      break;
    case bcCode39Full:
      r = EncodeCode39Full(t);
      break;
    case bcPZN:
      r = EncodePzn(t);
      break;
    case bcCode93Standard:
      r = EncodeCode93(t);
      break;
    case bcCode93Full:
      r = EncodeCode93Full(t);
      break;
    case bcCode128:
    case bcEan128:
      // The two types differ only in the FNC1 after the start value.
      r = EncodeCode128(t, type == bcEan128);
      break;
    case bc25Interleaved:
    case bcITF:
    case bcOPC:
      r = Encode25Interleaved(t);
      break;
    case bcUPCShipping:
      r = EncodeUpcShipping(t);
      break;
    case bc25Industrial:
      r = Encode25Industrial(t);
      break;
    case bc25Matrix:
      r = Encode25Matrix(t);
      break;
    case bc25Datalogic:
      r = Encode25Datalogic(t);
      break;
    case bc25IATA:
      r = Encode25Iata(t);
      break;
    case bc25Invert:
      r = Encode25Invert(t);
      break;
    case bc25Coop:
      r = Encode25Coop(t);
      break;
    case bcCode11:
      r = EncodeCode11(t);
      break;
    case bcMSIPlessey:
      r = EncodeMsi(t);
      break;
    case bcPostNet:
      r = EncodePostNet(t, options.AutoCheckDigit);
      break;
    case bcPDF417:
      break;
  }
  // Eight blanks on the left make room for the first digit. They go in last because the encoders
  // count positions from the first bar; the markers move along, so an EAN-13 group start of 4
  // becomes 12. An empty symbol stays empty.
  if (options.ShowLabels && IsEanUpcWithLabelRoom(type) && !r.Modules.empty()) {
    r.Modules.insert(0, std::string(8, ' '));
    ShiftMarkers(r.Markers, 8);
  }
  return r;
}

}  // namespace barcode
