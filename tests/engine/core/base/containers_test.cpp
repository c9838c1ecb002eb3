/*
 * Checks the basic containers by their visible results: growth and shrinking of the integer array,
 * block lookup, the bit array with its rank, search and stream form, unique names, and the list of
 * scan conditions. Errors are checked by their numeric code, so those codes are part of what
 * callers may rely on. The scan condition tests use a fake expression and a fake catalog. The
 * array calls into these, and the fakes record the calls or answer from preset counters, which
 * lets a test set up an expression that never stops extending.
 */
#include "engine/core/base/containers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

TEST(IntegerArray, GrowthStepsDoubleUpToTheMaximum) {
  // The second argument caps the growth step and the third is where it begins. The step doubles
  // before each use: 20, 40, 80, then 100 in place of 160, so the capacity goes 20, 60, 140, 240,
  // 340.
  TVelIntegerArray a(0, 100, 10);
  struct Step {
    int32_t count;
    int32_t capacity;
  };
  int32_t appended = 0;
  for (const Step& s : {Step{1, 20}, Step{21, 60}, Step{61, 140}, Step{141, 240}, Step{241, 340}}) {
    while (appended < s.count) a.Append(appended++);
    EXPECT_EQ(a.Capacity(), s.capacity) << s.count;
  }
  EXPECT_TRUE(a.Contains(140));
  EXPECT_FALSE(a.Contains(241));
  for (int32_t i = 0; i < a.Count(); ++i) ASSERT_EQ(a[i], i);
}

TEST(IntegerArray, DeleteKeepsCapacityAndShrinkReleasesOnlyPastTheStep) {
  TVelIntegerArray a(0, 100, 10);
  for (int i = 0; i < 5; ++i) a.Append(i * 10);
  a.Delete(4);
  EXPECT_EQ(a.Count(), 4);
  EXPECT_EQ(a.Capacity(), 20);
  a.Delete(0);
  // The later entries move down and keep their order: 10, 20, 30.
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(a[2], 30);
  a.SetSize(2);  // 20 - 2 = 18 spare > shrink step 10: cut to exactly 2
  EXPECT_EQ(a.Capacity(), 2);
  // Size zero gives all memory back, although the 2 spare entries are fewer than the shrink step.
  a.SetSize(0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Count(), 0);
}

TEST(BlockHeadersArray, FindBlockIsTheLastEntryAtOrBefore) {
  TVelCompressedStreamBlockHeadersArray a;
  // An empty array also answers 0, so check the count before using the result as an index.
  EXPECT_EQ(a.FindBlock(50), 0);
  for (int64_t p : {0, 100, 200}) a.Append(TVelCompressedBlockHeader{}, p);
  struct Case {
    int64_t position;
    int64_t index;
  };
  // The array knows starts but no end, so 5000 still falls into the last entry.
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{99, 0}, Case{100, 1}, Case{199, 1},
                        Case{200, 2}, Case{5000, 2}})
    EXPECT_EQ(a.FindBlock(c.position), c.index) << c.position;
}

TEST(BlockHeadersArray, HeaderBytesAreLittleEndianTwentyBytes) {
  // Each field has distinct bytes, so a swapped field or a wrong byte order shows in the
  // comparison.
  TVelCompressedBlockHeader h{0x01020304, 0x0A0B0C0D, 0xDEADBEEF, 0x0000000100000024LL};
  uint8_t raw[20];
  h.Encode(raw);
  const uint8_t expect[20] = {4,    3,    2,    1, 0x0D, 0x0C, 0x0B, 0x0A, 0xEF, 0xBE,
                              0xAD, 0xDE, 0x24, 0, 0,    0,    1,    0,    0,    0};
  EXPECT_EQ(0, std::memcmp(raw, expect, 20));
  const auto back = TVelCompressedBlockHeader::Decode(raw);
  EXPECT_EQ(back.compressed_size, h.compressed_size);
  EXPECT_EQ(back.uncompressed_size, h.uncompressed_size);
  EXPECT_EQ(back.crc32, h.crc32);
  EXPECT_EQ(back.distance, h.distance);
}

