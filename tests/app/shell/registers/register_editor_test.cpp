// The registers' editors over in-memory stores, without windows.
#include "app/shell/registers/register_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_editor.h"
#include "app/shell/registers/quick_sale_editor.h"

namespace app::shell {

// Checks the customer, product, quick-sale and price-level editors against in-memory stores that a
// test fills, breaks or changes directly. For the registers, a test puts rows in the store, calls
// Reload to bring them into the editor, moves to a row, opens an entry with an edit or an add, and
// hands a whole typed row to Save. Save answers with a verdict whose message is empty on success,
// and the test then looks at both the editor's state and the store. Editor and store share the
// rows only through Reload and Save, so a store changed in between stands for another workstation
// at work.
void PrintTo(EditState state, std::ostream* os) { *os << EditStateName(state); }

namespace {

// Only four columns are filled, with a credit text that the credit check accepts, so an edit of
// this row passes Save unless a test spoils it.
Row Customer(const char* code, const char* name) {
  return {{"CUST_NO", code}, {"CUST_NAME", name}, {"CUST_TEL", ""}, {"CUST_CRE", "สด"}};
}

// The editor works on the fixture's own store, so what a test puts in store.rows is what the next
// Reload reads. The store member has to stay declared before the editor, since members are built
// in that order and the editor's constructor takes the store.
class CustomerEditorTest : public ::testing::Test {
 protected:
  CustomerEditorTest() : store("CUST_NO"), editor(CustomerDefinition(), store) {}
  // A complete entry as the window would hand it over.
  Row Typed(const char* code) {
    // StartAdd also moves the editor to Adding, so calling Typed opens an entry; a test needs no
    // separate start before Save.
    Row typed = editor.StartAdd();
    typed["CUST_NO"] = code;
    typed["CUST_NAME"] = "ร้านใหม่";
    // The blanks in front and the newline at the end are there for the trimming check: this memo
    // is stored as "ส่งเช้า".
    typed["CUST_REM"] = "  ส่งเช้า\n";
    return typed;
  }
  MemoryRegisterStore store;
  RegisterEditor editor;
};

// One field spoiled in an otherwise complete entry. The column serves twice: it receives the bad
// value, and it is the column the verdict must name for the focus.
struct RefusedCase {
  const char* name;
  const char* column;
  const char* value;
  const char* message;
};

// Makes gtest show a failing parameter by its case name instead of by its raw bytes. It has to
// stand in the namespace of RefusedCase to be found.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class CustomerSaveRefusedTest : public CustomerEditorTest,
                                public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CustomerSaveRefusedTest, KeepsTheEntryAndPointsAtTheField) {
  Row typed = Typed("C1");
  // Overwrites just one column of a good entry, so the refusal can come from nothing else.
  typed[GetParam().column] = GetParam().value;
  const EditorVerdict verdict = editor.Save(typed);
  EXPECT_EQ(verdict.message, GetParam().message);
  EXPECT_EQ(verdict.focus_column, GetParam().column);
  // A refusal leaves the add open and the store empty, so the user can correct the field and save
  // again.
  EXPECT_EQ(editor.State(), EditState::Adding);
  EXPECT_TRUE(store.rows.empty());
}

// The credit case has two blanks between the number and the unit, so the text must match the list
// exactly. The discount "-." is made of characters a number may hold but has no digit. The case
// names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Checks, CustomerSaveRefusedTest,
    ::testing::Values(RefusedCase{"NoCode", "CUST_NO", "", kNoCodeMessage},
                      RefusedCase{"CreditNotInTheList", "CUST_CRE", "30  ว.", kBadCreditMessage},
                      RefusedCase{"DiscountNotANumber", "CUST_DISC", "-.", kSaveFailedMessage}),
    [](const auto& info) { return std::string(info.param.name); });

