#pragma once
// Billing by key, for both sides of the trade: customers billed and collected on their
// credit sales (table invoice), suppliers' bills received and paid on purchases into stock
// (table order0). Everything that differs between the two sides is one row of
// BillingSideInfo; the statements of both come from the one builder below, with the side
// as a parameter.
//
// The billing key P_BILL (eleven characters): "0", the due date's two-digit Buddhist year,
// its month, the document type digit and the party code. Documents of one party, one due
// month and one type share a key.
#include <string>
#include <string_view>
#include <vector>

#include "app/documents/document_database.h"
#include "platform/text/fixed_point.h"

namespace app::documents {

enum class BillingSide { Customer, Supplier };

struct BillingSideInfo {
  BillingSide side;
  const char* header_table;   // "invoice" / "order0"
  const char* party_table;    // "customer" / "supply"
  int first_type;             // the type digit of the first type choice: 1 / 3
  const char* form_name;      // the window's objectName
  const char* caption_head;   // the window caption before the type
  const char* empty_message;  // a single listed row without a key
  // Customer side: one row per document, filtered by collection status; each amount is
  // brought to two decimals before the grand total, and the documents of a key are those
  // due within the range in the listed status. Supplier side: one row per key with its
  // sum, every status.
  bool one_row_per_document;
};
const BillingSideInfo& SideInfo(BillingSide side);

// The collection status FG_OK the windows set.
inline constexpr int kStatusCount = 3;  // 0 not dealt with, 1 money received, 2 awaiting
const char* StatusText(int status);     // "ยังไม่ดำเนินการ" ...; "" outside 0..2

// What one load selects.
struct BillingSelection {
  // Customer side: due dates from..to as yyyymmdd keys. Supplier side: the due month as
  // yymm (both the same).
  std::string begin_key, end_key;
  int type_index = 0;  // 0 delivery notes, 1 tax invoices
  int status = -1;     // customer side: the FG_OK listed; -1 lists nothing
};

struct BillingStatement {
  std::string sql;
  Params params;
};

// The key list of a selection; on the customer side each row also carries the columns a
// listing reads of its document (DocumentsStatement).
BillingStatement KeysStatement(BillingSide side, const BillingSelection& selection);
// The documents of one key that the key's status change covers: never those with
// FG_BILL 1; on the customer side only those due within the selection's range and of the
// selection's status, the documents the key list's rows stand for.
BillingStatement DocumentsStatement(BillingSide side, const BillingSelection& selection,
                                    const std::string& p_bill);
// The document of a number as stored now, with the columns a listing reads
// (DocumentsStatement), for the comparison of what was listed with what is stored.
BillingStatement StoredDocumentStatement(BillingSide side, const std::string& inv_no);
// The party row of a code (customer: name and address columns; supplier: name).
BillingStatement PartyStatement(BillingSide side, const std::string& cust_no);

// A stored amount brought to two decimals, halves away from zero.
platform::text::Fixed4 Cents(double amount);
// A total as the billing screens show it ("###,###,##0.00": halves away from zero).
std::string BillingScreenAmount(platform::text::Fixed4 amount);

// A dd/mm/yyyy date as its yyyymmdd sort key (characters 7-10, 4-5, 1-2).
std::string DateSortKey(std::string_view thai_date);
// The supplier side's month key: characters 3-4 of the year text and the month text
// ("2551", "08" -> "5108").
std::string MonthKey(std::string_view year_text, std::string_view month_text);

// The key as printed: 0-51-08-2-C0012.
std::string PrintedBillingKey(std::string_view p_bill);
// "เดือน สิงหาคม พ.ศ. 2551" from the key's month (characters 4-5) and year (2-3).
std::string BillingPeriodText(std::string_view p_bill);
// The Thai month name of "01".."12"; any other text gives December's.
const char* ThaiMonthName(std::string_view two_digits);

}  // namespace app::documents
