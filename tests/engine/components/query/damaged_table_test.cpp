// A damaged page under a statement: whatever wraps the engine's error on its way out (the
// query's "Cannot open table", 10303), the damage stays in the error's chain, so the
// program can tell the person that the file is damaged instead of that a table is locked.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/components/engine_error.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

constexpr size_t kDamagedFileHeader = 380;
constexpr size_t kDamagedPageSize = 4096;

std::string FileBytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads every customer through a query on a database component of its own; the error it
// met, or none.
std::exception_ptr ReadCustomers(const std::string& path) {
  try {
    auto db = components_testing::MakeDatabase(path, true, "DAMAGED");
    db->SilentMode = true;
    db->Open();
    TVelQuery query;
    query.SetDatabaseName("DAMAGED");
    query.SQL().Add("SELECT * FROM CUSTOMER ORDER BY CUST_NO");
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) (void)query.FieldByName("NAME").AsString();
    query.Close();
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

// Every page of a small shop file damaged in turn (every 97th byte flipped): a failure
// that says only "Cannot open table" carries the damage under it, and no failure of a
// damaged page reads as a lock.
TEST(DamagedTableTest, DamageStaysRecognisableUnderTheCannotOpenTableWrapper) {
  testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  components_testing::CreateShopFile(tmp.path);
  {
    auto db = components_testing::MakeDatabase(tmp.path, false, "FILL");
    db->Open();
    TVelTable t;
    t.SetDatabaseName("FILL");
    t.SetTableName("CUSTOMER");
    t.Open();
    for (int i = 0; i < 60; ++i) {
      t.Append();
      t.FieldByName("CUST_NO").SetAsString("C" + std::to_string(100 + i));
      t.FieldByName("NAME").SetAsString("customer " + std::to_string(i));
      t.Post();
    }
  }
  const std::string clean = FileBytesOf(tmp.path);
  ASSERT_EQ(ReadCustomers(tmp.path), nullptr);
  int wrapped = 0, failed = 0;
  for (size_t page = kDamagedFileHeader; page + kDamagedPageSize <= clean.size();
       page += kDamagedPageSize) {
    std::string bytes = clean;
    for (size_t i = 0; i < kDamagedPageSize; i += 97)
      bytes[page + i] = static_cast<char>(bytes[page + i] ^ 0xff);
    WriteFileBytes(tmp.path, bytes);
    const std::exception_ptr error = ReadCustomers(tmp.path);
    if (!error) continue;
    ++failed;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      SCOPED_TRACE("page at " + std::to_string(page) + ": " + e.what());
      EXPECT_TRUE(IsDamage(e));
      EXPECT_FALSE(IsLockConflict(e));
      EXPECT_EQ(ErrorMessageOf(e), kDamageMessage);
      const auto* engine = dynamic_cast<const EVelException*>(&e);
      if (engine != nullptr && engine->NativeError() == kErrCannotOpenTable) {
        ++wrapped;
        EXPECT_GT(NativeErrorsOf(e).size(), 1u) << "the cause is kept under the wrapper";
        EXPECT_FALSE(CauseTextOf(e).empty());
      }
    }
  }
  EXPECT_GT(failed, 0) << "no damaged page was met";
  EXPECT_GT(wrapped, 0) << "no damage was met under the table's opening";
}

}  // namespace
}  // namespace vel
