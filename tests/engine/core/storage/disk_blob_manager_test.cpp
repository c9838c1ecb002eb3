/*
 * Moves BLOB values between a record buffer, the manager's cache and database pages, and checks
 * what each place holds after every move. SetValue compresses a value into a cache entry named by
 * a handle in the buffer; SaveBlobFields then writes it to pages, leaving a page reference and a
 * zero handle. GetValue follows that reference back and decompresses. Other tests call WriteBlob,
 * ReadBlob and FreeBlob directly with bytes of an exact stored length. The fixture's destructor
 * expects an empty cache, so a test must save or release each entry it creates.
 */
#include "engine/core/storage/disk_blob_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/base/blob_stream.h"
#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/pages/page.h"
#include "engine/core/schema/field_manager.h"
#include "engine/core/storage/disk_records.h"
#include "engine/core/storage/small_blob_page.h"
#include "tests/engine/core/storage/map_page_directory.h"
#include "tests/engine/core/storage/storage_test_support.h"

namespace vel {
namespace {

using testing::NativeErrorOf;
using testing::kTestDataSize;

constexpr int32_t kBlob = 1;  // field 0 INTEGER, field 1 BLOB

// The same n and seed give the same bytes, so a test can rebuild the expected value later instead
// of keeping a copy.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 23 are used because the low bits of such a generator repeat quickly, the lowest
    // simply alternating, which would let zlib shrink the values.
    v[i] = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

class BlobManagerTest : public ::testing::Test, public testing::DiskFixtureBase {
 protected:
  BlobManagerTest() {
    TVelFieldDef& id = fields_.FieldDefs.AddFieldDef();
    id.Name = "ID";
    id.ObjectID = 100;
    id.SetDataType(sqlInteger, 0);
    TVelFieldDef& pic = fields_.FieldDefs.AddFieldDef();
    pic.Name = "PIC";
    pic.ObjectID = 101;
    pic.SetDataType(sqlBlob, 0);
    // SetValue and GetValue repeat these three settings in their stream descriptors, so a change
    // here must be made there too.
    pic.BlobCompressionAlgorithm = caZlib;
    pic.BlobCompressionMode = 1;
    pic.BlobBlockSize = 4000;
    fields_.CalcOffsets();
    fields_.InitAutoincCounters();
    records_.SetLayout(fields_.FieldDefs.GetRecordSize());
  }
  ~BlobManagerTest() override {
    // Every test leaves the cache empty, as a table must before it closes.
    EXPECT_EQ(NativeErrorOf([&] { blobs_.CheckCacheReleased(); }), 0);
  }

  std::vector<uint8_t> NewBuffer() const {
    std::vector<uint8_t> b(fields_.FieldDefs.GetMemoryRecordSize(), 0);
    // Bit k is the null flag of field k, so the tests look at PIC's flag with buffer[0] & 2.
    b[0] = 0x03;  // both fields null
    // The zero fill would read as page 0, item 0; a field without a stored value must hold -1 in
    // both parts.
    TVelBlobReference{-1, -1}.Store(b.data() + fields_.FieldDefs.GetItem(kBlob).MemoryOffset);
    return b;
  }
  // Sets the BLOB field of buffer to value through a compressed stream, as a cursor does.
  void SetValue(std::vector<uint8_t>& buffer, const std::vector<uint8_t>& value) {
    TVelMemoryStream base;
    TVelCompressedStreamDescriptor d;
    d.block_size = 4000;
    d.compression_algorithm = caZlib;
    d.compression_mode = 1;
    TVelCompressedBLOBStream blob(base, true, d);
    // An empty value never reaches Write, so the stream stays at length zero, the case
    // EmptyValueStoresNothingAndNullsTheField relies on.
    if (!value.empty()) blob.Write(value.data(), static_cast<int32_t>(value.size()));
    blobs_.SetBlobFromStream(buffer.data(), kBlob, blob, base, true);
  }
  // The field's value as a cursor reads it back.
  std::vector<uint8_t> GetValue(std::vector<uint8_t>& buffer, TVelBlobDescriptor* out = nullptr) {
    TVelMemoryStream stored;
    TVelBlobDescriptor desc;
    blobs_.ReadBlobToStream(0, buffer.data(), kBlob, desc, stored);
    if (out) *out = desc;
    std::vector<uint8_t> value(static_cast<size_t>(desc.uncompressed_size));
    if (desc.uncompressed_size > 0) {
      stored.SetPosition(0);
      TVelCompressedStreamDescriptor d;
      d.block_size = 4000;
      d.block_count = desc.block_count;
      d.uncompressed_size = desc.uncompressed_size;
      d.compression_algorithm = caZlib;
      d.compression_mode = 1;
      TVelCompressedBLOBStream blob(stored, false, d);
      EXPECT_EQ(blob.Read(value.data(), static_cast<int32_t>(value.size())),
                static_cast<int32_t>(value.size()));
    }
    return value;
  }
  // Skips compression: n is the stored length itself, which lets a test hit a page limit to the
  // byte. Such an entry can be compared with ReadBlob's result but not decompressed through
  // GetValue.
  TVelBlobCacheEntry Raw(size_t n, uint32_t seed) {
    TVelBlobCacheEntry e;
    e.block_count = 1;
    e.uncompressed_size = static_cast<int64_t>(n);
    e.has_data = true;
    e.data = Bytes(n, seed);
    return e;
  }
  std::vector<int32_t> Freed() const {
    const TVelSessionPages* s = pm.FindSession(0);
    return s ? s->freed_pages : std::vector<int32_t>{};
  }
  bool WasFreed(int32_t page) const {
    const auto f = Freed();
    return std::find(f.begin(), f.end(), page) != f.end();
  }

