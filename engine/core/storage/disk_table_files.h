#pragma once
// TVelDiskTableFiles: the two transacted internal files of a disk table.
//
// Metadata file (page type 8), written compressed with ZLIB mode 1: the field definitions,
// the index manager's part, the constraints, then the int32 root pages of the record page
// index and of the BLOB page index. The table writes the parts through the callback; this
// class owns the file and the compression.
//
// Most-updated file (page type 9), uncompressed, rewritten after every change: the field
// manager's counter block (int32 N, N int64), then int32 change counter and int32 record
// count. It is assembled in a buffer of 32 * (field count + 1) bytes; content that would
// not fit, or a stored content too short for its own counts, raises "Invalid table header
// data" (20164).
#include <cstdint>
#include <functional>
#include <memory>

namespace vel {

class TVelBaseFieldManager;
class TVelDiskRecordManager;
class TVelInternalDBTransactedAccessFile;
class TVelPageManager;
class TVelStream;

class TVelDiskTableFiles {
 public:
  explicit TVelDiskTableFiles(TVelPageManager* page_manager);
  ~TVelDiskTableFiles();

  void Create(int32_t session_id);
  void Open(int32_t metadata_page, int32_t most_updated_page);
  void Delete(int32_t session_id);
  int32_t MetadataPage() const;
  int32_t MostUpdatedPage() const;

  void SaveMetadata(int32_t session_id, const std::function<void(TVelStream&)>& write_parts);
  void LoadMetadata(int32_t session_id, const std::function<void(TVelStream&)>& read_parts);
  void SaveMostUpdated(int32_t session_id, const TVelBaseFieldManager& fields,
                       const TVelDiskRecordManager& records);
  // "Pointer is nil" (20176) when the file is not open.
  void LoadMostUpdated(int32_t session_id, TVelBaseFieldManager& fields,
                       TVelDiskRecordManager& records);

 private:
  std::unique_ptr<TVelInternalDBTransactedAccessFile> metadata_;
  std::unique_ptr<TVelInternalDBTransactedAccessFile> most_updated_;
};

}  // namespace vel
