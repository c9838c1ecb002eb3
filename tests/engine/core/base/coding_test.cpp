// The stored-field coding writes the least significant byte first whatever the host, reads
// back what it wrote, and needs no alignment.
#include "engine/core/base/coding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vel {
namespace {

TEST(CodingTest, IntegersAreWrittenLowByteFirst) {
  uint8_t b[8] = {};
  EncodeLE(b, static_cast<uint16_t>(0x1234));
  EXPECT_EQ(std::vector<uint8_t>(b, b + 2), (std::vector<uint8_t>{0x34, 0x12}));
  EncodeLE(b, static_cast<int32_t>(-2));
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EncodeLE(b, static_cast<int64_t>(0x0102030405060708LL));
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(CodingTest, ValuesComeBackAtAnyOffset) {
  uint8_t b[32] = {};
  PutLE(b, 1, static_cast<int32_t>(-123456789));
  PutLE(b, 5, static_cast<int16_t>(-2));
  PutLE(b, 7, 2.5);
  PutLE(b, 15, 0.25f);
  PutLE(b, 19, static_cast<uint64_t>(UINT64_MAX - 1));
  EXPECT_EQ(GetLE<int32_t>(b, 1), -123456789);
  EXPECT_EQ(GetLE<int16_t>(b, 5), -2);
  EXPECT_EQ(GetLE<double>(b, 7), 2.5);
  EXPECT_EQ(GetLE<float>(b, 15), 0.25f);
  EXPECT_EQ(GetLE<uint64_t>(b, 19), UINT64_MAX - 1);
  // A double is stored as its IEEE bits, low byte first: 2.5 = 0x4004000000000000.
  EXPECT_EQ(b[14], 0x40);
  EXPECT_EQ(b[13], 0x04);
}

TEST(CodingTest, OddWidthsForStreamHeaders) {
  uint8_t b[3];
  PutLittleEndian(b, 0xABCDEF, 3);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[2], 0xAB);
  EXPECT_EQ(GetLittleEndian(b, 3), 0xABCDEFu);
}

}  // namespace
}  // namespace vel
