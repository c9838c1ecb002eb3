#pragma once
// TVelSystemDirectory: where a disk database's system files start. A transacted internal
// file of page type 4 that always begins at page 2; its content is an array of 5-byte
// entries, packed and uncompressed:
//   0 1 kind (1 = table list, 2 = sessions file)
//   1 4 first page of that file, int32
// A new database holds two entries in this order: the sessions file, then the table list.
// All reads and writes run under the system session (-2).
#include <cstdint>
#include <vector>

#include "engine/core/pages/internal_file.h"

namespace vel {

class TVelDiskPageManager;

constexpr int32_t kSystemDirectoryPage = 2;
constexpr uint8_t kDirectoryTableList = 1;
constexpr uint8_t kDirectorySessionsFile = 2;

struct TVelSystemDirectoryEntry {
  uint8_t kind = 0;
  int32_t first_page = -1;
  static constexpr int kSize = 5;
};

class TVelSystemDirectory {
 public:
  explicit TVelSystemDirectory(TVelDiskPageManager* page_manager);

  // Creates the file; raises when its first page is not page 2.
  void CreateDirectory();
  void LoadDirectory();
  void SaveDirectory();
  void AddEntry(uint8_t kind, int32_t first_page);
  // The first page of the first entry of the kind, or -1.
  int32_t FindEntry(uint8_t kind) const;

  const std::vector<TVelSystemDirectoryEntry>& Entries() const { return entries_; }

 private:
  TVelDiskPageManager* page_manager_;
  TVelInternalDBTransactedAccessFile file_;
  std::vector<TVelSystemDirectoryEntry> entries_;
};

}  // namespace vel
