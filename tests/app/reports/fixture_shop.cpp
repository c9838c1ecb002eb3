/*
 * Builds a small shop in a temporary data file for the report tests. The registers go in by plain
 * SQL, and then each document is saved through DocumentService, so numbers, totals and stock
 * postings come from the program's own code. Build copies the computed amounts back into the
 * fixture documents, where tests can compare reports with them. An ordinary shop leaves its
 * documents in Stored(), which Documents() returns; a longest-values shop is derived from the same
 * typed data and keeps its documents to itself.
 */
#include "tests/app/reports/fixture_shop.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "app/documents/document_database.h"
#include "app/documents/document_service.h"
#include "app/shell/schema_loader.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "app/schema/column_widths.h"
#include "tests/support/longest_text.h"

namespace app::reports::testing {

using app::shell::SqlConnection;
using app::shell::SqlValue;

// Day first and zero-padded, the form the documents are saved with: 1 December 2551 gives
// "01/12/2551".
std::string FixtureDocument::Date() const {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
  return text;
}

// Year first, so comparing keys as text puts them in date order: "25511231" comes before
// "25520101".
std::string FixtureDocument::DateKey() const {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

// Built on the first call and shared afterwards. The apostrophe in P'003 and the quotes and comma
// in the first name only survive where text is bound or escaped properly.
const std::vector<FixtureProduct>& Products() {
  static const std::vector<FixtureProduct> products = {
      {"P001", "ปากกา \"ลูกลื่น\", สีน้ำเงิน", 7.5, 5, 100, "G1"},
      {"P002", "สมุดบันทึก", 20.0, 0, 0, "G2"},
      {"P'003", "กาแฟ 3in1", 100.0, 2.5, 11.5, "G1"},
      // No document names it: its stock on hand is its opening stock.
      {"P004", "ยางลบ", 3.0, -2, 0, "G2"},
  };
  return products;
}

// Some address parts keep spaces at their ends, and empty fields are stored as NULL. The sale to
// C0009 names a customer that has no entry here.
const std::vector<FixtureCustomer>& Customers() {
  static const std::vector<FixtureCustomer> customers = {
      {"C0001", "ร้านสมใจ", "12 ถนนสุขุมวิท", "  แขวงคลองเตย  ", "กรุงเทพฯ ", "A", "10110", "1",
       "คุณสมใจ", "99 ซอยร่วมฤดี", " ลุมพินี", " กรุงเทพฯ", "10330"},
      {"C'002", "บริษัท ทดสอบ จำกัด", "1 หมู่ 2", "ตำบลช้างเผือก", "เชียงใหม่", "B", "50300", "2",
       "", "", "", "", ""},
      {"V0001", "ผู้ขายส่ง", "", "", "กระบี่", "", "81000", "3", "", "", "", "", ""}};
  return customers;
}

// Documents also name S02, who has no entry here, so a report that joins this register meets a
// salesperson it cannot find.
const std::vector<FixtureSalesperson>& Salespersons() {
  static const std::vector<FixtureSalesperson> people = {{"S01", "สมชาย", "02-111-1111", 2.5},
                                                         {"S03", "สมศักดิ์", "", 3}};
  return people;
}

namespace {

// stk_post_as left out keeps the stock posting made by the save. Any value, 0.0 included, replaces
// it afterwards.
FixtureLine Line(std::string pro_no, std::string name, std::string unit, double qty, double price,
                 double discount = 0, std::optional<double> stk_post_as = std::nullopt) {
  FixtureLine l;
  l.pro_no = std::move(pro_no);
  l.pro_name = std::move(name);
  l.pro_unit = std::move(unit);
  l.qty = qty;
  l.unit_price = price;
  l.discount = discount;
  l.stk_post_as = stk_post_as;
  return l;
}

// Must match the names in Products(), because a document line stores its own copy of the name.
const char* const kPen = "ปากกา \"ลูกลื่น\", สีน้ำเงิน";
const char* const kBook = "สมุดบันทึก";
const char* const kCoffee = "กาแฟ 3in1";

// The documents as typed. Never written: every build, ordinary or longest, starts from
// these, so a second shop in one process holds what the first holds (a build turns the
// typed header discount into the one taken, which a later build must not type again).
const std::vector<FixtureDocument>& List() {
  // The service numbers each series by itself and Build rejects a number that differs, so within a
  // series the entries must stand in numeric order without gaps. SALE1000003 has no lines, and
  // P999 is not in the product register.
  static const std::vector<FixtureDocument> docs = {
      // Sales, lump-sum tax "1" and VAT "2", in the order they are saved.
      {true, "SALE1000001", 30, 11, 2551, "10:00:00", "S01", "สมชาย", "C0001", "ร้านสมใจ", "1", 0,
       {Line("P002", kBook, "เล่ม", 5, 20)}},
      {true, "SALE1000002", 1, 12, 2551, "09:15:00", "S01", "สมชาย", "C0001", "ร้านสมใจ", "0", 5,
       {Line("P001", kPen, "ด้าม", 3, 10.25), Line("P002", kBook, "เล่ม", 2, 22.3),
        Line("P999", "สินค้าเลิกขาย", "ชิ้น", 1, 0.1, 0, 0.0)}},
      {true, "SALE2000001", 31, 12, 2551, "14:30:00", std::nullopt, std::nullopt, "C0001",
       "ร้านสมใจ", "1", 0, {Line("P'003", kCoffee, "ห่อ", 1, 140.19)}},
      {true, "SALE2000002", 1, 1, 2552, "18:05:00", "S02", "สมหญิง", "C'002", "บริษัท ทดสอบ จำกัด",
       "2", 0, {Line("P001", kPen, "ด้าม", 10, 12.5, 10), Line("P002", kBook, "เล่ม", 4, 23.41, 0, 2.0)}},
      {true, "SALE1000003", 31, 1, 2552, "23:59:59", "S02", "สมหญิง", "C0009", "ลูกค้าเก่า", "3", 2.5, {}},
      {true, "SALE1000004", 1, 2, 2552, "08:00:00", "S01", "สมชาย", "C0001", "ร้านสมใจ", "1", 0,
       {Line("P001", kPen, "ด้าม", 6, 10)}},
      // Purchases into stock, lump-sum "3" and VAT "4".
      {false, "PURC3000001", 30, 11, 2551, "11:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 0, {Line("P002", kBook, "เล่ม", 50, 10)}},
      {false, "PURC3000002", 1, 12, 2551, "13:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 1.25, {Line("P001", kPen, "ด้าม", 30, 7.5), Line("P002", kBook, "เล่ม", 1, 0.33)}},
      {false, "PURC4000001", 31, 12, 2551, "15:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 0, {Line("P'003", kCoffee, "ห่อ", 10, 93.346)}},
      {false, "PURC4000002", 1, 1, 2552, "16:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 0, {Line("P001", kPen, "ด้าม", 1, 0.05)}},
      {false, "PURC3000003", 1, 2, 2552, "17:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 0, {Line("P002", kBook, "เล่ม", 8, 10)}},
  };
  return docs;
}

// Only a missing value becomes NULL; an empty string stays text, unlike with text_or_null in
// Build.
SqlValue Opt(const std::optional<std::string>& v) {
  return v ? SqlValue::Text(*v) : SqlValue::Null();
}


// Thai with stacked marks as long as table.column holds.
std::string Longest(const char* table, const char* column, const char* seed) {
  // The length comes from the schema, so the value grows when the column does.
  return vel_testing::ThaiOfLength(app::schema::ColumnWidth(table, column), seed);
}
const char* const kProductSeed = "น้ำปลาแท้ ตราปลาหมึก ญี่ปุ่น ปั๊ม ซีอิ๊ว ";
const char* const kPartySeed = "บริษัท ศรีสุข จำกัด (สำนักงานใหญ่) ญี่ปุ่น ";
const char* const kAddressSeed = "99/999 ถ.เพชรบุรีตัดใหม่ แขวงมักกะสัน ญี่ปุ่น ";
const char* const kPersonSeed = "นางสาวน้ำผึ้ง ปั๊มญี่ปุ่น ";
// Quantities reach the millions and line amounts the billions.
constexpr double kQuantityFactor = 123456.78;
// For example, 50 at 10 becomes 6,172,839 at 1,234.567, a line of about 7.6 billion.
constexpr double kPriceFactor = 123.4567;

// The registers and documents of a longest-values shop, made from the ordinary ones.
struct LongestShop {
  std::vector<FixtureProduct> products;
  std::vector<FixtureCustomer> customers;
  std::vector<FixtureSalesperson> people;
  std::vector<FixtureDocument> docs;
};

// Works on copies, so the shared lists stay as typed. A code is stretched in the same way wherever
// it occurs, which keeps documents and registers joined.
LongestShop MakeLongest() {
  // This one width serves both the product register and the lines; with two different widths the
  // same product would get two codes.
  const int pro_no = app::schema::ColumnWidth("invoice1", "PRO_NO");
  const int cust_no = app::schema::ColumnWidth("customer", "CUST_NO");
  const int sale_no = app::schema::ColumnWidth("sale", "SALE_NO");
  const int group = app::schema::ColumnWidth("product", "PRO_GROUP");
  LongestShop shop;
  for (FixtureProduct p : Products()) {
    p.pro_no = LongestCode(p.pro_no, pro_no);
    p.pro_name = Longest("product", "PRO_NAME", kProductSeed);
    p.total *= kQuantityFactor;
    p.rorder *= kQuantityFactor;
    p.rprice *= kPriceFactor;
    p.group = LongestCode(p.group, group);
    p.unit = Longest("product", "PRO_UNIT", "ลังใหญ่พิเศษ");
    shop.products.push_back(p);
  }
  for (FixtureCustomer c : Customers()) {
    c.cust_no = LongestCode(c.cust_no, cust_no);
    c.cust_name = Longest("customer", "CUST_NAME", kPartySeed);
    for (std::string* a : {&c.add1, &c.add2, &c.add4}) *a = Longest("customer", "CUST_ADD1", kAddressSeed);
    c.zip = "99999";
    // A customer without a delivery name keeps the delivery fields empty, so this shop has such a
    // customer too.
    if (!c.send_name.empty()) {
      c.send_name = Longest("customer", "SEND_NAME", kPersonSeed);
      for (std::string* a : {&c.send_add1, &c.send_add2, &c.send_add4})
        *a = Longest("customer", "SEND_ADD1", kAddressSeed);
    }
    shop.customers.push_back(c);
  }
  for (FixtureSalesperson p : Salespersons()) {
    p.sale_no = LongestCode(p.sale_no, sale_no);
    p.sale_name = Longest("sale", "SALE_NAME", kPersonSeed);
    p.sale_tel = "02-111-1111, 02-111-22223";  // 25, as SALE_TEL holds
    shop.people.push_back(p);
  }
  for (FixtureDocument d : List()) {
    // Only the four letters change, "SALE1000001" to "WWWW1000001". They must equal the prefixes
    // the constructor passes to Build, or the number check there throws.
    d.inv_no = (d.sale ? "WWWW" : "MMMM") + d.inv_no.substr(4);
    if (d.sale_no) d.sale_no = LongestCode(*d.sale_no, sale_no);
    if (d.sale_name) d.sale_name = Longest("invoice", "SALE_NAME", kPersonSeed);
    d.cust_no = LongestCode(d.cust_no, cust_no);
    d.cust_name = Longest("invoice", "CUST_NAME", kPartySeed);
    d.discount *= kQuantityFactor;
    // The line discount and stk_post_as keep their typed values; only quantity and price are
    // scaled.
    for (FixtureLine& l : d.lines) {
      l.pro_no = LongestCode(l.pro_no, pro_no);
      l.pro_name = Longest("invoice1", "PRO_NAME", kProductSeed);
      l.pro_unit = Longest("invoice1", "PRO_UNIT", "ลังใหญ่พิเศษ");
      l.qty *= kQuantityFactor;
      l.unit_price *= kPriceFactor;
    }
    shop.docs.push_back(d);
  }
  return shop;
}

}  // namespace

// Fills the code up with the digits 8850 repeated: "P001" at width 10 becomes "P001885088". The
// original stays in front, so different codes of equal length stay different. A code already
// longer than width comes back whole. width must not be negative, as it is cast to size_t.
std::string LongestCode(const std::string& code, int width) {
  std::string longest = code;
  for (size_t i = 0; longest.size() < static_cast<size_t>(width); ++i) longest += "8850"[i % 4];
  return longest.substr(0, std::max<size_t>(static_cast<size_t>(width), code.size()));
}

namespace {
// The documents as the last ordinary build stored them.
std::vector<FixtureDocument>& Stored() {
  // Not const, because Build writes the computed amounts into these documents.
  static std::vector<FixtureDocument> docs;
  return docs;
}
}  // namespace

// Before any ordinary shop has been built, this returns the documents as typed, without computed
// amounts. Each ordinary build replaces the contents, so don't hold references to single documents
// across one.
const std::vector<FixtureDocument>& Documents() {
  if (Stored().empty()) Stored() = List();
  return Stored();
}

namespace {
// Declared ahead because the constructor below calls it before its definition.
void Build(const std::string& file, const std::vector<FixtureProduct>& products,
           const std::vector<FixtureCustomer>& customers,
           const std::vector<FixtureSalesperson>& people, std::vector<FixtureDocument>& docs,
           const std::string& sale_prefix, const std::string& purchase_prefix);
}  // namespace

// file_ is made from dir_, so the class must declare dir_ first: members are initialised in the
// order of declaration.
FixtureShop::FixtureShop(ShopValues values) : file_((dir_.path() / "data.vel").string()) {
  if (values == ShopValues::Ordinary) {
    // Build changes the documents it is given, so each build starts again from the typed list.
    Stored() = List();
    Build(file_, Products(), Customers(), Salespersons(), Stored(), "SALE", "PURC");
    return;
  }
  // These documents go away with the constructor; Documents() still returns the ordinary ones.
  LongestShop shop = MakeLongest();
  Build(file_, shop.products, shop.customers, shop.people, shop.docs, "WWWW", "MMMM");
  // The business record the report headings print.
  SqlConnection sql(file_);
  // Runs after Build, which creates the file and its tables. An UPDATE adds no row, so the
  // business record must already exist.
  sql.Exec("UPDATE prismsys SET OF_NAME = :n, OF_ADD1 = :a, OF_ADD2 = :a, OF_ADD4 = :a,"
           " OF_ZIP = '99999', OF_TAXID = '0105551234567', OF_TEL = :t",
           {{"n", SqlValue::Text(Longest("prismsys", "OF_NAME", kPartySeed))},
            {"a", SqlValue::Text(Longest("prismsys", "OF_ADD1", kAddressSeed))},
            {"t", SqlValue::Text("02-123-4567, 02-123-45689")}});
}

namespace {
// Creates the file, fills the registers, then saves the documents in list order and writes the
// stored amounts back into docs. Throws std::runtime_error if a document is refused or gets
// another number; the documents before it are then already saved.
void Build(const std::string& file_, const std::vector<FixtureProduct>& products,
           const std::vector<FixtureCustomer>& customers,
           const std::vector<FixtureSalesperson>& people, std::vector<FixtureDocument>& docs,
           const std::string& sale_prefix, const std::string& purchase_prefix) {
  app::shell::SqlDatabaseBuilder builder;
  app::shell::CreateDatabaseIfMissing(file_, builder);
  {
    // The registers the documents name, and the number prefixes of the four series.
    SqlConnection sql(file_);
    // One price serves as retail, buying and selling price, since :r is bound once and used three
    // times.
    for (const FixtureProduct& p : products)
      sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_RPRICE, PRO_TOTAL, PRO_RORDER, PRO_GROUP,"
               " PRO_UNIT, PRO_BPRICE, PRO_SPRICE, TAX_RATE, CUT_STOCK)"
               " VALUES (:n, :m, :r, :t, :o, :g, :u, :r, :r, 7, 'Y')",
               {{"n", SqlValue::Text(p.pro_no)}, {"m", SqlValue::Text(p.pro_name)},
                {"r", SqlValue::Float(p.rprice)}, {"t", SqlValue::Float(p.total)},
                {"o", SqlValue::Float(p.rorder)}, {"g", SqlValue::Text(p.group)},
                {"u", SqlValue::Text(p.unit)}});
    // Lets the fixture lists write "" for a column that is to hold NULL.
    const auto text_or_null = [](const std::string& v) {
      return v.empty() ? SqlValue::Null() : SqlValue::Text(v);
    };
    for (const FixtureCustomer& c : customers)
      sql.Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD2, CUST_ADD4, CUST_ADD5,"
               " CUST_ZIP, CUST_GROUP, SEND_NAME, SEND_ADD1, SEND_ADD2, SEND_ADD4, SEND_ZIP)"
               " VALUES (:n, :m, :a1, :a2, :a4, :a5, :z, :g, :sn, :s1, :s2, :s4, :sz)",
               {{"n", SqlValue::Text(c.cust_no)}, {"m", SqlValue::Text(c.cust_name)},
                {"a1", text_or_null(c.add1)}, {"a2", text_or_null(c.add2)},
                {"a4", text_or_null(c.add4)}, {"a5", text_or_null(c.add5)},
                {"z", text_or_null(c.zip)}, {"g", text_or_null(c.group)},
                {"sn", text_or_null(c.send_name)}, {"s1", text_or_null(c.send_add1)},
                {"s2", text_or_null(c.send_add2)}, {"s4", text_or_null(c.send_add4)},
                {"sz", text_or_null(c.send_zip)}});
    for (const FixtureSalesperson& p : people)
      sql.Exec("INSERT INTO sale (SALE_NO, SALE_NAME, SALE_TEL, SALE_COM) VALUES (:n, :m, :t, :c)",
               {{"n", SqlValue::Text(p.sale_no)}, {"m", SqlValue::Text(p.sale_name)},
                {"t", text_or_null(p.sale_tel)}, {"c", SqlValue::Float(p.sale_com)}});
    // Has to come before the first save, because the numbers checked below begin with these
    // prefixes. Series 1 and 2 are sales, 3 and 4 purchases.
    sql.Exec("UPDATE prismsys SET PREFIX1 = :s, PREFIX2 = :s, PREFIX3 = :p, PREFIX4 = :p",
             {{"s", SqlValue::Text(sale_prefix)}, {"p", SqlValue::Text(purchase_prefix)}});
  }
  {
    // The block above has ended, so the register connection is closed before the file is opened
    // again here.
    app::documents::DocumentDatabase db(file_);
    app::documents::DocumentService service(db, nullptr);
    for (FixtureDocument& d : docs) {
      // Turns the digit character into a number, '3' into 3; it selects the series and the tax
      // rate.
      const int mode = d.TypeDigit() - '0';
      app::documents::DocumentContext ctx;
      ctx.mode = mode;
      ctx.type_vat = "0";
      ctx.window = app::documents::DocumentWindow::General;
      app::documents::DocumentHeader h;
      h.inv_date = d.Date();
      h.inv_time = d.inv_time.value_or("");
      h.cust_no = d.cust_no;
      h.cust_name = d.cust_name;
      // The header takes plain strings, so a missing salesperson goes in as empty text; the UPDATE
      // at the end of the loop stores the NULL.
      h.sale_no = d.sale_no.value_or("");
      h.sale_name = d.sale_name.value_or("");
      h.cust_cre = "สด";
      h.cust_disc = d.discount;
      // The rate follows from the mode and is copied to each line below, so header and lines
      // agree.
      h.tax_rate = app::documents::NewDocumentTaxRate(mode);
      std::vector<app::documents::DocumentLine> lines;
      for (const FixtureLine& fl : d.lines) {
        app::documents::DocumentLine l;
        l.pro_no = fl.pro_no;
        l.pro_name = fl.pro_name;
        l.pro_unit = fl.pro_unit;
        l.pro_qty = fl.qty;
        l.unit_price = fl.unit_price;
        l.discount = fl.discount;
        l.tax_rate = h.tax_rate;
        lines.push_back(l);
      }
      // Only a sale hands over a delivery row; a purchase passes null.
      app::documents::DeliveryRow delivery;
      const app::documents::SaveOutcome saved =
          service.SaveDocument(ctx, h, lines, d.sale ? &delivery : nullptr, true);
      // The tests look documents up by the numbers in the list, so a different number stops the
      // build here, where the cause is still visible.
      if (!saved.ok() || saved.inv_no != d.inv_no)
        throw std::runtime_error("fixture document " + d.inv_no + " saved as " + saved.inv_no + ": " +
                                 saved.message);
      // The save fills in the header and lines it was given. The typed discount is overwritten by
      // the one taken, which is why a build must not start from documents already built.
      d.total = h.total;
      d.tax = h.tax;
      d.sum_total = h.sum_total;
      d.discount = h.discount;
      d.cust_disc = h.cust_disc;
      // Stored lines are matched to the typed ones by position.
      for (size_t i = 0; i < lines.size(); ++i) {
        FixtureLine& fl = d.lines[i];
        fl.price = lines[i].price;
        fl.tax = lines[i].tax;
        fl.total = lines[i].total;
        fl.stk_post = lines[i].stk_post;
        // Tests whether a value is present, not whether it is zero: the P999 line asks for 0.0.
        // The row is found by the id the save gave the line, and the fixture keeps the forced
        // value so that it matches the database.
        if (fl.stk_post_as) {
          db.Exec(std::string("UPDATE ") + (d.sale ? "invoice1" : "order1") +
                      " SET STK_POST = :s WHERE AUTO = :a",
                  {{"s", SqlValue::Float(*fl.stk_post_as)}, {"a", SqlValue::Int(lines[i].auto_id)}});
          fl.stk_post = *fl.stk_post_as;
        }
      }
      if (d.sale) {
        // Sets directly what the save was not given as the list has it: the FG_SEND value, and
        // NULL instead of empty text for a missing salesperson.
        db.Exec("UPDATE invoice SET FG_SEND = :f, SALE_NO = :s, SALE_NAME = :n WHERE INV_NO = :i",
                {{"f", SqlValue::Text(d.fg_send)}, {"s", Opt(d.sale_no)}, {"n", Opt(d.sale_name)},
                 {"i", SqlValue::Text(d.inv_no)}});
      }
    }
  }
}
}  // namespace

}  // namespace app::reports::testing
