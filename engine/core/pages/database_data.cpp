#include "engine/core/pages/database_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/base/vel_exception.h"

namespace vel {

void TVelDatabaseData::Commit(int32_t session_id, bool flush) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (page_manager_) page_manager_->CommitSession(session_id);
}

void TVelDatabaseData::Rollback(int32_t session_id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (page_manager_) page_manager_->RollbackSession(session_id);
  // The open table objects roll back their own state here once tables exist.
}

double ExtendedToDouble(const uint8_t* b) {
  uint64_t mantissa;
  std::memcpy(&mantissa, b, 8);
  uint16_t se;
  std::memcpy(&se, b + 8, 2);
  const bool negative = (se & 0x8000) != 0;
  const int exponent = se & 0x7FFF;
  double value;
  if (exponent == 0x7FFF) {
    value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
  } else if (exponent == 0 && mantissa == 0) {
    value = 0.0;
  } else {
    // The integer bit is explicit, so the value is mantissa * 2^(exponent - 16383 - 63).
    value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -value : value;
}

void DoubleToExtended(double value, uint8_t* b) {
  uint16_t se = std::signbit(value) ? 0x8000 : 0;
  uint64_t mantissa = 0;
  if (std::isnan(value)) {
    se |= 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    se |= 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0.0) {
    int exp2 = 0;
    double fraction = std::frexp(std::fabs(value), &exp2);  // [0.5, 1)
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    se |= static_cast<uint16_t>(exp2 - 1 + 16383);
  }
  std::memcpy(b, &mantissa, 8);
  std::memcpy(b + 8, &se, 2);
}

namespace {

bool IsNull(const uint8_t* record, int32_t field_no) {
  return (record[field_no / 8] >> (field_no % 8)) & 1;
}

void SetNull(uint8_t* record, int32_t field_no, bool null) {
  uint8_t mask = static_cast<uint8_t>(1 << (field_no % 8));
  if (null) {
    record[field_no / 8] |= mask;
  } else {
    record[field_no / 8] &= static_cast<uint8_t>(~mask);
  }
}

bool IsBlobType(uint8_t t) { return t >= 31 && t <= 35; }

}  // namespace

bool GetRecordFieldData(int32_t field_no, const std::vector<RecordFieldLayout>& fields,
                        void* destination, const void* record) {
  const int32_t count = static_cast<int32_t>(fields.size());
  if (field_no < 0 || field_no >= count) {
    RaiseFmt(10000, "Invalid field number - FieldNo = %d, FieldCount = %d", {field_no, count});
  }
  if (!record) Raise(10003, "Nil pointer occured");
  const auto* rec = static_cast<const uint8_t*>(record);
  if (IsNull(rec, field_no)) return false;
  if (!destination) return true;
  const RecordFieldLayout& f = fields[field_no];
  if (IsBlobType(f.sql_type)) return true;
  const uint8_t* src = rec + f.memory_offset;
  switch (f.sql_type) {
    case 5: {
      int16_t v = static_cast<int8_t>(src[0]);
      std::memcpy(destination, &v, 2);
      break;
    }
    case 11: {
      uint32_t low;
      std::memcpy(&low, src, 4);
      int64_t v = low;
      std::memcpy(destination, &v, 8);
      break;
    }
    case 20: {
      float s;
      std::memcpy(&s, src, 4);
      double v = s;
      std::memcpy(destination, &v, 8);
      break;
    }
    case 22: {
      double v = ExtendedToDouble(src);
      std::memcpy(destination, &v, 8);
      break;
    }
    default:
      if (f.memory_size < 0) {
        RaiseFmt(10002,
                 "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d",
                 {field_no, f.memory_offset, f.memory_size});
      }
      std::memcpy(destination, src, static_cast<size_t>(f.memory_size));
  }
  return true;
}

void SetRecordFieldData(int32_t field_no, const std::vector<RecordFieldLayout>& fields,
                        const void* source, void* record) {
  const int32_t count = static_cast<int32_t>(fields.size());
  if (field_no < 0 || field_no >= count) {
    RaiseFmt(10004, "Invalid field number - FieldNo = %d, FieldCount = %d", {field_no, count});
  }
  if (!record) Raise(10003, "Nil pointer occured");
  auto* rec = static_cast<uint8_t*>(record);
  const RecordFieldLayout& f = fields[field_no];
  const auto* src = static_cast<const uint8_t*>(source);
  const bool wide = f.sql_type == 3 || f.sql_type == 4;
  const bool narrow_text = f.sql_type == 1 || f.sql_type == 2 || f.sql_type == 36;
  if (!src || (narrow_text && src[0] == 0) || (wide && src[0] == 0 && src[1] == 0)) {
    SetNull(rec, field_no, true);
    return;
  }
  SetNull(rec, field_no, false);
  uint8_t* dst = rec + f.memory_offset;
  switch (f.sql_type) {
    case 5: {
      int16_t v;
      std::memcpy(&v, src, 2);
      dst[0] = static_cast<uint8_t>(v);
      break;
    }
    case 11:
      std::memcpy(dst, src, 4);  // the low half of a little-endian int64
      break;
    case 20: {
      double v;
      std::memcpy(&v, src, 8);
      float s = static_cast<float>(v);
      std::memcpy(dst, &s, 4);
      break;
    }
    case 22: {
      double v;
      std::memcpy(&v, src, 8);
      DoubleToExtended(v, dst);
      break;
    }
    default:
      std::memcpy(dst, src, static_cast<size_t>(std::max(f.memory_size, 0)));
  }
}

bool CompareBuffers(const void* a, const void* b, int64_t length) {
  if (!a) Raise(10122, "Nil pointer occured");
  if (!b) Raise(10123, "Nil pointer occured");
  if (length <= 0) return true;
  return std::memcmp(a, b, static_cast<size_t>(length)) == 0;
}

}  // namespace vel
