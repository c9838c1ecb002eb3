// Two tills on one data.vel, each a document window's editor over a connection of its own:
// what one till sells or takes back between the other's pick and its confirmation is
// decided on again inside the confirmation's transaction, so together they never take the
// stock on hand below zero, whichever route the second till takes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_editor.h"
#include "app/documents/document_service.h"
#include "app/documents/sql_document_window_store.h"
#include "tests/app/documents/shop_database.h"
#include "tests/engine/components/peer_process.h"

namespace app::documents {
namespace {

constexpr char kRaceToday[] = "01/08/2551";
constexpr char kRaceSalesperson[] = "พนักงานขาย";

// Z2 and Y1: 7 and 10 in stock as opening stock; W0 none until a purchase brings it in;
// V0 none.
class Tills {
 public:
  Tills() {
    DocumentCalendar calendar;
    calendar.today = [] { return std::string(kRaceToday); };
    calendar.now_time = [] { return std::string("10:00:00"); };
    calendar.is_valid_date = [](const std::string& d) { return d.size() == 10; };
    calendar.due_date = [](const std::string& date, const std::string&) { return date; };
    calendar.warranty_end = [](const std::string& start, const std::string&) { return start; };
    calendar.date_value = [](const std::string&) { return 0.0; };
    calendar.date_text = [](double) { return std::string(kRaceToday); };
    SetDocumentCalendar(calendar);
    shop.AddProduct("Z2", 7);
    shop.AddProduct("Y1", 10);
    shop.AddProduct("W0", 0);
    shop.AddProduct("V0", 0);
    shop.Exec("update product set pro_sprice = 100, pro_bprice = 50, pro_unit = 'ชิ้น'");
    shop.AddParties(kRaceSalesperson);
  }

  // A till: a window's editor on its own connection, with a document of its own shown.
  struct Till {
    std::unique_ptr<DocumentEditor> editor;
    std::vector<std::string> messages;
    DocumentEditor& operator*() { return *editor; }
    DocumentEditor* operator->() { return editor.get(); }
    bool Told(const std::string& text) const {
      for (const std::string& m : messages)
        if (m == text) return true;
      return false;
    }
  };

  std::unique_ptr<Till> Open(WindowKind kind, int mode) {
    auto till = std::make_unique<Till>();
    till->editor = shop.OpenEditor(kind, mode, &till->messages);
    DocumentEditor& e = *till->editor;
    e.Add();
    e.Entry().party_code = mode >= 3 && mode <= 6 ? "S1" : "C1";
    e.PartyCodeEnter();
    e.Entry().salesperson = kRaceSalesperson;
    EXPECT_TRUE(e.Save()) << ::testing::PrintToString(till->messages);
    return till;
  }

  // The product picked by its code and the quantity typed, not yet confirmed.
  static void Pick(Till& t, const std::string& code, const std::string& qty) {
    t->Entry().product_code = code;
    t->CodeEnter();
    t->Entry().quantity = qty;
  }
  static void Add(Till& t, const std::string& code, const std::string& qty) {
    t->BeginLine();
    Pick(t, code, qty);
    ASSERT_TRUE(t->ConfirmLine()) << ::testing::PrintToString(t.messages);
    t->EndLine();
  }

  double Stock(const std::string& code) {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    return service.StockOnHand(code);
  }
  std::vector<std::pair<std::string, double>> LinesOf(const std::string& table,
                                                      const std::string& inv_no) {
    DocumentDatabase db(shop.path());
    std::vector<std::pair<std::string, double>> lines;
    for (const ValueRow& r : db.Select("select pro_no, pro_qty from " + table +
                                           " where inv_no =:n order by auto",
                                       {{"n", Value::Text(inv_no)}}))
      lines.push_back({TextOf(r, "PRO_NO"), NumberOf(r, "PRO_QTY")});
    return lines;
  }

