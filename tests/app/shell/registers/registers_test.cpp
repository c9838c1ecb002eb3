// The registers through their windows on a real data.vel made from the shipped schema.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QValidator>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

#include "app/barcode/label_sheet.h"
#include "app/program/program_services.h"
#include "app/barcode/qr_ean.h"
#include "app/shell/main_window.h"
#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/quick_sale.h"
#include "app/shell/registers/quick_sale_editor.h"
#include "app/shell/registers/register_windows.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/page_renderer.h"
#include "toolkit/report/report.h"
#include "tests/app/barcode/barcode_reader.h"
#include "tests/app/barcode/paint_support.h"
#include "tests/app/shell/registers/registers_fixture.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/peer_process.h"
#include "tests/support/input_events.h"
#include "tests/support/poppler_tools.h"

namespace app::shell {
namespace {

// Drives the register windows as a user would, through their click methods and their fields'
// object names, and then checks the outcome in three places: the rows read back by SQL, the
// messages the scripted dialogs collected, and the state the window reports. The fixture supplies
// one database file, one message list and the typing helpers, so a case that counts messages
// clears the list first and a case that counts rows starts from a table it knows. Rows are put in
// before a window opens, because the window shows what it read then. Where another workstation
// matters, a peer process changes the same file, and joins or one-letter signals fix which side
// goes first. Windows opened here delete themselves on close, so their pointers are finished after
// that call.
QString U(const char* s) { return QString::fromUtf8(s); }

// What differs between the three party registers, for the cases they share.
struct PartyCase {
  // Goes only into the failure trace, to tell which register a failed check in the shared loop
  // belongs to.
  const char* name;
  // Returns the common base class, which lets one loop drive three different window classes.
  std::function<TRegisterWindow*()> open;
  const char* table;
  const char* key;
  const char* name_column;
  // Pairs of a field's object name and the text typed into it. They are typed after the code, the
  // name and the address.
  std::vector<std::pair<const char*, const char*>> extra;  // other fields a save needs
};

class PartyRegisterTest : public RegistersTest {
 protected:
  // The lambdas hold the fixture's this pointer, so the list must not outlive the test that asked
  // for it. The three registers use three different tables, so a row count in one case is not
  // disturbed by the case before it. The customer's memo is given with leading blanks and a line
  // end on purpose: the test expects only the words between them to be stored.
  std::vector<PartyCase> Cases() {
    return {{"customer", [this] { return Open<TRef_Cust_Sql>(); }, "customer", "CUST_NO",
             "CUST_NAME", {{"DBComboBox1", "30 ว."}, {"Memo1", "  ส่งเช้า\n"}}},
            {"supplier", [this] { return Open<TRef_Supply_Sql>(); }, "supply", "CUST_NO",
             "CUST_NAME", {{"DBComboBox1", "สด"}}},
            {"salesperson", [this] { return Open<TRef_Sale_Sql>(); }, "sale", "SALE_NO",
             "SALE_NAME", {{"DBEdit8", "15000.5"}, {"DBEdit7", "2.5"}}}};
  }
};

TEST_F(PartyRegisterTest, AddCopyEditDeleteAndFindThroughTheWindow) {
  for (const PartyCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The message list is shared by the whole test, so the last register's messages must go before
    // back() can be read as this register's latest answer.
    ui->Clear();
    TRegisterWindow* w = c.open();
    w->AddClick();
    EXPECT_EQ(w->State(), EditState::Adding);
    Type(w, "DBEdit1", "A001");
    Type(w, "DBEdit2", "ร้าน ก'ไก่ \"ขายดี\"");
    Type(w, "DBEdit3", "1 ถนนราชดำเนิน");
    for (const auto& [object, text] : c.extra) Type(w, object, text);
    w->SaveClick();
    // A refused save speaks only through a dialog, so the collected messages are printed to show
    // why the window did not return to browsing.
    EXPECT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
    std::vector<Row> rows = Rows(std::string("SELECT * FROM ") + c.table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][c.name_column], "ร้าน ก'ไก่ \"ขายดี\"") << "Thai and quotes round-trip";
    if (std::string(c.table) == "customer") {
      EXPECT_EQ(rows[0]["CUST_REM"], "ส่งเช้า") << "memos are stored trimmed";
      EXPECT_EQ(rows[0]["CUST_CRE"], "30 ว.");
    }
    if (std::string(c.table) == "sale") {
      EXPECT_EQ(rows[0]["SALARY"], "15000.5");
    }

    // A second code typed while adding: the duplicate is reported as the code is left.
    w->AddClick();
    Type(w, "DBEdit1", "a001");
    // CodeExists is given the code to try and does not depend on what the field holds. It answers
    // and also reports: after it returns true for A001, the duplicate message is the last one in
    // the list.
    EXPECT_FALSE(w->CodeExists("a002"));
    EXPECT_TRUE(w->CodeExists("A001"));
    EXPECT_EQ(ui->Messages().back(), U(kDuplicateCodeMessage));
    // The table's key refuses it too, with the save message; the typed values stay.
    Type(w, "DBEdit1", "A001");
    for (const auto& [object, text] : c.extra) Type(w, object, text);
    w->SaveClick();
    // Only the start is compared, because the message may go on with the reason the database gave.
    EXPECT_TRUE(ui->Messages().back().startsWith(U(kSaveFailedMessage)));
    EXPECT_EQ(w->State(), EditState::Adding);
    EXPECT_EQ(Text(w, "DBEdit1"), "A001");
    // Leaves the entry that was refused, so that the edit below starts from browsing and the typed
    // duplicate is dropped.
    w->CancelClick();

    // Edit: the code itself may change; the row keeps its other values.
    w->GoTo(0);
    w->EditClick();
    Type(w, "DBEdit1", "B002");
    Type(w, "DBEdit2", "ชื่อใหม่");
    w->SaveClick();
    rows = Rows(std::string("SELECT * FROM ") + c.table);
    // Still one row after the code went from A001 to B002: the save found the row by its old code
    // and updated it. A save that looked for the new code, or inserted, would leave none changed
    // or two rows.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][c.key], "B002");
    EXPECT_EQ(rows[0][c.name_column], "ชื่อใหม่");
    // The window's own copy must follow the new code too, since a later edit or delete starts from
    // the row in view.
    EXPECT_EQ(w->CurrentRow()[c.key], "B002");

    // Find by name (partial, case counts) and by code (whole, case ignored).
    w->SearchOpenClick();
    // The search kind is left as the window sets it, which is by name. Only the first part of the
    // stored name is typed.
    w->findChild<QLineEdit*>("Edit101")->setText(U("ชื่อ"));
    w->SearchEnter();
    EXPECT_EQ(w->CurrentRow()[c.key], "B002");
    w->SearchOpenClick();
    // Choice 0 searches by code. The lower-case b002 has to find the stored B002.
    w->findChild<toolkit::forms::RadioGroup*>("RadioGroup1")->SetItemIndex(0);
    w->findChild<QLineEdit*>("Edit101")->setText("b002");
    w->SearchEnter();
    EXPECT_EQ(w->CurrentRow()[c.key], "B002");

    // The answer is queued before the click, because DeleteClick asks for confirmation while it
    // runs and would otherwise meet a dialog with no answer prepared.
    ui->AnswerConfirm(true);
    w->DeleteClick();
    EXPECT_TRUE(Rows(std::string("SELECT * FROM ") + c.table).empty());
    EXPECT_EQ(w->RowCount(), 0);
    w->close();
  }
}

// Walks the refusals in the order the window makes them: a missing code comes before a badly
// written credit term, and both come before anything is written. The salesperson part shows a
// refusal of another kind, a number field left empty.
TEST_F(PartyRegisterTest, ChecksBeforeSaving) {
  auto* w = Open<TRef_Cust_Sql>();
  w->AddClick();
  w->SaveClick();
  EXPECT_EQ(ui->Messages().back(), U(kNoCodeMessage));
  Type(w, "DBEdit1", "C1");
  Type(w, "DBComboBox1", "30  ว.");  // one blank too many
  w->SaveClick();
  EXPECT_EQ(ui->Messages().back(), U(kBadCreditMessage));
  // Covers both refusals above: neither the save without a code nor the one with the bad credit
  // term left a row behind.
  EXPECT_TRUE(Rows("SELECT * FROM customer").empty());
  w->close();

  auto* sale = Open<TRef_Sale_Sql>();
  sale->AddClick();
  // A new salesperson starts with a salary of 0, so the field has to be emptied by hand to reach
  // the refusal below.
  EXPECT_EQ(Text(sale, "DBEdit8"), "0");
  Type(sale, "DBEdit1", "S1");
  Type(sale, "DBEdit8", "");  // an empty salary is no number
  sale->SaveClick();
  EXPECT_TRUE(ui->Messages().back().startsWith(U(kSaveFailedMessage)));
  // The entry stays open after the refusal, so the user can put the number right without typing
  // the rest again.
  EXPECT_EQ(sale->State(), EditState::Adding);
  sale->close();
}

TEST_F(PartyRegisterTest, FieldsShowTheStartOfLongValuesAndNumbersTakeOnlyNumbers) {
  SqlConnection(file).Exec(
      "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C1', :n, 'สด')",
      {{"n", SqlValue::Text("บริษัท ไทยรุ่งเรืองพาณิชย์การค้าและอุตสาหกรรมส่งออกนำเข้า จำกัด (มหาชน)")}});
  auto* w = Open<TRef_Cust_Sql>();
  // QLineEdit puts the cursor at the end when text is set and scrolls to it, which would show only
  // the tail of a long name. Position 0 means that the window moved it back after filling the
  // field.
  EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit2")->cursorPosition(), 0) << "the start shows";
  auto* discount = w->findChild<QLineEdit*>("DBEdit8");
  ASSERT_NE(discount->validator(), nullptr);
  QString typed = "abc";
  int at = 0;
  // The validator is asked directly because setText, which the Type helper uses, is not held back
  // by a validator. validate takes its arguments by reference, hence the two variables.
  EXPECT_EQ(discount->validator()->validate(typed, at), QValidator::Invalid);
  typed = "12.5";
  // Compared with Invalid and not with Acceptable, so a validator that calls 12.5 an intermediate
  // entry passes as well. What matters is that the keystrokes are let through.
  EXPECT_NE(discount->validator()->validate(typed, at), QValidator::Invalid);
  w->close();
}

TEST_F(PartyRegisterTest, TheSearchPanelStandsInPlaceOfTheFields) {
  auto* w = Open<TRef_Cust_Sql>();
  // A fixed size makes the height check below independent of the size the window would choose for
  // itself.
  w->resize(900, 600);
  w->SearchOpenClick();
  auto* panel = w->findChild<QWidget*>("Panel3");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(w->findChild<QLineEdit*>("DBEdit2")->isVisible()) << "the fields make room";
  auto* by = w->findChild<toolkit::forms::RadioGroup*>("RadioGroup1");
  EXPECT_TRUE(by->isVisible());
  // The minimum size hint is the least height at which the choices can be drawn whole. A layout
  // short of room could give the group less.
  EXPECT_GE(by->height(), by->minimumSizeHint().height()) << "the choices are not squeezed";
  // Nothing was typed, so this also shows that a search with an empty text closes the panel and
  // brings the fields back.
  w->SearchEnter();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(w->findChild<QLineEdit*>("DBEdit2")->isVisible());
  w->close();
}

// A copied customer keeps what describes the party (name, credit term, remark) but loses the code,
// which must be unique, and the delivery name and map. CopyAddressClick then fills the delivery
// fields from the party's own, and the saved copy is compared with the row it came from.
TEST_F(PartyRegisterTest, AddCopyKeepsThePartyAndClearsCodeAndDelivery) {
  SqlConnection(file).Exec(
      "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_TEL, CUST_CRE, SEND_NAME, SEND_MAP, "
      "CUST_REM, CUST_CARD) VALUES ('C1', 'สมชาย', '021', '7 ว.', 'ผู้รับ', 'ใกล้วัด', 'ด่วน', "
      "'1234567890123')");
  auto* w = Open<TRef_Cust_Sql>();
  w->AddCopyClick();
  EXPECT_EQ(Text(w, "DBEdit1"), "");
  EXPECT_EQ(Text(w, "DBEdit2"), "สมชาย");
  EXPECT_EQ(Text(w, "DBComboBox1"), "7 ว.");
  EXPECT_EQ(Text(w, "Memo1"), "ด่วน");
  EXPECT_EQ(Text(w, "Edit1"), "");
  EXPECT_EQ(Text(w, "Memo2"), "");
  w->CopyAddressClick();
  // The delivery name and phone now come from the entry's own fields, not from the old delivery
  // data: the name is สมชาย, where the source row had ผู้รับ.
  EXPECT_EQ(Text(w, "Edit1"), "สมชาย");
  EXPECT_EQ(Text(w, "Edit6"), "021");
  Type(w, "DBEdit1", "C2");
  w->SaveClick();
  std::vector<Row> rows = Rows("SELECT * FROM customer ORDER BY CUST_NO");
  ASSERT_EQ(rows.size(), 2u);
  // The source row has a card number and the copy must not: the number belongs to one person and
  // the window has no part in setting it.
  EXPECT_EQ(rows[1]["CUST_CARD"], "") << "the register never sets the card number";
  // The phone search finds a whole number.
  w->findChild<QLineEdit*>("Edit10")->setText("021");
  // The search starts from row 1, so finding the customer at row 0 has to move the window. Started
  // at row 0, a search that did nothing would pass.
  w->GoTo(1);
  w->PhoneSearch();
  EXPECT_EQ(w->CurrentIndex(), 0);
  // 02 is only the beginning of the stored 021. A search that matched parts of a number would find
  // it, and here it must report that nothing was found.
  w->findChild<QLineEdit*>("Edit10")->setText("02");
  w->PhoneSearch();
  EXPECT_EQ(ui->Messages().back(), U(kNotFoundMessage));
  w->close();
}

// The two windows are edited in turn, both open before either is saved. State kept in one place
// for the whole register would make the second EditClick or the first SaveClick change the other
// window's row.
TEST_F(PartyRegisterTest, TwoWindowsOfOneRegisterKeepTheirOwnEditState) {
  SqlConnection(file).Exec("INSERT INTO sale (SALE_NO, SALE_NAME, SALARY, SALE_COM) VALUES ('01', 'a', 0, 0)");
  SqlConnection(file).Exec("INSERT INTO sale (SALE_NO, SALE_NAME, SALARY, SALE_COM) VALUES ('02', 'b', 0, 0)");
  auto* first = Open<TRef_Sale_Sql>();
  auto* second = Open<TRef_Sale_Sql>();
  first->GoTo(0);
  first->EditClick();
  second->GoTo(1);
  second->EditClick();
  Type(first, "DBEdit2", "first");
  Type(second, "DBEdit2", "second");
  first->SaveClick();
  // The first window's save came after this window's read but touched another row, so it must not
  // count as a change made elsewhere.
  second->SaveClick();
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
  std::vector<Row> rows = Rows("SELECT SALE_NO, SALE_NAME FROM sale ORDER BY SALE_NO");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["SALE_NAME"], "first") << "each window updates its own row";
  EXPECT_EQ(rows[1]["SALE_NAME"], "second");
  // A new entry in one window leaves the other browsing, so the state is kept per window and not
  // per table.
  second->AddClick();
  EXPECT_EQ(first->State(), EditState::Browsing);
  EXPECT_EQ(second->State(), EditState::Adding);
  first->close();
  second->close();
}

