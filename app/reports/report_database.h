#pragma once
// The database component of one report window, and the queries it runs.
//
// Each window owns one: a database component under a name of its own (two windows of one
// class never share a connection or a query), connected on the first query and closed
// with the window. Queries are read-only; every run closes the query, replaces its text,
// prepares it, binds the parameters as text and opens it.
#include <map>
#include <memory>
#include <string>

#include "app/reports/report_sql.h"

namespace vel {
class TVelDatabase;
class TVelQuery;
}  // namespace vel

namespace app::reports {

// What a report window needs from the program: where the data is and how to connect.
struct ReportContext {
  std::string database_file;
  // Slots of a file this connection would make; an existing file keeps its own (0: the
  // engine's default).
  int max_connections = 0;
  bool multi_user = true;
  std::string data_folder;  // ends with a path separator; CSV exports go here
};

class ReportDatabase {
 public:
  explicit ReportDatabase(const ReportContext& context);
  ~ReportDatabase();
  ReportDatabase(const ReportDatabase&) = delete;
  ReportDatabase& operator=(const ReportDatabase&) = delete;

  const std::string& name() const { return name_; }
  const ReportContext& context() const { return context_; }
  bool Connected() const;
  // Closes every query and the connection; the next query connects again.
  void Close();

  // A read-only query on this component, owned by the caller.
  std::unique_ptr<vel::TVelQuery> NewQuery() const;

 private:
  ReportContext context_;
  std::string name_;
  std::unique_ptr<vel::TVelDatabase> db_;
};

// Runs a statement on a query: Close, the lines, Prepare, mBegin/mEnd (when the text has
// them) and the statement's own parameters, Open.
void OpenStatement(vel::TVelQuery& query, const ReportStatement& statement,
                   const std::string& begin_key = {}, const std::string& end_key = {});

// code -> value of the first two columns of a statement's rows (read once per run; a code
// that occurs twice keeps its first row, as a lookup of the first row found would).
std::map<std::string, std::string> ReadTextMap(const ReportDatabase& db, const std::string& sql);
std::map<std::string, double> ReadNumberMap(const ReportDatabase& db, const std::string& sql);

}  // namespace app::reports
