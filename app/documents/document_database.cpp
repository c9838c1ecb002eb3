/*
 * Runs SQL and direct index lookups over one multi-user database component. Exec and Select share
 * a cache of prepared queries, while the table methods each open a short-lived table component
 * that finds the connection by its name. The constructor must therefore name and open the database
 * before anything else runs. Select and RowsInRange return rows as maps, which TextOf, NumberOf
 * and IntegerOf read with null and absent columns as empty or zero.
 */
#include "app/documents/document_database.h"

#include <atomic>
#include <cctype>

#include "engine/components/database.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"

namespace app::documents {

namespace pd = platform::dataset;

namespace {

// Each connection is a database component of its own, so each needs a name of its own.
std::string NextDatabaseName() {
  // Atomic, so connections made on different threads still get different names; the first is
  // KQDOC1.
  static std::atomic<int> next{0};
  return "KQDOC" + std::to_string(++next);
}

// A table component of the connection, in the order of one of its indexes, open.
void OpenOnIndex(vel::TVelTable& table, const std::string& database, const std::string& name,
                 const std::string& index) {
  // The index is named before Open because the callers' SetRange and GetIndexField(0) work on the
  // index in force.
  table.SetDatabaseName(database);
  table.SetTableName(name);
  table.SetIndexName(index);
  table.Open();
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed: toupper is undefined for a negative char, which a
  // non-ASCII byte can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

DocumentDatabase::DocumentDatabase(const std::string& database_file, int32_t max_connections)
    : name_(NextDatabaseName()), db_(std::make_unique<vel::TVelDatabase>()) {
  db_->SetDatabaseName(name_);
  db_->SetDatabaseFileName(database_file);
  db_->MultiUser = true;
  if (max_connections > 0) db_->MaxConnections = max_connections;
  db_->Open();
}

DocumentDatabase::~DocumentDatabase() {
  // The queries use the connection, so they are destroyed while it is still open; left to the
  // member destructors they would go only after Close.
  statements_.clear();
  try {
    db_->Close();
  } catch (...) {
    // Closing rolls back what was left open; nothing more can be done here.
  }
}

// The cache key is the exact SQL text and nothing is evicted, so a value written into the text
// instead of a parameter would add one more prepared query per value.
vel::TVelQuery& DocumentDatabase::Prepared(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return *it->second;
  auto query = std::make_unique<vel::TVelQuery>();
  query->SetDatabaseName(name_);
  query->SQL().Add(sql);
  // Run again and again: its tables stay open between runs, giving their locks back to
  // the other workstations meanwhile.
  query->KeepTablesOpen = true;
  query->Prepare();
  // Stored only after Prepare succeeded: a statement that throws there is not cached and is built
  // afresh next time.
  return *statements_.emplace(sql, std::move(query)).first->second;
}

void DocumentDatabase::Run(vel::TVelQuery& query, const Params& params, bool open) {
  // The query is shared by all runs of its text, so an earlier result is closed before new
  // parameters go in. Only the parameters passed are set here, so a caller gives every one each
  // time.
  query.Close();
  for (const auto& [name, value] : params) query.ParamByName(name).SetValue(value);
  if (open) {
    query.Open();
  } else {
    query.ExecSQL();
  }
}

int64_t DocumentDatabase::Exec(const std::string& sql, const Params& params) {
  vel::TVelQuery& query = Prepared(sql);
  Run(query, params, false);
  return query.RowsAffected();
}

std::vector<ValueRow> DocumentDatabase::Select(const std::string& sql, const Params& params) {
  vel::TVelQuery& query = Prepared(sql);
  std::vector<ValueRow> rows;
  try {
    Run(query, params, true);
    std::vector<std::string> names;
    // Names are upper-cased once for all rows. Two result columns whose names differ only in case
    // share one map entry, and the later one wins.
    for (int32_t i = 0; i < query.FieldCount(); ++i) names.push_back(Upper(query.Fields(i).FieldName()));
    for (query.First(); !query.Eof(); query.Next()) {
      ValueRow row;
      for (int32_t i = 0; i < query.FieldCount(); ++i) {
        const pd::TField& f = query.Fields(i);
        row[names[static_cast<size_t>(i)]] = f.IsNull() ? Value::Null() : f.GetValue();
      }
      rows.push_back(std::move(row));
    }
  } catch (...) {
    // The query outlives this call in the cache, so a failure part-way must not leave its result
    // open.
    query.Close();
    throw;
  }
  // Closed at once: an open result would keep the tables' read locks from other stations.
  query.Close();
  return rows;
}

std::string DocumentDatabase::LastKeyInRange(const std::string& table_name,
                                             const std::string& index_name,
                                             const std::string& low, const std::string& high) {
  vel::TVelTable table;
  OpenOnIndex(table, name_, table_name, index_name);
  table.SetRange({Value::Text(low)}, {Value::Text(high)});
  // Lands on the range's highest key: with A001, A003 and A007 between A000 and A999, it is A007.
  table.Last();
  std::string key;
  if (!table.IsEmpty()) {
    const pd::TField& f = table.GetIndexField(0);
    // A null key is left as an empty text, the same answer as for an empty range.
    if (!f.IsNull()) key = f.AsString();
  }
  table.Close();
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

int64_t DocumentDatabase::CountInRange(const std::string& table_name,
                                       const std::string& index_name, const std::string& low,
                                       const std::string& high) {
  vel::TVelTable table;
  OpenOnIndex(table, name_, table_name, index_name);
  table.SetRange({Value::Text(low)}, {Value::Text(high)});
  int64_t n = table.IsEmpty() ? 0 : table.RecordCount();
  table.Close();
  return n;
}

std::vector<ValueRow> DocumentDatabase::RowsInRange(const std::string& table_name,
                                                    const std::string& index_name,
                                                    const std::string& low, const std::string& high,
                                                    int64_t first, int64_t count,
                                                    const std::vector<std::string>& columns) {
  std::vector<ValueRow> rows;
  vel::TVelTable table;
  OpenOnIndex(table, name_, table_name, index_name);
  try {
    table.SetRange({Value::Text(low)}, {Value::Text(high)});
    if (!table.IsEmpty() && first >= 0 && count > 0) {
      // Record numbers start at 1 and first at 0: first 64 with count 64 reads records 65 to 128,
      // or fewer if the range ends sooner.
      table.SetRecNo(first + 1);
      for (int64_t i = 0; i < count && !table.Eof(); ++i) {
        ValueRow row;
        for (const std::string& c : columns) {
          const pd::TField& f = table.FieldByName(c);
          // Keyed by the name as the caller spelled it, not upper-cased as in Select.
          row[c] = f.IsNull() ? Value::Null() : f.GetValue();
        }
        rows.push_back(std::move(row));
        table.Next();
      }
    }
  } catch (...) {
    table.Close();
    throw;
  }
  table.Close();
  return rows;
}

bool DocumentDatabase::HasIndex(const std::string& table_name, const std::string& index_name) {
  vel::TVelTable table;
  // No index is selected for this open, since the one asked about may not exist.
  table.SetDatabaseName(name_);
  table.SetTableName(table_name);
  table.SetReadOnly(true);
  table.Open();
  bool found = false;
  const pd::TIndexDefs& defs = table.IndexDefs();
  for (int32_t i = 0; i < defs.Count() && !found; ++i) found = Upper(defs[i].Name) == Upper(index_name);
  table.Close();
  return found;
}

std::vector<std::string> DocumentDatabase::EditByKey(const std::string& table_name,
                                                     const std::string& index_name,
                                                     const std::vector<std::string>& keys,
                                                     const std::string& column,
                                                     const Value& value) {
  vel::TVelTable table;
  OpenOnIndex(table, name_, table_name, index_name);
  std::vector<std::string> missing;
  try {
    for (const std::string& key : keys) {
      // Equal bounds narrow the range to this one key.
      table.SetRange({Value::Text(key)}, {Value::Text(key)});
      table.First();
      if (table.IsEmpty()) {
        // A missing key does not stop the loop: the other keys are still edited and posted, and
        // undoing them is left to the caller's transaction.
        missing.push_back(key);
        continue;
      }
      table.Edit();
      table.FieldByName(column).SetValue(value);
      table.Post();
    }
  } catch (...) {
    // Any state but browse means a record is still being edited; the edit is dropped before the
    // table closes.
    if (table.State() != pd::TDataSetState::dsBrowse) table.Cancel();
    table.Close();
    throw;
  }
  table.Close();
  return missing;
}

const std::map<std::string, int32_t>& DocumentDatabase::TextWidths(const std::string& table_name) {
  const std::string key = Upper(table_name);
  auto it = text_widths_.find(key);
  if (it != text_widths_.end()) return it->second;
  vel::TVelTable table;
  table.SetDatabaseName(name_);
  table.SetTableName(table_name);
  table.SetReadOnly(true);
  table.Open();
  std::map<std::string, int32_t> widths;
  const pd::TFieldDefs& defs = table.FieldDefs();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const pd::TFieldDef& def = defs[i];
    // Columns of other types get no entry, so a caller must expect a name to be absent.
    if (def.DataType == pd::ftString || def.DataType == pd::ftFixedChar ||
        def.DataType == pd::ftWideString)
      widths[Upper(def.Name)] = def.Size;
  }
  table.Close();
  // The reference returned stays valid when other tables are added, as an unordered_map does not
  // move its elements.
  return text_widths_.emplace(key, std::move(widths)).first->second;
}

void DocumentDatabase::StartTransaction() { db_->StartTransaction(); }
void DocumentDatabase::Commit() { db_->Commit(/*flush=*/true); }
void DocumentDatabase::Rollback() {
  // Without an open transaction this does nothing, so a failure path may call it even if the start
  // itself failed.
  if (db_->InTransaction()) db_->Rollback();
}
bool DocumentDatabase::InTransaction() const { return db_->InTransaction(); }

std::string TextOf(const ValueRow& row, const std::string& column) {
  auto it = row.find(column);
  // The lookup is case-sensitive, so the column is given as the row's keys have it.
  if (it == row.end() || it->second.IsNull()) return {};
  std::string text = it->second.AsString();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

double NumberOf(const ValueRow& row, const std::string& column) {
  auto it = row.find(column);
  // Null, absent and a stored 0 all read as 0; a caller that must tell them apart looks at the row
  // itself.
  if (it == row.end() || it->second.IsNull()) return 0;
  return it->second.AsFloat();
}

int64_t IntegerOf(const ValueRow& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end() || it->second.IsNull()) return 0;
  return it->second.AsLargeInt();
}

}  // namespace app::documents
