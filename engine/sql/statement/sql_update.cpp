#include "engine/sql/statement/sql_update.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/expr/expr_logic.h"

namespace vel {

namespace {

constexpr const char* kTableNameExpected =
    "Table name expected, but '%s' found at line %d, column %d";

// The column a DELETE's first table carries its row numbers in: no name a statement can
// write (a control character leads it), so that no reference finds it but the DELETE's own.
const std::string kRowColumn = "\x01ROW";

// What a DELETE's walk of its table leaves for the deletes: the bookmarks by row number,
// one run of bytes for all, charged to the query memory as they are taken; and the
// conditions handed to the writer, which it may keep pointers to until the rows are
// deleted.
class TVelWalkedRows {
 public:
  std::vector<std::unique_ptr<TVelExpression>> Conditions;

  void Add(const std::vector<uint8_t>& bookmark) {
    charge_.Add(static_cast<int64_t>(bookmark.size() + sizeof(size_t)));
    bytes_.insert(bytes_.end(), bookmark.begin(), bookmark.end());
    ends_.push_back(bytes_.size());
  }
  size_t Count() const { return ends_.size(); }
  std::vector<uint8_t> Bookmark(size_t n) const {
    const size_t start = n == 0 ? 0 : ends_[n - 1];
    return std::vector<uint8_t>(bytes_.begin() + static_cast<std::ptrdiff_t>(start),
                                bytes_.begin() + static_cast<std::ptrdiff_t>(ends_[n]));
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> ends_;
  TVelQueryCharge charge_;
};

// The first table of a DELETE with joins, as its leaf reads it: the rows of the statement's
// writer (the table component the rows are then deleted through), each with its number in
// the walk as a last column, kRowColumn. The leaf's conditions on the table's own columns
// go to the writer's search, which serves them through an index when one fits.
class TVelRowsToDelete : public TVelAOSource {
 public:
  TVelRowsToDelete(TVelSQLTableWriter& writer, TVelWalkedRows& walked,
                   std::function<std::unique_ptr<TVelAOSource>()> open_for_count)
      : writer_(writer), walked_(walked), open_for_count_(std::move(open_for_count)) {
    TVelExprOperator& fields = writer_.ExprOperator();
    for (int32_t i = 0; i < writer_.FieldCount(); ++i) {
      columns_.push_back({writer_.FieldName(i), writer_.FieldType(i), fields.GetFieldSize(i),
                          fields.GetFieldPrecision(i)});
    }
    row_column_ = static_cast<int32_t>(columns_.size());
    columns_.push_back({kRowColumn, sqlLargeInt, 0, 0});
  }

  const std::vector<TVelAOColumnInfo>& Columns() const override { return columns_; }
  void First() override {
    writer_.First();
    Take();
  }
  void Next() override {
    writer_.Next();
    Take();
  }
  bool Eof() const override { return writer_.Eof(); }
  void GetValue(int32_t column, TVelVariant& value) override {
    if (column == row_column_) {
      value.Clear(stLargeInt);
      value.SetAsLargeInt(static_cast<int64_t>(walked_.Count() - 1));
      return;
    }
    writer_.ExprOperator().GetFieldValue(value, column);
  }
  // The table's size for planning, as a source of the query's opener counts it.
  int64_t RecordCount() override {
    if (!counter_) counter_ = open_for_count_();
    return counter_->RecordCount();
  }
  std::vector<TVelExprNode*> TakeConditions(std::vector<TVelExprNode*> conditions) override {
    std::vector<TVelExprNode*> left;
    std::vector<std::unique_ptr<TVelExprNode>> copies;
    for (TVelExprNode* condition : conditions) {
      std::unique_ptr<TVelExprNode> copy = condition->Clone();
      if (copy) {
        copies.push_back(std::move(copy));
      } else {
        left.push_back(condition);
      }
    }
    if (copies.empty()) return left;
    std::unique_ptr<TVelExprNode> root;
    if (copies.size() == 1) {
      root = std::move(copies.front());
    } else {
      root = std::make_unique<TVelExprNodeBoolean>(ecAnd);
      for (auto& copy : copies) root->AddOperand(std::move(copy));
    }
    walked_.Conditions.push_back(std::make_unique<TVelExpression>(std::move(root)));
    writer_.AddCondition(walked_.Conditions.back().get());
    return left;
  }
  // The statement holds the table's write lock (or its transaction the edit cycle's).
  bool LockRead() override { return true; }
  bool UnlockRead() override { return true; }

 private:
  // Each row walked gets the next number.
  void Take() {
    if (!writer_.Eof()) walked_.Add(writer_.Bookmark());
  }