// A pick window holds a target widget and a function that is handed the chosen row. The first half
// uses a living target and counts one call. The second deletes the target before the choice, and
// the count must stay at 1, because in real use the function would work on a destroyed window.
TEST_F(PartyRegisterTest, HandsBackOnlyToAWindowThatStillExists) {
  SqlConnection(file).Exec("INSERT INTO customer (CUST_NO, CUST_NAME) VALUES ('C1', 'x')");
  int handed = 0;
  {
    auto* target = new QWidget;
    auto* w = Open<TRef_Cust_Sql>();
    w->SetPickTarget(target, [&](const Row& row) {
      EXPECT_EQ(row.at("CUST_NO"), "C1");
      ++handed;
    });
    w->UseClick();
    delete target;
  }
  EXPECT_EQ(handed, 1);
  auto* target = new QWidget;
  // Made by hand and not with Open, which shows the window at once: here the target has to be set
  // first, so that the window comes up in pick mode with its extra button.
  auto* w = new TRef_Cust_Sql;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->SetPickTarget(target, [&](const Row&) { ++handed; });
  w->show();
  EXPECT_TRUE(w->findChild<QPushButton*>("SpeedButton2")->isVisible()) << "use this";
  delete target;  // the sales screen closed first
  w->UseClick();
  EXPECT_EQ(handed, 1);
}

