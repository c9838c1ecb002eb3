// A filtered read of a disk table that no index narrows walks the table itself, testing the
// condition on each record where it is stored and handing out the passing records a batch
// at a time. The answers must be those of the rows as generated: across batch ends (more
// passing rows than one batch holds, by count and by bytes), with a memo column stored in
// fewer bytes than a record buffer gives it (so stored and buffer offsets differ for every
// column after it), for conditions compiled whole, in part, or not at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/sql/statement/change_test_support.h"

namespace vel::change_testing {
namespace {

constexpr int kWalkRows = 1500;

struct Row {
  int id;
  std::optional<int> i;
  std::optional<std::string> c;
  std::optional<std::string> note;
};

Row Generated(int id) {
  static const char* const kTexts[] = {"a", "ab", "b", "x", "A"};
  Row row{id, std::nullopt, std::nullopt, std::nullopt};
  if (id % 9 != 0) row.i = id * 7 % 11 - 3;
  if (id % 7 != 0) row.c = kTexts[id % 5];
  if (id % 4 == 0) row.note = "note " + std::to_string(id);
  return row;
}

struct Layout {
  const char* name;
  const char* extra_column;  // after the compared ones, widening each record
  const char* extra_value;
};

class ScanWalkTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true);
    const Layout& layout = GetParam();
    sql.Exec(std::string("CREATE TABLE w (ID INTEGER, NOTE MEMO, I INTEGER, C CHAR(6)") +
             layout.extra_column + ")");
    sql.Exec("START TRANSACTION");
    for (int id = 1; id <= kWalkRows; ++id) {
      const Row row = Generated(id);
      rows.push_back(row);
      const auto text = [](const std::optional<std::string>& v) {
        return v ? "'" + *v + "'" : std::string("NULL");
      };
      sql.Exec("INSERT INTO w VALUES (" + std::to_string(id) + ", " + text(row.note) + ", " +
               (row.i ? std::to_string(*row.i) : "NULL") + ", " + text(row.c) +
               layout.extra_value + ")");
    }
    sql.Exec("COMMIT");
  }

  Rows Expected(const std::function<bool(const Row&)>& passes, bool with_note) const {
    Rows expected;
    for (const Row& row : rows) {
      if (!passes(row)) continue;
      expected.push_back({std::to_string(row.id)});
      if (with_note) expected.back().push_back(row.note ? *row.note : "NULL");
    }
    return expected;
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  Sql sql;
  std::vector<Row> rows;
};

TEST_P(ScanWalkTest, AnswersAsTheRowsWereWritten) {
  struct Case {
    const char* condition;
    std::function<bool(const Row&)> passes;
  };
  const auto i_is = [](const Row& r, const std::function<bool(int)>& test) {
    return r.i && test(*r.i);
  };
  const Case kCases[] = {
      {"I > -3", [&](const Row& r) { return i_is(r, [](int i) { return i > -3; }); }},
      {"I = 4", [&](const Row& r) { return i_is(r, [](int i) { return i == 4; }); }},
      {"I IS NULL", [](const Row& r) { return !r.i; }},
      {"C = 'ab'", [](const Row& r) { return r.c && *r.c == "ab"; }},
      {"C LIKE 'a%'", [](const Row& r) { return r.c && r.c->front() == 'a'; }},
      {"I BETWEEN 0 AND 5 OR C IS NULL",
       [&](const Row& r) { return i_is(r, [](int i) { return i >= 0 && i <= 5; }) || !r.c; }},
      // A comparison with a null column takes null as the lowest value.
      {"NOT (C = 'x') AND I <> 2",
       [](const Row& r) { return (!r.c || *r.c != "x") && (!r.i || *r.i != 2); }},
      // Compiled in part, and not at all.
      {"I > 0 AND UPPER(C) = 'A'",
       [&](const Row& r) {
         return i_is(r, [](int i) { return i > 0; }) && r.c && (*r.c == "a" || *r.c == "A");
       }},
      {"I + 1 > 3", [&](const Row& r) { return i_is(r, [](int i) { return i + 1 > 3; }); }},
  };
  for (const Case& c : kCases) {
    const std::string where = std::string(" FROM w WHERE ") + c.condition;
    EXPECT_EQ(sql.Select("SELECT ID" + where), Expected(c.passes, false)) << c.condition;
    EXPECT_EQ(sql.Select("SELECT ID, NOTE" + where), Expected(c.passes, true)) << c.condition;
    EXPECT_EQ(sql.Select("SELECT COUNT(*)" + where),
              (Rows{{std::to_string(Expected(c.passes, false).size())}}))
        << c.condition;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScanWalkTest,
                         ::testing::Values(Layout{"Narrow", "", ""},
                                           Layout{"Wide", ", PAD CHAR(400)", ", 'pad'"}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vel::change_testing
