#pragma once
// The shell's data in both forms the program knows: rows in memory (MemoryShellData) and a
// real data.vel made from the shipped schema in a fresh folder (SqlShellData). Tests of the
// windows run against both, so what passes in memory is known to hold on the file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/memory_shell_data.h"
#include "app/shell/schema_loader.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "tests/app/shell/temp_dir.h"

namespace app::shell::testing {

enum class Backend { Memory, Sql };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Memory ? "Memory" : "DataFile";
}

class ShellBacking {
 public:
  explicit ShellBacking(Backend backend) : backend_(backend) {
    if (backend_ == Backend::Memory) {
      tables_ = MemoryTables::FromStarterScript();
    } else {
      file_ = (dir_.path() / "data.vel").string();
      SqlDatabaseBuilder builder;
      CreateDatabaseIfMissing(file_, builder);
    }
  }
  ~ShellBacking() { SetShellDataFactory(nullptr); }

  // A new connection to the data, as a window gets one.
  std::unique_ptr<ShellData> Open() const {
    if (backend_ == Backend::Memory) return std::make_unique<MemoryShellData>(tables_);
    return std::make_unique<SqlShellData>(file_);
  }
  // Makes the windows open this data.
  void Install() const {
    SetShellDataFactory([this](const std::string&) { return Open(); });
  }
  void AddSalesperson(const std::string& no, const std::string& name) {
    AddSalespersons({{no, name}});
  }
  // Salespersons in the order given (one connection for all of them).
  void AddSalespersons(const std::vector<Salesperson>& list) {
    if (backend_ == Backend::Memory) {
      tables_->sale.insert(tables_->sale.end(), list.begin(), list.end());
      return;
    }
    SqlConnection sql(file_);
    for (const Salesperson& s : list)
      sql.Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES (:no, :name)",
               {{"no", SqlValue::Text(s.sale_no)}, {"name", SqlValue::Text(s.sale_name)}});
  }
  const std::filesystem::path& folder() const { return dir_.path(); }
  const std::string& file() const { return file_; }

 private:
  Backend backend_;
  TempDir dir_;
  std::shared_ptr<MemoryTables> tables_;
  std::string file_;
};

}  // namespace app::shell::testing
