#include "engine/sql/algebra/algebra.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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

size_t HashRow(const TVelAORow& row, const std::vector<int32_t>& columns) {
  size_t hash = 0;
  for (int32_t column : columns) {
    const TVelVariant& value = row[column];
    size_t h = 0;
    if (!value.IsNull()) {
      const auto* data = static_cast<const char*>(value.Data());
      const TVelStorageType type = value.DataType();
      if (IsStringDataType(type) && !IsWideStringDataType(type)) {
        h = std::hash<std::string_view>()(
            std::string_view(data, strnlen(data, static_cast<size_t>(value.Size()))));
      } else if (IsWideStringDataType(type)) {
        const auto* text = static_cast<const char16_t*>(value.Data());
        size_t length = 0;
        while (length * 2 + 1 < static_cast<size_t>(value.Size()) && text[length] != 0) ++length;
        h = std::hash<std::u16string_view>()(std::u16string_view(text, length));
      } else if (value.IsNumeric() || type == stCurrency) {
        // Numbers that compare equal hash equal, whatever their type (and 0 with -0).
        const double number = value.GetAsDouble();
        h = number == 0 ? 0 : std::hash<double>()(number);
      } else {
        h = std::hash<std::string_view>()(std::string_view(data, static_cast<size_t>(value.Size())));
      }
    }
    hash = hash * 1000003u ^ h;
  }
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
  expression->AssignAO(this, outer_op_, outer_cursor_);
  expression->Prepare();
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

void TVelAO::MarkAllUsed() {
  for (const TVelFieldLink& field : Fields) MarkUsed(field);
  if (Left) Left->MarkAllUsed();
  if (Right) Right->MarkAllUsed();
}

void TVelAO::BindTree(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor) {
  outer_op_ = outer_op;
  outer_cursor_ = outer_cursor;
  if (Left) Left->BindTree(outer_op, outer_cursor);
  if (Right) Right->BindTree(outer_op, outer_cursor);
  Bind();
}

void TVelAO::FillTree() {
  if (Left) Left->FillTree();
  if (Right) Right->FillTree();
  Rows.clear();
  Fill();
  current_ = nullptr;
  // The inputs' rows are in this operator's rows now.
  if (Left) Left->Rows.clear();
  if (Right) Right->Rows.clear();
}

void TVelAO::Bind() {
  for (TVelExprNode* condition : Conditions) {
    condition->AssignAO(this, outer_op_, outer_cursor_);
    condition->Prepare();
  }
  for (TVelFieldLink& field : Fields) {
    if (field.Expression == nullptr) continue;
    field.Expression->AssignAO(this, outer_op_, outer_cursor_);
    field.Expression->Prepare();
  }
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

void TVelAO::ApplyDistinct(const std::vector<int32_t>& columns) {
  if (Rows.size() < 2) return;
  // The first row of every set of equal rows stays, in its place.
  std::unordered_map<size_t, std::vector<size_t>> seen;
  std::vector<TVelAORow> kept;
  kept.reserve(Rows.size());
  for (TVelAORow& row : Rows) {
    std::vector<size_t>& bucket = seen[HashRow(row, columns)];
    const bool repeat = std::any_of(bucket.begin(), bucket.end(), [&](size_t k) {
      return CompareRows(kept[k], row, columns, columns) == 0;
    });
    if (repeat) continue;
    bucket.push_back(kept.size());
    kept.push_back(std::move(row));
  }
  Rows = std::move(kept);
}

void TVelAO::ApplyOrderBy(const std::vector<std::pair<int32_t, bool>>& columns, int64_t keep) {
  if (columns.empty()) return;
  // Rows compare on the columns, then on their place: a stable order, also when only the
  // first keep rows are sorted (TOP).
  std::vector<size_t> order(Rows.size());
  std::iota(order.begin(), order.end(), 0);
  auto before = [&](size_t a, size_t b) {
    for (const auto& [column, descending] : columns) {
      const int c = CompareValues(Rows[a][column], Rows[b][column]);
      if (c != 0) return descending ? c > 0 : c < 0;
    }
    return a < b;
  };
  if (keep >= 0 && static_cast<size_t>(keep) < order.size()) {
    std::partial_sort(order.begin(), order.begin() + keep, order.end(), before);
    order.resize(static_cast<size_t>(keep));
  } else {
    std::sort(order.begin(), order.end(), before);
  }
  std::vector<TVelAORow> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(std::move(Rows[i]));
  Rows = std::move(sorted);
}

void TVelAO::ApplyTop(int64_t start, int64_t count) {
  if (start < 1) start = 1;
  const auto size = static_cast<int64_t>(Rows.size());
  const int64_t from = std::min(start - 1, size);
  int64_t to = size;
  if (count >= 0) to = std::min(size, from + count);
  if (from == 0 && to == size) return;
  std::vector<TVelAORow> kept;
  for (int64_t i = from; i < to; ++i) kept.push_back(std::move(Rows[i]));
  Rows = std::move(kept);
}

std::vector<int32_t> TVelAO::FindFields(std::string_view column_name,
                                        std::string_view table_name, bool keep_hidden,
                                        bool unhide) {
  std::vector<int32_t> found;
  for (size_t i = 0; i < Fields.size(); ++i) {
    TVelFieldLink& field = Fields[i];
    bool match;
    if (!table_name.empty()) {
      match = QualifiedBy(field, table_name) &&
              (SameName(field.SourceName, column_name) || SameName(field.Name, column_name));
    } else {
      match = SameName(field.SourceName, column_name) || SameName(field.Name, column_name) ||
              (!field.DisplayName.empty() && SameName(field.DisplayName, column_name));
    }
    if (!match) continue;
    if (marking_) MarkUsed(field);
    found.push_back(static_cast<int32_t>(i));
    if (unhide && !keep_hidden) field.Hidden = false;
  }
  return found;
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
  for (source_->First(); !source_->Eof(); source_->Next()) {
    for (int32_t i : read) source_->GetValue(i, row[i]);
    current_ = &row;
    if (!Accept(remaining)) continue;
    Rows.push_back(std::move(row));
    row = fresh_row();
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
  for (TVelAORow& row : Left->Rows) {
    current_ = &row;
    if (Accept()) Rows.push_back(std::move(row));
  }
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
    Fields.push_back(std::move(field));
  }
}

void TVelAOFinal::Fill() {
  if (Distinct) Left->ApplyDistinct(projection_);
  // With TOP only the rows up to the last one kept need their places.
  Left->ApplyOrderBy(OrderBy, TopCount >= 0 ? std::max<int64_t>(TopStart, 1) - 1 + TopCount : -1);
  Left->ApplyTop(TopStart, TopCount);
  Rows.reserve(Left->Rows.size());
  // A column listed twice is copied; the others are moved out of the input.
  std::vector<bool> repeated(projection_.size(), false);
  for (size_t k = 0; k < projection_.size(); ++k) {
    for (size_t m = 0; m < k; ++m) repeated[k] = repeated[k] || projection_[m] == projection_[k];
  }
  for (TVelAORow& input : Left->Rows) {
    TVelAORow row(projection_.size());
    for (size_t k = 0; k < projection_.size(); ++k) {
      if (repeated[k]) CopyValue(row[k], input[projection_[k]]);
    }
    for (size_t k = 0; k < projection_.size(); ++k) {
      if (!repeated[k]) row[k] = std::move(input[projection_[k]]);
    }
    current_ = &row;
    if (Accept()) Rows.push_back(std::move(row));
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
  for (TVelAORow& input : Left->Rows) {
    TVelAORow row = std::move(input);
    if (computed) {
      row.resize(Fields.size());
      ComputeFields(row);
    }
    current_ = &row;
    if (!Accept()) continue;
    Rows.push_back(std::move(row));
  }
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

void TVelAOJoin::FillTree() {
  Left->FillTree();
  auto* leaf = dynamic_cast<TVelAOTable*>(Right.get());
  if (leaf != nullptr && keys_.size() == 1 && (type_ == kInner || type_ == kLeft)) {
    const int32_t left_key = keys_.front().first;
    std::vector<int32_t> columns{left_key};
    std::vector<size_t> order(Left->Rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return CompareRows(Left->Rows[a], Left->Rows[b], columns, columns) < 0;
    });
    std::vector<TVelVariant> keys;
    for (size_t k = 0; k < order.size(); ++k) {
      const TVelVariant& value = Left->Rows[order[k]][left_key];
      if (value.IsNull()) continue;
      if (!keys.empty() && CompareValues(keys.back(), value) == 0) continue;
      TVelVariant copy;
      CopyValue(copy, value);
      keys.push_back(std::move(copy));
    }
    const int64_t right_count = leaf->Source().RecordCount();
    if (static_cast<int64_t>(keys.size()) * kKeyedReadFactor < right_count) {
      leaf->Source().SetKeyValues(keys_.front().second, std::move(keys));
    }
  }
  Right->FillTree();
  Rows.clear();
  Fill();
  current_ = nullptr;
  Left->Rows.clear();
  Right->Rows.clear();
}

void TVelAOJoin::FillRow(TVelAORow& row, const TVelAORow* left, const TVelAORow* right) const {
  row.resize(Fields.size());
  for (int32_t i = 0; i < left_count_; ++i) {
    if (left != nullptr) {
      CopyValue(row[i], (*left)[i]);
    } else {
      row[i] = NullOf(Fields[i]);
    }
  }
  for (size_t i = left_count_; i < Fields.size(); ++i) {
    if (right != nullptr) {
      CopyValue(row[i], (*right)[i - left_count_]);
    } else {
      row[i] = NullOf(Fields[i]);
    }
  }
}

bool TVelAOJoin::OnHolds(const TVelAORow* left, const TVelAORow* right) {
  if (on_conditions_.empty()) return true;
  FillRow(scratch_, left, right);
  current_ = &scratch_;
  return Accept(on_conditions_);
}

void TVelAOJoin::Emit(const TVelAORow* left, const TVelAORow* right) {
  TVelAORow row;
  FillRow(row, left, right);
  current_ = &row;
  if (!Accept()) return;
  if (sink_ != nullptr) {
    (*sink_)(row);
  } else {
    Rows.push_back(std::move(row));
  }
}

void TVelAOJoin::FillTreeInto(const std::function<void(TVelAORow&)>& sink) {
  sink_ = &sink;
  try {
    FillTree();
  } catch (...) {
    sink_ = nullptr;
    throw;
  }
  sink_ = nullptr;
}

void TVelAOJoin::Fill() {
  std::vector<TVelAORow>& left_rows = Left->Rows;
  std::vector<TVelAORow>& right_rows = Right->Rows;
  if (type_ == kCross && hash_keys_.empty()) {
    for (const TVelAORow& l : left_rows) {
      for (const TVelAORow& r : right_rows) Emit(&l, &r);
    }
    return;
  }
  if (type_ == kCross) {
    std::vector<int32_t> left_keys, right_keys;
    for (const auto& [l, r] : hash_keys_) {
      left_keys.push_back(l);
      right_keys.push_back(r);
    }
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
    for (const TVelAORow& l : left_rows) {
      if (has_null(l, left_keys)) continue;
      const auto found = buckets.find(HashRow(l, left_keys));
      if (found == buckets.end()) continue;
      for (size_t j : found->second) {
        if (CompareRows(right_rows[j], l, right_keys, left_keys) == 0) Emit(&l, &right_rows[j]);
      }
    }
    return;
  }
  if (keys_.empty()) RaiseFmt(kErrEmptyFieldListItemCount, {0});

  std::vector<int32_t> left_keys, right_keys;
  for (const auto& [l, r] : keys_) {
    left_keys.push_back(l);
    right_keys.push_back(r);
  }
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

  const bool keep_left = type_ == kLeft || type_ == kFull;
  const bool keep_right = type_ == kRight || type_ == kFull;
  std::vector<bool> left_matched(left_rows.size(), false);
  std::vector<bool> right_matched(right_rows.size(), false);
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
      const TVelAORow& left_row = left_rows[left_order[i_end]];
      for (size_t k = j; k < run_end; ++k) {
        const TVelAORow& right_row = right_rows[right_order[k]];
        if (!OnHolds(&left_row, &right_row)) continue;
        left_matched[left_order[i_end]] = true;
        right_matched[right_order[k]] = true;
        Emit(&left_row, &right_row);
      }
      ++i_end;
    }
    i = i_end;
    j = run_end;
  }
  if (keep_left) {
    for (size_t i = 0; i < left_rows.size(); ++i) {
      if (!left_matched[i]) Emit(&left_rows[i], nullptr);
    }
  }
  if (keep_right) {
    for (size_t i = 0; i < right_rows.size(); ++i) {
      if (!right_matched[i]) Emit(nullptr, &right_rows[i]);
    }
  }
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
  if (left_columns_.empty()) RaiseFmt(kErrEmptyFieldListItemCount10339, {0});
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
    if (Accept()) Rows.push_back(std::move(row));
  };
  if (operation_ == kUnion && !distinct_) {
    for (TVelAORow& row : lrows) take(row, left_columns_, false);
    for (TVelAORow& row : rrows) take(row, right_columns_, true);
    return;
  }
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
    size_t copies = 0;
    bool from_left = nl > 0;
    switch (operation_) {
      case kUnion:
        copies = 1;
        break;
      case kIntersect:
        copies = distinct_ ? (nl > 0 && nr > 0 ? 1 : 0) : std::min(nl, nr);
        break;
      case kExcept:
        copies = distinct_ ? (nl > 0 && nr == 0 ? 1 : 0) : (nl > nr ? nl - nr : 0);
        break;
    }
    for (size_t k = 0; k < copies; ++k) {
      if (from_left) {
        take(lrows[lo[i + k]], left_columns_, false);
      } else {
        take(rrows[ro[j + k]], right_columns_, true);
      }
    }
    i = li;
    j = rj;
  }
}

