/*
 * Implements byte streams over a memory block, a file, and a combination that begins in memory and
 * moves to a file. The base class builds its size query, position handling and whole-stream copies
 * from the virtual Seek, Read, Write and SetSize, so a copy works between any two kinds. Read and
 * Write report a shortfall through their return value; the copy loops and the strict free
 * functions turn that into an exception carrying positions and sizes. Each concrete stream
 * advances its position only by the bytes actually moved, and the temporary stream keeps no
 * position of its own but uses its inner stream's.
 */
#include "engine/core/base/vel_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

// Values are passed in placeholder order: position before the transfer, stream size, bytes
// requested, bytes moved. "Block size" is the size of that one request, so for the last block of a
// copy it can be smaller than BlockSize().
constexpr char kReadMessage[] =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
constexpr char kWriteMessage[] =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";

}  // namespace

// ---------------------------------------------------------------------------------------
// TVelStream

int64_t TVelStream::GetSize() {
  // The size is the position Seek returns for the end, so the old position is saved first and put
  // back afterwards.
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TVelStream::Progress(double percent) {
  if (on_progress_) on_progress_(*this, percent);
}

void TVelStream::SaveToStream(TVelStream& destination) {
  // With a block size of 0 every pass would ask for 0 bytes and copied would never advance, so the
  // loop would not end.
  if (block_size_ == 0) Raise(kErrStreamBlockSize0SaveToStream);
  const int64_t own_position = Position();
  const int64_t destination_position = destination.Position();
  SetPosition(0);
  Progress(0);
  const int64_t size = GetSize();
  // Scratch buffers of block copies come from the general heap, not the engine manager.
  std::vector<char> buffer(static_cast<size_t>(std::max<int32_t>(block_size_, 1)));
  int64_t copied = 0;
  while (copied < size) {
    // The last block is cut to what is left: 250,000 bytes at block size 102,400 go as 102,400,
    // 102,400 and 45,200.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(block_size_, size - copied));
    const int64_t read_at = Position();
    const int32_t got = Read(buffer.data(), n);
    if (got != n) RaiseFmt(kErrStreamSaveShortRead, kReadMessage, {read_at, GetSize(), n, got});
    const int64_t write_at = destination.Position();
    const int32_t put = destination.Write(buffer.data(), n);
    if (put != n)
      RaiseFmt(kErrStreamSaveShortWrite, kWriteMessage, {write_at, destination.GetSize(), n, put});
    copied += n;
    const int64_t now_size = GetSize();
    Progress(now_size > 0 ? static_cast<double>(copied) / now_size * 100 : 100);
  }
  SetPosition(own_position);
  destination.SetPosition(destination_position);
  Progress(100);
}

void TVelStream::LoadFromStream(TVelStream& source) { LoadFromStream(source, source.GetSize(), 0); }

void TVelStream::LoadFromStream(TVelStream& source, int64_t count, int64_t source_position) {
  if (block_size_ == 0) Raise(kErrStreamBlockSize0LoadFromStream);
  const int64_t own_position = Position();
  const int64_t old_source_position = source.Position();
  source.SetPosition(source_position);
  // Old content is dropped before copying, so a shorter source leaves no tail of the previous
  // bytes behind.
  SetSize(0);
  SetPosition(0);
  Progress(0);
  std::vector<char> buffer(static_cast<size_t>(std::max<int32_t>(block_size_, 1)));
  // A count reaching past the source's end is not trimmed: the block that crosses the end reads
  // short and raises.
  const int64_t end = source_position + count;
  int64_t at = source.Position();
  while (at < end) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(block_size_, end - at));
    const int32_t got = source.Read(buffer.data(), n);
    if (got != n) RaiseFmt(kErrStreamLoadShortRead, kReadMessage, {at, source.GetSize(), n, got});
    const int64_t write_at = Position();
    const int32_t put = Write(buffer.data(), n);
    if (put != n) RaiseFmt(kErrStreamLoadShortWrite, kWriteMessage, {write_at, GetSize(), n, put});
    at = source.Position();
    const int64_t source_size = source.GetSize();
    // The percentage is the position within the whole source, not the share of count, so loading a
    // range from the middle starts above 0.
    Progress(source_size > 0 ? static_cast<double>(at) / source_size * 100 : 100);
  }
  SetPosition(own_position);
  source.SetPosition(old_source_position);
  Progress(100);
}

