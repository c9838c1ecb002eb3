// Compares the engine's fixed Thai collation with ICU's Thai collation on a list of words a
// Thai shop's data holds: products, customers, units, prices, words with leading vowels and
// tone marks, and texts mixing Thai, Latin letters and digits.
//
// The two orders differ on purpose: ICU's collation has several levels, ours has one (so a
// key cut to its first characters keeps its order, which a B-tree with truncated keys
// needs). Every pair of words on which they disagree must fall into one of the classes
// below, and the number of pairs in each class is pinned for the ICU release the project
// builds with, so a change of our weight table or of the rewrite shows up here.
#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uvernum.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/cp874.h"
#include "platform/text/thai_collation.h"

namespace platform::text {
namespace {

// The ways ICU's Thai collation (CLDR "th", ICU defaults) orders differently from ours.
enum class Difference {
  // ICU's Thai tailoring puts the Thai script before Latin; ours puts Latin letters first.
  // Every Thai word and every Latin word differ when the first difference is a Latin
  // letter against a Thai character ("Pepsi" < "กาแฟ" here, the opposite in ICU).
  kThaiBeforeLatin,
  // Tone marks (่ ้ ๊ ๋) and the signs ็ ์ ๎ weigh only at ICU's second level: ICU first
  // compares the words without them. Ours weighs them after every vowel at the one level,
  // so "ข้าว" < "เขียง" in ICU (ขาว < ขเียง) but "เขียง" < "ข้าว" here (the vowel เ weighs
  // before the tone mark ้).
  kToneMarkSecondLevel,
  // ICU's Thai tailoring ignores spaces and punctuation at the first three levels
  // (alternate = shifted), Thai punctuation ฯ ๆ ๏ ๚ ๛ included: "สินค้า A" compares as
  // "สินค้าA", "ฯลฯ" as "ล", and "กก." equals "กก". Ours gives them weights below digits.
  kPunctuationIgnored,
  // ICU weighs a Thai digit exactly as the ASCII digit of the same value ("๑๐๐ บาท"
  // equals "100 บาท"); ours gives each its own place, the Thai digit just after the ASCII one.
  kThaiDigitEqualsAscii,
  // Case is ICU's third level; ours is the one level, lower case just before its capital,
  // so a case difference early in a word decides before a letter difference later:
  // "mamypoko" < "Mama" here, the opposite in ICU.
  kCaseFirstLevel,
  // A run of two leading vowels (the mistype "เเ" for "แ"): ours moves the whole run after
  // the consonant ("เเก้ว" weighs as "ก้เเ", beside "แก้ว"); ICU swaps only the vowel next
  // to the consonant and weighs the first เ on its own, after every consonant.
  kLeadingVowelRun,
};

const char* DifferenceName(Difference d) {
  switch (d) {
    case Difference::kThaiBeforeLatin:
      return "Thai before Latin";
    case Difference::kToneMarkSecondLevel:
      return "tone mark second level";
    case Difference::kPunctuationIgnored:
      return "punctuation ignored";
    case Difference::kThaiDigitEqualsAscii:
      return "Thai digit equals ASCII";
    case Difference::kCaseFirstLevel:
      return "case first level";
    case Difference::kLeadingVowelRun:
      return "leading vowel run";
  }
  return "?";
}

// The word list: every entry is text a shop's database holds.
// clang-format off
const char* const kWords[] = {
    "น้ำปลา", "น้ำตาลทราย", "น้ำมันพืช", "น้ำดื่ม 600 มล.", "น้ำแข็ง", "ข้าวสาร", "ข้าวหอมมะลิ",
    "ข้าวเหนียว", "ไข่ไก่", "ไข่เป็ด", "นมสด", "นมข้นหวาน", "กาแฟ", "กาแฟเย็น", "ชาเขียว",
    "ชานม", "เกลือ", "พริกไทย", "ซีอิ๊ว", "ซอสหอยนางรม", "บะหมี่กึ่งสำเร็จรูป", "มาม่า",
    "ผงซักฟอก", "สบู่", "แชมพู", "ยาสีฟัน", "แปรงสีฟัน", "กระดาษชำระ", "ทิชชู่", "ถุงพลาสติก",
    "แก้วน้ำ", "จานชาม", "ช้อนส้อม", "หม้อหุงข้าว", "พัดลม", "ตู้เย็น", "โทรทัศน์",
    "โทรศัพท์มือถือ", "แบตเตอรี่", "หลอดไฟ", "สายไฟ", "ปลั๊กไฟ", "เสื้อยืด", "กางเกงยีนส์",
    "รองเท้าแตะ", "หมวก", "กระเป๋า", "ดินสอ", "ปากกา", "ยางลบ", "สมุด", "ไม้บรรทัด", "กรรไกร",
    "เทปกาว", "แฟ้มเอกสาร", "ซองจดหมาย", "แสตมป์", "เก้าอี้", "เกียร์", "เข็ม", "เขียง",
    "เครื่องดื่ม", "เงิน", "เจ้าของ", "เช็ค", "เชือก", "เต้าหู้", "เตา", "เทียน", "เนย",
    "เนื้อหมู", "เนื้อวัว", "เบียร์", "เปลือก", "เป็ด", "เผือก", "เพชร", "เฟอร์นิเจอร์",
    "เมล็ด", "เย็น", "เรือ", "เลข", "เสื้อ", "เหล็ก", "เหรียญ", "แก๊ส", "แกง", "แข็ง", "แครอท",
    "แจกัน", "แตงโม", "แตงกวา", "แป้ง", "แพ็ค", "แมว", "แยม", "แว่นตา", "แหวน", "โกดัง", "โค้ก",
    "โค้ก 1.5 ลิตร", "โต๊ะ", "โทร", "โน้ตบุ๊ก", "โปรโมชั่น", "โฟม", "โรงงาน", "โรงแรม", "โลตัส",
    "ใบเสร็จ", "ใบกำกับภาษี", "ใบสั่งซื้อ", "ใบแจ้งหนี้", "ใหม่", "ไก่", "ไข่", "ไฟฉาย",
    "ไม้กวาด", "ไวน์", "ไส้กรอก", "ไอศกรีม", "ขาว", "ข่าว", "ข้าว", "ปา", "ป่า", "ป้า", "ป๊า",
    "ป๋า", "นา", "น่า", "น้า", "เสือ", "เสื่อ", "ไม", "ไม่", "ไม้", "คา", "ค่า", "ค้า", "กา",
    "ก่า", "ก้า", "เกา", "เก่า", "เก้า", "Pepsi", "pepsi", "PEPSI", "OREO", "iPhone 15",
    "Samsung A54", "7-Eleven", "เซเว่น", "กระดาษ A4", "กระดาษ A3", "สาย USB", "USB-C",
    "ปากกา No.1", "สินค้า A", "สินค้า a", "สินค้า B", "สินค้า 1", "สินค้า 10", "สินค้า 2",
    "สินค้า ๑", "สินค้าทั่วไป", "รหัส 001", "รหัส 01", "ลูกค้า VIP", "ลูกค้าทั่วไป", "ร้าน ABC",
    "Tesco Lotus", "บริษัท เอบีซี จำกัด", "หจก. สมชาย", "นายสมชาย ใจดี", "นางสาวสมหญิง รักไทย",
    "นางมาลี ศรีสุข", "บริษัท ไทยพาณิชย์ จำกัด", "ร้านป้าแดง", "ร้านเจ๊เล็ก", "คุณวิชัย",
    "คุณวิไล", "สมศักดิ์", "สมศรี", "ประยุทธ", "ประเสริฐ", "ปรีชา", "วิทยา", "วันเพ็ญ",
    "ศิริพร", "สุดารัตน์", "สุนทร", "อนันต์", "อำนาจ", "อุไร", "เอกชัย", "โชคชัย", "ไพโรจน์",
    "ฤดี", "ฤทัย", "ฤๅษี", "ฦๅ", "รถยนต์", "ลดราคา", "กรุงเทพฯ", "เล็กๆ", "ต่างๆ", "ฯลฯ",
    "๑๐๐ บาท", "100 บาท", "ราคา ๕๐", "ราคา 50", "ราคา 50.00", "เป็น", "เห็ด", "การ์ด",
    "กิโลกรัม", "อาหาร", "ศุกร์", "จันทร์", "ตำรวจ", "กำไร", "ขาดทุน", "ต้นทุน",
    "ภาษีมูลค่าเพิ่ม", "ส่วนลด", "ราคาขาย", "ราคาทุน", "สต็อก", "คลังสินค้า", "บัญชี",
    "ลูกหนี้", "เจ้าหนี้", "เงินสด", "เงินโอน", "บัตรเครดิต", "พร้อมเพย์", "เเก้ว", "แก้ว",
    "กก.", "กล่อง", "ขวด", "แพ็ค 6", "โหล", "ชิ้น", "ถุง", "ลัง", "Mama", "mamypoko",
};
// clang-format on

bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(int c) { return c >= '0' && c <= '9'; }
bool IsThaiDigit(int c) { return c >= 0xF0 && c <= 0xF9; }
// Thai consonants, vowels, tone marks and signs (the baht sign 0xDF is a currency symbol).
bool IsThaiLetterOrSign(int c) { return c >= 0xA1 && c <= 0xFB && c != 0xDF && !IsThaiDigit(c); }
bool IsToneMarkOrSecondLevelSign(int c) {
  return (c >= 0xE7 && c <= 0xEC) || c == 0xEE;  // ็ ่ ้ ๊ ๋ ์ ๎
}
// The characters ICU's shifted handling ignores: spaces and punctuation (in our table the
// run from space to the bullet) and Thai punctuation.
bool IsIgnoredPunctuation(int c) {
  if (c < 0) return false;
  const int w = ThaiWeight(static_cast<uint8_t>(c));
  if (w >= ThaiWeight(' ') && w <= ThaiWeight(0x95)) return true;
  return c == 0xCF || c == 0xE6 || c == 0xEF || c == 0xFA || c == 0xFB;
}
bool HasLeadingVowelRun(std::string_view s) {
  for (size_t i = 1; i < s.size(); ++i) {
    const auto p = static_cast<uint8_t>(s[i - 1]);
    const auto c = static_cast<uint8_t>(s[i]);
    if (p >= 0xE0 && p <= 0xE4 && c >= 0xE0 && c <= 0xE4) return true;
  }
  return false;
}

// The class of a pair on which the orders differ, from the first character where our
// rewritten texts differ (-1 for the end of a text); false when no class explains it.
bool Classify(std::string_view a, std::string_view b, Difference* out) {
  if (HasLeadingVowelRun(a) || HasLeadingVowelRun(b)) {
    *out = Difference::kLeadingVowelRun;
    return true;
  }
  int byte_of_weight[256];
  for (int c = 0; c < 256; ++c) byte_of_weight[ThaiWeight(static_cast<uint8_t>(c))] = c;
  const std::string ka = ThaiSortKey(a, false);
  const std::string kb = ThaiSortKey(b, false);
  size_t k = 0;
  while (k < ka.size() && k < kb.size() && ka[k] == kb[k]) ++k;
  const int ca = k < ka.size() ? byte_of_weight[static_cast<uint8_t>(ka[k])] : -1;
  const int cb = k < kb.size() ? byte_of_weight[static_cast<uint8_t>(kb[k])] : -1;
  if (IsAsciiLetter(ca) && IsAsciiLetter(cb) && (ca | 0x20) == (cb | 0x20)) {
    *out = Difference::kCaseFirstLevel;
  } else if ((IsAsciiLetter(ca) && IsThaiLetterOrSign(cb)) ||
             (IsAsciiLetter(cb) && IsThaiLetterOrSign(ca))) {
    *out = Difference::kThaiBeforeLatin;
  } else if (IsToneMarkOrSecondLevelSign(ca) || IsToneMarkOrSecondLevelSign(cb)) {
    *out = Difference::kToneMarkSecondLevel;
  } else if (IsIgnoredPunctuation(ca) || IsIgnoredPunctuation(cb)) {
    *out = Difference::kPunctuationIgnored;
  } else if ((IsAsciiDigit(ca) && IsThaiDigit(cb)) || (IsThaiDigit(ca) && IsAsciiDigit(cb))) {
    *out = Difference::kThaiDigitEqualsAscii;
  } else {
    return false;
  }
  return true;
}

class ThaiCollationIcuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    icu_.reset(icu::Collator::createInstance(icu::Locale("th"), status));
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  }

