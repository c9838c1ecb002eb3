#pragma once
// Fixture documents for the printed layouts: a shop, a customer with a delivery row and
// documents of 1 to 60 lines, read through a reader that serves them from memory and
// tells when it is freed (so the layout that owns it is).
#include <QString>
#include <memory>
#include <string>

#include "app/printing/document_layout.h"
#include "app/printing/print_document.h"
#include "app/shell/thai_text.h"
#include "tests/support/longest_text.h"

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

using vel_testing::LatinOfLength;
using vel_testing::ThaiOfLength;

// The longest values come in two scripts: Thai with stacked marks, or Latin capitals (a
// shop or customer named in English capitals wraps onto more lines than in Thai).
enum class Script { Thai, Latin };

// Text of n characters in the script, from a Thai seed or a Latin one.
inline Value Longest(Script script, int n, const char* thai_seed, const char* latin_seed) {
  return Value::Text(script == Script::Thai ? ThaiOfLength(n, thai_seed)
                                            : LatinOfLength(n, latin_seed));
}

// A document with the longest values each printed column holds: 80-character shop and
// address lines, a 100-character customer and receiver, 13-digit product codes,
// 50-character names with 40-character attributes, 10-character units, amounts in the
// millions, 40 lines.
inline PrintDocument LongestDocument(const std::string& inv_no, int lines = 40,
                                     Script script = Script::Thai) {
  const auto text = [script](int n, const char* thai, const char* latin) {
    return Longest(script, n, thai, latin);
  };
  constexpr const char* kThaiPlain = "น้ำปลาแท้ ญี่ปุ่น ปั๊ม ซีอิ๊ว ถ.เพชรบุรีตัดใหม่ ฎีกา ";
  constexpr const char* kLatinPlain = "SIAM FISH SAUCE TRADING COMPANY LIMITED HEAD OFFICE ";
  PrintDocument d = Document(inv_no, 0);
  for (const char* c : {"OF_NAME", "OF_ADD1", "OF_ADD2", "OF_ADD4"})
    d.settings.Set(c, text(80, kThaiPlain, kLatinPlain));
  d.settings.Set("OF_TEL", T("02-123-4567, 02-123-4568, 0"));
  d.settings.Set("OF_FAX", T("02-765-4321, 02-765-4322, 0"));
  d.settings.Set("OF_EMAIL", T("accounts.department.bangkok@example-shop.co.th"));
  d.settings.Set("OF_TAXID", T("0105551234567"));
  d.header.Set("CUST_NO", T("C9999"));
  d.header.Set("CUST_NAME", text(100, "บริษัท ศรีสุข จำกัด (สำนักงานใหญ่) ญี่ปุ่น ",
                                 "SRISUK TRADING COMPANY LIMITED (HEAD OFFICE) BANGKOK "));
  d.header.Set("REF_ORDER", T("PO-2568-0000012345"));
  d.header.Set("SALE_NO", T("S000000000001"));
  d.header.Set("REQ", text(100, kThaiPlain, kLatinPlain));
  d.header.Set("CUST_CRE", T("120"));
  d.header.Set("CUST_DISC", F(12.5));
  for (int i = 1; i <= lines; ++i) {
    Row r = Line(i);
    r.Set("PRO_NO", Value::Text(std::to_string(8850000000000LL + i)));
    r.Set("PRO_NAME", text(50, "น้ำปลาแท้ ตราปลาหมึก ขนาด 700 มล. ญี่ปุ่น ปั๊ม ",
                           "PREMIUM FISH SAUCE SQUID BRAND 700 ML BOTTLE "));
    r.Set("ATTRIB", text(40, "ซีอิ๊วญี่ปุ่น สูตรน้ำ ", "JAPANESE SOY SAUCE "));
    r.Set("ATTRIB2", text(40, "ฉลากปั๊มนูน ", "EMBOSSED LABEL "));
    // The widest unit of ten characters, "กระป๋องใหญ", in both scripts: ten Latin
    // capitals without a blank could neither wrap nor keep a readable size in a unit column.
    r.Set("PRO_UNIT", Value::Text(ThaiOfLength(10, "กระป๋องใหญ่")));
    // The widest quantities: whole thousands and hundreds with their satang.
    const double qty = i % 2 ? 9999 : 999.99;
    r.Set("PRO_QTY", F(qty));
    r.Set("UNIT_PRICE", F(999999.99));
    r.Set("DISCOUNT", F(12.5));
    r.Set("PRICE", F(qty * 999999.99 * 0.875));
    d.lines.push_back(r);
  }
  d.header.Set("TOTAL", F(lines * 9999 * 999999.99 * 0.875));
  d.header.Set("DISCOUNT", F(1234567.89));
  d.header.Set("TAX", F(98765432.1));
  d.header.Set("SUM_TOTAL", F(987654321.98));
  for (const char* c : {"CUST_ADD1", "CUST_ADD2", "CUST_ADD4"})
    d.party.Set(c, text(80, "99/999 ถ.เพชรบุรีตัดใหม่ แขวงมักกะสัน ",
                        "99/999 NEW PETCHBURI ROAD MAKKASAN RATCHATHEWI "));
  d.party.Set("CUST_NAME", d.header.Get("CUST_NAME"));
  d.party.Set("CUST_TEL", T("02-111-2222, 02-111-3333, 0"));
  d.party.Set("CUST_MOBILE", T("0899990000"));
  d.party.Set("CUST_FAX", T("02-555-0000, 02-555-0001, 0"));
  d.send.Set("SEND_NAME", text(100, "คุณสมหญิง ใจดี รับแทน ญี่ปุ่น ",
                               "KHUN SOMYING JAIDEE RECEIVING ON BEHALF "));
  for (const char* c : {"SEND_ADD1", "SEND_ADD2", "SEND_ADD4"})
    d.send.Set(c, text(80, "88 ซอยร่มไทร ถ.เพชรบุรีตัดใหม่ ", "88 SOI ROMSAI NEW PETCHBURI ROAD "));
  d.send.Set("SEND_TEL", T("02-777-8888, 02-777-9999, 0"));
  d.send.Set("SEND_MAP", text(200, "ตรงข้ามปั๊มน้ำมัน ถัดจากร้านก๋วยเตี๋ยวเรือ ",
                              "OPPOSITE THE PETROL STATION NEXT TO THE NOODLE SHOP "));
  return d;
}