  TVelSQLTableWriter& writer_;
  TVelWalkedRows& walked_;
  std::function<std::unique_ptr<TVelAOSource>()> open_for_count_;
  std::unique_ptr<TVelAOSource> counter_;
  std::vector<TVelAOColumnInfo> columns_;
  int32_t row_column_ = 0;
};

}  // namespace

// ---- TVelSQLRowChange

TVelSQLRowChange::~TVelSQLRowChange() = default;

void TVelSQLRowChange::ParseTable(int32_t code, int32_t memory_code) {
  Expect(kNameOrWordKinds, code, kTableNameExpected);
  if (IsWord("MEMORY")) {
    Memory = true;
    NextTokenExpect(kNameOrWordKinds, memory_code, kTableNameExpected);
  }
  table_name_ = token_.text;
  NextToken();
  if (!IsWord("SET") && !IsWord("WHERE") && !IsWord("PASSWORD")) ParseAlias(alias_);
}

void TVelSQLRowChange::ParseWhere() {
  // The current token is WHERE.
  NextToken();
  where_ = NewExpression();
  where_->ParseSearchCondition(query_, &lexer_);
  GetCurrentToken();
}

void TVelSQLRowChange::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  ChangeRows(Spec(table_name_), where_.get());
}

void TVelSQLRowChange::ChangeRows(const TVelAOTableSpec& spec, TVelExpression* where) {
  RowsAffected = 0;
  std::unique_ptr<TVelSQLTableWriter> target = Actions().OpenWriter(spec);
  // No other thread of the process works on the table's database meanwhile.
  target->LockCritical();
  {
    CleanupOnFailure undo([&] { target->UnlockCritical(); });
    RunAsBatch(*target, kErrTableLocked, [&] {
      Prepare(*target);
      if (where != nullptr) target->AddCondition(where);
      const int64_t changed = ChangeAll(*target);
      if (changed >= 0) {
        RowsAffected = changed;
        return;
      }
      std::vector<std::vector<uint8_t>> rows;
      for (target->First(); !target->Eof(); target->Next()) rows.push_back(target->Bookmark());
      for (const std::vector<uint8_t>& row : rows) {
        target->GotoBookmark(row);
        ChangeRow(*target);
        ++RowsAffected;
      }
    });
  }
  target->UnlockCritical();
}

// ---- TVelSQLUpdate

TVelSQLUpdate::TVelSQLUpdate(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query)
    : TVelSQLRowChange(lexer, context, query) {}

TVelSQLUpdate::~TVelSQLUpdate() = default;

void TVelSQLUpdate::Parse() {
  if (!GetCurrentToken()) Raise(kErrBlankUpdate);
  if (!NextToken()) Raise(kErrBlankUpdate);
  ParseTable(kErrUpdateTableNameExpected, kErrUpdateMemoryTableNameExpected);
  if (IsWord("PASSWORD")) {
    NextTokenExpect({tktQuotedString}, kErrUpdatePasswordExpected,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at "
                    "line %d, column %d");
    password_ = token_.text;
    NextToken();
  }
  if (!IsWord("SET")) RaiseExpectedToken(kErrSetExpected, "SET");
  NextOrEnd(kErrUpdateEndsInSetList);
  while (true) {
    std::string column = token_.text;
    TToken next;
    // Only the table's own name qualifies a column here.
    if (SameName(column, table_name_) && lexer_.PeekNextToken(next) && next.kind == tktDot) {
      NextToken();
      NextOrEnd(kErrUpdateEndsInSetList);
      column = token_.text;
    }
    NextOrEnd(kErrUpdateEndsInSetList);
    if (token_.text != "=" || token_.kind != tktString) RaiseExpectedToken(kErrEqualsExpected, "=");
    NextOrEnd(kErrUpdateEndsInSetList);
    std::unique_ptr<TVelExpression> value = NewExpression();
    value->ParseValueExpression(query_, &lexer_);
    columns_.push_back(column);
    values_.push_back(std::move(value));
    if (!GetCurrentToken()) break;
    if (IsWord("WHERE")) {
      ParseWhere();
      break;
    }
    if (token_.kind != tktComma) RaiseExpectedToken(kErrCommaExpectedParse, ",");
    NextOrEnd(kErrUpdateEndsInSetList);
  }
  ExpectEnd();
}

void TVelSQLUpdate::Prepare(TVelSQLTableWriter& target) {
  fields_.clear();
  for (const std::string& column : columns_) fields_.push_back(target.FieldByName(column));
  for (auto& value : values_) value->AssignAO(&target.ExprOperator(), nullptr, nullptr);
  row_values_.clear();
  row_values_.resize(values_.size());
}

void TVelSQLUpdate::ComputeValues(std::vector<TVelVariant>& values) {
  for (size_t i = 0; i < values_.size(); ++i) values[i].Assign(values_[i]->GetValue(true), true);
}

int64_t TVelSQLUpdate::ChangeAll(TVelSQLTableWriter& target) {
  // A column set twice takes the later value: the writer sets them in order.
  return target.ChangeMatching(&fields_,
                               [this](std::vector<TVelVariant>& values) { ComputeValues(values); });
}

void TVelSQLUpdate::ChangeRow(TVelSQLTableWriter& target) {
  ComputeValues(row_values_);
  target.Edit();
  {
    CleanupOnFailure undo([&] { target.Cancel(); });
    // A column set twice takes the later value.
    for (size_t i = 0; i < values_.size(); ++i) target.SetValue(fields_[i], row_values_[i]);
    target.Post();
  }
}

// ---- TVelSQLDelete

TVelSQLDelete::TVelSQLDelete(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query)
    : TVelSQLRowChange(lexer, context, query) {}

TVelSQLDelete::~TVelSQLDelete() = default;

void TVelSQLDelete::Parse() {
  if (!GetCurrentToken()) Raise(kErrBlankSQLCommandParse);
  NextToken();
  if (!IsWord("FROM")) RaiseExpectedToken(kErrFromExpected, "FROM");
  {
    // Rows are deleted from a stored table: a derived table cannot come first.
    const int32_t from = lexer_.GetPosition();
    NextToken();
    while (token_.kind == tktLeftParenthesis) NextToken();
    if (IsWord("SELECT")) RaiseToken(kErrTableReferenceNameExpected, kTableNameExpected);
    lexer_.SetPosition(from);
    GetCurrentToken();
  }
  rows_ = std::make_unique<TVelSQLSelect>(lexer_, context_, query_);
  rows_->ParseRowsToDelete(kRowColumn);
  GetCurrentToken();
  ExpectEnd();
  Memory = rows_->FirstTable()->InMemory;
}

void TVelSQLDelete::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  const TVelTableReference& first = *rows_->FirstTable();
  const TVelAOTableSpec spec = Spec(first.TableName, first.DatabaseFileName, first.Password);
  if (rows_->ReadsOneTable()) {
    ChangeRows(spec, rows_->Where());
    return;
  }
  DeleteTakingPart(spec);
}

