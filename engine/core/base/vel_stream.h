#pragma once
// The engine's streams. TVelStream is the abstract byte stream every stored structure is
// read from and written to (through the strict functions at the end of this file, which
// raise with the caller's native code when a stream does less than asked).
//
//  - TVelMemoryStream keeps its bytes in one block of the engine memory manager.
//  - TVelFileStream wraps a file; the engine makes them only on temporary files.
//  - TVelTemporaryStream starts in memory and moves into a delete-on-close temporary file
//    once a write would take it past 1,048,576 bytes.
//
// Positions and sizes are 64-bit here; a memory stream's content is limited to int32 sizes.
// Origins of Seek: 0 from the beginning, 1 from the current position, 2 from the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "platform/os/file.h"

namespace vel {

enum TVelSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TVelStream {
 public:
  using ProgressEvent = std::function<void(TVelStream& sender, double percent)>;

  TVelStream() = default;
  virtual ~TVelStream() = default;
  TVelStream(const TVelStream&) = delete;
  TVelStream& operator=(const TVelStream&) = delete;

  virtual int64_t GetSize();
  virtual void SetSize(int64_t new_size) = 0;
  // Reads up to count bytes at the position; returns the number read (0 at the end).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Writes count bytes at the position; returns the number written.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t offset, int origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }

  int32_t BlockSize() const { return block_size_; }
  void SetBlockSize(int32_t block_size) { block_size_ = block_size; }
  void SetOnProgress(ProgressEvent event) { on_progress_ = std::move(event); }
  void Progress(double percent);

  // Copies this whole stream into destination at its position; both positions are
  // restored afterwards. Raises 10418 for block size 0, 10146/10147 on a short copy.
  void SaveToStream(TVelStream& destination);
  // Replaces this stream's content by the whole source.
  void LoadFromStream(TVelStream& source);
  // Replaces this stream's content by count bytes of source from source_position.
  // Raises 10419 for block size 0, 10148/10149 on a short copy.
  void LoadFromStream(TVelStream& source, int64_t count, int64_t source_position);

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
  int32_t block_size_ = 102400;
  ProgressEvent on_progress_;
};

// Bytes in one memory-manager block. Size is exact; the block behind it grows geometrically
// on extending writes (so many small writes cost linear time) and is cut to the exact size
// by SetSize. Invariants: 0 <= size_ <= capacity_; memory_ is nullptr exactly when
// capacity_ is 0. The position is kept in 64 bits and never wraps: a read or write at a
// negative position, or whose end would pass INT32_MAX, does nothing and returns 0.
class TVelMemoryStream : public TVelStream {
 public:
  // Adopts a memory-manager block (its size from the manager) when one is given.
  explicit TVelMemoryStream(void* block = nullptr);
  ~TVelMemoryStream() override;

  int64_t GetSize() override { return size_; }
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;

  // The content; valid until the next size change.
  void* Memory() const { return memory_; }

 private:
  // Makes the block hold at least needed bytes, growing it by half again at least.
  void Reserve(int64_t needed);

  void* memory_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  int64_t position_ = 0;
};

class TVelFileStream : public TVelStream {
 public:
  static constexpr uint16_t kCreateMode = 0xFFFF;
  // Mode 0xFFFF creates (replacing) the file for reading and writing; any other mode opens
  // an existing file with access in its low two bits (0 read, 1 write, 2 both). Raises
  // 10104 "Cannot create file. FileName = %s" or 10105 "Cannot open file. FileName = %s,
  // Mode = %d". With delete_on_close the file is gone once the stream is destroyed (it is
  // unlinked as soon as it is open).
  TVelFileStream(const std::string& file_name, bool delete_on_close, uint16_t mode);
  ~TVelFileStream() override = default;

  int64_t GetSize() override;
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;

  const std::string& FileName() const { return file_name_; }

 private:
  platform::File file_;
  std::string file_name_;
  int64_t position_ = 0;
};

class TVelTemporaryStream : public TVelStream {
 public:
  static constexpr int32_t kThreshold = 1048576;

  explicit TVelTemporaryStream(bool keep_in_memory = false);
  ~TVelTemporaryStream() override = default;

  int64_t GetSize() override;
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;

  bool InMemory() const { return memory_stream_ != nullptr; }
  const std::string& FileName() const { return file_name_; }

 private:
  TVelStream& Inner();

  std::unique_ptr<TVelMemoryStream> memory_stream_;
  std::unique_ptr<TVelFileStream> file_stream_;
  std::string file_name_;
  bool keep_in_memory_;
};

// A new, empty file with a unique "Vel..." name in the temporary folder.
std::string GetTemporaryFileName();

// The strict stream functions: a short write, a short read or a position that did not
// take raises EVelException with the caller's registered code, named so that a bare number
// does not compile.
void WriteStreamChecked(const void* buffer, int32_t count, TVelStream& stream,
                        TVelErrorCode native_error);
void ReadStreamChecked(void* buffer, int32_t count, TVelStream& stream, TVelErrorCode native_error);
void SeekStreamChecked(TVelStream& stream, TVelErrorCode native_error, int64_t position);

}  // namespace vel
