// SQL changes of a multi-user file while another process works on the same table: a
// statement that holds the table's write lock changes rows without record locks of its own,
// yet still stops at a record the other workstation is editing, and it reads the other
// workstation's commits made before it took the lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/engine_error.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/storage/disk_table_catalog.h"
#include "platform/os/system.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using components_testing::Peer;
using components_testing::ShortSleeper;
using components_testing::Value;

struct Workstation : components_testing::CustomerWorkstation {
  using CustomerWorkstation::CustomerWorkstation;
  // Runs a change; answers the rows it changed, or -1 when it failed.
  int64_t Exec(const std::string& text) {
    TVelQuery query;
    query.SetDatabaseName("DB1");
    query.SQL().SetText(text);
    try {
      query.ExecSQL();
    } catch (const std::exception&) {
      return -1;
    }
    return query.RowsAffected();
  }
  double Credit(const char* no) {
    Go(no);
    return table.FieldByName("CREDIT").AsCurrency();
  }
};

class SqlWriterMultiUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
    Workstation setup(tmp.path);
    for (const char* no : {"C1", "C2", "C3"}) {
      setup.table.InsertRecord({Value::Text(no), Value::Text("name")});
    }
  }
  testing::TempPath tmp;
  ShortSleeper sleeper;
  platform::ScopedSleeper scoped{&sleeper};
};

TEST_F(SqlWriterMultiUserTest, AnUpdateStopsOnlyAtTheRecordAnotherWorkstationEdits) {
  Peer peer;
  peer.Start([&] {
    Workstation b(tmp.path);
    b.Go("C2");
    b.table.Edit();  // holds C2's record lock
    peer.Signal('e');
    peer.Wait();
    b.table.Cancel();
    peer.Signal('c');
    peer.Wait();
    return 0;
  });
  Workstation a(tmp.path);
  ASSERT_EQ(peer.Wait(), 'e');
  EXPECT_EQ(a.Exec("UPDATE CUSTOMER SET CREDIT = 5 WHERE CUST_NO <> 'C2'"), 2);
  EXPECT_EQ(a.Exec("UPDATE CUSTOMER SET CREDIT = 7"), -1);
  // The failed statement changed nothing, not even the rows before the locked one.
  EXPECT_EQ(a.Credit("C1"), 5);
  EXPECT_EQ(a.Credit("C3"), 5);
  peer.Signal('x');
  ASSERT_EQ(peer.Wait(), 'c');
  EXPECT_EQ(a.Exec("UPDATE CUSTOMER SET CREDIT = 7"), 3);
  for (const char* no : {"C1", "C2", "C3"}) EXPECT_EQ(a.Credit(no), 7) << no;
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);
}

TEST_F(SqlWriterMultiUserTest, AnUpdateBuildsOnWhatAnotherWorkstationCommittedBeforeIt) {
  Peer peer;
  peer.Start([&] {
    Workstation b(tmp.path);
    for (int round = 0; round < 3; ++round) {
      if (peer.Wait() != 'b') return 3;
      b.Go("C1");
      b.table.Edit();
      b.table.FieldByName("CREDIT").SetAsCurrency(b.table.FieldByName("CREDIT").AsCurrency() + 10);
      b.table.Post();
      peer.Signal('d');
    }
    return 0;
  });
  Workstation a(tmp.path);
  // A has C1's pages in its cache from each earlier statement when B commits.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(a.Exec("UPDATE CUSTOMER SET CREDIT = CREDIT + 1 WHERE CUST_NO = 'C1'"), 1);
    peer.Signal('b');
    ASSERT_EQ(peer.Wait(), 'd');
  }
  EXPECT_EQ(a.Exec("UPDATE CUSTOMER SET CREDIT = CREDIT + 1"), 3);
  EXPECT_EQ(a.Credit("C1"), 34);
  EXPECT_EQ(a.Credit("C2"), 1);
  EXPECT_EQ(peer.Join(), 0);
}

