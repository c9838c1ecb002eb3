#include "engine/sql/algebra/algebra.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/stack_depth.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/algebra/join_key_groups.h"
#include "engine/sql/algebra/row_arena.h"
#include "engine/sql/expr/expr_aggregated.h"
#include "platform/text/thai_collation.h"

namespace vel {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool Truth(TVelVariant& value) {
  if (value.IsNull()) return false;
  return value.GetAsBoolean();
}

void CopyValue(TVelVariant& target, const TVelVariant& source) {
  target.Clear(stNone);
  target.Assign(source, true);
}

// Makes every Name unique in column order: A, A_1, A_12, ... as the second, third ...
// column called A.
void MakeNamesUnique(std::vector<TVelFieldLink>& fields) {
  for (size_t i = 1; i < fields.size(); ++i) {
    auto taken = [&](const std::string& name) {
      for (size_t j = 0; j < i; ++j) {
        if (SameName(fields[j].Name, name)) return true;
      }
      return false;
    };
    if (!taken(fields[i].Name)) continue;
    fields[i].Name += "_1";
    int next = 2;
    while (taken(fields[i].Name)) fields[i].Name += std::to_string(next++);
  }
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

namespace {

// Whether the column bears the name (its own or its source's, not a DisplayName an alias
// gave it), of the table when one is given.
bool NamedBy(const TVelFieldLink& field, std::string_view column_name,
             std::string_view table_name) {
  return (table_name.empty() || QualifiedBy(field, table_name)) &&
         (SameName(field.SourceName, column_name) || SameName(field.Name, column_name));
}

}  // namespace

int CompareValues(const TVelVariant& a, const TVelVariant& b) {
  switch (a.Compare(b, false, false, false)) {
    case crLess:
      return -1;
    case crGreater:
      return 1;
    default:
      return 0;
  }
}

size_t HashValue(const TVelVariant& value) {
  if (value.IsNull()) return 0;
  const auto* data = static_cast<const char*>(value.Data());
  const TVelStorageType type = value.DataType();
  if (IsStringDataType(type) && !IsWideStringDataType(type)) {
    return std::hash<std::string_view>()(
        std::string_view(data, strnlen(data, static_cast<size_t>(value.Size()))));
  }
  if (IsWideStringDataType(type)) {
    // The characters' bytes up to the zero character: a value may sit at an odd address in
    // its memory-manager block, so it is never read as char16_t in place. Two wide texts
    // compare equal only when their characters are the same (the comparison neither folds
    // case here nor trims), so equal texts hash equal.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t length = 0;
    while (length * 2 + 1 < static_cast<size_t>(value.Size()) &&
           (bytes[2 * length] | bytes[2 * length + 1]) != 0) {
      ++length;
    }
    return std::hash<std::string_view>()(std::string_view(data, 2 * length));
  }
  if (value.IsNumeric() || type == stCurrency) {
    // Numbers that compare equal hash equal, whatever their type (and 0 with -0).
    const double number = value.GetAsDouble();
    return number == 0 ? 0 : std::hash<double>()(number);
  }
  return std::hash<std::string_view>()(std::string_view(data, static_cast<size_t>(value.Size())));
}

size_t HashRow(const TVelAORow& row, const std::vector<int32_t>& columns) {
  size_t hash = 0;
  for (int32_t column : columns) hash = CombineHash(hash, HashValue(row[column]));
  return hash;
}

int CompareRows(const TVelAORow& a, const TVelAORow& b, const std::vector<int32_t>& columns_a,
                const std::vector<int32_t>& columns_b) {
  for (size_t k = 0; k < columns_a.size(); ++k) {
    const int c = CompareValues(a[columns_a[k]], b[columns_b[k]]);
    if (c != 0) return c;
  }
  return 0;
}

namespace {
// What the C library adds to every block it hands out, and the engine's guards.
constexpr int64_t kBlockOverhead = 16 + 13;
// A distinct key's place in a hash map: its node and bucket.
constexpr int64_t kKeyBucketBytes = 64;
}  // namespace

int64_t RowBytes(const TVelAORow& row) {
  auto bytes = static_cast<int64_t>(sizeof(TVelAORow) + kBlockOverhead +
                                    row.capacity() * sizeof(TVelVariant));
  for (const TVelVariant& value : row) {
    if (value.HasBlock()) bytes += value.Size() + kBlockOverhead;
  }
  return bytes;
}


// ---- TVelAO

TVelAO::TVelAO(std::unique_ptr<TVelAO> left, std::unique_ptr<TVelAO> right)
    : Left(std::move(left)), Right(std::move(right)) {}

TVelAO::~TVelAO() = default;

int32_t TVelAO::AddComputedField(TVelExprNode* expression, const std::string& name) {
  TVelFieldLink field;
  field.Name = name;
  field.SourceName = name;
  field.DisplayName = name;
  field.Hidden = false;
  field.Expression = expression;
  field.IsAggregated = expression->IsAggregated();
  Fields.push_back(std::move(field));
  const auto number = static_cast<int32_t>(Fields.size()) - 1;
  // The type is known once the expression is bound to this operator.
  BindComputedField(number);
  Fields[number].DataType = expression->GetDataType();
  Fields[number].Size = expression->GetDataSize();
  Fields[number].Precision = expression->GetPrecision();
  return number;
}

void TVelAO::CopyInputFields(const TVelAO& input) {
  for (const TVelFieldLink& source : input.Fields) {
    TVelFieldLink field = source;
    field.Expression = nullptr;
    field.IsAggregated = false;
    field.Hidden = true;
    Fields.push_back(std::move(field));
  }
}

void TVelAO::Open(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor) {
  BindTree(outer_op, outer_cursor);
  FillTree();
}

void TVelAO::OpenStreaming(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor,
                           const TVelAORowSink& sink) {
  BindTree(outer_op, outer_cursor);
  Produce(sink);
}

void TVelAO::OpenPacked(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor) {
  pack_ = true;
  Packed = std::make_unique<TVelPackedRows>(Fields.size());
  {
    CleanupOnFailure undo([&] {
      pack_ = false;
      Packed.reset();
    });
    Open(outer_op, outer_cursor);
  }
  pack_ = false;
}

void TVelAO::MarkAllUsed() {
  for (const TVelFieldLink& field : Fields) MarkUsed(field);
  if (Left) Left->MarkAllUsed();
  if (Right) Right->MarkAllUsed();
}

void TVelAO::BindTree(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor) {
  CheckStackLeft();  // the last guard of the binding and the filling (stack_depth.h)
  outer_op_ = outer_op;
  outer_cursor_ = outer_cursor;
  if (Left) Left->BindTree(outer_op, outer_cursor);
  if (Right) Right->BindTree(outer_op, outer_cursor);
  Bind();
}

void TVelAO::FillTree() {
  CheckStackLeft();
  if (Left && !StreamsLeft()) Left->FillTree();
  if (Right) Right->FillTree();
  ClearRows(*this);
  stopped_ = false;
  Fill();
  current_ = nullptr;
  // The inputs' rows are in this operator's rows now.
  if (Left) ClearRows(*Left);
  if (Right) ClearRows(*Right);
}

void TVelAO::Produce(const TVelAORowSink& sink) {
  sink_ = &sink;
  {
    CleanupOnFailure undo([&] { sink_ = nullptr; });
    FillTree();
  }
  sink_ = nullptr;
}

bool TVelAO::Output(TVelAORow& row) {
  if (stopped_) return false;
  if (sink_ != nullptr) {
    if (!(*sink_)(row)) stopped_ = true;
    return !stopped_;
  }
  if (pack_) {
    Packed->Append(row);
    return true;
  }
  rows_charge_.Add(RowBytes(row));
  Rows.push_back(std::move(row));
  return true;
}

void TVelAO::ClearRows(TVelAO& op) {
  op.Rows.clear();
  op.Rows.shrink_to_fit();
  op.rows_charge_.Clear();
}

void TVelAO::Bind() {
  for (TVelExprNode* condition : Conditions) {
    condition->AssignAO(this, outer_op_, outer_cursor_);
    condition->Prepare();
  }
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (Fields[i].Expression != nullptr) BindComputedField(static_cast<int32_t>(i));
  }
}

void TVelAO::BindComputedField(int32_t number) {
  binding_field_ = number;
  CleanupOnFailure undo([&] { binding_field_ = -1; });
  Fields[number].Expression->AssignAO(this, outer_op_, outer_cursor_);
  Fields[number].Expression->Prepare();
  binding_field_ = -1;
}

void TVelAO::ComputeFields(TVelAORow& row) {
  current_ = &row;
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (Fields[i].Expression == nullptr) continue;
    CopyValue(row[i], Fields[i].Expression->GetValue());
  }
}

bool TVelAO::Accept(const std::vector<TVelExprNode*>& conditions) {
  for (TVelExprNode* condition : conditions) {
    if (!Truth(condition->GetValue())) return false;
  }
  return true;
}

TVelVariant TVelAO::NullOf(const TVelFieldLink& field) {
  return TVelVariant(SQLTypeToStorageType(field.DataType));
}

