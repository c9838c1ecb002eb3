#pragma once
// Where the in-memory table kinds keep BLOB values.
//
// TVelBlobBlockTable: the BLOB values of one "MEMORY" table. Each value is one memory-
// manager block, never written anywhere:
//   offset 0  int32  block count of the value's compressed stream (low 32 bits)
//   offset 4  int64  uncompressed size of the value
//   offset 12 rest   the compressed stream's stored content (blocks behind their 20-byte
//                    block headers)
// A record's BLOB field holds a 32-bit handle to its block, 0 when the field is null.
// Handles are counted up and never handed out twice by one table: a handle copied into a
// cursor's buffer or left in an old record image can never come to name another value; it
// names nothing once its block is released, and using it then raises.
//
// TVelTemporaryBlobStore: the BLOB values of one "TEMP" table, appended one after another
// to a single stream (in memory, or in a temporary file once it outgrows memory):
//   offset 0  int32  block count (low 32 bits)     offset 12 int64  content length L
//   offset 4  int64  uncompressed size             offset 20 L      the stored content
// A record's BLOB field holds the int64 offset of its value's header. Nothing is removed
// before the store is freed; storing a field again appends a new value.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/core/base/vel_stream.h"

namespace vel {

// The first 12 bytes of a stored BLOB value.
struct TVelBlobValueHeader {
  int32_t block_count = 0;
  int64_t uncompressed_size = 0;
};

class TVelBlobBlockTable {
 public:
  static constexpr int32_t kHeaderSize = 12;

  TVelBlobBlockTable() = default;
  ~TVelBlobBlockTable();
  TVelBlobBlockTable(const TVelBlobBlockTable&) = delete;
  TVelBlobBlockTable& operator=(const TVelBlobBlockTable&) = delete;

  // Stores the whole of content (read from position 0) behind the header; returns the new
  // value's handle. Raises 10117 when content gives fewer bytes than its size.
  uint32_t Save(TVelStream& content, const TVelBlobValueHeader& header);
  // Replaces destination's content by the stored content and returns the header. Raises
  // 10112 "Nil pointer occured" for a handle that names no live block.
  TVelBlobValueHeader Load(uint32_t handle, TVelStream& destination) const;
  // A copy of a live block under a new handle (10112 for a handle that names none).
  uint32_t Duplicate(uint32_t handle);
  // Releases the block. Raises 20285 "Nil pointer occured" for a handle that names none.
  void Release(uint32_t handle);
  // Releases every block; handles already given out stay unused.
  void Clear();

  bool IsLive(uint32_t handle) const { return blocks_.count(handle) != 0; }
  size_t LiveCount() const { return blocks_.size(); }

 private:
  std::unordered_map<uint32_t, void*> blocks_;  // memory-manager blocks
  uint32_t next_handle_ = 1;
};

class TVelTemporaryBlobStore {
 public:
  static constexpr int32_t kHeaderSize = 20;

  // in_memory_only: a plain memory stream; else a stream that moves into a temporary file.
  explicit TVelTemporaryBlobStore(bool in_memory_only);

  // Appends header and content (all of it) at the end; returns the header's offset.
  // Raises 10422 when the end cannot be reached, 10145 on a short header write.
  int64_t Append(TVelStream& content, const TVelBlobValueHeader& header);
  // Replaces destination's content by the value stored at offset. Raises 10141 when the
  // offset cannot be reached, 10142 on a short header read or a length beyond the stream.
  TVelBlobValueHeader Load(int64_t offset, TVelStream& destination);

  TVelStream& Stream() { return *stream_; }
  int64_t Size() { return stream_->GetSize(); }

 private:
  std::unique_ptr<TVelStream> stream_;
};

}  // namespace vel
