#pragma once
// The quick-sale button set-up and the price levels without their windows.
//
// QuickSaleEditor holds the twenty buttons in key order and the button being set: giving
// it a product or making it empty, and saving it (only the rows that are there are ever
// updated; the picture name follows the button's own key). ScaleEditor holds the five
// quantities of the price levels with their edit state and checks them before saving.
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/registers/register_editor.h"
#include "app/shell/registers/register_store.h"

namespace app::shell {

inline constexpr const char* kScaleIncompleteMessage = "ข้อมูลไม่ครบ ไม่สามารถบันทึกได้";
// A button save whose product, picked from the list, was deleted or changed elsewhere.
inline constexpr const char* kButtonProductGoneMessage =
    "สินค้าที่เลือกถูกลบหรือเปลี่ยนแปลงจากเครื่องอื่นแล้ว\nกรุณาเลือกสินค้าจากรายการล่าสุดอีกครั้ง";

// The picture of a button: "NNN.jpg" after its key DE_NO.
std::string QuickSalePictureName(const std::string& de_no);
// The picture file of a button in "pict_button" of the data folder, whatever the letter
// case of its extension; empty when there is none.
std::filesystem::path FindQuickSalePicture(const std::filesystem::path& data_folder,
                                           const std::string& de_no);

class QuickSaleEditor {
 public:
  explicit QuickSaleEditor(QuickSaleStore& store) : store_(store) {}

  // Reads the buttons again (and the products, with products).
  void Reload(bool products = false);
  const std::vector<Row>& Buttons() const { return buttons_; }
  const std::vector<Row>& Products() const { return products_; }

  // Starts setting the button at row: with its product kept, or made empty ("ว่าง").
  // False when there is no such row.
  bool Open(int row, bool give_product);
  const Row& Working() const { return working_; }
  int OpenRow() const { return open_row_; }
  void SetCaption(const std::string& caption) { working_["DE_ALIASE"] = caption; }
  // The button takes the product at a row of the product list.
  void ChooseProduct(int product_row);
  // Writes the working button and reads the buttons again. Refused, nothing written:
  // kChangedElsewhereMessage when another workstation saved the button after it was opened
  // here (the buttons read again show what it saved); kButtonProductGoneMessage when the
  // product picked is no longer stored under its code and name (the products are read
  // again too).
  EditorVerdict Save();

 private:
  QuickSaleStore& store_;
  std::vector<Row> buttons_, products_;
  Row working_;
  Row read_;  // the button as it was when opened
  int open_row_ = 0;
};

class ScaleEditor {
 public:
  explicit ScaleEditor(QuickSaleStore& store) : store_(store) {}

  EditState State() const { return state_; }
  // The five quantities as their fields show them.
  std::vector<std::string> Read();
  void StartEdit() { state_ = EditState::Editing; }
  void Cancel() { state_ = EditState::Browsing; }
  // Checks and writes the five typed quantities; back to browsing. A refused check
  // returns its message; a failed write throws. The row is written only while it is as
  // Read last read it; otherwise kChangedElsewhereMessage and back to browsing.
  EditorVerdict Save(const std::vector<std::string>& typed);

 private:
  QuickSaleStore& store_;
  EditState state_ = EditState::Browsing;
  std::string auto_key_;
  Row read_;
};

}  // namespace app::shell
