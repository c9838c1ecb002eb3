// The forms layer's own entry pieces at the counter: the program's message, question and
// input boxes with Thai buttons (Debian ships no Thai translation of Qt), the Buddhist-era
// date picker taking a typed year, and a field limited to its column's width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QTableView>
#include <QClipboard>
#include <QComboBox>
#include <QMouseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QIntValidator>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/forms/scripted_dialogs.h"

#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/field_width.h"
#include "toolkit/forms/pick_list.h"
#include "toolkit/forms/thai_date_picker.h"
#include "tests/support/input_events.h"

namespace toolkit::forms {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

struct BoxCase {
  const char* name;
  std::function<void()> show;
  QStringList buttons;
};

TEST(CounterFields, TheProgramsBoxesNameTheirButtonsInThai) {
  QtUiServices qt_services;
  UiServices& qt = qt_services;  // the interface's default arguments
  const BoxCase cases[] = {
      {"Message", [&] { qt.Message("x"); }, {U("ตกลง")}},
      {"Confirm", [&] { qt.Confirm("x"); }, {U("ใช่"), U("ไม่ใช่")}},
      {"Input", [&] { (void)qt.Input("c", "p", "d"); }, {U("ตกลง"), U("ยกเลิก")}},
      {"Password", [&] { (void)qt.Password("c", "p"); }, {U("ตกลง"), U("ยกเลิก")}},
  };
  for (const BoxCase& c : cases) {
    auto captions = std::make_shared<QStringList>();
    QTimer::singleShot(0, [captions] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->isVisible()) *captions << b->text().remove('&');
      box->reject();
    });
    c.show();
    QStringList got = *captions;
    QStringList want = c.buttons;
    got.sort();
    want.sort();
    EXPECT_EQ(got, want) << c.name << ": " << got.join(",").toStdString();
  }
}

void TypeKeys(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + ch.digitValue(), Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
  }
}

TEST(CounterFields, AYearIsTypedIntoTheDatePicker) {
  ThaiDatePicker picker(QDate(2008, 8, 1));
  picker.show();
  EXPECT_EQ(picker.ThaiText(), "01/08/2551");
  // The year selected, as a click or Tab into it leaves it, then typed over.
  picker.setSelectedSection(QDateTimeEdit::YearSection);
  TypeKeys(&picker, "2552");
  EXPECT_EQ(picker.date(), QDate(2009, 8, 1));
  EXPECT_EQ(picker.ThaiText(), "01/08/2552");
  // A whole date typed from its start, the slashes stepped over.
  picker.setSelectedSection(QDateTimeEdit::DaySection);
  TypeKeys(&picker, "15032550");
  EXPECT_EQ(picker.date(), QDate(2007, 3, 15));
  // The arrows still step.
  picker.setSelectedSection(QDateTimeEdit::DaySection);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(&picker, &up);
  EXPECT_EQ(picker.date(), QDate(2007, 3, 16));
}

// Typing into the picker as people type into a date field, from 01/12/2569: a click (or
// the cursor) in a section, then keys. "|" in the keys is Backspace, "^v" pastes what follows.
struct PickerCase {
  const char* name;
  int click;          // the character position clicked (0-10 in "01/12/2569"); -1: none
  const char* keys;
  QDate date;         // the date the picker then holds
  bool refused;       // a message said the text was no date
};

void PrintTo(const PickerCase& c, std::ostream* os) { *os << c.name; }

class DatePickerTest : public ::testing::TestWithParam<PickerCase> {};

void Click(QLineEdit* edit, int position) {
  // Where the character position is on the screen, then a real click there.
  edit->setCursorPosition(position);
  const QPoint at = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
  edit->setCursorPosition(0);
  vel_testing::SendClick(edit, at);
}

using vel_testing::SendKey;

