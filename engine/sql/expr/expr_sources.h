#pragma once
// The narrow views an expression tree has of the things its column references read from.
// The table layer (cursors), the relational operators and the schema (index definitions)
// implement them; the expression code knows nothing else about those objects.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/data_types.h"

namespace vel {

class TVelExpression;
class TVelVariant;

// A cursor over a table, as a column reference bound to it sees it.
//
// Record buffer layout (the field manager's): a null bitmap of ceil(field count / 8) bytes
// (bit n of byte n / 8, from the least significant bit, set = field n is null), then the
// fields at their offsets. A column reference reads a field in place: the bytes at
// `offset`, `memory_size` long, laid out as the storage type of its SQL type.
class TVelExprCursor {
 public:
  struct Field {
    int32_t offset = 0;       // byte offset in the record buffer
    int32_t memory_size = 0;  // bytes the field takes in the record buffer
    int32_t size = 0;         // declared size (characters for text)
    TVelSQLType sql_type = sqlNone;
  };

  virtual ~TVelExprCursor() = default;
  // The record field number of a column (case ignored; the table name plays no part), or
  // -1 when the cursor has no such column.
  virtual int32_t FindField(std::string_view column_name) const = 0;
  virtual Field GetField(int32_t field_no) const = 0;
  // The cursor's current record buffer.
  virtual const uint8_t* GetRecordBuffer() const = 0;
  // The whole text of a memo field of the given record buffer (8-bit).
  virtual std::string ReadMemo(const uint8_t* record_buffer, int32_t field_no) = 0;
  // A new record buffer of the cursor's record size from the memory manager; the caller
  // owns it. Index scan keys are built in one.
  virtual void* AllocRecordBuffer(uint32_t& size) = 0;
  // Writes the value, converted to the field's type, into the buffer at the field and
  // clears its null bit; a null value only sets the null bit.
  virtual void SetFieldValue(const TVelVariant& value, int32_t field_no, void* buffer) = 0;
};

// A relational operator, as a column reference bound to it sees it.
class TVelExprOperator {
 public:
  virtual ~TVelExprOperator() = default;
  // The operator's field numbers matching the column (and table, when not empty).
  virtual std::vector<int32_t> FindFields(std::string_view column_name, std::string_view table_name,
                                          bool keep_hidden, bool unhide) = 0;
  // How many of the operator's columns of the name come from its query's sources (tables,
  // joins, derived tables), leaving out what the select list named: computed columns and
  // the names a plain item's alias gave a column. A subquery reads these, the enclosing
  // query's columns, before its own select-list aliases; the enclosing statement's aliases
  // come after them.
  virtual int32_t CountSourceColumns(std::string_view column_name, std::string_view table_name) {
    return static_cast<int32_t>(FindFields(column_name, table_name, true, false).size());
  }
  virtual TVelSQLType GetFieldDataType(int32_t field_no) const = 0;
  virtual int32_t GetFieldSize(int32_t field_no) const = 0;
  virtual int32_t GetFieldPrecision(int32_t field_no) const = 0;
  // Fills value with the field of the operator's current row.
  virtual void GetFieldValue(TVelVariant& value, int32_t field_no) = 0;
  // Aggregates are evaluated only by a grouping operator.
  virtual bool IsGroupBy() const { return false; }

  // What the push-down of a WHERE condition asks of the operator tree.
  // The first (0) or second (1) input; nullptr when there is none.
  virtual TVelExprOperator* GetInput(int) { return nullptr; }
  // A LEFT, RIGHT or FULL join: no condition moves into its inputs.
  virtual bool IsOuterJoin() const { return false; }
  // Takes the condition moved down to it, replacing one it held. An operator that can
  // hold none raises 30058 (it must then answer false from every CanAssign).
  virtual void SetCondition(std::unique_ptr<TVelExpression> condition);
};

// A column by its names, as join keys are handed to a join operator.
struct TVelExprColumnName {
  std::string table_name;
  std::string column_name;
};

// An item of a SELECT list, as a column reference in WHERE or ORDER BY may name it by its
// alias.
struct TVelExprSelectItem {
  std::string alias;
  std::string table_name;
  std::string column_name;
  bool is_column = false;  // a plain column rather than an expression
};

// The table LASTAUTOINC reads, opened read-only for the node's lifetime.
class TVelExprAutoincTable {
 public:
  virtual ~TVelExprAutoincTable() = default;
  // The SQL type of the named field, sqlNone when the table has no such field.
  virtual TVelSQLType GetFieldDataType(std::string_view field_name) = 0;
  virtual int64_t GetLastAutoincValue(std::string_view field_name) = 0;
};

// Opens the table of a LASTAUTOINC call (database name, table name, in memory).
class TVelExprAutoincOpener {
 public:
  virtual ~TVelExprAutoincOpener() = default;
  virtual std::unique_ptr<TVelExprAutoincTable> Open(const std::string& database_name,
                                                     const std::string& table_name,
                                                     bool in_memory) = 0;
};

}  // namespace vel