// The store and the editor order their rows differently: the store appends M1 after A and Z, so it
// is store.rows.back(), while the editor sorts by code and shows A, M1, Z. That is why Current()
// is 1 and not 2.
TEST_F(CustomerEditorTest, SavesTrimmedMemosAndBlankNumbersAsZeroThenShowsTheSavedRow) {
  store.rows = {Customer("A", "a"), Customer("Z", "z")};
  editor.Reload();
  Row typed = Typed("M1");
  // A blank discount is no error, unlike "-."; it is stored as "0".
  typed["CUST_DISC"] = "";
  EXPECT_TRUE(editor.Save(typed).ok());
  EXPECT_EQ(editor.State(), EditState::Browsing);
  ASSERT_EQ(store.rows.size(), 3u);
  EXPECT_EQ(store.rows.back()["CUST_REM"], "ส่งเช้า");
  EXPECT_EQ(store.rows.back()["CUST_DISC"], "0");
  EXPECT_EQ(store.rows.back()["CUST_EMAIL"], "") << "the fixed column is written";
  EXPECT_EQ(editor.CurrentRow()["CUST_NO"], "M1");
  EXPECT_EQ(editor.Current(), 1);
}

// A store that fails is reported by an exception, not by a verdict. The state and the rows in view
// must survive it, so that the same typed row can be saved once the store works again.
TEST_F(CustomerEditorTest, AFailedWriteThrowsAndLeavesTheEditorAsItWas) {
  store.rows = {Customer("A", "a")};
  editor.Reload();
  editor.MoveTo(0);
  ASSERT_TRUE(editor.StartEdit());
  // From here on the store's writes and reads throw, until fail_with is reset below.
  store.fail_with = "Table is locked";
  Row typed = editor.Shown(editor.CurrentRow());
  typed["CUST_NAME"] = "b";
  EXPECT_THROW(editor.Save(typed), std::runtime_error);
  EXPECT_EQ(editor.State(), EditState::Editing);
  EXPECT_THROW(editor.Delete(), std::runtime_error);
  EXPECT_THROW(editor.Reload(), std::runtime_error);
  EXPECT_EQ(editor.Count(), 1) << "the rows in view stay";
  store.fail_with.reset();
  EXPECT_TRUE(editor.Save(typed).ok());
  EXPECT_EQ(store.rows[0]["CUST_NAME"], "b");
}

TEST_F(CustomerEditorTest, AnEditedRowDeletedElsewhereIsNotSavedAgain) {
  store.rows = {Customer("A", "a")};
  editor.Reload();
  editor.MoveTo(0);
  ASSERT_TRUE(editor.StartEdit());
  Row typed = editor.Shown(editor.CurrentRow());
  // The store is emptied without a Reload, so the editor still shows row A and believes it is
  // editing it.
  store.rows.clear();  // another workstation deleted it
  const EditorVerdict verdict = editor.Save(typed);
  // The message has two parts, the general failure and then the reason. The row must not come back
  // as a new one, so the store stays empty.
  EXPECT_EQ(verdict.message, std::string(kSaveFailedMessage) + "\n" + kNotFoundMessage);
  EXPECT_EQ(editor.State(), EditState::Editing);
  EXPECT_TRUE(store.rows.empty());
}

TEST_F(CustomerEditorTest, AddCopyClearsWhatIsNotCopiedAndCancelReturnsToTheRowInView) {
  store.rows = {Customer("A", "a"), Customer("B", "b"), Customer("C", "c")};
  editor.Reload();
  editor.MoveTo(1);
  Row shown = editor.Shown(editor.CurrentRow());
  // Filled on purpose: the row from the store has no recipient name, so without this the check
  // that the copy drops it would prove nothing.
  shown["SEND_NAME"] = "ผู้รับ";
  const Row copy = editor.StartAddCopy(shown);
  EXPECT_EQ(copy.at("CUST_NO"), "");
  EXPECT_EQ(copy.at("SEND_NAME"), "");
  EXPECT_EQ(copy.at("CUST_NAME"), "b");
  // Cancel returns the index of the row to show again, here B at 1, where the copy was begun.
  EXPECT_EQ(editor.Cancel(), 1);
  EXPECT_EQ(editor.State(), EditState::Browsing);
}

