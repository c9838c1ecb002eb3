/*
 * Checks how the program's database file is made and upgraded. Scripts are first cut into
 * statements, and small text helpers turn those into tables, columns and index keys that are
 * compared with fixed expectations. Creation is then run twice over: against a fake builder that
 * logs statements and can be told to fail, and against the real engine in a temporary folder. The
 * last tests build a file lacking three indexes and check that the upgrade adds them only once no
 * other connection holds the file. The script tests read statement text alone, so they depend on
 * how the shipped scripts are laid out.
 */
#include "app/shell/schema_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/shell/password_hash.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/peer_process.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;

TEST(SplitSqlScript, SplitsOnlyAtSemicolonsOutsideQuotesAndComments) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> statements;
  };
  const Case cases[] = {
      {"two statements", "select 1;\nselect 2", {"select 1", "select 2"}},
      {"blank and empty statements", " ;; \n ; select 1 ;", {"select 1"}},
      {"semicolon in quotes",
       "insert into t values ('a;b', \"c;d\");x",
       {"insert into t values ('a;b', \"c;d\")", "x"}},
      {"doubled quote", "insert into t values ('it''s;');", {"insert into t values ('it''s;')"}},
      {"line comment", "-- first; comment\nselect 1; -- tail;", {"select 1"}},
      {"block comment", "select /* a;b */ 1;/* only a comment; */", {"select   1"}},
      {"comment only", "-- nothing here\n/* nor; here */", {}},
      {"dash in text", "select '--x;' from t", {"select '--x;' from t"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitSqlScript(c.script), c.statements) << c.name;
}

std::vector<std::string> Statements(const std::string& script) { return SplitSqlScript(script); }

// Column names of each CREATE TABLE, by table.
// (The shipped file puts one column per line after "CREATE TABLE name (".)
std::map<std::string, std::vector<std::string>> Columns(const std::vector<std::string>& stmts) {
  std::map<std::string, std::vector<std::string>> columns;
  for (const std::string& s : stmts) {
    // Passing one statement at a time ties the column list to its table; a statement that creates
    // no table gives an empty result and is skipped.
    std::vector<std::string> table = CreatedTables({s});
    if (table.empty()) continue;
    auto& list = columns[table[0]];
    std::istringstream lines(s);
    std::string line;
    // Discards the "CREATE TABLE name (" line, so a column written on that line would not be
    // counted.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string name;
      // The first word of a line is taken as the column name. Blank lines yield no word, and the
      // lone closing bracket is left out of the count.
      if (words >> name && name != ")") list.push_back(name);
    }
  }
  return columns;
}

// The words of a statement.
std::vector<std::string> Words(const std::string& s) {
  // Anything but a letter, digit or underscore ends a word, so "CREATE INDEX t_a ON t (a)" gives
  // CREATE, INDEX, t_a, ON, t, a. Quotes and brackets vanish, which means text values are split
  // into words too.
  std::vector<std::string> words;
  std::string w;
  for (char c : s) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      w += c;
    } else if (!w.empty()) {
      words.push_back(w);
      w.clear();
    }
  }
  // A statement that ends in a word has no separator after it to push that word.
  if (!w.empty()) words.push_back(w);
  return words;
}

TEST(ShippedSchema, HoldsEveryTableWithItsColumns) {
  auto statements = Statements(ShippedTablesScript());
  std::vector<std::string> tables = CreatedTables(statements);
  const std::set<std::string> expected = {
      "prismsys", "customer",        "supply",    "sale",       "product", "market",
      "scale",    "declare_product", "invoice",   "invoice1",   "order0",  "order1",
      "tmpord",   "tmpord1",         "quotation", "quotation1", "send",    "pbill"};
  EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()), expected);
  // The set comparison above hides repeats, so the plain count is compared as well.
  EXPECT_EQ(tables.size(), expected.size()) << "a table is created twice";

  auto columns = Columns(statements);
  const std::map<std::string, size_t> counts = {
      {"customer", 31},       {"supply", 18},   {"invoice", 40}, {"order0", 35}, {"tmpord", 35},
      {"quotation", 35},      {"invoice1", 22}, {"order1", 22},  {"send", 20},   {"pbill", 18},
      {"declare_product", 6}, {"sale", 10},     {"product", 26}, {"scale", 10}};
  // Indexing the map gives an empty list for a table that was not found, so a missing table shows
  // up as a count of 0 instead of stopping the test.
  for (const auto& [table, count] : counts) EXPECT_EQ(columns[table].size(), count) << table;
  // supply carries the first eighteen columns of customer under the same names.
  EXPECT_TRUE(
      std::equal(columns["supply"].begin(), columns["supply"].end(), columns["customer"].begin()));
  for (const char* c : {"PASSWD", "PASSWD_RESET", "AC1", "AC30", "PER_NO"})
    EXPECT_NE(std::find(columns["market"].begin(), columns["market"].end(), c),
              columns["market"].end())
        << c;
  for (const char* c : {"OF_NO", "PRINT_COPY", "COM_PORT", "HAVE_VAT", "PREFIX9", "OF_LOGO"})
    EXPECT_NE(std::find(columns["prismsys"].begin(), columns["prismsys"].end(), c),
              columns["prismsys"].end())
        << c;
}

