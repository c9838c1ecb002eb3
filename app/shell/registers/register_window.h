#pragma once
// TRegisterWindow: what the customer, supplier and salesperson registers share. One row
// of the register's table is shown in plain entry fields filled from the current row of
// a read-only list; add (empty or as a copy), edit, delete, cancel and save; the edit
// state "add", "edit" or "normal"; a code check while a new code is typed; a search panel;
// the address envelope; and, for registers that have one, the pick mode that hands the
// chosen row back to the window that asked for it.
//
// Everything a register differs in is its RegisterSpec: the table, the key, the fields
// with their columns and captions, the search items and the envelope's columns. The SQL
// is built from the RegisterSpec's column names only; every typed value is a parameter.
//
// Each window keeps its own edit state, remembered code and saved position; two open
// windows of one register do not share them.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/registers/register_support.h"
#include "app/shell/shell_data.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QPushButton;
class QTableWidget;
class QGroupBox;

namespace platform::forms {
class Navigator;
class RadioGroup;
}  // namespace platform::forms
namespace platform::report {
class Report;
}

namespace app::shell {

class SqlConnection;

struct RegisterField {
  enum Kind { Text, Number, Credit, Memo, Fixed };
  const char* column;   // upper case
  const char* object;   // the entry field's objectName (none for Fixed)
  const char* caption;  // beside the field ("" none)
  int max_length = 0;   // entry limit, 0 none
  Kind kind = Text;
  bool copy_keeps = true;  // add copy keeps the value of the row in view
  bool blank_is_zero = false;  // numbers: an empty field saves as 0
  const char* fixed = "";      // Fixed: the value written
  int side = 0;                // 0 the left column of the window, 1 the right
  bool hidden = false;         // kept but not shown (the discount of the party registers)
};

struct RegisterSpec {
  const char* object_name;  // "Ref_Cust_Sql"
  const char* title;        // " ทะเบียนลูกค้า"
  const char* table;        // "customer"
  const char* key;          // "CUST_NO"
  std::vector<RegisterField> fields;  // the first is the code
  // Search items: column and radio caption; the first is the code (whole value, letter
  // case ignored), the others are partial keys.
  std::vector<std::pair<const char*, const char*>> search;
  std::vector<const char*> search_captions;  // grid headings, one per search column
  bool add_copy = false;
  bool pick_mode = false;
  bool refresh_button = false;
  bool credit_check = false;
  bool phone_search = false;  // the customer's quick search by telephone or mobile
  bool cancel_to_saved = false;  // cancel returns to the row in view (else the last row)
  bool code_check_disables_save = false;
  // Envelope: the addressee's column and the three address lines' columns; the third
  // line is province + " " + postcode.
  const char* env_name;
  const char* env_add1;
  const char* env_add2;
  const char* env_add4;
  const char* env_zip;
  // Titles of the two columns of fields (none: no frame).
  const char* left_title = nullptr;
  const char* right_title = nullptr;
};

inline constexpr const char* kDuplicateCodeMessage = "รหัสข้อมูลซ้ำ ...";
inline constexpr const char* kNoCodeMessage = "ไม่มีข้อมูลรหัสลูกค้า ... ";
inline constexpr const char* kBadCreditMessage = "ข้อมูลเครดิตไม่ถูกต้อง";
inline constexpr const char* kSaveFailedMessage = "ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ";
inline constexpr const char* kCancelledMessage = "ข้อมูล ถูกยกเลิก... ";
inline constexpr const char* kDeleteQuestion = "ต้องการลบข้อมูลนี้ ?";
inline constexpr const char* kNotFoundMessage = "ไม่พบข้อมูล";

// The sixteen credit terms, in the order of the credit list.
const std::vector<std::string>& CreditTerms();

// The sender lines of an envelope from the business record: the name trimmed, and the
// address parts that are not blank, joined by one blank.
std::string EnvelopeSenderAddress(const Row& business);

struct EnvelopeText {
  std::string sender_name, sender_address;
  std::string addressee, line1, line2, line3;
};
// The address envelope: A4 portrait, 10 mm margins, one band.
std::unique_ptr<platform::report::Report> MakeEnvelope(const EnvelopeText& text);

class TRegisterWindow : public QWidget {
  Q_OBJECT

 public:
  // The window that asked for a row in pick mode, and what to do with the row; the
  // row is handed back only if that window still exists when this one closes.
  using HandBack = std::function<void(const Row&)>;

  TRegisterWindow(const RegisterSpec& spec, QWidget* parent = nullptr);
  ~TRegisterWindow() override;

  void SetPickTarget(QWidget* target, HandBack hand_back);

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
  // Search panel.
  void SearchOpenClick();
  void SearchItemClick(int item);
  void SearchEnter();  // Enter in the search text, or OK
  void SearchRowClick(int row);

  // Runs the code check; true (after the message) when the code is taken.
  bool CodeExists(const std::string& code);

  const std::string& EditState() const { return edit_state_; }
  const std::string& PickResult() const { return pick_result_; }
  // The list's current row (empty when the list is empty).
  Row CurrentRow() const;
  int RowCount() const { return list_.Count(); }
  int CurrentIndex() const { return list_.current; }
  // Moves the list to a row (clamped) and shows it.
  void GoTo(int index);
  // The envelope of the row in view, as it would be previewed.
  std::unique_ptr<platform::report::Report> BuildEnvelope();

  QLineEdit* Field(const char* object) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  const RegisterSpec& spec_;

 private:
  void FirstActivation();
  void Reload();
  // Moves to the first row whose column equals text ignoring case (whole) or begins with
  // it (partial, case counts); false when none.
  bool Locate(const char* column, const std::string& text, bool partial);
  void ShowCurrentRecord();
  void ClearEdits();
  void SetLocked(bool locked);
  void SetButtons(bool editing);
  std::string FieldText(const RegisterField& field) const;
  void SetFieldText(const RegisterField& field, const std::string& text);
  void StartEntry(const char* state);
  void RebuildSearchList();

  std::unique_ptr<SqlConnection> sql_;
  registers::RowList list_;
  bool first_activation_ = true;
  std::string edit_state_ = "normal";
  std::string remembered_code_;
  int saved_position_ = -1;
  std::string pick_result_;
  QPointer<QWidget> pick_target_;
  HandBack hand_back_;

  std::vector<QWidget*> editors_;  // one per field (nullptr for Fixed)
  QPushButton *add_ = nullptr, *copy_ = nullptr, *edit_ = nullptr, *delete_ = nullptr,
              *cancel_ = nullptr, *save_ = nullptr, *envelope_ = nullptr, *use_ = nullptr,
              *quit_ = nullptr, *search_ = nullptr, *refresh_ = nullptr, *copy_address_ = nullptr;
  platform::forms::Navigator* navigator_ = nullptr;
  QLineEdit* phone_ = nullptr;
  QGroupBox* search_panel_ = nullptr;
  platform::forms::RadioGroup* search_by_ = nullptr;
  QLabel* search_prompt_ = nullptr;
  QLineEdit* search_text_ = nullptr;
  QTableWidget* search_grid_ = nullptr;
  std::vector<Row> search_rows_;
};

}  // namespace app::shell
