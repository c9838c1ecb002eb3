#pragma once
// The store of the best-seller rankings (TBest_Sale, TBest_Buy): every sales or purchase
// line ever stored, grouped by product number and name, one row per group (pro_no,
// pro_name, c_pro_no the count of lines, s_price the sum of the line totals, s_qty the
// sum of the quantities), largest first by quantity or by value.
#include <string>
#include <vector>

#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace app::reports {

class RankingStore : public ReportRows {
 public:
  virtual void OpenRanking(bool purchases, bool by_value) = 0;
};

class SqlRankingStore final : public RankingStore {
 public:
  explicit SqlRankingStore(const ReportContext& context) : sql_(context) {}
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override { sql_.Close(); }
  void OpenRanking(bool purchases, bool by_value) override;

 private:
  SqlReportRows sql_;
};

class MemoryRankingStore final : public RankingStore {
 public:
  struct Line {
    bool purchase = false;  // order1 (purchases) or invoice1 (sales)
    std::string pro_no, pro_name;
    double pro_qty = 0, total = 0;
  };

  MemoryRankingStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override { rows_.Close(); }
  void OpenRanking(bool purchases, bool by_value) override;

  std::vector<Line> lines;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet rows_;
};

}  // namespace app::reports
