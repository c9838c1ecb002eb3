#pragma once
// TRef_declare: the set-up of the twenty quick-sale buttons of the sales screen, a view
// over a QuickSaleEditor. And Tfscale: the five quantities of the price levels, a view over
// a ScaleEditor. Every handler that reads or writes the database runs inside the program's
// error boundary.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/registers/quick_sale_editor.h"
#include "app/shell/registers/register_store.h"
#include "app/shell/shell_data.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QPlainTextEdit;

namespace app::shell {

namespace registers {
class RowTableModel;
}

class TRef_declare : public QWidget {
  Q_OBJECT

 public:
  // Without a store the window opens its own on the program's database file.
  explicit TRef_declare(std::unique_ptr<QuickSaleStore> store = nullptr, QWidget* parent = nullptr);
  ~TRef_declare() override;

  void GiveProductClick();  // SpeedButton3 "&กำหนดสินค้าให้ ปุ่ม"
  void MakeEmptyClick();    // SpeedButton1 "กำหนดให้เป็นว่าง"
  void SaveClick();         // SpeedButton8
  void CaptionChanged();    // Edit1
  void ProductClick(int row);  // DBGrid2

  int RowCount() const { return static_cast<int>(editor_.Buttons().size()); }
  Row RowAt(int i) const { return editor_.Buttons().at(i); }
  void Select(int row);

  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OpenPanel(bool give_product);
  void ShowButtons();
  void ShowProducts();
  int SelectedRow() const;

  std::unique_ptr<QuickSaleStore> store_;
  QuickSaleEditor editor_;
  bool first_activation_ = true;
  QTableView* buttons_grid_ = nullptr;
  registers::RowTableModel* buttons_model_ = nullptr;
  QTableView* products_grid_ = nullptr;
  registers::RowTableModel* products_model_ = nullptr;
  QGroupBox* panel_ = nullptr;
  QWidget* toolbar_ = nullptr;
  QLineEdit* caption_edit_ = nullptr;
  QLineEdit* product_name_edit_ = nullptr;
};

class Tfscale : public QWidget {
  Q_OBJECT

 public:
  explicit Tfscale(std::unique_ptr<QuickSaleStore> store = nullptr, QWidget* parent = nullptr);
  ~Tfscale() override;

  void EditClick();     // SpeedButton3
  void RefreshClick();  // SpeedButton11
  void CancelClick();   // SpeedButton6
  void SaveClick();     // SpeedButton8
  EditState State() const { return editor_.State(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetEditing(bool editing);

  std::unique_ptr<QuickSaleStore> store_;
  ScaleEditor editor_;
  bool first_activation_ = true;
  QLineEdit* level_edits_[5] = {};
  QPlainTextEdit* memo_ = nullptr;
  QPushButton *edit_button_, *refresh_button_, *cancel_button_, *save_button_, *close_button_;
};

}  // namespace app::shell
