// The document editor over the real SQL store on a real data.vel: what a line and a header
// store, whatever path the person at the screen takes to confirm them, and what a save
// that cannot be made says.
#include "app/documents/document_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_number.h"
#include "app/documents/document_service.h"
#include "app/documents/memory_document_window_store.h"
#include "app/documents/sql_document_window_store.h"
#include "tests/app/documents/shop_database.h"
#include "tests/engine/components/peer_process.h"

namespace app::documents {
namespace {

constexpr char kToday[] = "01/08/2551";
constexpr char kSalesperson[] = "พนักงานขาย";

// A calendar that knows one valid date: enough for the saves, and nothing of the machine.
void InstallFixedCalendar() {
  DocumentCalendar calendar;
  calendar.today = [] { return std::string(kToday); };
  calendar.now_time = [] { return std::string("10:00:00"); };
  calendar.is_valid_date = [](const std::string& d) { return d.size() == 10 && d[2] == '/'; };
  calendar.due_date = [](const std::string& date, const std::string&) { return date; };
  calendar.warranty_end = [](const std::string& start, const std::string&) { return start; };
  calendar.date_value = [](const std::string&) { return 0.0; };
  calendar.date_text = [](double) { return std::string(kToday); };
  SetDocumentCalendar(calendar);
}

// A shop with products A and C (10 in stock each), L (100), B (none), PA and PB (none; bought in the cases),
// price levels 100/90/80/70/60 at 1/6/12/24/48, a customer, a supplier and a salesperson.
class ShopFixture {
 public:
  ShopFixture() {
    InstallFixedCalendar();
    shop.AddProduct("A", 10);
    shop.AddProduct("B", 0);
    shop.AddProduct("C", 10);
    shop.AddProduct("L", 100);
    shop.AddProduct("PA", 0);
    shop.AddProduct("PB", 0);
    shop.Exec("update product set pro_sp2 = 90, pro_sp3 = 80, pro_sp4 = 70, pro_sp5 = 60, "
              "pro_bprice = 50, pro_unit = 'ชิ้น'");
    shop.AddParties(kSalesperson);
  }

  // A window's editor on its own connection, as a window opens it.
  std::unique_ptr<DocumentEditor> Open(WindowKind kind, int mode) {
    return shop.OpenEditor(kind, mode, &messages);
  }

  // A new header saved through the editor; the party is the mode's own.
  static void NewHeader(DocumentEditor& e) {
    e.Add();
    e.Entry().party_code = e.Mode() >= 3 && e.Mode() <= 6 ? "S1" : "C1";
    e.PartyCodeEnter();
    e.Entry().salesperson = kSalesperson;
    ASSERT_TRUE(e.Save());
  }

  // A line of a product entered by its code: the quantity typed, then confirmed.
  static bool AddLine(DocumentEditor& e, const std::string& code, const std::string& qty) {
    e.BeginLine();
    e.Entry().product_code = code;
    e.CodeEnter();
    e.Entry().quantity = qty;
    return e.ConfirmLine();
  }

  double Stock(const std::string& code) {
    DocumentDatabase db(shop.path());
    DocumentService service(db, nullptr);
    return service.StockOnHand(code);
  }

  std::vector<ValueRow> Rows(const std::string& sql) {
    DocumentDatabase db(shop.path());
    return db.Select(sql);
  }

  bool Told(const std::string& text) const {
    for (const std::string& m : messages)
      if (m == text) return true;
    return false;
  }

