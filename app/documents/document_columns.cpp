/*
 * Pairs column names with struct members in three fixed tables and judges, by walking them,
 * whether a stored row still matches the one a window showed. Each table is built on its first
 * call and shared by reference afterwards. WhatBecameOf judges the document's identity, while
 * HeaderChangedSince and LineChangedSince look for differing columns through SameValue, which
 * visits the member a column points to. A column added to the header or line table therefore joins
 * these comparisons too, unless it is excluded.
 */
#include "app/documents/document_columns.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace app::documents {

const std::vector<DocumentColumn<DocumentHeader>>& HeaderColumnTable() {
  using H = DocumentHeader;
  using W = ColumnWrite;
  // An entry without a third value takes ColumnWrite::Always from the struct's default, so a
  // column that a save must leave alone has to say so here.
  static const std::vector<DocumentColumn<H>> columns = {
      {"INV_NO", &H::inv_no},          {"OF_NO", &H::of_no},
      {"RET_NO", &H::ret_no},          {"REF_BILL", &H::ref_bill},
      {"P_BILL", &H::p_bill},          {"INV_TYPE", &H::inv_type},
      {"INV_DATE", &H::inv_date},      {"INV_TIME", &H::inv_time},
      {"WARN_DATE", &H::warn_date},    {"RET_DATE", &H::ret_date},
      {"CUST_NO", &H::cust_no},        {"CUST_NAME", &H::cust_name},
      {"CUST_CARD", &H::cust_card},    {"CUST_BIRTH", &H::cust_birth},
      {"SALE_NO", &H::sale_no},        {"SALE_NAME", &H::sale_name},
      {"REF_ORDER", &H::ref_order},    {"TAX_RATE", &H::tax_rate},
      {"TOTAL", &H::total},            {"TAX", &H::tax},
      {"SUM_TOTAL", &H::sum_total},    {"DUE_DATE", &H::due_date},
      {"GET_BILL", &H::get_bill},      {"FG_BILL", &H::fg_bill},
      {"GET_MONEY", &H::get_money},    {"FG_MONEY", &H::fg_money},
      {"MONEY_OK", &H::money_ok},      {"FG_OK", &H::fg_ok},
      {"CUST_CRE", &H::cust_cre},      {"CUST_DISC", &H::cust_disc},
      {"EARN", &H::earn},              {"DISCOUNT", &H::discount},
      {"FP", &H::fp},                  {"FG_END", &H::fg_end},
      {"FG_BYE", &H::fg_bye},
      {"CUST_TEL", &H::cust_tel, W::SalesOnly},
      {"AFTER_DISC", &H::after_disc, W::SalesOnly},
      {"REQ", &H::req, W::SalesOnly},
      {"FG_SEND", &H::fg_send, W::SalesInsertOnly},
      // Written by the delivery handler, never by a save.
      {"SEND", &H::send, W::Never},
  };
  return columns;
}

const std::vector<DocumentColumn<DocumentLine>>& LineColumnTable() {
  using L = DocumentLine;
  static const std::vector<DocumentColumn<L>> columns = {
      {"AUTO", &L::auto_id, ColumnWrite::Never},
      {"INV_NO", &L::inv_no},         {"PRO_NO", &L::pro_no},
      {"PRO_NAME", &L::pro_name},     {"ATTRIB", &L::attrib},
      {"ATTRIB2", &L::attrib2},       {"PRO_QTY", &L::pro_qty},
      {"PRO_UNIT", &L::pro_unit},     {"UNIT_PRICE", &L::unit_price},
      {"EARN", &L::earn},             {"WARN_DATE", &L::warn_date},
      {"DISCOUNT", &L::discount},     {"V_STATUS", &L::v_status},
      {"PRICE", &L::price},           {"S_PRICE", &L::s_price},
      {"FG_BILL", &L::fg_bill},       {"P_BILL", &L::p_bill},
      {"TAX_RATE", &L::tax_rate},     {"TAX", &L::tax},
      {"TOTAL", &L::total},           {"CUT_STOCK", &L::cut_stock},
      {"STK_POST", &L::stk_post},
  };
  return columns;
}

