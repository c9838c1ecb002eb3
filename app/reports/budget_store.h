#pragma once
// The store of the average-price analysis (TRproduct_Budget): every product of the
// register (pro_no, pro_name) by name (sort 0) or number (1), the posted quantities and
// line totals of every product (read once per run, by the one rule of app/stock), and the
// business name that heads the printed analysis.
#include <string>
#include <vector>

#include "app/reports/report_runs.h"
#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace app::reports {

class BudgetStore : public ReportRows {
 public:
  virtual void OpenProducts(int sort) = 0;
  virtual StockSums PostedSums() = 0;
  // The first business record's name; empty when there is none.
  virtual std::string BusinessName() = 0;
};

class SqlBudgetStore final : public BudgetStore {
 public:
  explicit SqlBudgetStore(const ReportContext& context) : sql_(context) {}
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override { sql_.Close(); }
  void OpenProducts(int sort) override;
  StockSums PostedSums() override;
  std::string BusinessName() override;

 private:
  SqlReportRows sql_;
};

class MemoryBudgetStore final : public BudgetStore {
 public:
  struct Product {
    std::string pro_no, pro_name;
  };

  MemoryBudgetStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override { rows_.Close(); }
  void OpenProducts(int sort) override;
  StockSums PostedSums() override;
  std::string BusinessName() override;

  std::vector<Product> products;
  StockSums sums;
  std::string business_name;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet rows_;
};

}  // namespace app::reports
