#include "engine/core/storage/process_database.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

TVelProcessDatabaseData::TVelProcessDatabaseData(const std::string& name, int32_t nil_entry_code)
    : nil_entry_code_(nil_entry_code) {
  database_name = name;
}

TVelProcessDatabaseData::~TVelProcessDatabaseData() { DropAllTables(); }

void TVelProcessDatabaseData::DropAllTables() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  while (!tables_.empty()) {
    if (!tables_.front()) Raise(nil_entry_code_, "Nil pointer occured");
    std::unique_ptr<TVelTableData> table = std::move(tables_.front());
    tables_.erase(tables_.begin());
    table->DropTable(nullptr, true);
  }
  dropped_.clear();
}

int32_t TVelProcessDatabaseData::GetNextObjectID() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return ++object_id_;
}

TVelTableData* TVelProcessDatabaseData::FindTableData(const std::string& table_name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (auto& table : tables_) {
    if (SameName(table->Name, table_name)) return table.get();
  }
  return nullptr;
}

TVelTableData* TVelProcessDatabaseData::GetTableData(const std::string& table_name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FreeUnusedDroppedTables();
  if (TVelTableData* table = FindTableData(table_name)) return table;
  std::unique_ptr<TVelTableData> table = CreateTableData(table_name);
  table->Name = table_name;
  tables_.push_back(std::move(table));
  return tables_.back().get();
}

void TVelProcessDatabaseData::DropTable(const std::string& table_name, TVelCursor* cursor,
                                        bool ignore_open_cursors) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FreeUnusedDroppedTables();
  auto it = std::find_if(tables_.begin(), tables_.end(),
                         [&](const auto& t) { return SameName(t->Name, table_name); });
  if (it == tables_.end()) return;
  (*it)->DropTable(cursor, ignore_open_cursors);
  std::unique_ptr<TVelTableData> table = std::move(*it);
  tables_.erase(it);
  if (!table->Cursors.empty()) dropped_.push_back(std::move(table));
}

void TVelProcessDatabaseData::FreeUnusedDroppedTables() {
  dropped_.erase(std::remove_if(dropped_.begin(), dropped_.end(),
                                [](const auto& t) { return t->Cursors.empty(); }),
                 dropped_.end());
}

}  // namespace vel