  testing::ShopDatabase shop;
  std::vector<std::string> messages;
};

// ---- the price level, whatever confirms the line ----

struct PriceCase {
  const char* name;
  // Steps on the line panel after the product was looked up: "q=<text>" types a
  // quantity, "enter" is Enter in the quantity field, "p=<text>" types a price. The line
  // is then confirmed as a click on "ตกลง" does, without Enter.
  std::vector<std::string> steps;
  double qty;
  double unit_price;
};

void PrintTo(const PriceCase& c, std::ostream* os) { *os << c.name; }

class PriceLevelTest : public ::testing::TestWithParam<PriceCase> {};

TEST_P(PriceLevelTest, TheStoredPriceIsTheLevelPriceOfTheStoredQuantity) {
  const PriceCase& c = GetParam();
  ShopFixture f;
  auto e = f.Open(WindowKind::SaleScreen, 1);
  ShopFixture::NewHeader(*e);
  e->BeginLine();
  e->Entry().product_code = "L";
  e->CodeEnter();
  for (const std::string& step : c.steps) {
    if (step == "enter") e->QuantityEnter();
    if (step.rfind("q=", 0) == 0) e->Entry().quantity = step.substr(2);
    if (step.rfind("p=", 0) == 0) e->Entry().unit_price = step.substr(2);
  }
  ASSERT_TRUE(e->ConfirmLine()) << ::testing::PrintToString(f.messages);
  auto rows = f.Rows("select pro_qty, unit_price, price from invoice1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "PRO_QTY"), c.qty);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "UNIT_PRICE"), c.unit_price);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "PRICE"), c.qty * c.unit_price);
}

INSTANTIATE_TEST_SUITE_P(
    Confirmations, PriceLevelTest,
    ::testing::Values(
        PriceCase{"quantity_typed_then_clicked", {"q=12"}, 12, 80},
        PriceCase{"quantity_entered_then_clicked", {"q=12", "enter"}, 12, 80},
        PriceCase{"entered_then_changed_then_clicked", {"q=12", "enter", "q=1"}, 1, 100},
        PriceCase{"highest_level_clicked", {"q=48"}, 48, 60},
        PriceCase{"price_typed_after_the_quantity_stands", {"q=12", "enter", "p=75"}, 12, 75},
        PriceCase{"price_typed_then_quantity_moved_to_another_level", {"p=75", "q=6"}, 6, 90},
        PriceCase{"price_typed_then_quantity_changed_within_its_level", {"p=95", "q=3"}, 3, 95},
        PriceCase{"nothing_changed", {}, 1, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a level whose price was left at 0 or blank ----

struct LevelGapCase {
  const char* name;
  const char* product;  // LZ: levels 2-5 at 0; LE: levels 2-5 blank; LG: 45, 0, blank, 30
  const char* qty;
  bool enter;           // Enter in the quantity before the click on "ตกลง"
  const char* price;    // typed into the price field after the quantity (nullptr: none)
  double unit_price;    // stored
};

void PrintTo(const LevelGapCase& c, std::ostream* os) { *os << c.name; }

class LevelGapTest : public ::testing::TestWithParam<LevelGapCase> {};

TEST_P(LevelGapTest, SellsAtTheHighestLowerLevelWithAPrice) {
  const LevelGapCase& c = GetParam();
  ShopFixture f;
  for (const char* code : {"LZ", "LE", "LG"}) f.shop.AddProduct(code, 100);
  f.shop.Exec("update product set pro_sprice = 50, pro_sp2 = 0, pro_sp3 = 0, pro_sp4 = 0, "
              "pro_sp5 = 0 where pro_no = 'LZ'");
  f.shop.Exec("update product set pro_sprice = 50, pro_sp2 = null, pro_sp3 = null, "
              "pro_sp4 = null, pro_sp5 = null where pro_no = 'LE'");
  f.shop.Exec("update product set pro_sprice = 50, pro_sp2 = 45, pro_sp3 = 0, pro_sp4 = null, "
              "pro_sp5 = 30 where pro_no = 'LG'");
  auto e = f.Open(WindowKind::SaleScreen, 1);
  ShopFixture::NewHeader(*e);
  e->BeginLine();
  e->Entry().product_code = c.product;
  e->CodeEnter();
  e->Entry().quantity = c.qty;
  if (c.enter) e->QuantityEnter();
  if (c.price) e->Entry().unit_price = c.price;
  ASSERT_TRUE(e->ConfirmLine()) << ::testing::PrintToString(f.messages);
  auto rows = f.Rows("select pro_qty, unit_price from invoice1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "UNIT_PRICE"), c.unit_price);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelGapTest,
    ::testing::Values(
        LevelGapCase{"zero_levels_clicked", "LZ", "12", false, nullptr, 50},
        LevelGapCase{"zero_levels_entered", "LZ", "48", true, nullptr, 50},
        LevelGapCase{"blank_levels_clicked", "LE", "6", false, nullptr, 50},
        LevelGapCase{"blank_levels_entered", "LE", "24", true, nullptr, 50},
        LevelGapCase{"gap_below_a_set_level_clicked", "LG", "12", false, nullptr, 45},
        LevelGapCase{"gap_of_two_entered", "LG", "24", true, nullptr, 45},
        LevelGapCase{"set_level_above_the_gap", "LG", "48", false, nullptr, 30},
        LevelGapCase{"first_level", "LG", "2", true, nullptr, 50},
        LevelGapCase{"set_levels_keep_their_price", "L", "12", false, nullptr, 80},
        // A 0 the person types is the price they chose.
        LevelGapCase{"zero_typed_into_the_price", "LZ", "12", true, "0", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored line opened for editing shows its own price; a quantity moved into another level
// there is priced at that level when the line is confirmed.
TEST(DocumentEditorLines, AnEditedQuantityTakesItsLevelPrice) {
  ShopFixture f;
  auto e = f.Open(WindowKind::SaleScreen, 1);
  ShopFixture::NewHeader(*e);
  ASSERT_TRUE(ShopFixture::AddLine(*e, "A", "6"));
  e->EndLine();
  e->EditLine(0);
  e->Entry().quantity = "2";
  ASSERT_TRUE(e->ConfirmLine()) << ::testing::PrintToString(f.messages);
  auto rows = f.Rows("select pro_qty, unit_price from invoice1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "PRO_QTY"), 2);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "UNIT_PRICE"), 100);
}

// ---- a line changed to another product ----

struct ProductChangeCase {
  const char* name;
  int mode;            // 1 sale (sales screen), 3 purchase (general window)
  std::string from;    // the stored line's product and quantity
  double from_qty;
  std::string to;      // the product and quantity the line is changed to
  std::string to_qty;
  double sold_first;   // a sale of `from` saved before the edit (purchase cases)
  bool accepted;
  std::string message;                  // shown when refused
  std::vector<std::pair<std::string, double>> stock;  // after the edit
};

void PrintTo(const ProductChangeCase& c, std::ostream* os) { *os << c.name; }

class ProductChangeTest : public ::testing::TestWithParam<ProductChangeCase> {};

TEST_P(ProductChangeTest, IsTheDeleteOfTheOldLineAndTheAddOfTheNew) {
  const ProductChangeCase& c = GetParam();
  ShopFixture f;
  const WindowKind kind = c.mode == 1 ? WindowKind::SaleScreen : WindowKind::General;
  auto e = f.Open(kind, c.mode);
  ShopFixture::NewHeader(*e);
  ASSERT_TRUE(ShopFixture::AddLine(*e, c.from, std::to_string(static_cast<int>(c.from_qty))))
      << ::testing::PrintToString(f.messages);
  e->EndLine();
  if (c.sold_first > 0) {
    auto sale = f.Open(WindowKind::SaleScreen, 1);
    ShopFixture::NewHeader(*sale);
    ASSERT_TRUE(ShopFixture::AddLine(*sale, c.from, std::to_string(static_cast<int>(c.sold_first))))
        << ::testing::PrintToString(f.messages);
  }
  f.messages.clear();

  e->EditLine(0);
  e->Entry().product_code = c.to;
  e->CodeEnter();
  e->Entry().quantity = c.to_qty;
  EXPECT_EQ(e->ConfirmLine(), c.accepted) << ::testing::PrintToString(f.messages);
  if (!c.accepted) {
    EXPECT_TRUE(f.Told(c.message)) << ::testing::PrintToString(f.messages);
    auto rows = f.Rows(std::string("select pro_no, pro_qty from ") + LineTableOf(c.mode));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(TextOf(rows[0], "PRO_NO"), c.from);
  }
  for (const auto& [code, stock] : c.stock) EXPECT_DOUBLE_EQ(f.Stock(code), stock) << code;
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ProductChangeTest,
    ::testing::Values(
        // The old line's 5 are not credited to B, which has none.
        ProductChangeCase{"sale_to_a_product_without_stock", 1, "A", 5, "B", "5", 0, false,
                          "จำนวนไม่พอ... สินค้า : B  คงเหลือ : 0  จะเหลือ : -5 ...",
                          {{"A", 5}, {"B", 0}}},
        ProductChangeCase{"sale_beyond_the_new_products_own_stock", 1, "A", 5, "C", "11", 0,
                          false, "จำนวนไม่พอ... สินค้า : C  คงเหลือ : 10  จะเหลือ : -1 ...",
                          {{"A", 5}, {"C", 10}}},
        ProductChangeCase{"sale_to_a_product_with_stock", 1, "A", 5, "C", "5", 0, true, "",
                          {{"A", 10}, {"C", 5}}},
        ProductChangeCase{"sale_back_within_the_old_products_stock", 1, "A", 5, "A", "10", 0,
                          true, "", {{"A", 0}}},
        // PA's purchase was sold: moving it to PB would leave PA at -10.
        ProductChangeCase{"sold_purchase_to_another_product", 3, "PA", 10, "PB", "10", 10, false,
                          "รายการขาย-จำหน่าย : 10  มากกว่ารายกาซื้อ-นำเข้า : 0  สินค้า : PA  "
                          "คงเหลือ : 0  จะเหลือ : -10 ...",
                          {{"PA", 0}, {"PB", 0}}},
        ProductChangeCase{"unsold_purchase_to_another_product", 3, "PA", 10, "PB", "10", 0, true,
                          "", {{"PA", 0}, {"PB", 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a typed item moves no stock ----

TEST(DocumentEditorLines, ATypedItemKeepsNoStockPostingWhateverCodeItIsGiven) {
  ShopFixture f;
  auto e = f.Open(WindowKind::General, 3);
  ShopFixture::NewHeader(*e);
  e->BeginLine();
  e->CodeEnter();  // Enter on an empty code: a typed item
  ASSERT_EQ(e->StockFlag(), "0");
  e->Entry().product_code = "PA";  // the code of a counted product
  e->Entry().product_name = "ค่าขนส่ง";
  e->Entry().unit = "ครั้ง";
  e->Entry().quantity = "4";
  e->Entry().unit_price = "30";
  ASSERT_TRUE(e->ConfirmLine()) << ::testing::PrintToString(f.messages);
  e->EndLine();
  auto rows = f.Rows("select pro_no, stk_post from order1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(TextOf(rows[0], "PRO_NO"), "PA");
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "STK_POST"), 0);
  EXPECT_DOUBLE_EQ(f.Stock("PA"), 0);

  // Edited, it stays a typed item.
  e->EditLine(0);
  e->Entry().quantity = "6";
  ASSERT_TRUE(e->ConfirmLine()) << ::testing::PrintToString(f.messages);
  rows = f.Rows("select pro_qty, stk_post from order1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "PRO_QTY"), 6);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "STK_POST"), 0);
  EXPECT_DOUBLE_EQ(f.Stock("PA"), 0);
}

// ---- the header discount ----

TEST(DocumentEditorHeader, ADiscountAboveTheDocumentTotalIsRefused) {
  ShopFixture f;
  auto e = f.Open(WindowKind::SaleScreen, 1);
  ShopFixture::NewHeader(*e);
  ASSERT_TRUE(ShopFixture::AddLine(*e, "A", "1"));  // 100.00
  e->EndLine();
  const struct {
    const char* discount;
    bool saved;
  } cases[] = {{"150", false}, {"100.01", false}, {"100", true}, {"30", true}, {"500", false}};
  double stored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.discount);
    f.messages.clear();
    e->Edit();
    e->Entry().header_discount = c.discount;
    EXPECT_EQ(e->Save(), c.saved);
    if (c.saved) {
      stored = std::stod(c.discount);
    } else {
      EXPECT_TRUE(f.Told(kHeaderDiscountTooLarge)) << ::testing::PrintToString(f.messages);
      e->Cancel();
    }
    auto rows = f.Rows("select discount, sum_total from invoice");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(NumberOf(rows[0], "DISCOUNT"), stored);
    EXPECT_DOUBLE_EQ(NumberOf(rows[0], "SUM_TOTAL"), 100 - stored);
  }
}

// Whatever changes a document, its header discount never exceeds its total.
struct DiscountCase {
  const char* name;
  const char* new_header_discount;  // typed into the new header before its first save
  std::vector<std::string> prices;  // then lines of A, one each, at these prices
  const char* discount;             // then the header edited to this discount (nullptr: not)
  std::function<bool(DocumentEditor&)> change;  // the change under test (nullptr: none)
  bool changed;
  std::string message;  // told by the change; empty: nothing
  double stored_discount, sum_total;
  size_t lines;
  // A discount the lines cannot bear yet: shown as waiting beside the discount total.
  double pending = 0;
};

void PrintTo(const DiscountCase& c, std::ostream* os) { *os << c.name; }

class DiscountTest : public ::testing::TestWithParam<DiscountCase> {};

bool DeleteFirstLine(DocumentEditor& e) { return e.DeleteLine(0); }
bool RepriceFirstLineAt30(DocumentEditor& e) {
  e.EditLine(0);
  e.Entry().unit_price = "30";
  return e.ConfirmLine();
}

TEST_P(DiscountTest, NeverExceedsTheTotal) {
  const DiscountCase& c = GetParam();
  ShopFixture f;
  auto e = f.Open(WindowKind::SaleScreen, 1);
  e->Add();
  e->Entry().party_code = "C1";
  e->PartyCodeEnter();
  e->Entry().salesperson = kSalesperson;
  e->Entry().header_discount = c.new_header_discount;
  ASSERT_TRUE(e->Save()) << ::testing::PrintToString(f.messages);
  for (const std::string& price : c.prices) {
    e->BeginLine();
    e->Entry().product_code = "A";
    e->CodeEnter();
    e->Entry().quantity = "1";
    e->Entry().unit_price = price;
    ASSERT_TRUE(e->ConfirmLine()) << price << ::testing::PrintToString(f.messages);
    e->EndLine();
  }
  if (c.discount) {
    e->Edit();
    e->Entry().header_discount = c.discount;
    ASSERT_TRUE(e->Save()) << ::testing::PrintToString(f.messages);
  }
  if (c.change) {
    if (!c.message.empty()) f.messages.clear();
    EXPECT_EQ(c.change(*e), c.changed) << ::testing::PrintToString(f.messages);
  }
  if (!c.message.empty()) {
    EXPECT_TRUE(f.Told(c.message)) << ::testing::PrintToString(f.messages);
  }
  auto rows = f.Rows("select discount, cust_disc, sum_total from invoice");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "DISCOUNT"), c.stored_discount);
  EXPECT_DOUBLE_EQ(NumberOf(rows[0], "SUM_TOTAL"), c.sum_total);
  EXPECT_GE(NumberOf(rows[0], "SUM_TOTAL"), 0);
  EXPECT_EQ(f.Rows("select auto from invoice1").size(), c.lines);
  // The screen shows what is stored.
  EXPECT_DOUBLE_EQ(e->Totals().grand, c.sum_total);
  EXPECT_DOUBLE_EQ(e->Totals().pending_discount, c.pending);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DiscountTest,
    ::testing::Values(
        DiscountCase{"a_header_without_lines_takes_none", "500", {}, nullptr, nullptr, true, "", 0,
                     0, 0, 500},
        DiscountCase{"lines_added_after_it_are_taken", "500", {"100", "7"}, nullptr, nullptr, true,
                     "", 0, 107, 2, 500},
        // A customer's standing discount, typed before any line: taken by the first line
        // save whose total bears it, and kept by the lines after it.
        DiscountCase{"a_standing_discount_waits_for_a_total_that_bears_it", "50", {"30"}, nullptr,
                     nullptr, true, "", 0, 30, 1, 50},
        DiscountCase{"a_standing_discount_is_taken_when_the_lines_bear_it", "50", {"30", "100"},
                     nullptr, nullptr, true, "", 50, 80, 2},
        DiscountCase{"a_taken_standing_discount_stays_with_later_lines", "50",
                     {"30", "100", "7"}, nullptr, nullptr, true, "", 50, 87, 3},
        DiscountCase{"a_taken_standing_discount_refuses_a_delete_below_it", "50", {"100", "7"},
                     nullptr, DeleteFirstLine, false, kLowerDiscountFirst, 50, 57, 2},
        DiscountCase{"a_delete_leaving_less_than_the_discount", "0", {"100", "7"}, "50",
                     DeleteFirstLine, false, kLowerDiscountFirst, 50, 57, 2},
        DiscountCase{"a_delete_leaving_more_than_the_discount", "0", {"100", "7"}, "5",
                     DeleteFirstLine, true, "", 5, 2, 1},
        DiscountCase{"the_last_line_deleted_under_a_discount", "0", {"100"}, "1", DeleteFirstLine,
                     false, kLowerDiscountFirst, 1, 99, 1},
        DiscountCase{"a_line_edited_below_the_discount", "0", {"100"}, "50", RepriceFirstLineAt30,
                     false, kLowerDiscountFirst, 50, 50, 1},
        DiscountCase{"a_line_edited_above_the_discount", "0", {"100"}, "20", RepriceFirstLineAt30,
                     true, "", 20, 10, 1},
        // A third of a baht is stored to the satang, as every other amount.
        DiscountCase{"a_fraction_is_rounded_to_satang", "0", {"100"}, "0.333333", nullptr, true,
                     "", 0.33, 99.67, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a value its column cannot hold ----

struct TooLongCase {
  const char* name;
  std::string DocumentEntry::*field;  // the entry field
  std::string text;
  bool line;          // typed on the line panel (else on the header)
  std::string message;  // empty: saved
};

void PrintTo(const TooLongCase& c, std::ostream* os) { *os << c.name; }

class TooLongTest : public ::testing::TestWithParam<TooLongCase> {};

TEST_P(TooLongTest, TheSaveNamesTheFieldAndWritesNothing) {
  const TooLongCase& c = GetParam();
  ShopFixture f;
  auto e = f.Open(WindowKind::SaleScreen, 1);
  ShopFixture::NewHeader(*e);
  f.messages.clear();
  bool saved = false;
  if (c.line) {
    e->BeginLine();
    e->Entry().product_code = "A";
    e->CodeEnter();
    e->Entry().*c.field = c.text;
    saved = e->ConfirmLine();
  } else {
    e->Edit();
    e->Entry().*c.field = c.text;
    saved = e->Save();
  }
  EXPECT_EQ(saved, c.message.empty()) << ::testing::PrintToString(f.messages);
  if (c.message.empty()) return;
  EXPECT_EQ(f.messages, std::vector<std::string>{c.message});
  EXPECT_FALSE(f.Told(kLockConflict));
  EXPECT_TRUE(f.Rows("select * from invoice1").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TooLongTest,
    ::testing::Values(
        TooLongCase{"mobile_with_dashes", &DocumentEntry::send_mobile, "081-234-5678", false,
                    ValueTooLongMessage("มือถือ (ผู้รับสินค้า)", 10)},
        TooLongCase{"postcode_of_seven", &DocumentEntry::send_postcode, "1234567", false,
                    ValueTooLongMessage("รหัสไปรษณีย์ (ผู้รับสินค้า)", 5)},
        TooLongCase{"receiver_of_120", &DocumentEntry::receiver, std::string(120, 'n'), false,
                    ValueTooLongMessage("ชื่อผู้รับสินค้า", 100)},
        TooLongCase{"reference_of_25", &DocumentEntry::reference, std::string(25, 'r'), false,
                    ValueTooLongMessage("อ้างถึงใบสั่งซื้อ", 20)},
        // Twenty Thai characters are sixty bytes of UTF-8 and fit a 20-character column.
        TooLongCase{"thai_reference_of_20", &DocumentEntry::reference,
                    "กขคฆงจฉชซฌญฎฏฐฑฒณดตถ", false, ""},
        TooLongCase{"serial_of_45", &DocumentEntry::serial, std::string(45, 's'), true,
                    ValueTooLongMessage("หมายเลข / SN", 40)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a document deleted at another workstation ----

// The other workstation: a process of its own that, on 'd', deletes the newest sale of the
// series with its lines (and its send row) through the document service, as its own
// window would, and answers 'k'.
void StartDeleter(vel::components_testing::Peer& peer, const std::string& path) {
  peer.Start([&peer, path] {
    for (char c = peer.Wait(); c == 'd'; c = peer.Wait()) {
      DocumentDatabase db(path);
      DocumentService service(db, nullptr);
      const DocumentContext ctx{1, "0", DocumentWindow::SalesScreen};
      const std::string inv_no = service.LastDocumentNumber(1);
      for (const DocumentLine& l : service.LoadLines(1, inv_no))
        if (!service.DeleteLine(ctx, inv_no, l).ok()) return 3;
      if (!service.DeleteDocument(ctx, inv_no).ok()) return 4;
      peer.Signal('k');
    }
    return 0;
  });
}

enum class DeletedWhile {
  AddingALine,
  EditingALine,
  EditingTheHeader,
  DeletingALine,
  DeletingALineWithTheDeliveryOpen,
};

struct DeletedCase {
  const char* name;
  DeletedWhile when;
  std::string message;
};

void PrintTo(const DeletedCase& c, std::ostream* os) { *os << c.name; }

class DeletedElsewhereTest : public ::testing::TestWithParam<DeletedCase> {};

TEST_P(DeletedElsewhereTest, TheSaveSaysSoAndWritesNothing) {
  const DeletedCase& c = GetParam();
  ShopFixture f;
  // Forked before this process opens the file: each side has a connection of its own.
  vel::components_testing::Peer peer;
  StartDeleter(peer, f.shop.path());

  auto e = f.Open(WindowKind::SaleScreen, 1);
  ShopFixture::NewHeader(*e);
  const std::string inv_no = e->ShownNumber();
  switch (c.when) {
    case DeletedWhile::EditingALine:
      ASSERT_TRUE(ShopFixture::AddLine(*e, "A", "2"));
      e->EndLine();
      e->EditLine(0);
      break;
    case DeletedWhile::AddingALine:
      e->BeginLine();
      e->Entry().product_code = "A";
      e->CodeEnter();
      break;
    case DeletedWhile::EditingTheHeader:
      e->Edit();
      break;
    case DeletedWhile::DeletingALine:
    case DeletedWhile::DeletingALineWithTheDeliveryOpen:
      // The line is on the screen; the other till deletes it with the sale.
      ASSERT_TRUE(ShopFixture::AddLine(*e, "A", "2"));
      e->EndLine();
      if (c.when == DeletedWhile::DeletingALineWithTheDeliveryOpen) {
        e->OpenDelivery();
        ASSERT_TRUE(e->DeliveryPanelOpen());
        e->Entry().delivery_remark = "ฝากไว้ที่ป้อมยาม";
      }
      break;
  }
  peer.Signal('d');
  ASSERT_EQ(peer.Wait(), 'k');
  const double stock = f.Stock("A");
  f.messages.clear();

  switch (c.when) {
    case DeletedWhile::EditingTheHeader:
      e->Entry().reference = "REF";
      EXPECT_FALSE(e->Save());
      break;
    case DeletedWhile::AddingALine:
    case DeletedWhile::EditingALine:
      e->Entry().quantity = "4";
      EXPECT_FALSE(e->ConfirmLine());
      break;
    case DeletedWhile::DeletingALine:
    case DeletedWhile::DeletingALineWithTheDeliveryOpen:
      EXPECT_FALSE(e->DeleteLine(0));
      break;
  }
  // The refusal names the document.
  EXPECT_TRUE(f.Told(c.message + " เลขที่ : " + inv_no)) << ::testing::PrintToString(f.messages);
  EXPECT_FALSE(f.Told(kLockConflict));
  EXPECT_TRUE(f.Rows("select inv_no from invoice").empty());
  EXPECT_TRUE(f.Rows("select inv_no from invoice1").empty());
  EXPECT_TRUE(f.Rows("select inv_no from send").empty());
  EXPECT_DOUBLE_EQ(f.Stock("A"), stock);
  // The deleted document is no longer shown: the window is back on the list as it stands.
  EXPECT_EQ(e->HeaderState(), EntryState::Normal);
  EXPECT_FALSE(e->LinePanelOpen());
  EXPECT_FALSE(e->DeliveryPanelOpen());
  EXPECT_EQ(e->DocumentCount(), 0);
  EXPECT_EQ(e->ShownNumber(), "");
  EXPECT_EQ(e->Entry().number, "");

  // The next sale saves normally, with the number the deleted one had.
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);
  if (c.when == DeletedWhile::EditingTheHeader) e->Cancel(); else e->EndLine();
  f.messages.clear();
  ShopFixture::NewHeader(*e);
  EXPECT_EQ(e->ShownNumber(), inv_no);
  ASSERT_TRUE(ShopFixture::AddLine(*e, "A", "1")) << ::testing::PrintToString(f.messages);
  EXPECT_TRUE(f.messages.empty()) << ::testing::PrintToString(f.messages);
  EXPECT_DOUBLE_EQ(f.Stock("A"), stock - 1);
  EXPECT_EQ(f.Rows("select inv_no from send").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, DeletedElsewhereTest,
    ::testing::Values(
        DeletedCase{"line_added", DeletedWhile::AddingALine, kDocumentDeletedElsewhere},
        DeletedCase{"line_edited", DeletedWhile::EditingALine, kDocumentDeletedElsewhere},
        DeletedCase{"header_edited", DeletedWhile::EditingTheHeader, kDocumentDeletedElsewhere},
        DeletedCase{"line_deleted", DeletedWhile::DeletingALine, kDocumentDeletedElsewhere},
        DeletedCase{"line_deleted_delivery_open", DeletedWhile::DeletingALineWithTheDeliveryOpen,
                    kDocumentDeletedElsewhere}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a page or panel open on a sale the window no longer shows ----

enum class OpenOnTheSale { Requirements, Delivery };
enum class SaleLeft { DeletedElsewhere, AnotherShown };

struct LeftCase {
  const char* name;
  OpenOnTheSale open;
  SaleLeft left;
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class PanelOfALeftSaleTest : public ::testing::TestWithParam<LeftCase> {};

// The requirements page or the delivery panel is open with what was typed on the newest sale
// (of C1, whose register remark the page shows). The sale goes: deleted at another till
// (found by the page's save), or the window shows the earlier sale (of C2). The page or
// panel closes with the sale it was opened on, and nothing pressed afterwards writes onto
// the sale shown now.
TEST_P(PanelOfALeftSaleTest, ClosesWithItAndWritesNothingOnTheSaleShownNow) {
  const LeftCase& c = GetParam();
  ShopFixture f;
  f.shop.Exec("insert into customer (cust_no, cust_name, cust_cre) values ('C2', 'สอง', 'สด')");
  f.shop.Exec("update customer set cust_rem = 'ชอบของสด' where cust_no = 'C1'");
  vel::components_testing::Peer peer;
  StartDeleter(peer, f.shop.path());

  auto e = f.Open(WindowKind::SaleScreen, 1);
  e->Add();
  e->Entry().party_code = "C2";
  e->PartyCodeEnter();
  e->Entry().salesperson = kSalesperson;
  ASSERT_TRUE(e->Save()) << ::testing::PrintToString(f.messages);
  const std::string earlier = e->ShownNumber();
  ASSERT_TRUE(e->OpenRequirements());
  e->Entry().requirements = "ส่งบ่าย";
  ASSERT_TRUE(e->SaveRequirements()) << ::testing::PrintToString(f.messages);
  e->BackFromRequirements();
  ShopFixture::NewHeader(*e);
  const std::string newest = e->ShownNumber();
  ASSERT_NE(newest, earlier);

  if (c.open == OpenOnTheSale::Requirements) {
    ASSERT_TRUE(e->OpenRequirements());
    ASSERT_EQ(e->Entry().party_remark, "ชอบของสด");
    e->Entry().requirements = "ห่อของขวัญ";
  } else {
    e->OpenDelivery();
    ASSERT_TRUE(e->DeliveryPanelOpen());
    e->SetDeliveryStatus(2);
    e->Entry().delivery_remark = "ฝากไว้ที่ป้อมยาม";
    e->Entry().recipient = "สมชาย";
  }
  if (c.left == SaleLeft::DeletedElsewhere) {
    peer.Signal('d');
    ASSERT_EQ(peer.Wait(), 'k');
    f.messages.clear();
    EXPECT_FALSE(c.open == OpenOnTheSale::Requirements ? e->SaveRequirements() : e->SaveDelivery());
    EXPECT_EQ(f.messages, std::vector<std::string>{DocumentDeletedElsewhereMessage(newest)});
  } else {
    e->GoToDocument(0);
  }
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  // The document page of the sale shown now, nothing of the page or panel left.
  ASSERT_EQ(e->ShownNumber(), earlier);
  EXPECT_EQ(e->CurrentPage(), Page::Document);
  EXPECT_FALSE(e->RequirementsWritable());
  EXPECT_FALSE(e->DeliveryPanelOpen());
  EXPECT_TRUE(e->EarlierProducts().empty());
  EXPECT_EQ(e->Entry().party_remark, "");
  EXPECT_EQ(e->Entry().requirements, "ส่งบ่าย");
  EXPECT_EQ(e->Entry().delivery_remark, "");
  EXPECT_EQ(e->Entry().recipient, "");

  // Whatever is pressed now writes nothing onto it.
  SqlDocumentWindowStore reader(f.shop.path(), 5, WindowKind::SaleScreen, DocumentUi{});
  const Values header = reader.Header(1, earlier);
  const Values send = reader.DeliveryRow(earlier);
  f.messages.clear();
  e->Entry().requirements = "ห่อของขวัญ";
  EXPECT_FALSE(e->SaveRequirements());
  e->CopyRemark();
  EXPECT_FALSE(e->SaveRequirements());
  e->SetDeliveryStatus(2);
  e->Entry().delivery_remark = "ฝากไว้ที่ป้อมยาม";
  EXPECT_FALSE(e->SaveDelivery());
  EXPECT_EQ(reader.Header(1, earlier), header) << "written onto a sale nobody opened it on";
  EXPECT_EQ(reader.DeliveryRow(earlier), send);
  EXPECT_EQ(ValueOf(header, "REQ"), "ส่งบ่าย");
  EXPECT_EQ(ValueOf(header, "FG_SEND"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Panels, PanelOfALeftSaleTest,
    ::testing::Values(LeftCase{"requirements_sale_deleted", OpenOnTheSale::Requirements,
                               SaleLeft::DeletedElsewhere},
                      LeftCase{"requirements_other_sale_shown", OpenOnTheSale::Requirements,
                               SaleLeft::AnotherShown},
                      LeftCase{"delivery_other_sale_shown", OpenOnTheSale::Delivery,
                               SaleLeft::AnotherShown}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a customer handed back from the register in pick mode ----

enum class PickedWhile { Adding, Editing, AfterTheAddWasCancelled, AfterCancelAndALineSave };

struct PickedCase {
  const char* name;
  PickedWhile when;
};

void PrintTo(const PickedCase& c, std::ostream* os) { *os << c.name; }

class PickedPartyTest : public ::testing::TestWithParam<PickedCase> {};

// The register opened from a header entry lives on its own: the customer chosen in it (C9,
// on credit, with a delivery place of its own) reaches the window whenever the person leaves
// it. It fills a header being added or edited; once the entry ended it changes nothing of
// the sale shown (a cash sale of C1 without a delivery place) on the screen, on paper or,
// after an edit saved, in the store.
TEST_P(PickedPartyTest, FillsOnlyAHeaderBeingEntered) {
  const PickedCase& c = GetParam();
  ShopFixture f;
  f.shop.Exec(
      "insert into customer (cust_no, cust_name, cust_cre, send_name, send_add1) "
      "values ('C9', 'เก้า', '30 ว.', 'คลังเก้า', '9 ถนนเก้า')");
  auto e = f.Open(WindowKind::SaleScreen, 1);
  ShopFixture::NewHeader(*e);
  ASSERT_TRUE(ShopFixture::AddLine(*e, "A", "1")) << ::testing::PrintToString(f.messages);
  e->EndLine();
  const std::string sale = e->ShownNumber();
  SqlDocumentWindowStore reader(f.shop.path(), 5, WindowKind::SaleScreen, DocumentUi{});
  const Values picked = reader.PartyByCode(true, "C9");
  ASSERT_FALSE(picked.empty());

  const bool entering = c.when == PickedWhile::Adding || c.when == PickedWhile::Editing;
  if (c.when == PickedWhile::Editing)
    e->Edit();
  else
    e->Add();
  if (!entering) {
    e->Cancel();
    ASSERT_EQ(e->ShownNumber(), sale);
  }
  e->TakePickedParty(picked);
  if (c.when == PickedWhile::AfterCancelAndALineSave) {
    ASSERT_TRUE(ShopFixture::AddLine(*e, "A", "1")) << ::testing::PrintToString(f.messages);
    e->EndLine();
  }
  const char* const party = entering ? "C9" : "C1";
  const char* const receiver = entering ? "คลังเก้า" : "";
  EXPECT_EQ(e->Entry().party_code, party);
  EXPECT_EQ(e->Entry().credit_term, entering ? "30 ว." : "สด");
  EXPECT_EQ(e->Entry().receiver, receiver);
  if (!entering) {
    EXPECT_EQ(ValueOf(e->PrintRequest(9).delivery, "SEND_NAME"), "");
    e->Edit();
  }
  e->Entry().salesperson = kSalesperson;
  f.messages.clear();
  ASSERT_TRUE(e->Save()) << ::testing::PrintToString(f.messages);

  const std::string saved = e->ShownNumber();
  EXPECT_EQ(saved == sale, c.when != PickedWhile::Adding);
  const Values stored = reader.Header(1, saved);
  EXPECT_EQ(ValueOf(stored, "CUST_NO"), party);
  EXPECT_EQ(ValueOf(stored, "CUST_CRE"), entering ? "30 ว." : "สด");
  EXPECT_EQ(ValueOf(stored, "FG_OK"), entering ? "0" : "1");
  EXPECT_EQ(ValueOf(reader.DeliveryRow(saved), "SEND_NAME"), receiver);
}

INSTANTIATE_TEST_SUITE_P(HandBacks, PickedPartyTest,
                         ::testing::Values(PickedCase{"while_adding", PickedWhile::Adding},
                                           PickedCase{"while_editing", PickedWhile::Editing},
                                           PickedCase{"after_the_add_was_cancelled",
                                                      PickedWhile::AfterTheAddWasCancelled},
                                           PickedCase{"after_cancel_and_a_line_save",
                                                      PickedWhile::AfterCancelAndALineSave}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the document list over many documents ----

// 150 sales of the series, more than two pages of the list (every third one to C2, the
// rest to C1), two of another series of the same table for C1 and two for a Thai-coded
// customer; the customer's counter counts the sales of every series.
class LongList : public ShopFixture {
 public:
  static constexpr int kSales = 150;
  LongList() {
    shop.Exec("insert into customer (cust_no, cust_name, cust_cre) values ('C2', 'สอง', 'สด')");
    shop.Exec("insert into customer (cust_no, cust_name, cust_cre) values ('ก01', 'ไทย', 'สด')");
    DocumentDatabase db(shop.path());
    db.StartTransaction();
    for (int i = 1; i <= kSales; ++i) Insert(db, Number(i), i % 3 == 0 ? "C2" : "C1");
    for (const char* no : {"SALV2000001", "SALV2000002"}) Insert(db, no, "C1");
    for (const char* no : {"SALV2000003", "SALV2000004"}) Insert(db, no, "ก01");
    db.Commit();
  }
  static std::string Number(int i) {
    char no[32];
    std::snprintf(no, sizeof no, "SALE1%06d", i);
    return no;
  }
  static void Insert(DocumentDatabase& db, const std::string& no, const std::string& cust) {
    db.Exec("insert into invoice (inv_no, inv_type, inv_date, due_date, cust_no, cust_name, "
            "cust_cre, sale_no, sale_name, fg_send, cust_disc, discount, total, sum_total) "
            "values (:n, '1', :d, :d, :c, 'ลูกค้า', 'สด', 'E1', :s, '0', 0, 0, 0, 0)",
            {{"n", Value::Text(no)},
             {"d", Value::Text(kToday)},
             {"c", Value::Text(cust)},
             {"s", Value::Text(kSalesperson)}});
  }
  // Where the editor stands: its position, the number it shows, the list's count and the
  // customer counter's text.
  static std::string At(const DocumentEditor& e) {
    return std::to_string(e.DocumentIndex()) + " " + e.ShownNumber() + " of " +
           std::to_string(e.DocumentCount()) + ", counter " + e.Entry().customer_invoices;
  }
};

TEST(DocumentEditorList, ThePositionAndTheCountFollowEverySave) {
  LongList f;
  // The other workstation, forked before this process opens the file: on 's' it saves
  // the series' next sale for C2 through its own document service and answers 'k'.
  vel::components_testing::Peer peer;
  peer.Start([&peer, path = f.shop.path()] {
    if (peer.Wait() != 's') return 3;
    DocumentDatabase db(path);
    DocumentService service(db, nullptr);
    DocumentHeader h;
    h.inv_date = kToday;
    h.cust_no = "C2";
    h.cust_name = "สอง";
    const DocumentContext ctx{1, "0", DocumentWindow::SalesScreen};
    if (!service.SaveHeader(ctx, h, nullptr, true).ok()) return 4;
    peer.Signal('k');
    return 0;
  });

  auto e = f.Open(WindowKind::SaleScreen, 1);
  EXPECT_EQ(LongList::At(*e), "149 SALE1000150 of 150, counter 50");
  e->GoToDocument(10);
  EXPECT_EQ(LongList::At(*e), "10 SALE1000011 of 150, counter 102");

  // An edited header stays where it stood.
  e->Edit();
  e->Entry().reference = "REF";
  ASSERT_TRUE(e->Save()) << ::testing::PrintToString(f.messages);
  EXPECT_EQ(LongList::At(*e), "10 SALE1000011 of 150, counter 102");

  // A new one is shown at the end, counted for its customer.
  ShopFixture::NewHeader(*e);
  EXPECT_EQ(LongList::At(*e), "150 SALE1000151 of 151, counter 103");

  // Another workstation's sale is in the list from the next save on.
  peer.Signal('s');
  ASSERT_EQ(peer.Wait(), 'k');
  EXPECT_EQ(peer.Join(), 0);
  e->GoToDocument(20);
  e->Edit();
  e->Entry().reference = "REF";
  ASSERT_TRUE(e->Save()) << ::testing::PrintToString(f.messages);
  EXPECT_EQ(LongList::At(*e), "20 SALE1000021 of 152, counter 51");
  e->GoToDocument(151);
  EXPECT_EQ(LongList::At(*e), "151 SALE1000152 of 152, counter 51");

  // A delete shows the last of the shortened list; the numbers after it move up by one.
  e->GoToDocument(5);
  e->Delete();
  EXPECT_EQ(LongList::At(*e), "150 SALE1000152 of 151, counter 50");
  e->GoToDocument(5);
  EXPECT_EQ(LongList::At(*e), "5 SALE1000007 of 151, counter 103");
  for (int i : {0, 63, 64, 100}) {
    e->GoToDocument(i);
    EXPECT_EQ(e->ShownNumber(), LongList::Number(i < 5 ? i + 1 : i + 2)) << i;
  }
}

// The counter counts a customer's sales of every series, whether the file has the
// customer index or was made before it (and is read through).
TEST(DocumentEditorList, TheCustomerCounterCountsEverySeries) {
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "without the index");
    LongList f;
    if (!indexed) f.shop.Exec("drop index invoice.invoice_cust_no");
    auto e = f.Open(WindowKind::SaleScreen, 1);
    const struct {
      const char* code;
      int count;
    } cases[] = {{"C1", 102}, {"C2", 50}, {"ก01", 2}, {"C3", 0}, {"C", 0}, {"", 0}};
    for (const auto& c : cases) {
      EXPECT_EQ(e->CountCustomerInvoices(c.code), c.count) << c.code;
      EXPECT_EQ(e->Entry().customer_invoices, std::to_string(c.count)) << c.code;
    }
  }
}

// ---- another till's insert or delete before the document shown ----

// Five sales, SALE1000001 to SALE1000005, each of its own customer (C1 to C5).
class FiveSales : public ShopFixture {
 public:
  FiveSales() {
    DocumentDatabase db(shop.path());
    db.StartTransaction();
    for (int i = 1; i <= 5; ++i) LongList::Insert(db, LongList::Number(i), "C" + std::to_string(i));
    db.Commit();
  }
};

// What the other till does on 'g': the sales it deletes, a new sale (it takes the series'
// last number plus one), and a date saved on a sale (DocumentChanged for a screen that
// read it). It answers 'k' ('x' when a write failed) and ends at 'q'.
struct ListChange {
  std::vector<int> deleted;
  bool new_sale = false;
  int redated = 0;  // the sale given another date (0: none)
};

void StartListChanger(vel::components_testing::Peer& peer, const std::string& path,
                      const ListChange& change) {
  peer.Start([&peer, path, change] {
    if (peer.Wait() != 'g') return 3;
    bool ok = true;
    {
      DocumentDatabase db(path);
      DocumentService service(db, nullptr);
      const DocumentContext ctx{1, "0", DocumentWindow::SalesScreen};
      for (int i : change.deleted) ok = ok && service.DeleteDocument(ctx, LongList::Number(i)).ok();
      if (change.redated != 0) {
        DocumentHeader h = *service.LoadHeader(1, LongList::Number(change.redated));
        h.inv_date = h.due_date = "09/08/2551";
        ok = ok && service.SaveHeader(ctx, h, nullptr, false).ok();
      }
      if (change.new_sale) {
        DocumentHeader h;
        h.inv_date = h.due_date = kToday;
        h.cust_no = "C9";
        h.cust_name = "เก้า";
        ok = ok && service.SaveHeader(ctx, h, nullptr, true).ok();
      }
    }
    peer.Signal(ok ? 'k' : 'x');
    return peer.Wait() == 'q' ? 0 : 4;
  });
}

enum class ActOnTheSale { DeliverySave, CancelAdd, CancelEdit, HeaderSaveRefused };

struct MovedCase {
  const char* name;
  ActOnTheSale act;
  int shown;  // the sale shown (1 to 5) when the act starts
  ListChange change;
  const char* expect_shown;
  int expect_count;
};

void PrintTo(const MovedCase& c, std::ostream* os) { *os << c.name; }

class ListMovedElsewhereTest : public ::testing::TestWithParam<MovedCase> {};

// The window here shows a sale and starts an act on it (a delivery record typed, an add,
// an edit); the other till deletes sales and makes one. When the act ends, the window
// shows the sale the act was on, found by its number in the list as it now stands, never
// the sale that took its place; a sale gone gives way to the list's last. A cancel shows the
// list's last as it now stands, never an empty sale or a position the list no longer has.
TEST_P(ListMovedElsewhereTest, TheWindowShowsTheSaleItChose) {
  const MovedCase& c = GetParam();
  FiveSales f;
  vel::components_testing::Peer peer;
  StartListChanger(peer, f.shop.path(), c.change);

  auto e = f.Open(WindowKind::SaleScreen, 1);
  e->GoToDocument(c.shown - 1);
  ASSERT_EQ(e->ShownNumber(), LongList::Number(c.shown));
  switch (c.act) {
    case ActOnTheSale::DeliverySave:
      e->OpenDelivery();
      ASSERT_TRUE(e->DeliveryPanelOpen());
      e->SetDeliveryStatus(2);
      e->Entry().delivery_remark = "ฝากไว้ที่ป้อมยาม";
      break;
    case ActOnTheSale::CancelAdd:
      e->Add();
      break;
    case ActOnTheSale::CancelEdit:
    case ActOnTheSale::HeaderSaveRefused:
      e->Edit();
      e->Entry().reference = "REF";
      break;
  }
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'k');
  f.messages.clear();
  switch (c.act) {
    case ActOnTheSale::DeliverySave:
      EXPECT_TRUE(e->SaveDelivery()) << ::testing::PrintToString(f.messages);
      EXPECT_TRUE(f.messages.empty()) << ::testing::PrintToString(f.messages);
      break;
    case ActOnTheSale::CancelAdd:
    case ActOnTheSale::CancelEdit:
      e->Cancel();
      EXPECT_TRUE(f.messages.empty()) << ::testing::PrintToString(f.messages);
      break;
    case ActOnTheSale::HeaderSaveRefused:
      EXPECT_FALSE(e->Save());
      EXPECT_EQ(f.messages, std::vector<std::string>{kDocumentChangedElsewhere});
      break;
  }
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);

  EXPECT_EQ(e->HeaderState(), EntryState::Normal);
  EXPECT_EQ(e->ShownNumber(), c.expect_shown);
  EXPECT_EQ(e->Entry().number, c.expect_shown) << "an empty sale or another one shown";
  EXPECT_EQ(e->Entry().party_code, "C" + std::string(c.expect_shown).substr(10));
  EXPECT_EQ(e->DocumentCount(), c.expect_count);
  SqlDocumentWindowStore reader(f.shop.path(), 5, WindowKind::SaleScreen, DocumentUi{});
  EXPECT_EQ(e->DocumentIndex(), reader.DocumentPosition(1, SeriesHead(1, "SALE"), c.expect_shown));
  if (c.act == ActOnTheSale::DeliverySave) {
    const Values stored = reader.Header(1, c.expect_shown);
    EXPECT_EQ(ValueOf(stored, "FG_SEND"), "2");
    EXPECT_EQ(ValueOf(stored, "SEND"), "ฝากไว้ที่ป้อมยาม");
    EXPECT_EQ(e->DeliveryStatus(), 2) << "the window does not show the record saved";
    EXPECT_EQ(e->Entry().delivery_remark, "ฝากไว้ที่ป้อมยาม");
  }
  if (c.act == ActOnTheSale::HeaderSaveRefused) {
    EXPECT_EQ(e->Entry().date, "09/08/2551") << "the sale is not shown as stored";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Acts, ListMovedElsewhereTest,
    ::testing::Values(
        MovedCase{"delivery_save_earlier_deleted_new_made", ActOnTheSale::DeliverySave, 3,
                  {{2}, true, 0}, "SALE1000003", 5},
        MovedCase{"cancel_add_shown_deleted", ActOnTheSale::CancelAdd, 5, {{5}, false, 0},
                  "SALE1000004", 4},
        MovedCase{"cancel_add_earlier_deleted", ActOnTheSale::CancelAdd, 5, {{2}, false, 0},
                  "SALE1000005", 4},
        MovedCase{"cancel_edit_last_deleted", ActOnTheSale::CancelEdit, 3, {{5}, false, 0},
                  "SALE1000004", 4},
        MovedCase{"header_save_refused_earlier_deleted", ActOnTheSale::HeaderSaveRefused, 3,
                  {{1, 2}, true, 3}, "SALE1000003", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what the window shows, over a store in memory ----

// A shop in memory with one document of every mode (two of the sale modes), one line on
// each sale and none elsewhere, and a product to enter.
template <class Store = MemoryDocumentWindowStore>
std::unique_ptr<Store> MemoryShop(bool with_documents) {
  auto store = std::make_unique<Store>();
  store->settings = {{"PREFIX1", "SALE"}, {"PREFIX2", "SALE"}, {"PREFIX3", "PURC"},
                     {"PREFIX4", "PURC"}, {"HAVE_VAT", "0"},   {"TYPE_VAT", "0"},
                     {"OF_NAME", " ร้านดี  "}, {"OF_ADD1", "ถนนหนึ่ง "}, {"OF_ADD2", ""}};
  store->customers = {{{"CUST_NO", "C1"}, {"CUST_NAME", "ลูกค้า"}, {"CUST_CRE", "สด"}}};
  store->suppliers = {{{"CUST_NO", "S1"}, {"CUST_NAME", "ผู้ขาย"}, {"CUST_CRE", "สด"}}};
  store->salespeople = {{{"SALE_NO", "E1"}, {"SALE_NAME", kSalesperson}}};
  store->products = {{{"PRO_NO", "A"}, {"PRO_NAME", "สินค้า"}, {"PRO_UNIT", "ชิ้น"},
                      {"PRO_SPRICE", "100"}, {"CUT_STOCK", "1"}}};
  store->posted = {{"A", {10, 0}}};
  if (!with_documents) return store;
  for (int mode = 1; mode <= 8; ++mode) {
    const std::string prefix =
        mode <= 4 ? ValueOf(store->settings, "PREFIX" + std::to_string(mode)) : "";
    const std::string inv_no = SeriesHead(mode, prefix) + "000001";
    const std::string party = CustomersOf(mode) ? "C1" : "S1";
    store->headers[HeaderTableOf(mode)].push_back(
        {{"INV_NO", inv_no}, {"INV_DATE", kToday}, {"CUST_NO", party}, {"FG_SEND", "1"}});
    if (mode <= 2)
      store->lines[LineTableOf(mode)].push_back({{"INV_NO", inv_no}, {"AUTO", "1"},
                                                 {"PRO_NO", "A"}, {"PRO_QTY", "1"},
                                                 {"UNIT_PRICE", "100"}});
  }
  return store;
}

// Another till deletes the shown sale the moment after a line delete here was written: the
// header read that follows finds it gone and the window goes back to the list. A delivery
// panel open on the deleted sale closes with it; left open over the sale the list shows
// next, its save wrote a delivery record on that one.
class DeletedAfterTheLineDelete : public MemoryDocumentWindowStore {
 public:
  Written DeleteLine(int mode, const Values& line, const std::string& inv_no,
                     const Values& shown) override {
    Written w = MemoryDocumentWindowStore::DeleteLine(mode, line, inv_no, shown);
    std::erase_if(headers[HeaderTableOf(mode)],
                  [&](const Values& h) { return ValueOf(h, "INV_NO") == inv_no; });
    return w;
  }
};

TEST(DeletedElsewhere, AfterALineDeleteTheDeliveryPanelClosesWithTheSale) {
  InstallFixedCalendar();
  auto store = MemoryShop<DeletedAfterTheLineDelete>(true);
  const std::string head = SeriesHead(1, "SALE");
  store->headers["invoice"].push_back({{"INV_NO", head + "000002"},
                                       {"INV_DATE", kToday},
                                       {"CUST_NO", "C1"},
                                       {"FG_SEND", "0"},
                                       {"DISCOUNT", "0"}});
  store->lines["invoice1"].push_back({{"INV_NO", head + "000002"},
                                      {"AUTO", "2"},
                                      {"PRO_NO", "A"},
                                      {"PRO_QTY", "1"},
                                      {"UNIT_PRICE", "100"}});
  DeletedAfterTheLineDelete& shop = *store;
  std::vector<std::string> told;
  DocumentUi ui;
  ui.message = [&told](const std::string& m) { told.push_back(m); };
  ui.confirm = [](const std::string&) { return true; };
  DocumentEditor e(WindowKind::SaleScreen, std::move(store), ui);
  e.FirstActivation(1, 1);
  const std::string deleted = e.ShownNumber();
  ASSERT_FALSE(deleted.empty());
  ASSERT_EQ(e.Lines().size(), 1u);

  e.OpenDelivery();
  ASSERT_TRUE(e.DeliveryPanelOpen());
  e.SetDeliveryStatus(2);
  e.Entry().delivery_remark = "ฝากไว้ที่ป้อมยาม";
  EXPECT_TRUE(e.DeleteLine(0)) << ::testing::PrintToString(told);
  EXPECT_NE(e.ShownNumber(), deleted);
  EXPECT_FALSE(e.ShownNumber().empty()) << "the list shows the sale that is left";
  EXPECT_FALSE(e.DeliveryPanelOpen());
  const auto headers = shop.headers;
  const auto send = shop.send;
  EXPECT_FALSE(e.SaveDelivery());
  EXPECT_EQ(shop.headers, headers) << "a delivery recorded on a sale nobody opened it on";
  EXPECT_EQ(shop.send, send);
}

// A line confirmed over the store in memory carries the amounts the real store keeps:
// rounded to satang, with VAT only under the two VAT systems, so a test over the fake sees
// the figures a sale really stores.
TEST(DocumentEditorLineAmounts, TheLineCarriesTheAmountsTheStoreKeeps) {
  const struct {
    const char* name;
    int mode;
    const char* type_vat;
    const char* qty;
    const char* price;
    const char* discount;
    double price_, tax, total;
  } cases[] = {
      {"vat_inclusive", 2, "1", "1", "100", "0", 100, 6.54, 100},
      {"vat_exclusive", 2, "0", "1", "100", "0", 100, 7, 107},
      {"another_vat_system_adds_none", 2, "2", "1", "100", "0", 100, 0, 100},
      {"lump_sum_rounded_to_satang", 1, "0", "3", "33.335", "0", 100.01, 0, 100.01},
      {"line_discount_rounded", 1, "0", "1", "99.99", "10", 89.99, 0, 89.99},
      {"exclusive_vat_rounded", 2, "0", "1", "10.05", "0", 10.05, 0.7, 10.75},
  };
  InstallFixedCalendar();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shop = MemoryShop(true);
    shop->settings["TYPE_VAT"] = c.type_vat;
    shop->products.front()["TAX_RATE"] = "7";
    MemoryDocumentWindowStore& store = *shop;
    std::vector<std::string> told;
    DocumentUi ui;
    ui.message = [&told](const std::string& m) { told.push_back(m); };
    DocumentEditor e(WindowKind::SaleScreen, std::move(shop), ui);
    e.FirstActivation(c.mode, 1);
    ASSERT_EQ(e.Mode(), c.mode);
    const size_t before = store.lines[LineTableOf(c.mode)].size();
    e.BeginLine();
    e.Entry().product_code = "A";
    e.CodeEnter();
    e.Entry().quantity = c.qty;
    e.Entry().unit_price = c.price;
    e.Entry().line_discount = c.discount;
    e.Entry().header_discount = "0";
    ASSERT_TRUE(e.ConfirmLine()) << ::testing::PrintToString(told);
    const std::vector<Values>& lines = store.lines[LineTableOf(c.mode)];
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_DOUBLE_EQ(NumberOf(lines.back(), "PRICE"), c.price_);
    EXPECT_DOUBLE_EQ(NumberOf(lines.back(), "TAX"), c.tax);
    EXPECT_DOUBLE_EQ(NumberOf(lines.back(), "TOTAL"), c.total);
  }
}

// A write that fails under a handler that tells the person in its own words leaves the
// failure's own text in the log, written before the message.
TEST(DocumentEditorFailures, EverySaveLogsTheFailureBeforeItsMessage) {
  const struct {
    const char* name;
    WindowKind kind;
    int mode;
    std::function<void(DocumentEditor&)> before;  // with the store working
    std::function<void(DocumentEditor&)> save;    // with every store call failing
  } cases[] = {
      {"header", WindowKind::SaleScreen, 1,
       [](DocumentEditor& e) {
         e.Add();
         e.Entry().party_code = "C1";
         e.PartyCodeEnter();
         e.Entry().salesperson = kSalesperson;
         e.Entry().header_discount = "0";
       },
       [](DocumentEditor& e) { e.Save(); }},
      {"document_delete", WindowKind::General, 3, nullptr, [](DocumentEditor& e) { e.Delete(); }},
      {"line", WindowKind::SaleScreen, 1,
       [](DocumentEditor& e) {
         e.BeginLine();
         e.Entry().product_code = "A";
         e.CodeEnter();
         e.Entry().header_discount = "0";
       },
       [](DocumentEditor& e) { e.ConfirmLine(); }},
      {"line_delete", WindowKind::SaleScreen, 1,
       [](DocumentEditor& e) { e.Entry().header_discount = "0"; },
       [](DocumentEditor& e) { e.DeleteLine(0); }},
      {"delivery", WindowKind::SaleScreen, 1, [](DocumentEditor& e) { e.OpenDelivery(); },
       [](DocumentEditor& e) { e.SaveDelivery(); }},
      {"requirements", WindowKind::SaleScreen, 1, [](DocumentEditor& e) { e.OpenRequirements(); },
       [](DocumentEditor& e) { e.SaveRequirements(); }},
  };
  InstallFixedCalendar();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shop = MemoryShop(true);
    MemoryDocumentWindowStore& store = *shop;
    std::vector<std::string> seen;
    DocumentUi ui;
    ui.message = [&seen](const std::string& m) { seen.push_back("message " + m); };
    ui.confirm = [](const std::string&) { return true; };
    ui.log_error = [&seen](const std::exception_ptr& error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        seen.push_back(std::string("log ") + e.what());
      }
    };
    DocumentEditor e(c.kind, std::move(shop), ui);
    e.FirstActivation(c.mode, 1);
    if (c.before) c.before(e);
    seen.clear();
    store.fail_with = "held by another workstation";
    try {
      c.save(e);
    } catch (const std::exception&) {
      // What the handler reads again afterwards fails too; the window's boundary says so.
    }
    ASSERT_GE(seen.size(), 2u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "log held by another workstation");
    EXPECT_EQ(seen[1].rfind("message ", 0), 0u) << seen[1];
  }
}

// The predicates that hold, by name, in a fixed order.
std::string Holding(const DocumentEditor& e) {
  const std::pair<const char*, bool> all[] = {
      {"Browsing", e.Browsing()},
      {"MayEditDocument", e.MayEditDocument()},
      {"MaySaveOrCancel", e.MaySaveOrCancel()},
      {"MayPrintDocument", e.MayPrintDocument()},
      {"MayPrintReceipt", e.MayPrintReceipt()},
      {"MayPrintDocumentSet", e.MayPrintDocumentSet()},
      {"MayNavigate", e.MayNavigate()},
      {"ToolbarEnabled", e.ToolbarEnabled()},
      {"ToolbarShown", e.ToolbarShown()},
      {"HeaderWritable", e.HeaderWritable()},
      {"MayRecordDelivery", e.MayRecordDelivery()},
      {"ShowsLineButtons", e.ShowsLineButtons()},
      {"MayChangeLine", e.MayChangeLine()},
      {"ItemTextWritable", e.ItemTextWritable()},
  };
  std::string names;
  for (const auto& [name, holds] : all)
    if (holds) names += (names.empty() ? "" : " ") + std::string(name);
  return names;
}

struct StateCase {
  const char* name;
  WindowKind kind;
  int mode;
  bool with_documents;
  // What the person at the screen does after the window opened on the last document.
  std::function<void(DocumentEditor&)> act;
  const char* holding;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class ViewRulesTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(ViewRulesTest, EachStateEnablesWhatItAllows) {
  const StateCase& c = GetParam();
  InstallFixedCalendar();
  DocumentUi ui;
  ui.message = [](const std::string&) {};
  ui.confirm = [](const std::string&) { return true; };
  DocumentEditor e(c.kind, MemoryShop(c.with_documents), ui);
  e.FirstActivation(c.mode, 1);
  if (c.act) c.act(e);
  EXPECT_EQ(Holding(e), c.holding);
}

const auto kNothing = std::function<void(DocumentEditor&)>();
void Adding(DocumentEditor& e) { e.Add(); }
void Editing(DocumentEditor& e) { e.Edit(); }
void LineOpen(DocumentEditor& e) { e.BeginLine(); }
void ProductShown(DocumentEditor& e) {
  e.BeginLine();
  e.Entry().product_code = "A";
  e.CodeEnter();
}
void DeliveryOpen(DocumentEditor& e) { e.OpenDelivery(); }
void Searching(DocumentEditor& e) { e.OpenSearch(); }

INSTANTIATE_TEST_SUITE_P(
    DocumentEditorView, ViewRulesTest,
    ::testing::Values(
        StateCase{"EmptyListOffersOnlyAdd", WindowKind::SaleScreen, 1, false, kNothing,
                  "Browsing MayNavigate ToolbarEnabled ToolbarShown ShowsLineButtons "
                  "ItemTextWritable"},
        StateCase{"CashSaleShownPrintsNoteAndReceipt", WindowKind::SaleScreen, 1, true, kNothing,
                  "Browsing MayEditDocument MayPrintDocument MayPrintReceipt MayNavigate "
                  "ToolbarEnabled ToolbarShown MayRecordDelivery ShowsLineButtons MayChangeLine "
                  "ItemTextWritable"},
        StateCase{"TaxSaleShownPrintsTheSetToo", WindowKind::SaleScreen, 2, true, kNothing,
                  "Browsing MayEditDocument MayPrintDocument MayPrintReceipt "
                  "MayPrintDocumentSet MayNavigate ToolbarEnabled ToolbarShown "
                  "MayRecordDelivery ShowsLineButtons MayChangeLine ItemTextWritable"},
        StateCase{"PurchaseShownPrintsItsDocumentOnly", WindowKind::General, 3, true, kNothing,
                  "Browsing MayEditDocument MayPrintDocument MayNavigate ToolbarEnabled "
                  "ToolbarShown MayRecordDelivery ShowsLineButtons ItemTextWritable"},
        StateCase{"QuotationShownPrintsItsDocumentOnly", WindowKind::General, 8, true, kNothing,
                  "Browsing MayEditDocument MayPrintDocument MayNavigate ToolbarEnabled "
                  "ToolbarShown MayRecordDelivery ShowsLineButtons ItemTextWritable"},
        StateCase{"AddingWritesTheHeaderAndOffersSaveAndCancel", WindowKind::SaleScreen, 1,
                  true, Adding,
                  "MaySaveOrCancel ToolbarEnabled ToolbarShown HeaderWritable ItemTextWritable"},
        StateCase{"EditingWritesTheHeaderAndKeepsItsLines", WindowKind::General, 3, true,
                  Editing,
                  "MaySaveOrCancel ToolbarEnabled ToolbarShown HeaderWritable ItemTextWritable"},
        StateCase{"AnOpenItemPanelHoldsTheToolbarAndTheList", WindowKind::SaleScreen, 1, true,
                  LineOpen,
                  "Browsing MayEditDocument MayPrintDocument MayPrintReceipt ToolbarShown "
                  "MayRecordDelivery ShowsLineButtons MayChangeLine ItemTextWritable"},
        StateCase{"AFoundProductBringsItsOwnNameAndUnit", WindowKind::SaleScreen, 1, true,
                  ProductShown,
                  "Browsing MayEditDocument MayPrintDocument MayPrintReceipt ToolbarShown "
                  "MayRecordDelivery ShowsLineButtons MayChangeLine"},
        StateCase{"AnOpenDeliveryPanelHidesTheToolbar", WindowKind::SaleScreen, 1, true,
                  DeliveryOpen,
                  "Browsing MayEditDocument MayPrintDocument MayPrintReceipt MayNavigate "
                  "ShowsLineButtons MayChangeLine ItemTextWritable"},
        StateCase{"TheSearchPageHidesTheToolbar", WindowKind::General, 1, true, Searching,
                  "Browsing MayEditDocument MayPrintDocument MayPrintReceipt MayNavigate "
                  "ToolbarEnabled MayRecordDelivery ShowsLineButtons MayChangeLine "
                  "ItemTextWritable"}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// Per mode: the rows shown and the captions, the same in both windows except the first
// print button of a purchase in the general window.
TEST(DocumentEditorView, EachModeShowsItsRowsAndCaptions) {
  const struct {
    WindowKind kind;
    int mode;
    const char* shows;  // receipt buttons, header discount, discount total, VAT
    const char* party_code;
    const char* party_name;
    const char* reference;
    const char* salesperson;
    const char* quantity;
    const char* price;
    const char* document_button;
    const char* receipt_button;
    const char* set_button;
  } cases[] = {
      {WindowKind::SaleScreen, 1, "receipt discount total", "รหัสลูกค้า", "ชื่อลูกค้า",
       "อ้างถึงใบสั่งซื้อ", "พนักงานขาย", "จำนวนขาย", "ราคาขาย", "ใบส่งของ", "ใบเสร็จ", "------"},
      {WindowKind::SaleScreen, 2, "receipt vat", "รหัสลูกค้า", "ชื่อลูกค้า", "อ้างถึงใบสั่งซื้อ",
       "พนักงานขาย", "จำนวนขาย", "ราคาขาย", "ใบส่งสินค้า/กำกับ", "ใบเสร็จ/กำกับ", "เอกสารชุด"},
      {WindowKind::SaleScreen, 3, "discount total", "รหัสผู้ขาย", "ชื่อผู้ขาย", "อ้างถึง",
       "พนักงาน", "จำนวนซื้อ", "ราคาซื้อ", "ใบสั่งซื้อ", "------", "------"},
      {WindowKind::General, 3, "discount total", "รหัสผู้ขาย", "ชื่อผู้ขาย", "อ้างถึง",
       "พนักงาน", "จำนวนซื้อ", "ราคาซื้อ", "ใบนำเข้าสินค้า", "------", "------"},
      {WindowKind::General, 4, "vat", "รหัสผู้ขาย", "ชื่อผู้ขาย", "อ้างถึง", "พนักงาน",
       "จำนวนซื้อ", "ราคาซื้อ", "ใบนำเข้าสินค้า", "------", "------"},
      {WindowKind::General, 5, "discount total", "รหัสผู้ขาย", "ชื่อผู้ขาย", "อ้างถึง",
       "พนักงาน", "จำนวนซื้อ", "ราคาซื้อ", "ใบสั่งซื้อ", "------", "------"},
      {WindowKind::General, 6, "total vat", "รหัสผู้ขาย", "ชื่อผู้ขาย", "อ้างถึง", "พนักงาน",
       "จำนวนซื้อ", "ราคาซื้อ", "ใบสั่งซื้อ", "------", "------"},
      {WindowKind::General, 7, "discount total", "รหัสผู้ซื้อ", "ชื่อผู้ซื้อ", "อ้างถึง",
       "พนักงาน", "จำนวนขาย", "ราคาขาย", "ใบเสนอราคา", "------", "------"},
      {WindowKind::General, 8, "total vat", "รหัสผู้ซื้อ", "ชื่อผู้ซื้อ", "อ้างถึง", "พนักงาน",
       "จำนวนขาย", "ราคาขาย", "ใบเสนอราคา", "------", "------"},
  };
  InstallFixedCalendar();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind == WindowKind::SaleScreen ? "sales screen" : "general") +
                 " mode " + std::to_string(c.mode));
    DocumentEditor e(c.kind, MemoryShop(true), DocumentUi{});
    e.FirstActivation(c.mode, 1);
    ASSERT_EQ(e.Mode(), c.mode);
    std::string shows;
    for (const auto& [name, holds] :
         {std::pair{"receipt", e.ShowsReceiptButtons()},
          std::pair{"discount", e.ShowsHeaderDiscount()},
          std::pair{"total", e.ShowsDiscountTotal()}, std::pair{"vat", e.ShowsVat()}})
      if (holds) shows += (shows.empty() ? "" : " ") + std::string(name);
    EXPECT_EQ(shows, c.shows);
    EXPECT_EQ(e.PartyCodeCaption(), c.party_code);
    EXPECT_EQ(e.PartyNameCaption(), c.party_name);
    EXPECT_EQ(e.ReferenceCaption(), c.reference);
    EXPECT_EQ(e.SalespersonCaption(), c.salesperson);
    EXPECT_EQ(e.QuantityCaption(), c.quantity);
    EXPECT_EQ(e.PriceCaption(), c.price);
    EXPECT_EQ(e.DocumentButtonCaption(), c.document_button);
    EXPECT_EQ(e.ReceiptButtonCaption(), c.receipt_button);
    EXPECT_EQ(e.DocumentSetButtonCaption(), c.set_button);
    EXPECT_EQ(e.WindowTitle(), ModeTitle(c.mode) + " ร้านดี ถนนหนึ่ง ");
  }
}

// The captions that follow a choice: the search key and the item panel's code or name,
// and the search page's status bar, which only the sales screen fills.
TEST(DocumentEditorView, CaptionsFollowTheChosenKey) {
  InstallFixedCalendar();
  DocumentEditor sale(WindowKind::SaleScreen, MemoryShop(true), DocumentUi{});
  sale.FirstActivation(1, 1);
  const char* const search[] = {"ค้นหาเลขใบสำคัญ", "ค้นหาวันที่ใบสำคัญ", "ค้นหาชื่อลูกค้า",
                                "ค้นหาเบอร์โทรศัพท์", "ค้นหาสถานะการส่ง"};
  for (int key = 0; key < 5; ++key) {
    sale.SearchKey(key);
    // A key changed to the date names a sale's date; the search button, a document's.
    EXPECT_EQ(sale.SearchCaption(), key == 1 ? "ค้นหาวันที่ขาย" : search[key]) << key;
    sale.OpenSearch();
    EXPECT_EQ(sale.SearchCaption(), search[key]) << key;
  }
  EXPECT_EQ(sale.ProductSearchCaption(), "รหัสสินค้า ");
  sale.BeginLine();
  sale.ProductSearchMode(1);
  EXPECT_EQ(sale.ProductSearchCaption(), "ชื่อสินค้า ");
  EXPECT_NE(sale.SearchStatusText().find("0 = อยู่ระหว่างดำเนินการ"), std::string::npos);

  DocumentEditor general(WindowKind::General, MemoryShop(true), DocumentUi{});
  general.FirstActivation(3, 1);
  general.SearchKey(4);  // the general window searches by number, date and name alone
  EXPECT_EQ(general.SearchCaption(), search[2]);
  EXPECT_EQ(general.SearchStatusText(), "");
}

}  // namespace
}  // namespace app::documents

namespace app::documents {
namespace {

// ---- who may change lines ----

// Every level over the store in memory: a level that may edit and delete headers changes
// the lines of any document; counter staff (and level 4 where its header rights are
// limited) only those of the document they started with add in the window, until they
// leave it. The editor hides the line buttons and refuses, and the store refuses a write
// that comes around the editor.
TEST(DocumentLineRights, OnlyLevelsThatEditHeadersChangeLinesOfDocumentsTheyDidNotStart) {
  const struct {
    WindowKind kind;
    int mode;
  } windows[] = {{WindowKind::SaleScreen, 1}, {WindowKind::General, 3}};
  InstallFixedCalendar();
  for (const auto& w : windows) {
    for (int level = 1; level <= 5; ++level) {
      SCOPED_TRACE("mode " + std::to_string(w.mode) + " level " + std::to_string(level));
      const bool may = level <= 3;
      auto shop = MemoryShop(true);
      MemoryDocumentWindowStore& store = *shop;
      std::vector<Values>& lines = store.lines[LineTableOf(w.mode)];
      if (lines.empty())
        lines.push_back({{"INV_NO", ValueOf(store.headers[HeaderTableOf(w.mode)].front(), "INV_NO")},
                         {"AUTO", "1"}, {"PRO_NO", "A"}, {"PRO_QTY", "1"}, {"UNIT_PRICE", "100"}});
      std::vector<std::string> told;
      DocumentUi ui;
      ui.message = [&told](const std::string& m) { told.push_back(m); };
      ui.confirm = [](const std::string&) { return true; };
      DocumentEditor e(w.kind, std::move(shop), ui);
      e.FirstActivation(w.mode, level);
      ASSERT_EQ(e.Mode(), w.mode);
      const std::string earlier = e.ShownNumber();
      ASSERT_EQ(e.Lines().size(), 1u);

      // An earlier document, reached with the navigator.
      EXPECT_EQ(e.ShowsLineButtons(), may);
      const Values line = e.Lines().front();
      DocumentWindowStore::Written direct =
          static_cast<DocumentWindowStore&>(store).SaveLine(w.mode, line, earlier, {}, {});
      EXPECT_EQ(direct.ok, may);
      if (!may) {
        EXPECT_EQ(direct.refusal, kNoLineRight);
      }
      e.Entry().header_discount = "0";
      EXPECT_EQ(e.DeleteLine(0), may);
      EXPECT_EQ(e.Lines().size(), may ? 0u : 1u);
      e.BeginLine();
      EXPECT_EQ(e.LinePanelOpen(), may);
      e.EndLine();

      // A document of its own: its lines, until it leaves it.
      e.Add();
      e.Entry().party_code = CustomersOf(w.mode) ? "C1" : "S1";
      e.PartyCodeEnter();
      e.Entry().salesperson = kSalesperson;
      e.Entry().credit_term = "สด";
      ASSERT_TRUE(e.Save()) << ::testing::PrintToString(told);
      const std::string own = e.ShownNumber();
      EXPECT_TRUE(e.ShowsLineButtons());
      e.BeginLine();
      e.Entry().product_code = "A";
      e.CodeEnter();
      e.Entry().quantity = "1";
      e.Entry().unit_price = "100";
      e.Entry().header_discount = "0";
      ASSERT_TRUE(e.ConfirmLine()) << ::testing::PrintToString(told);
      ASSERT_EQ(e.Lines().size(), 1u);
      e.EndLine();
      e.Entry().header_discount = "0";
      EXPECT_TRUE(e.DeleteLine(0)) << ::testing::PrintToString(told);

      e.GoToDocument(0);
      e.GoToDocument(e.DocumentCount() - 1);
      ASSERT_EQ(e.ShownNumber(), own);
      EXPECT_EQ(e.ShowsLineButtons(), may) << "left and came back";
      Values fresh = line;
      fresh.erase("AUTO");
      EXPECT_EQ(static_cast<DocumentWindowStore&>(store).SaveLine(w.mode, fresh, own, {}, {}).ok,
                may);
    }
  }
}

// The same rule on the real file, with the session's account read as stored inside each
// write's transaction: a level-5 account changes no line of an earlier sale; an account
// demoted, deleted or given another password at another workstation loses its rights at
// its next write, says so, and nothing is written.
class DocumentRightsOnFile : public ::testing::Test {
 protected:
  void SetUp() override {
    f.shop.Exec("insert into market (usrname, passwd, ac1) values ('boss', 'h1', 1)");
    f.shop.Exec("insert into market (usrname, passwd, ac1) values ('clerk', 'h5', 5)");
    std::unique_ptr<DocumentEditor> boss = f.Open(WindowKind::SaleScreen, 1);
    ShopFixture::NewHeader(*boss);
    ASSERT_TRUE(ShopFixture::AddLine(*boss, "A", "2"));
    earlier = boss->ShownNumber();
    line = boss->Lines().front();
  }
  // A sale screen of the account at level, its store kept for writes around the editor.
  std::unique_ptr<DocumentEditor> Open(const std::string& account, const std::string& passwd,
                                       int level) {
    DocumentUi ui;
    ui.message = [this](const std::string& m) { f.messages.push_back(m); };
    ui.confirm = [](const std::string&) { return true; };
    auto sql = std::make_unique<SqlDocumentWindowStore>(f.shop.path(), 5, WindowKind::SaleScreen, ui);
    sql->SetSession({account, passwd, level, [this] { ++withdrawn; }});
    store = sql.get();
    auto editor = std::make_unique<DocumentEditor>(WindowKind::SaleScreen, std::move(sql), ui);
    editor->FirstActivation(1, level);
    return editor;
  }
  // The earlier sale's line as stored: its quantity, -1 when it is gone.
  double StoredQuantity() {
    const std::vector<Values> lines = store->Lines(1, earlier);
    return lines.empty() ? -1 : NumberOf(lines.front(), "PRO_QTY");
  }

  ShopFixture f;
  std::string earlier;
  Values line;
  DocumentWindowStore* store = nullptr;
  int withdrawn = 0;
};

TEST_F(DocumentRightsOnFile, CounterStaffChangeNoLineOfAnEarlierSale) {
  std::unique_ptr<DocumentEditor> clerk = Open("clerk", "h5", 5);
  ASSERT_EQ(clerk->ShownNumber(), earlier);
  EXPECT_FALSE(clerk->ShowsLineButtons());
  Values changed = line;
  changed["PRO_QTY"] = "1";
  EXPECT_FALSE(store->SaveLine(1, changed, earlier, {}, {}).ok);
  EXPECT_FALSE(store->DeleteLine(1, line, earlier, {}).ok);
  EXPECT_TRUE(f.Told(kNoLineRight));
  EXPECT_EQ(StoredQuantity(), 2);
  EXPECT_EQ(withdrawn, 0);

  ShopFixture::NewHeader(*clerk);
  EXPECT_TRUE(ShopFixture::AddLine(*clerk, "A", "1")) << ::testing::PrintToString(f.messages);
}

TEST_F(DocumentRightsOnFile, AnAccountChangedElsewhereLosesItsRightsAtItsNextWrite) {
  const struct {
    const char* name;
    const char* change;
  } cases[] = {
      {"demoted", "update market set ac1 = 5 where usrname = 'boss'"},
      {"deleted", "delete from market where usrname = 'boss'"},
      {"password changed", "update market set passwd = 'other' where usrname = 'boss'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DocumentEditor> boss = Open("boss", "h1", 1);
    ASSERT_TRUE(boss->ShowsLineButtons());
    f.shop.Exec(c.change);
    f.messages.clear();
    withdrawn = 0;
    Values changed = line;
    changed["PRO_QTY"] = "1";
    EXPECT_FALSE(store->SaveLine(1, changed, earlier, {}, {}).ok);
    EXPECT_FALSE(store->DeleteHeader(1, earlier, {}).ok);
    EXPECT_EQ(f.messages, std::vector<std::string>(2, kRightsWithdrawn));
    EXPECT_EQ(withdrawn, 2);
    EXPECT_EQ(StoredQuantity(), 2);
    boss.reset();
    f.shop.Exec("delete from market where usrname = 'boss'");
    f.shop.Exec("insert into market (usrname, passwd, ac1) values ('boss', 'h1', 1)");
  }
}

// A delivery record and a customer's requirements are saves too: any level that reaches the
// window may make them, but only while the account as stored is still the one that logged in.
TEST_F(DocumentRightsOnFile, ADeliveryOrRequirementsSaveChecksTheStoredAccount) {
  const struct {
    const char* name;
    const char* change;
    bool written;
  } cases[] = {
      {"unchanged", "update market set ac1 = 1 where usrname = 'boss'", true},
      {"demoted to counter staff", "update market set ac1 = 5 where usrname = 'boss'", true},
      {"deleted", "delete from market where usrname = 'boss'", false},
      {"password changed", "update market set passwd = 'other' where usrname = 'boss'", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DocumentEditor> boss = Open("boss", "h1", 1);
    f.shop.Exec("update invoice set fg_send = '0', req = ''");
    f.shop.Exec(c.change);
    withdrawn = 0;
    const std::string delivery =
        store->RecordDelivery(earlier, "1", "ส่งแล้ว", {{"RECV_NAME", "ผู้รับ"}}, 0, {}, {}).refusal;
    const std::string requirements = store->SaveRequirements(earlier, "ต้องการของใหม่", {}).refusal;
    const std::vector<ValueRow> stored =
        f.Rows("select fg_send, req from invoice where inv_no = '" + earlier + "'");
    ASSERT_EQ(stored.size(), 1u);
    if (c.written) {
      EXPECT_EQ(delivery, "");
      EXPECT_EQ(requirements, "");
      EXPECT_EQ(TextOf(stored.front(), "FG_SEND"), "1");
      EXPECT_EQ(TextOf(stored.front(), "REQ"), "ต้องการของใหม่");
      EXPECT_EQ(withdrawn, 0);
    } else {
      EXPECT_EQ(delivery, kRightsWithdrawn);
      EXPECT_EQ(requirements, kRightsWithdrawn);
      EXPECT_EQ(TextOf(stored.front(), "FG_SEND"), "0");
      EXPECT_EQ(TextOf(stored.front(), "REQ"), "");
      EXPECT_EQ(withdrawn, 2);
    }
    boss.reset();
    f.shop.Exec("delete from market where usrname = 'boss'");
    f.shop.Exec("insert into market (usrname, passwd, ac1) values ('boss', 'h1', 1)");
  }
}

}  // namespace
}  // namespace app::documents
