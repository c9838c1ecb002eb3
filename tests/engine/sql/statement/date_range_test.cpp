// Day numbers outside the calendar (before 1 January 0001, day 1, or after 31 December 9999,
// day 3,652,059) in DATE and TIMESTAMP columns: every way a value reaches such a column
// refuses one with the cast error and changes nothing, the days at both ends are kept, and
// a value a file kept from before reads as the engine's own error, never as a foreign one.
// A search bound, compared and never kept, takes any day.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/components/local_cursor.h"
#include "engine/core/base/vel_variant.h"
#include "tests/engine/sql/statement/change_test_support.h"

namespace vel::change_testing {
namespace {

constexpr int32_t kCastFailed = 30051;

class DateRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true);
    // n, f and t hold what the cases copy into the dates; m sends a statement that sets it
    // through the table component's edit cycle.
    sql.Exec(
        "CREATE TABLE s (id INTEGER, sold TIMESTAMP, d DATE, t TIME, n INTEGER, f FLOAT, "
        "m MEMO, PRIMARY KEY (id))");
    sql.Exec("CREATE INDEX s_d ON s (d)");
    sql.Exec(
        "INSERT INTO s (id, sold, d, t, n, f, m) VALUES "
        "(1, '02/01/2026 10:30:00', '02/01/2026', '08:15:00', 0, 0.5, 'one')");
    sql.Exec(
        "INSERT INTO s (id, sold, d, t, n, f, m) VALUES "
        "(2, '03/01/2026', '03/01/2026', '09:00:00', 739000, 3652060.25, 'two')");
  }

  Rows Stored() { return sql.Select("SELECT id, sold, d, t FROM s ORDER BY id"); }

  // Opens a table component on s at the row of that id.
  static void OpenAtRow(TVelTable& table, int32_t id) {
    table.SetDatabaseName("DB1");
    table.SetTableName("s");
    table.Open();
    ASSERT_TRUE(table.Locate("ID", {platform::dataset::Value::Int(id)}, {}));
  }

  // The native code of the failure of reading a SELECT's rows as text, 0 when they read.
  // Any exception but the engine's own leaves the test.
  int32_t ReadFailure(const std::string& text) {
    try {
      sql.Select(text);
    } catch (const EVelException& e) {
      sql.query.Close();
      sql.query.Unprepare();
      return e.NativeError();
    }
    return 0;
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  Sql sql;
};

const Rows kStored = {{"1", "02/01/2026 10:30:00", "02/01/2026", "08:15:00"},
                      {"2", "03/01/2026", "03/01/2026", "09:00:00"}};