TEST(BitsArray, RankSelectAndSearch) {
  TVelBitsArray bits;
  bits.SetSize(10);
  bits.SetBit(2, true);
  bits.SetBit(7, true);
  bits.SetBit(7, true);  // no change
  // Setting bit 7 twice must not count it twice; the count changes only when the bit does.
  EXPECT_EQ(bits.SetBitCount(), 2);
  EXPECT_EQ(bits.FindNthSetBit(0), 2);
  EXPECT_EQ(bits.FindNthSetBit(1), 7);
  // The rank is the zero-based number of the last set bit at or before the position, the reverse
  // of FindNthSetBit. Position 3 falls back to bit 2 with rank 0, and position 1 has no set bit
  // before it and gives -1.
  EXPECT_EQ(bits.GetSetBitRank(7), 1);
  EXPECT_EQ(bits.GetSetBitRank(3), 0);
  EXPECT_EQ(bits.GetSetBitRank(1), -1);
  // The first flag lets the search return its starting position, the second chooses forward. From
  // 2, (false, true) skips bit 2 and finds 7; from 7, (false, false) goes back to 2.
  int32_t at = 2;
  EXPECT_TRUE(bits.FindNext(false, true, at));
  EXPECT_EQ(at, 7);
  EXPECT_FALSE(bits.FindNext(false, true, at));
  EXPECT_TRUE(bits.FindNext(true, false, at));
  EXPECT_EQ(at, 7);
  at = 7;
  EXPECT_TRUE(bits.FindNext(false, false, at));
  EXPECT_EQ(at, 2);
  EXPECT_TRUE(bits.FindFirst(false, at));
  EXPECT_EQ(at, 0);
  EXPECT_TRUE(bits.FindFirst(true, at));
  EXPECT_EQ(at, 2);

  // Valid positions are 0 to 9 here, and with two bits set the valid numbers for FindNthSetBit are
  // 0 and 1.
  EXPECT_VEL_ERROR(10394, bits.GetBit(10));
  EXPECT_VEL_ERROR(10395, bits.SetBit(-1, true));
  EXPECT_VEL_ERROR(10428, bits.FindNthSetBit(2));
  EXPECT_VEL_ERROR(10429, bits.GetSetBitRank(10));
}

TEST(BitsArray, ShrinkRecountsAndSetAllCoversTheBytes) {
  TVelBitsArray bits;
  bits.SetSize(16);
  bits.SetBit(1, true);
  bits.SetBit(12, true);
  // The cut drops bit 12 and keeps bit 1, so the count has to fall from 2 to 1.
  bits.SetSize(4);
  EXPECT_EQ(bits.SetBitCount(), 1);

  TVelBitsArray all;
  all.SetSize(10);
  all.SetAll();
  // SetAll fills whole bytes, so the six bits past the tenth are set in memory too, while the
  // count stays at 10.
  EXPECT_EQ(all.Bits()[0], 0xFF);
  EXPECT_EQ(all.Bits()[1], 0xFF);
  EXPECT_EQ(all.SetBitCount(), 10);
  EXPECT_EQ(all.FindNthSetBit(9), 9);
  EXPECT_EQ(all.GetSetBitRank(9), 9);
}

// After SetAll the bits past the count are set in memory; growing must not let them in.
TEST(BitsArray, GrowingNeverExposesBitsPastTheOldCount) {
  TVelBitsArray bits;
  bits.SetSize(10);
  bits.SetAll();
  bits.SetSize(20);
  EXPECT_EQ(bits.SetBitCount(), 10);
  EXPECT_EQ(bits.CountSetBits(), 10);
  for (int32_t n = 10; n < 20; ++n) EXPECT_FALSE(bits.GetBit(n)) << n;
  bits.SetBit(3, false);
  // With bit 3 cleared, nine bits remain set: 0, 1, 2 and 4 to 9. Number 8 is therefore bit 9, and
  // that is also the last one at or before 19.
  EXPECT_EQ(bits.FindNthSetBit(8), 9);
  EXPECT_EQ(bits.GetSetBitRank(19), 8);

  // Shrinking inside a byte then growing again clears the cut bits too.
  bits.SetSize(5);
  // Bits 0, 1, 2 and 4 are left, because 3 was cleared above.
  EXPECT_EQ(bits.SetBitCount(), 4);
  bits.SetSize(9);
  EXPECT_EQ(bits.CountSetBits(), 4);
  EXPECT_EQ(bits.SetBitCount(), 4);
}

