#pragma once
// The relational operators a SELECT runs as ("AO"). Each operator is built over its inputs,
// takes the conditions the statement placed on it, and when it opens reads its inputs and
// keeps its own rows; from then on the rows are what the operator above (or the statement)
// reads. Leaves read base tables through TVelAOSource, which the caller's table opener
// supplies; everything above a leaf works on rows of TVelVariant values.
//
// Expressions (select-list items, WHERE, HAVING and ON parts) stay owned by the statement:
// an operator borrows them, binds them to itself when it opens (TVelExprOperator) and
// evaluates them against its current row, so one parsed statement can run many times.
//
// Columns: every operator has Fields, its own columns in order. A column remembers the
// table (name and alias) it came from, so that a qualified reference t.a finds it; Name is
// unique within the operator (a join of two tables with a column ID calls the second
// ID_1), SourceName is the column's name in its table and what unqualified references use.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_variant.h"
#include "engine/sql/expr/expr_node.h"
#include "engine/sql/algebra/query_memory.h"
#include "engine/sql/algebra/row_arena.h"
#include "engine/sql/expr/expr_sources.h"

namespace vel {

using TVelAORow = std::vector<TVelVariant>;

// Takes the rows an operator hands on, one at a time; answers false when it wants no more.
// It may take the whole row (move it, leaving it empty) or move values out of it; the
// operator that made the row sets every value it hands on again before the next one.
using TVelAORowSink = std::function<bool(TVelAORow&)>;

// What a row costs to hold: its vector, its values and their buffers.
int64_t RowBytes(const TVelAORow& row);

struct TVelAOColumnInfo {
  std::string Name;
  TVelSQLType DataType = sqlNone;
  int32_t Size = 0;
  int32_t Precision = 0;
};

// A base table, as a leaf reads it. Values are the engine's (8-bit text in CP874).
class TVelAOSource {
 public:
  virtual ~TVelAOSource() = default;
  virtual const std::vector<TVelAOColumnInfo>& Columns() const = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  // The current record's value of a column (value's type is replaced).
  virtual void GetValue(int32_t column, TVelVariant& value) = 0;
  // The table's size for planning: every record the session sees, whatever conditions the
  // leaf set (counting only the passing ones would read a filtered table once more).
  virtual int64_t RecordCount() = 0;
  // Offers the leaf's conditions (bound to nothing yet) before the first read; a source
  // that can filter by them itself (through an index) takes them and answers the ones it
  // left to the leaf.
  virtual std::vector<TVelExprNode*> TakeConditions(std::vector<TVelExprNode*> conditions) {
    return conditions;
  }
  // Reads, from the next First on, only the records whose column equals one of the keys
  // (a join asks this of its larger side when the smaller one holds few keys); false when
  // the source cannot search by the column.
  virtual bool SetKeyValues(int32_t, std::vector<TVelVariant>) { return false; }
  // Names, before the first read, every column the leaf will ask GetValue for; a source
  // may then read them from wherever holds them at the least cost.
  virtual void ReadColumns(const std::vector<int32_t>&) {}
  // The read lock other workstations' writes wait for; false when it cannot be had now.
  virtual bool LockRead() = 0;
  virtual bool UnlockRead() = 0;
};

// Where a table reference of a statement points.
struct TVelAOTableSpec {
  std::string DatabaseFileName;  // another database file, written file.table
  std::string DatabaseName;      // the query's database
  std::string SessionName;
  std::string TableName;
  std::string Password;
  bool InMemory = false;
  bool DisableTempFiles = false;
};

// Opens base tables for leaves; the query component supplies it. Raises when the table
// cannot be opened.
class TVelAOTableOpener {
 public:
  virtual ~TVelAOTableOpener() = default;
  virtual std::unique_ptr<TVelAOSource> OpenTable(const TVelAOTableSpec& spec) = 0;
};

struct TVelFieldLink {
  std::string Name;         // unique in the operator
  std::string SourceName;   // the name unqualified references use
  std::string DisplayName;  // the output name a projection gives
  // Further aliases plain select-list items gave the column after its DisplayName (SELECT
  // k AS a, k AS b): a later select-list expression reads the column by each of them.
  std::vector<std::string> MoreAliases;
  std::string TableName;    // the table (or derived table) the column came from
  std::string Alias;
  TVelSQLType DataType = sqlNone;
  int32_t Size = 0;
  int32_t Precision = 0;
  bool Hidden = true;
  TVelExprNode* Expression = nullptr;  // a computed column (borrowed)
  bool IsAggregated = false;
  // A base-table column: set once anything refers to the column (shared by every copy of
  // the link up the tree), so that the leaf reads only the columns the statement uses.
  std::shared_ptr<bool> Used;
};

inline void MarkUsed(const TVelFieldLink& field) {
  if (field.Used) *field.Used = true;
}

// The name a column shows outside its operator.
inline const std::string& OutputName(const TVelFieldLink& field) {
  return field.DisplayName.empty() ? field.Name : field.DisplayName;
}

// Case-insensitive (ASCII) name equality, as schema names compare.
bool SameName(std::string_view a, std::string_view b);

// Whether table (a name or an alias) qualifies the column: once a table has an alias, only
// the alias does, so that a table read twice (FROM b, b c) keeps its two sides apart.
inline bool QualifiedBy(const TVelFieldLink& field, std::string_view table) {
  return SameName(field.Alias.empty() ? field.TableName : field.Alias, table);
}

class TVelAO : public TVelExprOperator {
 public:
  TVelAO(std::unique_ptr<TVelAO> left, std::unique_ptr<TVelAO> right);
  ~TVelAO() override;
  TVelAO(const TVelAO&) = delete;
  TVelAO& operator=(const TVelAO&) = delete;