// The last argument of Locate picks the match: false compares the whole value ignoring case, true
// compares the start. "สมช" is the shortest start that tells the two names apart, as both begin
// with "สม".
TEST_F(CustomerEditorTest, FindsByCodeIgnoringCaseByNameStartAndByPhone) {
  store.rows = {Customer("A1", "สมชาย"), Customer("B2", "สมหญิง")};
  store.rows[1]["CUST_MOBILE"] = "0812345678";
  editor.Reload();
  EXPECT_TRUE(editor.Locate("CUST_NO", "b2", false));
  EXPECT_EQ(editor.Current(), 1);
  EXPECT_TRUE(editor.Locate("CUST_NAME", "สมช", true));
  EXPECT_EQ(editor.Current(), 0);
  EXPECT_FALSE(editor.Locate("CUST_NAME", "x", true));
  EXPECT_EQ(editor.Current(), 0) << "no move when nothing is found";
  EXPECT_TRUE(editor.FindPhone("0812345678"));
  EXPECT_EQ(editor.Current(), 1);
  // The phone search wants the whole number; the first three digits of a stored one find nothing.
  EXPECT_FALSE(editor.FindPhone("081"));
  const std::vector<Row> by_name = editor.SearchRows(1);
  ASSERT_EQ(by_name.size(), 2u);
  EXPECT_TRUE(editor.CodeTaken("a1"));
}

// An open entry, also after a refused save, keeps the register on the row it began on:
// no move, no locate, no phone search takes it elsewhere; browsing moves again.
TEST_F(CustomerEditorTest, AnOpenEntryStaysOnTheRowItBeganOn) {
  store.rows = {Customer("A", "a"), Customer("B", "b"), Customer("C", "c")};
  store.rows[2]["CUST_TEL"] = "023";
  editor.Reload();
  // The three ways to open an entry. The lambdas return nothing because ASSERT_TRUE needs a void
  // function; a failure there leaves the lambda only, and the test goes on.
  const std::pair<const char*, std::function<void()>> starts[] = {
      {"edit", [&] { ASSERT_TRUE(editor.StartEdit()); }},
      {"add", [&] { editor.StartAdd(); }},
      {"add copy", [&] { editor.StartAddCopy(editor.Shown(editor.CurrentRow())); }}};
  for (const auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    // Each round ends on row 2, so the register is first brought back to B; this works because
    // Cancel has ended the entry before.
    editor.MoveTo(1);
    start();
    // The refused save comes first, so the moves below are tried on an entry that has already been
    // through Save once.
    EXPECT_EQ(editor.Save({{"CUST_NO", ""}}).message, kNoCodeMessage);
    EXPECT_FALSE(editor.MoveTo(2));
    EXPECT_FALSE(editor.MoveTo(0));
    // Code "c" and phone "023" both belong to the third row. A false here therefore means that the
    // open entry blocked the move, not that nothing matched.
    EXPECT_FALSE(editor.Locate("CUST_NO", "c", false));
    EXPECT_FALSE(editor.FindPhone("023"));
    EXPECT_EQ(editor.Current(), 1);
    EXPECT_EQ(editor.CurrentRow()["CUST_NO"], "B");
    EXPECT_FALSE(editor.MoveTo(1)) << "nor to the row in view";
    editor.Cancel();
    EXPECT_TRUE(editor.MoveTo(2));
    EXPECT_EQ(editor.Current(), 2) << "browsing moves again";
  }
}

// The same rule for the product editor, whose Locate takes the text and a flag: false searches by
// code, true by the start of the name.
TEST(ProductEditor, AnOpenEntryStaysOnTheProductItBeganOn) {
  MemoryRegisterStore store("PRO_NO");
  store.rows = {{{"PRO_NO", "P1"}, {"PRO_NAME", "หนึ่ง"}},
                {{"PRO_NO", "P2"}, {"PRO_NAME", "สอง"}},
                {{"PRO_NO", "P3"}, {"PRO_NAME", "สาม"}}};
  ProductEditor editor(store);
  editor.Reload();
  const std::pair<const char*, std::function<void()>> starts[] = {
      {"edit", [&] { ASSERT_TRUE(editor.StartEdit()); }},
      {"add", [&] { editor.StartAdd(); }},
      {"add copy", [&] { editor.StartAddCopy(); }}};
  for (const auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    editor.MoveTo(1);
    start();
    // A tax rate of 5 breaks the product rules, so the save is refused and the entry stays open.
    EXPECT_EQ(editor.Save({{"TAX_RATE", "5"}, {"CUT_STOCK", "1"}}).message,
              kProductSaveRulesMessage);
    EXPECT_FALSE(editor.MoveTo(2));
    EXPECT_FALSE(editor.Locate("p3", false));
    EXPECT_FALSE(editor.Locate("ส", true));
    EXPECT_EQ(editor.CurrentRow()["PRO_NO"], "P2");
    editor.Cancel();
    // The search that was refused a moment ago now succeeds, which shows that the open entry was
    // the only obstacle.
    EXPECT_TRUE(editor.Locate("p3", false)) << "browsing moves again";
    EXPECT_EQ(editor.Current(), 2);
  }
}

