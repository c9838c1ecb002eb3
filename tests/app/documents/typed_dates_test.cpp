// Dates as a person types them into the document windows, through the editor, the program's
// own calendar and the SQL store on a real data.vel: a header's date on the sales screen and
// in the purchase window, with day and month credit terms, and the delivery record's date.
// Each text is saved and read back exactly as typed with the due date its term gives, or
// refused in Thai with nothing written and the field keeping what was typed.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_editor.h"
#include "app/documents/sql_document_window_store.h"
#include "app/program/program_services.h"
#include "app/shell/thai_text.h"
#include "tests/app/documents/shop_database.h"

namespace app::documents {
namespace {

constexpr char kDateSalesperson[] = "พนักงานขาย";
constexpr char kStoredDate[] = "01/08/2568";

class TypedDateShop {
 public:
  TypedDateShop() {
    app::program::InstallDocumentCalendar();
    shop.AddParties(kDateSalesperson);
  }

  std::unique_ptr<DocumentEditor> Open(WindowKind kind, int mode) {
    return shop.OpenEditor(kind, mode, &messages);
  }

  // A header entered as a person enters it: party, salesperson, the date typed and left,
  // the credit term; then saved.
  bool SaveHeader(DocumentEditor& e, bool add, const std::string& date, const std::string& term) {
    if (add) {
      e.Add();
      e.Entry().party_code = e.Mode() == 3 ? "S1" : "C1";
      e.PartyCodeEnter();
    } else {
      e.Edit();
    }
    e.Entry().salesperson = kDateSalesperson;
    e.Entry().date = date;
    e.DateExit();
    e.Entry().credit_term = term;
    return e.Save();
  }

  std::vector<ValueRow> Headers(int mode) {
    DocumentDatabase db(shop.path());
    return db.Select("select inv_no, inv_date, due_date, p_bill, cust_no from " +
                     HeaderTableOf(mode) + " order by inv_no");
  }

