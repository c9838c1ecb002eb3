// A commit refused before it writes anything (a page still pinned) must leave the file
// marked consistent: the state byte says "a commit is being written" only while one is.
#include <gtest/gtest.h>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "tests/engine/core/pages/page_test_support.h"

namespace vel {
namespace {

using testing::TempPath;

TEST(RefusedCommitTest, PinnedPageRefusesTheCommitAndLeavesTheFileConsistent) {
  struct Row {
    const char* name;
    bool pin_dirty;  // the pinned page is the changed one itself, not a clean cached page
    int32_t code;
  };
  for (const Row& row :
       {Row{"clean page pinned", false, 20152}, Row{"dirty page pinned", true, 20086}}) {
    SCOPED_TRACE(row.name);
    TempPath tmp;
    TVelDiskPageManager pm;
    pm.CreateDatabaseFile(tmp.path, {}, 8, 4096);
    TVelPagePin kept = pm.AddNewPage(0, ptTableRecord);
    const int32_t kept_no = kept->page_no;
    kept.Release();
    pm.CommitSession(0);
    TVelPagePin pinned = pm.AddNewPage(0, ptTableRecord);
    if (!row.pin_dirty) {
      pinned.Release();
      pinned = pm.GetPage(0, kept_no, ptTableRecord);
    }
    try {
      pm.CommitSession(0);
      FAIL() << "committed with a pinned page";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), row.code);
    }
    EXPECT_EQ(testing::ReadRaw(tmp.path)[42], 2);
    pinned.Release();
    pm.CommitSession(0);
    EXPECT_EQ(testing::ReadRaw(tmp.path)[42], 2);
  }
}

}  // namespace
}  // namespace vel
