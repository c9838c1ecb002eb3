/*
 * Writes values through a compressed stream laid over a base stream, then reopens them and
 * compares the bytes. The base holds the blocks, each a 20-byte header followed by compressed
 * data, while the descriptor is kept apart by the caller. A test therefore writes first, takes the
 * descriptor after the last write, and opens a second stream over the same base with it. The
 * header has the compressed size at offset 0, the uncompressed size at 4, the CRC-32 at 8 and an
 * 8-byte distance at 12, and the damage test patches these offsets directly.
 */
#include "engine/core/base/blob_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

// Small enough that a few thousand bytes span several blocks, so sizes such as 2001 or 3300
// exercise partial last blocks cheaply.
constexpr int32_t kBlock = 1000;

// Repeats a phrase but replaces about one byte in 17 with a random one, so the data compresses
// without being trivial. The same n and seed give the same bytes, which keeps failures repeatable.
std::vector<uint8_t> Text(size_t n, uint32_t seed = 1) {
  static const char kWords[] = "rice sugar fish-sauce invoice 125.00 THB \xA2\xE9\xD2\xC7 ";
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = rng() % 17 == 0 ? static_cast<uint8_t>(rng()) : kWords[i % (sizeof(kWords) - 1)];
  return out;
}

// A memory stream that counts the reads made of it.
class CountingStream : public TVelMemoryStream {
 public:
  // Counts calls, not bytes, so one large read of a block adds one.
  int32_t Read(void* buffer, int32_t count) override {
    ++reads;
    return TVelMemoryStream::Read(buffer, count);
  }
  int reads = 0;
};

// Sets just what the caller of a new stream chooses. The block count and uncompressed size come
// from the stream as it writes, so take the descriptor from it before reopening.
TVelCompressedStreamDescriptor NewDescriptor(uint8_t algorithm, uint8_t mode = 5,
                                             int32_t block_size = kBlock, int64_t start = 0) {
  TVelCompressedStreamDescriptor d;
  d.block_size = block_size;
  d.compression_algorithm = algorithm;
  d.compression_mode = mode;
  d.start_position = start;
  return d;
}

// Rewinds first, so the result doesn't depend on where the stream stood, and leaves the position
// at the end. The int32_t cast limits it to values under 2 GiB.
std::vector<uint8_t> ReadAll(TVelStream& s) {
  std::vector<uint8_t> out(static_cast<size_t>(s.GetSize()));
  s.SetPosition(0);
  if (!out.empty()) {
    EXPECT_EQ(s.Read(out.data(), static_cast<int32_t>(out.size())), out.size());
  }
  return out;
}

// Writes data as a new value and gives back the descriptor to reopen it with.
TVelCompressedStreamDescriptor Store(TVelStream& base, const std::vector<uint8_t>& data,
                                     uint8_t algorithm, int64_t start = 0) {
  TVelCompressedBLOBStream blob(base, true, NewDescriptor(algorithm, 5, kBlock, start));
  if (!data.empty()) {
    EXPECT_EQ(blob.Write(data.data(), static_cast<int32_t>(data.size())), data.size());
  }
  // Taken after the write, since the block count and uncompressed size in it must describe the
  // stored blocks.
  return blob.Descriptor();
}

