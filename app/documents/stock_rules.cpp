#include "app/documents/stock_rules.h"

#include <cstdio>

#include "app/documents/document_model.h"

namespace app::documents {

double ShownStock(DocumentWindow window, int mode, LineState state,
                  std::string_view product_cut_stock, std::optional<double> pro_total,
                  const StockBalance& balance, double old_quantity) {
  if (window == DocumentWindow::SalesScreen && product_cut_stock != "1") return kUncountedStock;
  const double on_hand = app::stock::StockOnHand(pro_total, balance);
  if (state == LineState::Add) return on_hand;
  // Editing a sale gives the line's own quantity back to the stock it may use.
  if (IsSaleMode(mode)) return on_hand + old_quantity;
  if (IsStockInMode(mode)) return on_hand;
  return 0;
}

bool AcceptsQuantity(DocumentWindow window, int mode, LineState state,
                     std::string_view stock_flag, double quantity, double shown_stock,
                     double old_quantity, const StockBalance& balance) {
  if (stock_flag != "1") return true;
  if (IsSaleMode(mode)) {
    if (state == LineState::Edit && window == DocumentWindow::General)
      return quantity <= shown_stock + old_quantity;
    return quantity <= shown_stock;
  }
  if (IsStockInMode(mode)) {
    if (state == LineState::Add) return true;
    // A purchase may shrink only as far as what was already sold allows.
    if (window == DocumentWindow::SalesScreen) return quantity >= old_quantity - shown_stock;
    return quantity >= balance.sales;
  }
  return true;
}

std::string StockInDeleteRefusal(DocumentWindow window, int mode, std::string_view cut_stock,
                                 double quantity, const StockBalance& balance) {
  if (window != DocumentWindow::General || !IsStockInMode(mode) || cut_stock != "1") return {};
  const double left = balance.purchases - quantity;
  if (left >= balance.sales) return {};
  char sold[64], kept[64];
  std::snprintf(sold, sizeof sold, "%.15g", balance.sales);
  std::snprintf(kept, sizeof kept, "%.15g", left);
  std::string message;
  message += "รายการขาย-จำหน่าย : ";
  message += sold;
  message += "  มากกว่ารายกาซื้อ-นำเข้า : ";
  message += kept;
  message += " ...";
  return message;
}

}  // namespace app::documents
