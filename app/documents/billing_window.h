#pragma once
// The billing windows: customer billing and collection ("P_Bill2") and supplier billing
// ("R_Bill") are one window class over one BillingEditor, with the side as a parameter.
// The customer side picks its due dates with two date pickers, filters by collection
// status and prints the billing note, the receipt and the billing list; the supplier side
// picks a due month and year and prints its list only.
//
// Every value (selection, selected key, documents, totals, edit state) belongs to the
// window's own editor; the printouts get them as values when a button is pressed.
#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/documents/billing_editor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace toolkit::forms {
class RadioGroup;
class ThaiDatePicker;
class EnterFocusChain;
}  // namespace toolkit::forms

namespace app::documents {

enum class BillingPrintout { BillingNote, Receipt, BillingList };

struct BillingWindowContext {
  std::string database_file;
  int max_connections = 0;
  QDate today;  // the date range or due month the window starts on
  // Who the status writes are made for, checked against the account as stored at each.
  DocumentSession session;
  // Builds and previews a printout; returns when the preview closes.
  std::function<void(BillingPrintout, const BillingPrintData&)> print;
};

class BillingTableModel;

class TP_Bill2 : public QWidget {
  Q_OBJECT

 public:
  // store null: the SQL store on context.database_file.
  TP_Bill2(BillingSide side, BillingWindowContext context,
           std::unique_ptr<BillingStore> store = nullptr, QWidget* parent = nullptr);
  ~TP_Bill2() override;

  BillingEditor& Editor() { return editor_; }
  BillingSide Side() const { return editor_.side(); }

  // The handlers; each that reaches the data runs inside the error boundary.
  void FormActivate();
  void SpeedButton2Click();  // "ประมวลผล"
  void RadioGroup1Click();   // type choice
  void RadioGroup2Click();   // status filter (customer side)
  void ComboBox1Click();     // due month (supplier side)
  void ComboBox2Click();     // due year (supplier side)
  void Picker1CloseUp();     // to date := last day of the from date's month
  void Picker1DblClick() { Picker1CloseUp(); }
  void DataSource1DataChange(int row);  // the key list's selected row
  void DataSource2DataChange();
  void BitBtn1Click();  // edit
  void BitBtn2Click();  // save
  void BitBtn3Click();  // cancel
  void SpeedButton6Click();  // billing note
  void SpeedButton5Click();  // receipt
  void BitBtn4Click();       // billing list
  void SpeedButton1Click();  // close

  // The caption of the type choice as it stands (without the loading note).
  QString Caption() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  BillingSelection CurrentSelection() const;
  void Reload(const QString& caption_note);
  void ShowKeys();
  void ShowDocuments();
  void ShowButtons();
  void Print(BillingPrintout which);

  BillingWindowContext context_;
  std::unique_ptr<BillingStore> store_;
  BillingEditor editor_;
  bool loaded_ = false;
  bool first_activation_ = true;

  toolkit::forms::ThaiDatePicker* picker1_ = nullptr;
  toolkit::forms::ThaiDatePicker* picker2_ = nullptr;
  QComboBox* month_list_ = nullptr;
  QComboBox* year_list_ = nullptr;
  toolkit::forms::RadioGroup* type_choice_ = nullptr;
  toolkit::forms::RadioGroup* status_filter_ = nullptr;
  toolkit::forms::RadioGroup* status_choice_ = nullptr;
  QPushButton* load_button_ = nullptr;
  QPushButton* note_button_ = nullptr;
  QPushButton* receipt_button_ = nullptr;
  QPushButton* list_button_ = nullptr;
  QPushButton* close_button_ = nullptr;
  QPushButton* edit_button_ = nullptr;
  QPushButton* save_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QTableView* key_grid_ = nullptr;
  QTableView* document_grid_ = nullptr;
  BillingTableModel* key_model_ = nullptr;
  BillingTableModel* document_model_ = nullptr;
  QLabel* grand_total_label_ = nullptr;
  QLabel* key_total_label_ = nullptr;
  QLineEdit* cash_edit_ = nullptr;
  toolkit::forms::EnterFocusChain* enter_ = nullptr;
  bool showing_ = false;  // the grids are being refilled: row changes are not the user's
};

// The supplier side is the same window.
using TR_Bill = TP_Bill2;

}  // namespace app::documents
