/*
 * Exercises the byte streams held in memory, in a file, and in memory until a size threshold moves
 * them to a file. Tests fill a stream with a known byte pattern, move its position, and then
 * compare size, position and content. Plain reads and writes report a short count, while the
 * checked functions and the stream-to-stream copies turn a shortfall into an exception with a
 * specific code. Reading and writing share one position per stream, so the order of seeks and
 * transfers matters throughout.
 */
#include "engine/core/base/vel_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/file.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

// 251 is prime, so the values repeat only after 251 bytes and a block copied to a wrong offset
// shows up unless it is off by a multiple of 251. Different seeds give shifted patterns, which
// tells two sources apart.
std::vector<char> Pattern(size_t n, int seed = 0) {
  std::vector<char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>((i * 131 + seed) % 251);
  return v;
}

// Reads from the start whatever the position was, and leaves the position at the end, so positions
// must be checked before calling it. An empty stream is not read, because an empty vector may have
// no buffer to pass.
std::vector<char> ReadAll(TVelStream& s) {
  std::vector<char> out(static_cast<size_t>(s.GetSize()));
  s.SetPosition(0);
  if (!out.empty()) {
    EXPECT_EQ(s.Read(out.data(), static_cast<int32_t>(out.size())), out.size());
  }
  return out;
}

TEST(MemoryStream, ReadNearEndReturnsWhatIsLeftThenNothing) {
  TVelMemoryStream s;
  auto data = Pattern(10);
  ASSERT_EQ(s.Write(data.data(), 10), 10);
  s.SetPosition(8);
  char buf[5];
  // Two of the ten bytes lie beyond position 8, so a request for five yields two. At the end the
  // result is 0, not an error.
  EXPECT_EQ(s.Read(buf, 5), 2);
  EXPECT_EQ(0, std::memcmp(buf, data.data() + 8, 2));
  EXPECT_EQ(s.Read(buf, 5), 0);
}

TEST(MemoryStream, WritePastEndGrowsAndZeroFillsTheGap) {
  TVelMemoryStream s;
  auto data = Pattern(10, 7);
  s.Write(data.data(), 10);
  EXPECT_EQ(s.Seek(100, soBeginning), 100);
  char one = 'x';
  EXPECT_EQ(s.Write(&one, 1), 1);
  EXPECT_EQ(s.GetSize(), 101);
  auto all = ReadAll(s);
  EXPECT_EQ(all[100], 'x');
  for (int i = 10; i < 100; ++i) EXPECT_EQ(all[i], 0) << i;
}

TEST(MemoryStream, SetSizeMovesPositionBackAndZeroFreesTheBlock) {
  TVelMemoryStream s;
  auto data = Pattern(12);
  s.Write(data.data(), 12);
  s.SetPosition(9);
  // Position 9 would lie beyond the new end, so it is pulled back to 4.
  s.SetSize(4);
  EXPECT_EQ(s.Position(), 4);
  EXPECT_EQ(s.GetSize(), 4);
  s.SetSize(0);
  EXPECT_EQ(s.Memory(), nullptr);
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(MemoryStream, AdoptsABlockAndFreesIt) {
  // Counted outside the inner scope, so the comparison after it includes what the stream's
  // destructor gave back.
  const int64_t before = MemoryManager().Allocated();
  {
    void* block = MemoryManager().GetMem(33);
    std::memset(block, 5, 33);
    // The stream learns the size from the block itself and becomes its owner, so the caller must
    // not free it.
    TVelMemoryStream s(block);
    EXPECT_EQ(s.GetSize(), 33);
    EXPECT_EQ(s.Position(), 0);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 1);
    EXPECT_EQ(c, 5);
  }
  EXPECT_EQ(MemoryManager().Allocated(), before);
}

