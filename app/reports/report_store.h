#pragma once
// The stores report windows read their rows from. A report window is a view over a store:
// the store opens the rows for the window's choices and answers the lookups its calculated
// fields need; the window shows the rows, sums them and lays them out. A report family has
// its own store interface with an SQL store over the engine and a memory store (the fake
// the windows' tests run over without a file), as the registers have.
//
// ReportRows is what every store gives the frame: the one dataset the grid, the totals and
// the layouts read (open after a run, closed before the first), and Close, which ends the
// rows and any connection; the next open connects again. SqlReportRows is the frame's store
// for the windows that still run their own statements (through Query1 and Database1).
#include <memory>
#include <stdexcept>
#include <string>

#include "app/reports/report_database.h"
#include "platform/dataset/dataset.h"

namespace app::reports {

class ReportRows {
 public:
  virtual ~ReportRows() = default;
  virtual platform::dataset::TDataSet& Rows() = 0;
  virtual void Close() = 0;
};

// A window's own database component and its main query ("Query1").
class SqlReportRows final : public ReportRows {
 public:
  explicit SqlReportRows(const ReportContext& context);
  ~SqlReportRows() override;

  platform::dataset::TDataSet& Rows() override;
  void Close() override;
  vel::TVelQuery& Query() { return *query_; }
  ReportDatabase& Database() { return db_; }

 private:
  ReportDatabase db_;  // declared first: the query goes before its database
  std::unique_ptr<vel::TVelQuery> query_;
};

// What a memory store raises when a test has made it fail, as the engine raises a
// database error: the window shows it and stays usable.
class MemoryStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace app::reports
