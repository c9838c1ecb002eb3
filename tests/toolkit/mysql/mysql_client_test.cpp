/*
 * Exercises the MySQL client against a live test server and the settings loader against small
 * files on disk. The client tests each open their own connection and rebuild one table, then send
 * values through prepared statements and read them back by column position. Failures are checked
 * by exception type, by server code and by message text, including that a password never turns up
 * in the message. The loader tests need no server: they write a file with a chosen mode and load
 * it.
 */
#include "toolkit/mysql/mysql_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "toolkit/mysql/mysql_settings.h"
#include "tests/toolkit/mysql/mariadb_test_server.h"

namespace toolkit::mysql {
namespace {

namespace fs = std::filesystem;

class MySqlClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<Connection>(vel_test::MariaDbSettings());
    // The table outlives the test that made it, as nothing drops it afterwards, so each test
    // clears the leftover before creating its own.
    db_->Execute("DROP TABLE IF EXISTS items");
    db_->Execute(
        "CREATE TABLE items (code VARCHAR(20), name VARCHAR(200), qty INT, price DOUBLE, "
        "note TEXT)");
  }
  std::unique_ptr<Connection> db_;
};

TEST_F(MySqlClientTest, BoundValuesRoundTripWithTheirTypes) {
  auto insert = db_->Prepare("INSERT INTO items VALUES (?, ?, ?, ?, ?)");
  ASSERT_EQ(insert->ParamCount(), 5u);
  const std::string long_note(5000, 'x');
  insert->Execute({std::string("A'1"), std::string("น้ำปลาแท้ \"ตราปลา\""), std::int64_t{12},
                   2.25, long_note});
  // The monostate binds as SQL NULL, which the IsNull check on this row's note relies on.
  insert->Execute({std::string("B2"), std::string("ข้าวสาร"), std::int64_t{-3}, 0.1,
                   std::monostate{}});

  auto select = db_->Prepare("SELECT code, name, qty, price, note FROM items WHERE code = ?");
  auto rows = select->Execute({std::string("A'1")});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].AsString(), "A'1");
  EXPECT_EQ(rows[0][1].AsString(), "น้ำปลาแท้ \"ตราปลา\"");
  EXPECT_EQ(rows[0][2].AsInt(), 12);
  EXPECT_DOUBLE_EQ(rows[0][3].AsDouble(), 2.25);
  EXPECT_EQ(rows[0][4].AsString(), long_note);  // longer than the first buffer
  EXPECT_EQ(select->ColumnNames(), (std::vector<std::string>{"code", "name", "qty", "price", "note"}));

  // The same prepared statement with a new value; a quote is data, not SQL.
  rows = select->Execute({std::string("B2")});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2].AsInt(), -3);
  EXPECT_TRUE(rows[0][4].IsNull());
  // Bound, the whole string is compared with code and matches nothing; spliced between quotes in
  // the SQL it would give code = '' OR '1'='1' and return both rows.
  EXPECT_TRUE(select->Execute({std::string("' OR '1'='1")}).empty());
}

TEST_F(MySqlClientTest, ServerErrorsCarryTheServersCodeAndText) {
  try {
    db_->Query("SELECT nothing FROM no_such_table");
    FAIL() << "no error";
  } catch (const MySqlError& e) {
    EXPECT_EQ(e.Code(), 1146u);  // table does not exist
    EXPECT_NE(e.Text().find("no_such_table"), std::string::npos);
  }
  auto select = db_->Prepare("SELECT * FROM items WHERE code = ?");
  // One placeholder and no values: the mismatch must surface as the same exception type as a
  // server error.
  EXPECT_THROW(select->Execute({}), MySqlError);
  // The connection is still usable after an error.
  EXPECT_TRUE(db_->Query("SELECT * FROM items").empty());
}

TEST(MySqlConnect, AWrongPasswordGivesTheServersMessage) {
  ConnectionSettings s = vel_test::MariaDbSettings();
  // The prefix makes the password differ from the real one and keeps it non-empty; searching the
  // message for an empty string would match at position 0.
  const std::string secret = "wrong-" + s.password;
  s.password = secret;
  try {
    Connection db(s);
    FAIL() << "connected with a wrong password";
  } catch (const MySqlError& e) {
    EXPECT_EQ(e.Code(), 1045u);  // access denied
    EXPECT_NE(std::string(e.what()).find("Access denied"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos);
  }
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps test processes running side by side out of each other's
    // directory.
    dir_ = fs::temp_directory_path() /
           ("korvane-mysql-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& text, mode_t mode) {
    fs::path p = dir_ / "mysql.conf";
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // mode is set and the loader reads it.
    std::ofstream(p) << text;
    ::chmod(p.c_str(), mode);
    return p;
  }
  fs::path dir_;
};

TEST_F(SettingsFileTest, ReadsAPrivateFile) {
  // Spaces around key and value are dropped, but only the first = splits: "password = p=ss word"
  // yields "p=ss word".
  auto s = LoadSettingsFile(Write(
      "# the shop's server\nhost = 10.1.1.5\nport=3307\ndatabase = shop\nuser=owner\n"
      "password = p=ss word\n",
      0600));
  EXPECT_EQ(s.host, "10.1.1.5");
  EXPECT_EQ(s.port, 3307u);
  EXPECT_EQ(s.database, "shop");
  EXPECT_EQ(s.user, "owner");
  EXPECT_EQ(s.password, "p=ss word");
}

TEST_F(SettingsFileTest, RefusesWhatItCannotTrust) {
  struct Case {
    const char* name;
    const char* text;
    mode_t mode;
  } cases[] = {
      {"readable by the group", "database=a\nuser=b\npassword=secret1\n", 0640},
      {"readable by everyone", "database=a\nuser=b\npassword=secret1\n", 0644},
      {"bad port", "database=a\nuser=b\nport=70000\n", 0600},
      {"port with letters", "database=a\nuser=b\nport=33o6\n", 0600},
      {"unknown key", "database=a\nuser=b\npasword=secret1\n", 0600},
      {"no database", "user=b\n", 0600},
      {"line without =", "database=a\nuser\n", 0600},
  };
  // Each case has one defect, and ADD_FAILURE lets the remaining cases run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path p = Write(c.text, c.mode);
    try {
      LoadSettingsFile(p);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsFileError& e) {
      EXPECT_EQ(std::string(e.what()).find("secret1"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(LoadSettingsFile(dir_ / "missing.conf"), SettingsFileError);
}

}  // namespace
}  // namespace toolkit::mysql
