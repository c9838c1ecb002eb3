#include "toolkit/forms/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>

namespace toolkit::forms {
namespace {

TEST(ScriptedUiServices, AnswersInOrderAndRecordsWhatWasShown) {
  ScopedScriptedUi ui;
  ui->AnswerConfirm(true);
  ui->AnswerConfirm(false);
  ui->AnswerInput(QString("12"));
  ui->AnswerInput(std::nullopt);

  Ui().Message("saved");
  EXPECT_TRUE(Ui().Confirm("delete?"));
  EXPECT_FALSE(Ui().Confirm("really?"));
  EXPECT_EQ(Ui().Input("qty", "how many", "1"), QString("12"));
  EXPECT_EQ(Ui().Input("qty", "how many", "1"), std::nullopt);

  EXPECT_EQ(ui->Messages(), QStringList{"saved"});
  ASSERT_EQ(ui->shown().size(), 5u);
  EXPECT_EQ(ui->shown()[1].text, "delete?");
  EXPECT_TRUE(ui->AllAnswered());
}

TEST(ScriptedUiServices, AnUnscriptedQuestionFailsInsteadOfHanging) {
  ScopedScriptedUi ui;
  EXPECT_THROW(Ui().Confirm("unexpected"), std::logic_error);
  EXPECT_THROW(Ui().Password("login", "password"), std::logic_error);
}

TEST(ScriptedUiServices, ScopeRestoresThePreviousServices) {
  UiServices* before = &Ui();
  {
    ScopedScriptedUi ui;
    EXPECT_EQ(&Ui(), &*ui);
    {
      ScopedScriptedUi inner;
      EXPECT_EQ(&Ui(), &*inner);
    }
    EXPECT_EQ(&Ui(), &*ui);
  }
  EXPECT_EQ(&Ui(), before);
}

// A message box or input dialog narrower than its title elides it in the title bar
// ("Korva...a 2.0"): each is made wide enough for its title.
TEST(QtDialogs, AreWideEnoughForTheirTitles) {
  const QString title = QStringLiteral("Korvane Quendara 2.0");
  const int needed = QFontMetrics(QApplication::font()).horizontalAdvance(title) + kTitleBarRoom;
  QMessageBox narrow(QMessageBox::Information, title, QString::fromUtf8("ตกลง"));
  narrow.show();
  QApplication::processEvents();
  EXPECT_LT(narrow.width(), needed) << "a short message alone makes a narrow box";

  QMessageBox box(QMessageBox::Information, title, QString::fromUtf8("ตกลง"));
  WidenForTitle(box);
  QInputDialog input;
  input.setWindowTitle(title);
  input.setLabelText(QString::fromUtf8("รหัสผ่านใหม่"));
  WidenForTitle(input);
  for (QWidget* w : std::initializer_list<QWidget*>{&box, &input}) {
    w->show();
    QApplication::processEvents();
    EXPECT_GE(w->width(), needed) << w->metaObject()->className();
    // VEL_DIALOG_PNG_DIR=dir writes them as PNGs to look at.
    if (const char* dir = std::getenv("VEL_DIALOG_PNG_DIR"))
      w->grab().save(QString::fromUtf8(dir) + "/" + w->metaObject()->className() + ".png");
  }
}

// The program's boxes keep the size of their layout: a window manager draws a resize
// handle under a box it may resize (a grey strip with grips, which reads as a table header
// cut off at the box's bottom edge). Every control of a box lies inside it.
TEST(QtDialogs, BoxesKeepTheSizeOfTheirLayoutWithEveryControlInside) {
  QtUiServices qt_services;
  UiServices& qt = qt_services;  // the interface's default arguments
  struct ShownBox {
    const char* name;
    std::function<void()> show;
  };
  const ShownBox boxes[] = {
      {"new password",
       [&] {
         (void)qt.Password(QString::fromUtf8("ตั้งรหัสผ่านใหม่"), QString::fromUtf8("รหัสผ่านใหม่"));
       }},
      {"first number",
       [&] {
         (void)qt.Input(QString::fromUtf8("กำหนดเลขที่ใบสำคัญครั้งแรก"),
                        QString::fromUtf8("เลขจำนวน 6 หลัก เช่น 001007 ค่าโดยปริยาย 000001"),
                        "000001");
       }},
      {"message", [&] { qt.Message(QString::fromUtf8("ยังไม่ได้กำหนดพนักงาน...")); }},
      {"question", [&] { (void)qt.Confirm(QString::fromUtf8("ต้องการลบข้อมูลนี้ ?")); }},
  };
  for (const ShownBox& b : boxes) {
    auto faults = std::make_shared<QStringList>();
    QTimer::singleShot(0, [faults] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!box) {
        *faults << "no box shown";
        return;
      }
      if (box->minimumSize() != box->maximumSize())
        *faults << QString("resizable from %1x%2 to %3x%4")
                       .arg(box->minimumWidth())
                       .arg(box->minimumHeight())
                       .arg(box->maximumWidth())
                       .arg(box->maximumHeight());
      for (QWidget* w : box->findChildren<QWidget*>()) {
        const QRect at(w->mapTo(box, QPoint(0, 0)), w->size());
        if (w->isVisible() && !box->rect().contains(at))
          *faults << QString("%1 %2x%3 at %4,%5 outside %6x%7")
                         .arg(w->metaObject()->className())
                         .arg(at.width())
                         .arg(at.height())
                         .arg(at.x())
                         .arg(at.y())
                         .arg(box->width())
                         .arg(box->height());
      }
      box->reject();
    });
    b.show();
    EXPECT_TRUE(faults->isEmpty()) << b.name << ": " << faults->join("; ").toStdString();
  }
}

