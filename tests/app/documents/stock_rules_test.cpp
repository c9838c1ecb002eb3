#include "app/documents/stock_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace app::documents {
namespace {

using W = DocumentWindow;
using S = LineState;

// PRO_TOTAL 3, stock-in lines of 25, sale lines of 10: 18 on hand.
const StockBalance kBalance{25, 10};

TEST(ShownStock, FollowsWindowModeAndLineState) {
  struct Case {
    const char* name;
    W window;
    int mode;
    S state;
    const char* cut_stock;
    double old_quantity;
    double expected;
  };
  const Case cases[] = {
      {"new_sale", W::SalesScreen, 1, S::Add, "1", 0, 18},
      {"edited_sale_gives_its_quantity_back", W::SalesScreen, 2, S::Edit, "1", 5, 23},
      {"edited_purchase", W::General, 3, S::Edit, "1", 20, 18},
      {"edited_order_shows_zero", W::General, 5, S::Edit, "1", 5, 0},
      {"edited_quotation_shows_zero", W::SalesScreen, 8, S::Edit, "1", 5, 0},
      {"service_on_sales_screen", W::SalesScreen, 1, S::Add, "0", 0, kUncountedStock},
      {"service_in_general_window_is_counted", W::General, 1, S::Add, "0", 0, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(ShownStock(c.window, c.mode, c.state, c.cut_stock, 3, kBalance,
                                c.old_quantity),
                     c.expected);
  }
}

TEST(AcceptsQuantity, ChecksAtConfirmation) {
  struct Case {
    const char* name;
    int mode;
    S state;
    const char* flag;
    double quantity;
    double shown;
    double old_quantity;
    bool accepted;
  };
  const Case cases[] = {
      {"sale_of_all_stock", 1, S::Add, "1", 18, 18, 0, true},
      {"sale_beyond_stock", 1, S::Add, "1", 19, 18, 0, false},
      {"edited_sale_up_to_shown", 2, S::Edit, "1", 23, 23, 5, true},
      {"edited_sale_beyond_shown", 2, S::Edit, "1", 24, 23, 5, false},
      {"service_any_quantity", 1, S::Add, "0", 1000, kUncountedStock, 0, true},
      {"new_purchase_always", 3, S::Add, "1", 1000, 18, 0, true},
      {"purchase_shrinks_to_stock", 4, S::Edit, "1", 2, 18, 20, true},
      {"purchase_shrinks_too_far", 4, S::Edit, "1", 1, 18, 20, false},
      {"order_any", 5, S::Edit, "1", 1000, 0, 5, true},
      {"quotation_any", 8, S::Add, "1", 1000, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AcceptsQuantity(c.mode, c.state, c.flag, c.quantity, c.shown, c.old_quantity),
              c.accepted);
  }
}

// An edit of a counted product's line, in either window, is accepted exactly when the stock
// on hand it leaves is not below zero: the window's quick check (the figure shown, then the
// quantity) and the save's decision agree on every route. Product A: no opening stock,
// purchases of 20 and sales of 15, 5 on hand; the purchase line edited holds 10, the sale
// line 3.
TEST(AcceptsQuantity, AnEditLeavesTheStockOnHandAtOrAboveZeroOnEveryRoute) {
  const StockBalance posted{20, 15};
  struct Case {
    const char* name;
    int mode;
    double old_quantity;
    double quantity;
    double left;  // the stock on hand the edit leaves
  };
  const Case cases[] = {
      {"purchase_raised", 3, 10, 20, 15},
      {"purchase_raised_a_little", 3, 10, 12, 7},
      {"purchase_price_only", 3, 10, 10, 5},
      {"purchase_lowered_to_what_is_left", 3, 10, 6, 1},
      {"purchase_lowered_to_zero_on_hand", 4, 10, 5, 0},
      {"purchase_lowered_below", 3, 10, 4, -1},
      {"sale_lowered", 1, 3, 1, 7},
      {"sale_price_only", 1, 3, 3, 5},
      {"sale_raised_within", 2, 3, 6, 2},
      {"sale_raised_to_all", 1, 3, 8, 0},
      {"sale_raised_beyond", 1, 3, 9, -1},
  };
  for (W window : {W::SalesScreen, W::General}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (window == W::General ? " general" : " sales screen"));
      const bool accepted = c.left >= 0;
      const double shown = ShownStock(window, c.mode, S::Edit, "1", 0, posted, c.old_quantity);
      EXPECT_EQ(AcceptsQuantity(c.mode, S::Edit, "1", c.quantity, shown, c.old_quantity),
                accepted);
      const StockDecision d =
          LineSaveDecision(window, c.mode, {"A", c.quantity, "1"}, StockLine{"A", c.old_quantity, "1"});
      const std::string refusal =
          accepted ? "" : "จำนวนไม่พอ... สินค้า : A  คงเหลือ : 5  จะเหลือ : -1 ...";
      EXPECT_EQ(d.Refusal([&](const std::string&) { return ProductStock{0, posted}; }), refusal);
      EXPECT_EQ(QuantityRefusal("A", c.mode, S::Edit, "1", c.quantity, shown, c.old_quantity),
                refusal);
    }
  }
}

