#pragma once
// The store of the history windows (Trep_history_pro, Trep_history_na,
// Trep_history_group): the posted lines of a period (purchases into stock, STK_POST 2, of
// document types "3" and "4"; sales, STK_POST 1, of types "1" and "2") of products the
// register holds, one row each with the product's columns (pro_no, pro_name, pro_group),
// the line's (pro_qty, price, total), its document's (inv_no, inv_date, cust_no,
// cust_name) and the date key FInv_Date. A period is the documents whose date key lies
// between the two keys, both included. One product (by number), one party (by the name on
// the document) or one group may be chosen; a line whose party name or product group is
// empty is never chosen. Sort 0 by date key, 1 by document number, 2 by quantity, 3 by
// unit price; rows with equal keys come in no set order.
//
// Beside the rows, the pick list the window chooses from: every product (Pro_No, Pro_Name)
// or every supplier or customer (cust_No, cust_Name), in the register's order.
#include <optional>
#include <string>
#include <vector>

#include "app/reports/report_sql.h"
#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace vel {
class TVelQuery;
}

namespace app::reports {

class HistoryStore : public ReportRows {
 public:
  virtual void OpenHistory(HistoryBy by, bool purchases, bool one, int sort,
                           const std::string& chosen, const std::string& begin_key,
                           const std::string& end_key) = 0;
  // The products (by Product or Group) or the parties of purchases or sales (by Party).
  virtual void OpenList(HistoryBy by, bool purchases) = 0;
  virtual platform::dataset::TDataSet& List() = 0;
};

class SqlHistoryStore final : public HistoryStore {
 public:
  explicit SqlHistoryStore(const ReportContext& context);
  ~SqlHistoryStore() override;
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override;
  void OpenHistory(HistoryBy by, bool purchases, bool one, int sort, const std::string& chosen,
                   const std::string& begin_key, const std::string& end_key) override;
  void OpenList(HistoryBy by, bool purchases) override;
  platform::dataset::TDataSet& List() override;

 private:
  SqlReportRows sql_;  // declared first: the list's query goes before its database
  std::unique_ptr<vel::TVelQuery> list_;
};

class MemoryHistoryStore final : public HistoryStore {
 public:
  struct Product {
    std::string pro_no, pro_name;
    std::optional<std::string> pro_group;  // nullopt: NULL
  };
  struct Party {
    std::string cust_no, cust_name;
  };
  struct Line {
    std::string pro_no;
    double pro_qty = 0, price = 0, total = 0;
    double stk_post = 0;  // 1 posted as a sale, 2 into stock
  };
  struct Document {
    bool purchase = false;  // order0/order1, else invoice/invoice1
    std::string inv_no, inv_date, cust_no;
    std::optional<std::string> cust_name;
    std::vector<Line> lines;
  };

  // The list's columns are the products' or the parties', as the window by chooses from.
  explicit MemoryHistoryStore(HistoryBy by);
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override;
  void OpenHistory(HistoryBy by, bool purchases, bool one, int sort, const std::string& chosen,
                   const std::string& begin_key, const std::string& end_key) override;
  void OpenList(HistoryBy by, bool purchases) override;
  platform::dataset::TDataSet& List() override { return list_; }

  std::vector<Product> products;
  std::vector<Party> customers, suppliers;
  std::vector<Document> documents;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet rows_;
  platform::dataset::RowsDataSet list_;
};

}  // namespace app::reports
