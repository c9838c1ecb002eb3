#pragma once
// TRef_declare: the set-up of the twenty quick-sale buttons of the sales screen, one row
// of declare_product per button; it only updates the rows that are there. And Tfscale:
// the five quantities of the price levels in the one row of scale.
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/shell_data.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QPlainTextEdit;

namespace app::shell {

class SqlConnection;

// The picture of a button: "NNN.jpg" after its key DE_NO.
std::string QuickSalePictureName(const std::string& de_no);
// The picture file of a button in "pict_button" of the data folder, whatever the letter
// case of its extension; empty when there is none.
std::filesystem::path FindQuickSalePicture(const std::filesystem::path& data_folder,
                                           const std::string& de_no);

class TRef_declare : public QWidget {
  Q_OBJECT

 public:
  explicit TRef_declare(QWidget* parent = nullptr);
  ~TRef_declare() override;

  void GiveProductClick();  // SpeedButton3 "&กำหนดสินค้าให้ ปุ่ม"
  void MakeEmptyClick();    // SpeedButton1 "กำหนดให้เป็นว่าง"
  void SaveClick();         // SpeedButton8
  void CaptionChanged();    // Edit1
  void ProductClick(int row);  // DBGrid2

  int RowCount() const { return static_cast<int>(rows_.size()); }
  Row RowAt(int i) const { return rows_.at(i); }
  void Select(int row);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OpenPanel(bool give_product);
  void Reload();

  std::unique_ptr<SqlConnection> sql_;
  std::vector<Row> rows_, products_;
  bool first_activation_ = true;
  Row working_;  // the button being set
  int remembered_ = 0;
  QTableWidget* list_ = nullptr;
  QTableWidget* products_grid_ = nullptr;
  QGroupBox* panel_ = nullptr;
  QWidget* toolbar_ = nullptr;
  QLineEdit* caption_ = nullptr;
  QLineEdit* product_name_ = nullptr;
};

inline constexpr const char* kScaleIncompleteMessage = "ข้อมูลไม่ครบ ไม่สามารถบันทึกได้";

class Tfscale : public QWidget {
  Q_OBJECT

 public:
  explicit Tfscale(QWidget* parent = nullptr);
  ~Tfscale() override;

  void EditClick();     // SpeedButton3
  void RefreshClick();  // SpeedButton11
  void CancelClick();   // SpeedButton6
  void SaveClick();     // SpeedButton8
  const std::string& EditState() const { return edit_state_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetEditing(bool editing);

  std::unique_ptr<SqlConnection> sql_;
  bool first_activation_ = true;
  std::string edit_state_;
  std::string auto_;
  QLineEdit* levels_[5] = {};
  QPlainTextEdit* memo_ = nullptr;
  QPushButton *edit_, *refresh_, *cancel_, *save_, *close_;
};

}  // namespace app::shell
