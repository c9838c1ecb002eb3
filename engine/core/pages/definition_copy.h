#pragma once
// A table's second copy of its definitions, so that one damaged page cannot take a table
// away from a repair: the table list entry and the metadata file (table_list_file.h,
// storage's disk_table_files.h) each live on their own pages, and this file repeats both.
// A transacted internal file of page type 13, written compressed (ZLIB mode 1) whenever the
// table's metadata is written and in the same session, so it commits or rolls back with it:
//   0  4 "VDEF"
//   4  4 table ID, int32
//   8  4 first page of the metadata file, int32
//   12 4 first page of the most-updated file, int32
//   16 4 first page of the table-locks file, int32
//   20 1 name length N, then N characters
//   21 + N: the metadata file's content, as that file holds it
// The metadata file names this file's first page at its end (files of earlier builds have
// no copy; their tables get one when their metadata is next written).
#include <cstdint>
#include <vector>

#include "engine/core/pages/table_list_file.h"

namespace vel {

class TVelDiskPageManager;
class TVelPageManager;

struct TVelDefinitionCopy {
  TVelTableListEntry entry;
  std::vector<uint8_t> metadata;
};

// Writes the copy into the file at start_page, or into a new file when start_page is -1;
// answers the file's first page.
int32_t WriteDefinitionCopy(TVelPageManager* page_manager, int32_t session_id,
                            int32_t start_page, const TVelDefinitionCopy& copy);
// Raises "Invalid table header data" (20164) when the content is not a copy.
TVelDefinitionCopy ReadDefinitionCopy(TVelPageManager* page_manager, int32_t session_id,
                                      int32_t start_page);
void DeleteDefinitionCopy(TVelPageManager* page_manager, int32_t session_id, int32_t start_page);

// The first pages of the chains of pages of one type in use, found by reading every page
// header of the file: for a repair whose way to a file through the catalog is damaged.
std::vector<int32_t> FindChainStarts(TVelDiskPageManager& page_manager, uint16_t page_type);
// Every definition copy in the file that can be read, in the order of their table IDs.
std::vector<TVelDefinitionCopy> FindDefinitionCopies(TVelDiskPageManager& page_manager);

}  // namespace vel
