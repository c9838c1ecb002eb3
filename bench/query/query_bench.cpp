// SELECT side by side with SQLite on data shaped like a busy shop's year: 100,000 document
// headers, 1,000,000 document lines, 20,000 products with Thai names, dates as dd/mm/yyyy
// text with Buddhist-era years. Both engines hold the same rows in memory with the same
// indexes (header INV_NO unique, line INV_NO, line PRO_NO, product PRO_NO unique).
//
// Each query runs a few times in each engine; the best time counts (the machine is shared).
// "ratio" is our time over SQLite's: below 1.00 we are faster. Our results are built whole
// before the first row is read, so time to the first row equals time to all rows here;
// SQLite's first-row time is printed beside its all-rows time.
//
// VEL_BENCH_SCALE (default 1) scales the row counts, for a quick look; VEL_BENCH_ONLY names
// the one query to run and VEL_BENCH_ROUNDS how often (for profiling).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/query/memory_query_context.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"
#include "engine/sql/algebra/engine_table_source.h"
#include "engine/sql/statement/sql_processor.h"
#include "platform/text/cp874.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed wall time, so other load on the machine counts in it; callers keep the smallest of
// several rounds.
double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A column of an engine table as main spells it out: size is the declared length for the sqlChar
// columns and 0 for the integer and float ones.
struct Column {
  const char* name;
  vel::TVelSQLType type;
  int32_t size;
};

// One engine table filled row by row through a cursor.
class EngineTable {
 public:
  // Creates the table in db and leaves the cursor ready for Insert. Each entry of indexes is a
  // field name and whether its index is unique; an index covers that one field and is named after
  // it, so PRO_NO gets BY_PRO_NO. The table is created before the cursor is attached to it and
  // given its buffers.
  EngineTable(vel::TVelMemoryDatabaseData& db, const std::string& name,
              const std::vector<Column>& columns,
              const std::vector<std::pair<std::string, bool>>& indexes) {
    // A plain pointer to a table reached through db: the destructor does not free it, and the rows
    // stay there for the queries after this object is gone.
    table_ = dynamic_cast<vel::TVelTableData*>(db.GetTableData(name));
    vel::TVelFieldDefs fields;
    for (const Column& c : columns) fields.AddFieldDef().Name = c.name;
    for (size_t i = 0; i < columns.size(); ++i) {
      fields.GetItem(static_cast<int32_t>(i)).SetDataType(columns[i].type, columns[i].size);
    }
    vel::TVelIndexDefs index_defs;
    for (const auto& [field, unique] : indexes) {
      vel::TVelIndexDef& def = index_defs.AddIndexDef();
      def.Name = "BY_" + field;
      def.IsUnique = unique;
      vel::TVelIndexColumn column;
      column.FieldName = field;
      column.MaxKeyLength = vel::TVelIndexDef::kDefaultMaxKeyLength;
      def.Columns.push_back(column);
    }
    vel::TVelConstraintDefs constraints;
    cursor_.TableName = name;
    table_->CreateTable(cursor_, fields, index_defs, constraints);
    cursor_.AttachTableData(table_);
    // Insert builds each row in the Record buffer, which serves for the whole life of the cursor.
    // Both buffers are owned, so the destructor has to give them back.
    cursor_.OwnRecordBuffer(vel::TVelRecordSlot::Record);
    cursor_.OwnRecordBuffer(vel::TVelRecordSlot::OldRecord);
  }
  // Gives up only the cursor's buffers and its tie to the table, the buffers first. main ends the
  // scope of its loaders before it queries, so no loading cursor is still attached then.
  ~EngineTable() {
    cursor_.FreeOwnedRecordBuffers();
    cursor_.DetachTableData();
  }
  // Texts are CP874.
  void Insert(const std::vector<std::string>& cells) {
    // cells holds one text per field, in the order of the columns given to the constructor.
    // Numbers come as text too and are converted to the storage type of their field.
    const vel::TVelFieldDefs& defs = table_->FieldManager->FieldDefs;
    // The buffer is reused for every row: without the clearing, bytes of a longer text in the
    // previous row could stay behind a shorter one.
    std::memset(cursor_.RecordBuffer(), 0, cursor_.RecordBufferSize);
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      const vel::TVelFieldDef& def = defs.GetItem(i);
      vel::TVelVariant value(vel::stString);
      value.SetAsString(cells[i]);
      value.ConvertTo(static_cast<vel::TVelStorageType>(def.StorageType));
      // Every field is marked as not null, so an empty text is stored as a value; this loader has
      // no way to write NULL.
      vel::SetFieldNull(cursor_.RecordBuffer(), i, false);
      value.GetData(cursor_.RecordBuffer() + def.MemoryOffset, def.MemorySize);
    }
    // A refused row stops the run, because a table short of rows would make the two engines' times
    // incomparable.
    if (!table_->InsertRecord(cursor_)) throw std::runtime_error("insert failed");
  }

 private:
  vel::TVelTableData* table_;
  vel::TVelCursor cursor_;
};