TEST(ShippedSchema, KeysAreIndexed) {
  std::set<std::string> indexes;
  for (const std::string& s : Statements(ShippedTablesScript())) {
    // CREATE [UNIQUE] INDEX name ON table (column [NOCASE])
    std::vector<std::string> w = Words(s);
    // Six words is the shortest index statement of interest: CREATE, INDEX, name, ON, table,
    // column. The comparison is case-sensitive, so the shipped script has to keep its keywords in
    // capitals.
    if (w.size() < 6 || w[0] != "CREATE" || w[1] == "TABLE") continue;
    bool unique = w[1] == "UNIQUE";
    // UNIQUE moves ON from word 3 to word 4; the table and the first column follow it. An index
    // over several columns is therefore recorded under its leading column only, in the form
    // "unique customer.CUST_NO" or "invoice1.INV_NO".
    size_t on = unique ? 4 : 3;
    ASSERT_EQ(w[on], "ON") << s;
    indexes.insert((unique ? "unique " : "") + w[on + 1] + "." + w[on + 2]);
  }
  // Each listed key must be present, with its uniqueness; further indexes in the script do not
  // fail the test.
  for (const char* key : {"unique customer.CUST_NO",
                          "unique supply.CUST_NO",
                          "unique sale.SALE_NO",
                          "unique product.PRO_NO",
                          "unique market.USRNAME",
                          "unique invoice.INV_NO",
                          "unique order0.INV_NO",
                          "unique tmpord.INV_NO",
                          "unique quotation.INV_NO",
                          "invoice1.INV_NO",
                          "invoice1.PRO_NO",
                          "order1.INV_NO",
                          "order1.PRO_NO",
                          "tmpord1.INV_NO",
                          "tmpord1.PRO_NO",
                          "quotation1.INV_NO",
                          "quotation1.PRO_NO",
                          "unique send.INV_NO",
                          "pbill.P_BILL",
                          "unique prismsys.OF_NO",
                          "unique declare_product.DE_NO"})
    EXPECT_TRUE(indexes.count(key)) << key;
}

TEST(ShippedSchema, StarterRowsAndAFirstUserWhosePresetMustChange) {
  std::map<std::string, std::vector<std::string>> inserts;
  for (const std::string& s : Statements(ShippedStarterScript())) {
    std::vector<std::string> w = Words(s);
    ASSERT_TRUE(w.size() > 3 && w[0] == "INSERT" && w[1] == "INTO") << s;
    // Rows are grouped by table but stay in script order, which the numbered check below relies
    // on.
    inserts[w[2]].push_back(s);
  }
  EXPECT_EQ(inserts["prismsys"].size(), 1u);
  EXPECT_EQ(inserts["scale"].size(), 1u);
  ASSERT_EQ(inserts["market"].size(), 1u);
  ASSERT_EQ(inserts["declare_product"].size(), 20u);
  for (int i = 1; i <= 20; ++i) {
    char key[24];
    // Row i must hold its three-digit number at the start of a bracketed list, so i = 7 looks for
    // ('007' in element 6.
    std::snprintf(key, sizeof key, "('%03d'", i);
    EXPECT_NE(inserts["declare_product"][i - 1].find(key), std::string::npos) << key;
  }
  const std::string& user = inserts["market"][0];
  size_t from = user.find("'pbkdf2-sha256$");
  ASSERT_NE(from, std::string::npos);
  // Cuts out the text between the quotes: with the opening quote at 10 and the closing one at 90,
  // it takes 79 characters starting at 11.
  std::string hash = user.substr(from + 1, user.find('\'', from + 1) - from - 1);
  EXPECT_TRUE(VerifyPassword("1234", hash));
  EXPECT_FALSE(VerifyPassword("12345", hash));
  EXPECT_NE(user.find("'admin'"), std::string::npos);
  EXPECT_NE(user.find(", 1, '', 1)"), std::string::npos) << "level 1, reset flag set";
  EXPECT_EQ(user.find("'1234'"), std::string::npos) << "no clear-text password";
}

