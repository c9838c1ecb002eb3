// The history windows by product and by party driven as a person drives their search panel,
// by real mouse and key events over a small shop of twin names and names that begin
// others: the row a click, the arrows or a lookup in the panel leave the list on is the row
// "กลับ" takes, and the one a run lists (the run button, or Enter in Edit1 while it still
// shows that row's name); a name typed into Edit1 is looked up by its start as before, and
// two parties of one name are listed together. Enter on "กลับ", where Edit2's Enter and a
// click on a row leave the focus, takes the row as a click on it does, so the panel is
// driven by the keyboard alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/history_report.h"
#include "app/reports/history_store.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::reports {
// Named apart: the test binary compiles its files together.
namespace history_search_panel {
namespace {

using Lines = std::vector<std::string>;

// Sales of December 2551, one line each, and two purchases. The product list holds twins
// "Pen" (P1 first, P3) with "Book" between them, and the pen whose name "ปาก" begins
// listed before "ปาก". The customers: "ร้านสมใจ" listed before "ร้านสม", whose name C4
// carries too; the suppliers the same two names.
std::unique_ptr<MemoryHistoryStore> PanelShop(HistoryBy by) {
  auto store = std::make_unique<MemoryHistoryStore>(by);
  store->products = {{"P1", "Pen", "G1"},
                     {"P2", "Book", "G1"},
                     {"P3", "Pen", "G1"},
                     {"P4", "ปากกา \"ลูกลื่น\", สีน้ำเงิน", "G1"},
                     {"P5", "ปาก", "G1"}};
  store->customers = {{"C1", "ร้านสมใจ"}, {"C2", "ร้านสม"}, {"C3", "บริษัท ทดสอบ"}, {"C4", "ร้านสม"}};
  store->suppliers = {{"V1", "ร้านสมใจ"}, {"V2", "ร้านสม"}};
  using L = MemoryHistoryStore::Line;
  store->documents = {
      {false, "SALE1000001", "10/12/2551", "C1", "ร้านสมใจ", {L{"P1", 1, 10, 10, 1}}},
      {false, "SALE1000002", "11/12/2551", "C2", "ร้านสม", {L{"P2", 1, 20, 20, 1}}},
      {false, "SALE1000003", "12/12/2551", "C4", "ร้านสม", {L{"P3", 1, 30, 30, 1}}},
      {false, "SALE1000004", "13/12/2551", "C1", "ร้านสมใจ", {L{"P4", 1, 40, 40, 1}}},
      {false, "SALE1000005", "14/12/2551", "C3", "บริษัท ทดสอบ", {L{"P5", 1, 50, 50, 1}}},
      {true, "PURC3000001", "10/12/2551", "V1", "ร้านสมใจ", {L{"P1", 1, 5, 5, 2}}},
      {true, "PURC3000002", "11/12/2551", "V2", "ร้านสม", {L{"P3", 1, 6, 6, 2}}},
  };
  return store;
}

// What the person does.
enum class Do {
  OpenPanel,     // "ค้นหา"
  ByCode,        // the panel's "รหัส"
  ClickRow,      // a click on a row of the panel's list
  Down,          // Down in the panel's list (Tab or Shift+Tab into it first)
  TypeInEdit2,   // text typed into Edit2, then Enter
  EnterInEdit2,  // Enter in Edit2 as it reads (the focus put there first)
  Back,          // "กลับ"
  // Enter on a button that has the focus ("กลับ" where Edit2's Enter or a click on a row
  // left it), or that Tab would have reached ("ค้นหา", "ประมวลผล"); keypad Enter for row 1.
  EnterOnSearch,
  EnterOnBack,
  EnterOnRun,
  TypeInEdit1,   // Edit1's text selected and typed over
  EnterInEdit1,  // Enter in Edit1: the run
  Run,           // "ประมวลผล"
  Purchases,     // "ซื้อ": the panel's list is read again
};
struct Step {
  Do what;
  int row = 0;
  const char* text = "";
};

struct PanelCase {
  const char* name;
  HistoryBy by;
  std::vector<Step> steps;
  const char* edit1;  // Edit1 after the steps
  const char* edit2;  // Edit2 after the steps
  Lines listed;       // the documents the run listed
};

class HistorySearchPanelTest : public ::testing::TestWithParam<PanelCase> {
 protected:
  void SetUp() override {
    SetReportToday([] { return QDate(2008, 12, 15); });
  }
  void TearDown() override { SetReportToday(nullptr); }

