#include "app/shell/registers/register_editor.h"

#include <algorithm>

#include "platform/text/number_text.h"

namespace app::shell {

using registers::Shortest;
using registers::ValueOf;

EditorVerdict registers::AfterDelete(RowList& list, RowUpdate deleted, bool code_stored) {
  if (deleted == RowUpdate::Changed && code_stored) return {kChangedElsewhereMessage, {}};
  list.MoveTo(list.Count() - 1);
  return deleted == RowUpdate::Saved ? EditorVerdict{} : EditorVerdict{kNotFoundMessage, {}};
}

bool RegisterEditor::Reload() {
  return list_.SetKeeping(store_.Rows(definition_.key), definition_.key);
}

bool RegisterEditor::ReloadOn(const std::string& code) {
  return list_.SetOn(store_.Rows(definition_.key), definition_.key, code);
}

bool RegisterEditor::MoveTo(int index) {
  if (state_ != EditState::Browsing) return false;
  list_.MoveTo(index);
  return true;
}

bool RegisterEditor::Locate(const char* column, const std::string& text, bool partial) {
  if (state_ != EditState::Browsing) return false;
  const int row = list_.Find(column, text, partial);
  if (row < 0) return false;
  list_.MoveTo(row);
  return true;
}

bool RegisterEditor::LocateCode(const std::string& code) {
  if (state_ != EditState::Browsing) return false;
  const int row = list_.FindExact(definition_.key, code);
  if (row < 0) return false;
  list_.MoveTo(row);
  return true;
}

Row RegisterEditor::Shown(const Row& row) const {
  Row shown;
  for (const RegisterField& f : definition_.fields) {
    const std::string value = ValueOf(row, f.column);
    shown[f.column] = f.kind == RegisterField::Number ? Shortest(value) : value;
  }
  return shown;
}

Row RegisterEditor::StartAdd() {
  state_ = EditState::Adding;
  saved_position_ = list_.current;
  Row values;
  for (const RegisterField& f : definition_.fields) {
    values[f.column] = f.kind == RegisterField::Credit   ? CreditTerms().front()
                       : f.kind == RegisterField::Number ? kZeroText
                                                         : std::string();
  }
  return values;
}

Row RegisterEditor::StartAddCopy(const Row& shown) {
  state_ = EditState::Adding;
  saved_position_ = list_.current;
  Row values = shown;
  for (const RegisterField& f : definition_.fields) {
    if (!f.copy_keeps) values[f.column].clear();
    if (f.kind == RegisterField::Number) values[f.column] = kZeroText;
  }
  return values;
}

bool RegisterEditor::StartEdit() {
  if (list_.current < 0) return false;
  const std::string code = ValueOf(CurrentRow(), definition_.key);
  // The row as it is stored now: what the fields show and what the save compares with.
  std::optional<Row> stored = store_.Read(code);
  if (!stored) {
    Reload();  // deleted at another workstation
    return false;
  }
  list_.rows[static_cast<size_t>(list_.current)] = *stored;
  read_ = *stored;
  state_ = EditState::Editing;
  saved_position_ = list_.current;
  remembered_code_ = code;
  return true;
}

int RegisterEditor::Cancel() {
  state_ = EditState::Browsing;
  list_.MoveTo(definition_.cancel_to_saved ? saved_position_ : Count() - 1);
  return list_.current;
}

EditorVerdict RegisterEditor::Save(const Row& typed) {
  const RegisterField& code_field = definition_.fields.front();
  const std::string code = ValueOf(typed, code_field.column);
  if (code.empty()) return {kNoCodeMessage, code_field.column};
  Row values;
  for (const RegisterField& f : definition_.fields) {
    std::string text = f.kind == RegisterField::Fixed ? f.fixed : ValueOf(typed, f.column);
    switch (f.kind) {
      case RegisterField::Credit:
        if (definition_.credit_check &&
            std::find(CreditTerms().begin(), CreditTerms().end(), text) == CreditTerms().end())
          return {kBadCreditMessage, f.column};
        break;
      case RegisterField::Number: {
        if (text.empty() && f.blank_is_zero) text = kZeroText;
        double number = 0;
        // The field takes only digits; what still does not read as a number (a lone sign
        // or point) is refused with the save's own message rather than saved as zero.
        if (!platform::text::TryStrToFloat(text, &number)) return {kSaveFailedMessage, f.column};
        text = platform::text::FloatToStr(number);
        break;
      }
      case RegisterField::Memo:
        text = Trimmed(text);
        break;
      default:
        break;
    }
    values[f.column] = text;
  }
  if (state_ == EditState::Adding) {
    store_.Insert(values);
  } else if (state_ == EditState::Editing) {
    switch (store_.Update(remembered_code_, values, read_)) {
      case RowUpdate::Saved:
        break;
      case RowUpdate::Gone:  // deleted at another workstation: nothing was saved
        return SaveGoneVerdict();
      case RowUpdate::Changed:
        // Saved at another workstation since the edit began: writing now would undo that
        // save. Nothing is written; the row is shown as it is stored, unless it was
        // deleted there meanwhile too.
        state_ = EditState::Browsing;
        if (!ReloadOn(remembered_code_)) return SaveGoneVerdict();
        return {kChangedElsewhereMessage, {}};
    }
  } else {
    return {};
  }
  state_ = EditState::Browsing;
  // The row is found again by the code it has now; deleted elsewhere since, the row at its
  // place is another one, and that is said.
  if (!ReloadOn(code)) return {kNotFoundMessage, {}};
  return {};
}

EditorVerdict RegisterEditor::Delete() {
  if (list_.current < 0) return {};
  const Row shown = CurrentRow();
  const std::string code = ValueOf(shown, definition_.key);
  // Compared as a save compares: the columns the register writes.
  Row read;
  for (const RegisterField& f : definition_.fields) read[f.column] = ValueOf(shown, f.column);
  const RowUpdate deleted = store_.Delete(code, read);
  return registers::AfterDelete(list_, deleted, ReloadOn(code));
}

bool RegisterEditor::FindPhone(const std::string& text) {
  return Locate("CUST_TEL", text, false) || Locate("CUST_MOBILE", text, false);
}

std::vector<Row> RegisterEditor::SearchRows(int item) {
  item = std::clamp(item, 0, static_cast<int>(definition_.search.size()) - 1);
  return store_.Rows(definition_.search[item].first);
}

EnvelopeText RegisterEditor::EnvelopeOfCurrent() {
  const Row row = CurrentRow();
  Row business;
  try {
    business = store_.BusinessRecord();
  } catch (const std::exception&) {
    // No business record: the envelope goes without a sender.
  }
  EnvelopeText text;
  text.sender_name = Trimmed(ValueOf(business, "OF_NAME"));
  text.sender_address = EnvelopeSenderAddress(business);
  text.addressee = ValueOf(row, definition_.env_name);
  text.line1 = ValueOf(row, definition_.env_add1);
  text.line2 = ValueOf(row, definition_.env_add2);
  text.line3 = ValueOf(row, definition_.env_add4) + " " + ValueOf(row, definition_.env_zip);
  return text;
}

}  // namespace app::shell