// Every route of a statement into a date column, each once straight into the table and once
// through the edit cycle (the statement sets the MEMO column too).
TEST_F(DateRangeTest, StatementsRefuseDaysOutsideTheCalendarAndChangeNothing) {
  ASSERT_EQ(Stored(), kStored);
  const char* const kRefused[] = {
      // Literals: day 0, a negative day, fractions of day 0, the day after 31/12/9999.
      "UPDATE s SET sold = 0 WHERE id = 1",
      "UPDATE s SET sold = -1 WHERE id = 1",
      "UPDATE s SET sold = 0.5 WHERE id = 1",
      "UPDATE s SET sold = 0.999 WHERE id = 1",
      "UPDATE s SET sold = 3652060 WHERE id = 1",
      "UPDATE s SET d = 0 WHERE id = 1",
      "UPDATE s SET d = -2147483648 WHERE id = 1",
      "UPDATE s SET d = 0.5 WHERE id = 1",
      "UPDATE s SET d = 3652060 WHERE id = 2",
      // Expressions and CAST.
      "UPDATE s SET d = d - 800000",
      "UPDATE s SET sold = sold + 3000000 WHERE id = 2",
      "UPDATE s SET d = CAST(n AS DATE) WHERE id = 1",
      "UPDATE s SET sold = CAST(-1 AS TIMESTAMP)",
      // Columns of other types: a whole number, a float, a time of day (no day at all).
      "UPDATE s SET d = n",
      "UPDATE s SET sold = f",
      "UPDATE s SET sold = t WHERE id = 2",
      // Rows inserted from values and from a SELECT.
      "INSERT INTO s (id, sold) VALUES (3, 0)",
      "INSERT INTO s (id, d) VALUES (3, 3652060)",
      "INSERT INTO s (id, d) SELECT id + 10, n FROM s",
      "INSERT INTO s (id, sold) SELECT id + 10, f FROM s WHERE id = 2",
  };
  for (const bool edit_cycle : {false, true}) {
    for (const bool in_transaction : {false, true}) {
      for (const char* refused : kRefused) {
        std::string text = refused;
        if (edit_cycle) {
          const bool insert = text.rfind("INSERT", 0) == 0;
          if (insert && text.find("VALUES") != std::string::npos) {
            text.replace(text.find(") VALUES ("), 10, ", m) VALUES (");
            text.insert(text.size() - 1, ", 'x'");
          } else if (insert) {
            text.replace(text.find(") SELECT "), 9, ", m) SELECT ");
            text.replace(text.find(" FROM "), 6, ", m FROM ");
          } else {
            text.replace(text.find(" SET "), 5, " SET m = m, ");
          }
        }
        SCOPED_TRACE(text + (in_transaction ? " (in a transaction)" : ""));
        if (in_transaction) sql.Exec("START TRANSACTION");
        std::string message;
        EXPECT_EQ(sql.ErrorOf(text, &message), kCastFailed) << message;
        EXPECT_NE(message.find("Cannot cast from"), std::string::npos) << message;
        if (in_transaction) sql.Exec("ROLLBACK");
        EXPECT_EQ(Stored(), kStored);
      }
    }
  }
}

// Day numbers, and platform date-times (days from 30 December 1899) outside the calendar.
TEST_F(DateRangeTest, ParametersOutsideTheCalendarAreRefused) {
  struct Case {
    double value;
    bool date_time;
  };
  for (const Case c : {Case{0.0, false}, Case{-1.0, false}, Case{0.5, false},
                       Case{3652060.0, false}, Case{-693594.5, true}, Case{2958466.0, true},
                       Case{1e12, true}}) {
    SCOPED_TRACE(c.value);
    for (const char* text : {"UPDATE s SET sold = :v WHERE id = 1", "UPDATE s SET d = :v",
                             "INSERT INTO s (id, d) VALUES (5, :v)"}) {
      sql.query.SQL().SetText(text);
      if (c.date_time)
        sql.query.ParamByName("v").SetAsDateTime(c.value);
      else
        sql.query.ParamByName("v").SetAsFloat(c.value);
      EXPECT_THROW(
          try { sql.query.ExecSQL(); } catch (const EVelException& e) {
            EXPECT_EQ(e.NativeError(), kCastFailed);
            throw;
          },
          EVelException)
          << text;
      sql.query.Unprepare();
    }
  }
  EXPECT_EQ(Stored(), kStored);
}

// A parameter naming a day, as each kind of parameter names it: a DATE, TIMESTAMP or
// DATETIME parameter as a platform date-time (day 693,594 is 30 December 1899), a whole
// number or a float as the engine's day number.
struct SearchBoundKind {
  const char* name;
  platform::dataset::TFieldType type;

  void Set(platform::dataset::TParam& p, int32_t day) const {
    namespace pd = platform::dataset;
    p.DataType = type;
    if (type == pd::ftDate || type == pd::ftTimeStamp || type == pd::ftDateTime)
      p.SetAsDateTime(static_cast<double>(day) - 693594.0);
    else if (type == pd::ftFloat)
      p.SetAsFloat(static_cast<double>(day));
    else if (type == pd::ftInteger)
      p.SetAsInteger(day);
    else
      p.SetAsLargeInt(day);
  }
};