// Every stock refusal names the product, the stock on hand and what the change would leave,
// the figures in their shortest form as the quantities are typed.
TEST(StockRefusalMessage, NamesTheProductAndBothFigures) {
  EXPECT_EQ(StockRefusalMessage(kQuantityTooLarge, "W0", {5, -1}),
            "จำนวนไม่พอ... สินค้า : W0  คงเหลือ : 5  จะเหลือ : -1 ...");
  EXPECT_EQ(StockRefusalMessage(kQuantityTooLarge, "W0", {0.5, -2.25}),
            "จำนวนไม่พอ... สินค้า : W0  คงเหลือ : 0.5  จะเหลือ : -2.25 ...");
  // A new sale of 19 where 18 are on hand; an uncounted product is never refused.
  EXPECT_EQ(QuantityRefusal("Z", 1, S::Add, "1", 19, 18, 0),
            "จำนวนไม่พอ... สินค้า : Z  คงเหลือ : 18  จะเหลือ : -1 ...");
  EXPECT_EQ(QuantityRefusal("Z", 1, S::Add, "0", 19, kUncountedStock, 0), "");
}

// Purchased 25, sold 10: a stock-in line may go while the stock on hand it leaves, the
// opening stock counted, is not below zero, as an edit of its quantity to 0 would be.
TEST(StockInDeleteRefusal, KeepsTheStockOnHandAtOrAboveZero) {
  struct Case {
    const char* name;
    W window;
    int mode;
    const char* cut_stock;
    std::optional<double> opening;
    double quantity;
    std::string refusal;
  };
  const Case cases[] = {
      {"leaves_exactly_the_sold", W::General, 3, "1", std::nullopt, 15, ""},
      {"leaves_less_than_sold", W::General, 4, "1", std::nullopt, 16,
       "รายการขาย-จำหน่าย : 10  มากกว่ารายกาซื้อ-นำเข้า : 9  สินค้า : Z  คงเหลือ : 15  "
       "จะเหลือ : -1 ..."},
      {"fraction_shown_as_typed", W::General, 3, "1", 0, 15.5,
       "รายการขาย-จำหน่าย : 10  มากกว่ารายกาซื้อ-นำเข้า : 9.5  สินค้า : Z  คงเหลือ : 15  "
       "จะเหลือ : -0.5 ..."},
      // The opening stock stays on hand: sold beyond the purchases left, still covered.
      {"opening_stock_covers_the_sold", W::General, 3, "1", 3, 18, ""},
      {"opening_stock_covers_all", W::General, 3, "1", 20, 25, ""},
      {"opening_stock_short_by_one", W::General, 3, "1", 3, 19,
       "รายการขาย-จำหน่าย : 10  มากกว่ารายกาซื้อ-นำเข้า : 6  สินค้า : Z  คงเหลือ : 18  "
       "จะเหลือ : -1 ..."},
      // Below zero only through an opening stock below zero: the sales are covered by the
      // purchases left, so the message says what is short without them.
      {"opening_stock_below_zero", W::General, 3, "1", -8, 10,
       "จำนวนไม่พอ... สินค้า : Z  คงเหลือ : 7  จะเหลือ : -3 ..."},
      {"uncounted_product", W::General, 3, "0", std::nullopt, 25, ""},
      {"sales_screen_as_well", W::SalesScreen, 3, "1", std::nullopt, 25,
       "รายการขาย-จำหน่าย : 10  มากกว่ารายกาซื้อ-นำเข้า : 0  สินค้า : Z  คงเหลือ : 15  "
       "จะเหลือ : -10 ..."},
      {"sales_screen_within", W::SalesScreen, 4, "1", 3, 18, ""},
      {"sale_line", W::General, 1, "1", std::nullopt, 25, ""},
      {"purchase_order_line", W::General, 5, "1", std::nullopt, 25, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StockInDeleteRefusal(c.window, c.mode, c.cut_stock, "Z", c.quantity, c.opening,
                                   kBalance),
              c.refusal);
  }
}

