#pragma once
// Helpers of the schema tests: a builder for hand-written stored bytes and streams over
// them. The error checks come with tests/support/vel_test_util.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "tests/support/vel_test_util.h"

namespace vel::testing {

// Little-endian bytes, item by item, as a stored form lists them.
class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    data_.push_back(v);
    return *this;
  }
  Bytes& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
  Bytes& I64(int64_t v) { return Le(static_cast<uint64_t>(v), 8); }
  Bytes& Chars(const std::string& s) {
    data_.insert(data_.end(), s.begin(), s.end());
    return *this;
  }
  // A short string: length byte, then the characters.
  Bytes& Short(const std::string& s) { return U8(static_cast<uint8_t>(s.size())).Chars(s); }
  Bytes& Append(const Bytes& other) {
    data_.insert(data_.end(), other.data_.begin(), other.data_.end());
    return *this;
  }
  const std::vector<uint8_t>& data() const { return data_; }
  size_t size() const { return data_.size(); }

 private:
  Bytes& Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<uint8_t> data_;
};

// A memory stream holding bytes, positioned at 0.
inline std::unique_ptr<TVelMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
  auto stream = std::make_unique<TVelMemoryStream>();
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

inline std::vector<uint8_t> ContentOf(TVelMemoryStream& stream) {
  const auto* p = static_cast<const uint8_t*>(stream.Memory());
  return std::vector<uint8_t>(p, p + stream.GetSize());
}

}  // namespace vel::testing
