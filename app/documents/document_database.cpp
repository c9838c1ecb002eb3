#include "app/documents/document_database.h"

#include <atomic>
#include <cctype>

#include "engine/components/database.h"
#include "engine/components/query/query.h"

namespace app::documents {

namespace pd = platform::dataset;

namespace {

// Each connection is a database component of its own, so each needs a name of its own.
std::string NextDatabaseName() {
  static std::atomic<int> next{0};
  return "KQDOC" + std::to_string(++next);
}

std::string Upper(std::string s) {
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
  query_ = std::make_unique<vel::TVelQuery>();
  query_->SetDatabaseName(name_);
}

DocumentDatabase::~DocumentDatabase() {
  query_.reset();
  try {
    db_->Close();
  } catch (...) {
    // Closing rolls back what was left open; nothing more can be done here.
  }
}

void DocumentDatabase::Run(const std::string& sql, const Params& params, bool open) {
  query_->Close();
  query_->SQL().Clear();
  query_->SQL().Add(sql);
  query_->Prepare();
  for (const auto& [name, value] : params) query_->ParamByName(name).SetValue(value);
  if (open) {
    query_->Open();
  } else {
    query_->ExecSQL();
  }
}

int64_t DocumentDatabase::Exec(const std::string& sql, const Params& params) {
  try {
    Run(sql, params, false);
  } catch (...) {
    query_->Unprepare();
    throw;
  }
  int64_t rows = query_->RowsAffected();
  query_->Unprepare();
  return rows;
}

std::vector<ValueRow> DocumentDatabase::Select(const std::string& sql, const Params& params) {
  std::vector<ValueRow> rows;
  try {
    Run(sql, params, true);
    for (query_->First(); !query_->Eof(); query_->Next()) {
      ValueRow row;
      for (int32_t i = 0; i < query_->FieldCount(); ++i) {
        const pd::TField& f = query_->Fields(i);
        row[Upper(f.FieldName())] = f.IsNull() ? Value::Null() : f.GetValue();
      }
      rows.push_back(std::move(row));
    }
  } catch (...) {
    query_->Close();
    query_->Unprepare();
    throw;
  }
  query_->Close();
  query_->Unprepare();
  return rows;
}

void DocumentDatabase::StartTransaction() { db_->StartTransaction(); }
void DocumentDatabase::Commit() { db_->Commit(/*flush=*/true); }
void DocumentDatabase::Rollback() {
  if (db_->InTransaction()) db_->Rollback();
}
bool DocumentDatabase::InTransaction() const { return db_->InTransaction(); }

std::string TextOf(const ValueRow& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end() || it->second.IsNull()) return {};
  std::string text = it->second.AsString();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

double NumberOf(const ValueRow& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end() || it->second.IsNull()) return 0;
  return it->second.AsFloat();
}

int64_t IntegerOf(const ValueRow& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end() || it->second.IsNull()) return 0;
  return it->second.AsLargeInt();
}

}  // namespace app::documents