// The decision a save makes again inside its transaction: which products it locks and
// reads, and what their figures as they now stand answer. Z has 3 opening stock and
// kBalance (18 on hand); Y has none.
TEST(LineSaveDecision, LocksWhatItReadsAndDecidesByTheWindowsRules) {
  struct Case {
    const char* name;
    W window;
    int mode;
    StockLine line;
    std::optional<StockLine> stored;
    std::vector<std::string> products;
    std::string refusal;
  };
  const StockLine sold_z{"Z", 5, "1", false};
  // Z: 18 on hand; its purchase of 25 leaving would leave -7.
  const std::string kDeleteRefused =
      "รายการขาย-จำหน่าย : 10  มากกว่ารายกาซื้อ-นำเข้า : 0  สินค้า : Z  คงเหลือ : 18  จะเหลือ : -7 ...";
  const std::string kZShort = "จำนวนไม่พอ... สินค้า : Z  คงเหลือ : 18  จะเหลือ : -1 ...";
  const Case cases[] = {
      {"new_sale_within", W::SalesScreen, 1, {"Z", 18, "1"}, std::nullopt, {"Z"}, ""},
      {"new_sale_beyond", W::SalesScreen, 1, {"Z", 19, "1"}, std::nullopt, {"Z"}, kZShort},
      {"uncounted_product_on_the_sales_screen", W::SalesScreen, 1, {"Z", 99, "0"},
       std::nullopt, {}, ""},
      {"edited_sale_gets_its_own_back", W::SalesScreen, 2, {"Z", 23, "1"}, sold_z, {"Z"}, ""},
      {"edited_sale_beyond", W::SalesScreen, 2, {"Z", 24, "1"}, sold_z, {"Z"}, kZShort},
      {"sale_moved_to_another_product", W::SalesScreen, 1, {"Y", 1, "1"}, sold_z, {"Y"},
       "จำนวนไม่พอ... สินค้า : Y  คงเหลือ : 0  จะเหลือ : -1 ..."},
      {"typed_item", W::General, 1, {"Z", 99, "", true}, std::nullopt, {}, ""},
      {"new_purchase", W::General, 3, {"Z", 1, "1"}, std::nullopt, {}, ""},
      {"purchase_edited_to_what_is_on_hand", W::General, 3, {"Z", 7, "1"},
       StockLine{"Z", 25, "1"}, {"Z"}, ""},
      {"purchase_edited_below_what_is_on_hand", W::General, 3, {"Z", 6, "1"},
       StockLine{"Z", 25, "1"}, {"Z"}, kZShort},
      // With its 3 opening stock, Z keeps 0 when 18 of the purchase go.
      {"purchase_moved_leaving_the_opening_stock_sold", W::General, 3, {"Y", 18, "1"},
       StockLine{"Z", 18, "1"}, {"Z"}, ""},
      {"purchase_moved_to_another_product", W::General, 3, {"Y", 25, "1"},
       StockLine{"Z", 25, "1"}, {"Z"}, kDeleteRefused},
      {"purchase_to_a_typed_item", W::General, 3, {"Z", 25, "", true}, StockLine{"Z", 25, "1"},
       {"Z"}, kDeleteRefused},
      {"order", W::General, 5, {"Z", 99, "1"}, StockLine{"Z", 1, "1"}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StockDecision d = LineSaveDecision(c.window, c.mode, c.line, c.stored);
    EXPECT_EQ(d.products, c.products);
    std::vector<std::string> read;
    EXPECT_EQ(d.Refusal([&read](const std::string& pro_no) {
      read.push_back(pro_no);
      return pro_no == "Z" ? ProductStock{3, kBalance} : ProductStock{};
    }),
              c.refusal);
    for (const std::string& pro_no : read)
      EXPECT_NE(std::find(c.products.begin(), c.products.end(), pro_no), c.products.end())
          << pro_no << " read without its lock";
  }
  EXPECT_EQ(LineDeleteDecision(W::General, 3, {"Z", 25, "1"}).Refusal(
                [](const std::string&) { return ProductStock{3, kBalance}; }),
            kDeleteRefused);
  EXPECT_EQ(LineDeleteDecision(W::SalesScreen, 3, {"Z", 25, "1"}).products,
            std::vector<std::string>{"Z"});
  EXPECT_TRUE(LineDeleteDecision(W::SalesScreen, 3, {"Z", 25, "0"}).products.empty());
}

}  // namespace
}  // namespace app::documents
