#include "app/documents/stock_rules.h"

#include <algorithm>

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

std::optional<StockLeft> QuantityStockLeft(int mode, LineState state, std::string_view stock_flag,
                                           double quantity, double shown_stock,
                                           double old_quantity) {
  if (stock_flag != "1") return std::nullopt;
  // A sale's shown figure already holds the edited line's own quantity given back.
  if (IsSaleMode(mode))
    return StockLeft{state == LineState::Edit ? shown_stock - old_quantity : shown_stock,
                     shown_stock - quantity};
  // A purchase may shrink by no more than what is on hand; a new one only adds.
  if (IsStockInMode(mode) && state == LineState::Edit)
    return StockLeft{shown_stock, shown_stock - old_quantity + quantity};
  return std::nullopt;
}

bool AcceptsQuantity(int mode, LineState state, std::string_view stock_flag, double quantity,
                     double shown_stock, double old_quantity) {
  // Both windows accept exactly what leaves the stock on hand at or above zero.
  const std::optional<StockLeft> figures =
      QuantityStockLeft(mode, state, stock_flag, quantity, shown_stock, old_quantity);
  return !figures || figures->left >= 0;
}

std::string StockRefusalMessage(const std::string& lead, const std::string& pro_no,
                                const StockLeft& figures) {
  return lead + " สินค้า : " + pro_no + "  คงเหลือ : " + FigureText(figures.on_hand) +
         "  จะเหลือ : " + FigureText(figures.left) + " ...";
}

std::string QuantityRefusal(const std::string& pro_no, int mode, LineState state,
                            std::string_view stock_flag, double quantity, double shown_stock,
                            double old_quantity) {
  const std::optional<StockLeft> figures =
      QuantityStockLeft(mode, state, stock_flag, quantity, shown_stock, old_quantity);
  if (!figures || figures->left >= 0) return {};
  return StockRefusalMessage(kQuantityTooLarge, pro_no, *figures);
}

bool GuardsStockInDelete(DocumentWindow /*window*/, int mode, std::string_view cut_stock) {
  // Both windows: a delete is an edit of the quantity to 0, and both windows refuse an edit
  // that leaves the stock on hand below zero.
  return IsStockInMode(mode) && cut_stock == "1";
}

std::string StockInDeleteRefusal(DocumentWindow window, int mode, std::string_view cut_stock,
                                 const std::string& pro_no, double quantity,
                                 std::optional<double> pro_total, const StockBalance& posted) {
  if (!GuardsStockInDelete(window, mode, cut_stock)) return {};
  // The line's quantity goes as an edit of it to 0 would take it: the opening stock counts
  // as the quantity edits count it.
  const double on_hand = app::stock::StockOnHand(pro_total, posted);
  const StockLeft figures{on_hand, on_hand - quantity};
  if (figures.left >= 0) return {};
  const double kept = posted.purchases - quantity;
  // The sales against the purchases that stay, as the window has always put it, whenever
  // that is what leaves the stock short (it is, unless the opening stock is below zero).
  if (posted.sales > kept)
    return StockRefusalMessage("รายการขาย-จำหน่าย : " + FigureText(posted.sales) +
                                   "  มากกว่ารายกาซื้อ-นำเข้า : " + FigureText(kept) + " ",
                               pro_no, figures);
  return StockRefusalMessage(kQuantityTooLarge, pro_no, figures);
}

namespace {

// The stock flag the window checks a line with: "1" a product counted in stock, "0" not.
// The general window counts every product; the sales screen the products marked so.
std::string StockFlagOf(DocumentWindow window, const StockLine& line) {
  if (line.typed_item) return "0";
  if (window == DocumentWindow::General) return "1";
  return line.cut_stock == "0" ? "0" : "1";
}

// Whether the quantity check can refuse anything: sales of a counted product, and edited
// stock-in lines (a purchase may shrink only so far). A new purchase, an order, a
// quotation and a product the sales screen shows no figure for are always accepted.
bool QuantityDecides(DocumentWindow window, int mode, LineState state, const StockLine& line) {
  if (StockFlagOf(window, line) != "1") return false;
  if (IsSaleMode(mode))
    return window == DocumentWindow::General || line.cut_stock == "1";
  return IsStockInMode(mode) && state == LineState::Edit;
}

void AddProduct(StockDecision& d, const std::string& pro_no) {
  auto at = std::lower_bound(d.products.begin(), d.products.end(), pro_no);
  if (at == d.products.end() || *at != pro_no) d.products.insert(at, pro_no);
}

}  // namespace

StockDecision LineSaveDecision(DocumentWindow window, int mode, const StockLine& line,
                               const std::optional<StockLine>& stored) {
  StockDecision d;
  d.window = window;
  d.mode = mode;
  const bool same_product = stored && stored->pro_no == line.pro_no &&
                            stored->typed_item == line.typed_item;
  d.state = same_product ? LineState::Edit : LineState::Add;
  d.stock_flag = StockFlagOf(window, line);
  d.old_quantity = same_product ? stored->quantity : 0;
  if (QuantityDecides(window, mode, d.state, line)) {
    d.checked = line;
    AddProduct(d, line.pro_no);
  }
  if (stored && !same_product && !stored->typed_item &&
      GuardsStockInDelete(window, mode, stored->cut_stock)) {
    d.leaving = stored;
    AddProduct(d, stored->pro_no);
  }
  return d;
}

StockDecision LineDeleteDecision(DocumentWindow window, int mode, const StockLine& stored) {
  StockDecision d;
  d.window = window;
  d.mode = mode;
  if (GuardsStockInDelete(window, mode, stored.cut_stock)) {
    d.leaving = stored;
    AddProduct(d, stored.pro_no);
  }
  return d;
}

std::string StockDecision::Refusal(
    const std::function<ProductStock(const std::string&)>& stock_of) const {
  if (checked) {
    const ProductStock figures = stock_of(checked->pro_no);
    const double shown = ShownStock(window, mode, state, checked->cut_stock, figures.pro_total,
                                    figures.posted, old_quantity);
    std::string refusal = QuantityRefusal(checked->pro_no, mode, state, stock_flag,
                                          checked->quantity, shown, old_quantity);
    if (!refusal.empty()) return refusal;
  }
  if (leaving) {
    const ProductStock figures = stock_of(leaving->pro_no);
    return StockInDeleteRefusal(window, mode, leaving->cut_stock, leaving->pro_no,
                                leaving->quantity, figures.pro_total, figures.posted);
  }
  return {};
}

}  // namespace app::documents