// The customer is given different values for the own and the delivery address, so the text of the
// finished PDF shows which of the two was printed. The sender comes from the business row in
// prismsys.
TEST_F(PartyRegisterTest, EnvelopeGoesToTheDeliveryAddressFromTheBusiness) {
  SqlConnection sql(file);
  sql.Exec("UPDATE prismsys SET OF_NAME = '  ร้านสมใจ ', OF_ADD2 = 'ลาดพร้าว', OF_ZIP = '10230'");
  sql.Exec(
      "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_ADD1, SEND_NAME, SEND_ADD1, SEND_ADD2, "
      "SEND_ADD4, SEND_ZIP) VALUES ('C1', 'ลูกค้า', 'บ้าน', 'คุณสมหญิง', '9 หมู่ 3', "
      "'ตำบลบางพลี', 'สมุทรปราการ', '10540')");
  // Each value gets one blank before it, the first included, and columns missing from the row
  // leave no further blanks. The result therefore begins with a blank.
  EXPECT_EQ(EnvelopeSenderAddress({{"OF_ADD2", "ลาดพร้าว"}, {"OF_ZIP", "10230"}}),
            " ลาดพร้าว 10230");
  auto* w = Open<TRef_Cust_Sql>();
  std::unique_ptr<toolkit::report::Report> envelope = w->BuildEnvelope();
  QTemporaryDir out;
  QString pdf = out.filePath("envelope.pdf");
  ASSERT_TRUE(toolkit::report::WritePdf(envelope->Build(), pdf, "envelope"));
  // An A4 page is 210 by 297 mm, which is 595 by 842 points at 72 points to the inch.
  EXPECT_EQ(vel_testing::PdfPageSize(pdf), "595 x 842 pts (A4)");
  // The text layer of a shaped PDF, compared without the Thai marks (ThaiBaseText).
  QString text = vel_testing::ThaiBaseText(vel_testing::RunTool("pdftotext", {"-layout", pdf, "-"}));
  // Both sides of the comparison go through ThaiBaseText, as the marks would make equal words
  // differ. The last two place names also check that the postcode follows on the same line.
  for (const char* expected : {"ร้านสมใจ", "ลาดพร้าว 10230", "กรุณาส่ง", "คุณสมหญิง", "9 หมู่ 3",
                               "ตำบลบางพลี", "สมุทรปราการ 10540"})
    EXPECT_TRUE(text.contains(vel_testing::ThaiBaseText(U(expected))))
        << expected << " in " << text.toStdString();
  EXPECT_FALSE(text.contains(vel_testing::ThaiBaseText(U("บ้าน")))) << "not the customer's own address";
  w->close();
}

// The pick mode's longer captions are set before the window is laid out: "กลับ / ใช้ข้อมูลนี้"
// fits on its button.
TEST_F(PartyRegisterTest, ThePickCaptionsFitTheirButtons) {
  // Declared before the window and destroyed after the window is closed, so the pick target stays
  // valid for the window's whole use.
  QWidget target;
  auto* w = new TRef_Cust_Sql;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->SetPickTarget(&target, [](const Row&) {});
  w->show();
  // Lets the pending layout run. Before that the buttons have no final width and the checks below
  // would measure nothing useful.
  QApplication::processEvents();
  for (const char* name : {"SpeedButton2", "SpeedButton7"}) {
    auto* b = w->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->text().startsWith(U("กลับ"))) << name;
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << name;
    // Stricter than the check before it: the size hint adds the room the style wants around the
    // text.
    EXPECT_GE(b->width(), b->sizeHint().width()) << name;
  }
  w->close();
}

// A customer deleted elsewhere during an edit must not come back through the save. The second half
// is the undisturbed case, where the same edit goes through and another process can read it.
TEST_F(PartyRegisterTest, TwoProcessesEditAndDeleteOneCustomer) {
  SqlConnection(file).Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C1', 'เดิม', 'สด')");
  auto* w = Open<TRef_Cust_Sql>();
  w->EditClick();
  Type(w, "DBEdit2", "แก้แล้ว");
  vel::components_testing::Peer peer;
  // Exec returns the number of rows changed, so the peer ends with 0 only if it really deleted the
  // one customer. Otherwise its exit code of 3 fails the join below.
  peer.Start([&] {
    // The other workstation deletes the customer while this one edits it.
    return SqlConnection(file).Exec("DELETE FROM customer WHERE CUST_NO = :c",
                                    {{"c", SqlValue::Text("C1")}}) == 1
               ? 0
               : 3;
  });
  // Waiting for the peer to end puts the delete surely between this window's read and its save.
  ASSERT_EQ(peer.Join(), 0);
  w->SaveClick();
  EXPECT_TRUE(ui->Messages().back().startsWith(U(kSaveFailedMessage)))
      << "the edit lost: the row is gone " << ui->Messages().join("|").toStdString();
  // With no stored row left to show, the window stays in the edit and keeps what was typed, until
  // the user cancels.
  EXPECT_EQ(w->State(), EditState::Editing);
  EXPECT_TRUE(Rows("SELECT * FROM customer").empty()) << "nothing brought back or doubled";
  w->CancelClick();
  w->close();

  // The other way round: the edit is saved first, the delete then removes the one row.
  SqlConnection(file).Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C1', 'เดิม', 'สด')");
  w = Open<TRef_Cust_Sql>();
  w->EditClick();
  Type(w, "DBEdit2", "แก้แล้ว");
  w->SaveClick();
  EXPECT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
  vel::components_testing::Peer second;
  // The name is read in a process of its own, so the edit has to be in the file and not just in
  // what this process holds. Exit code 4 means that the row count or the name was wrong.
  second.Start([&] {
    std::vector<Row> rows = SqlConnection(file).Select("SELECT CUST_NAME FROM customer");
    return rows.size() == 1 && rows[0]["CUST_NAME"] == "แก้แล้ว" ? 0 : 4;
  });
  EXPECT_EQ(second.Join(), 0);
  w->close();
}

