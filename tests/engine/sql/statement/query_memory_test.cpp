// Rows a statement holds count against the query memory limit: operators that can pass
// rows on do not keep them (grouping keeps its groups, TOP over ORDER BY its first rows), and
// a statement that needs more than the limit fails with the engine's own error. Answers are
// checked against SQLite on the same rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/sql/algebra/algebra.h"
#include "engine/sql/algebra/query_memory.h"
#include "platform/text/cp874.h"
#include "tests/engine/sql/statement/sql_test_support.h"
#include "tests/engine/sql/statement/sqlite_rows.h"

namespace vel::sql_testing {
namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

struct BoundedCase {
  const char* ours;
  const char* sqlite;  // the same question; the row order is compared
  int64_t most_bytes;  // what the statement may hold at once
};

class QueryMemoryTest : public SqlFixture {
 protected:
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &sqlite_), SQLITE_OK); }
  void TearDown() override {
    TVelQueryMemory::SetLimit(0);
    sqlite3_close(sqlite_);
  }

  void Sql(const std::string& text) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(sqlite_, text.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "") << " in " << text;
  }

  // The same table in both engines, rows made by make(i) (integer columns).
  template <typename Make>
  void Table(const std::string& name, const std::vector<std::string>& columns, int64_t count,
             Make make) {
    std::vector<Column> defs;
    std::string create = "CREATE TABLE ";
    std::string insert = "INSERT INTO ";
    create.append(name).append(" (");
    insert.append(name).append(" VALUES (");
    for (size_t i = 0; i < columns.size(); ++i) {
      defs.push_back({columns[i], sqlInteger});
      create.append(i > 0 ? ", " : "").append(columns[i]).append(" INTEGER");
      insert.append(i > 0 ? ", ?" : "?");
    }
    create.append(")");
    insert.append(")");
    tables.Create(name, defs);
    Sql(create);
    Sql("BEGIN");
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sqlite_, insert.c_str(), -1, &statement, nullptr), SQLITE_OK);
    tables.InsertMany(name, count, [&](int64_t i) {
      const std::vector<int64_t> values = make(i);
      std::vector<Cell> cells;
      sqlite3_reset(statement);
      for (size_t k = 0; k < values.size(); ++k) {
        cells.emplace_back(std::to_string(values[k]));
        sqlite3_bind_int64(statement, static_cast<int>(k) + 1, values[k]);
      }
      EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
      return cells;
    });
    sqlite3_finalize(statement);
    Sql("COMMIT");
  }

  // items (ID, NAME CHAR(name_size), QTY) in both engines: row i is i, name_of(i) and
  // (i * 7919) % 1000.
  void Items(int64_t count, int32_t name_size, const std::function<std::string(int64_t)>& name_of) {
    tables.Create("items", {{"ID", sqlInteger}, {"NAME", sqlChar, name_size}, {"QTY", sqlInteger}});
    Sql("CREATE TABLE items (ID INTEGER, NAME TEXT, QTY INTEGER)");
    Sql("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(sqlite_, "INSERT INTO items VALUES (?, ?, ?)", -1, &insert, nullptr),
        SQLITE_OK);
    tables.InsertMany("items", count, [&](int64_t i) {
      const std::string name = name_of(i);
      const int64_t qty = (i * 7919) % 1000;
      sqlite3_reset(insert);
      sqlite3_bind_int64(insert, 1, i);
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 3, qty);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      return std::vector<Cell>{std::to_string(i), name, std::to_string(qty)};
    });
    sqlite3_finalize(insert);
    Sql("COMMIT");
  }

  Rows Sqlite(const std::string& text) { return sqlite_testing::SqliteRows(sqlite_, text); }

  // The same table in both engines: columns here (an index of its own for each indexed
  // one), lite_columns in SQLite, row i made by make(i) (text cells in CP874, nullopt for
  // null; SQLite gets them in UTF-8).
  void Fill(const std::string& table, const std::vector<Column>& columns,
            const std::vector<MemoryTables::Index>& indexed, const std::string& lite_columns,
            int64_t count, const std::function<std::vector<Cell>(int64_t)>& make) {
    tables.CreateIndexed(table, columns, indexed);
    Sql("CREATE TABLE " + table + " (" + lite_columns + ")");
    Sql("BEGIN");
    sqlite3_stmt* insert = nullptr;
    std::string text = "INSERT INTO " + table + " VALUES (";
    for (size_t k = 0; k < columns.size(); ++k) text.append(k > 0 ? ", ?" : "?");
    text.append(")");
    ASSERT_EQ(sqlite3_prepare_v2(sqlite_, text.c_str(), -1, &insert, nullptr), SQLITE_OK);
    tables.InsertMany(table, count, [&](int64_t i) {
      const std::vector<Cell> cells = make(i);
      sqlite3_reset(insert);
      for (size_t k = 0; k < cells.size(); ++k) {
        if (cells[k].has_value()) {
          const std::string utf8 = platform::text::Cp874ToUtf8(*cells[k]);
          sqlite3_bind_text(insert, static_cast<int>(k) + 1, utf8.c_str(), -1,
                            SQLITE_TRANSIENT);
        } else {
          sqlite3_bind_null(insert, static_cast<int>(k) + 1);
        }
      }
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      return cells;
    });
    sqlite3_finalize(insert);
    Sql("COMMIT");
  }

  // Each case holds at most its bound at once and answers SQLite's rows, in order (asked in
  // the case's own text where it gives none for SQLite).
  template <typename Cases>
  void ExpectEachWithinItsBound(const Cases& cases) {
    for (const BoundedCase& c : cases) {
      Rows rows;
      const int64_t peak = PeakOf(c.ours, rows);
      EXPECT_LE(peak, c.most_bytes) << c.ours;
      EXPECT_EQ(rows, Sqlite(c.sqlite != nullptr ? c.sqlite : c.ours)) << c.ours;
    }
  }

  // Runs text and answers the most the statement held at once beyond what was held before.
  int64_t PeakOf(const std::string& text, Rows& rows) {
    const int64_t before = TVelQueryMemory::InUse();
    TVelQueryMemory::ResetPeak();
    rows = Run(text);
    EXPECT_EQ(TVelQueryMemory::InUse(), before) << "memory kept after " << text;
    return TVelQueryMemory::Peak() - before;
  }

  sqlite3* sqlite_ = nullptr;
};

