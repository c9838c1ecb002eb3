#pragma once
// A valid database file to damage (table T: ID, NAME CHAR(20), DATA BLOB, indexed on NAME,
// with small and large BLOBs) and the open-and-scan that every damaged copy must survive:
// shared by the damaged-file tests and the open-and-scan fuzz target.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/table/cursor.h"
#include "tests/engine/core/pages/catalog_test_support.h"
#include "tests/engine/core/storage/table_fixture.h"

namespace vel::damaged_testing {

using storage_testing::kData;

constexpr int32_t kRows = 400;
constexpr int32_t kPageSize = 4096;

// A file of fixtures/, which lies beside this file (the tests run in their source folder).
inline std::string FixturePath(const std::string& name) {
  auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  if (!std::filesystem::exists(path)) path = std::filesystem::path("fixtures") / name;
  return path.string();
}

inline const TVelPassword kPlain{};
inline const TVelPassword kSecret{"secret", 1};

// The process's database object for the file with one session, closed on every path.
class Connection {
 public:
  Connection(const std::string& path, const TVelPassword& password) {
    db_.database_name = path;
    db_.password = password;
    UseDiskTableData(db_);
    session_.multi_user = false;
    db_.ConnectSession(&session_);
  }
  ~Connection() {
    // A destructor cannot report: the error of a failed close was seen by Close already.
    try {
      Close();
    } catch (const EVelException&) {
    }
  }
  void Close() {
    if (session_.session_id != -1) db_.DisconnectSession(&session_);
  }
  TVelDiskDatabaseData& Database() { return db_; }
  int32_t Session() const { return session_.session_id; }

 private:
  TVelDiskDatabaseData db_;
  testing::TestSession session_;
};

// A cursor on table T with its record buffers.
struct OpenTable {
  OpenTable(Connection& c, TVelDiskTableData& table) {
    cursor.TableName = "T";
    cursor.SessionID = c.Session();
    cursor.AttachTableData(&table);
    cursor.OwnRecordBuffer(TVelRecordSlot::Record);
    cursor.OwnRecordBuffer(TVelRecordSlot::OldRecord);
  }
  ~OpenTable() {
    if (cursor.TableData()) {
      cursor.FreeOwnedRecordBuffers();
    }
  }
  TVelCursor cursor;
};

// A valid file: table T (ID, NAME CHAR(20), DATA BLOB), indexed on NAME, with rows whose
// BLOBs are small (shared pages) or large (page sequences).
inline void BuildValidFile(const std::string& path, const TVelPassword& password) {
  {
    TVelDiskDatabaseData db;
    db.database_name = path;
    db.max_connections = 5;
    db.page_size = kPageSize;
    db.password = password;
    db.CreateDatabase();
  }
  Connection c(path, password);
  TVelDiskTableData table(&c.Database());
  {
    TVelCursor creator;
    creator.TableName = "T";
    creator.SessionID = c.Session();
    TVelFieldDefs fields;
    storage_testing::AddFields(fields);
    TVelIndexDefs indexes;
    storage_testing::AddNameIndex(indexes);
    TVelConstraintDefs constraints;
    table.CreateTable(creator, fields, indexes, constraints);
  }
  OpenTable t(c, table);
  const TVelFieldDefs& defs = table.FieldManager->FieldDefs;
  for (int32_t i = 0; i < kRows; ++i) {
    uint8_t* b = t.cursor.RecordBuffer();
    std::memset(b, 0, t.cursor.RecordBufferSize);
    SetFieldNull(b, 0, false);
    std::memcpy(b + defs.GetItem(0).MemoryOffset, &i, 4);
    SetFieldNull(b, 1, false);
    const std::string name = "name" + std::to_string((i * 7919) % 1000);
    std::memcpy(b + defs.GetItem(1).MemoryOffset, name.data(), name.size());
    SetFieldNull(b, kData, true);
    if (i % 3 != 2) {
      const std::string blob(i % 50 == 0 ? 9000 : 40 + i % 200, static_cast<char>('a' + i % 26));
      std::unique_ptr<TVelStream> s = table.OpenBlob(t.cursor, 0, kData, 0);
      s->Write(blob.data(), static_cast<int32_t>(blob.size()));
      table.SaveBlob(t.cursor, kData, *s);
    }
    if (!table.InsertRecord(t.cursor)) Raise(20027, "The valid file could not be built");
  }
}

// Opens the database and the table, reads every record and BLOB in physical order, walks the
// index asking each record's number, and closes. 0, the engine error's code, or -1 for a
// walk that does not end.
inline int32_t OpenAndScan(const std::string& path, const TVelPassword& password) {
  try {
    Connection c(path, password);
    {
      TVelDiskTableData table(&c.Database());
      OpenTable t(c, table);
      TVelCursor& cursor = t.cursor;
      const int32_t index_id = table.IndexManager->IndexDefs().GetCount() > 0
                                   ? table.IndexManager->IndexDefs().GetItem(0).ObjectID
                                   : -1;
      for (int32_t order : {-1, index_id}) {
        cursor.CurrentIndexID = order;
        cursor.BOF = 1;
        cursor.EOF_ = 0;
        int64_t steps = 0;
        while (cursor.GetRecord(grmNext) == nrOK) {
          if (++steps > 10 * kRows) return -1;  // the walk does not end
          if (order == -1 && !IsFieldNull(cursor.RecordBuffer(), kData)) {
            std::unique_ptr<TVelStream> s = table.OpenBlob(cursor, 0, kData, 1);
            std::vector<char> bytes(static_cast<size_t>(std::min<int64_t>(s->GetSize(), 1 << 20)));
            s->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
          }
          if (order != -1) table.GetRecNo(cursor);
        }
        if (order == -1 && index_id == -1) break;
      }
      cursor.CurrentIndexID = -1;
    }
    c.Close();
  } catch (const EVelException& e) {
    return e.NativeError();
  }
  return 0;
}

}  // namespace vel::damaged_testing
