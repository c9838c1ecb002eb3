/*
 * Writes BLOB values as sequences of pages and checks their layout, reading and freeing. The first
 * page keeps 32 bytes of its data part back, the last 10 of them pointing to a list with 4 bytes
 * for each data page. That list follows the value's last byte, or starts a page of its own when
 * the last page is full. Reading, freeing and the sequence check start from the first page's
 * number and must turn down a page that starts no sequence.
 */
#include "engine/core/storage/blob_page_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "engine/core/pages/page.h"
#include "engine/core/storage/blob_cache.h"
#include "engine/core/storage/blob_reference.h"
#include "engine/core/storage/small_blob_page.h"
#include "tests/engine/core/storage/storage_test_support.h"

namespace vel {
namespace {

using testing::NativeErrorOf;
using testing::kTestDataSize;

constexpr int32_t D = kTestDataSize;

// uncompressed_size differs from the data length, so mixing up the two would show. i >> 9 shifts
// the pattern every 512 bytes, which makes a misplaced page visible.
TVelBlobCacheEntry Pattern(int64_t size) {
  TVelBlobCacheEntry e;
  e.block_count = 7;
  e.uncompressed_size = size + 100;
  e.has_data = true;
  e.data.resize(static_cast<size_t>(size));
  for (int64_t i = 0; i < size; ++i) e.data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  return e;
}

class PageSequenceTest : public ::testing::Test, public testing::DiskFixtureBase {
 protected:
  TVelBlobListPointer Pointer(int32_t first) {
    TVelPagePin p = pm.GetPage(0, first, ptTableBlob);
    TVelBlobListPointer ptr;
    // The pointer fills bytes 22 to 31: page number in 4, offset in 2, count in 4.
    std::memcpy(&ptr.page_no, p->PageData() + 22, 4);
    std::memcpy(&ptr.offset, p->PageData() + 26, 2);
    std::memcpy(&ptr.count, p->PageData() + 28, 4);
    p.Release();
    return ptr;
  }
  std::vector<int32_t> NewPages() {
    const TVelSessionPages* s = pm.FindSession(0);
    return s ? s->new_pages : std::vector<int32_t>{};
  }
};

struct SequenceCase {
  const char* name;
  int64_t size;
  int32_t data_pages;
  // Where the list starts: on the last data page at this offset, or (-1) at offset 0 of a
  // page of its own.
  int32_t list_offset_on_last;
  int32_t list_pages;
};

TEST_F(PageSequenceTest, LayoutAndRoundTripAtTheEdges) {
  // Two data pages hold (D - 32) + D bytes and need a list of 8. With 8 bytes left the list just
  // fits; with 7 it spills over, and with 1 or 3 left an entry is split between pages. The first
  // case leaves 4032 - (D - 32) = 8 bytes for its second page, which fits D = 4056, or 1014 list
  // entries to a page.
  const SequenceCase cases[] = {
      {"smallest_sequence", 4032, 2, 8, 1},
      {"exact_fill", (D - 32) + D, 2, -1, 1},
      {"one_byte_left", (D - 32) + D - 1, 2, D - 1, 2},
      {"three_bytes_left", (D - 32) + D - 3, 2, D - 3, 2},
      {"four_bytes_left", (D - 32) + D - 4, 2, D - 4, 2},
      {"eight_bytes_left", (D - 32) + D - 8, 2, D - 8, 1},
      {"seven_bytes_left", (D - 32) + D - 7, 2, D - 7, 2},
      // 1015 data pages: the list (4060 bytes) takes a page of its own and spills over.
      {"list_over_two_pages", (D - 32) + 1014LL * D, 1015, -1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TVelBlobCacheEntry in = Pattern(c.size);
    // The cases share session 0, so only pages added after this count belong to this Write.
    const size_t before = NewPages().size();
    const int32_t first = TVelBlobPageSequence::Write(pm, 0, in);
    const std::vector<int32_t> all = NewPages();
    const std::vector<int32_t> pages(all.begin() + before, all.end());
    EXPECT_EQ(TVelBlobPageSequence::DataPageCount(c.size, D), c.data_pages);
    // A list that starts on the last data page shares it: one_byte_left has 2 list pages but
    // writes 2 + 1 = 3 pages in all.
    const int32_t extra_list_pages = c.list_offset_on_last < 0 ? c.list_pages : c.list_pages - 1;
    ASSERT_EQ(static_cast<int32_t>(pages.size()), c.data_pages + extra_list_pages);
    const TVelBlobListPointer ptr = Pointer(first);
    EXPECT_EQ(ptr.count, c.data_pages);
    if (c.list_offset_on_last < 0) {
      EXPECT_EQ(ptr.page_no, pages[c.data_pages]);
      EXPECT_EQ(ptr.offset, 0);
    } else {
      EXPECT_EQ(ptr.page_no, pages[c.data_pages - 1]);
      EXPECT_EQ(ptr.offset, c.list_offset_on_last);
    }
    EXPECT_TRUE(TVelBlobPageSequence::LooksLikeSequence(pm, 0, first));

    TVelBlobCacheEntry out;
    // Set beforehand so that Read clearing it can be seen.
    out.modified = true;
    TVelBlobPageSequence::Read(pm, 0, first, &out);
    EXPECT_FALSE(out.modified);
    EXPECT_EQ(out.block_count, 7);
    EXPECT_EQ(out.uncompressed_size, c.size + 100);
    EXPECT_TRUE(out.data == in.data);

    // Freeing hands over every page written, each once.
    const TVelSessionPages* s = pm.FindSession(0);
    const size_t freed_before = s->freed_pages.size();
    TVelBlobPageSequence::Free(pm, 0, first);
    std::vector<int32_t> freed(s->freed_pages.begin() + freed_before, s->freed_pages.end());
    // The order of freeing does not matter, but comparing vectors rather than sets still catches a
    // page freed twice.
    std::sort(freed.begin(), freed.end());
    std::vector<int32_t> written = pages;
    std::sort(written.begin(), written.end());
    EXPECT_EQ(freed, written);
  }
}

TEST_F(PageSequenceTest, SurvivesCommitAndReopen) {
  // The first page takes D - 32 bytes and the next two D each, which leaves 49 for a fourth.
  const TVelBlobCacheEntry in = Pattern(3 * D + 17);
  const int32_t first = TVelBlobPageSequence::Write(pm, 0, in);
  pm.CommitSession(0);
  pm.CloseDatabaseFile();
  TVelDiskPageManager again;
  bool multi = false, repair = false, ro = false;
  again.OpenDatabaseFile(tmp.path, {}, multi, false, repair, ro);
  TVelBlobCacheEntry out;
  // A second manager does the reading, so the value must come from the file and not from pages pm
  // still holds.
  TVelBlobPageSequence::Read(again, 1, first, &out);
  EXPECT_TRUE(out.data == in.data);
  again.CloseDatabaseFile();
  // pm was open when the test began and is left open for the fixture.
  pm.OpenDatabaseFile(tmp.path, {}, multi, false, repair, ro);
}

TEST_F(PageSequenceTest, SharedPageIsNotTakenForASequence) {
  TVelPagePin page = pm.AddNewPage(0, ptTableBlob);
  TVelSmallBlobPage bp(page.get());
  TVelBlobCacheEntry small = Pattern(100);
  bp.AddItem(small);
  bp.AddItem(small);
  const int32_t page_no = page->page_no;
  page.Release();
  EXPECT_FALSE(TVelBlobPageSequence::LooksLikeSequence(pm, 0, page_no));
  TVelBlobCacheEntry out;
  EXPECT_EQ(NativeErrorOf([&] { TVelBlobPageSequence::Read(pm, 0, page_no, &out); }), 20162);
  EXPECT_EQ(NativeErrorOf([&] { TVelBlobPageSequence::Free(pm, 0, page_no); }), 20162);
}

TEST_F(PageSequenceTest, DamagedListIsRefused) {
  const int32_t first = TVelBlobPageSequence::Write(pm, 0, Pattern(2 * D));
  TVelPagePin p = pm.GetPage(0, first, ptTableBlob);
  // A list pointer whose count does not match the size.
  int32_t count = 1000000;
  // 2 * D bytes fill 3 data pages with D - 32, D and 32 bytes, so the count stored at byte 28 was
  // 3.
  std::memcpy(p->PageData() + 28, &count, 4);
  p->dirty = true;
  p.Release();
  TVelBlobCacheEntry out;
  EXPECT_EQ(NativeErrorOf([&] { TVelBlobPageSequence::Read(pm, 0, first, &out); }), 20162);
  EXPECT_FALSE(TVelBlobPageSequence::LooksLikeSequence(pm, 0, first));
}

}  // namespace
}  // namespace vel