using Context = vel::bench::MemoryQueryContext;

// For statements whose rows nobody needs: setup, transactions and index builds. A failure throws
// with the statement in the message, so the run does not go on with half a schema.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    throw std::runtime_error(std::string(error ? error : "sqlite") + " in " + sql);
  }
}

// One query in both dialects. An empty theirs means that only our engine runs it; name is also
// what VEL_BENCH_ONLY is compared with.
struct Case {
  const char* name;
  std::string ours;
  std::string theirs;
};

// Turns a day counted from 0 into dd/mm/yyyy text. Buddhist year 2567 is 2024, a leap year, hence
// 29 days in February and a valid range of 0 to 365. Day 74: less 31 is 43, less 29 is 14, which
// is below March's 31, so the text is 15/03/2567, the day the join query filters on.
std::string Date(int day_of_year) {
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (day_of_year >= kMonthDays[month]) day_of_year -= kMonthDays[month++];
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/2567", day_of_year + 1, month + 1);
  return text;
}

// The prefix and n padded with zeros to width digits: Code("P", 42, 8) is P00000042. Padding keeps
// text order equal to number order while n fits the width.
std::string Code(const char* prefix, int n, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*d", prefix, width, n);
  return text;
}

}  // namespace

int main() {
  const char* scale_text = std::getenv("VEL_BENCH_SCALE");
  // Fractions work as well: 0.01 gives 1,000 headers, 10,000 lines, 200 products and 20 customers.
  const double scale = scale_text != nullptr ? std::atof(scale_text) : 1.0;
  const int headers = static_cast<int>(100000 * scale);
  const int lines = static_cast<int>(1000000 * scale);
  const int products = static_cast<int>(20000 * scale);
  // At least one, since each header draws its customer with random() % customers.
  const int customers = std::max(1, static_cast<int>(2000 * scale));

  vel::TVelMemoryDatabaseData db;
  sqlite3* lite = nullptr;
  sqlite3_open(":memory:", &lite);
  // SQLite reads a negative cache_size as KiB, so this allows about 1.9 GiB of pages.
  Exec(lite, "PRAGMA cache_size = -2000000");
  Exec(lite, "CREATE TABLE product (PRO_NO TEXT, PRO_NAME TEXT, PRICE REAL)");
  Exec(lite, "CREATE TABLE invoice (INV_NO TEXT, INV_DATE TEXT, CUST_NO TEXT, TOTAL REAL)");
  Exec(lite, "CREATE TABLE invoice1 (AUTO INTEGER, INV_NO TEXT, PRO_NO TEXT, QTY INTEGER, "
             "AMOUNT REAL)");

  // The fixed seed gives the same rows on every run. All the loops below draw from this one
  // generator, so adding or reordering a draw changes all the data after it.
  std::mt19937 random(7);
  // The load time covers both engines together, including SQLite's index builds after the rows.
  const auto load_start = Clock::now();
  {
    EngineTable product(db, "product",
                        {{"PRO_NO", vel::sqlChar, 13}, {"PRO_NAME", vel::sqlChar, 60},
                         {"PRICE", vel::sqlFloat, 0}},
                        {{"PRO_NO", true}});
    EngineTable invoice(db, "invoice",
                        {{"INV_NO", vel::sqlChar, 11}, {"INV_DATE", vel::sqlChar, 10},
                         {"CUST_NO", vel::sqlChar, 10}, {"TOTAL", vel::sqlFloat, 0}},
                        {{"INV_NO", true}});
    EngineTable invoice1(db, "invoice1",
                         {{"AUTO", vel::sqlInteger, 0}, {"INV_NO", vel::sqlChar, 11},
                          {"PRO_NO", vel::sqlChar, 13}, {"QTY", vel::sqlInteger, 0},
                          {"AMOUNT", vel::sqlFloat, 0}},
                         {{"AUTO", true}, {"INV_NO", false}, {"PRO_NO", false}});
    static const char* kNames[] = {"น้ำปลา", "ข้าวหอมมะลิ", "น้ำตาลทราย", "ไข่ไก่", "แชมพู",
                                   "สบู่", "ยาสีฟัน", "กาแฟ", "นมสด", "ขนมปัง"};
    // One transaction around the rows of all three tables, so that SQLite does not commit after
    // each of them.
    Exec(lite, "BEGIN");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(lite, "INSERT INTO product VALUES (?, ?, ?)", -1, &statement, nullptr);
    for (int i = 0; i < products; ++i) {
      const std::string code = Code("P", i, 8);
      // The ten names take turns and the number behind them makes each one different: product 12
      // is the third name followed by 12.
      const std::string name = std::string(kNames[i % 10]) + " " + std::to_string(i);
      const std::string price = std::to_string(5 + random() % 500);
      // The same name goes to our engine as CP874 and to SQLite as the UTF-8 of the source.
      product.Insert({code, platform::text::Utf8ToCp874OrThrow(name), price});
      // SQLITE_TRANSIENT makes SQLite copy the text: the binding outlives the strings of this
      // round, which end with the loop body.
      sqlite3_bind_text(statement, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(statement, 3, std::atof(price.c_str()));
      sqlite3_step(statement);
      // A statement that has been stepped must be reset before it takes new values.
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(lite, "INSERT INTO invoice VALUES (?, ?, ?, ?)", -1, &statement, nullptr);
    for (int i = 0; i < headers; ++i) {
      const std::string code = Code("IV011", i, 6);
      // Spreads the headers evenly over the 366 days in code order, about 273 a day at scale 1.
      // The last one, 99,999 * 366 / 100,000, falls on day 365, which is 31/12. The product is
      // taken in 64 bits so that large scales do not overflow.
      const std::string date = Date(static_cast<int>(static_cast<int64_t>(i) * 366 / headers));
      const std::string customer = Code("C", static_cast<int>(random() % customers), 6);
      const std::string total = std::to_string(random() % 100000);
      invoice.Insert({code, date, customer, total});
      sqlite3_bind_text(statement, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 2, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 3, customer.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(statement, 4, std::atof(total.c_str()));
      sqlite3_step(statement);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(lite, "INSERT INTO invoice1 VALUES (?, ?, ?, ?, ?)", -1, &statement,
                       nullptr);
    for (int i = 0; i < lines; ++i) {
      const std::string code = Code("IV011", static_cast<int>(static_cast<int64_t>(i) * headers / lines), 6);
      // Drawn from the products just loaded, so the LEFT JOIN below finds a product for each line.
      const std::string item = Code("P", static_cast<int>(random() % products), 8);
      // Quantities run from 1 to 12: QTY > 6 keeps about half of the lines, QTY > 11 about one in
      // twelve.
      const int qty = 1 + static_cast<int>(random() % 12);
      // The unit price is a draw of its own, 5 to 504, and not the price stored with the product.
      const std::string amount = std::to_string(qty * (5 + random() % 500));
      // AUTO counts from 1 without gaps, so a range of AUTO values selects a known number of
      // lines.
      invoice1.Insert({std::to_string(i + 1), code, item, std::to_string(qty), amount});
      sqlite3_bind_int(statement, 1, i + 1);
      sqlite3_bind_text(statement, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 3, item.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(statement, 4, qty);
      sqlite3_bind_double(statement, 5, std::atof(amount.c_str()));
      sqlite3_step(statement);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    Exec(lite, "COMMIT");
  }
  // The engine's tables had their indexes from the start; SQLite gets the matching ones here,
  // before any query is timed.
  Exec(lite, "CREATE UNIQUE INDEX p_no ON product (PRO_NO)");
  Exec(lite, "CREATE UNIQUE INDEX i_no ON invoice (INV_NO)");
  Exec(lite, "CREATE UNIQUE INDEX l_auto ON invoice1 (AUTO)");
  Exec(lite, "CREATE INDEX l_no ON invoice1 (INV_NO)");
  Exec(lite, "CREATE INDEX l_pro ON invoice1 (PRO_NO)");
  std::printf("loaded %d headers, %d lines, %d products into both in %.1f s\n", headers, lines,
              products, Seconds(load_start));

  // A header from the middle of the table, IV011050000 at scale 1. The key lookup and the nested
  // queries all ask for it.
  const std::string key = Code("IV011", headers / 2, 6);
  // BETWEEN includes both ends: at scale 1 this is 10,000, so the 1% range runs from 1000 to 11000
  // and returns 10,001 lines.
  const int one_percent = std::max(1, lines / 100);
  // Puts the parts of the date in year, month, day order, so that comparing texts compares dates:
  // 15/03/2567 becomes 25670315. Our dialect joins texts with +, SQLite with ||. INV_DATE has no
  // index in either engine, so the expression is worked out header by header.
  const std::string ymd_ours =
      "substring(INV_DATE from 7 for 4) + substring(INV_DATE from 4 for 2) + "
      "substring(INV_DATE from 1 for 2)";
  const std::string ymd_theirs =
      "substr(INV_DATE, 7, 4) || substr(INV_DATE, 4, 2) || substr(INV_DATE, 1, 2)";
  // Scalar subqueries nested in select lists, each level over the one header of a key: the
  // time must grow with the depth, not double with each level. SQLite's parser stack ends
  // at 18 such levels ("parser stack overflow"): 30 levels run here alone, 18 beside it.
  const auto nested_scalar = [&](int levels) {
    // INV_NO is unique, so each level yields exactly one row and can stand as a scalar; the whole
    // statement returns one row at any depth.
    std::string sql = "SELECT TOTAL FROM invoice WHERE INV_NO = '" + key + "'";
    for (int level = 0; level < levels; ++level) {
      sql = "SELECT (" + sql + ") AS v FROM invoice WHERE INV_NO = '" + key + "'";
    }
    return sql;
  };
  // Text functions nested deep over one header: each level reads its operand once, so the
  // time grows with the depth (SUBSTRING without FOR read it twice, doubling per level: 28
  // levels took half a minute). SQLite's parser stack does not reach 200 such levels.
  const auto nested_substring = [&](int levels, const char* name, const char* rest) {
    std::string value = "INV_NO";
    // rest carries the closing bracket. Two levels of SUBSTRING give SUBSTRING(SUBSTRING(INV_NO
    // FROM 1) FROM 1); starting at 1 keeps the whole text, so the value is the same at every
    // depth.
    for (int level = 0; level < levels; ++level) value = std::string(name) + "(" + value + rest;
    return "SELECT " + value + " FROM invoice WHERE INV_NO = '" + key + "'";
  };
  // The cases run in this order. Where the dialects part, the texts do too: TOP 20 after SELECT is
  // LIMIT 20 at the end for SQLite. The second ORDER BY + TOP case repeats the first word for
  // word, so a cost paid only once shows as a difference between them.
  const std::vector<Case> cases = {
      {"key lookup", "SELECT * FROM invoice WHERE INV_NO = '" + key + "'",
       "SELECT * FROM invoice WHERE INV_NO = '" + key + "'"},
      {"1% range", "SELECT AUTO, QTY FROM invoice1 WHERE AUTO BETWEEN 1000 AND " +
                       std::to_string(1000 + one_percent),
       "SELECT AUTO, QTY FROM invoice1 WHERE AUTO BETWEEN 1000 AND " +
           std::to_string(1000 + one_percent)},
      {"10% range", "SELECT AUTO, QTY FROM invoice1 WHERE AUTO BETWEEN 1000 AND " +
                        std::to_string(1000 + 10 * one_percent),
       "SELECT AUTO, QTY FROM invoice1 WHERE AUTO BETWEEN 1000 AND " +
           std::to_string(1000 + 10 * one_percent)},
      {"date by SUBSTRING", "SELECT INV_NO FROM invoice WHERE " + ymd_ours +
                                " BETWEEN '25670301' AND '25670315'",
       "SELECT INV_NO FROM invoice WHERE " + ymd_theirs + " BETWEEN '25670301' AND '25670315'"},
      {"ORDER BY + TOP", "SELECT TOP 20 INV_NO, TOTAL FROM invoice ORDER BY TOTAL DESC",
       "SELECT INV_NO, TOTAL FROM invoice ORDER BY TOTAL DESC LIMIT 20"},
      {"ORDER BY + TOP again", "SELECT TOP 20 INV_NO, TOTAL FROM invoice ORDER BY TOTAL DESC",
       "SELECT INV_NO, TOTAL FROM invoice ORDER BY TOTAL DESC LIMIT 20"},
      {"join with date filter",
       "SELECT h.INV_NO, l.PRO_NO, l.QTY FROM invoice h INNER JOIN invoice1 l ON "
       "h.INV_NO = l.INV_NO WHERE h.INV_DATE = '15/03/2567'",
       "SELECT h.INV_NO, l.PRO_NO, l.QTY FROM invoice h INNER JOIN invoice1 l ON "
       "h.INV_NO = l.INV_NO WHERE h.INV_DATE = '15/03/2567'"},
      {"LEFT JOIN", "SELECT l.AUTO, p.PRO_NAME FROM invoice1 l LEFT OUTER JOIN product p ON "
                    "l.PRO_NO = p.PRO_NO WHERE l.AUTO <= " + std::to_string(one_percent),
       "SELECT l.AUTO, p.PRO_NAME FROM invoice1 l LEFT OUTER JOIN product p ON "
       "l.PRO_NO = p.PRO_NO WHERE l.AUTO <= " + std::to_string(one_percent)},
      {"GROUP BY + SUM", "SELECT PRO_NO, SUM(QTY) FROM invoice1 GROUP BY PRO_NO",
       "SELECT PRO_NO, SUM(QTY) FROM invoice1 GROUP BY PRO_NO"},
      {"DISTINCT", "SELECT DISTINCT CUST_NO FROM invoice", "SELECT DISTINCT CUST_NO FROM invoice"},
      {"UNION", "SELECT CUST_NO FROM invoice WHERE TOTAL < 1000 UNION SELECT CUST_NO FROM "
                "invoice WHERE TOTAL > 99000",
       "SELECT CUST_NO FROM invoice WHERE TOTAL < 1000 UNION SELECT CUST_NO FROM invoice "
       "WHERE TOTAL > 99000"},
      {"EXCEPT", "SELECT PRO_NO FROM product EXCEPT SELECT PRO_NO FROM invoice1 WHERE QTY > 11",
       "SELECT PRO_NO FROM product EXCEPT SELECT PRO_NO FROM invoice1 WHERE QTY > 11"},
      {"filtered count", "SELECT COUNT(*) FROM invoice1 WHERE QTY > 6",
       "SELECT COUNT(*) FROM invoice1 WHERE QTY > 6"},
      {"18 nested scalar SELECTs", nested_scalar(18), nested_scalar(18)},
      {"30 nested scalar SELECTs", nested_scalar(30), ""},
      {"30 nested SUBSTRING", nested_substring(30, "SUBSTRING", " FROM 1)"),
       nested_substring(30, "substr", ", 1)")},
      {"200 nested SUBSTRING", nested_substring(200, "SUBSTRING", " FROM 1)"), ""},
  };

  // Shared by all processors below. It opens tables from db, so it also serves the table added for
  // the nested IN queries.
  Context context(db);
  std::printf("\n%-24s %10s %10s %12s %8s %8s\n", "query", "rows", "ours ms", "sqlite ms",
              "first ms", "ratio");
  // Must equal a case's whole name. It filters both lists of cases, so a name from one list leaves
  // the other with only its heading.
  const char* only = std::getenv("VEL_BENCH_ONLY");
  const char* rounds_text = std::getenv("VEL_BENCH_ROUNDS");
  // At least one round, or the starting values of the best times would be printed as results.
  const int rounds = rounds_text != nullptr ? std::max(1, std::atoi(rounds_text)) : 3;
  for (const Case& c : cases) {
    if (only != nullptr && std::string(only) != c.name) continue;
    // In seconds, larger than any real time, so the first round replaces them.
    double ours = 1e9, theirs = 1e9, first = 1e9;
    int64_t our_rows = 0, their_rows = 0;
    for (int round = 0; round < rounds; ++round) {
      auto start = Clock::now();
      // A new processor each round, made after the clock starts: parsing and planning count in our
      // time, as sqlite3_prepare_v2 counts in SQLite's.
      vel::TVelSQLProcessor processor(context, nullptr);
      processor.SetSQL(c.ours);
      vel::TVelSQLResultSet* result = processor.Execute();
      our_rows = 0;
      // Only steps through the rows and counts them, as the SQLite loop does; no cell is read on
      // either side.
      for (result->First(); !result->Eof(); result->Next()) ++our_rows;
      ours = std::min(ours, Seconds(start));

      if (c.theirs.empty()) continue;  // beyond what SQLite parses
      start = Clock::now();
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(lite, c.theirs.c_str(), -1, &statement, nullptr);
      their_rows = 0;
      while (sqlite3_step(statement) == SQLITE_ROW) {
        // True for the first row of a round only. The time runs from before the prepare, so it
        // includes SQLite's planning.
        if (their_rows++ == 0) first = std::min(first, Seconds(start));
      }
      sqlite3_finalize(statement);
      theirs = std::min(theirs, Seconds(start));
    }
    if (c.theirs.empty()) {
      std::printf("%-24s %10lld %10.2f %12s %8s %8s\n", c.name, static_cast<long long>(our_rows),
                  ours * 1000, "-", "-", "-");
      continue;
    }
    // The check covers the number of rows, not their contents. "first ms" is SQLite's; the times
    // are kept in seconds and printed in milliseconds.
    std::printf("%-24s %10lld %10.2f %12.2f %8.2f %8.2f%s\n", c.name,
                static_cast<long long>(our_rows), ours * 1000, theirs * 1000, first * 1000,
                ours / theirs, our_rows == their_rows ? "" : "  ROW COUNTS DIFFER");
  }
  // From here on our engine is measured against itself, so SQLite is no longer needed.
  sqlite3_close(lite);

  // Subqueries nested in WHERE over a table of five rows, each level with a select-list
  // alias, beside the same statement without it (SQLite's parser stack ends long before
  // these depths). Planning grows with the depth, whether a level's WHERE reads its alias
  // (z IN) or not (id IN): "ratio" is the aliased statement's time over the plain one's.
  {
    // IDs 1 to 5 and no index. The block ends the loader before the queries open the table.
    EngineTable levels(db, "levels", {{"ID", vel::sqlInteger, 0}}, {});
    for (int i = 1; i <= 5; ++i) levels.Insert({std::to_string(i)});
  }
  // item is the select list of every level and tested the left side of IN. Depth 1 with "id + 0 AS
  // z" and "z" gives SELECT id + 0 AS z FROM levels WHERE z IN (SELECT id + 0 AS z FROM levels).
  // Each level passes on all five IDs, so five rows come out at any depth.
  const auto nested_in = [](int depth, const std::string& item, const std::string& tested) {
    std::string sql = "SELECT " + item + " FROM levels";
    for (int level = 0; level < depth; ++level) {
      sql = "SELECT " + item + " FROM levels WHERE " + tested + " IN (" + sql + ")";
    }
    return sql;
  };
  // Two spellings of one question that must return the same rows; only aliased names the
  // select-list item.
  struct DepthCase {
    std::string name;
    std::string aliased;
    std::string plain;
  };
  std::vector<DepthCase> depth_cases;
  // The depth doubles from one case to the next, so time that grows in proportion to the depth
  // doubles as well.
  for (const int depth : {250, 500, 1000}) {
    depth_cases.push_back({std::to_string(depth) + " levels, id IN",
                           nested_in(depth, "id + 0 AS z", "id"), nested_in(depth, "id + 0", "id")});
  }
  // Each level's subquery names the alias (its own): whether it reaches the enclosing
  // select list is asked by building it, once per level.
  depth_cases.push_back({"1000 levels, z > 0, id IN",
                         nested_in(1000, "id + 0 AS z", "z > 0 AND id"),
                         nested_in(1000, "id + 0", "id + 0 > 0 AND id")});
  // Here the WHERE reads the alias itself. The plain statement has no alias to read, so it repeats
  // the expression id + 0 in its place.
  depth_cases.push_back({"16 levels, z IN", nested_in(16, "id + 0 AS z", "z"),
                         nested_in(16, "id + 0", "id + 0")});
  depth_cases.push_back({"200 levels, z IN", nested_in(200, "id + 0 AS z", "z"),
                         nested_in(200, "id + 0", "id + 0")});
  std::printf("\n%-24s %10s %10s %12s %8s\n", "nested IN", "rows", "alias ms", "plain ms",
              "ratio");
  for (const DepthCase& c : depth_cases) {
    if (only != nullptr && c.name != only) continue;
    // Index 0 is the aliased statement, index 1 the plain one.
    double times[2] = {1e9, 1e9};
    int64_t rows[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
      // Both statements run in every round, one right after the other, so a busy spell of the
      // machine tends to touch both and not just one side of the ratio.
      for (int k = 0; k < 2; ++k) {
        const auto start = Clock::now();
        vel::TVelSQLProcessor processor(context, nullptr);
        processor.SetSQL(k == 0 ? c.aliased : c.plain);
        vel::TVelSQLResultSet* result = processor.Execute();
        rows[k] = 0;
        for (result->First(); !result->Eof(); result->Next()) ++rows[k];
        times[k] = std::min(times[k], Seconds(start));
      }
    }
    std::printf("%-24s %10lld %10.2f %12.2f %8.2f%s\n", c.name.c_str(),
                static_cast<long long>(rows[0]), times[0] * 1000, times[1] * 1000,
                times[0] / times[1], rows[0] == rows[1] ? "" : "  ROW COUNTS DIFFER");
  }
  return 0;
}
