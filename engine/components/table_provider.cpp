// TVelTable's provider interface: its table name, key fields, order and indexes, and the
// range a provider's parameters put on it.
#include <algorithm>
#include <cstring>

#include "engine/components/table.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

using namespace platform::dataset;

namespace {

std::unique_ptr<TIndexDef> CopyOfIndex(const TIndexDef& def) {
  auto copy = std::make_unique<TIndexDef>();
  *copy = def;
  return copy;
}

bool IsUniqueIndex(const TIndexDef& def) { return (def.Options & (ixUnique | ixPrimary)) != 0; }

}  // namespace

std::string TVelTable::PSGetKeyFields() {
  // The index definitions and the fields are named in UTF-8 already, as the statements a
  // provider builds from them take them.
  std::string keys = TVelDataSet::PSGetKeyFields();
  if (!keys.empty() || !Exists()) return keys;
  UpdateIndexDefs();
  for (int32_t i = 0; i < index_defs_.Count(); ++i) {
    const TIndexDef& def = index_defs_[i];
    if (!IsUniqueIndex(def)) continue;
    if (FieldCount() == 0) return def.Fields;
    const std::vector<std::string> names = SplitFieldNames(def.Fields);
    if (std::all_of(names.begin(), names.end(),
                    [&](const std::string& n) { return FindField(n) != nullptr; })) {
      return def.Fields;
    }
  }
  // No unique index: the whole row finds the record. Calculated fields are no columns of the
  // table a provider's statement could compare.
  for (int32_t f = 0; f < FieldCount(); ++f) {
    if (Fields(f).IsCalculated()) continue;
    if (!keys.empty()) keys += ';';
    keys += Fields(f).FieldName();
  }
  return keys;
}

std::unique_ptr<TIndexDef> TVelTable::PSGetDefaultOrder() {
  std::string trimmed = table_name_;
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  if (trimmed.empty()) return nullptr;
  UpdateIndexDefs();
  auto shown = [&](const TIndexDef& def) {
    const std::vector<std::string> names = SplitFieldNames(def.Fields);
    return !names.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& n) {
      return FindField(n) != nullptr;
    });
  };
  const TIndexDef* current = nullptr;
  if (!index_text_.empty()) {
    current = index_by_fields_ ? index_defs_.GetIndexForFields(index_text_)
                               : index_defs_.FindByName(index_text_);
  }
  if (current != nullptr && shown(*current)) return CopyOfIndex(*current);
  for (const uint8_t option : {uint8_t{ixPrimary}, uint8_t{ixUnique}}) {
    for (int32_t i = 0; i < index_defs_.Count(); ++i) {
      if ((index_defs_[i].Options & option) != 0 && shown(index_defs_[i]))
        return CopyOfIndex(index_defs_[i]);
    }
  }
  return nullptr;
}

std::unique_ptr<TIndexDefs> TVelTable::PSGetIndexDefs(uint8_t types) {
  auto chosen = TVelDataSet::PSGetIndexDefs(types);
  for (int32_t i = 0; i < index_defs_.Count(); ++i) {
    const TIndexDef& def = index_defs_[i];
    if (types != 0 && (def.Options & types) == 0) continue;
    TIndexDef& copy = chosen->Add(def.Name, def.Fields, def.Options);
    copy = def;
  }
  return chosen;
}

void TVelTable::PSSetParams(const TParams& params) {
  if (params.Count() > 0) {
    Open();
    // Every parameter must limit an index field, and together they must give the leading
    // ones: a value put on another field, or a field left out before a given one, would
    // quietly give rows the provider did not ask for.
    const int32_t index_fields = IndexFieldCount();
    std::vector<Value> values(static_cast<size_t>(index_fields));
    std::vector<bool> given(static_cast<size_t>(index_fields), false);
    int32_t count = 0;
    for (int32_t i = 0; i < params.Count(); ++i) {
      const TParam& param = params[i];
      int32_t position = i;
      if (!param.Name.empty()) {
        const TField& field = FieldByName(param.Name);
        const auto found = std::find(index_fields_.begin(), index_fields_.end(), field.FieldNo);
        if (field.FieldNo <= 0 || found == index_fields_.end()) {
          throw EDatabaseError("Field '" + param.Name + "' is not a field of the current index");
        }
        position = static_cast<int32_t>(found - index_fields_.begin());
      } else {
        GetIndexField(position);  // "Field index out of range" past the index's fields
      }
      values[static_cast<size_t>(position)] = param.GetValue();
      given[static_cast<size_t>(position)] = true;
      count = std::max(count, position + 1);
    }
    for (int32_t k = 0; k < count; ++k) {
      if (!given[static_cast<size_t>(k)]) {
        throw EDatabaseError("No value for index field '" + GetIndexField(k).FieldName() + "'");
      }
    }
    values.resize(static_cast<size_t>(count));
    SetRange(values, values);
  } else if (Active()) {
    CancelRange();
  }
  PSReset();
}

void TVelTable::PSSetCommandText(const std::string& text) {
  if (!text.empty()) SetTableName(text);
}

void TVelTable::ReadRangeInForce(std::vector<Value>& start, std::vector<Value>& end) {
  const int32_t h = cursor_->KeyHeaderOffset;
  auto read = [&](const uint8_t* key, std::vector<Value>& values) {
    values.clear();
    if (key == nullptr || key[h] == 0) return;  // that end is open
    int32_t count = 0;
    std::memcpy(&count, key + h + 2, 4);
    if (count <= 0 || count > IndexFieldCount()) count = IndexFieldCount();
    for (int32_t i = 0; i < count; ++i) {
      Value value;
      if (!GetFieldData(GetIndexField(i), key, value)) value = Value::Null();
      values.push_back(value);
    }
  };
  read(keys_[3], start);
  read(keys_[4], end);
}

void TVelTable::PSReset() {
  // Opening again frees the key buffers and with them the range: a range a provider's
  // parameters set would be gone from the very reads it was set for. It is read out as
  // values, not bytes, and set again on the table as opened.
  std::vector<Value> start, end;
  const bool ranged = Active() && cursor_ != nullptr && cursor_->IsRangeActive();
  if (ranged) ReadRangeInForce(start, end);
  TVelDataSet::PSReset();
  if (ranged && Active()) SetRange(start, end);
}

}  // namespace vel