class ProductRegisterTest : public RegistersTest {
 protected:
  TRef_Part_Sql* OpenProducts() { return Open<TRef_Part_Sql>(); }
  // Sends the field a focus-out event, as when the user leaves it. No real focus is moved, so it
  // works whatever window is active, and sendEvent returns only after the window has reacted. The
  // object name must belong to an existing QLineEdit.
  void Focus(QWidget* w, const char* object) {
    QLineEdit* e = w->findChild<QLineEdit*>(object);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(e, &out);
  }
};

TEST_F(ProductRegisterTest, CompletesTwelveDigitsToEan13AndRecomputesAStaleDigit) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"400638133393", "4006381333931"}, {"4006381333939", "4006381333931"},
               {"885099932001", "8850999320014"}, {"ABC", "ABC"}, {"40063813339", "40063813339"}};
  // For 400638133393 the digits count 1 and 3 in turn: 20 + 3 x 23 = 89, and 1 more makes 90, so
  // the check digit is 1. A wrong thirteenth digit is replaced the same way (…939 becomes …931).
  // Letters and eleven digits are neither form and come back as they were.
  for (const auto& c : cases) EXPECT_EQ(CompleteEan13(c.in), c.out) << c.in;

  TRef_Part_Sql* w = OpenProducts();
  w->AddClick();
  // Choice 1 turns on the automatic check digit. It has to be set before CodeEnter for the twelve
  // digits to be completed there.
  w->findChild<toolkit::forms::RadioGroup*>("RadioGroup2")->SetItemIndex(1);
  Type(w, "DBEdit6", "400638133393");
  w->CodeEnter();
  EXPECT_EQ(Text(w, "DBEdit6"), "4006381333931");
  // The code changed after Enter: leaving the field works the digit out again.
  Type(w, "DBEdit6", "885099932001" "4");
  // Thirteen digits with a wrong last one: 885099932001 gives 33 + 3 x 21 = 96, so the digit must
  // be 4 and not 1. Leaving the field corrects it.
  Type(w, "DBEdit6", "8850999320011");
  Focus(w, "DBEdit6");
  EXPECT_EQ(Text(w, "DBEdit6"), "8850999320014");
  Type(w, "DBEdit1", "น้ำดื่ม");
  Type(w, "Edit1", "1");
  w->SaveClick();
  EXPECT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
  // The table gets the corrected code, not the one typed last.
  EXPECT_EQ(Rows("SELECT PRO_NO FROM product")[0]["PRO_NO"], "8850999320014");
  w->close();
}

// The entry fields keep their places in every state: a click aimed at a field while an
// entry starts must land on it (the 13th-digit choice once squeezed the grid when it
// appeared, and a price typed there replaced the product's code).
TEST_F(ProductRegisterTest, FieldsKeepTheirPlacesInEveryState) {
  SqlConnection(file).Exec(
      "INSERT INTO product (PRO_NO, PRO_NAME, PRO_UNIT, TAX_RATE, CUT_STOCK, PRO_BPRICE, "
      "PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER, WARN_TERM) VALUES "
      "('P1', 'น้ำปลา', 'ขวด', 7, '1', 35, 50, 50, 50, 50, 50, 0, '')");
  SqlConnection(file).Exec(
      "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C1', 'ร้านสมใจ', 'สด')");
  // Where each entry field stands in the window.
  auto places = [](QWidget* w) {
    // Keyed by object name, so that a field can be matched with itself in another state. Positions
    // are in the window's coordinates, which also catches a field that moved only because its
    // parent panel did.
    std::map<QString, QRect> at;
    // Adding and editing show or hide widgets, and the layout answers through posted events.
    // Without this the old places would be measured.
    QApplication::processEvents();
    for (QWidget* field : w->findChildren<QWidget*>()) {
      if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QComboBox*>(field) &&
          !qobject_cast<QPlainTextEdit*>(field))
        continue;
      // A field without a name could not be matched between states. A hidden one has no place the
      // user could click on.
      if (field->objectName().isEmpty() || !field->isVisibleTo(w)) continue;
      at[field->objectName()] = QRect(field->mapTo(w, QPoint(0, 0)), field->size());
    }
    return at;
  };
  struct Window {
    const char* name;
    std::function<QWidget*()> open;
    // Each function casts to the class its own open created, so functions and windows must not be
    // mixed between the entries.
    std::function<void(QWidget*)> add, edit, cancel;
  };
  const Window windows[] = {
      {"products", [this] { return static_cast<QWidget*>(OpenProducts()); },
       [](QWidget* w) { static_cast<TRef_Part_Sql*>(w)->AddClick(); },
       [](QWidget* w) { static_cast<TRef_Part_Sql*>(w)->EditClick(); },
       [](QWidget* w) { static_cast<TRef_Part_Sql*>(w)->CancelClick(); }},
      {"customers", [this] { return static_cast<QWidget*>(Open<TRef_Cust_Sql>()); },
       [](QWidget* w) { static_cast<TRef_Cust_Sql*>(w)->AddClick(); },
       [](QWidget* w) { static_cast<TRef_Cust_Sql*>(w)->EditClick(); },
       [](QWidget* w) { static_cast<TRef_Cust_Sql*>(w)->CancelClick(); }},
  };
  for (const Window& window : windows) {
    SCOPED_TRACE(window.name);
    QWidget* w = window.open();
    w->resize(1000, 700);
    const auto browsing = places(w);
    // Guards against an empty comparison: if the fields were not found, the loops below would
    // check nothing and pass.
    ASSERT_GT(browsing.size(), 5u);
    window.add(w);
    const auto adding = places(w);
    // Back to browsing first, so the edit is measured on its own and not on top of an open entry.
    window.cancel(w);
    window.edit(w);
    const auto editing = places(w);
    window.cancel(w);
    // The phone quick search is hidden while an entry is open, as the register says.
    for (const auto& [name, rect] : browsing) {
      // Only fields visible in both states can be compared. Those that disappear are left to the
      // count after the loop.
      if (adding.count(name)) {
        EXPECT_EQ(adding.at(name), rect) << name.toStdString();
      }
      if (editing.count(name)) {
        EXPECT_EQ(editing.at(name), rect) << name.toStdString();
      }
    }
    // At most one field may be missing while adding: with 12 fields in browsing, 11 are enough and
    // 10 fail. This keeps the loop from passing because fields vanished.
    EXPECT_GE(adding.size() + 1, browsing.size());
    w->close();
  }
}

// Another workstation's product register without its window: the first product read and
// its edit begun; typed holds what its fields show.
bool EditFirstProduct(ProductEditor& editor, Row* typed) {
  // Reads the table afresh, so the edit starts from what is stored at this moment. The row read
  // here is what a later Save is measured against.
  editor.Reload();
  editor.MoveTo(0);
  // When no edit can be started the result is false and typed is left as it was, so callers must
  // check before they use it.
  if (!editor.StartEdit()) return false;
  *typed = ProductEditor::Shown(editor.CurrentRow());
  return true;
}