// ---------------------------------------------------------------------------------------
// TVelMemoryStream

TVelMemoryStream::TVelMemoryStream(void* block) {
  // The stream takes ownership of an adopted block: resizing may reallocate it and the destructor
  // frees it. Without one the stream starts empty and takes memory on the first write or SetSize.
  if (block) {
    memory_ = block;
    size_ = MemoryManager().GetMemSize(block);
    capacity_ = size_;
  }
}

TVelMemoryStream::~TVelMemoryStream() {
  if (memory_) {
    // A broken guard found while destroying cannot be reported from a destructor; the
    // memory manager has already counted it.
    CleanupQuietly([this] { MemoryManager().FreeAndNillMem(memory_); });
  }
}

void TVelMemoryStream::Reserve(int64_t needed) {
  if (needed <= capacity_) return;
  // Half the capacity is added as spare room, with a floor of 64 bytes: capacity 1000 and needed
  // 1001 give 1500, while an empty stream needing 10 gets 64. The sum is made in 64 bits because
  // it can exceed int32.
  int64_t grown = std::max<int64_t>(needed, static_cast<int64_t>(capacity_) + capacity_ / 2);
  grown = std::max<int64_t>(grown, 64);
  grown = std::min<int64_t>(grown, TVelMemoryManager::kMaxSize);
  if (grown < needed) grown = needed;  // the manager reports a size it cannot take
  // capacity_ changes only after the manager call has returned, so a refused size leaves it as it
  // was for the second attempt below.
  auto take = [this](int64_t bytes) {
    if (memory_)
      MemoryManager().ReallocMem(memory_, bytes);
    else
      memory_ = MemoryManager().GetMem(bytes);
    capacity_ = static_cast<int32_t>(bytes);
  };
  // No spare room was added, so there is no smaller size to fall back on and a failure goes
  // straight to the caller.
  if (grown == needed) {
    take(needed);
    return;
  }
  try {
    take(grown);
  } catch (const EVelException&) {
    // The spare room may be what crosses the manager's limit; the exact size may not.
    take(needed);
  }
}

void TVelMemoryStream::SetSize(int64_t new_size) {
  // Freeing the block here keeps the rule that memory_ is null exactly when capacity_ is 0; a
  // negative size counts as 0.
  if (new_size <= 0) {
    if (memory_) MemoryManager().FreeAndNillMem(memory_);
    memory_ = nullptr;
    size_ = capacity_ = 0;
  } else {
    // Checked before the size is narrowed into the int32 fields.
    if (new_size > TVelMemoryManager::kMaxSize)
      RaiseFmt(kErrGetMem, {Format("Memory allocation error. Size = %d", {new_size})});
    if (new_size != capacity_) {
      // An explicit size is exact: no spare room is kept behind it.
      if (memory_)
        MemoryManager().ReallocMem(memory_, new_size);
      else
        memory_ = MemoryManager().GetMem(new_size);
      capacity_ = static_cast<int32_t>(new_size);
    }
    // Needed even when no reallocation took place: with size 10 and capacity 64, SetSize(64)
    // exposes 54 spare bytes that may hold old contents.
    if (new_size > size_)
      std::memset(static_cast<char*>(memory_) + size_, 0, static_cast<size_t>(new_size - size_));
    size_ = static_cast<int32_t>(new_size);
  }
  // Shrinking pulls the position back to the new end, whereas Seek may place it beyond the end.
  if (position_ > size_) position_ = size_;
}

