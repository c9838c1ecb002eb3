/*
 * Stores append-only records under consecutive numbers, the first limit_ of them in memory chunks
 * and the rest in a temporary file. File records collect in a write buffer and are read back
 * through a cache of one block. Before a block is loaded the write buffer is flushed, so a read
 * sees records that were still waiting there. Since records are not changed after Append, a cached
 * block stays valid until Clear resets memory, file and counters together.
 */
#include "engine/core/storage/temporary_records.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"

namespace vel {

int64_t TVelTemporaryRecords::ComputeLimit(uint64_t free_memory, int32_t record_size) {
  if (record_size <= 0) return 0;
  // With 1000000000 bytes free and records of 200 bytes this gives 500000 records.
  const uint64_t records = free_memory / 10 / static_cast<uint64_t>(record_size);
  return static_cast<int64_t>(std::min<uint64_t>(records, INT32_MAX));
}

TVelTemporaryRecords::TVelTemporaryRecords(int32_t record_size, int32_t write_buffer_capacity,
                                           int32_t growth_step, bool in_memory_only, int64_t limit)
    : record_size_(record_size),
      write_buffer_capacity_(write_buffer_capacity > 0 ? write_buffer_capacity : 1),
      growth_step_(ChunkRecords(growth_step, record_size)),
      in_memory_only_(in_memory_only) {
  // Must come before the buffer is allocated, as the destructor does not run when a constructor
  // throws. ChunkRecords has already seen the unchecked size by now.
  if (record_size <= 0) RaiseFmt(kErrInvalidRecordSizeTVelTemporaryRecords, {record_size});
  limit_ = limit >= 0 ? std::min<int64_t>(limit, INT32_MAX)
                      : ComputeLimit(MemoryManager().GetFreeMemorySize64(), record_size);
  write_buffer_ = static_cast<uint8_t*>(MemoryManager().GetMem(
      static_cast<int64_t>(write_buffer_capacity_) * static_cast<int64_t>(record_size_)));
}

TVelTemporaryRecords::~TVelTemporaryRecords() {
  Clear();
  // Clear keeps the write buffer so that the store can be filled again, which leaves freeing it to
  // the destructor.
  void* block = write_buffer_;
  MemoryManager().FreeAndNillMem(block);
}

void TVelTemporaryRecords::Clear() {
  for (uint8_t*& chunk : chunks_) {
    void* block = chunk;
    MemoryManager().FreeAndNillMem(block);
  }
  chunks_.clear();
  record_count_ = 0;
  buffered_ = 0;
  records_in_memory_ = 0;
  memory_capacity_ = 0;
  file_.reset();  // deletes the file
  read_cache_.clear();
  read_cache_.shrink_to_fit();
  // A count of 0 makes the cached range empty, so the next file read loads a block whatever
  // read_first_ holds.
  read_count_ = 0;
  file_name_.clear();
}

uint8_t* TVelTemporaryRecords::MemoryRecord(int64_t i) const {
  // With 1000 records per chunk, record 2500 is entry 500 of chunk 2. This needs every chunk but
  // the last to be full-sized.
  return chunks_[i / growth_step_] + (i % growth_step_) * record_size_;
}

void TVelTemporaryRecords::GrowMemory() {
  int64_t step = growth_step_;
  // The last chunk is cut at the limit: with a limit of 2500 and steps of 1000, the third chunk
  // holds 500 records.
  if (!in_memory_only_) step = std::min<int64_t>(step, limit_ - memory_capacity_);
  void* chunk = MemoryManager().GetMem(step * record_size_);
  try {
    chunks_.push_back(static_cast<uint8_t*>(chunk));
  } catch (...) {
    // Until the push succeeds nothing else owns the chunk, so it is freed here.
    MemoryManager().FreeAndNillMem(chunk);
    throw;
  }
  memory_capacity_ += step;
}

void TVelTemporaryRecords::CreateFile() {
  std::string name = GetTemporaryFileName();
  file_ = std::make_unique<TVelFileStream>(name, true, TVelFileStream::kCreateMode);
  file_name_ = std::move(name);
}

bool TVelTemporaryRecords::Append(const void* buffer, int64_t& record_no) {
  // A failure to grow, create or write raises before any counter moves.
  const int64_t i = record_count_;
  if (i >= (int64_t{1} << 48)) return false;  // a record ID holds 48 bits
  if (InMemory(i)) {
    // One new chunk is enough, since records arrive one at a time.
    if (records_in_memory_ >= memory_capacity_) GrowMemory();
    std::memcpy(MemoryRecord(i), buffer, record_size_);
    ++records_in_memory_;
  } else {
    if (!file_) CreateFile();
    // A full buffer is written when the next record needs room. record_count_ does not yet include
    // that record, as the position computed in FlushWriteBuffer requires.
    if (buffered_ >= write_buffer_capacity_) FlushWriteBuffer();
    std::memcpy(write_buffer_ + static_cast<int64_t>(buffered_) * record_size_, buffer,
                record_size_);
    ++buffered_;
  }
  record_no = i;
  ++record_count_;
  return true;
}

void TVelTemporaryRecords::FlushWriteBuffer() {
  if (buffered_ == 0) return;
  if (buffered_ > write_buffer_capacity_) {
    RaiseFmt(kErrInvalidRecordCountLimit, {buffered_, write_buffer_capacity_});
  }
  // The buffered records are the last ones counted. With 1250 records, a limit of 1000 and 50
  // buffered, writing starts at file record 200.
  const int64_t position = (record_count_ - limit_ - buffered_) * record_size_;
  const int64_t reached = file_->Seek(position, soBeginning);
  if (reached != position) {
    RaiseFmt(kErrCannotSetStreamPositionFlushWriteBuffer,
             {position, reached, file_->GetSize()});
  }
  const int32_t bytes = buffered_ * record_size_;
  if (file_->Write(write_buffer_, bytes) != bytes) Raise(kErrStreamWriteFlushWriteBuffer);
  ++file_writes_;
  // Reset only after a complete write; after a failure the records stay buffered and the next
  // flush goes to the same position.
  buffered_ = 0;
}

// Turns failures into one error for unreadable records, except that a 10127 error passes through
// as it is.
void TVelTemporaryRecords::ReadRecordAt(int64_t i, void* buffer) {
  try {
    if (i < 0 || i >= record_count_ || !buffer) Raise(kErrRecordUnreadableReadRecordAt);
    if (InMemory(i)) {
      std::memcpy(buffer, MemoryRecord(i), record_size_);
      return;
    }
    if (i < read_first_ || i >= read_first_ + read_count_) ReadBlock(i);
    std::memcpy(buffer, read_cache_.data() + (i - read_first_) * record_size_, record_size_);
  } catch (const EVelException& e) {
    if (e.NativeError() == 10127) throw;
    Raise(kErrRecordUnreadableReadRecordAt);
  } catch (const std::exception&) {
    Raise(kErrRecordUnreadableReadRecordAt);
  }
}

void TVelTemporaryRecords::ReadBlock(int64_t i) {
  FlushWriteBuffer();
  // Emptied first, so a failed seek or read cannot leave a half-filled block that looks valid.
  read_count_ = 0;
  // At least one record is read even when a record is larger than the block.
  const int64_t per_block = std::max<int64_t>(1, kReadBlockBytes / record_size_);
  const int64_t in_file_end = record_count_;  // every file record is written now
  // Moving back (the record lies before the cached block): read the block that ends at i.
  int64_t first = i;
  // With blocks of 100 records and a cache starting at 2000, asking for 1999 loads 1900 to 1999,
  // which serves the following backward steps. The limit bounds it, as lower numbers are not in
  // the file.
  if (i < read_first_) first = std::max<int64_t>(limit_, i - per_block + 1);
  // Near the end of the file the block is shorter, so a short read always means an error.
  const int64_t count = std::min<int64_t>(per_block, in_file_end - first);
  const int64_t bytes = count * record_size_;
  if (read_cache_.size() < static_cast<size_t>(bytes)) read_cache_.resize(bytes);
  const int64_t position = (first - limit_) * record_size_;
  const int64_t reached = file_->Seek(position, soBeginning);
  if (reached != position) {
    RaiseFmt(kErrCannotSetStreamPositionReadBlock,
             {position, reached, file_->GetSize()});
  }
  const int32_t got = file_->Read(read_cache_.data(), static_cast<int32_t>(bytes));
  ++file_reads_;
  if (got != bytes) {
    RaiseFmt(kErrCannotReadFromStreamReadBlock,
             {position, file_->GetSize(), bytes, got});
  }
  read_first_ = first;
  read_count_ = count;
}

void TVelTemporaryRecords::Navigate(RecordStep& step, void* buffer) {
  const int64_t found = StepTarget(step, record_count_);
  // A negative target ends the step before the buffer is touched.
  if (found < 0) return;
  try {
    ReadRecordAt(found, buffer);
  } catch (const EVelException&) {
    return;  // kNotFound
  }
  // The position moves here only after the record has been read.
  step.position = found;
  step.bof = step.eof = false;
  step.result = RecordStep::kFound;
}

}  // namespace vel