// Two workstations edit one product. B, another process, begins its edit while the
// purchase price is 35; A, this window, saves a price of 45; B changes only the unit and
// saves. B's save is refused and B shows the stored product: A's price is not lost. The
// window then edits the stored product again and its change goes through.
TEST_F(ProductRegisterTest, ASaveNeverUndoesAnotherWorkstationsSave) {
  SqlConnection(file).Exec(
      "INSERT INTO product (PRO_NO, PRO_NAME, PRO_UNIT, PRO_GROUP, TAX_RATE, CUT_STOCK, "
      "PRO_BPRICE, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER, WARN_TERM) "
      "VALUES ('P1', 'น้ำปลา', 'ขวด', 'A', 7, '1', 35, 50, 50, 50, 50, 50, 0, '')");
  // Forked before this process opens the file: the two share no file handle.
  vel::components_testing::Peer b;
  // The peer takes its steps by signal: e says that its edit has begun on the price of 35, and g
  // lets it save. Each failure has its own exit code, because an expectation failing in the forked
  // child would not reach this process's test result.
  b.Start([&] {
    std::unique_ptr<RegisterStore> store = OpenSqlRegisterStore(file, "product", "PRO_NO");
    ProductEditor editor(*store);
    Row typed;
    if (!EditFirstProduct(editor, &typed)) return 2;
    // Only the unit differs from what B read. The price in typed is still 35, and it would
    // overwrite A's 45 if the save were let through.
    typed["PRO_UNIT"] = "กล่อง";
    b.Signal('e');
    if (b.Wait() != 'g') return 1;
    const EditorVerdict verdict = editor.Save(typed);
    if (verdict.message != kChangedElsewhereMessage) {
      // The child can pass back only a number, so the message it got instead is printed.
      std::fprintf(stderr, "child: %s\n", verdict.message.c_str());
      return 3;
    }
    // B shows the product as stored, A's price with it.
    if (editor.State() != EditState::Browsing || editor.CurrentRow()["PRO_UNIT"] != "ขวด" ||
        std::stod(editor.CurrentRow()["PRO_BPRICE"]) != 45)
      return 4;
    return 0;
  });
  // A must not save before B has read the product. Otherwise B would start from 45 and there would
  // be no conflict to refuse.
  ASSERT_EQ(b.Wait(), 'e');
  TRef_Part_Sql* a = OpenProducts();
  a->EditClick();
  ASSERT_EQ(a->State(), EditState::Editing);
  Type(a, "DBEdit8", "45");
  a->SaveClick();
  ASSERT_EQ(a->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
  // Given only after A's save is known to have worked, so B surely saves second.
  b.Signal('g');
  ASSERT_EQ(b.Join(), 0);
  Row stored = Rows("SELECT PRO_BPRICE, PRO_UNIT FROM product")[0];
  // 45 shows that A's save survived, and the unchanged unit shows that nothing of B's refused save
  // was written, not even the column A had left alone.
  EXPECT_DOUBLE_EQ(std::stod(stored["PRO_BPRICE"]), 45) << "A's price is not undone";
  EXPECT_EQ(stored["PRO_UNIT"], "ขวด");

  // The window refused the same way: it began its edit before B's save.
  a->EditClick();
  Type(a, "DBEdit2", "ลัง");
  vel::components_testing::Peer c;
  c.Start([&] {
    std::unique_ptr<RegisterStore> store = OpenSqlRegisterStore(file, "product", "PRO_NO");
    ProductEditor editor(*store);
    Row typed;
    if (!EditFirstProduct(editor, &typed)) return 2;
    typed["PRO_BPRICE"] = "50";
    return editor.Save(typed).ok() ? 0 : 3;
  });
  // The peer has ended, so its save is complete before the window tries its own.
  ASSERT_EQ(c.Join(), 0);
  ui->Clear();
  a->SaveClick();
  // The whole list is compared and not just its end: one refusal, and no second message from
  // reading the product again. The list was cleared just before the save for this.
  EXPECT_EQ(ui->Messages(), QStringList{U(kChangedElsewhereMessage)});
  // Unlike a save whose row was deleted, this one ends the edit: there is a stored product to
  // show, and the typed unit gives way to it.
  EXPECT_EQ(a->State(), EditState::Browsing);
  EXPECT_EQ(Text(a, "DBEdit8"), "50") << "the window shows the stored product";
  EXPECT_EQ(Text(a, "DBEdit2"), "ขวด");
  stored = Rows("SELECT PRO_BPRICE, PRO_UNIT FROM product")[0];
  EXPECT_DOUBLE_EQ(std::stod(stored["PRO_BPRICE"]), 50);
  EXPECT_EQ(stored["PRO_UNIT"], "ขวด");
  a->close();
}

// The automatic digit chosen after the code field was left still holds for the saved code.
TEST_F(ProductRegisterTest, TheCheckDigitChosenAfterTheCodeIsAppliedAtSave) {
  TRef_Part_Sql* w = OpenProducts();
  w->AddClick();
  Type(w, "DBEdit6", "400638133393");
  Focus(w, "DBEdit6");
  // The automatic digit is not chosen yet, so leaving the field keeps the twelve digits as typed.
  EXPECT_EQ(Text(w, "DBEdit6"), "400638133393");
  w->findChild<toolkit::forms::RadioGroup*>("RadioGroup2")->SetItemIndex(1);
  Type(w, "DBEdit1", "น้ำดื่ม");
  Type(w, "Edit1", "1");
  // The code field is not visited again after the choice changed, so the save itself has to
  // complete the code.
  w->SaveClick();
  EXPECT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
  EXPECT_EQ(Rows("SELECT PRO_NO FROM product")[0]["PRO_NO"], "4006381333931");
  w->close();
}

TEST_F(ProductRegisterTest, SaveReportsFailuresAndEditingKeepsItsOwnCode) {
  SqlConnection(file).Exec(
      "INSERT INTO product (PRO_NO, PRO_NAME, TAX_RATE, CUT_STOCK, PRO_BPRICE, PRO_SPRICE, "
      "PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER) VALUES "
      "('P1', 'หนึ่ง', 7, '1', 8, 10, 10, 10, 10, 10, 0)");
  SqlConnection(file).Exec(
      "INSERT INTO product (PRO_NO, PRO_NAME, TAX_RATE, CUT_STOCK) VALUES ('P2', 'สอง', 0, '0')");
  TRef_Part_Sql* w = OpenProducts();
  // No row is chosen first: the window opens on the first product, P1.
  w->EditClick();
  Focus(w, "DBEdit6");
  EXPECT_TRUE(ui->Messages().isEmpty()) << "its own code is no duplicate";
  // SpeedButton8 saves. It stays enabled for the product's own code and is disabled below when the
  // code belongs to another product.
  EXPECT_TRUE(w->findChild<QPushButton*>("SpeedButton8")->isEnabled());
  Type(w, "DBEdit6", "P2");
  Focus(w, "DBEdit6");
  EXPECT_EQ(ui->Messages().back(), U("รหัสข้อมูลซ้ำ ..."));
  EXPECT_FALSE(w->findChild<QPushButton*>("SpeedButton8")->isEnabled());
  // Saved anyway (the button pressed with the focus still in the field): refused aloud.
  w->SaveClick();
  EXPECT_TRUE(ui->Messages().back().startsWith(U(kSaveFailedMessage)));
  EXPECT_EQ(w->State(), EditState::Editing);
  // The code is put back first, so the next refusal can come only from the price.
  Type(w, "DBEdit6", "P1");
  Type(w, "DBEdit4", "abc");
  w->SaveClick();
  EXPECT_TRUE(ui->Messages().back().startsWith(U(kSaveFailedMessage))) << "not silent";
  Type(w, "DBEdit4", "12.5");
  Type(w, "DBEdit5", "7.0");
  w->SaveClick();
  // 7.0 is refused and 7 is accepted further down, although they are the same number: the form of
  // the text counts, and the message is that of the save rules.
  EXPECT_EQ(ui->Messages().back(), U(kProductSaveRulesMessage));
  Type(w, "DBEdit5", "7");
  w->SaveClick();
  EXPECT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
  // The one save that went through carried 12.5, and none of the refused attempts left the edit
  // unusable.
  EXPECT_EQ(Rows("SELECT PRO_SPRICE FROM product WHERE PRO_NO = 'P1'")[0]["PRO_SPRICE"], "12.5");
  // Price 1 fills the other levels only while adding.
  w->AddClick();
  Type(w, "DBEdit4", "50");
  // Entering price 1 copies it to the other levels, of which DBEdit12 is one, sparing the user
  // from typing the same price again for a new product.
  w->Price1Enter();
  EXPECT_EQ(Text(w, "DBEdit12"), "50");
  w->CancelClick();
  w->close();
}

TEST_F(ProductRegisterTest, StockOnHandFollowsPostedDocumentLines) {
  SqlConnection sql(file);
  sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_TOTAL) VALUES ('P1', 'a', 3)");
  sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('P2', 'b')");
  const struct {
    const char* table;
    double qty, post;
  } lines[] = {{"invoice1", 4, 1.0}, {"invoice1", 6, 1.0}, {"order1", 25, 2.0},
               {"order1", 5, 3.0},   {"invoice1", 9, 4.0}};
  // The lines differ in table and in STK_POST, and both bear on the result. Adding all five
  // quantities to the opening 3 would give 52, where 18 is expected.
  for (const auto& l : lines)
    sql.Exec(std::string("INSERT INTO ") + l.table +
                 " (INV_NO, PRO_NO, PRO_QTY, STK_POST) VALUES ('D1', 'P1', :q, :p)",
             {{"q", SqlValue::Float(l.qty)}, {"p", SqlValue::Float(l.post)}});
  std::unique_ptr<RegisterStore> store = OpenSqlRegisterStore(file, "product", "PRO_NO");
  EXPECT_EQ(StockOnHand(*store, "P1", "3"), 18);
  // A product with no lines and an empty stored total counts as 0, so the empty text must not be
  // taken for an error.
  EXPECT_EQ(StockOnHand(*store, "P2", ""), 0);
  TRef_Part_Sql* w = OpenProducts();
  EXPECT_EQ(w->findChild<QLabel*>("Label_Stock")->text(), "18");
  // Moving to the other product shows that the stock label is worked out again for the row in view
  // and does not keep the 18.
  w->GoTo(1);
  EXPECT_EQ(w->findChild<QLabel*>("Label_Stock")->text(), "0");
  EXPECT_EQ(w->findChild<QLabel*>("Label_Level3")->text(), "x 12");
  w->close();
}

