// The label print dialog against a stub product list, with scripted message boxes.
#include "app/barcode/print_barcode.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <functional>

#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/page_renderer.h"
#include "toolkit/report/report_preview.h"
#include "tests/app/barcode/barcode_reader.h"
#include "tests/app/barcode/paint_support.h"
#include "tests/support/input_events.h"
#include "tests/support/qt_test_print.h"

namespace barcode {
namespace {

class StubProducts : public ProductList {
 public:
  std::vector<ProductRow> rows;
  // Listed as given, as a collation that puts lower case first would list them.
  bool as_given = false;
  std::vector<ProductRow> Products(bool by_name) override {
    std::vector<ProductRow> sorted = rows;
    if (as_given) return sorted;
    std::stable_sort(sorted.begin(), sorted.end(), [by_name](const auto& a, const auto& b) {
      return by_name ? a.Name < b.Name : a.Code < b.Code;
    });
    return sorted;
  }
};

class PrintBarcodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    products.rows = {{"885012345678", "Pencil"},
                     {"8850123456787", "Ink"},
                     {"ABCD12", "eraser"},
                     {"8850123456780", "Ruler"},
                     {"8850A23456787", "Glue"}};
    dialog = new Tprint_barcode(products);
    dialog->FormActivate();
  }
  void TearDown() override {
    // Every preview a case opened, not only the last: one left open outlives the
    // application and is reported as leaked.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<toolkit::report::ReportPreview*>(w)) w->close();
    delete dialog;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  template <typename T>
  T* Child(const char* name) {
    T* w = dialog->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString Code() { return Child<QLineEdit>("Edit1")->text(); }
  void SetRadio(const char* group, int index) {
    auto buttons = Child<QWidget>(group)->findChildren<QRadioButton*>();
    buttons.at(index)->click();
  }
  // Picks the product whose code is given, through the search box by code.
  void Pick(const QString& code) {
    SetRadio("RadioGroup6", 0);
    Child<QLineEdit>("Edit5")->setText(code);
    dialog->Edit5KeyPress(Qt::Key_Return);
  }
  void SetCode(const QString& code) {
    Child<QLineEdit>("Edit1")->setText(code);
    dialog->Edit1Exit();
  }

  toolkit::forms::ScopedScriptedUi ui;
  StubProducts products;
  Tprint_barcode* dialog = nullptr;
};

TEST_F(PrintBarcodeTest, FirstActivationListsByNameAndTicksEveryPosition) {
  auto* grid = Child<QTableWidget>("DBGrid1");
  ASSERT_EQ(grid->rowCount(), 5);
  EXPECT_EQ(grid->item(0, 1)->text(), "Glue");  // by name, letter case as the list orders
  EXPECT_EQ(Code(), "8850A23456787");
  EXPECT_EQ(Child<QLineEdit>("Edit4")->text(), "Glue");
  for (int i = 1; i <= 84; ++i)
    EXPECT_TRUE(Child<QCheckBox>(QStringLiteral("CheckBox%1").arg(i).toUtf8().constData())->isChecked());
  EXPECT_EQ(Child<QTabWidget>("PageControl1")->currentIndex(), 0);

  // The barcodes show the first row as well (the EAN-13 control writes its own 13th digit).
  EXPECT_EQ(dialog->Ean1().BarCode().substr(0, 12), "8850A2345678");
  EXPECT_EQ(dialog->Ean2().BarCode(), "8850A23456787");

  // By code: reloaded, the first row in the boxes and the barcodes.
  SetRadio("RadioGroup6", 0);
  EXPECT_EQ(grid->item(0, 0)->text(), "885012345678");
  EXPECT_EQ(Code(), "885012345678");
  EXPECT_EQ(dialog->Ean1().BarCode(), "8850123456787");  // the control's own check digit
  EXPECT_EQ(dialog->Ean2().BarCode(), "885012345678");
}

TEST_F(PrintBarcodeTest, SearchAndGridClickPickAProduct) {
  SetRadio("RadioGroup6", 1);
  Child<QLineEdit>("Edit5")->setText("Pen");
  dialog->Edit5KeyPress(Qt::Key_Return);
  EXPECT_EQ(Code(), "885012345678");
  EXPECT_EQ(dialog->Ean2().BarCode(), "885012345678");
  // A prefix in another letter case finds nothing: the current row is picked again.
  Child<QLineEdit>("Edit5")->setText("ERA");
  dialog->Edit5KeyPress(Qt::Key_Return);
  EXPECT_EQ(Code(), "885012345678");
  dialog->Edit5KeyPress(Qt::Key_A);  // other keys do nothing
  dialog->DBGrid1CellClick(3);  // by name: Glue, Ink, Pencil, Ruler, eraser
  EXPECT_EQ(Child<QLineEdit>("Edit4")->text(), "Ruler");
  EXPECT_EQ(Child<QLineEdit>("Edit5")->text(), "Ruler");
  EXPECT_EQ(Code(), "8850123456780");
}

TEST_F(PrintBarcodeTest, AutomaticThirteenthDigitCompletesTheCode) {
  SetRadio("RadioGroup2", 1);
  Pick("885012345678");
  EXPECT_EQ(Code(), "8850123456787");
  EXPECT_EQ(dialog->Ean2().BarCode(), "885012345678");  // Code 128 keeps the code as it was
  dialog->Button1Click();
  EXPECT_TRUE(ui->Messages().isEmpty());
  ASSERT_NE(dialog->last_preview(), nullptr);

  SetRadio("RadioGroup2", 0);
  Pick("885012345678");
  EXPECT_EQ(Code(), "885012345678");
  dialog->Button1Click();
  EXPECT_EQ(ui->Messages(), QStringList{"พิมพ์เฉพาะรหัส EAN 13 เท่านั้น ..."});
}

TEST_F(PrintBarcodeTest, Ean13ButtonsRefuseAWrongCheckDigitOrLetters) {
  const struct {
    const char* code;
    const char* message;  // empty: accepted
  } cases[] = {
      {"8850123456787", ""},
      {"8850123456780", "8850123456780 : (must be 7)"},
      {"8850A23456787", "8850A23456787 : Unvailable char for this type of barcode.(5.char - A)"},
  };
  for (const auto& c : cases) {
    ui->Clear();
    SetCode(c.code);
    dialog->Button2Click();
    if (*c.message == 0) {
      EXPECT_TRUE(ui->Messages().isEmpty()) << c.code;
      EXPECT_EQ(dialog->label_values().Barcode, c.code);
    } else {
      EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(c.message)}) << c.code;
    }
  }
}