  // The enclosing statement's operator and cursor (a subquery's outer row), for binding
  // computed columns as they are added.
  void SetOuter(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor) {
    outer_op_ = outer_op;
    outer_cursor_ = outer_cursor;
  }
  // A condition the rows of this operator must satisfy (null is false); borrowed.
  void AddCondition(TVelExprNode* condition) { Conditions.push_back(condition); }
  // Appends a column computed by the expression (borrowed) and answers its number.
  int32_t AddComputedField(TVelExprNode* expression, const std::string& name);

  // Binds every expression of the tree, then fills the rows bottom-up (the leaves learn
  // from the binding which columns they must read). The outer operator and cursor are
  // those of the statement that contains this one (a subquery's outer row).
  void Open(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor);
  // Open's first half alone: binds every expression of the tree, reads nothing (a statement
  // asks whether a subquery's names are all in reach of an operator).
  void BindOnly(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor) {
    BindTree(outer_op, outer_cursor);
  }
  // Open, with this operator's own rows held packed in Packed instead of Rows (a result
  // that is kept: a row takes its values' bytes, not a row of variants).
  void OpenPacked(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor);
  // Every column of every leaf is read (a subquery may name any of them later).
  void MarkAllUsed();
  // Whether FindFields marks the base columns it finds as used (off while a statement
  // only asks where a condition could go).
  void SetMarking(bool on) { marking_ = on; }
  // Fills the inputs, then this operator (Open's second half): the rows stay in Rows.
  virtual void FillTree();
  // Open's second half without keeping the rows: each goes to sink as it is made (inputs
  // that must be held whole still are). Stops early when sink answers false.
  void Produce(const TVelAORowSink& sink);
  // Open without keeping the root's rows: binds the tree, then hands each row to sink as
  // it is made (Produce).
  void OpenStreaming(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor,
                     const TVelAORowSink& sink);
  // The memory Rows holds, handed over with them.
  TVelQueryCharge TakeRowsCharge() { return std::move(rows_charge_); }