TEST(BitsArray, StreamRoundTripTakesTheCountFromTheBytes) {
  TVelBitsArray bits;
  bits.SetSize(21);
  for (int32_t n : {0, 5, 20}) bits.SetBit(n, true);
  TVelMemoryStream stream;
  bits.SaveToStream(stream);
  // Two 4-byte counts come first, the bits and then the set bits, followed by 21 bits rounded up
  // to 3 bytes.
  EXPECT_EQ(stream.GetSize(), 8 + 3);

  TVelBitsArray back;
  stream.SetPosition(0);
  back.LoadFromStream(stream);
  EXPECT_EQ(back.BitCount(), 21);
  EXPECT_EQ(back.SetBitCount(), 3);
  EXPECT_TRUE(back.GetBit(20));

  // A stored set-bit count that disagrees with the bytes is not believed.
  int32_t wrong = 17;
  stream.SetPosition(4);
  stream.Write(&wrong, 4);
  stream.SetPosition(0);
  back.LoadFromStream(stream);
  EXPECT_EQ(back.SetBitCount(), 3);

  // Cut streams raise the code of the field that was cut.
  struct Case {
    int64_t size;
    int32_t code;
  };
  // Size 2 ends inside the bit count, 6 inside the set-bit count, and 9 after one of the three
  // data bytes.
  for (const Case& c : {Case{2, 10401}, Case{6, 10426}, Case{9, 10402}}) {
    TVelMemoryStream cut;
    stream.SetPosition(0);
    cut.LoadFromStream(stream, c.size, 0);
    cut.SetPosition(0);
    TVelBitsArray target;
    EXPECT_VEL_ERROR(c.code, target.LoadFromStream(cut)) << c.size;
  }
  // A damaged huge count is refused before any allocation.
  TVelMemoryStream huge;
  // Two billion bits would need 250 MB, but the stream ends right after the header. The error is
  // the one for missing data bytes.
  const int32_t header[2] = {2000000000, 0};
  huge.Write(header, 8);
  huge.SetPosition(0);
  TVelBitsArray target;
  EXPECT_VEL_ERROR(10402, target.LoadFromStream(huge));
}

TEST(ByteArrayBits, LeastSignificantFirst) {
  uint8_t bytes[2] = {0, 0};
  // Bit 9 is bit 1 of byte 1, hence the 0x02 below.
  SetBit(true, 9, bytes);
  SetBit(true, 0, bytes);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x02);
  EXPECT_TRUE(GetBit(9, bytes));
  EXPECT_FALSE(GetBit(8, bytes));
  SetBit(false, 9, bytes);
  EXPECT_EQ(bytes[1], 0);
}

TEST(MakeUniqueName, PrefixThenUpToSixDigitsNeverAUsedOne) {
  const std::string prefix = "TEMPORARY_TABLE_";
  for (int i = 0; i < 50; ++i) {
    const std::string name = MakeUniqueName(prefix);
    ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0);
    const std::string digits = name.substr(prefix.size());
    ASSERT_GE(digits.size(), 1u);
    ASSERT_LE(digits.size(), 6u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    // The number is written without leading zeros, so a lone 0 is the one name that may start with
    // that digit.
    EXPECT_TRUE(digits == "0" || digits[0] != '0') << digits;
  }
  // Every name but one is taken: the free one is found.
  const std::string free_name = "Expr424242";
  int asked = 0;
  const std::string name = MakeUniqueName("Expr", [&](const std::string& n) {
    // The callback answers true for a name already in use, so the search goes on until it gets
    // false.
    ++asked;
    return n != free_name;
  });
  EXPECT_EQ(name, free_name);
  EXPECT_GT(asked, 1);
  // With no free name at all the search must end in an error and not run for ever.
  EXPECT_VEL_ERROR(10000, MakeUniqueName("X", [](const std::string&) { return true; }));
}

// A fake expression that records what the array asks of it.
class FakeExpression : public TVelScanConditionExpression {
 public:
  int extract_calls = 0;
  int extend_answers = 0;  // how many times ExtendScanCondition still answers true
  int extend_calls = 0;
  std::vector<std::pair<int32_t, int32_t>> removed;
  std::vector<TVelExprNode*> added;
  void ExtractScanConditions(const TVelScanIndexCatalog&, TVelScanSearchConditionArray& array,
                             int32_t) override {
    ++extract_calls;
    TVelScanSearchCondition derived;
    derived.kind = sckEqual;
    // Id 7 is the one that FakeCatalog resolves to an index; for another id it returns null.
    derived.index_id = 7;
    derived.derived = 1;
    array.AddCondition(derived);
  }
  bool ExtendScanCondition(TVelScanSearchCondition& condition, const TVelIndexDef&) override {
    ++extend_calls;
    if (extend_answers == 0) return false;
    --extend_answers;
    // Each yes adds one key field, which is what the array compares with the number of index
    // columns.
    ++condition.key_field_count;
    return true;
  }
  void RemoveScanConditions(TVelScanSearchConditionArray&, int32_t main, int32_t partner) override {
    removed.emplace_back(main, partner);
  }
  void AddCondition(TVelExprNode* node) override { added.push_back(node); }
};

class FakeCatalog : public TVelScanIndexCatalog {
 public:
  int32_t columns = 3;
  const TVelIndexDef* FindByObjectID(int32_t id) const override {
    // The address serves as a non-null marker. No index definition lies behind it, and both fakes
    // ignore the one they are given, so a fake that reads its fields would break this.
    return id == 7 ? reinterpret_cast<const TVelIndexDef*>(this) : nullptr;
  }
  int32_t ColumnCount(const TVelIndexDef&) const override { return columns; }
};

