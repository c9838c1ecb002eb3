/*
 * Runs SQL on a MySQL-compatible server through the C client library and turns result rows into
 * typed values. A Connection opens its handle in the constructor, and a statement is prepared on
 * that handle, so the Connection has to be alive while its statements run. Statement::Execute
 * binds the parameters, runs the statement, sizes result buffers from the column types and copies
 * each fetched row out. Connection::Execute sends plain text instead and throws rows away. Error
 * text lives inside the library's handles, so it is copied into the exception before a handle is
 * closed.
 */
#include "toolkit/mysql/mysql_client.h"

#include <errmsg.h>
#include <mysql.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace toolkit::mysql {

namespace {

[[noreturn]] void ThrowFrom(MYSQL* db) {
  throw MySqlError(mysql_errno(db), mysql_error(db));
}

// A statement handle keeps its own error, separate from the connection's, so a failed statement
// call has to be reported through this overload.
[[noreturn]] void ThrowFrom(MYSQL_STMT* stmt) {
  throw MySqlError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
}

// Used both when the result buffers are bound and when a row is read, so the two steps agree on
// which member of a cell holds the value. DECIMAL is not listed and therefore travels as text with
// its digits intact.
bool IsWholeNumber(enum_field_types t) {
  switch (t) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return true;
    default:
      return false;
  }
}

bool IsFloating(enum_field_types t) {
  return t == MYSQL_TYPE_FLOAT || t == MYSQL_TYPE_DOUBLE;
}

}  // namespace

// what() joins both parts: code 1045 with text "Access denied" reads "Access denied (1045)".
// Text() gives the text without the number.
MySqlError::MySqlError(unsigned code, const std::string& text)
    : std::runtime_error(text + " (" + std::to_string(code) + ")"), code_(code), text_(text) {}

// A double is written in the shortest form that reads back as the same number, with a point
// whatever the locale: 0.1 gives "0.1". NULL gives an empty string, so only IsNull tells it from
// empty text.
std::string Value::AsString() const {
  if (const auto* s = std::get_if<std::string>(&v_)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v_)) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, res.ptr);
  }
  return {};
}

// Text is read as far as it looks like a number: "abc" gives 0, the same answer as NULL. Whole
// numbers beyond 2^53 may be rounded, as a double cannot hold each of them.
double Value::AsDouble() const {
  if (const auto* d = std::get_if<double>(&v_)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&v_)) return std::strtod(s->c_str(), nullptr);
  return 0;
}

// Fractions are cut off towards zero, not rounded: a double 2.9 gives 2 and -2.9 gives -2. Text
// stops at the first character that is not a digit, so "12.50" gives 12.
std::int64_t Value::AsInt() const {
  if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (const auto* d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*d);
  if (const auto* s = std::get_if<std::string>(&v_)) return std::strtoll(s->c_str(), nullptr, 10);
  return 0;
}

struct Connection::Impl {
  MYSQL* db = nullptr;
};

struct Statement::Impl {
  MYSQL_STMT* stmt = nullptr;
};

