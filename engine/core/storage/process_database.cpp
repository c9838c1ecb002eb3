/*
 * Creates, finds and drops the named tables of a process-wide database. GetTableData falls back on
 * CreateTableData for an unknown name, and as both take lock_, the mutex has to be recursive.
 * DropTable parks a table that cursors still hold in dropped_, and later GetTableData and
 * DropTable calls sweep that list.
 */
#include "engine/core/storage/process_database.h"

#include <algorithm>
#include <mutex>

#include "engine/core/base/vel_exception.h"

namespace vel {

TVelProcessDatabaseData::TVelProcessDatabaseData(const std::string& name,
                                                 TVelErrorCode nil_entry_code)
    : nil_entry_code_(nil_entry_code) {
  database_name = name;
}

TVelProcessDatabaseData::~TVelProcessDatabaseData() { DropAllTables(); }

void TVelProcessDatabaseData::DropAllTables() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  while (!tables_.empty()) {
    if (!tables_.front()) Raise(nil_entry_code_);
    // The entry leaves the list before its storage is dropped, so if DropTable throws, the local
    // pointer still frees the table and no empty entry remains.
    std::unique_ptr<TVelDatabaseTable> table = std::move(tables_.front());
    tables_.erase(tables_.begin());
    static_cast<TVelTableData*>(table.get())->DropTable(nullptr, true);
  }
  dropped_.clear();
}

int32_t TVelProcessDatabaseData::GetNextObjectID() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return ++object_id_;
}

TVelTableData* TVelProcessDatabaseData::FindTableData(const std::string& table_name) {
  return static_cast<TVelTableData*>(TVelDatabaseData::FindTableData(table_name));
}

TVelTableData* TVelProcessDatabaseData::GetTableData(const std::string& table_name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FreeUnusedDroppedTables();
  return static_cast<TVelTableData*>(TVelDatabaseData::GetTableData(table_name));
}

TVelTableData* TVelProcessDatabaseData::CreateTableData(const std::string& table_name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::unique_ptr<TVelTableData> table = NewTableData(table_name);
  table->Name = table_name;
  TVelTableData* result = table.get();
  AddTableData(std::move(table));
  return result;
}

void TVelProcessDatabaseData::DropTable(const std::string& table_name, TVelCursor* cursor,
                                        bool ignore_open_cursors) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FreeUnusedDroppedTables();
  TVelTableData* table = FindTableData(table_name);
  if (!table) return;
  // This comes before the removal, so a refused drop leaves the table registered under its name.
  table->DropTable(cursor, ignore_open_cursors);
  RemoveTableData(table);
  // The list has given the object up, so this pointer takes it over and frees it on return unless
  // open cursors send it to dropped_.
  std::unique_ptr<TVelTableData> owned(table);
  if (!owned->Cursors.empty()) dropped_.push_back(std::move(owned));
}

void TVelProcessDatabaseData::FreeUnusedDroppedTables() {
  dropped_.erase(std::remove_if(dropped_.begin(), dropped_.end(),
                                [](const auto& t) { return t->Cursors.empty(); }),
                 dropped_.end());
}

}  // namespace vel
