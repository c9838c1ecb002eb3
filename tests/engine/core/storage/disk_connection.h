#pragma once
// A connection of the disk table tests to a database file: the process's database object
// for the file (making disk table objects) with one session connected for the fixture's
// life.
#include <cstdint>
#include <string>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/storage/disk_table_data.h"
#include "tests/engine/core/pages/catalog_test_support.h"

namespace vel::testing {

class DiskConnection {
 public:
  DiskConnection(const std::string& path, bool multi_user) {
    db_.database_name = path;
    UseDiskTableData(db_);
    session_.multi_user = multi_user;
    db_.ConnectSession(&session_);
  }
  ~DiskConnection() {
    if (session_.session_id != -1) db_.DisconnectSession(&session_);
  }
  DiskConnection(const DiskConnection&) = delete;
  DiskConnection& operator=(const DiskConnection&) = delete;

  TVelDiskDatabaseData* Database() { return &db_; }
  int32_t SessionID() const { return session_.session_id; }
  // Whether the file's table list names the table.
  bool TableListed(const std::string& name) {
    try {
      db_.GetTableInfo(name);
      return true;
    } catch (const EVelException&) {
      return false;
    }
  }

 private:
  TVelDiskDatabaseData db_;
  TestSession session_;
};

}  // namespace vel::testing
