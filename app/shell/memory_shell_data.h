#pragma once
// ShellData over rows kept in memory: the stand-in for the database in tests and in the
// offscreen screenshots. Several MemoryShellData objects may share one MemoryTables, as
// windows share one database file.
#include <memory>

#include "app/shell/shell_data.h"

namespace app::shell {

struct MemoryTables {
  std::vector<Row> prismsys;
  std::vector<UserRecord> market;
  std::vector<Salesperson> sale;
  // When set, every call of every connection throws it, as a lock held by another
  // workstation or a damaged file fails the real store.
  std::string fail_with;

  // Tables holding the rows of the shipped starter script (its INSERT statements).
  static std::shared_ptr<MemoryTables> FromStarterScript();
};

class MemoryShellData : public ShellData {
 public:
  explicit MemoryShellData(std::shared_ptr<MemoryTables> tables) : tables_(std::move(tables)) {}

  Row SettingsRow() override;
  bool UpdateSettingsRow(const std::string& of_no, const Row& values, const Row& read) override;
  std::vector<UserRecord> Users() override;
  std::optional<UserRecord> FindUser(const std::string& name) override;
  void InsertUser(const UserRecord& user) override;
  void UpdateUser(const std::string& old_name, const UserRecord& user) override;
  std::optional<Salesperson> FindSalesperson(const std::string& sale_no) override;
  // The rows in the order they were added.
  std::vector<Salesperson> SalespersonPage(int first, int count) override;

 private:
  void FailIfAsked() const;

  std::shared_ptr<MemoryTables> tables_;
};

// Parses "INSERT INTO t (c1, c2) VALUES (v1, v2)" with quoted texts and numbers into the
// table name and a row; false for any other statement.
bool ParseSimpleInsert(const std::string& statement, std::string* table, Row* row);

}  // namespace app::shell
