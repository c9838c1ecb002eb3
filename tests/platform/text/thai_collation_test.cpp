#include "platform/text/thai_collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/text/cp874.h"

namespace platform::text {
namespace {

// CP874 spelling of UTF-8 test text.
std::string T(std::string_view utf8) { return Utf8ToCp874OrThrow(utf8); }

int Sign(int v) { return (v > 0) - (v < 0); }

bool IsLeading(uint8_t c) { return c >= 0xE0 && c <= 0xE4; }
bool IsConsonant(uint8_t c) { return c >= 0xA1 && c <= 0xCE; }

// The collation written the slow, obvious way: rewrite the whole text, then weigh.
std::string ReferenceRewrite(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && IsLeading(static_cast<uint8_t>(s[j]))) ++j;
    if (j > i && j < s.size() && IsConsonant(static_cast<uint8_t>(s[j]))) {
      out.push_back(s[j]);
      out.append(s.substr(i, j - i));
      i = j + 1;
    } else if (j > i) {
      out.append(s.substr(i, j - i));
      i = j;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One weight per character of the rewritten text.
std::string ReferenceWeights(std::string_view s, bool ignore_case) {
  std::string key;
  for (char c : ReferenceRewrite(s)) {
    key.push_back(static_cast<char>(ThaiWeight(static_cast<uint8_t>(ignore_case ? Fold(c) : c))));
  }
  return key;
}

// The order: weights first, then (for equal weights) the folded bytes.
int ReferenceCompare(std::string_view a, std::string_view b, bool ignore_case) {
  const int by_weights =
      Sign(ReferenceWeights(a, ignore_case).compare(ReferenceWeights(b, ignore_case)));
  if (by_weights != 0) return by_weights;
  std::string fa(a), fb(b);
  if (ignore_case) {
    for (char& c : fa) c = Fold(c);
    for (char& c : fb) c = Fold(c);
  }
  return Sign(fa.compare(fb));
}

// The sort key's documented layout.
std::string ReferenceKey(std::string_view s, bool ignore_case) {
  std::string key;
  for (char w : ReferenceWeights(s, ignore_case)) {
    const auto u = static_cast<uint8_t>(w);
    if (u <= 1) key.push_back('\x01');
    key.push_back(static_cast<char>(u <= 1 ? u + 1 : u));
  }
  key.push_back('\0');
  for (char c : s) key.push_back(ignore_case ? Fold(c) : c);
  return key;
}

// Random short texts over an alphabet crowded with leading vowels, consonants and the
// characters around their class borders, so runs, prefixes and ties are common.
class TextGenerator {
 public:
  explicit TextGenerator(uint32_t seed) : rng_(seed) {}

  std::string Next(size_t max_len) {
    static const std::string kAlphabet =
        T("เแโใไเเกขคฮฬอะาำิ่้็์ฯๆ๑") + "aAbZ09 -.\x01" + std::string(1, '\xFF');
    std::uniform_int_distribution<size_t> len_dist(0, max_len);
    std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string s;
    const size_t len = len_dist(rng_);
    for (size_t i = 0; i < len; ++i) {
      s.push_back(percent(rng_) < 5 ? static_cast<char>(any(rng_)) : kAlphabet[pick(rng_)]);
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

TEST(ThaiCollationTest, WeightTableGivesEveryByteItsOwnPlace) {
  std::vector<bool> used(256, false);
  for (int b = 0; b < 256; ++b) {
    const uint8_t w = ThaiWeight(static_cast<uint8_t>(b));
    EXPECT_FALSE(used[w]) << "byte " << b << " shares weight " << int{w};
    used[w] = true;
  }
}

// Index order on disk depends on the table, so the whole order is pinned here byte by byte:
// any change to it, even one a class test would not notice, must fail.
TEST(ThaiCollationTest, WeightTableIsFrozen) {
  static const char kFrozenOrder[] =
      "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
      "7F20A05F2D96972C3B3A213F2E8527919222939428295B5D7B7D402A2F5C2623"
      "2595605E2B3C3D3E7C7E24DF8030F031F132F233F334F435F536F637F738F839"
      "F96141624263436444654566466747684869496A4A6B4B6C4C6D4D6E4E6F4F70"
      "507151725273537454755576567757785879597A5AA1A2A3A4A5A6A7A8A9AAAB"
      "ACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACB"
      "CCCDCED0D1D2D3D4D5D6D7D8D9E0E1E2E3E4E5E8E9EAEBE7ECEDEEDACFE6EFFA"
      "FB81828384868788898A8B8C8D8E8F9098999A9B9C9D9E9FDBDCDDDEFCFDFEFF";
  int byte_of_weight[256];
  for (int b = 0; b < 256; ++b) byte_of_weight[ThaiWeight(static_cast<uint8_t>(b))] = b;
  std::string order;
  char hex[3];
  for (int w = 0; w < 256; ++w) {
    std::snprintf(hex, sizeof hex, "%02X", byte_of_weight[w]);
    order += hex;
  }
  EXPECT_EQ(order, kFrozenOrder);
}

TEST(ThaiCollationTest, ClassesFollowTheStatedOrder) {
  // Each row: a character that must sort strictly before the next one (single characters,
  // case significant). Together they pin every class border and the order inside classes
  // the engine relies on.
  struct Row {
    const char* name;
    std::string lower;
    std::string higher;
  };
  const Row rows[] = {
      {"nul before other controls", std::string(1, '\0'), "\x1F"},
      {"controls before delete", "\x1F", "\x7F"},
      {"delete (control) before space", "\x7F", " "},
      {"space before no-break space", " ", "\xA0"},
      {"no-break space before punctuation", "\xA0", "_"},
      {"hyphen before comma", "-", ","},
      {"punctuation before symbols", ".", "+"},
      {"symbols before currency", "~", "$"},
      {"dollar before baht", "$", T("฿")},
      {"baht before euro", T("฿"), T("€")},
      {"euro before digits", T("€"), "0"},
      {"zero before Thai zero", "0", T("๐")},
      {"Thai zero before one", T("๐"), "1"},
      {"Thai nine before Latin", T("๙"), "a"},
      {"a before A", "a", "A"},
      {"A before b", "A", "b"},
      {"z before Z", "z", "Z"},
      {"Latin before Thai consonants", "Z", T("ก")},
      {"ko kai before kho khai", T("ก"), T("ข")},
      {"ro rua before ru", T("ร"), T("ฤ")},
      {"ru before lo ling", T("ฤ"), T("ล")},
      {"lo ling before lu", T("ล"), T("ฦ")},
      {"o ang before ho nokhuk", T("อ"), T("ฮ")},
      {"consonants before vowels", T("ฮ"), T("ะ")},
      {"sara a before sara aa", T("ะ"), T("า")},
      {"sara uu before sara e", T("ู"), T("เ")},
      {"sara e before sara ae", T("เ"), T("แ")},
      {"sara ai maimalai last leading vowel", T("ใ"), T("ไ")},
      {"leading vowels before lakkhangyao", T("ไ"), T("ๅ")},
      {"vowels before tone marks", T("ๅ"), T("่")},
      {"mai ek before mai tho", T("่"), T("้")},
      {"mai chattawa before mai taikhu", T("๋"), T("็")},
      {"tone marks and signs before paiyannoi", T("์"), T("ฯ")},
      {"maiyamok among the last signs", T("ฯ"), T("ๆ")},
      {"khomut before undefined bytes", T("๛"), "\x81"},
      {"undefined bytes last", "\x81", "\xFF"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ThaiCompare(row.lower, row.higher, false), -1) << row.name;
    EXPECT_EQ(ThaiCompare(row.higher, row.lower, false), 1) << row.name;
  }
}

TEST(ThaiCollationTest, CaseRules) {
  struct Row {
    const char* name;
    std::string a;
    std::string b;
    bool ignore_case;
    int32_t limit;
    int expected;
  };
  const Row rows[] = {
      {"lower case first", "abc", "Abc", false, -1, -1},
      {"single level: a case difference first decides", "ab", "Aa", false, -1, -1},
      {"capital after its lower case", "Ab", "ab", false, -1, 1},
      {"folding makes them equal", "abc", "ABC", true, -1, 0},
      {"folded order is alphabetical", "abc", "ABD", true, -1, -1},
      {"limit 2 ignoring case", "abc", "ABD", true, 2, 0},
      {"limit 2 with case", "abc", "ABD", false, 2, -1},
      {"Thai has no case", T("กขa"), T("กขA"), true, -1, 0},
      {"only ASCII folds", T("ก"), T("ข"), true, -1, -1},
      {"mixed Thai and Latin", T("สินค้า A1"), T("สินค้า a1"), true, -1, 0},
      {"prefix sorts first", "ab", "abc", false, -1, -1},
      {"empty before anything", "", std::string(1, '\0'), false, -1, -1},
      {"limit 0 makes all equal", "x", "y", false, 0, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ThaiCompare(row.a, row.b, row.ignore_case, row.limit), row.expected) << row.name;
    EXPECT_EQ(ThaiCompare(row.b, row.a, row.ignore_case, row.limit), -row.expected) << row.name;
  }
  EXPECT_EQ(AsciiUpper("abz" + T("กข") + "AZ{"), "ABZ" + T("กข") + "AZ{");
  EXPECT_EQ(AsciiUpper('q'), 'Q');
  EXPECT_EQ(AsciiUpper('\xE0'), '\xE0');
}

TEST(ThaiCollationTest, LeadingVowelsWeighAfterTheirConsonant) {
  struct Row {
    const char* name;
    const char* lower;
    const char* higher;
  };
  const Row rows[] = {
      {"consonant decides first", "เก", "ข"},
      {"plain consonant then vowel", "กา", "เก"},
      {"vowel order after the consonant", "เก", "แก"},
      {"sara ai maimalai after sara e", "เข", "ไข"},
      {"word order by first consonant", "ไก่", "ขาย"},
      {"leading vowel inside a word", "กาแฟ", "กาเล"},  // กาฟแ < กาลเ
      {"leading vowel at end keeps its place", "เก", "เ"},
      {"vowel before a digit keeps its place", "ข", "เ1"},
      {"mistyped double sara e", "เเก", "แก"},  // กเเ < กแ
      {"double sara e against ko then two", "กเ", "เเก"},
      {"tone mark after the vowel", "เก", "เก่"},
      {"tone mark weighs after every vowel", "เกา", "เก่"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ThaiCompare(T(row.lower), T(row.higher), false), -1) << row.name;
    EXPECT_EQ(ThaiCompare(T(row.higher), T(row.lower), false), 1) << row.name;
  }
}

// A leading vowel with no consonant after it keeps its place, so two distinct texts can
// weigh the same ("กเ" and "เก"); their bytes decide, so that a unique index never takes
// one for a duplicate of the other. A case difference alone stays equal when case is
// ignored.
TEST(ThaiCollationTest, DistinctTextsOfEqualWeightsAreOrderedByTheirBytes) {
  struct Row {
    const char* lower;  // by bytes: a consonant (0xA1..) before a leading vowel (0xE0..)
    const char* higher;
  };
  const Row rows[] = {{"กเ", "เก"}, {"กไ่", "ไก่"}, {"กเ1", "เก1"}, {"xกเ", "xเก"}};
  for (const Row& row : rows) {
    const std::string a = T(row.lower), b = T(row.higher);
    for (bool ic : {false, true}) {
      EXPECT_EQ(ThaiCompare(a, b, ic), -1) << row.lower << " ic=" << ic;
      EXPECT_EQ(ThaiCompare(b, a, ic), 1) << row.lower << " ic=" << ic;
      EXPECT_EQ(ThaiCompare(a, b, ic, 10), -1) << row.lower;  // the limit cuts neither
      EXPECT_EQ(ThaiCompare(a + "z", b + "a", ic, static_cast<int32_t>(a.size())), 0)
          << "cut by the limit: the rest decides, undecided here";
      EXPECT_LT(ThaiSortKey(a, ic), ThaiSortKey(b, ic)) << row.lower;
      EXPECT_EQ(ThaiCompareWide(Cp874ToUtf16(a), Cp874ToUtf16(b), ic), -1) << row.lower;
      EXPECT_EQ(ThaiCompareCutKeys(a, b, ic), 0) << row.lower;
    }
  }
  EXPECT_EQ(ThaiCompare("Ab", "aB", true), 0);
  EXPECT_EQ(ThaiSortKey("Ab", true), ThaiSortKey("aB", true));
  EXPECT_EQ(ThaiCompare("Ab", "aB", false), 1);
}

TEST(ThaiCollationTest, LengthLimitThatCutsALeadingVowelFromItsConsonant) {
  struct Row {
    const char* name;
    const char* a;
    const char* b;
    int32_t limit;
    int expected;
  };
  const Row rows[] = {
      // Whole texts: เกลือ < ขา. With the limit at 1 only "เ" of เกลือ is seen, standing for
      // some consonant: against ข the order is unknown, so equal.
      {"cut vowel against a consonant", "เกลือ", "ขา", 1, 0},
      {"cut vowel against the same vowel uncut", "ขเกลือ", "ขเ", 2, 0},
      {"cut vowel against another cut vowel", "ขเก", "ขแม", 2, 0},
      {"cut vowel against a digit", "เกลือ", "1", 1, 1},
      {"cut vowel against a following vowel", "ขเก", "ขา", 2, -1},
      {"cut vowel against a tone mark", "ขเก", "ข่", 2, -1},
      {"cut vowel against a shorter text", "ขเก", "ข", 2, 1},
      {"cut run of two vowels", "กเเข", "กข", 3, 0},
      {"vowel without consonant is not cut", "ขเ1", "ขา", 2, 1},
      {"limit past the pair sees the consonant", "เกลือ", "ขา", 2, -1},
      {"limit beyond both texts is the whole order", "เกลือ", "ขา", 50, -1},
  };
  for (const Row& row : rows) {
    const std::string a = T(row.a);
    const std::string b = T(row.b);
    EXPECT_EQ(ThaiCompare(a, b, false, row.limit), row.expected) << row.name;
    EXPECT_EQ(ThaiCompare(b, a, false, row.limit), -row.expected) << row.name;
    EXPECT_EQ(ThaiCompareWide(Cp874ToUtf16(a), Cp874ToUtf16(b), false, row.limit), row.expected)
        << row.name;
  }
}

TEST(ThaiCollationTest, AgreesWithTheReferenceOnRandomTexts) {
  TextGenerator gen(20261212);
  for (int i = 0; i < 200000; ++i) {
    const std::string a = gen.Next(7);
    const std::string b = i % 3 == 0 ? a.substr(0, a.size() / 2) + gen.Next(4) : gen.Next(7);
    for (bool ic : {false, true}) {
      ASSERT_EQ(ThaiCompare(a, b, ic), ReferenceCompare(a, b, ic))
          << "a=" << Cp874ToUtf8(a) << " b=" << Cp874ToUtf8(b) << " ic=" << ic;
      ASSERT_EQ(ThaiSortKey(a, ic), ReferenceKey(a, ic));
    }
  }
}

// Texts longer than a machine word that share a prefix, so that their first difference
// (or a leading vowel just before it) falls at every place in and across eight-byte words,
// in 8-bit and in wide text.
TEST(ThaiCollationTest, LongTextsSharingAPrefixAgreeWithTheReference) {
  TextGenerator gen(20261214);
  for (int i = 0; i < 60000; ++i) {
    const std::string prefix = gen.Next(21);
    const std::string a = prefix + gen.Next(6);
    std::string b = prefix + gen.Next(6);
    if (i % 4 == 0 && !a.empty()) {
      b = a;
      b[static_cast<size_t>(i) % b.size()] = gen.Next(1).append(1, 'x')[0];
    }
    const int32_t n = i % 5 == 0 ? static_cast<int32_t>(i % 23) : -1;
    for (bool ic : {false, true}) {
      if (n < 0) {
        ASSERT_EQ(ThaiCompare(a, b, ic), ReferenceCompare(a, b, ic))
            << "a=" << Cp874ToUtf8(a) << " b=" << Cp874ToUtf8(b) << " ic=" << ic;
      }
      ASSERT_EQ(ThaiCompareWide(Cp874ToUtf16(a), Cp874ToUtf16(b), ic, n),
                ThaiCompare(a, b, ic, n))
          << "a=" << Cp874ToUtf8(a) << " b=" << Cp874ToUtf8(b) << " n=" << n;
    }
  }
}

// Texts in fixed fields (index keys): each ends at its zero byte, after which the field holds
// leftovers that must not count, or fills the field without one.
TEST(ThaiCollationTest, FieldsCompareAsTheirTexts) {
  TextGenerator gen(1412);
  std::mt19937 rng(5);
  for (int i = 0; i < 80000; ++i) {
    const size_t room = 1 + static_cast<size_t>(i % 27);
    const std::string prefix = gen.Next(room);
    auto field = [&](std::string text) {
      for (char& c : text) c = c == '\0' ? 'z' : c;  // a zero byte would end the text
      text.resize(std::min(text.size(), room));
      std::string f(room, '\0');
      std::copy(text.begin(), text.end(), f.begin());
      // Leftovers after the zero byte: what a longer earlier value left there.
      for (size_t k = text.size() + 1; k < room; ++k) f[k] = static_cast<char>(rng() % 256);
      return std::make_pair(f, text);
    };
    const auto [fa, ta] = field(prefix + gen.Next(5));
    const auto [fb, tb] = field(i % 3 == 0 ? ta : prefix + gen.Next(5));
    for (bool ic : {false, true}) {
      ASSERT_EQ(ThaiCompareFields(fa.data(), fb.data(), room, ic), ThaiCompare(ta, tb, ic))
          << "a=" << Cp874ToUtf8(ta) << " b=" << Cp874ToUtf8(tb) << " room=" << room;
    }
  }
}

TEST(ThaiCollationTest, SortKeyMemcmpOrderEqualsCompare) {
  TextGenerator gen(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(gen.Next(6));
  for (bool ic : {false, true}) {
    std::vector<std::string> by_compare = texts;
    std::stable_sort(by_compare.begin(), by_compare.end(),
                     [&](const auto& x, const auto& y) { return ThaiCompare(x, y, ic) < 0; });
    for (size_t i = 1; i < by_compare.size(); ++i) {
      const std::string kx = ThaiSortKey(by_compare[i - 1], ic);
      const std::string ky = ThaiSortKey(by_compare[i], ic);
      ASSERT_LE(kx, ky);
      ASSERT_EQ(kx == ky, ThaiCompare(by_compare[i - 1], by_compare[i], ic) == 0);
    }
  }
}

// True when the first n characters of s end in a run of leading vowels whose consonant
// comes after them.
bool HasCutRun(std::string_view s, size_t n) {
  if (n == 0 || n >= s.size() || !IsLeading(static_cast<uint8_t>(s[n - 1]))) return false;
  while (n < s.size() && IsLeading(static_cast<uint8_t>(s[n]))) ++n;
  return n < s.size() && IsConsonant(static_cast<uint8_t>(s[n]));
}

// The property that keeps B-tree order with cut keys: a comparison over the first n
// characters never gives the opposite of the comparison of the whole texts, and texts that
// agree on their first n characters are equal under that limit.
TEST(ThaiCollationTest, LimitedCompareNeverContradictsWholeTexts) {
  TextGenerator gen(42);
  for (int i = 0; i < 200000; ++i) {
    const std::string a = gen.Next(8);
    const std::string b = i % 2 == 0 ? a.substr(0, i % 7) + gen.Next(5) : gen.Next(8);
    const int32_t n = i % 8;
    for (bool ic : {false, true}) {
      const int whole = ThaiCompare(a, b, ic);
      const int limited = ThaiCompare(a, b, ic, n);
      if (limited != 0) {
        ASSERT_EQ(limited, whole) << "a=" << Cp874ToUtf8(a) << " b=" << Cp874ToUtf8(b) << " n=" << n
                                  << " ic=" << ic;
      }
      ASSERT_EQ(limited, -ThaiCompare(b, a, ic, n));
      const std::string ca = a.substr(0, n);
      const std::string cb = b.substr(0, n);
      if (ic ? AsciiUpper(ca) == AsciiUpper(cb) : ca == cb) {
        ASSERT_EQ(limited, 0);
      }
      // Without a cut run the limit is just the comparison of the first n characters, by
      // weights; their bytes break a tie only when the limit cut neither text.
      if (!HasCutRun(a, n) && !HasCutRun(b, n)) {
        const bool whole_texts = ca.size() == a.size() && cb.size() == b.size();
        ASSERT_EQ(limited, whole_texts
                               ? ReferenceCompare(ca, cb, ic)
                               : Sign(ReferenceWeights(ca, ic).compare(ReferenceWeights(cb, ic))))
            << "a=" << Cp874ToUtf8(a) << " b=" << Cp874ToUtf8(b) << " n=" << n;
      }
      if (static_cast<size_t>(n) >= std::max(a.size(), b.size())) {
        ASSERT_EQ(limited, whole);
      }
    }
  }
}

std::string KeyPrefix(std::string_view s, size_t n) {
  std::string out(n, '\0');
  out.resize(ThaiCopyKeyPrefix(s, n, out.data()));
  return out;
}

TEST(ThaiCollationTest, CutKeysNeverOrderAgainstWholeTexts) {
  // A naive byte cut does break the order: the cut "เ" would sort among the vowels, after
  // ข, while "เก..." sorts under ก, before "ข...".
  EXPECT_EQ(ThaiCompare(T("เกลือ"), T("ขา"), false), -1);
  EXPECT_EQ(ThaiCompare(T("เ"), T("ข"), false), 1);
  EXPECT_EQ(KeyPrefix(T("เกลือ"), 1), T("ก"));
  EXPECT_EQ(KeyPrefix(T("กเเข"), 3), T("กเข"));  // run of two: last vowel gives way
  EXPECT_EQ(KeyPrefix(T("กเ1"), 2), T("กเ"));    // no consonant: bytes kept
  EXPECT_EQ(KeyPrefix(T("กเ"), 5), T("กเ"));

  TextGenerator gen(99);
  for (int i = 0; i < 200000; ++i) {
    const std::string a = gen.Next(8);
    const std::string b = i % 2 == 0 ? a.substr(0, i % 7) + gen.Next(5) : gen.Next(8);
    const size_t n = static_cast<size_t>(i % 8);
    const std::string ka = KeyPrefix(a, n);
    ASSERT_EQ(ka.size(), std::min(a.size(), n));
    // The key weighs exactly as the first n characters of the rewritten text.
    ASSERT_EQ(ReferenceWeights(ka, false), ReferenceWeights(a, false).substr(0, n))
        << "a=" << Cp874ToUtf8(a) << " n=" << n;
    const std::string kb = KeyPrefix(b, n);
    for (bool ic : {false, true}) {
      // Keys that may be cut are compared by weights alone (the index does so).
      const int cut = ThaiCompareCutKeys(ka, kb, ic);
      if (cut != 0) {
        ASSERT_EQ(cut, ThaiCompare(a, b, ic))
            << "a=" << Cp874ToUtf8(a) << " b=" << Cp874ToUtf8(b) << " n=" << n;
      }
    }
  }
}

// Two full cut keys of equal weights: the bytes would order them against their whole
// texts, so cut keys compare by weights alone and leave the order undecided.
TEST(ThaiCollationTest, FullCutKeysCompareByWeightsAlone) {
  const std::string a = T("เกa"), b = T("กเb");
  const std::string ka = KeyPrefix(a, 2), kb = KeyPrefix(b, 2);
  ASSERT_EQ(ka.size(), 2u);
  ASSERT_EQ(kb.size(), 2u);
  for (bool ic : {false, true}) {
    EXPECT_EQ(ThaiCompare(a, b, ic), -1);
    EXPECT_EQ(ThaiCompare(ka, kb, ic), 1) << "the byte tie rule reverses the whole texts";
    EXPECT_EQ(ThaiCompareCutKeys(ka, kb, ic), 0);
    EXPECT_EQ(ThaiCompareCutKeysWide(Cp874ToUtf16(ka), Cp874ToUtf16(kb), ic), 0);
  }
}

TEST(ThaiCollationTest, OrderIsTotalOnRandomTexts) {
  TextGenerator gen(5);
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) texts.push_back(gen.Next(5));
  for (bool ic : {false, true}) {
    for (const auto& x : texts) {
      for (const auto& y : texts) {
        const int xy = ThaiCompare(x, y, ic);
        ASSERT_EQ(xy, -ThaiCompare(y, x, ic));
        if (xy != 0) continue;
        ASSERT_EQ(ic ? AsciiUpper(x) : x, ic ? AsciiUpper(y) : y);  // equal only when same
      }
    }
  }
}

TEST(ThaiCollationTest, WideCompareMatchesByteCompare) {
  TextGenerator gen(11);
  for (int i = 0; i < 50000; ++i) {
    const std::string a = gen.Next(7);
    const std::string b = i % 2 == 0 ? a.substr(0, i % 5) + gen.Next(4) : gen.Next(7);
    const std::u16string wa = Cp874ToUtf16(a);
    const std::u16string wb = Cp874ToUtf16(b);
    const int32_t n = i % 9 - 1;
    for (bool ic : {false, true}) {
      ASSERT_EQ(ThaiCompareWide(wa, wb, ic, n), ThaiCompare(a, b, ic, n))
          << "a=" << Cp874ToUtf8(a) << " b=" << Cp874ToUtf8(b) << " n=" << n;
    }
    std::u16string key(8, u'\0');
    key.resize(ThaiCopyKeyPrefixWide(wa, static_cast<size_t>(i % 8), key.data()));
    ASSERT_EQ(key, Cp874ToUtf16(KeyPrefix(a, static_cast<size_t>(i % 8))));
  }
}

TEST(ThaiCollationTest, WideCharactersOutsideCp874SortLastByCodePoint) {
  struct Row {
    const char* name;
    std::u16string lower;
    std::u16string higher;
  };
  const Row rows[] = {
      {"undefined byte before CJK", u"\uF7FF", u"\u4E2D"},
      {"last Thai sign before Latin-1", u"\u0E5B", u"\u00E9"},
      {"e acute before CJK", u"\u00E9", u"\u4E2D"},
      {"BMP private use before supplementary", u"\uE000", u"\xD83D\xDE00"},
      {"U+FFFD before supplementary", u"\uFFFD", u"\xD83D\xDE00"},
      {"unassigned Thai point after Thai", u"\u0E01", u"\u0E5C"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ThaiCompareWide(row.lower, row.higher, false), -1) << row.name;
    EXPECT_EQ(ThaiCompareWide(row.higher, row.lower, false), 1) << row.name;
  }
  EXPECT_EQ(ThaiCompareWide(u"\uFFFF", u"\xD800\xDC00", false), -1);  // U+FFFF < U+10000
  EXPECT_EQ(ThaiCompareWide(u"ABC", u"abc", true), 0);
  EXPECT_EQ(ThaiCompareWide(u"\u00C9", u"\u00E9", true), -1);  // only ASCII folds
}

}  // namespace
}  // namespace platform::text
