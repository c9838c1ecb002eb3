// A multi-user session that goes away with changes its commit did not take (a commit
// refused for its locks, outside a transaction) must take them with it: its session ID is
// handed to the next session that connects, which must not commit them as its own.
#include <gtest/gtest.h>

#include "catalog_test_support.h"

namespace vel::testing {
namespace {

TEST(DepartedSessionTest, LeftoverChangesDoNotPassToTheNextHolderOfTheID) {
  TempPath file;
  CreateDatabaseFile(file.path, 5);
  CountingSleeper sleeper;
  platform::ScopedSleeper scoped{&sleeper};
  TVelDiskDatabaseData db;
  db.database_name = file.path;
  TestSession keeper = MakeSession(true), leaver = MakeSession(true);
  ASSERT_EQ(ConnectAnswer(db, keeper), "ID 0");
  ASSERT_EQ(ConnectAnswer(db, leaver), "ID 1");
  // The leaver's change, never committed.
  TVelPagePin page = db.DiskPageManager()->AddNewPage(1, ptTableRecord);
  page->PageData()[0] = 0x5A;
  const int64_t offset = db.DiskPageManager()->GetPageOffset(page->page_no) + kPageHeaderSize;
  page.Release();
  db.DisconnectSession(&leaver);
  EXPECT_FALSE(db.DiskPageManager()->SessionHasChanges(1));
  TestSession next = MakeSession(true);
  ASSERT_EQ(ConnectAnswer(db, next), "ID 1");
  db.Commit(1, false);
  const std::vector<uint8_t> raw = ReadRaw(file.path);
  EXPECT_TRUE(raw.size() <= static_cast<size_t>(offset) || raw[offset] != 0x5A);
  db.DisconnectSession(&next);
  db.DisconnectSession(&keeper);
}

}  // namespace
}  // namespace vel::testing