// ---- TVelAOGroupBy

TVelAOGroupBy::TVelAOGroupBy(std::unique_ptr<TVelAO> input) : TVelAO(std::move(input), nullptr) {
  CopyInputFields(*Left);
}

void TVelAOGroupBy::FillTree() {
  auto* join = dynamic_cast<TVelAOJoin*>(Left.get());
  if (!group_columns_.empty() || join == nullptr) {
    TVelAO::FillTree();
    return;
  }
  // One group over a join: the joined rows are folded as they come, never kept.
  std::vector<TVelExprNode*> aggregates;
  for (TVelFieldLink& field : Fields) {
    if (field.Expression != nullptr) aggregates.push_back(field.Expression);
  }
  for (TVelExprNode* condition : Conditions) aggregates.push_back(condition);
  for (TVelExprNode* node : aggregates) node->ResetAggregate();
  TVelAORow last;
  bool any = false;
  join->FillTreeInto([&](TVelAORow& row) {
    current_ = &row;
    for (TVelExprNode* node : aggregates) node->Accumulate();
    last.swap(row);
    any = true;
  });
  Rows.clear();
  TVelAORow row;
  if (!any) {
    for (size_t k = 0; k < Left->Fields.size(); ++k) row.push_back(NullOf(Fields[k]));
  } else {
    row = std::move(last);
  }
  row.resize(Fields.size());
  ComputeFields(row);
  current_ = &row;
  if (Accept()) Rows.push_back(std::move(row));
  current_ = nullptr;
}

