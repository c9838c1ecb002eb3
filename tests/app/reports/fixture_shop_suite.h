#pragma once
// A test suite over one fixture shop made once for the suite: the stores' agreement tests
// read it through a report context as the menu's windows do.
#include <gtest/gtest.h>

#include "app/reports/report_database.h"
#include "tests/app/reports/fixture_shop.h"

namespace app::reports::testing {

class FixtureShopSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shop_ = new FixtureShop; }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }
  static ReportContext Context() {
    ReportContext c;
    c.database_file = shop_->file();
    c.data_folder = shop_->folder();
    return c;
  }
  static inline FixtureShop* shop_ = nullptr;
};

}  // namespace app::reports::testing
