#include "app/shell/registers/product_editor.h"

#include <iterator>

#include "platform/text/number_text.h"

namespace app::shell {

using registers::Shortest;
using registers::ValueOf;

const std::vector<std::string>& WarrantyTerms() {
  static const std::vector<std::string> terms = {
      "",     "3 ว.", "7 ว.", "30 ว.", "45 ว.", "90 ว.", "120 ว.", "180 ว.", "1 ด.",
      "2 ด.", "3 ด.", "4 ด.", "5 ด.",  "6 ด.",  "1 ป.",  "2 ป.",   "3 ป."};
  return terms;
}

double StockOnHand(RegisterStore& store, const std::string& pro_no, const std::string& pro_total) {
  // An empty PRO_TOTAL is a NULL column.
  double total = 0;
  const std::optional<double> opening =
      platform::text::TryStrToFloat(pro_total, &total) ? std::optional<double>(total)
                                                       : std::nullopt;
  return app::stock::StockOnHand(opening, store.PostedQuantities(pro_no));
}

bool ProductEditor::Reload() { return list_.SetKeeping(store_.Rows("PRO_NO"), "PRO_NO"); }

bool ProductEditor::ReloadOn(const std::string& code) {
  return list_.SetOn(store_.Rows("PRO_NO"), "PRO_NO", code);
}

bool ProductEditor::MoveTo(int index) {
  if (state_ != EditState::Browsing) return false;
  list_.MoveTo(index);
  return true;
}

bool ProductEditor::Locate(const std::string& text, bool by_name) {
  if (state_ != EditState::Browsing) return false;
  const int row = list_.Find(by_name ? "PRO_NAME" : "PRO_NO", text, by_name);
  if (row < 0) return false;
  list_.MoveTo(row);
  return true;
}

bool ProductEditor::LocateCode(const std::string& code) {
  if (state_ != EditState::Browsing) return false;
  const int row = list_.FindExact("PRO_NO", code);
  if (row < 0) return false;
  list_.MoveTo(row);
  return true;
}

Row ProductEditor::Shown(const Row& row) {
  Row shown = row;
  for (const char* column : kProductNumberColumns) shown[column] = Shortest(ValueOf(row, column));
  return shown;
}

std::string ProductEditor::StockText(const Row& row) {
  if (row.empty()) return "0";
  return platform::text::FloatToStr(
      StockOnHand(store_, ValueOf(row, "PRO_NO"), ValueOf(row, "PRO_TOTAL")));
}

std::vector<std::string> ProductEditor::PriceLevels() {
  const Row scale = store_.PriceLevels();
  std::vector<std::string> levels;
  for (const char* column : kScaleColumns) levels.push_back(Shortest(ValueOf(scale, column)));
  return levels;
}

Row ProductEditor::StartAdd() {
  remembered_ = list_.current;
  state_ = EditState::Adding;
  Row values = {{"PRO_NO", ""}, {"PRO_NAME", ""}, {"PRO_UNIT", ""}, {"PRO_GROUP", ""},
                {"TAX_RATE", "7"}};
  for (const char* column : kProductNumberColumns)
    if (std::string(column) != "TAX_RATE") values[column] = kZeroText;
  return values;
}

void ProductEditor::StartAddCopy() {
  remembered_ = list_.current;
  state_ = EditState::Adding;
}

bool ProductEditor::StartEdit() {
  if (list_.current < 0) return false;
  const std::string code = ValueOf(CurrentRow(), "PRO_NO");
  // The product as it is stored now: what the fields show and what the save compares with.
  std::optional<Row> stored = store_.Read(code);
  if (!stored) {
    Reload();  // deleted at another workstation
    return false;
  }
  list_.rows[static_cast<size_t>(list_.current)] = *stored;
  read_ = *stored;
  remembered_ = list_.current;
  update_key_ = code;
  state_ = EditState::Editing;
  return true;
}

int ProductEditor::Cancel() {
  state_ = EditState::Browsing;
  list_.MoveTo(remembered_);
  return list_.current;
}

bool ProductEditor::CodeTaken(const std::string& code) {
  // Only other rows count: the product being edited keeps its own code freely.
  return store_.CodeTaken(code, state_ == EditState::Editing
                                    ? std::optional<std::string>(update_key_)
                                    : std::nullopt);
}

EditorVerdict ProductEditor::Save(const Row& typed) {
  const std::string tax = ValueOf(typed, "TAX_RATE"), cut = ValueOf(typed, "CUT_STOCK");
  if ((tax != "0" && tax != "7") || (cut != "0" && cut != "1"))
    return {kProductSaveRulesMessage, {}};
  const std::string code = ValueOf(typed, "PRO_NO");
  if (code.empty()) return {kProductNoCodeMessage, "PRO_NO"};
  Row values;
  for (const char* column : kProductTextColumns) values[column] = ValueOf(typed, column);
  Row numbers = typed;
  // A level price left at 0 or blank, by whatever key or click the first price was filled,
  // would sell that level at 0.00: it takes the price of the level below it.
  for (size_t level = 1; level < std::size(kProductPriceColumns); ++level) {
    double price = 0;
    const std::string text = ValueOf(numbers, kProductPriceColumns[level]);
    const bool blank = text.find_first_not_of(' ') == std::string::npos;
    if (blank || (platform::text::TryStrToFloat(text, &price) && price == 0))
      numbers[kProductPriceColumns[level]] = ValueOf(numbers, kProductPriceColumns[level - 1]);
  }
  for (const char* column : kProductNumberColumns) {
    double number = 0;
    // The fields take only digits; what still does not read as a number is refused
    // with the save's own message rather than saved as zero.
    if (!platform::text::TryStrToFloat(ValueOf(numbers, column), &number))
      return {kSaveFailedMessage, column};
    values[column] = platform::text::FloatToStr(number);
  }
  if (state_ == EditState::Browsing) return {};
  if (CodeTaken(code)) return {std::string(kSaveFailedMessage) + "\n" + kDuplicateCodeMessage, "PRO_NO"};
  if (state_ == EditState::Adding) {
    values["PRO_RPRICE"] = kZeroText;
    store_.Insert(values);
  } else {
    switch (store_.Update(update_key_, values, read_)) {
      case RowUpdate::Saved:
        break;
      case RowUpdate::Gone:
        return SaveGoneVerdict();
      case RowUpdate::Changed:
        // Another workstation saved the product since the edit began: writing now would
        // undo that save. Nothing is written; the product is shown as it is stored, unless
        // it was deleted there meanwhile too.
        state_ = EditState::Browsing;
        if (!ReloadOn(update_key_)) return SaveGoneVerdict();
        return {kChangedElsewhereMessage, {}};
    }
  }
  state_ = EditState::Browsing;
  // Found again by its code; deleted elsewhere since, the product at its place is another.
  if (!ReloadOn(code)) return {kNotFoundMessage, {}};
  return {};
}

EditorVerdict ProductEditor::Delete() {
  if (list_.current < 0) return {};
  const Row shown = CurrentRow();
  const std::string code = ValueOf(shown, "PRO_NO");
  // Compared as a save compares: the columns the register writes (a document's write of
  // PRO_RPRICE or of the stock does not stop it).
  Row read;
  for (const char* column : kProductTextColumns) read[column] = ValueOf(shown, column);
  for (const char* column : kProductNumberColumns) read[column] = ValueOf(shown, column);
  const RowUpdate deleted = store_.Delete(code, read);
  return registers::AfterDelete(list_, deleted, ReloadOn(code));
}

}  // namespace app::shell