TEST_F(PrintBarcodeTest, Code128ButtonsTakeEvenLengthsUpToTwelve) {
  const struct {
    const char* code;
    bool accepted;
  } cases[] = {{"AB", true},          {"ABC", false},           {"ABCD12", true},
               {"885012345678", true}, {"8850123456787", false}, {"88501234567870", false}};
  for (const auto& c : cases) {
    ui->Clear();
    SetCode(c.code);
    dialog->Button7Click();
    EXPECT_EQ(ui->Messages().isEmpty(), c.accepted) << c.code;
  }
}

TEST_F(PrintBarcodeTest, PrintWritesTheChoicesAndPreviewsTheSheet) {
  SetCode("8850123456787");
  SetRadio("RadioGroup1", 1);
  SetRadio("RadioGroup3", 1);
  SetRadio("RadioGroup4", 2);
  Child<QLineEdit>("Edit2")->setText("4.5");
  Child<QLineEdit>("Edit3")->setText("3");
  Child<QCheckBox>("CheckBox2")->setChecked(false);
  dialog->Button2Click();  // A9 EAN-13: boxes 1 .. 30
  const LabelValues& v = dialog->label_values();
  EXPECT_DOUBLE_EQ(v.TopMargin, 4.5);
  EXPECT_DOUBLE_EQ(v.LeftMargin, 3);
  EXPECT_EQ(v.LinesChoice, 1);
  EXPECT_EQ(v.NameChoice, 1);
  EXPECT_EQ(v.PrintPosition, 2);
  EXPECT_FALSE(v.Positions[1]);
  EXPECT_TRUE(v.Positions[0]);
  toolkit::report::ReportPreview* preview = dialog->last_preview();
  ASSERT_NE(preview, nullptr);
  const QString dump = preview->model().Dump();
  EXPECT_TRUE(dump.contains("custom QrEan1 7.8,6.9 29.9x14.6")) << dump.toStdString();
  EXPECT_FALSE(dump.contains("QrEan2 "));
  EXPECT_TRUE(dump.contains("QRShape9"));

  // The A10 page writes positions 0 .. 23 only.
  for (int i = 31; i <= 54; ++i)
    Child<QCheckBox>(QStringLiteral("CheckBox%1").arg(i).toUtf8().constData())->setChecked(false);
  dialog->Button3Click();
  for (int k = 0; k < 24; ++k) EXPECT_FALSE(dialog->label_values().Positions[k]) << k;
  for (int k = 24; k < 30; ++k) EXPECT_TRUE(dialog->label_values().Positions[k]) << k;
  EXPECT_FALSE(dialog->last_preview()->model().Dump().contains("QrEan"));
}