// Stands in for the engine by logging each statement. A statement containing the fail_on text
// throws before it is logged.
class RecordingExecutor : public SqlExecutor {
 public:
  RecordingExecutor(std::vector<std::string>* log, std::string fail_on)
      : log_(log), fail_on_(std::move(fail_on)) {}
  void ExecuteSql(const std::string& statement) override {
    // The empty check matters: find("") matches at position 0, so without it an unset fail_on
    // would refuse every statement.
    if (!fail_on_.empty() && statement.find(fail_on_) != std::string::npos)
      throw std::runtime_error("refused");
    log_->push_back(statement);
  }

 private:
  // Not owned. It points into the builder, which must outlive the executor, and lets the test read
  // the log after the executor is gone.
  std::vector<std::string>* log_;
  std::string fail_on_;
};

class FakeBuilder : public DatabaseBuilder {
 public:
  std::unique_ptr<SqlExecutor> CreateDatabase(const fs::path& path) override {
    created.push_back(path);
    // A real file is written so that the later rename and clean-up can be seen on disk. The
    // temporary stream closes it at the end of this statement.
    std::ofstream(path) << "db";
    return std::make_unique<RecordingExecutor>(&statements, fail_on);
  }
  std::vector<fs::path> created;
  std::vector<std::string> statements;
  // Copied into the executor when it is created, so it has to be set before
  // CreateDatabaseIfMissing is called.
  std::string fail_on;
};

TEST(CreateDatabaseIfMissing, BuildsOnceUnderATemporaryNameAndNeverLeavesAHalfFile) {
  testing::TempDir dir;
  fs::path db = dir.path() / "data.vel";
  FakeBuilder builder;
  EXPECT_EQ(CreateDatabaseIfMissing(db, builder), DatabaseState::Created);
  ASSERT_EQ(builder.created.size(), 1u);
  // The builder is handed a different path from the final one; the two checks after this show that
  // the finished file ends up under its real name and the working name is gone.
  EXPECT_NE(builder.created[0], db);
  EXPECT_TRUE(fs::exists(db));
  EXPECT_FALSE(fs::exists(builder.created[0]));
  size_t expected =
      SplitSqlScript(ShippedTablesScript()).size() + SplitSqlScript(ShippedStarterScript()).size();
  EXPECT_EQ(builder.statements.size(), expected);
  // rfind with position 0 tests for a prefix. The user row is the last statement run.
  EXPECT_EQ(builder.statements.back().rfind("INSERT INTO market", 0), 0u);

  FakeBuilder second;
  EXPECT_EQ(CreateDatabaseIfMissing(db, second), DatabaseState::Existing);
  EXPECT_TRUE(second.created.empty());

  // A fresh folder is used because the first already holds a database; here is_empty can prove
  // that nothing at all was left behind.
  fs::path other = dir.path() / "other";
  fs::create_directory(other);
  FakeBuilder failing;
  // This text belongs to a starter row, so the failure comes after the file exists and statements
  // have been run on it.
  failing.fail_on = "INSERT INTO scale";
  EXPECT_THROW(CreateDatabaseIfMissing(other / "data.vel", failing), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(other));
}

// A first start on the real engine leaves the data folder holding the database and at most
// its own journal: nothing under the temporary name the file was built as.
TEST(CreateDatabaseIfMissing, LeavesOnlyTheDatabaseAndItsOwnJournal) {
  testing::TempDir dir;
  SqlDatabaseBuilder builder;
  ASSERT_EQ(CreateDatabaseIfMissing(dir.path() / "data.vel", builder), DatabaseState::Created);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_TRUE(names == std::vector<std::string>({"data.vel"}) ||
              names == std::vector<std::string>({"data.vel", "data.vel-journal"}))
      << ::testing::PrintToString(names);
}

}  // namespace
}  // namespace app::shell