void TVelAO::CollectLeaves(std::vector<TVelAOTable*>& leaves) {
  if (IsTableLeaf()) leaves.push_back(static_cast<TVelAOTable*>(this));
  if (Left) Left->CollectLeaves(leaves);
  if (Right) Right->CollectLeaves(leaves);
}

std::vector<int32_t> TVelAO::FindFields(std::string_view column_name,
                                        std::string_view table_name, bool keep_hidden,
                                        bool unhide) {
  std::vector<int32_t> found;
  bool input_found = false;
  // An input column's own name first; only without one the DisplayName a plain item's
  // alias gave an input column (SELECT k AS id, id * 2 AS h reads t.id).
  bool input_named = false;
  for (size_t i = 0; i < Fields.size(); ++i) {
    const TVelFieldLink& field = Fields[i];
    if (static_cast<int32_t>(i) != binding_field_ && field.Expression == nullptr &&
        NamedBy(field, column_name, table_name)) {
      input_named = true;
      break;
    }
  }
  for (size_t i = 0; i < Fields.size(); ++i) {
    const TVelFieldLink& field = Fields[i];
    // A computed column's expression never reads the column itself.
    if (static_cast<int32_t>(i) == binding_field_) continue;
    const bool match =
        NamedBy(field, column_name, table_name) ||
        (table_name.empty() && !input_named && !field.DisplayName.empty() &&
         (SameName(field.DisplayName, column_name) ||
          std::any_of(field.MoreAliases.begin(), field.MoreAliases.end(),
                      [&](const std::string& alias) { return SameName(alias, column_name); })));
    if (!match) continue;
    found.push_back(static_cast<int32_t>(i));
    if (field.Expression == nullptr) input_found = true;
  }
  // A name an input column and a computed column share reads the input column, not the
  // alias an item gave its value: in a select-list expression (SELECT w + 1 AS w, w * 2 AS
  // x: both read the column), in HAVING and in a subquery (SUM(w) AS w ... HAVING SUM(w) >
  // 3 sums the column), so that it never falls through to an outer column of the name.
  // Computed columns alone that share it are read as the first of them (the earliest item
  // of the alias); an input column an earlier plain item's alias named comes before them,
  // since only the first item of an alias gives it (TVelSQLSelect::CreateAO).
  if (input_found) {
    std::erase_if(found, [&](int32_t i) { return Fields[i].Expression != nullptr; });
  } else if (found.size() > 1) {
    found.resize(1);
  }
  for (int32_t i : found) {
    TVelFieldLink& field = Fields[i];
    if (marking_) MarkUsed(field);
    if (unhide && !keep_hidden) field.Hidden = false;
  }
  return found;
}

int32_t TVelAO::CountSourceColumns(std::string_view column_name, std::string_view table_name) {
  int32_t count = 0;
  for (const TVelFieldLink& field : Fields) {
    if (field.Expression == nullptr && NamedBy(field, column_name, table_name)) ++count;
  }
  return count;
}

TVelSQLType TVelAO::GetFieldDataType(int32_t field_no) const {
  if (field_no < 0 || field_no >= static_cast<int32_t>(Fields.size())) {
    RaiseFmt(kErrInvalidFieldNumberGetFieldDataType, {field_no, static_cast<int>(Fields.size())});
  }
  return Fields[field_no].DataType;
}

int32_t TVelAO::GetFieldSize(int32_t field_no) const {
  if (field_no < 0 || field_no >= static_cast<int32_t>(Fields.size())) {
    RaiseFmt(kErrInvalidFieldNumberGetFieldSize, {field_no, static_cast<int>(Fields.size())});
  }
  return Fields[field_no].Size;
}

int32_t TVelAO::GetFieldPrecision(int32_t field_no) const {
  if (field_no < 0 || field_no >= static_cast<int32_t>(Fields.size())) {
    RaiseFmt(kErrInvalidFieldNumberGetFieldPrecision, {field_no, static_cast<int>(Fields.size())});
  }
  return Fields[field_no].Precision;
}

void TVelAO::GetFieldValue(TVelVariant& value, int32_t field_no) {
  if (field_no < 0 || field_no >= static_cast<int32_t>(Fields.size())) {
    RaiseFmt(kErrInvalidFieldNumber, {field_no, static_cast<int>(Fields.size())});
  }
  value.Clear(stNone);
  if (current_ == nullptr) {
    value.Clear(SQLTypeToStorageType(Fields[field_no].DataType));
    return;
  }
  // The row read may be shorter than this operator's columns: a grouping operator folds its
  // aggregates over its input's rows, which lack the columns it computes. A column the row
  // does not hold is an error, never a read past the row.
  if (field_no >= static_cast<int32_t>(current_->size())) {
    RaiseFmt(kErrInvalidFieldNumber, {field_no, static_cast<int>(current_->size())});
  }
  value.Assign((*current_)[field_no], false);
}

// ---- TVelAOTable

TVelAOTable::TVelAOTable(std::unique_ptr<TVelAOSource> source, const std::string& table_name,
                         const std::string& alias)
    : TVelAO(nullptr, nullptr), source_(std::move(source)) {
  for (const TVelAOColumnInfo& column : source_->Columns()) {
    TVelFieldLink field;
    field.Name = column.Name;
    field.SourceName = column.Name;
    field.TableName = table_name;
    field.Alias = alias;
    field.DataType = column.DataType;
    field.Size = column.Size;
    field.Precision = column.Precision;
    field.Used = std::make_shared<bool>(false);
    Fields.push_back(std::move(field));
  }
}

void TVelAOTable::Fill() {
  // Only conditions on this table's own columns can go to its cursor; a part naming an
  // outer query's column (or holding a subquery) is evaluated here, against the row.
  std::vector<TVelExprNode*> own, remaining;
  marking_ = false;
  for (TVelExprNode* condition : Conditions) {
    (condition->CanAssign(this, nullptr, nullptr) ? own : remaining).push_back(condition);
  }
  marking_ = true;
  for (TVelExprNode* condition : source_->TakeConditions(own)) remaining.push_back(condition);
  // The conditions evaluated here need their columns read; those the cursor took do not.
  for (TVelExprNode* condition : remaining) {
    condition->AssignAO(this, outer_op_, outer_cursor_);
    condition->Prepare();
  }
  const size_t count = Fields.size();
  TVelAORow row;
  std::vector<int32_t> read;
  for (size_t i = 0; i < count; ++i) {
    if (*Fields[i].Used) read.push_back(static_cast<int32_t>(i));
  }
  auto fresh_row = [&] {
    TVelAORow fresh(count);
    for (size_t i = 0; i < count; ++i) {
      if (!*Fields[i].Used) fresh[i] = NullOf(Fields[i]);
    }
    return fresh;
  };
  row = fresh_row();
  source_->ReadColumns(read);
  for (source_->First(); !source_->Eof(); source_->Next()) {
    // A consumer that took the row leaves it empty; values it moved out are read again.
    if (row.size() != count) row = fresh_row();
    for (int32_t i : read) source_->GetValue(i, row[i]);
    current_ = &row;
    if (!Accept(remaining)) continue;
    if (!Output(row)) break;
  }
}

void TVelAOTable::Bind() {
  // The leaf's own conditions mark the columns they read only if they stay with the leaf
  // (Fill decides).
  marking_ = false;
  TVelAO::Bind();
  marking_ = true;
}

// ---- TVelAODerived

TVelAODerived::TVelAODerived(std::unique_ptr<TVelAO> input, const std::string& alias)
    : TVelAO(std::move(input), nullptr) {
  for (const TVelFieldLink& source : Left->Fields) {
    TVelFieldLink field = source;
    field.Name = OutputName(source);
    field.SourceName = field.Name;
    field.DisplayName.clear();
    field.MoreAliases.clear();
    field.TableName = alias;
    field.Alias = alias;
    field.Hidden = true;
    field.Expression = nullptr;
    field.IsAggregated = false;
    Fields.push_back(std::move(field));
  }
  MakeNamesUnique(Fields);
}

void TVelAODerived::Fill() {
  Left->Produce([&](TVelAORow& row) {
    current_ = &row;
    return !Accept() || Output(row);
  });
}

// ---- TVelAOFinal

TVelAOFinal::TVelAOFinal(std::unique_ptr<TVelAO> input, std::vector<int32_t> projection,
                         const std::vector<std::string>& names)
    : TVelAO(std::move(input), nullptr), projection_(std::move(projection)) {
  for (size_t k = 0; k < projection_.size(); ++k) {
    TVelFieldLink field = Left->Fields[projection_[k]];
    field.Expression = nullptr;
    field.IsAggregated = false;
    field.Hidden = false;
    field.DisplayName = names[k];
    field.MoreAliases.clear();
    Fields.push_back(std::move(field));
  }
}

namespace {

// The ORDER BY keys of kept rows, taken out once per row so that a sort compares them
// without walking the rows. A row's keys are one run of bytes: per key a tag, the storage
// type, and then a text's collation key (plain byte order is the collation's order, and
// equal keys are equal texts) or any other value's own bytes, compared as a value that
// borrows them. Only two texts of different types are compared through the kept rows.
// Keys are looked up by the row's number; a row costs its bytes and one pointer.
class TVelSortKeys {
 public:
  // value_of(row, slot, value) reads a value of a kept row (for texts of two types).
  using ValueOf = std::function<void(size_t, size_t, TVelVariant&)>;
  TVelSortKeys(const std::vector<std::pair<size_t, bool>>& keys, ValueOf value_of)
      : keys_(keys), value_of_(std::move(value_of)) {}