// The request for it: the receiver and the special request at their longest.
inline PrintRequest LongestRequest(const std::string& inv_no, int kind, int sub_kind,
                                   Script script = Script::Thai) {
  const auto text = [script](int n, const char* thai, const char* latin) {
    return Longest(script, n, thai, latin).AsString();
  };
  constexpr const char* kThaiPlain = "น้ำปลาแท้ ญี่ปุ่น ปั๊ม ซีอิ๊ว ถ.เพชรบุรีตัดใหม่ ฎีกา ";
  constexpr const char* kLatinPlain = "SIAM FISH SAUCE TRADING COMPANY LIMITED HEAD OFFICE ";
  PrintRequest r;
  r.doc_no = inv_no;
  r.kind = kind;
  r.sub_kind = sub_kind;
  r.delivery = {text(100, "คุณสมหญิง ใจดี รับแทน ญี่ปุ่น ", "KHUN SOMYING JAIDEE RECEIVING ON BEHALF "),
                text(80, kThaiPlain, kLatinPlain), text(80, kThaiPlain, kLatinPlain),
                text(80, kThaiPlain, kLatinPlain), "02-777-8888, 02-777-9999, 0",
                text(200, "ตรงข้ามปั๊มน้ำมัน ถัดจากร้านก๋วยเตี๋ยวเรือ ",
                     "OPPOSITE THE PETROL STATION NEXT TO THE NOODLE SHOP ")};
  r.sale_request = text(100, kThaiPlain, kLatinPlain);
  return r;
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