// A million order lines of a thousand products: the shop's top-20 report and the other
// shapes that must not hold the lines, under the 64 MiB a shop machine gives queries.
TEST_F(QueryMemoryTest, MillionLinesUnderTheLimit) {
  constexpr int64_t kLines = 1'000'000;
  Table("lines", {"PRO_NO", "AMOUNT", "QTY"}, kLines, [](int64_t i) {
    return std::vector<int64_t>{(i * 7919) % 1000, (i % 97) * 3 + i % 11, i % 13};
  });
  Table("a", {"x"}, 128, [](int64_t i) { return std::vector<int64_t>{i}; });
  Table("b", {"y"}, 128, [](int64_t i) { return std::vector<int64_t>{i * 2}; });
  Table("c", {"z"}, 128, [](int64_t i) { return std::vector<int64_t>{i * 3}; });
  TVelQueryMemory::SetLimit(64 * kMiB);
  const BoundedCase kCases[] = {
      // Groups come out in ascending key order; the sort keeps that order among equal sums.
      {"SELECT TOP 20 PRO_NO, SUM(AMOUNT) FROM lines GROUP BY PRO_NO ORDER BY 2 DESC",
       "SELECT PRO_NO, SUM(AMOUNT) FROM lines GROUP BY PRO_NO ORDER BY 2 DESC, 1 LIMIT 20",
       kMiB},
      {"SELECT count(*) FROM a, b, c", nullptr, 256 * 1024},
      {"SELECT COUNT(*), SUM(QTY) FROM lines WHERE AMOUNT > 250", nullptr, 64 * 1024},
      {"SELECT QTY, COUNT(*), MIN(AMOUNT), MAX(PRO_NO) FROM lines GROUP BY QTY "
       "HAVING SUM(AMOUNT) > 1000",
       "SELECT QTY, COUNT(*), MIN(AMOUNT), MAX(PRO_NO) FROM lines GROUP BY QTY "
       "HAVING SUM(AMOUNT) > 1000 ORDER BY QTY",
       64 * 1024},
      // TOP without ORDER BY stops reading once it has its rows.
      {"SELECT TOP 5 PRO_NO, AMOUNT FROM lines",
       "SELECT PRO_NO, AMOUNT FROM lines ORDER BY rowid LIMIT 5", 64 * 1024},
      {"SELECT TOP 10 PRO_NO, AMOUNT FROM lines ORDER BY AMOUNT DESC, PRO_NO",
       "SELECT PRO_NO, AMOUNT FROM lines ORDER BY AMOUNT DESC, PRO_NO LIMIT 10", kMiB},
      {"SELECT DISTINCT QTY FROM lines", "SELECT DISTINCT QTY FROM lines ORDER BY QTY",
       64 * 1024},
  };
  ExpectEachWithinItsBound(kCases);
  EXPECT_EQ(Run("SELECT count(*) FROM a, b, c"), (Rows{{"2097152"}}));
}