  // row: a view of kept row number Count() (its values are copied into the keys).
  void Add(const TVelAORow& row) {
    size_t bytes = 0;
    collated_.resize(keys_.size());
    for (size_t k = 0; k < keys_.size(); ++k) {
      const TVelVariant& value = row[keys_[k].first];
      bytes += 2 + 5;
      if (value.IsNull()) continue;
      if (IsText(value.DataType())) {
        const auto* text = static_cast<const char*>(value.Data());
        const size_t length =
            value.Size() >= 1 ? strnlen(text, static_cast<size_t>(value.Size())) : strlen(text);
        collated_[k] = platform::text::ThaiSortKey(std::string_view(text, length), false);
        bytes += collated_[k].size();
      } else {
        bytes += static_cast<size_t>(std::max(value.Size(), 0));
      }
    }
    uint8_t* start = bytes_.Take(bytes);
    uint8_t* at = start;
    for (size_t k = 0; k < keys_.size(); ++k) {
      const TVelVariant& value = row[keys_[k].first];
      const TVelStorageType type = value.DataType();
      at[1] = static_cast<uint8_t>(type);
      if (value.IsNull()) {
        at[0] = kNull;
        at += 2;
        continue;
      }
      const bool text = IsText(type);
      at[0] = text ? kText : kValue;
      const uint8_t* data = text ? reinterpret_cast<const uint8_t*>(collated_[k].data())
                                 : static_cast<const uint8_t*>(value.Data());
      const auto size = static_cast<uint32_t>(text ? collated_[k].size()
                                                   : static_cast<size_t>(std::max(value.Size(), 0)));
      at = PutSize(at + 2, size);
      if (size > 0) std::memcpy(at, data, size);
      at += size;
    }
    bytes_.GiveBack(bytes - static_cast<size_t>(at - start));
    at_.push_back(start);
    charge_.Add(static_cast<int64_t>(sizeof(const uint8_t*)));
  }
  // Row a's keys against row b's: -1, 0 or 1, descending keys turned.
  int Compare(size_t a, size_t b) const {
    const uint8_t* x = at_[a];
    const uint8_t* y = at_[b];
    for (size_t k = 0; k < keys_.size(); ++k) {
      uint32_t x_size = 0, y_size = 0;
      const uint8_t* x_data = x[0] == kNull ? x + 2 : GetSize(x + 2, x_size);
      const uint8_t* y_data = y[0] == kNull ? y + 2 : GetSize(y + 2, y_size);
      int c;
      if (x[0] == kText && y[0] == kText && x[1] == y[1]) {
        const uint32_t n = std::min(x_size, y_size);
        c = n > 0 ? std::memcmp(x_data, y_data, n) : 0;
        if (c == 0) c = (x_size > n) - (y_size > n);
        c = (c > 0) - (c < 0);
      } else {
        c = CompareValues(Borrow(x, x_data, x_size, a, k, left_),
                          Borrow(y, y_data, y_size, b, k, right_));
      }
      if (c != 0) return keys_[k].second ? -c : c;
      x = x_data + x_size;
      y = y_data + y_size;
    }
    return 0;
  }
  void Clear() {
    at_.clear();
    at_.shrink_to_fit();
    bytes_.Clear();
    charge_.Clear();
  }

 private:
  static constexpr uint8_t kNull = 0, kText = 1, kValue = 2;
  static bool IsText(TVelStorageType type) { return type == stString || type == stChar; }
  static uint8_t* PutSize(uint8_t* at, uint32_t n) {
    while (n >= 0x80) {
      *at++ = static_cast<uint8_t>(n | 0x80);
      n >>= 7;
    }
    *at++ = static_cast<uint8_t>(n);
    return at;
  }
  static const uint8_t* GetSize(const uint8_t* at, uint32_t& n) {
    n = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t byte = *at++;
      n |= static_cast<uint32_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return at;
    }
  }
  // The value of key k of a row: a null or a value borrowing the key's bytes; a text (met
  // by a value of another type) as the kept row holds it.
  const TVelVariant& Borrow(const uint8_t* key, const uint8_t* data, uint32_t size, size_t row,
                            size_t k, TVelVariant& value) const {
    const auto type = static_cast<TVelStorageType>(key[1]);
    if (key[0] == kNull) {
      value.Clear(type);
    } else if (key[0] == kText) {
      value.Clear(stNone);
      value_of_(row, keys_[k].first, value);
    } else {
      value.SetData(data, static_cast<int32_t>(size), false, type);
    }
    return value;
  }
  const std::vector<std::pair<size_t, bool>>& keys_;
  ValueOf value_of_;
  std::vector<const uint8_t*> at_;
  TVelByteArena bytes_;
  TVelQueryCharge charge_;
  std::vector<std::string> collated_;             // Add's collation keys
  mutable TVelVariant left_, right_;  // the values compared
};

// Two kept rows' ORDER BY keys as TVelSortKeys orders them: -1, 0 or 1, descending keys
// turned (texts of one type by the collation, anything else as values).
int CompareSortKeys(const TVelAORow& a, const TVelAORow& b,
                    const std::vector<std::pair<size_t, bool>>& keys) {
  for (const auto& [slot, descending] : keys) {
    const TVelVariant& x = a[slot];
    const TVelVariant& y = b[slot];
    int c;
    const TVelStorageType type = x.DataType();
    if (!x.IsNull() && !y.IsNull() && type == y.DataType() && (type == stString || type == stChar)) {
      const auto text = [](const TVelVariant& v) {
        const auto* data = static_cast<const char*>(v.Data());
        return std::string_view(
            data, v.Size() >= 1 ? strnlen(data, static_cast<size_t>(v.Size())) : strlen(data));
      };
      c = platform::text::ThaiCompare(text(x), text(y), false);
      c = (c > 0) - (c < 0);
    } else {
      c = CompareValues(x, y);
    }
    if (c != 0) return descending ? -c : c;
  }
  return 0;
}

}  // namespace

