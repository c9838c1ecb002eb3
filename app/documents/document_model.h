#pragma once
// The trading documents' data: the eight document modes and the tables each one writes,
// the code columns and their values, and one value type per stored row (a header, a line,
// a delivery row). Every window, printed layout and report takes these from here, so a
// mode's tables or a code's value is written down once.
//
// Text is UTF-8 here; the database component turns it into CP874 on the way in.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app::documents {

// What a document of a mode is; 1/2 sale, 3/4 purchase into stock, 5/6 purchase order,
// 7/8 quotation. Odd modes are lump-sum tax documents, even modes VAT documents.
struct DocumentMode {
  int mode;                   // 1 to 8
  const char* header_table;   // "invoice", "order0", "tmpord", "quotation"
  const char* line_table;     // "invoice1", "order1", "tmpord1", "quotation1"
  const char* party_table;    // "customer" or "supply"
  // The prismsys column that holds the prefix ("PREFIX1" to "PREFIX4"), or null when the
  // prefix is fixed.
  const char* prefix_column;
  const char* fixed_prefix;   // "TORD", "TQUO", or null when the prefix is a setting
  double stk_post;            // STK_POST of its lines: 1.00, 2.00, 3.00 or 4.00
  const char* title;          // "ขายโดยภาษีเหมาจ่าย" ...
};

// The eight modes in order (index = mode - 1).
const std::array<DocumentMode, 8>& DocumentModes();
// The mode's row; throws std::out_of_range outside 1 to 8.
const DocumentMode& ModeInfo(int mode);
inline bool IsValidMode(int mode) { return mode >= 1 && mode <= 8; }
// Even modes carry VAT; odd modes are lump-sum documents.
inline bool IsVatMode(int mode) { return mode % 2 == 0; }
// Sale documents (modes 1 and 2) move stock out, purchases into stock (3 and 4) move it in;
// purchase orders and quotations never touch it.
inline bool IsSaleMode(int mode) { return mode == 1 || mode == 2; }
inline bool IsStockInMode(int mode) { return mode == 3 || mode == 4; }
inline bool IsPurchaseOrderMode(int mode) { return mode == 5 || mode == 6; }
inline bool IsQuotationMode(int mode) { return mode == 7 || mode == 8; }
inline bool MovesStock(int mode) { return IsSaleMode(mode) || IsStockInMode(mode); }
// Sales and quotations go to customers at selling prices; purchases and purchase orders
// come from suppliers at buying prices.
inline bool IsCustomerMode(int mode) { return IsSaleMode(mode) || IsQuotationMode(mode); }
// The series prefix of sales and purchases is a setting; orders and quotations have fixed
// ones.
inline bool HasPrefixSetting(int mode) { return MovesStock(mode); }
// The odd mode turned into its VAT twin when the setting Have_Vat is "1".
int ModeForVatSetting(int odd_mode, std::string_view have_vat);
// The mode digit "1" to "8" (INV_TYPE).
std::string ModeDigit(int mode);

// A figure in the shortest general form, as a person types it ("2", "2.5", "0" for a
// negative zero): the one text of a quantity, price or stock figure that the windows, the
// rows of texts and the messages show.
std::string FigureText(double value);

// STK_POST of the line tables. Only a sale line in invoice1 and a stock-in line in order1
// move stock.
inline constexpr double kStkPostSale = 1.00;
inline constexpr double kStkPostStockIn = 2.00;
inline constexpr double kStkPostPurchaseOrder = 3.00;
inline constexpr double kStkPostQuotation = 4.00;

// V_STATUS / the setting Type_Vat: prices exclusive or inclusive of VAT.
inline constexpr std::string_view kVatExclusive = "0";
inline constexpr std::string_view kVatInclusive = "1";

// FG_OK of a header.
inline constexpr int kSettled = 1;
inline constexpr int kOpen = 0;

// invoice.FG_SEND: delivery status, with its caption.
struct DeliveryStatus {
  const char* code;
  const char* caption;
};
inline constexpr std::array<DeliveryStatus, 4> kDeliveryStatuses{{
    {"0", "ระหว่างสั่ง"},
    {"1", "ส่งแล้ว"},
    {"2", "รับแล้ว"},
    {"3", "คืน"},
}};