  // Leaves of the tree, for table locks.
  void CollectLeaves(std::vector<class TVelAOTable*>& leaves);

  // --- TVelExprOperator
  std::vector<int32_t> FindFields(std::string_view column_name, std::string_view table_name,
                                  bool keep_hidden, bool unhide) override;
  // The columns of the name that are not computed here (by Name or SourceName; a
  // DisplayName an alias gave is not a column's name). Marks nothing as read.
  int32_t CountSourceColumns(std::string_view column_name, std::string_view table_name) override;
  TVelSQLType GetFieldDataType(int32_t field_no) const override;
  int32_t GetFieldSize(int32_t field_no) const override;
  int32_t GetFieldPrecision(int32_t field_no) const override;
  void GetFieldValue(TVelVariant& value, int32_t field_no) override;

  // The input operator columns of this operator read (joins: both inputs; -1: own).
  virtual bool IsTableLeaf() const { return false; }

  std::vector<TVelFieldLink> Fields;
  std::vector<TVelExprNode*> Conditions;
  std::vector<TVelAORow> Rows;
  std::unique_ptr<TVelPackedRows> Packed;  // instead of Rows, after OpenPacked
  std::unique_ptr<TVelAO> Left;
  std::unique_ptr<TVelAO> Right;

 protected:
  void BindTree(TVelExprOperator* outer_op, TVelExprCursor* outer_cursor);
  // Makes this operator's rows and hands each to Output. An operator that streams its
  // input reads it through Left->Produce; the others read the input's Rows.
  virtual void Fill() = 0;
  // Whether Fill reads the left input through Produce (then FillTree does not fill it).
  virtual bool StreamsLeft() const { return false; }
  // Hands a row on: to the sink of Produce, or into Rows. false: no more rows are wanted.
  bool Output(TVelAORow& row);
  bool Stopped() const { return stopped_; }
  // Whether Output packs the rows into Packed (after OpenPacked, outside Produce).
  bool Packing() const { return pack_ && sink_ == nullptr; }
  // Clears an input's rows and gives back their memory.
  static void ClearRows(TVelAO& op);
  // Binds the operator's expressions; the base binds the conditions and computed columns.
  virtual void Bind();
  // Binds the expression of computed column number to this operator: its names read the
  // operator's other columns, an input column before a computed one of the same name.
  void BindComputedField(int32_t number);
  // Evaluates the computed columns of the current row into it.
  void ComputeFields(TVelAORow& row);
  // Whether the current row passes every condition.
  bool Accept(const std::vector<TVelExprNode*>& conditions);
  bool Accept() { return Accept(Conditions); }
  // A typed null for the column.
  static TVelVariant NullOf(const TVelFieldLink& field);
  // Columns copied from an input (hidden, qualifiers kept).
  void CopyInputFields(const TVelAO& input);

  const TVelAORow* current_ = nullptr;
  const TVelAORowSink* sink_ = nullptr;  // set while Produce runs
  bool stopped_ = false;                 // the sink wants no more rows
  bool pack_ = false;                    // Output packs into Packed
  TVelQueryCharge rows_charge_;
  bool marking_ = true;  // FindFields marks the columns it finds as used
  int32_t binding_field_ = -1;  // the computed column whose expression is being bound
  TVelExprOperator* outer_op_ = nullptr;
  TVelExprCursor* outer_cursor_ = nullptr;
};

// A base table.
class TVelAOTable : public TVelAO {
 public:
  TVelAOTable(std::unique_ptr<TVelAOSource> source, const std::string& table_name,
              const std::string& alias);
  bool IsTableLeaf() const override { return true; }
  TVelAOSource& Source() { return *source_; }
  bool Locked = false;

 protected:
  void Bind() override;
  void Fill() override;

 private:
  std::unique_ptr<TVelAOSource> source_;
};

// A derived table: the input's output columns under the derived table's alias.
class TVelAODerived : public TVelAO {
 public:
  TVelAODerived(std::unique_ptr<TVelAO> input, const std::string& alias);