void TVelAOFinal::Fill() {
  const size_t width = projection_.size();
  // A kept row holds the projected columns, then the ORDER BY columns not projected.
  std::vector<int32_t> slots = projection_;
  std::vector<std::pair<size_t, bool>> keys;
  for (const auto& [column, descending] : OrderBy) {
    const auto found = std::find(projection_.begin(), projection_.end(), column);
    size_t slot = static_cast<size_t>(found - projection_.begin());
    if (found == projection_.end()) {
      slot = slots.size();
      slots.push_back(column);
    }
    keys.emplace_back(slot, descending);
  }
  std::vector<int32_t> distinct_columns(width);
  std::iota(distinct_columns.begin(), distinct_columns.end(), 0);
  const int64_t start = std::max<int64_t>(TopStart, 1);
  // The rows up to the last one TOP keeps (-1: all).
  const int64_t wanted = TopCount >= 0 ? start - 1 + TopCount : -1;

  if (keys.empty() && !Distinct) {
    // Nothing to compare: the rows go on as they come, TOP counting them.
    // An input column wanted in two slots is copied into the first and moved into the last.
    std::vector<bool> move_slot(slots.size());
    for (size_t k = 0; k < slots.size(); ++k) {
      move_slot[k] = std::find(slots.begin() + static_cast<std::ptrdiff_t>(k) + 1, slots.end(),
                               slots[k]) == slots.end();
    }
    int64_t number = 0;
    TVelAORow row(slots.size());
    if (wanted != 0) {
      Left->Produce([&](TVelAORow& input) {
        ++number;
        if (number < start) return true;
        if (row.size() != slots.size()) row.resize(slots.size());
        for (size_t k = 0; k < slots.size(); ++k) {
          if (move_slot[k]) {
            row[k] = std::move(input[slots[k]]);
          } else {
            CopyValue(row[k], input[slots[k]]);
          }
        }
        current_ = &row;
        if (Accept() && !Output(row)) return false;
        return wanted < 0 || number < wanted;
      });
    }
    return;
  }

  // The rows kept packed, in the order they came: a row's number is its place in the
  // input, so ties keep input order.
  TVelRowArena kept;
  // Kept as the result: past what a result keeps in memory, rows wait in a file.
  if (Packing()) kept.SpillPast(TVelPackedRows::BytesInMemory());
  TVelAORow view;
  TVelSortKeys sort_keys(keys, [&kept](size_t row, size_t slot, TVelVariant& value) {
    kept.ViewValue(row, slot, value);
  });
  std::unordered_map<size_t, std::vector<uint32_t>> seen;
  TVelQueryCharge order_charge;
  // While the rows come in the order sorted (rows that a keyed join gives in key order, or
  // an index walk), none has its keys taken out: only the row before is compared.
  bool in_order = wanted < 0 && !Distinct;
  TVelAORow previous;
  std::vector<int32_t> all_slots(slots.size());
  std::iota(all_slots.begin(), all_slots.end(), 0);
  // The numbers of the kept rows in sorted order, the first limit of them (-1: all).
  auto sorted_order = [&](int64_t limit) {
    std::vector<uint32_t> order(kept.Count());
    order_charge.Add(static_cast<int64_t>(order.size() * sizeof(uint32_t)));
    std::iota(order.begin(), order.end(), 0U);
    auto before = [&](uint32_t a, uint32_t b) {
      const int c = sort_keys.Compare(a, b);
      return c != 0 ? c < 0 : a < b;
    };
    if (limit >= 0 && static_cast<size_t>(limit) < order.size()) {
      std::partial_sort(order.begin(), order.begin() + limit, order.end(), before);
      order.resize(static_cast<size_t>(limit));
    } else {
      std::sort(order.begin(), order.end(), before);
    }
    return order;
  };
  if (wanted != 0) {
    Left->Produce([&](TVelAORow& input) {
      if (Distinct) {
        // The first of equal rows stays, in its place.
        std::vector<uint32_t>& bucket = seen[HashRow(input, projection_)];
        for (uint32_t k : bucket) {
          kept.View(k, view, width);
          if (CompareRows(view, input, distinct_columns, projection_) == 0) return true;
        }
        bucket.push_back(static_cast<uint32_t>(kept.Count()));
      }
      const uint32_t n = kept.Append(input, slots);
      if (keys.empty()) return wanted < 0 || static_cast<int64_t>(kept.Count()) < wanted;
      kept.View(n, view);
      if (in_order) {
        if (n == 0 || CompareSortKeys(previous, view, keys) <= 0) {
          previous.swap(view);
          return true;
        }
        // The first row out of order: every row so far gets its keys after all.
        in_order = false;
        for (uint32_t i = 0; i < n; ++i) {
          kept.View(i, previous);
          sort_keys.Add(previous);
        }
        previous.clear();
      }
      sort_keys.Add(view);
      // TOP over ORDER BY holds only the rows that can still be among the first: they are
      // packed again in sorted order, which keeps the order of ties.
      if (wanted > 0 && !Distinct && kept.Count() >= 2 * static_cast<size_t>(wanted) + 1024) {
        const std::vector<uint32_t> first = sorted_order(wanted);
        TVelRowArena fewer;
        for (uint32_t i : first) {
          kept.View(i, view);
          fewer.Append(view, all_slots);
        }
        order_charge.Clear();
        kept = std::move(fewer);
        sort_keys.Clear();
        for (size_t i = 0; i < kept.Count(); ++i) {
          kept.View(i, view);
          sort_keys.Add(view);
        }
      }
      return true;
    });
  }
  seen.clear();
  previous.clear();
  std::vector<uint32_t> order;
  const bool as_kept = keys.empty() || in_order;
  if (!as_kept) order = sorted_order(wanted);
  sort_keys.Clear();
  const size_t count = as_kept ? kept.Count() : order.size();
  const auto end = wanted < 0 ? count : std::min(count, static_cast<size_t>(wanted));
  // Kept as the result: the rows stay where they are, shown in order.
  std::vector<uint32_t> shown;
  TVelAORow row(width);
  for (size_t i = static_cast<size_t>(start - 1); i < end; ++i) {
    const uint32_t n = as_kept ? static_cast<uint32_t>(i) : order[i];
    if (Packing() && Conditions.empty()) {
      shown.push_back(n);
      continue;
    }
    kept.View(n, view, width);
    current_ = &view;
    if (!Accept()) continue;
    if (Packing()) {
      shown.push_back(n);
      continue;
    }
    // What goes on owns its values: the kept rows go with this operator's run.
    for (size_t k = 0; k < width; ++k) CopyValue(row[k], view[k]);
    current_ = &row;
    if (!Output(row)) break;
    if (row.size() != width) row.resize(width);
  }
  current_ = nullptr;
  if (!Packing()) return;
  if (as_kept && shown.size() == kept.Count()) {
    // Every row, in the order kept: no order to hold beside them.
    shown = {};
    Packed = std::make_unique<TVelPackedRows>(std::move(kept), width);
  } else {
    Packed = std::make_unique<TVelPackedRows>(std::move(kept), std::move(shown), width);
  }
}

// ---- TVelAOTableExpr

TVelAOTableExpr::TVelAOTableExpr(std::unique_ptr<TVelAO> input)
    : TVelAO(std::move(input), nullptr) {
  CopyInputFields(*Left);
}

void TVelAOTableExpr::Fill() {
  const size_t input_count = Left->Fields.size();
  const bool computed = Fields.size() > input_count;
  Left->Produce([&](TVelAORow& row) {
    if (computed) {
      row.resize(Fields.size());
      ComputeFields(row);
    }
    current_ = &row;
    const bool more = !Accept() || Output(row);
    // The input's row goes back to it in its own shape.
    if (computed && !row.empty()) row.resize(input_count);
    return more;
  });
}

// ---- TVelAOJoin

TVelAOJoin::TVelAOJoin(std::unique_ptr<TVelAO> left, std::unique_ptr<TVelAO> right, uint8_t type)
    : TVelAO(std::move(left), std::move(right)), type_(type) {
  CopyInputFields(*Left);
  left_count_ = static_cast<int32_t>(Fields.size());
  CopyInputFields(*Right);
  MakeNamesUnique(Fields);
}

void TVelAOJoin::AddKey(int32_t left_column, int32_t right_column) {
  MarkUsed(Left->Fields[left_column]);
  MarkUsed(Right->Fields[right_column]);
  keys_.emplace_back(left_column, right_column);
  if (type_ == kCross) type_ = kInner;
}

void TVelAOJoin::AddHashKey(int32_t left_column, int32_t right_column) {
  MarkUsed(Left->Fields[left_column]);
  MarkUsed(Right->Fields[right_column]);
  hash_keys_.emplace_back(left_column, right_column);
}

void TVelAOJoin::Bind() {
  TVelAO::Bind();
  for (TVelExprNode* condition : on_conditions_) {
    condition->AssignAO(this, outer_op_, outer_cursor_);
    condition->Prepare();
  }
}

void TVelAOHeldRows::Clear() {
  rows.Clear();
  slot_of.clear();
}

std::vector<TVelAORow> TVelAOHeldRows::Views(TVelQueryCharge& charge) const {
  std::vector<TVelAORow> views(rows.Count());
  for (size_t i = 0; i < views.size(); ++i) {
    rows.View(i, views[i]);
    charge.Add(RowBytes(views[i]));
  }
  return views;
}

std::vector<int32_t> TVelAOHeldRows::Slots(const std::vector<int32_t>& columns) const {
  std::vector<int32_t> slots;
  slots.reserve(columns.size());
  for (int32_t column : columns) slots.push_back(slot_of[column]);
  return slots;
}

void TVelAOJoin::Hold(TVelAO& input, const std::vector<int32_t>& keys, TVelAOHeldRows& held) {
  held.Clear();
  // A column nothing reads is null in every row (its leaf does not read it): it is not
  // kept, and the joined rows get a null for it.
  // The keys come first, so that grouping rows by them reads only the start of each row.
  std::vector<int32_t> columns;
  held.slot_of.assign(input.Fields.size(), -1);
  auto keep = [&](int32_t column) {
    if (held.slot_of[column] >= 0) return;
    held.slot_of[column] = static_cast<int32_t>(columns.size());
    columns.push_back(column);
  };
  for (int32_t key : keys) keep(key);
  for (size_t i = 0; i < input.Fields.size(); ++i) {
    const TVelFieldLink& field = input.Fields[i];
    if (!field.Used || *field.Used) keep(static_cast<int32_t>(i));
  }
  // The values are copied, so the input keeps its row's blocks for its next row.
  input.Produce([&](TVelAORow& row) {
    held.rows.Append(row, columns);
    return true;
  });
}

void TVelAOJoin::PrepareNulls() {
  null_types_.resize(Fields.size());
  for (size_t i = 0; i < Fields.size(); ++i) {
    null_types_[i] = SQLTypeToStorageType(Fields[i].DataType);
  }
}

void TVelAOJoin::FillTree() {
  ClearRows(*this);
  stopped_ = false;
  PrepareNulls();
  std::vector<int32_t> left_keys, right_keys;
  for (const auto& [l, r] : type_ == kCross ? hash_keys_ : keys_) {
    left_keys.push_back(l);
    right_keys.push_back(r);
  }
  {
    CleanupOnFailure undo([&] {
      left_held_.Clear();
      right_held_.Clear();
    });
    if (FillChain() || FillThroughCross()) {
      current_ = nullptr;
      return;
    }
    if (type_ == kCross) {
      // The right input is held; the left one streams past it, so each left row meets the
      // right rows in their order, and nothing of the product is kept.
      Hold(*Right, right_keys, right_held_);
    } else {
      Hold(*Left, left_keys, left_held_);
      auto* leaf = dynamic_cast<TVelAOTable*>(Right.get());
      if (leaf != nullptr && keys_.size() == 1 && (type_ == kInner || type_ == kLeft) &&
          ReadRightByLeftKeys(*leaf) && FillByKeyedReads()) {
        current_ = nullptr;
        left_held_.Clear();
        return;
      }
      Hold(*Right, right_keys, right_held_);
    }
    Fill();
  }
  current_ = nullptr;
  left_held_.Clear();
  right_held_.Clear();
}

