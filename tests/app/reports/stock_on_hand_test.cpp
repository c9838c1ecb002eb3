// Stock on hand as every reader of it shows it, on the fixture shop with products of each
// kind added: the product register, the sales screen's item panel, the document service
// and the product stock report must give the same figure, the one computed here by hand
// from the lines each product was given. A reader that counted a line the rule leaves out
// (an unposted sale, a sale line marked as stock-in, a purchase order, a line of another
// product whose number differs only in case) or dropped a NULL opening stock wrongly
// would differ from the hand-computed figure for that product.
#include <QLineEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_editor.h"
#include "app/documents/document_service.h"
#include "app/documents/sql_document_window_store.h"
#include "app/program/program_services.h"
#include "app/reports/product_stock.h"
#include "app/shell/registers/product_editor.h"
#include "app/shell/registers/register_store.h"
#include "app/shell/sql_connection.h"
#include "app/stock/stock_on_hand.h"
#include "engine/core/table/table_data.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "platform/text/number_text.h"
#include "tests/app/reports/fixture_shop.h"

namespace app::reports {
namespace {

using app::shell::SqlConnection;
using app::shell::SqlValue;
namespace docs = app::documents;

// One line given to a product: saved through the document service in its mode, then (when
// set) re-marked with another STK_POST, as a line written by other means would be.
struct GivenLine {
  int mode;  // 1, 2 sales; 3, 4 stock-in; 5 purchase order; 7 quotation
  const char* pro_no;
  double qty;
  std::optional<double> stk_post_as;
};

struct StockCase {
  const char* name;
  const char* pro_no;
  std::optional<double> pro_total;  // nullopt: NULL
  double stock;                     // worked out by hand from the lines below
};

const std::vector<StockCase>& AddedProducts() {
  static const std::vector<StockCase> cases = {
      {"StockInOnly", "K-IN", 4, 4 + 10},
      {"SalesOnly", "K-OUT", 20, 20 - 7},
      // Stock-in 25, sales 10; the purchase order, the quotation and the line of "k-both"
      // (another number) leave it alone.
      {"Both", "K-BOTH", 3, 3 + 25 - 10},
      // Only lines the rule leaves out: opening stock alone.
      {"OnlyUnpostedLines", "K-UNPOSTED", 1, 1},
      {"NullOpeningStock", "K-NULL", std::nullopt, 6 - 2},
      {"NullOpeningStockNoLines", "K-NONE", std::nullopt, 0},
  };
  return cases;
}

const std::vector<GivenLine>& AddedLines() {
  static const std::vector<GivenLine> lines = {
      {3, "K-IN", 10, std::nullopt},
      {1, "K-OUT", 7, std::nullopt},
      {4, "K-BOTH", 25, std::nullopt},
      {2, "K-BOTH", 10, std::nullopt},
      {5, "K-BOTH", 5, std::nullopt},
      {7, "K-BOTH", 4, std::nullopt},
      {1, "k-both", 1, std::nullopt},
      {1, "K-UNPOSTED", 5, 0.0},  // a sale not posted out of stock
      {1, "K-UNPOSTED", 7, 2.0},  // a sale line marked as stock-in
      {3, "K-UNPOSTED", 8, 1.0},  // a stock-in line marked as a sale
      {3, "K-UNPOSTED", 2, 0.0},
      {5, "K-UNPOSTED", 9, std::nullopt},
      {3, "K-NULL", 6, std::nullopt},
      {1, "K-NULL", 2, std::nullopt},
  };
  return lines;
}

// The fixture's own products, worked out from its list in the same way.
std::map<std::string, double> FixtureStock() {
  std::map<std::string, double> stock;
  for (const auto& p : testing::Products()) stock[p.pro_no] = p.total;
  for (const testing::FixtureDocument& d : testing::Documents())
    for (const testing::FixtureLine& l : d.lines) {
      if (!stock.count(l.pro_no)) continue;
      if (!d.sale && l.stk_post == 2) stock[l.pro_no] += l.qty;
      if (d.sale && l.stk_post == 1) stock[l.pro_no] -= l.qty;
    }
  return stock;
}

void SaveLine(const std::string& file, const GivenLine& given) {
  docs::DocumentDatabase db(file);
  docs::DocumentService service(db, nullptr);
  docs::DocumentContext ctx;
  ctx.mode = given.mode;
  ctx.type_vat = "0";
  ctx.window = docs::DocumentWindow::General;
  docs::DocumentHeader h;
  h.inv_date = "15/01/2552";
  h.cust_no = "C0001";
  h.cust_name = "ร้านสมใจ";
  h.cust_cre = "สด";
  h.tax_rate = docs::NewDocumentTaxRate(given.mode);
  docs::DocumentLine l;
  l.pro_no = given.pro_no;
  l.pro_name = given.pro_no;
  l.pro_unit = "u";
  l.pro_qty = given.qty;
  l.unit_price = 10;
  l.tax_rate = h.tax_rate;
  std::vector<docs::DocumentLine> lines = {l};
  docs::DeliveryRow delivery;
  const bool sale = given.mode <= 2;
  const docs::SaveOutcome saved = service.SaveDocument(ctx, h, lines, sale ? &delivery : nullptr, true);
  if (!saved.ok()) throw std::runtime_error("line of " + std::string(given.pro_no) + ": " + saved.message);
  if (given.stk_post_as)
    db.Exec(std::string("UPDATE ") + (sale ? "invoice1" : "order1") + " SET STK_POST = :s WHERE AUTO = :a",
            {{"s", SqlValue::Float(*given.stk_post_as)}, {"a", SqlValue::Int(lines[0].auto_id)}});
}

class StockOnHandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shop_ = new testing::FixtureShop;
    SqlConnection sql(shop_->file());
    for (const StockCase& c : AddedProducts())
      sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_TOTAL, PRO_UNIT, PRO_SPRICE, TAX_RATE)"
               " VALUES (:n, :n, :t, 'u', 10, 7)",
               {{"n", SqlValue::Text(c.pro_no)},
                {"t", c.pro_total ? SqlValue::Float(*c.pro_total) : SqlValue::Null()}});
    // The sales screen counts only products that cut stock.
    sql.Exec("UPDATE product SET CUT_STOCK = '1'");
    for (const GivenLine& l : AddedLines()) SaveLine(shop_->file(), l);
    app::program::InstallDocumentCalendar();
  }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }

  // Every product of the shop with its hand-computed stock.
  static std::map<std::string, double> Expected() {
    std::map<std::string, double> expected = FixtureStock();
    for (const StockCase& c : AddedProducts()) expected[c.pro_no] = c.stock;
    return expected;
  }

  static double Number(const std::string& text) {
    double n = 0;
    EXPECT_TRUE(platform::text::TryStrToFloat(text, &n)) << text;
    return n;
  }

  static testing::FixtureShop* shop_;
  toolkit::forms::ScopedScriptedUi ui_;
};
testing::FixtureShop* StockOnHandTest::shop_ = nullptr;

