#include "app/documents/document_columns.h"

namespace app::documents {

const std::vector<DocumentColumn<DocumentHeader>>& HeaderColumnTable() {
  using H = DocumentHeader;
  using W = ColumnWrite;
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

}  // namespace app::documents
