// The disk table through cursors, in one process and across two processes sharing the file.
#include "engine/core/storage/disk_table_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/base/compression.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/table/cursor.h"
#include "platform/os/system.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/engine/core/storage/disk_connection.h"
#include "tests/engine/core/storage/table_fixture.h"

namespace vel {
namespace {

using ::vel::testing::NativeErrorOf;
using storage_testing::kId;
using storage_testing::Row;

std::string Text(const std::vector<Row>& rows) {
  std::ostringstream out;
  for (const Row& r : rows) out << r.id << ":" << r.name << ":" << r.blob.size() << ";";
  return out.str();
}

// One process's connection, table object and cursor on table T (ID INTEGER, NAME CHAR(20),
// DATA BLOB with zlib, indexed on NAME).
class Side : public storage_testing::RowAccess {
 public:
  Side(const std::string& path, bool multi_user) : connection(path, multi_user) {
    table = std::make_unique<TVelDiskTableData>(connection.Database());
    cursor = std::make_unique<TVelCursor>();
    cursor->TableName = "T";
    cursor->SessionID = connection.SessionID();
    rows_table_ = table.get();
    rows_cursor_ = cursor.get();
  }
  ~Side() override {
    cursor.reset();
    table.reset();
  }
  void Create() {
    TVelFieldDefs fields;
    storage_testing::AddFields(fields);
    TVelIndexDefs indexes;
    storage_testing::AddNameIndex(indexes);
    TVelConstraintDefs constraints;
    table->CreateTable(*cursor, fields, indexes, constraints);
  }
  void Open(bool exclusive = false) {
    cursor->ExclusiveRequest = exclusive ? 1 : 0;
    cursor->AttachTableData(table.get());
    cursor->RecordBuffer = cursor->AllocRecordBuffer();
    cursor->OldRecordBuffer = cursor->AllocRecordBuffer();
  }
  void Close() {
    cursor->FreeRecordBuffer(cursor->RecordBuffer);
    cursor->FreeRecordBuffer(cursor->OldRecordBuffer);
    cursor->DetachTableData();
  }
  int32_t IndexId() const { return table->IndexManager->IndexDefs().GetItem(0).ObjectID; }
  bool Update(int32_t id, const Row& row) {
    GoTo(id);
    Fill(row);
    return table->UpdateRecord(*cursor);
  }
  bool Delete(int32_t id) {
    GoTo(id);
    return table->DeleteRecord(*cursor);
  }

 protected:
  // The buffer's cached BLOB values go with the record it held.
  void BeforeFill(uint8_t* buffer) override { table->FreeBlobCache(buffer); }

 public:
  testing::DiskConnection connection;
  std::unique_ptr<TVelDiskTableData> table;
  std::unique_ptr<TVelCursor> cursor;
};

class DiskTableTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::CreateDatabaseFile(tmp.path, 5); }
  testing::TempPath tmp;
  testing::CountingSleeper sleeper;
  platform::ScopedSleeper scoped{&sleeper};
};

TEST_F(DiskTableTest, CreateChangeReopenAndDrop) {
  const std::string big(9000, 'q');
  {
    Side a(tmp.path, true);
    a.Create();
    a.Open();
    ASSERT_TRUE(a.Insert({1, "carol", big}));
    ASSERT_TRUE(a.Insert({2, "alice", "first"}));
    ASSERT_TRUE(a.Insert({3, "bob", "<null>"}));
    ASSERT_TRUE(a.Update(2, {2, "dave", "second"}));
    ASSERT_TRUE(a.Delete(3));
    EXPECT_EQ(a.All(), (std::vector<Row>{{1, "carol", big}, {2, "dave", "second"}}));
    EXPECT_EQ(a.All(a.IndexId()), (std::vector<Row>{{1, "carol", big}, {2, "dave", "second"}}));
    EXPECT_EQ(a.table->InternalGetRecordCount(*a.cursor), 2);
    a.Close();
  }
  {
    Side b(tmp.path, true);
    b.Open();
    EXPECT_EQ(b.All(), (std::vector<Row>{{1, "carol", big}, {2, "dave", "second"}}));
    EXPECT_EQ(b.table->InternalGetRecordCount(*b.cursor), 2);
    // Emptying gives every page back and restarts the counters.
    b.Close();
    b.table->EmptyTable(b.cursor.get());
    b.Open();
    EXPECT_TRUE(b.All().empty());
    EXPECT_EQ(b.table->GetMaxRecordPosition(b.connection.SessionID()), 0);
    ASSERT_TRUE(b.Insert({7, "eve", "again"}));
    b.Close();
    b.table->DropTable(b.cursor.get(), false);
    EXPECT_FALSE(b.connection.TableListed("T"));
  }
  EXPECT_EQ(testing::ReadRaw(tmp.path)[42], 2);  // consistent
}