const SearchBoundKind kSearchBoundKinds[] = {
    {"date", platform::dataset::ftDate},         {"timestamp", platform::dataset::ftTimeStamp},
    {"datetime", platform::dataset::ftDateTime}, {"integer", platform::dataset::ftInteger},
    {"large integer", platform::dataset::ftLargeint}, {"float", platform::dataset::ftFloat},
};

// A search bound is compared, never kept: a parameter of any kind may name a day outside the
// calendar in a SELECT's, an UPDATE's or a DELETE's condition, on the indexed DATE column (a
// key search) and on the TIMESTAMP column (a scan), and the statement runs as the bound
// orders the rows. The same parameter written into a record is refused with the cast error.
TEST_F(DateRangeTest, SearchBoundsTakeAnyDayWhileRecordsRefuseThem) {
  struct Bound {
    int32_t day;
    bool below;  // before the calendar: every row is after it
  };
  // Run with the bound set; the rows affected (the rows read for a SELECT).
  const auto run = [this](const std::string& text, const SearchBoundKind& kind, int32_t day) {
    sql.query.Close();
    sql.query.SQL().SetText(text);
    kind.Set(sql.query.ParamByName("p"), day);
    int64_t rows = 0;
    if (text.rfind("SELECT", 0) == 0) {
      sql.query.Open();
      for (sql.query.First(); !sql.query.Eof(); sql.query.Next()) ++rows;
      sql.query.Close();
    } else {
      sql.query.ExecSQL();
      rows = sql.query.RowsAffected();
    }
    sql.query.Unprepare();
    return rows;
  };
  for (const SearchBoundKind& kind : kSearchBoundKinds) {
    for (const Bound bound : {Bound{0, true}, Bound{-1, true}, Bound{-800000, true},
                              Bound{3652060, false}, Bound{4000000, false}}) {
      for (const char* column : {"d", "sold"}) {
        const std::string c = column;
        const struct {
          std::string text;
          bool after;  // the condition asks for the rows after the bound
        } statements[] = {
            {"SELECT id FROM s WHERE " + c + " > :p", true},
            {"SELECT id FROM s WHERE " + c + " < :p", false},
            {"SELECT id FROM s WHERE " + c + " >= :p AND id > 0", true},
            {"UPDATE s SET n = n + 1 WHERE " + c + " > :p", true},
            {"UPDATE s SET m = 'x' WHERE " + c + " <= :p", false},
            {"DELETE FROM s WHERE " + c + " < :p", false},
            {"DELETE FROM s WHERE " + c + " > :p", true},
        };
        for (const auto& st : statements) {
          SCOPED_TRACE(std::string(kind.name) + " day " + std::to_string(bound.day) + ": " +
                       st.text);
          sql.Exec("START TRANSACTION");
          try {
            EXPECT_EQ(run(st.text, kind, bound.day), st.after == bound.below ? 2 : 0);
          } catch (const EVelException& e) {
            ADD_FAILURE() << e.NativeError() << " " << e.Message();
            sql.query.Unprepare();
          }
          sql.Exec("ROLLBACK");
        }
      }
      for (const char* text : {"UPDATE s SET d = :p WHERE id = 1", "UPDATE s SET sold = :p",
                               "INSERT INTO s (id, d) VALUES (5, :p)",
                               "INSERT INTO s (id, sold, m) VALUES (5, :p, 'x')"}) {
        SCOPED_TRACE(std::string(kind.name) + " day " + std::to_string(bound.day) + ": " + text);
        EXPECT_THROW(
            try { run(text, kind, bound.day); } catch (const EVelException& e) {
              EXPECT_EQ(e.NativeError(), kCastFailed) << e.Message();
              sql.query.Unprepare();
              throw;
            },
            EVelException);
      }
    }
  }
  EXPECT_EQ(Stored(), kStored);
  // The table component's key search takes such a day as well.
  TVelTable table;
  table.SetDatabaseName("DB1");
  table.SetTableName("s");
  table.SetIndexName("s_d");
  table.Open();
  const auto day = [](int32_t n) { return platform::dataset::Value::DateTime(n - 693594.0); };
  table.SetRange({day(0)}, {day(3652060)});
  EXPECT_EQ(table.RecordCount(), 2);
  table.SetRange({day(-5)}, {day(0)});
  EXPECT_EQ(table.RecordCount(), 0);
  table.Close();
}