TEST_P(DatePickerTest, KeysAndClicksGiveTheDateTyped) {
  const PickerCase& c = GetParam();
  ScopedScriptedUi ui;
  ThaiDatePicker picker(QDate(2026, 12, 1));
  picker.show();
  picker.setFocus();
  QApplication::processEvents();
  ASSERT_EQ(picker.ThaiText(), "01/12/2569");
  QLineEdit* edit = picker.findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  if (c.click >= 0) Click(edit, c.click);
  const QString keys = QString::fromUtf8(c.keys);
  if (keys.startsWith("^v")) {
    QApplication::clipboard()->setText(keys.mid(2));
    SendKey(&picker, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
  } else {
    for (QChar ch : keys) {
      if (ch == '|') SendKey(&picker, Qt::Key_Backspace, {});
      else if (ch.isDigit()) SendKey(&picker, Qt::Key_0 + ch.digitValue(), QString(ch));
      else SendKey(&picker, Qt::Key_Slash, QString(ch));
    }
  }
  // Leaving the field takes (or refuses) what stands in it.
  SendKey(&picker, Qt::Key_Return, "\r");
  EXPECT_EQ(picker.date(), c.date) << edit->text().toStdString();
  EXPECT_EQ(edit->text().toStdString(), picker.ThaiText());
  EXPECT_EQ(!ui->Messages().isEmpty(), c.refused) << ui->Messages().join("|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sections, DatePickerTest,
    ::testing::Values(
        PickerCase{"year_clicked_at_its_start", 6, "2568", QDate(2025, 12, 1), false},
        PickerCase{"year_clicked_in_its_middle", 8, "2568", QDate(2025, 12, 1), false},
        PickerCase{"year_clicked_at_the_end", 10, "2568", QDate(2025, 12, 1), false},
        PickerCase{"day_clicked", 1, "15", QDate(2026, 12, 15), false},
        PickerCase{"day_of_one_digit_then_slash", 0, "5/", QDate(2026, 12, 5), false},
        PickerCase{"day_above_three_moves_on", 0, "7", QDate(2026, 12, 7), false},
        PickerCase{"month_clicked", 4, "03", QDate(2026, 3, 1), false},
        PickerCase{"month_of_one_digit", 3, "2", QDate(2026, 2, 1), false},
        PickerCase{"whole_date_from_the_day", 0, "15032568", QDate(2025, 3, 15), false},
        PickerCase{"whole_date_with_slashes", 0, "1/3/2568", QDate(2025, 3, 1), false},
        PickerCase{"day_31_then_month_with_31_days", 0, "3101", QDate(2026, 1, 31), false},
        PickerCase{"year_typed_over_after_backspace", 10, "||2568", QDate(2025, 12, 1), false},
        PickerCase{"pasted_date", -1, "^v15/03/2568", QDate(2025, 3, 15), false},
        PickerCase{"pasted_digits", -1, "^v15032568", QDate(2025, 3, 15), false},
        PickerCase{"pasted_short_day_and_month", -1, "^v5-3-2568", QDate(2025, 3, 5), false},
        // Impossible dates are refused and the date kept, never turned into another one.
        PickerCase{"day_31_in_a_month_of_30", 0, "3111", QDate(2026, 12, 1), true},
        PickerCase{"february_30", 0, "3002", QDate(2026, 12, 1), true},
        PickerCase{"month_13", 3, "13", QDate(2026, 12, 1), true},
        PickerCase{"a_two_digit_year", 6, "68", QDate(2026, 12, 1), true},
        PickerCase{"a_christian_year", 6, "2025", QDate(2026, 12, 1), true},
        PickerCase{"pasted_impossible_date", -1, "^v31/04/2568", QDate(2026, 12, 1), true},
        PickerCase{"pasted_text", -1, "^vพรุ่งนี้", QDate(2026, 12, 1), true},
        // The program's one rule for a typed date: the whole leap-year rule, 2400..2699.
        PickerCase{"pasted_29_february_2000", -1, "^v29/02/2543", QDate(2000, 2, 29), false},
        PickerCase{"pasted_29_february_1900", -1, "^v29/02/2443", QDate(2026, 12, 1), true},
        PickerCase{"pasted_29_february_2100", -1, "^v29/02/2643", QDate(2026, 12, 1), true},
        PickerCase{"pasted_first_day", -1, "^v01/01/2400", QDate(1857, 1, 1), false},
        PickerCase{"pasted_last_day", -1, "^v31/12/2699", QDate(2156, 12, 31), false},
        PickerCase{"pasted_day_after_the_last", -1, "^v01/01/2700", QDate(2026, 12, 1), true},
        PickerCase{"a_year_below_1000", 6, "0544", QDate(2026, 12, 1), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows act when the drop-down calendar closes on a date, or on a click or double click
// in the field: the date chosen must already be the picker's when they are told.
TEST(CounterFields, TheDatePickerSaysWhenItsCalendarClosesAndWhenClicked) {
  ScopedScriptedUi ui;
  ThaiDatePicker picker(QDate(2026, 12, 1));
  picker.show();
  picker.setFocus();
  QApplication::processEvents();
  std::vector<std::string> told;
  QObject::connect(&picker, &ThaiDatePicker::CloseUp,
                   [&] { told.push_back("closeup " + picker.ThaiText()); });
  QObject::connect(&picker, &ThaiDatePicker::Clicked, [&] { told.push_back("click"); });
  QObject::connect(&picker, &ThaiDatePicker::DoubleClicked, [&] { told.push_back("dblclick"); });

  // Alt+Down opens the calendar; Enter there takes the day chosen and closes it.
  SendKey(&picker, Qt::Key_Down, {}, Qt::AltModifier);
  QApplication::processEvents();
  QCalendarWidget* calendar = picker.calendarWidget();
  ASSERT_TRUE(calendar->window()->isVisible());
  calendar->setSelectedDate(QDate(2026, 11, 20));
  QWidget* days = calendar->findChild<QTableView*>();
  ASSERT_NE(days, nullptr);
  SendKey(days, Qt::Key_Return, "\r");
  QApplication::processEvents();
  EXPECT_FALSE(calendar->window()->isVisible());
  ASSERT_EQ(told, (std::vector<std::string>{"closeup 20/11/2569"}));

  // Escape closes it with the date kept: no date was chosen, so nothing is said.
  told.clear();
  SendKey(&picker, Qt::Key_Down, {}, Qt::AltModifier);
  QApplication::processEvents();
  ASSERT_TRUE(calendar->window()->isVisible());
  SendKey(days, Qt::Key_Escape, {});
  QApplication::processEvents();
  EXPECT_FALSE(calendar->window()->isVisible());
  EXPECT_EQ(picker.ThaiText(), "20/11/2569");
  EXPECT_TRUE(told.empty());

  told.clear();
  QLineEdit* edit = picker.findChild<QLineEdit*>();
  Click(edit, 1);
  const QPoint at = edit->rect().center();
  vel_testing::SendDoubleClick(edit, at);
  EXPECT_EQ(told, (std::vector<std::string>{"click", "dblclick"}));
}

// The arrows in a pick list step from the entry chosen, also when another entry reads the
// same (two salespeople of one name); a text typed that names an entry steps from it, and
// a text that names none picks the first entry.
TEST(CounterFields, APickListsArrowsStepFromTheEntryChosen) {
  const struct {
    const char* name;
    int chosen;        // the entry chosen before (-1: none)
    const char* text;  // typed over it (null: the chosen entry's own text)
    int key;
    int expected;
  } cases[] = {
      {"down_from_the_second_twin", 2, nullptr, Qt::Key_Down, 3},
      {"up_from_the_second_twin", 2, nullptr, Qt::Key_Up, 1},
      {"down_from_the_first_twin", 1, nullptr, Qt::Key_Down, 2},
      {"a_twins_name_typed_steps_from_the_first", 3, "สมศรี", Qt::Key_Down, 2},
      {"a_text_naming_none_picks_the_first", 3, "xyz", Qt::Key_Down, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QComboBox box;
    box.setEditable(true);
    box.addItems({"", U("สมศรี"), U("สมศรี"), U("สมชาย")});
    PickFromFirstOnArrows(&box);
    box.setCurrentIndex(c.chosen);
    if (c.text) box.setEditText(U(c.text));
    vel_testing::SendKey(&box, c.key);
    EXPECT_EQ(box.currentIndex(), c.expected);
  }
}

TEST(CounterFields, FieldsTakeNoMoreThanTheirWidth) {
  QLineEdit edit;
  SetFieldWidth(&edit, 10);
  edit.insert("081-234-5678");
  EXPECT_EQ(edit.text(), "081-234-56");
  EXPECT_EQ(FieldWidth(&edit), 10);
  QPlainTextEdit memo;
  SetFieldWidth(&memo, 5);
  memo.insertPlainText(U("ขายสดวันนี้"));
  EXPECT_EQ(memo.toPlainText(), U("ขายสด"));
  EXPECT_EQ(FieldWidth(&memo), 5);
  QLineEdit unlimited;
  SetFieldWidth(&unlimited, 0);
  EXPECT_EQ(unlimited.maxLength(), QLineEdit().maxLength());
}

// Typing or pasting past the width is stopped, and the field says so: a note naming how
// many characters it takes, shown as it fills and in its tooltip while full.
TEST(CounterFields, AFullFieldSaysHowManyCharactersItTakes) {
  QLineEdit edit;
  edit.setToolTip(U("เบอร์มือถือ"));
  SetFieldWidth(&edit, 10);
  edit.show();
  edit.setFocus();
  EXPECT_FALSE(FieldIsFull(&edit));
  for (QChar ch : QString("081-234-5678")) SendKey(&edit, Qt::Key_A, QString(ch));
  EXPECT_EQ(edit.text(), "081-234-56");
  EXPECT_TRUE(FieldIsFull(&edit));
  EXPECT_TRUE(edit.toolTip().contains("10")) << edit.toolTip().toStdString();
  EXPECT_TRUE(edit.toolTip().startsWith(U("เบอร์มือถือ"))) << "its own tooltip stays";
  EXPECT_TRUE(QToolTip::text().contains("10")) << QToolTip::text().toStdString();
  // Room again: the field's own tooltip alone.
  SendKey(&edit, Qt::Key_Backspace, {});
  EXPECT_FALSE(FieldIsFull(&edit));
  EXPECT_EQ(edit.toolTip(), U("เบอร์มือถือ"));
  // A paste cut at the width says so too.
  edit.clear();
  QToolTip::hideText();
  QApplication::clipboard()->setText("0812345678999");
  SendKey(&edit, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "0812345678");
  EXPECT_TRUE(FieldIsFull(&edit));
  EXPECT_TRUE(QToolTip::text().contains("10")) << QToolTip::text().toStdString();

  QPlainTextEdit memo;
  SetFieldWidth(&memo, 5);
  memo.insertPlainText(U("ขายสดวันนี้"));
  EXPECT_TRUE(FieldIsFull(&memo));
  EXPECT_TRUE(memo.toolTip().contains("5")) << memo.toolTip().toStdString();
}

// A field bound to a column refuses Thai marks typed where Thai does not write them; a
// stored text is shown as it is, and a number field keeps its own validator.
TEST(CounterFields, FieldsRefuseMarksThaiDoesNotWrite) {
  QLineEdit edit;
  SetFieldWidth(&edit, 30);
  edit.insert(U("ก่ำ"));
  edit.insert(U("้"));
  EXPECT_EQ(edit.text(), U("ก่ำ"));
  edit.clear();
  edit.insert(U("่้"));
  EXPECT_EQ(edit.text(), QString());
  edit.insert(U("ญี่ปุ่น น้ำปลาแท้"));
  EXPECT_EQ(edit.text(), U("ญี่ปุ่น น้ำปลาแท้"));
  edit.setText(U("เก่า่"));
  EXPECT_EQ(edit.text(), U("เก่า่"));
  QLineEdit number;
  auto* digits = new QIntValidator(&number);
  number.setValidator(digits);
  RefuseUnwrittenThai(&number);
  EXPECT_EQ(number.validator(), digits);

  QPlainTextEdit memo;
  SetFieldWidth(&memo, 40);
  memo.show();
  QApplication::setActiveWindow(&memo);
  memo.setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(memo.hasFocus());
  memo.insertPlainText(U("ซีอิ๊ว ก่"));
  memo.insertPlainText(U("้"));
  memo.insertPlainText(U("ำ้"));
  EXPECT_EQ(memo.toPlainText(), U("ซีอิ๊ว ก่ำ"));
}

}  // namespace
}  // namespace toolkit::forms