  int Ours(std::string_view a, std::string_view b) const {
    return ThaiCompare(Utf8ToCp874OrThrow(a), Utf8ToCp874OrThrow(b), false);
  }
  int Icu(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    const int r =
        icu_->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                          icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    EXPECT_TRUE(U_SUCCESS(status));
    return (r > 0) - (r < 0);
  }

  std::unique_ptr<icu::Collator> icu_;
};

TEST_F(ThaiCollationIcuTest, WordListHasEnoughWords) {
  EXPECT_GE(std::size(kWords), 200u);
  for (const char* w : kWords) {
    std::string cp874;
    EXPECT_TRUE(Utf8ToCp874(w, &cp874)) << w;
  }
}

// Pairs on which the two agree: Thai words by consonant first, leading vowels after their
// consonant, the vowel order, numbers and Latin words among themselves.
TEST_F(ThaiCollationIcuTest, AgreesOnPlainThaiOrder) {
  struct Row {
    const char* lower;
    const char* higher;
  };
  const Row rows[] = {
      {"กาแฟ", "ขวด"},    {"เกลือ", "ขาว"},       {"ไก่", "ขาว"},        {"กา", "เกา"},
      {"เกลือ", "แกง"},    {"แกง", "โกดัง"},       {"ใบเสร็จ", "ไพโรจน์"}, {"ร้าน ABC", "ฤดี"},
      {"ฤดี", "ลัง"},       {"รหัส 001", "รหัส 01"}, {"100 บาท", "Pepsi"}, {"pepsi", "Pepsi"},
      {"Pepsi", "PEPSI"}, {"กล่อง", "กำไร"},      {"ขาดทุน", "ขาว"},     {"ปา", "ป่า"},
      {"ป่า", "ป้า"},       {"ป้า", "ป๊า"},          {"ป๊า", "ป๋า"},         {"ฤทัย", "ฤๅษี"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Ours(row.lower, row.higher), -1) << row.lower << " < " << row.higher;
    EXPECT_EQ(Icu(row.lower, row.higher), -1) << row.lower << " < " << row.higher;
  }
}