TEST_F(ProductRegisterTest, LabelSheetsCarryTheProductInView) {
  SqlConnection(file).Exec(
      "INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('4006381333931', 'Pencil HB')");
  SqlConnection(file).Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('AB-12', 'Glue')");
  TRef_Part_Sql* w = OpenProducts();
  QTemporaryDir out;
  struct Case {
    int row;
    // The kind of barcode asked for: true for EAN-13, which takes only codes of that form, false
    // for the other kind, which can carry letters.
    bool ean13;
    const char* text;
  };
  for (const Case& c : {Case{0, true, "4006381333931"}, Case{1, false, "AB-12"}}) {
    // The sheet is made for the product the window stands on, so the move must come first.
    w->GoTo(c.row);
    std::unique_ptr<toolkit::report::Report> made = w->MakeLabelSheet(c.ean13);
    // MakeLabelSheet returns the general report type. The cast gives access to the place of the
    // barcode on the sheet, and it fails if another report was made.
    auto* sheet = dynamic_cast<barcode::TLabelSheet*>(made.get());
    ASSERT_TRUE(sheet);
    QString pdf = out.filePath(QString("sheet%1.pdf").arg(c.row));
    ASSERT_TRUE(toolkit::report::WritePdf(sheet->Build(), pdf, "labels"));
    QString text = vel_testing::RunTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains(c.row == 0 ? "Pencil HB" : "Glue")) << text.toStdString();
    QImage page = barcode::testing::PdfPage(pdf, 300);
    // Turns millimetres into pixels of the page drawn at 300 dots per inch: 300 / 25.4 is about
    // 11.8, so 10 mm are about 118 pixels.
    const double ppmm = 300 / 25.4;
    // The barcode's place is counted from the page's inner corner, so the left and top margins are
    // added. The 3 mm on each side keep some white around the bars, which a reader needs to find
    // where they begin.
    QRectF mm = sheet->Barcode(0).rect.translated(sheet->page().left(), sheet->page().top())
                    .adjusted(-3, -3, 3, 3);
    // toAlignedRect rounds outwards, so no edge bar is cut. The intersection keeps the area on the
    // page, as copy would fill what lies outside with empty pixels.
    QImage area = page.copy(QRectF(mm.x() * ppmm, mm.y() * ppmm, mm.width() * ppmm,
                                   mm.height() * ppmm).toAlignedRect().intersected(page.rect()));
    barcode::testing::Decoded d = barcode::testing::ReadBarcode(barcode::testing::ToGrey(area));
    EXPECT_TRUE(d.Found);
    // Reading the printed bars back proves more than the text layer could: the picture itself must
    // carry the product's code.
    EXPECT_EQ(d.Text, c.text);
  }
  w->GoTo(1);
  // AB-12 cannot be an EAN-13 code, so no report is made and the user is told why. Callers must
  // expect an empty pointer here.
  EXPECT_FALSE(w->MakeLabelSheet(true));
  EXPECT_EQ(ui->Messages().back(), U(kEan13OnlyMessage));
  w->close();
}

TEST_F(RegistersTest, QuickSaleButtonsInKeyOrderWithTheirOwnPictures) {
  SqlConnection sql(file);
  // The product's code is the same as the first button's key on purpose: if a picture were named
  // after the product, it would be 001.jpg and the check on the second button would show it.
  sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('001', 'กาแฟเย็น')");
  // A row stored out of order shows in its place.
  sql.Exec("DELETE FROM declare_product WHERE DE_NO = '002'");
  sql.Exec("INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE) VALUES "
           "('002', '2', 'x.jpg', 'ว่าง')");
  auto* w = Open<TRef_declare>();
  ASSERT_EQ(w->RowCount(), 20);
  for (int i = 0; i < 20; ++i) {
    char key[12];
    // The keys have three digits with leading zeros, 001 to 020, so their order as text is also
    // their order as numbers.
    std::snprintf(key, sizeof key, "%03d", i + 1);
    EXPECT_EQ(w->RowAt(i)["DE_NO"], key);
  }
  // Rows count from 0, so this is button 002, the one stored out of order.
  w->Select(1);
  w->GiveProductClick();
  w->ProductClick(0);
  // Typed after the product was chosen, so the caption may differ from the product's name, which
  // is saved beside it in full.
  Type(w, "Edit1", "กาแฟ");
  w->SaveClick();
  Row saved = sql.SelectOne("SELECT * FROM declare_product WHERE DE_NO = '002'");
  EXPECT_EQ(saved["DE_PRO_NO"], "001");
  EXPECT_EQ(saved["DE_PRO_NAME"], "กาแฟเย็น");
  EXPECT_EQ(saved["DE_ALIASE"], "กาแฟ");
  EXPECT_EQ(saved["DE_PICT"], "002.jpg") << "after the button, not the product code";
  // The first button is untouched, so the save wrote the selected row only.
  EXPECT_EQ(sql.SelectOne("SELECT * FROM declare_product WHERE DE_NO = '001'")["DE_PICT"],
            "001.jpg");
  w->Select(1);
  // An emptied button is not deleted: it keeps its row, with the caption ว่าง and no product code.
  w->MakeEmptyClick();
  w->SaveClick();
  saved = sql.SelectOne("SELECT * FROM declare_product WHERE DE_NO = '002'");
  EXPECT_EQ(saved["DE_ALIASE"], "ว่าง");
  EXPECT_EQ(saved["DE_PRO_NO"], "");
  EXPECT_EQ(sql.Select("SELECT * FROM declare_product").size(), 20u) << "only updates";
  w->close();

  std::filesystem::create_directories(dir.path() / "pict_button");
  // The temporary stream creates the file and closes it at once. The upper-case extension checks
  // that a picture is found however its extension is written.
  std::ofstream(dir.path() / "pict_button" / "007.JPG") << "x";
  EXPECT_EQ(FindQuickSalePicture(dir.path(), "007").filename(), "007.JPG");
  // No picture is not an error: the answer is an empty path.
  EXPECT_TRUE(FindQuickSalePicture(dir.path(), "008").empty());
}