TEST(CompressedBlobStream, BlockBoundariesForEveryAlgorithm) {
  struct Case {
    size_t size;
    int64_t blocks;
    int32_t last_u;
  };
  for (uint8_t algorithm : {caZlib, caBzip, caPpm}) {
    // With blocks of 1000, 2000 bytes fill two exactly and must not leave an empty third, 2001
    // bytes put a single byte in a third, and 1 byte makes one short block.
    for (const Case& c : {Case{2 * kBlock, 2, kBlock}, Case{2 * kBlock + 1, 3, 1}, Case{1, 1, 1}}) {
      SCOPED_TRACE(CompressionAlgorithmName(algorithm) + " " + std::to_string(c.size));
      TVelMemoryStream base;
      const auto data = Text(c.size);
      const auto d = Store(base, data, algorithm, 0);
      EXPECT_EQ(d.block_count, c.blocks);
      EXPECT_EQ(d.uncompressed_size, static_cast<int64_t>(c.size));
      TVelCompressedBLOBStream blob(base, false, d);
      ASSERT_EQ(blob.Headers().Count(), c.blocks);
      EXPECT_EQ(blob.Headers().Header(c.blocks - 1).uncompressed_size, c.last_u);
      const auto& h0 = blob.Headers().Header(0);
      // The distance leads from the start of this header to the start of the next, so it counts
      // the 20 header bytes as well as the data.
      EXPECT_EQ(h0.distance, h0.compressed_size + 20);
      EXPECT_EQ(ReadAll(blob), data);
    }
  }
}

TEST(CompressedBlobStream, AppendsToAPartialBlockAndReopensAtAnOffset) {
  TVelMemoryStream base;
  const std::vector<uint8_t> prefix(37, 0xEE);  // bytes of other data before the value
  base.Write(prefix.data(), 37);
  const auto data = Text(3300, 2);
  TVelCompressedStreamDescriptor d;
  {
    TVelCompressedBLOBStream blob(base, true, NewDescriptor(caZlib, 6, kBlock, 37));
    // The first write leaves 500 bytes in block 1. The next 700 complete it and put 200 in block
    // 2, and the last 1100 add 800 there and 300 in block 3, making four blocks.
    EXPECT_EQ(blob.Write(data.data(), 1500), 1500);
    EXPECT_EQ(blob.Write(data.data() + 1500, 700), 700);  // fills block 1, starts block 2
    EXPECT_EQ(blob.Write(data.data() + 2200, 1100), 1100);
    EXPECT_EQ(blob.Position(), 3300);
    EXPECT_EQ(blob.Headers().Count(), 4);
    EXPECT_GT(blob.CompressionRate(), 0);
    d = blob.Descriptor();
  }
  // Passing the descriptor through its encoded form shows that the start offset and block count
  // survive being stored, and the reopening below relies on nothing else.
  uint8_t raw[32];
  d.Encode(raw);
  const auto reopened = TVelCompressedStreamDescriptor::Decode(raw);
  EXPECT_EQ(reopened.start_position, 37);
  EXPECT_EQ(reopened.block_count, 4);
  TVelCompressedBLOBStream blob(base, false, reopened);
  EXPECT_EQ(blob.GetSize(), 3300);
  EXPECT_EQ(ReadAll(blob), data);
  base.SetPosition(0);
  std::vector<uint8_t> head(37);
  base.Read(head.data(), 37);
  EXPECT_EQ(head, prefix);
}

TEST(CompressedBlobStream, WritesOnlyAppendAndAGapIsZeroFilled) {
  TVelMemoryStream base;
  TVelCompressedBLOBStream blob(base, true, NewDescriptor(caBzip, 3));
  const auto data = Text(1200, 3);
  blob.Write(data.data(), 1200);
  blob.SetPosition(100);
  // Position 100 lies inside the existing 1200 bytes, so the write is refused by returning 0
  // rather than by raising, and the size stays as it was.
  EXPECT_EQ(blob.Write(data.data(), 10), 0);
  EXPECT_EQ(blob.GetSize(), 1200);
  // Moves to 1210, ten past the end. The write of 5 then fills 1200 to 1209 with zeros and puts
  // its own bytes at 1210 to 1214.
  blob.Seek(10, soEnd);
  EXPECT_EQ(blob.Write(data.data(), 5), 5);
  EXPECT_EQ(blob.GetSize(), 1215);
  const auto all = ReadAll(blob);
  for (int i = 1200; i < 1210; ++i) EXPECT_EQ(all[i], 0) << i;
  EXPECT_EQ(0, std::memcmp(all.data() + 1210, data.data(), 5));
  // A seek to before the start stops at 0 instead of failing.
  blob.Seek(-50, soBeginning);
  EXPECT_EQ(blob.Position(), 0);
}

