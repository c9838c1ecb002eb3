#pragma once
// TVelTemporaryRecords: the append-only records of one "TEMP" table, the storage behind
// TVelTemporaryRecordManager.
//
// Records are numbered 0, 1, 2 ... in the order they were appended; the number is the
// record's identity. Record i lies in memory when the store is memory-only or i is below
// the in-memory limit, else in a delete-on-close temporary file ("Vel..." in the temporary
// folder) at byte offset (i - limit) * record_size.
//
// Memory records live in chunks of growth_step records (the last chunk may be shorter so
// that the memory part ends exactly at the limit); record i is in chunk i div growth_step.
// The limit is a tenth of the free memory divided by the record size, computed in 64 bits
// when the store is made and capped so that a record number below it fits an int32.
//
// File records go through a write buffer of write_buffer_capacity records: the buffered
// records are always the last ones of the table; the buffer is written when it is full and
// before any read from the file, so the file holds every record before the buffered ones.
// File records are read a block at a time (kReadBlockBytes) into a read cache: the records
// of the file part never change once written, so the cache never goes stale; a block is
// read forward from the record asked for, or backward to it when the reader moves back.
//
// No lock: the table calls it inside the database's critical section.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/storage/record_step.h"

namespace vel {

class TVelFileStream;

class TVelTemporaryRecords {
 public:
  static constexpr int32_t kReadBlockBytes = 65536;

  // limit < 0: computed from the free memory. Raises 10124 "Invalid record size = 0".
  TVelTemporaryRecords(int32_t record_size, int32_t write_buffer_capacity, int32_t growth_step,
                       bool in_memory_only, int64_t limit = -1);
  ~TVelTemporaryRecords();
  TVelTemporaryRecords(const TVelTemporaryRecords&) = delete;
  TVelTemporaryRecords& operator=(const TVelTemporaryRecords&) = delete;

  // The in-memory limit for a record size: free memory / 10 / record size, in 64 bits,
  // capped at INT32_MAX records.
  static int64_t ComputeLimit(uint64_t free_memory, int32_t record_size);

  // Removes every record, releases the memory and deletes the temporary file.
  void Clear();
  // Appends the record; false when record IDs are exhausted. A failure to grow or write
  // raises; the record count is unchanged then.
  bool Append(const void* buffer, int64_t& record_no);
  // Copies record i into buffer; raises 10127 "Error retreiving record" on any failure.
  void ReadRecordAt(int64_t i, void* buffer);
  // Physical navigation; position is the record number.
  void Navigate(RecordStep& step, void* buffer);
  // Writes the buffered records to the file. Raises 10126, 10128 or 10125.
  void FlushWriteBuffer();

  int64_t RecordCount() const { return record_count_; }
  int32_t RecordSize() const { return record_size_; }
  int64_t Limit() const { return limit_; }
  bool InMemoryOnly() const { return in_memory_only_; }
  int64_t RecordsInMemory() const { return records_in_memory_; }
  int32_t BufferedRecords() const { return buffered_; }
  int32_t WriteBufferCapacity() const { return write_buffer_capacity_; }
  // Writes made to the file since the store was made (one per flushed buffer).
  int64_t FileWrites() const { return file_writes_; }
  // Reads made from the file since the store was made (one per block).
  int64_t FileReads() const { return file_reads_; }
  bool HasFile() const { return file_ != nullptr; }
  // Name of the temporary file, empty before the first record went to a file.
  const std::string& FileName() const { return file_name_; }

 private:
  bool InMemory(int64_t i) const { return in_memory_only_ || i < limit_; }
  uint8_t* MemoryRecord(int64_t i) const;
  void GrowMemory();
  void CreateFile();
  void ReadBlock(int64_t i);

  int32_t record_size_;
  int32_t write_buffer_capacity_;
  int32_t growth_step_;
  bool in_memory_only_;
  int64_t limit_;
  int64_t record_count_ = 0;
  int64_t records_in_memory_ = 0;
  int64_t memory_capacity_ = 0;
  std::vector<uint8_t*> chunks_;  // memory-manager blocks
  uint8_t* write_buffer_ = nullptr;
  int32_t buffered_ = 0;
  int64_t file_writes_ = 0;
  int64_t file_reads_ = 0;
  std::vector<uint8_t> read_cache_;
  int64_t read_first_ = 0;  // record number of the first cached record
  int64_t read_count_ = 0;
  std::unique_ptr<TVelFileStream> file_;
  std::string file_name_;
};

}  // namespace vel
