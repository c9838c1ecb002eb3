#pragma once
// TVelTableListFile: the catalog of a disk database's tables. A transacted internal file of
// page type 6 whose content is an array of 272-byte entries, uncompressed:
//   0   256 table name: a length byte and up to 255 characters (the rest zero)
//   256 4   table ID, int32
//   260 4   first page of the table's metadata file (type 8), int32
//   264 4   first page of the table's most-updated file (type 9), int32
//   268 4   first page of the table's table-locks file (type 7), int32
// Entries keep their creation order; a deleted entry's successors move up. Names compare
// with the letters a to z folded to upper case and every other byte as it is.
// Nothing here writes the file by itself: the owner saves after each change, under the
// system session (-2).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pages/internal_file.h"

namespace vel {

class TVelDiskPageManager;

struct TVelTableListEntry {
  std::string name;
  int32_t table_id = 0;
  int32_t metadata_page = -1;
  int32_t most_updated_page = -1;
  int32_t table_locks_page = -1;
  static constexpr int kSize = 272;
  static constexpr int kMaxNameLength = 255;
};

struct TVelTableInfo {
  int32_t table_id = 0;
  int32_t metadata_page = -1;
  int32_t most_updated_page = -1;
  int32_t table_locks_page = -1;
};

class TVelTableListFile {
 public:
  explicit TVelTableListFile(TVelDiskPageManager* page_manager);
  ~TVelTableListFile();

  int32_t CreateFile();
  void Open(int32_t first_page);
  void Close();
  void Load();
  void Save();

  int32_t IndexOf(const std::string& name) const;
  void AddTable(int32_t table_id, const std::string& name, int32_t metadata_page,
                int32_t most_updated_page, int32_t table_locks_page);
  TVelTableInfo GetTableInfo(const std::string& name) const;
  void DeleteTable(const std::string& name);
  void RenameTable(const std::string& name, const std::string& new_name);
  bool TableExists(const std::string& name) const { return IndexOf(name) != -1; }
  // Reloads the entries from the file and lists every name in entry order.
  void GetTableNames(std::vector<std::string>& names);

  const std::vector<TVelTableListEntry>& Entries() const { return entries_; }
  // For a repair whose list cannot be read: these entries stand for the file's from now on
  // (Load keeps them).
  void UseEntries(std::vector<TVelTableListEntry> entries);
  bool EntriesGiven() const { return entries_given_; }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  TVelInternalDBTransactedAccessFile& OpenFile(const char* operation) const;

  TVelDiskPageManager* page_manager_;
  std::unique_ptr<TVelInternalDBTransactedAccessFile> file_;
  std::vector<TVelTableListEntry> entries_;
  bool entries_given_ = false;
};

// Upper-cases the letters a to z only; table names compare after this.
std::string TableNameKey(const std::string& name);

}  // namespace vel