TVelAOJoin* TVelAOJoin::KeyedOverCross() {
  if (type_ != kInner || !on_conditions_.empty()) return nullptr;
  auto* cross = dynamic_cast<TVelAOJoin*>(Left.get());
  if (cross == nullptr || cross->type_ != kCross || !cross->hash_keys_.empty() ||
      !cross->Conditions.empty()) {
    return nullptr;
  }
  bool from_left = false, from_right = false;
  for (const auto& key : keys_) (key.first < cross->left_count_ ? from_left : from_right) = true;
  return from_left && from_right ? cross : nullptr;
}

bool TVelAOJoin::FillThroughCross() {
  TVelAOJoin* cross = KeyedOverCross();
  if (cross == nullptr) return false;
  // The keys split by the input of the cross join their left column comes from; each
  // part pairs with the same keys' columns of this join's right input.
  std::vector<int32_t> a_columns, b_columns, c_a_columns, c_b_columns, c_columns;
  for (const auto& [l, r] : keys_) {
    if (l < cross->left_count_) {
      a_columns.push_back(l);
      c_a_columns.push_back(r);
    } else {
      b_columns.push_back(l - cross->left_count_);
      c_b_columns.push_back(r);
    }
    c_columns.push_back(r);
  }
  TVelAOHeldRows a_held, b_held;
  Hold(*cross->Left, a_columns, a_held);
  Hold(*cross->Right, b_columns, b_held);
  Hold(*Right, c_columns, right_held_);
  const TVelRowArena& a_rows = a_held.rows;
  const TVelRowArena& b_rows = b_held.rows;
  const TVelRowArena& c_rows = right_held_.rows;
  const std::vector<int32_t> c_keys = right_held_.Slots(c_columns);
  // The right rows grouped by their whole key, and by each part against the rows of the
  // cross join's inputs with that part.
  TVelJoinKeyGroups by_key(c_keys, c_keys);
  TVelJoinKeyGroups by_a(right_held_.Slots(c_a_columns), a_held.Slots(a_columns));
  TVelJoinKeyGroups by_b(right_held_.Slots(c_b_columns), b_held.Slots(b_columns));
  if (!by_key.AddLeft(c_rows) || !by_a.AddLeft(c_rows) || !by_a.AddRight(a_rows) ||
      !by_b.AddLeft(c_rows) || !by_b.AddRight(b_rows)) {
    // Keys of mixed kinds: the cross join is made and merged as written.
    a_held.Clear();
    b_held.Clear();
    right_held_.Clear();
    return false;
  }
  constexpr uint32_t kNone = TVelJoinKeyGroups::kNone;
  struct Match {
    uint32_t c_first, a_first, b_first;
  };
  std::vector<Match> matches;
  for (uint32_t g = 0; g < by_key.GroupCount(); ++g) {
    const uint32_t c = by_key.FirstLeft(g);
    const uint32_t a_group = by_a.GroupOfLeft(c), b_group = by_b.GroupOfLeft(c);
    if (a_group == kNone || b_group == kNone) continue;
    const uint32_t a = by_a.FirstRight(a_group), b = by_b.FirstRight(b_group);
    if (a != kNone && b != kNone) matches.push_back({c, a, b});
  }
  // Key order, as the keyed join over the whole cross join gives it: the key values of
  // both sides compare equal, so the right rows' values order the keys.
  TVelAORow x_view, y_view;
  std::sort(matches.begin(), matches.end(), [&](const Match& x, const Match& y) {
    c_rows.View(x.c_first, x_view);
    c_rows.View(y.c_first, y_view);
    return CompareRows(x_view, y_view, c_keys, c_keys) < 0;
  });
  // Within a key the cross join's rows come in its order (each a row with every b row),
  // each meeting the right rows of the key in their order.
  TVelAORow& ab = cross->emit_row_;
  cross->PrepareNulls();
  TVelAORow a_view, b_view, c_view;
  for (const Match& m : matches) {
    for (uint32_t a = m.a_first; a != kNone; a = by_a.NextRight(a)) {
      a_rows.View(a, a_view);
      for (uint32_t b = m.b_first; b != kNone; b = by_b.NextRight(b)) {
        b_rows.View(b, b_view);
        cross->FillRow(ab, Side{&a_view, &a_held.slot_of}, Side{&b_view, &b_held.slot_of});
        for (uint32_t c = m.c_first; c != kNone; c = by_key.NextLeft(c)) {
          c_rows.View(c, c_view);
          if (!Emit(Side{&ab, nullptr}, Side{&c_view, &right_held_.slot_of})) {
            right_held_.Clear();
            return true;
          }
        }
      }
    }
  }
  right_held_.Clear();
  return true;
}

bool TVelAOJoin::ReadRightByLeftKeys(TVelAOTable& leaf) {
  const TVelRowArena& rows = left_held_.rows;
  const size_t slot = static_cast<size_t>(left_held_.slot_of[keys_.front().first]);
  // A whole table of many keys (a register joined to the rows that name it) likely names
  // most of the right table: one index walk per key would read all of it, out of order,
  // at several times the cost of one pass. A filtered leaf is not the whole table: the
  // source's count is the table's size, whatever the leaf's conditions.
  auto* left_leaf = dynamic_cast<TVelAOTable*>(Left.get());
  const auto whole_table = [&] {
    return left_leaf != nullptr &&
           static_cast<int64_t>(rows.Count()) >= left_leaf->Source().RecordCount();
  };
  const int64_t right_count = leaf.Source().RecordCount();
  // A right side too large to hold is read by the keys whenever they are fewer than its
  // records: holding it would cost its every row, the reads only the matching ones.
  const bool large = right_count >= kStreamedRightRows;
  // The distinct key values, met through a hash; too many keys end the search early.
  const std::vector<int32_t> columns{0};
  std::unordered_map<size_t, std::vector<size_t>> seen;
  std::vector<TVelAORow> distinct;
  TVelQueryCharge distinct_charge;
  TVelAORow value(1);
  for (size_t i = 0; i < rows.Count(); ++i) {
    rows.ViewValue(i, slot, value[0]);
    if (value[0].IsNull()) continue;
    std::vector<size_t>& bucket = seen[HashRow(value, columns)];
    const bool known = std::any_of(bucket.begin(), bucket.end(), [&](size_t k) {
      return CompareValues(distinct[k][0], value[0]) == 0;
    });
    if (known) continue;
    bucket.push_back(distinct.size());
    distinct.emplace_back(1);
    CopyValue(distinct.back()[0], value[0]);
    distinct_charge.Add(RowBytes(distinct.back()) + kKeyBucketBytes);
    const auto count = static_cast<int64_t>(distinct.size());
    if (large ? count * 2 > right_count : count * kKeyedReadFactor >= right_count) return false;
    if (!large && distinct.size() == kWholeTableKeyedReadKeys + 1 && whole_table()) return false;
  }
  seen.clear();
  // In key order, so the index is walked forwards; values of two kinds that compare equal
  // (a text '3' and the number 3) hash apart and meet here as neighbours.
  std::sort(distinct.begin(), distinct.end(), [&](const TVelAORow& a, const TVelAORow& b) {
    return CompareValues(a[0], b[0]) < 0;
  });
  std::vector<TVelVariant> keys;
  for (TVelAORow& key : distinct) {
    if (!keys.empty() && CompareValues(keys.back(), key[0]) == 0) continue;
    keys.push_back(std::move(key[0]));
  }
  return leaf.Source().SetKeyValues(keys_.front().second, std::move(keys));
}