  // Members are built in this order, and blobs_ takes fields_, records_ and blob_directory_, so it
  // has to stay last.
  TVelBaseFieldManager fields_{nullptr};
  testing::MapRecordPageDirectory record_directory_;
  testing::MapBlobPageDirectory blob_directory_{kTestDataSize};
  TVelDiskRecords records_{pm, record_directory_, 5};
  TVelDiskBlobManager blobs_{pm, fields_, &records_, blob_directory_};
};

TEST_F(BlobManagerTest, ValuesRoundTripThroughStoreAndReadBack) {
  // Incompressible values around the shared-page boundary and a multi-page one.
  for (size_t n : {size_t{1}, size_t{3000}, size_t{3990}, size_t{4100}, size_t{20000}}) {
    SCOPED_TRACE(n);
    // With 4000-byte blocks, 3990 bytes fit in one block, 4100 need a second and 20000 fill five.
    const std::vector<uint8_t> value = Bytes(n, static_cast<uint32_t>(n));
    std::vector<uint8_t> buffer = NewBuffer();
    SetValue(buffer, value);
    EXPECT_EQ(buffer[0] & 2, 0);  // not null any more
    EXPECT_EQ(blobs_.Cache().Count(), 1u);
    blobs_.SaveBlobFields(0, buffer.data());
    EXPECT_EQ(blobs_.Cache().Count(), 0u);  // stored: the entry is released
    EXPECT_EQ(blobs_.GetHandle(buffer.data(), kBlob), 0u);
    const TVelBlobReference ref = blobs_.GetReference(buffer.data(), kBlob);
    ASSERT_TRUE(ref.NamesPage());
    TVelBlobDescriptor desc;
    EXPECT_EQ(GetValue(buffer, &desc), value);
    EXPECT_EQ(desc.uncompressed_size, static_cast<int64_t>(n));
    EXPECT_GE(desc.block_count, 1);
    // False is enough for an entry that was only read; a modified one would stay, as
    // CacheEntriesLiveUntilReleased shows, and fail the destructor's check.
    blobs_.ReleaseCacheEntry(buffer.data(), kBlob, false);
  }
}

TEST_F(BlobManagerTest, SharedPageBoundaryAndExactFill) {
  // 4031 bytes of stored form share a page; 4032 get a sequence.
  const TVelBlobReference shared = blobs_.WriteBlob(0, Raw(4031, 1));
  EXPECT_GE(shared.item, 0);
  // The directory tracks used bytes, counting 22 on top of each item's data: 4031 + 22 = 4053
  // here.
  EXPECT_EQ(blob_directory_.entries[shared.page_no], 4031 + 22);
  const TVelBlobReference sequence = blobs_.WriteBlob(0, Raw(4032, 2));
  EXPECT_EQ(sequence.item, kBlobSequenceItem);
  EXPECT_EQ(blob_directory_.entries.count(sequence.page_no), 0u);  // sequences are not listed
  TVelBlobCacheEntry back;
  blobs_.ReadBlob(0, &back, sequence);
  EXPECT_EQ(back.data, Raw(4032, 2).data);
  TVelBlobReference s = sequence;
  // FreeBlob resets the reference passed to it, so a copy is freed and the original still names
  // the page for the last check.
  blobs_.FreeBlob(0, s);
  EXPECT_EQ(s.page_no, -1);
  EXPECT_EQ(s.item, -1);
  EXPECT_TRUE(WasFreed(sequence.page_no));
}

TEST_F(BlobManagerTest, SmallValuesShareAPageAndRemovingAMiddleOneRepacks) {
  const TVelBlobReference a = blobs_.WriteBlob(0, Raw(100, 1));
  const TVelBlobReference b = blobs_.WriteBlob(0, Raw(200, 2));
  const TVelBlobReference c = blobs_.WriteBlob(0, Raw(300, 3));
  ASSERT_EQ(a.page_no, b.page_no);
  ASSERT_EQ(b.page_no, c.page_no);
  EXPECT_EQ(blob_directory_.entries[a.page_no], 600 + 3 * 22);
  TVelBlobReference mid = b;
  blobs_.FreeBlob(0, mid);
  // Used bytes fall from 600 + 66 = 666 to 400 + 44 = 444, so both the 200 data bytes and the
  // item's own 22 are given back.
  EXPECT_EQ(blob_directory_.entries[a.page_no], 400 + 2 * 22);
  TVelBlobCacheEntry back;
  // The reference to c was taken before the removal and must still find its data: repacking may
  // move an item's bytes but not change its ID.
  blobs_.ReadBlob(0, &back, c);
  EXPECT_EQ(back.data, Raw(300, 3).data);
  EXPECT_EQ(NativeErrorOf([&] { blobs_.ReadBlob(0, &back, b); }), 20162);  // gone, not empty
  TVelBlobReference first = a, last = c;
  blobs_.FreeBlob(0, first);
  EXPECT_FALSE(WasFreed(a.page_no));
  blobs_.FreeBlob(0, last);
  EXPECT_TRUE(WasFreed(a.page_no));  // its last item went
  EXPECT_TRUE(blob_directory_.entries.empty());
}

TEST_F(BlobManagerTest, EmptyValueStoresNothingAndNullsTheField) {
  std::vector<uint8_t> buffer = NewBuffer();
  buffer[0] = 0;  // the field held a value
  const TVelBlobReference old = blobs_.WriteBlob(0, Raw(50, 9));
  blobs_.SetReference(buffer.data(), kBlob, old);
  SetValue(buffer, {});
  EXPECT_EQ(buffer[0] & 2, 2);
  // Counted after WriteBlob, which may itself have added a page, so that only pages added by the
  // save would show.
  const size_t new_pages = pm.FindSession(0)->new_pages.size();
  blobs_.SaveBlobFields(0, buffer.data());
  const TVelBlobReference ref = blobs_.GetReference(buffer.data(), kBlob);
  EXPECT_EQ(ref.page_no, -1);
  EXPECT_EQ(ref.item, -1);
  EXPECT_EQ(pm.FindSession(0)->new_pages.size(), new_pages);
  EXPECT_TRUE(WasFreed(old.page_no));  // the old value went with it
  // Starts at 5 so that the zeros checked below must have been written by the read.
  TVelBlobDescriptor desc{5, 5};
  EXPECT_TRUE(GetValue(buffer, &desc).empty());
  EXPECT_EQ(desc.block_count, 0);
  EXPECT_EQ(desc.uncompressed_size, 0);
}

TEST_F(BlobManagerTest, NonNullFieldWithoutValueIsAnError) {
  std::vector<uint8_t> buffer = NewBuffer();
  buffer[0] = 0;
  TVelMemoryStream out;
  TVelBlobDescriptor desc;
  EXPECT_EQ(NativeErrorOf([&] { blobs_.ReadBlobToStream(0, buffer.data(), kBlob, desc, out); }),
            20162);
  // A stale handle in the buffer is not an entry.
  blobs_.SetHandle(buffer.data(), kBlob, 12345);
  EXPECT_EQ(NativeErrorOf([&] { blobs_.ReadBlobToStream(0, buffer.data(), kBlob, desc, out); }),
            20162);
  // Neither failed read may leave partial output in the caller's stream.
  EXPECT_EQ(out.GetSize(), 0);
}

TEST_F(BlobManagerTest, CacheEntriesLiveUntilReleased) {
  std::vector<uint8_t> buffer = NewBuffer();
  SetValue(buffer, Bytes(10, 1));
  const uint32_t first = blobs_.GetHandle(buffer.data(), kBlob);
  blobs_.ReleaseCacheEntry(buffer.data(), kBlob, false);  // modified: stays
  EXPECT_EQ(blobs_.Cache().Count(), 1u);
  EXPECT_EQ(NativeErrorOf([&] { blobs_.CheckCacheReleased(); }), 20150);
  SetValue(buffer, Bytes(20, 2));  // replaces the entry
  EXPECT_EQ(blobs_.Cache().Count(), 1u);
  EXPECT_NE(blobs_.GetHandle(buffer.data(), kBlob), first);
  // True drops even a modified entry, so the unsaved 20-byte value is discarded and the handle
  // goes back to 0.
  blobs_.ReleaseCacheEntry(buffer.data(), kBlob, true);
  EXPECT_TRUE(blobs_.Cache().Empty());
  EXPECT_EQ(blobs_.GetHandle(buffer.data(), kBlob), 0u);
}

TEST_F(BlobManagerTest, ItemTwoFiftyFiveOnASharedPageThatLooksLikeASequence) {
  // Forge a shared page whose first item has ID 255 and whose bytes pass the sequence test:
  // read as a sequence it fails (list page 0), so it is read as the item.
  TVelBlobCacheEntry value = Raw(100, 4);
  value.block_count = 0;
  std::fill(value.data.begin(), value.data.begin() + 8, 0);
  const int32_t count = 1616;
  // Must follow the fill, since it overwrites the last four of the eight bytes just zeroed.
  std::memcpy(value.data.data() + 4, &count, 4);
  const TVelBlobReference ref = blobs_.WriteBlob(0, value);
  TVelPagePin page = pm.GetPage(0, ref.page_no, ptTableBlob);
  // WriteBlob chooses item IDs itself, so the ID of the page's first item is overwritten in place,
  // which avoids storing values until 255 comes up.
  const int16_t id = 255;
  std::memcpy(page->PageData() + 2, &id, 2);
  page->dirty = true;
  page.Release();
  const TVelBlobReference forged{ref.page_no, kBlobAmbiguousItem};
  // Guards the setup: if the bytes did not pass the sequence test, the read below would succeed
  // without ever trying the fallback.
  ASSERT_TRUE(blobs_.LooksLikePageSequence(0, forged));
  TVelBlobCacheEntry back;
  blobs_.ReadBlob(0, &back, forged);
  EXPECT_EQ(back.data, value.data);
  TVelBlobReference free_ref = forged;
  blobs_.FreeBlob(0, free_ref);
  // FreeBlob has to settle on the item as well; it was the only one on the page, so the page goes
  // too.
  EXPECT_TRUE(WasFreed(ref.page_no));
}

TEST_F(BlobManagerTest, ItemTwoFiftyFiveNamingASequence) {
  // 9000 bytes exceed the 4031-byte limit for sharing, so this is a page sequence; only the item
  // number in the reference is then swapped for the ambiguous one.
  const TVelBlobReference ref = blobs_.WriteBlob(0, Raw(9000, 8));
  const TVelBlobReference ambiguous{ref.page_no, kBlobAmbiguousItem};
  TVelBlobCacheEntry back;
  blobs_.ReadBlob(0, &back, ambiguous);
  EXPECT_EQ(back.data, Raw(9000, 8).data);
}

TEST_F(BlobManagerTest, DropFreesTheValuesOfEveryRecord) {
  std::vector<int32_t> pages;
  for (int32_t k = 0; k < 5; ++k) {
    std::vector<uint8_t> buffer = NewBuffer();
    buffer[0] = 0;
    std::memcpy(buffer.data() + fields_.FieldDefs.GetItem(0).MemoryOffset, &k, 4);
    // The first four values are small enough to share a page, while the last needs a sequence, so
    // the drop meets both kinds of storage.
    SetValue(buffer, Bytes(k == 4 ? 12000 : 500, static_cast<uint32_t>(k)));
    blobs_.SaveBlobFields(0, buffer.data());
    pages.push_back(blobs_.GetReference(buffer.data(), kBlob).page_no);
    std::vector<uint8_t> stored(fields_.FieldDefs.GetRecordSize());
    // Comes after SaveBlobFields so that the stored record carries the page reference; DropStorage
    // finds the values through these records.
    fields_.BufferToStoredRecord(buffer.data(), stored.data());
    int32_t page_no, slot;
    records_.Insert(0, stored.data(), page_no, slot);
  }
  // Dropping frees every stored value through the records, then the directory itself.
  blob_directory_.CreateRoot(0);
  blobs_.DropStorage(0);
  // Small values on one shared page put the same number in the list several times, which does no
  // harm here.
  for (int32_t p : pages) EXPECT_TRUE(WasFreed(p)) << p;
  EXPECT_TRUE(blob_directory_.entries.empty());
  EXPECT_EQ(blob_directory_.RootPage(), -1);
}

}  // namespace
}  // namespace vel
