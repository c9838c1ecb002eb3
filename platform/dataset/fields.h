#pragma once
// Field and index definitions, typed fields and parameters of the dataset contract.
//
// A TField is a view of one column of its dataset's active record: every read and write
// goes through the dataset (TDataSet::GetFieldValue / SetFieldValue), which knows where
// the record is. The dataset owns its fields; a field never outlives it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/value.h"

namespace platform::dataset {

class TDataSet;

// True when the names are equal with ASCII letters folded (Thai has no case).
bool SameName(std::string_view a, std::string_view b);
// Splits "A;B; C" at ";" with blanks around each name dropped; empty names are skipped.
std::vector<std::string> SplitFieldNames(std::string_view names);

class TFieldDef {
 public:
  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;
  bool Required = false;
  int32_t FieldNo = 0;  // 1-based position
};

class TFieldDefs {
 public:
  TFieldDef& Add(const std::string& name, TFieldType type, int32_t size = 0,
                 bool required = false);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TFieldDef& operator[](int32_t i) const { return *items_.at(static_cast<size_t>(i)); }
  // -1 when absent (letter case ignored).
  int32_t IndexOf(std::string_view name) const;
  // "Field 'X' not found" when absent.
  TFieldDef& Find(std::string_view name) const;
  void Clear() { items_.clear(); }
  bool Updated = false;

 private:
  std::vector<std::unique_ptr<TFieldDef>> items_;
};

class TIndexDef {
 public:
  std::string Name;
  std::string Fields;         // "A;B"
  std::string DescFields;     // columns sorted descending
  std::string CaseInsFields;  // columns compared ignoring case
  uint8_t Options = 0;        // TIndexOption bits
};

class TIndexDefs {
 public:
  TIndexDef& Add(const std::string& name, const std::string& fields, uint8_t options);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TIndexDef& operator[](int32_t i) const { return *items_.at(static_cast<size_t>(i)); }
  // nullptr when absent (letter case ignored).
  TIndexDef* FindByName(std::string_view name) const;
  // The first index whose leading columns are the given fields ("A;B"), nullptr when none.
  TIndexDef* GetIndexForFields(std::string_view fields, bool case_insensitive = false) const;
  void Clear() { items_.clear(); }
  bool Updated = false;

 private:
  std::vector<std::unique_ptr<TIndexDef>> items_;
};

class TField {
 public:
  TField(TDataSet* dataset, std::string name, TFieldType type, int32_t size,
         TFieldKind kind = TFieldKind::fkData);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  int32_t Size() const { return size_; }
  TFieldKind FieldKind() const { return kind_; }
  TDataSet* DataSet() const { return dataset_; }
  bool IsBlob() const { return IsBlobFieldType(type_); }
  bool IsCalculated() const { return kind_ != TFieldKind::fkData; }

  Value GetValue() const;
  void SetValue(const Value& value);
  bool IsNull() const { return GetValue().IsNull(); }
  void Clear() { SetValue(Value::Null()); }

  std::string AsString() const;
  void SetAsString(std::string_view text);
  int32_t AsInteger() const { return GetValue().AsInteger(); }
  void SetAsInteger(int32_t v) { SetValue(Value::Int(v)); }
  int64_t AsLargeInt() const { return GetValue().AsLargeInt(); }
  void SetAsLargeInt(int64_t v) { SetValue(Value::Int(v)); }
  double AsFloat() const { return GetValue().AsFloat(); }
  void SetAsFloat(double v) { SetValue(Value::Float(v)); }
  double AsCurrency() const { return GetValue().AsFloat(); }
  void SetAsCurrency(double v) { SetValue(Value::Currency(v)); }
  double AsDateTime() const { return GetValue().AsDateTime(); }
  void SetAsDateTime(double v) { SetValue(Value::DateTime(v)); }
  bool AsBoolean() const { return GetValue().AsBoolean(); }
  void SetAsBoolean(bool v) { SetValue(Value::Bool(v)); }

  int32_t FieldNo = 0;  // 1-based position among the data fields; 0 for calculated fields
  int32_t Index = 0;    // position in the dataset's field list
  bool Required = false;
  bool ReadOnly = false;
  bool Modified = false;
  // Runs after each change of the field's value.
  std::function<void(TField&)> OnChange;
  // Runs before a value is written to a data field, the field reading as the value offered;
  // a handler that raises refuses the write and the record keeps what it held.
  std::function<void(TField&)> OnValidate;
  // Runs OnValidate on the value about to be written (the dataset calls it).
  void Validate(const Value& value);

 private:
  TDataSet* dataset_;
  std::string name_;
  TFieldType type_;
  int32_t size_;
  TFieldKind kind_;
  // The value OnValidate is judging, read in place of the stored one while it runs.
  const Value* validating_ = nullptr;
};

enum class TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  std::string Name;
  TFieldType DataType = ftUnknown;
  TParamType ParamType = TParamType::ptInput;
  Value Value_;

  bool IsNull() const { return Value_.IsNull(); }
  void Clear() { Value_ = Value::Null(); }
  const Value& GetValue() const { return Value_; }
  void SetValue(const Value& v) { Value_ = v; }
  std::string AsString() const { return Value_.AsString(); }
  void SetAsString(std::string v);
  int32_t AsInteger() const { return Value_.AsInteger(); }
  void SetAsInteger(int32_t v);
  int64_t AsLargeInt() const { return Value_.AsLargeInt(); }
  void SetAsLargeInt(int64_t v);
  double AsFloat() const { return Value_.AsFloat(); }
  void SetAsFloat(double v);
  double AsCurrency() const { return Value_.AsFloat(); }
  void SetAsCurrency(double v);
  double AsDateTime() const { return Value_.AsDateTime(); }
  void SetAsDateTime(double v);
  bool AsBoolean() const { return Value_.AsBoolean(); }
  void SetAsBoolean(bool v);
};

class TParams {
 public:
  TParam& Add(const std::string& name, TFieldType type = ftUnknown);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TParam& operator[](int32_t i) const { return *items_.at(static_cast<size_t>(i)); }
  // nullptr when absent (letter case ignored).
  TParam* FindParam(std::string_view name) const;
  // "Parameter 'X' not found" when absent.
  TParam& ParamByName(std::string_view name) const;
  void Clear() { items_.clear(); }
  // Copies names, types and values.
  void Assign(const TParams& other);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace platform::dataset
