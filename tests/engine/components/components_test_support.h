#pragma once
// A database component on a fresh temporary file and the shop-like test table the
// component tests share:
//   CUSTOMER: CUST_NO CHAR(10) NOT NULL (unique index BY_NO), NAME CHAR(40) (index BY_NAME),
//             CREDIT CURRENCY, SINCE DATE, NOTE MEMO, PICTURE BLOB, ID AUTOINC.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/components.h"
#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/table.h"
#include "platform/os/system.h"
#include "tests/engine/core/pages/page_test_support.h"

namespace vel::components_testing {

using platform::dataset::Value;

// The engine's code of the error a call raised through a dataset, 0 when it went through.
inline int32_t EngineCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EVelEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

inline std::unique_ptr<TVelDatabase> MakeDatabase(const std::string& path, bool multi_user,
                                                  const std::string& name = "DB1") {
  auto db = std::make_unique<TVelDatabase>();
  db->SetDatabaseName(name);
  db->SetDatabaseFileName(path);
  db->MultiUser = multi_user;
  db->MaxConnections = 20;
  return db;
}

inline void DefineCustomer(TVelTable& t) {
  namespace pd = platform::dataset;
  t.SetTableName("CUSTOMER");
  t.FieldDefs().Clear();
  t.FieldDefs().Add("CUST_NO", pd::ftString, 10, true);
  t.FieldDefs().Add("NAME", pd::ftString, 40);
  t.FieldDefs().Add("CREDIT", pd::ftCurrency);
  t.FieldDefs().Add("SINCE", pd::ftDate);
  t.FieldDefs().Add("NOTE", pd::ftMemo);
  t.FieldDefs().Add("PICTURE", pd::ftBlob);
  t.FieldDefs().Add("ID", pd::ftAutoInc);
  t.IndexDefs().Clear();
  t.IndexDefs().Add("BY_NO", "CUST_NO", pd::ixUnique);
  t.IndexDefs().Add("BY_NAME", "NAME", 0);
}

// One workstation of a multi-user test: its own database component over the shared file,
// with the CUSTOMER table open.
struct CustomerWorkstation {
  explicit CustomerWorkstation(const std::string& path) : db(MakeDatabase(path, true)) {
    db->Open();
    table.SetDatabaseName("DB1");
    table.SetTableName("CUSTOMER");
    table.Open();
  }
  // Moves to a customer as the other workstations' commits left it.
  void Go(const char* no) {
    table.Refresh();
    ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text(no)}, {}));
  }
  std::unique_ptr<TVelDatabase> db;
  TVelTable table;
};

// A file with an empty CUSTOMER table, made through a component of its own; encrypted with
// the password when one is given.
inline void CreateShopFile(const std::string& path, const std::string& password = std::string()) {
  auto db = MakeDatabase(path, false, "SETUP");
  if (!password.empty()) {
    db->Password = password;
    db->CryptoAlgorithm = 1;
  }
  db->CreateDatabase();
  db->Open();
  TVelTable t;
  t.SetDatabaseName("SETUP");
  DefineCustomer(t);
  t.CreateTable();
}

// Adds a record through InsertRecord or, with `append`, AppendRecord: the two ways a caller
// adds a whole record in one call, which must check and refuse alike.
inline void AddRecord(platform::dataset::TDataSet& ds, bool append,
                      const std::vector<Value>& values) {
  if (append)
    ds.AppendRecord(values);
  else
    ds.InsertRecord(values);
}

// A fresh shop file at `path` (anything there before is removed) and a database component
// "DB1" on it, open.
inline std::unique_ptr<TVelDatabase> OpenFreshShopFile(const std::string& path, bool multi_user) {
  std::remove(path.c_str());
  CreateShopFile(path);
  auto db = MakeDatabase(path, multi_user);
  db->Open();
  return db;
}

// A fresh shop file, a database component "DB1" on it (single-user) and a table component
// on CUSTOMER, not yet open.
class ShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = OpenFreshShopFile(tmp.path, false);
    table.SetDatabaseName("DB1");
    table.SetTableName("CUSTOMER");
  }
  vel::testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  TVelTable table;
};

}  // namespace vel::components_testing