TEST_F(DiskTableTest, RenameKeepsTheOpenObjectAndTheNextOpenUsesTheNewName) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  ASSERT_TRUE(a.Insert({1, "carol", "value"}));
  a.Close();
  a.table->RenameTable("U", a.cursor.get());
  EXPECT_FALSE(a.connection.TableListed("T"));
  EXPECT_TRUE(a.connection.TableListed("U"));
  EXPECT_EQ(a.table->Name, "T");
  Side b(tmp.path, true);
  b.cursor->TableName = "U";
  b.Open();
  EXPECT_EQ(b.All(), (std::vector<Row>{{1, "carol", "value"}}));
  b.Close();
}

TEST_F(DiskTableTest, ExclusiveOpenBesideAnotherCursorOfTheProcess) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  TVelCursor second;
  second.TableName = "T";
  second.SessionID = a.connection.SessionID();
  second.ExclusiveRequest = 1;
  EXPECT_EQ(NativeErrorOf([&] { second.AttachTableData(a.table.get()); }), 20242);
  a.Close();
}

// The child answers commands on its own connection to the file.
std::function<std::string(const std::string&)> TableChild(const std::string& path) {
  auto side = std::make_shared<std::unique_ptr<Side>>();
  return [path, side](const std::string& request) -> std::string {
    if (request.empty()) {
      static testing::CountingSleeper quiet;
      platform::SetSleeper(&quiet);
      *side = std::make_unique<Side>(path, true);
      return "ready";
    }
    Side& s = **side;
    if (request == "open") {
      s.Open();
      return "ok";
    }
    if (request == "open exclusive") {
      s.Open(true);
      return "ok";
    }
    if (request == "all") return Text(s.All());
    if (request == "change") {
      const bool u = s.Update(1, {1, "carol", "changed by the child"});
      const bool d = s.Delete(2);
      const bool i = s.Insert({4, "frank", std::string(6000, 'f')});
      return u && d && i ? "ok" : "failed";
    }
    if (request == "lock write")
      return s.table->LockTable(s.connection.SessionID(), 4, 1, 10) ? "ok" : "no";
    if (request == "unlock write")
      return s.table->UnlockTable(s.connection.SessionID(), 4) ? "ok" : "no";
    if (request == "close") {
      s.Close();
      return "ok";
    }
    if (request == "quit") {
      side->reset();
      return "bye";
    }
    return "?";
  };
}

