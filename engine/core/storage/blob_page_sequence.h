#pragma once
// TVelBlobPageSequence: a BLOB value too large for a shared page, stored on pages of its own
// (all of page type 11). D = page data size.
//
//   first page      data area 0..21  item header (TVelBlobItemHeader, item ID undefined)
//                             22..31 page-list pointer: int32 page where the list starts,
//                                    int16 offset of the list there, int32 entry count
//                             32..   the first D - 32 bytes of data
//   data pages      D bytes of data each, the last one as far as the data goes
//   page list       int32 numbers of all data pages in data order (first page included);
//                   it starts right behind the data on the last data page (at offset 0 of
//                   a new page when the data fill that page exactly) and goes on from offset
//                   0 of further pages, each list page linked to the next through the
//                   next-page field of its header. A list page holds as many whole entries
//                   as fit behind what it already holds, possibly none.
//
// Reading checks the pointer and the list against the value's size, so a damaged page, or
// a shared page taken for a sequence, raises instead of reading past pages or allocating
// without bound.
#include <cstdint>
#include <vector>

namespace vel {

class TVelPageManager;
struct TVelBlobCacheEntry;

struct TVelBlobListPointer {
  int32_t page_no = -1;
  int16_t offset = 0;
  int32_t count = 0;

  static constexpr int kSize = 10;
  static constexpr int kOffset = 22;
};

constexpr int32_t kBlobSequenceDataOffset = 32;

class TVelBlobPageSequence {
 public:
  // Data pages a value of data_size bytes needs on pages of data_size D.
  static int64_t DataPageCount(int64_t data_size, int32_t page_data_size);

  // Writes the entry's stored form on new pages of the session; returns the first page.
  static int32_t Write(TVelPageManager& pm, int32_t session_id, const TVelBlobCacheEntry& entry);
  // Fills the entry (sizes, modified flag clear, data) from the sequence at first_page.
  static void Read(TVelPageManager& pm, int32_t session_id, int32_t first_page,
                   TVelBlobCacheEntry* entry);
  // Hands every data and list page of the sequence to MarkPageFreed.
  static void Free(TVelPageManager& pm, int32_t session_id, int32_t first_page);
  // Whether the page looks like the first page of a sequence: with c = the pointer's entry
  // count and S = the header's data size, c * D > S and (c - 2) * D < S. False on any error.
  static bool LooksLikeSequence(TVelPageManager& pm, int32_t session_id, int32_t page_no);
  // Whether Read would find a sequence at first_page: the header's size matches the list's
  // entry count and the list can be read and starts at first_page. Reads no data page and
  // changes nothing; false on any engine error.
  static bool IsWellFormed(TVelPageManager& pm, int32_t session_id, int32_t first_page);

 private:
  // Reads the list; list_pages receives the pages the list occupies, in order.
  static std::vector<int32_t> ReadList(TVelPageManager& pm, int32_t session_id,
                                       const TVelBlobListPointer& pointer,
                                       std::vector<int32_t>* list_pages);
};

}  // namespace vel
