#pragma once
// The store of the VAT reports (TsTax, TbTax): the documents of one calendar month that
// carry VAT, one row each (inv_date, inv_no, cust_name, total, tax) in document-number
// order, and the business record that heads the report. A document carries VAT when the
// fifth character of its number is "2" (a sale) or "4" (a purchase into stock); the month
// is the "mm" and the year the Buddhist-era "yyyy" of its "dd/mm/yyyy" date.
#include <string>
#include <vector>

#include "app/reports/report_runs.h"
#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace app::reports {

class TaxStore : public ReportRows {
 public:
  // Opens the rows of a month ("12") of a year ("2551"): purchases or sales.
  virtual void OpenMonth(bool purchases, const std::string& year, const std::string& month) = 0;
  // The first business record; empty texts when there is none.
  virtual BusinessRecord Business() = 0;
};

class SqlTaxStore final : public TaxStore {
 public:
  explicit SqlTaxStore(const ReportContext& context) : sql_(context) {}
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override { sql_.Close(); }
  void OpenMonth(bool purchases, const std::string& year, const std::string& month) override;
  BusinessRecord Business() override;

 private:
  SqlReportRows sql_;
};

class MemoryTaxStore final : public TaxStore {
 public:
  struct Document {
    bool purchase = false;  // order0 (purchases) or invoice (sales)
    std::string inv_date, inv_no, cust_name;
    double total = 0, tax = 0;
  };

  MemoryTaxStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override { rows_.Close(); }
  void OpenMonth(bool purchases, const std::string& year, const std::string& month) override;
  BusinessRecord Business() override;

  std::vector<Document> documents;
  BusinessRecord business;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet rows_;
};

}  // namespace app::reports