namespace app::shell {
namespace {

namespace fs = std::filesystem;

// A data folder made before the stock and customer indexes were shipped is given them by
// the next start that has the file to itself, and by no start while another connection
// holds it; the rows stay as they were.
TEST(AddMissingIndexes, GivesAnOlderFileTheShippedIndexesOnlyWhenItHasTheFileAlone) {
  const std::vector<std::string> later = {"invoice_cust_no", "invoice1_pro_stock",
                                          "order1_pro_stock"};
  const std::vector<ScriptIndex> shipped =
      CreatedIndexes(SplitSqlScript(ShippedTablesScript()));
  for (const std::string& name : later) {
    EXPECT_EQ(std::count_if(shipped.begin(), shipped.end(),
                            [&](const ScriptIndex& i) { return i.name == name && !i.unique; }),
              1)
        << name;
  }
  testing::TempDir dir;
  const fs::path file = dir.path() / "data.vel";
  SqlDatabaseBuilder builder;
  {
    // The inner block closes this connection before the file is opened exclusively further down.
    std::unique_ptr<SqlExecutor> older = builder.CreateDatabase(file);
    for (const std::string& statement : SplitSqlScript(ShippedTablesScript())) {
      const bool skipped = std::any_of(later.begin(), later.end(), [&](const std::string& n) {
        // The spaces on both sides match the whole index name, not a part of a longer one.
        return statement.find(" " + n + " ") != std::string::npos;
      });
      if (!skipped) older->ExecuteSql(statement);
    }
    // One posted row of quantity 3, read back at the end to show that the upgrade left the data
    // alone.
    older->ExecuteSql("INSERT INTO invoice1 (INV_NO, PRO_NO, PRO_QTY, STK_POST) "
                      "VALUES ('S1', 'P1', 3, 1)");
  }
  auto has = [&](const std::string& table, const std::string& index) {
    return builder.OpenExclusive(file)->HasIndex(table, index);
  };
  ASSERT_FALSE(has("invoice1", "invoice1_pro_stock"));
  // An index that was not skipped is found on the same table, so the false result above means
  // absent and not a lookup that finds nothing.
  ASSERT_TRUE(has("invoice1", "invoice1_pro_no"));
  {
    // Another workstation has the program open on the file.
    vel::components_testing::Peer peer;
    // The peer opens its connection, signals 'o' and keeps the connection until it receives 'x'.
    // Its return value reaches Join: 0 for the expected letter, 3 for anything else.
    peer.Start([&] {
      SqlConnection other(file.string());
      peer.Signal('o');
      return peer.Wait() == 'x' ? 0 : 3;
    });
    // Waiting for 'o' makes sure the file is already held when the upgrade is tried; 'x' is sent
    // only after that attempt has returned.
    ASSERT_EQ(peer.Wait(), 'o');
    EXPECT_TRUE(AddMissingIndexes(file, builder).empty());
    peer.Signal('x');
    EXPECT_EQ(peer.Join(), 0);
  }
  EXPECT_FALSE(has("invoice", "invoice_cust_no"));
  // The result lists the names added, and comparing vectors fixes their order too. A second run,
  // below, finds nothing left to add.
  EXPECT_EQ(AddMissingIndexes(file, builder), later);
  EXPECT_TRUE(has("invoice", "invoice_cust_no"));
  EXPECT_TRUE(has("order1", "order1_pro_stock"));
  EXPECT_TRUE(AddMissingIndexes(file, builder).empty());
  SqlConnection after(file.string());
  EXPECT_DOUBLE_EQ(std::stod(after.SelectOne("SELECT SUM(PRO_QTY) AS Q FROM invoice1 "
                                             "WHERE PRO_NO = 'P1' AND STK_POST = 1")["Q"]),
                   3.0);
}

// The index statements of a script, as the upgrade reads them.
TEST(CreatedIndexes, ReadsTheTableNameAndUniquenessOfEachIndexStatement) {
  // Mixes lower case, two columns, and extra spaces with a line break; the table and insert
  // statements around them must be ignored.
  const std::vector<ScriptIndex> indexes = CreatedIndexes(
      {"CREATE TABLE t (a INT)", "create unique index t_a on t (a)",
       "CREATE INDEX t_ab ON t (A, B)", "CREATE   INDEX\n x_y  ON  x (Y)", "INSERT INTO t VALUES (1)"});
  ASSERT_EQ(indexes.size(), 3u);
  EXPECT_EQ(indexes[0].name, "t_a");
  EXPECT_EQ(indexes[0].table, "t");
  EXPECT_TRUE(indexes[0].unique);
  EXPECT_EQ(indexes[1].name, "t_ab");
  EXPECT_FALSE(indexes[1].unique);
  EXPECT_EQ(indexes[2].name, "x_y");
  EXPECT_EQ(indexes[2].table, "x");
  // The statement text is kept exactly as written, with its odd spacing and line break.
  EXPECT_EQ(indexes[2].statement, "CREATE   INDEX\n x_y  ON  x (Y)");
}

}  // namespace
}  // namespace app::shell
