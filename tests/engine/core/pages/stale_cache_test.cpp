// A page cached by one workstation and rewritten by another is read again; what is read
// again must pass the same type check as a page read for the first time.
#include <gtest/gtest.h>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "tests/engine/core/pages/page_test_support.h"

namespace vel {
namespace {

using testing::TempPath;

void OpenShared(TVelDiskPageManager& pm, const std::string& path) {
  bool multi_user = true, needs_repair = false, read_only = false;
  pm.OpenDatabaseFile(path, {}, multi_user, false, needs_repair, read_only);
  ASSERT_TRUE(multi_user);
}

TEST(StaleCacheTest, PageRewrittenWithAnotherTypeFailsTheTypeCheck) {
  TempPath tmp;
  int32_t page_no = -1;
  {
    TVelDiskPageManager creator;
    creator.CreateDatabaseFile(tmp.path, {}, 8, 4096);
    TVelPagePin page = creator.AddNewPage(0, ptTableRecord);
    page_no = page->page_no;
    page.Release();
    creator.CommitSession(0);
  }
  TVelDiskPageManager here, there;
  OpenShared(here, tmp.path);
  OpenShared(there, tmp.path);
  here.GetPage(0, page_no, ptTableRecord);  // now cached here
  // The other workstation frees the page's old use and makes it an index page.
  TVelPagePin page = there.GetPage(0, page_no, ptTableRecord);
  page->SetPageType(ptTableIndex);
  page->dirty = true;
  page.Release();
  there.CommitSession(0);
  try {
    here.GetPage(0, page_no, ptTableRecord);
    FAIL() << "an index page was handed out as a record page";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20153);
  }
  // Nothing half-checked stays behind: the page is read afresh and found for what it is.
  TVelPagePin again = here.GetPage(0, page_no, ptTableIndex);
  EXPECT_EQ(again->PageType(), ptTableIndex);
  again.Release();
}

}  // namespace
}  // namespace vel
