#pragma once
// The store of the delivery status list (Tr_status_send): the sales documents whose date
// key lies in a period, both ends included, of one tax type (document type digit "1"
// lump-sum or "2" VAT), of one delivery status (fg_send "0" to "3") or of any, one row
// each (inv_no, inv_date, cust_no, cust_disc, fg_send) ordered by document number, date
// text, customer or status; and the customer names the list shows, read once per run.
#include <map>
#include <string>
#include <vector>

#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace app::reports {

class DeliveryStatusStore : public ReportRows {
 public:
  // tax_index 0 lump-sum, 1 VAT; status_index 0..3, any other for every status;
  // order_index 0 number, 1 date, 2 customer, 3 status. begin_key, end_key: yyyymmdd
  // date keys (Buddhist-era year).
  virtual void OpenDocuments(int tax_index, int status_index, int order_index,
                             const std::string& begin_key, const std::string& end_key) = 0;
  // Customer number -> name.
  virtual std::map<std::string, std::string> CustomerNames() = 0;
};

class SqlDeliveryStatusStore final : public DeliveryStatusStore {
 public:
  explicit SqlDeliveryStatusStore(const ReportContext& context) : sql_(context) {}
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override { sql_.Close(); }
  void OpenDocuments(int tax_index, int status_index, int order_index,
                     const std::string& begin_key, const std::string& end_key) override;
  std::map<std::string, std::string> CustomerNames() override;

 private:
  SqlReportRows sql_;
};

class MemoryDeliveryStatusStore final : public DeliveryStatusStore {
 public:
  struct Document {
    std::string inv_no, inv_date, cust_no;  // date "dd/mm/yyyy"
    double cust_disc = 0;
    std::string fg_send;
  };

  MemoryDeliveryStatusStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override { rows_.Close(); }
  void OpenDocuments(int tax_index, int status_index, int order_index,
                     const std::string& begin_key, const std::string& end_key) override;
  std::map<std::string, std::string> CustomerNames() override;

  std::vector<Document> documents;  // in the order they are stored
  std::map<std::string, std::string> names;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet rows_;
};

}  // namespace app::reports
