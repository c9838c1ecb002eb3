#pragma once
// Fixture documents for the printed layouts: a shop, a customer with a delivery row and
// documents of 1 to 60 lines, read through a reader that serves them from memory and
// tells when it is freed (so the layout that owns it is).
#include <memory>
#include <string>

#include "app/printing/document_layout.h"
#include "app/printing/print_document.h"
#include "app/shell/thai_text.h"

namespace app::printing::testing {

using platform::dataset::Value;

inline Row MakeRow(std::initializer_list<std::pair<const char*, Value>> values) {
  Row r;
  for (const auto& [name, value] : values) r.Set(name, value);
  return r;
}

inline Value T(const char* s) { return Value::Text(s); }
inline Value F(double v) { return Value::Float(v); }

inline Row ShopSettings() {
  return MakeRow({{"OF_NAME", T("ห้างหุ้นส่วนจำกัด น้ำปลาแท้การค้า")},
                  {"OF_ADD1", T("99/9 ถนนสุขุมวิท")},
                  {"OF_ADD2", T("แขวงคลองเตย")},
                  {"OF_ADD4", T("กรุงเทพมหานคร")},
                  {"OF_ZIP", T("10110")},
                  {"OF_TEL", T("02-123-4567")},
                  {"OF_FAX", T("02-123-4568")},
                  {"OF_EMAIL", T("shop@example.co.th")},
                  {"OF_TAXID", T("0105551234567")},
                  {"LINE1", T("1")},
                  {"LINE4", T("0")},
                  {"VIEW1", T("0")},
                  {"TYPE_VAT", T("0")},
                  {"PRN_TOP", F(0)},
                  {"PRN_LEFT", F(0)}});
}

// Line i (from 1): quantity i, unit price 10 * i, 7 % VAT; every fifth with 10 % off.
inline Row Line(int i) {
  const std::string no = "P" + std::to_string(1000 + i);
  const std::string name = "น้ำปลาแท้ขวดที่ " + std::to_string(i);
  const double qty = i, price = 10.0 * i, disc = i % 5 == 0 ? 10 : 0;
  return MakeRow({{"PRO_NO", Value::Text(no)},
                  {"PRO_NAME", Value::Text(name)},
                  {"ATTRIB", T("")},
                  {"ATTRIB2", T("")},
                  {"PRO_QTY", F(qty)},
                  {"PRO_UNIT", T("ขวด")},
                  {"UNIT_PRICE", F(price)},
                  {"DISCOUNT", F(disc)},
                  {"PRICE", F(qty * price * (100 - disc) / 100)},
                  {"TAX_RATE", F(7)}});
}

inline PrintDocument Document(const std::string& inv_no, int lines) {
  PrintDocument d;
  d.settings = ShopSettings();
  d.header = MakeRow({{"INV_NO", Value::Text(inv_no)},
                      {"INV_DATE", T("05/03/2568")},
                      {"DUE_DATE", T("04/04/2568")},
                      {"CUST_NO", T("C0001")},
                      {"CUST_NAME", T("บริษัท ลูกค้าดี จำกัด")},
                      {"CUST_CRE", T("30")},
                      {"CUST_DISC", F(0)},
                      {"DISCOUNT", F(0)},
                      {"TOTAL", F(0)},
                      {"TAX", F(0)},
                      {"SUM_TOTAL", F(0)},
                      {"TAX_RATE", F(7)},
                      {"REF_ORDER", T("PO-778")},
                      {"SALE_NO", T("S01")},
                      {"REQ", T("ส่งก่อนเที่ยง")}});
  for (int i = 1; i <= lines; ++i) d.lines.push_back(Line(i));
  d.party = MakeRow({{"CUST_NO", T("C0001")},
                     {"CUST_NAME", T("บริษัท ลูกค้าดี จำกัด")},
                     {"CUST_ADD1", T("12 ถนนพระราม 4")},
                     {"CUST_ADD2", T("แขวงสีลม")},
                     {"CUST_ADD4", T("กรุงเทพฯ")},
                     {"CUST_ZIP", T("10500")},
                     {"CUST_TEL", T("081-111-2222")},
                     {"CUST_MOBILE", T("089-999-0000")},
                     {"CUST_FAX", T("02-555-0000")}});
  d.send = MakeRow({{"SEND_NAME", T("คุณสมหญิง รับแทน")},
                    {"SEND_ADD1", T("88 ซอยร่มไทร")},
                    {"SEND_ADD2", T("")},
                    {"SEND_ADD4", T("นนทบุรี")},
                    {"SEND_ZIP", T("11000")},
                    {"SEND_TEL", T("02-777-8888")},
                    {"SEND_MOBILE", T("")},
                    {"SEND_FAX", T("")},
                    {"SEND_MAP", T("ตรงข้ามร้านก๋วยเตี๋ยวเรือ")}});
  return d;
}

// Serves one document; counts reads and tells when it is freed.
class FixtureReader : public PrintDataReader {
 public:
  FixtureReader(PrintDocument doc, bool* freed = nullptr, bool fail = false)
      : doc_(std::move(doc)), freed_(freed), fail_(fail) {}
  ~FixtureReader() override {
    if (freed_) *freed_ = true;
  }
  PrintDocument Read(LayoutId, const std::string&) override {
    ++reads;
    if (fail_) throw std::runtime_error("database file is locked");
    return doc_;
  }
  int reads = 0;

 private:
  PrintDocument doc_;
  bool* freed_;
  bool fail_;
};

inline PrintEnvironment Environment(const std::string& data_folder = "/nonexistent/",
                                    std::vector<std::string>* warnings = nullptr) {
  PrintEnvironment env;
  env.data_folder = data_folder;
  env.copies = 3;
  env.amount_words = [](std::string_view amount) { return app::shell::ThaiBahtText(amount); };
  if (warnings) env.warn = [warnings](const std::string& m) { warnings->push_back(m); };
  return env;
}

}  // namespace app::printing::testing
