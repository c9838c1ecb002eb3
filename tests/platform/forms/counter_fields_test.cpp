// The forms layer's own entry pieces at the counter: the program's message, question and
// input boxes with Thai buttons (Debian ships no Thai translation of Qt), the Buddhist-era
// date picker taking a typed year, and a field limited to its column's width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QIntValidator>
#include <functional>
#include <memory>

#include "platform/forms/dialogs.h"
#include "platform/forms/field_width.h"
#include "platform/forms/thai_date_picker.h"

namespace platform::forms {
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
}  // namespace platform::forms
