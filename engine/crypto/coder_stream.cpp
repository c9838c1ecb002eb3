/*
 * Implements bounded reads, growing writes and truncation over bytes held in memory or in a file.
 * Read and Write start at the stream's own position and advance it by the bytes moved, so
 * consecutive calls run through the data. A failed file operation raises before the position
 * changes.
 */
#include "engine/crypto/coder_stream.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vel {

// Positions past the end are kept; Read then returns 0.
void MemoryCoderStream::SetPosition(int64_t position) { position_ = position < 0 ? 0 : position; }

int32_t MemoryCoderStream::Read(void* buffer, int32_t count) {
  int64_t size = Size();
  if (count <= 0 || position_ >= size) return 0;
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - position_));
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

void MemoryCoderStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return;
  // A position past the end leaves a gap that resize fills with zero bytes: with 4 bytes held,
  // writing 2 at position 10 gives 12 bytes, of which 4 to 9 are zero.
  size_t end = static_cast<size_t>(position_) + static_cast<size_t>(count);
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
}

FileCoderStream::FileCoderStream(const std::string& path, Mode mode) {
  bool ok = mode == Mode::kCreate
                ? file_.Create(path)
                : file_.Open(path, mode == Mode::kRead ? platform::FileAccess::Read
                                                       : platform::FileAccess::ReadWrite);
  if (!ok) throw std::system_error(errno, std::generic_category(), path);
}

int64_t FileCoderStream::Size() {
  int64_t size = file_.Size();
  if (size < 0) throw std::system_error(errno, std::generic_category(), file_.Path());
  return size;
}

int32_t FileCoderStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  int64_t n = file_.ReadAt(position_, buffer, count);
  if (n < 0) throw std::system_error(errno, std::generic_category(), file_.Path());
  position_ += n;
  return static_cast<int32_t>(n);
}

void FileCoderStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return;
  int64_t n = file_.WriteAt(position_, buffer, count);
  // A short write counts as a failure too; errno may be 0 then, so EIO stands in.
  if (n != count)
    throw std::system_error(errno ? errno : EIO, std::generic_category(), file_.Path());
  position_ += n;
}

void FileCoderStream::Truncate() {
  if (!file_.Truncate(position_)) {
    throw std::system_error(errno, std::generic_category(), file_.Path());
  }
}

}  // namespace vel