TEST(CompressedBlobStream, TruncationKeepsWholeBlocksAndCutsThePartialOne) {
  TVelMemoryStream base;
  const auto data = Text(3 * kBlock, 4);
  const auto d = Store(base, data, caZlib);
  const int64_t stored = base.GetSize();
  {
    TVelCompressedBLOBStream blob(base, false, d);
    // Stands past the coming cut at 1001, so the shrink has to pull the position back to the new
    // end.
    blob.SetPosition(2500);
    // Block 0 stays whole and block 1 is cut from 1000 bytes to 1, which means compressing it
    // again.
    blob.SetSize(kBlock + 1);
    EXPECT_EQ(blob.Headers().Count(), 2);
    EXPECT_EQ(blob.Headers().Header(1).uncompressed_size, 1);
    EXPECT_EQ(blob.Position(), kBlock + 1);
    const int64_t end = blob.Headers().Position(1) + blob.Headers().Header(1).distance;
    EXPECT_EQ(base.GetSize(), end);  // cut right behind the rewritten block
    const auto all = ReadAll(blob);
    EXPECT_EQ(all, std::vector<uint8_t>(data.begin(), data.begin() + kBlock + 1));
    TVelCompressedBLOBStream again(base, false, blob.Descriptor());
    EXPECT_EQ(ReadAll(again), all);
  }
  TVelMemoryStream base2;
  const auto d2 = Store(base2, data, caPpm);
  const int64_t stored2 = base2.GetSize();
  TVelCompressedBLOBStream blob(base2, false, d2);
  blob.SetSize(0);
  EXPECT_EQ(blob.Descriptor().block_count, 0);
  EXPECT_EQ(blob.GetSize(), 0);
  EXPECT_EQ(base2.GetSize(), stored2);  // the old blocks stay behind, unreferenced
  blob.SetSize(2 * kBlock);             // truncate to whole blocks: no rewrite
  EXPECT_EQ(blob.GetSize(), 2 * kBlock);
  // The value was empty before it grew to 2000, so it must read as zeros even though the base
  // still held the earlier blocks.
  EXPECT_EQ(ReadAll(blob), std::vector<uint8_t>(2 * kBlock, 0));
  EXPECT_GT(stored, 0);
}

TEST(CompressedBlobStream, SmallReadsDecompressEachBlockOnce) {
  CountingStream base;
  const auto data = Text(3 * kBlock, 5);
  const auto d = Store(base, data, caZlib);
  TVelCompressedBLOBStream blob(base, false, d);
  // Reset after storing and opening, so that just the reads made while fetching data are counted.
  base.reads = 0;
  std::vector<uint8_t> back;
  // 1000 is 142 * 7 + 6, so the end of the first block falls inside a requested piece. Three base
  // reads for three blocks mean that a block is kept between calls and its header is not read
  // again.
  uint8_t piece[7];
  int32_t n;
  while ((n = blob.Read(piece, 7)) > 0) back.insert(back.end(), piece, piece + n);
  EXPECT_EQ(back, data);
  EXPECT_EQ(base.reads, 3);
}

