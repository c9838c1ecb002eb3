/*
 * Describes three registers as plain data: which table and key each uses, which fields it shows,
 * what can be searched and which columns feed the env_ entries. The window classes in the header
 * hand these definitions to the shared TRegisterWindow, so a register differs from the others by
 * its values here rather than by code of its own. Customers and suppliers start from one common
 * field list, to which customers add more, while salespersons have a list of their own. Each
 * definition is built on the first call of its function and stays constant afterwards.
 */
#include "app/shell/registers/party_registers.h"

namespace app::shell {

using F = RegisterField;

namespace {

// The columns customers and suppliers share, up to the grade.
std::vector<RegisterField> PartyFields(const char* code_caption, const char* name_caption,
                                       bool mobile) {
  // Designated initializers must follow the order in which RegisterField declares its members, and
  // a member left out takes its default. The code column sets copy_keeps to false because it is
  // the key of both tables.
  std::vector<RegisterField> fields = {
      {.column = "CUST_NO", .object = "DBEdit1", .caption = code_caption,
       .copy_keeps = false},
      {.column = "CUST_NAME", .object = "DBEdit2", .caption = name_caption},
      {.column = "CUST_ADD1", .object = "DBEdit3", .caption = "ที่อยู่"},
      {.column = "CUST_ADD2", .object = "DBEdit4", .caption = ""},
      {.column = "CUST_ADD4", .object = "DBEdit6", .caption = "จังหวัด"},
      {.column = "CUST_ZIP", .object = "DBEdit11", .caption = "รหัสไปรษณีย์"},
      {.column = "CUST_TEL", .object = "DBEdit9", .caption = "โทร."}};
  // Added here rather than in the list above so that the mobile number falls between the telephone
  // and the fax. With it the list has 12 fields, without it 11.
  if (mobile)
    fields.push_back({.column = "CUST_MOBILE", .object = "Edit9", .caption = "มือถือ"});
  fields.push_back({.column = "CUST_FAX", .object = "DBEdit5", .caption = "FAX"});
  fields.push_back({.column = "CUST_CRE", .object = "DBComboBox1", .caption = "เครดิต",
                    .kind = F::Credit});
  fields.push_back({.column = "CUST_GROUP", .object = "DBEdit7", .caption = "เกรด ( 1 หลัก )"});
  // Hidden, yet still part of the field list, with blank_is_zero set so that an empty text has a
  // defined number.
  fields.push_back({.column = "CUST_DISC", .object = "DBEdit8", .caption = "ส่วนลดรวม %",
                    .max_length = 5, .kind = F::Number, .blank_is_zero = true, .hidden = true});
  return fields;
}

}  // namespace

// Returns a reference to a function-local static, so callers may keep it while the program runs.
const RegisterDefinition& CustomerDefinition() {
  // The lambda runs once, during the static's initialization. It lets the fields be appended to a
  // local object before the definition becomes const.
  static const RegisterDefinition definition = [] {
    RegisterDefinition s{.object_name = "Ref_Cust_Sql",
                         .title = " ทะเบียนลูกค้า",
                         .table = "customer",
                         .key = "CUST_NO",
                         .fields = PartyFields("รหัสลูกค้า ( ไม่เกิน 5 หลัก )", "ชื่อลูกค้า", true),
                         .search = {{"CUST_NO", "รหัส"}, {"CUST_NAME", "ชื่อ"}, {"CUST_TEL", "โทร."}},
                         .search_captions = {"รหัสลูกค้า", "ชื่อลูกค้า", "โทร."},
                         .add_copy = true,
                         .pick_mode = true,
                         .credit_check = true,
                         .phone_search = true,
                         .cancel_to_saved = true,
                         .search_list_first = true,
                         .browse_memo_focus = "SEND_FAX",
                         .env_name = "SEND_NAME",
                         .env_add1 = "SEND_ADD1",
                         .env_add2 = "SEND_ADD2",
                         .env_add4 = "SEND_ADD4",
                         .env_zip = "SEND_ZIP",
                         .left_title = "ลูกค้า (ผู้สั่งสินค้า)",
                         .right_title = "สถานที่ส่งสินค้า"};
    // A new customer and every save write an empty e-mail.
    s.fields.push_back({.column = "CUST_EMAIL", .object = "", .caption = "", .kind = F::Fixed});
    // Only the column, object and caption differ between these fields; what they share is set in
    // the loop. The env_ entries and browse_memo_focus above name some of these columns as text,
    // so a column renamed here must be renamed there too, as the compiler checks neither.
    const struct {
      const char* column;
      const char* object;
      const char* caption;
    } delivery[] = {{"SEND_NAME", "Edit1", "ชื่อผู้รับ"},   {"SEND_ADD1", "Edit2", "ที่อยู่"},
                    {"SEND_ADD2", "Edit3", ""},            {"SEND_ADD4", "Edit4", "จังหวัด"},
                    {"SEND_ZIP", "Edit5", "รหัสไปรษณีย์"}, {"SEND_TEL", "Edit6", "โทร."},
                    {"SEND_MOBILE", "Edit8", "มือถือ"},    {"SEND_FAX", "Edit7", "FAX"}};
    // Appending keeps the table's order. With copy_keeps false, a delivery address is not marked
    // to carry over to a copied customer.
    for (const auto& d : delivery)
      s.fields.push_back({.column = d.column, .object = d.object, .caption = d.caption,
                          .copy_keeps = false, .side = 1});
    s.fields.push_back({.column = "SEND_MAP", .object = "Memo2", .caption = "จุดสังเกต",
                        .kind = F::Memo, .copy_keeps = false, .side = 1});
    // Unlike the delivery fields before it, this one leaves copy_keeps at its default, since it
    // belongs to the customer and not to one delivery place.
    s.fields.push_back({.column = "CUST_REM", .object = "Memo1", .caption = "ความต้องการเพิ่ม",
                        .kind = F::Memo, .side = 1});
    return s;
  }();
  return definition;
}

// The supply table uses the same CUST_ column names as the customer table, which is why
// PartyFields serves both.
const RegisterDefinition& SupplierDefinition() {
  // Nothing is appended after PartyFields, so no lambda is needed. With no SEND_ columns here, the
  // env_ entries point at the supplier's own name and address.
  static const RegisterDefinition definition{
      .object_name = "Ref_Supply_Sql",
      .title = " ทะเบียนผู้ขาย",
      .table = "supply",
      .key = "CUST_NO",
      .fields = PartyFields("รหัสผู้ขาย ( ไม่เกิน 5 หลัก )", "ชื่อผู้ขาย", false),
      .search = {{"CUST_NO", "รหัส"}, {"CUST_NAME", "ชื่อ"}},
      .search_captions = {"รหัสผู้ขาย", "ชื่อผู้ขาย"},
      .pick_mode = true,
      .credit_check = true,
      .env_name = "CUST_NAME",
      .env_add1 = "CUST_ADD1",
      .env_add2 = "CUST_ADD2",
      .env_add4 = "CUST_ADD4",
      .env_zip = "CUST_ZIP"};
  return definition;
}

const RegisterDefinition& SalespersonDefinition() {
  // The columns carry the SALE_ prefix, apart from SALARY, so PartyFields cannot be used and the
  // list is written out. Both search lists name the code first and the name second; keep them in
  // step when adding a search column.
  static const RegisterDefinition definition{
      .object_name = "Ref_Sale_Sql",
      .title = " ทะเบียนพนักงาน",
      .table = "sale",
      .key = "SALE_NO",
      .fields = {{.column = "SALE_NO",
                  .object = "DBEdit1",
                  .caption = "รหัสพนักงาน ( ไม่เกิน 5 หลัก )",
                  .copy_keeps = false},
                 {.column = "SALE_NAME", .object = "DBEdit2", .caption = "ชื่อพนักงาน"},
                 {.column = "SALE_ADD1", .object = "DBEdit3", .caption = "ที่อยู่"},
                 {.column = "SALE_ADD2", .object = "DBEdit4", .caption = ""},
                 {.column = "SALE_ADD4", .object = "DBEdit6", .caption = "จังหวัด"},
                 {.column = "SALE_ZIP", .object = "DBEdit11", .caption = "รหัสไปรษณีย์"},
                 {.column = "SALE_TEL", .object = "DBEdit9", .caption = "โทร."},
                 {.column = "SALARY",
                  .object = "DBEdit8",
                  .caption = "เงินเดือน",
                  .max_length = 15,
                  .kind = F::Number},
                 {.column = "SALE_COM",
                  .object = "DBEdit7",
                  .caption = "อัตราคอมมิสชั่น %",
                  .max_length = 5,
                  .kind = F::Number}},
      .search = {{"SALE_NO", "รหัส"}, {"SALE_NAME", "ชื่อ"}},
      .search_captions = {"รหัสพนักงาน", "ชื่อพนักงาน"},
      .refresh_button = true,
      .code_check_disables_save = true,
      .env_name = "SALE_NAME",
      .env_add1 = "SALE_ADD1",
      .env_add2 = "SALE_ADD2",
      .env_add4 = "SALE_ADD4",
      .env_zip = "SALE_ZIP"};
  return definition;
}

}  // namespace app::shell
