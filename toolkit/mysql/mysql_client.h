// A small client for MySQL-compatible servers (MariaDB Connector/C underneath): connect,
// run prepared statements with bound parameters, read rows as values. Every failure is a
// MySqlError carrying the server's (or the client library's) code and text.
//
// Values go to the server only as bound parameters, never pasted into statement text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace toolkit::mysql {

class MySqlError : public std::runtime_error {
 public:
  MySqlError(unsigned code, const std::string& text);
  unsigned Code() const { return code_; }
  const std::string& Text() const { return text_; }

 private:
  unsigned code_;
  std::string text_;
};

// Where the server is and who we are. The password is kept only in memory, and is
// never part of a message or a log line.
struct ConnectionSettings {
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string socket;  // used instead of host and port when set
  std::string database;
  std::string user;
  std::string password;
  unsigned connect_timeout_seconds = 30;
  bool compress = true;
};

// One column value of a result row: NULL, a whole number, a floating number or text
// (UTF-8; DECIMAL, dates and times also come as text).
class Value {
 public:
  Value() = default;
  explicit Value(std::int64_t v) : v_(v) {}
  explicit Value(double v) : v_(v) {}
  explicit Value(std::string v) : v_(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  std::string AsString() const;
  double AsDouble() const;
  std::int64_t AsInt() const;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

using Row = std::vector<Value>;

// A bound parameter: NULL, a whole number, a floating number or text.
using Param = std::variant<std::monostate, std::int64_t, double, std::string>;

class Connection;

// A statement prepared once on the server; Execute binds new values each time.
class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  unsigned ParamCount() const;
  // Runs the statement with these values (as many as it has placeholders) and returns
  // every row of its result (none for a statement without one).
  std::vector<Row> Execute(const std::vector<Param>& params);
  const std::vector<std::string>& ColumnNames() const { return columns_; }

 private:
  friend class Connection;
  struct Impl;
  explicit Statement(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> columns_;
};

class Connection {
 public:
  // Connects at once; throws MySqlError with the server's code and text on failure.
  explicit Connection(const ConnectionSettings& settings);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::unique_ptr<Statement> Prepare(const std::string& sql);
  // Runs a statement without parameters and returns its rows (through a prepared
  // statement, so every result comes back typed the same way).
  std::vector<Row> Query(const std::string& sql);
  void Execute(const std::string& sql);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace toolkit::mysql
