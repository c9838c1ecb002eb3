#pragma once
// TRef_Part_Sql: the product register's window, a view over a ProductEditor. Products with
// their code, name, unit, group, tax rate, stock cutting, purchase price, five selling
// prices (one per price level), reorder point and warranty term; the stock on hand of the
// product in view; the code check as the code field is left; completing a 12-digit code
// to EAN-13; and the product's two label sheets. Every handler that reads or writes the
// database runs inside the program's error boundary.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/registers/product_editor.h"
#include "app/shell/registers/register_store.h"
#include "app/shell/shell_data.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QGroupBox;

namespace toolkit::report {
class Report;
}
namespace toolkit::forms {
class Navigator;
class RadioGroup;
}  // namespace toolkit::forms

namespace app::shell {

namespace registers {
class RowTableModel;
class SearchChoice;
}  // namespace registers

// What the product register needs of the barcode part of the program, which stands beside
// the shell rather than below it: the program installs these at start-up (app/program), and
// so do tests of the register.
struct ProductBarcodeServices {
  // The EAN-13 check digit of twelve digits.
  std::function<char(const std::string& digits)> Ean13CheckDigit;
  // The label sheet of one product: the EAN-13 sheet, or the sheet of the other barcodes.
  std::function<std::unique_ptr<toolkit::report::Report>(bool ean13, const std::string& code,
                                                          const QString& name)>
      LabelSheet;
};
void SetProductBarcodeServices(ProductBarcodeServices services);

// A code of twelve digits with its EAN-13 check digit appended; a code of thirteen whose
// first twelve are digits with its 13th character recomputed; any other text as it is.
std::string CompleteEan13(const std::string& code);

class TRef_Part_Sql : public QWidget {
  Q_OBJECT

 public:
  // Without a store the window opens its own on the program's database file.
  explicit TRef_Part_Sql(std::unique_ptr<RegisterStore> store = nullptr, QWidget* parent = nullptr);
  ~TRef_Part_Sql() override;

  void AddClick();      // SpeedButton1
  void AddCopyClick();  // SpeedButton7
  void EditClick();     // SpeedButton3
  void DeleteClick();   // SpeedButton4
  void RefreshClick();  // SpeedButton11
  void CancelClick();   // SpeedButton6
  void SaveClick();     // SpeedButton8
  void SearchOpenClick();  // SpeedButton5
  // SpeedButton12, Enter in Edit5: to the product chosen last in the grid, or to the text
  // typed after it.
  void SearchOkClick();
  void SearchRowClick(int row);  // a click on a row of the search grid, or the arrows
  void Ean13LabelsClick();  // Button1
  void OtherLabelsClick();  // Button2
  void CodeEnter();  // Enter in the code field
  void CodeExit();   // DBEdit6Exit: the code field lost the focus; the check, then the name
  // A warranty term chosen from the list (its drop-down closed): on to the code.
  void DBComboBox3Click();
  void Price1Enter();
  void CutStockExit();

  EditState State() const { return editor_.State(); }
  int RowCount() const { return editor_.Count(); }
  Row CurrentRow() const { return editor_.CurrentRow(); }
  // Moves to a product and shows it; false, and nothing shown anew, while an open entry
  // keeps the register on its own product.
  bool GoTo(int index);
  // The label sheet of the product in view (EAN-13 or the other barcodes); null with the
  // message when the code does not suit the EAN-13 sheet.
  std::unique_ptr<toolkit::report::Report> MakeLabelSheet(bool ean13);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowProduct();
  void ShowProductInView();  // the product in view, the navigator at its place
  void ShowValues(const Row& values);
  Row TypedValues() const;
  void SetEntry(bool editing);
  void ShowSearchPanel(bool shown);
  // The search grid over the editor's list as it is now: after every read of the list, or
  // the grid would go on counting the rows it had and read past the end of a shorter list
  // (the grid follows the product in view also while the panel is closed).
  void ShowSearchRows();
  // The search grid on the product in view: the grid and the register are one list.
  void FollowInSearchGrid();
  void ShowSheet(bool ean13);

  std::unique_ptr<RegisterStore> store_;
  ProductEditor editor_;
  bool first_activation_ = true;

  QWidget* fields_area_ = nullptr;  // hidden while the search panel is open
  QLineEdit *code_edit_, *name_edit_, *unit_edit_, *group_edit_, *tax_edit_, *cut_stock_edit_,
      *buy_price_edit_, *price_edits_[5], *reorder_edit_, *f_vat_edit_;
  QComboBox* warranty_combo_ = nullptr;
  QLabel* stock_label_ = nullptr;
  QLabel* unit_after_label_ = nullptr;
  QLabel* level_labels_[5] = {};
  toolkit::forms::RadioGroup* auto_ean13_ = nullptr;
  toolkit::forms::Navigator* navigator_ = nullptr;
  QPushButton *add_button_, *add_copy_button_, *edit_button_, *delete_button_, *refresh_button_,
      *cancel_button_, *save_button_, *close_button_, *search_button_, *ean13_button_,
      *other_button_;
  QGroupBox* search_panel_ = nullptr;
  toolkit::forms::RadioGroup* search_by_ = nullptr;
  QLineEdit* search_text_edit_ = nullptr;
  QTableView* search_grid_ = nullptr;
  registers::RowTableModel* search_model_ = nullptr;
  std::unique_ptr<registers::SearchChoice> search_choice_;
};

}  // namespace app::shell
