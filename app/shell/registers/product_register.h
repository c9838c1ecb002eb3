#pragma once
// TRef_Part_Sql: the product register. Products with their code, name, unit, group, tax
// rate, stock cutting, purchase price, five selling prices (one per price level),
// reorder point and warranty term; the stock on hand of the product in view; the code
// check against the other rows of the table; completing a 12-digit code to EAN-13; and
// the product's two label sheets.
//
// Its edit state, remembered row and update key belong to the window.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/registers/register_support.h"
#include <functional>
#include <memory>

#include "app/shell/shell_data.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QGroupBox;

namespace platform::report {
class Report;
}
namespace platform::forms {
class Navigator;
class RadioGroup;
}  // namespace platform::forms

namespace app::shell {

class SqlConnection;

inline constexpr const char* kProductSaveRulesMessage =
    "รหัสสินค้า... หรือ อัตราภาษี... หรือ การตัด Stock หรือไม่ ไม่ถูกต้อง...";
inline constexpr const char* kProductNoCodeMessage = "ข้อมูลไม่ครบ ....";
inline constexpr const char* kCutStockMessage = "ข้อมูลการตัด Stock ต้องเป็น 0 หรือ 1 เท่านั้น";
inline constexpr const char* kEan13OnlyMessage = "รหัส 13 หลัก ( EAN13 ) เท่านั้น";

// The warranty terms of the list, the empty text first.
const std::vector<std::string>& WarrantyTerms();

// What the product register needs of the barcode part of the program, which stands beside
// the shell rather than below it: the program installs these at start-up (app/program), and
// so do tests of the register.
struct ProductBarcodeServices {
  // The EAN-13 check digit of twelve digits.
  std::function<char(const std::string& digits)> Ean13CheckDigit;
  // The label sheet of one product: the EAN-13 sheet, or the sheet of the other barcodes.
  std::function<std::unique_ptr<platform::report::Report>(bool ean13, const std::string& code,
                                                          const QString& name)>
      LabelSheet;
};
void SetProductBarcodeServices(ProductBarcodeServices services);

// A code of twelve digits with its EAN-13 check digit appended; a code of thirteen whose
// first twelve are digits with its 13th character recomputed; any other text as it is.
std::string CompleteEan13(const std::string& code);

// PRO_TOTAL (empty is 0) plus the stock-in lines posted (STK_POST 2.00) minus the sale
// lines posted (STK_POST 1.00) of the product.
double StockOnHand(SqlConnection& sql, const std::string& pro_no, const std::string& pro_total);

class TRef_Part_Sql : public QWidget {
  Q_OBJECT

 public:
  explicit TRef_Part_Sql(QWidget* parent = nullptr);
  ~TRef_Part_Sql() override;

  void AddClick();      // SpeedButton1
  void AddCopyClick();  // SpeedButton7
  void EditClick();     // SpeedButton3
  void DeleteClick();   // SpeedButton4
  void RefreshClick();  // SpeedButton11
  void CancelClick();   // SpeedButton6
  void SaveClick();     // SpeedButton8
  void SearchOpenClick();  // SpeedButton5
  void SearchOkClick();    // SpeedButton12, Enter in Edit5
  void SearchRowClick(int row);
  void Ean13LabelsClick();  // Button1
  void OtherLabelsClick();  // Button2
  void CodeEnter();  // Enter in the code field
  void CodeExit();   // the code field lost the focus
  void Price1Enter();
  void CutStockExit();

  const std::string& EditState() const { return edit_state_; }
  int RowCount() const { return list_.Count(); }
  Row CurrentRow() const;
  void GoTo(int index);
  // The label sheet of the product in view (EAN-13 or the other barcodes); null with the
  // message when the code does not suit the EAN-13 sheet.
  std::unique_ptr<platform::report::Report> MakeLabelSheet(bool ean13);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Reload();
  bool Locate(const std::string& text, bool by_name);
  void ShowProduct();
  void ShowPriceLevels();
  void SetEntry(bool editing);
  bool CodeTaken(const std::string& code);
  void ShowSheet(bool ean13);

  std::unique_ptr<SqlConnection> sql_;
  registers::RowList list_;
  bool first_activation_ = true;
  std::string edit_state_ = "normal";
  int remembered_ = -1;
  std::string update_key_;

  QLineEdit *code_, *name_, *unit_, *group_, *tax_, *cut_, *buy_, *prices_[5], *reorder_, *f_vat_;
  QComboBox* warranty_ = nullptr;
  QLabel* stock_ = nullptr;
  QLabel* unit_after_ = nullptr;
  QLabel* levels_[5] = {};
  platform::forms::RadioGroup* auto13_ = nullptr;
  platform::forms::Navigator* navigator_ = nullptr;
  QPushButton *add_, *copy_, *edit_, *delete_, *refresh_, *cancel_, *save_, *close_, *search_,
      *ean13_, *other_;
  QGroupBox* search_panel_ = nullptr;
  platform::forms::RadioGroup* search_by_ = nullptr;
  QLineEdit* search_text_ = nullptr;
  QTableWidget* search_grid_ = nullptr;
};

}  // namespace app::shell
