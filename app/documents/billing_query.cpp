#include "app/documents/billing_query.h"

#include <array>
#include <cmath>

#include "platform/text/text_width.h"

namespace app::documents {

namespace {

using platform::dataset::Value;
using platform::text::Fixed4;

constexpr std::array<BillingSideInfo, 2> kSides{{
    {BillingSide::Customer, "invoice", "customer", 1, "P_Bill2", "การวางบิล / เก็บเงิน  ",
     "ไม่พบข้อมูลการวางบิลนี้..", true},
    {BillingSide::Supplier, "order0", "supply", 3, "R_Bill", "การรับวางบิล / จ่ายเงิน  ",
     "ไม่พบข้อมูลการรับวางบิลนี้..", false},
}};

// The due date turned into its yyyymmdd key inside the statement: the stored text is
// dd/mm/yyyy, which does not sort by date.
constexpr char kDueDateKey[] =
    " substring(Due_Date from 7 for 4)+  substring(Due_Date from 4 for 2)+  "
    "substring(Due_Date from 1 for 2)   between :mBegin and :mEnd ";

// What a listing reads of each document: what the screen and the papers show, and the
// time of its first save, which every later edit keeps and which tells a document apart
// from a later one given the same number after it was deleted. The customer side's key
// list reads them too: each of its rows is a document.
constexpr char kListedColumnList[] =
    " INV_NO, INV_DATE, INV_TIME, DUE_DATE, SUM_TOTAL, FG_OK, CUST_NO ";
std::string SelectListed(const char* table) {
  return std::string("select") + kListedColumnList + "from " + table;
}

std::string TypeDigit(BillingSide side, const BillingSelection& s) {
  return std::to_string(SideInfo(side).first_type + s.type_index);
}

// Positions in a key or a date count characters: a Thai party code is one character per
// letter in the stored key, so a cut by bytes would split a letter.
std::string Cut(std::string_view text, size_t from, size_t count) {
  return platform::text::CharacterSlice(text, from, count);
}

}  // namespace

const BillingSideInfo& SideInfo(BillingSide side) {
  return kSides[side == BillingSide::Customer ? 0 : 1];
}

const char* StatusText(int status) {
  static constexpr const char* kTexts[kStatusCount] = {"ยังไม่ดำเนินการ", "ได้รับเงินแล้ว",
                                                       "รอเรียกเก็บ"};
  return status >= 0 && status < kStatusCount ? kTexts[status] : "";
}

BillingStatement KeysStatement(BillingSide side, const BillingSelection& s) {
  const BillingSideInfo& info = SideInfo(side);
  BillingStatement st;
  st.params = {{"mBegin", Value::Text(s.begin_key)},
               {"mEnd", Value::Text(s.end_key)},
               {"mgroup", Value::Text(TypeDigit(side, s))}};
  if (info.one_row_per_document) {
    st.sql = std::string("select p_Bill,cust_name,") + kListedColumnList + " FROM " +
             info.header_table + "  Where" + kDueDateKey +
             " and (substring(Inv_No from 5 for 1) =:mgroup) " +
             " and fg_ok = :mFg_Ok  order by Cust_No ";
    st.params.push_back({"mFg_Ok", Value::Int(s.status)});
  } else {
    st.sql = std::string("select p_bill, cust_No ,sum(sum_total) as s_total  FROM ") +
             info.header_table +
             "  Where ((substring(p_bill from 2 for 2) + substring(p_bill from 4 for 2)  "
             "between :mBegin and :mEnd)) and substring(p_bill from 6 for 1) =:mgroup "
             " group by p_bill,cust_no order by p_bill ";
  }
  return st;
}

BillingStatement DocumentsStatement(BillingSide side, const BillingSelection& s,
                                    const std::string& p_bill) {
  const BillingSideInfo& info = SideInfo(side);
  BillingStatement st;
  st.sql = SelectListed(info.header_table) + "  where P_Bill =  :P_Bill ";
  st.params = {{"P_Bill", Value::Text(p_bill)}};
  if (info.one_row_per_document) {
    // The status the key list was loaded with: a key's documents are the ones its rows
    // show, so its total, the billing note and the receipt never ask again for money
    // already received, and a status write covers exactly those documents.
    st.sql += std::string(" And") + kDueDateKey + " And fg_ok = :mFg_Ok ";
    st.params.push_back({"mBegin", Value::Text(s.begin_key)});
    st.params.push_back({"mEnd", Value::Text(s.end_key)});
    st.params.push_back({"mFg_Ok", Value::Int(s.status)});
  }
  st.sql += " And Fg_Bill <> 1  order by Inv_No ";
  return st;
}

BillingStatement StoredDocumentStatement(BillingSide side, const std::string& inv_no) {
  BillingStatement st;
  st.sql = SelectListed(SideInfo(side).header_table) + "  where inv_no = :pinv_no ";
  st.params = {{"pinv_no", Value::Text(inv_no)}};
  return st;
}

BillingStatement PartyStatement(BillingSide side, const std::string& cust_no) {
  BillingStatement st;
  st.sql = std::string("select * from ") + SideInfo(side).party_table +
           " where cust_no = :cust_no ";
  st.params = {{"cust_no", Value::Text(cust_no)}};
  return st;
}

Fixed4 Cents(double amount) {
  // The nearest cent of the decimal the amount stands for: the small nudge keeps a stored
  // 2.675 (2.67499999...) rounding up as its written picture would.
  const double cents = std::round(amount * 100 + (amount >= 0 ? 1e-7 : -1e-7));
  return Fixed4::FromUnits(static_cast<int64_t>(cents) * (Fixed4::kScale / 100));
}

std::string BillingScreenAmount(Fixed4 amount) {
  constexpr int64_t kPerCent = Fixed4::kScale / 100;
  const int64_t units = amount.units();
  const uint64_t magnitude = units < 0 ? -static_cast<uint64_t>(units) : units;
  const uint64_t cents = (magnitude + kPerCent / 2) / kPerCent;
  std::string whole = std::to_string(cents / 100);
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
    whole.insert(static_cast<size_t>(at), 1, ',');
  const int fraction = static_cast<int>(cents % 100);
  std::string text = units < 0 && cents != 0 ? "-" : "";
  text += whole;
  text += '.';
  text += static_cast<char>('0' + fraction / 10);
  text += static_cast<char>('0' + fraction % 10);
  return text;
}

std::string DateSortKey(std::string_view d) { return Cut(d, 6, 4) + Cut(d, 3, 2) + Cut(d, 0, 2); }

std::string MonthKey(std::string_view year_text, std::string_view month_text) {
  return Cut(year_text, 2, 2) + std::string(month_text);
}

std::string PrintedBillingKey(std::string_view k) {
  std::string out = Cut(k, 0, 1);
  for (auto [from, count] : {std::pair<size_t, size_t>{1, 2}, {3, 2}, {5, 1}, {6, 5}}) {
    out += '-';
    out += Cut(k, from, count);
  }
  return out;
}

const char* ThaiMonthName(std::string_view m) {
  static constexpr const char* kNames[11] = {
      "มกราคม", "กุมภาพันธ์", "มีนาคม", "เมษายน", "พฤษภาคม", "มิถุนายน",
      "กรกฎาคม", "สิงหาคม",  "กันยายน", "ตุลาคม", "พฤศจิกายน"};
  static constexpr const char* kCodes[11] = {"01", "02", "03", "04", "05", "06",
                                             "07", "08", "09", "10", "11"};
  for (int i = 0; i < 11; ++i)
    if (m == kCodes[i]) return kNames[i];
  return "ธันวาคม";
}

std::string BillingPeriodText(std::string_view p_bill) {
  std::string out = "เดือน ";
  out += ThaiMonthName(Cut(p_bill, 3, 2));
  out += " พ.ศ. 25";
  out += Cut(p_bill, 1, 2);
  return out;
}

}  // namespace app::documents
