// Thai marks in the order Thai writes them pass; a mark with no consonant under it, a
// second tone, a mark on sara am and the other stacks Thai never writes are found at
// their own position.
#include "platform/text/thai_marks.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::text {
namespace {

struct MarkCase {
  const char* name;
  const char* text;
  std::ptrdiff_t first_bad;  // -1: written Thai
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class ThaiMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ThaiMarks, FindTheFirstMarkThaiDoesNotWrite) {
  EXPECT_EQ(FirstUnwrittenThaiMark(GetParam().text), GetParam().first_bad);
  EXPECT_EQ(IsWrittenThai(GetParam().text), GetParam().first_bad < 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThaiMarks,
    ::testing::Values(
        MarkCase{"Empty", "", -1},
        MarkCase{"LatinAndDigits", "P0018850885088 900g.", -1},
        MarkCase{"ToneOverUpperVowel", "ญี่ปุ่น ปั๊ม ซีอิ๊ว", -1},
        MarkCase{"ToneThenSaraAm", "น้ำปลาแท้ ก่ำ", -1},
        MarkCase{"ThanthakhatOverVowels", "สิทธิ์ พันธุ์ ศักดิ์", -1},
        MarkCase{"MaitaikhuAndLeadingVowels", "เก็บ เป็น ไม้ โต๊ะ", -1},
        MarkCase{"SaraAmInTwoParts", "ก่ํา", -1},
        MarkCase{"ShopName", "บริษัท ศรีสุข จำกัด (สำนักงานใหญ่)", -1},
        MarkCase{"ToneOnSaraAm", "ก่ำ้", 3},
        MarkCase{"BareMarks", "่้๊", 0},
        MarkCase{"MarkAfterABlank", "ก ่", 2},
        MarkCase{"TwoTones", "ก่้", 2},
        MarkCase{"TwoUpperVowels", "กิี", 2},
        MarkCase{"LowerUnderUpper", "กิุ", 2},
        MarkCase{"VowelOverTone", "ก่ิ", 2},
        MarkCase{"ToneOverMaitaikhu", "ก็่", 2},
        MarkCase{"MarkOnAFollowingVowel", "กา่", 2},
        MarkCase{"MarkOnALeadingVowel", "เ่ก", 1},
        MarkCase{"MarkOnADigit", "9่", 1},
        MarkCase{"AfterThanthakhat", "ส์่", 2},
        MarkCase{"AfterWrittenText", "ญี่ปุ่น น้ำ้", 11}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::text
