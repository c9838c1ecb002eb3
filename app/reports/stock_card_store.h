#pragma once
// The store of the stock card (TrStock_Card): the product numbers that have any document
// line (purchase or sale), in number order, for the window's choice; the card of one
// product over a period (every line of the product with its header, made into the card by
// MakeStockCard); and the business record that heads the printed card. The card's rows
// stay in the window that ran it, so the store's dataset is never opened.
#include <string>
#include <vector>

#include "app/reports/report_runs.h"
#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace app::reports {

class StockCardStore : public ReportRows {
 public:
  virtual std::vector<std::string> CardProducts() = 0;
  // begin_key, end_key: yyyymmdd date keys (Buddhist-era year).
  virtual StockCard Card(const std::string& pro_no, const std::string& begin_key,
                         const std::string& end_key) = 0;
  virtual BusinessRecord Business() = 0;
};

class SqlStockCardStore final : public StockCardStore {
 public:
  explicit SqlStockCardStore(const ReportContext& context) : sql_(context) {}
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override { sql_.Close(); }
  std::vector<std::string> CardProducts() override;
  StockCard Card(const std::string& pro_no, const std::string& begin_key,
                 const std::string& end_key) override;
  BusinessRecord Business() override;

 private:
  SqlReportRows sql_;
};

class MemoryStockCardStore final : public StockCardStore {
 public:
  struct Line {
    long long auto_no = 0;  // the order of entry
    std::string pro_no, pro_name, pro_unit;
    double pro_qty = 0, price = 0;
  };
  struct Document {
    bool purchase = false;  // order0/order1, else invoice/invoice1
    std::string inv_no, inv_date, due_date, cust_no, cust_name;
    double sum_total = 0;
    int fg_ok = 0;
    std::vector<Line> lines;
  };

  MemoryStockCardStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override { rows_.Close(); }
  std::vector<std::string> CardProducts() override;
  StockCard Card(const std::string& pro_no, const std::string& begin_key,
                 const std::string& end_key) override;
  BusinessRecord Business() override;

  std::vector<Document> documents;
  BusinessRecord business;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet rows_;
};

}  // namespace app::reports