// A statement refused at one row inside a user transaction: the rows it changed before that
// row stay in the transaction, seen by the statements after it, until the caller rolls back;
// a date outside the calendar and a duplicate key alike. Outside a transaction the refused
// statement changes nothing.
TEST_F(DateRangeTest, ARefusedRowInsideATransactionLeavesTheRowsBeforeItUntilRollback) {
  sql.Exec("CREATE UNIQUE INDEX s_n ON s (n)");
  // Row 1 (n 0) takes day 739,000; row 2 (n 739,000) would take day 0. Row 1 (n 0 -> 5)
  // changes; row 2 (n 739,000 -> 5) meets row 1's new key.
  const struct {
    const char* text;
    int32_t code;
    Rows changed;  // the rows as the transaction sees them after the refusal
  } cases[] = {
      {"UPDATE s SET d = CAST(739000 - n AS DATE)", kCastFailed,
       {{"1", "24/04/2024"}, {"2", "03/01/2026"}}},
      {"UPDATE s SET n = 5, d = '05/05/2025'", 30320,
       {{"1", "05/05/2025"}, {"2", "03/01/2026"}}},
  };
  const Rows kBefore = {{"1", "02/01/2026"}, {"2", "03/01/2026"}};
  // The engine's code of the refusal: a refused write of the edit cycle passes the check's
  // own message on.
  const auto refusal = [this](const char* text) {
    try {
      sql.Exec(text);
    } catch (const EVelException& e) {
      sql.query.Unprepare();
      return e.NativeError();
    } catch (const EVelEngineError& e) {
      sql.query.Unprepare();
      return NativeErrorOfMessage(e.ErrorText);
    }
    return 0;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(refusal(c.text), c.code);
    EXPECT_EQ(sql.Select("SELECT id, d FROM s ORDER BY id"), kBefore);
    sql.Exec("START TRANSACTION");
    EXPECT_EQ(refusal(c.text), c.code);
    EXPECT_EQ(sql.Select("SELECT id, d FROM s ORDER BY id"), c.changed);
    sql.Exec("ROLLBACK");
    EXPECT_EQ(sql.Select("SELECT id, d FROM s ORDER BY id"), kBefore);
  }
}

// A DEFAULT fills the rows that do not name its column: one outside the calendar is refused
// with the table (the cast error quoted by "Error creating table", or "Error altering
// table").
TEST_F(DateRangeTest, DefaultsOutsideTheCalendarAreRefusedWithTheTable) {
  for (const char* text : {"CREATE TABLE x (id INTEGER, d DATE DEFAULT 0)",
                           "CREATE TABLE x (id INTEGER, ts TIMESTAMP DEFAULT 0.5)",
                           "CREATE TABLE x (id INTEGER, d DATE DEFAULT 3652060)"}) {
    std::string message;
    EXPECT_EQ(sql.ErrorOf(text, &message), 30248) << text;
    EXPECT_NE(message.find("Cannot cast from"), std::string::npos) << message;
  }
  // ALTER TABLE quotes it under its own code.
  for (const char* text : {"ALTER TABLE s ADD (e DATE DEFAULT 0)",
                           "ALTER TABLE s ADD (e TIMESTAMP DEFAULT 3652060)"}) {
    std::string message;
    EXPECT_EQ(sql.ErrorOf(text, &message), 30265) << text;
    EXPECT_NE(message.find("Cannot cast from"), std::string::npos) << message;
  }
  EXPECT_EQ(Stored(), kStored);
  sql.Exec("CREATE TABLE x (id INTEGER, d DATE DEFAULT 739000, ts TIMESTAMP DEFAULT 1.5)");
  sql.Exec("INSERT INTO x (id) VALUES (1)");
  EXPECT_EQ(sql.Select("SELECT d, ts FROM x"), (Rows{{"24/04/2024", "01/01/0001 12:00:00"}}));
}

