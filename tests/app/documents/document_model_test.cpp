/*
 * Checks the table of eight document modes, the credit and delivery code lists and the column
 * tables against literal values and the shipped schema text. Modes are compared twice, first the
 * table with literals and then the helper rules with the table, so a change made in just one of
 * them fails. For columns, one helper parses the CREATE TABLE text and another walks the C++
 * column table; both yield a map from name to kind, and comparing whole maps catches a missing,
 * extra or differently typed column.
 */
#include "app/documents/document_model.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <variant>

#include "app/documents/document_columns.h"
#include "app/schema/column_widths.h"

namespace app::documents {
namespace {

TEST(DocumentModes, EachModeNamesItsTablesPrefixPostingAndTitle) {
  struct Expect {
    const char* header;
    const char* lines;
    const char* party;
    const char* prefix;  // setting column or fixed text
    double stk_post;
    const char* title;
  };
  // Row order matters, as mode n is read from row n - 1. Modes come in pairs, odd then even, that
  // share their tables and posting code.
  const Expect expect[8] = {
      {"invoice", "invoice1", "customer", "PREFIX1", 1.00, "ขายโดยภาษีเหมาจ่าย"},
      {"invoice", "invoice1", "customer", "PREFIX2", 1.00, "ขายโดยภาษีมูลค่าเพิ่ม"},
      {"order0", "order1", "supply", "PREFIX3", 2.00, "ซื้อโดยภาษีเหมาจ่าย"},
      {"order0", "order1", "supply", "PREFIX4", 2.00, "ซื้อโดยภาษีมูลค่าเพิ่ม"},
      {"tmpord", "tmpord1", "supply", "TORD", 3.00, "ใบสั่งซื้อ (ภาษีเหมาจ่าย)"},
      {"tmpord", "tmpord1", "supply", "TORD", 3.00, "ใบสั่งซื้อ (ภาษีมูลค่าเพิ่ม)"},
      {"quotation", "quotation1", "customer", "TQUO", 4.00, "ใบเสนอราคา (ภาษีเหมาจ่าย)"},
      {"quotation", "quotation1", "customer", "TQUO", 4.00, "ใบเสนอราคา (ภาษีมูลค่าเพิ่ม)"},
  };
  for (int mode = 1; mode <= 8; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const DocumentMode& m = ModeInfo(mode);
    const Expect& e = expect[mode - 1];
    EXPECT_EQ(m.mode, mode);
    EXPECT_STREQ(m.header_table, e.header);
    EXPECT_STREQ(m.line_table, e.lines);
    EXPECT_STREQ(m.party_table, e.party);
    EXPECT_STREQ(m.prefix_column ? m.prefix_column : m.fixed_prefix, e.prefix);
    // Exactly one prefix source may be set: mode 1 has the column PREFIX1 and no fixed text, mode
    // 5 the fixed text TORD and no column.
    EXPECT_TRUE((m.prefix_column == nullptr) != (m.fixed_prefix == nullptr));
    EXPECT_DOUBLE_EQ(m.stk_post, e.stk_post);
    EXPECT_STREQ(m.title, e.title);
    EXPECT_EQ(IsVatMode(mode), mode % 2 == 0);
    // The named rules agree with the table.
    EXPECT_EQ(IsCustomerMode(mode), std::string(m.party_table) == "customer");
    EXPECT_EQ(HasPrefixSetting(mode), m.prefix_column != nullptr);
    EXPECT_EQ(MovesStock(mode), m.stk_post == kStkPostSale || m.stk_post == kStkPostStockIn);
    EXPECT_EQ(IsSaleMode(mode), std::string(m.header_table) == "invoice");
    EXPECT_EQ(IsStockInMode(mode), std::string(m.header_table) == "order0");
    EXPECT_EQ(IsPurchaseOrderMode(mode), std::string(m.header_table) == "tmpord");
    EXPECT_EQ(IsQuotationMode(mode), std::string(m.header_table) == "quotation");
    EXPECT_EQ(ModeDigit(mode), std::to_string(mode));
    EXPECT_DOUBLE_EQ(NewDocumentTaxRate(mode), mode % 2 == 0 ? 7.0 : 0.0);
  }
  // 0 and 9 are the nearest values outside the range at either end; they must throw instead of
  // reaching a neighbouring entry.
  EXPECT_THROW(ModeInfo(0), std::out_of_range);
  EXPECT_THROW(ModeInfo(9), std::out_of_range);
}

TEST(DocumentModes, HaveVatTurnsAnOddModeIntoItsVatTwin) {
  EXPECT_EQ(ModeForVatSetting(1, "1"), 2);
  EXPECT_EQ(ModeForVatSetting(7, "1"), 8);
  EXPECT_EQ(ModeForVatSetting(3, "0"), 3);
  // An even mode stays as it is: adding one to 4 would give 5, a purchase order.
  EXPECT_EQ(ModeForVatSetting(4, "1"), 4);
}

TEST(DocumentCodes, CreditTermsAreTheSixteenInOrder) {
  EXPECT_EQ(kCreditTerms.front(), "สด");
  EXPECT_EQ(kCreditTerms[8], "120 ว.");
  EXPECT_EQ(kCreditTerms.back(), "6 ด.");
  EXPECT_TRUE(IsCreditTerm("30 ว."));
  EXPECT_FALSE(IsCreditTerm("31 ว."));
  EXPECT_FALSE(IsCreditTerm(""));
  // The entry's position equals its code, here 3 and "3".
  EXPECT_STREQ(kDeliveryStatuses[3].code, "3");
  EXPECT_STREQ(kDeliveryStatuses[3].caption, "คืน");
}

// The shipped schema's columns of a table with their kind: "text", "number", "flag" or "key".
std::map<std::string, std::string> SchemaColumns(const std::string& table) {
  std::istringstream in{std::string(app::schema::ShippedTablesText())};
  std::map<std::string, std::string> columns;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // The " (" after the name keeps invoice from matching the table invoice1. A table not found
    // leaves the map empty.
    if (line.rfind("CREATE TABLE " + table + " (", 0) == 0) inside = true;
    else if (inside && line.rfind(")", 0) == 0) break;
    else if (inside) {
      std::istringstream words(line);
      std::string name, type;
      words >> name >> type;
      // The type is matched by its beginning, so a width after CHAR does not matter; whatever is
      // not CHAR, FLOAT or SMALLINT counts as a key.
      columns[name] = type.rfind("CHAR", 0) == 0 ? "text"
                      : type.rfind("FLOAT", 0) == 0 ? "number"
                      : type.rfind("SMALLINT", 0) == 0 ? "flag"
                                                      : "key";
    }
  }
  return columns;
}

template <typename Row>
std::map<std::string, std::string> TableColumns(const std::vector<DocumentColumn<Row>>& table,
                                                bool sales) {
  std::map<std::string, std::string> columns;
  for (const DocumentColumn<Row>& c : table) {
    // Outside sales, a column whose write rule is neither Always nor Never is not expected in the
    // table; SEND is left out by name, whatever its rule.
    if (!sales && c.write != ColumnWrite::Always && c.write != ColumnWrite::Never) continue;
    if (!sales && std::string(c.name) == "SEND") continue;
    const char* kinds[] = {"text", "number", "flag", "key"};
    // The words stand in the order of the member variant's alternatives, so reordering or adding
    // an alternative must be followed here.
    columns[c.name] = kinds[c.member.index()];
  }
  return columns;
}

// Every column a document's rows are read from and written to is a column of every mode's
// table, of the kind the schema gives it; none is missing.
TEST(DocumentColumns, EachModesTablesHaveExactlyTheColumnsOfTheTables) {
  // A step of two is enough, since the even mode uses the same tables as the odd one before it.
  for (int mode = 1; mode <= 8; mode += 2) {
    const DocumentMode& m = ModeInfo(mode);
    SCOPED_TRACE(m.header_table);
    EXPECT_EQ(SchemaColumns(m.header_table), TableColumns(HeaderColumnTable(), IsSaleMode(mode)));
    // Line tables have no sales-only columns to leave out, so the full list is expected for every
    // mode.
    EXPECT_EQ(SchemaColumns(m.line_table), TableColumns(LineColumnTable(), true));
  }
}

}  // namespace
}  // namespace app::documents
