/*
 * Drives the barcode editor through its widgets, as a user would, and checks the preview, the
 * edited control, the printed page and the HTML export. LoadFromControl fills the dialog from a
 * control; later edits change only the dialog's own preview until Apply or OK writes them back.
 * Message, file and printer dialogs are answered by a script, and the answers must be queued
 * before the click that needs them, because the click runs the whole action before it returns.
 */
#include "app/barcode/ean_setup_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>

#include "app/barcode/barcode_painter.h"
#include "app/barcode/ean_widget.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/barcode/paint_support.h"
#include "tests/app/barcode/zbar_reader.h"

namespace barcode {
namespace {

using toolkit::forms::ScopedScriptedUi;

// The helpers are public because the setting cases call them through an EditorTest reference, and
// from inside a derived test class the language does not allow that for protected members.
class EditorTest : public ::testing::Test {
 public:
  // Finds a widget at any depth by its object name. The match is case-sensitive, and the digit
  // boxes are not spelled alike: C1 and C2, but c3 and c30.
  template <typename T>
  T* Find(const char* name) {
    T* w = dialog.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // setText emits textChanged but not textEdited, so the dialog sees this input only through the
  // former.
  void Type(const char* box, const QString& text) { Find<QLineEdit>(box)->setText(text); }
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // signal is sent by hand.
  void Choose(const char* list, int index) {
    QComboBox* combo = Find<QComboBox>(list);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  QImage PreviewPicture() { return RenderBarcodeImage(dialog.Preview()); }

  TEANSetupFmt dialog;
};

TEST_F(EditorTest, CreationFillsTheLists) {
  EXPECT_EQ(dialog.windowTitle(), "Barcode library - version 4.5");
  // The rows follow the order of the type enum, which lets other tests pass a value such as
  // bcPDF417 as the row index.
  EXPECT_EQ(Find<QComboBox>("CBTyp")->count(), kBarcodeTypeCount);
  EXPECT_EQ(Find<QComboBox>("CBTyp")->currentIndex(), 1);
  // Sixteen fixed colours and, at index 16, the entry for a free colour.
  EXPECT_EQ(Find<QComboBox>("BGColor")->count(), 17);
  EXPECT_EQ(Find<QComboBox>("BGColor")->itemText(16), "User color");
  EXPECT_EQ(Find<QCheckBox>("C1")->text(), "1. Digit");
  EXPECT_EQ(Find<QCheckBox>("c30")->text(), "30. Digit");
  EXPECT_EQ(Find<QPlainTextEdit>("EANMEMO")->toPlainText(), "9771210107001");
  EXPECT_EQ(dialog.Preview().TypBarCode(), bcEan13);
  EXPECT_FALSE(Find<QLabel>("ZNAKY")->text().isEmpty());
}

TEST_F(EditorTest, PrintLayoutCountsLabelsOnThePage) {
  dialog.SetPageSizeMm({210, 297});
  // A fourth column would end exactly at the right margin: the test is strict.
  EXPECT_EQ(Find<QLabel>("LBL_FORMAT")->text(), "Cols : 3,  Rows:9");
  // The count is filled in from the layout: 3 columns times 9 rows.
  EXPECT_EQ(Find<QLineEdit>("E_COUNT")->text(), "27");
  Type("E_LEFT", "");  // not a number: the last result stays
  EXPECT_EQ(Find<QLabel>("LBL_FORMAT")->text(), "Cols : 3,  Rows:9");
  Type("E_LEFT", "10");
  Type("E_WIDTH", "60");
  EXPECT_EQ(Find<QLabel>("LBL_FORMAT")->text(), "Cols : 2,  Rows:9");
}

// Width plus space of zero or less used to count columns forever.
TEST_F(EditorTest, PrintLayoutRefusesALabelStepOfZero) {
  dialog.SetPageSizeMm({210, 297});
  for (const auto& [box, value] :
       {std::pair{"E_SPACEX", "-40"}, std::pair{"E_SPACEX", "-50"}, std::pair{"E_WIDTH", "0"}}) {
    // Both fields are put back to good values first, so that each case has only one bad value.
    // This also brings the count to 27, which the refused value must then leave alone.
    Type("E_WIDTH", "40");
    Type("E_SPACEX", "10");
    Type(box, value);
    EXPECT_TRUE(Find<QLabel>("LBL_FORMAT")->text().contains("above 0")) << box << value;
    EXPECT_EQ(Find<QLineEdit>("E_COUNT")->text(), "27");
  }
  Type("E_SPACEX", "0");
  // This step is above zero but would put up to 21 million columns on a page 210 mm wide, so it
  // has a refusal of its own.
  Type("E_WIDTH", "0.00001");
  EXPECT_EQ(Find<QLabel>("LBL_FORMAT")->text(), "Labels too small for a page.");
}

struct SettingCase {
  const char* name;
  std::function<void(EditorTest&)> change;
};

// The cases build on each other and their order matters. The caption font needs the caption text
// set before it, the PDF417 options need the type chosen before them, and nothing is reset in
// between. A new case has to go where its setting can be seen in the picture.
TEST_F(EditorTest, EverySettingChangesThePreview) {
  ScopedScriptedUi ui;
  // These functions stand in for the font and colour dialogs, so no real dialog opens. The chosen
  // values are far from the defaults, so the picture has to change.
  dialog.ChooseFont = [](const QFont&) { return QFont("DejaVu Serif", 30, QFont::Bold); };
  dialog.ChooseColor = [](const QColor&) { return QColor(200, 220, 255); };
  TEan control;
  // The add-on is needed by the first case, since moving it up shows nothing on a symbol without
  // one.
  control.SetBarCode("9771210107001 12");
  dialog.LoadFromControl(control);
  const std::vector<SettingCase> cases = {
      {"add-on up", [](EditorTest& t) { t.Find<QCheckBox>("AddUp")->click(); }},
      {"text",
       [](EditorTest& t) { t.Find<QPlainTextEdit>("EANMEMO")->setPlainText("885099922001"); }},
      {"background", [](EditorTest& t) { t.Choose("BGColor", 11); }},
      {"user background", [](EditorTest& t) { t.Choose("BGColor", 16); }},
      {"lines colour", [](EditorTest& t) { t.Choose("LinesColor", 12); }},
      {"transparent", [](EditorTest& t) { t.Find<QCheckBox>("Transparent")->click(); }},
      {"font", [](EditorTest& t) { t.Find<QPushButton>("BitBtn2")->click(); }},
      {"font auto size", [](EditorTest& t) { t.Find<QCheckBox>("FontAutoSize")->click(); }},
      {"upper caption", [](EditorTest& t) { t.Type("CA_TEXT", "Korvane trading shop, Bangkok"); }},
      {"caption alignment", [](EditorTest& t) { t.Choose("CA_Alignment", 1); }},
      {"caption font", [](EditorTest& t) { t.Find<QPushButton>("FONT_UP")->click(); }},
      {"bottom caption",
       [](EditorTest& t) { t.Type("BCA_TEXT", "Price 25.00 baht, VAT included"); }},
      {"caption hidden", [](EditorTest& t) { t.Find<QCheckBox>("CA_Visible")->click(); }},
      {"mask", [](EditorTest& t) { t.Find<QCheckBox>("c3")->click(); }},
      {"start/stop lines", [](EditorTest& t) { t.Find<QCheckBox>("StartStopLines")->click(); }},
      {"labels", [](EditorTest& t) { t.Find<QCheckBox>("ShowLabels")->click(); }},
      {"security zoom", [](EditorTest& t) { t.Find<QCheckBox>("SecurityZoom")->click(); }},
      {"type", [](EditorTest& t) { t.Choose("CBTyp", bcPDF417); }},
      {"PDF417 level", [](EditorTest& t) { t.Choose("PDF_ErrorLevel", psPDF417Error5); }},
      {"PDF417 mode", [](EditorTest& t) { t.Choose("PDF_MODE", psPDF417Binary); }},
      {"PDF417 columns", [](EditorTest& t) { t.Type("PDF_COLS", "3"); }},
      {"PDF417 rows",
       [](EditorTest& t) {
         // Level 5 is still chosen and needs 64 error correction codewords, while 12 rows of 3
         // columns hold only 36. The fixed column count is therefore taken back before the rows
         // are set.
         t.Type("PDF_COLS", "0");
         t.Type("PDF_ROWS", "12");
       }},
      {"PDF417 truncated", [](EditorTest& t) { t.Find<QCheckBox>("PDF_TRUNCATED")->click(); }},
  };
  // The picture is taken again before each change, so a case is compared with the state the
  // previous one left and not with the start.
  for (const SettingCase& c : cases) {
    const QImage before = PreviewPicture();
    c.change(*this);
    const QImage after = PreviewPicture();
    EXPECT_NE(before, after) << c.name;
  }
  // Nothing reached the edited control before "Apply".
  EXPECT_EQ(control.TypBarCode(), bcEan13);
  EXPECT_TRUE(ui->Messages().isEmpty());
}

TEST_F(EditorTest, ApplyWritesTheControlAndCancelKeepsIt) {
  TEan control;
  control.SetTypBarCode(bcCode39Standard);
  control.SetBarCode("AB-12");
  control.SetAngle(-90);
  control.SetBackgroundColor(0x00C0FFEE);  // not one of the table's colours
  // Apply and OK take no argument: they write to the control given here, so it has to be alive
  // when they are clicked.
  dialog.LoadFromControl(control);
  EXPECT_EQ(Find<QComboBox>("BGColor")->currentIndex(), 16);
  EXPECT_FALSE(Find<QCheckBox>("AddUp")->isVisible());
  Find<QPlainTextEdit>("EANMEMO")->setPlainText("AB-13");
  Find<QCheckBox>("C2")->click();
  Find<QSpinBox>("UD_Width")->setValue(300);
  Find<QPushButton>("BtnApply")->click();
  EXPECT_EQ(control.BarCode(), "AB-13");
  // The mask has 50 places, one for each digit box. Clicking the second box turns its underscore
  // into a blank.
  EXPECT_EQ(control.LabelMask(), "_ " + std::string(48, '_'));
  EXPECT_EQ(control.Width, 300);
  EXPECT_EQ(control.Angle(), 270);                    // the same turn as -90
  EXPECT_EQ(control.BackgroundColor(), 0x00C0FFEEu);  // kept, not the user colour's black
  Find<QPlainTextEdit>("EANMEMO")->setPlainText("ZZ");
  Find<QPushButton>("BtnCancel")->click();
  // Cancel drops only what was typed after Apply. The applied AB-13 stays, and the AB-12 from
  // before does not come back.
  EXPECT_EQ(control.BarCode(), "AB-13");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(EditorTest, OkAppliesCaptionsAndPdf417AndCloses) {
  TEan control;
  dialog.LoadFromControl(control);
  Choose("CBTyp", bcPDF417);
  Find<QPlainTextEdit>("EANMEMO")->setPlainText("Korvane");
  Type("CA_TEXT", "Upper");
  Choose("CA_Alignment", 2);
  Type("PDF_COLS", "not a number");
  Choose("PDF_MODE", psPDF417Numeric);  // refuses the text: shown as an error, never thrown
  // Going back to a mode that takes letters leaves a text that can be drawn before OK is clicked.
  Choose("PDF_MODE", psPDF417Alphanumeric);
  Find<QPushButton>("BtnOk")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(control.TypBarCode(), bcPDF417);
  EXPECT_EQ(control.BarCode(), "Korvane");
  EXPECT_EQ(control.Caption().Text(), "Upper");
  EXPECT_EQ(control.Caption().Alignment(), taCenter);
  // A column field that is not a number yields 5, which is neither the control's default of 10 nor
  // an error that would stop OK.
  EXPECT_EQ(control.PDF417().Cols(), 5);
}

// With E_NEXT checked, each label counts up by one and gets a fresh check digit: 885099922001, 002
// and 003 end in 7, 4 and 1.
TEST_F(EditorTest, PrintPrintsThePreviewAsTyped) {
  ScopedScriptedUi ui;
  QTemporaryDir dir;
  // Printing to a PDF file needs no device and leaves a page that can be read back.
  dialog.Printer().setOutputFormat(QPrinter::PdfFormat);
  dialog.Printer().setOutputFileName(dir.filePath("labels.pdf"));
  Find<QPlainTextEdit>("EANMEMO")->setPlainText("885099922001");
  Type("E_COUNT", "3");
  Find<QCheckBox>("E_NEXT")->setChecked(true);
  ui->AnswerPrinter(true);
  Find<QPushButton>("BitBtn1")->click();
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
  const QImage page = testing::PdfPage(dir.filePath("labels.pdf"), 300);
  ASSERT_FALSE(page.isNull());
  auto read = testing::ZbarRead(testing::ToGrey(page));
  // The order in which the reader reports the symbols is not part of the test, so they are sorted.
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{"8850999220017", "8850999220024", "8850999220031"}));
  // The counting must not show in the editor: after three labels the preview still has the first
  // number.
  EXPECT_EQ(dialog.Preview().BarCode(), "8850999220017");

  Type("E_HEIGHT", "abc");  // a size that is no number prints nothing
  // No printer answer is queued for this click, so the refusal has to come before the printer is
  // asked for.
  Find<QPushButton>("BitBtn1")->click();
  EXPECT_EQ(ui->Messages().size(), 1);
  EXPECT_TRUE(ui->AllAnswered());
}

TEST_F(EditorTest, ExportToHtmlWritesThePageThroughTheSaveDialog) {
  ScopedScriptedUi ui;
  QTemporaryDir dir;
  // The name has no extension and its folder does not exist yet: the export has to add .html and
  // create the folder.
  ui->AnswerFile(dir.filePath("html/list"));
  Find<QPushButton>("BitBtn3")->click();
  EXPECT_TRUE(QFile::exists(dir.filePath("html/list.html")));
  EXPECT_TRUE(QFile::exists(dir.filePath("html/bcEan13.png")));
  EXPECT_TRUE(ui->Messages().isEmpty());
}

// The list writes some fifty pictures beside the page. Pictures of those names there
// already are asked about once, before anything is written, Enter answering No: "no"
// keeps them byte for byte and writes nothing, not the page either; "yes" writes the list.
TEST_F(EditorTest, ExportToHtmlAsksOnceBeforeReplacingPictures) {
  const QByteArray kept_ean = "someone's own EAN-13 picture",
                   kept_code128 = "someone's own Code 128 picture";
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "yes" : "no");
    // Each round gets its own script and folder, so answers, questions and files from the first
    // cannot leak into the second.
    ScopedScriptedUi ui;
    QTemporaryDir dir;
    // ASSERT_TRUE works only in a function that returns void; here a failure leaves just the
    // lambda. The file is closed when f goes out of scope, so the bytes are on disk before the
    // export looks.
    const auto put = [&](const char* file, const QByteArray& bytes) {
      QFile f(dir.filePath(file));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    };
    // A file that cannot be opened reads as empty, which differs from the kept bytes and so fails
    // the comparison.
    const auto bytes = [&](const char* file) {
      QFile f(dir.filePath(file));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The Code 128 picture is written first and also sorts first by name, yet the question must
    // name bcEan13.png: the export looks for the files in its own order.
    put("bcCode128.png", kept_code128);
    put("bcEan13.png", kept_ean);
    ui->AnswerFile(dir.filePath("list"));
    ui->AnswerConfirm(replace);
    Find<QPushButton>("BitBtn3")->click();
    ASSERT_EQ(ui->Questions().size(), 1);
    EXPECT_EQ(ui->Questions().front(),
              QString::fromUtf8("มีแฟ้มชื่อเดียวกันอยู่แล้ว 2 แฟ้ม แฟ้มแรกคือ bcEan13.png\n"
                                "ต้องการบันทึกทับแฟ้มเดิมทั้ง 2 แฟ้มหรือไม่?"));
    EXPECT_TRUE(ui->shown().back().default_no);
    EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
    EXPECT_TRUE(ui->AllAnswered());
    const QStringList there = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    if (!replace) {
      EXPECT_EQ(there, (QStringList{"bcCode128.png", "bcEan13.png"}));
      EXPECT_EQ(bytes("bcEan13.png"), kept_ean);
      EXPECT_EQ(bytes("bcCode128.png"), kept_code128);
      continue;
    }
    EXPECT_TRUE(there.contains("list.html"));
    EXPECT_GT(there.size(), 50);
    // The planted bytes are plain text and no picture, so an image that loads shows that the file
    // was really replaced.
    EXPECT_FALSE(QImage(dir.filePath("bcEan13.png")).isNull());
    EXPECT_FALSE(QImage(dir.filePath("bcCode128.png")).isNull());
  }
}

// The page alone there already is asked about as any saved file is, by its name.
TEST_F(EditorTest, ExportToHtmlOverAnEarlierPageAsksAboutThePage) {
  ScopedScriptedUi ui;
  QTemporaryDir dir;
  {
    // The inner block closes the file before the export looks for it.
    QFile f(dir.filePath("list.html"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an earlier page");
  }
  ui->AnswerFile(dir.filePath("list.html"));
  ui->AnswerConfirm(false);
  Find<QPushButton>("BitBtn3")->click();
  EXPECT_EQ(ui->Questions(),
            QStringList{QString::fromUtf8("มีแฟ้ม list.html อยู่แล้ว\nต้องการบันทึกทับแฟ้มเดิมหรือไม่?")});
  // Answering No stops the pictures as well as the page, so no new file appears beside the old
  // one.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.html"});
}

}  // namespace
}  // namespace barcode
