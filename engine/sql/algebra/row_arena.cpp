#include "engine/sql/algebra/row_arena.h"

#include <algorithm>
#include <cstring>

namespace vel {

namespace {

// What a row costs beyond its bytes: its place in the index and its width.
constexpr int64_t kRowIndexBytes = sizeof(const uint8_t*) + sizeof(uint16_t);

size_t VarintBytes(uint32_t n) {
  size_t bytes = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++bytes;
  }
  return bytes;
}

uint8_t* PutVarint(uint8_t* at, uint32_t n) {
  while (n >= 0x80) {
    *at++ = static_cast<uint8_t>(n | 0x80);
    n >>= 7;
  }
  *at++ = static_cast<uint8_t>(n);
  return at;
}

const uint8_t* GetVarint(const uint8_t* at, uint32_t& n) {
  n = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *at++;
    n |= static_cast<uint32_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return at;
  }
}

// Reads the value at `at` into value (borrowing its bytes); answers the next value's place.
const uint8_t* ReadValue(const uint8_t* at, TVelVariant& value) {
  const auto type = static_cast<TVelStorageType>(*at++);
  uint32_t size_plus_one = 0;
  at = GetVarint(at, size_plus_one);
  if (size_plus_one == 0) {
    value.Clear(type);
    return at;
  }
  const auto size = static_cast<int32_t>(size_plus_one - 1);
  value.SetData(at, size, false, type);
  return at + size;
}

}  // namespace

uint8_t* TVelByteArena::Take(size_t bytes) {
  if (blocks_.empty() || size_ - used_ < bytes) {
    const size_t next = blocks_.empty() ? kFirstBlockBytes : std::min(size_ * 2, kLargestBlockBytes);
    const size_t size = std::max(next, bytes);
    charge_.Add(static_cast<int64_t>(size));
    // Not zeroed: every byte handed out is written before it is read.
    blocks_.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[size]));
    size_ = size;
    used_ = 0;
  }
  uint8_t* at = blocks_.back().get() + used_;
  used_ += bytes;
  return at;
}

void TVelByteArena::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  used_ = 0;
  size_ = 0;
  charge_.Clear();
}

uint32_t TVelRowArena::Append(const std::vector<TVelVariant>& row,
                              const std::vector<int32_t>& columns) {
  size_t bytes = 0;
  for (int32_t column : columns) {
    const TVelVariant& value = row[column];
    if (value.IsNull()) {
      bytes += 2;
    } else {
      const auto size = static_cast<uint32_t>(value.Size());
      bytes += 1 + VarintBytes(size + 1) + size;
    }
  }
  index_charge_.Add(kRowIndexBytes);
  uint8_t* const start = bytes_.Take(bytes);
  uint8_t* at = start;
  for (int32_t column : columns) {
    const TVelVariant& value = row[column];
    *at++ = static_cast<uint8_t>(value.DataType());
    if (value.IsNull()) {
      *at++ = 0;
      continue;
    }
    const auto size = static_cast<uint32_t>(value.Size());
    at = PutVarint(at, size + 1);
    if (size > 0) std::memcpy(at, value.Data(), size);
    at += size;
  }
  rows_.push_back(start);
  widths_.push_back(static_cast<uint16_t>(columns.size()));
  return static_cast<uint32_t>(rows_.size() - 1);
}

void TVelRowArena::View(size_t i, std::vector<TVelVariant>& view, size_t count) const {
  const size_t width = std::min<size_t>(widths_[i], count);
  if (view.size() != width) view.resize(width);
  const uint8_t* at = rows_[i];
  for (size_t k = 0; k < width; ++k) at = ReadValue(at, view[k]);
}

void TVelRowArena::ViewValue(size_t i, size_t k, TVelVariant& value) const {
  const uint8_t* at = rows_[i];
  for (size_t skip = 0; skip < k; ++skip) {
    ++at;
    uint32_t size_plus_one = 0;
    at = GetVarint(at, size_plus_one);
    if (size_plus_one > 0) at += size_plus_one - 1;
  }
  ReadValue(at, value);
}

void TVelRowArena::Clear() {
  bytes_.Clear();
  rows_.clear();
  rows_.shrink_to_fit();
  widths_.clear();
  widths_.shrink_to_fit();
  index_charge_.Clear();
}

TVelPackedRows::TVelPackedRows(size_t width) : width_(width) {
  for (size_t k = 0; k < width; ++k) columns_.push_back(static_cast<int32_t>(k));
}

TVelPackedRows::TVelPackedRows(TVelRowArena rows, std::vector<uint32_t> order, size_t width)
    : rows_(std::move(rows)), order_(std::move(order)), ordered_(true), width_(width) {
  order_charge_.Add(static_cast<int64_t>(order_.capacity() * sizeof(uint32_t)));
}

void TVelPackedRows::Append(const std::vector<TVelVariant>& row) {
  if (row.size() >= width_) {
    rows_.Append(row, columns_);
    return;
  }
  const std::vector<int32_t> fewer(columns_.begin(),
                                   columns_.begin() + static_cast<std::ptrdiff_t>(row.size()));
  rows_.Append(row, fewer);
}

void CopyValueReusing(TVelVariant& target, const TVelVariant& source) {
  if (source.IsNull()) {
    target.Clear(source.DataType());
    return;
  }
  target.SetData(source.Data(), source.Size(), true, source.DataType());
}

}  // namespace vel