// One or more pairs of each class, with both answers spelled out.
TEST_F(ThaiCollationIcuTest, ListedDifferences) {
  struct Row {
    const char* a;
    const char* b;
    int ours;
    int icu;
    Difference why;
  };
  const Row rows[] = {
      {"Pepsi", "กาแฟ", -1, 1, Difference::kThaiBeforeLatin},
      {"iPhone 15", "ไอศกรีม", -1, 1, Difference::kThaiBeforeLatin},
      {"ข้าว", "เขียง", 1, -1, Difference::kToneMarkSecondLevel},
      {"ป้า", "ปากกา", 1, -1, Difference::kToneMarkSecondLevel},
      {"เสื้อ", "เสือยืด", 1, -1, Difference::kToneMarkSecondLevel},
      {"สินค้า A", "สินค้าทั่วไป", -1, 1, Difference::kPunctuationIgnored},
      {"ฯลฯ", "สบู่", 1, -1, Difference::kPunctuationIgnored},
      {"กก.", "กก", 1, 0, Difference::kPunctuationIgnored},
      {"สินค้า 1", "สินค้า ๑", -1, 0, Difference::kThaiDigitEqualsAscii},
      {"สินค้า 10", "สินค้า ๑", -1, 1, Difference::kThaiDigitEqualsAscii},
      {"mamypoko", "Mama", -1, 1, Difference::kCaseFirstLevel},
      {"เเก้ว", "ขวด", -1, 1, Difference::kLeadingVowelRun},
  };
  for (const Row& row : rows) {
    const std::string label = std::string(row.a) + " / " + row.b;
    EXPECT_EQ(Ours(row.a, row.b), row.ours) << label;
    EXPECT_EQ(Icu(row.a, row.b), row.icu) << label;
    Difference why;
    ASSERT_TRUE(Classify(Utf8ToCp874OrThrow(row.a), Utf8ToCp874OrThrow(row.b), &why)) << label;
    EXPECT_EQ(why, row.why) << label << ": " << DifferenceName(why);
  }
}