TEST(CompressedBlobStream, DamagedStoredFormsRaiseTheirCodes) {
  const auto data = Text(2 * kBlock + 300, 6);
  TVelMemoryStream good;
  const auto d = Store(good, data, caZlib);
  // Each case damages its own copy, so faults don't add up and the probe's positions stay valid.
  auto copy_of = [&](TVelMemoryStream& target) {
    good.SetPosition(0);
    target.LoadFromStream(good);
  };
  auto patch = [](TVelMemoryStream& s, int64_t at, const void* bytes, int32_t n) {
    s.SetPosition(at);
    s.Write(bytes, n);
  };
  // Opening and reading are both inside the call, so a code counts whether the constructor or a
  // later read raises it.
  auto read_code = [&](TVelMemoryStream& s, const TVelCompressedStreamDescriptor& desc) {
    return ::vel::testing::NativeErrorOf([&] {
      TVelCompressedBLOBStream blob(s, false, desc);
      ReadAll(blob);
    });
  };
  TVelCompressedBLOBStream probe(good, false, d);
  const int64_t second = probe.Headers().Position(1);
  const auto h1 = probe.Headers().Header(1);

  {  // altered compressed bytes: checksum or decoding fails
    TVelMemoryStream s;
    copy_of(s);
    uint8_t b = 0;
    // Skips the 20-byte header and lands halfway into the compressed data of block 1.
    s.SetPosition(second + 20 + h1.compressed_size / 2);
    s.Read(&b, 1);
    b ^= 0x40;
    patch(s, second + 20 + h1.compressed_size / 2, &b, 1);
    const int code = read_code(s, d);
    // The flipped bit may be caught by either check, so both codes pass; 10089 is the checksum
    // one, as the next case shows.
    EXPECT_TRUE(code == 10089 || code == 10087) << code;
  }
  {  // a wrong checksum in the header
    TVelMemoryStream s;
    copy_of(s);
    const uint32_t crc = h1.crc32 ^ 1;
    patch(s, second + 8, &crc, 4);
    EXPECT_EQ(read_code(s, d), 10089);
  }
  {  // the last header claims more bytes than its data holds
    TVelMemoryStream s;
    copy_of(s);
    const int64_t third = probe.Headers().Position(2);
    // One more than the 300 bytes really in the last block, yet below the block size of 1000, so a
    // range check on this field alone would let it through.
    const int32_t u = 301;
    patch(s, third + 4, &u, 4);
    EXPECT_EQ(read_code(s, d), 10088);
  }
  // Each case patches the header of block 1, an inner block of three, which must therefore hold
  // exactly 1000 bytes. The value is an int64_t of which the first 4 or 8 bytes are written, so
  // the 4-byte cases rely on little-endian order.
  struct HeaderCase {
    const char* name;
    int offset;
    int64_t value;
    int bytes;
    int code;
  };
  for (const HeaderCase& c : {
           HeaderCase{"U above the block size", 4, kBlock + 1, 4, 10088},
           HeaderCase{"U zero", 4, 0, 4, 10088},
           HeaderCase{"inner block not full", 4, kBlock - 1, 4, 10088},
           HeaderCase{"C zero", 0, 0, 4, 10083},
           HeaderCase{"C negative", 0, -5, 4, 10083},
           HeaderCase{"distance not C + 20", 12, h1.compressed_size + 21, 8, 10083},
           HeaderCase{"data past the end", 0, 1 << 30, 4, 10083},
       }) {
    SCOPED_TRACE(c.name);
    TVelMemoryStream s;
    copy_of(s);
    patch(s, second + c.offset, &c.value, c.bytes);
    EXPECT_EQ(read_code(s, d), c.code);
  }
  {  // consistent C and distance that run past the base stream
    TVelMemoryStream s;
    copy_of(s);
    // The same size as in the last table case, but with a matching distance, so the header agrees
    // with itself and the end of the base is what stops it, giving 10082 instead of 10083.
    const int32_t c = 1 << 30;
    const int64_t distance = static_cast<int64_t>(c) + 20;
    patch(s, second, &c, 4);
    patch(s, second + 12, &distance, 8);
    EXPECT_EQ(read_code(s, d), 10082);
  }
  {  // more blocks claimed than stored: the short last block cannot be an inner one
    TVelMemoryStream s;
    copy_of(s);
    auto more = d;
    more.block_count = 4;
    EXPECT_EQ(read_code(s, more), 10088);
  }
  {  // more blocks claimed than stored, all full: no room for the next header
    TVelMemoryStream s;
    const auto full = Store(s, Text(2 * kBlock, 9), caBzip);
    auto more = full;
    more.block_count = 3;
    EXPECT_EQ(read_code(s, more), 10082);
  }
  for (int32_t block_size : {0, -1000}) {  // blocks stored without a usable block size
    TVelMemoryStream s;
    copy_of(s);
    auto bad = d;
    bad.block_size = block_size;
    EXPECT_EQ(read_code(s, bad), 10088) << block_size;
  }
  {  // a start position the base cannot take
    TVelMemoryStream s;
    copy_of(s);
    auto bad = d;
    bad.start_position = -1;
    EXPECT_EQ(read_code(s, bad), 10103);
  }
}

