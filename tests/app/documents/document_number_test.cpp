/*
 * Pins how document numbers are put together, taken apart and continued. A number is a
 * four-character prefix, the mode digit and six running digits, as in ABCD2000042; the prefix and
 * digit form the series head, to which the next or first running number is added. Lengths and
 * positions count characters, not bytes, so Thai prefixes behave like Latin ones. Refused numbers
 * come back without a value, with or without a message.
 */
#include "app/documents/document_number.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace app::documents {
namespace {

TEST(DocumentNumber, CharactersCountAsTheDatabaseStoresThem) {
  // Four Thai characters are twelve UTF-8 bytes but four stored characters.
  const std::string thai = "ขายก1000042";
  // Four prefix characters, one mode digit and six running digits make 11.
  EXPECT_EQ(CharacterCount(thai), 11u);
  EXPECT_EQ(Characters(thai, 1, 4), "ขายก");
  EXPECT_EQ(Characters(thai, 5, 1), "1");
  EXPECT_EQ(RunningPart(thai), "000042");
  EXPECT_EQ(SeriesHead(2, "ขายก"), "ขายก2");
  EXPECT_EQ(PrintedDocumentNumber(thai), "ขายก-1-000042");
  // Positions start at 1. A length beyond the end is clipped, and a start beyond the end gives an
  // empty text.
  EXPECT_EQ(Characters("AB", 2, 5), "B");
  EXPECT_EQ(Characters("AB", 3, 1), "");
}

TEST(DocumentNumber, FixedPrefixesOfOrdersAndQuotationsIgnoreTheSetting) {
  // The mode digit still follows the fixed prefix, so modes 5 and 6 number separately although
  // both use TORD.
  EXPECT_EQ(SeriesHead(5, "XXXX"), "TORD5");
  EXPECT_EQ(SeriesHead(6, ""), "TORD6");
  EXPECT_EQ(SeriesHead(7, "XXXX"), "TQUO7");
  EXPECT_EQ(SeriesHead(8, ""), "TQUO8");
  EXPECT_EQ(SeriesHead(1, "ABCD"), "ABCD1");
}

// The head is the prefix fitted to four characters, so the window's list and the save's
// numbering agree whatever the settings store: a short prefix or one stored without its
// trailing blanks is padded, a longer one cut, a Thai one counted by characters.
TEST(DocumentNumber, SeriesHeadFitsThePrefixToFourCharacters) {
  // Cutting by bytes would break the Thai cases: at three bytes a character, four bytes end inside
  // the second one.
  const struct {
    const char* prefix;
    const char* head;
  } cases[] = {{"ขายส", "ขายส1"}, {"AB  ", "AB  1"}, {"AB", "AB  1"},
               {"ขาย", "ขาย 1"}, {"ขายสด", "ขายส1"}, {"", "    1"}};
  for (const auto& c : cases) EXPECT_EQ(SeriesHead(1, c.prefix), c.head) << c.prefix;
}

struct NextCase {
  const char* name;
  const char* head;
  const char* last;
  const char* expected;  // null: refused
  const char* message;
};
void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }

class NumberAfterTest : public ::testing::TestWithParam<NextCase> {};

TEST_P(NumberAfterTest, Works) {
  const NextCase& c = GetParam();
  NextNumber n = NumberAfter(c.head, c.last);
  if (c.expected) {
    ASSERT_TRUE(n.number.has_value());
    EXPECT_EQ(*n.number, c.expected);
    EXPECT_EQ(n.message, "");
  } else {
    // The missing number marks the refusal, not the message: the five-digit running part 00001 in
    // ABCD100001 is refused with an empty message.
    EXPECT_FALSE(n.number.has_value());
    EXPECT_EQ(n.message, c.message);
  }
}

// The running part keeps its zeros across a carry, 000099 to 000100, and stops at 999999, as one
// more would need a seventh digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberAfterTest,
    ::testing::Values(
        NextCase{"next_in_vat_sales", "ABCD2", "ABCD2000041", "ABCD2000042", ""},
        NextCase{"quotations_number_per_mode", "TQUO7", "TQUO7000099", "TQUO7000100", ""},
        NextCase{"after_a_gap_follows_the_highest", "TQUO8", "TQUO8000500", "TQUO8000501", ""},
        NextCase{"thai_prefix", "ขายก1", "ขายก1000009", "ขายก1000010", ""},
        NextCase{"last_of_the_series", "ABCD1", "ABCD1999998", "ABCD1999999", ""},
        NextCase{"series_full_is_refused", "ABCD1", "ABCD1999999", nullptr, kSeriesFull},
        NextCase{"letters_in_running_part", "ABCD1", "ABCD10000A1", nullptr, kAllocationFailed},
        NextCase{"short_running_part", "ABCD1", "ABCD100001", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentNumber, FirstNumberChecksShowTheirMessagesInOrder) {
  struct Case {
    const char* typed;
    std::vector<std::string> messages;
    bool valid;
  };
  const Case cases[] = {
      {"000001", {}, true},
      {"001007", {}, true},
      {"00001", {kFirstNumberWrongLength}, false},
      {"0000001", {kFirstNumberWrongLength}, false},
      {"00A001", {kFirstNumberNotNumeric}, false},
      {"12A4", {kFirstNumberNotNumeric, kFirstNumberWrongLength}, false},
      {"-00001", {}, false},  // passes the check silently, refused by the allocation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(CheckFirstNumber(c.typed), c.messages);
    // An empty message list does not mean the text is accepted, as -00001 shows, so validity is
    // checked separately.
    EXPECT_EQ(RunningTextValid(c.typed), c.valid);
    NextNumber first = FirstNumberOfSeries("ABCD1", c.typed);
    EXPECT_EQ(first.number.has_value(), c.valid);
    if (c.valid) {
      // The typed text is used as it stands, not counted up: 001007 gives ABCD1001007.
      EXPECT_EQ(*first.number, std::string("ABCD1") + c.typed);
    }
  }
}

TEST(DocumentNumber, BillingKeyTakesYearMonthModeAndParty) {
  // The key reads 051 for the year 2551, 08 for the month, 2 for the mode digit (the number's
  // fifth character), then the party code unpadded. The day does not appear in it.
  EXPECT_EQ(BillingKey("15/08/2551", "ABCD2000042", "C0012"), "051082C0012");
  EXPECT_EQ(BillingKey("15/08/2551", "ABCD2000042", "C001"), "051082C001");
  EXPECT_EQ(BillingKey("01/12/2569", "ขายก1000001", "A1"), "069121A1");
}

}  // namespace
}  // namespace app::documents