 protected:
  bool StreamsLeft() const override { return true; }
  void Fill() override;
};

// The root of one SELECT: DISTINCT over the projected columns, ORDER BY, TOP (rows from
// start, at most count), then the projected columns in select-list order under their
// output names.
class TVelAOFinal : public TVelAO {
 public:
  TVelAOFinal(std::unique_ptr<TVelAO> input, std::vector<int32_t> projection,
              const std::vector<std::string>& names);
  TVelAO& Input() { return *Left; }
  const std::vector<int32_t>& Projection() const { return projection_; }

  bool Distinct = false;
  std::vector<std::pair<int32_t, bool>> OrderBy;  // input columns, descending
  int64_t TopStart = 1;
  int64_t TopCount = -1;

 protected:
  bool StreamsLeft() const override { return true; }
  void Fill() override;

 private:
  std::vector<int32_t> projection_;
};

// The input's columns and the select list's computed columns (TVelAOTableExpr).
class TVelAOTableExpr : public TVelAO {
 public:
  explicit TVelAOTableExpr(std::unique_ptr<TVelAO> input);
  // Its input's: a column copied from the input may be a select-list alias computed below.
  int32_t CountSourceColumns(std::string_view column_name, std::string_view table_name) override {
    return Left->CountSourceColumns(column_name, table_name);
  }

 protected:
  bool StreamsLeft() const override { return true; }
  void Fill() override;
};

// An input's rows as a join holds them: only the columns something reads (the others are
// null in every row, so a joined row gets a null for them), the key columns first, packed
// one row after another in an arena. Rows are read back as views (borrowed values).
struct TVelAOHeldRows {
  TVelRowArena rows;
  std::vector<int32_t> slot_of;  // input column -> its place in a held row; -1: not kept

  size_t Size() const { return rows.Count(); }
  void Clear();
  // The places of input columns.
  std::vector<int32_t> Slots(const std::vector<int32_t>& columns) const;
  // Every row as a view, for the ways that reach the rows at random (charged to charge).
  std::vector<TVelAORow> Views(TVelQueryCharge& charge) const;
};

// CROSS, INNER, LEFT, RIGHT and FULL joins. Keys are pairs of (left input column, right
// input column); a row pair matches when every key pair is equal and not null and the ON
// residue holds. Unmatched rows of the preserved side(s) are extended with nulls.
// A keyed join gives its pairs in ascending key order, each left row of a key (in input
// order) with the right rows of that key (in input order); then the unmatched left rows,
// then the unmatched right rows, each in input order. Both inputs are held; they meet
// through a hash of their keys, and only the keys that found a partner are sorted.
class TVelAOJoin : public TVelAO {
 public:
  enum Type : uint8_t { kCross = 0, kInner = 1, kLeft = 2, kRight = 3, kFull = 4 };
  TVelAOJoin(std::unique_ptr<TVelAO> left, std::unique_ptr<TVelAO> right, uint8_t type);

  uint8_t GetType() const { return type_; }
  size_t KeyCount() const { return keys_.size(); }
  // A key pair; a cross join with a key becomes an inner join.
  void AddKey(int32_t left_column, int32_t right_column);
  // An equality implied between the inputs of a join that has no key of its own: pairs
  // meet through a hash of the right input's values and come out in the cross join's
  // order (left rows in order, each with its right rows in order), so the rows and their
  // order are those of the cross join filtered by the equality. The join stays a cross
  // join for everything else.
  void AddHashKey(int32_t left_column, int32_t right_column);
  // The part of an outer join's ON condition that is not a key (borrowed).
  void AddOnCondition(TVelExprNode* condition) { on_conditions_.push_back(condition); }
  // With one key, an inner or left join over a table leaf with many more rows than the left
  // input has keys reads only the leaf's records with those keys; not when the left input
  // is a whole table with more keys than kWholeTableKeyedReadKeys.
  static constexpr int64_t kKeyedReadFactor = 20;
  static constexpr size_t kWholeTableKeyedReadKeys = 256;
  // A right leaf of at least this many records is read by the keys whenever they are fewer
  // than half its records, and its rows are not held (FillByKeyedReads).
  static constexpr int64_t kStreamedRightRows = 65536;
  // The join's column of an input column.
  int32_t LeftColumn(int32_t input_column) const { return input_column; }
  int32_t RightColumn(int32_t input_column) const { return left_count_ + input_column; }
  int32_t LeftCount() const { return left_count_; }