// Every pair of words on which the orders differ falls into a documented class; the count of
// pairs per class is pinned for the ICU release of the build (Debian 12 ships ICU 72).
TEST_F(ThaiCollationIcuTest, EveryDifferenceOnTheWordListIsExplained) {
  std::map<Difference, int> counts;
  std::ostringstream unexplained;
  int pairs = 0;
  const size_t n = std::size(kWords);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      ++pairs;
      const int ours = Ours(kWords[i], kWords[j]);
      const int icu = Icu(kWords[i], kWords[j]);
      if (ours == icu) continue;
      Difference why;
      if (Classify(Utf8ToCp874OrThrow(kWords[i]), Utf8ToCp874OrThrow(kWords[j]), &why)) {
        ++counts[why];
      } else {
        unexplained << "  " << kWords[i] << " / " << kWords[j] << ": ours " << ours << ", ICU "
                    << icu << "\n";
      }
    }
  }
  EXPECT_EQ(unexplained.str(), "") << "pairs no documented class explains:\n" << unexplained.str();
  std::ostringstream summary;
  for (const auto& [why, count] : counts) summary << DifferenceName(why) << "=" << count << " ";
  RecordProperty("differences", summary.str());
  std::cout << "[ICU " << U_ICU_VERSION << "] " << pairs << " pairs, differing: " << summary.str()
            << "\n";
#if U_ICU_VERSION_MAJOR_NUM == 72
  const std::map<Difference, int> expected = {
      {Difference::kThaiBeforeLatin, 2360},  {Difference::kToneMarkSecondLevel, 205},
      {Difference::kPunctuationIgnored, 64}, {Difference::kThaiDigitEqualsAscii, 5},
      {Difference::kCaseFirstLevel, 1},      {Difference::kLeadingVowelRun, 228},
  };
  EXPECT_EQ(counts, expected) << summary.str();
#endif
}

}  // namespace
}  // namespace platform::text
