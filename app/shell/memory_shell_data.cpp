/*
 * Answers the shell's data calls from vectors in a shared MemoryTables, so a write through one
 * object shows in the next read of another holding the same tables. The starting rows come from
 * the SQL script: it is split into statements, a small cursor-based parser turns each simple
 * INSERT into a Row, and the table name decides which vector gets it. The data methods run
 * FailIfAsked before touching a table, so a failure asked for leaves the rows as they were.
 */
#include "app/shell/memory_shell_data.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/shell/no_settings_row.h"
#include "app/shell/schema_loader.h"

namespace app::shell {
namespace {

void SkipBlanks(const std::string& s, size_t* i) {
  while (*i < s.size() && std::isspace(static_cast<unsigned char>(s[*i]))) ++*i;
}

// On a mismatch the cursor passes the blanks but not the character, so the caller can try another
// one: the column loop fails on ',' and then tests the same place for ')'.
bool Expect(const std::string& s, size_t* i, char c) {
  SkipBlanks(s, i);
  if (*i >= s.size() || s[*i] != c) return false;
  ++*i;
  return true;
}

std::string Word(const std::string& s, size_t* i) {
  SkipBlanks(s, i);
  size_t from = *i;
  while (*i < s.size() && (std::isalnum(static_cast<unsigned char>(s[*i])) || s[*i] == '_')) ++*i;
  return s.substr(from, *i - from);
}

// A quoted text ('' inside is one quote) or a bare number.
bool Value(const std::string& s, size_t* i, std::string* value) {
  SkipBlanks(s, i);
  value->clear();
  if (*i < s.size() && s[*i] == '\'') {
    for (++*i; *i < s.size(); ++*i) {
      if (s[*i] == '\'') {
        // A doubled quote adds one quote and skips its second half: 'it''s' gives it's. A single
        // quote ends the text.
        if (*i + 1 < s.size() && s[*i + 1] == '\'') {
          *value += '\'';
          ++*i;
        } else {
          ++*i;
          return true;
        }
      } else {
        *value += s[*i];
      }
    }
    return false;
  }
  while (*i < s.size() &&
         (std::isdigit(static_cast<unsigned char>(s[*i])) || s[*i] == '.' || s[*i] == '-'))
    *value += s[(*i)++];
  // A bare word such as NULL yields nothing here, which fails the whole statement; a quoted empty
  // text has already returned true.
  return !value->empty();
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Empty text counts as 0, which covers a column the INSERT left out; std::stoi throws on text that
// is no number.
int ToInt(const std::string& s) { return s.empty() ? 0 : std::stoi(s); }

}  // namespace

bool ParseSimpleInsert(const std::string& statement, std::string* table, Row* row) {
  size_t i = 0;
  if (Upper(Word(statement, &i)) != "INSERT" || Upper(Word(statement, &i)) != "INTO") return false;
  *table = Word(statement, &i);
  std::vector<std::string> columns;
  if (!Expect(statement, &i, '(')) return false;
  do {
    // Column names become upper case, so rows are looked up by upper-case keys; the table name
    // keeps its case.
    columns.push_back(Upper(Word(statement, &i)));
  } while (Expect(statement, &i, ','));
  if (!Expect(statement, &i, ')') || Upper(Word(statement, &i)) != "VALUES" ||
      !Expect(statement, &i, '('))
    return false;
  row->clear();
  for (size_t c = 0; c < columns.size(); ++c) {
    std::string value;
    if (!Value(statement, &i, &value)) return false;
    (*row)[columns[c]] = value;
    // Too few values fail here for want of a comma, too many at the closing parenthesis.
    if (c + 1 < columns.size() && !Expect(statement, &i, ',')) return false;
  }
  return Expect(statement, &i, ')');
}

std::shared_ptr<MemoryTables> MemoryTables::FromStarterScript() {
  auto tables = std::make_shared<MemoryTables>();
  for (const std::string& statement : SplitSqlScript(ShippedStarterScript())) {
    std::string table;
    Row row;
    if (!ParseSimpleInsert(statement, &table, &row)) continue;
    if (table == "prismsys") {
      tables->prismsys.push_back(row);
    } else if (table == "market") {
      UserRecord u;
      u.usrname = row["USRNAME"];
      u.passwd = row["PASSWD"];
      u.name = row["NAME"];
      u.position = row["POSITION"];
      u.level = ToInt(row["AC1"]);
      u.per_no = row["PER_NO"];
      u.passwd_reset = ToInt(row["PASSWD_RESET"]) != 0;
      tables->market.push_back(u);
    }
  }
  return tables;
}

void MemoryShellData::FailIfAsked() const {
  if (!tables_->fail_with.empty()) throw std::runtime_error(tables_->fail_with);
}

Row MemoryShellData::SettingsRow() {
  FailIfAsked();
  if (tables_->prismsys.empty()) throw NoSettingsRow();
  return tables_->prismsys.front();
}

bool MemoryShellData::UpdateSettingsRow(const std::string& of_no, const Row& values,
                                        const Row& read) {
  FailIfAsked();
  for (Row& row : tables_->prismsys) {
    if (row["OF_NO"] != of_no) continue;
    // Checked before the first column is written, so a refused update changes nothing. The caller
    // gets the same false as for an unknown OF_NO.
    if (!UnchangedSince(read, row, values)) return false;
    for (const auto& [column, value] : values) row[column] = value;
    return true;
  }
  return false;
}

std::vector<UserRecord> MemoryShellData::Users() {
  FailIfAsked();
  // Sorts a copy; the stored accounts keep the order they were added in.
  std::vector<UserRecord> users = tables_->market;
  std::sort(users.begin(), users.end(), [](const UserRecord& a, const UserRecord& b) {
    return FoldCase(a.usrname) < FoldCase(b.usrname);
  });
  return users;
}

std::optional<UserRecord> MemoryShellData::FindUser(const std::string& name) {
  FailIfAsked();
  for (const UserRecord& u : tables_->market)
    if (FoldCase(u.usrname) == FoldCase(name)) return u;
  return std::nullopt;
}

void MemoryShellData::InsertUser(const UserRecord& user) {
  FailIfAsked();
  if (FindUser(user.usrname)) throw std::runtime_error("Key violation: " + user.usrname);
  tables_->market.push_back(user);
}

void MemoryShellData::UpdateUser(const std::string& old_name, const UserRecord& user) {
  FailIfAsked();
  // The whole table is checked before anything is written. An account may change just the letter
  // case of its own name, but not take another's.
  for (const UserRecord& u : tables_->market)
    if (FoldCase(u.usrname) == FoldCase(user.usrname) && FoldCase(u.usrname) != FoldCase(old_name))
      throw std::runtime_error("Key violation: " + user.usrname);
  for (UserRecord& u : tables_->market)
    if (FoldCase(u.usrname) == FoldCase(old_name)) u = user;
}

std::optional<Salesperson> MemoryShellData::FindSalesperson(const std::string& sale_no) {
  FailIfAsked();
  for (const Salesperson& s : tables_->sale)
    if (s.sale_no == sale_no) return s;
  return std::nullopt;
}

std::vector<Salesperson> MemoryShellData::SalespersonPage(int first, int count) {
  FailIfAsked();
  const std::vector<Salesperson>& all = tables_->sale;
  if (first < 0 || count <= 0 || static_cast<size_t>(first) >= all.size()) return {};
  // With 10 rows, first 8 and count 5, the end is min(10, 13) = 10, giving rows 8 and 9.
  const size_t end = std::min(all.size(), static_cast<size_t>(first) + static_cast<size_t>(count));
  return {all.begin() + first, all.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace app::shell
