/*
 * Saves compressed BLOB values and checks that they come back whole, first through the block
 * table, which names a value by a handle, then through the temporary store, which names it by byte
 * offset. Value compresses a text into base; the tests pass base and its header to Save or Append,
 * and ReadBack decompresses what Load gives back. Stale handles, short reads and damaged lengths
 * must end in a set error code.
 */
#include "engine/core/storage/blob_blocks.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/base/blob_stream.h"
#include "engine/core/base/vel_exception.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using ::vel::testing::NativeErrorOf;

// The i / 7 term breaks the plain 26-character cycle, so neighbouring blocks of 1000 characters
// differ and a misplaced one would show.
std::string Text(int n, char seed) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(seed + (i * 31 + i / 7) % 26));
  return s;
}

TVelCompressedStreamDescriptor Zlib() {
  TVelCompressedStreamDescriptor d;
  d.block_size = 1000;
  d.compression_algorithm = caZlib;
  d.compression_mode = 1;
  return d;
}

// A BLOB value as a table receives it: the compressed stream and its base stream.
struct Value {
  // stream is built over base, so base must stay declared first. The tests save base while stream
  // is still open and rely on Write having put the blocks there.
  explicit Value(const std::string& text) : stream(base, true, Zlib()) {
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
  }
  TVelBlobValueHeader Header() const {
    return {static_cast<int32_t>(stream.Descriptor().block_count), stream.UncompressedSize()};
  }
  TVelMemoryStream base;
  TVelCompressedBLOBStream stream;
};

// Opens a stored value the way the tables do and reads it all.
std::string ReadBack(TVelStream& content, const TVelBlobValueHeader& header) {
  // The header supplies the block count and size; the rest comes from Zlib() and must match what
  // Value wrote with.
  TVelCompressedStreamDescriptor d = Zlib();
  d.block_count = header.block_count;
  d.uncompressed_size = header.uncompressed_size;
  TVelCompressedBLOBStream stream(content, false, d);
  std::string out(static_cast<size_t>(stream.GetSize()), '\0');
  stream.Read(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

TEST(BlobBlockTable, ValuesRoundTripThroughTheirHandles) {
  TVelBlobBlockTable blocks;
  const std::string a = Text(3500, 'a'), b = Text(10, 'k');
  Value va(a), vb(b);
  const uint32_t ha = blocks.Save(va.base, va.Header());
  const uint32_t hb = blocks.Save(vb.base, vb.Header());
  EXPECT_NE(ha, 0u);
  EXPECT_NE(ha, hb);
  TVelTemporaryStream content(true);
  const TVelBlobValueHeader header = blocks.Load(ha, content);
  // 3500 characters in blocks of 1000 make three full blocks and one of 500.
  EXPECT_EQ(header.block_count, 4);
  EXPECT_EQ(header.uncompressed_size, 3500);
  EXPECT_EQ(ReadBack(content, header), a);
  // content still holds the longer first value, which Load must replace.
  EXPECT_EQ(ReadBack(content, blocks.Load(hb, content)), b);
}

TEST(BlobBlockTable, ReleasedHandleNamesNothingAndIsNeverHandedOutAgain) {
  TVelBlobBlockTable blocks;
  Value v(Text(100, 'c'));
  const uint32_t old = blocks.Save(v.base, v.Header());
  blocks.Release(old);
  EXPECT_FALSE(blocks.IsLive(old));
  // A stale copy of the handle (an old record image) must not reach the next value.
  const uint32_t fresh = blocks.Save(v.base, v.Header());
  EXPECT_NE(fresh, old);
  TVelMemoryStream out;
  EXPECT_EQ(NativeErrorOf([&] { blocks.Load(old, out); }), 10112);
  EXPECT_EQ(NativeErrorOf([&] { blocks.Release(old); }), 20285);
  blocks.Clear();
  EXPECT_EQ(blocks.LiveCount(), 0u);
  // Clear must not restart the numbering, or a stale handle could name a new value.
  EXPECT_GT(blocks.Save(v.base, v.Header()), fresh);
}

// A stream that claims more bytes than it gives.
class ShortStream : public TVelMemoryStream {
 public:
  // The three bytes written are reported as 8, the stream and block size in the expected message.
  int64_t GetSize() override { return TVelMemoryStream::GetSize() + 5; }
};

TEST(BlobBlockTable, ShortReadOfTheValueIsRefusedAndStoresNothing) {
  TVelBlobBlockTable blocks;
  ShortStream s;
  s.Write("abc", 3);
  try {
    blocks.Save(s, {});
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 10117);
    EXPECT_EQ(e.Message(),
              "Cannot read from stream. Position = 0, Stream size = 8, Block size = 8, Bytes "
              "Read = 3 - Native error: 10117");
  }
  EXPECT_EQ(blocks.LiveCount(), 0u);
}

class TemporaryBlobStoreTest : public ::testing::TestWithParam<bool> {};

TEST_P(TemporaryBlobStoreTest, StoringTwiceAppendsTwoValues) {
  TVelTemporaryBlobStore store(GetParam());
  const std::string first = Text(2500, 'a'), second = Text(700, 'p');
  Value v1(first), v2(second);
  const int64_t o1 = store.Append(v1.base, v1.Header());
  const int64_t o2 = store.Append(v2.base, v2.Header());
  EXPECT_EQ(o1, 0);
  // A 20-byte header precedes each value, so the second starts after the first header and value.
  EXPECT_EQ(o2, 20 + v1.base.GetSize());
  EXPECT_EQ(store.Size(), o2 + 20 + v2.base.GetSize());
  TVelTemporaryStream content(true);
  EXPECT_EQ(ReadBack(content, store.Load(o2, content)), second);
  EXPECT_EQ(ReadBack(content, store.Load(o1, content)), first);
}

TEST_P(TemporaryBlobStoreTest, BadOffsetsAndDamagedLengthsAreRefused) {
  TVelTemporaryBlobStore store(GetParam());
  Value v(Text(300, 'x'));
  store.Append(v.base, v.Header());
  TVelMemoryStream out;
  EXPECT_EQ(NativeErrorOf([&] { store.Load(-1, out); }), 10141);
  EXPECT_EQ(NativeErrorOf([&] { store.Load(store.Size() + 1, out); }), 10141);
  // Only 10 bytes follow this offset, too few for a 20-byte header.
  EXPECT_EQ(NativeErrorOf([&] { store.Load(store.Size() - 10, out); }), 10142);
  const int64_t huge = int64_t{1} << 40;
  // The value's length fills bytes 12 to 19, the end of the header. This step comes last because
  // it spoils the only stored value.
  store.Stream().SetPosition(12);
  store.Stream().Write(&huge, 8);
  EXPECT_EQ(NativeErrorOf([&] { store.Load(0, out); }), 10142);
}

INSTANTIATE_TEST_SUITE_P(Streams, TemporaryBlobStoreTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "MemoryOnly" : "MayUseFile";
                         });

}  // namespace
}  // namespace vel