// The first and last days of the calendar are kept and read back; a TIME takes any number
// as before; comparisons and index searches may still name any day number.
TEST_F(DateRangeTest, TheCalendarsFirstAndLastDaysAreKept) {
  EXPECT_EQ(sql.Exec("UPDATE s SET d = 1, sold = 1.25, t = 0 WHERE id = 1"), 1);
  EXPECT_EQ(sql.Exec("UPDATE s SET d = 3652059, sold = 3652059.5, t = 90000000 WHERE id = 2"),
            1);
  EXPECT_EQ(Stored(), (Rows{{"1", "01/01/0001 06:00:00", "01/01/0001", "00:00:00"},
                            {"2", "31/12/9999 12:00:00", "31/12/9999", "01:00:00"}}));
  // A TIME reads as its time of day, also where a date-time is asked of it.
  EXPECT_EQ(sql.Select("SELECT TOSTRING(t, 'HH24:NN'), TOSTRING(sold, 'YYYY') FROM s ORDER BY id"),
            (Rows{{"00:00", "0001"}, {"01:00", "9999"}}));
  EXPECT_EQ(sql.Select("SELECT id FROM s WHERE d > 0 ORDER BY id"), (Rows{{"1"}, {"2"}}));
  EXPECT_EQ(sql.Select("SELECT id FROM s WHERE d BETWEEN -5 AND 2 ORDER BY id"), (Rows{{"1"}}));
  EXPECT_EQ(sql.Select("SELECT id FROM s WHERE d >= 4000000"), Rows{});
  EXPECT_EQ(sql.Select("SELECT id FROM s WHERE sold < 0.5"), Rows{});
  // Clearing a date stays possible.
  EXPECT_EQ(sql.Exec("UPDATE s SET sold = NULL, d = NULL WHERE id = 1"), 1);
  EXPECT_EQ(sql.Select("SELECT sold, d FROM s WHERE id = 1"), (Rows{{"NULL", "NULL"}}));
}

// The table component's field setters: a date-time before 1 January 0001 or from the year
// 10000 on, and an engine value holding a raw day number.
TEST_F(DateRangeTest, FieldSettersRefuseDaysOutsideTheCalendar) {
  TVelTable table;
  OpenAtRow(table, 1);
  // 1 January 0001 and 31 December 9999 as the platform counts days; before 30 December 1899
  // the fraction still counts forward from the day's midnight (-693593.75 is 18:00).
  const double kFirstDay = -693593.0;
  const double kLastDay = 2958465.0;
  for (const char* field : {"SOLD", "D"}) {
    for (const double date_time : {kFirstDay - 1, kFirstDay - 1.5, kLastDay + 1, 1e12, -1e12}) {
      SCOPED_TRACE(std::string(field) + " " + std::to_string(date_time));
      table.Edit();
      try {
        table.FieldByName(field).SetAsDateTime(date_time);
        ADD_FAILURE() << "accepted";
      } catch (const EVelException& e) {
        EXPECT_EQ(e.NativeError(), kCastFailed);
      }
      table.Cancel();
    }
    for (const int32_t day : {0, -1, 3652060}) {
      SCOPED_TRACE(std::string(field) + " day " + std::to_string(day));
      TVelVariant raw;
      raw.SetAsInteger(day);
      table.Edit();
      try {
        table.SetFieldValue(raw, table.FieldByName(field).FieldNo - 1, false);
        ADD_FAILURE() << "accepted";
      } catch (const EVelException& e) {
        EXPECT_EQ(e.NativeError(), kCastFailed);
      }
      table.Cancel();
    }
  }
  table.Edit();
  table.FieldByName("D").SetAsDateTime(kFirstDay - 0.75);
  table.FieldByName("SOLD").SetAsDateTime(kLastDay + 0.5);
  table.Post();
  table.Close();
  EXPECT_EQ(sql.Select("SELECT sold, d FROM s WHERE id = 1"),
            (Rows{{"31/12/9999 12:00:00", "01/01/0001"}}));
}

