#pragma once
// TRef_Sys_Sql: the system settings window. It edits the settings columns of the one
// settings row (document prefixes, printed layout, paper, preview, logo, VAT, offsets,
// copies, cash-drawer port) and keeps the port in "app_cash.txt" too.
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "app/shell/edit_state.h"
#include "app/shell/settings_form.h"

class QLineEdit;

namespace toolkit::forms {
class RadioGroup;
}

namespace app::shell {

class RecordToolbar;

class TRef_Sys_Sql : public QWidget {
  Q_OBJECT

 public:
  explicit TRef_Sys_Sql(QWidget* parent = nullptr);
  ~TRef_Sys_Sql() override;

  EditState State() const { return state_; }

  // Handlers: edit, Refresh, cancel, save.
  void SpeedButton3Click();
  void SpeedButton11Click();
  void SpeedButton6Click();
  void SpeedButton8Click();

 private:
  void BuildUi();
  // Reads the row and the port of app_cash.txt together; false when the row cannot be read.
  bool ReadRow();
  void LoadControls();
  void SetEditing(bool editing);

  std::unique_ptr<ShellData> data_;
  SettingsRead read_;  // what the controls show and the save compares with
  std::string of_no_;
  EditState state_ = EditState::Browsing;
  RecordToolbar* toolbar_ = nullptr;
  QLineEdit* prefix_[4] = {};
  QLineEdit* prn_top_ = nullptr;
  QLineEdit* prn_left_ = nullptr;
  std::map<std::string, toolkit::forms::RadioGroup*> choices_;
};

}  // namespace app::shell