// One edit is carried through a chain of refused saves. Each refusal leaves the entry open, so the
// test corrects one field of the same typed row and saves again until it passes.
TEST(ProductEditor, ChecksTaxCutStockAndNumbersAndKeepsItsOwnCodeWhenEditing) {
  MemoryRegisterStore store("PRO_NO");
  store.rows = {{{"PRO_NO", "P1"}, {"PRO_NAME", "หนึ่ง"}, {"PRO_TOTAL", "3"}},
                {{"PRO_NO", "P2"}, {"PRO_NAME", "สอง"}}};
  store.posted["P1"] = {25, 10};
  store.levels = {{"SCALE1", "1.00"}, {"SCALE2", "6"}, {"SCALE3", "12"}, {"SCALE4", "24"},
                  {"SCALE5", "48"}};
  ProductEditor editor(store);
  editor.Reload();
  editor.MoveTo(0);
  // Stock is the stored total plus the first posted figure less the second: 3 + 25 - 10 = 18. A
  // row without values counts as 0.
  EXPECT_EQ(editor.StockText(editor.CurrentRow()), "18");
  EXPECT_EQ(editor.StockText({}), "0");
  // Levels are shown without needless zeros, so the stored "1.00" reads "1".
  EXPECT_EQ(editor.PriceLevels(), (std::vector<std::string>{"1", "6", "12", "24", "48"}));

  ASSERT_TRUE(editor.StartEdit());
  EXPECT_FALSE(editor.CodeTaken("P1")) << "its own code";
  EXPECT_TRUE(editor.CodeTaken("P2"));
  Row typed = ProductEditor::Shown(editor.CurrentRow());
  typed["CUT_STOCK"] = "1";
  // The tax rate is checked as text: "7.0" is refused although it equals 7, and "7" passes below.
  typed["TAX_RATE"] = "7.0";
  // The stored row lacks these numbers, so they are set to 0 to leave the tax rate as the only
  // fault. The name is compared as a std::string because comparing two char pointers would compare
  // addresses.
  for (const char* column : kProductNumberColumns)
    if (std::string(column) != "TAX_RATE") typed[column] = "0";
  EXPECT_EQ(editor.Save(typed).message, kProductSaveRulesMessage);
  typed["TAX_RATE"] = "7";
  typed["PRO_SP3"] = "1x";
  EXPECT_EQ(editor.Save(typed).message, kSaveFailedMessage);
  typed["PRO_SP3"] = "12.50";
  // P2 belongs to the other product, so the save fails with the duplicate message as its second
  // part.
  typed["PRO_NO"] = "P2";
  EXPECT_EQ(editor.Save(typed).message,
            std::string(kSaveFailedMessage) + "\n" + kDuplicateCodeMessage);
  typed["PRO_NO"] = "P9";
  // Saving under a free code renames the product, and the editor follows it to P9. The price typed
  // as "12.50" reads back as "12.5".
  EXPECT_TRUE(editor.Save(typed).ok());
  EXPECT_EQ(editor.CurrentRow()["PRO_NO"], "P9");
  EXPECT_EQ(editor.CurrentRow()["PRO_SP3"], "12.5");
}