// A position below zero or an end past INT32_MAX must never reach memcpy.
TEST(MemoryStream, OutOfRangePositionsDoNothing) {
  struct Case {
    const char* name;
    int64_t position;
    int32_t count;
  };
  // The third case has a position that fits in 32 bits, but adding 4 gives 2147483649, one of the
  // sums that must be formed at 64 bits.
  const Case cases[] = {
      {"negative", -1, 4},
      {"far negative", -3000000000LL, 4},
      {"end overflows int32", INT32_MAX - 2, 4},
      {"position past int32", 5000000000LL, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVelMemoryStream s;
    auto data = Pattern(8);
    s.Write(data.data(), 8);
    EXPECT_EQ(s.Seek(c.position, soBeginning), c.position);  // never wraps
    char buf[8] = {};
    EXPECT_EQ(s.Write(data.data(), c.count), 0);
    EXPECT_EQ(s.Read(buf, c.count), 0);
    EXPECT_EQ(s.GetSize(), 8);
    // A refused transfer leaves even an unusable position as it was; only the next seek changes
    // it.
    EXPECT_EQ(s.Position(), c.position);
    EXPECT_EQ(ReadAll(s), data);
  }
}

TEST(MemoryStream, ManySmallWritesKeepExactSizeAndContent) {
  TVelMemoryStream s;
  const int calls_before = MemoryManager().ReallocMemCalls();
  std::vector<char> expect;
  for (int i = 0; i < 20000; ++i) {
    char b[3] = {char(i), char(i >> 8), char(i >> 16)};
    ASSERT_EQ(s.Write(b, 3), 3);
    expect.insert(expect.end(), b, b + 3);
    // The reported size is the count of bytes written, 3 more each time, even while the block
    // behind it holds spare room.
    ASSERT_EQ(s.GetSize(), static_cast<int64_t>(expect.size()));
  }
  // Geometric growth: a handful of reallocations, not one per write.
  EXPECT_LT(MemoryManager().ReallocMemCalls() - calls_before, 40);
  EXPECT_EQ(ReadAll(s), expect);
  // An explicit size cuts the spare room: the block is the exact size again.
  s.SetSize(100);
  EXPECT_EQ(MemoryManager().GetMemSize(s.Memory()), 100);
}

TEST(StreamCopy, SaveToStreamWritesAtDestinationPositionAndRestoresBoth) {
  TVelMemoryStream source, destination;
  auto data = Pattern(250000, 3);
  source.Write(data.data(), static_cast<int32_t>(data.size()));
  source.SetPosition(17);
  auto head = Pattern(5, 9);
  destination.Write(head.data(), 5);
  destination.SetPosition(3);
  std::vector<double> progress;
  source.SetOnProgress([&](TVelStream&, double p) { progress.push_back(p); });
  // The whole source is written, not just what follows position 17, and it lands at the
  // destination's position 3. Two of the five head bytes are therefore overwritten and the result
  // is 3 + 250000 bytes long.
  source.SaveToStream(destination);
  EXPECT_EQ(source.Position(), 17);
  EXPECT_EQ(destination.Position(), 3);
  auto all = ReadAll(destination);
  ASSERT_EQ(all.size(), 3 + data.size());
  EXPECT_EQ(0, std::memcmp(all.data(), head.data(), 3));
  EXPECT_EQ(0, std::memcmp(all.data() + 3, data.data(), data.size()));
  // At least one report comes between the opening 0 and the closing 100, as the data is large
  // enough to be copied in several blocks.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
}

TEST(StreamCopy, LoadFromStreamReplacesContentWithARange) {
  TVelMemoryStream source, target;
  auto data = Pattern(300000, 1);
  source.Write(data.data(), static_cast<int32_t>(data.size()));
  source.SetPosition(11);
  auto old = Pattern(50);
  target.Write(old.data(), 50);
  target.SetPosition(40);
  // The arguments are the count and then the source offset: bytes 1000 to 210999 replace the old
  // 50. Neither stream's own position takes part or changes.
  target.LoadFromStream(source, 210000, 1000);
  EXPECT_EQ(source.Position(), 11);
  EXPECT_EQ(target.Position(), 40);
  auto all = ReadAll(target);
  ASSERT_EQ(all.size(), 210000u);
  EXPECT_EQ(0, std::memcmp(all.data(), data.data() + 1000, all.size()));
}

TEST(StreamCopy, LoadFromStreamOfNothingLeavesItEmptyReportingZeroAndHundred) {
  TVelMemoryStream source, target;
  auto data = Pattern(20);
  source.Write(data.data(), 20);
  target.Write(data.data(), 20);
  std::vector<double> progress;
  target.SetOnProgress([&](TVelStream&, double p) { progress.push_back(p); });
  target.LoadFromStream(source, 0, 7);
  EXPECT_EQ(target.GetSize(), 0);
  EXPECT_EQ(progress, (std::vector<double>{0, 100}));
}

TEST(StreamCopy, FailuresCarryTheirCodes) {
  TVelMemoryStream source, target;
  auto data = Pattern(20);
  source.Write(data.data(), 20);
  // The block size is taken from the stream whose method is called, so zero on the source fails
  // the save and zero on the target fails the load.
  source.SetBlockSize(0);
  EXPECT_VEL_ERROR(10418, source.SaveToStream(target));
  target.SetBlockSize(0);
  EXPECT_VEL_ERROR(10419, target.LoadFromStream(source));
  // A usable block size is needed again, or the next call would stop at 10419 before reading.
  target.SetBlockSize(8);
  // Asking for more than the source holds is a short read.
  EXPECT_VEL_ERROR(10148, target.LoadFromStream(source, 30, 0));
}

TEST(StrictFunctions, RaiseWithTheCallersCode) {
  TVelMemoryStream s;
  auto data = Pattern(6);
  WriteStreamChecked(data.data(), 6, s, kErrStreamSaveShortWrite);
  s.SetPosition(2);
  char buf[8];
  ReadStreamChecked(buf, 4, s, kErrStreamSaveShortRead);
  s.SetPosition(4);
  try {
    ReadStreamChecked(buf, 4, s, kErrStreamLoadShortRead);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), kErrStreamLoadShortRead);
    // The message gives the position before the read: from 4 in a stream of 6 bytes, only 2 of the
    // 4 wanted could be read.
    EXPECT_NE(e.Message().find("Position = 4, Stream size = 6, Block size = 4, Bytes Read = 2"),
              std::string::npos)
        << e.Message();
  }
  // A memory stream accepts this position but then writes 0 bytes, which the checked function
  // reports with the code it was given.
  s.SetPosition(-1);
  EXPECT_VEL_ERROR(10149, WriteStreamChecked(data.data(), 1, s, kErrStreamLoadShortWrite));

  TVelFileStream f(GetTemporaryFileName(), true, TVelFileStream::kCreateMode);
  // A file stream refuses a position below zero, whereas one past the end, 12 in a new file, is
  // accepted.
  EXPECT_VEL_ERROR(10422, SeekStreamChecked(f, kErrBlobStreamEndSeek, -5));
  SeekStreamChecked(f, kErrBlobStreamEndSeek, 12);
  EXPECT_EQ(f.Position(), 12);
}

