/*
 * Checks the block index of a compressed stream: the lookup of a position among appended start
 * positions, and the 20-byte stored form of a block header, there and back.
 */
#include "engine/core/base/block_headers_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

TEST(BlockHeadersArray, FindBlockIsTheLastEntryAtOrBefore) {
  TVelCompressedStreamBlockHeadersArray a;
  EXPECT_EQ(a.FindBlock(50), 0);
  for (int64_t p : {0, 100, 200}) a.Append(TVelCompressedBlockHeader{}, p);
  struct Case {
    int64_t position;
    int64_t index;
  };
  // Each entry reaches up to the next start, so 199 is still in entry 1; -5 is clamped to 0.
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{99, 0}, Case{100, 1}, Case{199, 1},
                        Case{200, 2}, Case{5000, 2}})
    EXPECT_EQ(a.FindBlock(c.position), c.index) << c.position;
}

TEST(BlockHeadersArray, HeaderBytesAreLittleEndianTwentyBytes) {
  // The distance needs more than 32 bits: 0x24 lands in byte 12, the upper 1 in byte 16.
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

}  // namespace
}  // namespace vel