  toolkit::forms::ScopedScriptedUi ui_;
};

void Click(QWidget* w) {
  ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
  vel_testing::SendClick(w, w->rect().center());
  QApplication::processEvents();
}

void Key(QWidget* target, int key, const QString& text = {}, Qt::KeyboardModifiers mods = {}) {
  vel_testing::SendKey(target, key, text, mods);
  QApplication::processEvents();
}

// Types text into the edit with the focus, replacing what it holds.
void TypeOver(QLineEdit* edit, const char* text) {
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(edit->hasFocus());
  Key(edit, Qt::Key_A, "a", Qt::ControlModifier);
  for (const QChar c : QString::fromUtf8(text)) Key(edit, Qt::Key_unknown, QString(c));
  ASSERT_EQ(edit->text(), QString::fromUtf8(text));
}

void ChooseItem(toolkit::forms::RadioGroup* group, int item) {
  auto* button = group->findChild<QRadioButton*>(QString("item%1").arg(item));
  ASSERT_NE(button, nullptr);
  // On its round mark: the button may be wider than its mark and caption.
  vel_testing::SendClick(button, QPoint(6, button->height() / 2));
  QApplication::processEvents();
  ASSERT_EQ(group->ItemIndex(), item) << group->objectName().toStdString();
}

Lines Listed(THistoryWindow& w) {
  Lines out;
  if (!w.Query1().Active()) return out;
  for (w.Query1().First(); !w.Query1().Eof(); w.Query1().Next())
    out.push_back(w.Query1().FieldByName("inv_no").AsString());
  return out;
}

TEST_P(HistorySearchPanelTest, TheRowChosenInThePanelIsTheOneListed) {
  const PanelCase& c = GetParam();
  std::unique_ptr<THistoryWindow> w;
  if (c.by == HistoryBy::Party)
    w = std::make_unique<Trep_history_na>(PanelShop(c.by));
  else
    w = std::make_unique<Trep_history_pro>(PanelShop(c.by));
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->show();
  QApplication::setActiveWindow(w.get());
  QApplication::processEvents();
  w->Picker1()->setDate(QDate(2008, 12, 1));
  w->Picker2()->setDate(QDate(2008, 12, 31));
  ChooseItem(w->Group1(), 1);       // sales
  ChooseItem(w->RadioGroup2(), 1);  // one product or party
  auto* grid = w->Panel1()->findChild<QTableView*>("DBGrid1");
  auto* back = w->Panel1()->findChild<QPushButton*>("Button1");
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(back, nullptr);

  for (const Step& s : c.steps) {
    switch (s.what) {
      case Do::OpenPanel:
        Click(w->Button2());
        break;
      case Do::ByCode:
        ChooseItem(w->RadioGroup1(), 0);
        break;
      case Do::ClickRow: {
        const QPoint at = grid->visualRect(grid->model()->index(s.row, 1)).center();
        vel_testing::SendClick(grid->viewport(), at);
        QApplication::processEvents();
        break;
      }
      case Do::Down:
        if (QApplication::focusWidget() == back)
          Key(back, Qt::Key_Backtab, {}, Qt::ShiftModifier);
        else if (QApplication::focusWidget() == w->Edit2())
          Key(w->Edit2(), Qt::Key_Tab, "\t");
        ASSERT_TRUE(grid->hasFocus());
        Key(grid, Qt::Key_Down);
        break;
      case Do::TypeInEdit2:
        TypeOver(w->Edit2(), s.text);
        Key(w->Edit2(), Qt::Key_Return, "\r");
        ASSERT_TRUE(back->hasFocus());
        break;
      case Do::EnterInEdit2:
        w->Edit2()->setFocus(Qt::MouseFocusReason);  // a sent press gives no focus
        QApplication::processEvents();
        ASSERT_TRUE(w->Edit2()->hasFocus());
        Key(w->Edit2(), Qt::Key_Return, "\r");
        ASSERT_TRUE(back->hasFocus());
        break;
      case Do::Back:
        Click(back);
        ASSERT_TRUE(w->Panel1()->isHidden());
        break;
      case Do::EnterOnSearch:
      case Do::EnterOnBack:
      case Do::EnterOnRun: {
        QWidget* button = s.what == Do::EnterOnSearch ? w->Button2()
                          : s.what == Do::EnterOnRun  ? w->RunButton()
                                                      : back;
        if (s.what != Do::EnterOnBack) {
          button->setFocus(Qt::TabFocusReason);
          QApplication::processEvents();
        }
        ASSERT_TRUE(button->hasFocus()) << button->objectName().toStdString();
        if (s.row == 1)
          Key(button, Qt::Key_Enter, "\r", Qt::KeypadModifier);
        else
          Key(button, Qt::Key_Return, "\r");
        if (s.what == Do::EnterOnSearch) {
          ASSERT_TRUE(w->Panel1()->isVisible());
          ASSERT_TRUE(w->Edit2()->hasFocus());
        }
        if (s.what == Do::EnterOnBack) {
          ASSERT_TRUE(w->Panel1()->isHidden());
          ASSERT_TRUE(w->Edit1()->hasFocus());
        }
        break;
      }
      case Do::TypeInEdit1:
        TypeOver(w->Edit1(), s.text);
        break;
      case Do::EnterInEdit1:
        ASSERT_TRUE(w->Edit1()->hasFocus());
        Key(w->Edit1(), Qt::Key_Return, "\r");
        break;
      case Do::Run:
        Click(w->RunButton());
        break;
      case Do::Purchases:
        ChooseItem(w->Group1(), 0);
        w->Edit1()->setFocus();
        QApplication::processEvents();
        break;
    }
  }
  EXPECT_EQ(w->Edit1()->text(), QString::fromUtf8(c.edit1));
  EXPECT_EQ(w->Edit2()->text(), QString::fromUtf8(c.edit2));
  EXPECT_EQ(Listed(*w), c.listed);
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// Rows of the product list: 0 Pen (P1), 1 Book, 2 Pen (P3), 3 the pen "ปากกา…", 4 "ปาก".
// Rows of the customer list: 0 ร้านสมใจ, 1 ร้านสม (C2), 2 บริษัท ทดสอบ, 3 ร้านสม (C4).
const char* const kPen = "ปากกา \"ลูกลื่น\", สีน้ำเงิน";
INSTANTIATE_TEST_SUITE_P(
    Choices, HistorySearchPanelTest,
    ::testing::Values(
        PanelCase{"ProductBackAfterTheArrows",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 1}, {Do::Down}, {Do::Back}, {Do::Run}},
                  "Pen", "Pen", {"SALE1000003"}},
        PanelCase{"ProductEnterAfterBackOnATwin",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 2}, {Do::Back}, {Do::EnterInEdit1}},
                  "Pen", "Pen", {"SALE1000003"}},
        PanelCase{"ProductEnterAfterBackOnANameThatBeginsAnother",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 4}, {Do::Back}, {Do::EnterInEdit1}},
                  "ปาก", "ปาก", {"SALE1000005"}},
        // The arrows go on from the row a lookup found: in the panel, or by the name typed
        // into Edit1 before the panel opened.
        PanelCase{"ProductArrowsAfterALookupInThePanel",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::TypeInEdit2, 0, "Boo"}, {Do::Down}, {Do::Back}, {Do::EnterInEdit1}},
                  "Pen", "Pen", {"SALE1000003"}},
        PanelCase{"ProductArrowsAfterATypedName",
                  HistoryBy::Product,
                  {{Do::TypeInEdit1, 0, "Boo"}, {Do::EnterInEdit1}, {Do::OpenPanel}, {Do::Down}, {Do::Back}, {Do::Run}},
                  "Pen", "Pen", {"SALE1000003"}},
        // A lookup in the panel that finds nothing leaves the row the arrows reached.
        PanelCase{"ProductNothingFoundInThePanelKeepsTheRowReached",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 1}, {Do::Down}, {Do::TypeInEdit2, 0, "zzz"}, {Do::Back}, {Do::EnterInEdit1}},
                  "Pen", "zzz", {"SALE1000003"}},
        // Enter in Edit2 while it reads as a click or the arrows left it keeps that row.
        PanelCase{"ProductEnterInThePanelAfterAClickOnATwin",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 2}, {Do::EnterInEdit2}, {Do::Back}, {Do::Run}},
                  "Pen", "Pen", {"SALE1000003"}},
        PanelCase{"ProductEnterInThePanelAfterTheArrows",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 1}, {Do::Down}, {Do::EnterInEdit2}, {Do::Back}, {Do::EnterInEdit1}},
                  "Pen", "Pen", {"SALE1000003"}},
        PanelCase{"ProductEnterInThePanelAfterAClickOnANameThatBeginsAnother",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 4}, {Do::EnterInEdit2}, {Do::Back}, {Do::Run}},
                  "ปาก", "ปาก", {"SALE1000005"}},
        PanelCase{"ProductLookupInThePanelThenBack",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::TypeInEdit2, 0, "ปาก"}, {Do::Back}, {Do::EnterInEdit1}},
                  kPen, "ปาก", {"SALE1000004"}},
        PanelCase{"ProductTypedNameTakesTheFirstItBegins",
                  HistoryBy::Product,
                  {{Do::TypeInEdit1, 0, "ปาก"}, {Do::EnterInEdit1}},
                  kPen, "", {"SALE1000004"}},
        PanelCase{"ProductTextTypedOverAChoiceIsLookedUp",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 2}, {Do::Back}, {Do::TypeInEdit1, 0, "Pe"}, {Do::EnterInEdit1}},
                  "Pen", "Pen", {"SALE1000001"}},
        // The list read again for purchases: the name left in Edit1 is looked up in it.
        PanelCase{"ProductListReadAgainDropsTheChoice",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 2}, {Do::Back}, {Do::Purchases}, {Do::EnterInEdit1}},
                  "Pen", "Pen", {"PURC3000001"}},
        // Both parties named "ร้านสม" are listed: the run is by name.
        PanelCase{"PartyBackAfterAClickOnANameThatBeginsAnother",
                  HistoryBy::Party,
                  {{Do::OpenPanel}, {Do::ClickRow, 1}, {Do::Back}, {Do::Run}},
                  "ร้านสม", "ร้านสม", {"SALE1000002", "SALE1000003"}},
        PanelCase{"PartyEnterInThePanelAfterAClickOnANameThatBeginsAnother",
                  HistoryBy::Party,
                  {{Do::OpenPanel}, {Do::ClickRow, 1}, {Do::EnterInEdit2}, {Do::Back}, {Do::Run}},
                  "ร้านสม", "ร้านสม", {"SALE1000002", "SALE1000003"}},
        PanelCase{"PartyBackAfterTheArrows",
                  HistoryBy::Party,
                  {{Do::OpenPanel}, {Do::ClickRow, 0}, {Do::Down}, {Do::Back}, {Do::Run}},
                  "ร้านสม", "ร้านสม", {"SALE1000002", "SALE1000003"}},
        PanelCase{"PartyEnterAfterBackOnATwin",
                  HistoryBy::Party,
                  {{Do::OpenPanel}, {Do::ClickRow, 3}, {Do::Back}, {Do::EnterInEdit1}},
                  "ร้านสม", "ร้านสม", {"SALE1000002", "SALE1000003"}},
        PanelCase{"PartyCodeLookedUpInThePanelThenBack",
                  HistoryBy::Party,
                  {{Do::OpenPanel}, {Do::ByCode}, {Do::TypeInEdit2, 0, "C4"}, {Do::Back}, {Do::Run}},
                  "ร้านสม", "C4", {"SALE1000002", "SALE1000003"}},
        PanelCase{"PartyTypedNameTakesTheFirstItBegins",
                  HistoryBy::Party,
                  {{Do::TypeInEdit1, 0, "ร้านสม"}, {Do::EnterInEdit1}},
                  "ร้านสมใจ", "", {"SALE1000001", "SALE1000004"}},
        // By the keyboard alone: Enter on "ค้นหา", a name typed into Edit2 and Enter, Enter
        // on "กลับ" where that left the focus, Enter on "ประมวลผล".
        PanelCase{"ProductKeyboardAloneThroughThePanel",
                  HistoryBy::Product,
                  {{Do::EnterOnSearch}, {Do::TypeInEdit2, 0, "Boo"}, {Do::EnterOnBack}, {Do::EnterOnRun}},
                  "Book", "Boo", {"SALE1000002"}},
        PanelCase{"PartyKeyboardAloneByCodeWithTheKeypadsEnter",
                  HistoryBy::Party,
                  {{Do::EnterOnSearch, 1}, {Do::ByCode}, {Do::TypeInEdit2, 0, "C4"}, {Do::EnterOnBack, 1}, {Do::Run}},
                  "ร้านสม", "C4", {"SALE1000002", "SALE1000003"}},
        // A click on a row puts the focus on "กลับ": Enter takes that row.
        PanelCase{"ProductEnterOnBackAfterAClickOnATwin",
                  HistoryBy::Product,
                  {{Do::OpenPanel}, {Do::ClickRow, 2}, {Do::EnterOnBack}, {Do::EnterInEdit1}},
                  "Pen", "Pen", {"SALE1000003"}},
        PanelCase{"PartyEnterOnBackAfterAClickOnANameThatBeginsAnother",
                  HistoryBy::Party,
                  {{Do::OpenPanel}, {Do::ClickRow, 1}, {Do::EnterOnBack}, {Do::Run}},
                  "ร้านสม", "ร้านสม", {"SALE1000002", "SALE1000003"}},
        PanelCase{"PartyListReadAgainDropsTheChoice",
                  HistoryBy::Party,
                  {{Do::OpenPanel}, {Do::ClickRow, 1}, {Do::Back}, {Do::Purchases}, {Do::EnterInEdit1}},
                  "ร้านสมใจ", "ร้านสม", {"PURC3000001"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace history_search_panel
}  // namespace app::reports