TEST_F(PrintBarcodeTest, MarginThatIsNotANumberStopsThePrint) {
  SetCode("8850123456787");
  Child<QLineEdit>("Edit2")->setText("x");
  dialog->Button2Click();
  EXPECT_EQ(ui->Messages(), QStringList{"'x' is not a valid floating point value"});
  EXPECT_EQ(dialog->last_preview(), nullptr);
  EXPECT_TRUE(dialog->label_values().Barcode.empty());
}

// A key pressed in a control of the dialog, as the keyboard sends it.
void PressKeyIn(QWidget* target, int key) {
  const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QString();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
  QApplication::processEvents();
}

// Leaving the code box after the 13th-digit option was changed applies it, as a pick would:
// the code box, and so the printed barcode, carry the EAN-13 check digit; without the option
// the code stays as it is.
TEST_F(PrintBarcodeTest, LeavingTheCodeBoxAppliesTheThirteenthDigitOption) {
  dialog->show();
  const struct {
    const char* picked;
    int option;        // chosen after the pick
    const char* code;  // in the code box once it is left
    bool prints_ean13;
  } cases[] = {
      {"885012345678", 1, "8850123456787", true},   // the check digit added
      {"8850123456780", 1, "8850123456787", true},  // a wrong check digit mended
      {"885012345678", 0, "885012345678", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picked);
    ui->Clear();
    QApplication::processEvents();  // the last preview gone, the dialog is active again
    QApplication::setActiveWindow(dialog);
    SetRadio("RadioGroup2", 0);
    Pick(c.picked);
    ASSERT_EQ(Code(), QString(c.picked));
    SetRadio("RadioGroup2", c.option);
    EXPECT_EQ(Code(), QString(c.picked));  // the option alone changes nothing
    auto* code_box = Child<QLineEdit>("Edit1");
    code_box->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), code_box);
    PressKeyIn(code_box, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), code_box);
    EXPECT_EQ(Code(), QString(c.code));
    EXPECT_EQ(dialog->Ean1().BarCode(), "8850123456787");

    Child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    Child<QPushButton>("Button2")->click();  // A9 EAN-13
    if (!c.prints_ean13) {
      EXPECT_EQ(ui->Messages(), QStringList{"พิมพ์เฉพาะรหัส EAN 13 เท่านั้น ..."});
      continue;
    }
    EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
    EXPECT_EQ(dialog->label_values().Barcode, c.code);
    ASSERT_NE(dialog->last_preview(), nullptr);
    const QImage page = toolkit::report::RenderPageImage(dialog->last_preview()->model(), 0, 300);
    const testing::Decoded read = testing::ReadBarcode(testing::ToGrey(page));
    EXPECT_EQ(read.Format, "EAN-13");
    EXPECT_EQ(read.Text, c.code);
    dialog->last_preview()->close();
    Child<QTabWidget>("PageControl1")->setCurrentIndex(0);
  }
}

// Enter in the code box goes to the EAN-13 print button of the sheet page shown; on the
// product page, which has no print button, the focus stays.
TEST_F(PrintBarcodeTest, EnterInTheCodeBoxGoesToThePrintButtonOfThePageShown) {
  dialog->show();
  QApplication::setActiveWindow(dialog);
  const struct {
    int page;
    const char* focused;
  } cases[] = {{1, "Button1"}, {2, "Button2"}, {3, "Button3"}, {0, "Edit1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Child<QTabWidget>("PageControl1")->setCurrentIndex(c.page);
    auto* code_box = Child<QLineEdit>("Edit1");
    code_box->setFocus();
    QApplication::processEvents();
    PressKeyIn(code_box, Qt::Key_Return);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString(c.focused));
  }
  EXPECT_EQ(dialog->last_preview(), nullptr);  // Enter prints nothing
  EXPECT_TRUE(ui->Messages().isEmpty());
}