 protected:
  void Bind() override;
  void FillTree() override;
  void Fill() override;

 private:
  // One side of a joined row: an input row (null: the side is null-extended) and where its
  // columns are (places: a held row's places; null: the input's own columns). Its values
  // are copied into the joined row, which keeps its own blocks where the sizes match.
  struct Side {
    const TVelAORow* row = nullptr;
    const std::vector<int32_t>* places = nullptr;
  };
  // Hands on the joined row if it passes the conditions; false: no more are wanted.
  bool Emit(const Side& left, const Side& right);
  bool OnHolds(const Side& left, const Side& right);
  void FillRow(TVelAORow& row, const Side& left, const Side& right) const;
  // The storage types FillRow's nulls take, one per column (before the first FillRow).
  void PrepareNulls();
  // Reads an input whole into held (keys: columns kept whatever reads them, placed first).
  static void Hold(TVelAO& input, const std::vector<int32_t>& keys, TVelAOHeldRows& held);
  // The key columns' places in the held rows.
  void HeldKeys(std::vector<int32_t>& left_keys, std::vector<int32_t>& right_keys) const;
  // An inner join whose left input is a cross join with no condition of its own, and whose
  // keys name columns of both inputs of that cross join (a table linked to the tables
  // before it only through this one): the cross join, or null when it is not so.
  TVelAOJoin* KeyedOverCross();
  // Such a join without making the cross join's product: its two inputs and this join's
  // right input meet through their keys, in the order the product would give. false: not
  // such a join, or keys of mixed kinds (nothing was emitted).
  bool FillThroughCross();
  // A comma join's chain: this join over the inner and cross joins below it on the left,
  // whose inputs are its members. When the chain crosses a member that an equality links
  // to another, the members are joined as a whole instead: each next member is the one an
  // equality links to those already joined (found through a hash of its keys), and the
  // rows are then sorted into the order the chain gives. false: not such a chain, or keys
  // of mixed kinds (nothing was emitted).
  bool FillChain();
  // With a leaf on the right and few left keys, the leaf reads only the records with those
  // keys (through its index), one key after another in ascending order; false when it
  // reads them all.
  bool ReadRightByLeftKeys(TVelAOTable& leaf);
  // The pairs of a leaf read by the left keys: the right rows pass by as the leaf gives
  // them, in key order, and are not held. false (nothing emitted) when the keys cannot be
  // hashed alike.
  bool FillByKeyedReads();
  // A cross join (with or without implied equalities): the left input streams past the
  // held right rows.
  void FillCross();
  // The matched pairs of a keyed join (keys: places in the held rows) through a hash of
  // both inputs' keys, marking the rows that found a partner; more := false when no more
  // rows are wanted. false (nothing emitted) when key values of mixed kinds cannot be
  // hashed alike.
  bool FillByKeyGroups(const std::vector<int32_t>& left_keys,
                       const std::vector<int32_t>& right_keys, std::vector<bool>& left_matched,
                       std::vector<bool>& right_matched, bool& more);
  // The same by sorting both inputs on their keys and merging them; false when no more
  // rows are wanted.
  bool FillByMerge(const std::vector<int32_t>& left_keys, const std::vector<int32_t>& right_keys,
                   std::vector<bool>& left_matched, std::vector<bool>& right_matched);