int32_t TVelMemoryStream::Read(void* buffer, int32_t count) {
  // An empty stream has no block, and this test also returns before memory_ would be used.
  if (count < 1 || position_ < 0 || position_ >= size_) return 0;
  // With size 10 and position 7, a request for 8 bytes yields 3.
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size_ - position_));
  std::memcpy(buffer, static_cast<char*>(memory_) + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TVelMemoryStream::Write(const void* buffer, int32_t count) {
  if (count < 1 || position_ < 0) return 0;
  const int64_t end = position_ + count;
  // A write that would pass the limit is refused whole, not shortened, and the position stays put.
  if (end > TVelMemoryManager::kMaxSize) return 0;
  if (end > size_) {
    // Reserve may move the block, so it comes before any address is computed from memory_. If it
    // throws, size_ and position_ are unchanged. Writing 5 bytes at position 20 of a 10-byte
    // stream zeroes bytes 10 to 19 and makes the size 25.
    Reserve(end);
    // Bytes of a gap left by seeking past the end read as zeros, never as old contents.
    if (position_ > size_)
      std::memset(static_cast<char*>(memory_) + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = static_cast<int32_t>(end);
  }
  std::memcpy(static_cast<char*>(memory_) + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

// Any resulting position is accepted, even a negative one; Read and Write then return 0. An
// unknown origin leaves the position alone and returns it, unlike the file stream, which returns
// -1.
int64_t TVelMemoryStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case soBeginning:
      position_ = offset;
      break;
    case soCurrent:
      position_ += offset;
      break;
    case soEnd:
      position_ = size_ + offset;
      break;
    default:
      break;
  }
  return position_;
}

// ---------------------------------------------------------------------------------------
// TVelFileStream

TVelFileStream::TVelFileStream(const std::string& file_name, bool delete_on_close, uint16_t mode)
    : file_name_(file_name) {
  SetBlockSize(102400);
  // Tested before the access bits are taken, because the low two bits of 0xFFFF would otherwise
  // select opening for read and write.
  if (mode == kCreateMode) {
    if (!file_.Create(file_name)) RaiseFmt(kErrCannotCreateFileFileName, {file_name});
  } else {
    const int access = mode & 3;
    const platform::FileAccess how = access == 0   ? platform::FileAccess::Read
                                     : access == 1 ? platform::FileAccess::Write
                                                   : platform::FileAccess::ReadWrite;
    if (!file_.Open(file_name, how))
      RaiseFmt(kErrCannotOpenFileFileName, {file_name, int(mode)});
  }
  // Unlinking the open file makes the system delete it when the descriptor closes, also
  // when the process dies before the stream is destroyed.
  if (delete_on_close) platform::RemoveFile(file_name);
}

int64_t TVelFileStream::GetSize() {
  const int64_t size = file_.Size();
  return size < 0 ? 0 : size;
}

void TVelFileStream::SetSize(int64_t new_size) {
  // Failure surfaces as std::system_error with errno, not as EVelException, so handlers for engine
  // exceptions alone do not see it.
  if (!file_.Truncate(new_size))
    throw std::system_error(errno, std::generic_category(), "Cannot set size of " + file_name_);
  position_ = std::min(position_, new_size);
}

int32_t TVelFileStream::Read(void* buffer, int32_t count) {
  if (count < 1) return 0;
  const int64_t n = file_.ReadAt(position_, buffer, count);
  // A failed read and the end of the file both come back as 0 with the position unchanged; the
  // strict functions report either as a short read.
  if (n <= 0) return 0;
  position_ += n;
  return static_cast<int32_t>(n);
}

int32_t TVelFileStream::Write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  const int64_t n = file_.WriteAt(position_, buffer, count);
  if (n <= 0) return 0;
  position_ += n;
  return static_cast<int32_t>(n);
}

// The target is worked out first and stored only once accepted. SetPosition discards the -1
// result, so a caller has to read the position again to notice a refusal.
int64_t TVelFileStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case soBeginning:
      target = offset;
      break;
    case soCurrent:
      target = position_ + offset;
      break;
    case soEnd:
      target = GetSize() + offset;
      break;
    default:
      return -1;
  }
  // Like the operating system's seek, a position before the start is refused and the
  // position stays where it was.
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