bool TVelAOJoin::FillByKeyedReads() {
  const int32_t right_column = keys_.front().second;
  // The right rows come as the input's own rows: their key is the input's column.
  TVelJoinKeyGroups groups(left_held_.Slots({keys_.front().first}), {right_column});
  if (!groups.AddLeft(left_held_.rows)) return false;
  // Keys of the left of one kind, the right column of another: they must be compared.
  const TVelVariant right_null(SQLTypeToStorageType(Right->Fields[right_column].DataType));
  if (groups.LeftKind(0) >= 0 && groups.LeftKind(0) != TVelJoinKeyGroups::KindOf(right_null)) {
    return false;
  }
  constexpr uint32_t kNone = TVelJoinKeyGroups::kNone;
  std::vector<bool> left_matched(left_held_.Size(), false);
  // The leaf gives the rows of one key after another in ascending key order, each key's
  // rows in its own order: a key's right rows are held only while a key has several left
  // rows, which then each meet them all in turn.
  TVelAOHeldRows run;
  std::vector<int32_t> run_keys;
  uint32_t run_group = kNone;
  TVelAORow left_view, right_view;
  bool more = true;
  const auto flush = [&] {
    if (run_group == kNone) return;
    for (uint32_t i = groups.FirstLeft(run_group); more && i != kNone; i = groups.NextLeft(i)) {
      left_held_.rows.View(i, left_view);
      const Side left{&left_view, &left_held_.slot_of};
      for (size_t j = 0; more && j < run.Size(); ++j) {
        run.rows.View(j, right_view);
        const Side right{&right_view, &run.slot_of};
        if (!OnHolds(left, right)) continue;
        left_matched[i] = true;
        more = Emit(left, right);
      }
    }
    run.rows.Clear();
    run_group = kNone;
  };
  std::vector<int32_t> run_columns;
  run.slot_of.assign(Right->Fields.size(), -1);
  for (size_t i = 0; i < Right->Fields.size(); ++i) {
    const TVelFieldLink& field = Right->Fields[i];
    if (field.Used && !*field.Used && static_cast<int32_t>(i) != right_column) continue;
    run.slot_of[i] = static_cast<int32_t>(run_columns.size());
    run_columns.push_back(static_cast<int32_t>(i));
  }
  Right->Produce([&](TVelAORow& row) {
    const uint32_t g = groups.GroupOfRight(row);
    if (g == kNone) return true;
    if (g != run_group) flush();
    if (!more) return false;
    if (groups.NextLeft(groups.FirstLeft(g)) == kNone) {
      // One left row: each right row meets it as it comes.
      const uint32_t i = groups.FirstLeft(g);
      left_held_.rows.View(i, left_view);
      const Side left{&left_view, &left_held_.slot_of};
      const Side right{&row, nullptr};
      if (OnHolds(left, right)) {
        left_matched[i] = true;
        more = Emit(left, right);
      }
      return more;
    }
    run_group = g;
    run.rows.Append(row, run_columns);
    return true;
  });
  flush();
  run.Clear();
  if (more && type_ == kLeft) {
    for (size_t i = 0; i < left_held_.Size(); ++i) {
      if (left_matched[i]) continue;
      left_held_.rows.View(i, left_view);
      if (!Emit(Side{&left_view, &left_held_.slot_of}, Side{})) break;
    }
  }
  return true;
}

void TVelAOJoin::FillRow(TVelAORow& row, const Side& left, const Side& right) const {
  row.resize(Fields.size());
  const auto fill = [&](const Side& side, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const int32_t slot =
          side.places == nullptr ? static_cast<int32_t>(i - from) : (*side.places)[i - from];
      if (side.row == nullptr || slot < 0) {
        // Mostly the null of the row before: the columns no one reads stay as they are.
        if (!row[i].IsNull() || row[i].DataType() != null_types_[i]) row[i].Clear(null_types_[i]);
      } else {
        CopyValueReusing(row[i], (*side.row)[slot]);
      }
    }
  };
  fill(left, 0, static_cast<size_t>(left_count_));
  fill(right, static_cast<size_t>(left_count_), Fields.size());
}

bool TVelAOJoin::OnHolds(const Side& left, const Side& right) {
  if (on_conditions_.empty()) return true;
  FillRow(scratch_, left, right);
  current_ = &scratch_;
  return Accept(on_conditions_);
}

bool TVelAOJoin::Emit(const Side& left, const Side& right) {
  if (stopped_) return false;
  if (emit_row_.size() != Fields.size()) emit_row_.clear();
  FillRow(emit_row_, left, right);
  current_ = &emit_row_;
  return !Accept() || Output(emit_row_);
}

void TVelAOJoin::FillCross() {
  // The right rows are read at random: each as a view, made once.
  TVelQueryCharge views_charge;
  const std::vector<TVelAORow> right_rows = right_held_.Views(views_charge);
  const std::vector<int32_t>* right_slots = &right_held_.slot_of;
  if (hash_keys_.empty()) {
    Left->Produce([&](TVelAORow& l) {
      for (const TVelAORow& r : right_rows) {
        if (!Emit(Side{&l, nullptr}, Side{&r, right_slots})) return false;
      }
      return true;
    });
    return;
  }
  std::vector<int32_t> left_keys, right_columns;
  for (const auto& [l, r] : hash_keys_) {
    left_keys.push_back(l);
    right_columns.push_back(r);
  }
  const std::vector<int32_t> right_keys = right_held_.Slots(right_columns);
  const auto has_null = [](const TVelAORow& row, const std::vector<int32_t>& keys) {
    return std::any_of(keys.begin(), keys.end(), [&](int32_t k) { return row[k].IsNull(); });
  };
  // Each bucket lists its right rows in input order, which keeps the cross join's order.
  std::unordered_map<size_t, std::vector<size_t>> buckets;
  for (size_t j = 0; j < right_rows.size(); ++j) {
    if (!has_null(right_rows[j], right_keys)) {
      buckets[HashRow(right_rows[j], right_keys)].push_back(j);
    }
  }
  Left->Produce([&](TVelAORow& l) {
    if (has_null(l, left_keys)) return true;
    const auto found = buckets.find(HashRow(l, left_keys));
    if (found == buckets.end()) return true;
    for (size_t j : found->second) {
      if (CompareRows(right_rows[j], l, right_keys, left_keys) == 0 &&
          !Emit(Side{&l, nullptr}, Side{&right_rows[j], right_slots})) {
        return false;
      }
    }
    return true;
  });
}

void TVelAOJoin::Fill() {
  if (type_ == kCross) {
    FillCross();
    return;
  }
  if (keys_.empty()) RaiseFmt(kErrEmptyFieldListItemCount, {0});
  std::vector<int32_t> left_keys, right_keys;
  HeldKeys(left_keys, right_keys);
  std::vector<bool> left_matched(left_held_.Size(), false);
  std::vector<bool> right_matched(right_held_.Size(), false);
  bool more = true;
  if (!FillByKeyGroups(left_keys, right_keys, left_matched, right_matched, more)) {
    more = FillByMerge(left_keys, right_keys, left_matched, right_matched);
  }
  if (!more) return;
  // The rows without a partner, each once.
  TVelAORow view;
  if (type_ == kLeft || type_ == kFull) {
    for (size_t i = 0; i < left_held_.Size(); ++i) {
      if (left_matched[i]) continue;
      left_held_.rows.View(i, view);
      if (!Emit(Side{&view, &left_held_.slot_of}, Side{})) return;
    }
  }
  if (type_ == kRight || type_ == kFull) {
    for (size_t j = 0; j < right_held_.Size(); ++j) {
      if (right_matched[j]) continue;
      right_held_.rows.View(j, view);
      if (!Emit(Side{}, Side{&view, &right_held_.slot_of})) return;
    }
  }
}

void TVelAOJoin::HeldKeys(std::vector<int32_t>& left_keys, std::vector<int32_t>& right_keys) const {
  std::vector<int32_t> left_columns, right_columns;
  for (const auto& [l, r] : keys_) {
    left_columns.push_back(l);
    right_columns.push_back(r);
  }
  left_keys = left_held_.Slots(left_columns);
  right_keys = right_held_.Slots(right_columns);
}

bool TVelAOJoin::FillByKeyGroups(const std::vector<int32_t>& left_keys,
                                 const std::vector<int32_t>& right_keys,
                                 std::vector<bool>& left_matched,
                                 std::vector<bool>& right_matched, bool& more) {
  const TVelRowArena& left_rows = left_held_.rows;
  const TVelRowArena& right_rows = right_held_.rows;
  TVelJoinKeyGroups groups(left_keys, right_keys);
  if (!groups.AddLeft(left_rows) || !groups.AddRight(right_rows)) return false;
  constexpr uint32_t kNone = TVelJoinKeyGroups::kNone;
  TVelAORow left_view, right_view;
  for (uint32_t g : groups.MatchedInKeyOrder()) {
    for (uint32_t i = groups.FirstLeft(g); i != kNone; i = groups.NextLeft(i)) {
      left_rows.View(i, left_view);
      const Side left{&left_view, &left_held_.slot_of};
      for (uint32_t j = groups.FirstRight(g); j != kNone; j = groups.NextRight(j)) {
        right_rows.View(j, right_view);
        const Side right{&right_view, &right_held_.slot_of};
        if (!OnHolds(left, right)) continue;
        left_matched[i] = true;
        right_matched[j] = true;
        if (!Emit(left, right)) {
          more = false;
          return true;
        }
      }
    }
  }
  return true;
}