  uint8_t type_;
  int32_t left_count_ = 0;
  std::vector<std::pair<int32_t, int32_t>> keys_;
  std::vector<std::pair<int32_t, int32_t>> hash_keys_;
  std::vector<TVelExprNode*> on_conditions_;
  TVelAOHeldRows left_held_;
  TVelAOHeldRows right_held_;
  std::vector<TVelStorageType> null_types_;  // what a null of each column is
  TVelAORow scratch_;
  TVelAORow emit_row_;
};

// UNION, INTERSECT and EXCEPT over two inputs' visible columns paired by position or name.
class TVelAOUnion : public TVelAO {
 public:
  enum Operation : uint8_t { kUnion = 0, kIntersect = 1, kExcept = 2 };
  // Columns: the inputs' columns in order (all visible). by: CORRESPONDING BY names.
  TVelAOUnion(std::unique_ptr<TVelAO> left, std::unique_ptr<TVelAO> right, uint8_t operation,
              bool distinct, bool corresponding, const std::vector<std::string>* by);

 protected:
  void Fill() override;

 private:
  // How many copies of a set of equal rows the result holds: nl of them on the left, nr on
  // the right (from the left rows when nl > 0, else from the right ones).
  size_t Copies(size_t nl, size_t nr) const;
  // The result through a hash of both inputs' rows: equal rows gather in arrival order and
  // only the sets that give copies are sorted. false (nothing emitted) when values of mixed
  // kinds cannot be hashed alike; take hands a row on.
  template <typename Take>
  bool FillByGroups(const Take& take);

  uint8_t operation_;
  bool distinct_;
  std::vector<int32_t> left_columns_;
  std::vector<int32_t> right_columns_;
};

// GROUP BY with aggregates; without group columns the whole input is one group (one row
// even for an empty input). The computed columns and the conditions (HAVING) hold the
// aggregates.
// The input streams past: rows meet their group through a hash of the grouping values and
// are folded into the group's running aggregates at once, so the operator holds one row and
// one set of aggregates per group, never its input. Groups come out in ascending order of
// their grouping values (as a walk over the sorted input gives them), each showing the
// values of its last input row.
class TVelAOGroupBy : public TVelAO {
 public:
  explicit TVelAOGroupBy(std::unique_ptr<TVelAO> input);
  void AddGroupColumn(int32_t column) { group_columns_.push_back(column); }
  const std::vector<int32_t>& GroupColumns() const { return group_columns_; }
  bool IsGroupBy() const override { return true; }
  // Its input's: a group column may be a select-list alias computed below the groups.
  int32_t CountSourceColumns(std::string_view column_name, std::string_view table_name) override {
    return Left->CountSourceColumns(column_name, table_name);
  }

 protected:
  bool StreamsLeft() const override { return true; }
  // Binds as every operator does, then refuses an aggregate whose argument reads a column
  // this operator computes: the aggregate folds its input's rows, which do not hold those
  // columns (an aggregate's alias: 30493; another computed column: 30197).
  void Bind() override;
  void Fill() override;

 private:
  std::vector<int32_t> group_columns_;
};

// A hash of the columns' values: rows that compare equal on them hash equal.
size_t HashRow(const TVelAORow& row, const std::vector<int32_t>& columns);
// A value's share of HashRow (a null: 0), and how HashRow folds the shares in column order.
size_t HashValue(const TVelVariant& value);
inline size_t CombineHash(size_t hash, size_t value_hash) { return hash * 1000003u ^ value_hash; }
// Two values as joins and sorts compare them: -1, 0 or 1 (nulls equal, below any value).
int CompareValues(const TVelVariant& a, const TVelVariant& b);

// Rows compare column by column; nulls are equal to each other and below any value.
int CompareRows(const TVelAORow& a, const TVelAORow& b, const std::vector<int32_t>& columns_a,
                const std::vector<int32_t>& columns_b);

}  // namespace vel
