#include "app/reports/report_store.h"

#include "engine/components/query/query.h"

namespace app::reports {

SqlReportRows::SqlReportRows(const ReportContext& context) : db_(context), query_(db_.NewQuery()) {
  query_->Name = "Query1";
}

SqlReportRows::~SqlReportRows() {
  try {
    query_->Close();
  } catch (...) {
    // Nothing was changed through a read-only query; a failed close loses nothing, and a
    // destructor must not throw.
  }
}

platform::dataset::TDataSet& SqlReportRows::Rows() { return *query_; }

void SqlReportRows::Close() {
  query_->Close();
  db_.Close();
}

}  // namespace app::reports
