#pragma once
// The store of the salesperson commission list (TfSaleR): the sales documents whose
// delivery date (or due date) key lies in a period, both ends included, each with its
// salesperson's row (a document whose salesperson is gone keeps its row with no rate), in
// document-number order: INV_NO, INV_DATE, DUE_DATE, CUST_NAME, TOTAL, SALE_NO,
// SALE_NAME (the document's), SALE_COM (the salesperson's rate in percent). One
// salesperson is chosen by the name the document carries. And the names the documents
// of a period carry, each once, in name order, for the choice of one salesperson.
#include <memory>
#include <string>
#include <vector>

#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace app::reports {

class CommissionStore : public ReportRows {
 public:
  // begin_key, end_key: yyyymmdd date keys (Buddhist-era year). one false: every
  // salesperson, sale_name unused.
  virtual void OpenDocuments(bool due_date, bool one, const std::string& sale_name,
                             const std::string& begin_key, const std::string& end_key) = 0;
  // The empty name left out.
  virtual std::vector<std::string> SalespersonNames(bool due_date, const std::string& begin_key,
                                                    const std::string& end_key) = 0;
};

class SqlCommissionStore final : public CommissionStore {
 public:
  explicit SqlCommissionStore(const ReportContext& context) : sql_(context) {}
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override { sql_.Close(); }
  void OpenDocuments(bool due_date, bool one, const std::string& sale_name,
                     const std::string& begin_key, const std::string& end_key) override;
  std::vector<std::string> SalespersonNames(bool due_date, const std::string& begin_key,
                                            const std::string& end_key) override;

 private:
  SqlReportRows sql_;
};

class MemoryCommissionStore final : public CommissionStore {
 public:
  struct Document {
    std::string inv_no, inv_date, due_date, cust_name;  // dates "dd/mm/yyyy"
    double total = 0;
    std::string sale_no, sale_name;  // empty: none
  };
  struct Salesperson {
    std::string sale_no;
    double sale_com = 0;
  };

  MemoryCommissionStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override { rows_.Close(); }
  void OpenDocuments(bool due_date, bool one, const std::string& sale_name,
                     const std::string& begin_key, const std::string& end_key) override;
  std::vector<std::string> SalespersonNames(bool due_date, const std::string& begin_key,
                                            const std::string& end_key) override;

  std::vector<Document> documents;
  std::vector<Salesperson> salespersons;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  std::vector<const Document*> InPeriod(bool due_date, const std::string& begin_key,
                                        const std::string& end_key) const;
  platform::dataset::RowsDataSet rows_;
};

}  // namespace app::reports
