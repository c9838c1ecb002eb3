#pragma once
// TRegisterWindow: the window the customer, supplier and salesperson registers share, a
// view over a RegisterEditor. One row of the register's table is shown in plain entry
// fields; the toolbar adds (empty or as a copy), edits, deletes, cancels and saves; a code
// check runs as the code field is left; a search panel finds by code, name or telephone;
// the envelope prints the row's delivery address; and registers with a pick mode hand the
// chosen row back to the window that asked for it.
//
// Everything a register differs in is its RegisterDefinition. Every handler that reads or writes
// the database runs inside the program's error boundary: a failure shows its message and
// leaves the window as it was. Each window keeps its own editor; two open windows of one
// register do not share an edit state.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/registers/register_definition.h"
#include "app/shell/registers/register_editor.h"
#include "app/shell/registers/register_store.h"
#include "app/shell/shell_data.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QGroupBox;

namespace toolkit::forms {
class EnterFocusChain;
class Navigator;
class RadioGroup;
}  // namespace toolkit::forms
namespace toolkit::report {
class Report;
}

namespace app::shell {

namespace registers {
class RowTableModel;
class SearchChoice;
}  // namespace registers

// The address envelope: A4 portrait, 10 mm margins, one band.
std::unique_ptr<toolkit::report::Report> MakeEnvelope(const EnvelopeText& text);

class TRegisterWindow : public QWidget {
  Q_OBJECT

 public:
  // The window that asked for a row in pick mode, and what to do with the row; the
  // row is handed back only if that window still exists when this one closes.
  using HandBack = std::function<void(const Row&)>;

  // Without a store the window opens its own on the program's database file.
  TRegisterWindow(const RegisterDefinition& definition,
                  std::unique_ptr<RegisterStore> store = nullptr, QWidget* parent = nullptr);
  ~TRegisterWindow() override;

  void SetPickTarget(QWidget* target, HandBack hand_back);
  // The rights of the user's level (the logged-in level until set): a level without the
  // registers' right looks, searches and picks, but adds, changes and deletes nothing.
  void SetUserLevel(int level);
  bool MayChange() const { return may_change_; }

  // Toolbar handlers.
  void AddClick();
  void AddCopyClick();
  void EditClick();
  void DeleteClick();
  void CancelClick();
  void SaveClick();
  void EnvelopeClick();
  void UseClick();   // pick result "1", close
  void QuitClick();  // pick result "0", close
  void RefreshClick();
  void CopyAddressClick();  // customer: the address into the delivery fields
  // The code field lost the focus.
  void CodeExit();
  // Enter in the phone quick search.
  void PhoneSearch();
  // While browsing, focus entering a memo goes to the delivery fax instead (the customer's
  // remarks and landmark).
  void Memo1Enter() { MemoEnter(); }
  void Memo2Enter() { MemoEnter(); }
  // The credit list's drop-down closed: on to the grade.
  void CreditListCloseUp();
  // Search panel. While it is open the toolbar's actions on the row in view (use, add copy,
  // edit, delete, envelope, Refresh) and the navigator are off: that row is hidden behind
  // the panel and is not the one chosen there until "กลับ" or OK takes it into view.
  void SearchOpenClick();
  void SearchItemClick(int item);
  // Enter in the search text: the customer's keeps the row chosen in the list while the
  // text reads as the choice left it, else finds the text typed in the search list, shows
  // the row found there (none when nothing is) and waits on "กลับ"; the others' run
  // SearchEnter.
  void Edit101KeyPress();
  // "กลับ" or OK: the register to the row chosen in the list, or to the text typed; the
  // panel closed.
  void SearchEnter();
  // A row of the list clicked or reached by the arrows.
  void SearchRowClick(int row);

  // Runs the code check; true (after the message) when the code is taken.
  bool CodeExists(const std::string& code);

  EditState State() const { return editor_.State(); }
  const std::string& PickResult() const { return pick_result_; }
  // The list's current row (empty when the list is empty).
  Row CurrentRow() const { return editor_.CurrentRow(); }
  int RowCount() const { return editor_.Count(); }
  int CurrentIndex() const { return editor_.Current(); }
  // Moves the list to a row (clamped) and shows it; false, and nothing shown anew, while
  // an open entry keeps the register on its own row.
  bool GoTo(int index);
  // The envelope of the row in view, as it would be previewed.
  std::unique_ptr<toolkit::report::Report> BuildEnvelope();

  QLineEdit* Field(const char* object) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  const RegisterDefinition& definition_;

 private:
  void FirstActivation();
  void ShowPickCaptions();
  void ShowCurrentRecord();
  void ShowRowInView();  // the row in view in the fields, the navigator at its place
  void ShowValues(const Row& values);
  Row TypedValues() const;
  void SetLocked(bool locked);
  void SetButtons(bool editing);
  void FocusColumn(const std::string& column);
  void ShowSearchPanel(bool shown);
  void RebuildSearchList();
  // The search grid on a row, set by the window: no row chosen by the person. A row below
  // 0 leaves no row current or highlighted.
  void PlaceSearchRow(int row);
  void MemoEnter();
  // Enter in the last field: to save during an entry; while browsing it stays.
  void LastFieldEnter();

  std::unique_ptr<RegisterStore> store_;
  RegisterEditor editor_;
  bool first_activation_ = true;
  bool may_change_ = false;
  std::string pick_result_;
  QPointer<QWidget> pick_target_;
  HandBack hand_back_;

  std::vector<QWidget*> field_editors_;  // one per defined field (nullptr for Fixed)
  QWidget* fields_area_ = nullptr;       // the entry fields, hidden while searching
  toolkit::forms::EnterFocusChain* enter_chain_ = nullptr;
  QPushButton *add_button_ = nullptr, *add_copy_button_ = nullptr, *edit_button_ = nullptr,
              *delete_button_ = nullptr, *cancel_button_ = nullptr, *save_button_ = nullptr,
              *envelope_button_ = nullptr, *use_button_ = nullptr, *quit_button_ = nullptr,
              *search_button_ = nullptr, *refresh_button_ = nullptr,
              *copy_address_button_ = nullptr;
  toolkit::forms::Navigator* navigator_ = nullptr;
  QLineEdit* phone_search_edit_ = nullptr;
  QGroupBox* search_panel_ = nullptr;
  toolkit::forms::RadioGroup* search_by_ = nullptr;
  QLabel* search_prompt_ = nullptr;
  QLineEdit* search_text_edit_ = nullptr;
  QTableView* search_grid_ = nullptr;
  QPushButton* search_back_button_ = nullptr;  // "กลับ" or OK
  registers::RowTableModel* search_model_ = nullptr;
  std::unique_ptr<registers::SearchChoice> search_choice_;
  bool placing_search_row_ = false;  // while PlaceSearchRow moves the grid
  bool searching_ = false;           // the search panel stands in place of the fields
  // The search list; its current row is the grid's.
  registers::RowList search_list_;
};

}  // namespace app::shell