  testing::ShopDatabase shop;
  std::vector<std::string> messages;
};

struct TypedHeaderCase {
  const char* name;
  const char* date;
  const char* term;
  const char* due;  // nullptr: refused
  bool bad_date;    // refused for the date itself (else for the due date)
};

void PrintTo(const TypedHeaderCase& c, std::ostream* os) { *os << c.name; }

class TypedHeaderDateTest : public ::testing::TestWithParam<TypedHeaderCase> {};

// The sales screen (sale) and the general window in the purchase mode, each with a new
// document and an edit of one saved before.
TEST_P(TypedHeaderDateTest, SavedAsTypedWithItsDueDateOrRefusedWithNothingWritten) {
  const TypedHeaderCase& c = GetParam();
  const struct {
    WindowKind kind;
    int mode;
  } windows[] = {{WindowKind::SaleScreen, 1}, {WindowKind::General, 3}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.mode == 1 ? "sale" : "purchase");
    TypedDateShop f;
    auto e = f.Open(w.kind, w.mode);
    ASSERT_TRUE(f.SaveHeader(*e, true, kStoredDate, "สด")) << ::testing::PrintToString(f.messages);
    for (const bool add : {true, false}) {
      SCOPED_TRACE(add ? "new document" : "edit");
      f.messages.clear();
      const bool saved = f.SaveHeader(*e, add, c.date, c.term);
      const std::vector<ValueRow> rows = f.Headers(w.mode);
      if (c.due == nullptr) {
        EXPECT_FALSE(saved);
        ASSERT_EQ(f.messages.size(), 1u) << ::testing::PrintToString(f.messages);
        EXPECT_EQ(f.messages[0], c.bad_date ? std::string(msg::kBadDate) : msg::DueDateBeyond());
        EXPECT_EQ(e->Entry().date, c.date);
        // The one document saved before, as it was.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(TextOf(rows[0], "INV_DATE"), kStoredDate);
        EXPECT_EQ(TextOf(rows[0], "DUE_DATE"), kStoredDate);
        e->Cancel();
        continue;
      }
      ASSERT_TRUE(saved) << ::testing::PrintToString(f.messages);
      // The new document beside the one before; the edit changes the new one.
      ASSERT_EQ(rows.size(), 2u);
      const ValueRow& row = rows.back();
      EXPECT_EQ(TextOf(row, "INV_DATE"), c.date);
      EXPECT_EQ(TextOf(row, "DUE_DATE"), c.due);
      // The billing key: "0", the due date's year digits 3-4 and month, the mode digit, the
      // party.
      const std::string due = c.due;
      const std::string inv_no = TextOf(row, "INV_NO");
      EXPECT_EQ(TextOf(row, "P_BILL"), "0" + due.substr(8, 2) + due.substr(3, 2) +
                                            inv_no.substr(4, 1) + TextOf(row, "CUST_NO"));
      e->GoToDocument(e->DocumentIndex());
      EXPECT_EQ(e->Entry().date, c.date);
      EXPECT_EQ(e->Entry().due_date, c.due);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedHeaderDateTest,
    ::testing::Values(
        TypedHeaderCase{"Ordinary_Days", "15/06/2568", "30 ว.", "15/07/2568", false},
        TypedHeaderCase{"Ordinary_Month", "15/06/2568", "1 ด.", "31/07/2568", false},
        TypedHeaderCase{"Cash", "15/06/2568", "สด", "15/06/2568", false},
        TypedHeaderCase{"Leap2000_Days", "29/02/2543", "7 ว.", "07/03/2543", false},
        TypedHeaderCase{"Leap2000_Month", "29/02/2543", "0 ด.", "29/02/2543", false},
        TypedHeaderCase{"Leap2024_Days", "29/02/2567", "30 ว.", "30/03/2567", false},
        TypedHeaderCase{"Leap2024_Month", "31/01/2567", "1 ด.", "29/02/2567", false},
        TypedHeaderCase{"NoLeap1900", "29/02/2443", "7 ว.", nullptr, true},
        TypedHeaderCase{"NoLeap1900_MonthEnd", "31/01/2443", "1 ด.", "28/02/2443", false},
        TypedHeaderCase{"NoLeap2100", "29/02/2643", "30 ว.", nullptr, true},
        TypedHeaderCase{"NoLeap2100_Days", "28/02/2643", "3 ว.", "03/03/2643", false},
        TypedHeaderCase{"ImpossibleDay", "31/04/2568", "1 ด.", nullptr, true},
        TypedHeaderCase{"DayZero", "00/01/2568", "3 ว.", nullptr, true},
        TypedHeaderCase{"MonthThirteen", "01/13/2568", "3 ว.", nullptr, true},
        TypedHeaderCase{"NoNumber", "1a/01/2568", "3 ว.", nullptr, true},
        TypedHeaderCase{"Year0544", "01/01/0544", "3 ว.", nullptr, true},
        TypedHeaderCase{"Year0069", "14/12/0069", "1 ด.", nullptr, true},
        TypedHeaderCase{"Year0001", "01/01/0001", "30 ว.", nullptr, true},
        TypedHeaderCase{"FirstDay_Days", "01/01/2400", "3 ว.", "04/01/2400", false},
        TypedHeaderCase{"FirstDay_Month", "01/01/2400", "1 ด.", "28/02/2400", false},
        TypedHeaderCase{"BeforeTheFirstDay", "31/12/2399", "3 ว.", nullptr, true},
        TypedHeaderCase{"LastDay_Cash", "31/12/2699", "สด", "31/12/2699", false},
        TypedHeaderCase{"LastDay_MonthEnd", "31/12/2699", "0 ด.", "31/12/2699", false},
        TypedHeaderCase{"LastDay_DaysPastIt", "31/12/2699", "30 ว.", nullptr, false},
        TypedHeaderCase{"LastMonth_MonthPastIt", "15/12/2699", "1 ด.", nullptr, false},
        TypedHeaderCase{"AfterTheLastDay", "01/01/2700", "สด", nullptr, true},
        TypedHeaderCase{"Year9999", "31/12/9999", "30 ว.", nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct TypedDeliveryCase {
  const char* name;
  const char* date;
  bool kept;
};

void PrintTo(const TypedDeliveryCase& c, std::ostream* os) { *os << c.name; }

class TypedDeliveryDateTest : public ::testing::TestWithParam<TypedDeliveryCase> {};

// The sales screen's delivery record ("วันที่ส่งสินค้า") over a date recorded before.
TEST_P(TypedDeliveryDateTest, RecordedAsTypedOrRefusedKeepingTheDateBefore) {
  const TypedDeliveryCase& c = GetParam();
  TypedDateShop f;
  auto e = f.Open(WindowKind::SaleScreen, 1);
  ASSERT_TRUE(f.SaveHeader(*e, true, kStoredDate, "สด")) << ::testing::PrintToString(f.messages);
  const auto record = [&](const std::string& date) {
    e->OpenDelivery();
    e->Entry().delivery_date = date;
    return e->SaveDelivery();
  };
  ASSERT_TRUE(record("05/08/2568")) << ::testing::PrintToString(f.messages);
  const auto stored = [&] {
    DocumentDatabase db(f.shop.path());
    std::vector<ValueRow> rows = db.Select("select send_date from send");
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? 0.0 : NumberOf(rows[0], "SEND_DATE");
  };
  f.messages.clear();
  const bool saved = record(c.date);
  if (c.kept) {
    ASSERT_TRUE(saved) << ::testing::PrintToString(f.messages);
    EXPECT_EQ(stored(), app::shell::ThaiTextToDate(c.date));
    // Read back as the window shows it: exactly as typed, a four-digit year.
    auto again = f.Open(WindowKind::SaleScreen, 1);
    EXPECT_EQ(again->Entry().delivery_date, c.date);
    return;
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(f.messages, std::vector<std::string>{msg::kBadDate});
  EXPECT_EQ(e->Entry().delivery_date, c.date);
  EXPECT_TRUE(e->DeliveryPanelOpen());
  EXPECT_EQ(stored(), app::shell::ThaiTextToDate("05/08/2568"));
  auto again = f.Open(WindowKind::SaleScreen, 1);
  EXPECT_EQ(again->Entry().delivery_date, "05/08/2568");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedDeliveryDateTest,
    ::testing::Values(TypedDeliveryCase{"Ordinary", "20/08/2568", true},
                      TypedDeliveryCase{"Leap2000", "29/02/2543", true},
                      TypedDeliveryCase{"Leap2024", "29/02/2567", true},
                      TypedDeliveryCase{"NoLeap1900", "29/02/2443", false},
                      TypedDeliveryCase{"NoLeap2100", "29/02/2643", false},
                      TypedDeliveryCase{"ImpossibleDay", "31/04/2568", false},
                      TypedDeliveryCase{"Year0543", "01/01/0543", false},
                      TypedDeliveryCase{"Year0544", "01/01/0544", false},
                      TypedDeliveryCase{"Year0001", "01/01/0001", false},
                      TypedDeliveryCase{"Year0069", "14/12/0069", false},
                      TypedDeliveryCase{"FirstDay", "01/01/2400", true},
                      TypedDeliveryCase{"LastDay", "31/12/2699", true},
                      TypedDeliveryCase{"BeforeTheFirstDay", "31/12/2399", false},
                      TypedDeliveryCase{"AfterTheLastDay", "01/01/2700", false},
                      TypedDeliveryCase{"Year9999", "31/12/9999", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::documents