// CUST_CRE: the sixteen credit terms, in the order the windows list them. "สด" is cash.
inline constexpr std::array<std::string_view, 16> kCreditTerms{
    "สด",   "3 ว.",  "7 ว.",  "15 ว.", "30 ว.", "45 ว.", "60 ว.", "90 ว.",
    "120 ว.", "0 ด.", "1 ด.", "2 ด.", "3 ด.",  "4 ด.",  "5 ด.",  "6 ด."};
inline constexpr std::string_view kCashTerm = "สด";
bool IsCreditTerm(std::string_view text);

// TAX_RATE of a new document: 7 when the shared mode is even, 0 when odd.
inline double NewDocumentTaxRate(int mode) { return IsVatMode(mode) ? 7.0 : 0.0; }

// One header row. invoice has all 40 columns; the other header tables have the 35 that are
// not marked as sales-only below.
struct DocumentHeader {
  std::string inv_no;
  std::string of_no;
  std::string ret_no;
  std::string ref_bill;
  std::string p_bill;
  std::string inv_type;
  std::string inv_date;
  std::string warn_date;
  std::string ret_date;
  std::string cust_no;
  std::string cust_name;
  std::string cust_card;
  std::string cust_birth;
  std::string sale_no;
  std::string sale_name;
  std::string ref_order;
  double tax_rate = 0;
  double total = 0;
  double discount = 0;
  double after_disc = 0;  // sales only
  double tax = 0;
  double sum_total = 0;
  std::string due_date;
  std::string get_bill;
  int fg_bill = 0;
  std::string get_money;
  int fg_money = 0;
  std::string money_ok;
  int fg_ok = 0;
  std::string cust_cre;
  double cust_disc = 0;  // the document discount in baht as typed
  double earn = 0;
  std::string fp;
  std::string fg_end;
  std::string fg_bye;
  std::string inv_time;
  std::string cust_tel;  // sales only
  std::string send;      // sales only; written by the delivery handler, never by the save
  std::string req;       // sales only
  std::string fg_send;   // sales only; "0" at insert
};

// One line row (the same 22 columns in every line table).
struct DocumentLine {
  int64_t auto_id = 0;  // AUTO; 0 for a line not stored yet
  std::string inv_no;
  std::string pro_no;
  std::string pro_name;
  std::string attrib;
  std::string attrib2;
  double pro_qty = 0;
  std::string pro_unit;
  double unit_price = 0;
  double earn = 1;
  std::string warn_date;
  double discount = 0;  // percent
  std::string v_status;
  double price = 0;     // net of the line
  double s_price = 0;
  int fg_bill = 0;
  std::string p_bill;
  double tax_rate = 0;
  double tax = 0;
  double total = 0;
  std::string cut_stock;
  double stk_post = 0;
  // An item typed in the general window that is no product of the register, whatever
  // code it was given: it moves no stock, so its STK_POST stays 0.
  bool typed_item = false;
};

// The delivery columns the header save writes into send (the others belong to the
// delivery handler).
struct DeliveryRow {
  std::string send_name;
  std::string send_add1;
  std::string send_add2;
  std::string send_add4;
  std::string send_zip;
  std::string send_tel;
  std::string send_mobile;
  std::string send_fax;  // the save writes the empty text
  std::string send_map;  // memo: the landmark
  bool operator==(const DeliveryRow&) const = default;
};

// Why a write made from what a screen read was refused for what another workstation did
// since: the window's next step follows from it, never from the words of the message (the
// list as it stands for a document gone, the stored document or lines shown again for one
// changed).
enum class Elsewhere {
  None,
  DocumentGone,     // deleted, or another document bears its number now
  DocumentChanged,  // saved since: its header, delivery place, date or party
  LineGone,         // the line was deleted
  LineChanged,      // the line was saved since the panel opened on it (or the screen showed it)
};

}  // namespace app::documents
