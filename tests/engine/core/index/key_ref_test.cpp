/*
 * Checks how index keys are built from records and compared, using an in-memory table that counts
 * record reads. A key reference is first given an index definition, which fixes the key layout.
 * Records are then turned into keys, and the keys are compared. Long text columns are cut in the
 * key, so two equal keys may belong to different texts, and the comparison reads the records only
 * when it is asked to resolve such ties. The last test does the same for keys that are plain page
 * numbers.
 */
#include "engine/core/index/key_ref.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_exception.h"
#include "tests/engine/core/index/test_store.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing_support::MakeIndexDef;
using testing_support::MemoryTable;

using ::vel::testing::NativeErrorOf;

// Fields: 0 I integer, 1 S string(40) (cut at 20 in keys), 2 T string(10) (whole in keys).
class KeyRefTest : public ::testing::Test {
 protected:
  KeyRefTest() : table_({{"I", sqlInteger, 0}, {"S", sqlString, 40}, {"T", sqlString, 10}}) {}

  // Must run before Compare and again for each new column choice, because the key buffers take
  // their size from the layout that SetIndexDef works out.
  void Use(const std::vector<std::string>& fields, const std::vector<bool>& desc = {},
           const std::vector<bool>& no_case = {}) {
    ref_.SetIndexDef(*MakeIndexDef(fields, desc, no_case), &table_);
    // A record ID is stored in 6 bytes, a four-byte page number and a two-byte slot, and this is
    // the value that goes with each key.
    ref_.ValueSize = 6;
    key1_.assign(static_cast<size_t>(ref_.KeySize), 0);
    key2_.assign(static_cast<size_t>(ref_.KeySize), 0);
  }
  // Stores both records and compares their keys as a leaf search would.
  int32_t Compare(const std::vector<uint8_t>& r1, const std::vector<uint8_t>& r2,
                  bool resolve = false) {
    const TVelRecordID id1{1, 0}, id2{2, 0};
    table_.Put(id1, r1);
    table_.Put(id2, r2);
    uint8_t v1[6], v2[6];
    id1.Store(v1);
    id2.Store(v2);
    // The second key is built first on purpose. When no record ID is passed for the first key, the
    // comparison falls back on the buffer a key was last built from, and that has to be r1.
    ref_.BuildKey(r2.data(), key2_.data());
    ref_.BuildKey(r1.data(), key1_.data());
    return ref_.CompareKeys(key1_.data(), key2_.data(), v2, resolve ? v1 : nullptr, 0, resolve);
  }
  // With i_null set, the number is not stored at all, so i has no effect on the key.
  std::vector<uint8_t> Record(int32_t i, const std::string& s, bool i_null = false) {
    auto r = table_.NewRecord();
    if (i_null) {
      table_.SetNull(r, 0);
    } else {
      table_.SetInt(r, 0, i);
    }
    table_.SetText(r, 1, s);
    return r;
  }

  // Declared before ref_, which is given a pointer to it.
  MemoryTable table_;
  TVelRecordKeyRef ref_;
  std::vector<uint8_t> key1_, key2_;
};

TEST_F(KeyRefTest, LayoutCutsLongColumnsAtTheLimitPlusTwoZeros) {
  Use({"I", "S", "T"});
  ASSERT_EQ(ref_.GetColumnCount(), 3);
  EXPECT_EQ(ref_.Columns[0].key_size, 5);
  // The 40-character text is cut to 20 bytes, followed by the two truncation bytes and the one
  // extra byte each column has, 23 in total. The full key keeps 42 bytes for it, so the sizes are
  // 40 and 59.
  EXPECT_EQ(ref_.Columns[1].key_size, 20 + 3);
  EXPECT_EQ(ref_.Columns[1].truncation_bytes, 2);
  EXPECT_EQ(ref_.Columns[2].key_size, 11 + 1);
  EXPECT_EQ(ref_.KeySize, 5 + 23 + 12);
  EXPECT_EQ(ref_.FullKeySize, 5 + 42 + 12);
  EXPECT_TRUE(ref_.HasTruncatedColumns());
}