  testing::ShopDatabase shop;
};

using LineList = std::vector<std::pair<std::string, double>>;

// ---- two tills, one after the other on one machine ----

// Till B gets its stock figure, then till A sells, then B confirms what its figure allowed.
enum class Route {
  NewLine,             // B picks Z2 and types 5 while A sells 5
  EditToLarger,        // B's sale of 1 Z2 edited to 4 while A's sale of 1 goes to 4
  EditToOtherProduct,  // B's sale of 5 Y1 changed to 5 Z2 while A sells 5 Z2
  PurchaseShrunk,      // B's purchase of 7 W0 edited to 2 while A sells 5 W0
};

struct RaceCase {
  const char* name;
  Route route;
  LineList b_lines;  // B's document after its refused confirmation
  std::string told;  // B's refusal, with the figures as A left them
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

class StockRaceTest : public ::testing::TestWithParam<RaceCase> {};

TEST_P(StockRaceTest, TheSecondConfirmationIsRefusedAndNothingIsWritten) {
  const RaceCase& c = GetParam();
  Tills f;
  const bool purchase = c.route == Route::PurchaseShrunk;
  auto b = f.Open(purchase ? WindowKind::General : WindowKind::SaleScreen, purchase ? 3 : 1);
  auto a = f.Open(WindowKind::SaleScreen, 1);
  const std::string product = purchase ? "W0" : "Z2";

  // Before: each till's own lines, then B's panel shows what the stock allows now.
  switch (c.route) {
    case Route::NewLine:
      (*b)->BeginLine();
      Tills::Pick(*b, "Z2", "5");
      (*a)->BeginLine();
      Tills::Pick(*a, "Z2", "5");
      break;
    case Route::EditToLarger:
      Tills::Add(*a, "Z2", "1");
      Tills::Add(*b, "Z2", "1");
      (*b)->EditLine(0);
      (*b)->Entry().quantity = "4";
      (*a)->EditLine(0);
      (*a)->Entry().quantity = "4";
      break;
    case Route::EditToOtherProduct:
      Tills::Add(*b, "Y1", "5");
      (*b)->EditLine(0);
      Tills::Pick(*b, "Z2", "5");
      (*a)->BeginLine();
      Tills::Pick(*a, "Z2", "5");
      break;
    case Route::PurchaseShrunk:
      Tills::Add(*b, "W0", "7");
      (*b)->EditLine(0);
      (*b)->Entry().quantity = "2";
      (*a)->BeginLine();
      Tills::Pick(*a, "W0", "5");
      break;
  }
  ASSERT_TRUE(a->messages.empty() && b->messages.empty())
      << ::testing::PrintToString(a->messages) << ::testing::PrintToString(b->messages);
  const DocumentEntry entry = (*b)->Entry();

  // A confirms first, within the stock.
  ASSERT_TRUE((*a)->ConfirmLine()) << ::testing::PrintToString(a->messages);
  const double after_a = f.Stock(product);
  ASSERT_GE(after_a, 0);

  // B's figure is out of date: its confirmation is refused, its panel stays as it was.
  EXPECT_FALSE((*b)->ConfirmLine());
  EXPECT_EQ(b->messages, std::vector<std::string>{c.told});
  EXPECT_TRUE((*b)->LinePanelOpen());
  EXPECT_EQ((*b)->Entry().quantity, entry.quantity);
  EXPECT_EQ((*b)->Entry().product_code, entry.product_code);
  EXPECT_EQ(f.LinesOf(purchase ? "order1" : "invoice1", (*b)->ShownNumber()), c.b_lines);
  EXPECT_DOUBLE_EQ(f.Stock(product), after_a);
  EXPECT_GE(f.Stock(product), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, StockRaceTest,
    ::testing::Values(
        RaceCase{"new_line", Route::NewLine, {},
                 "จำนวนไม่พอ... สินค้า : Z2  คงเหลือ : 2  จะเหลือ : -3 ..."},
        RaceCase{"edit_to_a_larger_quantity", Route::EditToLarger, {{"Z2", 1}},
                 "จำนวนไม่พอ... สินค้า : Z2  คงเหลือ : 2  จะเหลือ : -1 ..."},
        RaceCase{"edit_to_another_product", Route::EditToOtherProduct, {{"Y1", 5}},
                 "จำนวนไม่พอ... สินค้า : Z2  คงเหลือ : 2  จะเหลือ : -3 ..."},
        RaceCase{"purchase_edited_below_what_was_sold", Route::PurchaseShrunk, {{"W0", 7}},
                 "จำนวนไม่พอ... สินค้า : W0  คงเหลือ : 2  จะเหลือ : -3 ..."}),
    [](const auto& info) { return std::string(info.param.name); });

// Within the stock as it now stands, the same till's next confirmation goes through: the
// decision refuses only what the stock cannot bear.
TEST(StockRace, WhatTheStockStillBearsIsSaved) {
  Tills f;
  auto b = f.Open(WindowKind::SaleScreen, 1);
  auto a = f.Open(WindowKind::SaleScreen, 1);
  (*b)->BeginLine();
  Tills::Pick(*b, "Z2", "5");
  Tills::Add(*a, "Z2", "5");
  EXPECT_FALSE((*b)->ConfirmLine());
  (*b)->Entry().quantity = "2";
  EXPECT_TRUE((*b)->ConfirmLine()) << ::testing::PrintToString(b->messages);
  EXPECT_DOUBLE_EQ(f.Stock("Z2"), 0);
  EXPECT_EQ(f.LinesOf("invoice1", (*b)->ShownNumber()), (LineList{{"Z2", 2}}));
}

// ---- a change of a line, by the stock on hand it leaves ----

// What the till of the route does to its line.
enum class Change {
  Quantity,  // its quantity (and price) edited
  Move,      // moved to product V0, quantity kept
  Delete,    // deleted
};

// W0: its opening stock, purchases of 20 and sales of 15 through three tills: 5 on hand
// beside the opening stock. The till of the route holds the changed line (a purchase of 10
// or a sale of 3); the others hold the rest.
struct EditCase {
  const char* name;
  WindowKind window;
  bool purchase;
  Change change;
  double opening;        // W0's PRO_TOTAL
  const char* quantity;  // Quantity: the new quantity
  const char* price;     // Quantity: "" keeps the line's price
  double left;           // the stock on hand of W0 the change leaves
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// A figure as the refusals write it.
std::string FigureOf(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

class StockEditTest : public ::testing::TestWithParam<EditCase> {
 protected:
  // The route's till with its line stored; the other lines stored by other tills.
  std::unique_ptr<Tills::Till> Prepare(Tills& f) {
    const EditCase& c = GetParam();
    f.shop.Exec("update product set pro_total = " + FigureOf(c.opening) + " where pro_no = 'W0'");
    auto purchases = f.Open(WindowKind::General, 3);
    Tills::Add(*purchases, "W0", c.purchase ? "10" : "20");
    auto till = f.Open(c.window, c.purchase ? 3 : 1);
    Tills::Add(*till, "W0", c.purchase ? "10" : "3");
    auto sales = f.Open(WindowKind::SaleScreen, 1);
    Tills::Add(*sales, "W0", c.purchase ? "15" : "12");
    EXPECT_DOUBLE_EQ(f.Stock("W0"), OnHand());
    return till;
  }
  static double OnHand() { return 5 + GetParam().opening; }
  static bool Accepted() { return GetParam().left >= 0; }
  static double StockAfter() { return Accepted() ? GetParam().left : OnHand(); }
  // What a refusal says: the quantity check's words, or the purchase leaving its product
  // (15 sold against the 10 purchased that stay), with W0's figures.
  static std::string Refusal() {
    const EditCase& c = GetParam();
    const std::string lead = c.change == Change::Quantity
                                 ? "จำนวนไม่พอ..."
                                 : "รายการขาย-จำหน่าย : 15  มากกว่ารายกาซื้อ-นำเข้า : 10 ";
    return lead + " สินค้า : W0  คงเหลือ : " + FigureOf(OnHand()) + "  จะเหลือ : " +
           FigureOf(c.left) + " ...";
  }
  // V0 holds the moved purchase, or nothing.
  static double MovedStock() {
    return GetParam().change == Change::Move && Accepted() ? 10 : 0;
  }
};

// The window's quick check, then the save's decision behind it.
TEST_P(StockEditTest, TheWindowAcceptsExactlyWhatLeavesStockAtOrAboveZero) {
  const EditCase& c = GetParam();
  Tills f;
  auto till = Prepare(f);
  bool saved = false;
  if (c.change == Change::Delete) {
    saved = (*till)->DeleteLine(0);
  } else {
    (*till)->EditLine(0);
    if (c.change == Change::Move) {
      Tills::Pick(*till, "V0", "10");
    } else {
      (*till)->Entry().quantity = c.quantity;
      if (*c.price) (*till)->Entry().unit_price = c.price;
    }
    saved = (*till)->ConfirmLine();
  }
  EXPECT_EQ(saved, Accepted()) << ::testing::PrintToString(till->messages);
  if (!Accepted()) {
    EXPECT_TRUE(till->Told(Refusal())) << ::testing::PrintToString(till->messages);
  }
  EXPECT_DOUBLE_EQ(f.Stock("W0"), StockAfter());
  EXPECT_DOUBLE_EQ(f.Stock("V0"), MovedStock());
}

// The save decides alone, whatever the window checked: the same answer on the same route.
TEST_P(StockEditTest, TheSaveDecidesTheSameForEveryCaller) {
  const EditCase& c = GetParam();
  Tills f;
  auto till = Prepare(f);
  const int mode = (*till)->Mode();
  const std::string inv_no = (*till)->ShownNumber();
  DocumentDatabase db(f.shop.path());
  DocumentService service(db, nullptr);
  DocumentLine line = service.LoadLines(mode, inv_no).at(0);
  const DocumentWindow window =
      c.window == WindowKind::General ? DocumentWindow::General : DocumentWindow::SalesScreen;
  SaveOutcome out;
  if (c.change == Change::Delete) {
    out = service.DeleteLine({mode, "0", window}, inv_no, line);
  } else {
    if (c.change == Change::Move) {
      line.pro_no = "V0";
      line.pro_name = "V0";
    } else {
      line.pro_qty = std::stod(c.quantity);
      if (*c.price) line.unit_price = std::stod(c.price);
    }
    out = service.SaveLine({mode, "0", window}, inv_no, line);
  }
  EXPECT_EQ(out.ok(), Accepted()) << out.message;
  EXPECT_EQ(out.message, Accepted() ? "" : Refusal());
  EXPECT_DOUBLE_EQ(f.Stock("W0"), StockAfter());
  EXPECT_DOUBLE_EQ(f.Stock("V0"), MovedStock());
}

constexpr WindowKind kGeneral = WindowKind::General;
constexpr WindowKind kSalesScreen = WindowKind::SaleScreen;

INSTANTIATE_TEST_SUITE_P(
    Routes, StockEditTest,
    ::testing::Values(
        EditCase{"general_purchase_raised", kGeneral, true, Change::Quantity, 0, "20", "", 15},
        EditCase{"general_purchase_price_only", kGeneral, true, Change::Quantity, 0, "10", "45",
                 5},
        EditCase{"general_purchase_lowered_to_zero_left", kGeneral, true, Change::Quantity, 0,
                 "5", "", 0},
        EditCase{"general_purchase_lowered_below", kGeneral, true, Change::Quantity, 0, "4", "",
                 -1},
        EditCase{"general_purchase_lowered_to_zero_left_with_opening_stock", kGeneral, true,
                 Change::Quantity, 4, "1", "", 0},
        EditCase{"general_purchase_lowered_below_with_opening_stock", kGeneral, true,
                 Change::Quantity, 3, "1", "", -1},
        EditCase{"sales_screen_purchase_raised", kSalesScreen, true, Change::Quantity, 0, "12",
                 "", 7},
        EditCase{"sales_screen_purchase_lowered_below", kSalesScreen, true, Change::Quantity, 0,
                 "4", "", -1},
        EditCase{"sales_screen_purchase_lowered_below_with_opening_stock", kSalesScreen, true,
                 Change::Quantity, 3, "1", "", -1},
        EditCase{"general_sale_lowered", kGeneral, false, Change::Quantity, 0, "1", "", 7},
        EditCase{"general_sale_price_only", kGeneral, false, Change::Quantity, 0, "3", "90", 5},
        EditCase{"general_sale_raised_to_all", kGeneral, false, Change::Quantity, 0, "8", "", 0},
        EditCase{"general_sale_raised_beyond", kGeneral, false, Change::Quantity, 0, "9", "",
                 -1},
        EditCase{"sales_screen_sale_raised_to_all", kSalesScreen, false, Change::Quantity, 0,
                 "8", "", 0},
        EditCase{"sales_screen_sale_raised_beyond", kSalesScreen, false, Change::Quantity, 0,
                 "9", "", -1},
        EditCase{"sales_screen_sale_raised_to_all_with_opening_stock", kSalesScreen, false,
                 Change::Quantity, 10, "18", "", 0},
        EditCase{"sales_screen_sale_raised_beyond_with_opening_stock", kSalesScreen, false,
                 Change::Quantity, 10, "19", "", -1},
        // A purchase moved to another product or deleted takes its 10 from W0.
        EditCase{"general_purchase_moved", kGeneral, true, Change::Move, 0, "", "", -5},
        EditCase{"general_purchase_moved_with_opening_stock", kGeneral, true, Change::Move, 20,
                 "", "", 15},
        EditCase{"general_purchase_moved_to_zero_left_with_opening_stock", kGeneral, true,
                 Change::Move, 5, "", "", 0},
        EditCase{"general_purchase_moved_below_with_opening_stock", kGeneral, true, Change::Move,
                 4, "", "", -1},
        EditCase{"general_purchase_deleted", kGeneral, true, Change::Delete, 0, "", "", -5},
        EditCase{"general_purchase_deleted_with_opening_stock", kGeneral, true, Change::Delete,
                 20, "", "", 15},
        EditCase{"general_purchase_deleted_to_zero_left_with_opening_stock", kGeneral, true,
                 Change::Delete, 5, "", "", 0},
        EditCase{"general_purchase_deleted_below_with_opening_stock", kGeneral, true,
                 Change::Delete, 4, "", "", -1},
        EditCase{"sales_screen_purchase_moved", kSalesScreen, true, Change::Move, 0, "", "", -5},
        EditCase{"sales_screen_purchase_moved_with_opening_stock", kSalesScreen, true,
                 Change::Move, 5, "", "", 0},
        EditCase{"sales_screen_purchase_deleted", kSalesScreen, true, Change::Delete, 0, "", "",
                 -5},
        EditCase{"sales_screen_purchase_deleted_with_opening_stock", kSalesScreen, true,
                 Change::Delete, 20, "", "", 15}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- two tills at the same moment, in two processes ----

// The other till is in the middle of its own save: it holds the stock lock of W0 and has
// written a sale of 5 that it commits a moment later. The till here takes a route whose
// quick check still sees the stock without that sale; its save waits for the other's
// commit and decides on the stock with the sale in it.
enum class Contended {
  NewSale,            // a sale of 5 of the 7 W0 bought
  PurchaseDeleted,    // the purchase of 7 W0 deleted
  PurchaseToAnother,  // the purchase of 7 W0 changed to 7 V0
  PurchaseShrunk,     // the purchase of 7 W0 edited to 2
};

struct ContendedCase {
  const char* name;
  Contended route;
  std::string message;
};

void PrintTo(const ContendedCase& c, std::ostream* os) { *os << c.name; }

class StockLockTest : public ::testing::TestWithParam<ContendedCase> {};

TEST_P(StockLockTest, TheSaveWaitsForTheOtherTillAndDecidesOnItsSale) {
  const ContendedCase& c = GetParam();
  Tills f;
  // Forked before this process opens the file: each side has a connection of its own.
  vel::components_testing::Peer peer;
  peer.Start([&peer, path = f.shop.path()] {
    if (peer.Wait() != 'g') return 3;
    DocumentDatabase db(path);
    DocumentService service(db, nullptr);
    db.StartTransaction();
    service.LockProductStock("W0");
    db.Exec("insert into invoice1 (inv_no, pro_no, pro_name, pro_qty, unit_price, price, total, "
            "cut_stock, stk_post) values ('OTHER', 'W0', 'W0', 5, 100, 500, 500, '1', 1)");
    peer.Signal('h');
    // Long enough for the till here to have read the stock, had it not waited.
    usleep(400 * 1000);
    db.Commit();
    return peer.Wait() == 'q' ? 0 : 4;
  });

  auto purchases = f.Open(WindowKind::General, 3);
  Tills::Add(*purchases, "W0", "7");
  std::unique_ptr<Tills::Till> sales;
  Tills::Till* till = purchases.get();
  switch (c.route) {
    case Contended::NewSale:
      sales = f.Open(WindowKind::SaleScreen, 1);
      till = sales.get();
      (*till)->BeginLine();
      Tills::Pick(*till, "W0", "5");
      break;
    case Contended::PurchaseDeleted:
      break;
    case Contended::PurchaseToAnother:
      (*till)->EditLine(0);
      Tills::Pick(*till, "V0", "7");
      break;
    case Contended::PurchaseShrunk:
      (*till)->EditLine(0);
      (*till)->Entry().quantity = "2";
      break;
  }
  ASSERT_TRUE(till->messages.empty()) << ::testing::PrintToString(till->messages);

  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'h');
  const bool saved = c.route == Contended::PurchaseDeleted ? (*till)->DeleteLine(0)
                                                           : (*till)->ConfirmLine();
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  EXPECT_FALSE(saved);
  EXPECT_EQ(till->messages, std::vector<std::string>{c.message});
  EXPECT_EQ(f.LinesOf("order1", (*purchases)->ShownNumber()), (LineList{{"W0", 7}}));
  if (sales) {
    EXPECT_TRUE(f.LinesOf("invoice1", (*sales)->ShownNumber()).empty());
  }
  EXPECT_DOUBLE_EQ(f.Stock("W0"), 2);
  EXPECT_DOUBLE_EQ(f.Stock("V0"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, StockLockTest,
    ::testing::Values(
        ContendedCase{"new_sale", Contended::NewSale,
                      "จำนวนไม่พอ... สินค้า : W0  คงเหลือ : 2  จะเหลือ : -3 ..."},
        ContendedCase{"purchase_deleted", Contended::PurchaseDeleted,
                      "รายการขาย-จำหน่าย : 5  มากกว่ารายกาซื้อ-นำเข้า : 0  สินค้า : W0  "
                      "คงเหลือ : 2  จะเหลือ : -5 ..."},
        ContendedCase{"purchase_changed_to_another_product", Contended::PurchaseToAnother,
                      "รายการขาย-จำหน่าย : 5  มากกว่ารายกาซื้อ-นำเข้า : 0  สินค้า : W0  "
                      "คงเหลือ : 2  จะเหลือ : -5 ..."},
        ContendedCase{"purchase_edited_below_the_sale", Contended::PurchaseShrunk,
                      "จำนวนไม่พอ... สินค้า : W0  คงเหลือ : 2  จะเหลือ : -3 ..."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::documents
