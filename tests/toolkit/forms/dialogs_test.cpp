#include "toolkit/forms/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <initializer_list>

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

}  // namespace
}  // namespace toolkit::forms
