#pragma once
// Stock on hand: the one rule behind every figure of how many of a product the shop holds
// (the product register, the document windows, the stock and reorder reports, the
// average-price analysis). No stock figure is stored. The stock on hand of a product is
//
//   its opening stock PRO_TOTAL (NULL counts as 0)
//   + the quantities of its stock-in lines posted into stock (order1, STK_POST 2.00)
//   − the quantities of its sale lines posted out of stock (invoice1, STK_POST 1.00).
//
// Nothing else counts: purchase-order (3.00) and quotation (4.00) lines, lines marked 0,
// and a line of one table carrying the other table's posting (a sale line marked 2.00 is
// no stock-in). A line belongs to the product whose number it carries exactly, as the
// product table's unique index compares numbers: "p001" is another product than "P001"
// (or a typed item the register does not know), never a part of P001's stock.
//
// The posted quantities are read one of two ways, by the same rule:
//   - PostedStockReader: one product at a time, through the lines' PRO_NO indexes (the
//     windows that show one product: the product register, the document windows);
//   - ReadPostedSums: every product at once, one grouped statement per line table, for
//     reports that list many products: read once per run, then looked up per product.
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vel {
class TVelQuery;
}  // namespace vel

namespace app::stock {

// The posted quantities of one product.
struct PostedStock {
  double purchases = 0;  // stock-in lines, order1 STK_POST 2.00
  double sales = 0;      // sale lines, invoice1 STK_POST 1.00
  double Balance() const { return purchases - sales; }
};

// The rule: opening stock (nullopt for a NULL PRO_TOTAL) plus the posted balance.
double StockOnHand(std::optional<double> pro_total, const PostedStock& posted);

// The posted quantity and the sum of the line totals of one product in one line table.
struct PostedLines {
  double qty = 0, total = 0;
};

// The posted lines of every product, keyed by the product number (trailing blanks of the
// fixed-width column dropped). A product without posted lines has no entry and reads 0.
struct PostedSums {
  std::map<std::string, PostedLines> stock_in, sales;
  PostedLines StockIn(const std::string& pro_no) const;
  PostedLines Sales(const std::string& pro_no) const;
  PostedStock Of(const std::string& pro_no) const;
};

// The grouped statements ReadPostedSums runs: product number, posted quantity, posted
// line total.
inline constexpr const char* kStockInSumsSql =
    " select Pro_No , sum(Pro_Qty) as s_qty , sum(Total) as s_total from Order1 "
    " where stk_post = 2.00 group by pro_no ";
inline constexpr const char* kSaleSumsSql =
    " select Pro_No , sum(Pro_Qty) as s_qty , sum(Total) as s_total from invoice1 "
    " where stk_post = 1.00 group by pro_no ";

// Reads the sums of every product through the database component named database_name
// (two statements, whole tables, outside any transaction the component does not hold).
PostedSums ReadPostedSums(const std::string& database_name);

// One product's figures through the database component named database_name: in its
// session, so inside that component's transaction the reads see its own lines. Each read
// uses a statement prepared once per reader and closes it at once, so no read lock
// outlives a call. Every call may throw the engine's errors.
class PostedStockReader {
 public:
  explicit PostedStockReader(std::string database_name);
  ~PostedStockReader();
  PostedStockReader(const PostedStockReader&) = delete;
  PostedStockReader& operator=(const PostedStockReader&) = delete;

  PostedStock Of(const std::string& pro_no);
  // PRO_TOTAL of the product; nullopt when it is NULL or no product has the number.
  std::optional<double> OpeningStock(const std::string& pro_no);
  // StockOnHand(OpeningStock, Of): an unknown number has only its posted balance.
  double StockOnHand(const std::string& pro_no);

 private:
  vel::TVelQuery& Statement(std::unique_ptr<vel::TVelQuery>& slot, const char* sql);
  std::optional<double> ReadOne(vel::TVelQuery& query, const std::string& pro_no);

  std::string database_name_;
  std::unique_ptr<vel::TVelQuery> stock_in_, sales_, opening_;
};

}  // namespace app::stock
