/*
 * Window-free logic for setting up quick-sale buttons and price-level quantities, and for naming
 * and finding button pictures. Reload fills the lists, Open copies one button into a working row
 * and a snapshot, ChooseProduct alters the working row, and Save hands both to the store, whose
 * answer selects the verdict. ScaleEditor works alike: Read takes the snapshot that a later Save
 * passes back.
 */
#include "app/shell/registers/quick_sale_editor.h"

#include "app/shell/registers/register_definition.h"
#include "platform/text/number_text.h"

namespace app::shell {

using registers::Shortest;
using registers::ValueOf;

std::string QuickSalePictureName(const std::string& de_no) { return de_no + ".jpg"; }

std::filesystem::path FindQuickSalePicture(const std::filesystem::path& data_folder,
                                           const std::string& de_no) {
  std::error_code ec;
  std::filesystem::path folder = data_folder / "pict_button";
  // With the error_code, a folder that cannot be opened gives an end iterator, so the result is an
  // empty path instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    // For key "007" the name must be 7 long: "007.JPG" matches, "0071.jpg" does not. The length
    // test comes first and keeps substr within the name.
    if (name.size() == de_no.size() + 4 && name.compare(0, de_no.size(), de_no) == 0 &&
        FoldCase(name.substr(de_no.size())) == ".jpg")
      return entry.path();
  }
  return {};
}

void QuickSaleEditor::Reload(bool products) {
  // In button order, whatever order the rows were stored in.
  buttons_ = store_.Buttons();
  if (products) products_ = store_.Products();
}

bool QuickSaleEditor::Open(int row, bool give_product) {
  if (row < 0 || row >= static_cast<int>(buttons_.size())) return false;
  open_row_ = row;
  const Row& source = buttons_[row];
  // The whole row is kept for Save to compare with, while working_ carries only the six columns
  // set here.
  read_ = source;
  working_ = {{"DE_NO", ValueOf(source, "DE_NO")}, {"DE_SHOW", ValueOf(source, "DE_SHOW")},
              {"DE_PICT", ValueOf(source, "DE_PICT")}};
  working_["DE_ALIASE"] = give_product ? ValueOf(source, "DE_ALIASE") : "ว่าง";
  working_["DE_PRO_NO"] = give_product ? ValueOf(source, "DE_PRO_NO") : "";
  working_["DE_PRO_NAME"] = give_product ? ValueOf(source, "DE_PRO_NAME") : "";
  return true;
}

void QuickSaleEditor::ChooseProduct(int product_row) {
  if (product_row < 0 || product_row >= static_cast<int>(products_.size())) return;
  working_["DE_PRO_NO"] = ValueOf(products_[product_row], "PRO_NO");
  working_["DE_PRO_NAME"] = ValueOf(products_[product_row], "PRO_NAME");
}

EditorVerdict QuickSaleEditor::Save() {
  // The picture follows the button's own key, never the product's code.
  Row button = working_;
  button["DE_PICT"] = QuickSalePictureName(ValueOf(button, "DE_NO"));
  const ButtonUpdate updated = store_.UpdateButton(button, read_);
  // After a refusal working_ stays as entered, and read_ stays as Open took it in every case.
  if (updated == ButtonUpdate::Saved) working_ = button;
  Reload(updated == ButtonUpdate::ProductGone);
  switch (updated) {
    case ButtonUpdate::Saved:
      return {};
    case ButtonUpdate::Changed:
      return {kChangedElsewhereMessage, {}};
    case ButtonUpdate::ProductGone:
      return {kButtonProductGoneMessage, {}};
  }
  return {};
}

std::vector<std::string> ScaleEditor::Read() {
  const Row row = store_.Scale();
  read_ = row;
  auto_key_ = ValueOf(row, "AUTO");
  std::vector<std::string> levels;
  for (const char* column : kScaleColumns) levels.push_back(Shortest(ValueOf(row, column)));
  return levels;
}

EditorVerdict ScaleEditor::Save(const std::vector<std::string>& typed) {
  // Blank fields are reported even while browsing, because this check precedes the state check.
  for (const std::string& text : typed)
    if (text.empty()) return {kScaleIncompleteMessage, {}};
  if (state_ != EditState::Editing) return {};
  std::vector<double> levels;
  for (const std::string& text : typed) {
    double n = 0;
    // Returning before state_ changes keeps the edit open for a correction.
    if (!platform::text::TryStrToFloat(text, &n)) return {kSaveFailedMessage, {}};
    levels.push_back(n);
  }
  if (!store_.UpdateScale(auto_key_, levels, read_)) {
    state_ = EditState::Browsing;
    return {kChangedElsewhereMessage, {}};
  }
  state_ = EditState::Browsing;
  return {};
}

}  // namespace app::shell