// A query left open after reading only part of its table (TOP without ORDER BY stops at its
// first row) must not keep the table's read lock: an idle workstation would otherwise stop
// every other workstation's writes to that table. A query that keeps its tables open between
// runs keeps its table source too, and that source must not keep the read either.
void ExpectOpenQueryLetsTheOtherWorkstationWrite(const std::string& path, bool keep_tables_open,
                                                 double credit) {
  Peer peer;
  peer.Start([&] {
    if (peer.Wait() != 'w') return 3;
    Workstation b(path);
    b.Go("C3");
    try {
      b.table.Edit();
      b.table.FieldByName("CREDIT").SetAsCurrency(credit);
      b.table.Post();
    } catch (const std::exception&) {
      peer.Signal('f');
      return 0;
    }
    peer.Signal('k');
    return 0;
  });
  Workstation a(path);
  TVelQuery query;
  query.SetDatabaseName("DB1");
  query.SQL().SetText("SELECT TOP 1 CUST_NO FROM CUSTOMER");
  query.KeepTablesOpen = keep_tables_open;
  query.Prepare();
  if (keep_tables_open) {
    // An earlier run that stopped early, then the open one.
    query.Open();
    query.Close();
  }
  query.Open();
  ASSERT_FALSE(query.Eof());
  peer.Signal('w');
  EXPECT_EQ(peer.Wait(), 'k') << "the other workstation could not write while the query was open";
  EXPECT_EQ(peer.Join(), 0);
  EXPECT_EQ(a.Credit("C3"), credit);
}

TEST_F(SqlWriterMultiUserTest, AnOpenQueryThatStoppedEarlyHoldsNoReadLock) {
  ExpectOpenQueryLetsTheOtherWorkstationWrite(tmp.path, false, 9);
}

TEST_F(SqlWriterMultiUserTest, AQueryKeepingItsTablesHoldsNoReadLockBetweenOrAfterRuns) {
  ExpectOpenQueryLetsTheOtherWorkstationWrite(tmp.path, true, 11);
}

// Inside a transaction the statement takes the table's transaction lock once and holds it;
// with no other workstation editing it takes no record lock per row, so the lock calls of
// an UPDATE of many rows do not grow with the rows. A row another workstation is editing
// still stops it with the record-lock error, and the rollback leaves every row as it was.
TEST_F(SqlWriterMultiUserTest, AnUpdateInsideATransactionTakesItsLocksOnceYetStopsAtAnEditedRow) {
  constexpr int kRows = 300;
  {
    Workstation setup(tmp.path);
    for (int i = 0; i < kRows; ++i) {
      setup.table.InsertRecord({Value::Text("M" + std::to_string(1000 + i)), Value::Text("n")});
    }
  }
  Peer peer;
  peer.Start([&] {
    if (peer.Wait() != 'e') return 3;
    Workstation b(tmp.path);
    b.Go("M1150");
    b.table.Edit();  // holds M1150's record lock
    peer.Signal('h');
    peer.Wait();
    b.table.Cancel();
    return 0;
  });
  Workstation a(tmp.path);
  const auto lock_calls_of = [&](const std::string& text, int64_t& rows) {
    a.db->StartTransaction();
    const int64_t before = DiskTableCatalog::LockCalls.load();
    rows = a.Exec(text);
    const int64_t calls = DiskTableCatalog::LockCalls.load() - before;
    if (rows >= 0) {
      a.db->Commit();
    } else {
      a.db->Rollback();
    }
    return calls;
  };
  int64_t rows = 0;
  const int64_t few = lock_calls_of(
      "UPDATE CUSTOMER SET CREDIT = 1 WHERE CUST_NO BETWEEN 'M1000' AND 'M1009'", rows);
  EXPECT_EQ(rows, 10);
  const int64_t many = lock_calls_of("UPDATE CUSTOMER SET CREDIT = CREDIT + 2", rows);
  EXPECT_EQ(rows, kRows + 3);
  EXPECT_LE(many, few + 4) << "lock calls grow with the rows: " << few << " for 10, " << many
                           << " for " << rows;
  EXPECT_EQ(a.Credit("M1005"), 3);
  EXPECT_EQ(a.Credit("M1200"), 2);

  peer.Signal('e');
  ASSERT_EQ(peer.Wait(), 'h');
  a.db->StartTransaction();
  try {
    TVelQuery query;
    query.SetDatabaseName("DB1");
    query.SQL().SetText("UPDATE CUSTOMER SET CREDIT = 9");
    query.ExecSQL();
    ADD_FAILURE() << "the update went through a row another workstation edits";
  } catch (const EVelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, eecRecordLocked) << e.what();
  }
  a.db->Rollback();
  peer.Signal('x');
  EXPECT_EQ(peer.Join(), 0);
  for (const char* no : {"M1000", "M1149", "M1150", "M1299"}) {
    EXPECT_EQ(a.Credit(no), std::string(no) < "M1010" ? 3 : 2) << no;
  }
}

}  // namespace
}  // namespace vel
