// LENGTH and SUBSTRING's default length count the characters of the text itself, wherever
// it comes from: a column's value fills its declared size with zeros that are no text.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/sql/statement/sql_test_support.h"

namespace vel::sql_testing {
namespace {

class TextLengthTest : public SqlFixture {
 protected:
  void SetUp() override {
    // ก and ข in CP874, as the engine stores them.
    tables.Create("lt", {{"ID", sqlInteger},
                         {"V", sqlString, 10},
                         {"C", sqlChar, 5},
                         {"W", sqlWideString, 10},
                         {"X", sqlWideChar, 4}});
    tables.Insert("lt", {"1", "x", "ab", "x", "x"});
    tables.Insert("lt", {"2", "abc", "abcde", "abc", "ab"});
    tables.Insert("lt", {"3", "\xA1\xA2", "\xA1", "ab ", "abcd"});
    tables.Insert("lt", {"4", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    tables.Insert("lt", {"5", "abcdefghij", "", "", ""});
  }
};

TEST_F(TextLengthTest, CountsTheCharactersOfTheValue) {
  struct Case {
    const char* sql;
    Rows rows;
  };
  const Case cases[] = {
      {"SELECT ID, LENGTH(V), LENGTH(C), LENGTH(W), LENGTH(X) FROM lt",
       {{"1", "1", "2", "1", "1"},
        {"2", "3", "5", "3", "2"},
        {"3", "2", "1", "3", "4"},
        {"4", "0", "0", "0", "0"},
        {"5", "10", "0", "0", "0"}}},
      {"SELECT ID FROM lt WHERE LENGTH(V) = 1", {{"1"}}},
      {"SELECT ID FROM lt WHERE LENGTH(C) = 2 OR LENGTH(W) = 3", {{"1"}, {"2"}, {"3"}}},
      {"SELECT ID FROM lt WHERE LENGTH(V) > LENGTH(C)", {{"3"}, {"5"}}},
      {"SELECT LENGTH('x'), LENGTH(''), LENGTH('\xA1\xA2\xA3') FROM lt WHERE ID = 1",
       {{"1", "0", "3"}}},
      {"SELECT LENGTH(V || C), LENGTH(UPPER(V)), LENGTH(TRIM(W)), LENGTH(ID) FROM lt "
       "WHERE ID = 3",
       {{"3", "2", "2", "1"}}},
      {"SELECT LENGTH(V || '|') FROM lt WHERE ID = 1", {{"2"}}},
      // SUBSTRING without a length takes the rest of the text, not of the declared size.
      {"SELECT SUBSTRING(V FROM 2) || '|', SUBSTRING(C FROM 1) || '|' FROM lt WHERE ID = 2",
       {{"bc|", "abcde|"}}},
      {"SELECT LENGTH(SUBSTRING(V FROM 2)), LENGTH(SUBSTRING(W FROM 2)) FROM lt WHERE ID = 3",
       {{"1", "2"}}},
  };
  for (const Case& c : cases) ExpectSortedRows(c.sql, c.rows);
}

}  // namespace
}  // namespace vel::sql_testing
