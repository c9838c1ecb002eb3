#pragma once
// The store of income and expense (Tprofit) and of its monthly chart (Tgraph_profit): the
// document headers of every sale (invoice) or every purchase into stock (order0) whose
// date key lies in a period, both ends included, one row each (inv_no, inv_date,
// sum_total): in the order they are stored, or by the date text ("dd/mm/yyyy", compared
// as text) for the chart.
#include <string>
#include <vector>

#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace app::reports {

class IncomeStore : public ReportRows {
 public:
  // begin_key, end_key: yyyymmdd date keys (Buddhist-era year).
  virtual void OpenTotals(bool purchases, bool by_date_text, const std::string& begin_key,
                          const std::string& end_key) = 0;
};

class SqlIncomeStore final : public IncomeStore {
 public:
  explicit SqlIncomeStore(const ReportContext& context) : sql_(context) {}
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override { sql_.Close(); }
  void OpenTotals(bool purchases, bool by_date_text, const std::string& begin_key,
                  const std::string& end_key) override;

 private:
  SqlReportRows sql_;
};

class MemoryIncomeStore final : public IncomeStore {
 public:
  struct Document {
    bool purchase = false;  // order0 (purchases) or invoice (sales)
    std::string inv_no, inv_date;
    double sum_total = 0;
  };

  MemoryIncomeStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override { rows_.Close(); }
  void OpenTotals(bool purchases, bool by_date_text, const std::string& begin_key,
                  const std::string& end_key) override;

  std::vector<Document> documents;  // in the order they are stored
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet rows_;
};

}  // namespace app::reports
