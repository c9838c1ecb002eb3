#pragma once
// TVelBlobValueStream: one BLOB value of a memory or temporary table as a cursor reads and
// writes it: a TVelCompressedBLOBStream over a base stream that this object owns (a
// temporary stream kept in memory, or allowed to move into a temporary file).
//
// Reads and writes go to the uncompressed value; Modified is set by any write or size
// change, so the table stores only values that changed. The table's SaveBlob takes the
// base stream's bytes and the compressed stream's block count and uncompressed size.
#include <cstdint>
#include <memory>

#include "engine/core/base/blob_stream.h"
#include "engine/core/base/vel_stream.h"

namespace vel {

class TVelBlobValueStream : public TVelStream {
 public:
  // base holds the stored content for an existing value (is_new false) or nothing.
  TVelBlobValueStream(std::unique_ptr<TVelStream> base, bool is_new,
                      const TVelCompressedStreamDescriptor& descriptor, int32_t field_no,
                      uint8_t open_mode)
      : base_(std::move(base)),
        value_(std::make_unique<TVelCompressedBLOBStream>(*base_, is_new, descriptor)),
        field_no_(field_no),
        open_mode_(open_mode) {}

  int64_t GetSize() override { return value_->GetSize(); }
  void SetSize(int64_t new_size) override {
    modified_ = true;
    value_->SetSize(new_size);
  }
  int32_t Read(void* buffer, int32_t count) override { return value_->Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override {
    modified_ = true;
    return value_->Write(buffer, count);
  }
  int64_t Seek(int64_t offset, int origin) override { return value_->Seek(offset, origin); }

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  TVelCompressedBLOBStream& Value() { return *value_; }
  // The stored form of the value: compressed blocks behind their headers.
  TVelStream& Base() { return *base_; }
  int32_t FieldNo() const { return field_no_; }
  uint8_t OpenMode() const { return open_mode_; }

 private:
  std::unique_ptr<TVelStream> base_;
  std::unique_ptr<TVelCompressedBLOBStream> value_;
  int32_t field_no_;
  uint8_t open_mode_;
  bool modified_ = false;
};

}  // namespace vel