Connection::Connection(const ConnectionSettings& s) : impl_(std::make_unique<Impl>()) {
  impl_->db = mysql_init(nullptr);
  if (!impl_->db) throw MySqlError(CR_OUT_OF_MEMORY, "out of memory");
  unsigned timeout = s.connect_timeout_seconds;
  // Options take effect only when set between mysql_init and mysql_real_connect.
  mysql_options(impl_->db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  // Makes the text exchanged on this connection UTF-8, including four-byte characters, which Value
  // and Param expect.
  mysql_options(impl_->db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (s.compress) mysql_options(impl_->db, MYSQL_OPT_COMPRESS, nullptr);
  // A socket path wins: the host is then passed as null, so the library connects locally through
  // the socket and the port plays no part.
  const char* host = s.socket.empty() ? s.host.c_str() : nullptr;
  const char* socket = s.socket.empty() ? nullptr : s.socket.c_str();
  if (!mysql_real_connect(impl_->db, host, s.user.c_str(), s.password.c_str(),
                          s.database.empty() ? nullptr : s.database.c_str(), s.port, socket,
                          0)) {
    // The destructor does not run when a constructor throws, so the handle is closed here. The
    // error is copied first because closing frees the text it points to.
    MySqlError error(mysql_errno(impl_->db), mysql_error(impl_->db));
    mysql_close(impl_->db);
    impl_->db = nullptr;
    throw error;
  }
}

Connection::~Connection() {
  if (impl_ && impl_->db) mysql_close(impl_->db);
}

// The raw handle has no owner that closes it until the Statement exists, so a failed prepare
// closes it here by hand.
std::unique_ptr<Statement> Connection::Prepare(const std::string& sql) {
  auto impl = std::make_unique<Statement::Impl>();
  impl->stmt = mysql_stmt_init(impl_->db);
  if (!impl->stmt) ThrowFrom(impl_->db);
  if (mysql_stmt_prepare(impl->stmt, sql.data(), sql.size()) != 0) {
    MySqlError error(mysql_stmt_errno(impl->stmt), mysql_stmt_error(impl->stmt));
    mysql_stmt_close(impl->stmt);
    throw error;
  }
  // The Statement constructor is private and open to Connection as a friend; std::make_unique
  // could not call it.
  return std::unique_ptr<Statement>(new Statement(std::move(impl)));
}

// The temporary statement lives until the rows have been returned by value, then closes. SQL with
// a placeholder throws, because no values are passed.
std::vector<Row> Connection::Query(const std::string& sql) { return Prepare(sql)->Execute({}); }

// Sends the text directly, without preparing it.
void Connection::Execute(const std::string& sql) {
  if (mysql_real_query(impl_->db, sql.data(), sql.size()) != 0) ThrowFrom(impl_->db);
  // Drain whatever result the statement had, so the connection is ready for the next.
  do {
    // A null result is normal for a statement that returns no rows.
    if (MYSQL_RES* res = mysql_store_result(impl_->db)) mysql_free_result(res);
  } while (mysql_next_result(impl_->db) == 0);
  // mysql_next_result gives 0 for another result, -1 for no more and a positive number for an
  // error. The loop ends on both of the last two, so the error number tells them apart.
  if (mysql_errno(impl_->db) != 0) ThrowFrom(impl_->db);
}

Statement::Statement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Statement::~Statement() {
  if (impl_ && impl_->stmt) mysql_stmt_close(impl_->stmt);
}

unsigned Statement::ParamCount() const { return mysql_stmt_param_count(impl_->stmt); }

// Can be called again with new values on the same prepared statement. The whole result is in
// memory on return. Column names are replaced only when the statement yields a result set;
// otherwise the earlier names stay.
std::vector<Row> Statement::Execute(const std::vector<Param>& params) {
  MYSQL_STMT* stmt = impl_->stmt;
  // The library reads as many binds as the statement has placeholders, so a shorter list would
  // make it read past the end of the array.
  if (params.size() != ParamCount())
    throw MySqlError(CR_PARAMS_NOT_BOUND, "the statement takes " + std::to_string(ParamCount()) +
                                              " values, " + std::to_string(params.size()) +
                                              " were given");

  // Parameters: the binds point into `params`, which outlives the execute call.
  std::vector<MYSQL_BIND> in(params.size());
  // Sized once and never grown: the binds keep pointers to its elements, and a reallocation would
  // leave them dangling.
  std::vector<unsigned long> in_lengths(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    MYSQL_BIND& b = in[i];
    std::memset(&b, 0, sizeof b);
    const Param& p = params[i];
    if (const auto* n = std::get_if<std::int64_t>(&p)) {
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      // The bind structure serves input and output and so wants a non-const pointer; for a
      // parameter the library only reads through it.
      b.buffer = const_cast<std::int64_t*>(n);
    } else if (const auto* d = std::get_if<double>(&p)) {
      b.buffer_type = MYSQL_TYPE_DOUBLE;
      b.buffer = const_cast<double*>(d);
    } else if (const auto* s = std::get_if<std::string>(&p)) {
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = const_cast<char*>(s->data());
      // The length is given explicitly, so text holding zero bytes is sent whole.
      b.buffer_length = s->size();
      in_lengths[i] = s->size();
      b.length = &in_lengths[i];
    } else {
      b.buffer_type = MYSQL_TYPE_NULL;
    }
  }
  if (!in.empty() && mysql_stmt_bind_param(stmt, in.data())) ThrowFrom(stmt);
  if (mysql_stmt_execute(stmt) != 0) ThrowFrom(stmt);

  std::vector<Row> rows;
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
  if (!meta) {
    // Missing metadata means either a statement without a result set or a failure; the error
    // number decides which.
    if (mysql_stmt_errno(stmt) != 0) ThrowFrom(stmt);
    return rows;
  }
  const unsigned ncols = mysql_num_fields(meta);
  MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  columns_.clear();
  // The field array belongs to the metadata, so names, types and flags are taken from it before it
  // is freed below.
  for (unsigned c = 0; c < ncols; ++c) columns_.emplace_back(fields[c].name);

  // Result buffers by column kind: whole numbers and floats in their binary form, the
  // rest as text, grown when a value does not fit.
  struct Cell {
    std::int64_t i = 0;
    double d = 0;
    // First buffer for a text value; anything longer than 64 bytes is fetched a second time.
    std::string s = std::string(64, '\0');
    unsigned long length = 0;
    my_bool is_null = 0;
    my_bool error = 0;
  };
  // Must keep its size until the last fetch, as the binds point into these cells.
  std::vector<Cell> cells(ncols);
  std::vector<MYSQL_BIND> out(ncols);
  std::vector<enum_field_types> kinds(ncols);
  for (unsigned c = 0; c < ncols; ++c) {
    MYSQL_BIND& b = out[c];
    std::memset(&b, 0, sizeof b);
    kinds[c] = fields[c].type;
    if (IsWholeNumber(kinds[c])) {
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = &cells[c].i;
      b.is_unsigned = (fields[c].flags & UNSIGNED_FLAG) != 0;
    } else if (IsFloating(kinds[c])) {
      b.buffer_type = MYSQL_TYPE_DOUBLE;
      b.buffer = &cells[c].d;
    } else {
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = cells[c].s.data();
      b.buffer_length = cells[c].s.size();
    }
    // On a fetch this receives the value's full length even if the buffer was too small, which is
    // how truncation is found below.
    b.length = &cells[c].length;
    b.is_null = &cells[c].is_null;
    b.error = &cells[c].error;
  }
  mysql_free_result(meta);
  if (mysql_stmt_bind_result(stmt, out.data())) ThrowFrom(stmt);
  // Brings all rows to the client, which leaves the connection free for other statements while
  // they are read.
  if (mysql_stmt_store_result(stmt) != 0) ThrowFrom(stmt);

  for (;;) {
    int rc = mysql_stmt_fetch(stmt);
    if (rc == MYSQL_NO_DATA) break;
    // Only 1 is an error. MYSQL_DATA_TRUNCATED passes on to the column loop, which fetches the
    // long values again.
    if (rc == 1) {
      MySqlError error(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
      mysql_stmt_free_result(stmt);
      throw error;
    }
    Row row;
    row.reserve(ncols);
    for (unsigned c = 0; c < ncols; ++c) {
      Cell& cell = cells[c];
      // Tested first, because the buffers of a NULL column may still hold an earlier row's value.
      if (cell.is_null) {
        row.emplace_back();
      } else if (IsWholeNumber(kinds[c])) {
        row.emplace_back(cell.i);
      } else if (IsFloating(kinds[c])) {
        row.emplace_back(cell.d);
      } else if (cell.length <= cell.s.size()) {
        // Cut by length, since the buffer is shared by all rows: after "abcdef", a value "xy" has
        // length 2 and the old tail is left out.
        row.emplace_back(std::string(cell.s.data(), cell.length));
      } else {
        // Truncated: fetch this column again into a buffer of its full length.
        std::string whole(cell.length, '\0');
        MYSQL_BIND again;
        std::memset(&again, 0, sizeof again);
        unsigned long length = 0;
        again.buffer_type = MYSQL_TYPE_STRING;
        again.buffer = whole.data();
        again.buffer_length = whole.size();
        again.length = &length;
        // Reads column c of the current row from offset 0, so a 200-byte value arrives whole and
        // not just its missing 136 bytes.
        if (mysql_stmt_fetch_column(stmt, &again, c, 0) != 0) {
          MySqlError error(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
          mysql_stmt_free_result(stmt);
          throw error;
        }
        whole.resize(length);
        row.emplace_back(std::move(whole));
      }
    }
    rows.push_back(std::move(row));
  }
  // Releases the stored rows so the statement can be executed again.
  mysql_stmt_free_result(stmt);
  return rows;
}

}  // namespace toolkit::mysql