// Products that one code or name search cannot tell apart, in a dialog shown and active,
// driven by the mouse and the keyboard.
class PrintBarcodeChoiceTest : public PrintBarcodeTest {
 public:  // for the steps of a table of cases
  using PrintBarcodeTest::Code;
  using PrintBarcodeTest::SetRadio;
  void SetUp() override {}
  void Open(std::vector<ProductRow> rows, bool as_given = false) {
    products.rows = std::move(rows);
    products.as_given = as_given;
    dialog = new Tprint_barcode(products);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    QApplication::processEvents();
  }
  void Close() {
    TearDown();
    dialog = nullptr;
  }
  QTableWidget* Grid() { return Child<QTableWidget>("DBGrid1"); }
  QLineEdit* SearchBox() { return Child<QLineEdit>("Edit5"); }
  QString Name() { return Child<QLineEdit>("Edit4")->text(); }
  void ClickRow(int row) {
    QTableWidget* grid = Grid();
    const QModelIndex at = grid->model()->index(row, 1);
    grid->scrollTo(at);
    grid->setFocus(Qt::MouseFocusReason);
    vel_testing::SendClick(grid->viewport(), grid->visualRect(at).center());
    QApplication::processEvents();
  }
  void Type(QWidget* target, const QString& text) {
    for (QChar c : text) vel_testing::SendKey(target, c.toUpper().unicode(), QString(c));
  }
  // Enter in the search box after its text is replaced by typed (null: left as it is).
  void EnterInSearchBox(const char* typed = nullptr) {
    SearchBox()->setFocus(Qt::OtherFocusReason);
    if (typed) {
      vel_testing::SendKey(SearchBox(), Qt::Key_A, {}, Qt::ControlModifier);
      Type(SearchBox(), QString::fromUtf8(typed));
    }
    vel_testing::SendKey(SearchBox(), Qt::Key_Return, "\r");
    QApplication::processEvents();
  }
  // Presses a print button of a sheet page and reads the barcode of the sheet it previews,
  // as a scanner would (none when nothing was printed).
  testing::Decoded Print(int page, const char* button) {
    Child<QTabWidget>("PageControl1")->setCurrentIndex(page);
    auto* b = Child<QPushButton>(button);
    vel_testing::SendClick(b, b->rect().center());
    Child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    testing::Decoded read;
    if (toolkit::report::ReportPreview* preview = dialog->last_preview()) {
      const QImage sheet = toolkit::report::RenderPageImage(preview->model(), 0, 300);
      read = testing::ReadBarcode(testing::ToGrey(sheet));
      preview->close();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QApplication::setActiveWindow(dialog);
    return read;
  }
};

// The row clicked is the product picked and labelled, though another row above it shows
// the same name, or the same code or name in other letter case.
TEST_F(PrintBarcodeChoiceTest, TheRowClickedIsTheProductLabelled) {
  const struct {
    const char* what;
    std::vector<ProductRow> rows;
    bool as_given;
    int search_by;
    const char* code;  // of the second row, the one clicked
    const char* name;
    bool ean13;        // printed as EAN-13, otherwise as Code 128
  } cases[] = {
      {"twin names", {{"8850000000010", "Pen"}, {"8850000000027", "Pen"}}, false, 1,
       "8850000000027", "Pen", true},
      {"names in other case", {{"8850000000027", "Pen"}, {"8850000000010", "PEN"}}, false, 1,
       "8850000000027", "Pen", true},
      {"codes in other case", {{"AB12", "Upper"}, {"ab12", "Lower"}}, false, 0, "ab12", "Lower",
       false},
      {"lower case listed first", {{"ab12", "Lower"}, {"AB12", "Upper"}}, true, 0, "AB12", "Upper",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.rows, c.as_given);
    SetRadio("RadioGroup6", c.search_by);
    const QString other = Grid()->item(0, 0)->text();
    ASSERT_NE(other, QString(c.code));
    ClickRow(1);
    EXPECT_EQ(SearchBox()->text(), c.search_by == 1 ? QString(c.name) : QString(c.code));
    EXPECT_EQ(Grid()->currentRow(), 1);
    EXPECT_EQ(Code(), QString(c.code));
    EXPECT_EQ(Name(), QString(c.name));
    EXPECT_EQ(dialog->Ean2().BarCode(), c.code);
    const testing::Decoded read = c.ean13 ? Print(2, "Button2") : Print(2, "Button7");
    EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
    EXPECT_EQ(dialog->label_values().Barcode, c.code);
    EXPECT_EQ(read.Format, c.ean13 ? "EAN-13" : "Code128");
    EXPECT_EQ(read.Text, c.code);
    // And back to the first.
    ClickRow(0);
    EXPECT_EQ(Code(), other);
    Close();
    ui->Clear();
  }
}

// Moving in the grid by keyboard picks the row reached, as a click does, so the labels
// carry the product the grid stands on.
TEST_F(PrintBarcodeChoiceTest, TheArrowsPickTheRowTheyReach) {
  Open({{"8850000000010", "Pen"}, {"8850000000027", "Pen"}, {"8850123456787", "Ruler"}});
  QTableWidget* grid = Grid();
  grid->setFocus(Qt::TabFocusReason);
  vel_testing::SendKey(grid, Qt::Key_Down);
  EXPECT_EQ(Code(), "8850000000027");
  EXPECT_EQ(SearchBox()->text(), "Pen");
  EXPECT_EQ(dialog->Ean1().BarCode(), "8850000000027");
  EXPECT_EQ(Print(2, "Button2").Text, "8850000000027");
  grid->setFocus(Qt::TabFocusReason);
  vel_testing::SendKey(grid, Qt::Key_Down);
  EXPECT_EQ(Name(), "Ruler");
  vel_testing::SendKey(grid, Qt::Key_Up);
  vel_testing::SendKey(grid, Qt::Key_Up);
  EXPECT_EQ(Code(), "8850000000010");
  EXPECT_EQ(Print(2, "Button2").Text, "8850000000010");
}

// Changing search-by reads the list again: its first row goes into the boxes and both
// barcodes, as a pick puts it (the 13th-digit option included); the search box keeps its
// text, which no longer stands for a row chosen.
TEST_F(PrintBarcodeChoiceTest, ReadingTheListAgainLabelsItsFirstRow) {
  Open({{"8850000000010", "Pen"}, {"8850000000027", "Pen"}, {"185012345678", "Ruler"}});
  ClickRow(1);
  ASSERT_EQ(dialog->Ean2().BarCode(), "8850000000027");
  SetRadio("RadioGroup6", 0);
  EXPECT_EQ(Code(), "185012345678");
  EXPECT_EQ(dialog->Ean1().BarCode(), "1850123456784");
  EXPECT_EQ(dialog->Ean2().BarCode(), "185012345678");
  EXPECT_EQ(SearchBox()->text(), "Pen");
  // The 13th digit written, as a pick writes it.
  SetRadio("RadioGroup2", 1);
  SetRadio("RadioGroup6", 1);
  EXPECT_EQ(Code(), "8850000000010");
  SetRadio("RadioGroup6", 0);
  EXPECT_EQ(Code(), "1850123456784");
  EXPECT_EQ(dialog->Ean2().BarCode(), "185012345678");
  Close();

  // Letters: PA00 picked, then the list by code (PA00 first) and by name (ab12 first); the
  // Code 128 picture reads the code box's code.
  Open({{"PA00", "Zinc"}, {"ab12", "Apple"}});
  EnterInSearchBox("Zinc");
  ASSERT_EQ(Code(), "PA00");
  SetRadio("RadioGroup6", 0);
  ASSERT_EQ(Code(), "PA00");
  SetRadio("RadioGroup6", 1);
  ASSERT_EQ(Code(), "ab12");
  const QImage picture = Child<QWidget>("Ean2")->grab().toImage();
  const testing::Decoded read = testing::ReadBarcode(testing::ToGrey(picture));
  EXPECT_EQ(read.Format, "Code128");
  EXPECT_EQ(read.Text, "ab12");
  // Its middle fifth is bars: the short code's digits stay in the bottom third.
  const int h = picture.height();
  EXPECT_EQ(testing::ReadBarcode(testing::ToGrey(testing::Band(picture, h * 2 / 5, h / 5))).Text,
            "ab12")
      << picture.width() << "x" << h;
  EXPECT_EQ(dialog->Ean1().BarCode(), "ab12");
}

// Search by code or by name chosen by the keys reads the list again; both pictures are
// then drawn again and a scanner reads from them the code the code box shows, as it does
// after a product searched for by typing.
TEST_F(PrintBarcodeChoiceTest, ThePicturesReadAsTheCodeBoxAfterEveryRead) {
  Open({{"8850000000027", "Apple"}, {"1850123456784", "Zinc"}, {"8850123456787", "Mango"}});
  const auto expect_pictures = [this](const char* step) {
    SCOPED_TRACE(step);
    const std::string code = Code().toStdString();
    for (const auto& [name, format] : {std::pair{"Ean1", "EAN-13"}, std::pair{"Ean2", "Code128"}}) {
      const QImage picture = Child<QWidget>(name)->grab().toImage();
      const testing::Decoded read = testing::ReadBarcode(testing::ToGrey(picture));
      EXPECT_EQ(read.Format, format) << name;
      EXPECT_EQ(read.Text, code) << name;
    }
  };
  // Search by: the checked choice's neighbour, reached by an arrow key.
  const auto search_by = [this](int index) {
    const auto choices = Child<QWidget>("RadioGroup6")->findChildren<QRadioButton*>();
    QRadioButton* checked = choices.at(1 - index);
    ASSERT_TRUE(checked->isChecked());
    checked->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    vel_testing::SendKey(checked, index == 0 ? Qt::Key_Left : Qt::Key_Right);
    QApplication::processEvents();
    ASSERT_TRUE(choices.at(index)->isChecked());
  };
  ASSERT_EQ(Code(), "8850000000027");  // by name: Apple first
  expect_pictures("opened");
  EnterInSearchBox("Mango");
  ASSERT_EQ(Code(), "8850123456787");
  expect_pictures("a name searched for");
  search_by(0);
  EXPECT_EQ(Code(), "1850123456784");
  expect_pictures("search by code");
  EnterInSearchBox("8850123");
  ASSERT_EQ(Code(), "8850123456787");
  expect_pictures("a code searched for");
  search_by(1);
  EXPECT_EQ(Code(), "8850000000027");
  expect_pictures("search by name");
  // And the paper the same.
  EXPECT_EQ(Print(2, "Button2").Text, "8850000000027");
}

// Enter in the search box takes the row chosen in the grid while the box still reads as the
// choice left it; text typed over it is searched for as a prefix, letter case as typed, and
// a list read again holds no choice.
TEST_F(PrintBarcodeChoiceTest, EnterInTheSearchBoxKeepsTheRowChosenUntilTextIsTyped) {
  const std::vector<ProductRow> rows = {
      {"8850000000010", "Pen"}, {"8850000000027", "Pen"}, {"8850123456787", "Ruler"}};
  const struct {
    const char* what;
    std::function<void(PrintBarcodeChoiceTest&)> steps;  // after the second "Pen" is clicked
    const char* search_text;
    const char* code;
  } cases[] = {
      {"Enter at once", [](PrintBarcodeChoiceTest&) {}, "Pen", "8850000000027"},
      {"a letter typed and taken back",
       [](PrintBarcodeChoiceTest& t) {
         t.Type(t.SearchBox(), "x");
         vel_testing::SendKey(t.SearchBox(), Qt::Key_Backspace);
       },
       "Pen", "8850000000027"},
      {"a prefix left by a letter taken off",
       [](PrintBarcodeChoiceTest& t) { vel_testing::SendKey(t.SearchBox(), Qt::Key_Backspace); },
       "Pe", "8850000000010"},
      {"another product searched for first",
       [](PrintBarcodeChoiceTest& t) {
         t.EnterInSearchBox("Ruler");
         ASSERT_EQ(t.Code(), "8850123456787");
         vel_testing::SendKey(t.SearchBox(), Qt::Key_A, {}, Qt::ControlModifier);
         t.Type(t.SearchBox(), "Pen");
       },
       "Pen", "8850000000010"},
      {"the list read again",
       [](PrintBarcodeChoiceTest& t) {
         t.SetRadio("RadioGroup6", 0);
         t.SetRadio("RadioGroup6", 1);
       },
       "Pen", "8850000000010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(rows);
    ClickRow(1);
    ASSERT_EQ(SearchBox()->text(), "Pen");
    SearchBox()->setFocus(Qt::OtherFocusReason);
    vel_testing::SendKey(SearchBox(), Qt::Key_End);  // the focus selected the whole text
    c.steps(*this);
    EnterInSearchBox();
    EXPECT_EQ(SearchBox()->text(), c.search_text);
    EXPECT_EQ(Code(), c.code);
    EXPECT_EQ(Print(2, "Button2").Text, c.code);
    Close();
  }
}

TEST(PrintBarcodeEmpty, AnEmptyProductTableLeavesTheBoxesEmptyAndEveryButtonRefuses) {
  toolkit::forms::ScopedScriptedUi ui;
  StubProducts none;
  Tprint_barcode dialog(none);
  dialog.FormActivate();
  EXPECT_TRUE(dialog.findChild<QLineEdit*>("Edit1")->text().isEmpty());
  dialog.Button1Click();
  dialog.Button4Click();
  EXPECT_EQ(ui->Messages().size(), 2);
  EXPECT_EQ(dialog.last_preview(), nullptr);
}

}  // namespace
}  // namespace barcode
