#pragma once
// The store of the first look at gross profit (Trep_profit): the sales lines of a period
// (inv_no, inv_date, PRO_NO, PRO_NAME, PRO_QTY, UNIT_PRICE) in document then line order,
// a period being the documents whose date key lies between the two keys, both included;
// and each product's cost, its mean purchase price (pro_rprice).
#include <map>
#include <string>
#include <vector>

#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace app::reports {

class ProfitStore : public ReportRows {
 public:
  // begin_key, end_key: yyyymmdd date keys (Buddhist-era year).
  virtual void OpenSaleLines(const std::string& begin_key, const std::string& end_key) = 0;
  // Product number -> pro_rprice.
  virtual std::map<std::string, double> ProductCosts() = 0;
};

class SqlProfitStore final : public ProfitStore {
 public:
  explicit SqlProfitStore(const ReportContext& context) : sql_(context) {}
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override { sql_.Close(); }
  void OpenSaleLines(const std::string& begin_key, const std::string& end_key) override;
  std::map<std::string, double> ProductCosts() override;

 private:
  SqlReportRows sql_;
};

class MemoryProfitStore final : public ProfitStore {
 public:
  struct Line {
    std::string inv_no, inv_date;  // the document's number and "dd/mm/yyyy" date
    int line = 0;                  // the line's order within its document
    std::string pro_no, pro_name;
    double pro_qty = 0, unit_price = 0;
  };

  MemoryProfitStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override { rows_.Close(); }
  void OpenSaleLines(const std::string& begin_key, const std::string& end_key) override;
  std::map<std::string, double> ProductCosts() override;

  std::vector<Line> lines;
  std::map<std::string, double> costs;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet rows_;
};

}  // namespace app::reports
