/*
 * Exercises an append-only store of fixed-size records that holds the first ones in memory and
 * writes the rest to a temporary file through a write buffer. Records carry their own number, so a
 * read that lands in the wrong place is noticed at once. The counters for reads, writes and
 * buffered records show when the file is really touched. Appending, reading and clearing act on
 * one store, so the expected counts build up from step to step.
 */
#include "engine/core/storage/temporary_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "platform/os/file.h"

namespace vel {
namespace {

constexpr int32_t kSize = 24;

// The first 8 bytes hold v and the other 16 hold the low byte of v * 7. For v = 2 they are 14, for
// v = 40 they are 280 - 256 = 24, so a shifted or half-read record does not compare equal.
std::vector<uint8_t> Rec(int64_t v) {
  std::vector<uint8_t> r(kSize, static_cast<uint8_t>(v * 7));
  std::memcpy(r.data(), &v, 8);
  return r;
}

int64_t ValueOf(const std::vector<uint8_t>& r) {
  int64_t v;
  std::memcpy(&v, r.data(), 8);
  return v;
}

// Expects each record number to equal its value, so from must be the store's present record count.
// A failed ASSERT leaves only this helper, and the calling test goes on.
void Append(TVelTemporaryRecords& t, int64_t from, int64_t to) {
  for (int64_t v = from; v < to; ++v) {
    int64_t no = -1;
    ASSERT_TRUE(t.Append(Rec(v).data(), no));
    ASSERT_EQ(no, v);
  }
}

TEST(TemporaryRecords, RecordSizeZeroIsRefused) {
  try {
    TVelTemporaryRecords t(0, 10, 1000, false, 0);
    // Reached only if the constructor accepts the size.
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 10124);
  }
}

TEST(TemporaryRecords, LimitIsComputedIn64BitsAndCapped) {
  const uint64_t large = uint64_t{1} << 45;  // 32 TiB free
  EXPECT_EQ(TVelTemporaryRecords::ComputeLimit(large, 64), INT32_MAX);
  // A tenth of the free bytes divided by the record size: 10 * 2^32 / 10 / 2^20 = 4096. With
  // 10-byte records, 99 free bytes give 0 and 100 give 1.
  EXPECT_EQ(TVelTemporaryRecords::ComputeLimit(uint64_t{10} << 32, 1 << 20), 4096);
  EXPECT_EQ(TVelTemporaryRecords::ComputeLimit(99, 10), 0);
  EXPECT_EQ(TVelTemporaryRecords::ComputeLimit(100, 10), 1);
}

TEST(TemporaryRecords, MemoryOnlyStoreKeepsEverythingInMemory) {
  // The limit is 0, yet all 50 records stay in memory because the memory-only flag comes first.
  TVelTemporaryRecords t(kSize, 10, 7, true, 0);
  Append(t, 0, 50);
  EXPECT_FALSE(t.HasFile());
  EXPECT_EQ(t.RecordsInMemory(), 50);
  std::vector<uint8_t> b(kSize);
  for (int64_t i = 0; i < 50; ++i) {
    t.ReadRecordAt(i, b.data());
    ASSERT_EQ(b, Rec(i));
  }
}

// With a limit of 0 every record goes to the file from the first one and reads back the
// same; a limit in between splits the table at the limit.
class TemporaryRecordsSpill : public ::testing::TestWithParam<int64_t> {};

TEST_P(TemporaryRecordsSpill, ReadsBackIdentically) {
  const int64_t limit = GetParam();
  TVelTemporaryRecords t(kSize, 10, 4, false, limit);
  Append(t, 0, 1);
  // One record is enough to create the file only when the limit is 0; a limit of 1 still has room
  // for record 0.
  EXPECT_EQ(t.HasFile(), limit == 0);
  Append(t, 1, 123);
  EXPECT_TRUE(t.HasFile());
  EXPECT_EQ(t.RecordsInMemory(), std::min<int64_t>(limit, 123));
  std::vector<uint8_t> b(kSize);
  for (int64_t i = 0; i < 123; ++i) {
    t.ReadRecordAt(i, b.data());
    ASSERT_EQ(b, Rec(i)) << i;
  }
  // Backwards too: every file read lands at (i - limit) * record size.
  for (int64_t i = 122; i >= 0; --i) {
    t.ReadRecordAt(i, b.data());
    ASSERT_EQ(ValueOf(b), i);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, TemporaryRecordsSpill, ::testing::Values(0, 1, 5, 13));

TEST(TemporaryRecords, WriteBufferIsWrittenWhenFullOrBeforeARead) {
  TVelTemporaryRecords t(kSize, 10, 1000, false, 0);
  Append(t, 0, 10);
  EXPECT_EQ(t.BufferedRecords(), 10);
  EXPECT_EQ(t.FileWrites(), 0);
  Append(t, 10, 11);  // the full buffer goes out before the eleventh record
  EXPECT_EQ(t.FileWrites(), 1);
  EXPECT_EQ(t.BufferedRecords(), 1);
  Append(t, 11, 14);
  // Reading the record still in the buffer writes the buffer first.
  std::vector<uint8_t> b(kSize);
  // Records 10 to 13 are in the buffer at this point, and all four go out in this one write.
  t.ReadRecordAt(13, b.data());
  EXPECT_EQ(ValueOf(b), 13);
  EXPECT_EQ(t.BufferedRecords(), 0);
  EXPECT_EQ(t.FileWrites(), 2);
  // Reading an earlier record with nothing buffered writes nothing.
  t.ReadRecordAt(2, b.data());
  EXPECT_EQ(t.FileWrites(), 2);
}

TEST(TemporaryRecords, FileRecordsAreReadABlockAtATimeInEitherDirection) {
  TVelTemporaryRecords t(kSize, 10, 1000, false, 100);
  const int64_t per_block = TVelTemporaryRecords::kReadBlockBytes / kSize;  // 2730
  // 5565 records, of which the first 100 are in memory. The file holds 5465, that is two full
  // blocks of 2730 and one of 5, hence three reads going forward.
  Append(t, 0, 100 + 2 * per_block + 5);
  std::vector<uint8_t> b(kSize);
  for (int64_t i = 0; i < t.RecordCount(); ++i) {
    t.ReadRecordAt(i, b.data());
    ASSERT_EQ(b, Rec(i)) << i;
  }
  EXPECT_EQ(t.FileReads(), 3);
  for (int64_t i = t.RecordCount() - 1; i >= 0; --i) {
    t.ReadRecordAt(i, b.data());
    ASSERT_EQ(b, Rec(i)) << i;
  }
  // The last block is still cached from the forward pass, so going back costs just the two blocks
  // before it: 3 + 2 = 5.
  EXPECT_EQ(t.FileReads(), 5);
  // Records appended after a block was read are read from the file, not from the cache.
  Append(t, t.RecordCount(), t.RecordCount() + 3);
  t.ReadRecordAt(t.RecordCount() - 1, b.data());
  EXPECT_EQ(ValueOf(b), t.RecordCount() - 1);
}

TEST(TemporaryRecords, WriteBufferOfZeroRecordsHoldsOne) {
  TVelTemporaryRecords t(kSize, 0, 1000, false, 0);
  EXPECT_EQ(t.WriteBufferCapacity(), 1);
  Append(t, 0, 3);
  // With room for one record, the second and third appends each write out the one before, and the
  // third record stays buffered.
  EXPECT_EQ(t.FileWrites(), 2);
}

TEST(TemporaryRecords, ReadOutsideTheTableRaises) {
  TVelTemporaryRecords t(kSize, 10, 1000, false, 2);
  Append(t, 0, 5);
  std::vector<uint8_t> b(kSize);
  // The two numbers just outside the valid range 0 to 4.
  for (int64_t i : {int64_t{-1}, int64_t{5}}) {
    try {
      t.ReadRecordAt(i, b.data());
      FAIL() << i;
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 10127);
      EXPECT_EQ(e.Message(), "Error retreiving record - Native error: 10127");
    }
  }
}

TEST(TemporaryRecords, NavigationFollowsRecordNumbers) {
  TVelTemporaryRecords t(kSize, 10, 1000, false, 3);
  std::vector<uint8_t> b(kSize);
  RecordStep s;
  s.mode = RecordStep::kNext;
  s.bof = true;
  t.Navigate(s, b.data());
  EXPECT_EQ(s.result, RecordStep::kEOF);  // empty
  Append(t, 0, 6);
  struct Case {
    uint8_t mode;
    int64_t position;
    bool bof, eof;
    uint8_t result;
    int64_t found;
  };
  // The flags outweigh the position: kPrior at eof finds record 5, the last of six, although the
  // position is 0. kCurrent gives 3 both with bof set and at position 6, one past the end. A found
  // value of -1 marks cases that deliver no record.
  for (const Case& c : {Case{RecordStep::kNext, 0, true, false, 0, 0},
                        Case{RecordStep::kPrior, 0, true, false, 1, -1},
                        Case{RecordStep::kCurrent, 0, true, false, 3, -1},
                        Case{RecordStep::kPrior, 0, false, true, 0, 5},
                        Case{RecordStep::kNext, 0, false, true, 2, -1},
                        Case{RecordStep::kCurrent, 4, false, false, 0, 4},
                        Case{RecordStep::kCurrent, 6, false, false, 3, -1},
                        Case{RecordStep::kNext, 2, false, false, 0, 3},
                        Case{RecordStep::kNext, 5, false, false, 2, -1},
                        Case{RecordStep::kPrior, 3, false, false, 0, 2},
                        Case{RecordStep::kPrior, 0, false, false, 1, -1}}) {
    RecordStep step;
    step.mode = c.mode;
    step.position = c.position;
    step.bof = c.bof;
    step.eof = c.eof;
    t.Navigate(step, b.data());
    EXPECT_EQ(step.result, c.result) << int(c.mode) << " " << c.position;
    if (c.result == RecordStep::kFound) {
      EXPECT_EQ(step.position, c.found);
      EXPECT_EQ(ValueOf(b), c.found);
    }
  }
}

TEST(TemporaryRecords, ClearDeletesTheFileAndStartsInMemoryAgain) {
  std::string name;
  {
    TVelTemporaryRecords t(kSize, 10, 1000, false, 2);
    Append(t, 0, 30);
    ASSERT_TRUE(t.HasFile());
    name = t.FileName();
    // The last "Vel" in the path must sit right after the last slash, so the file name begins with
    // it.
    EXPECT_EQ(name.rfind("Vel"), name.find_last_of('/') + 1);
    t.Clear();
    EXPECT_FALSE(t.HasFile());
    EXPECT_FALSE(platform::FileExists(name));
    EXPECT_EQ(t.RecordCount(), 0);
    // The limit of 2 counts afresh after Clear: records 0 and 1 fit in memory and record 2 makes a
    // new file.
    Append(t, 0, 2);
    EXPECT_FALSE(t.HasFile());
    Append(t, 2, 4);
    ASSERT_TRUE(t.HasFile());
    name = t.FileName();
  }
  // The store has gone out of scope here, and its destructor has removed the second file.
  EXPECT_FALSE(platform::FileExists(name));
}

}  // namespace
}  // namespace vel