// A table component whose record buffer a test may write into as a file of an earlier
// build was written: without the checks a record now gets.
class EarlierBuildTable : public TVelTable {
 public:
  void WriteRawDay(const std::string& field, int32_t day) {
    TVelVariant raw;
    raw.SetAsInteger(day);
    Edit();
    Cursor()->SetFieldValue(raw, FieldByName(field).FieldNo - 1, ActiveBuffer(), false,
                            TVelFieldWrite::AsGiven);
    Post();
  }
};

// A day number kept from before the refusal reads as the cast error wherever it is read;
// the row's other columns still read and change, NULL mends it, and a repair keeps the row
// with the date cleared and says so.
TEST_F(DateRangeTest, ADayKeptFromBeforeReadsAsTheEnginesError) {
  {
    EarlierBuildTable table;
    OpenAtRow(table, 1);
    table.WriteRawDay("SOLD", 0);
    table.WriteRawDay("D", -1);
    for (const char* field : {"SOLD", "D"}) {
      SCOPED_TRACE(field);
      EXPECT_THROW(
          try { (void)table.FieldByName(field).AsString(); } catch (const EVelException& e) {
            EXPECT_EQ(e.NativeError(), kCastFailed);
            throw;
          },
          EVelException);
      EXPECT_THROW((void)table.FieldByName(field).AsDateTime(), EVelException);
    }
  }
  for (const char* text : {"SELECT id, sold FROM s", "SELECT d FROM s WHERE id = 1",
                           "SELECT CAST(sold AS VARCHAR(30)) FROM s",
                           "SELECT CAST(d AS VARCHAR(30)) FROM s", "SELECT sold, m FROM s",
                           "SELECT TOSTRING(sold, 'YYYY') FROM s",
                           "SELECT TOSTRING(d, 'DD/MM/YYYY') FROM s"}) {
    EXPECT_EQ(ReadFailure(text), kCastFailed) << text;
  }
  EXPECT_EQ(sql.Exec("UPDATE s SET n = 7 WHERE id = 1"), 1);
  EXPECT_EQ(sql.Exec("UPDATE s SET n = 8, m = 'edited' WHERE id = 1"), 1);
  EXPECT_EQ(sql.Select("SELECT n, t FROM s WHERE id = 1"), (Rows{{"8", "08:15:00"}}));

  db->Close();
  std::string log;
  // A value left out is a loss: the repair says so and keeps the rows when told to.
  EXPECT_FALSE(db->RepairDatabase(log));
  EXPECT_TRUE(db->RepairLostData());
  ASSERT_TRUE(db->RepairDatabase(log, true)) << log;
  EXPECT_NE(log.find("field 'sold' was copied with Null"), std::string::npos) << log;
  EXPECT_NE(log.find("field 'd' was copied with Null"), std::string::npos) << log;
  db->Open();
  EXPECT_EQ(Stored(),
            (Rows{{"1", "NULL", "NULL", "08:15:00"}, {"2", "03/01/2026", "03/01/2026", "09:00:00"}}));

  // Without a repair, clearing the date mends the row.
  EarlierBuildTable table;
  OpenAtRow(table, 2);
  table.WriteRawDay("D", 3652060);
  table.Close();
  EXPECT_EQ(ReadFailure("SELECT d FROM s"), kCastFailed);
  EXPECT_EQ(sql.Exec("UPDATE s SET d = NULL WHERE d > 3652059"), 1);
  EXPECT_EQ(ReadFailure("SELECT d FROM s"), 0);
}

}  // namespace
}  // namespace vel::change_testing
