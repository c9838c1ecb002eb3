#pragma once
// The store of the customer register (TCustLBL): the list of candidate values of a choice
// (Rows, the grid's list) and the chosen customers (Selection, the grid's selection and
// the data of both reports).
//
// Choices: 0 code, 1 name, 2 province (CUST_ADD4), 3 fifth address line (CUST_ADD5),
// 4 grade (CUST_GROUP). The list of choices 0 and 1 is every customer's CUST_NO and
// CUST_NAME ordered by the choice's column; of choices 2 to 4 the distinct values of the
// column in order. The selection is every customer, all columns, ordered by the choice's
// column, whose column starts with edit2 (choices 1 and 2: a LIKE prefix) or lies between
// the two texts (the smaller first, compared byte by byte; equal texts take edit1 first;
// an empty text is bound as NULL, so a range with an empty end selects no one).
#include <memory>
#include <string>
#include <vector>

#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace vel {
class TVelQuery;
}

namespace app::reports {

class CustomerRegisterStore : public ReportRows {
 public:
  virtual void OpenList(int choice) = 0;
  virtual void OpenSelection(int choice, const std::string& edit1, const std::string& edit2) = 0;
  // The chosen customers; open after OpenSelection.
  virtual platform::dataset::TDataSet& Selection() = 0;
};

class SqlCustomerRegisterStore final : public CustomerRegisterStore {
 public:
  explicit SqlCustomerRegisterStore(const ReportContext& context);
  ~SqlCustomerRegisterStore() override;
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  platform::dataset::TDataSet& Selection() override;
  void Close() override;
  void OpenList(int choice) override;
  void OpenSelection(int choice, const std::string& edit1, const std::string& edit2) override;

 private:
  SqlReportRows sql_;  // declared first: the selection query goes before its database
  std::unique_ptr<vel::TVelQuery> selection_;
};

class MemoryCustomerRegisterStore final : public CustomerRegisterStore {
 public:
  // The customer columns the register shows and prints; an empty text stands for NULL,
  // as a register leaves an unfilled column.
  struct Customer {
    std::string cust_no, cust_name, add1, add2, add4, add5, zip, group;
    std::string send_name, send_add1, send_add2, send_add4, send_zip;
  };

  MemoryCustomerRegisterStore();
  platform::dataset::TDataSet& Rows() override { return list_; }
  platform::dataset::TDataSet& Selection() override { return selection_; }
  void Close() override;
  void OpenList(int choice) override;
  void OpenSelection(int choice, const std::string& edit1, const std::string& edit2) override;

  std::vector<Customer> customers;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet list_;
  platform::dataset::RowsDataSet selection_;
};

}  // namespace app::reports
