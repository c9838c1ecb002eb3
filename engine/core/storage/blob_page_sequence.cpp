/*
 * Stores one BLOB value over several pages and reads, checks or frees it again from its first page
 * number. The first page holds the item header, a list pointer and the start of the data; further
 * data pages hold nothing but data. Behind the last data byte begins a list of all data page
 * numbers, which may run on over linked list pages. Write builds this layout, and the other
 * methods start from the list pointer in the first page. ReadList is the shared walk over the
 * list, and it raises on a chain that cannot be right.
 */
#include "engine/core/storage/blob_page_sequence.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/storage/blob_cache.h"
#include "engine/core/storage/blob_reference.h"

namespace vel {

namespace {

// A damaged sequence: the message the engine gives for a stored value it cannot read.
[[noreturn]] void RaiseBadSequence() { Raise(kErrCannotReadBLOBField); }

// The page number sits at +0, the offset at +4 and the count at +6; StorePointer must keep the
// same layout.
TVelBlobListPointer LoadPointer(const uint8_t* data) {
  TVelBlobListPointer p;
  p.page_no = DecodeLE<decltype(p.page_no)>(data + TVelBlobListPointer::kOffset);
  p.offset = DecodeLE<decltype(p.offset)>(data + TVelBlobListPointer::kOffset + 4);
  p.count = DecodeLE<decltype(p.count)>(data + TVelBlobListPointer::kOffset + 6);
  return p;
}

void StorePointer(const TVelBlobListPointer& p, uint8_t* data) {
  EncodeLE(data + TVelBlobListPointer::kOffset, p.page_no);
  EncodeLE(data + TVelBlobListPointer::kOffset + 4, p.offset);
  EncodeLE(data + TVelBlobListPointer::kOffset + 6, p.count);
}

}  // namespace

// The first page has less room, and even an empty value takes one page. If a page held 1000 bytes
// and data began at 100 on the first, 900 bytes would need 1 page, 901 would need 2 and 1901 would
// need 3.
int64_t TVelBlobPageSequence::DataPageCount(int64_t data_size, int32_t page_data_size) {
  const int64_t first = page_data_size - kBlobSequenceDataOffset;
  if (data_size <= first) return 1;
  return 1 + (data_size - first + page_data_size - 1) / page_data_size;
}

int32_t TVelBlobPageSequence::Write(TVelPageManager& pm, int32_t session_id,
                                    const TVelBlobCacheEntry& entry) {
  const int32_t d = pm.DataSize();
  const int64_t size = entry.DataSize();
  const uint8_t* data = entry.data.data();

  // This pin is held until the end, because the list pointer is stored in the page only after the
  // list has been written.
  TVelPagePin first = pm.AddNewPage(session_id, ptTableBlob);
  TVelBlobItemHeader header;
  header.block_count = entry.block_count;
  header.data_size = size;
  header.uncompressed_size = entry.uncompressed_size;
  header.Store(first->PageData());
  first->dirty = true;

  std::vector<int32_t> data_pages{first->page_no};
  int64_t written = std::min<int64_t>(size, d - kBlobSequenceDataOffset);
  std::memcpy(first->PageData() + kBlobSequenceDataOffset, data, written);
  // The page written last stays pinned: the list begins behind its data.
  TVelPagePin last;
  // Tracks the first free byte behind the data on the page written last, which is where the list
  // will begin.
  int32_t end = kBlobSequenceDataOffset + static_cast<int32_t>(written);
  while (written < size) {
    last = pm.AddNewPage(session_id, ptTableBlob);
    const int64_t part = std::min<int64_t>(size - written, d);
    std::memcpy(last->PageData(), data + written, part);
    last->dirty = true;
    data_pages.push_back(last->page_no);
    written += part;
    end = static_cast<int32_t>(part);
  }
  TVelPage* current = last ? last.get() : first.get();

  TVelBlobListPointer pointer;
  pointer.count = static_cast<int32_t>(data_pages.size());
  TVelPagePin list_page;
  // A page filled to the last byte has no place for the list, which then starts at offset 0 of a
  // page of its own.
  if (end == d) {
    list_page = pm.AddNewPage(session_id, ptTableBlob);
    current = list_page.get();
    end = 0;
  }
  pointer.page_no = current->page_no;
  pointer.offset = static_cast<int16_t>(end);
  size_t next_entry = 0;
  while (true) {
    // Only whole 4-byte entries are placed: 10 free bytes take 2. With 1 to 3 bytes free none
    // fits, and the page serves only as the start of the chain, linking to the next.
    const size_t fit = static_cast<size_t>((d - end) / 4);
    const size_t n = std::min(fit, data_pages.size() - next_entry);
    for (size_t k = 0; k < n; ++k)
      EncodeLE(current->PageData() + end + 4 * k, data_pages[next_entry + k]);
    current->dirty = true;
    next_entry += n;
    if (next_entry == data_pages.size()) break;
    // The new page is fetched while the current one is still pinned, so that its number can be
    // stored as the link.
    auto next = pm.AddNewPage(session_id, ptTableBlob);
    current->SetNextPage(next->page_no);
    current->dirty = true;
    current = next.get();
    end = 0;
    // Release the previous list page (a data page stays pinned by its own holder).
    list_page = std::move(next);
  }
  StorePointer(pointer, first->PageData());
  first->dirty = true;
  // The first data page's number identifies the whole value; Read and Free take it as first_page.
  return data_pages.front();
}

// Returns the data page numbers in data order. If list_pages is given, it also receives each page
// visited, including a data page on which the list begins.
std::vector<int32_t> TVelBlobPageSequence::ReadList(TVelPageManager& pm, int32_t session_id,
                                                    const TVelBlobListPointer& pointer,
                                                    std::vector<int32_t>* list_pages) {
  const int32_t d = pm.DataSize();
  if (pointer.count <= 0 || pointer.offset < 0 || pointer.offset > d || !(pointer.page_no > 0))
    RaiseBadSequence();
  std::vector<int32_t> pages;
  pages.reserve(pointer.count);
  int32_t page_no = pointer.page_no;
  int32_t offset = pointer.offset;
  // Every list page but possibly the first holds at least one entry, which bounds the walk
  // even on a damaged chain that loops.
  int32_t steps = pointer.count + 1;
  // With a count of 3, steps starts at 4: one first page without room for an entry, then three
  // with at least one each. A fifth visit raises, as does a chain that ends early.
  while (true) {
    if (page_no <= 0 || steps-- == 0) RaiseBadSequence();
    TVelPagePin page = pm.GetPage(session_id, page_no, ptTableBlob);
    if (list_pages != nullptr) list_pages->push_back(page_no);
    const size_t fit = static_cast<size_t>((d - offset) / 4);
    const size_t n = std::min(fit, static_cast<size_t>(pointer.count) - pages.size());
    const size_t at = pages.size();
    pages.resize(at + n);
    for (size_t k = 0; k < n; ++k)
      pages[at + k] = DecodeLE<int32_t>(page->PageData() + offset + 4 * k);
    if (pages.size() == static_cast<size_t>(pointer.count)) break;
    page_no = page->NextPage();
    offset = 0;
  }
  return pages;
}

void TVelBlobPageSequence::Read(TVelPageManager& pm, int32_t session_id, int32_t first_page,
                                TVelBlobCacheEntry* entry) {
  const int32_t d = pm.DataSize();
  TVelBlobItemHeader header;
  TVelBlobListPointer pointer;
  {
    // Header and pointer are copied out so that the pin can be dropped before the list is walked.
    TVelPagePin first = pm.GetPage(session_id, first_page, ptTableBlob);
    header = TVelBlobItemHeader::Load(first->PageData());
    pointer = LoadPointer(first->PageData());
  }
  // The entry count must match the size: anything else is not a sequence we wrote.
  if (header.data_size < 0 || pointer.count != DataPageCount(header.data_size, d))
    RaiseBadSequence();
  const std::vector<int32_t> pages = ReadList(pm, session_id, pointer, nullptr);
  // Write always enters the first page first, so another number here means the list belongs to
  // something else.
  if (pages.front() != first_page) RaiseBadSequence();

  std::vector<uint8_t> data(static_cast<size_t>(header.data_size));
  int64_t done = 0;
  for (size_t i = 0; i < pages.size() && done < header.data_size; ++i) {
    TVelPagePin page = pm.GetPage(session_id, pages[i], ptTableBlob);
    const int32_t from = i == 0 ? kBlobSequenceDataOffset : 0;
    const int64_t part = std::min<int64_t>(header.data_size - done, d - from);
    std::memcpy(data.data() + done, page->PageData() + from, part);
    done += part;
  }
  // The entry is changed only after every page has been read, so a read that raises leaves it as
  // it was.
  entry->block_count = header.block_count;
  entry->uncompressed_size = header.uncompressed_size;
  entry->modified = false;
  entry->has_data = true;
  entry->data = std::move(data);
}

void TVelBlobPageSequence::Free(TVelPageManager& pm, int32_t session_id, int32_t first_page) {
  TVelBlobListPointer pointer;
  {
    TVelPagePin first = pm.GetPage(session_id, first_page, ptTableBlob);
    pointer = LoadPointer(first->PageData());
  }
  std::vector<int32_t> list_pages;
  // The whole list is read before any page is freed, since the walk needs these pages and a
  // damaged list then raises with nothing freed.
  const std::vector<int32_t> data_pages = ReadList(pm, session_id, pointer, &list_pages);
  for (int32_t page_no : data_pages) pm.MarkPageFreed(session_id, page_no);
  // Only the first list page can also be a data page; Write puts each later one on a newly added
  // page.
  for (size_t i = 0; i < list_pages.size(); ++i) {
    // The list may begin on the last data page, which is already freed above.
    if (i == 0 && list_pages[0] == data_pages.back()) continue;
    pm.MarkPageFreed(session_id, list_pages[i]);
  }
}

// Makes the same checks as Read but copies no data. An engine exception on the way counts as
// false; other exceptions pass through.
bool TVelBlobPageSequence::IsWellFormed(TVelPageManager& pm, int32_t session_id,
                                        int32_t first_page) {
  try {
    TVelBlobItemHeader header;
    TVelBlobListPointer pointer;
    {
      TVelPagePin first = pm.GetPage(session_id, first_page, ptTableBlob);
      header = TVelBlobItemHeader::Load(first->PageData());
      pointer = LoadPointer(first->PageData());
    }
    if (header.data_size < 0 || pointer.count != DataPageCount(header.data_size, pm.DataSize()))
      return false;
    return ReadList(pm, session_id, pointer, nullptr).front() == first_page;
  } catch (const EVelException&) {
    return false;  // a question about the bytes: what they are not is the answer
  }
}

// A cheaper test than IsWellFormed: it looks at one page and does not walk the list, so true means
// only that count and size are plausible together.
bool TVelBlobPageSequence::LooksLikeSequence(TVelPageManager& pm, int32_t session_id,
                                             int32_t page_no) {
  try {
    TVelPagePin page = pm.GetPage(session_id, page_no, ptTableBlob);
    const TVelBlobItemHeader header = TVelBlobItemHeader::Load(page->PageData());
    const TVelBlobListPointer pointer = LoadPointer(page->PageData());
    const int64_t d = pm.DataSize();
    const int64_t c = pointer.count;
    // The bounds are looser than DataPageCount: with 1000-byte pages, a count of 3 accepts sizes
    // from 1001 to 2999. The 64-bit operands keep a garbage count from overflowing the product.
    return c * d > header.data_size && (c - 2) * d < header.data_size;
  } catch (const EVelException&) {
    return false;
  }
}

}  // namespace vel
