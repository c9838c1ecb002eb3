#pragma once
// TVelDiskTableFiles: the two transacted internal files of a disk table.
//
// Metadata file (page type 8), written compressed with ZLIB mode 1: the field definitions,
// the index manager's part, the constraints, then the int32 root pages of the record page
// index and of the BLOB page index. The table writes the parts through the callback; this
// class owns the file and the compression. Since the definitions have a second copy
// (engine/core/pages/definition_copy.h), written with the metadata each time, the content
// ends with "VDCP" and the int32 first page of that copy; a file without them has none.
//
// Most-updated file (page type 9), uncompressed, rewritten after every change: the field
// manager's counter block (int32 N, N int64), then int32 change counter and int32 record
// count. It is assembled in a buffer of 32 * (field count + 1) bytes; content that would
// not fit, or a stored content too short for its own counts, raises "Invalid table header
// data" (20164).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pages/table_list_file.h"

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

  // The table's catalog entry, which the second copy of the definitions repeats; needed
  // before the metadata is saved.
  void SetTable(const std::string& name, int32_t table_id, int32_t table_locks_page);
  void SaveMetadata(int32_t session_id, const std::function<void(TVelStream&)>& write_parts);
  void LoadMetadata(int32_t session_id, const std::function<void(TVelStream&)>& read_parts);
  // The stored definitions, uncompressed, as LoadMetadata reads them.
  std::vector<uint8_t> MetadataContent(int32_t session_id);
  // What the last LoadMetadata read.
  const std::vector<uint8_t>& LoadedMetadata() const { return loaded_; }
  // For a repair whose metadata file cannot be read: the parts from the content of the
  // second copy.
  void LoadMetadataFrom(const std::vector<uint8_t>& content,
                        const std::function<void(TVelStream&)>& read_parts);
  // False only where a test writes a file as the builds before the copies did.
  static inline bool write_definition_copies = true;
  // Whether the definitions read last (LoadMetadata, LoadMetadataFrom) name a second copy.
  bool HasDefinitionCopy() const { return copy_page_ >= 0; }
  // Renames the table in its copy of the definitions (when it has one).
  void RenameInCopy(int32_t session_id, const std::string& new_name);
  void SaveMostUpdated(int32_t session_id, const TVelBaseFieldManager& fields,
                       const TVelDiskRecordManager& records);
  // "Pointer is nil" (20176) when the file is not open.
  void LoadMostUpdated(int32_t session_id, TVelBaseFieldManager& fields,
                       TVelDiskRecordManager& records);

 private:
  void ReadParts(TVelStream& stream, const std::function<void(TVelStream&)>& read_parts);

  TVelPageManager* page_manager_;
  std::unique_ptr<TVelInternalDBTransactedAccessFile> metadata_;
  std::unique_ptr<TVelInternalDBTransactedAccessFile> most_updated_;
  TVelTableListEntry table_;
  int32_t copy_page_ = -1;
  std::vector<uint8_t> loaded_;
};

// Gives each listed table that has no second copy of its definitions (a table of a file an
// earlier build made) its copy, in the system session, not committed; answers how many it
// made. Reads every table's metadata file and writes two small files per table made: its
// cost follows the number of tables, never their rows.
int32_t AddMissingDefinitionCopies(TVelPageManager* page_manager,
                                   const std::vector<TVelTableListEntry>& tables);

}  // namespace vel
