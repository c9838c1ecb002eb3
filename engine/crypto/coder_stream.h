#pragma once
// The byte streams that TProtection's stream, file and string passes work on: a growable
// memory stream and a file stream. Each keeps its own position. Failures of file access
// raise std::system_error.
#include <cstdint>
#include <string>

#include "platform/os/file.h"

namespace vel {

class CoderStream {
 public:
  virtual ~CoderStream() = default;
  virtual int64_t Size() = 0;
  virtual int64_t Position() = 0;
  virtual void SetPosition(int64_t position) = 0;
  // Reads up to count bytes at the position; returns the number read (0 at the end).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Writes count bytes at the position, growing the stream; raises when it cannot.
  virtual void Write(const void* buffer, int32_t count) = 0;
  // Cuts the stream at its position.
  virtual void Truncate() = 0;
};

class MemoryCoderStream : public CoderStream {
 public:
  MemoryCoderStream() = default;
  explicit MemoryCoderStream(std::string bytes) : bytes_(std::move(bytes)) {}

  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() override { return position_; }
  void SetPosition(int64_t position) override;
  int32_t Read(void* buffer, int32_t count) override;
  void Write(const void* buffer, int32_t count) override;
  void Truncate() override { bytes_.resize(static_cast<size_t>(position_)); }

  const std::string& Bytes() const { return bytes_; }
  std::string TakeBytes() { return std::move(bytes_); }

 private:
  std::string bytes_;
  int64_t position_ = 0;
};

class FileCoderStream : public CoderStream {
 public:
  enum class Mode { kRead, kReadWrite, kCreate };
  // Opens (or for kCreate creates, replacing) the file; raises std::system_error.
  FileCoderStream(const std::string& path, Mode mode);

  int64_t Size() override;
  int64_t Position() override { return position_; }
  void SetPosition(int64_t position) override { position_ = position; }
  int32_t Read(void* buffer, int32_t count) override;
  void Write(const void* buffer, int32_t count) override;
  void Truncate() override;

 private:
  platform::File file_;
  int64_t position_ = 0;
};

}  // namespace vel
