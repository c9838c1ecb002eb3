#pragma once
// ProductEditor: the product register without its window. It holds the products in code
// order with the one in view, the edit state and the code being updated; it works out the
// stock on hand, completes EAN-13 codes, checks what was typed and saves and deletes
// through the product table's store.
#include <optional>
#include <string>
#include <vector>

#include "app/shell/registers/register_definition.h"
#include "app/shell/registers/register_editor.h"
#include "app/shell/registers/register_store.h"

namespace app::shell {

inline constexpr const char* kProductSaveRulesMessage =
    "รหัสสินค้า... หรือ อัตราภาษี... หรือ การตัด Stock หรือไม่ ไม่ถูกต้อง...";
inline constexpr const char* kProductNoCodeMessage = "ข้อมูลไม่ครบ ....";
inline constexpr const char* kCutStockMessage = "ข้อมูลการตัด Stock ต้องเป็น 0 หรือ 1 เท่านั้น";
inline constexpr const char* kEan13OnlyMessage = "รหัส 13 หลัก ( EAN13 ) เท่านั้น";

// The text columns a product save writes.
inline constexpr const char* kProductTextColumns[] = {"PRO_NO",    "PRO_NAME",  "PRO_UNIT",
                                                      "PRO_GROUP", "CUT_STOCK", "WARN_TERM"};
// The columns the register shows and writes, in the order of its fields.
inline constexpr const char* kProductNumberColumns[] = {
    "TAX_RATE", "PRO_BPRICE", "PRO_SPRICE", "PRO_SP2", "PRO_SP3", "PRO_SP4", "PRO_SP5",
    "PRO_RORDER"};
inline constexpr const char* kProductPriceColumns[5] = {"PRO_SPRICE", "PRO_SP2", "PRO_SP3",
                                                        "PRO_SP4", "PRO_SP5"};

// The warranty terms of the list, the empty text first.
const std::vector<std::string>& WarrantyTerms();

// The stock on hand of a product (app/stock's rule) from its PRO_TOTAL as the register
// shows it (empty is NULL) and the store's posted quantities.
double StockOnHand(RegisterStore& store, const std::string& pro_no, const std::string& pro_total);

class ProductEditor {
 public:
  explicit ProductEditor(RegisterStore& store) : store_(store) {}

  EditState State() const { return state_; }

  // Reads the products again and stays on the one in view, as RegisterEditor::Reload:
  // false when its code is no longer stored and another product is in view.
  bool Reload();
  int Count() const { return list_.Count(); }
  int Current() const { return list_.current; }
  Row CurrentRow() const { return list_.Current(); }
  const std::vector<Row>& Rows() const { return list_.rows; }
  // Moves to a product (clamped); refused (false) while an entry is open, as
  // RegisterEditor::MoveTo.
  bool MoveTo(int index);
  // By code (whole, case ignored) or by name (its start, case counts); false when none or
  // while an entry is open.
  bool Locate(const std::string& text, bool by_name);
  // To the product whose code is exactly code (one chosen in a list: its case twin is
  // another product); false when none or while an entry is open.
  bool LocateCode(const std::string& code);

  // What the fields show for a row: numbers in their shortest form.
  static Row Shown(const Row& row);
  // The stock on hand of a row, as its label shows it ("0" for no row).
  std::string StockText(const Row& row);
  // The five price levels' quantities, in their shortest form.
  std::vector<std::string> PriceLevels();

  // Adding: the values of an empty entry (tax 7, prices and reorder point 0).
  Row StartAdd();
  // Adding from the product in view, every value kept.
  void StartAddCopy();
  // Editing the product in view, read again as it is stored now; false when the list is
  // empty or the product was deleted at another workstation.
  bool StartEdit();
  // Back to browsing at the remembered product; its position.
  int Cancel();

  // True when a product other than the one being edited has this code.
  bool CodeTaken(const std::string& code);
  // Checks the typed values and writes them; back to browsing at the saved product, found
  // by its code. A refused check returns its message; a failed write throws. Another
  // workstation's save or delete meanwhile is answered as RegisterEditor::Save answers it.
  EditorVerdict Save(const Row& typed);
  // Deletes the product in view; the position is the last product. Only while it is
  // stored as the list showed it in the columns a save writes: otherwise nothing is
  // deleted, and the verdict is RegisterEditor::Delete's.
  EditorVerdict Delete();

 private:
  // Reads the products again and stays on the one with this code; false when none has it.
  bool ReloadOn(const std::string& code);

  RegisterStore& store_;
  registers::RowList list_;
  EditState state_ = EditState::Browsing;
  int remembered_ = -1;  // the position Cancel goes back to; the list is not read meanwhile
  std::string update_key_;
  Row read_;  // the product as it was when the edit began
};

}  // namespace app::shell