void TVelAOGroupBy::Fill() {
  std::vector<TVelAORow>& input = Left->Rows;
  const size_t input_count = Left->Fields.size();
  std::vector<TVelExprNode*> aggregates;
  for (TVelFieldLink& field : Fields) {
    if (field.Expression != nullptr) aggregates.push_back(field.Expression);
  }
  for (TVelExprNode* condition : Conditions) aggregates.push_back(condition);

  auto finish = [&](TVelAORow row) {
    row.resize(Fields.size());
    ComputeFields(row);
    current_ = &row;
    if (Accept()) Rows.push_back(std::move(row));
  };
  if (group_columns_.empty()) {
    for (TVelExprNode* node : aggregates) node->ResetAggregate();
    for (TVelAORow& row : input) {
      current_ = &row;
      for (TVelExprNode* node : aggregates) node->Accumulate();
    }
    TVelAORow row;
    if (input.empty()) {
      for (size_t k = 0; k < input_count; ++k) row.push_back(NullOf(Fields[k]));
    } else {
      row = std::move(input.back());
    }
    finish(std::move(row));
    return;
  }
  // Rows meet their group through a hash of the grouping values; the groups then come out
  // in the order of those values, as a sorted walk would give them.
  std::unordered_map<size_t, std::vector<size_t>> buckets;
  std::vector<std::vector<size_t>> groups;
  for (size_t i = 0; i < input.size(); ++i) {
    std::vector<size_t>& bucket = buckets[HashRow(input[i], group_columns_)];
    size_t group = groups.size();
    for (size_t candidate : bucket) {
      if (CompareRows(input[groups[candidate].front()], input[i], group_columns_,
                      group_columns_) == 0) {
        group = candidate;
        break;
      }
    }
    if (group == groups.size()) {
      bucket.push_back(group);
      groups.emplace_back();
    }
    groups[group].push_back(i);
  }
  std::vector<size_t> group_order(groups.size());
  std::iota(group_order.begin(), group_order.end(), 0);
  std::sort(group_order.begin(), group_order.end(), [&](size_t a, size_t b) {
    return CompareRows(input[groups[a].front()], input[groups[b].front()], group_columns_,
                       group_columns_) < 0;
  });
  for (size_t g : group_order) {
    for (TVelExprNode* node : aggregates) node->ResetAggregate();
    for (size_t i : groups[g]) {
      current_ = &input[i];
      for (TVelExprNode* node : aggregates) node->Accumulate();
    }
    finish(std::move(input[groups[g].back()]));
  }
}

}  // namespace vel
