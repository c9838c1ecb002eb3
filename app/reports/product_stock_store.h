#pragma once
// The store of the product register with stock on hand (Tfind_product_code) and of the
// reorder report (TPoint): the products (PRO_NO, PRO_NAME, PRO_UNIT, PRO_GROUP, PRO_TOTAL
// the opening stock, PRO_RORDER, PRO_BPRICE, PRO_SPRICE, TAX_RATE, CUT_STOCK) searched or
// all, in the order asked; the posted stock-in and sales sums stock on hand is built
// from; and the folder the register's export is written into.
//
// Search modes: 0 the name matches the text as a LIKE pattern as typed, 1 the name holds
// the text, 2 the number matches the text as typed, 3 the number holds the text, 4 the
// group equals the text, 5 every product. A NULL column matches nothing.
#include <optional>
#include <string>
#include <vector>

#include "app/reports/report_runs.h"
#include "app/reports/report_store.h"
#include "platform/dataset/rows_dataset.h"

namespace app::reports {

class ProductStockStore : public ReportRows {
 public:
  virtual void OpenSearch(int mode, bool by_number, const std::string& text) = 0;
  virtual void OpenAll(bool by_name) = 0;
  virtual StockSums PostedSums() = 0;
  // With its trailing separator.
  virtual std::string ExportFolder() const = 0;
};

class SqlProductStockStore final : public ProductStockStore {
 public:
  explicit SqlProductStockStore(const ReportContext& context)
      : sql_(context), export_folder_(context.data_folder) {}
  platform::dataset::TDataSet& Rows() override { return sql_.Rows(); }
  void Close() override { sql_.Close(); }
  void OpenSearch(int mode, bool by_number, const std::string& text) override;
  void OpenAll(bool by_name) override;
  StockSums PostedSums() override;
  std::string ExportFolder() const override { return export_folder_; }

 private:
  SqlReportRows sql_;
  std::string export_folder_;
};

class MemoryProductStockStore final : public ProductStockStore {
 public:
  // An empty text stands for NULL.
  struct Product {
    std::string pro_no, pro_name, unit, group;
    std::optional<double> total;  // PRO_TOTAL
    double rorder = 0, bprice = 0, sprice = 0, tax_rate = 0;
    std::string cut_stock;
  };

  MemoryProductStockStore();
  platform::dataset::TDataSet& Rows() override { return rows_; }
  void Close() override { rows_.Close(); }
  void OpenSearch(int mode, bool by_number, const std::string& text) override;
  void OpenAll(bool by_name) override { OpenSearch(5, !by_name, {}); }
  StockSums PostedSums() override;
  std::string ExportFolder() const override { return export_folder; }

  std::vector<Product> products;
  StockSums sums;
  std::string export_folder;
  // When set, every read raises MemoryStoreError with this text.
  std::string fail_with;

 private:
  platform::dataset::RowsDataSet rows_;
};

}  // namespace app::reports