TEST(CompressedBlobStream, PlainValueIsTheBaseBytes) {
  TVelMemoryStream base;
  const std::vector<uint8_t> prefix = {9, 9, 9};
  base.Write(prefix.data(), 3);
  const auto data = Text(2500, 7);
  TVelCompressedStreamDescriptor d;
  {
    // Without compression there are no blocks or headers: 2500 bytes behind the 3-byte prefix make
    // a base of 2503, and shrinking to 100 cuts it to 103.
    TVelCompressedBLOBStream blob(base, true, NewDescriptor(caNone, 0, kBlock, 3));
    EXPECT_EQ(blob.Write(data.data(), 2500), 2500);
    EXPECT_EQ(blob.Position(), 2500);
    EXPECT_EQ(blob.CompressedSize(), 2500);
    EXPECT_EQ(blob.CompressionRate(), 0);
    d = blob.Descriptor();
  }
  EXPECT_EQ(d.block_count, 0);
  EXPECT_EQ(base.GetSize(), 2503);
  TVelCompressedBLOBStream blob(base, false, d);
  EXPECT_EQ(ReadAll(blob), data);
  blob.SetSize(100);
  EXPECT_EQ(base.GetSize(), 103);
  auto longer = d;
  // Opening checks the claimed length against the base, which cannot hold 5000 bytes from offset
  // 3, so the constructor itself raises.
  longer.uncompressed_size = 5000;
  EXPECT_VEL_ERROR(10081, TVelCompressedBLOBStream b(base, false, longer));
}

TEST(CompressedBlobStream, BlockSizeByModeForNewStreams) {
  struct Case {
    uint8_t mode;
    int32_t block_size;
  };
  for (const Case& c : {Case{0, 102400}, Case{1, 524288}, Case{3, 524288}, Case{5, 1048576},
                        Case{6, 1048576}, Case{7, 1572864}, Case{9, 1572864}}) {
    TVelMemoryStream base;
    // A block size of 0 asks a new stream to choose by mode, from 100 KiB at mode 0 to 1.5 MiB at
    // modes 7 and 9. The descriptor must carry the chosen size, because reopening stored blocks
    // with 0 raises 10088.
    TVelCompressedBLOBStream blob(base, true, NewDescriptor(caZlib, c.mode, 0));
    EXPECT_EQ(blob.BlockSize(), c.block_size) << int(c.mode);
    EXPECT_EQ(blob.Descriptor().block_size, c.block_size);
  }
}

TEST(CompressedBlobStream, LargeValueOverATemporaryStream) {
  // 2.5 MB in 1 MiB blocks (mode 5) spills the stored form of noisy data into a temporary file.
  std::mt19937 rng(8);
  std::vector<uint8_t> data(2500000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  TVelTemporaryStream base;
  TVelCompressedBLOBStream blob(base, true, NewDescriptor(caZlib, 5, 0));
  // Pieces of 100000 don't divide the block size of 1048576, so the eleventh write crosses from
  // block 0 into block 1. In all, two full blocks and one of 402848 bytes result.
  for (size_t at = 0; at < data.size(); at += 100000)
    ASSERT_EQ(blob.Write(data.data() + at, 100000), 100000);
  EXPECT_FALSE(base.InMemory());
  EXPECT_EQ(blob.Descriptor().block_count, 3);
  EXPECT_EQ(ReadAll(blob), data);
}

}  // namespace
}  // namespace vel