// The values StartAdd returns must be good enough to save once a code and the cut-stock choice are
// added. The purchase price PRO_RPRICE is then stored as "0", though a later edit does not write
// it.
TEST(ProductEditor, AddStartsWithTaxSevenAndZeroPrices) {
  MemoryRegisterStore store("PRO_NO");
  ProductEditor editor(store);
  const Row values = editor.StartAdd();
  EXPECT_EQ(values.at("TAX_RATE"), "7");
  EXPECT_EQ(values.at("PRO_SP5"), "0");
  Row typed = values;
  typed["PRO_NO"] = "N1";
  typed["CUT_STOCK"] = "0";
  EXPECT_TRUE(editor.Save(typed).ok());
  ASSERT_EQ(store.rows.size(), 1u);
  EXPECT_EQ(store.rows[0]["PRO_RPRICE"], "0");
}

// A level price left at 0 or blank takes the level below it at save, so no level sells at
// 0.00 because only the first price was filled in.
TEST(ProductEditor, EmptyLevelPricesTakeTheLevelBelowAtSave) {
  const struct {
    const char* name;
    std::vector<std::string> typed;  // PRO_SPRICE, PRO_SP2 .. PRO_SP5
    std::vector<std::string> saved;
  } cases[] = {
      {"only_the_first", {"50", "0", "0", "0", "0"}, {"50", "50", "50", "50", "50"}},
      {"blank_levels", {"50", "", " ", "", ""}, {"50", "50", "50", "50", "50"}},
      {"a_gap", {"50", "45", "0", "", "30"}, {"50", "45", "45", "45", "30"}},
      {"every_level_set", {"50", "45", "40", "35", "30"}, {"50", "45", "40", "35", "30"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case keeps code N1 free and the row count at 1.
    MemoryRegisterStore store("PRO_NO");
    ProductEditor editor(store);
    Row typed = editor.StartAdd();
    typed["PRO_NO"] = "N1";
    typed["CUT_STOCK"] = "1";
    // Relies on kProductPriceColumns holding the five prices in the order the cases list them,
    // PRO_SPRICE first.
    for (size_t i = 0; i < 5; ++i) typed[kProductPriceColumns[i]] = c.typed[i];
    ASSERT_TRUE(editor.Save(typed).ok());
    ASSERT_EQ(store.rows.size(), 1u);
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(store.rows[0][kProductPriceColumns[i]], c.saved[i]) << kProductPriceColumns[i];
  }
}

// The second argument of Open decides what the button becomes: true opens it for a product, false
// opens it to be made empty.
TEST(QuickSaleEditor, AButtonKeepsItsOwnPictureAndCanBeMadeEmpty) {
  MemoryQuickSaleStore store;
  store.buttons = {{{"DE_NO", "001"}, {"DE_ALIASE", "ว่าง"}}, {{"DE_NO", "002"}, {"DE_ALIASE", "ชา"}, {"DE_PRO_NO", "T"}}};
  store.products = {{{"PRO_NO", "C1"}, {"PRO_NAME", "กาแฟ"}}};
  QuickSaleEditor editor(store);
  editor.Reload(true);
  ASSERT_TRUE(editor.Open(0, true));
  editor.ChooseProduct(0);
  editor.SetCaption("กาแฟ");
  editor.Save();
  EXPECT_EQ(store.buttons[0]["DE_PRO_NO"], "C1");
  // The picture is named after the button's number, 001, and not after the product C1 put on it,
  // so two buttons with one product do not share a picture.
  EXPECT_EQ(store.buttons[0]["DE_PICT"], "001.jpg");
  ASSERT_TRUE(editor.Open(1, false));
  editor.Save();
  // An emptied button keeps its row and gets the caption "ว่าง" with no product code.
  EXPECT_EQ(store.buttons[1]["DE_ALIASE"], "ว่าง");
  EXPECT_EQ(store.buttons[1]["DE_PRO_NO"], "");
  // There are two buttons, so index 2 is out of range and Open refuses it.
  EXPECT_FALSE(editor.Open(2, true));
}

// The vector from Read holds SCALE1 to SCALE5 at indexes 0 to 4, so levels[2] is SCALE3.
TEST(ScaleEditor, SavesFiveNumbersOnlyWhileEditing) {
  MemoryQuickSaleStore store;
  store.scale = {{"AUTO", "1"}, {"SCALE1", "1"}, {"SCALE2", "6"}, {"SCALE3", "12"},
                 {"SCALE4", "24"}, {"SCALE5", "48"}};
  ScaleEditor editor(store);
  std::vector<std::string> levels = editor.Read();
  EXPECT_EQ(levels[1], "6");
  // A blank level is refused even while browsing, so completeness is checked before the state.
  levels[2] = "";
  EXPECT_EQ(editor.Save(levels).message, kScaleIncompleteMessage);
  levels[2] = "2.5";
  // A full set passes while browsing but writes nothing, so SCALE3 is still 12 afterwards.
  EXPECT_TRUE(editor.Save(levels).ok()) << "nothing to save while browsing";
  EXPECT_EQ(store.scale["SCALE3"], "12");
  editor.StartEdit();
  levels[0] = "1x";
  // The refusal leaves the edit open, so the corrected levels below are written without a second
  // StartEdit.
  EXPECT_EQ(editor.Save(levels).message, kSaveFailedMessage);
  levels[0] = "10";
  EXPECT_TRUE(editor.Save(levels).ok());
  EXPECT_EQ(store.scale["SCALE3"], "2.5");
  EXPECT_EQ(editor.State(), EditState::Browsing);
}

// Two workstations edit one row: the other saves first; this one, which began its edit
// before, changes another column and saves. Its save is refused with the message, nothing
// of the other's save is lost, and the editor shows the row as stored. A column the
// register does not write (the last purchase price a document stores) changed meanwhile
// does not stop a save.
TEST(StaleSave, ASaveNeverUndoesAnotherWorkstationsSave) {
  // Every run builds its own store and editor, so the refused and the accepted run of a case do
  // not affect each other.
  struct Case {
    const char* name;
    // Begins the edit, lets "elsewhere" change the stored row, saves; the verdict's message
    // and the stored value the other workstation saved.
    std::function<std::pair<std::string, std::string>(bool other_column_only)> run;
  };
  const Case cases[] = {
      {"customer",
       [](bool other_only) {
         MemoryRegisterStore store("CUST_NO");
         store.rows = {Customer("C1", "เดิม")};
         RegisterEditor editor(CustomerDefinition(), store);
         editor.Reload();
         editor.MoveTo(0);
         // EXPECT and not ASSERT, because this lambda returns a value and ASSERT works only in
         // functions that return nothing.
         EXPECT_TRUE(editor.StartEdit());
         Row typed = editor.Shown(editor.CurrentRow());
         typed["CUST_TEL"] = "0812345678";
         // The stored row changes after StartEdit and before Save; that order makes the edit
         // stale. CUST_CARD is not written by the register, CUST_NAME is. The typed change is to
         // the phone, so a clash in any written column counts, not just in the one changed here.
         if (other_only)
           store.rows[0]["CUST_CARD"] = "1234567890123";
         else
           store.rows[0]["CUST_NAME"] = "ชื่อใหม่";
         const std::string message = editor.Save(typed).message;
         if (!message.empty()) {
           // Unlike the other refusals, this one ends the edit: the typed row rests on old values,
           // so the user has to begin again from the stored row.
           EXPECT_EQ(editor.State(), EditState::Browsing);
           EXPECT_EQ(editor.CurrentRow()["CUST_NAME"], "ชื่อใหม่") << "the stored row in view";
         }
         return std::make_pair(message, store.rows[0]["CUST_NAME"] + "|" + store.rows[0]["CUST_TEL"]);
       }},
      {"product",
       [](bool other_only) {
         MemoryRegisterStore store("PRO_NO");
         // The row is complete so that the number checks pass, and its five prices are equal and
         // above 0, so filling empty levels changes nothing.
         store.rows = {{{"PRO_NO", "P1"}, {"PRO_NAME", "น้ำปลา"}, {"PRO_UNIT", "ขวด"},
                        {"TAX_RATE", "7"}, {"CUT_STOCK", "1"}, {"PRO_BPRICE", "35"},
                        {"PRO_SPRICE", "50"}, {"PRO_SP2", "50"}, {"PRO_SP3", "50"},
                        {"PRO_SP4", "50"}, {"PRO_SP5", "50"}, {"PRO_RORDER", "0"},
                        {"PRO_RPRICE", "30"}}};
         ProductEditor editor(store);
         editor.Reload();
         editor.MoveTo(0);
         EXPECT_TRUE(editor.StartEdit());
         Row typed = ProductEditor::Shown(editor.CurrentRow());
         typed["PRO_UNIT"] = "กล่อง";
         if (other_only)
           store.rows[0]["PRO_RPRICE"] = "33";
         else
           store.rows[0]["PRO_BPRICE"] = "45";
         const std::string message = editor.Save(typed).message;
         if (!message.empty()) {
           EXPECT_EQ(editor.State(), EditState::Browsing);
           EXPECT_EQ(editor.CurrentRow()["PRO_BPRICE"], "45") << "the stored row in view";
         }
         return std::make_pair(message, store.rows[0]["PRO_BPRICE"] + "|" + store.rows[0]["PRO_UNIT"]);
       }},
      {"quick-sale button",
       [](bool other_only) {
         MemoryQuickSaleStore store;
         store.buttons = {{{"DE_NO", "001"}, {"DE_ALIASE", "ชา"}, {"DE_PRO_NO", "T"},
                           {"DE_SHOW", "1"}}};
         QuickSaleEditor editor(store);
         editor.Reload();
         EXPECT_TRUE(editor.Open(0, true));
         editor.SetCaption("ชาเย็น");
         if (other_only)
           store.buttons[0]["DE_NOTE"] = "x";  // a column the set-up does not write
         else
           store.buttons[0]["DE_PRO_NO"] = "C1";
         const std::string message = editor.Save().message;
         return std::make_pair(message,
                               store.buttons[0]["DE_PRO_NO"] + "|" + store.buttons[0]["DE_ALIASE"]);
       }},
      {"price levels",
       [](bool other_only) {
         MemoryQuickSaleStore store;
         store.scale = {{"AUTO", "1"}, {"SCALE1", "1"}, {"SCALE2", "6"}, {"SCALE3", "12"},
                        {"SCALE4", "24"}, {"SCALE5", "48"}, {"SCALE6", "0"}};
         ScaleEditor editor(store);
         std::vector<std::string> levels = editor.Read();
         editor.StartEdit();
         // Changes SCALE5 alone, while the other workstation changes SCALE2 or, outside the five
         // levels, SCALE6.
         levels[4] = "60";
         if (other_only)
           store.scale["SCALE6"] = "5";
         else
           store.scale["SCALE2"] = "10";
         const std::string message = editor.Save(levels).message;
         if (!message.empty()) {
           EXPECT_EQ(editor.State(), EditState::Browsing);
         }
         return std::make_pair(message, store.scale["SCALE2"] + "|" + store.scale["SCALE5"]);
       }},
  };
  // What must be stored after each run, as the other workstation's column, a bar and this editor's
  // column. Refused price levels give "10|48": the other's 10 stays and the typed 60 is not
  // written. Accepted ones give "6|60". The keys must equal the case names, since at() throws on a
  // missing one.
  const std::map<std::string, std::string> refused = {{"customer", "ชื่อใหม่|"},
                                                      {"product", "45|ขวด"},
                                                      {"quick-sale button", "C1|ชา"},
                                                      {"price levels", "10|48"}};
  const std::map<std::string, std::string> saved = {{"customer", "เดิม|0812345678"},
                                                    {"product", "35|กล่อง"},
                                                    {"quick-sale button", "T|ชาเย็น"},
                                                    {"price levels", "6|60"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [message, stored] = c.run(false);
    EXPECT_EQ(message, kChangedElsewhereMessage);
    EXPECT_EQ(stored, refused.at(c.name)) << "the other workstation's save stays";
    const auto [message2, stored2] = c.run(true);
    EXPECT_EQ(message2, "") << "a column the register does not write changed";
    EXPECT_EQ(stored2, saved.at(c.name));
  }
}

}  // namespace
}  // namespace app::shell