TEST_F(StockOnHandTest, EveryReaderGivesTheRulesFigure) {
  const std::map<std::string, double> expected = Expected();
  ASSERT_EQ(expected.size(), 10u);

  // The product register: the "คงเหลือ" label of the product in view.
  auto register_store = app::shell::OpenSqlRegisterStore(shop_->file(), "product", "PRO_NO");
  app::shell::ProductEditor product_register(*register_store);
  product_register.Reload();

  // The sales screen: the stock field of the item panel while a sale line is entered.
  std::vector<std::string> messages;
  docs::DocumentUi ui;
  ui.message = [&messages](const std::string& m) { messages.push_back(m); };
  ui.confirm = [](const std::string&) { return true; };
  docs::DocumentEditor sales_screen(
      docs::WindowKind::SaleScreen,
      std::make_unique<docs::SqlDocumentWindowStore>(shop_->file(), 5, docs::WindowKind::SaleScreen, ui),
      ui);
  sales_screen.FirstActivation(1, 1);

  // The document service, as the general window's checks read it.
  docs::DocumentDatabase db(shop_->file());
  docs::DocumentService service(db, nullptr);

  // The product stock report, one product per search by its whole number.
  Tfind_product_code report(ReportContext{shop_->file(), 5, true, shop_->folder()});
  report.show();

  bool first_search = true;
  for (const auto& [pro_no, stock] : expected) {
    SCOPED_TRACE(pro_no);
    ASSERT_TRUE(product_register.Locate(pro_no, false));
    EXPECT_DOUBLE_EQ(Number(product_register.StockText(product_register.CurrentRow())), stock);

    sales_screen.BeginLine();
    ASSERT_TRUE(sales_screen.LinePanelOpen());
    sales_screen.SetField("MaskEdit1", pro_no);
    sales_screen.CodeEnter();
    ASSERT_TRUE(sales_screen.ProductFound()) << ::testing::PrintToString(messages);
    EXPECT_DOUBLE_EQ(Number(sales_screen.Field("Edit1")), stock);
    sales_screen.EndLine();

    EXPECT_DOUBLE_EQ(service.StockOnHand(pro_no), stock);

    report.Edit1()->setText(QString::fromStdString(pro_no));
    if (first_search) {
      report.RadioGroup1()->SetItemIndex(2);
      first_search = false;
    } else {
      report.Search();
    }
    EXPECT_DOUBLE_EQ(report.StockTotal(), stock);
  }
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

// The two ways of reading the posted quantities (one product through the indexes, every
// product in one pass) agree product by product, for numbers that differ only in case too.
TEST_F(StockOnHandTest, OneProductReadsAgreeWithTheSumsOfEveryProduct) {
  SqlConnection sql(shop_->file());
  const app::stock::PostedSums sums = app::stock::ReadPostedSums(sql.DatabaseName());
  app::stock::PostedStockReader reader(sql.DatabaseName());
  for (const char* pro_no : {"P001", "P002", "P'003", "P004", "P999", "K-IN", "K-OUT", "K-BOTH",
                             "k-both", "K-UNPOSTED", "K-NULL", "K-NONE", "NO-SUCH"}) {
    SCOPED_TRACE(pro_no);
    const app::stock::PostedStock one = reader.Of(pro_no), all = sums.Of(pro_no);
    EXPECT_DOUBLE_EQ(one.purchases, all.purchases);
    EXPECT_DOUBLE_EQ(one.sales, all.sales);
  }
  EXPECT_DOUBLE_EQ(reader.Of("k-both").sales, 1);
  EXPECT_DOUBLE_EQ(reader.Of("K-BOTH").sales, 10);
  // A number padded with blanks, as a fixed-width column gives it, is the same product.
  EXPECT_DOUBLE_EQ(sums.Of("K-BOTH   ").purchases, 25);
  // No product and no lines: nothing at all.
  EXPECT_DOUBLE_EQ(reader.StockOnHand("NO-SUCH"), 0);
  EXPECT_EQ(reader.OpeningStock("K-NULL"), std::nullopt);
  EXPECT_EQ(reader.OpeningStock("K-IN"), std::optional<double>(4));
}

// The one-product reads are answered from the lines' stock indexes (product, posting,
// quantity) without reading a line, and give what the lines give: the same figures on a
// copy of the file without those indexes, which reads the lines as files made before them
// do.
TEST_F(StockOnHandTest, OneProductReadsNeedNoLineAndAgreeWithoutTheStockIndexes) {
  const char* products[] = {"P001", "P002", "P'003", "K-IN",     "K-OUT",  "K-BOTH",
                            "k-both", "K-UNPOSTED", "K-NULL", "K-NONE", "NO-SUCH"};
  std::map<std::string, app::stock::PostedStock> indexed;
  {
    SqlConnection sql(shop_->file());
    app::stock::PostedStockReader reader(sql.DatabaseName());
    for (const char* pro_no : products) {
      SCOPED_TRACE(pro_no);
      const int64_t before = vel::TVelTableData::RecordReads.load();
      indexed[pro_no] = reader.Of(pro_no);
      // Each of the two statements opens its table, which positions it on its first line:
      // one read each, whatever the product.
      EXPECT_LE(vel::TVelTableData::RecordReads.load() - before, 2);
    }
  }
  app::shell::testing::TempDir older_dir;
  const std::string older = (older_dir.path() / "data.vel").string();
  std::filesystem::copy_file(shop_->file(), older);
  {
    SqlConnection sql(older, SqlConnection::Mode::Exclusive);
    sql.Exec("DROP INDEX invoice1.invoice1_pro_stock");
    sql.Exec("DROP INDEX order1.order1_pro_stock");
  }
  SqlConnection sql(older);
  app::stock::PostedStockReader reader(sql.DatabaseName());
  for (const char* pro_no : products) {
    SCOPED_TRACE(pro_no);
    const int64_t before = vel::TVelTableData::RecordReads.load();
    const app::stock::PostedStock lines = reader.Of(pro_no);
    EXPECT_EQ(lines.purchases, indexed[pro_no].purchases);
    EXPECT_EQ(lines.sales, indexed[pro_no].sales);
    // Without the stock indexes the posted lines themselves are read.
    if (lines.purchases != 0 || lines.sales != 0) {
      EXPECT_GT(vel::TVelTableData::RecordReads.load() - before, 0);
    }
  }
  EXPECT_EQ(indexed["K-BOTH"].purchases, 25);
  EXPECT_EQ(indexed["K-BOTH"].sales, 10);
}

}  // namespace
}  // namespace app::reports
