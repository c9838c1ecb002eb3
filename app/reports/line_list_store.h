#pragma once
// The store of the lists of document lines (Trbuy_sale_lod, Trbuy_sale_time,
// Trbuy_sale_name): each line of a period with its document's header columns (inv_no,
// inv_date, inv_time, cust_no, cust_disc, sale_no, sale_name) and its own (AUTO, PRO_NO,
// PRO_NAME, PRO_UNIT, PRO_QTY, UNIT_PRICE, DISCOUNT_1, PRICE, TAX_1, TOTAL_1), the lines
// of a document together in the order they were entered. A period is the documents whose
// date key lies between the two keys, both included.
//
// The purchase and sales list reads the lines of one document type (mode 0 purchases:
// "3" lump-sum, "4" VAT; mode 1 sales: "1" lump-sum, "2" VAT, by the fifth character of
// the number) and beside them the header discounts of the same documents, also of those
// without lines. The sales lists by time and by salesperson read the sales of every type,
// narrowed by the time of saving (text compared, both ends included) or by salesperson
// (choice 0 the code equal to the text, 1 the name starting with it, 2 all). A document
// without a time or salesperson is left out by any narrowing and kept by "all".
#include <optional>
#include <string>
#include <vector>

#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace vel {
class TVelQuery;
}

namespace app::reports {

class LineListStore : public ReportRows {
 public:
  // mode 0 purchases, 1 sales; tax_index 0 lump-sum, 1 VAT. Opens Rows() and Discounts().
  virtual void OpenTypeLines(int mode, int tax_index, const std::string& begin_key,
                             const std::string& end_key) = 0;
  // The header discounts (column discount) of the last OpenTypeLines.
  virtual platform::dataset::TDataSet& Discounts() = 0;
  virtual void OpenSalesByTime(const std::string& begin_key, const std::string& end_key,
                               bool all_times, const std::string& from_time,
                               const std::string& to_time) = 0;
  virtual void OpenSalesByPerson(const std::string& begin_key, const std::string& end_key,
                                 int choice, const std::string& text) = 0;
};

class SqlLineListStore final : public LineListStore {
 public:
  explicit SqlLineListStore(const ReportContext& context);
  ~SqlLineListStore() override;
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override;
  void OpenTypeLines(int mode, int tax_index, const std::string& begin_key,
                     const std::string& end_key) override;
  platform::dataset::TDataSet& Discounts() override;
  void OpenSalesByTime(const std::string& begin_key, const std::string& end_key, bool all_times,
                       const std::string& from_time, const std::string& to_time) override;
  void OpenSalesByPerson(const std::string& begin_key, const std::string& end_key, int choice,
                         const std::string& text) override;

 private:
  SqlReportRows sql_;  // declared first: the discounts' query goes before its database
  std::unique_ptr<vel::TVelQuery> discounts_;
};

class MemoryLineListStore final : public LineListStore {
 public:
  struct Line {
    long long auto_no = 0;  // the order of entry
    std::string pro_no, pro_name, pro_unit;
    double pro_qty = 0, unit_price = 0, discount_1 = 0, price = 0, tax_1 = 0, total_1 = 0;
  };
  struct Document {
    bool purchase = false;  // order0/order1, else invoice/invoice1
    std::string inv_no, inv_date;  // the number and its "dd/mm/yyyy" date
    std::optional<std::string> inv_time, sale_no, sale_name;  // nullopt: NULL
    std::string cust_no;
    double cust_disc = 0, discount = 0;
    std::vector<Line> lines;
  };

  MemoryLineListStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override;
  void OpenTypeLines(int mode, int tax_index, const std::string& begin_key,
                     const std::string& end_key) override;
  platform::dataset::TDataSet& Discounts() override { return discounts_; }
  void OpenSalesByTime(const std::string& begin_key, const std::string& end_key, bool all_times,
                       const std::string& from_time, const std::string& to_time) override;
  void OpenSalesByPerson(const std::string& begin_key, const std::string& end_key, int choice,
                         const std::string& text) override;

  std::vector<Document> documents;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  // Opens the lines of the period's documents that keep accepts, in document then line order.
  template <typename Keep>
  void OpenLines(const std::string& begin_key, const std::string& end_key, Keep keep);

  platform::dataset::RowsDataSet rows_;
  platform::dataset::RowsDataSet discounts_;
};

}  // namespace app::reports
