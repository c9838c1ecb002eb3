#include "tests/app/reports/fixture_shop.h"

#include <cstdio>

#include "app/shell/schema_loader.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"

namespace app::reports::testing {

using app::shell::SqlConnection;
using app::shell::SqlValue;

std::string FixtureDocument::Date() const {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
  return text;
}

std::string FixtureDocument::DateKey() const {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

const std::vector<FixtureProduct>& Products() {
  static const std::vector<FixtureProduct> products = {
      {"P001", "ปากกา \"ลูกลื่น\", สีน้ำเงิน", 7.5},
      {"P002", "สมุดบันทึก", 20.0},
      {"P'003", "กาแฟ 3in1", 100.0},
  };
  return products;
}

const std::vector<FixtureCustomer>& Customers() {
  static const std::vector<FixtureCustomer> customers = {
      {"C0001", "ร้านสมใจ"}, {"C'002", "บริษัท ทดสอบ จำกัด"}, {"V0001", "ผู้ขายส่ง"}};
  return customers;
}

const std::vector<FixtureDocument>& Documents() {
  static const std::vector<FixtureDocument> docs = {
      // Sales, lump-sum tax "1" and VAT "2".
      {true, "SALE1000001", 30, 11, 2551, "10:00:00", "S01", "สมชาย", "C0001", "ร้านสมใจ", "1",
       0, 100, 0, 100, {{"P002", "สมุดบันทึก", "เล่ม", 5, 20, 0, 100, 0, 100, 1}}},
      {true, "SALE1000002", 1, 12, 2551, "09:15:00", "S01", "สมชาย", "C0001", "ร้านสมใจ", "0",
       5, 75.35, 0, 70.35,
       {{"P001", "ปากกา \"ลูกลื่น\", สีน้ำเงิน", "ด้าม", 3, 10.25, 0, 30.75, 0, 30.75, 1},
        {"P002", "สมุดบันทึก", "เล่ม", 2, 22.3, 0, 44.6, 0, 44.6, 1},
        {"P999", "สินค้าเลิกขาย", "ชิ้น", 1, 0.1, 0, 0.1, 0, 0.1, 0}}},
      {true, "SALE2000003", 31, 12, 2551, "14:30:00", std::nullopt, std::nullopt, "C0001",
       "ร้านสมใจ", "1", 0, 140.19, 9.81, 150,
       {{"P'003", "กาแฟ 3in1", "ห่อ", 1, 150, 0, 150, 9.81, 150, 1}}},
      {true, "SALE2000004", 1, 1, 2552, "18:05:00", "S02", "สมหญิง", "C'002", "บริษัท ทดสอบ จำกัด",
       "2", 0, 200.01, 14.0, 214.01,
       {{"P001", "ปากกา \"ลูกลื่น\", สีน้ำเงิน", "ด้าม", 10, 12.5, 10, 112.5, 7.88, 120.38, 1},
        {"P002", "สมุดบันทึก", "เล่ม", 4, 23.41, 0, 93.64, 6.12, 93.63, 2}}},
      {true, "SALE1000005", 31, 1, 2552, "23:59:59", "S02", "สมหญิง", "C0009", "ลูกค้าเก่า", "3",
       2.5, 0, 0, -2.5, {}},
      {true, "SALE1000006", 1, 2, 2552, "08:00:00", "S01", "สมชาย", "C0001", "ร้านสมใจ", "1",
       0, 60, 0, 60, {{"P001", "ปากกา \"ลูกลื่น\", สีน้ำเงิน", "ด้าม", 6, 10, 0, 60, 0, 60, 1}}},
      // Purchases into stock, lump-sum "3" and VAT "4".
      {false, "PURC3000001", 30, 11, 2551, "11:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 0, 500, 0, 500, {{"P002", "สมุดบันทึก", "เล่ม", 50, 10, 0, 500, 0, 500, 2}}},
      {false, "PURC3000002", 1, 12, 2551, "13:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 1.25, 225.33, 0, 224.08,
       {{"P001", "ปากกา \"ลูกลื่น\", สีน้ำเงิน", "ด้าม", 30, 7.5, 0, 225, 0, 225, 2},
        {"P002", "สมุดบันทึก", "เล่ม", 1, 0.33, 0, 0.33, 0, 0.33, 2}}},
      {false, "PURC4000003", 31, 12, 2551, "15:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 0, 933.46, 65.34, 998.8,
       {{"P'003", "กาแฟ 3in1", "ห่อ", 10, 93.346, 0, 933.46, 65.34, 998.8, 2}}},
      {false, "PURC4000004", 1, 1, 2552, "16:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 0, 0.05, 0.0035, 0.0535,
       {{"P001", "ปากกา \"ลูกลื่น\", สีน้ำเงิน", "ด้าม", 1, 0.05, 0, 0.05, 0.0035, 0.0535, 2}}},
      {false, "PURC3000005", 1, 2, 2552, "17:00:00", std::nullopt, std::nullopt, "V0001",
       "ผู้ขายส่ง", "", 0, 80, 0, 80, {{"P002", "สมุดบันทึก", "เล่ม", 8, 10, 0, 80, 0, 80, 2}}},
  };
  return docs;
}

namespace {

SqlValue Opt(const std::optional<std::string>& v) {
  return v ? SqlValue::Text(*v) : SqlValue::Null();
}

}  // namespace

FixtureShop::FixtureShop() : file_((dir_.path() / "data.vel").string()) {
  app::shell::SqlDatabaseBuilder builder;
  app::shell::CreateDatabaseIfMissing(file_, builder);
  SqlConnection sql(file_);
  sql.StartTransaction();
  for (const FixtureProduct& p : Products())
    sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_RPRICE) VALUES (:n, :m, :r)",
             {{"n", SqlValue::Text(p.pro_no)}, {"m", SqlValue::Text(p.pro_name)},
              {"r", SqlValue::Float(p.rprice)}});
  for (const FixtureCustomer& c : Customers())
    sql.Exec("INSERT INTO customer (CUST_NO, CUST_NAME) VALUES (:n, :m)",
             {{"n", SqlValue::Text(c.cust_no)}, {"m", SqlValue::Text(c.cust_name)}});
  for (const FixtureDocument& d : Documents()) {
    const std::string header = d.sale ? "invoice" : "order0";
    const std::string lines = d.sale ? "invoice1" : "order1";
    std::string columns =
        "INV_NO, INV_DATE, INV_TIME, CUST_NO, CUST_NAME, SALE_NO, SALE_NAME, DISCOUNT, TOTAL, "
        "TAX, SUM_TOTAL, CUST_DISC";
    std::string values = ":no, :date, :time, :cust, :cname, :sno, :sname, :disc, :total, :tax, :sum, 0";
    app::shell::SqlParams params = {
        {"no", SqlValue::Text(d.inv_no)},       {"date", SqlValue::Text(d.Date())},
        {"time", Opt(d.inv_time)},              {"cust", SqlValue::Text(d.cust_no)},
        {"cname", SqlValue::Text(d.cust_name)}, {"sno", Opt(d.sale_no)},
        {"sname", Opt(d.sale_name)},            {"disc", SqlValue::Float(d.discount)},
        {"total", SqlValue::Float(d.total)},    {"tax", SqlValue::Float(d.tax)},
        {"sum", SqlValue::Float(d.sum_total)}};
    if (d.sale) {
      columns += ", FG_SEND";
      values += ", :send";
      params.push_back({"send", SqlValue::Text(d.fg_send)});
    }
    sql.Exec("INSERT INTO " + header + " (" + columns + ") VALUES (" + values + ")", params);
    for (const FixtureLine& l : d.lines) {
      sql.Exec("INSERT INTO " + lines +
                   " (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, UNIT_PRICE, DISCOUNT, PRICE, "
                   "TAX, TOTAL, STK_POST) VALUES (:no, :p, :n, :q, :u, :up, :d, :pr, :t, :tt, :s)",
               {{"no", SqlValue::Text(d.inv_no)}, {"p", SqlValue::Text(l.pro_no)},
                {"n", SqlValue::Text(l.pro_name)}, {"q", SqlValue::Float(l.qty)},
                {"u", SqlValue::Text(l.pro_unit)}, {"up", SqlValue::Float(l.unit_price)},
                {"d", SqlValue::Float(l.discount)}, {"pr", SqlValue::Float(l.price)},
                {"t", SqlValue::Float(l.tax)}, {"tt", SqlValue::Float(l.total)},
                {"s", SqlValue::Float(l.stk_post)}});
    }
  }
  sql.Commit();
}

}  // namespace app::reports::testing
