/*
 * Stores compressed BLOB values, each behind a small header, in two ways: as separate memory
 * blocks named by handles, or appended to one stream and named by offset. In both, the header is
 * encoded in front of the content when a value is saved, and loading replaces the destination's
 * content, rewinds it and returns the decoded header. The block table owns its blocks: an entry is
 * added only once its block is complete, and a failure before that frees the block. The stream
 * store also writes the content length, because one stream holds many values.
 */
#include "engine/core/storage/blob_blocks.h"

#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

constexpr const char* kShortReadMessage =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";

// Writes the fields one by one at offsets 0 and 4, since the struct in memory may have padding
// between them. DecodeHeader mirrors these offsets.
void EncodeHeader(const TVelBlobValueHeader& header, uint8_t* out) {
  EncodeLE(out, header.block_count);
  EncodeLE(out + 4, header.uncompressed_size);
}

TVelBlobValueHeader DecodeHeader(const uint8_t* in) {
  TVelBlobValueHeader header;
  header.block_count = DecodeLE<decltype(header.block_count)>(in);
  header.uncompressed_size = DecodeLE<decltype(header.uncompressed_size)>(in + 4);
  return header;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TVelBlobBlockTable

TVelBlobBlockTable::~TVelBlobBlockTable() { Clear(); }

uint32_t TVelBlobBlockTable::Save(TVelStream& content, const TVelBlobValueHeader& header) {
  if (next_handle_ == 0) Raise(kErrNoBLOBHandleLeft);
  const int64_t size = content.GetSize();
  // Tested before allocating, so that header and content together stay within the largest block
  // and this failure has nothing to free.
  if (size < 0 || size > TVelMemoryManager::kMaxSize - kHeaderSize) {
    RaiseFmt(kErrBlobSaveShortRead, kShortReadMessage, {int64_t{0}, size, size, int64_t{0}});
  }
  void* block = MemoryManager().GetMem(kHeaderSize + size);
  try {
    auto* bytes = static_cast<uint8_t*>(block);
    EncodeHeader(header, bytes);
    content.SetPosition(0);
    int64_t done = 0;
    while (done < size) {
      // A read may give fewer bytes than asked, so the loop goes on from where it stopped; a
      // result of 0 or less ends it and the size test below raises.
      const int32_t got =
          content.Read(bytes + kHeaderSize + done, static_cast<int32_t>(size - done));
      if (got <= 0) break;
      done += got;
    }
    if (done != size)
      RaiseFmt(kErrBlobSaveShortRead, kShortReadMessage, {int64_t{0}, size, size, done});
    const uint32_t handle = next_handle_;
    // The counter moves only after the insert succeeds, so a failed save uses up no handle.
    blocks_.emplace(handle, block);
    ++next_handle_;  // wraps to 0 after the last handle, which stops further saves
    return handle;
  } catch (...) {
    MemoryManager().FreeAndNillMem(block);
    throw;
  }
}

TVelBlobValueHeader TVelBlobBlockTable::Load(uint32_t handle, TVelStream& destination) const {
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) Raise(kErrNullInternalLoad);
  const auto* bytes = static_cast<const uint8_t*>(it->second);
  // The content size is not stored but derived from the block's size: a block of 112 bytes holds
  // 100 bytes of content.
  const int32_t size = MemoryManager().GetMemSize(it->second) - kHeaderSize;
  destination.SetSize(0);
  destination.SetPosition(0);
  if (size > 0) WriteStreamChecked(bytes + kHeaderSize, size, destination, kErrBlobLoadShortWrite);
  destination.SetPosition(0);
  return DecodeHeader(bytes);
}

uint32_t TVelBlobBlockTable::Duplicate(uint32_t handle) {
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) Raise(kErrNullInternalLoad);
  if (next_handle_ == 0) Raise(kErrNoBLOBHandleLeft);
  // The size includes the header, so the copy carries block count and uncompressed size along
  // unchanged.
  const int32_t size = MemoryManager().GetMemSize(it->second);
  void* copy = MemoryManager().GetMem(size);
  std::memcpy(copy, it->second, static_cast<size_t>(size));
  const uint32_t fresh = next_handle_;
  try {
    blocks_.emplace(fresh, copy);
  } catch (...) {
    MemoryManager().FreeAndNillMem(copy);
    throw;
  }
  ++next_handle_;
  return fresh;
}

void TVelBlobBlockTable::Release(uint32_t handle) {
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) Raise(kErrBlobHandleUnknown);
  void* block = it->second;
  // The entry goes before the block is freed, so the table never holds a pointer to freed memory.
  blocks_.erase(it);
  MemoryManager().FreeAndNillMem(block);
}

void TVelBlobBlockTable::Clear() {
  for (auto& entry : blocks_) MemoryManager().FreeAndNillMem(entry.second);
  blocks_.clear();
}

// ---------------------------------------------------------------------------------------
// TVelTemporaryBlobStore

TVelTemporaryBlobStore::TVelTemporaryBlobStore(bool in_memory_only) {
  if (in_memory_only) {
    stream_ = std::make_unique<TVelMemoryStream>();
  } else {
    stream_ = std::make_unique<TVelTemporaryStream>(false);
  }
}

int64_t TVelTemporaryBlobStore::Append(TVelStream& content, const TVelBlobValueHeader& header) {
  const int64_t end = stream_->GetSize();
  SeekStreamChecked(*stream_, kErrBlobStreamEndSeek, end);
  uint8_t bytes[kHeaderSize];
  EncodeHeader(header, bytes);
  const int64_t length = content.GetSize();
  // The length lets Load find the value's end. A value of 100 bytes appended at 500 has its header
  // at 500 and its content at 520, and the next value starts at 620.
  EncodeLE(bytes + 12, length);
  const int32_t written = stream_->Write(bytes, kHeaderSize);
  if (written != kHeaderSize) {
    RaiseFmt(kErrCannotWriteToStream,
             {end, stream_->GetSize(), kHeaderSize, written});
  }
  if (length > 0) content.SaveToStream(*stream_);
  return end;
}

TVelBlobValueHeader TVelTemporaryBlobStore::Load(int64_t offset, TVelStream& destination) {
  const int64_t size = stream_->GetSize();
  // An offset equal to the size passes here, but the header read then gets no bytes and raises.
  const bool inside = offset >= 0 && offset <= size;
  const int64_t reached = inside ? stream_->Seek(offset, soBeginning) : stream_->Position();
  if (!inside || reached != offset) {
    RaiseFmt(kErrCannotSetStreamPositionLoad,
             {offset, reached, size});
  }
  uint8_t bytes[kHeaderSize];
  const int32_t got = stream_->Read(bytes, kHeaderSize);
  int64_t length = 0;
  if (got == kHeaderSize) length = DecodeLE<decltype(length)>(bytes + 12);
  // A damaged length must not run past the stream.
  if (got != kHeaderSize || length < 0 || length > size - offset - kHeaderSize) {
    RaiseFmt(kErrBlobValueHeaderRead, kShortReadMessage, {offset, size, kHeaderSize, got});
  }
  if (length > 0) {
    destination.LoadFromStream(*stream_, length, offset + kHeaderSize);
  } else {
    // An empty value copies nothing, so the destination must be emptied here or it would keep its
    // earlier content.
    destination.SetSize(0);
  }
  destination.SetPosition(0);
  return DecodeHeader(bytes);
}

}  // namespace vel