TEST_F(KeyRefTest, NullsSortFirstAscendingAndLastDescending) {
  struct Case {
    const char* name;
    bool descending;
    bool null1, null2;
    int32_t v1, v2;
    int32_t expected;
  };
  // Values next to a null flag are not stored, so the two nulls with 1 and 2 compare as equal.
  // Where one side is null, the other gets -100 to show that a null sorts before even a negative
  // number.
  const std::vector<Case> cases = {
      {"asc null before value", false, true, false, 0, -100, -1},
      {"asc value after null", false, false, true, -100, 0, 1},
      {"asc two nulls equal", false, true, true, 1, 2, 0},
      {"asc values", false, false, false, -3, 2, -1},
      {"desc null after value", true, true, false, 0, -100, 1},
      {"desc values reversed", true, false, false, -3, 2, 1},
      {"desc two nulls equal", true, true, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Use({"I"}, {c.descending});
    EXPECT_EQ(Compare(Record(c.v1, "x", c.null1), Record(c.v2, "x", c.null2)), c.expected)
        << c.name;
  }
}

TEST_F(KeyRefTest, CaseInsensitiveColumnsFoldLetters) {
  Use({"S"}, {}, {true});
  EXPECT_EQ(Compare(Record(0, "abc"), Record(0, "ABC")), 0);
  Use({"S"});
  EXPECT_NE(Compare(Record(0, "abc"), Record(0, "ABC")), 0);
}

TEST_F(KeyRefTest, LoweredColumnCountIgnoresLaterColumns) {
  Use({"I", "S"});
  const auto a = Record(5, "apple");
  const auto b = Record(5, "banana");
  EXPECT_EQ(Compare(a, b), -1);
  // The keys keep their layout and still contain the texts. Only the number of columns compared
  // goes down, so the equal integers now decide.
  ref_.ColumnCount = 1;
  EXPECT_EQ(Compare(a, b), 0);
}

TEST_F(KeyRefTest, SharedPrefixIsDecidedByTheRecordsOnlyWhenResolving) {
  Use({"S"});
  // Exactly as long as the cut, so the two keys hold the same text bytes and the difference begins
  // just after them.
  const std::string prefix(20, 'k');
  const auto a = Record(0, prefix + "apple");
  const auto b = Record(0, prefix + "banana");
  EXPECT_EQ(Compare(a, b, false), 0);
  table_.record_reads = 0;
  EXPECT_EQ(Compare(a, b, true), -1);
  EXPECT_EQ(Compare(b, a, true), 1);
  EXPECT_GT(table_.record_reads, 0);
  // Without the first key's record ID, the buffer the key was built from stands in.
  table_.record_reads = 0;
  // The last Compare call stored the other record under this ID, so b has to be put back first.
  table_.Put(TVelRecordID{2, 0}, b);
  // The key of a is built last, so its buffer is the one that stands in for the missing first
  // record.
  ref_.BuildKey(b.data(), key2_.data());
  ref_.BuildKey(a.data(), key1_.data());
  uint8_t v2[6];
  TVelRecordID{2, 0}.Store(v2);
  EXPECT_EQ(ref_.CompareKeys(key1_.data(), key2_.data(), v2, nullptr, 0, true), -1);
  // One read, for the second key's record. The first side comes from the buffer.
  EXPECT_EQ(table_.record_reads, 1);
}

// Texts that fit into the key are decided by the key alone, so even a tie with resolving switched
// on costs no record read.
TEST_F(KeyRefTest, ShortTextsNeverReadRecords) {
  Use({"S"});
  table_.record_reads = 0;
  EXPECT_EQ(Compare(Record(0, "same"), Record(0, "same"), true), 0);
  EXPECT_EQ(Compare(Record(0, "abc"), Record(0, "abd"), true), -1);
  EXPECT_EQ(table_.record_reads, 0);
}

TEST_F(KeyRefTest, CutBeforeAThaiLeadingVowelKeepsTheWholeTextOrder) {
  Use({"S"});
  // Character 20 of the first text is a leading vowel (0xE0) whose consonant (0xA1, KO KAI)
  // is character 21: the whole text weighs "...KO KAI, vowel" and sorts before the second
  // text's KHO KHAI (0xA2) in that place. A byte cut would leave the vowel alone and sort
  // the first key after the second.
  const std::string stem(19, 'a');
  const auto a = Record(0, stem + "\xE0\xA1" + "zz");
  // The literals are split because a hex escape takes in all hex digits after it, and the letter a
  // is one of them.
  const auto b = Record(0, stem + "\xA2" + "aa");
  EXPECT_EQ(Compare(a, b, false), -1);
  EXPECT_EQ(Compare(b, a, false), 1);
  // Full keys hold the whole text, so they give the true order without any cut, and the cut keys
  // above must agree with it.
  std::vector<uint8_t> fa(static_cast<size_t>(ref_.FullKeySize)),
      fb(static_cast<size_t>(ref_.FullKeySize));
  ref_.BuildFullKey(a.data(), fa.data());
  ref_.BuildFullKey(b.data(), fb.data());
  EXPECT_EQ(ref_.CompareFullKeys(fa.data(), fb.data()), -1);
}

TEST_F(KeyRefTest, RecordIDsOrderByPageThenSlot) {
  uint8_t a[6], b[6];
  // Page -1 must come before page 0, so pages compare as signed numbers.
  TVelRecordID{-1, 5}.Store(a);
  TVelRecordID{0, 0}.Store(b);
  EXPECT_EQ(TVelRecordKeyRef::CompareValues(a, b, 6), -1);
  // Slot 0xFFFF must come after slot 1, so slots compare as unsigned numbers.
  TVelRecordID{3, 0xFFFF}.Store(a);
  TVelRecordID{3, 1}.Store(b);
  EXPECT_EQ(TVelRecordKeyRef::CompareValues(a, b, 6), 1);
  EXPECT_EQ(TVelRecordKeyRef::CompareValues(a, a, 6), 0);
}

TEST_F(KeyRefTest, SetIndexDefReportsWhatIsMissing) {
  // The three causes have their own codes: a column the table does not have, no table at all, and
  // a table that has no field definitions to offer.
  EXPECT_EQ(NativeErrorOf([&] { ref_.SetIndexDef(*MakeIndexDef({"NOPE"}), &table_); }), 20043);
  EXPECT_EQ(NativeErrorOf([&] { ref_.SetIndexDef(*MakeIndexDef({"I"}), nullptr); }), 20044);
  struct NoFields : TVelIndexedTable {
    const TVelFieldDefs* GetIndexFieldDefs() const override { return nullptr; }
    void GetIndexedRecord(int32_t, TVelNavigationInfo&) override {}
  } no_fields;
  EXPECT_EQ(NativeErrorOf([&] { ref_.SetIndexDef(*MakeIndexDef({"I"}), &no_fields); }), 20045);
}

TEST(PageKeyRefTest, PageNumbersOrderAsSignedIntegers) {
  TVelPageKeyRef ref;
  EXPECT_EQ(ref.KeySize, 4);
  EXPECT_EQ(ref.ValueSize, 2);
  // The pairs compared below mix signs: compared as unsigned numbers, -5 would come after 3 and -1
  // after 0x7FFFFFFF.
  const int32_t values[] = {-5, 3, 0x7FFFFFFF, -1};
  auto cmp = [&](int32_t x, int32_t y) {
    return ref.CompareKeys(reinterpret_cast<const uint8_t*>(&x),
                           reinterpret_cast<const uint8_t*>(&y), nullptr, nullptr, 0, false);
  };
  EXPECT_EQ(cmp(values[0], values[1]), -1);
  EXPECT_EQ(cmp(values[2], values[3]), 1);
  EXPECT_EQ(cmp(values[1], values[1]), 0);
}

}  // namespace
}  // namespace vel