// ---------------------------------------------------------------------------------------
// TVelTemporaryStream

TVelTemporaryStream::TVelTemporaryStream(bool keep_in_memory)
    : memory_stream_(std::make_unique<TVelMemoryStream>()), keep_in_memory_(keep_in_memory) {
  SetBlockSize(102400);
}

// Exactly one of the two streams exists at a time: the memory stream until the move, the file
// stream from then on.
TVelStream& TVelTemporaryStream::Inner() {
  if (memory_stream_) return *memory_stream_;
  return *file_stream_;
}

int64_t TVelTemporaryStream::GetSize() { return Inner().GetSize(); }
// Resizing does not trigger the move: a stream grown past the threshold this way stays in memory
// until a later write extends it.
void TVelTemporaryStream::SetSize(int64_t new_size) { Inner().SetSize(new_size); }
int32_t TVelTemporaryStream::Read(void* buffer, int32_t count) {
  return Inner().Read(buffer, count);
}
int64_t TVelTemporaryStream::Seek(int64_t offset, int origin) {
  return Inner().Seek(offset, origin);
}

int32_t TVelTemporaryStream::Write(const void* buffer, int32_t count) {
  // The stream moves when this write would make it larger than the threshold; a write
  // inside the existing size never moves it.
  if (memory_stream_ && !keep_in_memory_ && count > 0 &&
      memory_stream_->Position() + static_cast<int64_t>(count) > kThreshold &&
      memory_stream_->Position() + static_cast<int64_t>(count) > memory_stream_->GetSize()) {
    // A write ending at exactly 1,048,576 stays in memory; one byte more moves the stream. The
    // file is filled through local variables first, so an exception during the copy leaves the
    // memory stream in use with its content.
    std::string name = GetTemporaryFileName();
    auto file = std::make_unique<TVelFileStream>(name, true, TVelFileStream::kCreateMode);
    file->LoadFromStream(*memory_stream_);
    // The load restores both positions, which leaves the new file at 0, so the memory stream's
    // position is carried over for the pending write to land in the right place.
    file->SetPosition(memory_stream_->Position());
    file_name_ = std::move(name);
    file_stream_ = std::move(file);
    // Inner prefers the memory stream while it exists; dropping it is what switches later calls to
    // the file.
    memory_stream_.reset();
  }
  return Inner().Write(buffer, count);
}

// ---------------------------------------------------------------------------------------
// Free functions

std::string GetTemporaryFileName() {
  try {
    return platform::MakeTemporaryFileName("Vel");
  } catch (const std::exception& e) {
    // The platform's error text takes the place of the file name in the message, since no name was
    // obtained.
    RaiseFmt(kErrCannotCreateFileFileName, {std::string(e.what())});
  }
}

void WriteStreamChecked(const void* buffer, int32_t count, TVelStream& stream,
                        TVelErrorCode native_error) {
  // Taken before the write, since a partial write moves the position and the message should show
  // where it began.
  const int64_t position = stream.Position();
  const int32_t written = stream.Write(buffer, count);
  if (written != count)
    RaiseFmt(native_error, kWriteMessage, {position, stream.GetSize(), count, written});
}

void ReadStreamChecked(void* buffer, int32_t count, TVelStream& stream,
                       TVelErrorCode native_error) {
  const int64_t position = stream.Position();
  const int32_t got = stream.Read(buffer, count);
  if (got != count) RaiseFmt(native_error, kReadMessage, {position, stream.GetSize(), count, got});
}

void SeekStreamChecked(TVelStream& stream, TVelErrorCode native_error, int64_t position) {
  // Kept for the message, which shows the position held before the attempt.
  const int64_t old_position = stream.Position();
  stream.SetPosition(position);
  // The position is read back because SetPosition returns nothing: a file stream asked for -1
  // stays where it was, and the mismatch raises here.
  if (stream.Position() != position)
    RaiseFmt(native_error, "Cannot set stream position to %d. Position = %d, Size = %d",
             {position, old_position, stream.GetSize()});
}

}  // namespace vel