// The product list of a quick-sale button is chosen from by a click or the arrows; the button
// is saved with the product the list stands on. The focus entering the list chooses nothing.
TEST_F(RegistersTest, AQuickSaleButtonTakesTheProductTheListStandsOn) {
  SqlConnection sql(file);
  sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('P1', 'Book')");
  sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('P2', 'Pen')");
  sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('P3', 'Ruler')");
  // The button starts on the last product, so a save that wrongly took the first row of the list
  // would change P3 to P1 and be seen.
  sql.Exec("UPDATE declare_product SET DE_PRO_NO = 'P3', DE_PRO_NAME = 'Ruler' WHERE DE_NO = '001'");
  struct Case {
    const char* name;
    std::vector<int> keys;  // after a click on the first product, or none
    bool click;
    std::string saved;
  };
  const std::vector<Case> cases = {
      {"a click", {}, true, "P1"},
      {"a click, then Down", {Qt::Key_Down}, true, "P2"},
      {"a click, Down twice and Up", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, true, "P2"},
      {"the focus alone", {}, false, "P3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = Open<TRef_declare>();
    // Widgets take the keyboard focus only in the active window, and the key presses below need
    // it.
    QApplication::setActiveWindow(w);
    w->Select(0);
    w->GiveProductClick();
    QApplication::processEvents();
    auto* grid = w->findChild<QTableView*>("DBGrid2");
    ASSERT_NE(grid, nullptr);
    // A table view that receives the focus without a current cell makes one current by itself.
    // That must not count as a choice, which is what the last case checks.
    grid->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The click lands in the middle of the first product's name cell. With the arrows it gives P1,
    // then P2 after one Down. Down twice and Up goes P2, P3 and back to P2.
    if (c.click)
      vel_testing::SendClick(grid->viewport(),
                             grid->visualRect(grid->model()->index(0, 1)).center());
    for (int key : c.keys) vel_testing::SendKey(grid, key);
    QApplication::processEvents();
    w->SaveClick();
    Row saved = sql.SelectOne("SELECT * FROM declare_product WHERE DE_NO = '001'");
    EXPECT_EQ(saved["DE_PRO_NO"], c.saved);
    w->close();
    QApplication::processEvents();
    // Puts the button back as it was before the loop, so the next case starts from P3 again and
    // not from the product just saved.
    sql.Exec("UPDATE declare_product SET DE_PRO_NO = 'P3', DE_PRO_NAME = 'Ruler' "
             "WHERE DE_NO = '001'");
  }
}

// A register's or the product register's confirmed delete removes only the row the window
// showed. Between the window's read and the delete another workstation, a process of its
// own, deletes the code and makes a new row under it, or renames another row to it: the
// delete is refused in Thai, nothing is deleted, and the window shows the row stored under
// the code. Without the other workstation the same delete goes through.
TEST_F(RegistersTest, ADeleteRemovesOnlyTheRowTheWindowShowed) {
  struct Register {
    const char* name;
    const char* table;
    const char* key;
    const char* name_column;
    // The party windows and the product window are used here through nothing more special than
    // QWidget. The loop finds out below which of them it got.
    std::function<QWidget*()> open;
  };
  const Register registers[] = {
      {"customer", "customer", "CUST_NO", "CUST_NAME", [this] { return Open<TRef_Cust_Sql>(); }},
      {"supplier", "supply", "CUST_NO", "CUST_NAME", [this] { return Open<TRef_Supply_Sql>(); }},
      {"salesperson", "sale", "SALE_NO", "SALE_NAME", [this] { return Open<TRef_Sale_Sql>(); }},
      {"product", "product", "PRO_NO", "PRO_NAME", [this] { return Open<TRef_Part_Sql>(); }},
  };
  // What the other workstation does between the read and the delete; "" nothing.
  const struct {
    // Shown in the failure trace together with the register's name. The change beside it is a
    // pattern: {t}, {k} and {n} stand for the table, its key and its name column, and a semicolon
    // parts the statements.
    const char* name;
    const char* change;
  } changes[] = {
      {"made anew", "DELETE FROM {t} WHERE {k} = 'K1';"
                    "INSERT INTO {t} ({k}, {n}) VALUES ('K1', 'ใหม่')"},
      {"another renamed to it", "DELETE FROM {t} WHERE {k} = 'K1';"
                                "UPDATE {t} SET {k} = 'K1' WHERE {k} = 'K2'"},
      {"nothing", ""},
  };
  auto Statements = [](std::string text, const Register& r) {
    // Fills in the names first and splits afterwards. For the customers, the first statement
    // becomes DELETE FROM customer WHERE CUST_NO = 'K1'. The search ends because none of the names
    // put in contains a placeholder.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{t}", r.table},
                                   {"{k}", r.key}, {"{n}", r.name_column}})
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    std::vector<std::string> list;
    for (size_t start = 0; start < text.size();) {
      // The last statement has no semicolon after it, and find then returns npos. Without the min,
      // end + 1 would wrap round to 0 and the loop would start over without end. An empty text
      // gives an empty list.
      const size_t end = std::min(text.find(';', start), text.size());
      list.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return list;
  };
  for (const Register& r : registers) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(r.name) + ", " + change.name);
      SqlConnection sql(file);
      // The same table serves three cases in turn, and the case before may have left rows, so it
      // is emptied first.
      sql.Exec(std::string("DELETE FROM ") + r.table);
      for (const char* row : {"('K1', 'เดิม')", "('K2', 'อื่น')"})
        sql.Exec(std::string("INSERT INTO ") + r.table + " (" + r.key + ", " + r.name_column +
                 ") VALUES " + row);
      QWidget* w = r.open();
      auto* party = dynamic_cast<TRegisterWindow*>(w);
      auto* product = dynamic_cast<TRef_Part_Sql*>(w);
      // Just one of the two casts succeeds, and the calls below go through whichever pointer is
      // set.
      ASSERT_TRUE(party || product);
      if (party) party->GoTo(0);
      if (product) product->GoTo(0);
      // Proves that the window has already read K1 under its old name. The change by the peer must
      // come after this point.
      ASSERT_EQ(party ? party->CurrentRow()[r.key] : product->CurrentRow()[r.key], "K1");
      vel::components_testing::Peer other;
      other.Start([&] {
        SqlConnection theirs(file);
        for (const std::string& statement : Statements(change.change, r)) theirs.Exec(statement);
        return 0;
      });
      // Once the peer has ended, its change is stored, and the delete below meets it.
      ASSERT_EQ(other.Join(), 0);
      ui->Clear();
      ui->AnswerConfirm(true);
      if (party) party->DeleteClick();
      if (product) product->DeleteClick();
      std::vector<Row> left =
          Rows(std::string("SELECT * FROM ") + r.table + " ORDER BY " + r.key);
      // An empty change text stands for no other workstation. This is the counter-check: a delete
      // that refused everything would pass the other cases.
      if (*change.change == 0) {
        EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0][r.key], "K2");
      } else {
        EXPECT_EQ(ui->Messages(), QStringList{U(kChangedElsewhereMessage)});
        ASSERT_FALSE(left.empty()) << "the other workstation's row is not deleted";
        // The list is ordered by code, so K1 comes first both when K2 is still there and when K2
        // was the row renamed to K1.
        EXPECT_EQ(left[0][r.key], "K1");
        // The row left is the other workstation's: its name is ใหม่ when made anew and อื่น when
        // renamed, not the old one the window had shown.
        EXPECT_NE(left[0][r.name_column], "เดิม");
        Row shown = party ? party->CurrentRow() : product->CurrentRow();
        EXPECT_EQ(shown[r.key], "K1");
        EXPECT_EQ(shown[r.name_column], left[0][r.name_column]) << "the stored row in view";
      }
      w->close();
    }
  }
}

