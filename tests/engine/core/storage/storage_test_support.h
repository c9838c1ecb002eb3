#pragma once
// A fresh disk database with 4096-byte pages for the storage tests, and error-code capture.
#include <cstdint>
#include <string>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel::testing {

constexpr int32_t kTestPageSize = 4096;
constexpr int32_t kTestDataSize = kTestPageSize - kPageHeaderSize;  // 4056


struct DiskFixtureBase {
  DiskFixtureBase() { pm.CreateDatabaseFile(tmp.path, {}, 8, kTestPageSize); }
  ~DiskFixtureBase() { pm.CloseDatabaseFile(); }
  TempPath tmp;
  TVelDiskPageManager pm;
};

}  // namespace vel::testing