bool TVelAOJoin::FillByMerge(const std::vector<int32_t>& left_keys,
                             const std::vector<int32_t>& right_keys,
                             std::vector<bool>& left_matched, std::vector<bool>& right_matched) {
  // Rows of mixed kinds are few and far between: every row is viewed once.
  TVelQueryCharge views_charge;
  const std::vector<TVelAORow> left_rows = left_held_.Views(views_charge);
  const std::vector<TVelAORow> right_rows = right_held_.Views(views_charge);
  auto has_null = [](const TVelAORow& row, const std::vector<int32_t>& keys) {
    for (int32_t k : keys) {
      if (row[k].IsNull()) return true;
    }
    return false;
  };
  // Rows with a null key never match; the others are sorted on their keys and merged.
  std::vector<size_t> left_order, right_order;
  for (size_t i = 0; i < left_rows.size(); ++i) {
    if (!has_null(left_rows[i], left_keys)) left_order.push_back(i);
  }
  for (size_t i = 0; i < right_rows.size(); ++i) {
    if (!has_null(right_rows[i], right_keys)) right_order.push_back(i);
  }
  auto sort_side = [](std::vector<size_t>& order, const std::vector<TVelAORow>& rows,
                      const std::vector<int32_t>& keys) {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return CompareRows(rows[a], rows[b], keys, keys) < 0;
    });
  };
  sort_side(left_order, left_rows, left_keys);
  sort_side(right_order, right_rows, right_keys);

  size_t j = 0;
  for (size_t i = 0; i < left_order.size();) {
    const TVelAORow& l = left_rows[left_order[i]];
    while (j < right_order.size() &&
           CompareRows(right_rows[right_order[j]], l, right_keys, left_keys) < 0) {
      ++j;
    }
    size_t run_end = j;
    while (run_end < right_order.size() &&
           CompareRows(right_rows[right_order[run_end]], l, right_keys, left_keys) == 0) {
      ++run_end;
    }
    // Every left row with this key meets the run of equal right keys.
    size_t i_end = i;
    while (i_end < left_order.size() &&
           CompareRows(left_rows[left_order[i_end]], l, left_keys, left_keys) == 0) {
      const Side left{&left_rows[left_order[i_end]], &left_held_.slot_of};
      for (size_t k = j; k < run_end; ++k) {
        const Side right{&right_rows[right_order[k]], &right_held_.slot_of};
        if (!OnHolds(left, right)) continue;
        left_matched[left_order[i_end]] = true;
        right_matched[right_order[k]] = true;
        if (!Emit(left, right)) return false;
      }
      ++i_end;
    }
    i = i_end;
    j = run_end;
  }
  return true;
}

// ---- TVelAOUnion

TVelAOUnion::TVelAOUnion(std::unique_ptr<TVelAO> left, std::unique_ptr<TVelAO> right,
                         uint8_t operation, bool distinct, bool corresponding,
                         const std::vector<std::string>* by)
    : TVelAO(std::move(left), std::move(right)), operation_(operation), distinct_(distinct) {
  if (operation > kExcept) RaiseFmt(kErrInvalidUnionType, {operation});
  const auto& lf = Left->Fields;
  const auto& rf = Right->Fields;
  auto find = [](const std::vector<TVelFieldLink>& fields, const std::string& name) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (SameName(OutputName(fields[i]), name)) return static_cast<int32_t>(i);
    }
    return -1;
  };
  std::vector<std::pair<int32_t, int32_t>> pairs;
  if (by != nullptr) {
    if (by->empty()) RaiseFmt(kErrEmptyFieldListItemCountTVelAOUnion, {0});
    for (const std::string& name : *by) {
      const int32_t i = find(lf, name), j = find(rf, name);
      if (i >= 0 && j >= 0) pairs.emplace_back(i, j);
    }
  } else {
    for (size_t i = 0; i < lf.size(); ++i) {
      const int32_t j = corresponding ? find(rf, OutputName(lf[i]))
                                      : (i < rf.size() ? static_cast<int32_t>(i) : -1);
      if (j >= 0) pairs.emplace_back(static_cast<int32_t>(i), j);
    }
  }
  const bool compares = operation != kUnion || distinct;
  for (const auto& [i, j] : pairs) {
    if (compares && (!IsComparableSQLType(lf[i].DataType) || !IsComparableSQLType(rf[j].DataType))) {
      continue;
    }
    TVelFieldLink field;
    field.Name = OutputName(lf[i]);
    field.SourceName = field.Name;
    field.DisplayName = field.Name;
    field.DataType = lf[i].DataType;
    field.Size = std::max(lf[i].Size, rf[j].Size);
    field.Precision = lf[i].Precision;
    field.Hidden = false;
    Fields.push_back(std::move(field));
    left_columns_.push_back(i);
    right_columns_.push_back(j);
  }
  if (left_columns_.empty()) RaiseFmt(kErrUnionEmptyFieldList, {0});
}

void TVelAOUnion::Fill() {
  std::vector<TVelAORow>& lrows = Left->Rows;
  std::vector<TVelAORow>& rrows = Right->Rows;
  auto take = [&](TVelAORow& source, const std::vector<int32_t>& columns, bool convert) {
    TVelAORow row(columns.size());
    for (size_t k = 0; k < columns.size(); ++k) {
      row[k] = std::move(source[columns[k]]);
      const TVelStorageType type = SQLTypeToStorageType(Fields[k].DataType);
      if (convert && !row[k].IsNull() && row[k].DataType() != type) {
        try {
          row[k].ConvertTo(type);
        } catch (const EVelException&) {
          // A value the left column's type cannot hold stays as it is.
        }
      }
    }
    current_ = &row;
    return !Accept() || Output(row);
  };
  if (operation_ == kUnion && !distinct_) {
    for (TVelAORow& row : lrows) {
      if (!take(row, left_columns_, false)) return;
    }
    for (TVelAORow& row : rrows) {
      if (!take(row, right_columns_, true)) return;
    }
    return;
  }
  if (FillByGroups(take)) return;
  // Values of mixed kinds: both inputs sorted and merged.
  auto sorted = [](std::vector<TVelAORow>& rows, const std::vector<int32_t>& columns) {
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return CompareRows(rows[a], rows[b], columns, columns) < 0;
    });
    return order;
  };
  const std::vector<size_t> lo = sorted(lrows, left_columns_);
  const std::vector<size_t> ro = sorted(rrows, right_columns_);
  size_t i = 0, j = 0;
  // Runs of equal rows on both sides decide how many copies the result holds.
  while (i < lo.size() || j < ro.size()) {
    int c;
    if (i >= lo.size()) {
      c = 1;
    } else if (j >= ro.size()) {
      c = -1;
    } else {
      c = CompareRows(lrows[lo[i]], rrows[ro[j]], left_columns_, right_columns_);
    }
    size_t li = i, rj = j;
    if (c <= 0) {
      while (li < lo.size() &&
             CompareRows(lrows[lo[li]], lrows[lo[i]], left_columns_, left_columns_) == 0) {
        ++li;
      }
    }
    if (c >= 0) {
      while (rj < ro.size() &&
             CompareRows(rrows[ro[rj]], rrows[ro[j]], right_columns_, right_columns_) == 0) {
        ++rj;
      }
    }
    const size_t nl = li - i, nr = rj - j;
    const bool from_left = nl > 0;
    const size_t copies = Copies(nl, nr);
    for (size_t k = 0; k < copies; ++k) {
      const bool more = from_left ? take(lrows[lo[i + k]], left_columns_, false)
                                  : take(rrows[ro[j + k]], right_columns_, true);
      if (!more) return;
    }
    i = li;
    j = rj;
  }
}

size_t TVelAOUnion::Copies(size_t nl, size_t nr) const {
  switch (operation_) {
    case kUnion:
      return 1;
    case kIntersect:
      return distinct_ ? (nl > 0 && nr > 0 ? 1 : 0) : std::min(nl, nr);
    case kExcept:
      return distinct_ ? (nl > 0 && nr == 0 ? 1 : 0) : (nl > nr ? nl - nr : 0);
    default:
      return 0;
  }
}