TEST(FileStream, CreateOpenAndErrors) {
  const std::string name = GetTemporaryFileName();
  {
    // The scope closes the file, so the second stream opens what the first one left on disk.
    TVelFileStream f(name, false, TVelFileStream::kCreateMode);
    auto data = Pattern(1000);
    EXPECT_EQ(f.Write(data.data(), 1000), 1000);
    f.SetPosition(900);
    f.SetSize(500);
    EXPECT_EQ(f.Position(), 500);
    EXPECT_EQ(f.GetSize(), 500);
  }
  {
    TVelFileStream f(name, false, 0);  // read only
    EXPECT_EQ(f.GetSize(), 500);
    char c = 0;
    // Writing to a read-only file reports 0 bytes and does not raise.
    EXPECT_EQ(f.Write(&c, 1), 0);
    EXPECT_EQ(f.Read(&c, 1), 1);
  }
  // Removed only after both streams are closed; the next open relies on the file being absent.
  platform::RemoveFile(name);
  EXPECT_VEL_ERROR(10105, TVelFileStream f(name, false, 2));
  EXPECT_VEL_ERROR(10104, TVelFileStream f("/nonexistent-dir/x", false, 0xFFFF));
}

TEST(TemporaryStream, SpillsToAFileAtTheThresholdAndTheFileGoesWithTheStream) {
  std::string file_name;
  auto first = Pattern(600000, 1);
  auto second = Pattern(500000, 2);
  {
    TVelTemporaryStream s;
    // 600000 bytes stay in memory, and the second write takes the total to 1100000, past the
    // threshold. The move to a file must carry the earlier bytes and the position along.
    ASSERT_EQ(s.Write(first.data(), 600000), 600000);
    EXPECT_TRUE(s.InMemory());
    EXPECT_TRUE(s.FileName().empty());
    ASSERT_EQ(s.Write(second.data(), 500000), 500000);
    EXPECT_FALSE(s.InMemory());
    // Kept outside the scope, since the name is needed after the stream is gone.
    file_name = s.FileName();
    EXPECT_NE(file_name.find("/Vel"), std::string::npos);
    EXPECT_EQ(s.GetSize(), 1100000);
    EXPECT_EQ(s.Position(), 1100000);
    auto all = ReadAll(s);
    EXPECT_EQ(0, std::memcmp(all.data(), first.data(), first.size()));
    EXPECT_EQ(0, std::memcmp(all.data() + 600000, second.data(), second.size()));
  }
  EXPECT_FALSE(platform::FileExists(file_name));
}

TEST(TemporaryStream, WritesInsideTheSizeNeverMoveIt) {
  TVelTemporaryStream s;
  // A stream of exactly the threshold size still stays in memory. What counts is the size after
  // the write, so rewriting 1000 bytes at position 10 changes nothing, while one more byte at the
  // end causes the move.
  auto data = Pattern(TVelTemporaryStream::kThreshold);
  s.Write(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_TRUE(s.InMemory());
  s.SetPosition(10);
  s.Write(data.data(), 1000);
  EXPECT_TRUE(s.InMemory());
  s.Seek(0, soEnd);
  s.Write(data.data(), 1);
  EXPECT_FALSE(s.InMemory());
  EXPECT_EQ(s.GetSize(), TVelTemporaryStream::kThreshold + 1);
}

TEST(TemporaryStream, KeepInMemoryNeverSpills) {
  // The flag turns the threshold off: the same two writes that cause a move to a file above stay
  // in memory here.
  TVelTemporaryStream s(true);
  auto first = Pattern(600000, 1);
  auto second = Pattern(500000, 2);
  s.Write(first.data(), 600000);
  s.Write(second.data(), 500000);
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(s.GetSize(), 1100000);
}

}  // namespace
}  // namespace vel