TEST_F(DiskTableTest, TwoProcessesShareTheTable) {
  const std::string big(9000, 'q');
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  ASSERT_TRUE(a.Insert({1, "carol", big}));
  ASSERT_TRUE(a.Insert({2, "alice", "first"}));
  ASSERT_TRUE(a.Insert({3, "bob", "<null>"}));

  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  EXPECT_EQ(child.Ask("all"), Text(a.All()));
  ASSERT_EQ(child.Ask("change"), "ok");
  // frank took the slot alice's record left (the lowest free one).
  EXPECT_EQ(a.All(), (std::vector<Row>{{1, "carol", "changed by the child"},
                                       {4, "frank", std::string(6000, 'f')},
                                       {3, "bob", "<null>"}}));
  EXPECT_EQ(a.table->InternalGetRecordCount(*a.cursor), 3);
  EXPECT_EQ(a.All(a.IndexId()).size(), 3u);

  // A read that cannot get its lock fails loudly instead of looking like the end.
  ASSERT_EQ(child.Ask("lock write"), "ok");
  a.cursor->BOF = 1;
  EXPECT_EQ(NativeErrorOf([&] { a.cursor->GetRecord(grmNext); }), 20212);
  EXPECT_EQ(NativeErrorOf([&] { a.table->InternalGetRecordCount(*a.cursor); }), 20218);
  ASSERT_EQ(child.Ask("unlock write"), "ok");

  // Exclusive access while the other process has the table open.
  a.Close();
  EXPECT_EQ(NativeErrorOf([&] { a.Open(true); }), 20208);
  EXPECT_EQ(NativeErrorOf([&] { a.table->DropTable(a.cursor.get(), false); }), 20208);
  EXPECT_TRUE(a.connection.TableListed("T"));  // the failed drop left it intact
  ASSERT_EQ(child.Ask("close"), "ok");
  ASSERT_EQ(child.Ask("open exclusive"), "ok");
  EXPECT_EQ(NativeErrorOf([&] { a.Open(); }), 20209);
  ASSERT_EQ(child.Ask("close"), "ok");
  child.Ask("quit");

  a.table->DropTable(a.cursor.get(), false);
  EXPECT_FALSE(a.connection.TableListed("T"));
}

std::vector<int32_t> Ids(const std::vector<Row>& rows) {
  std::vector<int32_t> ids;
  for (const Row& r : rows) ids.push_back(r.id);
  return ids;
}

// A cursor of its own on a table object, with its record buffers.
struct OpenCursor {
  OpenCursor(TVelDiskTableData* table, int32_t session_id) {
    cursor.TableName = "T";
    cursor.SessionID = session_id;
    cursor.AttachTableData(table);
    cursor.RecordBuffer = cursor.AllocRecordBuffer();
  }
  ~OpenCursor() {
    cursor.FreeRecordBuffer(cursor.RecordBuffer);
    cursor.DetachTableData();
  }
  TVelCursor cursor;
};

