#pragma once
// The label print dialog: the user picks a product, sees its code as EAN-13 and as
// Code 128, chooses the label positions of a sticker sheet and how to print them
// (separator lines, product name and its alignment, top and left margin), and previews
// one of six sticker sheets.
//
// Controls carry their names ("Edit1" the code, "Edit4" the name, "Edit5" the search
// box, "RadioGroup1".."RadioGroup4" and "RadioGroup6", "DBGrid1", "CheckBox1".."CheckBox84",
// "Button1".."Button4", "Button6", "Button7", "PageControl1"); handlers are public.
//
// The two barcodes always show the product in the boxes: the list read again (search by
// code or by name) labels its first row as a pick does, instead of leaving the pictures on
// a product picked before.
//
// The EAN-13 buttons refuse a code the symbology would print differently from what the
// code box says (a wrong 13th check digit, letters), with the barcode's own error text,
// instead of printing a silently corrected number.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/barcode/custom_ean.h"
#include "app/barcode/label_sheet.h"
#include "platform/dataset/chosen_row.h"
#include "toolkit/report/report_preview.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace barcode {

// The products the dialog lists: code and name, from the product register.
struct ProductRow {
  QString Code;
  QString Name;
};
class ProductList {
 public:
  virtual ~ProductList() = default;
  // Every product, ordered by code, or by name when by_name is true.
  virtual std::vector<ProductRow> Products(bool by_name) = 0;
};

class RadioGroup;
class TEanWidget;

class Tprint_barcode : public QWidget {
  Q_OBJECT
 public:
  // products is borrowed and must outlive the dialog.
  explicit Tprint_barcode(ProductList& products, QWidget* parent = nullptr);
  ~Tprint_barcode() override;

  // The two preview barcodes.
  TCustomEAN& Ean1();
  TCustomEAN& Ean2();

  // What the last print button handed to its sheet (kept between prints, as the
  // positions beyond a sheet's last label are).
  const LabelValues& label_values() const { return values_; }
  // The preview the last successful print opened (null once it is closed).
  toolkit::report::ReportPreview* last_preview() const { return last_preview_; }

  void FormActivate();
  void RadioGroup6Click();
  // Enter picks the row last chosen in the grid while the search box still holds its text,
  // and otherwise searches for the text typed; other keys do nothing.
  void Edit5KeyPress(int key);
  // The row clicked (or reached by the arrows) is made current and picked, by its place in
  // the list: two rows may show the same code or name, or differ only in letter case.
  void DBGrid1CellClick(int row);
  void Edit1Exit();
  // Enter moves the focus to the first print button of the page shown (none on the
  // product page).
  void Edit1KeyPress(int key);
  void Button1Click();  // A4 EAN-13
  void Button6Click();  // A4 Code 128
  void Button2Click();  // A9 EAN-13
  void Button7Click();  // A9 Code 128
  void Button3Click();  // A10 EAN-13
  void Button4Click();  // A10 Code 128

 protected:
  void showEvent(QShowEvent* event) override;
  // Leaving the code box and Enter in it reach their handlers.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Reads the list in the order searched by and labels its first row.
  void LoadProducts();
  void PickCurrentRow();
  // The product's code and name into the boxes and both barcodes, then the 13th-digit rule.
  void ShowProduct(const ProductRow& product);
  // Moves the grid's current row without that move counting as the person's choice.
  void SetCurrentRow(int row);
  void ApplyAutoCheckDigit();
  // Validates, writes the values and previews the sheet; first_box: number of the
  // page's first check box.
  void PrintSheet(LabelSheetKind kind, int first_box, int count);
  bool CheckCode(bool ean13);

  ProductList& products_;
  std::vector<ProductRow> rows_;
  // The grid row last clicked or reached by the arrows, with the text it put in the search
  // box; dropped when the list is read again or typed text is looked up.
  platform::dataset::ChosenRow<int> chosen_;
  // The dialog itself is moving the grid's current row (a reload, a search).
  bool moving_row_ = false;
  bool set_up_ = false;
  LabelValues values_;
  QPointer<toolkit::report::ReportPreview> last_preview_;

  TEanWidget* ean1_ = nullptr;
  TEanWidget* ean2_ = nullptr;
  QLineEdit* edit1_ = nullptr;  // code
  QLineEdit* edit2_ = nullptr;  // top margin
  QLineEdit* edit3_ = nullptr;  // left margin
  QLineEdit* edit4_ = nullptr;  // name
  QLineEdit* edit5_ = nullptr;  // search
  RadioGroup* radio1_ = nullptr;  // lines
  RadioGroup* radio2_ = nullptr;  // automatic 13th digit
  RadioGroup* radio3_ = nullptr;  // names
  RadioGroup* radio4_ = nullptr;  // name alignment
  RadioGroup* radio6_ = nullptr;  // search by
  QTableWidget* grid_ = nullptr;
  QTabWidget* pages_ = nullptr;
  std::vector<QCheckBox*> boxes_;  // CheckBox1 .. CheckBox84 at index 0 .. 83
  QPushButton* button1_ = nullptr;
  QPushButton* button2_ = nullptr;
  QPushButton* button3_ = nullptr;
};

}  // namespace barcode
