/*
 * Fills a shop's data file with billing documents from two constant tables and reads a document's
 * status back. The same row type feeds the SQL inserts and the in-memory documents, and both
 * compute the key with BillingKey, so the two kinds of store can be tested on equal data. The
 * functions share no connection: each one that touches the file opens its own by path.
 */
#include "tests/app/documents/billing_fixture.h"

#include "app/documents/document_number.h"
#include "app/shell/sql_connection.h"

namespace app::documents::testing {

namespace {

// One header row. The party goes into CUST_NO for suppliers as well as customers, and due is
// day/month/Buddhist year text.
struct Doc {
  const char* table;
  const char* inv_no;
  const char* due;
  const char* party;
  const char* name;
  double total;
  int fg_ok;
  int fg_bill;
};

// The first three rows make up 2,750.25 under key 051082C0012. The other invoices each differ in
// one respect or more: 044 has FG_BILL 1, 045 another type and party, 046 a September due date,
// 047 another party and FG_OK 1. A changed amount or date here shifts such totals.
constexpr Doc kDocs[] = {
    {"invoice", "ABCD2000041", "10/08/2551", "C0012", "ร้านรุ่งเรืองการค้า", 1000.10, 0, 0},
    {"invoice", "ABCD2000042", "15/08/2551", "C0012", "ร้านรุ่งเรืองการค้า", 1250.10, 0, 0},
    {"invoice", "ABCD2000043", "25/08/2551", "C0012", "ร้านรุ่งเรืองการค้า", 500.05, 0, 0},
    {"invoice", "ABCD2000044", "20/08/2551", "C0012", "ร้านรุ่งเรืองการค้า", 99.00, 0, 1},
    {"invoice", "ABCD1000045", "05/08/2551", "C0007", "บริษัท สมหวัง จำกัด", 300.00, 0, 0},
    {"invoice", "ABCD2000046", "10/09/2551", "C0012", "ร้านรุ่งเรืองการค้า", 700.00, 0, 0},
    {"invoice", "ABCD2000047", "12/08/2551", "C0013", "ร้านมั่นคง", 450.00, 1, 0},
    {"order0", "WXYZ4000001", "05/08/2551", "S0001", "", 1000.00, 0, 0},
    {"order0", "WXYZ4000002", "28/08/2551", "S0001", "", 234.50, 0, 0},
    {"order0", "WXYZ4000006", "12/08/2551", "S0001", "", 50.00, 0, 1},
    {"order0", "WXYZ4000003", "10/08/2551", "S0002", "", 400.00, 0, 0},
    {"order0", "WXYZ4000005", "10/08/2568", "S0001", "", 88.00, 0, 0},
    {"order0", "WXYZ3000004", "10/08/2551", "S0001", "", 777.00, 0, 0},
};

constexpr Doc kTwoStatusDocs[] = {
    {"invoice", "ABCD2000051", "20/08/2551", "C0002", "ร้านทองดีพาณิชย์", 1251.90, 0, 0},
    {"invoice", "ABCD2000052", "05/08/2551", "C0002", "ร้านทองดีพาณิชย์", 267.50, 1, 0},
};

// Table must name one of the header tables: it is joined into the SQL because a table name cannot
// be bound, while the values are bound. INV_TYPE is the fifth character of the number, '2' for
// ABCD2000041, so a number needs at least five characters.
void InsertBillingDocument(shell::SqlConnection& sql, const Doc& d) {
  using shell::SqlValue;
  sql.Exec(std::string("INSERT INTO ") + d.table +
               " (INV_NO, INV_TYPE, INV_DATE, DUE_DATE, CUST_NO, CUST_NAME, SUM_TOTAL, "
               "FG_OK, FG_BILL, P_BILL) VALUES (:no, :t, '01/07/2551', :due, :p, :n, :tot, "
               ":ok, :bill, :key)",
           {{"no", SqlValue::Text(d.inv_no)},
            {"t", SqlValue::Text(std::string(1, d.inv_no[4]))},
            {"due", SqlValue::Text(d.due)},
            {"p", SqlValue::Text(d.party)},
            {"n", SqlValue::Text(d.name)},
            {"tot", SqlValue::Float(d.total)},
            {"ok", SqlValue::Int(d.fg_ok)},
            {"bill", SqlValue::Int(d.fg_bill)},
            {"key", SqlValue::Text(BillingKey(d.due, d.inv_no, d.party))}});
}

}  // namespace

// Uses the same 01/07/2551 document date as the SQL insert, so a change to one must be made in the
// other.
std::vector<MemoryBillingStore::Document> TwoStatusDocuments() {
  std::vector<MemoryBillingStore::Document> docs;
  for (const Doc& d : kTwoStatusDocs)
    docs.push_back({{d.inv_no, "01/07/2551", d.due, d.party, d.total, d.fg_ok, "08:30:00"},
                    BillingKey(d.due, d.inv_no, d.party),
                    d.name,
                    d.fg_bill});
  return docs;
}

void AddTwoStatusKey(const std::string& database_file) {
  shell::SqlConnection sql(database_file);
  for (const Doc& d : kTwoStatusDocs) InsertBillingDocument(sql, d);
}

void AddBillingDocuments(const std::string& database_file) {
  using shell::SqlValue;
  shell::SqlConnection sql(database_file);
  for (const Doc& d : kDocs) InsertBillingDocument(sql, d);
  sql.Exec(
      "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD2, CUST_ADD4, CUST_ZIP) "
      "VALUES ('C0012', 'ร้านรุ่งเรืองการค้า', '12 ถนนสุขุมวิท', '', 'กรุงเทพฯ', '10110')");
  // The order0 rows are inserted with an empty CUST_NAME, so the suppliers' names are written here
  // only.
  for (const auto& [no, name] : {std::pair{"S0001", "ห้างหุ้นส่วน เจริญค้าส่ง"},
                                 std::pair{"S0002", "บริษัท ส่งไว จำกัด"}})
    sql.Exec("INSERT INTO supply (CUST_NO, CUST_NAME) VALUES (:no, :name)",
             {{"no", SqlValue::Text(no)}, {"name", SqlValue::Text(name)}});
}

int StoredStatus(const std::string& database_file, const std::string& table,
                 const std::string& inv_no) {
  shell::SqlConnection sql(database_file);
  auto rows = sql.Select("SELECT FG_OK FROM " + table + " WHERE INV_NO = :no",
                         {{"no", shell::SqlValue::Text(inv_no)}});
  // -1 means that no document has this number, which keeps a missing row distinct from a stored
  // status of 0.
  return rows.empty() ? -1 : std::stoi(rows.front().at("FG_OK"));
}

}  // namespace app::documents::testing