TEST_F(DiskTableTest, DatabaseMakesOneTableObjectPerNameAndFreesItWithItsLastCursor) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  ASSERT_TRUE(a.Insert({1, "carol", "x"}));
  a.Close();
  TVelDiskDatabaseData& db = *a.connection.Database();
  EXPECT_TRUE(db.TableExists("t"));  // from the file's table list, no object open
  EXPECT_FALSE(db.TableExists("U"));

  auto* table = dynamic_cast<TVelDiskTableData*>(db.GetTableData("t"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(db.GetTableData("T"), table);
  EXPECT_EQ(db.FindTableData("T"), table);
  EXPECT_EQ(db.TableDataCount(), 1);
  {
    auto first = std::make_unique<OpenCursor>(table, a.connection.SessionID());
    OpenCursor second(table, a.connection.SessionID());
    first.reset();
    EXPECT_FALSE(table->FreeIfNoCursors());
    EXPECT_EQ(table->InternalGetRecordCount(second.cursor), 1);
  }
  EXPECT_TRUE(table->FreeIfNoCursors());
  EXPECT_EQ(db.FindTableData("T"), nullptr);
  EXPECT_EQ(db.TableDataCount(), 0);
  // An object the database does not hold is not the database's to free.
  EXPECT_FALSE(a.table->FreeIfNoCursors());
}

TEST_F(DiskTableTest, TableObjectServesAgainAfterTheFileWasClosedAndReopened) {
  {
    Side a(tmp.path, true);
    a.Create();
    a.Open();
    ASSERT_TRUE(a.Insert({1, "carol", "x"}));
    a.Close();
  }
  TVelDiskDatabaseData db;
  db.database_name = tmp.path;
  UseDiskTableData(db);
  testing::TestSession session;
  session.multi_user = true;
  db.ConnectSession(&session);
  auto* table = static_cast<TVelDiskTableData*>(db.GetTableData("T"));
  {
    OpenCursor c(table, session.session_id);
    EXPECT_EQ(table->InternalGetRecordCount(c.cursor), 1);
  }
  db.DisconnectSession(&session);
  ASSERT_FALSE(db.IsOpen());
  db.ConnectSession(&session);
  ASSERT_EQ(db.GetTableData("T"), table);
  {
    OpenCursor c(table, session.session_id);
    EXPECT_EQ(table->InternalGetRecordCount(c.cursor), 1);
  }
  db.DisconnectSession(&session);
}

TEST_F(DiskTableTest, DatabaseWithoutTableKindRefusesToMakeTables) {
  TVelDiskDatabaseData db;
  db.database_name = tmp.path;
  testing::TestSession session;
  db.ConnectSession(&session);
  EXPECT_EQ(NativeErrorOf([&] { db.GetTableData("T"); }), 20135);
  EXPECT_EQ(db.TableDataCount(), 0);
  db.DisconnectSession(&session);
}

TEST_F(DiskTableTest, TemporaryIndexesPerSessionRebuiltAfterAnotherProcessChanges) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  for (const Row& row :
       {Row{2, "alice", "<null>"}, Row{3, "bob", "<null>"}, Row{1, "carol", "<null>"}}) {
    ASSERT_TRUE(a.Insert(row));
  }
  // A second session of this process on the same database object and table object.
  TVelDiskDatabaseData& db = *a.connection.Database();
  testing::TestSession other;
  other.multi_user = true;
  db.ConnectSession(&other);
  ASSERT_NE(other.session_id, a.connection.SessionID());
  auto second = std::make_unique<OpenCursor>(a.table.get(), other.session_id);

  auto temporary_index = [&](TVelCursor& cursor) {
    std::string name;
    a.table->FindOrCreateIndex(cursor, {"ID"}, name, {"ASC"}, {"CASE"});
    const TVelIndexDef* def = a.table->IndexManager->IndexDefs().Find(name);
    EXPECT_TRUE(def && def->Temporary);
    return def ? def->ObjectID : -1;
  };
  auto walk = [&](TVelCursor& cursor, int32_t index_id) {
    std::vector<int32_t> ids;
    cursor.CurrentIndexID = index_id;
    cursor.BOF = 1;
    cursor.EOF_ = 0;
    while (cursor.GetRecord(grmNext) == nrOK) {
      int32_t id = 0;
      std::memcpy(&id, cursor.RecordBuffer + a.Offset(kId), 4);
      ids.push_back(id);
    }
    cursor.CurrentIndexID = -1;
    return ids;
  };

  const int32_t mine = temporary_index(*a.cursor);
  EXPECT_EQ(temporary_index(*a.cursor), mine);
  const int32_t theirs = temporary_index(second->cursor);
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(temporary_index(second->cursor), theirs);
  EXPECT_EQ(a.table->IndexManager->IndexDefs().FindByObjectID(mine)->OwnerSessionID,
            a.connection.SessionID());
  EXPECT_EQ(walk(*a.cursor, mine), (std::vector<int32_t>{1, 2, 3}));

  // The other process deletes 2 and adds 4: both sessions' indexes follow.
  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  ASSERT_EQ(child.Ask("change"), "ok");
  ASSERT_EQ(child.Ask("close"), "ok");
  child.Ask("quit");
  EXPECT_EQ(walk(*a.cursor, mine), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(walk(second->cursor, theirs), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(Ids(a.All()).size(), 3u);
  EXPECT_EQ(temporary_index(*a.cursor), mine);  // still the same index after the rebuild

  second.reset();
  db.DisconnectSession(&other);
  a.Close();
}

}  // namespace
}  // namespace vel