// A quick-sale button takes a product from the list read when the window opened. When
// another workstation, a process of its own, deleted the product or changed its code or
// name since, the save is refused in Thai, the button keeps what it had, and the list is
// read again.
TEST_F(RegistersTest, AQuickSaleButtonNeverPointsAtAProductGoneElsewhere) {
  const struct {
    const char* name;
    // Run one after another by the peer. An empty list leaves the product alone, and the save must
    // then succeed.
    std::vector<const char*> change;  // none: nothing
  } cases[] = {
      {"deleted", {"DELETE FROM product WHERE PRO_NO = 'P1'"}},
      {"code changed", {"UPDATE product SET PRO_NO = 'P9' WHERE PRO_NO = 'P1'"}},
      {"name changed", {"UPDATE product SET PRO_NAME = 'ชาเย็น' WHERE PRO_NO = 'P1'"}},
      {"made anew",
       {"DELETE FROM product WHERE PRO_NO = 'P1'",
        "INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('P1', 'น้ำแข็ง')"}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SqlConnection sql(file);
    sql.Exec("DELETE FROM product");
    sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('P1', 'ชาร้อน')");
    // Empties the button for the next case. Otherwise a product saved earlier could hide that a
    // refused save had written something.
    sql.Exec("UPDATE declare_product SET DE_ALIASE = 'ว่าง', DE_PRO_NO = '', DE_PRO_NAME = '' "
             "WHERE DE_NO = '001'");
    // The product list is read here, before the peer changes the table, so the choice below is
    // made from an old list.
    auto* w = Open<TRef_declare>();
    w->Select(0);
    w->GiveProductClick();
    vel::components_testing::Peer other;
    other.Start([&] {
      SqlConnection theirs(file);
      for (const char* statement : c.change) theirs.Exec(statement);
      return 0;
    });
    ASSERT_EQ(other.Join(), 0);
    w->ProductClick(0);  // from the list read when the window opened
    Type(w, "Edit1", "ชา");
    ui->Clear();
    w->SaveClick();
    Row button = sql.SelectOne("SELECT * FROM declare_product WHERE DE_NO = '001'");
    if (c.change.empty()) {
      EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
      // The product's code and name are both copied into the button. This is why a changed name
      // alone is also a reason to refuse: the button would keep a name the product no longer has.
      EXPECT_EQ(button["DE_PRO_NO"], "P1");
      EXPECT_EQ(button["DE_PRO_NAME"], "ชาร้อน");
    } else {
      EXPECT_EQ(ui->Messages(), QStringList{U(kButtonProductGoneMessage)});
      EXPECT_EQ(button["DE_PRO_NO"], "") << "nothing written";
      EXPECT_EQ(button["DE_ALIASE"], "ว่าง");
      // The list read again: the products as stored now.
      const std::vector<Row> stored = Rows("SELECT PRO_NO, PRO_NAME FROM product");
      const QAbstractItemModel* list = w->findChild<QTableView*>("DBGrid2")->model();
      // The size differs by case: none after the delete, one where the product was changed or made
      // anew. A list that was not read again would still show the old P1.
      ASSERT_EQ(list->rowCount(), static_cast<int>(stored.size()));
      if (!stored.empty()) {
        EXPECT_EQ(list->index(0, 0).data().toString().toStdString(), stored[0].at("PRO_NO"));
        EXPECT_EQ(list->index(0, 1).data().toString().toStdString(), stored[0].at("PRO_NAME"));
      }
    }
    w->close();
  }
}

TEST_F(RegistersTest, PriceLevelsSaveNumbersOnly) {
  auto* w = Open<Tfscale>();
  // The level already has a value in a new database, so the window shows a stored row and edits
  // it.
  EXPECT_EQ(Text(w, "DBEdit2"), "6");
  w->EditClick();
  Type(w, "DBEdit3", "abc");
  w->SaveClick();
  // The whole message is compared here, with no reason added to it, unlike the refusals of the
  // party and product registers.
  EXPECT_EQ(ui->Messages().back(), U(kSaveFailedMessage));
  EXPECT_EQ(w->State(), EditState::Editing);
  Type(w, "DBEdit3", "");
  w->SaveClick();
  // An empty level has its own message, apart from the one for text that is no number.
  EXPECT_EQ(ui->Messages().back(), U(kScaleIncompleteMessage));
  Type(w, "DBEdit3", "2.5");
  Type(w, "DBEdit1", "10");
  w->SaveClick();
  EXPECT_EQ(w->State(), EditState::Browsing);
  Row scale = SqlConnection(file).SelectOne("SELECT * FROM scale");
  // Two levels changed in one edit are both stored, after two refused saves that kept the edit
  // open.
  EXPECT_EQ(scale["SCALE1"], "10");
  EXPECT_EQ(scale["SCALE3"], "2.5");
  w->close();
}

// Marks in an order Thai never writes them (a tone after sara am's own, marks on nothing)
// have no printed form: the quick-sale caption and the price levels refuse them as they are
// typed and keep the Thai that is written.
TEST_F(RegistersTest, QuickSaleAndPriceLevelFieldsRefuseMarksThaiDoesNotWrite) {
  auto* buttons = Open<TRef_declare>();
  buttons->Select(0);
  buttons->GiveProductClick();
  auto* levels = Open<Tfscale>();
  levels->EditClick();
  const struct {
    QWidget* window;
    const char* field;
    // Put in first; then is added to it as a second entry, and kept is what the field must hold at
    // the end. A refused second entry leaves the first one whole.
    const char* first;
    const char* then;
    const char* kept;
  } cases[] = {
      {buttons, "Edit1", "ก่ำ", "้", "ก่ำ"},
      {buttons, "Edit1", "", "่้", ""},
      {buttons, "Edit1", "ญี่ปุ่น", "น้ำ", "ญี่ปุ่นน้ำ"},
      {levels, "DBEdit1", "", "ก่ำ้", ""},
      {levels, "DBEdit1", "12", "่", "12"},
  };
  for (const auto& c : cases) {
    auto* edit = c.window->findChild<QLineEdit*>(c.field);
    ASSERT_TRUE(edit) << c.field;
    // Several cases use the same field, so each starts from an empty one.
    edit->clear();
    edit->insert(U(c.first));
    // insert is checked as typing is, while setText would put the text in without a check. An
    // entry is taken or refused as a whole: ก่ำ้ in one piece leaves the level empty and not the
    // part that would have been right.
    edit->insert(U(c.then));
    EXPECT_EQ(edit->text(), U(c.kept)) << c.field << " " << c.first << " + " << c.then;
  }
  buttons->close();
  levels->close();
}

TEST_F(RegistersTest, TheMainMenuOpensEveryRegister) {
  TMAIN main;
  // Ties the menu's items to the register windows; OpenItem below relies on it.
  RegisterRegisterWindows(main);
  main.ApplyLevel(1);
  for (const char* item : {"N44", "N27", "N28", "SQL1", "N91", "scale"}) {
    EXPECT_TRUE(main.Item(item)->isEnabled()) << item;
    main.OpenItem(item);
  }
  // Six items gave six open windows, so no item stayed without one and no two shared one.
  EXPECT_EQ(main.Children().size(), 6);
  main.CloseAllChildren();
}

}  // namespace
}  // namespace app::shell