const std::vector<DocumentColumn<DeliveryRow>>& DeliveryColumnTable() {
  using D = DeliveryRow;
  // INV_NO is not listed, so code that builds a send row from this table has to supply the
  // document's number itself.
  static const std::vector<DocumentColumn<D>> columns = {
      {"SEND_NAME", &D::send_name},     {"SEND_ADD1", &D::send_add1}, {"SEND_ADD2", &D::send_add2},
      {"SEND_ADD4", &D::send_add4},     {"SEND_ZIP", &D::send_zip},   {"SEND_TEL", &D::send_tel},
      {"SEND_MOBILE", &D::send_mobile}, {"SEND_FAX", &D::send_fax},   {"SEND_MAP", &D::send_map},
  };
  return columns;
}

namespace {

// Whether a column holds the same value in both rows; numbers as their texts show them,
// so that a row read through a row of texts compares equal to the stored one.
template <typename Row>
bool SameValue(const DocumentColumn<Row>& column, const Row& a, const Row& b) {
  return std::visit(
      [&](auto member) {
        using Member = std::remove_cvref_t<decltype(a.*member)>;
        // Only doubles go through FigureText; texts, flags and the key must match exactly, so even
        // a trailing blank in one text counts as a difference.
        if constexpr (std::is_same_v<Member, double>)
          return FigureText(a.*member) == FigureText(b.*member);
        else
          return a.*member == b.*member;
      },
      column.member);
}

// Columns of a header that a header save does not own.
constexpr std::array<std::string_view, 9> kNotTheHeaderSaves = {
    "TOTAL", "DISCOUNT", "AFTER_DISC", "TAX", "SUM_TOTAL", "FG_OK", "FG_BILL", "FG_SEND", "SEND"};

}  // namespace

bool SameDocument(const DocumentHeader& shown, const DocumentHeader& stored) {
  return shown.inv_no == stored.inv_no && shown.inv_time == stored.inv_time &&
         shown.inv_date == stored.inv_date && shown.cust_no == stored.cust_no;
}

Elsewhere WhatBecameOf(const DocumentHeader& shown, const std::optional<DocumentHeader>& stored) {
  if (!stored) return Elsewhere::DocumentGone;
  if (SameDocument(shown, *stored)) return Elsewhere::None;
  // Reached only when some part of the mark differs. The same number and INV_TIME with CUST_NO
  // gone from C1 to C2 gives DocumentChanged; a different INV_TIME gives DocumentGone, whatever
  // the date and party are.
  return shown.inv_no == stored->inv_no && shown.inv_time == stored->inv_time
             ? Elsewhere::DocumentChanged
             : Elsewhere::DocumentGone;
}

bool LineChangedSince(const DocumentLine& shown, const DocumentLine& stored) {
  // WrittenBy(true, true) lets through every kind of column but Never, which in the line table
  // leaves out AUTO alone.
  for (const DocumentColumn<DocumentLine>& c : LineColumnTable())
    if (c.WrittenBy(true, true) && !SameValue(c, shown, stored)) return true;
  return false;
}

bool HeaderChangedSince(const DocumentHeader& shown, const DocumentHeader& stored) {
  for (const DocumentColumn<DocumentHeader>& c : HeaderColumnTable()) {
    // Ownership is decided by name here, not by WrittenBy: TOTAL and DISCOUNT are
    // ColumnWrite::Always, yet a line save changes them too, and comparing them would report a
    // header change that no header save made. CUST_DISC is not in the list, so a new standing
    // discount does count.
    if (std::find(kNotTheHeaderSaves.begin(), kNotTheHeaderSaves.end(), c.name) !=
        kNotTheHeaderSaves.end())
      continue;
    if (!SameValue(c, shown, stored)) return true;
  }
  return false;
}

}  // namespace app::documents
