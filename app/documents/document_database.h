#pragma once
// The document service's connection to the program's database file: a database component
// of its own and one query component through which every statement runs, opened
// multi-user beside the other workstations. Values reach the SQL only as named
// parameters.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dataset/value.h"

namespace vel {
class TVelDatabase;
class TVelQuery;
}  // namespace vel

namespace app::documents {

using Value = platform::dataset::Value;
using Params = std::vector<std::pair<std::string, Value>>;
// A result row: upper-case column name → value.
using ValueRow = std::map<std::string, Value>;

class DocumentDatabase {
 public:
  // Opens database_file shared (multi-user). max_connections 0 keeps the engine's default.
  explicit DocumentDatabase(const std::string& database_file, int32_t max_connections = 0);
  // Exec and StartTransaction are virtual so that a test can put another workstation's
  // write between two statements of a save; nothing else overrides them.
  virtual ~DocumentDatabase();
  DocumentDatabase(const DocumentDatabase&) = delete;
  DocumentDatabase& operator=(const DocumentDatabase&) = delete;

  // Runs a statement; the rows it affected.
  virtual int64_t Exec(const std::string& sql, const Params& params = {});
  std::vector<ValueRow> Select(const std::string& sql, const Params& params = {});

  // The highest key of a one-column index between low and high (inclusive), found by the
  // index itself rather than a scan; empty when the range holds none.
  std::string LastKeyInRange(const std::string& table, const std::string& index,
                             const std::string& low, const std::string& high);

  // The keys of a one-column index between low and high (inclusive): how many there are,
  // and the rows (the given columns) at positions first .. first+count-1 of that range in
  // key order. Both go through the index to the rows they need, so they cost the same
  // however many other rows the table holds.
  int64_t CountInRange(const std::string& table, const std::string& index, const std::string& low,
                       const std::string& high);
  std::vector<ValueRow> RowsInRange(const std::string& table, const std::string& index,
                                    const std::string& low, const std::string& high,
                                    int64_t first, int64_t count,
                                    const std::vector<std::string>& columns);

  // Whether the table has an index of that name (letter case ignored).
  bool HasIndex(const std::string& table, const std::string& index);

  // Sets column to value on the record of each key through the components' edit cycle,
  // over the table's unique one-column index: each record is locked while it is edited,
  // so a record another workstation holds makes the call throw (after the engine's
  // retries) instead of being overwritten, as an SQL UPDATE would. Run it inside a
  // transaction so a failure leaves nothing changed. A key without a record (deleted at
  // another workstation) has nothing to edit: the keys without one, in the order given,
  // empty when every key's record was edited. A caller must not commit a write that missed
  // a record it was asked to change, or it answers saved for a change it never made.
  [[nodiscard]] std::vector<std::string> EditByKey(const std::string& table,
                                                   const std::string& index,
                                                   const std::vector<std::string>& keys,
                                                   const std::string& column,
                                                   const Value& value);

  // The width in characters of each text column of a table, by upper-case column name, as
  // the file's schema defines it; read once per table and connection.
  const std::map<std::string, int32_t>& TextWidths(const std::string& table);

  virtual void StartTransaction();
  // Commits and flushes the file, so an acknowledged document survives a power cut.
  void Commit();
  void Rollback();
  bool InTransaction() const;

  vel::TVelDatabase& Database() { return *db_; }
  // The database component's name, for other components on this connection.
  const std::string& Name() const { return name_; }

 private:
  vel::TVelQuery& Prepared(const std::string& sql);
  void Run(vel::TVelQuery& query, const Params& params, bool open);

  std::string name_;
  std::unique_ptr<vel::TVelDatabase> db_;
  // A document save runs the same few statements again and again: each is parsed once and
  // kept prepared for the life of the connection.
  std::unordered_map<std::string, std::unique_ptr<vel::TVelQuery>> statements_;
  std::unordered_map<std::string, std::map<std::string, int32_t>> text_widths_;
};

// Text, number and integer of a row's column; empty/0 when absent or null. Fixed-width
// text comes back without its trailing blanks.
std::string TextOf(const ValueRow& row, const std::string& column);
double NumberOf(const ValueRow& row, const std::string& column);
int64_t IntegerOf(const ValueRow& row, const std::string& column);

}  // namespace app::documents
