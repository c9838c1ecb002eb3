#include "engine/core/base/bits_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

TEST(BitsArray, RankSelectAndSearch) {
  TVelBitsArray bits;
  bits.SetSize(10);
  bits.SetBit(2, true);
  bits.SetBit(7, true);
  bits.SetBit(7, true);  // no change
  EXPECT_EQ(bits.SetBitCount(), 2);
  EXPECT_EQ(bits.FindNthSetBit(0), 2);
  EXPECT_EQ(bits.FindNthSetBit(1), 7);
  EXPECT_EQ(bits.GetSetBitRank(7), 1);
  EXPECT_EQ(bits.GetSetBitRank(3), 0);
  EXPECT_EQ(bits.GetSetBitRank(1), -1);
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
  bits.SetSize(4);
  EXPECT_EQ(bits.SetBitCount(), 1);

  TVelBitsArray all;
  all.SetSize(10);
  all.SetAll();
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
  EXPECT_EQ(bits.FindNthSetBit(8), 9);
  EXPECT_EQ(bits.GetSetBitRank(19), 8);

  // Shrinking inside a byte then growing again clears the cut bits too.
  bits.SetSize(5);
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
  const int32_t header[2] = {2000000000, 0};
  huge.Write(header, 8);
  huge.SetPosition(0);
  TVelBitsArray target;
  EXPECT_VEL_ERROR(10402, target.LoadFromStream(huge));
}

TEST(ByteArrayBits, LeastSignificantFirst) {
  uint8_t bytes[2] = {0, 0};
  SetBit(true, 9, bytes);
  SetBit(true, 0, bytes);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x02);
  EXPECT_TRUE(GetBit(9, bytes));
  EXPECT_FALSE(GetBit(8, bytes));
  SetBit(false, 9, bytes);
  EXPECT_EQ(bytes[1], 0);
}

// FindNext passes zero words and bytes whole: every start, both ways, on sparse arrays
// whose sizes are not multiples of a word, against a walk one bit at a time.
TEST(BitsArray, FindNextOnSparseArraysMatchesABitByBitWalk) {
  for (int32_t size : {1, 7, 63, 64, 65, 200, 1000}) {
    TVelBitsArray bits;
    bits.SetSize(size);
    for (int32_t n = 3; n < size; n += 97) bits.SetBit(n, true);
    if (size > 1) bits.SetBit(size - 1, true);
    for (bool forward : {true, false}) {
      for (int32_t start = -1; start <= size; ++start) {
        int32_t expected = -1;
        for (int32_t n = forward ? start + 1 : start - 1; n >= 0 && n < size;
             n += forward ? 1 : -1) {
          if (bits.GetBit(n)) {
            expected = n;
            break;
          }
        }
        int32_t position = start;
        const bool found = bits.FindNext(false, forward, position);
        ASSERT_EQ(found, expected != -1) << size << " " << start << " " << forward;
        if (found) {
          ASSERT_EQ(position, expected) << size << " " << start << " " << forward;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vel