TEST(ScanConditions, AddConditionCopiesTheKeyIntoItsOwnBlock) {
  TVelScanSearchConditionArray array;
  {
    // The inner scope destroys mine before the entry is read again, so the array must hold its own
    // copy of the key.
    TVelScanSearchCondition mine;
    mine.kind = sckGreater;
    mine.index_id = 3;
    mine.key_size = 16;
    mine.key = MemoryManager().AllocMem(16);
    std::memset(mine.key, 0x5A, 16);
    mine.key_field_count = 1;
    array.AddCondition(mine);
    EXPECT_NE(array[0].key, mine.key);
  }
  ASSERT_EQ(array.Count(), 1);
  EXPECT_EQ(array[0].kind, sckGreater);
  EXPECT_EQ(array[0].key_not_owned, 0);
  EXPECT_EQ(static_cast<uint8_t*>(array[0].key)[15], 0x5A);
  TVelScanSearchCondition nothing;
  EXPECT_VEL_ERROR(10388, array.AddCondition(nothing));
  EXPECT_VEL_ERROR(10413, array.Delete(1));
  EXPECT_VEL_ERROR(10413, array.Delete(-1));
  array.Delete(0);
  EXPECT_EQ(array.Count(), 0);
}

TEST(ScanConditions, ExtractThenExtendIsBoundedByTheIndexColumns) {
  TVelScanSearchConditionArray array;
  FakeExpression expression;
  expression.extend_answers = 1000;  // misbehaving: would extend for ever
  array.AddExprCondition(&expression);
  FakeCatalog catalog;
  array.ExtractConditions(catalog, 0);
  EXPECT_EQ(expression.extract_calls, 1);
  // Entry 0 stands for the expression itself and entry 1 is the condition it derived.
  ASSERT_EQ(array.Count(), 2);
  EXPECT_EQ(array[1].derived, 1);
  // The fake would have agreed 1000 times; the three columns of the index stop it.
  EXPECT_EQ(array[1].key_field_count, 3);

  catalog.columns = 1;  // a one-column index is never extended
  TVelScanSearchConditionArray single;
  FakeExpression quiet;
  single.AddExprCondition(&quiet);
  single.ExtractConditions(catalog, 0);
  EXPECT_EQ(quiet.extend_calls, 0);
}

TEST(ScanConditions, RemoveDerivedKeepsChosenAndLastAndRenumbers) {
  TVelScanSearchConditionArray array;
  for (int i = 0; i < 5; ++i) {
    TVelScanSearchCondition c;
    c.index_id = i;
    c.derived = i != 2;
    array.AddCondition(c);
  }
  // Derived: 0, 1, 3, 4 (4 is last and never examined). Chosen: main 3, partner 2.
  int32_t main = 3, partner = 2;
  array.RemoveDerivedConditions(main, partner);
  ASSERT_EQ(array.Count(), 3);
  EXPECT_EQ(array[0].index_id, 2);
  EXPECT_EQ(array[1].index_id, 3);
  EXPECT_EQ(array[2].index_id, 4);
  // Both indexes are passed by reference and follow their entries: with 0 and 1 removed, main goes
  // from 3 to 1 and partner from 2 to 0.
  EXPECT_EQ(main, 1);
  EXPECT_EQ(partner, 0);
}

TEST(ScanConditions, DetachAndReattachGoThroughTheExpressions) {
  TVelScanSearchConditionArray array;
  FakeExpression expression;
  array.AddExprCondition(&expression);
  TVelScanSearchCondition key;
  key.index_id = 7;
  key.key_field_count = 2;
  // These addresses are markers to compare and must not be dereferenced.
  auto* node_a = reinterpret_cast<TVelExprNode*>(0x10);
  auto* node_b = reinterpret_cast<TVelExprNode*>(0x20);
  key.owners = {&expression, &expression};
  key.nodes = {node_a, node_b};
  array.AddCondition(key);
  // The key is entry 1 because the expression took entry 0; -1 means there is no partner.
  array.DetachChosenNodes(1, -1);
  // The expression owns both nodes but is asked once, while reattaching hands back each node in
  // order.
  ASSERT_EQ(expression.removed.size(), 1u);
  EXPECT_EQ(expression.removed[0], std::make_pair(1, -1));
  array.ReattachChosenNodes(1, 300);
  EXPECT_EQ(expression.added, (std::vector<TVelExprNode*>{node_a, node_b}));
}

}  // namespace
}  // namespace vel
