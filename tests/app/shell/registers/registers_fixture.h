#pragma once
// The register windows' tests on a real data.vel made from the shipped schema: the file,
// a user who may change the registers, scripted dialogs, and the fields typed and read.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "app/program/program_services.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "tests/app/shell/temp_dir.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::shell {

class RegistersTest : public ::testing::Test {
 public:
  void SetUp() override {
    app::program::InstallProductBarcodeServices();
    file = (dir.path() / "data.vel").string();
    SqlDatabaseBuilder builder;
    CreateDatabaseIfMissing(file, builder);
    Shared().SetDataFolder(dir.path().string());
    ASSERT_EQ(Shared().gDatabaseFile, file);
    Shared().gUserLevel = 1;  // a user who may change the registers
  }
  // A register window opened as the main menu opens it.
  template <typename W>
  W* Open() {
    auto* w = new W;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
  }
  void Type(QWidget* w, const char* object, const std::string& text) {
    if (auto* e = w->findChild<QLineEdit*>(object)) return e->setText(QString::fromStdString(text));
    if (auto* m = w->findChild<QPlainTextEdit*>(object))
      return m->setPlainText(QString::fromStdString(text));
    if (auto* c = w->findChild<QComboBox*>(object))
      return c->setCurrentText(QString::fromStdString(text));
    ADD_FAILURE() << "no field " << object;
  }
  std::string Text(QWidget* w, const char* object) {
    if (auto* e = w->findChild<QLineEdit*>(object)) return e->text().toStdString();
    if (auto* m = w->findChild<QPlainTextEdit*>(object)) return m->toPlainText().toStdString();
    if (auto* c = w->findChild<QComboBox*>(object)) return c->currentText().toStdString();
    return "<none>";
  }
  std::vector<Row> Rows(const std::string& sql) { return SqlConnection(file).Select(sql); }

  testing::TempDir dir;
  std::string file;
  toolkit::forms::ScopedScriptedUi ui;
};

}  // namespace app::shell
