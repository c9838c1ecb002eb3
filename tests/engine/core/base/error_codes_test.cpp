// The engine's error registry: one meaning per number, and the texts the specification
// quotes for a number are the texts the engine raises with it.
#include "engine/core/base/error_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/base/vel_exception.h"

namespace vel {
namespace {

TEST(ErrorCodesTest, EachNumberAndEachNameIsListedOnce) {
  std::set<int32_t> codes;
  std::set<std::string> names;
  for (const TVelErrorText& entry : ErrorTexts()) {
    EXPECT_TRUE(codes.insert(entry.code).second) << entry.code << " listed twice";
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " listed twice";
    EXPECT_NE(std::string(entry.text), "") << entry.name;
    EXPECT_EQ(ErrorCodeText(entry.code), entry.text) << entry.code;
  }
  EXPECT_EQ(ErrorCodeText(1), nullptr);
}

TEST(ErrorCodesTest, RaisingByNameGivesTheTextAndTheCode) {
  try {
    RaiseFmt(kErrEndOfCommandExpected, {"x", 1, 9});
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20260);
    EXPECT_EQ(e.Message(),
              "End of SQL command expected, but 'x' found at line 1, column 9 - Native error: 20260");
  }
  try {
    Raise(kErrNoSqlStatement);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.Message(), "No SQL statement available - Native error: 20040");
  }
}

// The texts the SQL statements, the components and the datasets quote, by number. "No SQL
// statement available" is quoted with 20034 as well, which already names a damaged index
// link; the query component raises it as 20040.
struct QuotedText {
  int32_t code;
  const char* text;
};
const QuotedText kQuotedTexts[] = {
    {10029, "Dataset is not opened"},
    {10030, "Dataset is not in insert or edit mode"},
    {10032, "Dataset is in read only mode"},
    {10068, "Dataset is not opened"},
    {10069, "Dataset is in read only mode"},
    {10106, "Dataset is in read only mode"},
    {10107, "Dataset is in read only mode"},
    {10111, "Dataset not in edit or insert mode"},
    {10259, "Nil pointer occured"},
    {20001, "Error creating table handle"},
    {20002, "Invalid session name '%s'"},
    {20046, "Invalid index name '%s'"},
    {20047, "Cannot find index field '%s'"},
    {20048, "Invalid index name '%s'"},
    {20049, "Cannot find index field '%s'"},
    {20050, "Cannot find index field '%s'"},
    {20056, "Buffer size exceeded"},
    {20092, "Cannot create database. Database is already open"},
    {20228, "Cannot access table '%s' in exclusive mode. Probably the table is open by another user"},
    {20229, "Database is not in transaction. Cannot perform operation"},
    {20257, "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create table '%s'"},
    {20260, "End of SQL command expected, but '%s' found at line %d, column %d"},
    {30039, "Not implemented yet"},
    {30147, "Object type keyword expected, but '%s' found at line %d, column %d"},
    {30149, "Object type keyword expected, but '%s' found at line %d, column %d"},
    {30151, "Object type keyword expected, but '%s' found at line %d, column %d"},
    {30453, "Cannot create table '%s' with field: %s %s(%d)"},
};

TEST(ErrorCodesTest, QuotedTextsAreTheRegisteredOnes) {
  for (const QuotedText& quoted : kQuotedTexts) {
    const char* text = ErrorCodeText(quoted.code);
    ASSERT_NE(text, nullptr) << quoted.code;
    EXPECT_STREQ(text, quoted.text) << quoted.code;
  }
  EXPECT_STREQ(ErrorCodeText(20040), "No SQL statement available");
}

}  // namespace
}  // namespace vel