// A keyed join holds both its inputs, but only the columns the statement reads: twenty
// columns of 50,000 rows, of which the join reads two, cost what two columns cost (whole
// rows would take more than 48 MiB here; the bound also covers the 25,000 result rows).
TEST_F(QueryMemoryTest, JoinHoldsOnlyTheColumnsItReads) {
  std::vector<std::string> columns;
  for (int c = 0; c < 20; ++c) columns.push_back(std::string("c").append(std::to_string(c)));
  Table("wide", columns, 50'000, [](int64_t i) {
    std::vector<int64_t> values{i % 200};
    for (int64_t c = 1; c < 20; ++c) values.push_back(i * c);
    return values;
  });
  Table("small", {"x", "y"}, 100, [](int64_t i) { return std::vector<int64_t>{i * 2, i}; });
  TVelQueryMemory::SetLimit(64 * kMiB);
  const BoundedCase kCases[] = {
      {"SELECT w.c1, s.y FROM wide w JOIN small s ON w.c0 = s.x",
       "SELECT w.c1, s.y FROM wide w JOIN small s ON w.c0 = s.x ORDER BY w.c0, w.rowid, s.rowid",
       20 * kMiB},
      {"SELECT w.c1, s.y FROM wide w LEFT JOIN small s ON w.c0 = s.x WHERE w.c0 > 190",
       "SELECT w.c1, s.y FROM wide w LEFT JOIN small s ON w.c0 = s.x WHERE w.c0 > 190 "
       "ORDER BY s.y IS NULL, CASE WHEN s.y IS NOT NULL THEN w.c0 END, w.rowid",
       4 * kMiB},
  };
  ExpectEachWithinItsBound(kCases);
}

