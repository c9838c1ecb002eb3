#pragma once
// Stock figures shown while a line is entered and the quantities accepted against them.
// The stock on hand itself is the program's one rule (app/stock/stock_on_hand.h); the
// posted quantities come from the document service.
#include <optional>
#include <string>
#include <string_view>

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

// Whether the entered quantity q is accepted at confirmation. stock_flag "1": the line is
// a product counted in stock; anything else is always accepted.
bool AcceptsQuantity(DocumentWindow window, int mode, LineState state,
                     std::string_view stock_flag, double quantity, double shown_stock,
                     double old_quantity, const StockBalance& balance);

// Why the general window may not delete a stock-in line: taking back a purchase already
// sold would leave the stock below zero. Empty when the line may go.
std::string StockInDeleteRefusal(DocumentWindow window, int mode, std::string_view cut_stock,
                                 double quantity, const StockBalance& balance);

}  // namespace app::documents