template <typename Take>
bool TVelAOUnion::FillByGroups(const Take& take) {
  std::vector<TVelAORow>& lrows = Left->Rows;
  std::vector<TVelAORow>& rrows = Right->Rows;
  constexpr uint32_t kNone = TVelJoinKeyGroups::kNone;
  // Each column pair must hash alike on both sides: one kind of value per pair (nulls are
  // equal to each other and hash alike whatever their type).
  std::vector<int> kinds(left_columns_.size(), -1);
  auto same_kinds = [&](const TVelAORow& row, const std::vector<int32_t>& columns) {
    for (size_t k = 0; k < columns.size(); ++k) {
      const TVelVariant& value = row[columns[k]];
      if (value.IsNull()) continue;
      const int kind = TVelJoinKeyGroups::KindOf(value);
      if (kind == TVelJoinKeyGroups::kNotHashed) return false;
      if (kinds[k] < 0) kinds[k] = kind;
      if (kinds[k] != kind) return false;
    }
    return true;
  };
  for (const TVelAORow& row : lrows) {
    if (!same_kinds(row, left_columns_)) return false;
  }
  for (const TVelAORow& row : rrows) {
    if (!same_kinds(row, right_columns_)) return false;
  }
  // A set of equal rows: its left rows in arrival order, the first of its right rows and how
  // many there are. Right rows equal to no left row make a set only for UNION.
  struct Set {
    uint32_t first_left = kNone;
    uint32_t last_left = kNone;
    uint32_t left_count = 0;
    uint32_t first_right = kNone;
    uint32_t right_count = 0;
    uint32_t next_same_hash = kNone;
  };
  std::vector<Set> sets;
  std::vector<uint32_t> next_left(lrows.size(), kNone);
  std::unordered_map<size_t, uint32_t> first_of_hash;
  TVelQueryCharge charge;
  charge.Add(static_cast<int64_t>(lrows.size()) * static_cast<int64_t>(sizeof(uint32_t)));
  auto representative = [&](const Set& set, const std::vector<int32_t>*& columns) -> TVelAORow& {
    if (set.first_left != kNone) {
      columns = &left_columns_;
      return lrows[set.first_left];
    }
    columns = &right_columns_;
    return rrows[set.first_right];
  };
  auto find = [&](size_t hash, const TVelAORow& row, const std::vector<int32_t>& columns) {
    const auto found = first_of_hash.find(hash);
    if (found == first_of_hash.end()) return kNone;
    for (uint32_t s = found->second; s != kNone; s = sets[s].next_same_hash) {
      const std::vector<int32_t>* set_columns = nullptr;
      const TVelAORow& other = representative(sets[s], set_columns);
      if (CompareRows(other, row, *set_columns, columns) == 0) return s;
    }
    return kNone;
  };
  auto add_set = [&](size_t hash) {
    const auto s = static_cast<uint32_t>(sets.size());
    charge.Add(static_cast<int64_t>(sizeof(Set)) + 32);
    Set set;
    const auto [slot, fresh] = first_of_hash.emplace(hash, s);
    if (!fresh) {
      set.next_same_hash = slot->second;
      slot->second = s;
    }
    sets.push_back(set);
    return s;
  };
  for (size_t i = 0; i < lrows.size(); ++i) {
    const size_t hash = HashRow(lrows[i], left_columns_);
    uint32_t s = find(hash, lrows[i], left_columns_);
    const auto index = static_cast<uint32_t>(i);
    if (s == kNone) {
      s = add_set(hash);
      sets[s].first_left = index;
    } else {
      next_left[sets[s].last_left] = index;
    }
    sets[s].last_left = index;
    ++sets[s].left_count;
  }
  for (size_t j = 0; j < rrows.size(); ++j) {
    const size_t hash = HashRow(rrows[j], right_columns_);
    uint32_t s = find(hash, rrows[j], right_columns_);
    if (s == kNone) {
      if (operation_ != kUnion) continue;
      s = add_set(hash);
    }
    if (sets[s].first_right == kNone) sets[s].first_right = static_cast<uint32_t>(j);
    ++sets[s].right_count;
  }
  first_of_hash.clear();
  // The sets that give copies, in ascending order of their rows (sets never compare equal).
  std::vector<uint32_t> order;
  for (size_t s = 0; s < sets.size(); ++s) {
    if (Copies(sets[s].left_count, sets[s].right_count) > 0) order.push_back(static_cast<uint32_t>(s));
  }
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const std::vector<int32_t>*a_columns = nullptr, *b_columns = nullptr;
    const TVelAORow& x = representative(sets[a], a_columns);
    const TVelAORow& y = representative(sets[b], b_columns);
    return CompareRows(x, y, *a_columns, *b_columns) < 0;
  });
  // The copies are the set's first rows in arrival order, from the left when it has any.
  for (uint32_t s : order) {
    const Set& set = sets[s];
    size_t copies = Copies(set.left_count, set.right_count);
    if (set.first_left == kNone) {
      if (!take(rrows[set.first_right], right_columns_, true)) return true;
      continue;
    }
    for (uint32_t i = set.first_left; i != kNone && copies > 0; i = next_left[i], --copies) {
      if (!take(lrows[i], left_columns_, false)) return true;
    }
  }
  return true;
}

// ---- TVelAOGroupBy

TVelAOGroupBy::TVelAOGroupBy(std::unique_ptr<TVelAO> input) : TVelAO(std::move(input), nullptr) {
  CopyInputFields(*Left);
}

namespace {

// The aggregate nodes of an expression tree, each with a running state of its own.
void CollectAggregates(TVelExprNode* node, std::vector<TVelExprNodeAggregated*>& found) {
  if (node == nullptr) return;
  if (auto* aggregate = dynamic_cast<TVelExprNodeAggregated*>(node)) {
    found.push_back(aggregate);
    return;
  }
  for (int32_t k = 0; k < node->GetOperandCount(); ++k) {
    CollectAggregates(node->GetOperand(k), found);
  }
}

// Refuses a column of op past its input's columns (one op computes) read by node's tree.
void RefuseComputedColumns(const TVelExprNode* node, const TVelAO& op, size_t input_count,
                           const TVelExprNodeAggregated& aggregate) {
  if (const auto* field = dynamic_cast<const TVelExprNodeField*>(node)) {
    const int32_t no = field->GetFieldNo();
    if (field->GetOperator() != &op || no < static_cast<int32_t>(input_count)) return;
    const TVelFieldLink& column = op.Fields[static_cast<size_t>(no)];
    if (column.IsAggregated) {
      RaiseFmt(kErrAggregateReadsAggregate, {GetOperatorName(aggregate.GetCode()),
                                             ProgramName(field->GetColumnName())});
    }
    RaiseFmt(kErrFieldAssignAO, {ProgramName(field->GetTableName() + "." + field->GetColumnName())});
  }
  for (int32_t k = 0; k < node->GetOperandCount(); ++k) {
    RefuseComputedColumns(node->GetOperand(k), op, input_count, aggregate);
  }
}

}  // namespace

void TVelAOGroupBy::Bind() {
  TVelAO::Bind();
  std::vector<TVelExprNodeAggregated*> nodes;
  for (const TVelFieldLink& field : Fields) CollectAggregates(field.Expression, nodes);
  for (TVelExprNode* condition : Conditions) CollectAggregates(condition, nodes);
  const size_t input_count = Left->Fields.size();
  for (const TVelExprNodeAggregated* node : nodes) {
    for (int32_t k = 0; k < node->GetOperandCount(); ++k) {
      RefuseComputedColumns(node->GetOperand(k), *this, input_count, *node);
    }
  }
}

void TVelAOGroupBy::Fill() {
  const size_t input_count = Left->Fields.size();
  std::vector<TVelExprNode*> aggregates;
  for (TVelFieldLink& field : Fields) {
    if (field.Expression != nullptr) aggregates.push_back(field.Expression);
  }
  for (TVelExprNode* condition : Conditions) aggregates.push_back(condition);

  auto finish = [&](TVelAORow& row) {
    row.resize(Fields.size());
    ComputeFields(row);
    current_ = &row;
    return !Accept() || Output(row);
  };
  if (group_columns_.empty()) {
    for (TVelExprNode* node : aggregates) node->ResetAggregate();
    TVelAORow last;
    bool any = false;
    Left->Produce([&](TVelAORow& row) {
      current_ = &row;
      for (TVelExprNode* node : aggregates) node->Accumulate();
      // The last row stays; the input gets the one before back to fill.
      last.swap(row);
      any = true;
      return true;
    });
    TVelAORow row;
    if (!any) {
      for (size_t k = 0; k < input_count; ++k) row.push_back(NullOf(Fields[k]));
    } else {
      row = std::move(last);
      row.resize(input_count);
    }
    finish(row);
    return;
  }

  std::vector<TVelExprNodeAggregated*> nodes;
  for (TVelExprNode* node : aggregates) CollectAggregates(node, nodes);
  using State = TVelExprNodeAggregated::State;
  struct Group {
    TVelAORow row;  // the group's last input row
    std::vector<State> states;
  };
  std::vector<Group> groups;
  std::unordered_map<size_t, std::vector<size_t>> buckets;
  TVelQueryCharge charge;
  const auto group_bytes = static_cast<int64_t>(sizeof(Group) + nodes.size() * sizeof(State) + 64);
  // The group whose states the aggregate nodes hold now (groups.size(): none).
  size_t loaded = 0;
  auto swap_states = [&](size_t g) {
    for (size_t k = 0; k < nodes.size(); ++k) nodes[k]->SwapState(groups[g].states[k]);
  };
  Left->Produce([&](TVelAORow& row) {
    std::vector<size_t>& bucket = buckets[HashRow(row, group_columns_)];
    size_t group = groups.size();
    for (size_t candidate : bucket) {
      if (CompareRows(groups[candidate].row, row, group_columns_, group_columns_) == 0) {
        group = candidate;
        break;
      }
    }
    if (group != loaded && loaded < groups.size()) swap_states(loaded);
    current_ = &row;
    if (group == groups.size()) {
      charge.Add(RowBytes(row) + group_bytes);
      bucket.push_back(group);
      groups.push_back(Group{TVelAORow(), std::vector<State>(nodes.size())});
      for (TVelExprNodeAggregated* node : nodes) node->ResetAggregate();
      for (TVelExprNode* node : aggregates) node->Accumulate();
      groups[group].row = std::move(row);
      swap_states(group);
      loaded = groups.size();
      return true;
    }
    if (group != loaded) swap_states(group);
    loaded = group;
    for (TVelExprNode* node : aggregates) node->Accumulate();
    groups[group].row.swap(row);
    return true;
  });
  if (loaded < groups.size()) swap_states(loaded);
  buckets.clear();
  // The groups in ascending order of their values, keys taken out once per group.
  std::vector<std::pair<size_t, bool>> keys;
  for (int32_t column : group_columns_) keys.emplace_back(static_cast<size_t>(column), false);
  TVelSortKeys sort_keys(keys, [&groups](size_t row, size_t slot, TVelVariant& value) {
    value.Assign(groups[row].row[slot], false);
  });
  for (const Group& group : groups) sort_keys.Add(group.row);
  std::vector<size_t> order(groups.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return sort_keys.Compare(a, b) < 0; });
  sort_keys.Clear();
  for (size_t g : order) {
    swap_states(g);
    TVelAORow row = std::move(groups[g].row);
    row.resize(input_count);
    if (!finish(row)) break;
  }
}

}  // namespace vel