// A keyed join's held rows are packed values, not rows of variants with a block per
// value: 200,000 rows of two integers held whole fit in a few bytes each (as variants they
// took more than 30 MiB), and the answers are SQLite's.
TEST_F(QueryMemoryTest, JoinKeepsItsHeldRowsPacked) {
  Table("lines", {"k", "v"}, 200'000,
        [](int64_t i) { return std::vector<int64_t>{i % 1000, (i * 7) % 101}; });
  Table("keys", {"x", "y"}, 1'000, [](int64_t i) { return std::vector<int64_t>{i * 2, i % 7}; });
  TVelQueryMemory::SetLimit(64 * kMiB);
  const BoundedCase kCases[] = {
      {"SELECT COUNT(*), SUM(l.v * k.y) FROM lines l JOIN keys k ON l.k = k.x", nullptr,
       8 * kMiB},
      {"SELECT COUNT(*), COUNT(l.v), SUM(k.y) FROM keys k LEFT JOIN lines l ON l.k = k.x",
       nullptr, 8 * kMiB},
  };
  ExpectEachWithinItsBound(kCases);
}

// A statement's result is held packed, without a CHAR column's padding: 200,000 rows of a
// number, a CHAR(50) name and a quantity, as they come, sorted, distinct or joined, take a
// few dozen bytes a row (as rows of variants they took more than 200), and the answers,
// padding and order included, are SQLite's.
TEST_F(QueryMemoryTest, AResultIsHeldPackedWithoutItsTextsPadding) {
  constexpr int64_t kRows = 200'000;
  // Names of every length up to the column's, the empty one included.
  Items(kRows, 50, [](int64_t i) { return std::string(static_cast<size_t>(i % 51), 'a' + i % 26); });
  Table("kinds", {"q", "k"}, 1000, [](int64_t i) { return std::vector<int64_t>{i, i % 3}; });
  TVelQueryMemory::SetLimit(256 * kMiB);
  const BoundedCase kCases[] = {
      {"SELECT ID, NAME, QTY FROM items", "SELECT ID, NAME, QTY FROM items ORDER BY rowid",
       kRows * 64},
      {"SELECT ID, NAME, QTY FROM items ORDER BY QTY DESC, NAME",
       "SELECT ID, NAME, QTY FROM items ORDER BY QTY DESC, NAME, rowid", kRows * 200},
      {"SELECT DISTINCT NAME, QTY / 10 FROM items WHERE QTY < 100",
       "SELECT NAME, QTY / 10 FROM items WHERE QTY < 100 GROUP BY 1, 2 ORDER BY MIN(rowid)",
       kRows * 64},
      {"SELECT i.NAME, k.k FROM items i JOIN kinds k ON i.QTY = k.q WHERE k.k = 1",
       "SELECT i.NAME, k.k FROM items i JOIN kinds k ON i.QTY = k.q WHERE k.k = 1 "
       "ORDER BY i.QTY, i.rowid",
       kRows * 80},
  };
  ExpectEachWithinItsBound(kCases);
}

// A keyed join whose right side is a large table with an index on its key reads that side
// key by key through the index and passes each row on: it holds the left rows, not the
// right ones. Rows and order are those of the join that holds both: the pairs in key order
// (each left row of a key in input order with the key's right rows), then the unmatched left
// rows; a left key repeated, null keys on either side, an ON residue, TOP, and ORDER BY over
// the joined rows (descending, texts by the collation) are asked, each beside SQLite.
TEST_F(QueryMemoryTest, AKeyedJoinReadsItsLargeSideThroughTheIndex) {
  constexpr int64_t kLines = 66'000, kHeads = 5'000;
  ASSERT_GE(kLines, TVelAOJoin::kStreamedRightRows);
  sqlite3_create_collation(sqlite_, "THAI", SQLITE_UTF8, nullptr,
                           sqlite_testing::ThaiUtf8Collation);
  const auto number_or_null = [](int64_t value, bool null) {
    return null ? Cell() : Cell(std::to_string(value));
  };
  // Heads: 4,000 document numbers (too many to read the lines by them but for their number),
  // a quarter of them on two heads, null for some; lines: 11 per number below 6,000 (a third
  // of them of no head), null numbers among them.
  Fill("heads", {{"doc", sqlInteger}, {"name", sqlChar, 12}, {"grp", sqlInteger}}, {},
       "doc INTEGER, name TEXT COLLATE THAI, grp INTEGER", kHeads, [&](int64_t i) {
         static const char* const kNames[] = {"beta", "Alpha", "alpha", "gamma", "Beta"};
         return std::vector<Cell>{number_or_null((i * 37) % 4'000, i % 101 == 7),
                                  Cell(std::string(kNames[i % 5]) + std::to_string(i % 7)),
                                  Cell(std::to_string(i % 3))};
       });
  Fill("lines", {{"doc", sqlInteger}, {"code", sqlChar, 10}, {"qty", sqlInteger}}, {{{"doc"}, {"ASC"}}},
       "doc INTEGER, code TEXT COLLATE THAI, qty INTEGER", kLines, [&](int64_t i) {
         return std::vector<Cell>{number_or_null((i * 7919) % 6'000, i % 500 == 3),
                                  Cell((i % 4 == 0 ? "x" : "X") + std::to_string(i % 9)),
                                  Cell(std::to_string(i % 11))};
       });
  TVelQueryMemory::SetLimit(64 * kMiB);
  // The pairs in key order, then the unmatched left rows.
  const std::string left_join =
      "SELECT h.name, l.code FROM heads h LEFT JOIN lines l ON h.doc = l.doc AND l.qty > 8 "
      "ORDER BY CASE WHEN l.rowid IS NULL THEN 1 ELSE 0 END, "
      "CASE WHEN l.rowid IS NOT NULL THEN h.doc END, h.rowid, l.rowid";
  const BoundedCase kCases[] = {
      // Only the heads and their keys are held: the 66,000 lines held would take more.
      {"SELECT COUNT(*), SUM(l.qty), MAX(h.grp) FROM heads h JOIN lines l ON h.doc = l.doc",
       nullptr, 2 * kMiB},
      {"SELECT h.doc, COUNT(l.qty) FROM heads h LEFT JOIN lines l ON h.doc = l.doc "
       "GROUP BY h.doc",
       "SELECT h.doc, COUNT(l.qty) FROM heads h LEFT JOIN lines l ON h.doc = l.doc "
       "GROUP BY h.doc ORDER BY h.doc",
       3 * kMiB},
      {"SELECT h.name, l.qty FROM heads h JOIN lines l ON h.doc = l.doc WHERE h.grp = 1",
       "SELECT h.name, l.qty FROM heads h JOIN lines l ON h.doc = l.doc WHERE h.grp = 1 "
       "ORDER BY h.doc, h.rowid, l.rowid",
       16 * kMiB},
      {"SELECT h.name, l.qty FROM heads h, lines l WHERE l.doc = h.doc AND l.qty < 3",
       "SELECT h.name, l.qty FROM heads h, lines l WHERE l.doc = h.doc AND l.qty < 3 "
       "ORDER BY h.doc, h.rowid, l.rowid",
       16 * kMiB},
      {"SELECT h.name, l.code FROM heads h LEFT JOIN lines l ON h.doc = l.doc AND l.qty > 8",
       left_join.c_str(),
       16 * kMiB},
      {"SELECT TOP 25 h.name, l.qty FROM heads h JOIN lines l ON h.doc = l.doc",
       "SELECT h.name, l.qty FROM heads h JOIN lines l ON h.doc = l.doc "
       "ORDER BY h.doc, h.rowid, l.rowid LIMIT 25",
       2 * kMiB},
      {"SELECT h.name, l.code, l.qty FROM heads h JOIN lines l ON h.doc = l.doc "
       "ORDER BY l.code DESC, h.name, l.qty DESC",
       "SELECT h.name, l.code, l.qty FROM heads h JOIN lines l ON h.doc = l.doc "
       "ORDER BY l.code DESC, h.name, l.qty DESC, h.doc, h.rowid, l.rowid",
       32 * kMiB},
      {"SELECT TOP 10 h.doc, l.code FROM heads h JOIN lines l ON h.doc = l.doc "
       "ORDER BY h.name DESC, l.code",
       "SELECT h.doc, l.code FROM heads h JOIN lines l ON h.doc = l.doc "
       "ORDER BY h.name DESC, l.code, h.doc, h.rowid, l.rowid LIMIT 10",
       2 * kMiB},
  };
  ExpectEachWithinItsBound(kCases);
}

// A read by keys seeks each left key once in the right side's index and walks its run,
// whatever the index: descending, over more columns than the key (its run then in record
// order, as the join gives it), or of texts in the collation's order; a key run longer
// than a leaf, keys the index side lacks, null keys on both sides, a text key longer than
// the column, duplicate left keys, the right side's own conditions, TOP and ORDER BY. Rows
// and order are SQLite's, the join's order spelled out (the pairs by key, then the left
// rows without one).
TEST_F(QueryMemoryTest, AKeyedReadWalksEachKeysRunThroughAnyIndex) {
  constexpr int64_t kLines = 20'000, kHeads = 200;
  sqlite3_create_collation(sqlite_, "THAI", SQLITE_UTF8, nullptr,
                           sqlite_testing::ThaiUtf8Collation);
  // Codes in the collation's order tests: case, Thai consonants and a leading vowel.
  static const char* const kCodes[] = {"x", "X", "\xA1", "\xE0\xA1", "\xA2", "b"};
  const auto code_of = [](int64_t i) {
    return std::string(kCodes[i % 6]) + std::to_string(i % 1'009);
  };
  const auto cell_or_null = [](std::string value, bool null) {
    return null ? Cell() : Cell(std::move(value));
  };
  // Lines: document 7 holds 2,858 of them (a run over many leaves), the others 0 to 16;
  // some with no number, some with a 10-character code.
  Fill("lines",
       {{"id", sqlInteger}, {"doc", sqlInteger}, {"code", sqlChar, 10}, {"qty", sqlInteger}},
       {{{"doc"}, {"DESC"}}, {{"code", "qty"}, {"ASC", "ASC"}}},
       "id INTEGER, doc INTEGER, code TEXT COLLATE THAI, qty INTEGER", kLines, [&](int64_t i) {
         const int64_t doc = i % 7 == 0 ? 7 : (i * 7919) % 1'700;
         return std::vector<Cell>{
             std::to_string(i), cell_or_null(std::to_string(doc), i % 301 == 5),
             i % 97 == 0 ? Cell("x3ABCDEFGH") : Cell(code_of(i * 13)), std::to_string(i % 9)};
       });
  // Heads: document numbers below 2,000 (a sixth of them of no line), document 7 twice,
  // some null; codes of the lines' kinds, a few longer than the lines' column. Fewer than
  // 257 keys: the lines of a whole table of more keys would be read whole.
  Fill("heads", {{"id", sqlInteger}, {"doc", sqlInteger}, {"code", sqlChar, 14}}, {},
       "id INTEGER, doc INTEGER, code TEXT COLLATE THAI", kHeads, [&](int64_t i) {
         const int64_t doc = i % 100 == 3 ? 7 : (i * 37) % 2'000;
         return std::vector<Cell>{std::to_string(i), cell_or_null(std::to_string(doc), i % 41 == 9),
                                  cell_or_null(i % 50 == 1 ? "x3ABCDEFGHIJ" : code_of(i * 5),
                                               i % 53 == 2)};
       });
  const auto pairs_first = [](const std::string& join, const std::string& key) {
    return join + " ORDER BY CASE WHEN l.rowid IS NULL THEN 1 ELSE 0 END, CASE WHEN l.rowid IS "
                  "NOT NULL THEN " + key + " END COLLATE THAI, h.rowid, l.rowid";
  };
  const std::string on_doc = "SELECT h.id, l.id FROM heads h JOIN lines l ON h.doc = l.doc";
  const std::string on_code = "SELECT h.id, l.id FROM heads h JOIN lines l ON h.code = l.code";
  const std::string left_doc =
      "SELECT h.id, l.id FROM heads h LEFT JOIN lines l ON h.doc = l.doc AND l.qty > 5";
  const std::string left_code =
      "SELECT h.id, l.qty FROM heads h LEFT JOIN lines l ON h.code = l.code";
  const std::string filtered =
      "SELECT h.id, l.id FROM heads h, lines l WHERE l.doc = h.doc AND l.qty BETWEEN 2 AND 6 "
      "AND l.code <> 'x3'";
  const std::string top =
      "SELECT TOP 30 h.id, l.id FROM heads h JOIN lines l ON h.doc = l.doc WHERE h.doc > 5";
  const std::string sorted =
      "SELECT h.id, l.id, l.qty FROM heads h JOIN lines l ON h.code = l.code "
      "ORDER BY l.code DESC, l.qty, h.id";
  const std::pair<std::string, std::string> kTexts[] = {
      {on_doc, on_doc + " ORDER BY h.doc, h.rowid, l.rowid"},
      {on_code, on_code + " ORDER BY h.code, h.rowid, l.rowid"},
      {left_doc, pairs_first(left_doc, "h.doc")},
      {left_code, pairs_first(left_code, "h.code")},
      {filtered, filtered + " ORDER BY h.doc, h.rowid, l.rowid"},
      {top, "SELECT h.id, l.id FROM heads h JOIN lines l ON h.doc = l.doc WHERE h.doc > 5 "
            "ORDER BY h.doc, h.rowid, l.rowid LIMIT 30"},
      {sorted, sorted + ", l.rowid"},
  };
  std::vector<BoundedCase> cases;
  for (const auto& [ours, lite] : kTexts) cases.push_back({ours.c_str(), lite.c_str(), 2 * kMiB});
  ExpectEachWithinItsBound(cases);
}

// A result larger than a result keeps in memory waits in a file of its own: the statement
// holds the rows' places, its sort keys and the last blocks, not the rows (here about
// 30 MB), and the rows, in the order they came, sorted in a way that jumps about the file,
// or already in the order asked, are SQLite's.
TEST_F(QueryMemoryTest, ALargeResultWaitsInAFile) {
  constexpr int64_t kRows = 120'000;
  Items(kRows, 60, [](int64_t i) {
    return std::string(static_cast<size_t>(30 + i % 21), 'a' + i % 26) + std::to_string(i);
  });
  TVelQueryMemory::SetLimit(256 * kMiB);
  const BoundedCase kCases[] = {
      {"SELECT ID, NAME, QTY, NAME AS N2, NAME AS N3, NAME AS N4 FROM items",
       "SELECT ID, NAME, QTY, NAME, NAME, NAME FROM items ORDER BY rowid", 20 * kMiB},
      {"SELECT ID, NAME, QTY, NAME AS N2, NAME AS N3, NAME AS N4 FROM items ORDER BY QTY DESC, ID",
       "SELECT ID, NAME, QTY, NAME, NAME, NAME FROM items ORDER BY QTY DESC, ID", 24 * kMiB},
      {"SELECT ID, NAME, QTY, NAME AS N2, NAME AS N3, NAME AS N4 FROM items ORDER BY ID",
       "SELECT ID, NAME, QTY, NAME, NAME, NAME FROM items ORDER BY ID", 20 * kMiB},
  };
  ExpectEachWithinItsBound(kCases);
}

// A table linked to the table before it only through a later one is not joined to it as a
// product: 300 x 300 rows would pass the limit, the rows that meet do not.
TEST_F(QueryMemoryTest, TablesLinkedThroughALaterOneMakeNoProduct) {
  Table("p", {"x", "n"}, 300, [](int64_t i) { return std::vector<int64_t>{i % 30, i}; });
  Table("q", {"y", "n"}, 300, [](int64_t i) { return std::vector<int64_t>{i % 20, i}; });
  Table("r", {"x", "y"}, 40, [](int64_t i) { return std::vector<int64_t>{i + 25, i % 25}; });
  TVelQueryMemory::SetLimit(512 * 1024);
  Rows rows;
  const int64_t peak =
      PeakOf("SELECT p.n, q.n FROM p, q, r WHERE p.x = r.x AND q.y = r.y", rows);
  EXPECT_LE(peak, 512 * 1024);
  EXPECT_EQ(rows.size(), 750u);
  EXPECT_EQ(rows, Sqlite("SELECT p.n, q.n FROM p, q, r WHERE p.x = r.x AND q.y = r.y "
                         "ORDER BY p.x, q.y, p.n, q.n"));
  EXPECT_EQ(Run("SELECT count(*) FROM p, q, r WHERE p.x = r.x AND q.y = r.y"),
            Sqlite("SELECT count(*) FROM p, q, r WHERE p.x = r.x AND q.y = r.y"));
}

// What cannot be answered within the limit fails with 30015 and gives back all it took;
// the same statement runs once the limit allows it.
TEST_F(QueryMemoryTest, PastTheLimitFailsWithTheEnginesError) {
  Table("lines", {"PRO_NO", "AMOUNT"}, 20'000,
        [](int64_t i) { return std::vector<int64_t>{i % 50, (i * 31) % 20011}; });
  const char* const kTooLarge[] = {
      "SELECT PRO_NO, AMOUNT FROM lines ORDER BY AMOUNT",
      "SELECT * FROM lines",
      "SELECT DISTINCT PRO_NO, AMOUNT FROM lines",
      "SELECT l.PRO_NO FROM lines l, lines m WHERE l.AMOUNT = m.AMOUNT AND m.PRO_NO = 1",
  };
  const int64_t before = TVelQueryMemory::InUse();
  TVelQueryMemory::SetLimit(256 * 1024);
  for (const char* text : kTooLarge) {
    std::string message;
    EXPECT_EQ(ErrorOf(text, &message), 30015) << text;
    EXPECT_NE(message.find("GetMem error"), std::string::npos) << message;
    EXPECT_EQ(TVelQueryMemory::InUse(), before) << text;
  }
  TVelQueryMemory::SetLimit(0);
  for (const char* text : kTooLarge) EXPECT_EQ(ErrorOf(text), 0) << text;
  EXPECT_EQ(TVelQueryMemory::InUse(), before);
}

// TOP over ORDER BY drops rows that can no longer be among the first while it reads; rows
// with equal sort values keep their input order, also across those drops.
TEST_F(QueryMemoryTest, TopOverOrderByKeepsInputOrderAmongEqualValues) {
  constexpr int64_t kRows = 6000;
  Table("t", {"id", "k"}, kRows, [](int64_t i) { return std::vector<int64_t>{i, (i * 7) % 3}; });
  struct Case {
    const char* text;
    bool descending;
    int64_t start, count;
  };
  const Case kCases[] = {
      {"SELECT TOP 10 id FROM t ORDER BY k", false, 1, 10},
      {"SELECT TOP 7, 2500 id FROM t ORDER BY k DESC", true, 2500, 7},
      {"SELECT TOP 3000, 1 id FROM t ORDER BY k", false, 1, 3000},
  };
  for (const Case& c : kCases) {
    std::vector<int64_t> ids(kRows);
    for (int64_t i = 0; i < kRows; ++i) ids[i] = i;
    std::stable_sort(ids.begin(), ids.end(), [&](int64_t a, int64_t b) {
      return c.descending ? (a * 7) % 3 > (b * 7) % 3 : (a * 7) % 3 < (b * 7) % 3;
    });
    Rows expected;
    for (int64_t i = c.start - 1; i < c.start - 1 + c.count; ++i) {
      expected.push_back({std::to_string(ids[i])});
    }
    EXPECT_EQ(Run(c.text), expected) << c.text;
  }
}

}  // namespace
}  // namespace vel::sql_testing
