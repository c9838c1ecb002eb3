#pragma once
// The stored forms that tie a disk table's records to its BLOB pages (page type 11).
//
// TVelBlobReference, 6 bytes inside a stored record (little-endian):
//   0 4 int32 page number (0 or -1: nothing stored)
//   4 2 int16 item: -1 page sequence starting at that page; 255 either a shared-page item
//       with ID 255 or a page sequence (decided by looking at the page); otherwise the ID of
//       an item on that shared page.
// A freed or empty value is written as (-1, -1).
//
// TVelBlobItemHeader, 22 bytes in front of every shared-page item and at offset 0 of the
// first page of a page sequence (little-endian):
//   0  2 int16 item ID (not defined on a page sequence)
//   2  4 int32 block count of the value's compressed stream (low 32 bits)
//   6  8 int64 data size: stored bytes that belong to the value
//   14 8 int64 uncompressed size
#include <cstdint>
#include <cstring>

#include "engine/core/base/coding.h"
namespace vel {

constexpr int16_t kBlobSequenceItem = -1;
constexpr int16_t kBlobAmbiguousItem = 255;

struct TVelBlobReference {
  int32_t page_no = -1;
  int16_t item = -1;

  static constexpr int kSize = 6;
  bool NamesPage() const { return page_no != 0 && page_no != -1; }
  void Store(uint8_t* out) const {
    EncodeLE(out, page_no);
    EncodeLE(out + 4, item);
  }
  static TVelBlobReference Load(const uint8_t* in) {
    TVelBlobReference ref;
    ref.page_no = DecodeLE<decltype(ref.page_no)>(in);
    ref.item = DecodeLE<decltype(ref.item)>(in + 4);
    return ref;
  }
};

struct TVelBlobItemHeader {
  int16_t item_id = 0;
  int32_t block_count = 0;
  int64_t data_size = 0;
  int64_t uncompressed_size = 0;

  static constexpr int kSize = 22;
  void Store(uint8_t* out) const {
    EncodeLE(out, item_id);
    EncodeLE(out + 2, block_count);
    EncodeLE(out + 6, data_size);
    EncodeLE(out + 14, uncompressed_size);
  }
  static TVelBlobItemHeader Load(const uint8_t* in) {
    TVelBlobItemHeader h;
    h.item_id = DecodeLE<decltype(h.item_id)>(in);
    h.block_count = DecodeLE<decltype(h.block_count)>(in + 2);
    h.data_size = DecodeLE<decltype(h.data_size)>(in + 6);
    h.uncompressed_size = DecodeLE<decltype(h.uncompressed_size)>(in + 14);
    return h;
  }
};

// Whether a value of data_size stored bytes shares a page with others (item header plus
// the page's item count must leave it room) or gets a page sequence of its own.
inline bool FitsSharedBlobPage(int64_t data_size, int32_t page_data_size) {
  return data_size + TVelBlobItemHeader::kSize + 2 < page_data_size;
}

}  // namespace vel
