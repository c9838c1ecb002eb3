/*
 * Gives each report database object a connection under a name of its own and runs statements on
 * queries that reach it by that name. OpenStatement is the one path by which text and parameters
 * get to a query. The two map readers send their text through it on a query of their own, walk the
 * rows once and close it.
 */
#include "app/reports/report_database.h"

#include <atomic>

#include "engine/components/database.h"
#include "engine/components/query/query.h"

namespace app::reports {

namespace {

std::string NextName() {
  // The counter is atomic, so objects made on different threads still get different names. It is
  // raised before use, which makes the first name KQREP1.
  static std::atomic<int> next{0};
  return "KQREP" + std::to_string(++next);
}

bool HasParam(vel::TVelQuery& query, const std::string& name) {
  return query.Params().FindParam(name) != nullptr;
}

}  // namespace

ReportDatabase::ReportDatabase(const ReportContext& context)
    : context_(context), name_(NextName()), db_(std::make_unique<vel::TVelDatabase>()) {
  db_->SetDatabaseName(name_);
  db_->SetDatabaseFileName(context.database_file);
  if (context.max_connections > 0) db_->MaxConnections = context.max_connections;
  db_->MultiUser = context.multi_user;
  db_->Exclusive = false;
}

ReportDatabase::~ReportDatabase() {
  // An exception that left a destructor would end the program, so a failing close stops here.
  try {
    db_->Close();
  } catch (...) {
    // A read-only connection has nothing to lose when closing fails.
  }
}

bool ReportDatabase::Connected() const { return db_->Connected(); }

void ReportDatabase::Close() { db_->Close(); }

std::unique_ptr<vel::TVelQuery> ReportDatabase::NewQuery() const {
  auto query = std::make_unique<vel::TVelQuery>();
  query->SetDatabaseName(name_);
  query->SetReadOnly(true);
  return query;
}

void OpenStatement(vel::TVelQuery& query, const ReportStatement& statement,
                   const std::string& begin_key, const std::string& end_key) {
  query.Close();
  query.SQL().Clear();
  for (const std::string& line : statement.lines) query.SQL().Add(line);
  query.Prepare();
  // A key is bound only when the text names the parameter and the key is not empty. The
  // statement's own parameters below are bound without that check, so a statement should list only
  // those its text has.
  if (HasParam(query, "mBegin") && !begin_key.empty()) query.ParamByName("mBegin").SetAsString(begin_key);
  if (HasParam(query, "mEnd") && !end_key.empty()) query.ParamByName("mEnd").SetAsString(end_key);
  for (const auto& [name, value] : statement.params) query.ParamByName(name).SetAsString(value);
  query.Open();
}

std::map<std::string, std::string> ReadTextMap(const ReportDatabase& db, const std::string& sql) {
  std::map<std::string, std::string> map;
  auto query = db.NewQuery();
  OpenStatement(*query, ReportStatement{{sql}, {}});
  for (query->First(); !query->Eof(); query->Next())
    map.emplace(query->Fields(0).AsString(), query->Fields(1).AsString());
  query->Close();
  return map;
}

std::map<std::string, double> ReadNumberMap(const ReportDatabase& db, const std::string& sql) {
  std::map<std::string, double> map;
  auto query = db.NewQuery();
  OpenStatement(*query, ReportStatement{{sql}, {}});
  for (query->First(); !query->Eof(); query->Next())
    map.emplace(query->Fields(0).AsString(), query->Fields(1).AsFloat());
  query->Close();
  return map;
}

}  // namespace app::reports
