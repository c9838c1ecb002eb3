#pragma once
// The file's own bookkeeping of a disk table checked against its pages: the pages its
// record page directory lists are exactly the pages marked used in the free-space maps that
// the table owns and that hold records, the directory's count for each is the number of
// records its bitmap holds, and they add up to the table's record count. A page freed while
// a row still lies on it, a row on a page the maps call free, or a count the directory lost
// shows here even where the rows read back right.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/table.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/storage/disk_record_manager.h"
#include "engine/core/storage/disk_records.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/storage/storage_page_directory.h"
#include "engine/core/table/cursor.h"
#include "tests/engine/sql/statement/index_walk_check.h"

namespace vel::change_testing {

// The disagreements found, one a line; empty when the pages and the bookkeeping agree.
inline std::string RecordPagesAgainstFile(const std::string& table_name,
                                          const std::string& database_name = "DB1") {
  TVelTable table;
  OpenToCheck(table, table_name, database_name);
  TVelCursor& cursor = *table.Cursor();
  auto* data = dynamic_cast<TVelDiskTableData*>(cursor.TableData());
  if (data == nullptr) return "not a disk table\n";
  // The maps are walked up to the last used page the header names: as another process's
  // commit left it, not as this handle last read it.
  if (auto* pages = dynamic_cast<TVelDiskPageManager*>(data->PageManager)) pages->ReadHeader();
  TVelDiskRecords& records = data->Records()->Records();
  const int32_t session = cursor.SessionID;
  std::string problems;
  // Pages in the directory's order with the records it counts before each.
  std::vector<std::pair<int32_t, int64_t>> listed;
  RecordPageDirectory& directory = records.Directory();
  int32_t page_no;
  for (bool more = directory.GetFirstPage(session, page_no); more;
       more = directory.GetNextPage(session, page_no, page_no)) {
    int64_t before = 0;
    directory.GetRecordsBeforePage(session, page_no, before, 0);
    listed.emplace_back(page_no, before);
    if (listed.size() > 100000) return "the directory does not end\n";
  }
  std::map<int32_t, int64_t> counted;
  for (size_t i = 0; i < listed.size(); ++i) {
    const int64_t next = i + 1 < listed.size() ? listed[i + 1].second : records.record_count;
    counted[listed[i].first] = next - listed[i].second;
  }
  std::map<int32_t, int64_t> found;
  int64_t total = 0;
  for (const auto& [page, on_page] : records.WalkOwnPages(session)) {
    found[page] = on_page;
    total += on_page;
  }
  if (counted != found) {
    problems += "directory lists";
    for (const auto& [page, n] : counted) {
      problems += " " + std::to_string(page) + ":" + std::to_string(n);
    }
    problems += "; pages in use hold";
    for (const auto& [page, n] : found) {
      problems += " " + std::to_string(page) + ":" + std::to_string(n);
    }
    problems += "\n";
  }
  if (total != records.record_count) {
    problems += "record count " + std::to_string(records.record_count) + ", pages hold " +
                std::to_string(total) + "\n";
  }
  table.Close();
  return problems;
}

}  // namespace vel::change_testing
