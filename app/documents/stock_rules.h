#pragma once
// Stock figures shown while a line is entered and the quantities accepted against them.
// The stock on hand itself is the program's one rule (app/stock/stock_on_hand.h); the
// posted quantities come from the document service.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/stock/stock_on_hand.h"

namespace app::documents {

// The two document windows keep slightly different stock rules.
enum class DocumentWindow { SalesScreen, General };
enum class LineState { Add, Edit };

inline constexpr char kQuantityTooLarge[] = "จำนวนไม่พอ...";
// The stock figure of a product the sales screen does not count ("-" in the stock field).
inline constexpr double kUncountedStock = 9999999999.0;

// Posted quantities of one product.
using StockBalance = app::stock::PostedStock;

// The figure shown for a product being entered: opening stock T = pro_total (nullopt:
// NULL), balance B, old_quantity = the stored quantity of the line being edited.
double ShownStock(DocumentWindow window, int mode, LineState state,
                  std::string_view product_cut_stock, std::optional<double> pro_total,
                  const StockBalance& balance, double old_quantity);

// The stock on hand of one product before a change and what the change would leave.
struct StockLeft {
  double on_hand = 0;
  double left = 0;
};

// The figures the quantity check at confirmation judges: nullopt when it cannot refuse (a
// line not counted in stock, a new purchase, an order or a quotation). shown_stock is
// ShownStock's figure (for an edited sale it holds the stored quantity given back);
// old_quantity the stored quantity of the line being edited (0 for a new line or another
// product); stock_flag "1": the line is a product counted in stock.
std::optional<StockLeft> QuantityStockLeft(int mode, LineState state, std::string_view stock_flag,
                                           double quantity, double shown_stock,
                                           double old_quantity);

// Whether the entered quantity q is accepted at confirmation: exactly when the stock on
// hand it leaves is not below zero, in either window (QuantityStockLeft).
bool AcceptsQuantity(int mode, LineState state, std::string_view stock_flag, double quantity,
                     double shown_stock, double old_quantity);

// "<lead> สินค้า : <pro_no>  คงเหลือ : <on hand>  จะเหลือ : <left> ...": every stock refusal
// names the product, its stock on hand and what the change would leave.
std::string StockRefusalMessage(const std::string& lead, const std::string& pro_no,
                                const StockLeft& figures);

// The refusal of the quantity check (kQuantityTooLarge with the figures of pro_no); empty
// when the quantity is accepted.
std::string QuantityRefusal(const std::string& pro_no, int mode, LineState state,
                            std::string_view stock_flag, double quantity, double shown_stock,
                            double old_quantity);

// Whether the general window guards the delete of a line of this CUT_STOCK in this mode
// (stock-in lines of products counted in stock), and the move of such a line to another
// product.
bool GuardsStockInDelete(DocumentWindow window, int mode, std::string_view cut_stock);

// Why the general window may not delete a stock-in line of pro_no (or move it to another
// product): taking its quantity back would leave the stock on hand, opening stock
// pro_total (nullopt: NULL) included, below zero, by the rule of the quantity edits.
// Empty when the line may go.
std::string StockInDeleteRefusal(DocumentWindow window, int mode, std::string_view cut_stock,
                                 const std::string& pro_no, double quantity,
                                 std::optional<double> pro_total, const StockBalance& posted);

// ---- The decision a save makes again inside its transaction ----
//
// The window checks a quantity against the stock it read when the product was shown: the
// quick answer. Another workstation may sell or take back the same product meanwhile, so
// the save decides again, by the same rules, on the figures as they stand inside its own
// transaction, after it has taken the lock that makes the decisions of every workstation
// on the product follow each other (DocumentService::LockProductStock).

// A line as the stock rules see it.
struct StockLine {
  std::string pro_no;
  double quantity = 0;
  std::string cut_stock;  // the product's CUT_STOCK the line was entered with
  // STK_POST 0: a typed item (or a stored line that never moved stock).
  bool typed_item = false;
};

// A product's figures as a decision reads them: PRO_TOTAL (nullopt: NULL or no product)
// and the posted quantities.
struct ProductStock {
  std::optional<double> pro_total;
  StockBalance posted;
};

// What a save decides on the stock, worked out from the line before any figure is read.
struct StockDecision {
  DocumentWindow window = DocumentWindow::SalesScreen;
  int mode = 1;
  // The products whose figures the decision reads, each once, in code order: the lock is
  // taken on each before any is read. Empty: the save moves no stock that is checked
  // (a typed item, a new purchase, an order, a product the sales screen does not count).
  std::vector<std::string> products;
  // The saved line's quantity check, as the window makes it (ShownStock, AcceptsQuantity).
  std::optional<StockLine> checked;
  LineState state = LineState::Add;
  std::string stock_flag;
  double old_quantity = 0;
  // The stored line leaving its product (a delete, or an edit to another product): the
  // stock-in delete guard.
  std::optional<StockLine> leaving;

  // The refusal the figures give (QuantityRefusal or StockInDeleteRefusal); empty when
  // the save may go. stock_of is asked only for products.
  std::string Refusal(const std::function<ProductStock(const std::string&)>& stock_of) const;
};

// The decision of a line save: line as it will be stored; stored as it is stored now
// (nullopt for a new line). An edit that keeps the product is checked with the stored
// quantity given back; an edit to another product (or to or from a typed item) as a new
// line of the new product plus the delete of the stored one.
StockDecision LineSaveDecision(DocumentWindow window, int mode, const StockLine& line,
                               const std::optional<StockLine>& stored);
// The decision of a line delete, on the line as it is stored now.
StockDecision LineDeleteDecision(DocumentWindow window, int mode, const StockLine& stored);

}  // namespace app::documents