// Qt has no Thai for its file dialog's list headings: the program gives its own.
TEST(QtDialogs, TheFileDialogListsInThai) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  ThaiFileDialog(dialog);
  auto* list = dialog.findChild<QTreeView*>("treeView");
  ASSERT_NE(list, nullptr);
  QStringList headings;
  for (int i = 0; i < 4; ++i) headings << list->model()->headerData(i, Qt::Horizontal).toString();
  EXPECT_EQ(headings, QStringList({QString::fromUtf8("ชื่อ"), QString::fromUtf8("ขนาด"),
                                   QString::fromUtf8("ชนิด"), QString::fromUtf8("วันที่แก้ไข")}));
  static const QRegularExpression kThai(QStringLiteral("[\\x{0E00}-\\x{0E7F}]"));
  for (QToolButton* b : dialog.findChildren<QToolButton*>()) {
    if (!b->isVisibleTo(&dialog) || b->toolTip().isEmpty()) continue;
    EXPECT_TRUE(b->toolTip().contains(kThai))
        << b->objectName().toStdString() << ": " << b->toolTip().toStdString();
  }
}

// Scripted answers, but the real save dialog: the name is put in its name box and Enter pressed.
// Qt's own question about a name that exists, if the dialog asks one, is answered No and
// recorded; the dialog is then cancelled.
class TypedSaveDialogUi : public ScriptedUiServices {
 public:
  QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) override {
    QTimer::singleShot(0, [typed = typed, dialog_questions = dialog_questions] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
      if (!edit) {
        *dialog_questions << "no file dialog";
        return;
      }
      edit->setFocus();
      edit->setText(typed);
      QTimer::singleShot(0, [dialog_questions] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          *dialog_questions << box->text();
          if (QAbstractButton* no = box->button(QMessageBox::No))
            no->click();
          else
            box->reject();
        }
      });
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
      QApplication::sendEvent(edit, &press);
      if (dialog->isVisible()) dialog->reject();
    });
    return QtUiServices().SaveFileName(caption, dir, filter);
  }
  QString typed;
  // Shared with a timer that may fire after this is gone.
  std::shared_ptr<QStringList> dialog_questions = std::make_shared<QStringList>();
};

// A file that exists is asked about once, in the program's own Thai question, whether the
// name was typed with its extension or without: the save dialog does not ask as well.
TEST(QtDialogs, ASaveAsksOnceBeforeReplacingAFile) {
  QTemporaryDir dir;
  const QString existing = dir.filePath("stock.pdf");
  QFile out(existing);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("kept");
  out.close();
  for (const char* typed : {"stock.pdf", "stock"}) {
    for (const bool yes : {true, false}) {
      SCOPED_TRACE(std::string(typed) + (yes ? ", yes" : ", no"));
      TypedSaveDialogUi ui;
      UiServices* previous = SetUi(&ui);
      ui.typed = dir.filePath(typed);
      ui.AnswerConfirm(yes);
      const QString chosen = SaveFileNameWithExtension({}, "PDF (*.pdf)", "pdf");
      SetUi(previous);
      EXPECT_EQ(chosen, yes ? existing : QString());
      EXPECT_TRUE(ui.dialog_questions->isEmpty()) << ui.dialog_questions->join('|').toStdString();
      EXPECT_EQ(ui.Questions().size(), 1);
      EXPECT_TRUE(ui.Questions().value(0).contains("stock.pdf"));
      EXPECT_TRUE(ui.Questions().value(0).contains(
          QRegularExpression(QStringLiteral("[\\x{0E00}-\\x{0E7F}]"))));
      EXPECT_TRUE(!ui.shown().empty() && ui.shown().back().default_no);
    }
  }
}

}  // namespace
}  // namespace toolkit::forms