void TVelSQLDelete::DeleteTakingPart(const TVelAOTableSpec& spec) {
  RowsAffected = 0;
  std::unique_ptr<TVelSQLTableWriter> target = Actions().OpenWriter(spec);
  target->LockCritical();
  {
    CleanupOnFailure undo([&] { target->UnlockCritical(); });
    RunAsBatch(*target, kErrTableLocked, [&] {
      TVelWalkedRows walked;
      std::vector<bool> taking_part;
      {
        rows_->SetFirstTableSource([&] {
          return std::make_unique<TVelRowsToDelete>(*target, walked, [this, &spec] {
            return context_.GetTableOpener().OpenTable(spec);
          });
        });
        std::unique_ptr<TVelAO> tree;
        {
          // The source is this run's only.
          ScopeGuard source_back([this]() noexcept { rows_->SetFirstTableSource(nullptr); });
          tree = rows_->CreateAO(false, false, nullptr, nullptr);
        }
        if (!TVelSQLCursorCommand::LockTables(*tree)) Raise(kErrTableLockedExecute);
        {
          // The statement's own failure is the one to report.
          CleanupOnFailure unlock([&] { TVelSQLCursorCommand::UnlockTables(*tree); });
          tree->OpenStreaming(nullptr, nullptr, [&](TVelAORow& row) {
            // A row of the result that the first table does not take part in (the
            // null-extended side of an outer join) names no row.
            if (row.front().IsNull()) return true;
            const auto number = static_cast<size_t>(row.front().GetAsLargeInt());
            if (number >= taking_part.size()) taking_part.resize(number + 1);
            taking_part[number] = true;
            return true;
          });
        }
        TVelSQLCursorCommand::UnlockTables(*tree);
      }
      // Every row is found before the first is deleted, so that a delete cannot change
      // what the joins match. A row's number is its own (the leaf is read once), so each
      // row is deleted once, however many rows of the result it is in.
      for (size_t number = 0; number < taking_part.size(); ++number) {
        if (!taking_part[number]) continue;
        target->GotoBookmark(walked.Bookmark(number));
        target->Delete();
        ++RowsAffected;
      }
    });
  }
  target->UnlockCritical();
}

void TVelSQLDelete::ChangeRow(TVelSQLTableWriter& target) { target.Delete(); }

int64_t TVelSQLDelete::ChangeAll(TVelSQLTableWriter& target) {
  return target.ChangeMatching(nullptr, {});
}

}  // namespace vel
