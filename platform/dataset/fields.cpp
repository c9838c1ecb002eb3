/*
 * Carries out name matching, the definition lists, typed field access and parameters for datasets.
 * Definition, index and parameter lookups all compare through SameName and scan in the order
 * added, so the first of two equal names wins. A field holds no value of its own: its typed
 * readers funnel into GetValue and its typed writers into SetValue, and both hand over to the
 * dataset. The exception is a running validation, when reads return the value being offered.
 * Parameters do keep their value themselves, beside a type that the first typed setter may fill
 * in.
 */
#include "platform/dataset/fields.h"

#include "platform/dataset/dataset.h"
#include "platform/text/date_text.h"

namespace platform::dataset {

namespace {
// Only a to z change; every other byte, including those of multi-byte characters, must match
// exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  // The loop below indexes b by a's length, so unequal lengths have to leave here.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> out;
  size_t start = 0;
  // "A;B; C" has length 6: start goes 0, 2, 4, then 7, which ends the loop. With "A;" start
  // reaches 2, equal to the length; substr still allows that and gives an empty name, which is
  // skipped.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = Trim(names.substr(start, end - start));
    if (!name.empty()) out.emplace_back(name);
    start = end + 1;
  }
  return out;
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int32_t size,
                           bool required) {
  auto def = std::make_unique<TFieldDef>();
  def->Name = name;
  def->DataType = type;
  def->Size = size;
  def->Required = required;
  // Taken before the push, so the first definition gets 1.
  def->FieldNo = Count() + 1;
  items_.push_back(std::move(def));
  // The list holds pointers, so this reference survives later Adds, until Clear.
  return *items_.back();
}

int32_t TFieldDefs::IndexOf(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameName(items_[i]->Name, name)) return i;
  return -1;
}

TFieldDef& TFieldDefs::Find(std::string_view name) const {
  const int32_t i = IndexOf(name);
  if (i < 0) throw EDatabaseError("Field '" + std::string(name) + "' not found");
  return *items_[i];
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, uint8_t options) {
  auto def = std::make_unique<TIndexDef>();
  def->Name = name;
  def->Fields = fields;
  def->Options = options;
  items_.push_back(std::move(def));
  return *items_.back();
}

TIndexDef* TIndexDefs::FindByName(std::string_view name) const {
  for (const auto& def : items_)
    if (SameName(def->Name, name)) return def.get();
  return nullptr;
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool case_insensitive) const {
  const std::vector<std::string> wanted = SplitFieldNames(fields);
  if (wanted.empty()) return nullptr;
  for (const auto& def : items_) {
    // Skips an index only when case-insensitivity is asked for and the index lacks it; without
    // that request either kind is accepted.
    if (case_insensitive != ((def->Options & ixCaseInsensitive) != 0) && case_insensitive)
      continue;
    const std::vector<std::string> have = SplitFieldNames(def->Fields);
    if (have.size() < wanted.size()) continue;
    bool match = true;
    // Order counts: "A;B" matches an index on "A;B;C" but not one on "B;A". The size check above
    // keeps have[i] in range.
    for (size_t i = 0; i < wanted.size() && match; ++i) match = SameName(have[i], wanted[i]);
    if (match) return def.get();
  }
  return nullptr;
}

TField::TField(TDataSet* dataset, std::string name, TFieldType type, int32_t size,
               TFieldKind kind)
    : dataset_(dataset), name_(std::move(name)), type_(type), size_(size), kind_(kind) {}

Value TField::GetValue() const {
  if (validating_) return *validating_;
  return dataset_->GetFieldValue(*this);
}

void TField::Validate(const Value& value) {
  if (!OnValidate) return;
  // The field reads as stored again however the handler ends.
  struct Restore {
    const Value*& slot;
    // The earlier pointer, not simply null, so a nested validation of the same field hands back to
    // the outer one.
    const Value* before;
    ~Restore() { slot = before; }
  } restore{validating_, validating_};
  // Points at the caller's value without copying it, so that value must live until the handler
  // returns.
  validating_ = &value;
  OnValidate(*this);
}

void TField::SetValue(const Value& value) { dataset_->SetFieldValue(*this, value); }

std::string TField::AsString() const {
  const Value v = GetValue();
  // Null reads as empty text, so callers that must tell the two apart need IsNull.
  if (v.IsNull()) return std::string();
  switch (type_) {
    case ftDate:
      return text::DateToStr(v.AsDateTime());
    case ftTime:
      return text::TimeToStr(v.AsDateTime());
    default:
      return v.AsString();
  }
}

void TField::SetAsString(std::string_view text) {
  const Value t = Value::Text(std::string(text));
  switch (type_) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      // Empty text clears the field instead of being converted, here and for the other numeric,
      // boolean and date types. A lone blank is not empty and does go to the conversion.
      SetValue(text.empty() ? Value::Null() : Value::Int(t.AsLargeInt()));
      break;
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
      SetValue(text.empty() ? Value::Null() : Value::Float(t.AsFloat()));
      break;
    case ftCurrency:
      SetValue(text.empty() ? Value::Null() : Value::Currency(t.AsFloat()));
      break;
    case ftBoolean:
      SetValue(text.empty() ? Value::Null() : Value::Bool(t.AsBoolean()));
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      SetValue(text.empty() ? Value::Null() : Value::DateTime(t.AsDateTime()));
      break;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
      // Binary types take the characters unchanged, and empty input is not turned into Null here.
      SetValue(Value::Bytes(std::string(text)));
      break;
    default:
      SetValue(t);
  }
}

void TParam::SetAsString(std::string v) {
  // Only an undeclared type is filled in, in all these setters. SetAsInteger(5) followed by
  // SetAsString("x") leaves DataType at ftInteger with a text value.
  if (DataType == ftUnknown) DataType = ftString;
  Value_ = Value::Text(std::move(v));
}
void TParam::SetAsInteger(int32_t v) {
  if (DataType == ftUnknown) DataType = ftInteger;
  Value_ = Value::Int(v);
}
void TParam::SetAsLargeInt(int64_t v) {
  if (DataType == ftUnknown) DataType = ftLargeint;
  Value_ = Value::Int(v);
}
void TParam::SetAsFloat(double v) {
  if (DataType == ftUnknown) DataType = ftFloat;
  Value_ = Value::Float(v);
}
void TParam::SetAsCurrency(double v) {
  if (DataType == ftUnknown) DataType = ftCurrency;
  Value_ = Value::Currency(v);
}
void TParam::SetAsDateTime(double v) {
  if (DataType == ftUnknown) DataType = ftDateTime;
  Value_ = Value::DateTime(v);
}
void TParam::SetAsBoolean(bool v) {
  if (DataType == ftUnknown) DataType = ftBoolean;
  Value_ = Value::Bool(v);
}

TParam& TParams::Add(const std::string& name, TFieldType type) {
  auto p = std::make_unique<TParam>();
  p->Name = name;
  p->DataType = type;
  items_.push_back(std::move(p));
  return *items_.back();
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& p : items_)
    if (SameName(p->Name, name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (!p) throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
  return *p;
}

void TParams::Assign(const TParams& other) {
  items_.clear();
  for (const auto& p : other.items_) {
    TParam& copy = Add(p->Name, p->DataType);
    // Add sets only name and type. The value is assigned directly, so a parameter of unknown type
    // stays unknown.
    copy.ParamType = p->ParamType;
    copy.Value_ = p->Value_;
  }
}

}  // namespace platform::dataset
