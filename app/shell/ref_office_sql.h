#pragma once
// TRef_Office_Sql: the business record window. It shows and edits the business name, tax
// number, address and contact columns of the one settings row, and shows the logo file
// "logo.bmp" of the data folder (which it never writes).
#include <QWidget>
#include <memory>
#include <string>

#include "app/shell/edit_state.h"
#include "app/shell/settings_form.h"

class QLabel;
class QLineEdit;

namespace app::shell {

class RecordToolbar;

class TRef_Office_Sql : public QWidget {
  Q_OBJECT

 public:
  explicit TRef_Office_Sql(QWidget* parent = nullptr);
  ~TRef_Office_Sql() override;

  EditState State() const { return state_; }

  void SpeedButton3Click();   // edit
  void SpeedButton11Click();  // Refresh: re-read the row; the fields follow
  void SpeedButton6Click();   // cancel: typed texts stay until the next Refresh
  void SpeedButton8Click();   // save
  void DataSource4DataChange();

 private:
  void BuildUi();
  void LoadLogo();
  void SetEditing(bool editing);

  std::unique_ptr<ShellData> data_;
  Row row_;
  EditState state_ = EditState::Browsing;
  std::string old_of_no_;
  RecordToolbar* toolbar_ = nullptr;
  QLabel* logo_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* taxid_ = nullptr;
  QLineEdit* add1_ = nullptr;
  QLineEdit* add2_ = nullptr;
  QLineEdit* province_ = nullptr;
  QLineEdit* zip_ = nullptr;
  QLineEdit* tel_ = nullptr;
  QLineEdit* fax_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* of_no_ = nullptr;
};

}  // namespace app::shell
